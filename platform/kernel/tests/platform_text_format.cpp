// Formatted output, MulDiv, the lstr* functions and the character functions.
#include <gtest/gtest.h>
#include <qvtesting/machine_fixture.h>
#include <windows.h>

#include <climits>
#include <string>

namespace {

// A variable argument list cannot be stored in a table, so each row stores its expected text and a
// function that makes the whole call. The argument types stay as the row wrote them, which matters
// because wsprintf reads them by the format alone.
struct FormatCase {
  const char16_t* expected;
  int (*format)(WCHAR* out);
};

// The lambda must capture nothing, or it would not convert to the plain function pointer in
// FormatCase; a row can therefore use literals and constants but no local variables. The format
// string is the first of the variable arguments, so a row without further arguments, such as
// "end%", still expands to a valid call.
#define WIDE_CASE(expected, ...) \
  { expected, [](WCHAR* out) { return wsprintfW(out, __VA_ARGS__); } }

TEST(Wsprintf, WideFormatsAsWindows) {
  const FormatCase cases[] = {
      WIDE_CASE(u"42", u"%d", 42),
      WIDE_CASE(u"-42", u"%i", -42),
      WIDE_CASE(u"   42|", u"%5d|", 42),
      WIDE_CASE(u"42   |", u"%-5d|", 42),
      WIDE_CASE(u"00042", u"%05d", 42),
      WIDE_CASE(u"-0042", u"%05d", -42),
      WIDE_CASE(u"007", u"%.3d", 7),
      WIDE_CASE(u"4294967295", u"%u", -1),
      WIDE_CASE(u"ff FF", u"%x %X", 255, 255),
      WIDE_CASE(u"0xff 0XFF", u"%#x %#X", 255, 255),
      WIDE_CASE(u"0000BEEF", u"%08X", 0xBEEF),
      WIDE_CASE(u"123 456 7b", u"%ld %lu %lx", 123L, 456UL, 123UL),
      WIDE_CASE(u"-5000000000", u"%I64d", -5000000000LL),
      WIDE_CASE(u"10000000000", u"%I64u", 10000000000ULL),
      WIDE_CASE(u"123456789abcdef", u"%I64x", 0x123456789ABCDEFULL),
      WIDE_CASE(u"A|B", u"%c|%C", u'A', 'B'),
      WIDE_CASE(u"x y", u"%hc %lc", 'x', u'y'),
      WIDE_CASE(u"wide narrow", u"%s %S", u"wide", "narrow"),
      WIDE_CASE(u"n w", u"%hs %ls", "n", u"w"),
      WIDE_CASE(u"caf\u00E9", u"%S", "caf\xE9"),  // narrow strings are in the ANSI code page
      WIDE_CASE(u"  abc|abc  |", u"%5s|%-5s|", u"abc", u"abc"),
      WIDE_CASE(u"ab", u"%.2s", u"abc"),
      WIDE_CASE(u"(null) (null)", u"%s %S", static_cast<const WCHAR*>(nullptr), static_cast<const char*>(nullptr)),
      WIDE_CASE(u"100%", u"%d%%", 100),
      WIDE_CASE(u"*d", u"%*d", 5, 42),  // no '*': it prints as an unknown type
      WIDE_CASE(u"f z", u"%f %z", 1),   // no floating point; unknown types print themselves
      WIDE_CASE(u"end", u"end%"),
  };
  for (const FormatCase& c : cases) {
    // Zeroed again for each row, so text from an earlier row cannot make a later one pass.
    WCHAR out[1100] = {};
    int n = c.format(out);
    EXPECT_EQ(std::u16string(out), std::u16string(c.expected));
    // The result counts characters without the terminator: "   42|" must return 6.
    EXPECT_EQ(n, static_cast<int>(std::char_traits<char16_t>::length(c.expected)));
  }
}

TEST(Wsprintf, NarrowFormTakesNarrowStrings) {
  char out[64];
  // In the narrow function %S and %C take wide arguments, the reverse of their meaning in
  // wsprintfW. For %5.1s the precision first cuts "xyz" to "x", then the width pads it with four
  // spaces. The pieces with their bars add up to 16.
  EXPECT_EQ(wsprintfA(out, "%s|%S|%c|%C|%5.1s|", "ab", u"w\u00E9", 'c', u'd', "xyz"), 16);
  EXPECT_STREQ(out, "ab|w\xE9|c|d|    x|");
  // The 0x prefix counts towards the width and the zeros go after it: 26 is 1a, so two zeros fill
  // the six places.
  EXPECT_EQ(wsprintfA(out, "%#06x", 26), 6);
  EXPECT_STREQ(out, "0x001a");
}

TEST(Wsprintf, OutputStopsAt1024CharactersWithTheTerminator) {
  std::u16string longText(2000, u'x');
  WCHAR out[2100];
  // The '#' fill tells a slot that was never written from one that received a terminator.
  std::fill(std::begin(out), std::end(out), u'#');
  // 1023 characters and the NUL occupy indexes 0 to 1023, so index 1024 must still hold its '#'.
  EXPECT_EQ(wsprintfW(out, u"%s", longText.c_str()), 1023);
  EXPECT_EQ(out[1023], 0);
  EXPECT_EQ(out[1024], u'#');
  // The full result would be 1999 spaces and the digit. The limit also applies to padding, so only
  // spaces arrive and the 5 is lost.
  EXPECT_EQ(wsprintfW(out, u"%2000d", 5), 1023);
  EXPECT_EQ(out[1022], u' ');  // the padding reached the limit before the digit

  char narrow[2100];
  std::string longNarrow(3000, 'y');
  // The limit covers the whole output, not one argument: "ab" uses two of the 1023 places and
  // leaves 1021 for the long string.
  EXPECT_EQ(wsprintfA(narrow, "ab%s", longNarrow.c_str()), 1023);
  EXPECT_EQ(narrow[1023], 0);
}

// Halves round away from zero on both sides, so 5 * 1 / 2 gives 3 and -5 * 1 / 2 gives -3. The
// product needs more than 32 bits: INT_MAX * 2 / 2 must return INT_MAX. Only the final quotient
// has to fit, so INT_MIN * -1 / 2 is valid while INT_MIN * -1 / 1 is not. Failure returns -1,
// which a caller cannot tell from a true -1.
TEST(MulDiv, MatchesWindowsResults) {
  struct Case {
    int number, numerator, denominator, expected;
  } cases[] = {
      {10, 20, 3, 67},          {5, 1, 2, 3},           {-5, 1, 2, -3},       {5, 1, -2, -3},
      {-5, -1, 2, 3},           {-5, 1, -2, 3},         {3, 1, 2, 2},         {1, 1, 3, 0},
      {2, 1, 3, 1},             {-2, 1, 3, -1},         {7, 0, 5, 0},         {100000, 100000, 100, 100000000},
      {INT_MAX, 2, 2, INT_MAX}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  {INT_MIN, 1, 1, INT_MIN},
      {INT_MIN, -1, 2, 1073741824},
      {1, 1, 0, -1},            // zero divisor
      {INT_MAX, 2, 1, -1},      // overflow
      {INT_MIN, -1, 1, -1},     // overflow of the negation
      {INT_MIN, 2, 1, -1},      // overflow below
      {1, -1, 1, -1},           // a true -1
      {300, 254, 600, 127},     // 127.0
      {301, 254, 600, 127},     // 127.42
      {3, 254, 4, 191},         // 190.5 rounds up
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << " * " << c.numerator << " / " << c.denominator;
}

TEST(Lstr, CopyConcatenateAndLength) {
  WCHAR buffer[16];
  EXPECT_EQ(lstrlenW(u"hello"), 5);
  // A null pointer counts as an empty string.
  EXPECT_EQ(lstrlenW(nullptr), 0);
  // The copy and concatenate functions return their destination, which allows nesting as in the
  // lstrlenA call at the end of this test.
  EXPECT_EQ(lstrcpyW(buffer, u"abc"), buffer);
  EXPECT_EQ(lstrcatW(buffer, u"def"), buffer);
  EXPECT_EQ(std::u16string(buffer), u"abcdef");
  // lstrcpyn copies n - 1 characters and always terminates.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // The limit of 4 includes the terminator: three letters and the NUL fill indexes 0 to 3, and
  // index 4 is untouched.
  EXPECT_EQ(lstrcpynW(buffer, u"abcdef", 4), buffer);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  EXPECT_EQ(buffer[4], u'#');
  lstrcpynW(buffer, u"ab", 10);
  EXPECT_EQ(std::u16string(buffer), u"ab");
  // A limit of 1 has room for the terminator alone, so the result is an empty string.
  lstrcpynW(buffer, u"ab", 1);
  EXPECT_EQ(buffer[0], 0);
  char narrow[8];
  lstrcpynA(narrow, "abcdef", 3);
  EXPECT_STREQ(narrow, "ab");
  EXPECT_EQ(lstrlenA(lstrcpyA(narrow, "xyz")), 3);
}

TEST(Lstr, CompareInWordOrder) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int cmp;   // lstrcmpW
    int cmpi;  // lstrcmpiW
  } cases[] = {
      {u"abc", u"abc", 0, 0},
      {u"abc", u"ABC", -1, 0},  // lower case first, equal without case
      {u"a", u"B", -1, -1},     // alphabetic, not by code
      {u"B", u"a", 1, 1},
      {u"ab", u"abc", -1, -1},
      {u"\u00E9t\u00E9", u"\u00C9T\u00C9", -1, 0},
      {u"e", u"\u00E9", -1, -1},  // the accent counts after the letters
      {u"\u00E9a", u"eb", -1, -1},
      {u"Tray 10", u"Tray 2", -1, -1},
  };
  for (const Case& c : cases) {
    // The results are compared as exactly -1, 0 or 1, not just by sign.
    EXPECT_EQ(lstrcmpW(c.a, c.b), c.cmp) << qvtest::narrow(c.a) << " vs " << qvtest::narrow(c.b);
    // Swapping the arguments must flip the sign, so each row checks both directions.
    EXPECT_EQ(lstrcmpW(c.b, c.a), -c.cmp);
    EXPECT_EQ(lstrcmpiW(c.a, c.b), c.cmpi);
  }
  EXPECT_EQ(lstrcmpiA("Paper", "PAPER"), 0);
  // The letters decide before the accent does, so e with an accent sorts before z. A comparison of
  // raw bytes would say the opposite, because 0xE9 is greater than 'z'.
  EXPECT_LT(lstrcmpiA("caf\xE9", "cafz"), 0);
  // A length of -1 means a terminated string and 6 is an explicit count; the two forms can be
  // mixed in one call.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"Letter", -1, u"LETTER", 6), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"A4", 2, u"A5", 2), CSTR_LESS_THAN);
}

TEST(CharFunctions, CaseConversionOfStringsAndSingleCharacters) {
  WCHAR text[] = u"Stra\u00DFe \u00E9t\u00E9 \u00FF \u03B1\u03B2 \u0436 abc";
  // The conversion works in place and cannot change the length, so the sharp s, whose capital form
  // is two letters, stays as it is. U+00FF shows that a capital may lie outside Latin-1, at
  // U+0178.
  CharUpperW(text);
  EXPECT_EQ(std::u16string(text), u"STRA\u00DFE \u00C9T\u00C9 \u0178 \u0391\u0392 \u0416 ABC");
  CharLowerW(text);
  EXPECT_EQ(std::u16string(text), u"stra\u00DFe \u00E9t\u00E9 \u00FF \u03B1\u03B2 \u0436 abc");
  // A pointer whose high word is 0 carries one character.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(u'q')))),
            static_cast<ULONG_PTR>(u'Q'));
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(CharLowerW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(0xC9)))),
            static_cast<ULONG_PTR>(0xE9));
  WCHAR part[] = u"abcdef";
  // The buffer forms go by the count and not by the terminator: three of the six letters change,
  // and the count comes back.
  EXPECT_EQ(CharUpperBuffW(part, 3), 3u);
  EXPECT_EQ(std::u16string(part), u"ABCdef");
  EXPECT_EQ(CharLowerBuffW(part, 2), 2u);
  EXPECT_EQ(std::u16string(part), u"abCdef");
  const WCHAR* s = u"ab";
  EXPECT_EQ(CharNextW(s), s + 1);
  EXPECT_EQ(CharNextW(s + 2), s + 2);  // stays on the terminator
  EXPECT_EQ(CharPrevW(s, s + 1), s);
  // At the start of the string there is nothing before, so the pointer stays where it is.
  EXPECT_EQ(CharPrevW(s, s), s);
}

// Each row compares the whole type word, so an extra class fails as surely as a missing one.
TEST(CharFunctions, CharacterClassesAsGetStringTypeReportsThem) {
  struct Case {
    WCHAR c;
    WORD type;
  } cases[] = {
      {u'A', C1_UPPER | C1_ALPHA | C1_XDIGIT},
      {u'g', C1_LOWER | C1_ALPHA},
      {u'7', C1_DIGIT | C1_XDIGIT},
      {u' ', C1_SPACE | C1_BLANK},
      {u'\t', C1_CNTRL | C1_SPACE | C1_BLANK},
      {u'\n', C1_CNTRL | C1_SPACE},
      {u'\0', C1_CNTRL},
      {u'!', C1_PUNCT},
      {u'_', C1_PUNCT},
      {0x00A0, C1_SPACE | C1_BLANK},
      {0x00E9, C1_LOWER | C1_ALPHA},
      {0x00C9, C1_UPPER | C1_ALPHA},
      {0x00D7, C1_PUNCT},
      {0x0661, C1_DIGIT},              // Arabic-Indic one
      {0xFF15, C1_DIGIT | C1_XDIGIT},  // full-width five
      {0x0416, C1_UPPER | C1_ALPHA},
      {0x3042, C1_ALPHA},              // hiragana: a letter without case
      {0x3000, C1_SPACE | C1_BLANK},
  };
  for (const Case& c : cases) {
    // Starting with all bits set makes a call that succeeds without writing a result show up as a
    // mismatch.
    WORD type = 0xFFFF;
    ASSERT_TRUE(GetStringTypeW(CT_CTYPE1, &c.c, 1, &type));
    EXPECT_EQ(type, c.type) << std::hex << static_cast<int>(c.c);
  }
  // Three characters and the terminator give four results, so the array needs four elements.
  WORD types[4];
  ASSERT_TRUE(GetStringTypeW(CT_CTYPE1, u"a1 ", -1, types));  // -1 includes the terminator
  EXPECT_EQ(types[3], C1_CNTRL);
  EXPECT_FALSE(GetStringTypeW(CT_CTYPE1, nullptr, 1, types));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  EXPECT_TRUE(IsCharAlphaW(0x00E9));
  EXPECT_FALSE(IsCharAlphaW(u'5'));
  EXPECT_TRUE(IsCharAlphaNumericW(u'5'));
  EXPECT_FALSE(IsCharAlphaNumericW(u'-'));
  EXPECT_TRUE(IsCharUpperW(0x0178));
  EXPECT_TRUE(IsCharLowerW(0x00FF));
  EXPECT_FALSE(IsCharUpperW(u'1'));
}

}  // namespace
