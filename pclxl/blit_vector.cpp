// The vector device's blit: the engine converts sources the printer cannot take (and mirrored ones) and
// calls back with a bitmap; the others go out as an image with the colour space their translation asks for.
#include <pclxl/device_internal.h>
#include <pclxl/encoder.h>
#include <pclxl/images.h>
#include <pclxl/paths.h>

#include <common/pool.h>

#include <algorithm>
#include <cstring>

#include "blit_support.h"

namespace {

enum class Translation { Identity, Exchange, Other };

// How a 24-bit source's colours reach the device: unchanged, with red and blue exchanged, or otherwise.
Translation translationOf(XLATEOBJ* pxlo) {
  if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) return Translation::Identity;
  const ULONG probes[3] = {0x0000FF, 0x00FF00, 0xFF0000};
  const ULONG exchanged[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  bool identity = true, exchange = true;
  for (int i = 0; i < 3; ++i) {
    ULONG v = XLATEOBJ_iXlate(pxlo, probes[i]) & 0xFFFFFF;
    identity = identity && v == probes[i];
    exchange = exchange && v == exchanged[i];
  }
  return identity ? Translation::Identity : exchange ? Translation::Exchange : Translation::Other;
}

BOOL mirroredX(const RECTL* r) { return r->left > r->right; }
BOOL mirroredY(const RECTL* r) { return r->top > r->bottom; }

// Whether the engine must convert the source before it is sent.
BOOL needsEngine(const XlDevicePrivate& c, const XlBlitCall& call, BOOL* pfSwap) {
  *pfSwap = FALSE;
  const ULONG f = call.psoSrc->iBitmapFormat;
  if (mirroredX(call.prclDest) || mirroredX(call.prclSrc) || call.prclSrc->left < 0 || call.prclSrc->top < 0)
    return TRUE;
  if (!c.fColour && !c.fDeviceHalftone) return f != BMF_1BPP;
  if (f != BMF_1BPP && f != BMF_4BPP && f != BMF_8BPP && f != BMF_24BPP) return TRUE;
  if (f != BMF_24BPP) return FALSE;
  Translation t = translationOf(call.pxlo);
  *pfSwap = t == Translation::Exchange;
  return t == Translation::Other;
}

// The colour of a translated index: the bilevel device's palette is {black, white}, the others take RGB.
ULONG deviceColour(const XlDevice* pDevice, ULONG v) {
  if (pDevice->core.fColour || pDevice->core.fDeviceHalftone) return v & 0xFFFFFF;
  return (v & 1) ? 0xFFFFFF : 0x000000;
}

struct ImageFlags {
  BOOL fDirectWhite = FALSE;
  BOOL fIndexed = FALSE;
  BOOL fGray = FALSE;
};

// Writes the colour space of the source and answers how its data is to be sent.
ImageFlags chooseColourSpace(XlDevice* pDevice, const XlBlitCall& call) {
  XlDevicePrivate& c = pDevice->core;
  XlEncoder* pEnc = &c.encoder;
  ImageFlags flags;
  const ULONG f = call.psoSrc->iBitmapFormat;
  const ULONG cMax = f == BMF_1BPP ? 2 : f == BMF_4BPP ? 16 : f == BMF_8BPP ? 256 : 0;
  XLATEOBJ* pxlo = call.pxlo;
  const BOOL fTable = cMax && pxlo && (pxlo->flXlate & XO_TABLE) && pxlo->pulXlate && pxlo->cEntries;
  ULONG table[256];
  ULONG n = 0;
  if (fTable) {
    n = std::min<ULONG>(pxlo->cEntries, cMax);
    for (ULONG i = 0; i < n; ++i) table[i] = deviceColour(pDevice, pxlo->pulXlate[i]);
  }
  if (c.fColour) {
    if (fTable) {
      XlSetColorSpaceRGBTable(pEnc, table, n);
      flags.fIndexed = TRUE;
    } else {
      XlSetColorSpaceRGB(pEnc);
    }
  } else if (c.fDeviceHalftone) {
    if (fTable) {
      XlSetColorSpaceGrayTable(pEnc, table, n);
      flags.fIndexed = TRUE;
    } else {
      XlSetColorSpaceGray(pEnc);
    }
  } else if (fTable && n == 2) {
    if (table[0] == 0xFFFFFF && table[1] == 0x000000) {
      XlSetColorSpaceGray(pEnc);
      flags.fDirectWhite = TRUE;
    } else {
      XlSetColorSpaceGrayTable(pEnc, table, n);
      flags.fIndexed = TRUE;
    }
  } else {
    XlSetColorSpaceGray(pEnc);
  }
  flags.fGray = f == BMF_24BPP && !c.fColour;
  return flags;
}

LONG bitsPerPixel(ULONG f) {
  switch (f) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_24BPP: return 24;
    default: return 0;
  }
}

// The engine converts the source and calls the device back with a bitmap it takes.
BOOL throughEngine(XlDevice* pDevice, const XlBlitCall& call) {
  COLORADJUSTMENT* pca = &pDevice->pSettings->coloradj;
  if (call.rop4 != 0xCCCC && XlRopUsesSource(call.rop4))
    return XlHalftoneThenBlt(pDevice, call.psoDest, call.psoSrc, call.psoMask, call.pco, call.pxlo, call.prclDest,
                             call.prclSrc, call.pptlMask, call.pbo, nullptr, call.rop4);
  return EngStretchBlt(call.psoDest, call.psoSrc, call.psoMask, call.pco, call.pxlo, pca, nullptr, call.prclDest,
                       call.prclSrc, call.pptlMask, HALFTONE);
}

}  // namespace

BYTE* XlShiftBits(XlImageSource* pSource, LONG iBitOffset) {
  const LONG bpp = bitsPerPixel(pSource->iFormat);
  if ((bpp != 1 && bpp != 4) || iBitOffset <= 0 || iBitOffset >= 8) return nullptr;
  const DWORD cbRow = DWORD((pSource->cx * bpp + 7) / 8);
  const DWORD stride = (cbRow + 3) & ~3u;
  BYTE* p = static_cast<BYTE*>(PoolAlloc(size_t(stride) * size_t(pSource->cy)));
  if (!p) return nullptr;
  std::memset(p, 0xFF, size_t(stride) * size_t(pSource->cy));
  // A row reads one byte past its last whole byte only where the pixels reach into it.
  const DWORD cbSourceRow = DWORD((iBitOffset + pSource->cx * bpp + 7) / 8);
  for (LONG y = 0; y < pSource->cy; ++y) {
    const BYTE* s = pSource->pBits + (ptrdiff_t)y * pSource->lDelta;
    BYTE* d = p + size_t(y) * stride;
    for (DWORD i = 0; i < cbRow; ++i) {
      BYTE lo = i + 1 < cbSourceRow ? s[i + 1] : 0xFF;
      d[i] = BYTE(s[i] << iBitOffset | lo >> (8 - iBitOffset));
    }
  }
  pSource->pBits = p;
  pSource->lDelta = LONG(stride);
  return p;
}

BOOL XlVectorBlit(XlDevice* pDevice, const XlBlitCall& call) {
  XlDevicePrivate& c = pDevice->core;
  XlEncoder* pEnc = &c.encoder;
  SURFOBJ* psoSrc = call.psoSrc;
  // 1. What the engine cannot read is answered with white; only the device's own surface is drawn on.
  if (!psoSrc || psoSrc->iType != STYPE_BITMAP || !psoSrc->pvScan0)
    return EngEraseSurface(call.psoDest, call.prclDest, 0xFFFFFFFF);
  if (!call.psoDest || call.psoDest->iType == STYPE_BITMAP || call.psoDest->dhpdev != XlPdevOf(pDevice))
    return XlFail(ERROR_INVALID_PARAMETER, FALSE);

  // 2. The raster operation.
  if (c.dwWatermarkMode)
    XlSetROP2Source(pEnc, c.dwWatermarkRop2);
  else
    XlSetROP3(pEnc, BYTE(call.rop4));

  // 3. Sources the printer cannot take go through the engine.
  BOOL fSwap = FALSE;
  if (needsEngine(c, call, &fSwap)) {
    BOOL ok = throughEngine(pDevice, call);
    XlEncoderEndCall(pEnc);
    return ok;
  }

  // 4. Colour treatment, clip, brush and colour space.
  XlSetColorTreatment(pEnc, 3);
  if (!XlSetClip(pEnc, call.pco) || (call.fKeepBrush && !XlSetBrushSource(pEnc, call.pbo))) {
    XlEncoderEndCall(pEnc);
    return FALSE;
  }
  ImageFlags flags = chooseColourSpace(pDevice, call);

  // 5. The source rows, within the source bitmap.
  RECTL src = *call.prclSrc;
  const BOOL fFlipY = mirroredY(call.prclDest) != mirroredY(call.prclSrc);
  if (src.left > src.right) std::swap(src.left, src.right);
  if (src.top > src.bottom) std::swap(src.top, src.bottom);
  src.right = std::min(src.right, psoSrc->sizlBitmap.cx);
  src.bottom = std::min(src.bottom, psoSrc->sizlBitmap.cy);
  RECTL dest = *call.prclDest;
  if (dest.top > dest.bottom) std::swap(dest.top, dest.bottom);
  if (src.right <= src.left || src.bottom <= src.top) {
    XlEncoderEndCall(pEnc);
    return TRUE;
  }
  if (!call.fStretch) {
    // A source smaller than the destination is not scaled up to it.
    dest.right = dest.left + std::min(dest.right - dest.left, src.right - src.left);
    dest.bottom = dest.top + std::min(dest.bottom - dest.top, src.bottom - src.top);
  }
  const LONG bpp = bitsPerPixel(psoSrc->iBitmapFormat);
  XlImageSource image = {psoSrc->iBitmapFormat,
                         static_cast<const BYTE*>(psoSrc->pvScan0) + (ptrdiff_t)src.top * psoSrc->lDelta +
                             (ptrdiff_t)src.left * bpp / 8,
                         psoSrc->lDelta, src.right - src.left, src.bottom - src.top};
  BYTE* pShifted = nullptr;
  if ((src.left * bpp) % 8) {
    pShifted = XlShiftBits(&image, (src.left * bpp) % 8);
    if (!pShifted) {
      XlEncoderEndCall(pEnc);
      return XlFail(ERROR_NOT_ENOUGH_MEMORY, FALSE);
    }
  }
  if (fFlipY) {
    // Upside down: the last row first.
    image.pBits += (ptrdiff_t)(image.cy - 1) * image.lDelta;
    image.lDelta = -image.lDelta;
  }

  // 6. The image, never trimmed.
  BOOL ok = XlWriteImage(pDevice, &image, call.pco, &dest, flags.fDirectWhite, flags.fIndexed, FALSE, call.fStretch,
                         flags.fGray, fSwap);
  PoolFree(pShifted);
  XlEncoderEndCall(pEnc);
  return ok;
}

BOOL XlVectorFill(XlDevice* pDevice, SURFOBJ* pso, CLIPOBJ* pco, RECTL* prcl, BRUSHOBJ* pbo, POINTL* pptlBrush,
                  DWORD rop4, BOOL fHasSource) {
  XlDevicePrivate& c = pDevice->core;
  XlEncoder* pEnc = &c.encoder;
  // The watermark's outline: the clip path stroked with its pen, resolution x width / 720 pixels.
  if (c.dwWatermarkMode == 10 && c.dwWatermarkPenWidth && pco) {
    PATHOBJ* ppo = CLIPOBJ_ppoGetPath(pco);
    if (!ppo) return XlFail(ERROR_NOT_ENOUGH_MEMORY, FALSE);
    LINEATTRS la = {};
    la.fl = LA_GEOMETRIC;
    LONG width = LONG(c.xResolution) * LONG(c.dwWatermarkPenWidth) / 720;
    la.elWidth.e = FLOATL(width < 1 ? 1 : width);
    la.iJoin = JOIN_ROUND;
    la.iEndCap = ENDCAP_ROUND;
    BOOL ok = XlOps(pDevice)->StrokePath(pDevice, pso, ppo, nullptr, nullptr, pbo, pptlBrush, &la,
                                         c.dwWatermarkRop2);
    EngDeletePath(ppo);
    return ok;
  }
  if (!fHasSource && XlRopUsesSource(rop4)) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  if (c.dwWatermarkMode) XlSetROP2(pEnc, c.dwWatermarkRop2);
  BOOL ok = XlFillRectangle(pDevice, prcl, pbo, pco, BYTE(rop4));
  // The watermark's ROP must not outlive the call, even when the fill drew nothing.
  XlEncoderEndCall(pEnc);
  return ok;
}
