// The soft-font code's own records: the device's list of downloaded fonts, one record per font, the
// checked view of a TrueType image, and the writers the download pieces share.
#pragma once

#include <pclxl/device.h>
#include <pclxl/soft_fonts.h>
#include <winddi.h>
#include <winddi_font.h>

// Tables of a TrueType image the download reads, by slot.
enum XlTtSlot {
  TT_HEAD, TT_HHEA, TT_LOCA, TT_MAXP, TT_CVT, TT_PREP, TT_GLYF, TT_HMTX, TT_CMAP,
  TT_FPGM, TT_NAME, TT_KERN, TT_HDMX, TT_OS2, TT_POST, TT_PCLT, TT_VHEA, TT_VMTX, TT_SLOTS
};

struct XlTtTable {
  DWORD dwTag;        // as the four letters read big-endian
  DWORD dwChecksum;
  DWORD dwOffset;     // from the start of the image; checked to lie inside it
  DWORD cbLength;
};

// A TrueType image as the download uses it; every offset was checked against the image.
struct XlTtFont {
  const BYTE* pFile;
  ULONG cbFile;
  INT iLocaFormat;          // 0 short, 1 long, -1 unknown
  ULONG cGlyphs;            // maxp numGlyphs
  ULONG cHMetrics;          // hhea numberOfHMetrics
  ULONG cVMetrics;          // vhea numOfLongVerMetrics
  DWORD dwCmapSubtable;     // image offset of the chosen platform 3 subtable (0: none)
  BOOL fNonzeroEncoding;    // a platform 3 subtable with a nonzero encoding was met
  XlTtTable aTables[TT_SLOTS];
};

// Why a TrueType image cannot be used.
enum XlTtResult { TT_OK, TT_BROKEN, TT_NO_MEMBER, TT_NO_CMAP };

// Reads the image: the collection member whose name table holds pwszFace (name id 1 or 4, platform 3),
// or the font at the start; its directory, loca format, glyph count, metrics counts and cmap choice.
XlTtResult XlTtParse(const BYTE* pFile, ULONG cbFile, const WCHAR* pwszFace, XlTtFont* pFont);
// The glyph of a character through the chosen subtable (formats 4 and 2; others give 0).
ULONG XlTtCmapLookup(const XlTtFont* pFont, ULONG ch);
// The glyph's bytes in glyf: TRUE with *pdwOffset, *pcb (0 for an empty glyph); FALSE when loca or the
// glyph head is inconsistent with the image.
BOOL XlTtGlyphExtent(const XlTtFont* pFont, ULONG iGlyph, DWORD* pdwOffset, DWORD* pcb);
// Horizontal (advance, left bearing) and vertical (top bearing, 0 without vmtx) metrics of a glyph.
BOOL XlTtHMetrics(const XlTtFont* pFont, ULONG iGlyph, WORD* pwAdvance, SHORT* psLeft);
SHORT XlTtTopBearing(const XlTtFont* pFont, ULONG iGlyph);
// The components of a composite glyph (glyph bytes pGlyph, cb): up to cMax indices into piComponents;
// the count, or -1 when the component records run past the glyph or exceed cMax.
INT XlTtComponents(const BYTE* pGlyph, DWORD cb, WORD* piComponents, INT cMax);

inline BOOL XlTtHas(const XlTtFont* pFont, XlTtSlot slot) { return pFont->aTables[slot].dwTag != 0; }
inline WORD XlBe16(const BYTE* p) { return WORD((p[0] << 8) | p[1]); }
inline DWORD XlBe32(const BYTE* p) { return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | p[3]; }

#define XL_SOFT_NAME_MAX 40
#define XL_SOFT_LIVE_LIMIT 9

struct XlSoftFont {
  BYTE abName[XL_SOFT_NAME_MAX];
  WORD cbName;
  BOOL fUseGlyphHandles;
  INT iDownloadMode;
  XlSoftFont* pLessRecent;
  XlSoftFont* pMoreRecent;
  ULONG cGlyphs;            // of the engine font
  LONG cbCharged;           // printer memory: header estimate and characters sent
  WORD* pSent;              // one bit per code below cGlyphs
  BOOL fHeaderSent;
  BOOL fBitmap;
  ULONG_PTR idFont;         // iUniq (bitmap) or iTTUniq (TrueType)
  USHORT usCodePage;
  IFIMETRICS ifi;           // the fixed part of the font's metrics
  XlTtFont tt;
};

struct XlSoftFontState {
  XlSoftFont* pMostRecent;
  XlSoftFont* pLeastRecent;
  INT iListKind;
  WORD cLive;
  WORD wSerial;
  LONG lBudget;             // printer memory left for fonts (bytes)
  BOOL fCharOpen;           // a BeginChar is open
};

// The device's soft-font state, made on first use (with the budget and the remove call installed).
XlSoftFontState* XlSoftFontStateOf(XlDevice* pDevice);
// Charges cb to the budget and evicts fonts other than the most recent when more than nine are live or
// the budget is exhausted; eviction stops once the fonts freed exceed cbTarget.
void XlSoftFontCheckMemory(XlDevice* pDevice, LONG cb, LONG cbTarget);

// Bit set of codes sent: TRUE when the code was already sent (or lies beyond the font); else marks it.
BOOL XlSoftFontTestAndMark(XlSoftFont* pFont, ULONG code);
// Clears a code's mark again after its character could not be sent, so a later string tries it anew.
void XlSoftFontUnmark(XlSoftFont* pFont, ULONG code);

// Wire operations.
void XlPutFontName(XlEncoder* pEnc, const XlSoftFont* pFont);
void XlBeginFontHeader(XlEncoder* pEnc, const XlSoftFont* pFont);
void XlReadFontHeader(XlEncoder* pEnc, const BYTE* pData, WORD cb);
void XlEndFontHeader(XlEncoder* pEnc);
// BeginChar unless one is open, then ReadChar and its data (head then body).
void XlSendChar(XlDevice* pDevice, const XlSoftFont* pFont, WORD code, const BYTE* pHead, DWORD cbHead,
                const BYTE* pBody, DWORD cbBody);
void XlRemoveFont(XlEncoder* pEnc, const XlSoftFont* pFont);

// The download pieces of each kind; 1 when done, 0 when refused or a glyph query failed.
INT XlSoftTrueTypeHeader(XlDevice* pDevice, XlSoftFont* pFont);
INT XlSoftTrueTypeGlyphs(XlDevice* pDevice, XlSoftFont* pFont, const HGLYPH* phg, const WCHAR* pwc, ULONG c);
INT XlSoftBitmapHeader(XlDevice* pDevice, XlSoftFont* pFont);
INT XlSoftBitmapGlyphs(XlDevice* pDevice, XlSoftFont* pFont, FONTOBJ* pfo, const HGLYPH* phg, ULONG c);
