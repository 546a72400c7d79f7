// Soft fonts: engine fonts (TrueType outlines or glyph bitmaps) downloaded to the printer, kept in a
// most-recently-used list per device with a bit set of the glyphs already sent.
//
// The text code asks for the soft font of a string (XlSoftFontDownload: choose, find or create, send the
// string's glyphs), then writes SetFont with XlSoftFontName and one code per glyph from XlSoftGlyphCode.
#pragma once

#include <pclxl/device.h>
#include <winddi.h>
#include <winddi_font.h>

struct XlSoftFont;

// Makes the string's glyphs present in the printer: chooses TrueType or bitmap download, finds or
// creates the font's record (making it the most recently used) and sends whatever glyph of the string
// was not sent yet. fSubstitute is the text state's substitution flag (DMTT_DOWNLOAD or DMTT_SUBDEV).
// Answers 1 with *ppFont set to the record to select, or 0 when the text must be drawn another way
// (*ppFont NULL).
INT XlSoftFontDownload(XlDevice* pDevice, FONTOBJ* pfo, STROBJ* pstro, BOOL fSubstitute, XlSoftFont** ppFont);

// The pieces XlSoftFontDownload is made of, for callers that collect glyphs themselves.
// The record for the font (found or created, now the most recently used), or NULL when the font may not
// be downloaded. fGlyphIndices: the string gives glyph indices (SO_GLYPHINDEX_TEXTOUT).
XlSoftFont* XlSoftFontFind(XlDevice* pDevice, FONTOBJ* pfo, BOOL fSubstitute, BOOL fGlyphIndices);
// Sends the glyphs not yet sent (pwc: the Unicode character of each glyph, or NULL when unknown) and
// closes the character download. 1 when all are in the printer, 0 on a failed glyph query or refusal.
INT XlSoftFontSendGlyphs(XlDevice* pDevice, XlSoftFont* pFont, FONTOBJ* pfo, const HGLYPH* phg, const WCHAR* pwc,
                         ULONG cGlyphs);

// The character code of a glyph in the soft font; wc is its Unicode character, or -1 when unknown.
WORD XlSoftGlyphCode(const XlSoftFont* pFont, HGLYPH hg, LONG wc);
// The name the printer knows the font by (SetFont's FontName) and its length in bytes (at most 40).
const BYTE* XlSoftFontName(const XlSoftFont* pFont, ULONG* pcb);
// TRUE for a bitmap soft font (character attributes do not apply), FALSE for a TrueType one.
BOOL XlSoftFontIsBitmap(const XlSoftFont* pFont);

// RemoveFont for every font with something sent, then frees them all.
void XlSoftFontRemoveAll(XlDevice* pDevice);
// Frees every record without output.
void XlSoftFontFreeAll(XlDevice* pDevice);
// Closes an open character download (EndChar).
void XlSoftFontEndChar(XlDevice* pDevice);

// Live records over all devices of the process.
LONG XlSoftFontLiveCount(void);
