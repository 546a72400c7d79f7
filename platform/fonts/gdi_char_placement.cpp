// GetCharacterPlacementW without shaping or reordering: glyphs from the font's cmap, the hinted
// advances in logical units, caret positions and the order of the characters as they stand; and
// GetFontLanguageInfo, which has no special language processing to report.
#include "fonts/gdi_fonts.h"

#include "kernel/handles.h"

#include <algorithm>
#include <cmath>

using namespace qv::gdi;
using namespace qv::fonts;

extern "C" {

DWORD WINAPI GetCharacterPlacementW(HDC hdc, LPCWSTR lpString, int nCount, int nMexExtent, LPGCP_RESULTSW lpResults,
                                    DWORD dwFlags) {
  if (nCount < 0 || (nCount > 0 && !lpString)) return qv::fail(ERROR_INVALID_PARAMETER, DWORD(0));
  if (lpResults && lpResults->lStructSize < sizeof(GCP_RESULTSW)) return qv::fail(ERROR_INVALID_PARAMETER, DWORD(0));
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, DWORD(0));
  FontRealization* font = dcFont(*dc);
  if (!font) return 0;
  double perX = 1, perY = 1;
  dcLogicalScale(*dc, perX, perY);
  TEXTMETRICW tm{};
  if (!GetTextMetricsW(hdc, &tm)) return 0;

  // Without results the given count is placed; the glyph buffer bounds what is written.
  const UINT room = lpResults && lpResults->lpGlyphs ? std::min(lpResults->nGlyphs, UINT(nCount)) : UINT(nCount);
  LONG width = 0;
  int fit = 0;
  for (int i = 0; i < nCount; ++i) {
    HGLYPH hg = font->glyphIndex(lpString[i]);
    LONG advance = std::lround(std::max(0L, font->advancePixels(hg)) * perX) + dc->state.charExtra;
    if ((dwFlags & GCP_MAXEXTENT) && width + advance > nMexExtent) break;
    if (lpResults) {
      if (lpResults->lpOutString) lpResults->lpOutString[i] = lpString[i];
      if (lpResults->lpOrder) lpResults->lpOrder[i] = UINT(i);
      if (lpResults->lpDx) lpResults->lpDx[i] = int(advance);
      if (lpResults->lpCaretPos) lpResults->lpCaretPos[i] = int(width);
      if (lpResults->lpClass) lpResults->lpClass[i] = GCPCLASS_LATIN;
      if (lpResults->lpGlyphs && UINT(i) < room) lpResults->lpGlyphs[i] = WCHAR(hg);
    }
    width += advance;
    ++fit;
  }
  if (lpResults) {
    lpResults->nGlyphs = lpResults->lpGlyphs ? std::min(room, UINT(fit)) : UINT(fit);
    lpResults->nMaxFit = fit;
  }
  return DWORD(std::min(width, 0xFFFFL)) | (DWORD(std::min(tm.tmHeight, 0xFFFFL)) << 16);
}

DWORD WINAPI GetFontLanguageInfo(HDC hdc) {
  if (!lookupDc(hdc)) return qv::fail(ERROR_INVALID_HANDLE, DWORD(GCP_ERROR));
  return 0;
}

}  // extern "C"
