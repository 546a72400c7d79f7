// The pieces the blit entries share: one vector blit, the source-less fill, the temporary halftone.
#pragma once

#include <pclxl/device.h>

// The arguments of one vector blit.
struct XlBlitCall {
  SURFOBJ* psoDest;
  SURFOBJ* psoSrc;
  SURFOBJ* psoMask;
  CLIPOBJ* pco;
  XLATEOBJ* pxlo;
  RECTL* prclDest;
  RECTL* prclSrc;
  POINTL* pptlMask;
  BRUSHOBJ* pbo;
  DWORD rop4;
  BOOL fStretch;     // the source rectangle is scaled to the destination
  BOOL fKeepBrush;   // the solid brush is the brush source of the image
};

// Whether either half of a ROP4 reads the source.
inline BOOL XlRopUsesSource(DWORD rop4) {
  auto uses = [](DWORD rop3) { return ((rop3 >> 2) & 0x33) != (rop3 & 0x33); };
  return uses(rop4 & 0xFF) || uses((rop4 >> 8) & 0xFF);
}

// Sends a source as an image on the vector device, the engine converting it first when needed.
BOOL XlVectorBlit(XlDevice* pDevice, const XlBlitCall& call);
// A BitBlt without a source (or one its ROP does not read): the watermark outline stroke or a rectangle
// fill. fHasSource tells a source the ROP ignores from a missing one.
BOOL XlVectorFill(XlDevice* pDevice, SURFOBJ* pso, CLIPOBJ* pco, RECTL* prcl, BRUSHOBJ* pbo, POINTL* pptlBrush,
                  DWORD rop4, BOOL fHasSource);
// Halftones the source rectangle into a temporary 1-bit bitmap of the destination's size (its dither cell
// on the device's halftone cell) and blits that with the ROP4 by EngBitBlt.
BOOL XlHalftoneThenBlt(XlDevice* pDevice, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                       XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                       POINTL* pptlBrush, DWORD rop4);
