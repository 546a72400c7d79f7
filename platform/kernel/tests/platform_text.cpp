// Code pages: conversions, their size protocol and errors, and code page information.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Asks for the size with no output buffer, then converts into a string of exactly that size. The
// explicit length lets zero bytes through and adds no terminator. A refused conversion comes back
// as an empty string, just like empty input, so tests of errors call the API directly.
std::u16string toWide(UINT codePage, const std::string& bytes, DWORD flags = 0) {
  int n = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(n, u'\0');
  if (n) MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

// The same two calls in the other direction. Both receive usedDefault, so after a conversion with
// output the flag is the one left by the second call.
std::string toBytes(UINT codePage, const std::u16string& text, BOOL* usedDefault = nullptr,
                    const char* defaultChar = nullptr) {
  int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, defaultChar,
                              usedDefault);
  std::string out(n, '\0');
  if (n)
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, defaultChar,
                        usedDefault);
  return out;
}

TEST(CodePage1252, EveryByteRoundTripsWithTheWindowsTable) {
  // 0x80-0x9F as Windows maps them; the five undefined bytes stand for the C1 controls.
  const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                             0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                             0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // The strict flag shows that the five undefined bytes count as valid input and are not refused.
  std::u16string wide = toWide(1252, all, MB_ERR_INVALID_CHARS);
  ASSERT_EQ(wide.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    // Only 0x80 to 0x9F need the table: 0x80 gives high[0], the euro sign, while 0x41 and 0xE9
    // stand for themselves.
    char16_t expected = (b >= 0x80 && b < 0xA0) ? high[b - 0x80] : static_cast<char16_t>(b);
    EXPECT_EQ(wide[b], expected) << "byte " << b;
  }
  // Starts out TRUE so that the FALSE expected below must have been written by the call.
  BOOL usedDefault = TRUE;
  EXPECT_EQ(toBytes(1252, wide, &usedDefault), all);
  EXPECT_FALSE(usedDefault);
  EXPECT_EQ(toWide(CP_ACP, all), wide);  // CP_ACP is 1252 unless a test sets another
}

TEST(CodePage1252, UnmappedCharactersBecomeTheDefaultCharacter) {
  BOOL usedDefault = FALSE;
  // Each character without a counterpart becomes one question mark; U+0100 is not reduced to a
  // plain A.
  EXPECT_EQ(toBytes(1252, u"a\u0100b\u4E2D", &usedDefault), "a?b?");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(toBytes(1252, u"\u0100", &usedDefault, "*"), "*");
  EXPECT_TRUE(usedDefault);
  // Both characters exist in the page, so the flag left TRUE by the previous call must be cleared
  // again.
  EXPECT_EQ(toBytes(1252, u"\u20AC\u00E9", &usedDefault), "\x80\xE9");
  EXPECT_FALSE(usedDefault);
}

TEST(CodePage1255, HebrewLettersPointsAndMarksBothWays) {
  // Letters, points, the sheqel sign, the direction marks; 0xD9 and 0xFF have no character.
  const std::string bytes = "A\xE0\xEA\xFA\xC0\xC9\xCA\xD8\xA4\xAA\xBA\xFD\xFE\x80\x8A";
  const std::u16string text = u"A\u05D0\u05DA\u05EA\u05B0\u05B9\u05BA\u05F4\u20AA\u00D7\u00F7\u200E\u200F\u20AC\u008A";
  EXPECT_EQ(toWide(1255, bytes, MB_ERR_INVALID_CHARS), text);
  BOOL usedDefault = TRUE;
  EXPECT_EQ(toBytes(1255, text, &usedDefault), bytes);
  EXPECT_FALSE(usedDefault);
  // A byte without a character is refused under the strict flag; without it, as on the next line,
  // the conversion goes on and yields a question mark.
  EXPECT_EQ(MultiByteToWideChar(1255, MB_ERR_INVALID_CHARS, "\xD9", 1, nullptr, 0), 0);
  EXPECT_EQ(toWide(1255, "\xFF"), u"?");
  // Latin e with acute exists in 1252 but not here, so the two pages must not share their upper
  // half.
  EXPECT_EQ(toBytes(1255, u"\u00E9", &usedDefault), "?");
  EXPECT_TRUE(usedDefault);
}

TEST(CodePageUtf8, ConvertsSurrogatePairsBothWays) {
  // The four characters take 1, 2, 3 and 4 bytes, which covers each length UTF-8 has.
  const std::string bytes = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::u16string text = u"A\u00E9\u20AC\U0001F600";
  EXPECT_EQ(toWide(CP_UTF8, bytes, MB_ERR_INVALID_CHARS), text);
  EXPECT_EQ(toBytes(CP_UTF8, text), bytes);
  EXPECT_EQ(text.size(), 5u);  // the emoji is a pair
}

TEST(CodePageUtf8, InvalidInputIsReplacedOrRefusedByFlag) {
  struct Case {
    const char* bytes;
    const char16_t* replaced;
  } cases[] = {
      {"a\xC3", u"a\uFFFD"},                        // truncated sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                // overlong form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},      // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"x\xFFy", u"x\uFFFDy"},
      {"\xE2\x82z", u"\uFFFDz"},                    // one replacement for the broken prefix
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    // Bytes that begin a valid sequence are replaced together, the others one by one. E2 82 could
    // have become a character, so it gives a single U+FFFD, but A0 can never follow ED, so the
    // encoded surrogate gives three.
    EXPECT_EQ(toWide(CP_UTF8, bytes), c.replaced) << bytes;
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                  nullptr, 0),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION)) << bytes;
  }
  // A lone surrogate becomes U+FFFD, or fails under WC_ERR_INVALID_CHARS.
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  char out[16];
  // One byte for each letter and three for U+FFFD make 5.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, sizeof(out), nullptr, nullptr), 5);
  // The literal is split because the b would otherwise be read as another digit of the hex escape.
  EXPECT_EQ(std::string(out, 5), "a\xEF\xBF\xBD" "b");
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, out, sizeof(out), nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePageDoubleByte, KnownCharactersOfEachPage) {
  // The rows mix lengths on purpose: 0xB1 in 932 and 0x80 in 936 are characters of one byte. In
  // 950 the trail bytes 0x78 and 0x57 are also ASCII letters, so they come out right only if pairs
  // are consumed whole.
  struct Case {
    UINT codePage;
    const char* bytes;
    const char16_t* text;
  } cases[] = {
      {950, "\xA4\xA4\xA4\xE5\xA5\x78\xC6\x57", u"\u4E2D\u6587\u53F0\u7063"},
      {932, "\x93\xFA\x96\x7B\xB1", u"\u65E5\u672C\uFF71"},
      {936, "\xD6\xD0\x80", u"\u4E2D\u20AC"},
      {949, "\xC7\xD1", u"\uD55C"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toWide(c.codePage, c.bytes, MB_ERR_INVALID_CHARS), c.text) << c.codePage;
    BOOL usedDefault = TRUE;
    EXPECT_EQ(toBytes(c.codePage, c.text, &usedDefault), c.bytes) << c.codePage;
    EXPECT_FALSE(usedDefault);
  }
}

TEST(CodePageDoubleByte, MixedTextRoundTripsThrough950) {
  const std::u16string text = u"Tray 2: \u4E2D\u6587\u7E41\u9AD4 (A4) \u53F0\u7063\r\n";
  std::string bytes = toBytes(950, text);
  // In order: "Tray 2: ", four characters of two bytes, " (A4) ", two more such characters, and
  // the line end, 28 bytes in all.
  EXPECT_EQ(bytes.size(), 8u + 8 + 6 + 4 + 2);
  EXPECT_EQ(toWide(950, bytes, MB_ERR_INVALID_CHARS), text);
  // A lead byte without its trail byte is invalid, but the text after it survives.
  EXPECT_EQ(toWide(950, "\xA4\r\n"), u"?\r\n");
  EXPECT_EQ(MultiByteToWideChar(950, MB_ERR_INVALID_CHARS, "\xA4", 1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePageAnsi, TheHookSwitchesCpAcp) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
  QvSetAnsiCodePage(932);
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(toWide(CP_ACP, "\x93\xFA"), u"\u65E5");
  // This function takes no page and follows the ANSI one: 0x93 begins a pair in 932 but is a whole
  // character in 1252.
  EXPECT_TRUE(IsDBCSLeadByte(0x93));
  // Zero brings back the default. Without it the page would stay switched for later tests, and the
  // CP_ACP check against 1252 would fail if it ran after this one.
  QvSetAnsiCodePage(0);
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_FALSE(IsDBCSLeadByte(0x93));
}

TEST(CodePageSizes, CountsTruncationAndTerminator) {
  WCHAR wide[8];
  // -1 converts and counts the terminator.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, wide, 8), 4);
  EXPECT_EQ(std::u16string(wide), u"abc");
  // With an explicit length only those bytes count, and no terminator is added.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, nullptr, 0), 3);
  SetLastError(0);
  // Room for the three letters but not for the terminator, so the call fails instead of cutting
  // the text short.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  char bytes[8];
  // Two bytes for each accented letter, one for the t and one for the terminator make 6. A buffer
  // of exactly 6 works below, and one of 5 is refused.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9t\u00E9", -1, nullptr, 0, nullptr, nullptr), 6);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9t\u00E9", -1, bytes, 6, nullptr, nullptr), 6);
  EXPECT_STREQ(bytes, "\xC3\xA9t\xC3\xA9");
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9t\u00E9", -1, bytes, 5, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(WideCharToMultiByte(950, 0, u"\u4E2D", 1, nullptr, 0, nullptr, nullptr), 2);
}

TEST(CodePageErrors, BadArgumentsFlagsAndPages) {
  // Static, so that the lambdas can use them without capturing; only a lambda without captures
  // converts to the plain function pointer in Case.
  static WCHAR wide[8];
  static char bytes[8];
  static BOOL used;
  struct Case {
    const char* what;
    int (*call)();
    DWORD error;
  } cases[] = {
      {"unknown page", [] { return MultiByteToWideChar(12345, 0, "a", 1, wide, 8); }, ERROR_INVALID_PARAMETER},
      {"null source", [] { return MultiByteToWideChar(1252, 0, nullptr, 1, wide, 8); }, ERROR_INVALID_PARAMETER},
      {"empty source", [] { return MultiByteToWideChar(1252, 0, "a", 0, wide, 8); }, ERROR_INVALID_PARAMETER},
      {"null output with a size", [] { return MultiByteToWideChar(1252, 0, "a", 1, nullptr, 8); },
       ERROR_INVALID_PARAMETER},
      {"precomposed and composite",
       [] { return MultiByteToWideChar(1252, MB_PRECOMPOSED | MB_COMPOSITE, "a", 1, wide, 8); }, ERROR_INVALID_FLAGS},
      {"unknown flag", [] { return MultiByteToWideChar(1252, 0x100, "a", 1, wide, 8); }, ERROR_INVALID_FLAGS},
      {"UTF-8 takes only the error flag", [] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wide, 8); },
       ERROR_INVALID_FLAGS},
      {"wide to an unknown page", [] { return WideCharToMultiByte(12345, 0, u"a", 1, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"WC_ERR_INVALID_CHARS outside UTF-8",
       [] { return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", 1, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
      {"UTF-8 has no default character",
       [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, bytes, 8, nullptr, &used); },
       ERROR_INVALID_PARAMETER},
      {"negative output size", [] { return WideCharToMultiByte(1252, 0, u"a", 1, bytes, -2, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // Cleared before each call, so an error left by the previous case cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(c.call(), 0) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
}

TEST(CodePageInfo, SizesDefaultsAndLeadBytes) {
  struct Case {
    UINT codePage;
    UINT maxCharSize;
    // Pairs of first and last lead byte, with zeros after the last pair. 932 has two ranges, 0x81
    // to 0x9F and 0xE0 to 0xFC. UTF-8 lists none although its characters take up to 4 bytes.
    BYTE leads[4];
  } cases[] = {
      {1252, 1, {0, 0, 0, 0}},       {437, 1, {0, 0, 0, 0}},          {CP_UTF8, 4, {0, 0, 0, 0}},
      {1255, 1, {0, 0, 0, 0}},
      {932, 2, {0x81, 0x9F, 0xE0, 0xFC}}, {936, 2, {0x81, 0xFE, 0, 0}}, {949, 2, {0x81, 0xFE, 0, 0}},
      {950, 2, {0x81, 0xFE, 0, 0}},
  };
  for (const Case& c : cases) {
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(c.codePage, &info)) << c.codePage;
    EXPECT_EQ(info.MaxCharSize, c.maxCharSize) << c.codePage;
    EXPECT_EQ(info.DefaultChar[0], '?');
    for (int i = 0; i < 4; ++i) EXPECT_EQ(info.LeadByte[i], c.leads[i]) << c.codePage << " lead " << i;
    // For 932 the first four entries are all in use, so this zero is what ends its list.
    EXPECT_EQ(info.LeadByte[4], 0);
    EXPECT_TRUE(IsValidCodePage(c.codePage));
  }
  CPINFO info;
  SetLastError(0);
  EXPECT_FALSE(GetCPInfo(12345, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(IsValidCodePage(12345));
  EXPECT_TRUE(IsDBCSLeadByteEx(950, 0xA4));
  EXPECT_FALSE(IsDBCSLeadByteEx(950, 'A'));
  EXPECT_TRUE(IsDBCSLeadByteEx(932, 0xE0));
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xB1));  // half-width katakana is one byte
  // The same byte begins a pair in 950, so the answer must come from the page passed in.
  EXPECT_FALSE(IsDBCSLeadByteEx(1252, 0xA4));
}

}  // namespace
