// Documents through the spooler output module: the scripts of a job in order on each class, document
// names, overlay macro modes, a repeated page start, a document without pages and a failed write.
#include "xl_job_fixture.h"

namespace {

class Document : public xltest::JobTest {};

// The module's page calls, counted on their way to it.
std::string g_pageCalls;
// These hold the module's own functions, saved by countPageCalls before it puts wrappers in their
// place. They are globals because a lambda converts to a plain function pointer only when it
// captures nothing.
PFN_DRV_SPL_START_PAGE g_startPage;
PFN_DRV_SPL_END_PAGE g_endPage;
// Call this after XlStartDoc has bound the module, since it saves whatever pointers the binding
// holds at that moment. Call it once per binding: a second call would save the wrappers as the
// originals, and they would then call themselves without end.
void countPageCalls(SplBinding* pBinding) {
  g_pageCalls.clear();
  g_startPage = pBinding->pfnStartPage;
  g_endPage = pBinding->pfnEndPage;
  // The comma operator records the call first and then returns the module's own result, so the
  // code under test sees the same outcome as without the wrapper.
  pBinding->pfnStartPage = [](HANDLE h) -> BOOL { return g_pageCalls += "start ", g_startPage(h); };
  pBinding->pfnEndPage = [](HANDLE h) -> BOOL { return g_pageCalls += "end ", g_endPage(h); };
}

TEST_F(Document, AOnePageJobRunsTheScriptsInOrderOnEachClass) {
  for (INT mode : {0, 1}) {
    xltest::EnabledDevice& device = enable(mode);
    SURFOBJ* pso = device.surface();
    ASSERT_TRUE(XlStartDoc(pso, const_cast<LPWSTR>(u"Doc"), startJob()));
    ASSERT_TRUE(XlSplIsBound(&device->core.binding)) << "both models name the spooler module";
    countPageCalls(&device->core.binding);
    ASSERT_TRUE(XlStartPage(pso));
    EXPECT_EQ(device->cPagesStarted, 1);
    ASSERT_TRUE(XlSendPage(pso));
    ASSERT_TRUE(XlEndDoc(pso, 0));
    EXPECT_EQ(markers(received()), "JS PS PE JE ") << "mode " << mode;
    EXPECT_EQ(g_pageCalls, "start end ") << "mode " << mode;
    // The counter names the next page: it stands at 2 after one page, and the job page setting
    // must agree with it.
    EXPECT_EQ(device->core.iPhysicalPageNumber, 2);
    EXPECT_EQ(XlCfgIntSetting(instance.get(), device.settings(), SET_JOB_PAGE_NUMBER), 2);
    // The device goes before its port file is deleted, so that nothing of this job is left for the
    // next mode.
    device_.reset();
    std::remove((machine() + "/ports/LPT1").c_str());
  }
}

TEST_F(Document, TheDocumentNameIsCutAndItsControlCharactersMasked) {
  // A tab survives while a carriage return becomes '*', 200 characters are cut to 158, and an
  // empty name stays empty.
  struct Case {
    std::u16string name;
    std::string stored;
  } cases[] = {
      {u"Plain", "Plain"},
      {u"Tab\tand\rreturn", "Tab\tand*return"},
      {std::u16string(200, u'n'), std::string(158, 'n')},
      {u"", ""},
  };
  xltest::EnabledDevice& device = enable(0);
  for (const Case& c : cases) {
    // The device is shared by the cases, so the binding state is put back by hand before another
    // document starts.
    device->core.binding.dwState = SPL_STATE_NONE;
    ASSERT_TRUE(XlStartDoc(device.surface(), const_cast<LPWSTR>(c.name.c_str()), 1));
    EXPECT_EQ(std::string(device->szDocumentName), c.stored);
    // Aborting closes the document without any page. The result is ignored because the stored name
    // was already checked.
    XlEndDoc(device.surface(), ED_ABORTDOC);
  }
}

TEST_F(Document, StartPageTwiceWritesOnePageHeader) {
  xltest::EnabledDevice& device = enable(1);
  SURFOBJ* pso = device.surface();
  ASSERT_TRUE(XlStartDoc(pso, const_cast<LPWSTR>(u"Doc"), startJob()));
  ASSERT_TRUE(XlStartPage(pso));
  // The repeated start comes before XlSendPage. It must succeed, yet neither count the page again
  // nor write a second PS.
  ASSERT_TRUE(XlStartPage(pso));
  EXPECT_EQ(device->cPagesStarted, 1);
  ASSERT_TRUE(XlSendPage(pso));
  ASSERT_TRUE(XlEndDoc(pso, 0));
  EXPECT_EQ(markers(received()), "JS PS PE JE ");
}

TEST_F(Document, EndDocWithoutPagesRunsNoJobEndScript) {
  xltest::EnabledDevice& device = enable(1);
  ASSERT_TRUE(XlStartDoc(device.surface(), const_cast<LPWSTR>(u"Doc"), startJob()));
  ASSERT_TRUE(XlEndDoc(device.surface(), 0));
  // Not even JS is there, so XlStartDoc alone delivers no script.
  EXPECT_EQ(markers(received()), "");
}

TEST_F(Document, MacroModesDecideWhatReachesThePrinter) {
  // Two pages are sent in each case. A pageSetups of 2 therefore means one set-up per page, and 1
  // means that only the first page's got through.
  struct Case {
    INT mode;
    const char* markers;
    int pageSetups;
  } cases[] = {
      {0, "JS PS PE PS PE JE ", 2},
      {255, "JS PS PE PS PE JE ", 2},
      {3, "JS PS PE PS PE JE ", 0},  // the scripts still run; only the page set-up is left out
      {1, "JS PS PE ", 1},           // after the first page nothing more is delivered
  };
  // SetPageOrigin to the printable offsets (100, 100) of A4 at 600 dpi.
  const std::string origin("\xD3\x64\x00\x64\x00\xF8\x2A\x75", 8);
  for (const Case& c : cases) {
    xltest::EnabledDevice& device = enable(1, c.mode);
    SURFOBJ* pso = device.surface();
    ASSERT_TRUE(XlStartDoc(pso, const_cast<LPWSTR>(u"Doc"), startJob()));
    for (int page = 0; page < 2; ++page) {
      ASSERT_TRUE(XlStartPage(pso));
      ASSERT_TRUE(XlSendPage(pso));
    }
    // Two pages leave the counter at 3, even in mode 1, where the second page is not delivered.
    EXPECT_EQ(device->core.iPhysicalPageNumber, 3) << "counters advance in every mode";
    ASSERT_TRUE(XlEndDoc(pso, 0));
    std::string bytes = received();
    EXPECT_EQ(markers(bytes), c.markers) << "mode " << c.mode;
    int setups = 0;
    // The search resumes one byte after each match and ends when find returns npos.
    for (size_t i = bytes.find(origin); i != std::string::npos; i = bytes.find(origin, i + 1)) ++setups;
    EXPECT_EQ(setups, c.pageSetups) << "mode " << c.mode;
    device_.reset();
    std::remove((machine() + "/ports/LPT1").c_str());
  }
}

TEST_F(Document, EndDocAfterAFailedWriteAbandonsTheJob) {
  xltest::EnabledDevice& device = enable(1);
  SURFOBJ* pso = device.surface();
  ASSERT_TRUE(XlStartDoc(pso, const_cast<LPWSTR>(u"Doc"), startJob()));
  // The page is started while writes still work, so the failure first shows in XlSendPage.
  ASSERT_TRUE(XlStartPage(pso));
  // The module refuses the page's data.
  device->core.mainStream.binding.pfnWritePrinter = [](HANDLE, LPVOID, DWORD, LPDWORD pcb) -> BOOL {
    *pcb = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  };
  EXPECT_FALSE(XlSendPage(pso));
  // The flag outlasts the failed call: it is what a later page start and the end of the document
  // run into.
  EXPECT_TRUE(device->core.fOutputAbort);
  EXPECT_FALSE(XlStartPage(pso)) << "later pages fail";
  EXPECT_FALSE(XlEndDoc(pso, 0));
  // XlEndDoc reports the failure but must still release the module.
  EXPECT_FALSE(XlSplIsBound(&device->core.binding));
  EXPECT_EQ(markers(received()), "") << "the aborted job is discarded, not printed";
}

}  // namespace
