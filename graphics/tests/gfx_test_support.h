// Test support for the graphics DLL's units: a machine with a module folder C:\drv\ that the DLL loads
// from, the stand-in modules, a model table whose module list can be changed, and model printers.
#pragma once

#include <gtest/gtest.h>
#include <qvtesting/machine_fixture.h>

#include "fixtures/fake_log.h"
#include "graphics.h"

#include <settings/model.h>
#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace gfxtest {

inline std::string fixture(const std::string& name) { return std::string(QV_GFX_FIXTURES) + "/" + name; }
inline std::string narrowName(const char16_t* name) { return qvtest::narrow(name); }
inline std::string built(const std::string& name) { return qvtest::binDir() + "/" + name; }

// A copy of the shipped model table whose module lists (and the recorder's descriptors) tests may change.
class TestModels {
 public:
  TestModels() {
    table_ = ModelTableData;
    for (DWORD i = 0; i < MODEL_COUNT; ++i) {
      records_[i] = *ModelTableData.aEntries[i].pRecord;
      std::memcpy(modules_[i], records_[i].pModuleList, sizeof(modules_[i]));
      records_[i].pModuleList = modules_[i];
      table_.aEntries[i].pRecord = &records_[i];
    }
  }
  // Names a recorder file with a finishing descriptor for every model.
  void nameRecorder(const char16_t* file) {
    for (DWORD i = 0; i < MODEL_COUNT; ++i) {
      modules_[i][MODENTRY_JOB_FINISHING].pszFile = file;
      modules_[i][MODENTRY_JOB_FINISHING].ppDescriptors = descriptors_;
    }
  }
  // Gives every model an overlay macro page (item 67).
  void giveMacroPage() {
    for (DWORD i = 0; i < MODEL_COUNT; ++i) records_[i].pMacroPage = &descriptor_;
  }
  // Sets the whole settings size every model asks for (item 4).
  void setDevmodeTotal(DWORD cb) {
    for (DWORD i = 0; i < MODEL_COUNT; ++i) records_[i].cbDevmodeTotal = cb;
  }
  void nameCore(const char16_t* file) {
    for (DWORD i = 0; i < MODEL_COUNT; ++i) modules_[i][MODENTRY_PCLXL_CORE].pszFile = file;
  }
  const ModelTable* table() const { return &table_; }
  const ModuleDescriptor* descriptor() const { return &descriptor_; }

 private:
  ModelTable table_;
  ModelRecord records_[MODEL_COUNT];
  ModuleListEntry modules_[MODEL_COUNT][MODENTRY_COUNT];
  ModuleDescriptor descriptor_ = {MODULE_DESCRIPTOR_FINISHING, sizeof(ModuleDescriptor)};
  const ModuleDescriptor* descriptors_[MODEL_COUNT] = {&descriptor_, &descriptor_};
};

class GfxTest : public qvtest::MachineTest {
 protected:
  void SetUp() override {
    qvtest::MachineTest::SetUp();
    std::filesystem::create_directories(hostPath("C:\\drv"));
    GfxSetModuleFolder(nullptr, u"C:\\drv\\");
    log_ = FakeModuleLog{};
    char address[32];
    std::snprintf(address, sizeof(address), "%lx", reinterpret_cast<unsigned long>(&log_));
    SetEnvironmentVariableA("QV_GFX_TEST_LOG", address);
  }
  void TearDown() override {
    DrvDisableDriver();
    if (DriverInstance* first = GfxFirstInstance()) undoCoreSetUp(first);
    GfxFreeAllInstances();
    QvGfxUseModelTable(nullptr);
    QvGfxForgetDrvFnList();
    GfxSetCurrentPdev(nullptr);
    SetEnvironmentVariableA("QV_GFX_TEST_LOG", nullptr);
    for (HANDLE h : handles_) ClosePrinter(h);
    qvtest::MachineTest::TearDown();
  }

  // What DrvDisableDriver does before freeing: the core undoes its set-up.
  static void undoCoreSetUp(const DriverInstance* p) {
    if (p && p->pCoreTable && p->pCoreTable[GFX_CORE_SLOT_DISABLE_DRIVER])
      reinterpret_cast<void (*)()>(p->pCoreTable[GFX_CORE_SLOT_DISABLE_DRIVER])();
  }
  // Frees an instance built without the cache as the driver would.
  static void release(DriverInstance* p) {
    undoCoreSetUp(p);
    GfxFreeInstance(p);
  }

  // Copies a host file into the module folder under a name.
  void install(const std::string& hostFile, const std::string& name) {
    std::filesystem::copy_file(hostFile, hostPath("C:\\drv\\" + name), std::filesystem::copy_options::overwrite_existing);
  }
  void installRealCore() { install(built("QVT418P.DLL"), "QVT418P.DLL"); }
  void installFakeCore() { install(fixture("FAKECORE.DLL"), "QVT418P.DLL"); }

  // Adds a driver named as a model (its file a stand-in) and a printer of it.
  HANDLE addModelPrinter(INT iModel, const std::u16string& printer, const std::u16string& port = u"LPT1:") {
    std::u16string driver = ModelTableData.aEntries[iModel].szName;
    writeFile("C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\STANDIN.DLL", "stand-in");
    std::u16string environment = u"Windows NT x86", file = u"STANDIN.DLL";
    DRIVER_INFO_3W info = {};
    info.cVersion = 3;
    info.pName = driver.data();
    info.pEnvironment = environment.data();
    info.pDriverPath = file.data();
    info.pDataFile = file.data();
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) return nullptr;
    std::u16string name = printer, portName = port, processor = u"WinPrint", datatype = u"RAW";
    PRINTER_INFO_2W p = {};
    p.pPrinterName = name.data();
    p.pPortName = portName.data();
    p.pDriverName = driver.data();
    p.pPrintProcessor = processor.data();
    p.pDatatype = datatype.data();
    p.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    if (handle) handles_.push_back(handle);
    return handle;
  }

  static bool loaded(const char16_t* name) { return GetModuleHandleW(name) != nullptr; }

  FakeModuleLog log_{};
  std::vector<HANDLE> handles_;
};

// A settings record of a model as an application would pass it.
inline std::vector<BYTE> modelDevmode(INT iModel, WORD cbWhole = DEVMODE_TOTAL_SIZE) {
  std::vector<BYTE> bytes(DEVMODE_TOTAL_SIZE, 0);
  auto* dm = reinterpret_cast<DriverDevmode*>(bytes.data());
  dm->dm.dmSize = sizeof(DEVMODEW);
  dm->dm.dmDriverExtra = WORD(cbWhole - sizeof(DEVMODEW));
  const WCHAR* name = ModelTableData.aEntries[iModel].szName;
  for (size_t i = 0; i < 31 && name[i]; ++i) dm->dm.dmDeviceName[i] = dm->szDeviceName[i] = name[i];
  dm->iPrinterIndex = iModel;
  return bytes;
}

}  // namespace gfxtest
