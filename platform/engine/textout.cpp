// EngTextOut: the opaque rectangle with its brush, then each glyph's bits (from the font's glyph
// provider) at its position plus the glyph's origin with the foreground brush and mix, then the
// extra rectangles (underlines, strike-outs) with the foreground brush; everything clipped.
#include "engine/blend.h"

#include "engine/brush.h"
#include "engine/dispatch.h"
#include "engine/glyph_provider.h"
#include "engine/pixel.h"
#include "engine/raster.h"
#include "engine/rop.h"
#include "kernel/handles.h"

#include <algorithm>

using namespace qv::engine;

namespace {
// Paints a string in layers, each over the one before: background, glyphs, then the extra
// rectangles. The exported function only runs textOut through guarded. For a device surface,
// textOut unites the string's background, the opaque rectangle and the extras into bounds, and has
// drawThroughBitmap call EngTextOut again on a bitmap; on a surface with bits it draws directly.
// Both paths walk the extras up to the all-zero rectangle that ends them.
BOOL textOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
             BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
}  // namespace

extern "C" BOOL APIENTRY EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                    RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                    MIX mix) {
  return guarded(
      [&] { return textOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix); });
}

namespace {

// A glyph larger than this on a side is refused as corrupt.
constexpr LONG kMaxGlyphSide = 1 << 14;
// Keeps left and top small enough that adding a glyph's side still fits a LONG: 1073741824 + 16384
// = 1073758208, below 2147483647.
constexpr long long kPositionLimit = 1ll << 30;

bool isEndOfExtras(const RECTL& rc) { return rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0; }

// any tells whether bounds holds a rectangle yet. Without it the zeroed start would drag the union
// to the origin: a first (10,10,20,20) must give itself, not (0,0,20,20). Empty rectangles add
// nothing.
void unite(RECTL& bounds, bool& any, const RECTL& rc) {
  RECTL r = orderedRect(rc);
  if (r.left >= r.right || r.top >= r.bottom) return;
  if (!any) {
    bounds = r, any = true;
    return;
  }
  bounds.left = std::min(bounds.left, r.left), bounds.top = std::min(bounds.top, r.top);
  bounds.right = std::max(bounds.right, r.right), bounds.bottom = std::max(bounds.bottom, r.bottom);
}

void drawGlyph(SURFOBJ* pso, CLIPOBJ* pco, const GLYPHBITS& bits, const POINTL& at, const BrushPattern& brush,
               ULONG rop3) {
  const LONG cx = bits.sizlBitmap.cx, cy = bits.sizlBitmap.cy;
  if (cx <= 0 || cy <= 0 || cx > kMaxGlyphSide || cy > kMaxGlyphSide) return;
  // Glyph rows are padded to whole bytes: cx = 9 takes 2.
  const LONG stride = (cx + 7) / 8;
  const ULONG mask = pixelMask(pso->iBitmapFormat);
  // Positions far outside any surface are dropped before their sums could overflow.
  const long long left = static_cast<long long>(at.x) + bits.ptlOrigin.x;
  const long long top = static_cast<long long>(at.y) + bits.ptlOrigin.y;
  if (left < -kPositionLimit || left > kPositionLimit || top < -kPositionLimit || top > kPositionLimit) return;
  const RECTL rc{LONG(left), LONG(top), LONG(left + cx), LONG(top + cy)};
  std::vector<ULONG> p, d;
  for (const RECTL& r : drawRects(pso, pco, rc)) {
    LONG n = r.right - r.left;
    p.resize(size_t(n)), d.resize(size_t(n));
    for (LONG y = r.top; y < r.bottom; ++y) {
      // Rows count from the glyph's own top, since a clipped r may start partway down it.
      const BYTE* line = bits.aj + size_t(y - rc.top) * size_t(stride);
      brush.row(r.left, y, n, p.data());
      readRow(pso, r.left, y, n, d.data());
      for (LONG i = 0; i < n; ++i) {
        LONG col = r.left + i - rc.left;
        // The leftmost pixel is the high bit: column 10 is bit 5 of byte 1. Clear bits leave the
        // row as it was read, so writing it back keeps the background.
        if ((line[col / 8] >> (7 - col % 8)) & 1) d[size_t(i)] = applyRop3(rop3, p[size_t(i)], 0, d[size_t(i)]) & mask;
      }
      writeRow(pso, r.left, y, n, d.data());
    }
  }
}

BOOL textOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
             BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  if (!pso || !pstro || !pfo) return qv::fail(ERROR_INVALID_PARAMETER);
  if (isDeviceSurface(pso)) {
    RECTL bounds{};
    bool any = false;
    unite(bounds, any, pstro->rclBkGround);
    if (prclOpaque) unite(bounds, any, *prclOpaque);
    for (RECTL* rc = prclExtra; rc && !isEndOfExtras(*rc); ++rc) unite(bounds, any, *rc);
    // Nothing to draw counts as success.
    if (!any) return TRUE;
    return drawThroughBitmap(pso, pco, bounds, true, [&](SURFOBJ* bitmap, CLIPOBJ* clip) {
      return EngTextOut(bitmap, pstro, pfo, clip, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
    });
  }
  if (!hasBits(pso)) return qv::fail(ERROR_NOT_SUPPORTED);

  const POINTL origin = pptlOrg ? *pptlOrg : POINTL{0, 0};
  // As a rop3, 0xF0 yields the pattern alone, so mix does not affect the background.
  if (prclOpaque && pboOpaque && !fillWithBrush(pso, pco, *prclOpaque, pboOpaque, origin, 0xF0)) return FALSE;

  const ULONG rop3 = mixRop3(mix);
  std::vector<GLYPHPOS> glyphs = stringGlyphs(pstro);
  // Only glyphs need this pattern, so an empty string skips the validity check.
  if (!glyphs.empty()) {
    BrushPattern brush(pboFore, origin);
    if (!brush.valid()) return qv::fail(ERROR_INVALID_PARAMETER);
    for (GLYPHPOS& gp : glyphs) {
      HGLYPH hg = gp.hg;
      GLYPHDATA* data = nullptr;
      // A glyph the font cannot supply is skipped, and the rest of the string is still drawn.
      if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&data)) != 1 || !data ||
          !data->gdf.pgb)
        continue;
      drawGlyph(pso, pco, *data->gdf.pgb, gp.ptl, brush, rop3);
    }
  }

  // A null foreground brush skips the extras without an error.
  for (RECTL* rc = prclExtra; rc && !isEndOfExtras(*rc); ++rc)
    if (pboFore && !fillWithBrush(pso, pco, *rc, pboFore, origin, rop3)) return FALSE;
  touchSurface(pso);
  return TRUE;
}

}  // namespace
