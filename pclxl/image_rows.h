// The rows of one image as the writer sends them: cut, trimmed and converted, shared by the row coders
// and the JPEG compressor.
#pragma once

#include <pclxl/images.h>

struct XlImageRows {
  const BYTE* pFirst;   // first source row sent
  LONG lDelta;
  ULONG iFormat;        // source format
  LONG cx;              // pixels a row
  LONG cy;              // rows sent
  DWORD cbSource;       // bytes of a source row
  DWORD cbRow;          // bytes of a converted row
  BOOL fGray;           // 24-bit to gray
  BOOL fSwap;           // 24-bit pixels are B, G, R
  const XlEncoder* pEnc;  // gray weights and tone table
  BYTE* pConverted;     // one converted row (24-bit sources)

  // Row i as sent: converted for 24-bit sources, the source row itself otherwise.
  const BYTE* row(LONG i);
};

// The JPEG compressor takes at most this many rows a call.
#define XL_JPEG_MAX_ROWS_FED 8

// Compresses the rows as one JPEG block and writes ReadImage, the data and EndImage; BeginImage was
// written. iComponents is 3 (RGB) or 1 (gray); pGroup holds XL_JPEG_MAX_ROWS_FED converted rows.
// FALSE, with the output-abort flag set, when the library fails.
BOOL XlJpegWriteRows(XlDevice* pDevice, XlImageRows* pRows, INT iComponents, BYTE* pGroup);
