// The encoder's picture of the printer's graphics state, the realized brush record it reads, and the
// device fields the encoder keeps (embedded in the device object as one XlEncoder).
#pragma once

#include <windows.h>

#include <cstddef>

struct XlDevice;

#define XL_BRUSH_HEADER_WORDS 11

// Colour spaces as the cache records them.
#define XL_CS_GRAY 1
#define XL_CS_RGB 2
// Gray palette kinds.
#define XL_GRAY_PALETTE_NONE 0
#define XL_GRAY_PALETTE_TWO 2
// Clip complexities.
#define XL_CLIP_NONE 0
#define XL_CLIP_RECT 1
#define XL_CLIP_COMPLEX 3
#define XL_CLIP_UNKNOWN 0xFF  // the printer's clip is not known: the next drawing sets it

// Bits of XlEncoder::dwCallFlags, cleared by every drawing entry when it returns.
#define XL_CALL_ROP_SET 0x01
#define XL_CALL_TREATMENT_SET 0x10

// The cached printer state; zeroed at StartDoc, saved and restored as a whole around bands.
struct XlGraphicsState {
  BOOL fBrushNull;           // the printer's brush is NullBrush
  BOOL fBrushPattern;        // the printer's brush is a raster pattern
  SHORT sBrushPatternId;
  DWORD dwBrushRgb;          // last solid colour sent in colour mode
  BYTE bBrushGray;           // last GrayLevel sent
  SHORT sBitmapToggle;       // the bitmap slot replaced next
  DWORD adwBitmapSlots[2][XL_BRUSH_HEADER_WORDS];  // headers defined under ids 4 and 5
  SHORT sHatchToggle;        // 0: hatch id 8 next, 1: id 9
  BOOL fPenNull;
  BOOL fPenPattern;
  SHORT sPenPatternId;
  DWORD dwPenRgb;
  BYTE bPenGray;
  WORD wPenWidth;
  BYTE bLineJoin;
  WORD wMiterLimit;
  BYTE bLineCap;
  BOOL fDashActive;
  BYTE bColorSpace;          // XL_CS_*
  BYTE abPalette[2];         // gray: the two-colour palette; RGB: first byte 1 when a palette was sent
  BYTE bGrayPaletteKind;     // XL_GRAY_PALETTE_*
  BYTE bRop3;
  DWORD dwClipUniq;
  BYTE bClipComplexity;      // XL_CLIP_*
  LONG alClipBounds[4];      // left, top, right, bottom
  DWORD cbClipHash;
  DWORD dwClipHash;
  BYTE bClipMode;
  BYTE bFillMode;
  DWORD dwColorTreatment;    // type last sent: 0 none, 1 text, 2 vector, 3 raster
  BOOL fMiterKnown;          // FALSE: the printer's miter limit is not known, the next one is sent
};

// The realized brush: an eleven-word header, then the pixel rows and the colour table.
struct XlRealizedBrush {
  DWORD cbTotal;
  LONG cx;
  LONG cy;
  DWORD iFormat;        // BMF_1BPP 1, BMF_4BPP 2, BMF_8BPP 3, BMF_24BPP 5
  LONG lStride;         // negative: rows stored bottom-up
  DWORD fl;             // bit 0: rows stored top-down
  DWORD cColors;        // colour-table entries (0: none)
  DWORD ibColors;       // offset of the colour table (0x00BBGGRR entries) from the record start
  DWORD iHatch;         // 0-5 hatch styles, larger for a bitmap brush
  DWORD iUniq;          // the pattern surface's unique id (a hatch: its index)
  DWORD dwReserved;
};
static_assert(sizeof(XlRealizedBrush) == 44);
static_assert(sizeof(XlRealizedBrush) == XL_BRUSH_HEADER_WORDS * sizeof(DWORD));

// The device fields the encoder reads and keeps. The device fills the configuration at enable
// (XlEncoderInit) and the resolution and offsets at page start.
struct XlEncoder {
  XlDevice* pDevice;          // whose main stream and output-failure flag take the bytes
  INT xResolution;            // dots per inch, swapped for landscape
  INT yResolution;
  INT iDashResolution;        // the smaller resolution of the current iResolution record (0: asked for)
  INT xPatternScale;          // pattern scale factors of the current iResolution (0: asked for)
  INT yPatternScale;
  BOOL fColour;               // the device takes RGB
  BOOL fMacro;                // iMacroMode is 1: pattern ids move up by 8
  BOOL fUnpaddedRows;         // the model allows unpadded raster rows
  DWORD dwCallFlags;          // XL_CALL_*
  LONG xPageOffset;           // added to absolute positions only
  LONG yPageOffset;
  INT aiGrayWeights[3];       // red, green, blue; sum 256
  BYTE abTone[256];
  WORD wMinPenWidth;          // at least 1
  BOOL fColourTreatment;
  BYTE abTreatment[3];        // ColorTreatment values of types 1, 2, 3
  LONG xCurrent;              // current point without the page offset
  LONG yCurrent;
  BYTE* pScratch;             // point runs: 8 bytes a point, from the pool
  DWORD cbScratch;
  DWORD adwCrcTable[256];     // CRC-32, polynomial 0x04C11DB7, most significant bit first
  XlGraphicsState state;
};
