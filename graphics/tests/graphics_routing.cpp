// Device enabling through the frame with a stand-in core and recorder: the route each DEVMODE takes, the
// reference count and the self-disable, the current PDEV, the frame's escapes and the reset's carry-over.
#include "gfx_test_support.h"

#include <settings/accessors.h>

namespace {

using gfxtest::GfxTest;

// The marker counts only when both values stand in dmDisplayFlags and dmDisplayFrequency and
// dmFields has 0x200000 or 0x400000. A frequency of 60, or the field bit 0x100000 instead, leaves
// the DEVMODE unmarked.
const DWORD kMarkerFlags = 0x20585156;
const DWORD kMarkerFrequency = 0x4C505344;

// Each test starts with the driver enabled once and no device open. A test that disables its last
// device also disables the driver, and the next enable() has to bring it up again by itself.
class RoutingTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    installFakeCore();
    install(gfxtest::fixture("FAKEJF.DLL"), "TESTJF.DLL");
    printer_ = addModelPrinter(0, u"Office");
    ASSERT_NE(printer_, nullptr);
    DRVENABLEDATA data = {};
    ASSERT_TRUE(DrvEnableDriver(0x30100, sizeof(data), &data));
    // Setting up may already have left counts in the log, so the tests count from a fresh one.
    log_ = FakeModuleLog{};
  }
  // Without this call the printer's devices go to the core whatever their DEVMODE; after it, only
  // a marked DEVMODE does. The tests call it while no device is open, so the next enable() loads
  // an instance that sees the new table.
  void useRecorder() {
    models_.nameRecorder(u"TESTJF.DLL");
    QvGfxUseModelTable(models_.table());
  }
  // The caller owns the returned PDEV and must pass it to DrvDisablePDEV, or its reference keeps
  // the driver enabled. The GDIINFO and DEVINFO filled on the way are dropped. printer_ goes in as
  // the last argument, and it is what the model is found by.
  GfxPdev* enable(DEVMODEW* pdm) {
    GDIINFO gdi = {};
    DEVINFO devinfo = {};
    std::u16string name = u"Office";
    return reinterpret_cast<GfxPdev*>(DrvEnablePDEV(pdm, nullptr, 0, nullptr, sizeof(gdi), reinterpret_cast<ULONG*>(&gdi),
                                                    sizeof(devinfo), &devinfo, nullptr, name.data(), printer_));
  }
  // iOffsetSS counts bytes from the start of the settings, so the pointer becomes a BYTE pointer
  // before the offset is added.
  static INT jobFinishType(GfxPdev* pdev) {
    BYTE* settings = reinterpret_cast<BYTE*>(pdev->pSettings);
    return reinterpret_cast<DevmodeModelBlock*>(settings + pdev->pSettings->iOffsetSS)->iJobFinishType;
  }

  HANDLE printer_ = nullptr;
  gfxtest::TestModels models_;
};

// Starts from the model's own DEVMODE and overwrites just the fields the route depends on. A size
// of 200 still covers dmDisplayFlags and dmDisplayFrequency, which end at byte 188, so the short
// case is refused for its declared size and not because the marker lies outside it.
std::vector<BYTE> devmodeWith(DWORD fields, DWORD flags, DWORD frequency, WORD size = sizeof(DEVMODEW)) {
  std::vector<BYTE> bytes = gfxtest::modelDevmode(0);
  auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
  dm->dmFields = fields;
  dm->dmDisplayFlags = flags;
  dm->dmDisplayFrequency = frequency;
  // Only the declared sizes shrink. The buffer keeps its full length, so code that read too far
  // would find a valid marker and take the wrong route instead of crashing.
  if (size < sizeof(DEVMODEW)) dm->dmSize = size, dm->dmDriverExtra = 0;
  return bytes;
}

// Runs the same DEVMODEs against a model without a recorder and then one with it, because the
// marker may change the outcome only on the second.
TEST_F(RoutingTest, DevmodesTakeTheirRoute) {
  struct Devmode {
    const char* name;
    bool given;
    std::vector<BYTE> bytes;
    bool marker;
  } devmodes[] = {
      {"no DEVMODE", false, {}, false},
      {"plain", true, devmodeWith(0, 0, 0), false},
      {"full marker", true, devmodeWith(0x200000, kMarkerFlags, kMarkerFrequency), true},
      {"other marker field", true, devmodeWith(0x400000, kMarkerFlags, kMarkerFrequency), true},
      {"dmDisplayFlags only", true, devmodeWith(0x200000, kMarkerFlags, 60), false},
      {"marker without the field bits", true, devmodeWith(0x100000, kMarkerFlags, kMarkerFrequency), false},
      {"short", true, devmodeWith(0x200000, kMarkerFlags, kMarkerFrequency, 200), false},
  };
  for (bool recorder : {false, true}) {
    if (recorder) useRecorder();
    for (Devmode& d : devmodes) {
      SCOPED_TRACE(testing::Message() << (recorder ? "recorder model, " : "plain model, ") << d.name);
      log_ = FakeModuleLog{};
      GfxPdev* pdev = enable(d.given ? reinterpret_cast<DEVMODEW*>(d.bytes.data()) : nullptr);
      ASSERT_NE(pdev, nullptr);
      // The recorder gets a device only if the model names one and the DEVMODE is unmarked. With
      // the recorder and the "plain" DEVMODE this is false, so the log must show coreEnable 0,
      // recorderEnable 1 and dwMode 1.
      bool toCore = !recorder || d.marker;
      EXPECT_EQ(log_.coreEnable, toCore ? 1 : 0);
      EXPECT_EQ(log_.recorderEnable, toCore ? 0 : 1);
      EXPECT_EQ(pdev->dwMode, !recorder ? 0u : d.marker ? 2u : 1u);
      // The finish type turns to 2 only for a marked DEVMODE on a recorder model. The same bytes
      // on the plain model leave it at 0, so the marker alone must not alter the settings.
      EXPECT_EQ(jobFinishType(pdev), recorder && d.marker ? 2 : 0);
      EXPECT_EQ(pdev->pInstance->cRef, 1);
      if (toCore) {
        EXPECT_EQ(pdev->pDispatch, pdev->pInstance->pCoreTable);
      }
      EXPECT_FALSE(pdev->fSettingsChanged);
      DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
      // The sum shows that exactly one module was told to disable the device, whichever route it
      // took.
      EXPECT_EQ(log_.coreDisable + log_.recorderDisable, 1);
      EXPECT_FALSE(GfxDriverEnabled);  // the last device disabled the driver
    }
  }
}

TEST_F(RoutingTest, LastDeviceUnloadsEverythingAndANewEnableWorks) {
  useRecorder();
  GfxPdev* a = enable(nullptr);
  // Both devices are on the same printer, so they must share one instance, and its count goes to 2
  // instead of a second instance being loaded.
  GfxPdev* b = enable(nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->pInstance, b->pInstance);
  EXPECT_EQ(a->pInstance->cRef, 2);
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(a));
  EXPECT_TRUE(GfxDriverEnabled);
  EXPECT_NE(GfxFirstInstance(), nullptr);
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(b));
  // Both devices had no DEVMODE and so went to the recorder, yet the core's driver was enabled too
  // and has to be disabled once as well.
  EXPECT_EQ(log_.coreDisableDriver, 1);
  EXPECT_EQ(log_.recorderDisableDriver, 1);
  EXPECT_FALSE(GfxDriverEnabled);
  EXPECT_EQ(GfxFirstInstance(), nullptr);
  EXPECT_FALSE(loaded(u"QVT418P.DLL"));
  EXPECT_FALSE(loaded(u"TESTJF.DLL"));

  // No DrvEnableDriver call comes before this one: enabling a device has to reload the modules and
  // start the count again at 1.
  GfxPdev* again = enable(nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(GfxDriverEnabled);
  EXPECT_EQ(again->pInstance->cRef, 1);
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(again));
}

TEST_F(RoutingTest, FailedEnableGivesItsReferenceBack) {
  GfxPdev* kept = enable(nullptr);
  ASSERT_NE(kept, nullptr);
  log_.failEnable = TRUE;
  EXPECT_EQ(enable(nullptr), nullptr);
  EXPECT_EQ(kept->pInstance->cRef, 1);
  EXPECT_TRUE(GfxDriverEnabled);
  log_.failEnable = FALSE;
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(kept));

  // Disabling the kept device has already shut the driver down, so this enable loads everything,
  // fails, and must unload it all again on the way out.
  log_.failEnable = TRUE;
  EXPECT_EQ(enable(nullptr), nullptr);  // the only device: the driver disables itself
  EXPECT_FALSE(GfxDriverEnabled);
  EXPECT_EQ(GfxFirstInstance(), nullptr);
  EXPECT_FALSE(loaded(u"QVT418P.DLL"));
}

TEST_F(RoutingTest, UnknownPrinterEnablesNothing) {
  EXPECT_EQ(DrvEnablePDEV(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(log_.coreEnable, 0);
}

TEST_F(RoutingTest, DisabledPdevIsNoLongerCurrent) {
  GfxPdev* pdev = enable(nullptr);
  ASSERT_NE(pdev, nullptr);
  // The call is made only for its side effect of making the PDEV current.
  DrvEnableSurface(reinterpret_cast<DHPDEV>(pdev));
  EXPECT_EQ(GfxCurrentPdev(), pdev);
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
  // A null PDEV falls back to the current one, so a pointer left here would lead later calls to a
  // disabled device.
  EXPECT_EQ(GfxCurrentPdev(), nullptr);
  EXPECT_EQ(GfxInstanceOfPdev(nullptr), nullptr);
}

// A query service of the test's own, to see what the driver-query escapes ask.
struct Asked {
  int count = 0;
  INT request = 0;
  void* io = nullptr;
} g_asked;

// Keeps the pointer it was given, so the test can tell which part of the caller's buffer was
// passed. The 1 it returns becomes the answer of the escape.
INT answeringQuery(const DriverInstance*, LPVOID, DriverDevmode*, HDC, INT request, LPVOID io) {
  ++g_asked.count;
  g_asked.request = request;
  g_asked.io = io;
  return 1;
}

TEST_F(RoutingTest, FrameEscapes) {
  GfxPdev* pdev = enable(nullptr);
  ASSERT_NE(pdev, nullptr);
  SURFOBJ so = {};
  so.dhpdev = reinterpret_cast<DHPDEV>(pdev);

  // Escape 15030 sets the flag that decides whether DrvResetPDEV carries the macro settings over.
  EXPECT_EQ(DrvEscape(&so, 15030, 0, nullptr, 0, nullptr), 1u);
  EXPECT_TRUE(pdev->fSettingsChanged);

  EXPECT_EQ(DrvEscape(&so, 15000, 0, nullptr, 0, nullptr), 77u);  // the device's own escapes
  EXPECT_EQ(log_.lastEscape, 15000u);
  log_.lastEscape = 0;
  EXPECT_EQ(GfxEscape(pdev, nullptr, 15001, 0, nullptr, 0, nullptr), 77u);  // a stand-in surface
  EXPECT_EQ(log_.lastEscape, 15001u);

  // Escape 15206 takes its request from the first word, here 8, and passes on the bytes behind it,
  // hence the ioOffset of 2 below.
  WORD in8[4] = {8, 1, 2, 3};
  BYTE out[8] = {};
  EXPECT_EQ(DrvEscape(&so, 15206, sizeof(in8), in8, sizeof(out), out), 0u);  // the shipped service answers neither

  const_cast<DriverInstance*>(pdev->pInstance)->pfnQuery = answeringQuery;
  // Escape 15212 takes its request from the third word, bytes 4 and 5, and passes on the whole
  // buffer. An input of 6 bytes just covers that word; 5 bytes cut it in half and are refused.
  WORD in13[4] = {0, 0, 13, 0};
  // The 9 stands in both request positions, so one input shows that both escapes refuse it.
  WORD in9[4] = {9, 0, 9, 0};
  struct Case {
    const char* name;
    ULONG iEsc;
    ULONG cjIn;
    const void* in;
    ULONG cjOut;
    ULONG answer;
    INT request;
    size_t ioOffset;
  } cases[] = {
      {"15206 request 8", 15206, 8, in8, 8, 1, 8, 2},
      {"15206 sizes differ", 15206, 8, in8, 6, 0, 0, 0},
      {"15206 request 9", 15206, 8, in9, 8, 0, 0, 0},
      {"15206 one byte", 15206, 1, in8, 1, 0, 0, 0},
      {"15206 no input", 15206, 8, nullptr, 8, 0, 0, 0},
      {"15212 request 13", 15212, 8, in13, 8, 1, 13, 0},
      {"15212 request word not covered", 15212, 5, in13, 5, 0, 0, 0},
      {"15212 request word just covered", 15212, 6, in13, 6, 1, 13, 0},
      {"15206 request word just covered", 15206, 2, in8, 2, 1, 8, 2},
      {"15212 request 9", 15212, 8, in9, 8, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_asked = Asked();
    BYTE output[8] = {};
    EXPECT_EQ(DrvEscape(&so, c.iEsc, c.cjIn, const_cast<void*>(c.in), c.cjOut, output), c.answer);
    // A refused escape must be turned away before the query service is asked, not merely answered
    // with 0.
    EXPECT_EQ(g_asked.count, c.answer ? 1 : 0);
    if (c.answer) {
      EXPECT_EQ(g_asked.request, c.request);
      EXPECT_EQ(g_asked.io, output + c.ioOffset);
    }
    if (c.answer && c.iEsc == 15206) {
      // The service above writes nothing, so the output must equal the input: 15206 copies the
      // request across first and lets the service work in place on the copy.
      EXPECT_EQ(std::memcmp(output, c.in, c.cjIn), 0);
    }
  }
  EXPECT_EQ(DrvEscape(&so, 15206, 8, in8, 8, nullptr), 0u);
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
}

TEST_F(RoutingTest, ResetCarriesTheMacroSettings) {
  for (bool recorder : {false, true}) {
    SCOPED_TRACE(recorder ? "recorder" : "core");
    if (recorder) useRecorder();
    for (BOOL changed : {TRUE, FALSE}) {
      log_ = FakeModuleLog{};
      // A reset hands settings from one open device to another, so both must be enabled together.
      // They share an instance, which is why one instance pointer serves both settings blocks
      // below.
      GfxPdev* old = enable(nullptr);
      GfxPdev* fresh = enable(nullptr);
      ASSERT_TRUE(old && fresh);
      const DriverInstance* instance = old->pInstance;
      old->fSettingsChanged = changed;
      *CfgGetMacroModeField(instance, old->pSettings) = 3;
      *CfgGetMacroIdField(instance, old->pSettings) = 7;
      *CfgGetMacroQueryField(instance, old->pSettings) = TRUE;
      *CfgGetMacroDestField(instance, old->pSettings) = 2;
      WCHAR* name = CfgGetMacroNameField(instance, old->pSettings);
      // Fills all 260 characters, so the copy has to drop the last one to fit its terminator: 259
      // are expected on the new device.
      for (int i = 0; i < MAX_PATH; ++i) name[i] = u'M';  // not terminated
      EXPECT_TRUE(DrvResetPDEV(reinterpret_cast<DHPDEV>(old), reinterpret_cast<DHPDEV>(fresh)));
      EXPECT_EQ(recorder ? log_.recorderReset : log_.coreReset, 1);
      EXPECT_EQ(fresh->fSettingsChanged, changed);
      EXPECT_EQ(*CfgGetMacroModeField(instance, fresh->pSettings), changed ? 3 : 0);
      EXPECT_EQ(*CfgGetMacroIdField(instance, fresh->pSettings), changed ? 7 : 0);
      EXPECT_EQ(*CfgGetMacroQueryField(instance, fresh->pSettings), changed);
      EXPECT_EQ(*CfgGetMacroDestField(instance, fresh->pSettings), changed ? 2 : 0);
      // This constructor reads up to a terminator, so it relies on the carried name having one.
      std::u16string carried(CfgGetMacroNameField(instance, fresh->pSettings));
      EXPECT_EQ(carried, changed ? std::u16string(MAX_PATH - 1, u'M') : std::u16string());
      DrvDisablePDEV(reinterpret_cast<DHPDEV>(old));
      DrvDisablePDEV(reinterpret_cast<DHPDEV>(fresh));
    }
  }
}

// Before the route, an overlay macro that cannot be loaded, or one asked for without a name in printer
// data, turns EMF off in the caller's DEVMODE.
TEST_F(RoutingTest, MacroPolicyClearsEmf) {
  models_.giveMacroPage();
  QvGfxUseModelTable(models_.table());
  // The policy is called directly on an instance, with no device enabled.
  DriverInstance* instance = GfxFindInstance(nullptr, nullptr, printer_);
  ASSERT_NE(instance, nullptr);
  writeFile("C:\\macros\\form.dat", "macro");
  struct Case {
    const char* name;
    const char16_t* stored;  // MacroCreateName, nullptr: absent
    // Without a stored name, either value being nonzero counts as asking for a macro.
    INT mode, id;
    // An extra size of 100 marks the DEVMODE as another driver's, and it must stay untouched even
    // though mode 1 and id 4 would otherwise clear EMF.
    WORD driverExtra;
    BOOL emfAfter;
  } cases[] = {
      {"absent, no macro asked", nullptr, 0, 0, 1992, TRUE},
      {"absent, macro mode 1", nullptr, 1, 0, 1992, FALSE},
      {"absent, macro id set", nullptr, 0, 4, 1992, FALSE},
      {"a file that maps", u"C:\\macros\\form.dat", 1, 4, 1992, TRUE},
      {"a missing file", u"C:\\macros\\none.dat", 0, 0, 1992, FALSE},
      {"a path leaving the machine", u"C:\\..\\..\\..\\etc\\passwd", 0, 0, 1992, FALSE},
      {"another driver's DEVMODE", nullptr, 1, 4, 100, TRUE},
      {"empty, no macro asked", u"", 0, 0, 1992, TRUE},
      {"empty, macro mode 1", u"", 1, 0, 1992, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string value = u"MacroCreateName";
    // Removes the name stored by the previous case; otherwise the "absent" cases would test that
    // one.
    DeletePrinterDataW(printer_, value.data());
    if (c.stored) {
      std::u16string path = c.stored;
      ASSERT_EQ(SetPrinterDataW(printer_, value.data(), REG_SZ, reinterpret_cast<LPBYTE>(path.data()),
                                DWORD((path.size() + 1) * sizeof(WCHAR))),
                DWORD(ERROR_SUCCESS));
    }
    std::vector<BYTE> bytes = gfxtest::modelDevmode(0);
    auto* dm = reinterpret_cast<DriverDevmode*>(bytes.data());
    dm->dm.dmDriverExtra = c.driverExtra;
    dm->fEMFEnabled = TRUE;
    dm->iMacroMode = c.mode;
    dm->iMacroID = c.id;
    GfxApplyMacroPolicy(instance, &dm->dm, printer_);
    EXPECT_EQ(dm->fEMFEnabled, c.emfAfter);
  }
}

// The count n includes the terminator. With n of 3, "abc" is cut to "ab" and a zero; with 6, the
// rest is filled with zeros; with 0, nothing is written. The z characters left behind show that no
// write goes past n.
TEST(CopyWideString, CutsAndFills) {
  struct Case {
    size_t n;
    std::u16string expected;  // the whole destination
  } cases[] = {{0, u"zzzzzz"}, {1, std::u16string(1, 0) + u"zzzzz"}, {3, std::u16string(u"ab") + char16_t(0) + u"zzz"},
               {4, std::u16string(u"abc") + char16_t(0) + u"zz"}, {6, std::u16string(u"abc") + std::u16string(3, 0)}};
  for (const Case& c : cases) {
    std::u16string destination = u"zzzzzz";
    GfxCopyWideString(destination.data(), u"abc", c.n);
    EXPECT_EQ(destination, c.expected) << c.n;
  }
}

}  // namespace
