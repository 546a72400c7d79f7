// Jobs through the spooler output module into the platform spooler: a printer whose port file holds
// what the printer receives, the real module in the core's folder, and an instance whose four job and
// page scripts write markers, so that tests see which scripts ran and in what order.
#pragma once

#include <winspool.h>

#include <memory>
#include <string>

#include "qvtesting/machine_fixture.h"
#include "qvtesting/printers.h"
#include "xl_device_fixture.h"

namespace xltest {

inline const CommandText kJobStartText = {0, "<JS>", 4, SCRIPT_LANG_PJL};
inline const CommandText kJobEndText = {0, "<JE>", 4, SCRIPT_LANG_PJL};
inline const CommandText kPageStartText = {0, "<PS>", 4, SCRIPT_LANG_PJL};
inline const CommandText kPageEndText = {0, "<PE>", 4, SCRIPT_LANG_PJL};
inline const TextOperand kJobStartOp = {&kJobStartText, {}};
inline const TextOperand kJobEndOp = {&kJobEndText, {}};
inline const TextOperand kPageStartOp = {&kPageStartText, {}};
inline const TextOperand kPageEndOp = {&kPageEndText, {}};
inline const CommandScript kJobStart[] = {ScriptCmd(SCRIPT_OP_TEXT, &kJobStartOp), ScriptCmd(SCRIPT_OP_END)};
inline const CommandScript kJobEnd[] = {ScriptCmd(SCRIPT_OP_TEXT, &kJobEndOp), ScriptCmd(SCRIPT_OP_END)};
inline const CommandScript kPageStart[] = {ScriptCmd(SCRIPT_OP_TEXT, &kPageStartOp), ScriptCmd(SCRIPT_OP_END)};
inline const CommandScript kPageEnd[] = {ScriptCmd(SCRIPT_OP_TEXT, &kPageEndOp), ScriptCmd(SCRIPT_OP_END)};
inline const CommandScript* const kScripts[4] = {kJobStart, kJobEnd, kPageStart, kPageEnd};

inline const void* markerModelItem(const DriverInstance* pInstance, const ModelRecord* pModel, INT item) {
  switch (item) {
    case MODEL_ITEM_JOB_START_SCRIPT: return &kScripts[0];
    case MODEL_ITEM_JOB_END_SCRIPT: return &kScripts[1];
    case MODEL_ITEM_PAGE_START_SCRIPT: return &kScripts[2];
    case MODEL_ITEM_PAGE_END_SCRIPT: return &kScripts[3];
    default: return CfgGetModelItemService(pInstance, pModel, item);
  }
}

class JobTest : public qvtest::MachineTest {
 public:
  // The markers of the scripts in the order they reached the printer.
  static std::string markers(const std::string& bytes) {
    std::string out;
    for (size_t i = bytes.find('<'); i != std::string::npos; i = bytes.find('<', i + 1))
      if (i + 3 < bytes.size() && bytes[i + 3] == '>') out += bytes.substr(i + 1, 2) + " ";
    return out;
  }

 protected:
  static constexpr const char* kDriverFolder = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";

  void SetUp() override {
    MachineTest::SetUp();
    XlGetFuncTable(nullptr);
    QvSpoolerResetFaults();
    QvSetAnsiCodePage(1252);
    g_storedDevice.clear();
    ASSERT_TRUE(qvtest::addTestDriver());
    std::u16string printer = u"QV Printer";
    HANDLE h = qvtest::addTestPrinter(printer, u"LPT1:");
    ASSERT_NE(h, nullptr);
    ClosePrinter(h);
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    ASSERT_TRUE(OpenPrinterW(printer.data(), &printer_, &defaults));
    installBuilt("QVT418S.DLL", kDriverFolder);
    XlSetCoreModule(nullptr, u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\");
    instance->pfnGetModelItem = markerModelItem;
  }
  void TearDown() override {
    device_.reset();
    if (jobId_) EndDocPrinter(printer_);
    ClosePrinter(printer_);
    QvSpoolerResetFaults();
    XlClearOutputError();
    XlSetCoreModule(nullptr, nullptr);
    XlDisableDriver();
    MachineTest::TearDown();
  }

  // Enables a device of the class the graphics mode gives, with its surface.
  EnabledDevice& enable(INT graphicsMode, INT macroMode = 0) {
    std::vector<BYTE> dm = instance.devmode();
    DriverDevmode* p = reinterpret_cast<DriverDevmode*>(dm.data());
    p->iGraphicsMode = graphicsMode;
    p->iDeviceHalftone = 0;
    p->iMacroMode = macroMode;
    device_ = std::make_unique<EnabledDevice>(instance.get(), dm.data(), printer_);
    EXPECT_NE(device_->pdev(), nullptr);
    EXPECT_NE(XlEnableSurface(device_->pdev()), nullptr);
    return *device_;
  }
  DWORD startJob() {
    std::u16string name = u"Document";
    DOC_INFO_1W doc = {name.data(), nullptr, nullptr};
    jobId_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    EXPECT_NE(jobId_, 0u);
    return jobId_;
  }
  // Ends the spooler's job and answers what reached the printer.
  std::string received() {
    if (jobId_) EndDocPrinter(printer_);
    jobId_ = 0;
    return portData("LPT1");
  }
  EnableInstance instance;
  std::unique_ptr<EnabledDevice> device_;
  HANDLE printer_ = nullptr;
  DWORD jobId_ = 0;
};

}  // namespace xltest
