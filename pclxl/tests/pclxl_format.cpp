// The two formatters: PJL into a stream and the general one into a buffer; wide text to ANSI.
#include <gtest/gtest.h>

#include <pclxl/stream.h>
#include <winbase_rtl.h>
#include <winnls.h>

#include <functional>

#include "xl_fixture.h"

namespace {

using xltest::g_sink;
using xltest::hex;

// Shared set-up for the stream formatter's tests. The members' order matters: device is built from
// instance.get(), so instance has to be declared first, and it is then destroyed last. The output
// error is set and cleared without naming a device, so it outlives a test's device; TearDown
// clears it, or one test's error would make the prints of the next one fail.
class PjlFormat : public ::testing::Test {
 protected:
  xltest::TestInstance instance;
  xltest::TestDevice device{instance.get()};
  void TearDown() override { XlClearOutputError(); }
};

// The number after the stream is the length of the format in bytes, not of the output: "Q=%d\r\n"
// is 6 although 12 prints as two digits, and "abcdef" with 3 stops after "abc". %R takes two
// arguments, a count and then the byte to repeat, so 3 and 0x2D give "---" and a count of 0 writes
// nothing. %c keeps the low byte, 0x1C0 becoming 0xC0. An unknown conversion and a lone percent at
// the end come out unchanged, unlike in the general formatter below.
TEST_F(PjlFormat, Conversions) {
  struct Case {
    const char* name;
    std::function<BOOL(XlStream*)> run;
    std::string expected;
  } cases[] = {
      {"plain text", [](XlStream* s) { return XlStreamPrintf(s, 5, "@PJL\n"); }, "@PJL\n"},
      {"length, not terminator", [](XlStream* s) { return XlStreamPrintf(s, 3, "abcdef"); }, "abc"},
      {"percent", [](XlStream* s) { return XlStreamPrintf(s, 3, "a%%"); }, "a%"},
      {"trailing percent", [](XlStream* s) { return XlStreamPrintf(s, 2, "a%"); }, "a%"},
      {"plus zero", [](XlStream* s) { return XlStreamPrintf(s, 3, "%+d", 0); }, "+0"},
      {"plus negative", [](XlStream* s) { return XlStreamPrintf(s, 3, "%+i", -7); }, "-7"},
      {"signed", [](XlStream* s) { return XlStreamPrintf(s, 6, "Q=%d\r\n", 12); }, "Q=12\r\n"},
      {"unsigned", [](XlStream* s) { return XlStreamPrintf(s, 2, "%u", 4000000000u); }, "4000000000"},
      {"big endian", [](XlStream* s) { return XlStreamPrintf(s, 2, "%B", 0x1234); }, "\x12\x34"},
      {"little endian", [](XlStream* s) { return XlStreamPrintf(s, 2, "%b", 0x1234); }, "\x34\x12"},
      {"char", [](XlStream* s) { return XlStreamPrintf(s, 2, "%c", 0x1C0); }, "\xC0"},
      {"repeat", [](XlStream* s) { return XlStreamPrintf(s, 2, "%R", 3, 0x2D); }, "---"},
      {"repeat none", [](XlStream* s) { return XlStreamPrintf(s, 3, "%R.", 0, 0x2D); }, "."},
      {"string", [](XlStream* s) { return XlStreamPrintf(s, 4, "[%s]", "big5"); }, "[big5]"},
      {"null string", [](XlStream* s) { return XlStreamPrintf(s, 4, "[%s]", (const char*)nullptr); }, "[]"},
      {"zero byte", [](XlStream* s) { return XlStreamPrintf(s, 2, "%z"); }, std::string(1, '\0')},
      {"unknown", [](XlStream* s) { return XlStreamPrintf(s, 2, "%q"); }, "%q"},
      {"arguments in order", [](XlStream* s) { return XlStreamPrintf(s, 8, "%d,%s,%c", 1, "x", 'y'); }, "1,x,y"},
  };
  for (const Case& c : cases) {
    // Opened anew for each case, because the comparison below takes the whole sink as the output
    // of one format.
    device.openToSink(FALSE);
    EXPECT_TRUE(c.run(device.main())) << c.name;
    // The flush has to come before the sink is read, since printed bytes may still be waiting in
    // the stream's buffer.
    ASSERT_TRUE(XlStreamFlush(device.main(), FALSE));
    // Compared as hex so that zero bytes, control characters and bytes above 0x7F stay readable in
    // a failure message.
    EXPECT_EQ(hex(g_sink), hex(c.expected)) << c.name;
  }
}

// The format and its argument are valid, so the FALSE can come only from the error set beforehand.
TEST_F(PjlFormat, StopsAtTheErrorAndReportsIt) {
  device.openToSink(FALSE);
  XlSetOutputError();
  EXPECT_FALSE(XlStreamPrintf(device.main(), 4, "%d", 5));
}

// %x and %X write capital digits, at least two of them and with no other leading zeros. %f takes a
// fixed-point number with 8 fraction bits: 0x180 is 384 / 256 = 1.5. It rounds to thousandths, so
// 1 / 256 = 0.0039 gives 0.004, and it drops trailing zeros and a bare point, so 0x100 gives "1".
// Here %b means a truth value, while in the stream formatter it writes two bytes, low one first.
TEST(GeneralFormat, Conversions) {
  struct Case {
    const char* name;
    std::function<INT(char*)> run;
    std::string expected;
  } cases[] = {
      {"hex pads to two", [](char* b) { return XlFormat(b, "%x", 5u); }, "05"},
      {"hex zero", [](char* b) { return XlFormat(b, "%X", 0u); }, "00"},
      {"hex drops zeros", [](char* b) { return XlFormat(b, "%x", 0x1234u); }, "1234"},
      {"hex upper", [](char* b) { return XlFormat(b, "%x", 0xABCDEF01u); }, "ABCDEF01"},
      {"bool", [](char* b) { return XlFormat(b, "%b %b", 3, 0); }, "true false"},
      {"char", [](char* b) { return XlFormat(b, "<%c>", 'k'); }, "<k>"},
      {"signed", [](char* b) { return XlFormat(b, "%d/%l", -42, 7); }, "-42/7"},
      {"unsigned", [](char* b) { return XlFormat(b, "%u", 4294967295u); }, "4294967295"},
      {"string", [](char* b) { return XlFormat(b, "a%sb", "--"); }, "a--b"},
      {"fixed one and a half", [](char* b) { return XlFormat(b, "%f", 0x180); }, "1.5"},
      {"fixed quarter", [](char* b) { return XlFormat(b, "%f", 0x140); }, "1.25"},
      {"fixed whole", [](char* b) { return XlFormat(b, "%f", 0x100); }, "1"},
      {"fixed negative", [](char* b) { return XlFormat(b, "%f", -384); }, "-1.5"},
      {"fixed thousandths", [](char* b) { return XlFormat(b, "%f", 1); }, "0.004"},
      {"fixed almost one", [](char* b) { return XlFormat(b, "%f", 0xFF); }, "0.996"},
      {"doubled percent", [](char* b) { return XlFormat(b, "100%%"); }, "100%"},
      {"other conversion", [](char* b) { return XlFormat(b, "%q"); }, "q"},
      {"trailing percent", [](char* b) { return XlFormat(b, "ab%"); }, "ab"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    // Filled with a letter so that a missing terminator shows up as extra Zs in the string
    // comparison.
    std::memset(buffer, 'Z', sizeof(buffer));
    INT n = c.run(buffer);
    EXPECT_EQ(std::string(buffer), c.expected) << c.name;
    // The returned count leaves out the terminator.
    EXPECT_EQ(n, (INT)c.expected.size()) << c.name;
  }
}

// A size counts the terminator: 4 leaves room for "Rep" and a zero, and 1 for the zero alone. Size
// 0 takes the length from the text, so the caller's buffer must be large enough for all of it.
TEST(WideToAnsi, AlwaysTerminates) {
  struct Case {
    const char16_t* text;
    INT size;
    std::string expected;
  } cases[] = {
      {u"Report", 0, "Report"},      // size from the text
      {u"Report", 100, "Report"},
      {u"Report", 4, "Rep"},         // cut to size - 1
      {u"Report", 1, ""},
      {u"caf\u00e9", 0, "caf\xe9"},  // code page 1252
      {u"", 0, ""},
  };
  for (const Case& c : cases) {
    char buffer[128];
    std::memset(buffer, 'Z', sizeof(buffer));
    XlWideToAnsi(buffer, c.text, c.size);
    EXPECT_EQ(std::string(buffer), c.expected);
    // With size 100 the six letters end long before the last byte, yet buffer[99] must be zero too
    // and not the Z put there, so a zero right behind the text is not enough. Size 0 gives no last
    // byte to look at.
    if (c.size > 0) {
      EXPECT_EQ(buffer[c.size - 1], 0);
    }
  }
}

// The Rtl call takes both lengths in bytes, so 12 stands for six UTF-16 units. Cutting the text to
// 3 bytes still counts as success, and no terminator is added: the fourth byte keeps its Z. Code
// that needs a C string must add the zero itself.
TEST(WideToAnsi, RtlConversionKeepsToTheByteLimit) {
  char buffer[8] = {'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z'};
  ULONG written = 99;
  EXPECT_EQ(RtlUnicodeToMultiByteN(buffer, 3, &written, u"abcdef", 12), STATUS_SUCCESS);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(std::string(buffer, 4), "abcZ");
  EXPECT_EQ(RtlUnicodeToMultiByteN(buffer, 8, &written, u"\u20ac", 2), STATUS_SUCCESS);  // the euro sign in 1252
  EXPECT_EQ(written, 1u);
  // Without the cast a signed char would read as -128 and never equal 0x80.
  EXPECT_EQ((BYTE)buffer[0], 0x80);
}

}  // namespace
