// Brush realization for both device classes (hatches and bitmap patterns as the encoder's pattern
// record) and the band device's dithering from the model's dither set.
#include <pclxl/drawing.h>
#include <pclxl/encoder.h>

#include <cstring>

namespace {

constexpr ULONG kHatchCount = 6;

// A hatch as stored: 8 x 8 one-bit pixels, most significant bit leftmost, rows from the top.
struct XlHatchRecord {
  WORD cy;
  WORD cx;
  WORD awReserved[2];
  BYTE abRows[8];
};
// The fields add up to 2 + 2 + 4 + 8 = 16 bytes with no padding.
static_assert(sizeof(XlHatchRecord) == 16);

const XlHatchRecord kHorizontal = {8, 8, {8, 0}, {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
const XlHatchRecord kVertical = {8, 8, {8, 0}, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}};
const XlHatchRecord kForwardDiagonal = {8, 8, {8, 0}, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}};
const XlHatchRecord kBackwardDiagonal = {8, 8, {8, 0}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}};
const XlHatchRecord kCross = {8, 8, {8, 0}, {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08}};
const XlHatchRecord kDiagonalCross = {8, 8, {8, 0}, {0x01, 0x82, 0x44, 0x28, 0x10, 0x28, 0x44, 0x82}};

// Indexed directly by iHatch, so the order must stay that of the GDI hatch styles, HS_HORIZONTAL
// (0) to HS_DIAGCROSS (5).
const XlHatchRecord* const kHatches[kHatchCount] = {&kHorizontal,       &kVertical, &kForwardDiagonal,
                                                    &kBackwardDiagonal, &kCross,    &kDiagonalCross};

// Bits a pixel takes in the record: the 16-, 24- and 32-bit formats become 24-bit; 0 for formats that
// cannot be realized.
DWORD storedBits(ULONG iFormat) {
  switch (iFormat) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP:
    case BMF_24BPP:
    case BMF_32BPP: return 24;
    default: return 0;
  }
}

// Meaningful only for the three formats that storedBits turns into 24 bits; any other format would
// fall through to 4.
DWORD sourceBytes(ULONG iFormat) { return iFormat == BMF_16BPP ? 2 : iFormat == BMF_24BPP ? 3 : 4; }

// The band device's dither set: a 20-byte record of the model's resolution data.
struct XlDitherSet {
  // The cell for level n starts at pCells + n * cbCell, and its row r lies r * cbRow bytes further
  // on.
  BYTE cyCell;
  BYTE cxCell;
  BYTE cbRow;
  BYTE cbCell;
  const BYTE* pLevelMap;  // 256 entries
  BYTE abUnused[8];
  const BYTE* pCells;
};
// Four single bytes, two pointers and the eight unused bytes make 20 only where pointers take 4
// bytes, so a 64-bit build stops here.
static_assert(sizeof(XlDitherSet) == 20);

LONG roundUp32(LONG v) { return (v + 31) & ~31L; }

}  // namespace

BOOL XlDeviceRealizeBrush(XlDevice*, BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ* pxlo,
                          ULONG iHatch) {
  // Read as signed, an index with its top bit set is negative, which turns away the engine's
  // RB_DITHERCOLOR requests.
  if (LONG(iHatch) < 0 || !pbo) return FALSE;
  bool hatch = iHatch < kHatchCount;
  if (!hatch && (!psoPattern || !psoPattern->pvBits)) return FALSE;
  const XlHatchRecord* pHatch = hatch ? kHatches[iHatch] : nullptr;
  LONG cx = hatch ? pHatch->cx : psoPattern->sizlBitmap.cx;
  LONG cy = hatch ? pHatch->cy : psoPattern->sizlBitmap.cy;
  DWORD bits = hatch ? 1 : storedBits(psoPattern->iBitmapFormat);
  if (!bits || cx <= 0 || cy <= 0 || cx > 0xFFFF || cy > 0xFFFF) return FALSE;
  // Rows are padded to whole DWORDs: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 DWORDs,
  // so 16 bytes.
  DWORD stride = DWORD((ULONGLONG(cx) * bits + 31) / 32 * 4);
  ULONGLONG cbPixels = ULONGLONG(stride) * DWORD(cy);
  // Without a translation table the count is 0, and ibColors then equals cbTotal, the end of the
  // block.
  DWORD cColors = pxlo && (pxlo->flXlate & XO_TABLE) && pxlo->pulXlate ? pxlo->cEntries : 0;
  ULONGLONG cbTotal = sizeof(XlRealizedBrush) + cbPixels + 4ull * cColors;
  if (cbTotal > 0x7FFFFFFF) return FALSE;

  // One block holds the header, then the pixel rows, then the colours. Every refusal comes before
  // or at this allocation, so nothing has to be undone later.
  void* pBlock = BRUSHOBJ_pvAllocRbrush(pbo, ULONG(cbTotal));
  if (!pBlock) return FALSE;
  std::memset(pBlock, 0, size_t(cbTotal));
  XlRealizedBrush* pRecord = static_cast<XlRealizedBrush*>(pBlock);
  BYTE* pPixels = static_cast<BYTE*>(pBlock) + sizeof(XlRealizedBrush);
  pRecord->cbTotal = DWORD(cbTotal);
  pRecord->iHatch = iHatch;
  pRecord->iUniq = hatch ? iHatch : psoPattern->iUniq;
  pRecord->cColors = cColors;
  pRecord->ibColors = DWORD(sizeof(XlRealizedBrush) + cbPixels);
  if (cColors) std::memcpy(static_cast<BYTE*>(pBlock) + pRecord->ibColors, pxlo->pulXlate, 4 * size_t(cColors));
  pRecord->cx = cx;
  pRecord->cy = cy;
  pRecord->lStride = LONG(stride);

  if (hatch) {
    pRecord->iFormat = BMF_1BPP;
    pRecord->fl = BMF_TOPDOWN;
    // Each row's single byte goes at the start of its 4-byte stride; the other three stay zero
    // from the memset.
    for (LONG y = 0; y < cy; ++y) pPixels[size_t(y) * stride] = pHatch->abRows[y];
  } else if (bits < 24) {
    // Rows as they lie in memory, from the start of the surface's bits.
    pRecord->iFormat = psoPattern->iBitmapFormat;
    pRecord->fl = psoPattern->fjBitmap;
    LONG delta = psoPattern->lDelta;
    size_t cbSourceRow = size_t(delta < 0 ? -LONGLONG(delta) : delta);
    // The shorter of the two row lengths, so that neither the source row is overread nor the
    // record's row overrun.
    size_t cbCopy = cbSourceRow < stride ? cbSourceRow : stride;
    const BYTE* pSource = static_cast<const BYTE*>(psoPattern->pvBits);
    for (LONG k = 0; k < cy; ++k) std::memcpy(pPixels + size_t(k) * stride, pSource + size_t(k) * cbSourceRow, cbCopy);
    // A bottom-up surface was copied with its bottom row first, and the negative stride records
    // that.
    if (delta < 0) pRecord->lStride = -LONG(stride);
  } else {
    // Every pixel through the translation as three bytes, rows from the top down.
    pRecord->iFormat = BMF_24BPP;
    // Starting at pvScan0 and stepping by the signed lDelta visits the top row first for either
    // orientation, hence the forced top-down flag.
    pRecord->fl = psoPattern->fjBitmap | BMF_TOPDOWN;
    DWORD cbPixel = sourceBytes(psoPattern->iBitmapFormat);
    for (LONG y = 0; y < cy; ++y) {
      const BYTE* pSource = static_cast<const BYTE*>(psoPattern->pvScan0) + LONGLONG(y) * psoPattern->lDelta;
      BYTE* pOut = pPixels + size_t(y) * stride;
      for (LONG x = 0; x < cx; ++x) {
        ULONG value = 0;
        // Bytes combine lowest first: 0x34 followed by 0x12 in a 16-bit pixel gives 0x1234.
        for (DWORD b = 0; b < cbPixel; ++b) value |= ULONG(pSource[size_t(x) * cbPixel + b]) << (8 * b);
        ULONG rgb = XLATEOBJ_iXlate(pxlo, value);
        pOut[3 * x] = BYTE(rgb);
        pOut[3 * x + 1] = BYTE(rgb >> 8);
        pOut[3 * x + 2] = BYTE(rgb >> 16);
      }
    }
  }
  pbo->pvRbrush = pBlock;
  return TRUE;
}

// Fills pul with a one-bit tile made by repeating the cell chosen for the colour, and returns
// DCR_DRIVER. If the dither set or the buffer is missing, DCR_HALFTONE leaves the colour to the
// engine.
ULONG XlBandDitherColor(XlDevice* pDevice, ULONG, ULONG rgb, ULONG* pul) {
  const XlDitherSet* pSet = reinterpret_cast<const XlDitherSet*>(pDevice->core.pDitherCell);
  if (!pul || !pSet || !pSet->pLevelMap || !pSet->pCells || !pSet->cxCell || !pSet->cyCell) return DCR_HALFTONE;
  // The gray of the colour (tone-mapped), inverted: the level map counts ink.
  const XlEncoder& enc = pDevice->core.encoder;
  BYTE level = pSet->pLevelMap[255 - enc.abTone[XlGrayOf(&enc, rgb)]];
  const BYTE* pCell = pSet->pCells + size_t(level) * pSet->cbCell;
  // Both sides round up to multiples of 32, so an 8 x 8 cell fills a 32 x 32 tile of 128 bytes,
  // which pul must have room for.
  LONG rows = roundUp32(pSet->cyCell), columns = roundUp32(pSet->cxCell);
  size_t cbRow = size_t(columns) / 8;
  BYTE* pTile = reinterpret_cast<BYTE*>(pul);
  std::memset(pTile, 0, cbRow * size_t(rows));
  for (LONG i = 0; i < rows; ++i) {
    const BYTE* pCellRow = pCell + size_t(i % pSet->cyCell) * pSet->cbRow;
    BYTE* pOut = pTile + size_t(i) * cbRow;
    for (LONG j = 0; j < columns; ++j) {
      LONG cj = j % pSet->cxCell;
      // For an 8-wide cell, column 13 wraps to 5 and reads byte 0 shifted right by 2; the output
      // bit is 0x04 of byte 1.
      bool cellBit = (pCellRow[cj / 8] >> (7 - cj % 8)) & 1;
      // The tile has the opposite sense to the cell: a clear cell bit sets the pixel, a set one
      // leaves the zero from the memset.
      if (!cellBit) pOut[j / 8] |= BYTE(0x80 >> (j % 8));
    }
  }
  return DCR_DRIVER;
}
