// The dispatch of DDI drawing calls: GDI makes every drawing call through the ddi* functions
// here. A call the surface hooks goes to the driver's function from its DRVFN table; any other
// goes to the engine's Eng* function, which draws directly on bitmaps. On a device surface (no
// bits) the engine breaks a call into other calls the driver hooks, never the same one:
//   FillPath -> Paint with the clip narrowed to the path's region;
//   Paint -> BitBlt with the mix's ROP4;
//   StrokePath -> FillPath of the widened outline (geometric), Paint of the pixel runs (cosmetic);
//   LineTo -> StrokePath; StrokeAndFillPath -> FillPath, then StrokePath;
//   blits, TextOut and GradientFill -> drawn on a temporary bitmap of the surface's format over
//   the clipped bounds, read back first when the drawing uses the destination, then written to
//   the device with DrvCopyBits (or DrvBitBlt SRCCOPY).
// A FALSE from a hooked DrvFillPath, DrvStrokePath, DrvStrokeAndFillPath or DrvPaint takes the
// engine's way instead; from any other driver call it is the result.
#pragma once

#include <winddi.h>
#include <windows.h>

#include <functional>

#include "engine/blend.h"
#include "engine/raster.h"

namespace qv::engine {

// ---- The calls GDI makes ----

BOOL ddiBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
BOOL ddiCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc);
BOOL ddiStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode);
BOOL ddiStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
BOOL ddiPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
               POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode);
BOOL ddiAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                   BLENDOBJ* pBlendObj);
BOOL ddiTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst, RECTL* prclSrc,
                       ULONG iTransColor, ULONG ulReserved);
BOOL ddiGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh,
                     ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode);
BOOL ddiTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
BOOL ddiFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions);
BOOL ddiStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix);
BOOL ddiStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
BOOL ddiPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
BOOL ddiLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* prclBounds,
               MIX mix);

// ---- The device routes of the blits (the path routes are declared in raster.h) ----

// Whether the engine cannot draw on the surface itself: a device surface without bits.
bool isDeviceSurface(const SURFOBJ* pso);

BOOL deviceBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                  POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
BOOL deviceCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc);
BOOL deviceStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                         COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                         ULONG iMode, BRUSHOBJ* pbo, DWORD rop4, bool withRop);

// Draws on a device surface through a temporary bitmap of the surface's format covering `bounds`
// inside the clip and the surface. `draw` gets a bitmap in the device's coordinates (only the
// covered part has bits) and a clip no larger than that part; with readBack the bitmap first
// receives the device's pixels. TRUE at once when nothing is left to draw.
BOOL drawThroughBitmap(SURFOBJ* pso, CLIPOBJ* pco, const RECTL& bounds, bool readBack,
                       const std::function<BOOL(SURFOBJ* psoBitmap, CLIPOBJ* pcoBitmap)>& draw);

// The style steps of a device's cosmetic lines (GDIINFO xStyleStep, yStyleStep, denStyleStep);
// 1, 1, 1 until the printer DC sets them.
void setDeviceStyleSteps(HDEV hdev, const StyleSteps& steps);
StyleSteps deviceStyleSteps(HDEV hdev);

}  // namespace qv::engine
