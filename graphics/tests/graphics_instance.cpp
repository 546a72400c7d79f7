// Building the graphics side's driver instance: the shipped module list, add-on offsets, the OS version,
// and every failure leaving nothing built, cached or loaded.
#include "gfx_test_support.h"

#include <settings/addon.h>

namespace {

using gfxtest::GfxTest;

// Builds driver instances directly with GfxCreateInstance and checks their layout, their modules
// and their clean-up. The caller's third argument decides whether the instance joins the cached
// list: one built with FALSE has to be freed through release, while a cached one goes through
// GfxFreeAllInstances. In both cases the core's own set-up is undone first, while its table is
// still mapped. The model table, module folder and Windows version are shared settings that must
// be in place before the build and are put back afterwards.
class InstanceTest : public GfxTest {};

// With just the core installed, the add-on modules and the language DLL are absent, yet the build
// succeeds: their handles stay null and the add-on entries are still listed.
TEST_F(InstanceTest, ShippedListGivesHeaderEntriesAndSizes) {
  installRealCore();
  for (INT model : {0, 1}) {
    SCOPED_TRACE(model);
    DriverInstance* p = GfxCreateInstance(model, u"Office", FALSE, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->dwMagic, 105u);
    EXPECT_EQ(p->cbHeader, 232u);
    EXPECT_EQ(p->iModel, DWORD(model));
    EXPECT_EQ(p->cAddOns, 2u);
    EXPECT_EQ(p->cbDocumentPart, 2212u);
    EXPECT_EQ(p->cbModelBlockOffset, 2936u);
    EXPECT_EQ(p->cbDevmodeTotal, 4080u);
    const AddOnEntry* entries = CfgAddOnEntries(p);
    const INT ids[] = {20100, 10100};
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(entries[i].dwMagic, 104u);
      EXPECT_EQ(entries[i].cbEntry, 40u);
      EXPECT_EQ(entries[i].idNameString, ids[i]);
      EXPECT_EQ(entries[i].hModule, nullptr);
      EXPECT_EQ(entries[i].pTable, nullptr);
    }
    EXPECT_NE(p->hCoreModule, nullptr);
    EXPECT_NE(p->hCoreModule2, nullptr);
    ASSERT_NE(p->pCoreTable, nullptr);
    // The field mirrors slot 61 of the core's table, so it must be filled after the table is
    // bound.
    EXPECT_EQ(p->pCoreReserved, p->pCoreTable[61]);
    EXPECT_EQ(p->hJfModule, nullptr);  // no recorder in the shipped model data
    EXPECT_EQ(p->pJfTable, nullptr);
    EXPECT_EQ(p->pJfConfig, nullptr);
    EXPECT_EQ(p->hLanguageDll, nullptr);  // not installed here
    EXPECT_EQ(std::u16string(p->pszGraphicsDll), u"QVT418K.DLL");
    // Compares addresses, not text: the instance points into the model table, which must therefore
    // outlive it.
    EXPECT_EQ(p->pszModelName, ModelTableData.aEntries[model].szName);
    // The default settings follow the header and the two add-on entries in the same block: 232 + 2
    // * 40 puts them at byte 312.
    EXPECT_EQ(reinterpret_cast<BYTE*>(p->pDefaultDevmode), reinterpret_cast<BYTE*>(p) + 232 + 2 * 40);
    EXPECT_EQ(p->pDefaultDevmode->iPrinterIndex, model);
    EXPECT_EQ(p->pfnQuery, GfxQuery);
    EXPECT_EQ(p->pfnItemHandler, nullptr);
    EXPECT_EQ(p->pfnAddDataFile, nullptr);
    EXPECT_EQ(p->pfnRegisterDataFile, nullptr);
    EXPECT_EQ(p->pfnHostHook, nullptr);
    // Building does not count a user. DrvEnablePDEV raises the count once it has found the
    // instance.
    EXPECT_EQ(p->cRef, 0);
    EXPECT_EQ(GfxFirstInstance(), nullptr);  // built without the cache flag
    // An uncached instance is out of reach of GfxFreeAllInstances in TearDown, so it is freed
    // here. The check after it shows that both core handles were given back.
    release(p);
    EXPECT_FALSE(loaded(u"QVT418P.DLL"));
  }
}

TEST_F(InstanceTest, OsVersionByWindowsVersion) {
  installRealCore();
  struct Case {
    DWORD major, minor, expected;
  } cases[] = {{4, 0, 0x400}, {4, 10, 0x400}, {5, 0, 0x500}, {5, 1, 0x501}, {5, 2, 0x501}, {6, 0, 0x500}};
  for (const Case& c : cases) {
    // Has to come before the build, which stores the version in the instance.
    QvSetVersion(c.major, c.minor, 2600, 2);
    DriverInstance* p = GfxCreateInstance(0, nullptr, FALSE, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->dwOsVersion, c.expected) << c.major << "." << c.minor;
    release(p);
  }
  // Returns to 5.1 so that later tests do not run under the last row's version.
  QvSetVersion(5, 1, 2600, 2);
}

TEST_F(InstanceTest, AddOnPartsTakeTheirOffsets) {
  installRealCore();
  // The file name is the one the first add-on entry loads. The second entry's module stays absent,
  // so both situations are seen in one instance.
  install(gfxtest::fixture("TESTADD.DLL"), "QVT418ZK.DLL");
  DriverInstance* p = GfxCreateInstance(0, nullptr, FALSE, nullptr);
  ASSERT_NE(p, nullptr);
  const AddOnEntry* entries = CfgAddOnEntries(p);
  ASSERT_NE(entries[0].pTable, nullptr);
  EXPECT_NE(entries[0].hModule, nullptr);
  // document part 16 behind 2212, device part 24 behind the moved device block, model part 8 at the end
  EXPECT_EQ(entries[0].cbDocumentOffset, 2212u);
  // The device block began at 2936 and moved by the 16 document bytes to 2952. The 24 device bytes
  // push the next offset to 2976, and the total of 4080 grows by 16 + 24 to 4120, where the model
  // part starts.
  EXPECT_EQ(entries[0].cbDeviceOffset, 2952u);
  EXPECT_EQ(entries[0].cbModelOffset, 4120u);
  // An entry without a module still gets offsets. They are the running ends after the first
  // add-on, so its parts would have size zero there.
  EXPECT_EQ(entries[1].pTable, nullptr);
  EXPECT_EQ(entries[1].cbDocumentOffset, 2228u);
  EXPECT_EQ(entries[1].cbDeviceOffset, 2976u);
  EXPECT_EQ(entries[1].cbModelOffset, 4128u);
  EXPECT_EQ(p->cbDocumentPart, 2228u);
  EXPECT_EQ(p->cbModelBlockOffset, 2976u);
  EXPECT_EQ(p->cbDevmodeTotal, 4128u);
  const BYTE* settings = reinterpret_cast<const BYTE*>(p->pDefaultDevmode);
  // The module's defaults must land at the computed offsets: these are the first bytes of its
  // document, device and model parts.
  EXPECT_EQ(settings[2212], 1);  // the module's default parts
  EXPECT_EQ(settings[2952], 5);
  EXPECT_EQ(settings[4120], 9);
  release(p);
  EXPECT_FALSE(loaded(u"QVT418ZK.DLL"));
}

TEST_F(InstanceTest, RecorderNamedByTheModelIsBound) {
  installRealCore();
  install(gfxtest::fixture("FAKEJF.DLL"), "TESTJF.DLL");
  gfxtest::TestModels models;
  models.nameRecorder(u"TESTJF.DLL");
  // Set before the build, which reads the recorder's name and descriptor from the table in use.
  QvGfxUseModelTable(models.table());
  DriverInstance* p = GfxCreateInstance(1, nullptr, TRUE, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p->hJfModule, nullptr);
  EXPECT_NE(p->pJfTable, nullptr);
  // The configuration is the descriptor from the model's own module list, passed on by address.
  EXPECT_EQ(static_cast<const void*>(p->pJfConfig), models.descriptor());
  EXPECT_EQ(GfxFirstInstance(), p);
  // GfxFreeAllInstances does not replace this step: the core's disable function is called through
  // its table, so it must run before the module is released.
  undoCoreSetUp(p);
  GfxFreeAllInstances();
  EXPECT_EQ(GfxFirstInstance(), nullptr);
  EXPECT_FALSE(loaded(u"TESTJF.DLL"));
  EXPECT_FALSE(loaded(u"QVT418P.DLL"));
}

// Each failure answers NULL, caches nothing and leaves no module loaded.
TEST_F(InstanceTest, FailuresBuildNothing) {
  struct Case {
    const char* name;
    const char* coreFixture;      // installed as QVT418P.DLL; nullptr: the real core; "" none
    const char16_t* recorder;     // named by the test model, nullptr: shipped model
    const char* recorderFixture;  // installed as the recorder's file
    bool longFolder;
    DWORD devmodeTotal;           // the models' settings size; 0: as shipped
  } cases[] = {
      {"missing core", "", nullptr, nullptr, false, 0},
      {"core without GetFuncTable", "PLAIN.DLL", nullptr, nullptr, false, 0},
      {"over-long module path", nullptr, nullptr, nullptr, true, 0},
      {"missing recorder", nullptr, u"NOSUCHJF.DLL", nullptr, false, 0},
      {"recorder without GetFuncTable", nullptr, u"BROKENJF.DLL", "PLAIN.DLL", false, 0},
      {"settings block that cannot be allocated", nullptr, nullptr, nullptr, false, 0x7FFF0000},
      {"settings size wrapping past the header", nullptr, nullptr, nullptr, false, 0xFFFFFFF0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the core of the previous row, so that a row without a core really has none.
    std::filesystem::remove(hostPath("C:\\drv\\QVT418P.DLL"));
    if (!c.coreFixture)
      installRealCore();
    else if (*c.coreFixture)
      install(gfxtest::fixture(c.coreFixture), "QVT418P.DLL");
    gfxtest::TestModels models;
    if (c.recorder) {
      models.nameRecorder(c.recorder);
      if (c.recorderFixture) install(gfxtest::fixture(c.recorderFixture), gfxtest::narrowName(c.recorder));
    }
    // 0xFFFFFFF0 plus the 312 bytes before the settings wraps to 296 in 32 bits, a block small
    // enough to be allocated, so the size must be checked before the allocation. 0x7FFF0000 does
    // not wrap and fails in the allocation itself.
    if (c.devmodeTotal) models.setDevmodeTotal(c.devmodeTotal);
    QvGfxUseModelTable(models.table());
    // The folder with its backslash takes 254 characters and the file name 11 more, 265 in all,
    // past the 259 that fit. The core is really copied there, so the length and not a missing file
    // causes the failure.
    if (c.longFolder) {
      std::string folder = "C:\\" + std::string(250, 'd');
      std::filesystem::create_directories(hostPath(folder));
      std::filesystem::copy_file(gfxtest::built("QVT418P.DLL"), hostPath(folder + "\\QVT418P.DLL"));
      GfxSetModuleFolder(nullptr, qvtest::wide(folder + "\\").c_str());
    }
    // Asks for caching, so that the empty list below shows a failed build was never left in it.
    EXPECT_EQ(GfxCreateInstance(0, nullptr, TRUE, nullptr), nullptr);
    EXPECT_EQ(GfxFirstInstance(), nullptr);
    // In the recorder rows a usable core is present, so a core already loaded must be released
    // when the recorder fails.
    EXPECT_FALSE(loaded(u"QVT418P.DLL"));
    EXPECT_FALSE(loaded(u"PLAIN.DLL"));
    EXPECT_FALSE(loaded(u"BROKENJF.DLL"));
    GfxSetModuleFolder(nullptr, u"C:\\drv\\");
    // Drops the pointer to this row's models, which are destroyed at the end of the iteration.
    QvGfxUseModelTable(nullptr);
  }
}

TEST(ModuleLoading, NamesAndPathLengths) {
  GfxSetModuleFolder(nullptr, u"C:\\x\\");
  EXPECT_EQ(GfxLoadLibrary(nullptr), nullptr);
  EXPECT_EQ(GfxLoadLibrary(u""), nullptr);
  EXPECT_EQ(GfxEngLoadModule(u""), nullptr);
  // MAX_PATH is 260 with the terminator, so 5 + 254 = 259 characters are tried as a path and 5 +
  // 255 = 260 are refused.
  std::u16string fits(259 - 5, u'a'), over(260 - 5, u'a');  // after the 5 characters of "C:\x\"
  SetLastError(0);
  EXPECT_EQ(GfxLoadLibrary(fits.c_str()), nullptr);  // looked for, not there
  // Both lengths return null here, so the error code is what tells a missing file from a path that
  // is too long.
  EXPECT_NE(GetLastError(), DWORD(ERROR_FILENAME_EXCED_RANGE));
  const std::u16string& name = over;
  SetLastError(0);
  EXPECT_EQ(GfxLoadLibrary(name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILENAME_EXCED_RANGE));
  // The engine's loader has to keep the same limit as GfxLoadLibrary.
  SetLastError(0);
  EXPECT_EQ(GfxEngLoadModule(name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILENAME_EXCED_RANGE));
}

}  // namespace
