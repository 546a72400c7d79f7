// EngTransparentBlt: copies source pixels, stretched by nearest sampling, except those whose value
// (in the source's format) is the transparent colour.
#include "engine/blend.h"

#include "engine/dispatch.h"
#include "engine/pixel.h"
#include "kernel/handles.h"

using namespace qv::engine;

namespace {
BOOL transparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst, RECTL* prclSrc,
                    ULONG iTransColor, ULONG ulReserved);
}  // namespace

extern "C" BOOL APIENTRY EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                           RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved) {
  return guarded([&] { return transparentBlt(psoDst, psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved); });
}

namespace {

BOOL transparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst, RECTL* prclSrc,
                    ULONG iTransColor, ULONG ulReserved) {
  (void)ulReserved;
  if (!psoDst || !psoSrc || !prclDst || !prclSrc) return qv::fail(ERROR_INVALID_PARAMETER);
  const RECTL dst = *prclDst, src = *prclSrc;
  if (dst.left >= dst.right || dst.top >= dst.bottom || src.left >= src.right || src.top >= src.bottom)
    return qv::fail(ERROR_INVALID_PARAMETER);
  if (isDeviceSurface(psoDst)) {
    RECTL d = dst, s = src;
    return drawThroughBitmap(psoDst, pco, dst, true, [&](SURFOBJ* bitmap, CLIPOBJ* clip) {
      return EngTransparentBlt(bitmap, psoSrc, clip, pxlo, &d, &s, iTransColor, 0);
    });
  }
  if (!hasBits(psoDst) || !hasBits(psoSrc)) return qv::fail(ERROR_NOT_SUPPORTED);

  const ULONG transparent = iTransColor & pixelMask(psoSrc->iBitmapFormat);
  const ULONG mask = pixelMask(psoDst->iBitmapFormat);
  StretchMap map(dst, src, psoSrc);
  SourcePixels source(psoSrc, psoDst, src);
  std::vector<RECTL> rects = drawRects(psoDst, pco, dst);
  std::vector<ULONG> row;
  for (const RECTL& r : rects) {
    LONG n = r.right - r.left;
    row.resize(size_t(n));
    for (LONG y = r.top; y < r.bottom; ++y) {
      LONG sy = map.row(y);
      if (sy < 0) continue;
      readRow(psoDst, r.left, y, n, row.data());
      for (LONG i = 0; i < n; ++i) {
        LONG sx = map.column(r.left + i);
        if (sx < 0) continue;
        ULONG s = source.at(sx, sy);
        if (s != transparent) row[size_t(i)] = XLATEOBJ_iXlate(pxlo, s) & mask;
      }
      writeRow(psoDst, r.left, y, n, row.data());
    }
  }
  if (!rects.empty()) touchSurface(psoDst);
  return TRUE;
}

}  // namespace
