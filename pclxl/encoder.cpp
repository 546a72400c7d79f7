// The encoder's set-up, page and document resets, primitive writers and positions.
#include "encoder_internal.h"

#include <common/pool.h>
#include <pclxl/config.h>
#include <pclxl/device.h>

using xlenc::Out;

namespace {

constexpr DWORD kCrcPolynomial = 0x04C11DB7;
constexpr BYTE kRopAfterBeginPage = 0xFC;

// Processes the highest bit first, which fits the way Hasher picks an entry by the top byte of its
// register.
void buildCrcTable(DWORD table[256]) {
  for (DWORD i = 0; i < 256; ++i) {
    DWORD r = i << 24;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ kCrcPolynomial : r << 1;
    table[i] = r;
  }
}

}  // namespace

// Can run again on an encoder in use: the scratch buffer and its size are carried across the
// memset, so the allocation is not lost. On first use both must therefore already be null and
// zero.
void XlEncoderInit(XlEncoder* pEnc, XlDevice* pDevice) {
  BYTE* pScratch = pEnc->pScratch;
  DWORD cbScratch = pEnc->cbScratch;
  std::memset(pEnc, 0, sizeof(*pEnc));
  pEnc->pScratch = pScratch;
  pEnc->cbScratch = cbScratch;
  pEnc->pDevice = pDevice;
  pEnc->wMinPenWidth = 1;
  buildCrcTable(pEnc->adwCrcTable);
  // The identity curve and the default weights remain in force when there is no device or no
  // settings to ask.
  for (int i = 0; i < 256; ++i) pEnc->abTone[i] = BYTE(i);
  DWORD weights = XL_DEFAULT_GRAY_WEIGHTS;
  const DriverInstance* pInstance = pDevice ? pDevice->pInstance : nullptr;
  DriverDevmode* pSettings = pDevice ? pDevice->pSettings : nullptr;
  if (pInstance && pSettings) {
    pEnc->fColour = XlCfgIsColourOutput(pInstance, pSettings);
    weights = XlCfgGrayWeights(pInstance, pSettings);
    XlCfgBuildToneTable(pEnc->abTone, XlCfgBrightness(pInstance, pSettings), XlCfgContrast(pInstance, pSettings));
    XlColourTreatment treatment = XlCfgColourTreatment(pInstance, pSettings);
    pEnc->fColourTreatment = treatment.fEnable;
    // Lowest byte first, so a packed 0x030201 gives 1, 2, 3.
    for (int i = 0; i < 3; ++i) pEnc->abTreatment[i] = BYTE(treatment.dwPacked >> (8 * i));
    pEnc->fUnpaddedRows = XlCfgUnpaddedRows(pInstance, pSettings);
    pEnc->xResolution = XlCfgResolutionX(pInstance, pSettings);
    pEnc->yResolution = XlCfgResolutionY(pInstance, pSettings);
    pEnc->iDashResolution = XlCfgDeviceResolution(pInstance, pSettings);
    XlRasterUnits units = XlCfgRasterUnits(pInstance, pSettings);
    pEnc->xPatternScale = units.xPer150;
    pEnc->yPatternScale = units.yPer150;
  }
  // The lowest byte is the weight XlGrayOf applies to red, the next green, then blue.
  for (int i = 0; i < 3; ++i) pEnc->aiGrayWeights[i] = INT((weights >> (8 * i)) & 0xFF);
  // A factor of 0 would make the destination size of a pattern zero. This also covers an encoder
  // without a device, whose factors are still zero here.
  if (pEnc->xPatternScale < 1) pEnc->xPatternScale = 1;
  if (pEnc->yPatternScale < 1) pEnc->yPatternScale = 1;
}

// The size is cleared with the pointer, because XlEncoderInit carries both over as they stand.
void XlEncoderFree(XlEncoder* pEnc) {
  PoolFree(pEnc->pScratch);
  pEnc->pScratch = nullptr;
  pEnc->cbScratch = 0;
}

// Zeroes the whole graphics state, including the hatch and bitmap toggles, which
// XlEncoderStartPage leaves alone.
void XlEncoderStartDoc(XlEncoder* pEnc, INT iMacroMode) {
  std::memset(&pEnc->state, 0, sizeof(pEnc->state));
  pEnc->fMacro = iMacroMode == 1;
  pEnc->dwCallFlags = 0;
}

// Brings the cached state in line with a page that has just begun. Up to the fPageSetup test it
// changes the cache alone and sends nothing; with fPageSetup it also sends scale, origin, colour
// space and the two transparency modes.
void XlEncoderStartPage(XlEncoder* pEnc, BOOL fPageSetup, INT scaleUnits, LONG xOrigin, LONG yOrigin) {
  XlGraphicsState& s = pEnc->state;
  // What BeginPage leaves in the printer.
  s.bRop3 = kRopAfterBeginPage;
  s.bFillMode = 0;
  s.bClipMode = 0;
  s.bLineJoin = 0;
  s.bLineCap = 0;
  s.wPenWidth = 1;
  s.fMiterKnown = FALSE;
  s.dwClipUniq = 0;
  s.bClipComplexity = XL_CLIP_NONE;
  std::memset(s.alClipBounds, 0, sizeof(s.alClipBounds));
  s.cbClipHash = 0;
  s.dwClipHash = 0;
  // BeginPage also resets brush, pen and colour treatment, so they are sent again.
  XlInvalidateSources(pEnc);
  s.dwColorTreatment = 0;
  pEnc->dwCallFlags = 0;
  if (!fPageSetup) return;
  XlSetPageScale(pEnc, scaleUnits);
  XlSetPageOrigin(pEnc, xOrigin, yOrigin);
  if (pEnc->fColour) {
    // The opposite space is entered in the cache first. Otherwise a space left from the previous
    // page would make the setter return early, and the new page would get no SetColorSpace.
    s.bColorSpace = XL_CS_GRAY;
    XlSetColorSpaceRGB(pEnc);
  } else {
    s.bColorSpace = XL_CS_RGB;
    XlSetColorSpaceGray(pEnc);
  }
  Out o(pEnc);
  o.ubyteAttr(XlEnum::eOpaque, XlAttr::TxMode).op(XlOp::SetPaintTxMode);
  o.ubyteAttr(XlEnum::eOpaque, XlAttr::TxMode).op(XlOp::SetSourceTxMode);
}

// Drops the two marks that hold for a single drawing call; other bits of dwCallFlags stay.
void XlEncoderEndCall(XlEncoder* pEnc) { pEnc->dwCallFlags &= ~DWORD(XL_CALL_ROP_SET | XL_CALL_TREATMENT_SET); }

void XlPutData(XlEncoder* pEnc, const void* pData, DWORD cb) {
  if (!pEnc->pDevice || cb == 0) return;
  // The device's write checks the failure flags and sets the device's flag when the stream refuses.
  XlStreamWriteCallback(XlPdevOf(pEnc->pDevice), XL_LANG_PCLXL, pData, cb);
}

void XlPutAttrId(XlEncoder* pEnc, BYTE id) { Out(pEnc).attr(id); }
void XlPutOp(XlEncoder* pEnc, BYTE op) { Out(pEnc).op(op); }
void XlPutUByte(XlEncoder* pEnc, BYTE value) { Out(pEnc).ubyte(value); }
void XlPutUInt16(XlEncoder* pEnc, WORD value) { Out(pEnc).uint16(value); }
void XlPutSInt16(XlEncoder* pEnc, SHORT value) { Out(pEnc).sint16(value); }
void XlPutReal32(XlEncoder* pEnc, FLOAT value) { Out(pEnc).raw(XlTag::Real32).real32(value); }
void XlPutReal32XY(XlEncoder* pEnc, FLOAT x, FLOAT y) { Out(pEnc).raw(XlTag::Real32XY).real32(x).real32(y); }
void XlPutUByteXY(XlEncoder* pEnc, BYTE x, BYTE y) { Out(pEnc).raw(XlTag::UByteXY).raw(x).raw(y); }
void XlPutSInt16XY(XlEncoder* pEnc, SHORT x, SHORT y) { Out(pEnc).sint16xy(x, y); }
void XlPutDataLength(XlEncoder* pEnc, DWORD cb) { Out(pEnc).dataLength(cb); }

// Adds the page offset itself, so callers pass coordinates without it.
void XlPutBoundingBox(XlEncoder* pEnc, LONG left, LONG top, LONG right, LONG bottom) {
  LONG ox = pEnc->xPageOffset, oy = pEnc->yPageOffset;
  Out o(pEnc);
  o.raw(XlTag::SInt16Box).le16(DWORD(left + ox)).le16(DWORD(top + oy)).le16(DWORD(right + ox));
  o.le16(DWORD(bottom + oy)).attr(XlAttr::BoundingBox);
}

// The scale is resolution over units: 600 dpi with 300 units gives 2.0. Zero or negative units
// count as 1, which avoids a division by zero.
void XlSetPageScale(XlEncoder* pEnc, INT units) {
  if (units <= 0) units = 1;
  FLOAT sx = FLOAT(pEnc->xResolution) / FLOAT(units), sy = FLOAT(pEnc->yResolution) / FLOAT(units);
  Out(pEnc).raw(XlTag::Real32XY).real32(sx).real32(sy).attr(XlAttr::PageScale).op(XlOp::SetPageScale);
}

// The origin goes out as given, without the page offset that XlSetCursor adds.
void XlSetPageOrigin(XlEncoder* pEnc, LONG x, LONG y) {
  Out(pEnc).sint16xy(x, y).attr(XlAttr::PageOrigin).op(XlOp::SetPageOrigin);
}

// The page offset is added just for the printer. The cached point stays in the caller's
// coordinates, so it must not be compared with what was sent.
void XlSetCursor(XlEncoder* pEnc, LONG x, LONG y) {
  Out(pEnc).sint16xy(x + pEnc->xPageOffset, y + pEnc->yPageOffset).attr(XlAttr::Point).op(XlOp::SetCursor);
  XlSetCurrentPoint(pEnc, x, y);
}

// Changes the cached point alone and sends nothing, for callers that know the printer's cursor has
// moved.
void XlSetCurrentPoint(XlEncoder* pEnc, LONG x, LONG y) {
  pEnc->xCurrent = x;
  pEnc->yCurrent = y;
}
