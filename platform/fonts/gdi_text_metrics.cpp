// GetTextMetricsW, GetTextFaceW and GetTextExtentPoint32W for the font realized for a DC, in the
// DC's logical units.
#include "fonts/gdi_fonts.h"

#include "kernel/handles.h"
#include "kernel/unicode.h"

#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

using namespace qv::gdi;
using namespace qv::fonts;

namespace {

// Answers text metrics, face name and string extent for the font selected in a DC. Each entry
// point first goes through dcAndFont, which yields the DC and its cached realization, and the
// measuring ones then ask dcLogicalScale for the factors from pixels to logical units. textMetrics
// does the conversion from design units and is shared with GetOutlineTextMetricsW.
LONG roundLong(double v) { return LONG(std::lround(v)); }

// The DC and its realized font, or false with the last error set.
bool dcAndFont(HDC hdc, std::shared_ptr<DcObject>& dc, FontRealization*& font) {
  dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE);
  font = dcFont(*dc);
  return font != nullptr;
}

}  // namespace

namespace qv::fonts {

TEXTMETRICW textMetrics(FontRealization& font, const LOGFONTW& lf, double perX, double perY, int dpiX, int dpiY) {
  const IFIMETRICS& ifi = *font.ifiMetrics();
  // Design units to device pixels along the two axes of the font.
  const double sy = font.emPixels() / ifi.fwdUnitsPerEm;
  const double sx = std::hypot(font.xform().m11, font.xform().m12);

  TEXTMETRICW tm{};
  // Rounded to whole pixels before scaling, so the logical values describe the pixel cell: 10.4
  // pixels at perY 2 give 20, not 21.
  const LONG ascent = roundLong(ifi.fwdWinAscender * sy), descent = roundLong(ifi.fwdWinDescender * sy);
  const LONG em = roundLong(ifi.fwdUnitsPerEm * sy);
  tm.tmAscent = roundLong(ascent * perY);
  tm.tmDescent = roundLong(descent * perY);
  // Summed from the rounded parts so that height always equals ascent plus descent.
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  // The part of the cell beyond the em: 15 + 4 - 16 = 3 pixels, never below zero.
  tm.tmInternalLeading = std::max(0L, roundLong((ascent + descent - em) * perY));
  // The line gap the Macintosh metrics ask for beyond the Windows cell.
  const long gap = long(ifi.fwdMacLineGap) -
                   (long(ifi.fwdWinAscender) + ifi.fwdWinDescender - (long(ifi.fwdMacAscender) - ifi.fwdMacDescender));
  // With a Macintosh gap of 100, a Windows cell of 2300 and a Macintosh cell of 2250 units, 50
  // units are left; a negative result becomes 0.
  tm.tmExternalLeading = std::max(0L, roundLong(gap * sy * perY));
  tm.tmAveCharWidth = roundLong(ifi.fwdAveCharWidth * sx * perX);
  tm.tmMaxCharWidth = roundLong(ifi.fwdMaxCharInc * sx * perX);
  tm.tmWeight = ifi.usWinWeight;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = dpiX;
  tm.tmDigitizedAspectY = dpiY;
  tm.tmFirstChar = ifi.wcFirstChar;
  tm.tmLastChar = ifi.wcLastChar;
  tm.tmDefaultChar = ifi.wcDefaultChar;
  tm.tmBreakChar = ifi.wcBreakChar;
  tm.tmItalic = (ifi.fsSelection & FM_SEL_ITALIC) ? 255 : 0;
  tm.tmUnderlined = lf.lfUnderline ? 255 : 0;
  tm.tmStruckOut = lf.lfStrikeOut ? 255 : 0;
  // TMPF_FIXED_PITCH is set for a variable-pitch font, as Windows has it.
  const bool fixed = (ifi.jWinPitchAndFamily & 3) == 1;
  // The family nibble is kept and the pitch bits are rebuilt: 0x31 (fixed) becomes 0x36, 0x22
  // (variable) becomes 0x27.
  tm.tmPitchAndFamily =
      BYTE((ifi.jWinPitchAndFamily & 0xF0) | TMPF_TRUETYPE | TMPF_VECTOR | (fixed ? 0 : TMPF_FIXED_PITCH));
  // The requested character set is reported if it is a specific one the face supports, otherwise
  // the face's own.
  tm.tmCharSet = lf.lfCharSet != kDefaultCharset && font.match().face->supports(lf.lfCharSet) ? lf.lfCharSet
                                                                                             : ifi.jWinCharSet;
  return tm;
}

}  // namespace qv::fonts

extern "C" {

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
  if (!lptm) return qv::fail(ERROR_INVALID_PARAMETER);
  std::shared_ptr<DcObject> dc;
  FontRealization* font = nullptr;
  if (!dcAndFont(hdc, dc, font)) return FALSE;
  double perX = 1, perY = 1;
  dcLogicalScale(*dc, perX, perY);
  *lptm = textMetrics(*font, dcLogFont(*dc), perX, perY, dc->dpiX, dc->dpiY);
  return TRUE;
}

int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR lpName) {
  std::shared_ptr<DcObject> dc;
  FontRealization* font = nullptr;
  if (!dcAndFont(hdc, dc, font)) return 0;
  const std::u16string& family = font->match().face->family;
  if (!lpName) return int(family.size() + 1);
  if (c <= 0) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  // c counts the terminator: "Arial" with c = 4 yields "Ari" and returns 4.
  size_t n = std::min(family.size(), size_t(c - 1));
  family.copy(lpName, n);
  lpName[n] = 0;
  return int(n + 1);
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
  if (!psizl || c < 0 || (c > 0 && !lpString)) return qv::fail(ERROR_INVALID_PARAMETER);
  std::shared_ptr<DcObject> dc;
  FontRealization* font = nullptr;
  if (!dcAndFont(hdc, dc, font)) return FALSE;
  double perX = 1, perY = 1;
  dcLogicalScale(*dc, perX, perY);
  // Advances are summed in pixels and converted once, so rounding does not pile up: three of 7
  // pixels at perX 0.5 give 11, where rounding each would give 12.
  LONG device = 0;
  int breaks = 0;
  LONG extraBreaks = 0;
  const WCHAR breakChar = font->ifiMetrics()->wcBreakChar;
  for (int i = 0; i < c; ++i) {
    LONG advance = font->advancePixels(font->glyphIndex(lpString[i]));
    if (advance > 0) device += advance;
    // Justification is already in logical units, so it is kept apart from the pixel sum.
    if (lpString[i] == breakChar) extraBreaks += justificationExtra(dc->state, breaks++);
  }
  const DcState& s = dc->state;
  // The character extra counts for the last character too.
  LONG extra = LONG(c) * s.charExtra + extraBreaks;
  TEXTMETRICW tm;
  if (!GetTextMetricsW(hdc, &tm)) return FALSE;
  // An empty string gets width 0 but still the full text height.
  psizl->cx = roundLong(device * perX) + extra;
  psizl->cy = tm.tmHeight;
  return TRUE;
}

}  // extern "C"
