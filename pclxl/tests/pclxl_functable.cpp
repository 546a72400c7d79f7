// The core module's function table: its slots, the first-call set-up of the pool and the engine semaphore,
// binding again after DisableDriver, and the module's two exports.
#include <gtest/gtest.h>

#include <common/pool.h>
#include <pclxl/core_table.h>
#include <pclxl/script.h>

#include <set>
#include <string>

#include "qvtesting/machine_fixture.h"

namespace {

// The slots this module fills and the function each holds.
const std::pair<int, void*> kFilledSlots[] = {
    {CORE_SLOT_ENABLE_PDEV, reinterpret_cast<void*>(XlEnablePDEV)},
    {CORE_SLOT_RESET_PDEV, reinterpret_cast<void*>(XlResetPDEV)},
    {CORE_SLOT_COMPLETE_PDEV, reinterpret_cast<void*>(XlCompletePDEV)},
    {CORE_SLOT_DISABLE_PDEV, reinterpret_cast<void*>(XlDisablePDEV)},
    {CORE_SLOT_ENABLE_SURFACE, reinterpret_cast<void*>(XlEnableSurface)},
    {CORE_SLOT_DISABLE_SURFACE, reinterpret_cast<void*>(XlDisableSurface)},
    {CORE_SLOT_START_DOC, reinterpret_cast<void*>(XlStartDoc)},
    {CORE_SLOT_START_PAGE, reinterpret_cast<void*>(XlStartPage)},
    {CORE_SLOT_SEND_PAGE, reinterpret_cast<void*>(XlSendPage)},
    {CORE_SLOT_END_DOC, reinterpret_cast<void*>(XlEndDoc)},
    {CORE_SLOT_START_BANDING, reinterpret_cast<void*>(XlStartBanding)},
    {CORE_SLOT_NEXT_BAND, reinterpret_cast<void*>(XlNextBand)},
    {CORE_SLOT_ESCAPE, reinterpret_cast<void*>(XlEscape)},
    {CORE_SLOT_EVALUATE_EXPRESSION, reinterpret_cast<void*>(XlEvaluateExpression)},
    {CORE_SLOT_QUERY_MACRO_MODE, reinterpret_cast<void*>(XlQueryMacroMode)},
    {CORE_SLOT_DISABLE_DRIVER, reinterpret_cast<void*>(XlDisableDriver)},
};

// Slots that stay empty in every build of the core: the calls it does not implement.
const int kNullSlots[] = {19, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48,
                          51, 53, 54, 55, 56, 57, 58, 60, 61};

// The functions are linked into the test itself, so the slots can be compared by address. A slot
// found in neither list is not checked here; a newly filled one has to be added to kFilledSlots
// and, where listed, taken out of kNullSlots. The closing XlDisableDriver releases what the first
// table call set up, so the next test does not inherit it.
TEST(CoreFuncTable, HoldsTheEntriesOfThisModuleAndLeavesTheUnimplementedSlotsEmpty) {
  void** table = XlGetFuncTable(nullptr);
  for (const auto& [slot, fn] : kFilledSlots) EXPECT_EQ(table[slot], fn) << "slot " << slot;
  for (int slot : kNullSlots) EXPECT_EQ(table[slot], nullptr) << "slot " << slot;
  XlDisableDriver();
}

// Runs the whole life cycle twice, since a second binding after DisableDriver must work just like
// the first.
TEST(CoreFuncTable, FirstCallSetsUpPoolAndSemaphoreAndDisableDriverReleasesBoth) {
  // Brings the module to the unbound state whatever ran before. It may already be unbound, so
  // XlDisableDriver has to accept a call with nothing to release.
  XlDisableDriver();
  EXPECT_EQ(PoolAlloc(16), nullptr);
  for (int round = 0; round < 2; ++round) {
    // The handle is a made-up number that is only read back through XlCoreModule, so no real
    // module is needed.
    void** table = XlGetFuncTable(reinterpret_cast<HMODULE>(0x1234));
    EXPECT_EQ(XlCoreModule(), reinterpret_cast<HMODULE>(0x1234));
    ASSERT_NE(XlEngineSemaphore(), nullptr) << "round " << round;
    // A block can be had only while the module is bound; it is given back at once, before the pool
    // goes away below.
    void* p = PoolAlloc(16);
    EXPECT_NE(p, nullptr) << "round " << round;
    PoolFree(p);
    HSEMAPHORE first = XlEngineSemaphore();
    // A second call while bound must return the same table and keep the same semaphore. A new
    // semaphore would leave the old one without an owner, and code holding one would no longer
    // exclude code using the other.
    EXPECT_EQ(XlGetFuncTable(nullptr), table);
    EXPECT_EQ(XlEngineSemaphore(), first) << "later calls set nothing up again";
    // Shut down through the table's own slot, the way a caller that has nothing but the table must
    // do it.
    reinterpret_cast<void (*)(void)>(table[CORE_SLOT_DISABLE_DRIVER])();
    EXPECT_EQ(XlEngineSemaphore(), nullptr);
    EXPECT_EQ(PoolAlloc(16), nullptr) << "the pool is torn down";
  }
}

// Modes 2, 3 and 4 set the output to 1 and return 0; the other values tried, among them 5 and 255,
// set it to 0 and return 1. The return value is thus the opposite of the output, and a caller must
// not mix up the two.
TEST(CoreFuncTable, MacroModeQueryAnswersForTheOverlayModes) {
  struct Case {
    INT mode, out, result;
  } cases[] = {{0, 0, 1}, {1, 0, 1}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {5, 0, 1}, {255, 0, 1}};
  std::vector<BYTE> record(DEVMODE_TOTAL_SIZE);
  DriverDevmode* s = reinterpret_cast<DriverDevmode*>(record.data());
  // Built by hand instead of through a device: zeroed, then given just the devmode sizes and
  // offsets and the function that locates a setting.
  DriverInstance instance = {};
  instance.cbDocumentPart = DEVMODE_DOCUMENT_END;
  instance.cbModelBlockOffset = DEVMODE_MODEL_BLOCK_OFFSET;
  instance.cbDevmodeTotal = DEVMODE_TOTAL_SIZE;
  instance.pfnLocateSetting = CfgGetSettingLocator;
  for (const Case& c : cases) {
    s->iMacroMode = c.mode;
    // Starts at a value that is no valid answer, which proves that the query writes the output in
    // both outcomes.
    INT out = -7;
    EXPECT_EQ(XlQueryMacroMode(&instance, s, 0, &out), c.result) << c.mode;
    EXPECT_EQ(out, c.out) << c.mode;
  }
}

class CoreModule : public qvtest::MachineTest {};

// Repeats the slot check on the built DLL, reached only through its two exports.
TEST_F(CoreModule, ExportsTheTableGetterAndTheModuleInformation) {
  installBuilt("QVT418P.DLL", "C:\\Drivers");
  HMODULE h = LoadLibraryW(u"C:\\Drivers\\QVT418P.DLL");
  ASSERT_NE(h, nullptr);
  auto getTable = reinterpret_cast<void** (WINAPI*)(HMODULE)>(GetProcAddress(h, "GetFuncTable"));
  auto moduleInfo = reinterpret_cast<const char* const* (WINAPI*)(void)>(GetProcAddress(h, "ModuleInfo"));
  ASSERT_NE(getTable, nullptr);
  ASSERT_NE(moduleInfo, nullptr);
  const char* const* info = moduleInfo();
  // Both strings are compared whole, so a change to the version or time stamp text in the module
  // has to be made here as well.
  EXPECT_STREQ(info[0], "Module: PCL XL Core");
  EXPECT_STREQ(info[1],
               "Version: VQX5100 PCL XL DDK: ER 3.7.0.222  XL Core: ER 3.7.0.0 Time Stamp: 17:13:28 Jan 18 2005");
  for (int round = 0; round < 2; ++round) {
    void** table = getTable(h);
    ASSERT_NE(table, nullptr);
    // Tested for not being null instead of by address: the DLL carries its own copies of the
    // functions, at other addresses than those linked into this test.
    for (const auto& [slot, fn] : kFilledSlots) EXPECT_NE(table[slot], nullptr) << "slot " << slot;
    for (int slot : kNullSlots) EXPECT_EQ(table[slot], nullptr) << "slot " << slot;
    reinterpret_cast<void (*)(void)>(table[CORE_SLOT_DISABLE_DRIVER])();
  }
  // Comes last because the table, the information strings and the functions behind the slots live
  // in the DLL and are gone once it is unloaded.
  FreeLibrary(h);
}

}  // namespace
