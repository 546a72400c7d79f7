// EngPlgBlt: the source rectangle mapped onto the parallelogram of three 28.4 points (upper left,
// upper right, lower left), by inverse nearest sampling at the destination pixels' centres, drawn
// where the 1-bpp mask (when given) has a 1.
#include "engine/blend.h"

#include "engine/dispatch.h"
#include "engine/pixel.h"
#include "kernel/handles.h"

#include <algorithm>
#include <cmath>

using namespace qv::engine;

namespace {
// Draws a source rectangle into a parallelogram by walking destination pixels and solving for the
// source position of each. The exported entry runs plgBlt inside guarded; for a device surface,
// plgBlt hands drawThroughBitmap a callback that enters EngPlgBlt again with a bitmap target. For
// bitmaps, the corners become an origin, two edge vectors and a determinant, and each clipped row
// is read, selectively replaced and written back. Pixels outside the parallelogram, the source
// surface or the mask's set bits keep their old value.
BOOL plgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
            POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode);
}  // namespace

extern "C" BOOL APIENTRY EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                   COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl,
                                   POINTL* pptl, ULONG iMode) {
  return guarded(
      [&] { return plgBlt(psoTrg, psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, iMode); });
}

namespace {

// Points farther out than this (in 28.4 units) would overflow the sampling arithmetic.
constexpr long long kCoordinateLimit = 1ll << 27;

// The corners in 28.4 units, with the edges as offsets from the upper-left one. The fourth corner
// is implied by adding both edges. det is the signed area; it is negative for a mirrored shape and
// 0 when the edges are parallel or empty.
struct Parallelogram {
  long long ax, ay;  // the upper-left corner
  long long ux, uy;  // to the upper-right corner
  long long vx, vy;  // to the lower-left corner
  long long det;
};

// The pixels whose centres may lie inside: the corners' bounds in whole pixels.
RECTL pixelBounds(const POINTFIX* p) {
  long long xs[4] = {p[0].x, p[1].x, p[2].x, static_cast<long long>(p[1].x) + p[2].x - p[0].x};
  long long ys[4] = {p[0].y, p[1].y, p[2].y, static_cast<long long>(p[1].y) + p[2].y - p[0].y};
  auto [xmin, xmax] = std::minmax_element(xs, xs + 4);
  auto [ymin, ymax] = std::minmax_element(ys, ys + 4);
  // Integer division truncates toward zero, so negative values need their own branch: -17 gives
  // ceil16 = -1 and floor16 = -2.
  auto ceil16 = [](long long v) { return static_cast<LONG>(v >= 0 ? (v + 15) / 16 : -((-v) / 16)); };
  auto floor16 = [](long long v) { return static_cast<LONG>(v >= 0 ? v / 16 : -((-v + 15) / 16)); };
  // Whole coordinates are the sample positions, so the first is rounded up and the last down; the
  // + 1 makes right and bottom exclusive.
  return RECTL{ceil16(*xmin), ceil16(*ymin), floor16(*xmax) + 1, floor16(*ymax) + 1};
}

BOOL plgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
            POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode) {
  if (!psoTrg || !psoSrc || !pptfx || !prcl) return qv::fail(ERROR_INVALID_PARAMETER);
  // The limit is 8388608 pixels either way. It is checked before any corner arithmetic, so the
  // edge differences below still fit a LONG.
  for (int i = 0; i < 3; ++i)
    if (std::llabs(pptfx[i].x) > kCoordinateLimit || std::llabs(pptfx[i].y) > kCoordinateLimit)
      return qv::fail(ERROR_INVALID_PARAMETER);
  const RECTL src = orderedRect(*prcl);
  const RECTL bounds = pixelBounds(pptfx);
  // This branch comes before the hasBits tests, which apply to surfaces whose pixels are accessed
  // directly. Only the target and clip are replaced in the callback.
  if (isDeviceSurface(psoTrg)) {
    return drawThroughBitmap(psoTrg, pco, bounds, true, [&](SURFOBJ* bitmap, CLIPOBJ* clip) {
      return EngPlgBlt(bitmap, psoSrc, psoMsk, clip, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, iMode);
    });
  }
  if (!hasBits(psoTrg) || !hasBits(psoSrc)) return qv::fail(ERROR_NOT_SUPPORTED);
  if (psoMsk && (!hasBits(psoMsk) || psoMsk->iBitmapFormat != BMF_1BPP)) return qv::fail(ERROR_INVALID_PARAMETER);

  Parallelogram g{pptfx[0].x,
                  pptfx[0].y,
                  pptfx[1].x - pptfx[0].x,
                  pptfx[1].y - pptfx[0].y,
                  pptfx[2].x - pptfx[0].x,
                  pptfx[2].y - pptfx[0].y,
                  0};
  g.det = g.ux * g.vy - g.uy * g.vx;
  const LONG width = src.right - src.left, height = src.bottom - src.top;
  // A shape or source without area succeeds with nothing drawn, and the divisions by det below
  // never see 0.
  if (g.det == 0 || width == 0 || height == 0) return TRUE;
  // Moves the sign of det into u and v, so that one range test serves both normal and mirrored
  // shapes.
  const long long sign = g.det < 0 ? -1 : 1;
  const long long det = g.det * sign;
  const POINTL maskOrg = pptl ? *pptl : POINTL{0, 0};
  const RECTL maskBounds = psoMsk ? surfaceBounds(psoMsk) : RECTL{};
  const RECTL srcBits = surfaceBounds(psoSrc);
  const ULONG mask = pixelMask(psoTrg->iBitmapFormat);
  SourcePixels source(psoSrc, psoTrg, src);
  std::vector<RECTL> rects = drawRects(psoTrg, pco, bounds);
  std::vector<ULONG> row;
  for (const RECTL& r : rects) {
    LONG n = r.right - r.left;
    row.resize(size_t(n));
    for (LONG y = r.top; y < r.bottom; ++y) {
      // The existing pixels are loaded first because the whole row is written back, including
      // those skipped below.
      readRow(psoTrg, r.left, y, n, row.data());
      long long py = 16ll * y - g.ay;
      for (LONG i = 0; i < n; ++i) {
        long long px = 16ll * (r.left + i) - g.ax;
        // (px, py) = u (ux, uy) + v (vx, vy); u and v in [0, 1) lie inside.
        long long u = (px * g.vy - py * g.vx) * sign;
        long long v = (g.ux * py - g.uy * px) * sign;
        // The far edges are excluded, so parallelograms sharing an edge do not both draw the
        // pixels on it.
        if (u < 0 || u >= det || v < 0 || v >= det) continue;
        // Floating point is used because u * width could exceed 64 bits.
        LONG sx = src.left + static_cast<LONG>(std::floor(static_cast<long double>(u) * width / det));
        LONG sy = src.top + static_cast<LONG>(std::floor(static_cast<long double>(v) * height / det));
        // The source rectangle may reach beyond its surface; samples there leave the destination
        // alone.
        if (sx < srcBits.left || sx >= srcBits.right || sy < srcBits.top || sy >= srcBits.bottom) continue;
        if (psoMsk) {
          // The mask is aligned with the source rectangle, not the destination: its upper-left
          // pixel uses the mask pixel at pptl, or (0, 0) without one.
          LONG mx = maskOrg.x + (sx - src.left), my = maskOrg.y + (sy - src.top);
          if (mx < maskBounds.left || mx >= maskBounds.right || my < maskBounds.top || my >= maskBounds.bottom)
            continue;
          if (!readPixel(psoMsk, mx, my)) continue;
        }
        row[size_t(i)] = XLATEOBJ_iXlate(pxlo, source.at(sx, sy)) & mask;
      }
      writeRow(psoTrg, r.left, y, n, row.data());
    }
  }
  // The surface counts as changed once there is a rectangle to draw, even if every pixel in it was
  // skipped.
  if (!rects.empty()) touchSurface(psoTrg);
  return TRUE;
}

}  // namespace
