// The lstr* string functions, CompareStringW and the USER32 character functions.
#include <vector>

#include "kernel/codepages.h"
#include "kernel/handles.h"
#include "kernel/strings.h"
#include "kernel/unicode.h"

extern "C" {

// Measures, copies, compares and case-maps strings for the Windows string calls. The comparisons
// all end in compareWords: the wide ones reach it through CompareStringW, the ANSI ones widen
// their text first, so both follow one order. That order weighs each character by letter, then
// diacritic, then case.
int WINAPI lstrlenW(LPCWSTR lpString) { return static_cast<int>(qv::wideLength(lpString)); }

// Counts bytes, not characters, and takes a null string as empty.
int WINAPI lstrlenA(LPCSTR lpString) {
  if (!lpString) return 0;
  int n = 0;
  while (lpString[n]) ++n;
  return n;
}

// The assignment copies the NUL before the test ends the loop. The caller must provide room for
// the whole source and its NUL.
LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  LPWSTR out = lpString1;
  while ((*out++ = *lpString2++) != 0) {
  }
  return lpString1;
}

LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  LPSTR out = lpString1;
  while ((*out++ = *lpString2++) != 0) {
  }
  return lpString1;
}

// iMaxLength includes the NUL: with 4, "abcdef" is stored as "abc". A null source stores an empty
// string, and a limit of zero or less leaves the buffer untouched.
LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
  if (!lpString1) return nullptr;
  if (iMaxLength <= 0) return lpString1;
  int i = 0;
  if (lpString2)
    for (; i < iMaxLength - 1 && lpString2[i]; ++i) lpString1[i] = lpString2[i];
  lpString1[i] = 0;
  return lpString1;
}

LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
  if (!lpString1) return nullptr;
  if (iMaxLength <= 0) return lpString1;
  int i = 0;
  if (lpString2)
    for (; i < iMaxLength - 1 && lpString2[i]; ++i) lpString1[i] = lpString2[i];
  lpString1[i] = 0;
  return lpString1;
}

// Writes over the NUL of the first string; the caller must have room there for both texts and one
// NUL.
LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  lstrcpyW(lpString1 + qv::wideLength(lpString1), lpString2);
  return lpString1;
}

LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  lstrcpyA(lpString1 + lstrlenA(lpString1), lpString2);
  return lpString1;
}

int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
  // A null string sorts before any other, and two nulls are equal.
  if (!lpString1 || !lpString2) return lpString1 ? 1 : lpString2 ? -1 : 0;
  // The results 1, 2 and 3 become -1, 0 and 1 once CSTR_EQUAL, which is 2, is taken off.
  return CompareStringW(LOCALE_USER_DEFAULT, 0, lpString1, -1, lpString2, -1) - CSTR_EQUAL;
}

int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
  if (!lpString1 || !lpString2) return lpString1 ? 1 : lpString2 ? -1 : 0;
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, lpString1, -1, lpString2, -1) - CSTR_EQUAL;
}

int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return lpString1 ? 1 : lpString2 ? -1 : 0;
  int r = qv::compareWords(qv::multiByteToWide(CP_ACP, lpString1), qv::multiByteToWide(CP_ACP, lpString2), false);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return lpString1 ? 1 : lpString2 ? -1 : 0;
  int r = qv::compareWords(qv::multiByteToWide(CP_ACP, lpString1), qv::multiByteToWide(CP_ACP, lpString2), true);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Returns 0 for failure, which none of the three comparison results uses. A count of -1 means the
// string ends at its NUL; any other count takes exactly that many characters, NULs included.
int WINAPI CompareStringW(LCID Locale, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2,
                          int cchCount2) {
  (void)Locale;
  constexpr DWORD known = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | NORM_IGNOREKANATYPE |
                          NORM_IGNOREWIDTH | SORT_STRINGSORT;
  if (!lpString1 || !lpString2 || cchCount1 < -1 || cchCount2 < -1) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  if (dwCmpFlags & ~known) return qv::fail(ERROR_INVALID_FLAGS, 0);
  std::u16string a(lpString1, cchCount1 == -1 ? qv::wideLength(lpString1) : static_cast<size_t>(cchCount1));
  std::u16string b(lpString2, cchCount2 == -1 ? qv::wideLength(lpString2) : static_cast<size_t>(cchCount2));
  // Works on the copies, so the caller's strings stay intact. Dropping punctuation and spaces
  // makes "co-op" equal "coop".
  if (dwCmpFlags & NORM_IGNORESYMBOLS) {
    auto dropSymbols = [](std::u16string& s) {
      std::erase_if(s, [](WCHAR c) { return (qv::charType1(c) & (C1_PUNCT | C1_SPACE)) != 0; });
    };
    dropSymbols(a);
    dropSymbols(b);
  }
  int r = qv::compareWords(a, b, (dwCmpFlags & NORM_IGNORECASE) != 0);
  return r < 0 ? CSTR_LESS_THAN : r > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
}

LPWSTR WINAPI CharUpperW(LPWSTR lpsz) {
  auto value = reinterpret_cast<ULONG_PTR>(lpsz);
  // A zero high word means the argument is a character carried in the pointer, not an address, and
  // the mapped character returns the same way. This must come before the loop, which dereferences
  // the pointer.
  if (HIWORD(value) == 0) return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(qv::upperChar(LOWORD(value))));
  for (LPWSTR p = lpsz; *p; ++p) *p = qv::upperChar(*p);
  return lpsz;
}

LPWSTR WINAPI CharLowerW(LPWSTR lpsz) {
  auto value = reinterpret_cast<ULONG_PTR>(lpsz);
  if (HIWORD(value) == 0) return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(qv::lowerChar(LOWORD(value))));
  for (LPWSTR p = lpsz; *p; ++p) *p = qv::lowerChar(*p);
  return lpsz;
}

// Goes by the count alone, so a NUL does not stop it.
DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength) {
  if (!lpsz) return 0;
  for (DWORD i = 0; i < cchLength; ++i) lpsz[i] = qv::upperChar(lpsz[i]);
  return cchLength;
}

DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength) {
  if (!lpsz) return 0;
  for (DWORD i = 0; i < cchLength; ++i) lpsz[i] = qv::lowerChar(lpsz[i]);
  return cchLength;
}

LPWSTR WINAPI CharNextW(LPCWSTR lpsz) {
  if (!lpsz) return nullptr;
  // Stays on the NUL, so a caller stepping forward cannot pass the end.
  return const_cast<LPWSTR>(*lpsz ? lpsz + 1 : lpsz);
}

LPWSTR WINAPI CharPrevW(LPCWSTR lpszStart, LPCWSTR lpszCurrent) {
  if (!lpszCurrent) return nullptr;
  // Never goes back past the start of the string.
  return const_cast<LPWSTR>(lpszCurrent > lpszStart ? lpszCurrent - 1 : lpszStart);
}

BOOL WINAPI IsCharAlphaW(WCHAR ch) { return (qv::charType1(ch) & C1_ALPHA) != 0; }
BOOL WINAPI IsCharAlphaNumericW(WCHAR ch) { return (qv::charType1(ch) & (C1_ALPHA | C1_DIGIT)) != 0; }
BOOL WINAPI IsCharUpperW(WCHAR ch) { return (qv::charType1(ch) & C1_UPPER) != 0; }
BOOL WINAPI IsCharLowerW(WCHAR ch) { return (qv::charType1(ch) & C1_LOWER) != 0; }

}  // extern "C"

namespace qv {
namespace {

// Latin-1 letters with a diacritic sort with their base letter: "agrave" .. "yacute" in order.
constexpr char kLatin1Base[] = "aaaaaaaceeeeiiiidnooooo_ouuuuyts"  // U+00C0..U+00DF
                               "aaaaaaaceeeeiiiidnooooo_ouuuuyty";  // U+00E0..U+00FF

// Three-level weight of a character: the letter (or symbol) it sorts as, its diacritic, its case.
struct Weight {
  // The group sits above bit 15 and the base character below it.
  unsigned primary;
  // Zero for a plain letter, so it sorts before its accented forms.
  unsigned secondary;
  unsigned tertiary;
};

// For U+00C9, a capital E with acute, the lower-case form is U+00E9 and the table gives 'e', so
// the weights are 0x20065, 0xE9 and 1.
Weight weightOf(WCHAR c) {
  WORD type = charType1(c);
  WCHAR lower = lowerChar(c);
  unsigned tertiary = (type & C1_UPPER) ? 1 : 0;  // lower case sorts first
  // Symbols first, then digits, then letters; within a group by lower-case code.
  unsigned group = (type & C1_DIGIT) ? 1 : (type & C1_ALPHA) ? 2 : 0;
  WCHAR base = lower;
  unsigned secondary = 0;
  // Lower-casing has already moved the capitals into the second row, so from the first row only
  // U+00DF is looked up. The '_' entries mark signs that are not letters and keep their own code.
  if (lower >= 0xDF && lower <= 0xFF && kLatin1Base[lower - 0xC0] != '_') {
    base = static_cast<WCHAR>(kLatin1Base[lower - 0xC0]);
    secondary = lower;
  }
  // Shifting by 16 puts the group above any character code: '9' is 0x10039 and 'a' is 0x20061.
  return {(group << 16) | base, secondary, tertiary};
}

}  // namespace

// Each level is compared over the whole text before the next one counts, so a late difference in
// letters outweighs an early one in accents. "Resume" sorts before "résumé" because the accent
// decides before case is considered.
int compareWords(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  std::vector<Weight> wa, wb;
  for (WCHAR c : a) wa.push_back(weightOf(c));
  for (WCHAR c : b) wb.push_back(weightOf(c));
  // Finds the first difference in one weight field over the shared length; the pointer to member
  // selects the field.
  auto level = [&](unsigned Weight::*field) {
    size_t n = std::min(wa.size(), wb.size());
    for (size_t i = 0; i < n; ++i)
      if (wa[i].*field != wb[i].*field) return wa[i].*field < wb[i].*field ? -1 : 1;
    return 0;
  };
  if (int r = level(&Weight::primary)) return r;
  // A shorter text sorts first once the shared letters agree, even if it has accents. Past this
  // line the lengths are equal, so the later levels cover every character.
  if (wa.size() != wb.size()) return wa.size() < wb.size() ? -1 : 1;
  if (int r = level(&Weight::secondary)) return r;
  if (!ignoreCase)
    if (int r = level(&Weight::tertiary)) return r;
  return 0;
}

}  // namespace qv
