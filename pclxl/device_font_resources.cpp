// The resources of the font-resource module come from outside the package: every offset, count and string
// of a font metrics or glyph-set resource is checked against the size EngFindResource gives before use,
// and a font's private copy is rescaled from its design resolution.
#include "device_fonts_internal.h"

#include <common/pool.h>

#include <cstring>
#include <initializer_list>
#include <type_traits>

namespace {

// A piece of cbPiece bytes at offset dp, aligned to `align`, lies inside cb bytes.
bool inside(ULONG dp, ULONG cbPiece, ULONG cb, ULONG align) {
  if (dp % align) return false;
  return dp <= cb && cbPiece <= cb - dp;
}

// count pieces of cbEach bytes at dp.
bool arrayInside(ULONG dp, ULONG count, ULONG cbEach, ULONG cb, ULONG align) {
  if (count > cb / cbEach) return false;
  return inside(dp, count * cbEach, cb, align);
}

// A NUL-terminated byte string starting at dp ends before cb (the terminator included).
bool stringInside(const BYTE* base, ULONG dp, ULONG cb, ULONG cchMax) {
  if (dp >= cb) return false;
  for (ULONG i = dp; i < cb && i - dp <= cchMax; ++i)
    if (base[i] == 0) return true;
  return false;
}

// A NUL-terminated UTF-16 string at dp inside cb bytes.
bool wideStringInside(const BYTE* base, ULONG dp, ULONG cb) {
  if (dp % 2 || dp >= cb) return false;
  for (ULONG i = dp; i + 1 < cb; i += 2) {
    WCHAR c;
    std::memcpy(&c, base + i, 2);
    if (c == 0) return true;
  }
  return false;
}

bool checkIfi(const BYTE* base, ULONG dp, ULONG cb) {
  if (!dp || !inside(dp, sizeof(IFIMETRICS), cb, 4)) return false;
  const IFIMETRICS* ifi = reinterpret_cast<const IFIMETRICS*>(base + dp);
  if (ifi->cjThis < sizeof(IFIMETRICS) || !inside(dp, ifi->cjThis, cb, 4) || ifi->fwdUnitsPerEm <= 0) return false;
  const BYTE* p = base + dp;
  for (PTRDIFF name : {ifi->dpwszFamilyName, ifi->dpwszStyleName, ifi->dpwszFaceName, ifi->dpwszUniqueName}) {
    if (name == 0) continue;
    if (name < 0 || !wideStringInside(p, ULONG(name), ifi->cjThis)) return false;
  }
  // Further tables of the engine's record are not given by device fonts.
  return ifi->dpFontSim == 0 && ifi->dpCharSets == 0;
}

// "%d" fields and "%%"; anything else after a '%' is refused.
bool countFields(const char* p, ULONG cch, ULONG* pcFields) {
  ULONG fields = 0;
  for (ULONG i = 0; i < cch; ++i) {
    if (p[i] != '%') continue;
    if (i + 1 >= cch) return false;
    if (p[i + 1] == 'd') {
      ++fields;
    } else if (p[i + 1] != '%') {
      return false;
    }
    ++i;
  }
  *pcFields = fields;
  return true;
}

}  // namespace

// Longest selection format kept: the filled string and the appended symbol set still fit the SetFont cache.
constexpr ULONG kMaxSelectFormat = 48;
// Longest font name kept.
constexpr ULONG kMaxFontName = 63;

BOOL XlCheckFontMetrics(const XlFontMetrics* pMetrics, ULONG cb) {
  const BYTE* base = reinterpret_cast<const BYTE*>(pMetrics);
  if (!pMetrics || reinterpret_cast<ULONG_PTR>(pMetrics) % 4 || cb < sizeof(XlFontMetrics)) return FALSE;
  const XlFontMetrics& m = *pMetrics;
  if (m.wDesignResolution == 0 || m.wDesignUnit == 0) return FALSE;
  if (!checkIfi(base, m.dpIfiMetrics, cb)) return FALSE;
  if (m.dpName && !stringInside(base, m.dpName, cb, kMaxFontName)) return FALSE;
  // The selection format is read as a C string later: its terminator must lie inside the resource.
  if (m.dpSelectFormat && !stringInside(base, m.dpSelectFormat, cb, cb)) return FALSE;
  ULONG cWidths = XlFontWidthCount(pMetrics);
  if (!m.dpWidths || !arrayInside(m.dpWidths, cWidths, sizeof(WORD), cb, 2)) return FALSE;
  if (m.dpKerningPairs) {
    // The pairs and the zero pair that ends them.
    if (m.cKerningPairs == 0xFFFFFFFF ||
        !arrayInside(m.dpKerningPairs, m.cKerningPairs + 1, sizeof(FD_KERNINGPAIR), cb, 2))
      return FALSE;
    const FD_KERNINGPAIR* last = reinterpret_cast<const FD_KERNINGPAIR*>(base + m.dpKerningPairs) + m.cKerningPairs;
    if (last->wcFirst || last->wcSecond || last->fwdKern) return FALSE;
  }
  if (m.dwVersion > 1 && m.dpBearings && !arrayInside(m.dpBearings, cWidths, sizeof(XlGlyphBearing), cb, 2))
    return FALSE;
  if (m.dwVersion > 2 && m.dpExtents && !arrayInside(m.dpExtents, m.cExtents, sizeof(XlFontExtent), cb, 2))
    return FALSE;
  return TRUE;
}

BOOL XlCheckSelectFormat(const char* pszFormat, ULONG cch, ULONG cFields) {
  if (!pszFormat || cch == 0 || cch > kMaxSelectFormat) return FALSE;
  ULONG fields = 0;
  if (!countFields(pszFormat, cch, &fields)) return FALSE;
  return fields == cFields;
}

BOOL XlCheckGlyphSet(const XlGlyphSet* pSet, ULONG cb) {
  if (!pSet || reinterpret_cast<ULONG_PTR>(pSet) % 4 || cb < sizeof(XlGlyphSet) || pSet->cjThis != cb) return FALSE;
  const XlGlyphSet& s = *pSet;
  if (s.dwMappingType != XL_GLYPHSET_MAP_RUNS && s.dwMappingType != XL_GLYPHSET_MAP_ENTRIES) return FALSE;
  if (!arrayInside(s.dpRuns, s.cRuns, sizeof(XlGlyphRun), cb, 4)) return FALSE;
  if (s.cGlyphEntries && !arrayInside(s.dpGlyphEntries, s.cGlyphEntries, sizeof(XlGlyphEntry), cb, 4)) return FALSE;
  if (!arrayInside(s.dpSymbolSetBytes, s.cGlyphs, 1, cb, 1)) return FALSE;
  if (!arrayInside(s.dpDescriptors, s.cDescriptors, sizeof(XlSymbolSetDescriptor), cb, 4)) return FALSE;
  // Runs ascend without overlap, their glyphs add up to the count, and every glyph has its code.
  const XlGlyphRun* runs = XlSetRuns(pSet);
  ULONG glyphs = 0;
  LONG previousLast = -1;
  for (ULONG i = 0; i < s.cRuns; ++i) {
    const XlGlyphRun& r = runs[i];
    if (r.wcFirst > r.wcLast || LONG(r.wcFirst) <= previousLast) return FALSE;
    previousLast = r.wcLast;
    ULONG n = ULONG(r.wcLast - r.wcFirst) + 1;
    bool fits = s.dwMappingType == XL_GLYPHSET_MAP_RUNS
                    ? r.iFirstGlyph <= 0xFFFFu - (n - 1)
                    : r.iFirstGlyph <= s.cGlyphEntries && n <= s.cGlyphEntries - r.iFirstGlyph;
    if (!fits) return FALSE;
    glyphs += n;
  }
  if (glyphs != s.cGlyphs) return FALSE;
  const XlGlyphEntry* entries = XlSetEntries(pSet);
  for (ULONG i = 0; i < s.cGlyphEntries; ++i)
    if (entries[i].dwCode > 0xFFFF) return FALSE;
  const BYTE* bits = XlSetSymbolBytes(pSet);
  for (ULONG i = 0; i < s.cGlyphs; ++i)
    if (bits[i] > 63) return FALSE;
  return TRUE;
}

ULONG XlFontWidthCount(const XlFontMetrics* pMetrics) { return pMetrics->cWidths ? pMetrics->cWidths : 256; }

LONG XlScaleRound(LONG value, LONG num, LONG den) {
  if (den == 0) return value;
  LONGLONG product = LONGLONG(value) * num;
  bool negative = (product < 0) != (den < 0);
  LONGLONG a = product < 0 ? -product : product;
  LONGLONG d = den < 0 ? -LONGLONG(den) : den;
  // Halves away from zero: a remainder of at least half the divisor rounds the magnitude up.
  LONGLONG q = 2 * (a % d) >= d ? a / d + 1 : a / d;
  return LONG(negative ? -q : q);
}

XlFontMetrics* XlRescaleFontMetrics(const XlFontMetrics* pMetrics, ULONG cb, LONG iResolution) {
  XlFontMetrics* copy = static_cast<XlFontMetrics*>(PoolAlloc(cb));
  if (!copy) return nullptr;
  std::memcpy(copy, pMetrics, cb);
  const LONG design = pMetrics->wDesignResolution;
  auto scale = [&](auto& field) {
    field = static_cast<std::remove_reference_t<decltype(field)>>(XlScaleRound(field, iResolution, design));
  };
  IFIMETRICS* ifi = reinterpret_cast<IFIMETRICS*>(reinterpret_cast<BYTE*>(copy) + copy->dpIfiMetrics);
  if (!(pMetrics->bFlags & XL_FONT_FLAG_WIDTHS)) {
    scale(ifi->fwdLowestPPEm);
    return copy;
  }
  WORD* widths = reinterpret_cast<WORD*>(reinterpret_cast<BYTE*>(copy) + copy->dpWidths);
  for (ULONG i = 0, n = XlFontWidthCount(copy); i < n; ++i) scale(widths[i]);
  for (FWORD* f : {&ifi->fwdWinAscender, &ifi->fwdWinDescender, &ifi->fwdMacAscender, &ifi->fwdMacDescender,
                   &ifi->fwdMacLineGap, &ifi->fwdTypoAscender, &ifi->fwdTypoDescender, &ifi->fwdTypoLineGap,
                   &ifi->fwdAveCharWidth, &ifi->fwdMaxCharInc, &ifi->fwdCapHeight, &ifi->fwdXHeight,
                   &ifi->fwdUnderscoreSize, &ifi->fwdUnderscorePosition, &ifi->fwdStrikeoutSize,
                   &ifi->fwdStrikeoutPosition})
    scale(*f);
  scale(ifi->rclFontBox.left);
  scale(ifi->rclFontBox.top);
  scale(ifi->rclFontBox.right);
  scale(ifi->rclFontBox.bottom);
  return copy;
}
