// The extension DLL named by string 1000: none for the placeholder, else loaded from the module's
// folder, handed the spooler's table by SPLStartDoc, and given its handle at every later call.
#include <spool/extension.h>

#include "fixtures/extension_log.h"
#include "spool_fixture.h"

using namespace spooltest;

namespace {

// Two fixtures load different module files: Placeholder takes the default one, whose string 1000
// names no extension, and Extension takes one that loads QVSPLEXT.DLL. That test DLL keeps the
// table, the calls and the bytes it was given, and the tests read them back through its own
// exports while it is loaded. Handles are printed here as lowercase hex without a prefix, to match
// the text of the extension's log.
std::string hex(const void* p) {
  char text[16];
  wsprintfA(text, "%lx", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(p)));
  return text;
}

class Placeholder : public SpoolModuleTest {};

TEST_F(Placeholder, LoadsNoOtherModuleAndWritesToTheSpooler) {
  // A module under the placeholder's name lies beside the module: it must not be loaded.
  installBuilt("QVSPLEXT.DLL", kDriverFolder);
  // The file is a real, loadable DLL under the placeholder's name; with no such file, an attempted
  // load would just fail and the handle checks below would pass anyway.
  std::u16string from = qvtest::wide(std::string(kDriverFolder) + "\\QVSPLEXT.DLL");
  std::u16string to = qvtest::wide(std::string(kDriverFolder) + "\\XXXXXXXX.XXX");
  ASSERT_TRUE(MoveFileW(from.c_str(), to.c_str()));
  ASSERT_NE(startJob(), nullptr);
  EXPECT_TRUE(write(data("via the spooler")));
  EXPECT_EQ(GetModuleHandleW(u"XXXXXXXX.XXX"), nullptr);
  EXPECT_EQ(GetModuleHandleW(u"QVSPLEXT.DLL"), nullptr);
  EXPECT_EQ(finishJob(), "via the spooler");
}

class Extension : public SpoolModuleTest {
 protected:
  const char* moduleFile() const override { return "QVT418SX.DLL"; }
  // The base class has already loaded the module when the DLL is copied in; that is early enough
  // because DrvSplStartDoc binds the extension, so no job may start before this.
  void SetUp() override {
    SpoolModuleTest::SetUp();
    installBuilt("QVSPLEXT.DLL", kDriverFolder);
  }
  // GetModuleHandleW neither loads the DLL nor adds a reference, so this gives null until a job
  // has loaded the extension and doesn't disturb the unload test.
  template <class T>
  T extensionEntry(const char* name) {
    HMODULE extension = GetModuleHandleW(u"QVSPLEXT.DLL");
    return extension ? reinterpret_cast<T>(GetProcAddress(extension, name)) : nullptr;
  }
};

TEST_F(Extension, StartDocHandsItTheSpoolerTable) {
  ASSERT_NE(startJob(), nullptr);
  auto table = extensionEntry<PFN_QvSplExtTable>("QvSplExtTable");
  ASSERT_NE(table, nullptr) << "the extension was not loaded";
  const SplPrinterApiTable* api = table();
  EXPECT_EQ(api->cbSize, 112);
  EXPECT_EQ(api->wReserved, 0);
  const void* expected[SPL_PRINTER_API_COUNT] = {
      (void*)&AbortPrinter,    (void*)&AddFormW,         (void*)&AddJobW,           (void*)&ClosePrinter,
      (void*)&DeleteFormW,     (void*)&DeletePrinter,    (void*)&DeletePrinterDataW, (void*)&EndDocPrinter,
      (void*)&EndPagePrinter,  (void*)&EnumFormsW,       (void*)&EnumJobsW,         (void*)&EnumPrinterDataW,
      (void*)&GetFormW,        (void*)&GetJobW,          (void*)&GetPrinterW,       (void*)&GetPrinterDataW,
      (void*)&GetPrinterDriverW, (void*)&ReadPrinter,    (void*)&ResetPrinterW,     (void*)&ScheduleJob,
      (void*)&SetFormW,        (void*)&SetJobW,          (void*)&SetPrinterDataW,   (void*)&StartDocPrinterW,
      (void*)&StartPagePrinter, (void*)&WaitForPrinterChange, (void*)&WritePrinter,
  };
  // The slots start after the two WORD fields, at byte 4; with 4-byte pointers, 27 slots end at 4
  // + 27 * 4 = 112, the table's cbSize.
  const void* const* slots = reinterpret_cast<const void* const*>(reinterpret_cast<const BYTE*>(api) + 4);
  for (int i = 0; i < SPL_PRINTER_API_COUNT; ++i) EXPECT_EQ(slots[i], expected[i]) << "slot " << i;
}

TEST_F(Extension, ItsHandleReachesEveryLaterCall) {
  ASSERT_NE(startJob(), nullptr);
  EXPECT_TRUE(startPage(job_));
  EXPECT_TRUE(write(data("one") + data("two", SPLCMD_DATA_DIRECT)));
  EXPECT_TRUE(endPage(job_));
  EXPECT_TRUE(endDoc(job_));
  EXPECT_TRUE(abort(job_));
  // The log is read before finishJob, which calls DrvSplEndDoc again and would add a second EndDoc
  // line.
  auto log = extensionEntry<PFN_QvSplExtLog>("QvSplExtLog");
  auto received = extensionEntry<PFN_QvSplExtData>("QvSplExtData");
  ASSERT_TRUE(log && received);
  std::string h = hex(SPL_TEST_EXTENSION_HANDLE);
  // StartDoc alone logs the printer handle; later lines carry the handle it returned. Each data
  // record arrives as one write of its 3 payload bytes, without the 12-byte header.
  EXPECT_EQ(std::string(log()), "StartDoc " + hex(printer_) + " " + std::to_string(jobId_) + "\nStartPage " + h +
                                    "\nWrite " + h + " 3\nWrite " + h + " 3\nEndPage " + h + "\nEndDoc " + h +
                                    "\nAbort " + h + "\n");
  DWORD n = 0;
  const BYTE* bytes = received(&n);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), n), "onetwo");
  EXPECT_EQ(finishJob(), "");  // nothing went to the spooler
}

TEST_F(Extension, IsBoundAgainAtEveryStartDocAndFreedWithTheModule) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(startJob(), nullptr);
    EXPECT_TRUE(write(data("page")));
    finishJob();
  }
  EXPECT_NE(GetModuleHandleW(u"QVSPLEXT.DLL"), nullptr);
  // One FreeLibrary must unload the extension too: a reference left over from any of the three
  // bindings would keep it in the process.
  ASSERT_TRUE(FreeLibrary(module_));
  // Cleared so that TearDown doesn't free the module twice; finishJob has already cleared job_, so
  // TearDown won't call into the unloaded code either.
  module_ = nullptr;
  EXPECT_EQ(GetModuleHandleW(u"QVSPLEXT.DLL"), nullptr);
}

TEST_F(Extension, APassThroughJobGoesToItToo) {
  ASSERT_NE(startJob(), nullptr);
  DWORD written = 0;
  // Five bytes can't hold a 12-byte header, so the job becomes pass-through and the buffer goes
  // whole to the extension's writer, which also supplies the written count.
  EXPECT_TRUE(write("plain", &written));
  EXPECT_EQ(written, 5u);
  auto received = extensionEntry<PFN_QvSplExtData>("QvSplExtData");
  ASSERT_NE(received, nullptr);
  DWORD n = 0;
  const BYTE* bytes = received(&n);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), n), "plain");
}

}  // namespace
