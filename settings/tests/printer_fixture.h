// A machine with one printer for the printer-data tests: a stand-in driver, a printer on LPT1: opened with
// full access, and raw access to its printer data.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

#include "qvtesting/machine_fixture.h"
#include "qvtesting/printers.h"

namespace settings_test {

class PrinterTest : public qvtest::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    QvSpoolerResetFaults();
    ASSERT_TRUE(addDriver());
    printer_ = addPrinter(u"Office");
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    QvSpoolerResetFaults();
    for (HANDLE h : handles_) ClosePrinter(h);
    if (printer_) ClosePrinter(printer_);
    MachineTest::TearDown();
  }

  bool addDriver() { return qvtest::addTestDriver(); }

  // Adds a printer; the handle is closed at the end of the test.
  HANDLE addPrinter(const std::u16string& name) {
    HANDLE h = qvtest::addTestPrinter(name, u"LPT1:");
    if (h && printer_) handles_.push_back(h);
    return h;
  }

  HANDLE printer() const { return printer_; }

  // A value as stored, empty when missing; its type in *type.
  std::vector<BYTE> value(const std::u16string& name, DWORD* type = nullptr, HANDLE h = nullptr) {
    std::u16string n = name;
    DWORD t = 0, needed = 0;
    h = h ? h : printer_;
    if (GetPrinterDataW(h, n.data(), &t, nullptr, 0, &needed) == ERROR_FILE_NOT_FOUND) return {};
    std::vector<BYTE> bytes(needed);
    GetPrinterDataW(h, n.data(), &t, bytes.data(), needed, &needed);
    if (type) *type = t;
    return bytes;
  }
  bool hasValue(const std::u16string& name) {
    std::u16string n = name;
    DWORD t = 0, needed = 0;
    return GetPrinterDataW(printer_, n.data(), &t, nullptr, 0, &needed) != ERROR_FILE_NOT_FOUND;
  }
  DWORD setValue(const std::u16string& name, DWORD type, const void* data, DWORD cb, HANDLE h = nullptr) {
    std::u16string n = name;
    return SetPrinterDataW(h ? h : printer_, n.data(), type, static_cast<LPBYTE>(const_cast<void*>(data)), cb);
  }
  DWORD dword(const std::u16string& name) {
    std::vector<BYTE> bytes = value(name);
    DWORD v = 0;
    if (bytes.size() == sizeof(v)) memcpy(&v, bytes.data(), sizeof(v));
    return v;
  }

 private:
  HANDLE printer_ = nullptr;
  std::vector<HANDLE> handles_;
};

// Bytes 0, 1, 2, ... (mod 251) so that every chunk differs.
inline std::vector<BYTE> pattern(size_t cb, BYTE seed = 1) {
  std::vector<BYTE> bytes(cb);
  for (size_t i = 0; i < cb; ++i) bytes[i] = static_cast<BYTE>((i + seed) % 251);
  return bytes;
}

}  // namespace settings_test
