// GetOutlineTextMetricsW: the text metrics with the font's TrueType metrics scaled to the DC's
// font size in logical units, followed by the family, face, style and full names.
#include "fonts/gdi_fonts.h"

#include "kernel/handles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace qv::gdi;
using namespace qv::fonts;

extern "C" {

// Builds the whole variable-length record in a local block, the fixed structure first and four
// zero-terminated names behind it, then copies out as much as the caller has room for. A null potm
// returns the full size, so callers can ask first and allocate after. Design units from the font's
// IFIMETRICS go through the x and y lambdas to rounded logical units, while the embedded
// TEXTMETRICW comes from textMetrics with the same DC scales.
UINT WINAPI GetOutlineTextMetricsW(HDC hdc, UINT cjCopy, LPOUTLINETEXTMETRICW potm) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, UINT(0));
  FontRealization* font = dcFont(*dc);
  if (!font) return 0;
  const IFIMETRICS& ifi = *font->ifiMetrics();
  const FontFace& face = *font->match().face;
  // The order must match fields below. The full name serves as the face name too, so it is stored
  // twice.
  const std::u16string* names[4] = {&face.family, &face.fullName, &face.style, &face.fullName};
  size_t size = sizeof(OUTLINETEXTMETRICW);
  // Each name takes its terminator along: a five-letter name needs 12 bytes.
  for (const std::u16string* n : names) size += (n->size() + 1) * sizeof(WCHAR);
  if (!potm) return UINT(size);
  if (cjCopy < sizeof(OUTLINETEXTMETRICW)) return qv::fail(ERROR_INSUFFICIENT_BUFFER, UINT(0));

  double perX = 1, perY = 1;
  dcLogicalScale(*dc, perX, perY);
  // Design units to pixels, then to logical units: with 2048 units per em, a 16-pixel em and perY
  // 1, a value of 1536 becomes 12.
  const double sy = font->emPixels() / ifi.fwdUnitsPerEm * perY;
  const double sx = std::hypot(font->xform().m11, font->xform().m12) * perX;
  auto y = [&](double v) { return int(std::lround(v * sy)); };
  auto x = [&](double v) { return int(std::lround(v * sx)); };

  std::vector<BYTE> block(size, 0);
  auto* otm = reinterpret_cast<OUTLINETEXTMETRICW*>(block.data());
  otm->otmSize = UINT(size);
  otm->otmTextMetrics = textMetrics(*font, dcLogFont(*dc), perX, perY, dc->dpiX, dc->dpiY);
  otm->otmPanoseNumber = ifi.panose;
  otm->otmfsSelection = ifi.fsSelection;
  otm->otmfsType = ifi.fsType;
  otm->otmsCharSlopeRise = ifi.ptlCaret.y;
  otm->otmsCharSlopeRun = ifi.ptlCaret.x;
  otm->otmItalicAngle = ifi.lItalicAngle;
  otm->otmEMSquare = UINT(ifi.fwdUnitsPerEm);
  otm->otmAscent = y(ifi.fwdTypoAscender);
  otm->otmDescent = y(ifi.fwdTypoDescender);
  // Clamped before the cast, as a negative gap would turn into a huge unsigned number; the other
  // max calls do the same.
  otm->otmLineGap = UINT(std::max(0, y(ifi.fwdTypoLineGap)));
  otm->otmsCapEmHeight = UINT(std::max(0, y(ifi.fwdCapHeight)));
  otm->otmsXHeight = UINT(std::max(0, y(ifi.fwdXHeight)));
  otm->otmrcFontBox = RECT{x(ifi.rclFontBox.left), y(ifi.rclFontBox.top), x(ifi.rclFontBox.right),
                           y(ifi.rclFontBox.bottom)};
  otm->otmMacAscent = y(ifi.fwdMacAscender);
  otm->otmMacDescent = y(ifi.fwdMacDescender);
  otm->otmMacLineGap = UINT(std::max(0, y(ifi.fwdMacLineGap)));
  otm->otmusMinimumPPEM = UINT(ifi.fwdLowestPPEm);
  otm->otmptSubscriptSize = POINT{x(ifi.fwdSubscriptXSize), y(ifi.fwdSubscriptYSize)};
  otm->otmptSubscriptOffset = POINT{x(ifi.fwdSubscriptXOffset), y(ifi.fwdSubscriptYOffset)};
  otm->otmptSuperscriptSize = POINT{x(ifi.fwdSuperscriptXSize), y(ifi.fwdSuperscriptYSize)};
  otm->otmptSuperscriptOffset = POINT{x(ifi.fwdSuperscriptXOffset), y(ifi.fwdSuperscriptYOffset)};
  otm->otmsStrikeoutSize = UINT(std::max(0, y(ifi.fwdStrikeoutSize)));
  otm->otmsStrikeoutPosition = y(ifi.fwdStrikeoutPosition);
  otm->otmsUnderscoreSize = y(ifi.fwdUnderscoreSize);
  otm->otmsUnderscorePosition = y(ifi.fwdUnderscorePosition);
  // These members are typed as pointers but hold byte offsets from the start of the record, so
  // they stay valid after the copy.
  PSTR* fields[4] = {&otm->otmpFamilyName, &otm->otmpFaceName, &otm->otmpStyleName, &otm->otmpFullName};
  size_t at = sizeof(OUTLINETEXTMETRICW);
  for (int i = 0; i < 4; ++i) {
    *fields[i] = reinterpret_cast<PSTR>(at);
    memcpy(block.data() + at, names[i]->c_str(), (names[i]->size() + 1) * sizeof(WCHAR));
    at += (names[i]->size() + 1) * sizeof(WCHAR);
  }
  // A short buffer gets the record and as much of the names as fits.
  memcpy(potm, block.data(), std::min<size_t>(cjCopy, size));
  // The return value is the number of bytes copied, whereas otmSize keeps the full size, so a
  // caller can tell that the names were cut.
  return UINT(std::min<size_t>(cjCopy, size));
}

}  // extern "C"
