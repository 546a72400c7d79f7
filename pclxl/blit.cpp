// The blit entries of the function table and the two device classes' forms: the banded device lets the
// engine draw into its band; the vector device sends the source as an image, after the engine has
// converted what the printer cannot take.
#include <pclxl/core_table.h>
#include <pclxl/device_internal.h>
#include <pclxl/drawing.h>
#include <pclxl/encoder.h>
#include <pclxl/images.h>
#include <pclxl/paths.h>

#include <common/pool.h>

#include <algorithm>

#include "blit_support.h"

namespace {

// ---- The function-table entries: the device behind the surface, then its class's operation ----

BOOL APIENTRY XlBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                       ROP4 rop4) {
  // The target surface alone identifies the device. XlOps then picks the set of functions for the
  // device's class, so the same entry serves the banded and the vector form.
  XlDevice* pDevice = XlSurfaceDevice(psoTrg);
  if (!pDevice) return FALSE;
  return XlOps(pDevice)->BitBlt(pDevice, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo,
                                pptlBrush, rop4);
}

BOOL APIENTRY XlCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                         POINTL* pptlSrc) {
  // The engine reads a device back with the device as the source and a bitmap as the destination.
  XlDevice* pDevice = psoDest ? XlCheckedDevice(psoDest->dhpdev) : nullptr;
  // Tried only when the destination gives no device, which is the read-back case. When both
  // surfaces lead to a device, the destination's is used.
  if (!pDevice && psoSrc) pDevice = XlCheckedDevice(psoSrc->dhpdev);
  if (!pDevice) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  // A source the engine cannot read (a device surface or device bitmap) is answered with white.
  if (!psoSrc || psoSrc->iType != STYPE_BITMAP) {
    // The device was checked first, so white is given out only when one of the two surfaces
    // belongs to a valid device. The erase covers all of prclDest and ignores pptlSrc.
    if (!prclDest) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
    return EngEraseSurface(psoDest, prclDest, 0xFFFFFFFF);
  }
  // From here the source is an engine bitmap. The strip loop of the gradient code calls the
  // class's CopyBits directly, without passing this entry, and so supplies a bitmap of its own.
  return XlOps(pDevice)->CopyBits(pDevice, psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
}

BOOL APIENTRY XlStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                           COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                           POINTL* pptlMask, ULONG iMode) {
  XlDevice* pDevice = XlSurfaceDevice(psoDest);
  if (!pDevice) return FALSE;
  // pca and iMode are handed over to keep the DDI signature, but both classes' forms leave them
  // unused.
  return XlOps(pDevice)->StretchBlt(pDevice, psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc,
                                    pptlMask, iMode);
}

BOOL APIENTRY XlStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                              COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                              POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  XlDevice* pDevice = XlSurfaceDevice(psoDest);
  if (!pDevice) return FALSE;
  return XlOps(pDevice)->StretchBltROP(pDevice, psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest,
                                       prclSrc, pptlMask, iMode, pbo, rop4);
}

BOOL APIENTRY XlGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                             PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
  XlDevice* pDevice = XlSurfaceDevice(psoDest);
  if (!pDevice) return FALSE;
  return XlOps(pDevice)->GradientFill(pDevice, psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents,
                                      pptlDitherOrg, ulMode);
}

// The source rectangle of a blit of the destination's size.
RECTL sourceRect(const RECTL* prclDest, const POINTL* pptlSrc) {
  // The absolute values give an ordered source rectangle even when the destination's edges are
  // swapped. A destination of {100, 50, 40, 90} with the source point (10, 20) has w = 60 and h =
  // 40 and gives {10, 20, 70, 60}. A null point means the source's origin; prclDest must not be
  // null.
  LONG w = std::abs(prclDest->right - prclDest->left), h = std::abs(prclDest->bottom - prclDest->top);
  POINTL at = pptlSrc ? *pptlSrc : POINTL{0, 0};
  return {at.x, at.y, at.x + w, at.y + h};
}

}  // namespace

// Fills just these five entries and leaves the others as they are, so pTable must be long enough
// for the highest of these slots. The casts drop the signatures: whoever calls a slot must use the
// exact parameter list of the function put there.
void XlFillImageSlots(void** pTable) {
  pTable[CORE_SLOT_BITBLT] = reinterpret_cast<void*>(XlBitBlt);
  pTable[CORE_SLOT_STRETCHBLT] = reinterpret_cast<void*>(XlStretchBlt);
  pTable[CORE_SLOT_COPYBITS] = reinterpret_cast<void*>(XlCopyBits);
  pTable[CORE_SLOT_GRADIENT_FILL] = reinterpret_cast<void*>(XlGradientFill);
  pTable[CORE_SLOT_STRETCHBLT_ROP] = reinterpret_cast<void*>(XlStretchBltROP);
}

// ---- The banded device: the engine draws into the band ----

BOOL XlBandBitBlt(XlDevice* pDevice, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                  XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                  POINTL* pptlBrush, ROP4 rop4) {
  if (!psoTrg || !prclTrg) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  // The engine's plain blit is enough when no source pixels are needed or when source and band
  // share a format. Otherwise, say a 24-bit source for a 1-bit band, the colours have to be
  // halftoned. The test order matters, as psoSrc is dereferenced only after the null test.
  if (!psoSrc || psoSrc->iBitmapFormat == psoTrg->iBitmapFormat || !XlRopUsesSource(rop4))
    return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  RECTL rclSrc = sourceRect(prclTrg, pptlSrc);
  // 0xCCCC is a source copy for foreground and background alike, so the mask cannot change the
  // result and is left out. Source and destination have the same size; the stretch is used for its
  // HALFTONE conversion, not for scaling.
  if (rop4 == 0xCCCC)
    return EngStretchBlt(psoTrg, psoSrc, nullptr, pco, pxlo, &pDevice->pSettings->coloradj, nullptr, prclTrg, &rclSrc,
                         nullptr, HALFTONE);
  // EngStretchBlt takes no ROP, so other operations that read the source are split into a
  // halftoning step and a blit with rop4.
  return XlHalftoneThenBlt(pDevice, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, &rclSrc, pptlMask, pbo, pptlBrush,
                           rop4);
}

BOOL XlBandCopyBits(XlDevice* pDevice, SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                    RECTL* prclDest, POINTL* pptlSrc) {
  // Checked again here because the gradient code can reach a class's CopyBits without going
  // through XlCopyBits.
  if (!psoDest || !psoSrc || !prclDest) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  RECTL rclSrc = sourceRect(prclDest, pptlSrc);
  return EngStretchBlt(psoDest, psoSrc, nullptr, pco, pxlo, &pDevice->pSettings->coloradj, nullptr, prclDest, &rclSrc,
                       nullptr, HALFTONE);
}

BOOL XlBandStretchBlt(XlDevice* pDevice, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                      XLATEOBJ* pxlo, COLORADJUSTMENT*, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                      POINTL* pptlMask, ULONG) {
  // The device's own colour adjustment and HALFTONE replace the caller's pca and iMode, whose
  // parameters are unnamed for that reason.
  return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, &pDevice->pSettings->coloradj, pptlHTOrg, prclDest,
                       prclSrc, pptlMask, HALFTONE);
}

BOOL XlBandStretchBltROP(XlDevice* pDevice, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                         XLATEOBJ* pxlo, COLORADJUSTMENT*, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                         POINTL* pptlMask, ULONG, BRUSHOBJ* pbo, DWORD rop4) {
  // The engine gets the first try; only its failure leads to the two-step way below.
  if (EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, &pDevice->pSettings->coloradj, pptlHTOrg, prclDest,
                       prclSrc, pptlMask, HALFTONE, pbo, rop4))
    return TRUE;
  // The engine call above took these pointers as they came, but the fallback needs both surfaces
  // and both rectangles.
  if (!psoDest || !psoSrc || !prclDest || !prclSrc) return FALSE;
  // The brush origin is null because this DDI call has no parameter for one.
  return XlHalftoneThenBlt(pDevice, psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, pptlMask, pbo, nullptr,
                           rop4);
}

BOOL XlBandGradientFill(XlDevice* pDevice, SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                        ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg,
                        ULONG ulMode) {
  // Shares its routine with the vector form. A band of type STYPE_BITMAP goes on to
  // EngGradientFill there, as the strips are kept for 1-bit surfaces that are not bitmaps.
  return XlDeviceGradientFill(pDevice, psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents,
                              pptlDitherOrg, ulMode);
}

// ---- The vector device: the source goes to the printer as an image ----

BOOL XlVectorBitBlt(XlDevice* pDevice, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                    XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                    POINTL* pptlBrush, ROP4 rop4) {
  if (!prclTrg) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  // Without source pixels there is no image to send, so the call becomes a fill. The last argument
  // tells XlVectorFill whether a source was passed although the ROP ignores it.
  if (!psoSrc || !XlRopUsesSource(rop4))
    return XlVectorFill(pDevice, psoTrg, pco, prclTrg, pbo, pptlBrush, rop4, psoSrc != nullptr);
  RECTL rclSrc = sourceRect(prclTrg, pptlSrc);
  // The call record points at the local rclSrc, so it is valid only until this function returns.
  // fKeepBrush starts FALSE and stays so for a null brush or one whose iSolidColor is 0xFFFFFFFF,
  // the value GDI uses for a brush that is not solid.
  XlBlitCall call = {psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, &rclSrc, pptlMask, pbo, rop4, FALSE, FALSE};
  // The transparent ROPs keep the solid brush's colour as the brush the image is drawn through.
  call.fKeepBrush = (rop4 == 0xB8B8 || rop4 == 0xB8AA) && pbo && pbo->iSolidColor != 0xFFFFFFFF;
  return XlVectorBlit(pDevice, call);
}

BOOL XlVectorCopyBits(XlDevice* pDevice, SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      RECTL* prclDest, POINTL* pptlSrc) {
  if (!prclDest) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  RECTL rclSrc = sourceRect(prclDest, pptlSrc);
  // A copy is a blit with no mask and no brush and with 0xCCCC, the plain source copy. When the
  // gradient strips come through here, their source point is (0, 0), so the rectangle covers the
  // strip from its top left corner.
  XlBlitCall call = {psoDest, psoSrc, nullptr, pco, pxlo, prclDest, &rclSrc, nullptr, nullptr, 0xCCCC, FALSE, FALSE};
  return XlVectorBlit(pDevice, call);
}

BOOL XlVectorStretchBlt(XlDevice* pDevice, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                        XLATEOBJ* pxlo, COLORADJUSTMENT*, POINTL*, RECTL* prclDest, RECTL* prclSrc,
                        POINTL* pptlMask, ULONG) {
  if (!prclDest || !prclSrc) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  // The first of the two closing flags is TRUE in both stretch forms and FALSE for BitBlt and
  // CopyBits, where the rectangles have equal size. StretchBlt carries no ROP, so 0xCCCC stands
  // in.
  XlBlitCall call = {psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, pptlMask, nullptr, 0xCCCC, TRUE, FALSE};
  return XlVectorBlit(pDevice, call);
}

BOOL XlVectorStretchBltROP(XlDevice* pDevice, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                           CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT*, POINTL*, RECTL* prclDest,
                           RECTL* prclSrc, POINTL* pptlMask, ULONG, BRUSHOBJ* pbo, DWORD rop4) {
  // The source rectangle comes from the caller here instead of from sourceRect, so it needs its
  // own null test.
  if (!prclDest || !prclSrc) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  XlBlitCall call = {psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, pptlMask, pbo, rop4, TRUE, FALSE};
  return XlVectorBlit(pDevice, call);
}

BOOL XlVectorGradientFill(XlDevice* pDevice, SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                          ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg,
                          ULONG ulMode) {
  // On a 1-bit surface that is not a bitmap, and with extents given, the shared routine comes back
  // to XlVectorCopyBits once per strip. If 1000 rows are wanted and bitmaps of 1000 and 500 rows
  // cannot be created but one of 250 can, that makes four copies.
  return XlDeviceGradientFill(pDevice, psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents,
                              pptlDitherOrg, ulMode);
}
