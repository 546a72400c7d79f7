// The raster image writer: the image's rows cut, trimmed, converted and padded, compressed by the model's
// method and sent in ReadImage blocks no larger than the image limit; and the band image of a banded page.
#include <pclxl/config.h>
#include <pclxl/device_internal.h>
#include <pclxl/drawing.h>
#include <pclxl/encoder.h>
#include <pclxl/images.h>
#include <pclxl/xl_tags.h>

#include <common/pool.h>

#include <algorithm>
#include <cstring>

#include "image_rows.h"

namespace {

struct Method {
  INT id;
  BYTE bMode;  // CompressMode of its blocks (method 6 switches per block)
};

// The pool blocks of one image, freed with it.
struct Buffers {
  BYTE* pBlock = nullptr;
  BYTE* pRow = nullptr;
  BYTE* pSeed = nullptr;
  BYTE* pConverted = nullptr;
  ~Buffers() {
    for (BYTE* p : {pBlock, pRow, pSeed, pConverted}) PoolFree(p);
  }
};

// Collects coded rows into the block buffer and writes a block when it is full.
class BlockWriter {
 public:
  BlockWriter(XlDevice* pDevice, BYTE* pBuffer, DWORD cbBuffer, DWORD cbReserve, BOOL fUnpadded)
      : pDevice_(pDevice), p_(pBuffer), cb_(cbBuffer), cbReserve_(cbReserve), fUnpadded_(fUnpadded) {}

  BYTE* tail() { return p_ + used_; }
  DWORD room() const { return cb_ - used_; }
  BOOL empty() const { return rows_ == 0; }
  // Starts a row of the compression; a different one closes the block first.
  void begin(BYTE bMode, DWORD cbWorst) {
    if (rows_ && (bMode != bMode_ || room() < cbWorst)) flush();
    bMode_ = bMode;
  }
  // Counts a coded row and closes the block when fewer than two rows of room are left.
  void added(DWORD cb) {
    used_ += cb;
    ++rows_;
    if (room() < cbReserve_) flush();
  }
  void flush() {
    if (!rows_) return;
    XlReadImage(pDevice_, iStart_, rows_, bMode_, fUnpadded_);
    XlPutDataLength(&pDevice_->core.encoder, used_);
    XlWriteBytes(pDevice_, p_, used_);
    iStart_ += rows_;
    rows_ = 0;
    used_ = 0;
  }

 private:
  XlDevice* pDevice_;
  BYTE* p_;
  DWORD cb_;
  DWORD cbReserve_;
  BOOL fUnpadded_;
  DWORD used_ = 0;
  LONG rows_ = 0;
  LONG iStart_ = 0;
  BYTE bMode_ = XL_COMPRESS_NONE;
};

BYTE depthCode(ULONG iFormat) {
  switch (iFormat) {
    case BMF_1BPP: return XlEnum::e1Bit;
    case BMF_4BPP: return XlEnum::e4Bit;
    default: return XlEnum::e8Bit;
  }
}

INT bitDepth(ULONG iFormat) {
  switch (iFormat) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_24BPP: return 24;
    default: return 0;
  }
}

DWORD sourceRowBytes(ULONG iFormat, LONG cx) {
  switch (iFormat) {
    case BMF_1BPP: return DWORD(cx + 7) / 8;
    case BMF_4BPP: return DWORD(cx + 1) / 2;
    case BMF_8BPP: return DWORD(cx);
    default: return DWORD(cx) * 3;
  }
}

// Whether a source row is white throughout: 0xFF bytes (0x00 when the bits are sent inverted); the bits of
// a 1-bit row past its width do not count.
BOOL isWhiteRow(const BYTE* p, ULONG iFormat, LONG cx, DWORD cb, BOOL fInverted) {
  BYTE white = fInverted ? 0x00 : 0xFF;
  DWORD full = cb;
  BYTE lastMask = 0xFF;
  if (iFormat == BMF_1BPP && cx % 8) {
    full = cb - 1;
    lastMask = BYTE(0xFF << (8 - cx % 8));
  }
  for (DWORD i = 0; i < full; ++i)
    if (p[i] != white) return FALSE;
  return full == cb || (p[full] & lastMask) == (white & lastMask);
}

// The sizes of one image's row coding: a row's bytes, padded, in its worst coded form, and the block buffer.
struct RowSizes {
  DWORD n;
  DWORD padded;
  DWORD worst;
  DWORD cbBuffer;
};

RowSizes rowSizes(DWORD n, BOOL fUnpadded, DWORD cbLimit) {
  RowSizes z;
  z.n = n;
  z.padded = fUnpadded ? n : (n + 3) & ~3u;
  z.worst = std::max(XlPackBitsBound(z.padded), XlDeltaRowBound(z.padded));
  // Each block buffer holds at least two rows in their worst coded form, whatever the image limit.
  z.cbBuffer = std::max(cbLimit, 2 * z.worst);
  return z;
}

// Takes every buffer the image needs before anything is written, so that a failure sends nothing.
BOOL allocate(Buffers& buffers, const XlImageRows& rows, INT method, const RowSizes& z) {
  if (rows.iFormat == BMF_24BPP && !(buffers.pConverted = static_cast<BYTE*>(PoolAlloc(rows.cbRow)))) return FALSE;
  if (method == XL_METHOD_JPEG) {
    // The compressor's group of rows.
    buffers.pRow = static_cast<BYTE*>(PoolAlloc(size_t(XL_JPEG_MAX_ROWS_FED) * rows.cbRow));
    return buffers.pRow != nullptr;
  }
  buffers.pBlock = static_cast<BYTE*>(PoolAlloc(z.cbBuffer));
  buffers.pRow = static_cast<BYTE*>(PoolAlloc(z.worst));
  if (!buffers.pBlock || !buffers.pRow) return FALSE;
  if (method == XL_METHOD_DELTA_ROW) {
    if (!(buffers.pSeed = static_cast<BYTE*>(PoolAlloc(z.padded)))) return FALSE;
    std::memset(buffers.pSeed, 0, z.padded);
  }
  return TRUE;
}

// Codes every row with the method into blocks.
BOOL writeRows(XlDevice* pDevice, XlImageRows& rows, INT method, BOOL fInvert, BOOL fUnpadded, const RowSizes& z,
               Buffers& buffers) {
  const DWORD n = z.n, padded = z.padded, worst = z.worst;
  BlockWriter blocks(pDevice, buffers.pBlock, z.cbBuffer, std::max(2 * padded, worst), fUnpadded);

  // The row as its uncompressed data: inverted when asked, zero padding.
  auto plainRow = [&](const BYTE* pSource, BYTE* pOut) {
    for (DWORD i = 0; i < n; ++i) pOut[i] = fInvert ? BYTE(~pSource[i]) : pSource[i];
    std::memset(pOut + n, 0, padded - n);
  };

  for (LONG y = 0; y < rows.cy; ++y) {
    const BYTE* pSource = rows.row(y);
    switch (method) {
      case XL_METHOD_NONE:
        blocks.begin(XL_COMPRESS_NONE, padded);
        plainRow(pSource, blocks.tail());
        blocks.added(padded);
        break;
      case XL_METHOD_DELTA_ROW: {
        blocks.begin(XL_COMPRESS_DELTA_ROW, worst);
        plainRow(pSource, buffers.pRow);
        DWORD cb = XlDeltaRow(buffers.pSeed, buffers.pRow, padded, blocks.tail(), blocks.room(), 0xFF);
        if (cb == XL_DELTA_NO_ROOM && !blocks.empty()) {
          // The row starts a new block rather than ending the image.
          blocks.flush();
          cb = XlDeltaRow(buffers.pSeed, buffers.pRow, padded, blocks.tail(), blocks.room(), 0xFF);
        }
        if (cb == XL_DELTA_NO_ROOM) return XlFail(ERROR_INSUFFICIENT_BUFFER, FALSE);
        std::memcpy(buffers.pSeed, buffers.pRow, padded);
        blocks.added(cb);
        break;
      }
      case XL_METHOD_PACKBITS_OR_NONE: {
        // Rows that packing does not shorten by 20 bytes go uncompressed, in blocks of their own kind.
        DWORD cb = XlPackBits(pSource, n, fInvert, buffers.pRow, fUnpadded);
        if (cb + 20 >= padded) {
          blocks.begin(XL_COMPRESS_NONE, padded);
          plainRow(pSource, blocks.tail());
          blocks.added(padded);
        } else {
          blocks.begin(XL_COMPRESS_RLE, cb);
          std::memcpy(blocks.tail(), buffers.pRow, cb);
          blocks.added(cb);
        }
        break;
      }
      default:
        blocks.begin(XL_COMPRESS_RLE, worst);
        blocks.added(XlPackBits(pSource, n, fInvert, blocks.tail(), fUnpadded));
        break;
    }
  }
  blocks.flush();
  return TRUE;
}

}  // namespace

const BYTE* XlImageRows::row(LONG i) {
  const BYTE* p = pFirst + (ptrdiff_t)i * lDelta;
  if (iFormat != BMF_24BPP) return p;
  const BYTE* pTone = pEnc->abTone;
  const INT* w = pEnc->aiGrayWeights;
  BYTE* pOut = pConverted;
  for (LONG x = 0; x < cx; ++x, p += 3) {
    BYTE r = fSwap ? p[2] : p[0], g = p[1], b = fSwap ? p[0] : p[2];
    if (fGray) {
      DWORD gray = (DWORD(r) * DWORD(w[0]) + DWORD(g) * DWORD(w[1]) + DWORD(b) * DWORD(w[2]) + 128) >> 8;
      *pOut++ = pTone[std::min<DWORD>(gray, 255)];
    } else {
      *pOut++ = pTone[r];
      *pOut++ = pTone[g];
      *pOut++ = pTone[b];
    }
  }
  return pConverted;
}

BOOL XlWriteImage(XlDevice* pDevice, const XlImageSource* pSource, CLIPOBJ* pco, const RECTL* prclDest,
                  BOOL fDirectWhite, BOOL fIndexed, BOOL fTrim, BOOL fStretch, BOOL fGray, BOOL fSwap) {
  if (!pDevice || !pSource || !prclDest || !pSource->pBits || !bitDepth(pSource->iFormat)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  XlEncoder* pEnc = &pDevice->core.encoder;
  RECTL dest = {std::min(prclDest->left, prclDest->right), std::min(prclDest->top, prclDest->bottom),
                std::max(prclDest->left, prclDest->right), std::max(prclDest->top, prclDest->bottom)};
  const ULONG iFormat = pSource->iFormat;
  LONG cx = pSource->cx, cy = pSource->cy;
  if (!fStretch) {
    cx = std::min(cx, dest.right - dest.left);
    cy = std::min(cy, dest.bottom - dest.top);
  }
  if (cx <= 0 || cy <= 0 || dest.right <= dest.left || dest.bottom <= dest.top) return TRUE;

  const BOOL f24 = iFormat == BMF_24BPP;
  const BOOL fInvert = fDirectWhite && iFormat == BMF_1BPP;
  XlImageRows rows = {pSource->pBits, pSource->lDelta, iFormat, cx, cy, sourceRowBytes(iFormat, cx), 0,
                      f24 && fGray, fSwap, pEnc, nullptr};
  rows.cbRow = f24 && fGray ? DWORD(cx) : rows.cbSource;

  // White rows at the top and bottom are not sent; the destination follows (scaled when stretching).
  if (fTrim && (iFormat == BMF_1BPP || f24)) {
    LONG top = 0, bottom = cy;
    auto white = [&](LONG y) {
      return isWhiteRow(pSource->pBits + (ptrdiff_t)y * pSource->lDelta, iFormat, cx, rows.cbSource, fInvert);
    };
    while (top < bottom && white(top)) ++top;
    if (top == bottom) return TRUE;
    while (bottom > top && white(bottom - 1)) --bottom;
    LONG cyDest = dest.bottom - dest.top;
    LONG moveTop = fStretch ? LONG((long long)top * cyDest / cy) : top;
    LONG moveBottom = fStretch ? LONG((long long)(cy - bottom) * cyDest / cy) : cy - bottom;
    dest.top += moveTop;
    dest.bottom = fStretch ? dest.bottom - moveBottom : dest.top + (bottom - top);
    rows.pFirst += (ptrdiff_t)top * pSource->lDelta;
    rows.cy = cy = bottom - top;
    if (dest.bottom <= dest.top) return TRUE;
  }

  // The image's sizes are uint16 attributes of the stream.
  if (cx > 0xFFFF || cy > 0xFFFF || dest.right - dest.left > 0xFFFF || dest.bottom - dest.top > 0xFFFF)
    return XlFail(ERROR_INVALID_PARAMETER, FALSE);

  const DriverInstance* pInstance = pDevice->pInstance;
  INT method = XlCfgCompressionMethod(pInstance, pDevice->pSettings, bitDepth(iFormat), LONG(rows.cbSource), cy);
  if (method == XL_METHOD_JPEG && !f24) method = XL_METHOD_PACKBITS;
  if (method != XL_METHOD_NONE && method != XL_METHOD_PACKBITS_OR_NONE && method != XL_METHOD_DELTA_ROW &&
      method != XL_METHOD_JPEG)
    method = XL_METHOD_PACKBITS;

  const ULONG iSentFormat = f24 && fGray ? BMF_8BPP : iFormat;
  const BOOL fUnpadded = method != XL_METHOD_JPEG && XlRowsUnpadded(pEnc, iSentFormat, cx);
  const RowSizes z = rowSizes(rows.cbRow, fUnpadded, DWORD(XlCfgImageLimit(pInstance, pDevice->pSettings)) * 1024);
  // A row whose delta commands could pass the uint16 count of the format is packed instead.
  if (method == XL_METHOD_DELTA_ROW && XlDeltaRowBound(z.padded) - 2 > 0xFFFF) method = XL_METHOD_PACKBITS;

  Buffers buffers;
  if (!allocate(buffers, rows, method, z)) return XlFail(ERROR_NOT_ENOUGH_MEMORY, FALSE);
  rows.pConverted = buffers.pConverted;

  if (!XlSetClip(pEnc, pco)) return FALSE;
  XlSetCursor(pEnc, dest.left, dest.top);
  XlBeginImage(pDevice, fIndexed ? XlEnum::eIndexedPixel : XlEnum::eDirectPixel, depthCode(iFormat), cx, cy,
               dest.right - dest.left, dest.bottom - dest.top);
  BOOL ok;
  if (method == XL_METHOD_JPEG) {
    ok = XlJpegWriteRows(pDevice, &rows, rows.fGray ? 1 : 3, buffers.pRow);
  } else {
    ok = writeRows(pDevice, rows, method, fInvert, fUnpadded, z, buffers);
    XlEndImage(pDevice);
  }
  XlEncoderEndCall(pEnc);
  return ok && !pDevice->core.fOutputAbort;
}

BOOL XlSendBandImage(XlDevice* pDevice, SURFOBJ* psoBand, LONG yBand, LONG cy) {
  if (!psoBand || !psoBand->pvScan0 || cy <= 0) return TRUE;
  XlDevicePrivate& c = pDevice->core;
  const BOOL f24 = psoBand->iBitmapFormat == BMF_24BPP;
  const BOOL fGray = f24 && !c.fColour;
  if (f24 && !fGray)
    XlSetColorSpaceRGB(&c.encoder);
  else
    XlSetColorSpaceGray(&c.encoder);
  XlImageSource source = {psoBand->iBitmapFormat, static_cast<const BYTE*>(psoBand->pvScan0), psoBand->lDelta,
                          psoBand->sizlBitmap.cx, std::min(cy, psoBand->sizlBitmap.cy)};
  RECTL dest = {0, yBand, psoBand->sizlBitmap.cx, yBand + source.cy};
  return XlWriteImage(pDevice, &source, nullptr, &dest, FALSE, FALSE, TRUE, FALSE, fGray, FALSE);
}
