// The core's escapes: one table of (code, input, output size) against (result, last error, whether the
// settings changed, the bytes written), then the state some escapes keep.
#include "xl_device_fixture.h"

#include <functional>
#include <string>

namespace {

using xltest::EnabledDevice;

// Calls XlEscape on enabled devices and compares its result, the last error, the settings and the
// main-stream bytes with what each code should give. The table test opens a new device for each
// row, so rows don't influence each other. The other tests keep one device over several calls,
// because they look at state that one escape leaves for the next. Output lands in g_sink: a
// document has to be started into it, and the main stream has to be flushed before the sink is
// read.
std::string u16(WORD v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
std::string u32(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// Copies the whole settings block as raw bytes, so comparing two copies finds a change in any
// field.
std::string settingsOf(XlDevice* d) { return std::string(reinterpret_cast<const char*>(d->pSettings), d->cbSettings); }

// The escape result is unsigned, so failure is 0xFFFFFFFF here. Some codes answer bad input with 0
// instead, and the table keeps the two apart.
const ULONG FAIL = (ULONG)-1;
const DWORD EIP = ERROR_INVALID_PARAMETER;

struct Case {
  const char* name;
  ULONG code;
  // Built from the device because some rows send back its own settings with a change. A null
  // function passes a null pointer, which differs from empty input.
  std::function<std::string(XlDevice*)> input;  // nullptr: no input at all
  ULONG cjOut;
  ULONG result;
  DWORD error;
  bool changed;
  // A single "?" asks only that something was written, without comparing the bytes.
  std::string written;  // main-stream bytes the escape wrote
  bool inDocument = true;
  bool wrap = false;  // pass-through is wrapped as PCL XL
};

std::function<std::string(XlDevice*)> bytes(std::string s) {
  return [s](XlDevice*) { return s; };
}

std::string withCopies(XlDevice* d, short copies) {
  std::string s = settingsOf(d);
  reinterpret_cast<DriverDevmode*>(s.data())->dm.dmCopies = copies;
  return s;
}

class Escapes : public xltest::DeviceTest {
 protected:
  xltest::EnableInstance instance;
};

TEST_F(Escapes, AnswerByTheirTable) {
  // 300 characters are more than a one-byte length can hold and more than the 256 that XL_COMMENT
  // keeps.
  const std::string comment300(300, 'c');
  // A wrapped pass-through puts 0xBF and a length before the data: 3 goes as FB 03, while 300 is
  // 0x012C and goes as FA 2C 01 00 00. Strings with zero bytes state their length, as they would
  // end early otherwise, and "\x03" is kept apart from "abc" because a, b and c are hex digits and
  // would join the escape.
  const Case cases[] = {
      {"QUERYESCSUPPORT 8", 8, bytes(u16(8)), 0, 1, 0, false, ""},
      {"QUERYESCSUPPORT 17", 8, bytes(u16(17)), 0, 999, 0, false, ""},
      {"QUERYESCSUPPORT 19", 8, bytes(u16(19)), 0, 1, 0, false, ""},
      {"QUERYESCSUPPORT 15000", 8, bytes(u16(15000)), 0, 0, 0, false, ""},
      {"QUERYESCSUPPORT short", 8, bytes("\x08"), 0, FAIL, EIP, false, ""},
      {"QUERYESCSUPPORT none", 8, nullptr, 0, FAIL, EIP, false, ""},
      {"SETCOPYCOUNT 0", 17, bytes(u32(0)), 4, 1, 0, false, ""},
      {"SETCOPYCOUNT 5000", 17, bytes(u32(5000)), 4, 1, 0, true, ""},
      {"SETCOPYCOUNT -3", 17, bytes(u32((DWORD)-3)), 0, 1, 0, true, ""},
      {"SETCOPYCOUNT none", 17, nullptr, 0, FAIL, EIP, false, ""},
      {"PASSTHROUGH", 19, bytes(u16(3) + "abc"), 0, 3, 0, false, "abc"},
      {"PASSTHROUGH wrapped", 19, bytes(u16(3) + "abc"), 0, 3, 0, false, "\xBF\xFB\x03" "abc", true, true},
      {"PASSTHROUGH wrapped long", 19, bytes(u16(300) + comment300), 0, 300, 0, false,
       std::string("\xBF\xFA\x2C\x01\x00\x00", 6) + comment300, true, true},
      {"PASSTHROUGH shorter than its count", 19, bytes(u16(10) + "abc"), 0, FAIL, EIP, false, ""},
      {"PASSTHROUGH no count", 19, bytes("\x03"), 0, FAIL, EIP, false, ""},
      {"PASSTHROUGH outside a document", 19, bytes(u16(3) + "abc"), 0, FAIL, ERROR_INVALID_HANDLE, false, "", false},
      {"GET_SETTINGS whole", 15000, nullptr, DEVMODE_TOTAL_SIZE, 1, 0, false, ""},
      {"GET_SETTINGS oversize", 15000, nullptr, DEVMODE_TOTAL_SIZE + 1, 0, EIP, false, ""},
      {"SET_SETTINGS whole", 15001, [](XlDevice* d) { return withCopies(d, 7); }, 0, 1, 0, true, ""},
      {"SET_SETTINGS oversize", 15001, [](XlDevice* d) { return withCopies(d, 7) + "x"; }, 0, 0, EIP, false, ""},
      {"SET_SETTINGS part", 15001, [](XlDevice* d) { return withCopies(d, 7).substr(0, 220); }, 0, 0, EIP, false, ""},
      {"SET_SETTINGS other model", 15001,
       [](XlDevice* d) {
         std::string s = withCopies(d, 7);
         // The size is right and only the model index differs, so the refusal must come from the
         // index.
         reinterpret_cast<DriverDevmode*>(s.data())->iPrinterIndex += 1;
         return s;
       },
       0, 0, EIP, false, ""},
      {"GET_SETTINGS_SIZE", 15002, nullptr, 0, DEVMODE_TOTAL_SIZE, 0, false, ""},
      {"ABORT_OUTPUT", 15003, nullptr, 0, 1, 0, false, ""},
      {"GET_PAGE_STATE", 15004, nullptr, 0, 1, 0, false, ""},
      {"WATERMARK_MODE 12", 15005, bytes(u32(1) + u32(0) + u32(13)), 0, 1, 0, false, ""},
      {"WATERMARK_MODE 11", 15005, bytes(std::string(11, '\0')), 0, 0, EIP, false, ""},
      {"WATERMARK_MODE 13", 15005, bytes(std::string(13, '\0')), 0, 0, EIP, false, ""},
      {"PAGE_OFFSET moved", 15020, bytes(u32(100) + u32(50)), 0, 1, 0, false, "?"},
      {"PAGE_OFFSET unchanged", 15020, bytes(u32(0) + u32(0)), 0, 0, 0, false, ""},
      {"PAGE_OFFSET short", 15020, bytes(u32(100)), 0, 0, EIP, false, ""},
      {"XL_COMMENT cut to 256", 15023, bytes(comment300), 0, 1, 0, false,
       std::string("\xC8\xC1\x00\x01", 4) + comment300.substr(0, 256) + "\xF8\x81\x47"},
      {"XL_COMMENT none", 15023, nullptr, 0, 0, EIP, false, ""},
      {"SET_TOTAL_SHEETS", 15200, bytes(u32(5)), 0, 1, 0, true, ""},
      {"SET_TOTAL_SHEETS short", 15200, bytes(u16(5)), 0, FAIL, EIP, false, ""},
      {"SET_TOTAL_JOB_PAGES", 15201, bytes(u32(7)), 0, 1, 0, true, ""},
      {"FLUSH_OUTPUT", 15202, nullptr, 0, 1, 0, false, std::string(128, '\0')},
      {"INSTRUCTION_PAGE on", 15203, bytes(u32(1)), 0, 1, 0, true, ""},
      {"INSTRUCTION_PAGE none", 15203, nullptr, 0, FAIL, EIP, false, ""},
      {"SET_PAGE_NUMBERS", 15204, bytes(u32(2) + u32(7)), 0, 1, 0, true, ""},
      {"SET_PAGE_NUMBERS short", 15204, bytes(u32(2)), 0, FAIL, EIP, false, ""},
      {"SET_COPY_STATE copy", 15208, bytes(u32(0) + u32(3)), 0, 1, 0, true, ""},
      {"SET_COPY_STATE blank", 15208, bytes(u32(1) + u32(1)), 0, 1, 0, true, ""},
      {"SET_COPY_STATE other kind", 15208, bytes(u32(2) + u32(1)), 0, 0, 0, false, ""},
      {"SET_COPY_STATE short", 15208, bytes(u32(0)), 0, 0, EIP, false, ""},
      {"QUERY_BANDED", 15210, nullptr, 0, 0, 0, false, ""},
      {"unsupported", 12345, nullptr, 0, FAIL, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> dm = instance.devmode();
    reinterpret_cast<DriverDevmode*>(dm.data())->iGraphicsMode = 1;
    EnabledDevice device(instance.get(), dm.data());
    ASSERT_NE(device.pdev(), nullptr);
    // Set by hand so that the rows differ in nothing but the wrapping, whatever the device's
    // defaults are.
    device->core.fFramed = FALSE;
    device->core.iPassThroughMode = 0;
    device->core.fWrapPassThrough = c.wrap;
    if (c.inDocument) {
      ASSERT_TRUE(xltest::startDocToSink(device));
    }
    // Taken after the document start, so that settings changed by the start don't count as changed
    // by the escape.
    std::string before = settingsOf(device.get());
    std::string input = c.input ? c.input(device.get()) : std::string();
    // The 16 extra bytes of 0xEE lie past the size the escape is told; if one changes, it wrote
    // too far.
    std::vector<BYTE> out(c.cjOut + 16, 0xEE);
    xltest::g_sink.clear();
    SetLastError(0);
    ULONG result = XlEscape(device.surface(), c.code, (ULONG)input.size(), c.input ? input.data() : nullptr, c.cjOut,
                            c.cjOut ? out.data() : nullptr);
    // Read at once, before another call can replace the thread's last error.
    DWORD error = GetLastError();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(settingsOf(device.get()) != before, c.changed);
    for (size_t i = c.cjOut; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "written past the output at " << i;
    if (c.inDocument) {
      XlStreamFlush(&device->core.mainStream, TRUE);
      if (c.written != "?") {
        EXPECT_EQ(xltest::hex(xltest::g_sink), xltest::hex(c.written));
      } else {
        EXPECT_FALSE(xltest::g_sink.empty());
      }
      // Each started document is ended before its device goes out of scope.
      XlEndDoc(device.surface(), ED_ABORTDOC);
    }
  }
}

TEST_F(Escapes, CopyCountsAreLimitedAndZeroMeansOne) {
  EnabledDevice device(instance.get(), nullptr);
  // The cases share one device, so each starts from the count the last one left. 5000 is cut to
  // 999, and -3 ends there too instead of being raised to 1. The output returns the count in
  // force, not the one asked for.
  struct Case {
    DWORD in;
    short copies;
  } cases[] = {{0, 1}, {1, 1}, {5, 5}, {999, 999}, {5000, 999}, {(DWORD)-3, 999}};
  for (const Case& c : cases) {
    DWORD out = 0;
    EXPECT_EQ(XlEscape(device.surface(), 17, 4, const_cast<DWORD*>(&c.in), 4, &out), 1u);
    EXPECT_EQ(device.settings()->dm.dmCopies, c.copies) << c.in;
    EXPECT_EQ(out, (DWORD)c.copies) << c.in;
  }
}

TEST_F(Escapes, PageStateCountsPagesStartedAndSent) {
  EnabledDevice device(instance.get(), nullptr);
  ASSERT_TRUE(xltest::startDocToSink(device));
  auto state = [&] { return XlEscape(device.surface(), 15004, 0, nullptr, 0, nullptr); };
  EXPECT_EQ(state(), 1u);
  EXPECT_EQ(XlEscape(device.surface(), 15021, 0, nullptr, 0, nullptr), 1u);
  EXPECT_EQ(state(), 1u);
  EXPECT_EQ(XlEscape(device.surface(), 15022, 0, nullptr, 0, nullptr), 1u);
  // The state moves from 1 to 2 only after code 15022; 15021 alone leaves it at 1.
  EXPECT_EQ(state(), 2u);
  XlEndDoc(device.surface(), ED_ABORTDOC);
}

TEST_F(Escapes, PageOffsetIsAppliedOnceAndUndone) {
  EnabledDevice device(instance.get(), nullptr);
  device->core.fFramed = FALSE;
  ASSERT_TRUE(xltest::startDocToSink(device));
  // SetPageOrigin: a sint16 pair, its attribute and the operator.
  const std::string origin = "\x75";
  struct Step {
    LONG x, y;
    ULONG result;
    BOOL applied;
    // A new offset first takes back the old one, because the origin moves are relative: going from
    // (100, 50) to (30, 20) writes (-100, -50) and then (30, 20). Going to (0, 0) writes just the
    // undo, and an unchanged offset writes nothing and returns 0.
    std::vector<std::pair<SHORT, SHORT>> moves;  // SetPageOrigin operands written
  } steps[] = {{100, 50, 1, TRUE, {{100, 50}}},
               {100, 50, 0, TRUE, {}},
               {30, 20, 1, TRUE, {{-100, -50}, {30, 20}}},
               {0, 0, 1, FALSE, {{-30, -20}}},
               {0, 0, 0, FALSE, {}}};
  // The three values are read at fixed byte offsets, so a field added or resized before 0x214 in
  // the device structure breaks these checks.
  const BYTE* pdev = static_cast<const BYTE*>(device.pdev());
  for (const Step& s : steps) {
    // Flushes before clearing, so that bytes still buffered from earlier calls don't count towards
    // this step.
    XlStreamFlush(&device->core.mainStream, TRUE);
    xltest::g_sink.clear();
    LONG in[2] = {s.x, s.y};
    EXPECT_EQ(XlEscape(device.surface(), 15020, 8, in, 0, nullptr), s.result) << s.x;
    EXPECT_EQ(*reinterpret_cast<const LONG*>(pdev + 0x214), s.x);
    EXPECT_EQ(*reinterpret_cast<const LONG*>(pdev + 0x218), s.y);
    EXPECT_EQ(*reinterpret_cast<const BOOL*>(pdev + 0x21C), s.applied);
    XlStreamFlush(&device->core.mainStream, TRUE);
    std::string expected;
    for (auto [x, y] : s.moves)
      expected += std::string("\xD3") + u16((WORD)x) + u16((WORD)y) + "\xF8\x2A" + origin;
    EXPECT_EQ(xltest::hex(xltest::g_sink), xltest::hex(expected)) << s.x << "," << s.y;
  }
  XlEndDoc(device.surface(), ED_ABORTDOC);
}

TEST_F(Escapes, WatermarkModeKeepsModePenAndRopPair) {
  EnabledDevice device(instance.get(), nullptr);
  struct Case {
    // The ROP code is copied into both bytes of the pair, so 7 becomes 0x0707 and 16 becomes
    // 0x1010. Codes outside 1 to 16, here 0 and 17, fall back to 13, which gives 0x0D0D.
    DWORD mode, pen, rop2, pair;
  } cases[] = {{10, 5, 7, 0x0707}, {1, 0, 0, 0x0D0D}, {1, 0, 17, 0x0D0D}, {1, 0, 16, 0x1010}, {0, 0, 1, 0x0101}};
  for (const Case& c : cases) {
    DWORD in[3] = {c.mode, c.pen, c.rop2};
    ASSERT_EQ(XlEscape(device.surface(), 15005, 12, in, 0, nullptr), 1u);
    EXPECT_EQ(device->core.dwWatermarkMode, c.mode);
    EXPECT_EQ(device->core.dwWatermarkPenWidth, c.pen);
    EXPECT_EQ(device->core.dwWatermarkRop2, c.pair) << c.rop2;
  }
}

TEST_F(Escapes, InstructionPagesSaveAndRestoreTheJobPageNumber) {
  EnabledDevice device(instance.get(), nullptr);
  ASSERT_TRUE(xltest::startDocToSink(device));
  DWORD page[2] = {1, 5};
  ASSERT_EQ(XlEscape(device.surface(), 15204, 8, page, 0, nullptr), 1u);
  auto jobPage = [&] { return XlCfgIntSetting(instance.get(), device.settings(), SET_JOB_PAGE_NUMBER); };
  auto instruction = [&] { return XlCfgIntSetting(instance.get(), device.settings(), SET_INSTRUCTION_PAGE_NUMBER); };
  DWORD off = 0, on = 2;
  // Switching off before anything was switched on must not restore a number that was never saved.
  ASSERT_EQ(XlEscape(device.surface(), 15203, 4, &off, 0, nullptr), 1u);
  EXPECT_EQ(jobPage(), 5) << "nothing saved: the job page number stays";
  // Switching on saves the job page number 5 and sets it to 0 while instruction page 2 is current;
  // switching off below brings the 5 back.
  ASSERT_EQ(XlEscape(device.surface(), 15203, 4, &on, 0, nullptr), 1u);
  EXPECT_EQ(jobPage(), 0);
  EXPECT_EQ(instruction(), 2);
  ASSERT_EQ(XlEscape(device.surface(), 15203, 4, &off, 0, nullptr), 1u);
  EXPECT_EQ(jobPage(), 5);
  EXPECT_EQ(instruction(), 0);
  XlEndDoc(device.surface(), ED_ABORTDOC);
}

}  // namespace
