// Soft fonts downloaded to the printer.
#include <pclxl/drawing.h>
#include <pclxl/soft_fonts.h>

INT XlSoftFontDownload(XlDevice*, FONTOBJ*, STROBJ*, BOOL, XlSoftFont** ppFont) {
  if (ppFont) *ppFont = nullptr;
  return 0;
}
XlSoftFont* XlSoftFontFind(XlDevice*, FONTOBJ*, BOOL, BOOL) { return nullptr; }
INT XlSoftFontSendGlyphs(XlDevice*, XlSoftFont*, FONTOBJ*, const HGLYPH*, const WCHAR*, ULONG) { return 0; }
WORD XlSoftGlyphCode(const XlSoftFont*, HGLYPH hg, LONG) { return (WORD)hg; }
const BYTE* XlSoftFontName(const XlSoftFont*, ULONG* pcb) {
  if (pcb) *pcb = 0;
  return nullptr;
}
BOOL XlSoftFontIsBitmap(const XlSoftFont*) { return FALSE; }
void XlSoftFontRemoveAll(XlDevice*) {}
void XlSoftFontFreeAll(XlDevice*) {}
void XlSoftFontEndChar(XlDevice*) {}
LONG XlSoftFontLiveCount(void) { return 0; }

void XlSoftFontMarkMacro(XlDevice*) {}
void XlSoftFontEndPage(XlDevice*) {}
void XlSoftFontMove(XlDevice*, XlDevice*) {}
void XlFontStateRelease(XlDevice*) {}
