// The path entries of the function table and the vector device's path drawing: fills, strokes, paints
// and the rectangle fill the blits use. The other device classes answer FALSE, so the engine draws.
#include <pclxl/clip_outline.h>
#include <pclxl/core_table.h>
#include <pclxl/device_internal.h>
#include <pclxl/drawing.h>
#include <pclxl/encoder.h>
#include <pclxl/paths.h>
#include <pclxl/xl_tags.h>

#include <utility>

namespace {

constexpr MIX kNopMix = 0x0B0B;  // R2_NOP in foreground and background
// A pixel is 16 units in 28.4, so 0x7FFEF (524271) is 32766 15/16 pixels.
constexpr LONG kPathLimit = 0x7FFEF;  // 28.4 bounds and size of a path the printer takes
constexpr LONG kWorkMargin = 1000;    // outlines and paints reach this far beyond the page
constexpr DWORD kWatermarkOutlineMode = 10;

// Like the other entries here, this finds the device behind the surface and passes the call to its
// class through XlOps. A surface without a device is refused before the class table is touched.
BOOL APIENTRY XlRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                             XLATEOBJ* pxlo, ULONG iHatch) {
  XlDevice* pDevice = XlSurfaceDevice(psoTarget);
  if (!pDevice) return FALSE;
  return XlOps(pDevice)->RealizeBrush(pDevice, pbo, psoTarget, psoPattern, psoMask, pxlo, iHatch);
}

// This entry gets a device handle instead of a surface, so the handle is checked first. Failure is
// reported as 0 with the last error set.
ULONG APIENTRY XlDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) {
  XlDevice* pDevice = XlCheckedDevice(dhpdev);
  if (!pDevice) return XlFail(ERROR_INVALID_PARAMETER, ULONG(0));
  return XlOps(pDevice)->DitherColor(pDevice, iMode, rgb, pul);
}

BOOL APIENTRY XlPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  XlDevice* pDevice = XlSurfaceDevice(pso);
  if (!pDevice) return FALSE;
  // A mix that leaves the page unchanged is finished already. Answering TRUE keeps the engine from
  // drawing it by other means.
  if (mix == kNopMix) return TRUE;
  return XlOps(pDevice)->Paint(pDevice, pso, pco, pbo, pptlBrushOrg, mix);
}

BOOL APIENTRY XlStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                           POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  XlDevice* pDevice = XlSurfaceDevice(pso);
  // For the stroke entries FALSE asks the engine to do the drawing itself, so a surface without a
  // device is reported as DDI_ERROR to tell a real failure apart.
  if (!pDevice) return BOOL(DDI_ERROR);
  if (mix == kNopMix) return TRUE;
  return XlOps(pDevice)->StrokePath(pDevice, pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
}

BOOL APIENTRY XlFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                         FLONG flOptions) {
  XlDevice* pDevice = XlSurfaceDevice(pso);
  if (!pDevice) return FALSE;
  if (mix == kNopMix) return TRUE;
  return XlOps(pDevice)->FillPath(pDevice, pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
}

// Declared ahead because the entry below needs it before its definition.
bool uniformTransform(XFORMOBJ* pxo);

BOOL APIENTRY XlStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                  LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                  FLONG flOptions) {
  XlDevice* pDevice = XlSurfaceDevice(pso);
  if (!pDevice) return BOOL(DDI_ERROR);
  if (mixFill == kNopMix) return TRUE;
  // A geometric pen under unequal scaling would become an ellipse, which one line width cannot
  // describe. The test sits here, ahead of the class dispatch, and XlVectorStrokeAndFillPath does
  // not repeat it.
  if (plineattrs && (plineattrs->fl & LA_GEOMETRIC) && !uniformTransform(pxo)) return FALSE;
  return XlOps(pDevice)->StrokeAndFillPath(pDevice, pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill,
                                           pptlBrushOrg, mixFill, flOptions);
}

// Whether the world-to-device transform scales x and y alike: (0, 0) and (1000, 1000) transformed lie
// as far apart across as down.
bool uniformTransform(XFORMOBJ* pxo) {
  if (!pxo) return true;
  // Subtracting the image of the origin removes any translation: scaling by 2 with an offset of 5
  // gives (5, 5) and (2005, 2005), so both distances are 2000. Absolute values let mirrored axes
  // and quarter turns pass. A transform that cannot be applied counts as not uniform.
  POINTL in[2] = {{0, 0}, {1000, 1000}}, out[2];
  if (!XFORMOBJ_bApplyXform(pxo, XF_LTOL, 2, in, out)) return false;
  LONG dx = out[1].x - out[0].x, dy = out[1].y - out[0].y;
  return (dx < 0 ? -dx : dx) == (dy < 0 ? -dy : dy);
}

// Whether the path's 28.4 bounds and size fit what the printer takes.
bool pathInRange(PATHOBJ* ppo) {
  if (!ppo) return false;
  RECTFX b;
  PATHOBJ_vGetBounds(ppo, &b);
  auto within = [](LONG v) { return v >= -kPathLimit && v <= kPathLimit; };
  if (!within(b.xLeft) || !within(b.xRight) || !within(b.yTop) || !within(b.yBottom)) return false;
  // Edges can each be in range while the size is not: -300000 to 300000 spans 600000, above
  // 524271. The subtraction is done in 64 bits.
  return LONGLONG(b.xRight) - b.xLeft <= kPathLimit && LONGLONG(b.yBottom) - b.yTop <= kPathLimit;
}

bool complexClip(const CLIPOBJ* pco) { return pco && pco->iDComplexity == DC_COMPLEX; }

// When this is set, a vector call may return FALSE for a difficult path and leave it to the
// engine. When it is clear, the same path is encoded regardless of the range and clip tests.
bool mayFallBack(const XlDevice* pDevice) { return pDevice->core.fDeclineComplexPaths; }

// Watermark outline mode: the escape asked for outlined drawing.
bool watermarkOutline(const XlDevice* pDevice) { return pDevice->core.dwWatermarkMode == kWatermarkOutlineMode; }

// A drawing call's end: the per-call bits are cleared; a call whose output failed reports FALSE.
BOOL endCall(XlDevice* pDevice, BOOL ok) {
  // Every exit taken after encoder state was touched has to come through here, otherwise the
  // per-call bits would carry over into the next drawing call.
  XlEncoderEndCall(&pDevice->core.encoder);
  return ok && !pDevice->core.fOutputAbort;
}

// The close of every path drawing: the clip, the path and PaintPath, then the call's end.
BOOL paintPath(XlDevice* pDevice, PATHOBJ* ppo, CLIPOBJ* pco, BOOL fStroke) {
  XlEncoder* pEnc = &pDevice->core.encoder;
  // The clip must be in force before the path is emitted, and when it fails no path or paint
  // operator follows. The brush, pen, mix and fill mode have to be set by the caller beforehand,
  // since PaintPath uses whatever is current.
  if (!XlSetClip(pEnc, pco)) return endCall(pDevice, FALSE);
  XlEmitPath(pEnc, ppo, fStroke, FALSE, POINTL{0, 0});
  XlPutOp(pEnc, XlOp::PaintPath);
  return endCall(pDevice, TRUE);
}

}  // namespace

// Each slot index must be paired with the function of the matching signature, because the casts to
// void* remove any type check by the compiler.
void XlFillPathSlots(void** pTable) {
  pTable[CORE_SLOT_REALIZE_BRUSH] = reinterpret_cast<void*>(XlRealizeBrush);
  pTable[CORE_SLOT_DITHER_COLOR] = reinterpret_cast<void*>(XlDitherColor);
  pTable[CORE_SLOT_PAINT] = reinterpret_cast<void*>(XlPaint);
  pTable[CORE_SLOT_STROKE_PATH] = reinterpret_cast<void*>(XlStrokePath);
  pTable[CORE_SLOT_FILL_PATH] = reinterpret_cast<void*>(XlFillPath);
  pTable[CORE_SLOT_STROKE_AND_FILL_PATH] = reinterpret_cast<void*>(XlStrokeAndFillPath);
}

BOOL XlVectorFillPath(XlDevice* pDevice, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                      POINTL* pptlBrushOrg, MIX mix, FLONG flOptions) {
  if (!ppo) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  // The decision to decline is made before the first encoder call, so returning FALSE here needs
  // no endCall and leaves nothing in the output.
  if ((complexClip(pco) || !pathInRange(ppo)) && mayFallBack(pDevice)) return FALSE;
  XlDevicePrivate& c = pDevice->core;
  if (watermarkOutline(pDevice) && c.dwWatermarkPenWidth) {
    // The fill becomes an outline with a cosmetic pen of the escape's width (1/720 inch).
    LINEATTRS la = {};
    // At 600 dpi a pen width of 12 gives 600 * 12 / 720 = 10 pixels. The product is 64-bit to
    // avoid overflow.
    la.elWidth.l = LONG(LONGLONG(XlEncoderResolution(&c.encoder)) * c.dwWatermarkPenWidth / 720);
    // The zeroed attributes leave LA_GEOMETRIC clear, so the stroke skips its transform test and
    // the null transform is harmless. The fill brush becomes the pen, and the stroke code replaces
    // the mix with the watermark's.
    return XlOps(pDevice)->StrokePath(pDevice, pso, ppo, pco, nullptr, pbo, pptlBrushOrg, &la, mix);
  }
  // With a pen width of 0 the shape is still filled, but with the raster operation of the escape.
  if (watermarkOutline(pDevice)) mix = c.dwWatermarkRop2;
  XlEncoder* pEnc = &c.encoder;
  XlSetROP2(pEnc, mix);
  XlSetColorTreatment(pEnc, 2);
  if (!XlSetBrushSource(pEnc, pbo)) return endCall(pDevice, FALSE);
  // PaintPath strokes as well as fills, so a pen left over from an earlier call would outline the
  // shape unless it is removed.
  XlSetPenSource(pEnc, nullptr);
  XlSetFillModeFromOptions(pEnc, flOptions);
  return paintPath(pDevice, ppo, pco, FALSE);
}

// Paints the clip region by turning it into a path and filling that path through the device's own
// FillPath. Without a clip there is no region to convert, so the call is declined.
BOOL XlVectorPaint(XlDevice* pDevice, SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  if (!pco) return FALSE;
  CLIPOBJ* pcoPage = EngCreateClip();
  if (!pcoPage) return FALSE;
  pcoPage->iDComplexity = DC_RECT;
  pcoPage->iFComplexity = FC_RECT;
  pcoPage->iMode = TC_RECTANGLES;
  // The region itself is now the shape, so the fill gets a plain rectangle as its clip. This
  // avoids clipping twice and keeps the complex-clip test in FillPath from declining the call; the
  // margin lets shapes run past the page edges.
  pcoPage->rclBounds = RECTL{-kWorkMargin, -kWorkMargin, pDevice->core.cxLogical + kWorkMargin,
                             pDevice->core.cyLogical + kWorkMargin};
  // An outline the engine cannot give leaves the paint to the engine.
  PATHOBJ* ppo = CLIPOBJ_ppoGetPath(pco);
  BOOL ok = FALSE;
  if (ppo) {
    // Alternate mode keeps the holes of a region open, since an area enclosed by two outlines is
    // left unfilled.
    ok = XlOps(pDevice)->FillPath(pDevice, pso, ppo, pcoPage, pbo, pptlBrushOrg, mix, FP_ALTERNATEMODE);
    EngDeletePath(ppo);
  }
  // The clip is released whether or not a path was obtained; the path, when there is one, is
  // deleted above after its last use.
  EngDeleteClip(pcoPage);
  return ok;
}

BOOL XlVectorStrokePath(XlDevice* pDevice, SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                        POINTL*, LINEATTRS* plineattrs, MIX mix) {
  if (!ppo || !plineattrs) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  bool geometric = (plineattrs->fl & LA_GEOMETRIC) != 0;
  if (geometric && !uniformTransform(pxo)) return FALSE;
  if (mayFallBack(pDevice)) {
    // The width is a union: geometric pens hold a float in e, cosmetic ones an integer in l. A
    // width of exactly 1 is not wide, so hairlines are encoded even under a complex clip, provided
    // the path is in range.
    bool wide = geometric ? plineattrs->elWidth.e > 1.0f : plineattrs->elWidth.l > 1;
    if ((wide && complexClip(pco)) || !pathInRange(ppo)) return FALSE;
  }
  XlDevicePrivate& c = pDevice->core;
  DWORD treatment = 2;
  // In outline mode the caller's mix is dropped, which also covers strokes arriving from
  // XlVectorFillPath.
  if (watermarkOutline(pDevice)) {
    treatment = 1;
    mix = c.dwWatermarkRop2;
  }
  XlEncoder* pEnc = &c.encoder;
  XlSetROP2(pEnc, mix);
  XlSetColorTreatment(pEnc, treatment);
  // Without this, the brush of an earlier fill would also fill the stroked path.
  XlSetBrushSource(pEnc, nullptr);
  if (!XlSetPenSource(pEnc, pbo)) return endCall(pDevice, FALSE);
  XlSetLineAttrs(pEnc, pxo, plineattrs);
  return paintPath(pDevice, ppo, pco, TRUE);
}

BOOL XlVectorStrokeAndFillPath(XlDevice* pDevice, SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                               BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL*,
                               MIX mixFill, FLONG flOptions) {
  if (!ppo || !plineattrs) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  if ((complexClip(pco) || !pathInRange(ppo)) && mayFallBack(pDevice)) return FALSE;
  XlEncoder* pEnc = &pDevice->core.encoder;
  XlSetColorTreatment(pEnc, 2);
  // If the brush fails, the pen is not attempted. Both are needed because a single PaintPath does
  // the fill and the stroke, which is also why the one mix serves both.
  if (!XlSetBrushSource(pEnc, pboFill) || !XlSetPenSource(pEnc, pboStroke)) return endCall(pDevice, FALSE);
  XlSetLineAttrs(pEnc, pxo, plineattrs);
  XlSetROP2(pEnc, mixFill);
  XlSetFillModeFromOptions(pEnc, flOptions);
  return paintPath(pDevice, ppo, pco, FALSE);
}

BOOL XlFillRectangle(XlDevice* pDevice, RECTL* prcl, BRUSHOBJ* pbo, CLIPOBJ* pco, BYTE rop) {
  if (!pDevice || !prcl) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  // The rectangle is put in order on a copy, so the caller's stays as it was; a mirrored blit may
  // hand over left greater than right.
  RECTL r = *prcl;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  // Raster operation 0xAA keeps the destination, so nothing needs to be sent.
  if (rop == 0xAA) return TRUE;
  XlEncoder* pEnc = &pDevice->core.encoder;
  XlSetColorTreatment(pEnc, 2);
  if (!XlSetBrushSource(pEnc, pbo)) return endCall(pDevice, FALSE);
  XlSetROP3(pEnc, rop);
  XlSetPenSource(pEnc, nullptr);
  // A complex clip is not set in the printer. The part of the region inside the rectangle is drawn
  // as an outline instead, using the brush and raster operation set above.
  if (complexClip(pco)) {
    const RECTL work = {-kWorkMargin, -kWorkMargin, pDevice->core.cxLogical + kWorkMargin,
                        pDevice->core.cyLogical + kWorkMargin};
    RECTL fill;
    BOOL ok = TRUE;
    // A rectangle wholly outside the work area draws nothing and still succeeds, because ok starts
    // as TRUE.
    if (XlIntersectRect(&r, &work, &fill)) {
      XlClipOutlineSink sink(pDevice);
      ok = XlClipRegionToOutline(&sink, &fill, pco);
      if (!ok) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return endCall(pDevice, ok);
  }
  if (!XlSetClip(pEnc, pco)) return endCall(pDevice, FALSE);
  // In PCL XL attributes come before their operator, so the box has to be written ahead of
  // Rectangle.
  XlPutBoundingBox(pEnc, r.left, r.top, r.right, r.bottom);
  XlPutOp(pEnc, XlOp::Rectangle);
  XlSetCurrentPoint(pEnc, r.left, r.top);
  return endCall(pDevice, TRUE);
}
