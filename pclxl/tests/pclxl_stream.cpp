// Output streams: language switches, framing into command-stream records, growth, flushes and discard.
#include <gtest/gtest.h>

#include <pclxl/stream.h>

#include "xl_fixture.h"

namespace {

using xltest::g_sink;
using xltest::header;
using xltest::hex;

// Checks the exact bytes an output stream delivers to a memory sink, both plain and cut into
// records with a header. The fixture owns one device, and each test opens its main stream with
// openToSink, framed or unframed, which also empties the sink and clears the output error. Written
// bytes stay in the buffer until a flush or until an unframed buffer runs full, so most tests
// flush before they look at g_sink. The output error belongs to no single stream, so TearDown
// clears it. The last test stands apart and fixes the layout of the device header.
class Streams : public ::testing::Test {
 protected:
  xltest::TestInstance instance;
  xltest::TestDevice device{instance.get()};
  void TearDown() override { XlClearOutputError(); }
  BOOL write(const std::string& s) { return XlStreamWrite(device.main(), s.data(), (DWORD)s.size()); }
};

// Written when PCLXL is left for PJL; kEnter below is written for the way back.
const std::string kUel = "\x1b%-12345X";
const std::string kEnter = "@PJL ENTER LANGUAGE=PCLXL\n";

// Output depends on the pair of old and new language. In the sixth row the first PCLXL is silent
// because no language came before it, PJL writes kUel, the repeated PJL nothing, PCLXL kEnter and
// the last PJL kUel. In the row with code 3, the step from 3 to PJL is not an exit from PCLXL, so
// it stays silent.
TEST_F(Streams, LanguageSwitchesWriteTheExitAndEnterOnce) {
  struct Case {
    std::vector<DWORD> codes;
    std::string expected;
  } cases[] = {
      {{XL_LANG_PJL}, ""},  // no language yet
      {{XL_LANG_PCLXL}, ""},
      {{XL_LANG_PJL, XL_LANG_PCLXL}, kEnter},
      {{XL_LANG_PJL, XL_LANG_PCLXL, XL_LANG_PCLXL}, kEnter},
      {{XL_LANG_PCLXL, XL_LANG_PJL}, kUel},
      {{XL_LANG_PCLXL, XL_LANG_PJL, XL_LANG_PJL, XL_LANG_PCLXL, XL_LANG_PJL}, kUel + kEnter + kUel},
      {{XL_LANG_PCLXL, 3, XL_LANG_PJL}, ""},  // another code is stored without output
      {{XL_LANG_PCLXL, XL_LANG_FLUSH, XL_LANG_PJL}, kUel},  // a flush keeps the language
  };
  for (const Case& c : cases) {
    device.openToSink(FALSE);
    // Each case starts with no language, whatever the open has set.
    device.main()->dwLanguage = XL_LANG_NONE;
    for (DWORD code : c.codes) ASSERT_TRUE(XlStreamSetLanguage(device.main(), code));
    ASSERT_TRUE(XlStreamFlush(device.main(), TRUE));
    EXPECT_EQ(hex(g_sink), hex(c.expected)) << c.codes.size();
  }
}

TEST_F(Streams, WriteLangSwitchesThenWrites) {
  device.openToSink(FALSE);
  ASSERT_TRUE(XlStreamWriteLang(device.main(), XL_LANG_PJL, "@PJL\r\n", 6));
  ASSERT_TRUE(XlStreamWriteLang(device.main(), XL_LANG_PCLXL, "\x41", 1));
  // An empty write still switches the language, which is where the closing kUel comes from.
  ASSERT_TRUE(XlStreamWriteLang(device.main(), XL_LANG_PJL, "", 0));
  ASSERT_TRUE(XlStreamFlush(device.main(), FALSE));
  EXPECT_EQ(hex(g_sink), hex("@PJL\r\n" + kEnter + "\x41" + kUel));
}

// Plain writes land in records of type 15. The command's header announces 7 bytes, but with a null
// payload none follow it. The flush must not add a header(15, 0) for data that never came.
TEST_F(Streams, FlushRightAfterACommandKeepsItAndWritesNoEmptyRecord) {
  device.openToSink(TRUE);
  ASSERT_TRUE(write("data"));
  ASSERT_TRUE(XlStreamEmitCommand(device.main(), 9, 7, nullptr));
  ASSERT_TRUE(XlStreamFlush(device.main(), TRUE));
  EXPECT_EQ(hex(g_sink), hex(header(15, 4) + "data" + header(9, 7)));
  // A flush of nothing at all writes nothing.
  g_sink.clear();
  ASSERT_TRUE(XlStreamFlush(device.main(), TRUE));
  EXPECT_EQ(g_sink, "");
}

TEST_F(Streams, DataAndCommandsFollowEachOtherWithoutGaps) {
  device.openToSink(TRUE);
  // Three UTF-16 units with the closing zero, so sizeof gives the 6 in header(5, 6).
  const char16_t name[] = u"AB";
  ASSERT_TRUE(XlStreamEmitCommand(device.main(), 1, 0, nullptr));  // first: reuses the open data header
  ASSERT_TRUE(write("ab"));
  ASSERT_TRUE(XlStreamEmitCommand(device.main(), 5, sizeof(name), name));
  ASSERT_TRUE(XlStreamEmitCommand(device.main(), 3, 2, "ignored"));  // type 3 carries no payload
  ASSERT_TRUE(write("cde"));
  ASSERT_TRUE(XlStreamFlush(device.main(), FALSE));
  std::string payload(reinterpret_cast<const char*>(name), sizeof(name));
  EXPECT_EQ(hex(g_sink), hex(header(1, 0) + header(15, 2) + "ab" + header(5, 6) + payload + header(3, 2) +
                             header(15, 3) + "cde"));
}

// The refusal is only a return value. The output error stays clear, so the stream can still be
// used.
TEST_F(Streams, CommandsNeedAFramedStream) {
  device.openToSink(FALSE);
  EXPECT_FALSE(XlStreamEmitCommand(device.main(), 9, 1, nullptr));
  EXPECT_FALSE(XlOutputError());
  ASSERT_TRUE(XlStreamFlush(device.main(), FALSE));
  EXPECT_EQ(g_sink, "");
}

// Five frames is the limit: one from the framed open and four from the loop. The error set by the
// sixth makes each later call fail, and the flush sends nothing of what is held.
TEST_F(Streams, ASixthFrameFailsEverythingUntilTheNextOpen) {
  device.openToSink(TRUE);  // one frame open
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(XlStreamOpenFrame(device.main(), 4));
  EXPECT_FALSE(XlStreamOpenFrame(device.main(), 4));
  EXPECT_TRUE(XlOutputError());
  EXPECT_FALSE(write("x"));
  EXPECT_FALSE(XlStreamFlush(device.main(), FALSE));
  EXPECT_FALSE(XlStreamSetLanguage(device.main(), XL_LANG_PJL));
  EXPECT_FALSE(XlStreamPrintf(device.main(), 1, "y"));
  EXPECT_EQ(g_sink, "");

  device.openToSink(TRUE);
  EXPECT_FALSE(XlOutputError());
  ASSERT_TRUE(write("z"));
  ASSERT_TRUE(XlStreamFlush(device.main(), FALSE));
  EXPECT_EQ(hex(g_sink), hex(header(15, 1) + "z"));
}

// An unframed open leaves no frame open, so the first close already has nothing to match.
TEST_F(Streams, ClosingAFrameThatIsNotOpenSetsTheError) {
  device.openToSink(FALSE);
  DWORD word = 0;
  EXPECT_FALSE(XlStreamCloseFrame(device.main(), &word));
  EXPECT_TRUE(XlOutputError());
}

// Opening the frame leaves a gap of 2 bytes after the "<", and the body is written behind it.
// Closing copies just those 2 bytes of "HH" into the gap, without the string's closing zero.
TEST_F(Streams, FramesHoldTheirHeaderInTheReservedPlace) {
  device.openToSink(FALSE);
  ASSERT_TRUE(write("<"));
  ASSERT_TRUE(XlStreamOpenFrame(device.main(), 2));
  ASSERT_TRUE(write("body"));
  ASSERT_TRUE(XlStreamCloseFrame(device.main(), "HH"));
  ASSERT_TRUE(XlStreamFlush(device.main(), FALSE));
  EXPECT_EQ(g_sink, "<HHbody");
}

// 20000 bytes can never fit the 8192-byte buffer. The held "xy" has to go first to keep the order,
// and the sent count becomes 2 + 20000.
TEST_F(Streams, AnUnframedOversizeWriteGoesStraightOutAfterTheFlush) {
  device.openToSink(FALSE);
  std::string big(20000, 'b');
  ASSERT_TRUE(write("xy"));
  ASSERT_TRUE(write(big));
  EXPECT_EQ(g_sink, "xy" + big);  // delivered without a flush
  EXPECT_EQ(device.main()->cbCapacity, 8192u);
  EXPECT_EQ(device.main()->cbHeld, 0u);
  EXPECT_EQ(device.main()->cbSent, 20002u);
}

// 8000 + 500 is more than 8192, so the first 8000 go out and the 500 stay held.
TEST_F(Streams, AFullUnframedBufferIsFlushedBeforeTheNextBytes) {
  device.openToSink(FALSE);
  std::string first(8000, 'a'), second(500, 'c');
  ASSERT_TRUE(write(first));
  EXPECT_EQ(g_sink, "");
  ASSERT_TRUE(write(second));
  EXPECT_EQ(g_sink, first);
  EXPECT_EQ(device.main()->cbHeld, 500u);
}

// A framed buffer grows where an unframed one would be flushed, because the record's header needs
// the final length. With its 12-byte header the record takes 10012 bytes, which exceeds 8192, and
// then 20012, which exceeds 16383. The low 13 bits are set after each growth. The flush returns to
// the default capacity.
TEST_F(Streams, FramedBuffersGrowByHalfAndShrinkAtTheFlush) {
  device.openToSink(TRUE);
  std::string data(10000, 'g');
  ASSERT_TRUE(write(data));
  EXPECT_EQ(device.main()->cbCapacity, (8192u + 4096u) | 0x1FFFu);  // 16383
  ASSERT_TRUE(write(std::string(10000, 'h')));
  EXPECT_EQ(device.main()->cbCapacity, (16383u + 8191u) | 0x1FFFu);  // 24575
  EXPECT_EQ(g_sink, "");
  ASSERT_TRUE(XlStreamFlush(device.main(), TRUE));
  EXPECT_EQ(device.main()->cbCapacity, 8192u);
  EXPECT_EQ(hex(g_sink.substr(0, 12)), hex(header(15, 20000)));
  EXPECT_EQ(g_sink.size(), 20012u);
}

TEST_F(Streams, DiscardedBytesCountAsSentButGoNowhere) {
  device.openToSink(TRUE);
  device.main()->fDiscard = TRUE;
  ASSERT_TRUE(write("secret"));
  ASSERT_TRUE(XlStreamFlush(device.main(), TRUE));
  EXPECT_EQ(g_sink, "");
  // The 12-byte record header and the 6 data bytes.
  EXPECT_EQ(device.main()->cbSent, 18u);
}

TEST_F(Streams, SetCapacityRoundsToTheGridAndRefusesWhatDoesNotHold) {
  device.openToSink(FALSE);
  ASSERT_TRUE(write(std::string(300, 'q')));
  EXPECT_FALSE(XlStreamSetCapacity(device.main(), 0));
  EXPECT_FALSE(XlStreamSetCapacity(device.main(), -5));
  // The request is compared with the 300 held bytes before rounding; 299 would also round up to
  // 8191.
  EXPECT_FALSE(XlStreamSetCapacity(device.main(), 299));
  ASSERT_TRUE(XlStreamSetCapacity(device.main(), 300));
  EXPECT_EQ(device.main()->cbCapacity, 8191u);
  EXPECT_EQ(device.main()->cbDefaultCapacity, 8191u);
  ASSERT_TRUE(XlStreamSetCapacity(device.main(), 40000));
  EXPECT_EQ(device.main()->cbCapacity, 40000u | 0x1FFFu);
}

// TRUE puts a plus sign before 0, while -12 keeps just its minus. INT_MIN is the edge case, since
// its positive value does not fit an int.
TEST_F(Streams, DecimalAndSignedText) {
  device.openToSink(FALSE);
  XlStreamWriteDecimal(device.main(), 0);
  XlStreamWrite(device.main(), " ", 1);
  XlStreamWriteDecimal(device.main(), 4294967295u);
  XlStreamWrite(device.main(), " ", 1);
  XlStreamWriteSigned(device.main(), TRUE, 0);
  XlStreamWrite(device.main(), " ", 1);
  XlStreamWriteSigned(device.main(), TRUE, -12);
  XlStreamWrite(device.main(), " ", 1);
  XlStreamWriteSigned(device.main(), FALSE, INT_MIN);
  ASSERT_TRUE(XlStreamFlush(device.main(), FALSE));
  EXPECT_EQ(g_sink, "0 4294967295 +0 -12 -2147483648");
}

// The open frame has to move along with the buffer, or the flush could not fill in the length 5.
// The source is left without a buffer, so only the target owns it, and the test frees it.
TEST_F(Streams, MoveHandsTheBufferAndFramesOver) {
  device.openToSink(TRUE);
  ASSERT_TRUE(write("moved"));
  XlStream target;
  XlStreamInit(&target);
  XlStreamMove(&target, device.main());
  EXPECT_EQ(device.main()->pBuffer, nullptr);
  ASSERT_TRUE(XlStreamFlush(&target, FALSE));
  EXPECT_EQ(hex(g_sink), hex(header(15, 5) + "moved"));
  XlStreamFreeBuffer(&target);
}

// The two flags feed each other: an abort flag set beforehand makes the write fail and raises the
// output error, and an output error set beforehand raises the abort flag.
TEST_F(Streams, TheWriteCallbackTurnsFailuresIntoTheAbortFlag) {
  device.openToSink(FALSE);
  void* pdev = XlPdevOf(device.get());
  ASSERT_TRUE(device->pfnWrite(pdev, XL_LANG_PJL, "ok", 2));
  device->core.fOutputAbort = TRUE;
  EXPECT_FALSE(device->pfnWrite(pdev, XL_LANG_PJL, "no", 2));
  EXPECT_TRUE(XlOutputError());

  device.openToSink(FALSE);
  // Reset by hand so that the second half starts with just the output error set.
  device->core.fOutputAbort = FALSE;
  XlSetOutputError();
  EXPECT_FALSE(device->pfnWrite(pdev, XL_LANG_PJL, "no", 2));
  EXPECT_TRUE(device->core.fOutputAbort);
}

TEST(DeviceHeader, OffsetsAndCopies) {
  xltest::TestInstance instance;
  // 0x55 is no real handle; it is only stored and read back at 0x18c.
  xltest::TestDevice device(instance.get(), reinterpret_cast<HANDLE>(0x55));
  BYTE* pdev = static_cast<BYTE*>(XlPdevOf(device.get()));
  // Reads by byte offset and not by field name, so that a moved field fails the test.
  auto dword = [&](size_t offset) { return *reinterpret_cast<DWORD*>(pdev + offset); };
  EXPECT_EQ(dword(0), (DWORD)PDEV_SIGNATURE);
  EXPECT_EQ(dword(3904), (DWORD)PDEV_SIGNATURE);
  EXPECT_EQ(dword(0x14), 3912u);
  EXPECT_EQ(dword(0x18), 3912u + DEVMODE_DOCUMENT_END);
  EXPECT_EQ(dword(0x1c), (DWORD)DEVMODE_TOTAL_SIZE);
  EXPECT_EQ(dword(0x20), 3912u + DEVMODE_TOTAL_SIZE);
  EXPECT_EQ(dword(0x18c), 0x55u);
  EXPECT_EQ(reinterpret_cast<BYTE*>(device.settings()), pdev + 3912);
  EXPECT_EQ(std::memcmp(device.settings(), instance->pDefaultDevmode, DEVMODE_TOTAL_SIZE), 0);
  EXPECT_TRUE(XlDeviceIsValid(device.get()));
  EXPECT_EQ(XlDeviceFromPdev(pdev), device.get());
}

}  // namespace
