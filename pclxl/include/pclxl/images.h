// The raster image writer of the core: one pixel image framed in BeginImage, ReadImage blocks and
// EndImage, its rows compressed by the method the model chooses, and the compression coders.
#pragma once

#include <pclxl/device.h>
#include <winddi.h>

#include <cstddef>

// Compression methods of the model's tables.
#define XL_METHOD_PACKBITS 0
#define XL_METHOD_JPEG 1
#define XL_METHOD_NONE 4
#define XL_METHOD_PACKBITS_OR_NONE 6
#define XL_METHOD_DELTA_ROW 7

// CompressMode values of ReadImage.
#define XL_COMPRESS_NONE 0
#define XL_COMPRESS_RLE 1
#define XL_COMPRESS_JPEG 2
#define XL_COMPRESS_DELTA_ROW 3

// XlDeltaRow's answer when a row's commands do not fit the room given.
#define XL_DELTA_NO_ROOM 0x80000000u

// One image: engine format BMF_1BPP, BMF_4BPP, BMF_8BPP or BMF_24BPP, the first row, the distance from
// one row to the next in bytes (negative for bottom-up data), width in pixels and height in rows.
struct XlImageSource {
  ULONG iFormat;
  const BYTE* pBits;
  LONG lDelta;
  LONG cx;
  LONG cy;
};

// Writes one image into the destination rectangle (corners in any order) under the clip.
//   fDirectWhite: 1-bit data whose palette is {white, black}: its bits are sent inverted;
//   fIndexed: ColorMapping eIndexedPixel (the caller wrote the palette);
//   fTrim: white rows at the top and bottom of 1-bit and 24-bit data are not sent (the destination moves);
//   fStretch: the whole source is sent and scaled to the destination, otherwise it is cut to its size;
//   fGray: 24-bit pixels become one gray byte; fSwap: 24-bit pixels are B, G, R.
// An image that is white throughout writes nothing and succeeds. FALSE when buffers cannot be had, the
// clip cannot be written or the compressor fails.
BOOL XlWriteImage(XlDevice* pDevice, const XlImageSource* pSource, CLIPOBJ* pco, const RECTL* prclDest,
                  BOOL fDirectWhite, BOOL fIndexed, BOOL fTrim, BOOL fStretch, BOOL fGray, BOOL fSwap);

// PackBits (TIFF) coding of one row into pOut; with fInvert every byte is complemented first; unless
// fUnpadded the row is padded to a multiple of 4 bytes with copies of its last byte. Bytes written, at
// most XlPackBitsBound(n).
DWORD XlPackBits(const BYTE* pRow, DWORD n, BOOL fInvert, BYTE* pOut, BOOL fUnpadded);
// The worst-case coded size of an n-byte row: since two equal bytes always start a repeat run, a single
// byte followed by a pair codes 3 bytes into 4; the padding adds at most a run of 2 bytes.
inline DWORD XlPackBitsBound(DWORD n) { return n + (n + 2) / 3 + 4; }

// Delta-row coding of one row against the seed row: a little-endian uint16 byte count and the commands.
// The first byte compares under bFirstMask. Bytes written, or XL_DELTA_NO_ROOM when they exceed cbRoom.
DWORD XlDeltaRow(const BYTE* pSeed, const BYTE* pRow, DWORD n, BYTE* pOut, DWORD cbRoom, BYTE bFirstMask);
// The worst-case coded size of an n-byte row (count word included).
inline DWORD XlDeltaRowBound(DWORD n) { return n + (n + 7) / 8 + 2 + (n / 255 + 1) * 2 + 4; }

// The image operators: BeginImage with its attributes (26 bytes), the head of one ReadImage block and
// EndImage.
void XlBeginImage(XlDevice* pDevice, BYTE bMapping, BYTE bDepth, LONG cxSource, LONG cySource, LONG cxDest,
                  LONG cyDest);
void XlReadImage(XlDevice* pDevice, LONG iStartLine, LONG cyBlock, BYTE bCompression, BOOL fUnpadded);
void XlEndImage(XlDevice* pDevice);
// Raw bytes into the main stream under the device's abort test.
void XlWriteBytes(XlDevice* pDevice, const void* pData, DWORD cb);

// A pool copy of a 1-bit or 4-bit source whose rows start iBitOffset bits into their first byte, shifted
// so that they start on a byte boundary (filled with 0xFF first); the copy's stride is in pSource's
// lDelta on return. NULL when it cannot be had (free it with PoolFree).
BYTE* XlShiftBits(XlImageSource* pSource, LONG iBitOffset);

// A method reference of the model's compression tables: the value, or with fFromSetting the int setting
// at the locator; with a map, the value indexes it.
struct XlMethodRef {
  DWORD fFromSetting;
  INT iValue;
  INT cMap;
  const INT* pMap;
};
static_assert(sizeof(XlMethodRef) == 16);

// One entry of a compression table.
struct XlCompressionEntry {
  DWORD dwKey;           // bit depth 1, 4, 8 or 24; 0 for the default entry
  INT cbSizeLimit;       // images of fewer bytes use the small-image method
  INT cbRowLimit;        // images with shorter rows use the narrow-row method
  XlMethodRef general;
  XlMethodRef small;
  XlMethodRef narrow;
};
static_assert(sizeof(XlCompressionEntry) == 60);
static_assert(offsetof(XlCompressionEntry, cbSizeLimit) == 4 && offsetof(XlCompressionEntry, cbRowLimit) == 8);
static_assert(offsetof(XlCompressionEntry, general) == 12 && offsetof(XlCompressionEntry, small) == 28);
static_assert(offsetof(XlCompressionEntry, narrow) == 44);

struct XlCompressionTable {
  DWORD cEntries;
  const XlCompressionEntry* pEntries;
};
static_assert(sizeof(XlCompressionTable) == 8);

// The JPEG option set: quality, fast DCT (nonzero: the fast integer DCT), smoothing factor.
struct XlJpegOptionPair {
  DWORD fFromSetting;
  INT iValue;
};
struct XlJpegOptionSet {
  XlJpegOptionPair quality;
  XlJpegOptionPair fastDct;
  XlJpegOptionPair smoothing;
};
static_assert(sizeof(XlJpegOptionSet) == 24);

// Resolved JPEG options.
struct XlJpegOptions {
  INT iQuality;
  BOOL fFastDct;
  INT iSmoothing;
};

// The compression method of an image of the bit depth (1, 4, 8, 24), row bytes and rows.
INT XlCfgCompressionMethod(const DriverInstance* pInstance, DriverDevmode* pSettings, INT iDepth, LONG cbRow,
                           LONG cRows);
// The JPEG options of the settings; without tables quality 80, slow DCT, smoothing 20.
XlJpegOptions XlCfgJpegOptions(const DriverInstance* pInstance, DriverDevmode* pSettings);
