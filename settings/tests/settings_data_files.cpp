// Data files registered with a printer and their canonical paths, the field accessors, block references,
// printer-data values written only when changed, the empty hooks and the job-ticket interface.
#include <settings/accessors.h>
#include <settings/data_files.h>
#include <settings/job_ticket.h>

#include <gtest/gtest.h>

#include <cstring>

#include "instance_fixture.h"
#include "printer_fixture.h"

namespace {

using settings_test::fakeTable;
using settings_test::TestInstance;
using settings_test::TestSettings;

class DataFilesTest : public settings_test::PrinterTest {
 protected:
  std::string entry(DWORD i) {
    std::vector<BYTE> bytes = value(u"QV7M_DataFile" + qvtest::wide(std::to_string(i)));
    return bytes.empty() ? "<none>" : qvtest::narrow(reinterpret_cast<const WCHAR*>(bytes.data()));
  }
  // A record whose model block names the printer.
  void attach(TestSettings& settings) {
    // CfgRegisterDataFilePath gets a settings record but no printer, so it takes the handle from
    // the model block. The offsets and size must describe a block inside the record before the
    // handle is of use.
    settings->iOffsetPS = DEVMODE_DOCUMENT_END;
    settings->iOffsetSS = DEVMODE_MODEL_BLOCK_OFFSET;
    settings->iPrivateDevmodeSize = DEVMODE_TOTAL_SIZE;
    settings.at<DevmodeModelBlock>(DEVMODE_MODEL_BLOCK_OFFSET).hPrinter = printer();
  }
};

// Entries are numbered from 0, so the count is also the number of the next one: two adds fill 0
// and 1 and leave a count of 2.
TEST_F(DataFilesTest, FilesAreNumberedAndCounted) {
  ASSERT_TRUE(CfgAddDataFile(printer(), u"C:\\PAGEOVER\\a.ovl"));
  ASSERT_TRUE(CfgAddDataFile(printer(), u"C:\\PAGEOVER\\b.ovl"));
  EXPECT_EQ(dword(u"QV7M_NumDataFiles"), 2u);
  DWORD type = 0;
  value(u"QV7M_DataFile1", &type);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  EXPECT_EQ(entry(0), "C:\\PAGEOVER\\a.ovl");
  EXPECT_EQ(entry(1), "C:\\PAGEOVER\\b.ovl");
}

// Paths are compared in canonical form and without regard to case. The third spelling drops "."
// and "x\.." to become C:\PAGEOVER\FORM.ovl, which matches the first. A refusal leaves the count
// at 1 and no entry 1 behind.
TEST_F(DataFilesTest, SamePathInAnotherCaseIsAlreadyRegistered) {
  ASSERT_TRUE(CfgAddDataFile(printer(), u"C:\\PageOver\\Form.ovl"));
  EXPECT_FALSE(CfgAddDataFile(printer(), u"c:\\PAGEOVER\\form.OVL"));
  EXPECT_EQ(GetLastError(), 1242u);
  EXPECT_FALSE(CfgAddDataFile(printer(), u"C:\\PAGEOVER\\.\\x\\..\\FORM.ovl"));
  EXPECT_EQ(GetLastError(), 1242u);
  EXPECT_EQ(dword(u"QV7M_NumDataFiles"), 1u);
  EXPECT_EQ(entry(1), "<none>");
}

// The call numbers pin the order of an add with one file registered: read the count, read entry 0,
// write the new entry, write the count. Because the count is written last, a failure at any of
// these steps leaves it at 1, and a half-finished entry is never counted.
TEST_F(DataFilesTest, ReadAndWriteErrorsEndTheAdd) {
  const struct {
    const char* what;
    const char* function;
    UINT nth;
    DWORD error;
  } cases[] = {
      {"count unreadable", "GetPrinterDataW", 1, ERROR_ACCESS_DENIED},
      {"entry unreadable", "GetPrinterDataW", 2, ERROR_NOT_ENOUGH_MEMORY},
      {"entry write fails", "SetPrinterDataW", 1, ERROR_DISK_FULL},
      {"count write fails", "SetPrinterDataW", 2, ERROR_DISK_FULL},
  };
  // One file has to be there already, or an add would have no entry to read and the second case
  // would not reach its failure.
  ASSERT_TRUE(CfgAddDataFile(printer(), u"C:\\first.dat"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QvSpoolerFailCall(c.function, c.nth, c.error));
    EXPECT_FALSE(CfgAddDataFile(printer(), u"C:\\second.dat"));
    // The error is read before the faults are reset and before further spooler calls, which could
    // replace it.
    EXPECT_EQ(GetLastError(), c.error);
    // Must come before dword(), which reads through GetPrinterDataW itself and could meet a fault
    // still waiting.
    QvSpoolerResetFaults();
    EXPECT_EQ(dword(u"QV7M_NumDataFiles"), 1u);
  }
  // A count that names an entry which is not there.
  DWORD count = 3;
  // Failed adds could at most have written entry 1, so entry 2 is missing. The add reports the gap
  // instead of skipping it.
  setValue(u"QV7M_NumDataFiles", REG_DWORD, &count, 4);
  EXPECT_FALSE(CfgAddDataFile(printer(), u"C:\\third.dat"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

// Accepted paths get an upper-case drive letter, backslashes and no doubled separators, while
// names keep their case. Network and device paths, relative ones, wildcards, streams, trailing
// dots and climbs above the root are refused. Reserved names count even with an extension, so
// lpt1.dat fails, but COM10 is an ordinary name.
TEST(DataFilePaths, CanonicalFormOrRefusal) {
  const struct {
    const char16_t* path;
    const char16_t* canonical;  // NULL: refused
  } cases[] = {
      {u"C:\\DATA\\.\\sub\\..\\file.dat", u"C:\\DATA\\file.dat"},
      {u"c:/data//x.dat", u"C:\\data\\x.dat"},
      {u"C:\\COM10.dat", u"C:\\COM10.dat"},
      {u"C:\\..\\x.dat", nullptr},
      {u"C:\\a\\..\\..\\x.dat", nullptr},
      {u"\\\\server\\share\\x.dat", nullptr},
      {u"\\\\.\\PhysicalDrive0", nullptr},
      {u"\\\\?\\C:\\x.dat", nullptr},
      {u"C:\\dir\\CON", nullptr},
      {u"C:\\NUL.txt", nullptr},
      {u"C:\\a\\lpt1.dat", nullptr},
      {u"C:\\dir\\file.dat:stream", nullptr},
      {u"C:\\dir\\*.dat", nullptr},
      {u"C:\\dir\\trailing.", nullptr},
      {u"relative\\x.dat", nullptr},
      {u"C:relative.dat", nullptr},
      {u"\\rooted.dat", nullptr},
      {u"C:\\", nullptr},
      {u"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qvtest::narrow(c.path));
    WCHAR out[MAX_PATH] = {};
    BOOL ok = CfgCanonicalDataFilePath(c.path, out, MAX_PATH);
    // Comparing with a bool requires the answer to be exactly TRUE or FALSE, not just nonzero.
    EXPECT_EQ(ok, c.canonical != nullptr);
    if (c.canonical) {
      EXPECT_EQ(std::u16string(out), std::u16string(c.canonical));
    } else {
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_NAME);
    }
  }
  // At 303 characters the path can't fit the MAX_PATH buffer of 260, so it has to be refused
  // rather than cut short.
  std::u16string longPath = u"C:\\" + std::u16string(300, u'a');
  WCHAR out[MAX_PATH];
  EXPECT_FALSE(CfgCanonicalDataFilePath(longPath.c_str(), out, MAX_PATH));
}

TEST_F(DataFilesTest, RefusedPathsAreNotStored) {
  for (const char16_t* path : {u"\\\\server\\share\\x.dat", u"C:\\..\\x.dat", u"C:\\dir\\AUX", u"x.dat"}) {
    EXPECT_FALSE(CfgAddDataFile(printer(), path));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_NAME);
  }
  // The paths are checked before anything is stored: the count value is absent, not merely 0.
  EXPECT_FALSE(hasValue(u"QV7M_NumDataFiles"));
}

TEST_F(DataFilesTest, RegisteredPathsAreMadeFull) {
  TestSettings settings;
  attach(settings);
  const struct {
    const char16_t* path;
    const char* stored;
  } cases[] = {
      {u"form.ovl", "C:\\WINDOWS\\form.ovl"},
      {u"D:\\forms\\letter.ovl", "D:\\forms\\letter.ovl"},
      {u"\\PAGEOVER\\memo.ovl", "C:\\PAGEOVER\\memo.ovl"},
      {u"..\\up.ovl", "C:\\up.ovl"},
  };
  // Follows the numbers the add gives out, so every case must register exactly one new file.
  DWORD i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(CfgRegisterDataFilePath(settings.get(), c.path));
    EXPECT_EQ(entry(i++), c.stored);
  }
  // Three steps up from C:\WINDOWS would pass the root, so the path is refused and the count stays
  // at 4.
  EXPECT_FALSE(CfgRegisterDataFilePath(settings.get(), u"..\\..\\..\\escape.ovl"));
  std::u16string longName(300, u'n');
  EXPECT_FALSE(CfgRegisterDataFilePath(settings.get(), longName.c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(dword(u"QV7M_NumDataFiles"), 4u);

  // A null record or path counts as nothing to do: the answer is TRUE, but no file is added.
  EXPECT_TRUE(CfgRegisterDataFilePath(nullptr, u"form.ovl"));
  EXPECT_TRUE(CfgRegisterDataFilePath(settings.get(), nullptr));
  // The block now starts where the record ends, so no printer handle can be read from it and the
  // call fails.
  settings->iOffsetSS = DEVMODE_TOTAL_SIZE;  // a model block outside the record
  EXPECT_FALSE(CfgRegisterDataFilePath(settings.get(), u"other.ovl"));
  EXPECT_EQ(dword(u"QV7M_NumDataFiles"), 4u);
}

TEST(SettingsAccessors, FieldsAreFoundThroughTheInstanceAndTheRecordsBlocks) {
  // The 28-byte part is laid out behind the document fields, so the device and model blocks start
  // 28 bytes later than in the plain instance. Offsets written as bare numbers must stay the same
  // in both runs, while those based on ps or ss move.
  AddOnModuleTable part = fakeTable(MODULE_ID_WATERMARK, 28);
  TestInstance plain, withPart({&part});
  for (TestInstance* instance : {&plain, &withPart}) {
    DWORD ps = (*instance)->cbDocumentPart, ss = (*instance)->cbModelBlockOffset;
    SCOPED_TRACE(ss);
    TestSettings settings((*instance)->cbDevmodeTotal);
    settings->iOffsetPS = (INT)ps;
    settings->iOffsetSS = (INT)ss;
    BYTE* base = settings.bytes();
    DriverInstance* p = instance->get();
    DriverDevmode* s = settings.get();
    const struct {
      const char* name;
      void* address;
      size_t offset;
    } fields[] = {
        {"szMacro", CfgGetMacroNameField(p, s), 708},
        {"iMacroID", CfgGetMacroIdField(p, s), 664},
        {"iMacroMode", CfgGetMacroModeField(p, s), 668},
        {"fMacroQuery", CfgGetMacroQueryField(p, s), 672},
        {"fEMFEnabled", GfxEmfEnabledField(p, s), 700},
        {"iMacroDest", CfgGetMacroDestField(p, s), 1228},
        {"szDefaultDir", CfgGetDefaultDirField(p, s), ps + 12},
        {"fEnableMacroQuery", CfgGetEnableMacroQueryField(p, s), ss + 28},
        {"iMNumOfOverlays", CfgGetOverlayCountField(p, s), ss + 64},
    };
    for (const auto& f : fields) EXPECT_EQ(f.address, base + f.offset) << f.name;
  }

  TestSettings settings;
  // Leaves 8 bytes for the model block, but the overlay count lies 64 bytes into it, so the
  // accessor answers NULL.
  settings->iOffsetSS = DEVMODE_TOTAL_SIZE - 8;  // the field would end outside the record
  EXPECT_EQ(CfgGetOverlayCountField(plain.get(), settings.get()), nullptr);
  EXPECT_EQ(CfgGetMacroIdField(nullptr, settings.get()), nullptr);
  // The accessors reach their fields through the instance's locator, so without it even a field at
  // a fixed offset can't be found.
  plain->pfnLocateSetting = nullptr;
  EXPECT_EQ(CfgGetMacroIdField(plain.get(), settings.get()), nullptr);
}

TEST(SettingsAccessors, BlockReferencesReadInsideTheRecord) {
  TestSettings settings;
  settings->iOffsetPS = DEVMODE_DOCUMENT_END;
  settings->iOffsetSS = DEVMODE_MODEL_BLOCK_OFFSET;
  settings->iPrivateDevmodeSize = DEVMODE_TOTAL_SIZE;
  // Three different values, one per block, show which block a reference was resolved against.
  settings->iMacroID = 11;
  settings.at<DevmodeDeviceBlock>(DEVMODE_DOCUMENT_END).iPrinterMemory = 22;
  settings.at<DevmodeModelBlock>(DEVMODE_MODEL_BLOCK_OFFSET).iMNumOfOverlays = 33;
  // The kind picks the block and the offset counts from its start. Kinds 4 and 0 name no block. An
  // INT at two bytes before the model block's end would run two bytes over, and 0xFFFFFFF0 lies
  // far past the record, though it would be -16 as a signed number.
  const struct {
    BlockOffsetRef ref;
    INT value;
    bool found;
  } cases[] = {
      {{BLOCK_OFFSET_RECORD, 664}, 11, true},
      {{BLOCK_OFFSET_DEVICE, 8}, 22, true},
      {{BLOCK_OFFSET_MODEL, 64}, 33, true},
      {{4, 664}, 0, false},
      {{0, 664}, 0, false},
      {{BLOCK_OFFSET_MODEL, DEVMODE_MODEL_BLOCK_SIZE - 2}, 0, false},
      {{BLOCK_OFFSET_RECORD, 0xFFFFFFF0}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref.dwKind * 100000 + c.ref.dwOffset);
    EXPECT_EQ(CfgReadBlockOffsetValue(&c.ref, settings.get()), c.value);
    // A refused read answers 0, which a stored zero would too, so the address is checked as well
    // to tell the two apart.
    EXPECT_EQ(CfgBlockOffsetAddress(&c.ref, settings.get()) != nullptr, c.found);
  }
}

TEST_F(DataFilesTest, ValuesAreWrittenOnlyWhenTheyChange) {
  const BYTE data[] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(CfgWriteBinaryIfChanged(printer(), u"Blob", data, 5));
  ASSERT_TRUE(CfgWriteStringIfChanged(printer(), u"Text", u"hello"));
  // Five characters and the terminator at two bytes each make 12 bytes.
  EXPECT_EQ(value(u"Text").size(), 12u);

  // Unchanged values, and an empty value that is absent, take no write (one would fail here).
  ASSERT_TRUE(QvSpoolerFailCall("SetPrinterDataW", 1, ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CfgWriteBinaryIfChanged(printer(), u"Blob", data, 5));
  EXPECT_TRUE(CfgWriteStringIfChanged(printer(), u"Text", u"hello"));
  EXPECT_TRUE(CfgWriteBinaryIfChanged(printer(), u"Absent", nullptr, 0));
  // A change is written, and its failure reported.
  EXPECT_FALSE(CfgWriteStringIfChanged(printer(), u"Text", u"hellO"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  QvSpoolerResetFaults();

  // Each case starts from what the one before stored and differs from it in one respect, so the
  // order matters. The last keeps the four bytes and changes only the type, which must still cause
  // a write.
  const struct {
    const char* what;
    DWORD type;
    std::vector<BYTE> bytes;
  } changes[] = {
      {"content", REG_BINARY, {1, 2, 3, 4, 6}},
      {"size", REG_BINARY, {1, 2, 3, 4}},
      {"type", REG_SZ, {1, 2, 3, 4}},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(CfgWritePrinterDataIfChanged(printer(), u"Blob", c.type, c.bytes.data(), (DWORD)c.bytes.size()));
    DWORD type = 0;
    EXPECT_EQ(value(u"Blob", &type), c.bytes);
    EXPECT_EQ(type, c.type);
  }
}

TEST_F(DataFilesTest, ValueIsReadWholeOrNotAtAll) {
  std::vector<BYTE> data = settings_test::pattern(5000);
  setValue(u"Big", REG_BINARY, data.data(), 5000);
  setValue(u"Empty", REG_BINARY, nullptr, 0);
  DWORD cb = 0;
  // The caller owns the returned buffer and frees it with GlobalFree.
  LPBYTE read = CfgReadPrinterDataValue(printer(), u"Big", &cb);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(cb, 5000u);
  EXPECT_EQ(std::vector<BYTE>(read, read + cb), data);
  GlobalFree(read);
  for (const char16_t* name : {u"Empty", u"Missing"}) {
    // Starting at 99 shows that the size is set to 0 on failure, for an empty value as well as for
    // a missing one.
    cb = 99;
    EXPECT_EQ(CfgReadPrinterDataValue(printer(), name, &cb), nullptr);
    EXPECT_EQ(cb, 0u);
  }
}

TEST(SettingsHooks, EmptyHooksAnswerTheirDefaults) {
  EXPECT_EQ(CfgSheetStartHook(nullptr, nullptr, nullptr), 1);
  CfgSheetEndHook(nullptr, nullptr, nullptr, 1);
  EXPECT_EQ(CfgAnswerQueryNone(nullptr, nullptr, 0, 5, nullptr, 0), 0);
  // These assignments compile only if the functions have the exact signatures of the pointer types
  // through which they are called.
  PFN_SHEET_OPEN open = CfgSheetStartHook;
  PFN_SHEET_CLOSE close = CfgSheetEndHook;
  PFN_HOOK hook = CfgAnswerQueryNone;
  PFN_ADD_DATA_FILE add = CfgAddDataFile;
  PFN_REGISTER_DATA_FILE reg = CfgRegisterDataFilePath;
  EXPECT_TRUE(open && close && hook && add && reg);
}

TEST(JobTicket, UseCountedAndEmptyWithoutAFile) {
  // The count is shared by the whole process, so the test has to start from 0 for the numbers
  // below to hold.
  ASSERT_EQ(CfgJobTicketUseCount(), 0);
  const JobTicketApi* api = CfgLoadJobTicketApi(u"");
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->hModule, nullptr);
  EXPECT_EQ(api->pfnFreeJobTicket, nullptr);
  // Only the first use loads; later names are not looked at.
  EXPECT_EQ(CfgLoadJobTicketApi(u"NOSUCH.DLL"), api);
  EXPECT_EQ(CfgJobTicketUseCount(), 2);
  CfgReleaseJobTicketApi();
  CfgReleaseJobTicketApi();
  CfgReleaseJobTicketApi();  // one too many is ignored
  EXPECT_EQ(CfgJobTicketUseCount(), 0);

  // The release at the end of each round brings the count back to 0, so the next name is again a
  // first use and really looked at. The cast gives the list one element type; a bare nullptr would
  // not compile here.
  for (const WCHAR* name : {u"NOSUCH.DLL", u"..\\QVT418U.DLL", static_cast<const char16_t*>(nullptr)}) {
    api = CfgLoadJobTicketApi(name);
    EXPECT_EQ(api->hModule, nullptr);
    CfgReleaseJobTicketApi();
  }
  // The names carry the stdcall decoration, where the number after @ is the size of the arguments
  // in bytes. Checking the first and last entry ties the table to its count.
  EXPECT_STREQ(JobTicketExportNames[0], "_LoadJobTicketFileW@64");
  EXPECT_STREQ(JobTicketExportNames[JOB_TICKET_EXPORT_COUNT - 1], "_FreeJobTicket@4");
}

}  // namespace
