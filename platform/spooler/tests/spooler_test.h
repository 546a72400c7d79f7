// What the spooler tests share: a machine with a driver, printers added and opened in one call,
// and a second process started on the same machine.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

#include "qvtesting/machine_fixture.h"

namespace spltest {

inline const char kDriverFolder[] = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";
inline const char16_t kDriverName[] = u"Test Driver";

class SpoolerTest : public qvtest::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    QvSpoolerResetFaults();
  }

  // A driver whose files are stand-ins written into the driver folder; the configuration
  // module, when named, is the built stand-in.
  bool addDriver(const std::u16string& name = kDriverName, const std::u16string& config = u"") {
    writeFile(std::string(kDriverFolder) + "\\DRV.DLL", "driver");
    if (!config.empty()) installBuilt(qvtest::narrow(config), kDriverFolder);
    std::u16string driver = u"DRV.DLL", environment = u"Windows NT x86", datatype = u"RAW";
    std::u16string cfg = config;
    DRIVER_INFO_3W info = {};
    info.cVersion = 3;
    info.pName = const_cast<LPWSTR>(name.c_str());
    info.pEnvironment = environment.data();
    info.pDriverPath = driver.data();
    info.pDataFile = driver.data();
    info.pConfigFile = cfg.empty() ? nullptr : cfg.data();
    info.pDefaultDataType = datatype.data();
    return AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info)) != FALSE;
  }

  // Adds a printer and returns its (all access) handle, or NULL.
  HANDLE addPrinter(const std::u16string& name, const std::u16string& port = u"LPT1:",
                    const std::u16string& driver = kDriverName, DEVMODEW* devmode = nullptr) {
    PRINTER_INFO_2W info = {};
    std::u16string n = name, p = port, d = driver, processor = u"WinPrint";
    info.pPrinterName = n.data();
    info.pPortName = p.data();
    info.pDriverName = d.data();
    info.pPrintProcessor = processor.data();
    info.pDevMode = devmode;
    return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  }

  HANDLE open(const std::u16string& name, DWORD access = 0) {
    std::u16string n = name;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, access};
    HANDLE h = nullptr;
    return OpenPrinterW(n.data(), &h, &defaults) ? h : nullptr;
  }

  // GetPrinterW through the size protocol; empty when it fails.
  std::vector<BYTE> info(HANDLE h, DWORD level) {
    DWORD needed = 0;
    if (GetPrinterW(h, level, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(h, level, buffer.data(), needed, &needed)) return {};
    return buffer;
  }

  PRINTER_INFO_2W info2(HANDLE h) {
    buffer_ = info(h, 2);
    PRINTER_INFO_2W result = {};
    if (buffer_.size() >= sizeof(result)) result = *reinterpret_cast<PRINTER_INFO_2W*>(buffer_.data());
    return result;
  }

  // Runs SPLCHILD.EXE with the arguments and waits for it: its exit code.
  DWORD runChild(const std::string& arguments) {
    HANDLE process = startChild(arguments);
    if (!process) return 0xFFFFFFFF;
    return waitChild(process);
  }
  HANDLE startChild(const std::string& arguments) {
    installBuilt("SPLCHILD.EXE", "C:\\WINDOWS\\system32");
    std::u16string line = qvtest::wide("SPLCHILD.EXE " + arguments);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
  }
  DWORD waitChild(HANDLE process) {
    WaitForSingleObject(process, 60000);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
  }

  bool portExists(const std::string& port) const {
    FILE* f = fopen((machine() + "/ports/" + port).c_str(), "rb");
    if (f) fclose(f);
    return f != nullptr;
  }

 private:
  std::vector<BYTE> buffer_;
};

// A DEVMODE with a private part of `extra` bytes, filled with a pattern.
inline std::vector<BYTE> makeDevmode(const std::u16string& device, WORD extra, BYTE seed) {
  std::vector<BYTE> bytes(sizeof(DEVMODEW) + extra);
  auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
  for (size_t i = 0; i < device.size() && i < CCHDEVICENAME - 1; ++i) dm->dmDeviceName[i] = device[i];
  dm->dmSpecVersion = DM_SPECVERSION;
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmDriverExtra = extra;
  for (WORD i = 0; i < extra; ++i) bytes[sizeof(DEVMODEW) + i] = static_cast<BYTE>(seed + i);
  return bytes;
}

}  // namespace spltest
