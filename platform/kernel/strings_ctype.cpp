// Character classes (GetStringTypeW) and case mapping of UTF-16 code units.
#include <locale.h>
#include <wctype.h>

#include "kernel/handles.h"
#include "kernel/strings.h"
#include "kernel/unicode.h"

namespace {

// Starts of the runs of ten decimal digits in the Basic Multilingual Plane.
constexpr WCHAR kDigitRuns[] = {0x0030, 0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0BE6,
                                0x0C66, 0x0CE6, 0x0D66, 0x0DE6, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x1090, 0x17E0,
                                0x1810, 0x1946, 0x19D0, 0x1A80, 0x1A90, 0x1B50, 0x1BB0, 0x1C40, 0x1C50, 0xA620,
                                0xA8D0, 0xA900, 0xA9D0, 0xA9F0, 0xAA50, 0xABF0, 0xFF10};

// Walks the run table one entry at a time. For 0x0665 the run starting at 0x0660 matches, because
// the code unit is below 0x066A. The sum start + 10 is computed as int, so the last run at 0xFF10
// cannot wrap around.
bool isDecimalDigit(WCHAR c) {
  for (WCHAR start : kDigitRuns)
    if (c >= start && c < start + 10) return true;
  return false;
}

// Covers the ASCII letters A to F in both cases and their fullwidth forms. The digits are left to
// the callers, which give them C1_XDIGIT on their own path.
bool isHexLetter(WCHAR c) {
  return (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f') || (c >= 0xFF21 && c <= 0xFF26) ||
         (c >= 0xFF41 && c <= 0xFF46);
}

// Unicode classes and case tables from the C.UTF-8 locale, which glibc always carries; without
// it characters above Latin-1 have no class and no case.
locale_t unicodeLocale() {
  // Made once, on first use, and kept for the life of the process. A failed newlocale is
  // remembered as null and not tried again, so callers must test the result before handing it to
  // the _l functions.
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

// Needs c below 0x100. The tests run from special to general, and what no test claims falls
// through to C1_PUNCT at the end, including the signs 0xD7 and 0xF7 that sit among the accented
// letters.
WORD latin1Type(WCHAR c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
    WORD t = C1_CNTRL;
    if (c == u'\t') t |= C1_SPACE | C1_BLANK;
    // This covers 0x0A to 0x0D: line breaks count as space but not as blank, unlike the tab above.
    if (c >= u'\n' && c <= u'\r') t |= C1_SPACE;
    return t;
  }
  if (c == u' ' || c == 0xA0) return C1_SPACE | C1_BLANK;
  if (c >= u'0' && c <= u'9') return C1_DIGIT | C1_XDIGIT;
  // 'B' gets C1_XDIGIT as well as the letter bits, 'G' only the letter bits.
  if (c >= u'A' && c <= u'Z') return C1_ALPHA | C1_UPPER | (isHexLetter(c) ? C1_XDIGIT : 0);
  if (c >= u'a' && c <= u'z') return C1_ALPHA | C1_LOWER | (isHexLetter(c) ? C1_XDIGIT : 0);
  if (c == 0xB2 || c == 0xB3 || c == 0xB9) return C1_DIGIT | C1_PUNCT;  // superscript digits
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return C1_ALPHA | C1_LOWER;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return C1_ALPHA | C1_UPPER;
  if (c >= 0xDF && c != 0xF7) return C1_ALPHA | C1_LOWER;
  return C1_PUNCT;
}

}  // namespace

extern "C" BOOL WINAPI GetStringTypeW(DWORD dwInfoType, LPCWSTR lpSrcStr, int cchSrc, LPWORD lpCharType) {
  if (!lpSrcStr || !lpCharType || cchSrc == 0 || cchSrc < -1) return qv::fail(ERROR_INVALID_PARAMETER);
  if (dwInfoType != CT_CTYPE1) return qv::fail(ERROR_INVALID_FLAGS);
  // With -1 the terminator is classified too, so for "ab" three entries are written and lpCharType
  // must have room for them.
  size_t count = cchSrc == -1 ? qv::wideLength(lpSrcStr) + 1 : static_cast<size_t>(cchSrc);
  for (size_t i = 0; i < count; ++i) lpCharType[i] = qv::charType1(lpSrcStr[i]);
  return TRUE;
}

namespace qv {

WORD charType1(WCHAR c) {
  if (c < 0x100) return latin1Type(c);
  if (c >= 0xD800 && c <= 0xDFFF) return 0;  // surrogate halves have no class of their own
  WORD t = 0;
  // Digits are settled before the locale is consulted, so they keep C1_DIGIT even when no locale
  // could be made.
  if (isDecimalDigit(c)) {
    t = C1_DIGIT;
    // 0xFF10 starts the last run in the table, so among decimal digits this test picks out just
    // the fullwidth ones.
    if (c >= 0xFF10) t |= C1_XDIGIT;
    return t;
  }
  if (isHexLetter(c)) t |= C1_XDIGIT;
  locale_t locale = unicodeLocale();
  if (!locale) return t;
  wint_t w = c;
  if (iswalpha_l(w, locale)) t |= C1_ALPHA;
  if (iswupper_l(w, locale)) t |= C1_UPPER;
  if (iswlower_l(w, locale)) t |= C1_LOWER;
  if (iswspace_l(w, locale)) t |= C1_SPACE;
  if (iswblank_l(w, locale)) t |= C1_BLANK;
  if (iswcntrl_l(w, locale)) t |= C1_CNTRL;
  // A code unit already classed as a letter is not also reported as punctuation.
  if (iswpunct_l(w, locale) && !(t & C1_ALPHA)) t |= C1_PUNCT;
  return t;
}

WCHAR upperChar(WCHAR c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 0x20) : c;
  if (c < 0x100) {
    // 0xE9 becomes 0xC9. 0xF7 is skipped because it is the division sign, not a letter.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<WCHAR>(c - 0x20);
    // The one Latin-1 letter here whose capital lies outside Latin-1, so the fixed distance of
    // 0x20 does not work for it.
    if (c == 0xFF) return 0x178;
    return c;
  }
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  locale_t locale = unicodeLocale();
  if (!locale) return c;
  wint_t u = towupper_l(c, locale);
  // A mapping that does not fit in one UTF-16 unit is dropped and the character stays as it was.
  return u <= 0xFFFF ? static_cast<WCHAR>(u) : c;
}

WCHAR lowerChar(WCHAR c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 0x20) : c;
  // The reverse of the Latin-1 range in upperChar: 0xC9 becomes 0xE9, while the multiplication
  // sign 0xD7 is left alone.
  if (c < 0x100) return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? static_cast<WCHAR>(c + 0x20) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  locale_t locale = unicodeLocale();
  if (!locale) return c;
  wint_t l = towlower_l(c, locale);
  return l <= 0xFFFF ? static_cast<WCHAR>(l) : c;
}

}  // namespace qv
