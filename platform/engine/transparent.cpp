// EngTransparentBlt: copies source pixels, stretched by nearest sampling, except those whose value
// (in the source's format) is the transparent colour.
#include "engine/blend.h"

#include "engine/dispatch.h"
#include "engine/pixel.h"
#include "kernel/handles.h"

using namespace qv::engine;

namespace {
// Makes a stretched copy with holes where the transparent colour is sampled. The exported function
// wraps transparentBlt in guarded; transparentBlt checks the rectangles, then gives stretchPixels
// a callback for each pixel or, for a device destination, goes back through the export with a
// bitmap from drawThroughBitmap. The colour test comes before translation, so it compares source
// values.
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
  // Empty or mirrored rectangles are an error, not a silent no-op.
  if (dst.left >= dst.right || dst.top >= dst.bottom || src.left >= src.right || src.top >= src.bottom)
    return qv::fail(ERROR_INVALID_PARAMETER);
  if (isDeviceSurface(psoDst)) {
    RECTL d = dst, s = src;
    return drawThroughBitmap(psoDst, pco, dst, true, [&](SURFOBJ* bitmap, CLIPOBJ* clip) {
      return EngTransparentBlt(bitmap, psoSrc, clip, pxlo, &d, &s, iTransColor, 0);
    });
  }
  // Only the destination is redirected to a bitmap; the source must have bits of its own.
  if (!hasBits(psoDst) || !hasBits(psoSrc)) return qv::fail(ERROR_NOT_SUPPORTED);

  // Drops bits the source format cannot hold, which would otherwise prevent every match.
  const ULONG transparent = iTransColor & pixelMask(psoSrc->iBitmapFormat);
  const ULONG mask = pixelMask(psoDst->iBitmapFormat);
  stretchPixels(psoDst, psoSrc, pco, dst, src, [&](ULONG s, ULONG& d) {
    if (s != transparent) d = XLATEOBJ_iXlate(pxlo, s) & mask;
  });
  return TRUE;
}

}  // namespace
