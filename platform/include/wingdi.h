// GDI: the device mode, colour adjustment, objects, device contexts, coordinates, regions, bitmaps and drawing.
#pragma once

#include <windef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The device mode a printer driver and applications exchange (wide version, 220 bytes).
typedef struct _devicemodeW {
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  // Bytes of the public part as its creator knew it. Driver data starts dmSize bytes from the
  // beginning, not at sizeof(DEVMODEW), because a creator may use a shorter record.
  WORD dmSize;
  // Bytes of private driver data after the public part. A copy must take dmSize + dmDriverExtra:
  // 220 + 100 means 320 bytes.
  WORD dmDriverExtra;
  // Says which members count: a member whose DM_ bit is clear is to be ignored, whatever it holds,
  // so set the bit along with the value.
  DWORD dmFields;
  // Printer and display members share 16 bytes (eight shorts, or a POINTL and two DWORDs). Writing
  // dmPosition.x thus overwrites dmOrientation and dmPaperSize.
  union {
    struct {
      short dmOrientation;
      short dmPaperSize;
      // Length and width are in tenths of a millimetre: A4 is 2970 by 2100. A short ends at 32767,
      // a little under 3.3 metres.
      short dmPaperLength;
      short dmPaperWidth;
      short dmScale;
      short dmCopies;
      short dmDefaultSource;
      // Negative values are the DMRES_ levels; a positive one is a resolution in dots per inch,
      // with dmYResolution then giving the vertical one.
      short dmPrintQuality;
    };
    struct {
      POINTL dmPosition;
      DWORD dmDisplayOrientation;
      DWORD dmDisplayFixedOutput;
    };
  };
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  WCHAR dmFormName[CCHFORMNAME];
  // Falls at offset 166, right after the 64 bytes of form name, and fills up to 168, so the DWORD
  // that follows needs no padding.
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  // One DWORD with two readings: DM_DISPLAYFLAGS or DM_NUP in dmFields tells which one is meant.
  union {
    DWORD dmDisplayFlags;
    DWORD dmNup;
  };
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
} DEVMODEW, *PDEVMODEW, *NPDEVMODEW, *LPDEVMODEW;
typedef DEVMODEW DEVMODE, *PDEVMODE, *NPDEVMODE, *LPDEVMODE;

// Twelve 16-bit members, 24 bytes. The gamma and reference members are unsigned, while the last
// four are signed and run from COLOR_ADJ_MIN to COLOR_ADJ_MAX.
typedef struct tagCOLORADJUSTMENT {
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
} COLORADJUSTMENT, *PCOLORADJUSTMENT, *LPCOLORADJUSTMENT;

#define DM_SPECVERSION 0x0401

// dmFields bits.
#define DM_ORIENTATION 0x00000001L
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_SCALE 0x00000010L
#define DM_POSITION 0x00000020L
#define DM_NUP 0x00000040L
#define DM_DISPLAYORIENTATION 0x00000080L
#define DM_COPIES 0x00000100L
#define DM_DEFAULTSOURCE 0x00000200L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DM_DUPLEX 0x00001000L
#define DM_YRESOLUTION 0x00002000L
#define DM_TTOPTION 0x00004000L
#define DM_COLLATE 0x00008000L
#define DM_FORMNAME 0x00010000L
#define DM_LOGPIXELS 0x00020000L
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L
#define DM_DISPLAYFLAGS 0x00200000L
#define DM_DISPLAYFREQUENCY 0x00400000L
#define DM_ICMMETHOD 0x00800000L
#define DM_ICMINTENT 0x01000000L
#define DM_MEDIATYPE 0x02000000L
#define DM_DITHERTYPE 0x04000000L
#define DM_PANNINGWIDTH 0x08000000L
#define DM_PANNINGHEIGHT 0x10000000L
#define DM_DISPLAYFIXEDOUTPUT 0x20000000L

// Modes of the document-properties calls.
#define DM_UPDATE 1
#define DM_COPY 2
#define DM_PROMPT 4
#define DM_MODIFY 8
// The DM_IN_ and DM_OUT_ names are aliases of the four bits above and combine with |: DM_IN_BUFFER
// | DM_OUT_BUFFER is 8 | 2 = 10.
#define DM_IN_BUFFER DM_MODIFY
#define DM_IN_PROMPT DM_PROMPT
#define DM_OUT_BUFFER DM_COPY
#define DM_OUT_DEFAULT DM_UPDATE

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2

// Uses a name defined on the next line; that works because a macro is expanded where it is used,
// not where it is defined.
#define DMPAPER_FIRST DMPAPER_LETTER
#define DMPAPER_LETTER 1
#define DMPAPER_LETTERSMALL 2
#define DMPAPER_TABLOID 3
#define DMPAPER_LEDGER 4
#define DMPAPER_LEGAL 5
#define DMPAPER_STATEMENT 6
#define DMPAPER_EXECUTIVE 7
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A4SMALL 10
#define DMPAPER_A5 11
#define DMPAPER_B4 12
#define DMPAPER_B5 13
#define DMPAPER_FOLIO 14
#define DMPAPER_QUARTO 15
#define DMPAPER_10X14 16
#define DMPAPER_11X17 17
#define DMPAPER_NOTE 18
#define DMPAPER_ENV_9 19
#define DMPAPER_ENV_10 20
#define DMPAPER_ENV_11 21
#define DMPAPER_ENV_12 22
#define DMPAPER_ENV_14 23
#define DMPAPER_CSHEET 24
#define DMPAPER_DSHEET 25
#define DMPAPER_ESHEET 26
#define DMPAPER_ENV_DL 27
#define DMPAPER_ENV_C5 28
#define DMPAPER_ENV_C3 29
#define DMPAPER_ENV_C4 30
#define DMPAPER_ENV_C6 31
#define DMPAPER_ENV_C65 32
#define DMPAPER_ENV_B4 33
#define DMPAPER_ENV_B5 34
#define DMPAPER_ENV_B6 35
#define DMPAPER_ENV_ITALY 36
#define DMPAPER_ENV_MONARCH 37
#define DMPAPER_ENV_PERSONAL 38
#define DMPAPER_FANFOLD_US 39
#define DMPAPER_FANFOLD_STD_GERMAN 40
#define DMPAPER_FANFOLD_LGL_GERMAN 41
// The number jumps from 41 to 70, so the list is no dense range and a table indexed by paper size
// needs a check for the gap.
#define DMPAPER_A6 70
#define DMPAPER_USER 256

#define DMBIN_FIRST DMBIN_UPPER
#define DMBIN_UPPER 1
// Same value as DMBIN_UPPER, so a switch cannot have a case for both.
#define DMBIN_ONLYONE 1
#define DMBIN_LOWER 2
#define DMBIN_MIDDLE 3
#define DMBIN_MANUAL 4
#define DMBIN_ENVELOPE 5
#define DMBIN_ENVMANUAL 6
#define DMBIN_AUTO 7
#define DMBIN_TRACTOR 8
#define DMBIN_SMALLFMT 9
#define DMBIN_LARGEFMT 10
#define DMBIN_LARGECAPACITY 11
#define DMBIN_CASSETTE 14
#define DMBIN_FORMSOURCE 15
#define DMBIN_LAST DMBIN_FORMSOURCE
#define DMBIN_USER 256

// The resolution levels are negative so that they cannot be confused with a dots-per-inch figure
// in dmPrintQuality.
#define DMRES_DRAFT (-1)
#define DMRES_LOW (-2)
#define DMRES_MEDIUM (-3)
#define DMRES_HIGH (-4)

#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2

#define DMDUP_SIMPLEX 1
#define DMDUP_VERTICAL 2
#define DMDUP_HORIZONTAL 3

#define DMTT_BITMAP 1
#define DMTT_DOWNLOAD 2
#define DMTT_SUBDEV 3
#define DMTT_DOWNLOAD_OUTLINE 4

#define DMCOLLATE_FALSE 0
#define DMCOLLATE_TRUE 1

#define DMICMMETHOD_NONE 1
#define DMICMMETHOD_SYSTEM 2
#define DMICMMETHOD_DRIVER 3
#define DMICMMETHOD_DEVICE 4
#define DMICMMETHOD_USER 256

#define DMICM_SATURATE 1
#define DMICM_CONTRAST 2
#define DMICM_COLORIMETRIC 3
#define DMICM_ABS_COLORIMETRIC 4
#define DMICM_USER 256

#define DMMEDIA_STANDARD 1
#define DMMEDIA_TRANSPARENCY 2
#define DMMEDIA_GLOSSY 3
#define DMMEDIA_USER 256

#define DMDITHER_NONE 1
#define DMDITHER_COARSE 2
#define DMDITHER_FINE 3
#define DMDITHER_LINEART 4
#define DMDITHER_ERRORDIFFUSION 5
#define DMDITHER_GRAYSCALE 10
#define DMDITHER_USER 256


// ---- GDI objects, device contexts and drawing ----

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
// The high byte 2 marks a colour to be matched in the DC's palette. PALETTERGB(255, 128, 0) is
// 0x020080FF, with red in the lowest byte.
#define PALETTERGB(r, g, b) (0x02000000 | RGB(r, g, b))
// The high byte 1 marks a palette index rather than a colour; the WORD cast keeps 16 bits of it,
// so PALETTEINDEX(5) is 0x01000005.
#define PALETTEINDEX(i) ((COLORREF)(0x01000000 | (DWORD)(WORD)(i)))
#define GetRValue(rgb) ((BYTE)(rgb))
// The WORD cast drops blue and the marker byte before the shift: 0x020080FF becomes 0x80FF, then
// 0x80.
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))
// Cannot be mistaken for white, which is 0x00FFFFFF: a plain RGB value has a zero high byte.
#define CLR_INVALID 0xFFFFFFFF
#define GDI_ERROR 0xFFFFFFFFL
// Failure as a handle of all ones, not NULL, so a plain null test does not catch it.
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)

// Object types.
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
// Pens from ExtCreatePen can report this type instead of OBJ_PEN, so code that asks whether an
// object is a pen has to accept both.
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13
#define OBJ_COLORSPACE 14

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
// Numbers go from 8 to 10: 9 names no stock object here, so a loop up to STOCK_LAST must cope with
// a gap.
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19
#define STOCK_LAST 19

// Binary raster operations.
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
// The code less one is a truth table with bit number pen * 2 + destination. Here 13 - 1 = 12,
// binary 1100: the result is 1 exactly where the pen bit is 1. R2_XORPEN gives 6, binary 0110.
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16
#define R2_LAST 16

// Ternary raster operations.
#define SRCCOPY (DWORD)0x00CC0020
// Bits 16 to 23 are a truth table with bit number pattern * 4 + source * 2 + destination: 0xEE is
// source OR destination, as SRCCOPY's 0xCC is source alone. The low word belongs to the code too,
// so use the whole constant.
#define SRCPAINT (DWORD)0x00EE0086
#define SRCAND (DWORD)0x008800C6
#define SRCINVERT (DWORD)0x00660046
#define SRCERASE (DWORD)0x00440328
#define NOTSRCCOPY (DWORD)0x00330008
#define NOTSRCERASE (DWORD)0x001100A6
#define MERGECOPY (DWORD)0x00C000CA
#define MERGEPAINT (DWORD)0x00BB0226
// 0xF0 depends on the pattern alone, so no source is read. A code needs a source when ((rop >> 2)
// ^ rop) & 0x00330000 is not zero: PATCOPY gives 0, SRCCOPY gives 0x00330000.
#define PATCOPY (DWORD)0x00F00021
#define PATPAINT (DWORD)0x00FB0A09
#define PATINVERT (DWORD)0x005A0049
#define DSTINVERT (DWORD)0x00550009
#define BLACKNESS (DWORD)0x00000042
#define WHITENESS (DWORD)0x00FF0062
// This and CAPTUREBLT are flags to be combined with an operation, not operations. They sit in the
// top byte, which MAKEROP4 fills with the background operation.
#define NOMIRRORBITMAP (DWORD)0x80000000
#define CAPTUREBLT (DWORD)0x40000000
// Packs two operations for MaskBlt: fore applies where the mask is 1, back where it is 0.
// MAKEROP4(PATCOPY, SRCCOPY) moves 0xCC to the top byte and gives 0xCCF00021.
#define MAKEROP4(fore, back) (DWORD)((((back) << 8) & 0xFF000000) | (fore))

// Background modes, fill modes, stretch modes.
#define TRANSPARENT 1
#define OPAQUE 2
#define BKMODE_LAST 2
#define ALTERNATE 1
// Fill modes and background modes both use 1 and 2, so the compiler does not notice one passed for
// the other.
#define WINDING 2
#define POLYFILL_LAST 2
#ifndef BLACKONWHITE
// One test guards all four names, so a header that defines BLACKONWHITE earlier has to define the
// other three as well.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#endif
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE
#define MAXSTRETCHBLTMODE 4

// Mapping modes, graphics modes, world-transform modes.
#define MM_TEXT 1
// From here to MM_TWIPS positive y runs upwards, the opposite of MM_TEXT, so drawing down the page
// takes negative y values.
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
// Window and viewport extents can be set in this mode and MM_ANISOTROPIC; the other modes fix
// them. Here GDI may also shrink the viewport extent to keep both axes at the same scale, so set
// the window extent first.
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8
#define MM_MIN MM_TEXT
#define MM_MAX MM_ANISOTROPIC
#define GM_COMPATIBLE 1
// World transforms need this mode: select it before SetWorldTransform, and put the identity back
// before returning to GM_COMPATIBLE.
#define GM_ADVANCED 2
#define GM_LAST 2
#define MWT_IDENTITY 1
// The given matrix goes on the left of the current one, so it acts on points first;
// MWT_RIGHTMULTIPLY makes it act last.
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3

// Regions.
#define ERROR 0
// An empty region is a success with a non-zero code. Testing a region call's result for truth
// detects failure (ERROR is 0), not emptiness.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
// Copies the first source; the second is not used.
#define RGN_COPY 5
#define RGN_MIN RGN_AND
#define RGN_MAX RGN_COPY
#define RDH_RECTANGLES 1

// Pens.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
// Solid, round and cosmetic are all 0, so no bit test finds them: mask the field and compare.
// PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_DASH is 0x10201, and with PS_ENDCAP_MASK it gives 0x200.
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

// Brushes.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_INDEXED 4
#define BS_DIBPATTERN 5
// The pattern is given by pointer, while BS_DIBPATTERN expects a global memory handle; both travel
// in LOGBRUSH.lbHatch.
#define BS_DIBPATTERNPT 6
#define BS_PATTERN8X8 7
#define BS_DIBPATTERN8X8 8
#define BS_MONOPATTERN 9
#ifndef HS_HORIZONTAL
// The test on this one name covers all six, so an earlier header must define the whole set or none
// of it.
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5
#endif

// DIBs.
#define DIB_RGB_COLORS 0
// The colour table then holds 16-bit indexes into the DC's palette instead of RGBQUADs: 256
// entries take 512 bytes, not 1024.
#define DIB_PAL_COLORS 1
#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
// Three DWORD masks for red, green and blue follow a 40-byte header, moving what comes after them
// by 12 bytes.
#define BI_BITFIELDS 3L
#define BI_JPEG 4L
#define BI_PNG 5L
#define CBM_INIT 0x04L

// GetDeviceCaps indices and answers.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
// HORZRES and VERTRES count pixels, while HORZSIZE and VERTSIZE are millimetres.
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
// For printers, this is the whole sheet in device units, including the margins that cannot be
// printed. HORZRES is the printable part, and PHYSICALOFFSETX is the distance from the sheet's
// edge to it.
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define BLTALIGNMENT 119
#define SHADEBLENDCAPS 120
#define COLORMGMTCAPS 121
#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_RASCAMERA 3
#define DT_CHARSTREAM 4
#define DT_METAFILE 5
#define DT_DISPFILE 6
#define CC_NONE 0
#define CC_CIRCLES 1
#define CC_PIE 2
#define CC_CHORD 4
#define CC_ELLIPSES 8
#define CC_WIDE 16
#define CC_STYLED 32
#define CC_WIDESTYLED 64
#define CC_INTERIORS 128
#define CC_ROUNDRECT 256
#define LC_NONE 0
#define LC_POLYLINE 2
#define LC_MARKER 4
#define LC_POLYMARKER 8
#define LC_WIDE 16
#define LC_STYLED 32
#define LC_WIDESTYLED 64
#define LC_INTERIORS 128
#define PC_NONE 0
#define PC_POLYGON 1
#define PC_RECTANGLE 2
#define PC_WINDPOLYGON 4
// Same bit as PC_WINDPOLYGON, so the two capabilities cannot be told apart.
#define PC_TRAPEZOID 4
#define PC_SCANLINE 8
#define PC_WIDE 16
#define PC_STYLED 32
#define PC_WIDESTYLED 64
#define PC_INTERIORS 128
#define PC_POLYPOLYGON 256
#define PC_PATHS 512
#define CP_NONE 0
#define CP_RECTANGLE 1
#define CP_REGION 2
#define RC_BITBLT 1
#define RC_BANDING 2
#define RC_SCALING 4
#define RC_BITMAP64 8
#define RC_GDI20_OUTPUT 0x0010
#define RC_GDI20_STATE 0x0020
#define RC_SAVEBITMAP 0x0040
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_BIGFONT 0x0400
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000
#define RC_OP_DX_OUTPUT 0x4000
#define RC_DEVBITS 0x8000
#define SB_NONE 0x00000000
#define SB_CONST_ALPHA 0x00000001
#define SB_PIXEL_ALPHA 0x00000002
#define SB_PREMULT_ALPHA 0x00000004
#define SB_GRAD_RECT 0x00000010
#define SB_GRAD_TRI 0x00000020

// Text alignment.
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// Contains the TA_RIGHT bit (6 = 4 + 2), so align & TA_RIGHT is also true for centred text. Mask
// with TA_CENTER and compare for equality.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
// Contains the TA_BOTTOM bit (24 = 16 + 8), so the vertical setting also has to be masked and
// compared as a whole.
#define TA_BASELINE 24
#define TA_RTLREADING 256
// The sum equals an OR because the four values share no bits: 24 + 6 + 1 + 256 = 287, or 0x11F.
#define TA_MASK (TA_BASELINE + TA_CENTER + TA_UPDATECP + TA_RTLREADING)

// Arc direction, path point types, ICM modes, colour adjustment.
#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2
#define PT_CLOSEFIGURE 0x01
#define PT_LINETO 0x02
#define PT_BEZIERTO 0x04
// Equals PT_LINETO | PT_BEZIERTO, so point types are compared, not bit-tested. Take PT_CLOSEFIGURE
// off first: 0x03 is a line that also closes its figure.
#define PT_MOVETO 0x06
#define ICM_OFF 1
#define ICM_ON 2
#define ICM_QUERY 3
#define ICM_DONE_OUTSIDEDC 4
#ifndef CA_NEGATIVE
#define CA_NEGATIVE 0x0001
#define CA_LOG_FILTER 0x0002
#endif
#define ILLUMINANT_DEVICE_DEFAULT 0
#define ILLUMINANT_A 1
#define ILLUMINANT_B 2
#define ILLUMINANT_C 3
#define ILLUMINANT_D50 4
#define ILLUMINANT_D55 5
#define ILLUMINANT_D65 6
#define ILLUMINANT_D75 7
#define ILLUMINANT_F2 8
#define ILLUMINANT_MAX_INDEX ILLUMINANT_F2
#define RGB_GAMMA_MIN (WORD)02500
// Gamma is in units of 1/10000, so 65000 means 6.5 and still fits a WORD.
#define RGB_GAMMA_MAX (WORD)65000
#define REFERENCE_WHITE_MIN (WORD)6000
#define REFERENCE_WHITE_MAX (WORD)10000
#define REFERENCE_BLACK_MIN (WORD)0
#define REFERENCE_BLACK_MAX (WORD)4000
#define COLOR_ADJ_MIN (SHORT)-100
#define COLOR_ADJ_MAX (SHORT)100
#define DCX_FLAG_NONE 0

// Palette entries.
#define PC_RESERVED 0x01
// The entry is then not a colour: its low word is an index into the hardware palette. The PC_
// prefix is shared with the polygon capabilities above, whose values overlap with these.
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

// Gradients and blends (msimg32).
#define GRADIENT_FILL_RECT_H 0x00000000
#define GRADIENT_FILL_RECT_V 0x00000001
#define GRADIENT_FILL_TRIANGLE 0x00000002
#define GRADIENT_FILL_OP_FLAG 0x000000FF
#define AC_SRC_OVER 0x00
// Asks for per-pixel alpha: the source must be 32 bits a pixel with its colour channels already
// multiplied by alpha.
#define AC_SRC_ALPHA 0x01

// y' = x * eM12 + y * eM22 + eDy. For a scale of 2 and an eDy of 5, y = 10 gives 25. The layout
// equals XFORML's in winddi_geometry.h.
typedef struct tagXFORM {
  FLOAT eM11;
  FLOAT eM12;
  FLOAT eM21;
  FLOAT eM22;
  FLOAT eDx;
  FLOAT eDy;
} XFORM, *PXFORM, *LPXFORM;

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  // Bytes from one row to the next, padding included. CreateBitmap takes rows aligned to 2 bytes,
  // DIBs to 4: 10 pixels of 24 bits are 30 bytes a row in the first case and 32 in the second.
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  // GetObjectW leaves this NULL unless the bitmap is a DIB section; the pixels of other bitmaps
  // are copied out with GetDIBits or GetBitmapBits.
  LPVOID bmBits;
} BITMAP, *PBITMAP, *NPBITMAP, *LPBITMAP;

// Blue comes first, the reverse of a COLORREF. Pure red read as a DWORD is 0x00FF0000 here but
// 0x000000FF from RGB, so convert member by member rather than by cast.
typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;

typedef struct tagRGBTRIPLE {
  BYTE rgbtBlue;
  BYTE rgbtGreen;
  BYTE rgbtRed;
} RGBTRIPLE, *PRGBTRIPLE, *LPRGBTRIPLE;

// The size, 12, tells this older header from the later ones. Width and height are unsigned, so a
// top-down image cannot be expressed, and its colour table uses 3-byte RGBTRIPLEs.
typedef struct tagBITMAPCOREHEADER {
  DWORD bcSize;
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
} BITMAPCOREHEADER, *LPBITMAPCOREHEADER, *PBITMAPCOREHEADER;

typedef struct tagBITMAPINFOHEADER {
  // Identifies the header version (40, 108 or 124) and is the distance to what follows, so find
  // the colour table through it and not through sizeof.
  DWORD biSize;
  LONG biWidth;
  // Positive means the first row in memory is the bottom one; negative means top-down. Take the
  // absolute value for the row count.
  LONG biHeight;
  WORD biPlanes;
  // A row takes ((biWidth * biBitCount + 31) / 32) * 4 bytes: 10 pixels of 24 bits give 271 / 32 =
  // 8, so 32 bytes.
  WORD biBitCount;
  DWORD biCompression;
  // May be 0 for BI_RGB, where the size follows from stride and height; compressed images need the
  // real figure.
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  // 0 stands for the full table of the depth when biBitCount is 8 or less: 256 entries at 8 bits.
  // Resolve that before computing the table's size.
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER, *PBITMAPINFOHEADER;

// Fixed point with 30 fraction bits: 1.0 is 0x40000000 and 0.5 is 0x20000000.
typedef LONG FXPT2DOT30;
typedef struct tagCIEXYZ {
  FXPT2DOT30 ciexyzX;
  FXPT2DOT30 ciexyzY;
  FXPT2DOT30 ciexyzZ;
} CIEXYZ, *LPCIEXYZ;
typedef struct tagCIEXYZTRIPLE {
  CIEXYZ ciexyzRed;
  CIEXYZ ciexyzGreen;
  CIEXYZ ciexyzBlue;
} CIEXYZTRIPLE, *LPCIEXYZTRIPLE;

// The first 40 bytes are laid out as in BITMAPINFOHEADER, so code that knows that header can read
// them. The channel masks are part of this header instead of following it.
typedef struct {
  DWORD bV4Size;
  LONG bV4Width;
  LONG bV4Height;
  WORD bV4Planes;
  WORD bV4BitCount;
  DWORD bV4V4Compression;
  DWORD bV4SizeImage;
  LONG bV4XPelsPerMeter;
  LONG bV4YPelsPerMeter;
  DWORD bV4ClrUsed;
  DWORD bV4ClrImportant;
  DWORD bV4RedMask;
  DWORD bV4GreenMask;
  DWORD bV4BlueMask;
  DWORD bV4AlphaMask;
  DWORD bV4CSType;
  CIEXYZTRIPLE bV4Endpoints;
  DWORD bV4GammaRed;
  DWORD bV4GammaGreen;
  DWORD bV4GammaBlue;
} BITMAPV4HEADER, *LPBITMAPV4HEADER, *PBITMAPV4HEADER;

// Extends the V4 layout by four DWORDs, 108 + 16 = 124 bytes, and leaves the earlier offsets
// unchanged.
typedef struct {
  DWORD bV5Size;
  LONG bV5Width;
  LONG bV5Height;
  WORD bV5Planes;
  WORD bV5BitCount;
  DWORD bV5Compression;
  DWORD bV5SizeImage;
  LONG bV5XPelsPerMeter;
  LONG bV5YPelsPerMeter;
  DWORD bV5ClrUsed;
  DWORD bV5ClrImportant;
  DWORD bV5RedMask;
  DWORD bV5GreenMask;
  DWORD bV5BlueMask;
  DWORD bV5AlphaMask;
  DWORD bV5CSType;
  CIEXYZTRIPLE bV5Endpoints;
  DWORD bV5GammaRed;
  DWORD bV5GammaGreen;
  DWORD bV5GammaBlue;
  DWORD bV5Intent;
  // An offset in bytes from the start of this header, not a pointer and not an offset in the file.
  DWORD bV5ProfileData;
  DWORD bV5ProfileSize;
  DWORD bV5Reserved;
} BITMAPV5HEADER, *LPBITMAPV5HEADER, *PBITMAPV5HEADER;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // One element stands for the whole table. A 256-colour image needs 40 + 256 * 4 = 1064 bytes,
  // far more than sizeof(BITMAPINFO), so allocate by count.
  RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO, *PBITMAPINFO;

typedef struct tagBITMAPCOREINFO {
  BITMAPCOREHEADER bmciHeader;
  RGBTRIPLE bmciColors[1];
} BITMAPCOREINFO, *LPBITMAPCOREINFO, *PBITMAPCOREINFO;

#pragma pack(push, 2)
// Packing to 2 bytes keeps bfSize at offset 2 and the record at 14 bytes, as in the file. Natural
// alignment would put bfSize at 4 and make it 16.
typedef struct tagBITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  // Distance from the start of the file to the pixels: 14 + 40 + 1024 = 1078 for an uncompressed
  // 256-colour file with a full table and no gap.
  DWORD bfOffBits;
} BITMAPFILEHEADER, *LPBITMAPFILEHEADER, *PBITMAPFILEHEADER;
#pragma pack(pop)

// GetObjectW fills this when given all 84 bytes for a DIB section. Because dsBm is first, a caller
// passing sizeof(BITMAP) gets that part alone.
typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION, *LPDIBSECTION, *PDIBSECTION;

typedef struct tagLOGPEN {
  UINT lopnStyle;
  // The width is in x; y is not used.
  POINT lopnWidth;
  COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *NPLOGPEN, *LPLOGPEN;

typedef struct tagEXTLOGPEN {
  DWORD elpPenStyle;
  DWORD elpWidth;
  UINT elpBrushStyle;
  COLORREF elpColor;
  ULONG_PTR elpHatch;
  // Number of DWORDs in elpStyleEntry, 0 unless the pen is PS_USERSTYLE. The record is 24 + 4 * n
  // bytes, so 4 entries make 40.
  DWORD elpNumEntries;
  DWORD elpStyleEntry[1];
} EXTLOGPEN, *PEXTLOGPEN, *NPEXTLOGPEN, *LPEXTLOGPEN;

typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  // Read according to lbStyle: an HS_ value for BS_HATCHED, a bitmap handle for BS_PATTERN, a
  // packed DIB for the DIB styles, and ignored for BS_SOLID.
  ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *NPLOGBRUSH, *LPLOGBRUSH;
typedef LOGBRUSH PATTERN, *PPATTERN, *LPPATTERN;

typedef struct tagPALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;

// Ends in an open array: a palette of 256 entries is 4 + 256 * 4 = 1028 bytes, with palNumEntries
// saying how many are there.
typedef struct tagLOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *PLOGPALETTE, *NPLOGPALETTE, *LPLOGPALETTE;

typedef struct _RGNDATAHEADER {
  DWORD dwSize;
  DWORD iType;
  DWORD nCount;
  DWORD nRgnSize;
  RECT rcBound;
} RGNDATAHEADER, *PRGNDATAHEADER;

// Buffer holds nCount RECTs of 16 bytes after the 32-byte header, so 3 rectangles take 32 + 48 =
// 80 bytes. It is a char array and needs a cast to RECT.
typedef struct _RGNDATA {
  RGNDATAHEADER rdh;
  char Buffer[1];
} RGNDATA, *PRGNDATA, *NPRGNDATA, *LPRGNDATA;

#ifndef QV_LOGFONTW_DEFINED
#define QV_LOGFONTW_DEFINED
#define LF_FACESIZE 32
typedef struct tagLOGFONTW {
  // Negative asks for an em height, positive for a cell height that includes internal leading. At
  // 96 dpi, 10 points are 10 * 96 / 72, about 13, so -13.
  LONG lfHeight;
  LONG lfWidth;
  // In tenths of a degree, counterclockwise: 900 is text running upwards.
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  // Room for 31 characters and the NUL.
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
#endif

// An 8-bit channel goes in the high byte: 128 becomes 0x8000.
typedef USHORT COLOR16;
typedef struct _TRIVERTEX {
  LONG x;
  LONG y;
  COLOR16 Red;
  COLOR16 Green;
  COLOR16 Blue;
  COLOR16 Alpha;
} TRIVERTEX, *PTRIVERTEX, *LPTRIVERTEX;
// Three indexes into the vertex array passed to GradientFill, not coordinates, so triangles can
// share vertices.
typedef struct _GRADIENT_TRIANGLE {
  ULONG Vertex1;
  ULONG Vertex2;
  ULONG Vertex3;
} GRADIENT_TRIANGLE, *PGRADIENT_TRIANGLE, *LPGRADIENT_TRIANGLE;
typedef struct _GRADIENT_RECT {
  ULONG UpperLeft;
  ULONG LowerRight;
} GRADIENT_RECT, *PGRADIENT_RECT, *LPGRADIENT_RECT;
typedef struct _BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  // Scales the whole source on top of any per-pixel alpha; 255 leaves the per-pixel values alone
  // in charge.
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;

// Objects.
HGDIOBJ WINAPI GetStockObject(int i);
// With a NULL pv the result is the byte count needed, which matters for objects of variable length
// such as extended pens.
int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv);
DWORD WINAPI GetObjectType(HGDIOBJ h);
HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
// Returns the object it replaces; keep that and select it back before deleting the new one. For a
// region the result is a complexity code such as SIMPLEREGION, not a handle.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
BOOL WINAPI DeleteObject(HGDIOBJ ho);
BOOL WINAPI UnrealizeObject(HGDIOBJ h);
// GDI may queue drawing calls, so flush before touching a DIB section's pixels directly.
BOOL WINAPI GdiFlush(void);

// Device contexts.
HDC WINAPI CreateCompatibleDC(HDC hdc);
HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
HDC WINAPI CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
BOOL WINAPI DeleteDC(HDC hdc);
int WINAPI SaveDC(HDC hdc);
// A positive number is a level returned by SaveDC, a negative one counts back, so -1 is the latest
// save. Saves made after the restored level are discarded too.
BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC);
int WINAPI GetDeviceCaps(HDC hdc, int index);
BOOL WINAPI CancelDC(HDC hdc);

// Attributes.
int WINAPI SetROP2(HDC hdc, int rop2);
int WINAPI GetROP2(HDC hdc);
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
COLORREF WINAPI GetBkColor(HDC hdc);
int WINAPI SetBkMode(HDC hdc, int mode);
int WINAPI GetBkMode(HDC hdc);
COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
COLORREF WINAPI GetTextColor(HDC hdc);
COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color);
COLORREF WINAPI GetDCBrushColor(HDC hdc);
COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color);
COLORREF WINAPI GetDCPenColor(HDC hdc);
int WINAPI SetPolyFillMode(HDC hdc, int mode);
int WINAPI GetPolyFillMode(HDC hdc);
// After choosing HALFTONE, call SetBrushOrgEx, or the brush pattern may be misaligned.
int WINAPI SetStretchBltMode(HDC hdc, int mode);
int WINAPI GetStretchBltMode(HDC hdc);
BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT lppt);
BOOL WINAPI SetMiterLimit(HDC hdc, FLOAT limit, PFLOAT old);
BOOL WINAPI GetMiterLimit(HDC hdc, PFLOAT plimit);
UINT WINAPI SetTextAlign(HDC hdc, UINT align);
UINT WINAPI GetTextAlign(HDC hdc);
int WINAPI SetTextCharacterExtra(HDC hdc, int extra);
int WINAPI GetTextCharacterExtra(HDC hdc);
BOOL WINAPI SetTextJustification(HDC hdc, int extra, int count);
int WINAPI SetArcDirection(HDC hdc, int dir);
int WINAPI GetArcDirection(HDC hdc);
BOOL WINAPI SetColorAdjustment(HDC hdc, const COLORADJUSTMENT* pca);
BOOL WINAPI GetColorAdjustment(HDC hdc, LPCOLORADJUSTMENT pca);
int WINAPI SetICMMode(HDC hdc, int mode);
DWORD WINAPI SetMapperFlags(HDC hdc, DWORD flags);
BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt);
BOOL WINAPI GetDCOrgEx(HDC hdc, LPPOINT lppt);

// Coordinates.
int WINAPI SetMapMode(HDC hdc, int mode);
int WINAPI GetMapMode(HDC hdc);
int WINAPI SetGraphicsMode(HDC hdc, int mode);
int WINAPI GetGraphicsMode(HDC hdc);
BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppt);
BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE lpsize);
BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppt);
BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE lpsize);
BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
// Multiplies before dividing, each axis by its own fraction: an x extent of 100 with xn = 3 and xd
// = 2 becomes 150.
BOOL WINAPI ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz);
BOOL WINAPI ScaleViewportExtEx(HDC hdc, int xn, int dx, int yn, int yd, LPSIZE lpsz);
BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* lpxf);
BOOL WINAPI GetWorldTransform(HDC hdc, LPXFORM lpxf);
BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode);
// The result applies lpxf1 first and then lpxf2; swapping them changes the outcome, as scaling and
// then moving differs from moving and then scaling.
BOOL WINAPI CombineTransform(LPXFORM lpxfOut, const XFORM* lpxf1, const XFORM* lpxf2);
// Converts c points in place. A RECT can be passed as 2 points, though a rotation or flip can
// leave its corners out of order.
BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c);
BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c);

// Regions.
HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2);
HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect);
HRGN WINAPI CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode);
HRGN WINAPI CreatePolyPolygonRgn(const POINT* pptl, const INT* pc, int cPoly, int iMode);
HRGN WINAPI ExtCreateRegion(const XFORM* lpx, DWORD nCount, const RGNDATA* lpData);
BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom);
// hrgnDst must already be a valid region, since its contents are replaced and no region is
// created. It may be one of the sources.
int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
BOOL WINAPI EqualRgn(HRGN hrgn1, HRGN hrgn2);
int WINAPI OffsetRgn(HRGN hrgn, int x, int y);
int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc);
BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y);
BOOL WINAPI RectInRegion(HRGN hrgn, const RECT* lprect);
// Call with a NULL buffer for the size, then again with that many bytes, because the rectangle
// count is not known beforehand.
DWORD WINAPI GetRegionData(HRGN hrgn, DWORD nCount, LPRGNDATA lpRgnData);
BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn);
BOOL WINAPI InvertRgn(HDC hdc, HRGN hrgn);
BOOL WINAPI FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h);

// Clipping.
int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn);
// Works on a copy, so the caller still owns hrgn and must delete it. The region is in device
// units, unlike the logical coordinates of IntersectClipRect.
int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode);
int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int WINAPI OffsetClipRgn(HDC hdc, int x, int y);
int WINAPI GetClipBox(HDC hdc, LPRECT lprect);
// Answers 1 when a clip region was copied into hrgn, 0 when the DC has none and -1 on failure, so
// a plain truth test mistakes failure for success.
int WINAPI GetClipRgn(HDC hdc, HRGN hrgn);
BOOL WINAPI PtVisible(HDC hdc, int x, int y);
BOOL WINAPI RectVisible(HDC hdc, const RECT* lprect);
BOOL WINAPI SelectClipPath(HDC hdc, int mode);

// Pens and brushes.
HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen);
HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle, const DWORD* pstyle);
HBRUSH WINAPI CreateSolidBrush(COLORREF color);
HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color);
HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm);
HBRUSH WINAPI CreateDIBPatternBrushPt(const VOID* lpPackedDIB, UINT iUsage);
HBRUSH WINAPI CreateDIBPatternBrush(HGLOBAL h, UINT iUsage);
HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush);

// Bitmaps and DIBs.
HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const VOID* lpBits);
HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* pbm);
// Takes its format from the DC. A fresh memory DC holds a 1 by 1 monochrome bitmap, so passing
// that one yields a monochrome bitmap; pass the screen or source DC instead.
HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// The pixels at *ppvBits live as long as the bitmap when hSection is NULL: DeleteObject releases
// them, and the caller must not free them.
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, VOID** ppvBits, HANDLE hSection,
                                DWORD offset);
HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const VOID* pjBits,
                              const BITMAPINFO* pbmi, UINT iUsage);
LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits);
LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const VOID* pvBits);
// With a NULL lpvBits it fills in the header instead of copying rows. The bitmap must not be
// selected into a DC during the call.
int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT usage);
int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const VOID* lpBits, const BITMAPINFO* lpbmi,
                     UINT ColorUse);
int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                         int SrcWidth, int SrcHeight, const VOID* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                         DWORD rop);
int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                             UINT cLines, const VOID* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse);
UINT WINAPI GetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, RGBQUAD* prgbq);
UINT WINAPI SetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, const RGBQUAD* prgbq);

// Palettes.
HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal);
HPALETTE WINAPI CreateHalftonePalette(HDC hdc);
// Selecting alone does not map the colours; RealizePalette has to follow before drawing with it.
HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
UINT WINAPI RealizePalette(HDC hdc);
UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);
UINT WINAPI SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, const PALETTEENTRY* pPalEntries);
UINT WINAPI GetNearestPaletteIndex(HPALETTE h, COLORREF color);
COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color);
UINT WINAPI GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);

// Paths.
BOOL WINAPI BeginPath(HDC hdc);
// Closes the bracket opened by BeginPath; the path can be stroked, filled or turned into a region
// after this call, not before.
BOOL WINAPI EndPath(HDC hdc);
BOOL WINAPI AbortPath(HDC hdc);
BOOL WINAPI CloseFigure(HDC hdc);
BOOL WINAPI StrokePath(HDC hdc);
BOOL WINAPI FillPath(HDC hdc);
BOOL WINAPI StrokeAndFillPath(HDC hdc);
BOOL WINAPI FlattenPath(HDC hdc);
BOOL WINAPI WidenPath(HDC hdc);
// Uses up the path, as filling and stroking do, and gives a region in device coordinates that the
// caller must delete.
HRGN WINAPI PathToRegion(HDC hdc);
// With cpt 0 it returns the number of points, for sizing apt and aj; the two arrays run in
// parallel, one PT_ byte for each point.
int WINAPI GetPath(HDC hdc, LPPOINT apt, LPBYTE aj, int cpt);

// Lines, curves and shapes.
BOOL WINAPI LineTo(HDC hdc, int x, int y);
BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt);
BOOL WINAPI PolylineTo(HDC hdc, const POINT* apt, DWORD cpt);
BOOL WINAPI PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz);
BOOL WINAPI PolyBezier(HDC hdc, const POINT* apt, DWORD cpt);
// Starts at the current position, so it takes 3 points a curve: 6 for two. PolyBezier needs the
// start point as well, 7 for two.
BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt);
BOOL WINAPI PolyDraw(HDC hdc, const POINT* apt, const BYTE* aj, int cpt);
BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt);
BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz);
BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);

// Blits and pixels.
BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop);
BOOL WINAPI MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
                    HBITMAP hbmMask, int xMask, int yMask, DWORD rop);
// lpPoint holds three corners, upper left A, upper right B and lower left C; the fourth is B + C -
// A.
BOOL WINAPI PlgBlt(HDC hdcDest, const POINT* lpPoint, HDC hdcSrc, int xSrc, int ySrc, int width, int height,
                   HBITMAP hbmMask, int xMask, int yMask);
COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color);
// A point outside the clip region gives CLR_INVALID, which has to be tested before taking the
// value apart into channels.
COLORREF WINAPI GetPixel(HDC hdc, int x, int y);

// msimg32.
BOOL WINAPI GradientFill(HDC hdc, PTRIVERTEX pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh, ULONG ulMode);
BOOL WINAPI AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                       int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn);
BOOL WINAPI TransparentBlt(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                           int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, UINT crTransparent);

// Test hooks. Live GDI objects of one OBJ_* type (0: every type, stock objects left out).
UINT WINAPI QvGdiLiveObjects(DWORD type);
// Writes the bitmap selected into a DC as a PNG file at a host path (UTF-8).
BOOL WINAPI QvSaveDcPng(HDC hdc, const char* pszHostPath);
// The DC's call log: every drawing and state call with its logical arguments, one line each, while
// enabled. QvGdiDcLog copies the text (NUL-ended) and answers its length without the NUL.
BOOL WINAPI QvGdiEnableDcLog(HDC hdc, BOOL enable);
// The answer leaves out the NUL, so holding a log of 120 characters takes a buffer of 121.
UINT WINAPI QvGdiDcLog(HDC hdc, LPSTR buffer, UINT cch);

#ifdef __cplusplus
}

// These checks hold the records to the binary layout that drivers and files expect; inserting or
// resizing a member stops a C++ build here instead of shifting data at run time.
static_assert(sizeof(DEVMODEW) == 220, "DEVMODEW is 220 bytes");
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64 && offsetof(DEVMODEW, dmFields) == 72, "DEVMODEW header");
static_assert(offsetof(DEVMODEW, dmOrientation) == 76 && offsetof(DEVMODEW, dmPrintQuality) == 90, "DEVMODEW print fields");
static_assert(offsetof(DEVMODEW, dmColor) == 92 && offsetof(DEVMODEW, dmCollate) == 100, "DEVMODEW colour to collate");
static_assert(offsetof(DEVMODEW, dmFormName) == 102 && offsetof(DEVMODEW, dmLogPixels) == 166, "DEVMODEW form name");
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168 && offsetof(DEVMODEW, dmPelsHeight) == 176, "DEVMODEW display");
static_assert(offsetof(DEVMODEW, dmDisplayFlags) == 180 && offsetof(DEVMODEW, dmDisplayFrequency) == 184,
              "DEVMODEW display flags and frequency");
static_assert(offsetof(DEVMODEW, dmICMMethod) == 188 && offsetof(DEVMODEW, dmDitherType) == 200, "DEVMODEW ICM");
static_assert(offsetof(DEVMODEW, dmPanningHeight) == 216, "DEVMODEW panning");
static_assert(sizeof(COLORADJUSTMENT) == 24 && offsetof(COLORADJUSTMENT, caContrast) == 16, "COLORADJUSTMENT");
static_assert(sizeof(XFORM) == 24 && sizeof(BITMAP) == 24 && sizeof(RGBQUAD) == 4, "GDI records");
static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPCOREHEADER) == 12, "bitmap headers");
static_assert(sizeof(BITMAPV4HEADER) == 108 && sizeof(BITMAPV5HEADER) == 124, "bitmap headers, versions 4 and 5");
static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(DIBSECTION) == 84, "bitmap files and DIB sections");
// The 28 bytes of EXTLOGPEN include its one declared style entry; the fixed part is 24.
static_assert(sizeof(LOGPEN) == 16 && sizeof(EXTLOGPEN) == 28 && sizeof(LOGBRUSH) == 12, "pens and brushes");
static_assert(sizeof(RGNDATAHEADER) == 32 && sizeof(PALETTEENTRY) == 4, "regions and palettes");
static_assert(sizeof(TRIVERTEX) == 16 && sizeof(GRADIENT_TRIANGLE) == 12 && sizeof(BLENDFUNCTION) == 4, "msimg32");
#endif

// Fonts and text, and character sets.
#include <wingdi_charset.h>
#include <wingdi_text.h>
#include <wingdi_print.h>
