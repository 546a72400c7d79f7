// Helpers shared by the blending blits, gradients and text: clipped drawing rectangles, nearest
// sampling for stretches, source copies and brush fills.
#include "engine/blend.h"
#include "engine/blt.h"

#include "engine/brush.h"
#include "engine/pixel.h"
#include "engine/rop.h"
#include "kernel/handles.h"

#include <new>
#include <utility>

namespace qv::engine {

// Prepares what the pixel loops of blits and fills work from: the clipped rectangles they may
// write, the source pixel each destination pixel shows, and source values that stay readable while
// the destination is written. drawRects orders the bounds and cuts them to the surface before
// clipping, so the rectangles it gives lie inside the bits and row access needs no further checks.
// StretchMap and SourcePixels go together: a coordinate of -1 from the map must be skipped before
// at() is called. fillWithBrush builds on drawRects and marks the surface touched after its
// writes.
std::vector<RECTL> drawRects(SURFOBJ* pso, CLIPOBJ* pco, const RECTL& bounds) {
  RECTL area = orderedRect(bounds);
  if (!pso || !intersect(area, surfaceBounds(pso))) return {};
  try {
    return clipRectangles(pco, area);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

RECTL orderedRect(const RECTL& rc) {
  RECTL r = rc;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

StretchMap::StretchMap(const RECTL& dst, const RECTL& src, const SURFOBJ* psoSrc)
    : dst_(dst), src_(src), srcWidth_(psoSrc->sizlBitmap.cx), srcHeight_(psoSrc->sizlBitmap.cy) {}

namespace {

// The source coordinate whose pixel covers the centre of destination pixel `d`.
LONG sample(LONG d, LONG dstLow, LONG dstHigh, LONG srcLow, LONG srcHigh, LONG limit) {
  long long dstSize = static_cast<long long>(dstHigh) - dstLow;
  long long srcSize = static_cast<long long>(srcHigh) - srcLow;
  if (dstSize <= 0 || srcSize <= 0) return -1;
  // Works in half pixels: 2 (d - dstLow) + 1 is the pixel's centre, scaled by srcSize / (2
  // dstSize) and rounded down. Stretching 2 source pixels to 4, d = 0..3 gives 2/8, 6/8, 10/8 and
  // 14/8, so 0, 0, 1, 1. The 64-bit operands keep the product from overflowing a LONG.
  long long offset = (2 * (static_cast<long long>(d) - dstLow) + 1) * srcSize / (2 * dstSize);
  long long s = srcLow + offset;
  return s < 0 || s >= limit ? -1 : static_cast<LONG>(s);
}

}  // namespace

LONG StretchMap::column(LONG x) const { return sample(x, dst_.left, dst_.right, src_.left, src_.right, srcWidth_); }
LONG StretchMap::row(LONG y) const { return sample(y, dst_.top, dst_.bottom, src_.top, src_.bottom, srcHeight_); }

SourcePixels::SourcePixels(const SURFOBJ* psoSrc, const SURFOBJ* psoDst, const RECTL& area) : src_(psoSrc) {
  if (!psoDst || psoSrc->pvBits != psoDst->pvBits || !psoSrc->pvBits) return;
  area_ = orderedRect(area);
  if (!intersect(area_, surfaceBounds(psoSrc))) return;
  LONG width = area_.right - area_.left;
  copy_.resize(size_t(width) * size_t(area_.bottom - area_.top));
  for (LONG y = area_.top; y < area_.bottom; ++y)
    readRow(psoSrc, area_.left, y, width, &copy_[size_t(y - area_.top) * size_t(width)]);
}

ULONG SourcePixels::at(LONG x, LONG y) const {
  if (!copy_.empty() && x >= area_.left && x < area_.right && y >= area_.top && y < area_.bottom)
    return copy_[size_t(y - area_.top) * size_t(area_.right - area_.left) + size_t(x - area_.left)];
  return readPixel(src_, x, y);
}

bool fillWithBrush(SURFOBJ* pso, CLIPOBJ* pco, const RECTL& rc, BRUSHOBJ* pbo, const POINTL& origin, ULONG rop3) {
  BrushPattern pattern(pbo, origin);
  if (!pattern.valid()) return qv::fail(ERROR_INVALID_PARAMETER, false);
  std::vector<RECTL> rects = drawRects(pso, pco, rc);
  ULONG mask = pixelMask(pso->iBitmapFormat);
  bool readsDest = rop3UsesDest(rop3);
  std::vector<ULONG> p, d;
  for (const RECTL& r : rects) {
    LONG n = r.right - r.left;
    p.resize(size_t(n));
    // Zeroes stand in for D when the ROP3 ignores it; d is also the output row, so what one row
    // leaves there does not matter to the next.
    d.assign(size_t(n), 0);
    for (LONG y = r.top; y < r.bottom; ++y) {
      pattern.row(r.left, y, n, p.data());
      if (readsDest) readRow(pso, r.left, y, n, d.data());
      for (LONG i = 0; i < n; ++i) d[size_t(i)] = applyRop3(rop3, p[size_t(i)], 0, d[size_t(i)]) & mask;
      writeRow(pso, r.left, y, n, d.data());
    }
  }
  if (!rects.empty()) touchSurface(pso);
  return true;
}

}  // namespace qv::engine
