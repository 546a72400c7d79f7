// FormatMessageW: system texts by code and language, caller and allocated buffers, inserts with
// their types, escapes, and line widths.
#include <windows.h>
#include <winbase_message.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Formats a system message without arguments; ignoring inserts is what lets the argument pointer
// be null. A return of 0 becomes "<failed>", so a failed call shows up as a plain text mismatch in
// the caller's EXPECT_EQ.
std::u16string systemText(DWORD code, DWORD language = LANG_USER_DEFAULT) {
  WCHAR buffer[512] = {};
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, language, buffer,
                           512, nullptr);
  return n ? std::u16string(buffer, n) : u"<failed>";
}

// Takes inserts from an array: with FORMAT_MESSAGE_ARGUMENT_ARRAY the last parameter is read as a
// DWORD_PTR array, hence the cast. The width shares the flags word and occupies its low byte, so
// it must stay within 0 to 255.
std::u16string fromString(const char16_t* text, const DWORD_PTR* args, DWORD width = 0) {
  WCHAR buffer[512] = {};
  DWORD flags = FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | width;
  DWORD n = FormatMessageW(flags, text, 0, 0, buffer, 512, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args)));
  return n ? std::u16string(buffer, n) : u"<failed>";
}

// Covers the other argument form, a real va_list. Callers should pass pointer-sized values, as
// DWORD_PTR(9) does below, because the formatter steps through the list in such slots.
DWORD viaList(LPWSTR buffer, DWORD size, const char16_t* text, ...) {
  va_list args;
  va_start(args, text);
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, text, 0, 0, buffer, size, &args);
  va_end(args);
  return n;
}

TEST(FormatMessage, SystemTextsEndWithALineBreakInEveryNeutralOrEnglishLanguage) {
  const std::pair<DWORD, std::u16string> texts[] = {
      {ERROR_SUCCESS, u"The operation completed successfully.\r\n"},
      {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified.\r\n"},
      {ERROR_ACCESS_DENIED, u"Access is denied.\r\n"},
      {ERROR_DISK_FULL, u"There is not enough space on the disk.\r\n"},
      {ERROR_INVALID_PARAMETER, u"The parameter is incorrect.\r\n"},
  };
  for (const auto& [code, text] : texts) EXPECT_EQ(systemText(code), text) << code;
  // Neutral, user default, system default, US English and UK English.
  for (DWORD language : {0x0000ul, 0x0400ul, 0x0800ul, 0x0409ul, 0x0809ul})
    EXPECT_EQ(systemText(ERROR_ACCESS_DENIED, language), u"Access is denied.\r\n") << language;

  WCHAR buffer[64];
  // 0x0407 is German: a text that exists, but not in the language asked for, gives a different
  // error from a code with no text at all.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0x0407, buffer, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_LANG_NOT_FOUND);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x7FFF, 0, buffer, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MR_MID_NOT_FOUND);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE, nullptr, 1, 0, buffer, 64, nullptr), 0u);
  EXPECT_EQ(FormatMessageW(0, nullptr, 1, 0, buffer, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST(FormatMessage, CallerBuffersMustHoldTheTerminatorAllocatedOnesAreLocalMemory) {
  // The text is 17 characters plus CR and LF, 19 in all, so 19 slots leave no room for the
  // terminator and 20 are just enough. The returned count excludes the terminator.
  WCHAR small[19];
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, small, 19, nullptr), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  WCHAR exact[20];
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, exact, 20, nullptr), 19u);

  // With ALLOCATE_BUFFER the buffer parameter is really the address of a pointer that receives the
  // block, and the size is only a minimum, so 0 is fine. The caller owns the block and frees it
  // with LocalFree.
  LPWSTR allocated = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED,
                           0, reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
  ASSERT_EQ(n, 19u);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::u16string(allocated), u"Access is denied.\r\n");
  EXPECT_GE(LocalSize(allocated), 20 * sizeof(WCHAR));
  EXPECT_EQ(LocalFree(allocated), nullptr);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST(FormatMessage, InsertsTakeTheirTypesAndEscapesTheirCharacters) {
  // Inserts count from 1, so %1 is args[0] and %6 is args[5].
  const DWORD_PTR args[] = {DWORD_PTR(u"file"), DWORD_PTR(42), DWORD_PTR(-7), DWORD_PTR(255), DWORD_PTR("ansi"),
                            DWORD_PTR(u'Z')};
  // The same argument can be printed under several types: -7 read as unsigned is 4294967296 - 7 =
  // 4294967289, and 255 is ff in hex and 377 in octal. %0 ends the text at once, dropping what
  // follows it.
  const std::pair<const char16_t*, std::u16string> cases[] = {
      {u"%1 and %1", u"file and file"},
      {u"%2!d! %3!d! %3!u!", u"42 -7 4294967289"},
      {u"[%4!x!|%4!X!|%4!04x!|%4!o!]", u"[ff|FF|00ff|377]"},
      {u"[%2!5d!|%2!-5d!|%1!.2s!|%1!6s!]", u"[   42|42   |fi|  file]"},
      {u"%5!S! %6!c!", u"ansi Z"},
      {u"100%% %. %! a%tb%nc", u"100% . ! a\tb\r\nc"},
      {u"stops%0here", u"stops"},
  };
  int i = 0;
  for (const auto& [text, expected] : cases) EXPECT_EQ(fromString(text, args), expected) << "case " << i++;

  WCHAR buffer[64];
  // %2 comes first in the text, so arguments must be found by number and not in order of
  // appearance. "after before 9" has 14 characters.
  ASSERT_EQ(viaList(buffer, 64, u"%2 before %1!u!", DWORD_PTR(9), u"after"), 14u);
  EXPECT_EQ(std::u16string(buffer), u"after before 9");
  // Ignoring inserts leaves %1 as written, yet %n still becomes a line break.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, u"%1 stays%n", 0, 0, buffer,
                           64, nullptr);
  EXPECT_EQ(std::u16string(buffer, n), u"%1 stays\r\n");
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"%1 needs arguments", 0, 0, buffer, 64, nullptr), 0u);
  EXPECT_EQ(fromString(u"%1!q!", args), u"<failed>");
}

TEST(FormatMessage, WidthsJoinOrBreakLines) {
  const DWORD_PTR none[] = {0};
  // The full mask sets no width: the line break in the source turns into a space, and only %n
  // breaks the line.
  EXPECT_EQ(fromString(u"one\r\ntwo%nthree", none, FORMAT_MESSAGE_MAX_WIDTH_MASK), u"one two\r\nthree");
  // "aaa bbb" fills the 7 columns exactly. "ccc" and the eight d's do not fit together, and the
  // long word is itself cut after 7.
  EXPECT_EQ(fromString(u"aaa bbb ccc dddddddd", none, 7), u"aaa bbb\r\nccc\r\nddddddd\r\nd");
  EXPECT_EQ(fromString(u"abcdefghij", none, 4), u"abcd\r\nefgh\r\nij");
  // Joined by a space the two words would take 11 columns, one more than allowed.
  EXPECT_EQ(fromString(u"short\r\nlines", none, 10), u"short\r\nlines");
}

}  // namespace
