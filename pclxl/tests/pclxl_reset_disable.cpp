// Resetting a device in the middle of a document, the checks of every entry, and disabling.
#include "xl_device_fixture.h"

namespace {

using xltest::EnabledDevice;

// Checks how a document survives the replacement of its device, which devices the entries turn
// away, and how live devices are counted. Devices are made from one shared instance and one
// devmode and are disabled when their wrapper goes out of scope. A reset takes the old and the new
// device in that order, and the tests compare the fields of both afterwards.
class ResetDisable : public xltest::DeviceTest {
 protected:
  xltest::EnableInstance instance;
  // Initialized from the instance, so it has to be declared after it.
  std::vector<BYTE> dm = instance.devmode();
};

TEST_F(ResetDisable, ResetMidDocumentMovesTheDocumentToTheNewDevice) {
  EnabledDevice old(instance.get(), dm.data());
  ASSERT_NE(old.pdev(), nullptr);
  ASSERT_TRUE(xltest::startDocToSink(old, u"Report"));
  ASSERT_TRUE(XlStartPage(old.surface()));
  // A total that no default is likely to match; it has to turn up in the new device's core and in
  // its settings.
  DWORD total = 9;
  ASSERT_EQ(XlEscape(old.surface(), 15201, 4, &total, 0, nullptr), 1u);
  ASSERT_TRUE(XlSendPage(old.surface()));
  // These four bytes stay in the buffer of the old stream, unsent, so the reset has to carry them
  // over.
  ASSERT_TRUE(XlStreamWrite(&old->core.mainStream, "held", 4));
  DWORD heldBefore = old->core.mainStream.cbHeld;
  XlSetIntSetting(old.get(), SET_JOB_FINISH_TYPE, PDEV_MODE_REPLAY);
  old->core.cBandDivisor = 3;
  // Gives the snapshot stack an entry, so that its depth has something to show after the reset.
  ASSERT_TRUE(XlSnapshotPush(old.get(), old.settings()));
  INT snapshots = old->core.cSnapshotStack;

  EnabledDevice next(instance.get(), dm.data());
  ASSERT_NE(next.pdev(), nullptr);
  ASSERT_TRUE(XlResetPDEV(old.pdev(), next.pdev()));
  EXPECT_EQ(next->core.mainStream.cbHeld, heldBefore);
  // The held bytes keep their order, so the four written last are the last four before heldBefore.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(next->core.mainStream.pBuffer) + heldBefore - 4, 4), "held");
  // The bytes are moved, not copied; left in both streams they could be sent twice.
  EXPECT_EQ(old->core.mainStream.cbHeld, 0u);
  EXPECT_EQ(next->core.iTotalJobPages, 9);
  EXPECT_EQ(XlCfgIntSetting(instance.get(), next.settings(), SET_TOTAL_JOB_PAGES), 9);
  // One page has been sent, so the job continues at page 2.
  EXPECT_EQ(XlCfgIntSetting(instance.get(), next.settings(), SET_JOB_PAGE_NUMBER), 2);
  EXPECT_EQ(XlCfgIntSetting(instance.get(), next.settings(), SET_REPEAT_NUMBER), 1);
  EXPECT_EQ(XlCfgIntSetting(instance.get(), next.settings(), SET_JOB_FINISH_TYPE), PDEV_MODE_REPLAY);
  EXPECT_EQ(next->core.cBandDivisor, 3);
  EXPECT_EQ(next->core.cSnapshotStack, snapshots);
  EXPECT_STREQ(next->szDocumentName, "Report");
  EXPECT_EQ(next->cPagesStarted, 1);
  EXPECT_TRUE(next->core.fDocumentStarted);
  // Exactly one device owns the document after the reset, which keeps the old one from ending it
  // when it is disabled.
  EXPECT_FALSE(old->core.fDocumentStarted);
  // The table is 256 entries of 4 bytes, 1024 in all.
  EXPECT_EQ(std::memcmp(next->core.encoder.adwCrcTable, old->core.encoder.adwCrcTable, 1024), 0);
  // Disabled before the document ends, so the new device has to finish it without anything the old
  // one owned.
  old.disable();
  EXPECT_TRUE(XlEndDoc(next.surface(), 0));
  // The sink was attached to the old device, so finding the bytes there shows that the destination
  // moved along with the buffer.
  EXPECT_NE(xltest::g_sink.find("held"), std::string::npos) << "the new device writes the old one's output";
}

TEST_F(ResetDisable, ResetOutsideADocumentTakesOnlyTheJobModeAndTheCrcTable) {
  EnabledDevice old(instance.get(), dm.data());
  EnabledDevice next(instance.get(), dm.data());
  ASSERT_NE(next.pdev(), nullptr);
  XlSetIntSetting(old.get(), SET_JOB_FINISH_TYPE, PDEV_MODE_JOURNAL);
  old->core.cBandDivisor = 4;
  next->dwMode = PDEV_MODE_REPLAY;  // modes matter only for a started document
  ASSERT_TRUE(XlResetPDEV(old.pdev(), next.pdev()));
  EXPECT_EQ(XlCfgIntSetting(instance.get(), next.settings(), SET_JOB_FINISH_TYPE), PDEV_MODE_JOURNAL);
  // The divisor of 4 stays behind: without a started document it is not taken over, unlike the 3
  // in the test above.
  EXPECT_EQ(next->core.cBandDivisor, 0);
}

TEST_F(ResetDisable, DifferentModesAndAbortedDevicesAreRefused) {
  struct Case {
    const char* name;
    DWORD newMode;
    bool abortOld, abortNew;
    // Only the mode mismatch sets an error. An aborted device is refused with the last error left
    // at the 0 set before the call.
    DWORD error;
  } cases[] = {
      {"other mode", PDEV_MODE_JOURNAL, false, false, ERROR_INVALID_PARAMETER},
      {"old aborted", PDEV_MODE_DIRECT, true, false, 0},
      {"new aborted", PDEV_MODE_DIRECT, false, true, 0},
  };
  for (const Case& c : cases) {
    EnabledDevice old(instance.get(), dm.data());
    ASSERT_TRUE(xltest::startDocToSink(old));
    EnabledDevice next(instance.get(), dm.data());
    next->dwMode = c.newMode;
    if (c.abortOld) {
      EXPECT_EQ(XlEscape(old.surface(), 15003, 0, nullptr, 0, nullptr), 1u);
    }
    if (c.abortNew) {
      EXPECT_EQ(XlEscape(next.surface(), 15003, 0, nullptr, 0, nullptr), 1u);
    }
    SetLastError(0);
    EXPECT_FALSE(XlResetPDEV(old.pdev(), next.pdev())) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    // A refused reset must not have moved anything yet, or the document would be lost between the
    // two devices.
    EXPECT_TRUE(old->core.fDocumentStarted) << c.name << ": the old device keeps its document";
    XlEndDoc(old.surface(), ED_ABORTDOC);
  }
}

TEST_F(ResetDisable, EveryEntryChecksBothSignatures) {
  EnabledDevice good(instance.get(), dm.data());
  ASSERT_NE(good.pdev(), nullptr);
  // A zeroed block fails on both signature words, while the other bad device below fails on the
  // second word alone.
  std::vector<BYTE> junk(XlDeviceBlockSize(instance.get()), 0);
  EnabledDevice broken(instance.get(), dm.data());
  broken->dwSignature2 = 0;  // only the second word is wrong
  for (void* bad : {static_cast<void*>(junk.data() + 4), broken.pdev()}) {
    SURFOBJ so = {};
    so.dhpdev = static_cast<DHPDEV>(bad);
    POINTL pt = {};
    struct Entry {
      const char* name;
      // Entries that take a device get the bad pointer directly, and those that take a surface
      // find it in the surface's device handle. The good device fills the other side of a reset,
      // so each side is checked by itself.
      ULONG_PTR (*call)(void* bad, void* good, SURFOBJ* pso, POINTL* pt);
      ULONG_PTR result;
      // DisableSurface and CompletePDEV ignore a bad device without setting an error, hence the 0
      // in their rows.
      DWORD error;
    } entries[] = {
        {"ResetPDEV old", [](void* b, void* g, SURFOBJ*, POINTL*) -> ULONG_PTR { return XlResetPDEV(b, g); }, 0,
         ERROR_INVALID_PARAMETER},
        {"ResetPDEV new", [](void* b, void* g, SURFOBJ*, POINTL*) -> ULONG_PTR { return XlResetPDEV(g, b); }, 0,
         ERROR_INVALID_PARAMETER},
        {"EnableSurface",
         [](void* b, void*, SURFOBJ*, POINTL*) -> ULONG_PTR { return (ULONG_PTR)XlEnableSurface(b); }, 0,
         ERROR_INVALID_PARAMETER},
        {"DisablePDEV",
         [](void* b, void*, SURFOBJ*, POINTL*) -> ULONG_PTR {
           // The entry returns nothing, so success or refusal shows only in the last error; the 0
           // fills the result column.
           XlDisablePDEV(b);
           return 0;
         },
         0, ERROR_INVALID_PARAMETER},
        {"DisableSurface",
         [](void* b, void*, SURFOBJ*, POINTL*) -> ULONG_PTR {
           XlDisableSurface(b);
           return 0;
         },
         0, 0},
        {"CompletePDEV",
         [](void* b, void*, SURFOBJ*, POINTL*) -> ULONG_PTR {
           XlCompletePDEV(b, nullptr);
           return 0;
         },
         0, 0},
        {"StartDoc",
         [](void*, void*, SURFOBJ* s, POINTL*) -> ULONG_PTR { return XlStartDoc(s, const_cast<LPWSTR>(u"x"), 1); },
         0, ERROR_INVALID_PARAMETER},
        {"StartPage", [](void*, void*, SURFOBJ* s, POINTL*) -> ULONG_PTR { return XlStartPage(s); }, 0,
         ERROR_INVALID_PARAMETER},
        {"SendPage", [](void*, void*, SURFOBJ* s, POINTL*) -> ULONG_PTR { return XlSendPage(s); }, 0,
         ERROR_INVALID_PARAMETER},
        {"EndDoc", [](void*, void*, SURFOBJ* s, POINTL*) -> ULONG_PTR { return XlEndDoc(s, 0); }, 0,
         ERROR_INVALID_PARAMETER},
        {"StartBanding", [](void*, void*, SURFOBJ* s, POINTL* p) -> ULONG_PTR { return XlStartBanding(s, p); }, 0,
         ERROR_INVALID_PARAMETER},
        {"NextBand", [](void*, void*, SURFOBJ* s, POINTL* p) -> ULONG_PTR { return XlNextBand(s, p); }, 0,
         ERROR_INVALID_PARAMETER},
        {"Escape",
         [](void*, void*, SURFOBJ* s, POINTL*) -> ULONG_PTR { return XlEscape(s, 15002, 0, nullptr, 0, nullptr); },
         0, ERROR_INVALID_PARAMETER},
    };
    for (const Entry& e : entries) {
      SetLastError(0);
      EXPECT_EQ(e.call(bad, good.pdev(), &so, &pt), e.result) << e.name;
      EXPECT_EQ(GetLastError(), e.error) << e.name;
    }
  }
  // The two are the good and the broken device; the zeroed block was never enabled and does not
  // count.
  EXPECT_EQ(XlLiveDeviceCount(), 2) << "no bad call disabled a device";
  // Repaired so that the wrapper can disable this device at the end of the test.
  broken->dwSignature2 = PDEV_SIGNATURE;
  EXPECT_EQ(XlEscape(nullptr, 15002, 0, nullptr, 0, nullptr), 0u);
}

TEST_F(ResetDisable, OnlyTheLastDisableLeavesNoLiveDevice) {
  // Held by pointer so that each device can be disabled at a chosen moment and the count followed
  // from 2 to 1 to 0.
  auto first = std::make_unique<EnabledDevice>(instance.get(), dm.data());
  auto second = std::make_unique<EnabledDevice>(instance.get(), dm.data());
  EXPECT_EQ(XlLiveDeviceCount(), 2);
  first.reset();
  EXPECT_EQ(XlLiveDeviceCount(), 1);
  second.reset();
  EXPECT_EQ(XlLiveDeviceCount(), 0);
}

}  // namespace
