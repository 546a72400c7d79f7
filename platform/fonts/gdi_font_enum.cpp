// EnumFontFamiliesExW, EnumFontFamiliesW and EnumFontsW: the real TrueType faces of the machine
// (aliases and simulations are never listed). Without a name, one entry per family; with a
// name, one per face of that family. An answer of 0 from the callback stops the enumeration
// and is returned.
#include "fonts/gdi_fonts.h"

#include "kernel/handles.h"
#include "kernel/unicode.h"

#include <algorithm>
#include <cstring>

using namespace qv::gdi;
using namespace qv::fonts;

namespace {

// Lists installed faces to a GDI callback, one call per face and character set. The three entry
// points differ only in the filter they pass to enumerate, which realizes each face at a default
// size on the DC's resolution, fills the log font and metrics from that realization, and calls
// back. The callback runs synchronously on structures that live only for that call, and its answer
// decides whether the walk goes on. The script name sent along comes from the character set of the
// entry, and is empty for a set without a case here.
const char16_t* scriptName(BYTE charset) {
  switch (charset) {
    case kAnsiCharset: return u"Western";
    case kEastEuropeCharset: return u"Central European";
    case kRussianCharset: return u"Cyrillic";
    case kGreekCharset: return u"Greek";
    case kTurkishCharset: return u"Turkish";
    case kHebrewCharset: return u"Hebrew";
    case kArabicCharset: return u"Arabic";
    case kBalticCharset: return u"Baltic";
    case kVietnameseCharset: return u"Vietnamese";
    case kThaiCharset: return u"Thai";
    case kShiftJisCharset: return u"Japanese";
    case kGb2312Charset: return u"CHINESE_GB2312";
    case kHangulCharset: return u"Hangul";
    case kChineseBig5Charset: return u"CHINESE_BIG5";
    case kJohabCharset: return u"Johab";
    case kSymbolCharset: return u"Symbol";
    case kMacCharset: return u"Mac";
    default: return u"";
  }
}

void copyName(const std::u16string& from, WCHAR* to, size_t size) {
  // Leaves room for the terminator, which copy() does not write: a 40-unit name in a 32-unit field
  // keeps 31 units and then the zero. A size of 0 would wrap around, so size must be at least 1.
  size_t n = std::min(from.size(), size - 1);
  from.copy(to, n);
  to[n] = 0;
}

// Lists faces; `perCharset` gives every character set of a face its own entry.
int enumerate(HDC hdc, std::u16string_view family, BYTE charset, bool perCharset, FONTENUMPROCW proc, LPARAM lParam) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, 0);
  if (!proc) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  // Stays 1 when no face matches, so an empty enumeration does not look like one the callback
  // stopped.
  int answer = 1;
  for (const FacePtr& face : enumerateFaces(family, charset)) {
    // The face at the DC's default size, to give its metrics.
    RealizeRequest request;
    // Twelve points as a negative em height: at 96 dpi, 12 * 96 / 72 gives -16.
    request.lf.lfHeight = -MulDiv(12, dc->dpiY, 72);
    request.lf.lfWeight = face->weight;
    request.lf.lfItalic = face->italic;
    request.lf.lfCharSet = kDefaultCharset;
    copyName(face->family, request.lf.lfFaceName, LF_FACESIZE);
    request.dpiX = dc->dpiX, request.dpiY = dc->dpiY;
    std::unique_ptr<FontRealization> font = FontRealization::create(request);
    // The request goes through the font mapper by name and style, which may settle on another
    // face; such a face is skipped so that metrics are never reported under the wrong name.
    if (!font || font->match().face != face) continue;
    const IFIMETRICS& ifi = *font->ifiMetrics();
    // Only a per-charset listing with no particular set asked for expands to all sets of the face.
    // Otherwise there is one entry, carrying the requested set, or the face's own when the default
    // was given.
    std::vector<BYTE> sets = perCharset && charset == kDefaultCharset ? face->charsets
                             : std::vector<BYTE>{charset == kDefaultCharset ? face->charset : charset};
    for (BYTE set : sets) {
      ENUMLOGFONTEXW elf{};
      NEWTEXTMETRICEXW ntm{};
      TEXTMETRICW tm = textMetrics(*font, request.lf, 1, 1, dc->dpiX, dc->dpiY);
      tm.tmCharSet = set;
      // The new metrics structure begins with the same fields as TEXTMETRICW, so one copy fills
      // them; the character set has to be in tm before this.
      memcpy(&ntm.ntmTm, &tm, sizeof(tm));
      // Weight 600 is where bold starts. A 700 italic gets both the italic and bold flags, while
      // regular is set only for an upright face below 600.
      ntm.ntmTm.ntmFlags = (face->italic ? NTM_ITALIC : 0) | (face->weight >= 600 ? NTM_BOLD : 0) |
                           (!face->italic && face->weight < 600 ? NTM_REGULAR : 0);
      // These come from the font's IFIMETRICS in design units, unlike the text metrics copied
      // above.
      ntm.ntmTm.ntmSizeEM = UINT(ifi.fwdUnitsPerEm);
      ntm.ntmTm.ntmCellHeight = UINT(ifi.fwdWinAscender + ifi.fwdWinDescender);
      ntm.ntmTm.ntmAvgWidth = UINT(ifi.fwdAveCharWidth);
      elf.elfLogFont.lfHeight = tm.tmHeight;
      elf.elfLogFont.lfWidth = tm.tmAveCharWidth;
      elf.elfLogFont.lfWeight = face->weight;
      elf.elfLogFont.lfItalic = face->italic ? 255 : 0;
      elf.elfLogFont.lfCharSet = set;
      elf.elfLogFont.lfOutPrecision = 3;   // OUT_STROKE_PRECIS
      elf.elfLogFont.lfClipPrecision = 2;  // CLIP_STROKE_PRECIS
      elf.elfLogFont.lfQuality = 1;        // DRAFT_QUALITY
      elf.elfLogFont.lfPitchAndFamily = ifi.jWinPitchAndFamily;
      copyName(face->family, elf.elfLogFont.lfFaceName, LF_FACESIZE);
      copyName(face->fullName, elf.elfFullName, LF_FULLFACESIZE);
      copyName(face->style, elf.elfStyle, LF_FACESIZE);
      copyName(scriptName(set), elf.elfScript, LF_FACESIZE);
      // Both pointers address the first member of a larger structure, so a callback can cast them
      // back to ENUMLOGFONTEXW and NEWTEXTMETRICEXW.
      answer = proc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&ntm), TRUETYPE_FONTTYPE, lParam);
      // Leaves both loops at once, so no further set or face is reported.
      if (answer == 0) return 0;
    }
  }
  return answer;
}

std::u16string_view nameOf(LPCWSTR name) { return name ? qv::wideView(name) : std::u16string_view(); }

}  // namespace

extern "C" {

int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam, DWORD dwFlags) {
  (void)dwFlags;
  if (!lpLogfont) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  // Works on a copy, so the terminator forced into the last name position bounds the name without
  // writing to the caller's structure.
  LOGFONTW lf = *lpLogfont;
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return enumerate(hdc, qv::wideView(lf.lfFaceName), lf.lfCharSet, true, lpProc, lParam);
}

int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam) {
  // The default character set filters nothing out and, with perCharset false, each listed face is
  // reported once under its own set.
  return enumerate(hdc, nameOf(lpLogfont), kDefaultCharset, false, lpProc, lParam);
}

int WINAPI EnumFontsW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam) {
  return enumerate(hdc, nameOf(lpLogfont), kDefaultCharset, false, lpProc, lParam);
}

}  // extern "C"
