// Calls into a driver's configuration module: loaded from the driver folder for each call and
// freed after it. A driver without a configuration file, or a module without the entry, is skipped.
#include "spooler/spooler.h"

namespace qv::spl {
namespace {

class ConfigModule {
 public:
  explicit ConfigModule(const std::u16string& driverName) {
    DriverRecord driver;
    if (!loadDriver(driverName, driver) || driver.configFile.empty()) return;
    DWORD error = GetLastError();
    module_ = LoadLibraryW(driverFilePath(driver.configFile).c_str());
    SetLastError(error);
  }
  ~ConfigModule() {
    if (module_) FreeLibrary(module_);
  }
  ConfigModule(const ConfigModule&) = delete;
  ConfigModule& operator=(const ConfigModule&) = delete;

  template <class F>
  F entry(const char* name) const {
    return module_ ? reinterpret_cast<F>(GetProcAddress(module_, name)) : nullptr;
  }

 private:
  HMODULE module_ = nullptr;
};

}  // namespace

void sendPrinterEvent(const std::u16string& driver, const std::u16string& printer, INT event, BOOL* result) {
  ConfigModule module(driver);
  auto call = module.entry<QV_DRV_PRINTER_EVENT>("DrvPrinterEvent");
  if (!call) return;
  std::u16string name = printer;
  SetLastError(0);
  BOOL answer = call(name.data(), event, PRINTER_EVENT_FLAG_NO_UI, 0);
  if (result) *result = answer;
}

bool driverDefaultDevmode(const std::u16string& driver, const std::u16string& printer, std::vector<BYTE>& devmode) {
  ConfigModule module(driver);
  auto call = module.entry<QV_DRV_CONVERT_DEVMODE>("DrvConvertDevMode");
  if (!call) return false;
  std::u16string name = printer;
  LONG size = 0;
  call(name.data(), nullptr, nullptr, &size, CDM_DRIVER_DEFAULT);
  if (size < static_cast<LONG>(offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) || size > 65536) return false;
  std::vector<BYTE> buffer(static_cast<size_t>(size));
  if (!call(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(buffer.data()), &size, CDM_DRIVER_DEFAULT))
    return false;
  DWORD whole = devmodeSize(reinterpret_cast<const DEVMODEW*>(buffer.data()));
  if (!whole || whole > buffer.size()) return false;
  buffer.resize(whole);
  devmode = std::move(buffer);
  return true;
}

void sendDriverEvent(const DriverRecord& driver, DWORD event) {
  ConfigModule module(driver.name);
  auto call = module.entry<QV_DRV_DRIVER_EVENT>("DrvDriverEvent");
  if (!call) return;
  std::u16string name = driver.name, environment = kEnvironment;
  std::u16string driverPath = driverFilePath(driver.driverPath), dataFile = driverFilePath(driver.dataFile);
  std::u16string configFile = driverFilePath(driver.configFile), helpFile = driverFilePath(driver.helpFile);
  std::u16string monitor = driver.monitor, datatype = driver.datatype;
  std::u16string dependents;
  for (const auto& file : driver.dependentFiles) dependents += driverFilePath(file) + u'\0';
  dependents += u'\0';
  DRIVER_INFO_3W info = {driver.version, name.data(),     environment.data(), driverPath.data(),
                         dataFile.data(), configFile.data(), helpFile.data(), dependents.data(),
                         monitor.data(), datatype.data()};
  call(event, 3, reinterpret_cast<LPBYTE>(&info), 0);
}

void sendUpgradePrinter(const std::u16string& driver, const std::u16string& printer) {
  ConfigModule module(driver);
  auto call = module.entry<QV_DRV_UPGRADE_PRINTER>("DrvUpgradePrinter");
  if (!call) return;
  std::u16string name = printer, folder = driverFolder();
  DRIVER_UPGRADE_INFO_1W info = {name.data(), folder.data()};
  call(1, reinterpret_cast<LPBYTE>(&info));
}

}  // namespace qv::spl
