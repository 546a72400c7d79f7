// Building BRUSHOBJ, XLATEOBJ, LINEATTRS and XFORMOBJ from a DC's state for the engine's dispatch.
#include "gdi/ddi_objects.h"

#include "engine/brush.h"
#include "engine/palette.h"
#include "engine/pixel.h"
#include "engine/raster.h"
#include "engine/xlate.h"
#include "kernel/handles.h"

#include <cmath>
#include <mutex>
#include <new>
#include <unordered_map>

namespace qv::gdi {
namespace {

// A DC without a surface is treated as 1 bit per pixel, so colours can still be converted.
std::shared_ptr<const engine::Palette> surfacePaletteOf(const DcObject& dc) {
  return engine::paletteOrDefault(dc.surfacePalette, dc.surface ? dc.surface->iBitmapFormat : BMF_1BPP);
}

COLORREF resolveColor(const DcObject& dc, COLORREF color) {
  // A top byte of 1 marks a palette index in the low 16 bits: 0x01000005 picks entry 5 of the DC's
  // logical palette. An index past its end gives black.
  if ((color & 0xFF000000) == 0x01000000) {
    auto palette = lookupAs<PaletteObject>(dc.state.palette, OBJ_PAL);
    WORD index = static_cast<WORD>(color & 0xFFFF);
    if (palette && index < palette->entries.size()) {
      const PALETTEENTRY& e = palette->entries[index];
      return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    return 0;
  }
  // Any other top byte is dropped, so a PALETTERGB value is handled as the plain RGB colour it
  // contains.
  return color & 0xFFFFFF;
}

// Cosmetic styles in pixels: dash, gap, ...
const std::vector<LONG>& cosmeticStyle(DWORD style) {
  static const std::vector<LONG> none, dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3};
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    // Solid and other unlisted styles give an empty list, which realizePen takes to mean an
    // unbroken line.
    default: return none;
  }
}

}  // namespace

namespace {

std::mutex& descriptionLock() {
  static std::mutex lock;
  return lock;
}

// The key is the brush's address. An entry must go before its brush is freed, or a new brush at
// the same address could meet the old description. Hold descriptionLock for each access.
std::unordered_map<const BRUSHOBJ*, engine::BrushDesc>& descriptions() {
  static std::unordered_map<const BRUSHOBJ*, engine::BrushDesc> map;
  return map;
}

// Makes the brush and remembers what it was made from.
BRUSHOBJ* makeBrush(const engine::BrushDesc& desc) {
  BRUSHOBJ* bo = engine::createBrush(desc);
  if (!bo) return nullptr;
  try {
    std::lock_guard<std::mutex> guard(descriptionLock());
    descriptions()[bo] = desc;
  } catch (const std::bad_alloc&) {
    // The caller receives only null and could not free the brush, so it is deleted here when its
    // description cannot be stored.
    engine::deleteBrush(bo);
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY, static_cast<BRUSHOBJ*>(nullptr));
  }
  return bo;
}

}  // namespace

const engine::BrushDesc* brushDescription(const BRUSHOBJ* pbo) {
  std::lock_guard<std::mutex> guard(descriptionLock());
  auto it = descriptions().find(pbo);
  // The pointer stays usable after the lock is released, since unordered_map does not move its
  // elements when it grows. It is valid until the DdiBrush that owns the brush is destroyed.
  return it == descriptions().end() ? nullptr : &it->second;
}

DdiBrush::~DdiBrush() {
  if (bo) {
    {
      std::lock_guard<std::mutex> guard(descriptionLock());
      descriptions().erase(bo);
    }
    engine::deleteBrush(bo);
  }
  // The translation goes last because the brush was built with a pointer to it.
  if (xlate) engine::deleteXlate(xlate);
}

ULONG surfaceValue(const DcObject& dc, COLORREF color) { return surfacePaletteOf(dc)->encode(resolveColor(dc, color)); }

COLORREF surfaceColor(const DcObject& dc, ULONG value) { return surfacePaletteOf(dc)->decode(value); }

POINTL brushOrigin(const DcObject& dc) {
  // Adding the DC's origin turns the brush origin into surface coordinates, so a pattern keeps its
  // place relative to the DC when a window moves.
  return POINTL{dc.state.brushOrg.x + dc.origin.x, dc.state.brushOrg.y + dc.origin.y};
}

MIX dcMix(const DcState& s) {
  ULONG rop2 = static_cast<ULONG>(s.rop2);
  // The low byte is the foreground mix and the next byte the background mix. R2_COPYPEN (13) gives
  // 0x0D0D in opaque mode and 0x0B0D in transparent mode, where R2_NOP (11) leaves the gaps
  // untouched.
  return ((s.bkMode == OPAQUE ? rop2 : ULONG(R2_NOP)) << 8) | rop2;
}

bool solidBrush(DcObject& dc, COLORREF color, DdiBrush& out) {
  engine::BrushDesc desc;
  desc.iSolidColor = surfaceValue(dc, color);
  desc.rgb = resolveColor(dc, color);
  desc.target = dc.surface;
  out.bo = makeBrush(desc);
  return out.bo != nullptr;
}

XLATEOBJ* bitmapXlate(const DcObject& dst, const BitmapObject& src) {
  engine::XlateRules rules;
  // The two flags exclude each other, and both are false when the sides are both mono or both
  // colour; the text and background colours matter for the mixed cases.
  rules.fromMono = src.mono && !dst.mono;
  rules.toMono = dst.mono && !src.mono;
  rules.textColor = resolveColor(dst, dst.state.textColor);
  rules.backColor = resolveColor(dst, dst.state.bkColor);
  return engine::createXlate(src.so->iBitmapFormat, src.hpal, dst.surface->iBitmapFormat, dst.surfacePalette, &rules);
}

XLATEOBJ* blitXlate(const DcObject& dst, const DcObject& src) {
  engine::XlateRules rules;
  rules.fromMono = src.mono && !dst.mono;
  rules.toMono = dst.mono && !src.mono;
  rules.textColor = resolveColor(dst, dst.state.textColor);
  // Colour to mono: the source DC's background colour becomes white; mono to colour: the
  // destination's text and background colours stand for 0 and 1.
  rules.backColor = rules.toMono ? resolveColor(src, src.state.bkColor) : resolveColor(dst, dst.state.bkColor);
  return engine::createXlate(src.surface->iBitmapFormat, src.surfacePalette, dst.surface->iBitmapFormat,
                             dst.surfacePalette, &rules);
}

bool realizeBrush(DcObject& dc, HGDIOBJ handle, DdiBrush& out) {
  auto brush = lookupAs<BrushObject>(handle ? handle : dc.state.brush, OBJ_BRUSH);
  if (!brush) return qv::fail(ERROR_INVALID_HANDLE), false;
  // The colour is read from the DC at this moment, so a later change of the DC brush colour needs
  // a new realization.
  if (brush->dcBrush) return solidBrush(dc, dc.state.dcBrushColor, out);
  const LOGBRUSH& lb = brush->brush;
  engine::BrushDesc desc;
  desc.target = dc.surface;
  switch (lb.lbStyle) {
    // Success with no brush object: callers must look at out.null before using out.bo.
    case BS_NULL: out.null = true; return true;
    case BS_SOLID: return solidBrush(dc, lb.lbColor, out);
    case BS_HATCHED: {
      // Entry 0 colours the gaps with the background colour, and entry 1 colours the hatch lines.
      ULONG values[2] = {surfaceValue(dc, dc.state.bkColor), surfaceValue(dc, lb.lbColor)};
      // The translation is stored in out at once, so the DdiBrush destructor frees it even if a
      // later step fails.
      out.xlate = engine::createTableXlate(values, 2, dc.surface->iBitmapFormat, dc.surfacePalette);
      if (!out.xlate) return false;
      desc.iHatch = static_cast<ULONG>(lb.lbHatch);
      desc.xlate = out.xlate;
      break;
    }
    default: {
      if (!brush->pattern) return qv::fail(ERROR_INVALID_HANDLE), false;
      out.xlate = bitmapXlate(dc, *brush->pattern);
      if (!out.xlate) return false;
      // A value past the last hatch number tells the driver interface to take the pattern surface
      // instead of a hatch.
      desc.iHatch = HS_DDI_MAX;
      desc.pattern = brush->pattern->so;
      desc.xlate = out.xlate;
      break;
    }
  }
  out.bo = makeBrush(desc);
  return out.bo != nullptr;
}

bool realizePen(DcObject& dc, DdiPen& out) {
  auto pen = lookupAs<PenObject>(dc.state.pen, OBJ_PEN);
  if (!pen) return qv::fail(ERROR_INVALID_HANDLE), false;
  DWORD style = pen->style & PS_STYLE_MASK;
  if (style == PS_NULL || (pen->extended && pen->brush.lbStyle == BS_NULL)) {
    out.null = true;
    return true;
  }
  Matrix m = toDevice(dc.state);
  // The translation is left out, as the matrix serves to scale and turn the pen's shape, which has
  // no position.
  out.xform.set(m.m11, m.m12, m.m21, m.m22, 0, 0);
  // An extended pen states its type. A simple pen is geometric from width 2 up; widths 0 and 1
  // give a one-pixel cosmetic line.
  bool geometric = pen->extended ? (pen->style & PS_TYPE_MASK) == PS_GEOMETRIC : pen->width > 1;
  if (pen->dcPen) {
    if (!solidBrush(dc, dc.state.dcPenColor, out.brush)) return false;
  } else if (pen->extended && pen->brush.lbStyle != BS_SOLID) {
    // A geometric pen of a hatch or pattern: a brush of its own, made like a DC brush.
    HBRUSH brush = nullptr;
    if (pen->brush.lbStyle == BS_HATCHED) brush = CreateHatchBrush(int(pen->brush.lbHatch), pen->brush.lbColor);
    else if (pen->brush.lbStyle == BS_PATTERN) brush = CreatePatternBrush(reinterpret_cast<HBITMAP>(pen->brush.lbHatch));
    else if (pen->brush.lbStyle == BS_DIBPATTERN)
      brush = CreateDIBPatternBrush(reinterpret_cast<HGLOBAL>(pen->brush.lbHatch), pen->brush.lbColor);
    else brush = CreateDIBPatternBrushPt(reinterpret_cast<const void*>(pen->brush.lbHatch), pen->brush.lbColor);
    if (!brush) return false;
    bool ok = realizeBrush(dc, brush, out.brush);
    DeleteObject(brush);
    if (!ok) return false;
  } else if (!solidBrush(dc, pen->brush.lbColor, out.brush)) {
    return false;
  }
  LINEATTRS& la = out.la;
  la = LINEATTRS{};
  if (geometric) {
    la.fl = LA_GEOMETRIC;
    // The width stays in logical units, since out.xform carries the scaling.
    la.elWidth.e = static_cast<FLOATL>(pen->width);
    DWORD join = pen->style & PS_JOIN_MASK, cap = pen->style & PS_ENDCAP_MASK;
    la.iJoin = join == PS_JOIN_BEVEL ? JOIN_BEVEL : join == PS_JOIN_MITER ? JOIN_MITER : JOIN_ROUND;
    la.iEndCap = cap == PS_ENDCAP_SQUARE ? ENDCAP_SQUARE : cap == PS_ENDCAP_FLAT ? ENDCAP_BUTT : ENDCAP_ROUND;
    la.eMiterLimit = dc.state.miterLimit;
    // User lengths are taken as given. The named styles are laid out for a width of 3, so PS_DASH
    // at width 6 becomes 18 * 6 / 3 = 36 on and 12 off.
    if (style == PS_USERSTYLE) {
      for (DWORD v : pen->userStyle) out.style.push_back(FLOAT_LONG{static_cast<FLOATL>(v)});
    } else {
      // Geometric dashes scale with the pen: multiples of its width.
      for (LONG v : cosmeticStyle(style)) out.style.push_back(FLOAT_LONG{static_cast<FLOATL>(v * pen->width / 3.0)});
    }
    // The root of the determinant is the average scale of the mapping. Doubling both axes gives a
    // determinant of 4 and a scale of 2; with width 5 and miter limit 10 the reach is 5 * 2 * 10 +
    // 2 = 102 pixels.
    double scale = std::sqrt(std::fabs(m.m11 * m.m22 - m.m12 * m.m21));
    out.reach = static_cast<LONG>(std::ceil(pen->width * scale * dc.state.miterLimit)) + 2;
  } else {
    la.iJoin = JOIN_ROUND;
    la.iEndCap = ENDCAP_ROUND;
    if (style == PS_ALTERNATE) {
      la.fl = LA_ALTERNATE;
    } else if (style == PS_USERSTYLE) {
      for (DWORD v : pen->userStyle) {
        FLOAT_LONG e;
        // Cosmetic lengths go into the integer member of the union, in pixels, where the geometric
        // branch stores floats. Mixing the two would make the lengths meaningless.
        e.l = static_cast<LONG>(v);
        out.style.push_back(e);
      }
    } else {
      for (LONG v : cosmeticStyle(style)) {
        FLOAT_LONG e;
        e.l = v;
        out.style.push_back(e);
      }
    }
    la.elWidth.l = 1;
    out.reach = 1;
  }
  // The pointer is taken only after the last push_back, because a growing vector moves its
  // storage. out.style must stay unchanged while the line attributes are in use.
  if (!out.style.empty()) {
    la.fl |= LA_STYLED;
    la.cstyle = static_cast<ULONG>(out.style.size());
    la.pstyle = out.style.data();
  }
  return true;
}

}  // namespace qv::gdi
