// EngAlphaBlend: the source over the destination with a constant alpha, or with the source's own
// premultiplied alpha (AC_SRC_ALPHA on a 32-bpp source), stretched by nearest sampling.
#include "engine/blend.h"

#include "engine/dispatch.h"
#include "engine/palette.h"
#include "engine/pixel.h"
#include "engine/xlate.h"
#include "kernel/handles.h"

using namespace qv::engine;

namespace {
BOOL alphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                BLENDOBJ* pBlendObj);
}  // namespace

extern "C" BOOL APIENTRY EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                                       RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  return guarded([&] { return alphaBlend(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj); });
}

namespace {

ULONG div255(ULONG v) { return (v + 127) / 255; }

// One channel: D = (S a + D (255 - a) + 127) / 255 for a constant alpha; for a premultiplied
// source scaled by the constant alpha, D = S' + (D (255 - A') + 127) / 255.
ULONG blendChannel(ULONG s, ULONG d, ULONG constant, ULONG alpha, bool perPixel) {
  if (!perPixel) return div255(s * constant + d * (255 - constant));
  ULONG scaled = div255(s * constant);
  ULONG result = scaled + div255(d * (255 - div255(alpha * constant)));
  return result > 255 ? 255 : result;
}

// The colours of source values; a table for indexed sources, whose values are few.
class SourceColors {
 public:
  SourceColors(XLATEOBJ* pxlo, ULONG format) : xlo_(pxlo), format_(format) {
    int bpp = bitsPerPixel(format);
    if (bpp > 8) return;
    for (ULONG v = 0; v < (1u << bpp); ++v) table_.push_back(xlateSourceColor(pxlo, format, v));
  }
  COLORREF operator()(ULONG value) const {
    return value < table_.size() ? table_[value] : xlateSourceColor(xlo_, format_, value);
  }

 private:
  XLATEOBJ* xlo_;
  ULONG format_;
  std::vector<COLORREF> table_;
};

BOOL alphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                BLENDOBJ* pBlendObj) {
  if (!psoDest || !psoSrc || !prclDest || !prclSrc || !pBlendObj) return qv::fail(ERROR_INVALID_PARAMETER);
  const BLENDFUNCTION& bf = pBlendObj->BlendFunction;
  const RECTL dst = *prclDest, src = *prclSrc;
  // Blends neither mirror nor take empty rectangles.
  if (bf.BlendOp != AC_SRC_OVER || dst.left >= dst.right || dst.top >= dst.bottom || src.left >= src.right ||
      src.top >= src.bottom)
    return qv::fail(ERROR_INVALID_PARAMETER);
  if (isDeviceSurface(psoDest)) {
    RECTL d = dst, s = src;
    return drawThroughBitmap(psoDest, pco, dst, true, [&](SURFOBJ* bitmap, CLIPOBJ* clip) {
      return EngAlphaBlend(bitmap, psoSrc, clip, pxlo, &d, &s, pBlendObj);
    });
  }
  if (!hasBits(psoDest) || !hasBits(psoSrc)) return qv::fail(ERROR_NOT_SUPPORTED);

  const bool perPixel = (bf.AlphaFormat & AC_SRC_ALPHA) && psoSrc->iBitmapFormat == BMF_32BPP;
  const ULONG constant = bf.SourceConstantAlpha;
  const SourceColors colorOf(pxlo, psoSrc->iBitmapFormat);
  // A 32-bpp destination keeps its alpha byte; a premultiplied source adds its own over it.
  const bool destAlpha = psoDest->iBitmapFormat == BMF_32BPP;
  auto target = xlateTargetPalette(pxlo, psoDest->iBitmapFormat);
  const ULONG mask = pixelMask(psoDest->iBitmapFormat);
  stretchPixels(psoDest, psoSrc, pco, dst, src, [&](ULONG s, ULONG& d) {
    ULONG alpha = perPixel ? s >> 24 : 255;
    COLORREF sc = colorOf(perPixel ? s & 0xFFFFFF : s);
    COLORREF dc = target->decode(destAlpha ? d & 0xFFFFFF : d);
    COLORREF out = makeColor(blendChannel(redOf(sc), redOf(dc), constant, alpha, perPixel),
                             blendChannel(greenOf(sc), greenOf(dc), constant, alpha, perPixel),
                             blendChannel(blueOf(sc), blueOf(dc), constant, alpha, perPixel));
    ULONG value = target->encode(out) & mask;
    if (destAlpha) {
      ULONG a = d >> 24;
      if (perPixel) {
        ULONG added = div255(alpha * constant);
        a = added + div255(a * (255 - added));
      }
      value = (value & 0xFFFFFF) | (a << 24);
    }
    d = value;
  });
  return TRUE;
}

}  // namespace
