// Text the printer cannot render with a font, drawn glyph by glyph on the vector device: outlines for
// simulated bold, otherwise each glyph's bitmap as a one-bit mask image.
#include <common/pool.h>
#include <pclxl/device_internal.h>
#include <pclxl/encoder.h>
#include <pclxl/images.h>
#include <pclxl/text.h>
#include <pclxl/xl_tags.h>

#include <cstring>

#include "text_internal.h"

namespace {

constexpr MIX kCopyPen = 0x0D0D;
constexpr BYTE kMaskRop = 0xB8;

BOOL drawOutline(XlDevice* pDevice, FONTOBJ* pfo, CLIPOBJ* pco, BRUSHOBJ* pbo, const GLYPHPOS& gp);
BOOL drawBitmap(XlDevice* pDevice, FONTOBJ* pfo, CLIPOBJ* pco, BRUSHOBJ* pbo, const GLYPHPOS& gp);
BOOL putMaskImage(XlDevice* pDevice, CLIPOBJ* pco, const GLYPHBITS& bits, POINTL at);

}  // namespace

BOOL XlDrawGlyphs(XlDevice* pDevice, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, BRUSHOBJ* pboFore) {
  const bool bold = (pfo->flFontType & FO_SIM_BOLD) != 0;
  auto draw = [&](const GLYPHPOS* pgp, ULONG count) -> BOOL {
    for (ULONG i = 0; i < count; ++i) {
      BOOL ok = bold ? drawOutline(pDevice, pfo, pco, pboFore, pgp[i]) : drawBitmap(pDevice, pfo, pco, pboFore, pgp[i]);
      if (!ok) return FALSE;
    }
    return TRUE;
  };
  return XlTextForEachBatch(pstro, draw);
}

namespace {

GLYPHDATA* glyphOf(FONTOBJ* pfo, HGLYPH hg, ULONG mode) {
  GLYPHDATA* data = nullptr;
  if (FONTOBJ_cGetGlyphs(pfo, mode, 1, &hg, reinterpret_cast<PVOID*>(&data)) != 1) return nullptr;
  return data;
}

bool hasInk(const GLYPHBITS& bits) {
  const size_t cb = size_t(bits.sizlBitmap.cx + 7) / 8 * size_t(bits.sizlBitmap.cy);
  for (size_t i = 0; i < cb; ++i)
    if (bits.aj[i]) return true;
  return false;
}

BOOL drawOutline(XlDevice* pDevice, FONTOBJ* pfo, CLIPOBJ* pco, BRUSHOBJ* pbo, const GLYPHPOS& gp) {
  GLYPHDATA* data = glyphOf(pfo, gp.hg, FO_PATHOBJ);
  if (!data || !data->gdf.ppo) return FALSE;
  XlTextState* t = XlTextStateOf(pDevice);
  XlEncoder* pEnc = &pDevice->core.encoder;
  XlSetColorTreatment(pEnc, 1);
  if (!XlSetBrushSource(pEnc, pbo) || !XlSetPenSource(pEnc, pbo)) return FALSE;
  // The stroke thickens the outline by a fiftieth of the em each side.
  LINEATTRS la = {};
  la.fl = LA_GEOMETRIC;
  la.iJoin = JOIN_MITER;
  la.iEndCap = ENDCAP_SQUARE;
  la.elWidth.e = FLOATL(t->lEm * 0.02);
  la.eMiterLimit = 5.0f;
  XlSetLineAttrs(pEnc, t->pxo, &la);
  XlSetROP2(pEnc, kCopyPen);
  XlSetFillMode(pEnc, XlEnum::eNonZeroWinding);
  if (!XlSetClip(pEnc, pco)) return FALSE;
  XlEmitPath(pEnc, data->gdf.ppo, FALSE, TRUE, gp.ptl);
  XlPutOp(pEnc, XlOp::PaintPath);
  return TRUE;
}

BOOL drawBitmap(XlDevice* pDevice, FONTOBJ* pfo, CLIPOBJ* pco, BRUSHOBJ* pbo, const GLYPHPOS& gp) {
  GLYPHDATA* data = glyphOf(pfo, gp.hg, FO_GLYPHBITS);
  if (!data || !data->gdf.pgb) return FALSE;
  const GLYPHBITS& bits = *data->gdf.pgb;
  // A blank (a space) has nothing to paint, and an image of no size is refused by the printer.
  if (bits.sizlBitmap.cx <= 0 || bits.sizlBitmap.cy <= 0) return TRUE;
  // The image's sizes are 16-bit.
  if (bits.sizlBitmap.cx > 0xFFFF || bits.sizlBitmap.cy > 0xFFFF) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  if (!hasInk(bits)) return TRUE;
  XlEncoder* pEnc = &pDevice->core.encoder;
  XlSetColorTreatment(pEnc, 1);
  if (!XlSetBrushSource(pEnc, pbo)) return FALSE;
  if (pEnc->fColour)
    XlSetColorSpaceRGB2(pEnc, 0x000000, 0xFFFFFF);
  else
    XlSetColorSpaceGray2(pEnc, 0x000000, 0xFFFFFF);
  XlSetColorTreatment(pEnc, 1);
  return putMaskImage(pDevice, pco, bits, POINTL{gp.ptl.x + bits.ptlOrigin.x, gp.ptl.y + bits.ptlOrigin.y});
}

// The glyph's pixels become index 0 (black: painted with the brush), the rest index 1 (white: the page
// shows through).
BOOL putMaskImage(XlDevice* pDevice, CLIPOBJ* pco, const GLYPHBITS& bits, POINTL at) {
  XlEncoder* pEnc = &pDevice->core.encoder;
  if (!XlSetClip(pEnc, pco)) return FALSE;
  if (pDevice->core.dwWatermarkMode)
    XlSetROP2Source(pEnc, pDevice->core.dwWatermarkRop2);
  else
    XlSetROP3(pEnc, kMaskRop);
  XlSetCursor(pEnc, at.x, at.y);
  const LONG cx = bits.sizlBitmap.cx, cy = bits.sizlBitmap.cy;
  const BOOL unpadded = XlRowsUnpadded(pEnc, BMF_1BPP, cx);
  const DWORD cbRow = DWORD(cx + 7) / 8;
  const DWORD cbOut = unpadded ? cbRow : (cbRow + 3) & ~3u;
  const DWORD cb = cbOut * DWORD(cy);
  BYTE* rows = static_cast<BYTE*>(PoolAlloc(cb));
  if (!rows) return XlFail(ERROR_NOT_ENOUGH_MEMORY, FALSE);
  std::memset(rows, 0, cb);
  for (LONG y = 0; y < cy; ++y)
    for (DWORD i = 0; i < cbRow; ++i) rows[DWORD(y) * cbOut + i] = BYTE(~bits.aj[DWORD(y) * cbRow + i]);
  XlBeginImage(pDevice, XlEnum::eIndexedPixel, XlEnum::e1Bit, cx, cy, cx, cy);
  XlReadImage(pDevice, 0, cy, XL_COMPRESS_NONE, unpadded);
  XlPutDataLength(pEnc, cb);
  XlWriteBytes(pDevice, rows, cb);
  XlEndImage(pDevice);
  PoolFree(rows);
  return TRUE;
}

}  // namespace
