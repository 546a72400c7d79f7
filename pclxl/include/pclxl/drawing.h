// The drawing code's entry points into the device: its function-table slots, its operations in the class
// tables, and the calls the device's life cycle makes into it (enable, page end, reset, destruction).
#pragma once

#include <pclxl/device.h>

// Function-table slots, each area filling its own.
void XlFillPathSlots(void** pTable);   // 20, 21, 25-28
void XlFillImageSlots(void** pTable);  // 22, 23, 24, 52, 59
void XlFillFontSlots(void** pTable);   // 7, 8, 9, 11
void XlFillTextSlots(void** pTable);   // 6, 10, 30

// Paths and brushes: the class operations.
BOOL XlDeviceRealizeBrush(XlDevice* pDevice, BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern,
                          SURFOBJ* psoMask, XLATEOBJ* pxlo, ULONG iHatch);
ULONG XlBandDitherColor(XlDevice* pDevice, ULONG iMode, ULONG rgb, ULONG* pul);
BOOL XlVectorFillPath(XlDevice* pDevice, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                      POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);
BOOL XlVectorPaint(XlDevice* pDevice, SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
BOOL XlVectorStrokePath(XlDevice* pDevice, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                        BRUSHOBJ* pbo, POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
BOOL XlVectorStrokeAndFillPath(XlDevice* pDevice, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                               BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                               POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);

// Blits and gradients: the class operations.
BOOL XlDeviceGradientFill(XlDevice* pDevice, SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                          ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg,
                          ULONG ulMode);
BOOL XlBandBitBlt(XlDevice* pDevice, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                  XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                  POINTL* pptlBrush, ROP4 rop4);
BOOL XlBandCopyBits(XlDevice* pDevice, SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                    RECTL* prclDest, POINTL* pptlSrc);
BOOL XlBandStretchBlt(XlDevice* pDevice, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                      XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                      POINTL* pptlMask, ULONG iMode);
BOOL XlBandStretchBltROP(XlDevice* pDevice, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                         XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                         RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
BOOL XlBandGradientFill(XlDevice* pDevice, SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                        ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg,
                        ULONG ulMode);
BOOL XlVectorBitBlt(XlDevice* pDevice, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                    XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                    POINTL* pptlBrush, ROP4 rop4);
BOOL XlVectorCopyBits(XlDevice* pDevice, SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      RECTL* prclDest, POINTL* pptlSrc);
BOOL XlVectorStretchBlt(XlDevice* pDevice, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                        XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                        RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
BOOL XlVectorStretchBltROP(XlDevice* pDevice, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                           CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                           RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo,
                           DWORD rop4);
BOOL XlVectorGradientFill(XlDevice* pDevice, SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                          ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg,
                          ULONG ulMode);

// Images: the JPEG compressor, made at enable and destroyed with the device, and the band image of a
// banded page (cy rows of the band bitmap at (0, yBand)).
BOOL XlJpegSetup(XlDevice* pDevice);
void XlJpegRelease(XlDevice* pDevice);
BOOL XlSendBandImage(XlDevice* pDevice, SURFOBJ* psoBand, LONG yBand, LONG cy);

// Device fonts: the table built at enable (FALSE fails the enable) and the process-wide glyph-set
// cache, released with the last device.
BOOL XlDeviceFontSetup(XlDevice* pDevice);
void XlDeviceFontRelease(XlDevice* pDevice);
void XlDeviceFontCacheRelease(void);

// Soft fonts: the overlay macro's mark, the page end (an open character download is closed), the move
// to a reset device and the release with the device.
void XlSoftFontMarkMacro(XlDevice* pDevice);
void XlSoftFontEndPage(XlDevice* pDevice);
void XlSoftFontMove(XlDevice* pNew, XlDevice* pOld);
void XlFontStateRelease(XlDevice* pDevice);

// Text: the run state made at enable from the settings it was enabled with, its caches reset at every
// page end, and its release with the device.
BOOL XlTextStateInit(XlDevice* pDevice, const DEVMODEW* pdm);
void XlTextPageEnd(XlDevice* pDevice);
void XlTextStateRelease(XlDevice* pDevice);
