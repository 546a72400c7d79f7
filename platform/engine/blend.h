// The engine's blending and text drawing: EngAlphaBlend, EngTransparentBlt, EngPlgBlt,
// EngGradientFill and EngTextOut, with the records they take and the helpers they share.
#pragma once

#include <winddi.h>
#include <windows.h>

#include <memory>
#include <new>
#include <vector>

#include "engine/pixel.h"
#include "kernel/handles.h"

namespace qv::engine {

// Runs a drawing and answers its result; running out of memory answers FALSE with
// ERROR_NOT_ENOUGH_MEMORY, so that no exception leaves an engine function.
template <class Draw>
BOOL guarded(Draw&& draw) {
  try {
    return draw();
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

// The rectangles of `bounds` that a drawing may write: inside the clip (none or DC_TRIVIAL: no
// limit) and inside the surface's bits. Empty when nothing is left, or when memory runs out.
std::vector<RECTL> drawRects(SURFOBJ* pso, CLIPOBJ* pco, const RECTL& bounds);

// A rectangle with left <= right and top <= bottom.
RECTL orderedRect(const RECTL& rc);

// Maps destination pixels to the source pixel they show, nearest sampling, for stretching blits.
// Source rows and columns outside the source's bits give -1.
class StretchMap {
 public:
  StretchMap(const RECTL& dst, const RECTL& src, const SURFOBJ* psoSrc);
  LONG column(LONG x) const;
  LONG row(LONG y) const;

 private:
  RECTL dst_, src_;
  LONG srcWidth_, srcHeight_;
};

// The source pixels a blit reads: straight from the source's bits, or from a private copy of
// `area` when source and destination share their bits, so that writing never changes what is
// still to be read.
class SourcePixels {
 public:
  SourcePixels(const SURFOBJ* psoSrc, const SURFOBJ* psoDst, const RECTL& area);
  // (x, y) must lie inside the source's bits.
  ULONG at(LONG x, LONG y) const;

 private:
  const SURFOBJ* src_;
  RECTL area_{};
  std::vector<ULONG> copy_;
};

// Walks the destination pixels of a stretched copy from `src` to `dst` inside the clip and the
// surface: each row is read, `pixel(sourceValue, destValue)` updates every pixel whose nearest
// source sample lies in the source's bits, and the row is written back.
template <class PixelFn>
void stretchPixels(SURFOBJ* psoDest, const SURFOBJ* psoSrc, CLIPOBJ* pco, const RECTL& dst, const RECTL& src,
                   PixelFn pixel) {
  StretchMap map(dst, src, psoSrc);
  SourcePixels source(psoSrc, psoDest, src);
  std::vector<RECTL> rects = drawRects(psoDest, pco, dst);
  std::vector<ULONG> row;
  for (const RECTL& r : rects) {
    LONG n = r.right - r.left;
    row.resize(size_t(n));
    for (LONG y = r.top; y < r.bottom; ++y) {
      LONG sy = map.row(y);
      if (sy < 0) continue;
      readRow(psoDest, r.left, y, n, row.data());
      for (LONG i = 0; i < n; ++i) {
        LONG sx = map.column(r.left + i);
        if (sx >= 0) pixel(source.at(sx, sy), row[size_t(i)]);
      }
      writeRow(psoDest, r.left, y, n, row.data());
    }
  }
  if (!rects.empty()) touchSurface(psoDest);
}

// Fills rectangles of a surface with a brush through a ROP3 over P and D, each clipped by
// drawRects; false (error set) when the brush cannot be read.
bool fillWithBrush(SURFOBJ* pso, CLIPOBJ* pco, const RECTL& rc, BRUSHOBJ* pbo, const POINTL& origin, ULONG rop3);

}  // namespace qv::engine
