// Engine services: output to the printer, modules mapped as files and their resources, local
// time and code pages.
#include <gtest/gtest.h>
#include <windows.h>
#include <winddi.h>

#include <cstring>

#include "spooler/tests/spooler_test.h"

namespace {

// The load calls below spell this folder out again as UTF-16 literals, so a change here must be
// made there too.
const char kDriverFolder[] = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";

class Services : public spltest::SpoolerTest {};

// A write is accepted only between StartDocPrinterW and EndDocPrinter here, and the port is read
// once the job is ended and the handle closed.
TEST_F(Services, EngWritePrinterReachesThePrintersPort) {
  ASSERT_TRUE(addDriver());
  HANDLE added = addPrinter(u"Laser", u"LPT1:");
  ASSERT_NE(added, nullptr);
  ClosePrinter(added);
  HANDLE printer = open(u"Laser", PRINTER_ALL_ACCESS);
  ASSERT_NE(printer, nullptr);
  // The null second field names no output file, so the job goes to the port.
  DOC_INFO_1W doc = {const_cast<LPWSTR>(u"Page"), nullptr, nullptr};
  ASSERT_NE(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
  // The '%' ends the hex escape. The bytes hold no zero, so strlen gives the full length, 15.
  char data[] = "\x1B%-12345X@PJL\r\n";
  DWORD written = 0;
  ASSERT_TRUE(EngWritePrinter(printer, data, DWORD(strlen(data)), &written));
  EXPECT_EQ(written, strlen(data));
  ASSERT_TRUE(EndDocPrinter(printer));
  ClosePrinter(printer);
  EXPECT_EQ(portData("LPT1"), data);

  // The last error is cleared first, so that a code left by an earlier call cannot satisfy the
  // check.
  SetLastError(0);
  EXPECT_FALSE(EngWritePrinter(nullptr, data, 1, &written));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

// A compiled resource image holding one 4-byte resource of type 259, name 7.
std::string resourceImage() {
  // Builds one entry: a 32-byte header, then the data. The 0xFFFF words mark type and name as
  // numbers instead of strings, and the fields not written stay zero.
  auto entry = [](WORD type, WORD name, const std::string& data) {
    std::string bytes(32, '\0');
    DWORD size = DWORD(data.size()), header = 32;
    WORD words[4] = {0xFFFF, type, 0xFFFF, name};
    memcpy(&bytes[0], &size, 4);
    memcpy(&bytes[4], &header, 4);
    memcpy(&bytes[8], words, 8);
    WORD flags = 0x30, language = 0x0409;
    memcpy(&bytes[20], &flags, 2);
    memcpy(&bytes[22], &language, 2);
    // The size field was taken before padding, so it counts only the real data; the zeros just
    // bring the next entry to a 4-byte boundary.
    bytes += data;
    while (bytes.size() % 4) bytes += '\0';
    return bytes;
  };
  // The empty first entry is the marker that opens a 32-bit resource file. The image is 32 + 36 =
  // 68 bytes.
  return entry(0, 0, "") + entry(259, 7, "abcd");
}

TEST_F(Services, ModulesAreMappedFilesWhoseResourcesCanBeFound) {
  installBuilt("RESMOD.DLL", kDriverFolder);
  writeFile(std::string(kDriverFolder) + "\\FONTS.RES", resourceImage());
  writeFile(std::string(kDriverFolder) + "\\PLAIN.DAT", "no resources here");

  // A module built with a string table: block 63 holds string 1000.
  for (const char16_t* path : {u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\resmod.dll",
                               u"\\SystemRoot\\system32\\spool\\drivers\\w32x86\\3\\RESMOD.DLL"}) {
    // The two spellings differ in prefix and in letter case, yet must reach the same installed
    // file.
    HANDLE module = EngLoadModule(const_cast<LPWSTR>(path));
    ASSERT_NE(module, nullptr) << qvtest::narrow(path);
    ULONG size = 0;
    // The name comes before the type. Type 6 is a string table, whose blocks hold 16 strings each:
    // 1000 / 16 + 1 = 63.
    auto* block = static_cast<const char16_t*>(EngFindResource(module, 63, 6, &size));
    ASSERT_NE(block, nullptr);
    // The size is in bytes, hence the halving. A block holds length-prefixed strings, so the text
    // is searched for, not compared.
    std::u16string text(block, size / 2);
    EXPECT_NE(text.find(u"RESMOD.DLL"), std::u16string::npos);
    SetLastError(0);
    // The module has string tables but no block 64, so the name is what is missing, and the size
    // is set back to 0.
    EXPECT_EQ(EngFindResource(module, 64, 6, &size), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(size, 0u);
    // No resource of type 259 exists in this module, which gives a different error from a missing
    // name.
    EXPECT_EQ(EngFindResource(module, 1, 259, &size), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND);
    EngFreeModule(module);
  }

  HANDLE fonts = EngLoadModule(const_cast<LPWSTR>(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\FONTS.RES"));
  ASSERT_NE(fonts, nullptr);
  ULONG size = 0;
  const char* data = static_cast<const char*>(EngFindResource(fonts, 7, 259, &size));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(data, size), "abcd");
  EngFreeModule(fonts);
  SetLastError(0);
  // A freed module's handle must be refused, even for a resource that was found a moment ago.
  EXPECT_EQ(EngFindResource(fonts, 7, 259, &size), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);

  HANDLE plain = EngLoadModule(const_cast<LPWSTR>(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\PLAIN.DAT"));
  ASSERT_NE(plain, nullptr);
  // Any file can be mapped as a module; the lack of resources shows only when one is looked up.
  EXPECT_EQ(EngFindResource(plain, 7, 259, &size), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_DATA_NOT_FOUND);
  EngFreeModule(plain);
}

TEST_F(Services, ModulesThatCannotBeOpenedGiveNull) {
  // A missing file and a missing folder give different errors. A folder itself, or a path that
  // climbs above the drive's root, is denied.
  const struct {
    const char16_t* path;
    DWORD error;
  } cases[] = {
      {u"C:\\WINDOWS\\MISSING.DLL", ERROR_FILE_NOT_FOUND},
      {u"C:\\NOFOLDER\\MISSING.DLL", ERROR_PATH_NOT_FOUND},
      {u"C:\\WINDOWS", ERROR_ACCESS_DENIED},
      {u"C:\\..\\..\\etc\\passwd", ERROR_ACCESS_DENIED},
      {u"D:\\OTHER.DLL", ERROR_PATH_NOT_FOUND},
      {u"", ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(EngLoadModule(const_cast<LPWSTR>(c.path)), nullptr) << qvtest::narrow(c.path);
    EXPECT_EQ(GetLastError(), c.error) << qvtest::narrow(c.path);
  }
  // A null path gives null as an empty one does, and freeing a null module must do no harm.
  EXPECT_EQ(EngLoadModule(nullptr), nullptr);
  EngFreeModule(nullptr);
}

TEST(Time, LocalTimeComesFromTheClockOrTheTestsTime) {
  // The last field is the weekday, counted from Sunday as 0.
  ENG_TIME_FIELDS fixed = {2026, 12, 21, 16, 59, 30, 250, 1};
  QvEngineSetLocalTime(&fixed);
  ENG_TIME_FIELDS now = {};
  EngQueryLocalTime(&now);
  EXPECT_EQ(memcmp(&now, &fixed, sizeof now), 0);
  // Null hands the time back to the system clock, for the checks below and for later tests in the
  // process.
  QvEngineSetLocalTime(nullptr);
  SYSTEMTIME before;
  GetLocalTime(&before);
  EngQueryLocalTime(&now);
  // The year may turn between the two readings, so it is only required not to go back.
  EXPECT_GE(now.usYear, before.wYear);
  EXPECT_GE(now.usMonth, 1);
  EXPECT_LE(now.usMonth, 12);
  EXPECT_LE(now.usWeekday, 6);
}

TEST(CodePages, TheEngineReportsTheOemAndAnsiCodePages) {
  USHORT oem = 0, ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  EXPECT_EQ(ansi, 1252);
  EXPECT_EQ(oem, GetOEMCP());
  // The setting outlives this test, so 1252 is put back at the end.
  QvSetAnsiCodePage(932);
  EngGetCurrentCodePage(&oem, &ansi);
  EXPECT_EQ(ansi, 932);
  QvSetAnsiCodePage(1252);
}

}  // namespace
