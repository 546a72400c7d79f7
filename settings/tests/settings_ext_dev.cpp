// Extended device settings: the description file byte for byte, the export, the answers of the apply
// step with a stand-in applying DLL, and the install and printer-event steps.
#include <settings/defaults.h>
#include <settings/ext_dev_settings.h>
#include <settings/printer_data.h>

#include <gtest/gtest.h>

#include <cstring>

#include "instance_fixture.h"
#include "printer_fixture.h"

namespace {

using settings_test::TestInstance;
using settings_test::TestSettings;

// The apply step looks for the applier DLL here; tests install, replace or delete it in this
// folder to choose the outcome.
const char kDriverFolder[] = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";

// The expected file, written with the same little-endian rules.
struct Bytes {
  // The expected bytes are built by hand instead of with the driver's writer, so a mistake in the
  // writer cannot hide in both. The calls return the object and can be chained.
  std::string s;
  // Low byte first: 0x13C becomes 3C 01. Bits above 16 are dropped.
  Bytes& u16(unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8 & 0xFF);
    return *this;
  }
  // A text is a four-byte length followed by its characters without a terminator. "Caf\xE9" gives
  // 04 00 00 00 43 61 66 E9, and an empty text is four zero bytes.
  Bytes& text(const std::string& t) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(t.size() >> (8 * i) & 0xFF);
    s += t;
    return *this;
  }
};

// A null text counts as empty, just as the writer stores it.
std::string ansi(const WCHAR* text) { return text ? qvtest::narrow(text) : ""; }

// The start every description file shares: driver version, the two texts, the models, the language DLL.
Bytes header(const std::string& text1, const std::string& text2) {
  Bytes b;
  // The 2 is the number of models and must match the two names added next.
  b.u16(0x13C).text(text1).text(text2).u16(2);
  b.text(ansi(ModelTableData.aEntries[0].szName)).text(ansi(ModelTableData.aEntries[1].szName));
  b.text(ansi(ModelTableData.aEntries[0].pRecord->pModuleList[MODENTRY_LANGUAGE].pszFile));
  return b;
}

// Gives the instance a private model whose module list names an applier and a data file, which the
// shipped model lacks. It also points the default record at defaults_, where the apply step leaves
// what it rereads.
class ExtDevTest : public settings_test::PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    model_ = *ModelTableData.aEntries[0].pRecord;
    // Copying the model record copies just the pointer to its module list, so the entries are
    // copied too. This must happen before pModuleList is redirected; otherwise the loop would copy
    // the array onto itself, and changing the shared entries would affect other tests.
    for (DWORD i = 0; i < MODENTRY_COUNT; ++i) modules_[i] = model_.pModuleList[i];
    modules_[MODENTRY_EDS_APPLIER].pszFile = u"QVEDSAPP.DLL";
    modules_[MODENTRY_EDS_DATA].pszFile = u"QVEDS.DAT";
    model_.pModuleList = modules_;
    instance_->pModel = &model_;
    instance_->pDefaultDevmode = defaults_.get();
  }
  void TearDown() override {
    // A log left behind would make a later test believe that its applier had been called.
    DeleteFileW(u"C:\\applier.log");
    PrinterTest::TearDown();
  }

  // Stores defaults for the printer "Office" with dmCopies 6.
  void storeDefaults() {
    TestSettings record;
    // Building into a local record keeps defaults_ free of the 6 copies, so a 6 found there later
    // must come from the reread.
    instance_->pDefaultDevmode = record.get();
    ASSERT_TRUE(CfgBuildDefaultDevmode(instance_.get(), 0, nullptr, printer()));
    record->dm.dmCopies = 6;
    // The record is stored as two values split at DEVMODE_DOCUMENT_END: the document part and then
    // the device block.
    ASSERT_TRUE(CfgWriteChunkedValue(printer(), u"DefaultDSData", record.bytes(), DEVMODE_DOCUMENT_END));
    ASSERT_TRUE(CfgWriteChunkedValue(printer(), u"DefaultPSData", record.bytes() + DEVMODE_DOCUMENT_END,
                                     DEVMODE_DEVICE_BLOCK_SIZE));
    // The local record dies on return, so the instance must not keep pointing at it.
    instance_->pDefaultDevmode = defaults_.get();
  }

  // The description path the applier was given ("" when it was not called).
  std::string appliedDescription() {
    if (!exists("C:\\applier.log")) return "";
    std::string line = readFile("C:\\applier.log");
    // The path ends at the first '|'. Without one, the whole text is returned.
    return line.substr(0, line.find('|'));
  }

  // Declared before instance_, so the model and its list are destroyed after the instance that
  // points to them.
  ModelRecord model_;
  ModuleListEntry modules_[MODENTRY_COUNT];
  TestInstance instance_;
  TestSettings defaults_;
};

TEST_F(ExtDevTest, DescriptionFileListsTheDialogsAndTheirControls) {
  // The second id does not fit in 16 bits: 0x10002 is written as 2.
  const UiItemRecord items[] = {{7, 1001, 0, 0, 0, 0, nullptr, nullptr, 0, -1, 0, -1, 0, 4, -1},
                                {19, 0x10002, 0, 0, 0, 0, nullptr, nullptr, 0, -1, 0, -1, 0, 4, -1}};
  UiPageRecord pages[2] = {};
  pages[0].desc = {301, UI_PAGE_POPUP, -1, 0, 0, nullptr, 2, items};
  pages[1].desc = {0x12345, UI_PAGE_POPUP | UI_PAGE_PRINT_TIME, -1, 0, 0, nullptr, 0, nullptr};
  UiDialogTable table = {2, pages, 0, nullptr};

  ASSERT_TRUE(CfgWriteExtDevSettingsFileWith(u"C:\\eds.bin", u"Caf\u00e9", nullptr, &table));
  Bytes expected = header("Caf\xE9", "");
  expected.u16(2);
  // A dialog is written as flags, id and item count, then two numbers per item. The second dialog
  // has the further flag (0x25), its id 0x12345 cut to 0x2345, and no items.
  expected.u16(5).u16(301).u16(2).u16(7).u16(1001).u16(19).u16(2);
  expected.u16(0x25).u16(0x2345).u16(0);
  EXPECT_EQ(readFile("C:\\eds.bin"), expected.s);

  // Writing to the same path again must replace the longer file; leftover bytes would break the
  // comparison. Null texts become empty and a null table counts as zero dialogs.
  ASSERT_TRUE(CfgWriteExtDevSettingsFileWith(u"C:\\eds.bin", nullptr, nullptr, nullptr));
  EXPECT_EQ(readFile("C:\\eds.bin"), header("", "").u16(0).s);
}

TEST_F(ExtDevTest, ExportWritesTheShippedDescription) {
  EXPECT_EQ(QV7MCreateExDevSettings("C:\\shipped.bin"), TRUE);
  // The shipped models have no dialog table yet: no dialogs.
  EXPECT_EQ(readFile("C:\\shipped.bin"), header("", "").u16(0).s);
  EXPECT_EQ(QV7MCreateExDevSettings("C:\\NoSuchFolder\\x.bin"), FALSE);
  // A missing folder makes the export fail and is not created on the way.
  EXPECT_FALSE(exists("C:\\NoSuchFolder"));
  EXPECT_EQ(QV7MCreateExDevSettings(nullptr), FALSE);
  EXPECT_EQ(QV7MCreateExDevSettings(""), FALSE);
}

TEST_F(ExtDevTest, ApplyAnswersEveryFailureWithItsCode) {
  writeFile("C:\\data\\good.eds", "settings for the printer");
  writeFile("C:\\data\\empty.eds", "");
  // This instance keeps the unchanged model, whose list names no applier; that gives the same code
  // as a missing argument.
  TestInstance shipped;
  struct Case {
    const char* what;
    bool installDll;
    DriverInstance* instance;
    const WCHAR* dataFile;
    const WCHAR* printerName;
    INT code;
  } cases[] = {
      {"no instance", true, nullptr, u"C:\\data\\good.eds", u"Office", EDS_NO_MODEL},
      {"no data file", true, instance_.get(), nullptr, u"Office", EDS_NO_ARGUMENT},
      {"no printer", true, instance_.get(), u"C:\\data\\good.eds", nullptr, EDS_NO_ARGUMENT},
      {"no applier in the model", true, shipped.get(), u"C:\\data\\good.eds", u"Office", EDS_NO_ARGUMENT},
      {"missing data file", true, instance_.get(), u"C:\\data\\none.eds", u"Office", EDS_CANNOT_OPEN},
      {"empty data file", true, instance_.get(), u"C:\\data\\empty.eds", u"Office", EDS_EMPTY},
      {"applier not installed", false, instance_.get(), u"C:\\data\\good.eds", u"Office", EDS_NO_APPLIER},
      {"applier refuses", true, instance_.get(), u"C:\\data\\good.eds", u"Refuse Me", EDS_APPLIER_FAILED},
      {"no stored defaults", true, instance_.get(), u"C:\\data\\good.eds", u"Office", EDS_NO_DEFAULTS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The DLL is installed or deleted for each case, so the result does not depend on the order of
    // the table.
    std::string dll = std::string(kDriverFolder) + "\\QVEDSAPP.DLL";
    if (c.installDll) installBuilt("QVEDSAPP.DLL", kDriverFolder);
    else DeleteFileW(qvtest::wide(dll).c_str());
    DeleteFileW(u"C:\\applier.log");
    EXPECT_EQ(CfgApplyExtDevSettings(c.instance, c.dataFile, c.printerName), c.code);
    std::string description = appliedDescription();
    // The log has a path just for cases that got as far as calling the applier. The description
    // must be gone even when the applier refused or no defaults were found.
    if (!description.empty()) {
      EXPECT_FALSE(exists(description)) << description;
    }
  }
}

TEST_F(ExtDevTest, ApplierThatCannotBeLoadedFails) {
  writeFile("C:\\data\\good.eds", "settings");
  // The file exists, so the answer is the applier failure and not EDS_NO_APPLIER, which stands for
  // a missing DLL.
  writeFile(std::string(kDriverFolder) + "\\QVEDSAPP.DLL", "not a module");
  EXPECT_EQ(CfgApplyExtDevSettings(instance_.get(), u"C:\\data\\good.eds", u"Office"), EDS_APPLIER_FAILED);
}

TEST_F(ExtDevTest, ApplyHandsTheDescriptionToTheApplierAndRereadsTheDefaults) {
  writeFile("C:\\data\\good.eds", "settings");
  installBuilt("QVEDSAPP.DLL", kDriverFolder);
  // Without stored defaults the applier would still run, but the call would end with
  // EDS_NO_DEFAULTS.
  storeDefaults();
  ASSERT_EQ(CfgApplyExtDevSettings(instance_.get(), u"C:\\data\\good.eds", u"Office"), EDS_OK);
  EXPECT_EQ(defaults_->dm.dmCopies, 6);

  std::string description = appliedDescription();
  ASSERT_FALSE(description.empty());
  EXPECT_FALSE(exists(description));
  EXPECT_NE(description.find("EXD"), std::string::npos);
  // The description is already deleted, so its contents are checked through the copy the applier
  // made. The first text is the data file path and the second the model name.
  EXPECT_EQ(readFile("C:\\applier_desc.bin"), header("C:\\data\\good.eds", ansi(instance_->pszModelName)).u16(0).s);
  EXPECT_EQ(readFile("C:\\applier_data.bin"), "settings");
}

TEST_F(ExtDevTest, InstallAndPrinterEventStepsAreInertWithoutADataFile) {
  TestInstance shipped;
  TestSettings record;
  shipped->pDefaultDevmode = record.get();
  EXPECT_FALSE(CfgInstallExtDevSettings(shipped.get()));
  // Having nothing to apply counts as success here, while the install step reports false because
  // it stored nothing.
  EXPECT_EQ(CfgApplyStoredExtDevSettings(shipped.get(), u"Office"), EDS_OK);
  EXPECT_FALSE(exists("C:\\applier.log"));
}

// Adds the setup source folder to the registry, which is where the install step finds the data
// file. The driver key is left out so that a test can begin without it.
class ExtDevInstallTest : public ExtDevTest {
 protected:
  void SetUp() override {
    ExtDevTest::SetUp();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::u16string sources = u"C:\\SRC";
    RegSetValueExW(key, u"Installation Sources", 0, REG_SZ, reinterpret_cast<const BYTE*>(sources.c_str()),
                   (DWORD)((sources.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
  }
  bool createDriverKey() {
    HKEY key = nullptr;
    std::u16string name = driverKey();
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
      return false;
    RegCloseKey(key);
    return true;
  }
  std::u16string driverKey() { return std::u16string(EXT_DEV_SETTINGS_DRIVERS_KEY) + instance_->pszModelName; }
  std::string storedValue() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, driverKey().c_str(), 0, KEY_READ, &key)) return "<no key>";
    BYTE data[256] = {};
    DWORD type = 0, cb = sizeof(data);
    LONG error = RegQueryValueExW(key, EXT_DEV_SETTINGS_VALUE, nullptr, &type, data, &cb);
    RegCloseKey(key);
    if (error) return "<none>";
    return std::string(reinterpret_cast<char*>(data), cb);
  }
};

TEST_F(ExtDevInstallTest, InstallCopiesTheSetupSourcesFileIntoTheDriverKey) {
  writeFile("C:\\SRC\\QVEDS.DAT", "device settings");
  // The install step must not create the driver key itself, as the check after it confirms.
  EXPECT_FALSE(CfgInstallExtDevSettings(instance_.get()));  // no driver key yet
  EXPECT_EQ(storedValue(), "<no key>");
  ASSERT_TRUE(createDriverKey());
  EXPECT_TRUE(CfgInstallExtDevSettings(instance_.get()));
  EXPECT_EQ(storedValue(), "device settings");
}

TEST_F(ExtDevInstallTest, InstallStoresNothingForAMissingOrEmptyFile) {
  // With the key in place, the failures below can come from the data file alone. An empty file is
  // treated like a missing one and leaves no value.
  ASSERT_TRUE(createDriverKey());
  EXPECT_FALSE(CfgInstallExtDevSettings(instance_.get()));
  writeFile("C:\\SRC\\QVEDS.DAT", "");
  EXPECT_FALSE(CfgInstallExtDevSettings(instance_.get()));
  EXPECT_EQ(storedValue(), "<none>");
}

TEST_F(ExtDevInstallTest, PrinterEventAppliesTheStoredValueThroughATemporaryFile) {
  writeFile("C:\\SRC\\QVEDS.DAT", "device settings");
  ASSERT_TRUE(createDriverKey());
  ASSERT_TRUE(CfgInstallExtDevSettings(instance_.get()));
  installBuilt("QVEDSAPP.DLL", kDriverFolder);
  storeDefaults();

  ASSERT_EQ(CfgApplyStoredExtDevSettings(instance_.get(), u"Office"), EDS_OK);
  EXPECT_EQ(readFile("C:\\applier_data.bin"), "device settings");
  EXPECT_EQ(defaults_->dm.dmCopies, 6);
  // The description named the temporary data file, which is gone with the description itself.
  std::string desc = readFile("C:\\applier_desc.bin");
  // The text starts at byte 6, after the two-byte version and the four-byte length. Reading just
  // the low length byte works for a path shorter than 128 characters.
  std::string dataPath = desc.substr(6, desc[2]);
  EXPECT_NE(dataPath.find("EDS"), std::string::npos) << dataPath;
  EXPECT_FALSE(exists(dataPath));
  EXPECT_FALSE(exists(appliedDescription()));

  // The applier's refusal comes back to the caller even though the stored value itself could be
  // read.
  EXPECT_EQ(CfgApplyStoredExtDevSettings(instance_.get(), u"Refuse Me"), EDS_APPLIER_FAILED);
}

}  // namespace
