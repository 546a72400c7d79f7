// Text output: the text entries of the function table (text, glyph mode, font management), the
// device's text state over its life, and the text call with its four ways of printing a string.
#include <common/pool.h>
#include <pclxl/config.h>
#include <pclxl/core_table.h>
#include <pclxl/device_fonts.h>
#include <pclxl/device_internal.h>
#include <pclxl/drawing.h>
#include <pclxl/encoder.h>
#include <pclxl/soft_fonts.h>
#include <pclxl/text.h>
#include <pclxl/xl_tags.h>

#include <cstring>

#include "text_internal.h"

namespace {

// The one iMode that XlFontManagement answers with metrics; it returns 0 for other modes.
constexpr ULONG kGetExtendedTextMetrics = 256;
constexpr ULONG kWhite = 0xFFFFFF;

// Solid colours this call changes in the engine's brushes, put back when the call returns.
class BrushColours {
 public:
  // Either brush may be null; nothing is then saved or put back for it. Both colours are read
  // before the call changes one, so two pointers to the same brush still restore its first colour.
  BrushColours(BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque) : fore_(pboFore), opaque_(pboOpaque) {
    if (fore_) foreColour_ = fore_->iSolidColor;
    if (opaque_) opaqueColour_ = opaque_->iSolidColor;
  }
  ~BrushColours() {
    if (opaque_) opaque_->iSolidColor = opaqueColour_;
    if (fore_) fore_->iSolidColor = foreColour_;
  }
  // A copy would write the saved colours back a second time, at the end of its own life.
  BrushColours(const BrushColours&) = delete;
  BrushColours& operator=(const BrushColours&) = delete;

 private:
  BRUSHOBJ* fore_;
  BRUSHOBJ* opaque_;
  ULONG foreColour_ = 0;
  ULONG opaqueColour_ = 0;
};

// An iSolidColor of 0xFFFFFFFF marks a pattern brush, which has no colour to compare or replace.
// Null counts as not solid, so callers may dereference the brush after a true result.
bool isSolid(const BRUSHOBJ* pbo) { return pbo && pbo->iSolidColor != 0xFFFFFFFF; }
// With a pen width of 0 there is nothing to stroke with, so the watermark prints as filled text.
bool watermarkOutline(const XlDevice* pDevice) {
  return pDevice->core.dwWatermarkMode == XL_WATERMARK_OUTLINE_MODE && pDevice->core.dwWatermarkPenWidth != 0;
}
// Printer text paints with its brush; a watermark whose ROP2 is R2_MASKPEN masks the page with it.
BYTE textRop(const XlDevice* pDevice) {
  const XlDevicePrivate& c = pDevice->core;
  // Only the low byte of the ROP2 is compared; a background mix in the next byte does not matter.
  return c.dwWatermarkMode && (c.dwWatermarkRop2 & 0xFF) == XL_R2_MASKPEN ? 0xA8 : 0xFC;
}
bool hasRectangles(const RECTL* r) { return r && (r->left || r->right || r->top || r->bottom); }
// Exits taken after the clip step go through here, so the encoder's call is closed on failure too.
// An aborted output turns a successful call into FALSE.
BOOL endCall(XlDevice* pDevice, BOOL ok) {
  XlEncoderEndCall(&pDevice->core.encoder);
  return ok && !pDevice->core.fOutputAbort;
}
void applyTextToBlack(XlDevice* pDevice, BRUSHOBJ* pboFore);
BOOL writeRectangles(XlDevice* pDevice, RECTL* prclExtra);

}  // namespace

void XlFillTextSlots(void** pTable) {
  pTable[CORE_SLOT_TEXT_OUT] = reinterpret_cast<void*>(XlTextOut);
  pTable[CORE_SLOT_GET_GLYPH_MODE] = reinterpret_cast<void*>(XlGetGlyphMode);
  pTable[CORE_SLOT_FONT_MANAGEMENT] = reinterpret_cast<void*>(XlFontManagement);
}

BOOL XlTextStateInit(XlDevice* pDevice, const DEVMODEW* pdm) {
  if (!pDevice) return FALSE;
  XlTextState* t = static_cast<XlTextState*>(PoolAlloc(sizeof(XlTextState)));
  if (!t) return XlFail(ERROR_NOT_ENOUGH_MEMORY, FALSE);
  std::memset(t, 0, sizeof(*t));
  // The caller's DEVMODE wins over the device's own settings; with neither, the option is 0 and
  // both TrueType flags stay off.
  if (!pdm && pDevice->pSettings) pdm = &pDevice->pSettings->dm;
  SHORT option = pdm ? pdm->dmTTOption : 0;
  t->fTrueTypeAsGraphics = option == DMTT_BITMAP;
  t->fSubstitute = option == DMTT_DOWNLOAD || option == DMTT_SUBDEV;
  t->iResolution = XlCfgDeviceResolution(pDevice->pInstance, pDevice->pSettings);
  if (t->iResolution <= 0) t->iResolution = 600;
  XlTextResetCaches(t);
  pDevice->core.pText = t;
  return TRUE;
}

void XlTextPageEnd(XlDevice* pDevice) { XlTextResetCaches(XlTextStateOf(pDevice)); }

void XlTextStateRelease(XlDevice* pDevice) {
  XlTextState* t = XlTextStateOf(pDevice);
  if (!t) return;
  // The buffers hang off the state block, so they go before it.
  XlTextFreeBuffers(t);
  PoolFree(t);
  pDevice->core.pText = nullptr;
}

BOOL APIENTRY XlTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                        RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  if (!pso || !pstro || !pfo || !pco) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  XlDevice* pDevice = XlSurfaceDevice(pso);
  if (!pDevice) return FALSE;
  XlTextState* t = XlTextStateOf(pDevice);
  if (!t) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  if (XlTextIsDeviceFont(pfo) && pfo->iFace > XlDeviceFontCount(pDevice))
    return XlFail(ERROR_INVALID_PARAMETER, FALSE);

  // Stands before the first colour change, so each return below puts the engine's brushes back.
  BrushColours restore(pboFore, pboOpaque);
  XlDevicePrivate& c = pDevice->core;
  XlEncoder* pEnc = &c.encoder;
  const bool vector = c.iRenderMode == XL_RENDER_VECTOR;
  if (!XlTextRunBegin(pDevice, pstro, pfo)) return FALSE;
  if (!XlSetClip(pEnc, pco)) return endCall(pDevice, FALSE);
  XlSetColorTreatment(pEnc, 1);
  XlSetPenSource(pEnc, nullptr);

  // On one-bit raster output colour index 1 is white.
  if (c.iRenderMode == XL_RENDER_RASTER) {
    if (isSolid(pboFore) && pboFore->iSolidColor == 1) pboFore->iSolidColor = kWhite;
    if (isSolid(pboOpaque) && pboOpaque->iSolidColor == 1) pboOpaque->iSolidColor = kWhite;
  }

  // A non-device font printed as graphics on a band device is left to EngTextOut below, which
  // receives prclOpaque itself.
  if (prclOpaque && (vector || !t->fTrueTypeAsGraphics)) {
    if (!XlSetBrushSource(pEnc, pboOpaque)) return endCall(pDevice, FALSE);
    XlSetROP3(pEnc, 0xF0);
    XlPutBoundingBox(pEnc, prclOpaque->left, prclOpaque->top, prclOpaque->right, prclOpaque->bottom);
    XlPutOp(pEnc, XlOp::Rectangle);
    // Lets the text choose its own ROP later in this call instead of staying with the rectangle's
    // 0xF0.
    pEnc->dwCallFlags &= ~DWORD(XL_CALL_ROP_SET);
  }

  // Comes after the opaque rectangle, so the background keeps its colour even if both pointers
  // name one brush, and before the paths split, so engine-drawn text is blackened as well.
  applyTextToBlack(pDevice, pboFore);

  if (!t->fDeviceFont) {
    XlSoftFont* pFont = nullptr;
    bool download = !t->fTrueTypeAsGraphics &&
                    XlSoftFontDownload(pDevice, pfo, pstro, t->fSubstitute, &pFont) == 1 && pFont;
    if (!download) {
      // Not with a font: glyph by glyph on the vector device, by the engine into the band.
      if (!vector) {
        // The encoder's call is closed before the engine takes over. The engine still sees the
        // colours changed above, since they are restored only after it returns.
        XlEncoderEndCall(pEnc);
        return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
      }
      // The transform goes first because simulated bold takes its stroke width from the em in the
      // text state.
      if (!XlTextRunTransform(pDevice, pfo) || !XlDrawGlyphs(pDevice, pstro, pfo, pco, pboFore))
        return endCall(pDevice, FALSE);
      // The glyph images hold the call's ROP: underlines are painted with the ROP of printer text.
      if (hasRectangles(prclExtra)) {
        XlSetColorTreatment(pEnc, 1);
        if (!XlSetBrushSource(pEnc, pboFore)) return endCall(pDevice, FALSE);
        pEnc->dwCallFlags &= ~DWORD(XL_CALL_ROP_SET);
        XlSetROP3(pEnc, textRop(pDevice));
      }
      return endCall(pDevice, writeRectangles(pDevice, prclExtra));
    }
    t->pSoftFont = pFont;
    t->fTrueTypeSoftFont = !XlSoftFontIsBitmap(pFont);
  }

  t->fOutline = watermarkOutline(pDevice);
  if (t->fOutline) {
    LINEATTRS la = {};
    // The width counts in 1/720 inch: at 600 dpi a width of 12 gives 600 * 12 / 720 = 10 pixels,
    // and a width of 1 truncates to 0. The 64-bit product avoids overflow.
    la.elWidth.l = LONG(LONGLONG(t->iResolution) * c.dwWatermarkPenWidth / 720);
    XlSetLineAttrs(pEnc, nullptr, &la);
    if (!XlSetPenSource(pEnc, pboFore)) return endCall(pDevice, FALSE);
    // Without a brush the letters stay hollow and only the pen marks their outlines.
    XlSetBrushSource(pEnc, nullptr);
  } else if (!XlSetBrushSource(pEnc, pboFore)) {
    return endCall(pDevice, FALSE);
  }
  XlSetROP3(pEnc, textRop(pDevice));

  BOOL ok = XlTextRunTransform(pDevice, pfo) && XlTextRunCollect(pDevice, pstro, pfo) && XlTextRunFlush(pDevice, pfo);
  // Cleared before the result is checked, so a failed run does not leave outline mode on.
  t->fOutline = FALSE;
  if (!ok) return endCall(pDevice, FALSE);
  return endCall(pDevice, writeRectangles(pDevice, prclExtra));
}

// Glyphs come as bitmaps by default; simulated bold asks for outlines explicitly in XlDrawGlyphs.
ULONG APIENTRY XlGetGlyphMode(DHPDEV, FONTOBJ*) { return FO_GLYPHBITS; }

ULONG APIENTRY XlFontManagement(SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG, PVOID, ULONG cjOut, PVOID pvOut) {
  if (!pso || !pfo) return XlFail(ERROR_INVALID_PARAMETER, ULONG(0));
  XlDevice* pDevice = XlSurfaceDevice(pso);
  if (!pDevice) return XlFail(ERROR_INVALID_PARAMETER, ULONG(0));
  if (iMode != kGetExtendedTextMetrics) return 0;
  if (!pvOut || cjOut < XL_ETM_SIZE) return ULONG(-1);
  // Device faces count from 1: with three device fonts, faces 1 to 3 pass, while 0 (not a device
  // font) and 4 answer -1.
  if (pfo->iFace == 0 || pfo->iFace > XlDeviceFontCount(pDevice)) return ULONG(-1);
  // A device font without metrics still succeeds, with a zeroed buffer.
  const BYTE* etm = XlDeviceFontEtm(XlDeviceFontEntryOf(pDevice, pfo->iFace));
  if (etm)
    std::memcpy(pvOut, etm, XL_ETM_SIZE);
  else
    std::memset(pvOut, 0, XL_ETM_SIZE);
  return 1;
}

namespace {

// All text to black: the model's table decides per setting value and gray limit, else any nonzero
// setting blackens every colour.
void applyTextToBlack(XlDevice* pDevice, BRUSHOBJ* pboFore) {
  if (!isSolid(pboFore)) return;
  // The gray comes from the brush's current colour, so on raster output index 1 has already become
  // white here.
  BYTE gray = XlGrayOf(&pDevice->core.encoder, pboFore->iSolidColor);
  if (XlCfgTextToBlack(pDevice->pInstance, pDevice->pSettings, gray)) pboFore->iSolidColor = 0;
}

// Underlines and strike-outs, up to the all-zero rectangle.
BOOL writeRectangles(XlDevice* pDevice, RECTL* prclExtra) {
  XlEncoder* pEnc = &pDevice->core.encoder;
  // Paints with whatever brush, pen and ROP the caller left in the encoder. The array must end
  // with an all-zero rectangle, as no count is passed; null means no rectangles.
  for (RECTL* r = prclExtra; hasRectangles(r); ++r) {
    XlPutBoundingBox(pEnc, r->left, r->top, r->right, r->bottom);
    XlPutOp(pEnc, XlOp::Rectangle);
  }
  return TRUE;
}

}  // namespace
