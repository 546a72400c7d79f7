// Record layouts of the spooler output module, its ModuleInfo lines and its exports.
#include <gtest/gtest.h>

#include <spool/commands.h>
#include <spool/extension.h>

#include "job.h"
#include "spool_fixture.h"

using namespace spooltest;

namespace {

// Pins the binary contract of the spooler output module. Record sizes, field offsets and opcode
// numbers are compared with literals, so a changed header shows up as a failing test; the offsets
// sit in a table of name, actual and expected value that one loop walks. The fixture tests then
// ask the module itself for its exports, its ModuleInfo lines and a string resource.
struct NamedOffset {
  const char* name;
  size_t actual;
  size_t expected;
};

// The field name becomes the label through #field, so a failed check prints which field moved.
#define JOB(field, at) {#field, offsetof(SplJob, field), at}
#define API(field, at) {#field, offsetof(SplPrinterApiTable, field), at}

// These offsets hold only where pointers and handles take 32 bits: pAbortPrinter at 4 and
// pAddFormW at 8 leave room for one four-byte slot.
const NamedOffset kOffsets[] = {
    {"SplCommandHeader.opcode", offsetof(SplCommandHeader, opcode), 0},
    {"SplCommandHeader.parameter", offsetof(SplCommandHeader, parameter), 4},
    {"SplCommandHeader.magic", offsetof(SplCommandHeader, magic), 8},
    JOB(signature, 0), JOB(hOutput, 4), JOB(jobId, 8), JOB(flags, 12), JOB(status, 16), JOB(heap, 20),
    JOB(hCapture, 24), JOB(captureNameSize, 28), JOB(captureName, 32), JOB(capturing, 36),
    JOB(firstBufferSeen, 40), JOB(passThrough, 44), JOB(stored, 48), JOB(storedCapacity, 52),
    JOB(storedCount, 56), JOB(pendingOpcode, 60), JOB(pendingBytes, 64), JOB(extra, 68),
    API(cbSize, 0), API(wReserved, 2), API(pAbortPrinter, 4), API(pAddFormW, 8), API(pClosePrinter, 16),
    API(pEndDocPrinter, 32), API(pGetPrinterW, 60), API(pReadPrinter, 72), API(pSetPrinterDataW, 92),
    API(pStartDocPrinterW, 96), API(pWaitForPrinterChange, 104), API(pWritePrinter, 108),
};

TEST(SpoolLayout, RecordSizesAndOffsetsHold) {
  EXPECT_EQ(sizeof(SplCommandHeader), 12u);
  EXPECT_EQ(sizeof(SplJob), 72u);
  EXPECT_EQ(sizeof(SplPrinterApiTable), 112u);
  for (const NamedOffset& o : kOffsets) EXPECT_EQ(o.actual, o.expected) << o.name;
  EXPECT_EQ(SPL_JOB_SIGNATURE, 0x44525347u);
  // The same constant seen as memory: stored little-endian, 0x44525347 gives the bytes 47 53 52
  // 44, the letters GSRD.
  EXPECT_EQ(memcmp(&SPL_JOB_SIGNATURE, "GSRD", 4), 0);
  EXPECT_EQ(SPL_STREAM_MAGIC, 0xADD1u);
}

TEST(SpoolLayout, OpcodesKeepTheirNumbers) {
  // The numbers jump from 9 to 15, so each opcode is paired with its value and not counted up.
  const std::pair<DWORD, DWORD> opcodes[] = {
      {SPLCMD_SET_CAPTURE_NAME, 0}, {SPLCMD_OPEN_CAPTURE, 1},       {SPLCMD_CLOSE_CAPTURE, 2},
      {SPLCMD_DROP_STORED, 3},      {SPLCMD_PLAY_STORED, 4},        {SPLCMD_PLAY_FILE, 5},
      {SPLCMD_FILE_SIZE_TEXT, 6},   {SPLCMD_FILE_SIZE_TEXT_ADJ, 7}, {SPLCMD_FILE_SIZE_BINARY, 8},
      {SPLCMD_STORED_SIZE_TEXT, 9}, {SPLCMD_DATA, 15},              {SPLCMD_DATA_DIRECT, 16},
      {SPLCMD_SET_PRINTER_DATA, 17}, {SPLCMD_COPY_FILE, 18},
  };
  for (auto [actual, expected] : opcodes) EXPECT_EQ(actual, expected);
}

class SpoolModule : public SpoolModuleTest {};

TEST_F(SpoolModule, ExportsTheEightNamesAndItsModuleInfoLines) {
  for (const char* name : {"DrvSplStartDoc", "DrvSplStartPage", "DrvSplWritePrinter", "DrvSplEndPage", "DrvSplEndDoc",
                           "DrvSplClose", "DrvSplAbort", "ModuleInfo"})
    EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
  auto info = reinterpret_cast<PFN_ModuleInfo>(GetProcAddress(module_, "ModuleInfo"));
  ASSERT_NE(info, nullptr);
  const char* const* lines = info();
  ASSERT_NE(lines, nullptr);
  EXPECT_STREQ(lines[0], "Module: User Mode Printer Driver");
  EXPECT_STREQ(lines[1],
               "Version: VQX5100 PCL XL DDK: ER 3.7.0.222  User Mode Render DLL: ER 3.0.0.3 Time Stamp: 17:11:54 Jan 18 "
               "2005");
}

TEST_F(SpoolModule, StringThousandHoldsThePlaceholder) {
  WCHAR text[64] = {};
  // LoadStringW returns the length without the terminator: 8 + 1 + 3 = 12 characters.
  ASSERT_EQ(LoadStringW(module_, 1000, text, 64), 12);
  EXPECT_EQ(std::u16string(text), u"XXXXXXXX.XXX");
}

}  // namespace
