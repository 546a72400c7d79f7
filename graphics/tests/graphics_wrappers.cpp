// The DDI wrappers over a PDEV of the test's own: the PDEV check and the cancel test, the per-wrapper
// rules (document surface, settings changed, spool type, copies from a device surface) and hook frames.
#include <gtest/gtest.h>

#include "forward.h"
#include "graphics.h"

#include <settings/accessors.h>
#include <settings/model.h>
#include <windows.h>
#include <wingdi_print.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Neither 0 nor TRUE, so a wrapper that returns it must have passed on the table's answer and not
// made up its own.
const UINT_PTR kAnswer = 0x5A;

// What the test's dispatch table saw.
struct Seen {
  // Holds the slots in call order, so its size also shows a call forwarded twice or not at all.
  std::vector<int> slots;
  void* documentSurface = nullptr;
  BOOL settingsChanged = FALSE;
  ROP4 rop4 = 0;
} g_seen;

// The PDEV whose state the slots sample. It is null when a test passes a pointer that cannot be
// read, since slot() dereferences it.
GfxPdev* g_pdev = nullptr;

// Each index gets a function of its own, so the number recorded tells which table entry a wrapper
// used. The PDEV fields are copied during the call because some wrappers set them only for its
// duration.
template <int Slot>
UINT_PTR slot() {
  g_seen.slots.push_back(Slot);
  if (g_pdev) {
    g_seen.documentSurface = g_pdev->pDocumentSurface;
    g_seen.settingsChanged = g_pdev->fSettingsChanged;
  }
  return kAnswer;
}

// Has the real signature, unlike slot(), because the hook tests need to see which rop4 arrives
// after a hook had the chance to change it.
BOOL bitBltSlot(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*,
                ROP4 rop4) {
  g_seen.slots.push_back(22);
  g_seen.rop4 = rop4;
  return TRUE;
}

// Writes one entry per listed index; entries that are not listed keep their null.
template <int... Slots>
void fillTable(void** table, std::integer_sequence<int, Slots...>) {
  ((table[Slots] = reinterpret_cast<void*>(slot<Slots>)), ...);
}

// The hook under test: wants one code and acts on its frames as the test asks.
struct HookPlan {
  INT wantedCode = -1;
  // Flags are set first and cleared second, so a bit named in both ends up clear.
  DWORD beforeSet = 0, beforeClear = 0, afterSet = 0, afterClear = 0;
  bool answerBefore = false, answerAfter = false;
  bool changeRop = false;
  std::vector<std::pair<INT, DWORD>> raised;  // code and the flags the hook was given
} g_plan;

// With the defaults the hook only watches: it asks for its code, leaves the flags as they are and
// answers 0 to both frames.
HookPlan plan(INT code, DWORD beforeSet = 0, DWORD beforeClear = 0, DWORD afterSet = 0, DWORD afterClear = 0,
              bool answerBefore = false, bool answerAfter = false, bool changeRop = false) {
  HookPlan p;
  p.wantedCode = code;
  p.beforeSet = beforeSet, p.beforeClear = beforeClear, p.afterSet = afterSet, p.afterClear = afterClear;
  p.answerBefore = answerBefore, p.answerAfter = answerAfter, p.changeRop = changeRop;
  return p;
}

// Serves two kinds of call. HOOK_QUERY_WANTED passes a code and wants a yes or no; other calls
// pass a frame, once before the drawing call and, unless it is skipped, once after. Only the flags
// are needed here, so the frame is read as HookFrame<1> however many arguments it has.
INT testHook(const DriverInstance*, LPVOID, INT_PTR, INT code, LPVOID data, INT_PTR) {
  if (code == HOOK_QUERY_WANTED) return *static_cast<INT*>(data) == g_plan.wantedCode ? 1 : 0;
  auto* frame = static_cast<HookFrame<1>*>(data);
  // Noted before the flags are edited, so the tests see what the wrapper passed in.
  g_plan.raised.push_back({code, frame->dwFlags});
  if (frame->dwFlags & HOOKFRAME_BEFORE) {
    frame->dwFlags = (frame->dwFlags | g_plan.beforeSet) & ~g_plan.beforeClear;
    // Index 10 is the eleventh argument of DrvBitBlt, its rop4. Plans with changeRop are therefore
    // usable only with that call.
    if (g_plan.changeRop) reinterpret_cast<HookFrame<11>*>(data)->aArgs[10] = 0xCCCC;
    return g_plan.answerBefore;
  }
  frame->dwFlags = (frame->dwFlags | g_plan.afterSet) & ~g_plan.afterClear;
  return g_plan.answerAfter;
}

// Builds an instance and a PDEV by hand, so the wrappers run without a printer, a loaded module or
// an enabled driver. What they forward lands in table_.
class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Entries 32 to 50 and 61 to 63 stay null, so a wrapper that picked one of them would crash
    // instead of passing unnoticed.
    fillTable(table_, std::integer_sequence<int, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                          20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 51, 52, 53, 54, 55, 56, 57,
                                          58, 59, 60>());
    // A copy, so that a test can change dwCoreFlags without altering the shared model table.
    model_ = *ModelTableData.aEntries[0].pRecord;
    model_.dwCoreFlags = 0;
    instance_.dwMagic = DRIVER_INSTANCE_MAGIC;
    instance_.pModel = &model_;
    instance_.pCoreTable = table_;
    instance_.pfnHook = CfgAnswerQueryNone;
    // High enough that the forwarded DrvDisablePDEV calls never bring the count to 0, which would
    // start the driver's own disabling.
    instance_.cRef = 100;
    pdev_ = makePdev();
    g_pdev = pdev_;
    g_seen = Seen();
    g_plan = HookPlan();
    // The current PDEV outlives a test, so one left over from elsewhere is dropped first.
    GfxSetCurrentPdev(nullptr);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // Reserved but not committed, so a read from it faults.
    noAccess_ = VirtualAlloc(nullptr, info.dwPageSize, MEM_RESERVE, PAGE_NOACCESS);
    // A PDEV whose first bytes are readable but not all 548 of them.
    edge_ = static_cast<BYTE*>(VirtualAlloc(nullptr, 2 * info.dwPageSize, MEM_RESERVE, PAGE_NOACCESS));
    // Commits the first of the two reserved pages, which leaves the second unreadable.
    VirtualAlloc(edge_, info.dwPageSize, MEM_COMMIT, PAGE_READWRITE);
    // Starts 16 bytes before the page boundary. The signature can be read and is correct, but the
    // fields behind the boundary fault, so a check that looked at the signature alone would accept
    // this PDEV.
    edgePdev_ = edge_ + info.dwPageSize - 16;
    *reinterpret_cast<DWORD*>(edgePdev_) = PDEV_SIGNATURE;
  }
  void TearDown() override {
    g_pdev = nullptr;
    GfxSetCurrentPdev(nullptr);
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    VirtualFree(noAccess_, 0, MEM_RELEASE);
    VirtualFree(edge_, 0, MEM_RELEASE);
  }

  // The zeroed block is larger than the 548 bytes a PDEV takes, and flags such as fCancelled start
  // out FALSE. When blocks_ grows, the inner vectors are moved and keep their memory, so PDEVs
  // handed out earlier stay valid.
  GfxPdev* makePdev() {
    blocks_.emplace_back(1024, 0);
    auto* p = reinterpret_cast<GfxPdev*>(blocks_.back().data());
    p->dwSignature = PDEV_SIGNATURE;
    p->pInstance = &instance_;
    p->pDispatch = table_;
    return p;
  }

  void* table_[64] = {};
  ModelRecord model_;
  DriverInstance instance_ = {};
  std::vector<std::vector<BYTE>> blocks_;
  GfxPdev* pdev_ = nullptr;
  void* noAccess_ = nullptr;
  BYTE* edge_ = nullptr;
  BYTE* edgePdev_ = nullptr;
};

// One wrapper called on a PDEV (directly or through a surface carrying it).
struct WrapperCase {
  const char* name;
  // Index in the dispatch table that the wrapper must call.
  int slot;
  // True if the wrapper refuses a cancelled PDEV with ERROR_CANCELLED. It is false for calls such
  // as DrvEndDoc and DrvDisablePDEV, which must still reach the device so that a cancelled job can
  // be wound up.
  bool cancelTest;
  std::function<UINT_PTR(void* pdev)> call;
};

// Sets STYPE_DEVICE, which matters to DrvCopyBits: as a source, such a surface leads to whitening
// instead of forwarding.
SURFOBJ surfaceOf(void* pdev) {
  SURFOBJ so = {};
  so.dhpdev = static_cast<DHPDEV>(pdev);
  so.iType = STYPE_DEVICE;
  return so;
}

// The surface lives only for the one call, so expr must not leave a pointer to it anywhere that is
// read later.
#define ON_SURFACE(expr)         \
  [](void* pdev) -> UINT_PTR {   \
    SURFOBJ so = surfaceOf(pdev); \
    SURFOBJ* pso = &so;          \
    (void)pso;                   \
    return UINT_PTR(expr);       \
  }
#define ON_PDEV(expr)                                        \
  [](void* pdev) -> UINT_PTR {                               \
    DHPDEV dh = static_cast<DHPDEV>(pdev);                   \
    return UINT_PTR(expr);                                   \
  }
// These wrappers return nothing, so the lambda supplies kAnswer itself. For them the recorded slot
// is the proof of forwarding, not the result.
#define ON_PDEV_VOID(expr)                                   \
  [](void* pdev) -> UINT_PTR {                               \
    DHPDEV dh = static_cast<DHPDEV>(pdev);                   \
    expr;                                                    \
    return kAnswer;                                          \
  }

// Built once and shared by reference. DrvDisablePDEV stands last, so the other wrappers run before
// the PDEVs are disabled. DrvBitBlt, slot 22, is exercised by the hook tests instead.
const std::vector<WrapperCase>& wrapperCases() {
  static const std::vector<WrapperCase> cases = {
      {"DrvResetPDEV", 1, true, ON_PDEV(DrvResetPDEV(nullptr, dh))},
      {"DrvCompletePDEV", 2, false, ON_PDEV_VOID(DrvCompletePDEV(dh, nullptr))},
      {"DrvEnableSurface", 4, true, ON_PDEV(DrvEnableSurface(dh))},
      {"DrvDisableSurface", 5, false, ON_PDEV_VOID(DrvDisableSurface(dh))},
      {"DrvTextOut", 6, true, ON_SURFACE(DrvTextOut(pso, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0))},
      {"DrvQueryFont", 7, true, ON_PDEV(DrvQueryFont(dh, 0, 1, nullptr))},
      {"DrvQueryFontTree", 8, false, ON_PDEV(DrvQueryFontTree(dh, 0, 1, 2, nullptr))},
      {"DrvQueryFontData", 9, true, ON_PDEV(DrvQueryFontData(dh, nullptr, 0, 0, nullptr, nullptr, 0))},
      {"DrvGetGlyphMode", 10, true, ON_PDEV(DrvGetGlyphMode(dh, nullptr))},
      {"DrvQueryAdvanceWidths", 11, true, ON_PDEV(DrvQueryAdvanceWidths(dh, nullptr, 0, nullptr, nullptr, 0))},
      {"DrvStartDoc", 12, true, ON_SURFACE(DrvStartDoc(pso, nullptr, 7))},
      {"DrvStartPage", 13, true, ON_SURFACE(DrvStartPage(pso))},
      {"DrvSendPage", 14, true, ON_SURFACE(DrvSendPage(pso))},
      {"DrvEndDoc", 15, false, ON_SURFACE(DrvEndDoc(pso, 0))},
      {"DrvStartBanding", 16, true, ON_SURFACE(DrvStartBanding(pso, nullptr))},
      {"DrvNextBand", 17, true, ON_SURFACE(DrvNextBand(pso, nullptr))},
      {"DrvEscape", 18, true, ON_SURFACE(DrvEscape(pso, 4000, 0, nullptr, 0, nullptr))},
      {"DrvDrawEscape", 19, true, ON_SURFACE(DrvDrawEscape(pso, 4000, nullptr, nullptr, 0, nullptr))},
      {"DrvRealizeBrush", 20, true, ON_SURFACE(DrvRealizeBrush(nullptr, pso, nullptr, nullptr, nullptr, 0))},
      {"DrvDitherColor", 21, true, ON_PDEV(DrvDitherColor(dh, 0, 0, nullptr))},
      {"DrvStretchBlt", 23, true, ON_SURFACE(DrvStretchBlt(pso, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0))},
      {"DrvCopyBits", 24, true, ON_SURFACE(DrvCopyBits(pso, nullptr, nullptr, nullptr, nullptr, nullptr))},
      {"DrvPaint", 25, true, ON_SURFACE(DrvPaint(pso, nullptr, nullptr, nullptr, 0))},
      {"DrvStrokePath", 26, true, ON_SURFACE(DrvStrokePath(pso, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0))},
      {"DrvFillPath", 27, true, ON_SURFACE(DrvFillPath(pso, nullptr, nullptr, nullptr, nullptr, 0, 0))},
      {"DrvStrokeAndFillPath", 28, true, ON_SURFACE(DrvStrokeAndFillPath(pso, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0))},
      {"DrvFontManagement", 30, true, ON_SURFACE(DrvFontManagement(pso, nullptr, 0x10, 0, nullptr, 0, nullptr))},
      {"DrvQuerySpoolType", 31, false, ON_PDEV(DrvQuerySpoolType(dh, nullptr))},
      {"DrvAlphaBlend", 51, true, ON_SURFACE(DrvAlphaBlend(pso, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))},
      {"DrvGradientFill", 52, true, ON_SURFACE(DrvGradientFill(pso, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 0))},
      {"DrvIcmCheckBitmapBits", 53, true, ON_PDEV(DrvIcmCheckBitmapBits(dh, nullptr, nullptr, nullptr))},
      {"DrvIcmCreateColorTransform", 54, true, ON_PDEV(DrvIcmCreateColorTransform(dh, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0))},
      {"DrvIcmDeleteColorTransform", 55, true, ON_PDEV(DrvIcmDeleteColorTransform(dh, nullptr))},
      {"DrvPlgBlt", 56, true, ON_SURFACE(DrvPlgBlt(pso, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0))},
      {"DrvQueryDeviceSupport", 57, true, ON_SURFACE(DrvQueryDeviceSupport(pso, nullptr, nullptr, 0, 0, nullptr, 0, nullptr))},
      {"DrvQueryPerBandInfo", 58, true, ON_SURFACE(DrvQueryPerBandInfo(pso, nullptr))},
      {"DrvStretchBltROP", 59, true, ON_SURFACE(DrvStretchBltROP(pso, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0))},
      {"DrvTransparentBlt", 60, true, ON_SURFACE(DrvTransparentBlt(pso, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0))},
      {"DrvDisablePDEV", 3, false, ON_PDEV_VOID(DrvDisablePDEV(dh))},
  };
  return cases;
}

// Crosses the wrappers with the states a PDEV can be in. Refusal must leave the table untouched
// and set the state's error; forwarding must make exactly one call and leave the last error alone.
TEST_F(WrapperTest, PdevStatesDecideForwarding) {
  GfxPdev* wrongSignature = makePdev();
  wrongSignature->dwSignature = 0x12345678;
  GfxPdev* cancelled = makePdev();
  cancelled->fCancelled = TRUE;
  struct State {
    const char* name;
    void* pdev;
    DWORD error;  // 0: forwarded
  } states[] = {
      {"NULL", nullptr, ERROR_INVALID_PARAMETER},
      {"unreadable", noAccess_, ERROR_INVALID_PARAMETER},
      {"readable only in part", edgePdev_, ERROR_INVALID_PARAMETER},
      {"wrong signature", wrongSignature, ERROR_INVALID_PARAMETER},
      {"cancelled", cancelled, ERROR_CANCELLED},
      {"good", pdev_, 0},
  };
  for (const WrapperCase& w : wrapperCases()) {
    for (const State& s : states) {
      SCOPED_TRACE(testing::Message() << w.name << " on a " << s.name << " PDEV");
      g_seen = Seen();
      // Only these two PDEVs may be sampled by slot(); the others are unreadable or must not be
      // forwarded at all.
      g_pdev = static_cast<GfxPdev*>(s.pdev == pdev_ || s.pdev == cancelled ? s.pdev : nullptr);
      // A cancelled PDEV is still forwarded by wrappers without the cancel test. DrvEndDoc on it
      // must reach slot 15, while DrvStartPage must give 0 and ERROR_CANCELLED.
      bool forwards = s.error == 0 || (s.error == ERROR_CANCELLED && !w.cancelTest);
      // Cleared so that an error left by the previous case is not taken for this one's.
      SetLastError(0);
      UINT_PTR result = w.call(s.pdev);
      if (forwards) {
        ASSERT_EQ(g_seen.slots.size(), 1u);
        EXPECT_EQ(g_seen.slots[0], w.slot);
        EXPECT_EQ(result, kAnswer);
        EXPECT_EQ(GetLastError(), 0u);
      } else {
        EXPECT_TRUE(g_seen.slots.empty());
        EXPECT_EQ(GetLastError(), s.error);
        // Slots 2, 3 and 5 belong to the void wrappers, whose lambdas return kAnswer even when the
        // call was refused.
        if (w.slot != 2 && w.slot != 3 && w.slot != 5) {
          EXPECT_EQ(result, 0u);
        }
      }
    }
  }
}

TEST_F(WrapperTest, GoodCallsBecomeTheCurrentPdev) {
  SURFOBJ so = surfaceOf(pdev_);
  EXPECT_EQ(GfxCurrentPdev(), nullptr);
  // Stands for an ordinary forwarded call; the PDEV it carries becomes the current one.
  DrvPaint(&so, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(GfxCurrentPdev(), pdev_);
  EXPECT_EQ(GfxInstanceOfPdev(nullptr), &instance_);  // the fallback
  // Once the PDEV is forgotten, a null argument has nothing left to fall back to.
  GfxForgetCurrentPdev(pdev_);
  EXPECT_EQ(GfxInstanceOfPdev(nullptr), nullptr);
}

// The surface is stored in the PDEV only while the call runs: the slot must see it, and it must be
// gone afterwards, because the caller's SURFOBJ need not outlive the call.
TEST_F(WrapperTest, DocumentCallsLendTheirSurface) {
  SURFOBJ so = surfaceOf(pdev_);
  POINTL band = {};
  struct Case {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"DrvStartDoc", [&] { DrvStartDoc(&so, nullptr, 1); }},
      {"DrvStartPage", [&] { DrvStartPage(&so); }},
      {"DrvSendPage", [&] { DrvSendPage(&so); }},
      {"DrvEndDoc", [&] { DrvEndDoc(&so, 0); }},
      {"DrvStartBanding", [&] { DrvStartBanding(&so, &band); }},
      {"DrvNextBand", [&] { DrvNextBand(&so, &band); }},
  };
  for (const Case& c : cases) {
    g_seen = Seen();
    c.call();
    EXPECT_EQ(g_seen.documentSurface, &so) << c.name;
    EXPECT_EQ(pdev_->pDocumentSurface, nullptr) << c.name;
  }
  g_seen = Seen();
  // A drawing call as the counterexample: it must not lend its surface.
  DrvPaint(&so, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(g_seen.documentSurface, nullptr);
}

TEST_F(WrapperTest, SettingsChangedAtStartDocAndStartPage) {
  SURFOBJ so = surfaceOf(pdev_);
  // Only bit 0 of the core flags counts: 1 and 3 set the flag, 0 and 2 do not.
  for (DWORD flags : {0u, 1u, 3u, 2u}) {
    model_.dwCoreFlags = flags;
    // The flag is not cleared by the wrapper, so each round has to start it at FALSE.
    pdev_->fSettingsChanged = FALSE;
    DrvStartDoc(&so, nullptr, 1);
    EXPECT_FALSE(g_seen.settingsChanged);  // set after the call, if at all
    EXPECT_EQ(pdev_->fSettingsChanged, (flags & 1) ? TRUE : FALSE) << flags;
  }
  pdev_->fSettingsChanged = FALSE;
  // The model's flags are still 2 from the last round, so bit 0 is clear and DrvStartPage is seen
  // to set the flag regardless of it.
  DrvStartPage(&so);
  EXPECT_TRUE(g_seen.settingsChanged);  // set before the call
}

TEST_F(WrapperTest, SpoolTypeGoesToTheInstanceCore) {
  void* other[64] = {};
  // All entries are null, so asking the PDEV's own table would crash. The answer has to come
  // through pInstance->pCoreTable.
  pdev_->pDispatch = other;  // a recorder's table without the slot
  EXPECT_EQ(DrvQuerySpoolType(reinterpret_cast<DHPDEV>(pdev_), nullptr), BOOL(kAnswer));
  EXPECT_EQ(g_seen.slots, std::vector<int>{31});
}

// A copy from a device surface whitens the destination rectangle and nothing else, forwarding nothing.
TEST_F(WrapperTest, CopyFromADeviceSurfaceWhitensTheRectangle) {
  struct Format {
    ULONG iFormat;
    int bpp;
  } formats[] = {{BMF_1BPP, 1}, {BMF_8BPP, 8}, {BMF_24BPP, 24}};
  for (const Format& f : formats) {
    SCOPED_TRACE(f.bpp);
    SIZEL size = {16, 6};
    HBITMAP bitmap = EngCreateBitmap(size, 0, f.iFormat, BMF_TOPDOWN, nullptr);
    ASSERT_NE(bitmap, nullptr);
    SURFOBJ* dest = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
    ASSERT_NE(dest, nullptr);
    // Starts with every pixel black, so a white one outside the rectangle shows up as an overrun.
    std::memset(dest->pvBits, 0, dest->cjBits);
    SURFOBJ device = surfaceOf(pdev_);
    // At 1 bpp the columns 3 to 10 begin and end inside a byte: five pixels in byte 0 and three in
    // byte 1. The neighbouring bits must survive.
    RECTL rect = {3, 1, 11, 4};
    POINTL origin = {0, 0};
    g_seen = Seen();
    EXPECT_TRUE(DrvCopyBits(dest, &device, nullptr, nullptr, &rect, &origin));
    EXPECT_TRUE(g_seen.slots.empty());
    for (int y = 0; y < size.cy; ++y) {
      // lDelta is used for the step because rows are padded and may be longer than their pixels.
      const BYTE* row = static_cast<const BYTE*>(dest->pvScan0) + y * dest->lDelta;
      for (int x = 0; x < size.cx; ++x) {
        // At 1 bpp the leftmost pixel is the highest bit, so x = 3 is bit 4 of byte 0. At 24 bpp
        // only the first of a pixel's three bytes is looked at, so x = 3 reads byte 9.
        bool white = f.bpp == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x * f.bpp / 8] == 0xFF;
        bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
        EXPECT_EQ(white, inside) << x << "," << y;
      }
    }
    EngUnlockSurface(dest);
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
  }
}

// Whitening needs a destination and its rectangle; without either nothing is touched or forwarded.
TEST_F(WrapperTest, CopyFromADeviceSurfaceNeedsItsTarget) {
  SURFOBJ device = surfaceOf(pdev_);
  SURFOBJ bitmap = {};
  RECTL rect = {0, 0, 1, 1};
  struct Case {
    SURFOBJ* dest;
    RECTL* rect;
  } cases[] = {{nullptr, &rect}, {&bitmap, nullptr}};
  // Each case lacks one of the two things needed, and the call must fail before it touches the
  // other.
  for (const Case& c : cases) {
    g_seen = Seen();
    SetLastError(0);
    EXPECT_FALSE(DrvCopyBits(c.dest, &device, nullptr, nullptr, c.rect, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(g_seen.slots.empty());
  }
}

TEST_F(WrapperTest, CopyBetweenBitmapsIsCheckedAndForwarded) {
  SURFOBJ source = {};  // a bitmap without a PDEV
  // The surface type decides between whitening and forwarding, so a bitmap source goes to slot 24.
  source.iType = STYPE_BITMAP;
  SURFOBJ dest = surfaceOf(pdev_);
  EXPECT_TRUE(DrvCopyBits(&dest, &source, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(g_seen.slots, std::vector<int>{24});
  // With no PDEV on the destination the source's is used.
  g_seen = Seen();
  SURFOBJ bitmap = {};
  SURFOBJ fromDevice = surfaceOf(pdev_);
  // Overrides the device type but keeps the PDEV, which shows that carrying a PDEV alone does not
  // make a source count as a device surface.
  fromDevice.iType = STYPE_BITMAP;
  EXPECT_TRUE(DrvCopyBits(&bitmap, &fromDevice, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(g_seen.slots, std::vector<int>{24});
}

TEST_F(WrapperTest, QueryHooksAsksEveryDrawingCode) {
  instance_.pfnHook = testHook;
  // The codes are asked one after another on the same PDEV, so an answer left over from the
  // previous round would show as a second wanted code.
  for (INT code : {7, 22, 26, 35}) {
    g_plan.wantedCode = code;
    GfxQueryHooks(pdev_);
    for (INT c = 7; c <= 35; ++c) {
      int index = GfxHookIndex(c);
      // Codes without an index, such as 23 and 25, have no entry in afHookWanted.
      if (index >= 0) {
        EXPECT_EQ(pdev_->afHookWanted[index] != FALSE, c == code) << c;
      }
    }
  }
  EXPECT_EQ(GfxHookIndex(23), -1);
  EXPECT_EQ(GfxHookIndex(25), -1);
  instance_.pfnHook = CfgAnswerQueryNone;
  GfxQueryHooks(pdev_);
  // Asking again with a hook that wants nothing must clear what was stored before.
  for (BOOL wanted : pdev_->afHookWanted) EXPECT_FALSE(wanted);
}

// Each case runs one DrvBitBlt and checks what the caller gets back, whether the core was called
// and with which rop4, and how often the hook was raised.
TEST_F(WrapperTest, HookFramesAroundADrawingCall) {
  table_[22] = reinterpret_cast<void*>(bitBltSlot);
  instance_.pfnHook = testHook;
  SURFOBJ so = surfaceOf(pdev_);
  struct Case {
    const char* name;
    // Goes into dwMode. With 1 the blit raises code 7, with 0 it raises code 8.
    DWORD mode;
    HookPlan plan;
    BOOL result;
    bool called;
    ROP4 rop;
    // 2 means a frame before and one after the call, 1 means the call was skipped and no second
    // frame followed, 0 means the hook had not asked for the code.
    size_t raises;
  } cases[] = {
      {"hook answers nothing", 0, plan(8), TRUE, true, 0xF0F0, 2},
      {"skip with the default result", 0, plan(8, HOOKFRAME_SKIP_CALL, 0, 0, 0, true), TRUE, false, 0, 1},
      {"skip with a result", 0, plan(8, HOOKFRAME_SKIP_CALL | HOOKFRAME_RESULT_SET, HOOKFRAME_RESULT_TRUE, 0, 0, true),
       FALSE, false, 0, 1},
      {"changed arguments", 0, plan(8, HOOKFRAME_ARGS_CHANGED, 0, 0, 0, true, false, true), TRUE, true, 0xCCCC, 2},
      {"arguments not taken back", 0, plan(8, 0, 0, 0, 0, true, false, true), TRUE, true, 0xF0F0, 2},
      {"result replaced after", 0, plan(8, 0, 0, HOOKFRAME_RESULT_SET, HOOKFRAME_RESULT_TRUE, false, true), FALSE, true,
       0xF0F0, 2},
      {"journal device raises the journal code", 1, plan(7, HOOKFRAME_SKIP_CALL, 0, 0, 0, true), TRUE, false, 0, 1},
      {"journal code not wanted on a plain device", 0, plan(7), TRUE, true, 0xF0F0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_plan = c.plan;
    g_seen = Seen();
    pdev_->dwMode = c.mode;
    // Has to follow the new plan, because it asks the hook which codes it wants and stores the
    // answers that DrvBitBlt goes by.
    GfxQueryHooks(pdev_);
    // In "result replaced after" the core returns TRUE, but the second frame sets
    // HOOKFRAME_RESULT_SET and clears HOOKFRAME_RESULT_TRUE, so the caller gets FALSE.
    EXPECT_EQ(DrvBitBlt(&so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0xF0F0),
              c.result);
    EXPECT_EQ(!g_seen.slots.empty(), c.called);
    if (c.called) {
      // A changed argument reaches the core only with HOOKFRAME_ARGS_CHANGED: 0xCCCC arrives with
      // the flag, and the caller's 0xF0F0 without it, although the hook wrote to the frame both
      // times.
      EXPECT_EQ(g_seen.rop4, c.rop);
    }
    ASSERT_EQ(g_plan.raised.size(), c.raises);
    if (c.raises >= 1) {
      EXPECT_EQ(g_plan.raised[0].first, INT(c.plan.wantedCode));
      EXPECT_EQ(g_plan.raised[0].second, DWORD(HOOKFRAME_START));
    }
    if (c.raises == 2) {
      // The second frame must come without HOOKFRAME_BEFORE, the bit by which a hook tells the two
      // apart.
      EXPECT_EQ(g_plan.raised[1].second & HOOKFRAME_BEFORE, 0u);
    }
  }
}

// SetUp has installed CfgAnswerQueryNone as the hook, so the blit must reach the core with its
// rop4 unaltered.
TEST_F(WrapperTest, ShippedHookChangesNothing) {
  table_[22] = reinterpret_cast<void*>(bitBltSlot);
  GfxQueryHooks(pdev_);
  SURFOBJ so = surfaceOf(pdev_);
  EXPECT_TRUE(DrvBitBlt(&so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0xAACC));
  EXPECT_EQ(g_seen.rop4, 0xAACCu);
}

}  // namespace
