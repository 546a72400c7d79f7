// The spooler output module binding with the real module in the core's folder, and writing straight to
// the spooler with injected failures.
#include <gtest/gtest.h>

#include <pclxl/script.h>
#include <settings/model.h>
#include <winspool.h>

#include <string>
#include <vector>

#include "qvtesting/machine_fixture.h"
#include "qvtesting/printers.h"
#include "xl_fixture.h"

namespace {

// Drives output streams through a real module loaded from a driver folder and, where no module is
// used, straight into the spooler, then compares what arrived at the port. The fixture opens a
// printer on LPT1 and builds a device on its handle. A typical test installs a module, opens a
// stream with the job id from startDocument, writes, and reads the port back through endDocument.
// Closing goes in a fixed order: stream, binding, document. The module folder, the output error
// and the injected faults live outside the device, so the fixture resets them around each test.
const char kDriverFolder[] = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";
// The same folder in UTF-16 with a closing backslash. The two strings must stay in step, or the
// binding searches a folder where installBuilt put nothing.
const char16_t kCoreFolder[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\";

class SplBindingTest : public qvtest::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    QvSpoolerResetFaults();
    ASSERT_TRUE(qvtest::addTestDriver());
    std::u16string printer = u"QV Printer";
    HANDLE h = qvtest::addTestPrinter(printer, u"LPT1:");
    ASSERT_NE(h, nullptr);
    ClosePrinter(h);
    // The handle used for the jobs asks for no more than the right to print.
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    ASSERT_TRUE(OpenPrinterW(printer.data(), &printer_, &defaults));
    XlSetCoreModule(nullptr, kCoreFolder);
    device_ = std::make_unique<xltest::TestDevice>(instance_.get(), printer_);
    device()->dm.dmPaperSize = DMPAPER_A4;
    device()->iPaperSize = 6;
  }
  // The device goes before the handle it was built on. A jobId_ that is still set means the test
  // never reached endDocument, for example after a failed ASSERT, so the document is ended here.
  void TearDown() override {
    device_.reset();
    if (jobId_) EndDocPrinter(printer_);
    ClosePrinter(printer_);
    QvSpoolerResetFaults();
    XlClearOutputError();
    XlSetCoreModule(nullptr, nullptr);
    MachineTest::TearDown();
  }

  DriverDevmode* device() { return device_->settings(); }
  XlDevice* dev() { return device_->get(); }
  DWORD startDocument() {
    std::u16string name = u"Document";
    DOC_INFO_1W doc = {name.data(), nullptr, nullptr};
    jobId_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    EXPECT_NE(jobId_, 0u);
    return jobId_;
  }
  // Clearing jobId_ keeps TearDown from ending the document a second time. The port data is
  // everything received since the start of the test, not just this document.
  std::string endDocument() {
    EndDocPrinter(printer_);
    jobId_ = 0;
    return portData("LPT1");
  }
  // The model's four scripts for a one-page job.
  void runJob() {
    // A model item points to a script pointer, hence the extra dereference of the cast result.
    for (int n : {MODEL_ITEM_JOB_START_SCRIPT, MODEL_ITEM_PAGE_START_SCRIPT, MODEL_ITEM_PAGE_END_SCRIPT,
                  MODEL_ITEM_JOB_END_SCRIPT})
      XlRunScript(*static_cast<const CommandScript* const*>(CfgGetModelItem(instance_->pModel, n)), dev(), device(),
                  nullptr);
  }
  // The same job written unframed into the test sink.
  std::string unframedJob() {
    xltest::TestDevice plain(instance_.get());
    // Both devices must run the scripts with equal settings, or the two outputs could differ for
    // reasons that have nothing to do with framing.
    std::memcpy(plain.settings(), device(), DEVMODE_TOTAL_SIZE);
    plain.openToSink(FALSE);
    for (int n : {MODEL_ITEM_JOB_START_SCRIPT, MODEL_ITEM_PAGE_START_SCRIPT, MODEL_ITEM_PAGE_END_SCRIPT,
                  MODEL_ITEM_JOB_END_SCRIPT})
      XlRunScript(*static_cast<const CommandScript* const*>(CfgGetModelItem(instance_->pModel, n)), plain.get(),
                  plain.settings(), nullptr);
    // Unframed bytes may still sit in the buffer, so the sink is complete only after this flush.
    XlStreamFlush(plain.main(), FALSE);
    return xltest::g_sink;
  }

  xltest::TestInstance instance_;
  std::unique_ptr<xltest::TestDevice> device_;
  HANDLE printer_ = nullptr;
  DWORD jobId_ = 0;
};

TEST_F(SplBindingTest, AFramedJobReachesTheSpoolerAsItsUnframedBytes) {
  installBuilt("QVT418S.DLL", kDriverFolder);
  std::string expected = unframedJob();
  XlInitFramedMode(dev());
  ASSERT_TRUE(dev()->core.fFramed);
  ASSERT_TRUE(XlStreamOpen(&dev()->core.mainStream, dev(), dev()->core.fFramed, startDocument()));
  ASSERT_TRUE(XlSplIsBound(&dev()->core.binding));
  runJob();
  EXPECT_FALSE(XlOutputError());
  // Closing comes before unbinding, so that what the stream still holds can go out while the
  // module is bound.
  XlStreamClose(&dev()->core.mainStream, FALSE);
  XlSplUnbind(&dev()->core.binding, FALSE);
  EXPECT_FALSE(XlSplIsBound(&dev()->core.binding));
  std::string received = endDocument();
  EXPECT_EQ(received.size(), expected.size());
  // Compared as a bool so that a mismatch prints 64 bytes in hex and not the whole job twice.
  EXPECT_TRUE(received == expected) << xltest::hex(received.substr(0, 64));
}

// Nothing is installed in the folder here. Both streams use the device's one binding, and the
// failed first open must not let the second succeed or fall back to direct spooler writes.
TEST_F(SplBindingTest, AMissingModuleFailsEveryOpen) {
  XlInitFramedMode(dev());
  DWORD jobId = startDocument();
  EXPECT_FALSE(XlStreamOpen(&dev()->core.mainStream, dev(), TRUE, jobId));
  EXPECT_FALSE(XlStreamOpen(&dev()->core.jpegStream, dev(), TRUE, jobId));
  EXPECT_FALSE(XlSplIsBound(&dev()->core.binding));
}

TEST_F(SplBindingTest, AFolderAndNameBeyondThePathLimitFailTheBind) {
  installBuilt("QVT418S.DLL", kDriverFolder);
  // 3 + 250 + 1 = 254 characters fit in MAX_PATH (260) alone, but the 11 of the module name make
  // 265. The second folder, with 304, is too long before any name is added.
  std::u16string folder = u"C:\\" + std::u16string(250, u'x') + u"\\";
  XlSetCoreModule(nullptr, folder.c_str());
  EXPECT_FALSE(XlStreamOpen(&dev()->core.mainStream, dev(), TRUE, startDocument()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILENAME_EXCED_RANGE);
  std::u16string tooLong = u"C:\\" + std::u16string(300, u'y') + u"\\";
  XlSetCoreModule(nullptr, tooLong.c_str());
  // The document from the first attempt is still open, so its job id is used again.
  EXPECT_FALSE(XlStreamOpen(&dev()->core.mainStream, dev(), TRUE, jobId_));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(SplBindingTest, AModuleWithoutTheJobCallsCountsAsNotLoadable) {
  installBuilt("TESTMOD.DLL", kDriverFolder);
  // A separate binding lets the test name the module itself and leaves the device's binding alone.
  SplBinding binding;
  XlSplBindingInit(&binding);
  EXPECT_FALSE(XlSplBind(&binding, u"TESTMOD.DLL", printer_, startDocument()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(binding.hModule, nullptr);
  EXPECT_EQ(binding.dwState, (DWORD)SPL_STATE_READY);  // the next open tries again and fails again
}

// Unbinding must return the state to READY, or the second open would find no module to load. The
// port keeps the first document, so the second round expects both texts.
TEST_F(SplBindingTest, ASecondDocumentBindsAgain) {
  installBuilt("QVT418S.DLL", kDriverFolder);
  XlInitFramedMode(dev());
  for (int document = 0; document < 2; ++document) {
    ASSERT_TRUE(XlStreamOpen(&dev()->core.mainStream, dev(), TRUE, startDocument())) << document;
    ASSERT_TRUE(XlSplIsBound(&dev()->core.binding));
    XlStreamWriteLang(&dev()->core.mainStream, XL_LANG_PJL, "doc\n", 4);
    XlStreamClose(&dev()->core.mainStream, FALSE);
    XlSplUnbind(&dev()->core.binding, FALSE);
    EXPECT_EQ(dev()->core.binding.dwState, (DWORD)SPL_STATE_READY);
    // Nothing is left pointing at the freed module.
    EXPECT_EQ(dev()->core.mainStream.binding.hModule, nullptr);
    EXPECT_EQ(endDocument(), document == 0 ? "doc\n" : "doc\ndoc\n");
  }
}

// The module's function types have no context argument, so the log and the real functions are
// globals. Each recorder logs and then forwards, so the module still does its work.
std::vector<std::string> g_calls;
PFN_DRV_SPL_ABORT g_abort;
PFN_DRV_SPL_CLOSE g_close;
PFN_DRV_SPL_END_DOC g_endDoc;
BOOL WINAPI recordAbort(HANDLE h) { g_calls.push_back("abort"); return g_abort(h); }
void WINAPI recordClose(HANDLE h) { g_calls.push_back("close"); g_close(h); }
BOOL WINAPI recordEndDoc(HANDLE h) { g_calls.push_back("enddoc"); return g_endDoc(h); }

TEST_F(SplBindingTest, AbortCallsAbortThenClose) {
  installBuilt("QVT418S.DLL", kDriverFolder);
  for (BOOL abort : {TRUE, FALSE}) {
    ASSERT_TRUE(XlStreamOpen(&dev()->core.mainStream, dev(), TRUE, startDocument()));
    SplBinding& b = dev()->core.binding;
    // Read again in each round because each open binds anew. If a recorder were still in the
    // binding, it would be saved as the real function and call itself without end.
    g_abort = b.pfnAbort;
    g_close = b.pfnClose;
    g_endDoc = b.pfnEndDoc;
    b.pfnAbort = recordAbort;
    b.pfnClose = recordClose;
    b.pfnEndDoc = recordEndDoc;
    g_calls.clear();
    XlStreamClose(&dev()->core.mainStream, abort);
    XlSplUnbind(&b, abort);
    EXPECT_EQ(g_calls, abort ? (std::vector<std::string>{"abort", "close"})
                             : (std::vector<std::string>{"enddoc", "close"}));
    endDocument();
  }
}

// Without a module the stream writes to the spooler; writes that make no progress end in the error.
TEST_F(SplBindingTest, WritesWithoutProgressEndWithTheErrorFlag) {
  struct Case {
    const char* name;
    std::function<void()> inject;
    bool fails;
  } cases[] = {
      {"FALSE with last error 0", [] { for (UINT n = 1; n <= 8; ++n) QvSpoolerFailCall("WritePrinter", n, 0); }, true},
      {"zero bytes written", [] { for (UINT n = 1; n <= 8; ++n) QvSpoolerShortWrite(n, 0); }, true},
      {"one stall then progress", [] { QvSpoolerShortWrite(1, 0); }, false},
      {"short writes", [] { for (UINT n = 1; n <= 3; ++n) QvSpoolerShortWrite(n, 2); }, false},
      {"a failure with an error", [] { QvSpoolerFailCall("WritePrinter", 1, ERROR_DISK_FULL); }, true},
  };
  for (const Case& c : cases) {
    QvSpoolerResetFaults();
    dev()->core.binding.dwState = SPL_STATE_NONE;  // the model names no module
    ASSERT_TRUE(XlStreamOpen(&dev()->core.mainStream, dev(), FALSE, startDocument()));
    XlStreamWrite(&dev()->core.mainStream, "0123456789", 10);
    // The ten bytes are still in the buffer, so the first WritePrinter call the faults can hit is
    // made by the flush. With short writes of 2, the calls deliver 2 + 2 + 2 + 4 = 10 bytes. One
    // call without progress is tolerated, eight in a row are not.
    c.inject();
    BOOL ok = XlStreamFlush(&dev()->core.mainStream, FALSE);
    EXPECT_EQ(ok, !c.fails) << c.name;
    EXPECT_EQ(XlOutputError(), c.fails) << c.name;
    XlStreamClose(&dev()->core.mainStream, TRUE);
    QvSpoolerResetFaults();
    std::string received = endDocument();
    if (!c.fails) {
      // The port data grows over the rounds, so only its last ten bytes belong to this case.
      EXPECT_EQ(received.substr(received.size() - 10), "0123456789") << c.name;
    }
    // The error outlives the stream and must not leak into the next round.
    XlClearOutputError();
  }
}

}  // namespace
