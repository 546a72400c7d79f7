// What the spooler output module's tests share: a machine with a printer, the module loaded from
// the driver folder, a job started on the printer, and writers of command records.
#pragma once

#include <windows.h>
#include <winspool.h>
#include <winuser.h>

#include <spool/commands.h>
#include <spool/module.h>

#include <string>
#include <vector>

#include "qvtesting/machine_fixture.h"
#include "qvtesting/printers.h"

namespace spooltest {

inline const char kDriverFolder[] = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";
inline const char16_t kPrinter[] = u"QV Printer";
inline const char16_t kOtherPrinter[] = u"Other Printer";

// A record: header and payload.
inline std::string record(DWORD opcode, DWORD parameter, const std::string& payload = "") {
  SplCommandHeader header = splHeader(opcode, parameter);
  return std::string(reinterpret_cast<const char*>(&header), sizeof(header)) + payload;
}
inline std::string header(DWORD opcode, DWORD parameter) { return record(opcode, parameter); }
// A data record carrying its payload.
inline std::string data(const std::string& bytes, DWORD opcode = SPLCMD_DATA) {
  return record(opcode, static_cast<DWORD>(bytes.size()), bytes);
}
// UTF-16LE bytes of a text, with its terminator unless told otherwise.
inline std::string utf16(const std::string& text, bool terminator = true) {
  std::u16string w = qvtest::wide(text);
  if (terminator) w += u'\0';
  return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
}
// A record whose payload is a file name.
inline std::string named(DWORD opcode, const std::string& name) {
  std::string payload = utf16(name);
  return record(opcode, static_cast<DWORD>(payload.size()), payload);
}
inline std::string le32(LONG value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

class SpoolModuleTest : public qvtest::MachineTest {
 protected:
  // The module file the test loads from the driver folder.
  virtual const char* moduleFile() const { return "QVT418S.DLL"; }

  void SetUp() override {
    MachineTest::SetUp();
    QvResetFaults();
    QvSpoolerResetFaults();
    QvMessageBoxReset();
    ASSERT_TRUE(addDriver());
    for (const char16_t* name : {kPrinter, kOtherPrinter}) {
      HANDLE h = addPrinter(name, name == kPrinter ? u"LPT1:" : u"LPT2:");
      ASSERT_NE(h, nullptr);
      ClosePrinter(h);
    }
    std::u16string printer = kPrinter;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    ASSERT_TRUE(OpenPrinterW(printer.data(), &printer_, &defaults));
    installBuilt(moduleFile(), kDriverFolder);
    module_ = LoadLibraryW(qvtest::wide(std::string(kDriverFolder) + "\\" + moduleFile()).c_str());
    ASSERT_NE(module_, nullptr) << GetLastError();
    startDoc = bind<PFN_DrvSplStartDoc>("DrvSplStartDoc");
    startPage = bind<PFN_DrvSplStartPage>("DrvSplStartPage");
    writePrinter = bind<PFN_DrvSplWritePrinter>("DrvSplWritePrinter");
    endPage = bind<PFN_DrvSplEndPage>("DrvSplEndPage");
    endDoc = bind<PFN_DrvSplEndDoc>("DrvSplEndDoc");
    close = bind<PFN_DrvSplClose>("DrvSplClose");
    abort = bind<PFN_DrvSplAbort>("DrvSplAbort");
    ASSERT_TRUE(startDoc && startPage && writePrinter && endPage && endDoc && close && abort);
  }

  void TearDown() override {
    if (job_) close(job_);
    if (jobId_) EndDocPrinter(printer_);
    if (printer_) ClosePrinter(printer_);
    if (module_) FreeLibrary(module_);
    QvResetFaults();
    QvSpoolerResetFaults();
    QvMessageBoxReset();
    MachineTest::TearDown();
  }

  // Starts a spooler document on the printer and the module's job for it.
  HANDLE startJob() {
    std::u16string name = u"Document";
    DOC_INFO_1W doc = {name.data(), nullptr, nullptr};
    jobId_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    EXPECT_NE(jobId_, 0u);
    job_ = startDoc(printer_, jobId_);
    return job_;
  }
  // One DrvSplWritePrinter call: its result, *written in written.
  BOOL write(const std::string& bytes, DWORD* written = nullptr) {
    DWORD n = 0xDEADBEEF;
    BOOL ok = writePrinter(job_, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &n);
    if (written) *written = n;
    return ok;
  }
  // Ends and closes the job and the document: what the printer received.
  std::string finishJob() {
    if (job_) {
      endDoc(job_);
      close(job_);
      job_ = nullptr;
    }
    if (jobId_) EndDocPrinter(printer_);
    jobId_ = 0;
    return portData("LPT1");
  }

  // Names of the module's temporary files ("QVM*.TMP") in the temporary folder.
  std::vector<std::string> tempFiles() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(u"C:\\WINDOWS\\Temp\\QVM*.TMP", &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(qvtest::narrow(found.cFileName)); while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
  }

  HMODULE module_ = nullptr;
  HANDLE printer_ = nullptr;
  HANDLE job_ = nullptr;
  DWORD jobId_ = 0;
  PFN_DrvSplStartDoc startDoc = nullptr;
  PFN_DrvSplStartPage startPage = nullptr;
  PFN_DrvSplWritePrinter writePrinter = nullptr;
  PFN_DrvSplEndPage endPage = nullptr;
  PFN_DrvSplEndDoc endDoc = nullptr;
  PFN_DrvSplClose close = nullptr;
  PFN_DrvSplAbort abort = nullptr;

 private:
  template <class T>
  T bind(const char* name) {
    return reinterpret_cast<T>(GetProcAddress(module_, name));
  }

  bool addDriver() { return qvtest::addTestDriver(); }

  HANDLE addPrinter(const std::u16string& name, const std::u16string& port) {
    return qvtest::addTestPrinter(name, port);
  }
};

}  // namespace spooltest
