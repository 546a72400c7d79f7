// Text output of the core: the device's text state (the run being built, its buffers and the printer's
// font and character attributes as last sent), the text entries of the function table and the angle
// functions used for text.
#pragma once

#include <pclxl/device.h>
#include <winddi.h>
#include <winddi_font.h>

#include <cstddef>

struct XlSoftFont;
struct XlDeviceFontEntry;
struct XlFontMetrics;

#define XL_FONT_SELECTION_MAX 64
// The most glyphs one Text operator carries: the arrays' counts are 16-bit.
#define XL_TEXT_RUN_MAX 65535
// The cached CharAngle before anything was sent.
#define XL_ANGLE_NONE (-1)

// The last font selection written (SetFont by name or by PCL selection string).
struct XlFontSelection {
  BOOL fValid;
  BOOL fPclString;                      // PCLSelectFont, else FontName
  BYTE abBytes[XL_FONT_SELECTION_MAX];  // the name or the selection string
  ULONG cb;
  FLOAT eCharSize;                      // pixels
  WORD wSymbolSet;
  LONG lExtra;                          // the pitch or height a PCL string was filled with
  ULONG iFace;
};

// The character attributes last written.
struct XlCharAttributes {
  BOOL fScaleValid;
  FLOAT xScale;
  FLOAT yScale;
  BOOL fShearValid;
  BOOL fShear;
  BOOL fBoldValid;
  FLOAT eBold;
  LONG lAngle;        // tenths of a degree, XL_ANGLE_NONE when unknown
  LONG lWritingMode;  // 0 horizontal, 1 vertical, -1 unknown
};

// The text state of a device (XlTextRun).
struct XlTextState {
  // From the settings the device was enabled with.
  BOOL fTrueTypeAsGraphics;  // DMTT_BITMAP
  BOOL fSubstitute;          // DMTT_DOWNLOAD or DMTT_SUBDEV
  INT iResolution;           // the smaller resolution

  // The call's string and font.
  FLONG flAccel;
  DWORD dwCodePage;
  FLONG flFontType;
  ULONG iFace;
  ULONG iUniq;
  BOOL fDeviceFont;
  const XlDeviceFontEntry* pEntry;
  const XlFontMetrics* pMetrics;
  const char* pszSelectFormat;
  ULONG cchSelectFormat;
  WORD wSymbolSet;           // the symbol set of the pending run
  const IFIMETRICS* pifi;
  LONG lEm;                  // fwdUnitsPerEm

  // The font transform and what comes of it.
  XFORMOBJ* pxo;
  XFORML xform;
  LONG lCharHeight;          // 28.4, negative for a mirroring transform
  LONG lCharWidth;           // 28.4
  LONG lPitch;               // hundredths of a character per inch (device fonts)
  LONG lAngle;               // escapement, tenths of a degree counter-clockwise
  BOOL fVertical;

  // The pending run.
  WORD* pCodes;
  LONG* pSpacing;            // x and y advance of each glyph to the next
  ULONG cCapacity;
  ULONG cCodes;
  POINTL ptStart;
  POINTL ptLast;             // of the last glyph added
  BOOL fCursor;
  BOOL fXZero, fXNonNegative, fXByte;
  BOOL fYZero, fYNonNegative, fYByte;
  BOOL fByteCodes;

  // The soft font of the call.
  XlSoftFont* pSoftFont;
  BOOL fTrueTypeSoftFont;

  // Per call: watermark outline drawing.
  BOOL fOutline;

  XlFontSelection selection;
  XlCharAttributes attributes;
};

// The function-table entries.
BOOL APIENTRY XlTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                        RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
ULONG APIENTRY XlGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);
ULONG APIENTRY XlFontManagement(SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                                PVOID pvOut);

// Angles: tangent of degrees and its inverse by a 46-entry table with linear interpolation, and the
// direction of a device vector in tenths of a degree counter-clockwise on the page (0..3600).
double XlTanDeg(double degrees);
double XlAtanDeg(double value);
LONG XlAngleOfVector(LONG x, LONG y);

// The steps of a string (for the run's own code and tests).
BOOL XlTextRunBegin(XlDevice* pDevice, STROBJ* pstro, FONTOBJ* pfo);
BOOL XlTextRunTransform(XlDevice* pDevice, FONTOBJ* pfo);
BOOL XlTextRunCollect(XlDevice* pDevice, STROBJ* pstro, FONTOBJ* pfo);
BOOL XlTextRunFlush(XlDevice* pDevice, FONTOBJ* pfo);
// Adds one glyph at a position to the pending run (a full run is written first).
BOOL XlTextRunAdd(XlDevice* pDevice, FONTOBJ* pfo, WORD code, LONG x, LONG y);
// SetFont (when the selection changed) and the character attributes of the pending run.
BOOL XlTextRunSetFont(XlDevice* pDevice, FONTOBJ* pfo);
BOOL XlSelectFont(XlDevice* pDevice);
// Forgets the font selection and the character attributes (the printer's are not known).
void XlTextResetCaches(XlTextState* pText);
// Draws the string glyph by glyph (outlines for simulated bold, else mask images).
BOOL XlDrawGlyphs(XlDevice* pDevice, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, BRUSHOBJ* pboFore);
