// GDI's fonts and text: the records, constants and calls of font creation, metrics, enumeration,
// glyph outlines, text output and font resources.
#pragma once

#include <wingdi.h>
#include <wingdi_charset.h>

#ifndef QV_PANOSE_DEFINED
#define QV_PANOSE_DEFINED
// Ten single bytes need no alignment, so the record can start at an odd offset, as it does at 65
// inside OUTLINETEXTMETRICW.
typedef struct tagPANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
} PANOSE, *LPPANOSE;
#endif

#ifndef QV_TEXTMETRICW_DEFINED
#define QV_TEXTMETRICW_DEFINED
// Eleven LONGs, four WCHARs and five BYTEs fill 57 bytes, and three bytes of tail padding bring
// the record to 60.
typedef struct tagTEXTMETRICW {
  // Height is ascent plus descent. Internal leading is already inside that sum, while external
  // leading is extra space to add between rows.
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;
#endif

#ifndef QV_ENUMLOGFONTW_DEFINED
#define QV_ENUMLOGFONTW_DEFINED
// The guard covers the whole block, so a header that defines QV_ENUMLOGFONTW_DEFINED first must
// also supply the font type and NTM constants below.
#define LF_FULLFACESIZE 64
// The fields up to tmCharSet repeat TEXTMETRICW in the same order, so a pointer to this record can
// be read as one to TEXTMETRICW. ntmFlags starts at offset 60, after the padding; keep both lists
// in step.
typedef struct tagNEWTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
} NEWTEXTMETRICW, *PNEWTEXTMETRICW, *LPNEWTEXTMETRICW;
typedef struct tagNEWTEXTMETRICEXW {
  NEWTEXTMETRICW ntmTm;
  FONTSIGNATURE ntmFontSig;
} NEWTEXTMETRICEXW;
typedef struct tagENUMLOGFONTW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
} ENUMLOGFONTW, *LPENUMLOGFONTW;
// elfLogFont must stay first: the enumeration callback is handed a LOGFONTW pointer, which it
// casts to this type to reach the names behind it.
typedef struct tagENUMLOGFONTEXW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
  WCHAR elfScript[LF_FACESIZE];
} ENUMLOGFONTEXW, *LPENUMLOGFONTEXW;
// A nonzero result continues the enumeration and zero stops it. The DWORD carries the font type
// bits; only with TRUETYPE_FONTTYPE set should the metrics be read as the larger NEWTEXTMETRIC
// records.
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM);
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004
#define NTM_ITALIC 0x00000001
#define NTM_BOLD 0x00000020
#define NTM_REGULAR 0x00000040
#endif

// Font weights and output qualities of LOGFONT.
#ifndef FW_DONTCARE
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900
#endif
#ifndef DEFAULT_QUALITY
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#endif

#ifndef QV_GLYPHMETRICS_DEFINED
#define QV_GLYPHMETRICS_DEFINED
typedef struct _GLYPHMETRICS {
  UINT gmBlackBoxX;
  UINT gmBlackBoxY;
  POINT gmptGlyphOrigin;
  short gmCellIncX;
  short gmCellIncY;
} GLYPHMETRICS, *LPGLYPHMETRICS;
// The number is value + fract / 65536, with fract always added upwards. So 1.5 is value 1, fract
// 0x8000, and -1.5 is value -2, fract 0x8000.
typedef struct _FIXED {
  WORD fract;
  short value;
} FIXED;
// The identity matrix has value 1 in eM11 and eM22 and zero everywhere else; an all-zero matrix
// would collapse the glyph to a point.
typedef struct _MAT2 {
  FIXED eM11;
  FIXED eM12;
  FIXED eM21;
  FIXED eM22;
} MAT2, *LPMAT2;
typedef struct tagPOINTFX {
  FIXED x;
  FIXED y;
} POINTFX, *LPPOINTFX;
// apfx is the start of an array of cpfx points, so the record's real size is 12 + (cpfx - 1) * 8
// bytes. With three points that is 28, and the next curve begins there.
typedef struct tagTTPOLYCURVE {
  WORD wType;
  WORD cpfx;
  POINTFX apfx[1];
} TTPOLYCURVE, *LPTTPOLYCURVE;
// One header opens each contour. cb counts the header and its curves together, so a reader walks
// curves until cb bytes are used and then finds the next header.
typedef struct tagTTPOLYGONHEADER {
  DWORD cb;
  DWORD dwType;
  POINTFX pfxStart;
} TTPOLYGONHEADER, *LPTTPOLYGONHEADER;
#define GGO_METRICS 0
#define GGO_BITMAP 1
#define GGO_NATIVE 2
#define GGO_GLYPH_INDEX 0x0080
#define TT_POLYGON_TYPE 24
#define TT_PRIM_LINE 1
// In a quadratic run the last point lies on the curve and those before it are control points.
// Between two neighbouring control points the curve passes through their midpoint.
#define TT_PRIM_QSPLINE 2
#define TT_PRIM_CSPLINE 3
#endif

#ifndef QV_GCP_RESULTSW_DEFINED
#define QV_GCP_RESULTSW_DEFINED
typedef struct tagGCP_RESULTSW {
  // The caller sets this to sizeof(GCP_RESULTSW) before the call.
  DWORD lStructSize;
  LPWSTR lpOutString;
  UINT* lpOrder;
  int* lpDx;
  int* lpCaretPos;
  LPSTR lpClass;
  LPWSTR lpGlyphs;
  // On input this is the capacity of the arrays, on output the number of entries used.
  UINT nGlyphs;
  int nMaxFit;
} GCP_RESULTSW, *LPGCP_RESULTSW;
#define GCP_MAXEXTENT 0x00100000
#define GCPCLASS_LATIN 1
#define GCP_ERROR 0x8000
#endif

#ifndef QV_OUTLINETEXTMETRICW_DEFINED
#define QV_OUTLINETEXTMETRICW_DEFINED
// The name fields hold offsets of UTF-16 strings from the start of the record.
typedef struct _OUTLINETEXTMETRICW {
  UINT otmSize;
  TEXTMETRICW otmTextMetrics;
  // This byte puts the PANOSE at 65 to 74; one byte of padding then aligns otmfsSelection at 76.
  BYTE otmFiller;
  PANOSE otmPanoseNumber;
  UINT otmfsSelection;
  UINT otmfsType;
  int otmsCharSlopeRise;
  int otmsCharSlopeRun;
  int otmItalicAngle;
  UINT otmEMSquare;
  int otmAscent;
  int otmDescent;
  UINT otmLineGap;
  UINT otmsCapEmHeight;
  UINT otmsXHeight;
  RECT otmrcFontBox;
  int otmMacAscent;
  int otmMacDescent;
  UINT otmMacLineGap;
  UINT otmusMinimumPPEM;
  POINT otmptSubscriptSize;
  POINT otmptSubscriptOffset;
  POINT otmptSuperscriptSize;
  POINT otmptSuperscriptOffset;
  UINT otmsStrikeoutSize;
  int otmsStrikeoutPosition;
  int otmsUnderscoreSize;
  int otmsUnderscorePosition;
  // Despite the pointer type, add this offset to the record's address as a byte pointer; adding it
  // to a WCHAR pointer would double it.
  PSTR otmpFamilyName;
  PSTR otmpFaceName;
  PSTR otmpStyleName;
  PSTR otmpFullName;
} OUTLINETEXTMETRICW, *POUTLINETEXTMETRICW, *LPOUTLINETEXTMETRICW;
#endif

#ifndef TMPF_FIXED_PITCH
// The sense is reversed: a set bit means variable pitch, a clear bit fixed pitch.
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_DEVICE 0x08
#define TMPF_TRUETYPE 0x04
#endif

#ifndef ETO_OPAQUE
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define ETO_GLYPH_INDEX 0x0010
// With this option lpDx holds an x and y pair per character, so a string of 4 needs 8 INTs instead
// of 4.
#define ETO_PDY 0x2000
#endif

#ifdef __cplusplus
extern "C" {
#endif

BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                        const INT* lpDx);
BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam, DWORD dwFlags);
int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam);
int WINAPI EnumFontsW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam);
// For bitmap and native formats, a call with no buffer returns the bytes needed; a second call
// with that size fetches the data.
DWORD WINAPI GetGlyphOutlineW(HDC hdc, UINT uChar, UINT fuFormat, LPGLYPHMETRICS lpgm, DWORD cjBuffer, LPVOID pvBuffer,
                              const MAT2* lpmat2);
DWORD WINAPI GetCharacterPlacementW(HDC hdc, LPCWSTR lpString, int nCount, int nMexExtent, LPGCP_RESULTSW lpResults,
                                    DWORD dwFlags);
DWORD WINAPI GetFontLanguageInfo(HDC hdc);
// The names follow the fixed record, so the buffer must exceed 216 bytes. Passing a null potm
// returns the size to allocate.
UINT WINAPI GetOutlineTextMetricsW(HDC hdc, UINT cjCopy, LPOUTLINETEXTMETRICW potm);
HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
// A positive cHeight asks for a cell height, a negative one for a character height, which leaves
// out the internal leading.
HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                         DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName);
BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR lpName);
BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);

// Font resources. A scalable font resource is our own small text file naming a TrueType file by
// its full Windows path: "QVFONTRES 1", the TrueType file, the hidden flag (0 or 1), one a line.
int WINAPI AddFontResourceW(LPCWSTR lpFileName);
int WINAPI AddFontResourceA(LPCSTR lpFileName);
BOOL WINAPI RemoveFontResourceW(LPCWSTR lpFileName);
BOOL WINAPI RemoveFontResourceA(LPCSTR lpFileName);
BOOL WINAPI CreateScalableFontResourceW(DWORD fdwHidden, LPCWSTR lpszFontRes, LPCWSTR lpszFontFile,
                                        LPCWSTR lpszCurrentPath);
BOOL WINAPI CreateScalableFontResourceA(DWORD fdwHidden, LPCSTR lpszFontRes, LPCSTR lpszFontFile,
                                        LPCSTR lpszCurrentPath);

#ifdef __cplusplus
}

// These checks run in C++ builds only and catch packing or field changes that would break callers'
// binary layout.
static_assert(sizeof(TEXTMETRICW) == 60, "TEXTMETRICW is 60 bytes");
static_assert(sizeof(GLYPHMETRICS) == 20 && sizeof(TTPOLYGONHEADER) == 16 && sizeof(TTPOLYCURVE) == 12,
              "glyph outline records");
static_assert(sizeof(OUTLINETEXTMETRICW) == 216 && offsetof(OUTLINETEXTMETRICW, otmfsSelection) == 76,
              "OUTLINETEXTMETRICW is 216 bytes");
// Nine 4-byte fields make 36, which holds only where pointers are 4 bytes wide.
static_assert(sizeof(GCP_RESULTSW) == 36, "GCP_RESULTSW is 36 bytes");
static_assert(sizeof(NEWTEXTMETRICW) == 76 && sizeof(NEWTEXTMETRICEXW) == 100, "NEWTEXTMETRIC records");
// A 92-byte LOGFONTW, 64 WCHARs of full name and two 32-WCHAR names give 92 + 128 + 64 + 64 = 348.
static_assert(sizeof(ENUMLOGFONTEXW) == 348, "ENUMLOGFONTEXW is 348 bytes");
#endif
