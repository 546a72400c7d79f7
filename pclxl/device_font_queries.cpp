// The engine's font queries on device fonts: the IFIMETRICS of a face (slot 7), its kerning pairs and its
// FD_GLYPHSET (slot 8), the metrics of a glyph and of the realized font (slot 9) and advance widths
// (slot 11). Results through the font's transform are in 28.4 device units rounded to whole pixels.
#include "device_fonts_internal.h"

#include <common/pool.h>
#include <pclxl/core_table.h>
#include <pclxl/device_internal.h>
#include <pclxl/drawing.h>
#include <pclxl/encoder.h>

#include <cstring>

namespace {

// Answers the engine's questions about a printer-resident font from its table entry. Each query
// turns the one-based face number into an entry through entryOf; the data queries then fetch the
// font object's transform and push design values through it. Widths take one path, designWidth
// then toEm7200 then the transform, so a glyph's reported advance and the advance-width table
// agree. Lengths are measured as vector magnitudes, which keeps them independent of text rotation.
// The glyph set is built on first request and kept in the entry, which the device's font table
// releases.
constexpr LONG kMetricsSize = sizeof(FD_DEVICEMETRICS);

// Adds half a pixel and clears the four fraction bits: 23 (just under 1.5 pixels) gives 16, while
// 24 gives 32. An exact half moves up even for negative input, so -8 gives 0; signedPixels exists
// for values that must round alike on both sides of zero.
LONG roundPixel(LONG v) { return (v + 8) & ~15L; }

// The device and the table entry of a font object's face; NULL with ERROR_INVALID_PARAMETER when bad.
XlDeviceFontEntry* entryOf(void* pPdev, ULONG iFace, XlDevice** ppDevice = nullptr) {
  XlDevice* pDevice = XlCheckedDevice(pPdev);
  // Face numbers start at 1, so face 1 is entry 0 and 0 is refused. The count is 0 when the device
  // has no font state, so the check also guards the pDeviceFonts dereference below.
  if (!pDevice || iFace == 0 || iFace > XlDeviceFontCount(pDevice))
    return XlFail(ERROR_INVALID_PARAMETER, static_cast<XlDeviceFontEntry*>(nullptr));
  if (ppDevice) *ppDevice = pDevice;
  return &pDevice->core.pDeviceFonts->table.pEntries[iFace - 1];
}

// The font transform applied to a notional vector.
struct FontXform {
  XFORMOBJ* pxo;
  POINTFIX fix(LONG x, LONG y) const {
    POINTL in = {x, y};
    POINTFIX out = {0, 0};
    // A failed transform yields a zero vector, so callers see zero lengths and must guard their
    // own divisions by a length.
    if (!XFORMOBJ_bApplyXform(pxo, XF_LTOFX, 1, &in, &out)) out = {0, 0};
    return out;
  }
  POINTL device(LONG x, LONG y) const {
    POINTL in = {x, y};
    POINTL out = {0, 0};
    if (!XFORMOBJ_bApplyXform(pxo, XF_LTOL, 1, &in, &out)) out = {0, 0};
    return out;
  }
  // The magnitude drops both direction and sign: an advance of (0, 160) in text turned by 90
  // degrees still measures 160. Callers that need a sign put it back themselves.
  LONG length(LONG x, LONG y) const {
    POINTFIX p = fix(x, y);
    return XlHypot(p.x, p.y);
  }
};

// A 1/7200 em value of a value in the font's design unit.
LONG toEm7200(const XlFontMetrics* p, LONG v) {
  // With a design unit of 300, a width of 150 becomes 150 * 7200 / 300 = 3600. XlCheckFontMetrics
  // refuses a zero unit before a font enters the table.
  return p->wDesignUnit == 7200 ? v : XlScaleRound(v, 7200, p->wDesignUnit);
}

// The table width of a glyph handle in the design unit, the default width for a zero entry.
LONG designWidth(const XlFontMetrics* p, HGLYPH hg) {
  const WORD* widths = XlFontWidths(p);
  ULONG count = XlFontWidthCount(p);
  // A handle beyond the width table borrows entry 0 instead of reading past the end; the bearing
  // lookup in glyphMetrics does the same.
  LONG w = widths[hg < count ? hg : 0];
  if (w) return w;
  const IFIMETRICS* ifi = XlFontIfi(p);
  // The fallback is the width of code 32, or of code 0 in a symbol font. If the table is too short
  // to hold that code, the average width stands in.
  ULONG code = ifi->jWinCharSet == SYMBOL_CHARSET ? 0 : 32;
  return code < count ? widths[code] : ifi->fwdAveCharWidth;
}

// The advance of a glyph through the transform, in whole pixels of 28.4.
LONG advanceOf(const XlFontMetrics* p, const FontXform& xf, HGLYPH hg) {
  return roundPixel(xf.length(toEm7200(p, designWidth(p, hg)), 0));
}

// Rounds the magnitude and then restores the sign, so -8 gives -16 just as 8 gives 16.
LONG signedPixels(const FontXform& xf, LONG v) {
  LONG length = roundPixel(xf.length(0, v < 0 ? -v : v));
  return v < 0 ? -length : length;
}

// Fills the record from the width table and the font-wide ascender and descender, so all glyphs of
// a font share one ink height. Without bearings the ink is taken to span the whole advance. A null
// record is accepted and also answers 0.
LONG glyphMetrics(const XlDeviceFontEntry* e, const FontXform& xf, HGLYPH hg, GLYPHDATA* pgd) {
  if (!pgd) return 0;
  const XlFontMetrics* p = e->pMetrics;
  const IFIMETRICS* ifi = XlFontIfi(p);
  std::memset(pgd, 0, sizeof *pgd);
  pgd->hg = hg;
  LONG w = toEm7200(p, designWidth(p, hg));
  POINTFIX d = xf.fix(w, 0);
  pgd->fxD = roundPixel(XlHypot(d.x, d.y));
  // The engine wants 32.32 here, so the 28.4 value moves up 28 bits: one pixel, 16, becomes 1 <<
  // 32. Unlike fxD this keeps the fraction of the advance.
  pgd->ptqD.x.QuadPart = LONGLONG(d.x) << 28;
  pgd->ptqD.y.QuadPart = LONGLONG(d.y) << 28;
  pgd->fxInkTop = signedPixels(xf, ifi->fwdWinAscender);
  pgd->fxInkBottom = -signedPixels(xf, ifi->fwdWinDescender);
  pgd->fxA = 0;
  pgd->fxAB = pgd->fxD;
  // The bearings field is only checked for versions above 1, so the version must be tested before
  // the offset is used.
  if (p->dwVersion > 1 && p->dpBearings) {
    ULONG count = XlFontWidthCount(p);
    const XlGlyphBearing& b =
        reinterpret_cast<const XlGlyphBearing*>(XlFontBytes(p) + p->dpBearings)[hg < count ? hg : 0];
    LONG left = toEm7200(p, b.sLeft), ink = toEm7200(p, b.sInk);
    LONG a = roundPixel(xf.length(left < 0 ? -left : left, 0));
    pgd->fxA = left < 0 ? -a : a;
    // The right ink edge is the left bearing plus the ink width, each rounded on its own.
    pgd->fxAB = pgd->fxA + roundPixel(xf.length(ink < 0 ? -ink : ink, 0));
  }
  // Ink heights count upward from the baseline but the rectangle counts downward, hence the
  // negations: a top of 160 and a bottom of -48 give -10 and 3.
  pgd->rclInk = {pgd->fxA >> 4, -(pgd->fxInkTop >> 4), pgd->fxAB >> 4, -(pgd->fxInkBottom >> 4)};
  return 0;
}

// The external leading in 28.4 of a font whose character height is n pixels.
LONG externalLeading(const XlFontMetrics* p, LONG n, LONG resolution) {
  const IFIMETRICS* ifi = XlFontIfi(p);
  const LONG em = ifi->fwdUnitsPerEm;
  const LONG unit = p->wDesignUnit;
  // With a design unit of 7200 at 600 dpi, 100 pixels give 100 * 7200 / 60000 = 12. The second
  // family case then picks 2, and the conversion back gives 2 * 600 * 100 / 7200 = 16 pixels,
  // fractions dropped.
  LONG points = LONG(LONGLONG(n) * unit / (LONGLONG(resolution) * 100));
  LONG leading;
  switch (ifi->jWinPitchAndFamily & 0xF0) {
    case 0x10:
      leading = 2;
      break;
    case 0x20:
      leading = points <= 12 ? 2 : points < 14 ? 3 : 4;
      break;
    default:
      leading = LONG(LONGLONG(points) * 196 / em);
      break;
  }
  LONG pixels = LONG(LONGLONG(leading) * resolution * 100 / unit);
  // Whatever the font box exceeds the em by already separates the lines, so it is taken off the
  // leading, which never falls below zero.
  LONG boxLeading = LONG(LONGLONG(ifi->rclFontBox.top - ifi->rclFontBox.bottom - em) * n / em);
  if (boxLeading > 0) pixels -= boxLeading;
  return pixels > 0 ? pixels * 16 : 0;
}

// Builds the record in a zeroed local and copies it out at the end, so fields whose transform
// fails stay zero. The em height in pixels is worked out first because the extents, both leadings
// and the font-box correction depend on it.
LONG deviceMetrics(XlDevice* pDevice, const XlDeviceFontEntry* e, const FontXform& xf, GLYPHDATA* pgd,
                   FD_DEVICEMETRICS* pdm) {
  const XlFontMetrics* p = e->pMetrics;
  const IFIMETRICS* ifi = XlFontIfi(p);
  FD_DEVICEMETRICS m;
  std::memset(&m, 0, sizeof m);
  POINTFIX base = xf.fix(1000, 0);
  LONG baseLength = XlHypot(base.x, base.y);
  if (baseLength) m.pteBase = {FLOATL(base.x) / baseLength, FLOATL(base.y) / baseLength};
  POINTFIX side = xf.fix(0, -ifi->fwdUnitsPerEm);
  LONG sideLength = XlHypot(side.x, side.y);
  if (sideLength) m.pteSide = {FLOATL(side.x) / sideLength, FLOATL(side.y) / sideLength};
  // The em height in whole pixels, fraction dropped: a side length of 1607 gives 100.
  const LONG n = sideLength / 16;

  POINTFIX top = xf.fix(0, ifi->rclFontBox.top), bottom = xf.fix(0, ifi->rclFontBox.bottom);
  m.fxMaxAscender = roundPixel(XlHypot(top.x, top.y));
  // The length makes the descender positive even though the box bottom usually lies below the
  // baseline, so ascender plus descender is the full height.
  m.fxMaxDescender = roundPixel(XlHypot(bottom.x, bottom.y));
  if (p->dwVersion > 2 && p->dpExtents) {
    const XlFontExtent* extents = reinterpret_cast<const XlFontExtent*>(XlFontBytes(p) + p->dpExtents);
    for (ULONG i = 0; i < p->cExtents; ++i) {
      // Only an exact match of the pixel height replaces the scaled box values; the table holds
      // whole pixels, hence the factor 16.
      if (extents[i].wPixelHeight != n) continue;
      m.fxMaxAscender = extents[i].sAscender * 16;
      m.fxMaxDescender = extents[i].sDescender * 16;
      break;
    }
  }
  const BOOL fixedPitch = ifi->jWinPitchAndFamily & 0x01;
  if (pgd && !fixedPitch)
    m.lNonLinearExtLeading = externalLeading(p, n, pDevice->core.pDeviceFonts->table.iResolution);
  // Internal leading is what the full height has beyond the em; fixed-pitch fonts report none.
  LONG internal = m.fxMaxAscender + m.fxMaxDescender - n * 16;
  m.lNonLinearIntLeading = fixedPitch || internal < 0 ? 0 : internal;

  LONG maxWidth = xf.length(ifi->fwdMaxCharInc, 0);
  m.lNonLinearMaxCharWidth = maxWidth;
  m.lNonLinearAvgCharWidth = xf.length(ifi->fwdAveCharWidth, 0);
  // A nonzero lD tells the engine that every glyph has this advance, so it is set only when the
  // widest and the average width agree.
  m.lD = ifi->fwdMaxCharInc == ifi->fwdAveCharWidth ? maxWidth : 0;
  // Rounds up so that a partly covered pixel counts: 161 gives 11.
  m.cxMax = ULONG((maxWidth + 15) >> 4);
  m.cyMax = ULONG((m.fxMaxAscender + m.fxMaxDescender + 15) >> 4);
  m.ptlUnderline1 = xf.device(0, -ifi->fwdUnderscorePosition);
  m.ptlStrikeOut = xf.device(0, -(ifi->fwdXHeight ? ifi->fwdXHeight : ifi->rclFontBox.top) / 2);
  m.ptlULThickness = xf.device(0, ifi->fwdUnderscoreSize);
  m.ptlSOThickness = m.ptlULThickness;
  XFORML xform;
  if (XFORMOBJ_iGetXform(xf.pxo, &xform) != DDI_ERROR)
    m.fdxQuantized = {xform.eM11, xform.eM12, xform.eM21, xform.eM22};
  std::memcpy(pdm, &m, sizeof m);
  return kMetricsSize;
}

// The FD_GLYPHSET of a font: every code of its glyph set (or 0-255) whose width is nonzero, consecutive codes
// in one run, the handles being the width-table indexes.
FD_GLYPHSET* buildFdGlyphSet(const XlDeviceFontEntry* e) {
  // Works in two passes over the same sequence, one to count runs and glyphs and one to fill a
  // single block holding header, runs and handles. Both passes must apply the same test, or the
  // second would write past the block. If codes 65, 66 and 68 have widths and 67 has none, the
  // result is runs of 2 and 1 and three handles.
  const XlFontMetrics* p = e->pMetrics;
  const WORD* widths = XlFontWidths(p);
  const ULONG count = XlFontWidthCount(p);
  const XlGlyphSet* pSet = e->pGlyphSet;
  // Visits every (code, handle) of the font in code order.
  auto forEach = [&](auto&& visit) {
    if (!pSet) {
      for (ULONG c = 0; c < 256; ++c) visit(c, c);
      return;
    }
    const XlGlyphRun* runs = XlSetRuns(pSet);
    for (ULONG r = 0; r < pSet->cRuns; ++r)
      for (ULONG wc = runs[r].wcFirst; wc <= runs[r].wcLast; ++wc) {
        ULONG index = runs[r].iFirstGlyph + (wc - runs[r].wcFirst);
        visit(wc, e->pCodes ? e->pCodes[index].dwCode : index);
      }
  };
  auto present = [&](ULONG hg) { return hg < count && widths[hg] != 0; };
  ULONG cRuns = 0, cGlyphs = 0;
  // Starts at -2 so that code 0 also opens a run; -1 would make it look like a continuation.
  LONG previous = -2;
  forEach([&](ULONG wc, ULONG hg) {
    if (!present(hg)) return;
    if (LONG(wc) != previous + 1) ++cRuns;
    previous = LONG(wc);
    ++cGlyphs;
  });
  ULONG cjRuns = offsetof(FD_GLYPHSET, awcrun) + (cRuns ? cRuns : 1) * sizeof(WCRUN);
  ULONG cj = cjRuns + cGlyphs * sizeof(HGLYPH);
  FD_GLYPHSET* gs = static_cast<FD_GLYPHSET*>(PoolAlloc(cj));
  if (!gs) return nullptr;
  std::memset(gs, 0, cj);
  gs->cjThis = cj;
  gs->cGlyphsSupported = cGlyphs;
  gs->cRuns = cRuns;
  HGLYPH* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(gs) + cjRuns);
  ULONG run = 0, glyph = 0, highest = 0;
  previous = -2;
  forEach([&](ULONG wc, ULONG hg) {
    if (!present(hg)) return;
    // Each run points at its first handle inside the same block, so one free releases everything.
    if (LONG(wc) != previous + 1) gs->awcrun[run++] = {WCHAR(wc), 0, handles + glyph};
    previous = LONG(wc);
    ++gs->awcrun[run - 1].cGlyphs;
    handles[glyph++] = hg;
    if (hg > highest) highest = hg;
  });
  gs->flAccel = highest < 256 ? GS_8BIT_HANDLES : GS_16BIT_HANDLES;
  return gs;
}

}  // namespace

// The record returned lies inside the entry's metrics and is not a copy; for a rescaled font it
// goes away with the device's font table.
PIFIMETRICS XlQueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG iFace, ULONG_PTR* pid) {
  XlDeviceFontEntry* e = entryOf(dhpdev, iFace);
  if (!e) return nullptr;
  if (pid) *pid = 0;
  return const_cast<IFIMETRICS*>(XlFontIfi(e->pMetrics));
}

PVOID XlQueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG iFace, ULONG iMode, ULONG_PTR* pid) {
  XlDeviceFontEntry* e = entryOf(dhpdev, iFace);
  if (!e) return nullptr;
  if (pid) *pid = 0;
  const XlFontMetrics* p = e->pMetrics;
  switch (iMode) {
    case QFT_KERNPAIRS:
      // Having no pairs is a normal answer, so no error is set. Otherwise the list ends with the
      // zero pair that XlCheckFontMetrics insists on.
      if (!p->dpKerningPairs || !p->cKerningPairs) return nullptr;
      return const_cast<BYTE*>(XlFontBytes(p) + p->dpKerningPairs);
    case QFT_GLYPHSET:
      // A failed build leaves the field null, so a later call tries again.
      if (!e->pFdGlyphSet) e->pFdGlyphSet = buildFdGlyphSet(e);
      return e->pFdGlyphSet ? e->pFdGlyphSet : XlFail(ERROR_NOT_ENOUGH_MEMORY, static_cast<FD_GLYPHSET*>(nullptr));
    default:
      return XlFail(ERROR_INVALID_PARAMETER, PVOID(nullptr));
  }
}

LONG XlQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize) {
  XlDevice* pDevice = nullptr;
  // A null font object becomes face 0, which entryOf refuses.
  XlDeviceFontEntry* e = entryOf(dhpdev, pfo ? pfo->iFace : 0, &pDevice);
  if (!e) return -1;
  if (iMode != QFD_GLYPHANDBITMAP && iMode != QFD_MAXEXTENTS) return XlFail(ERROR_INVALID_PARAMETER, LONG(-1));
  // A missing or short buffer is a size query, answered before the transform is needed.
  if (iMode == QFD_MAXEXTENTS && (!pv || cjSize < sizeof(FD_DEVICEMETRICS))) return kMetricsSize;
  FontXform xf = {FONTOBJ_pxoGetXform(pfo)};
  if (!xf.pxo) return -1;
  if (iMode == QFD_GLYPHANDBITMAP) return glyphMetrics(e, xf, hg, pgd);
  return deviceMetrics(pDevice, e, xf, pgd, static_cast<FD_DEVICEMETRICS*>(pv));
}

BOOL XlQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs) {
  XlDeviceFontEntry* e = entryOf(dhpdev, pfo ? pfo->iFace : 0);
  if (!e) return FALSE;
  // Null arrays are accepted when no glyphs are asked for; both modes give the same widths.
  if ((iMode != QAW_GETWIDTHS && iMode != QAW_GETEASYWIDTHS) || (cGlyphs && (!phg || !pvWidths)))
    return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  FontXform xf = {FONTOBJ_pxoGetXform(pfo)};
  if (!xf.pxo) return FALSE;
  USHORT* widths = static_cast<USHORT*>(pvWidths);
  for (ULONG i = 0; i < cGlyphs; ++i) widths[i] = USHORT(advanceOf(e->pMetrics, xf, phg[i]));
  return TRUE;
}

// The untransformed width, with the same fallbacks as the engine queries.
LONG XlDeviceFontWidth7200(const XlDeviceFontEntry* pEntry, HGLYPH hg) {
  return pEntry ? toEm7200(pEntry->pMetrics, designWidth(pEntry->pMetrics, hg)) : 0;
}

void XlFillFontSlots(void** pTable) {
  // The casts erase the signatures, so the compiler will not notice if a function stops matching
  // its slot.
  pTable[CORE_SLOT_QUERY_FONT] = reinterpret_cast<void*>(XlQueryFont);
  pTable[CORE_SLOT_QUERY_FONT_TREE] = reinterpret_cast<void*>(XlQueryFontTree);
  pTable[CORE_SLOT_QUERY_FONT_DATA] = reinterpret_cast<void*>(XlQueryFontData);
  pTable[CORE_SLOT_QUERY_ADVANCE_WIDTHS] = reinterpret_cast<void*>(XlQueryAdvanceWidths);
}
