// Drivers: the driver directory, adding drivers from the driver folder or copied in, the
// configuration module's events and default DEVMODE, full paths, and a driver in use.
#include <string.h>

#include <sstream>

#include "spooler_test.h"

using namespace spltest;
using qvtest::narrow;

namespace {

// Exercises the driver calls against a machine's driver folder and checks both returned records
// and side effects. The fixture's helpers fill a DRIVER_INFO_3W, send it through either add call,
// and read back the event log as lines. Tests that follow the configuration module clear that log
// between steps, so each comparison covers one action. Deletion has a fixed order: a driver can go
// only after the printers using it are deleted.
const char16_t kFolder[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\";

class Drivers : public SpoolerTest {
 protected:
  // A missing log and an emptied one both give an empty list, so a test may compare events before
  // the module has written anything.
  std::vector<std::string> events() {
    std::vector<std::string> lines;
    if (!exists("C:\\events.log")) return lines;
    std::istringstream in(readFile("C:\\events.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void clearEvents() { writeFile("C:\\events.log", ""); }

  // Takes the record by value because the API wants a writable pointer; callers can then pass
  // entries of a const table. The same record serves level 2, whose fields are the leading fields
  // of level 3. copyFlags matters only when ex is true, since AddPrinterDriverW has no such
  // argument.
  BOOL addWith(DWORD level, DRIVER_INFO_3W info, DWORD copyFlags = 0, bool ex = false) {
    return ex ? AddPrinterDriverExW(nullptr, level, reinterpret_cast<LPBYTE>(&info), copyFlags)
              : AddPrinterDriverW(nullptr, level, reinterpret_cast<LPBYTE>(&info));
  }
};

// Turns a null field into visible text, so a failed comparison prints it instead of reading
// through a null pointer.
std::u16string text(const WCHAR* s) { return s ? std::u16string(s) : u"(null)"; }

// Stores pointers only: name is taken by reference because pName points into it, and all the
// strings must outlive the returned record. Fields not named here stay zero.
DRIVER_INFO_3W driverInfo(DWORD version, std::u16string& name, LPWSTR environment, LPWSTR path,
                          LPWSTR data = nullptr) {
  DRIVER_INFO_3W info = {};
  info.cVersion = version;
  info.pName = name.data();
  info.pEnvironment = environment;
  info.pDriverPath = path;
  info.pDataFile = data;
  return info;
}

TEST_F(Drivers, DriverDirectoryAndItsErrors) {
  BYTE buffer[600];
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buffer, sizeof(buffer), &needed));
  EXPECT_EQ(text(reinterpret_cast<WCHAR*>(buffer)), u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86");
  // The directory has 40 characters; with the terminator that is 41 WCHARs, or 82 bytes.
  EXPECT_EQ(needed, (40u + 1) * 2);
  std::u16string env = u"windows nt x86", other = u"Windows x64", remote = u"\\\\server";
  EXPECT_TRUE(GetPrinterDriverDirectoryW(nullptr, env.data(), 1, buffer, sizeof(buffer), &needed));
  struct Case {
    LPWSTR server, environment;
    DWORD level, size, error;
  } cases[] = {
      {nullptr, nullptr, 1, 10, ERROR_INSUFFICIENT_BUFFER},
      {nullptr, other.data(), 1, sizeof(buffer), ERROR_INVALID_ENVIRONMENT},
      {nullptr, nullptr, 2, sizeof(buffer), ERROR_INVALID_LEVEL},
      {remote.data(), nullptr, 1, sizeof(buffer), ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    // Reset before each case so that a size left by an earlier call cannot be mistaken for this
    // one's. After the loop the value is that of the last case, the remote server.
    needed = 0;
    EXPECT_FALSE(GetPrinterDriverDirectoryW(c.server, c.environment, c.level, buffer, c.size, &needed));
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(needed, 0u);  // only the size query reports a size
  GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buffer, 10, &needed);
  EXPECT_EQ(needed, 82u);
}

TEST_F(Drivers, FilesMustBeInTheDriverFolderOrCopiedThere) {
  std::u16string name = u"Copied", driver = u"C:\\src\\MAIN.DLL", data = u"C:\\src\\DATA.BIN";
  std::u16string missing = u"C:\\src\\NONE.DLL";
  writeFile("C:\\src\\MAIN.DLL", "main");
  writeFile("C:\\src\\DATA.BIN", "data");
  DRIVER_INFO_3W info = driverInfo(3, name, nullptr, driver.data(), data.data());
  // The sources exist in C:\src, but the plain call does not copy, so files outside the driver
  // folder count as not found.
  EXPECT_FALSE(addWith(3, info));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  DWORD needed = 0, count = 0;
  EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
  EXPECT_EQ(count, 0u);

  ASSERT_TRUE(addWith(3, info, APD_COPY_ALL_FILES, true));
  EXPECT_EQ(readFile(std::string(kDriverFolder) + "\\MAIN.DLL"), "main");
  EXPECT_EQ(readFile(std::string(kDriverFolder) + "\\DATA.BIN"), "data");
  // APD_COPY_NEW_FILES keeps a destination that is not older.
  writeFile(std::string(kDriverFolder) + "\\MAIN.DLL", "newer in place");
  // The destination was written after the source, so it is not older and survives this call; the
  // next call, with APD_COPY_ALL_FILES, overwrites it regardless.
  ASSERT_TRUE(addWith(3, info, APD_COPY_NEW_FILES, true));
  EXPECT_EQ(readFile(std::string(kDriverFolder) + "\\MAIN.DLL"), "newer in place");
  ASSERT_TRUE(addWith(3, info, APD_COPY_ALL_FILES, true));
  EXPECT_EQ(readFile(std::string(kDriverFolder) + "\\MAIN.DLL"), "main");
  // Once there, the plain call finds the files by name.
  std::u16string bare = u"MAIN.DLL";
  DRIVER_INFO_3W plain = driverInfo(3, name, nullptr, bare.data());
  EXPECT_TRUE(addWith(2, plain));

  std::u16string badEnv = u"Windows 4.0";
  // Each row breaks one rule: a source file that does not exist, a foreign environment, a version
  // other than 3, no driver path, and a level the call does not take.
  struct Case {
    DRIVER_INFO_3W info;
    DWORD level, error;
  } cases[] = {
      {driverInfo(3, name, nullptr, missing.data()), 3, ERROR_FILE_NOT_FOUND},
      {driverInfo(3, name, badEnv.data(), bare.data()), 3, ERROR_INVALID_ENVIRONMENT},
      {driverInfo(2, name, nullptr, bare.data()), 3, ERROR_INVALID_PARAMETER},
      {driverInfo(3, name, nullptr, nullptr), 3, ERROR_INVALID_PARAMETER},
      {driverInfo(3, name, nullptr, bare.data()), 1, ERROR_INVALID_LEVEL},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(addWith(c.level, c.info, APD_COPY_ALL_FILES, true));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(Drivers, TheConfigurationModuleHearsEveryEventAndGivesTheDefaultDevmode) {
  ASSERT_TRUE(addDriver(kDriverName, u"QVCFG.DLL"));
  std::string config = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\QVCFG.DLL";
  // The first number in a driver event is 1 when the driver is added and 2 when it is deleted, as
  // the end of this test shows.
  EXPECT_EQ(events(), std::vector<std::string>{"driver-event 1 3 Test Driver " + config});
  clearEvents();

  HANDLE h = addPrinter(u"Configured");
  ASSERT_NE(h, nullptr) << GetLastError();
  // The DEVMODE is fetched in two calls, first with 0 bytes and then with 236: the 220 bytes of
  // DEVMODEW plus the 16 private bytes checked below. The printer event comes last, once the
  // DEVMODE has been obtained.
  EXPECT_EQ(events(), (std::vector<std::string>{"convert-devmode 4 0", "convert-devmode 4 236",
                                                "printer-event 3 Configured"}));
  PRINTER_INFO_2W i2 = info2(h);
  ASSERT_NE(i2.pDevMode, nullptr);
  EXPECT_EQ(i2.pDevMode->dmDriverExtra, 16);
  EXPECT_EQ(text(i2.pDevMode->dmDeviceName), u"Configured");
  // Index 15 is the last of the 16 private bytes, so this shows that the private part was stored
  // to its end and not cut at sizeof(DEVMODEW).
  EXPECT_EQ(reinterpret_cast<BYTE*>(i2.pDevMode)[sizeof(DEVMODEW) + 15], 0xAF);
  DWORD type = 0, value = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"Initialised"), &type, reinterpret_cast<LPBYTE>(&value), 4,
                            &needed),
            0u);  // the module reached the printer it was told about
  EXPECT_EQ(value, 1u);

  // A DEVMODE given by the caller is kept; the module is not asked for one.
  clearEvents();
  auto devmode = makeDevmode(u"Given", 4, 0);
  HANDLE given = addPrinter(u"Given", u"LPT2:", kDriverName, reinterpret_cast<DEVMODEW*>(devmode.data()));
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(events(), std::vector<std::string>{"printer-event 3 Given"});
  // The 4 private bytes are the caller's; the module's own default would have shown 16.
  EXPECT_EQ(info2(given).pDevMode->dmDriverExtra, 4);

  // Adding the driver again upgrades each of its printers.
  clearEvents();
  ASSERT_TRUE(addDriver(kDriverName, u"QVCFG.DLL"));
  auto upgraded = events();
  ASSERT_EQ(upgraded.size(), 3u);
  EXPECT_EQ(upgraded[0], "driver-event 1 3 Test Driver " + config);
  // The order in which the printers are upgraded is not part of the check, so their lines are
  // sorted. The driver event stays outside the sort because it must come first.
  std::sort(upgraded.begin() + 1, upgraded.end());
  EXPECT_EQ(upgraded[1], "upgrade-printer 1 Configured");
  EXPECT_EQ(upgraded[2], "upgrade-printer 1 Given");

  clearEvents();
  // Both printers go before the driver, which would otherwise be refused as in use. Their handles
  // are still open at this point and are closed afterwards.
  EXPECT_TRUE(DeletePrinter(h));
  EXPECT_TRUE(DeletePrinter(given));
  ClosePrinter(h);
  ClosePrinter(given);
  EXPECT_TRUE(DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(kDriverName)));
  EXPECT_EQ(events(), (std::vector<std::string>{"printer-event 4 Configured", "printer-event 4 Given",
                                                "driver-event 2 3 Test Driver " + config}));
}

TEST_F(Drivers, APrinterTheModuleRefusesIsNotAdded) {
  ASSERT_TRUE(addDriver(kDriverName, u"QVCFG.DLL"));
  EXPECT_EQ(addPrinter(u"Refused printer"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // The failed open shows that a refusal leaves no printer record behind, even though the module
  // is asked about the printer while it is being added.
  EXPECT_EQ(open(u"Refused printer"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_NAME);
}

TEST_F(Drivers, DriverRecordsGiveFullPaths) {
  writeFile(std::string(kDriverFolder) + "\\DRV.DLL", "d");
  writeFile(std::string(kDriverFolder) + "\\UI.DLL", "u");
  writeFile(std::string(kDriverFolder) + "\\ONE.DLL", "1");
  writeFile(std::string(kDriverFolder) + "\\TWO.EXE", "2");
  std::u16string name = u"Full", drv = u"DRV.DLL", ui = u"UI.DLL", raw = u"RAW";
  // The explicit length keeps the embedded nulls, where the plain constructor would stop at the
  // first. Two names of 7 characters with a null each make 16, and the 17th is the literal's own
  // terminator, which ends the list.
  std::u16string dependents(u"ONE.DLL\0TWO.EXE\0", 17);
  DRIVER_INFO_3W info = {3, name.data(), nullptr, drv.data(), drv.data(), ui.data(), nullptr, dependents.data(),
                         nullptr, raw.data()};
  ASSERT_TRUE(addWith(3, info));
  // A second driver, so that the enumeration at the end has to return more than one record.
  ASSERT_TRUE(addDriver());
  // The driver is named in lower case here; level 1 below must still report "Full", the case it
  // was added with.
  HANDLE h = addPrinter(u"Uses Full", u"LPT1:", u"full");
  ASSERT_NE(h, nullptr);
  for (DWORD level : {1u, 2u, 3u}) {
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterDriverW(h, nullptr, level, nullptr, 0, &needed));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterDriverW(h, nullptr, level, buffer.data(), needed, &needed)) << level;
    if (level == 1) {
      EXPECT_EQ(text(reinterpret_cast<DRIVER_INFO_1W*>(buffer.data())->pName), u"Full");
      continue;
    }
    // Level 2 is read through the level 3 type because the leading fields match. The fields that
    // only level 3 has are read under the level check, since a level 2 buffer does not hold them.
    auto* d = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
    EXPECT_EQ(d->cVersion, 3u);
    EXPECT_EQ(text(d->pEnvironment), u"Windows NT x86");
    EXPECT_EQ(text(d->pDriverPath), std::u16string(kFolder) + u"DRV.DLL");
    EXPECT_EQ(text(d->pConfigFile), std::u16string(kFolder) + u"UI.DLL");
    if (level == 3) {
      const WCHAR* p = d->pDependentFiles;
      std::vector<std::u16string> files;
      // Each step skips one name and its null; an empty string marks the end of the list.
      for (; *p; p += std::u16string(p).size() + 1) files.emplace_back(p);
      EXPECT_EQ(files, (std::vector<std::u16string>{std::u16string(kFolder) + u"ONE.DLL",
                                                   std::u16string(kFolder) + u"TWO.EXE"}));
      EXPECT_EQ(text(d->pDefaultDataType), u"RAW");
    }
  }
  ClosePrinter(h);
  for (DWORD level : {1u, 2u, 3u}) {
    DWORD needed = 0, count = 0;
    EXPECT_FALSE(EnumPrinterDriversW(nullptr, nullptr, level, nullptr, 0, &needed, &count));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumPrinterDriversW(nullptr, nullptr, level, buffer.data(), needed, &needed, &count));
    EXPECT_EQ(count, 2u) << level;
  }
}

TEST_F(Drivers, ADriverInUseStays) {
  ASSERT_TRUE(addDriver());
  HANDLE h = addPrinter(u"User");
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(kDriverName)));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRINTER_DRIVER_IN_USE);
  DWORD needed = 0;
  std::vector<BYTE> buffer(1024);
  // The refused deletion must leave the driver registered, so the printer can still fetch its
  // record.
  EXPECT_TRUE(GetPrinterDriverW(h, nullptr, 1, buffer.data(), 1024, &needed));
  ASSERT_TRUE(DeletePrinter(h));
  ClosePrinter(h);
  EXPECT_TRUE(DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(kDriverName)));
  EXPECT_TRUE(exists(std::string(kDriverFolder) + "\\DRV.DLL"));  // the files stay
  EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(kDriverName)));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_UNKNOWN_PRINTER_DRIVER);
}

TEST_F(Drivers, PortsAreListedAtBothLevels) {
  DWORD needed = 0, count = 0;
  EXPECT_FALSE(EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count));
  std::vector<std::u16string> names;
  // The names are copied out because the buffer they point into is refilled for level 2 below.
  for (DWORD i = 0; i < count; ++i) names.emplace_back(reinterpret_cast<PORT_INFO_1W*>(buffer.data())[i].pName);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"LPT1:", u"LPT2:", u"LPT3:", u"COM1:", u"FILE:"}));
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count);
  // Level 2 records are larger and carry more strings, so the size is asked for again instead of
  // reusing the level 1 buffer.
  buffer.assign(needed, 0);
  ASSERT_TRUE(EnumPortsW(nullptr, 2, buffer.data(), needed, &needed, &count));
  auto* ports = reinterpret_cast<PORT_INFO_2W*>(buffer.data());
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(text(ports[4].pPortName), u"FILE:");
  EXPECT_EQ(text(ports[0].pMonitorName), u"Local Port");
  EXPECT_EQ(ports[0].fPortType, (DWORD)PORT_TYPE_WRITE);
  EXPECT_FALSE(EnumPortsW(nullptr, 3, buffer.data(), needed, &needed, &count));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_LEVEL);
}

}  // namespace
