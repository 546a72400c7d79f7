// The soft-font operations as they go on the wire: the font name, the font header blocks, characters
// and their removal.
#include "soft_font_internal.h"

#include <pclxl/encoder.h>

namespace {

constexpr BYTE kUByteArray = 0xC8, kUInt32 = 0xC2;
constexpr BYTE kAttrCharCode = 162, kAttrCharDataSize = 163, kAttrFontHeaderLength = 167, kAttrFontName = 168,
               kAttrFontFormat = 169;
constexpr BYTE kOpBeginFontHeader = 0x4F, kOpReadFontHeader = 0x50, kOpEndFontHeader = 0x51, kOpBeginChar = 0x52,
               kOpReadChar = 0x53, kOpRemoveFont = 0x55;

// The value goes out low byte first after its type tag, so 0x00012345 becomes C2 45 23 01 00.
void putUInt32(XlEncoder* pEnc, DWORD v) {
  BYTE b[5] = {kUInt32, BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  XlPutData(pEnc, b, sizeof(b));
}

void putNameAttr(XlEncoder* pEnc, const XlSoftFont* pFont) {
  XlPutFontName(pEnc, pFont);
  XlPutAttrId(pEnc, kAttrFontName);
}

}  // namespace

// The name is counted, not zero-terminated: exactly cbName bytes of abName are sent.
void XlPutFontName(XlEncoder* pEnc, const XlSoftFont* pFont) {
  XlPutData(pEnc, &kUByteArray, 1);
  XlPutUInt16(pEnc, pFont->cbName);
  XlPutData(pEnc, pFont->abName, pFont->cbName);
}

void XlBeginFontHeader(XlEncoder* pEnc, const XlSoftFont* pFont) {
  putNameAttr(pEnc, pFont);
  XlPutUByte(pEnc, 0);
  XlPutAttrId(pEnc, kAttrFontFormat);
  XlPutOp(pEnc, kOpBeginFontHeader);
}

// Since cb is a WORD, one call carries at most 65535 bytes; sendBlocks splits longer header pieces
// into several calls.
void XlReadFontHeader(XlEncoder* pEnc, const BYTE* pData, WORD cb) {
  XlPutUInt16(pEnc, cb);
  XlPutAttrId(pEnc, kAttrFontHeaderLength);
  XlPutOp(pEnc, kOpReadFontHeader);
  XlPutDataLength(pEnc, cb);
  XlPutData(pEnc, pData, cb);
}

void XlEndFontHeader(XlEncoder* pEnc) { XlPutOp(pEnc, kOpEndFontHeader); }

void XlSendChar(XlDevice* pDevice, const XlSoftFont* pFont, WORD code, const BYTE* pHead, DWORD cbHead,
                const BYTE* pBody, DWORD cbBody) {
  XlEncoder* pEnc = &pDevice->core.encoder;
  XlSoftFontState* s = XlSoftFontStateOf(pDevice);
  // Only the first character of a run names the font. The flag is per device, not per font, so
  // XlSoftFontEndChar must run before another font's characters are sent.
  if (s && !s->fCharOpen) {
    putNameAttr(pEnc, pFont);
    XlPutOp(pEnc, kOpBeginChar);
    s->fCharOpen = TRUE;
  }
  DWORD cb = cbHead + cbBody;
  XlPutUInt16(pEnc, code);
  XlPutAttrId(pEnc, kAttrCharCode);
  // A 1000 by 1000 bitmap glyph has 125 * 1000 row bytes plus a 10-byte head, 125010 in all, and
  // so takes the 32-bit form.
  if (cb <= 0xFFFF) XlPutUInt16(pEnc, WORD(cb));
  else putUInt32(pEnc, cb);
  XlPutAttrId(pEnc, kAttrCharDataSize);
  XlPutOp(pEnc, kOpReadChar);
  XlPutDataLength(pEnc, cb);
  XlPutData(pEnc, pHead, cbHead);
  XlPutData(pEnc, pBody, cbBody);
}

// evict calls this before freeing the record, because the name is read from it.
void XlRemoveFont(XlEncoder* pEnc, const XlSoftFont* pFont) {
  putNameAttr(pEnc, pFont);
  XlPutOp(pEnc, kOpRemoveFont);
}
