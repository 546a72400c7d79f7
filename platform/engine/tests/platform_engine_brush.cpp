// Brushes: solid colours, realisation by the device's DrvRealizeBrush (called once, cached,
// NULL when absent or refused), realisation memory and its failure, and pattern brushes.
#include <gtest/gtest.h>

#include "engine/brush.h"
#include "engine/surface.h"
#include "engine/xlate.h"
#include "engine_core_support.h"

using enginetest::Bitmap;

namespace {

// What the test driver's DrvRealizeBrush saw and how it answers.
struct RealizeLog {
  int calls = 0;
  // Returned only after the allocation step, so FALSE together with allocate set models a driver
  // that fills its memory and then refuses the brush.
  BOOL answer = TRUE;
  bool allocate = true;
  ULONG iHatch = 0;
  SURFOBJ* target = nullptr;
  SURFOBJ* pattern = nullptr;
  XLATEOBJ* xlate = nullptr;
  std::vector<std::string> patternPicture;
};
// The driver function is a plain function pointer with no context argument, so its settings and
// findings live in this global. SetUp resets it for each test.
RealizeLog g_log;

BOOL TestRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ* pxlo, ULONG iHatch) {
  ++g_log.calls;
  g_log.iHatch = iHatch;
  g_log.target = psoTarget;
  g_log.pattern = psoPattern;
  g_log.xlate = pxlo;
  g_log.patternPicture.clear();
  // The null check sits in the loop condition, so a call without a pattern records an empty
  // picture instead of dereferencing it.
  for (LONG y = 0; psoPattern && y < psoPattern->sizlBitmap.cy; ++y) {
    std::string row;
    for (LONG x = 0; x < psoPattern->sizlBitmap.cx; ++x) row += qv::engine::readPixel(psoPattern, x, y) ? '#' : '.';
    g_log.patternPicture.push_back(row);
  }
  if (g_log.allocate) {
    // 16 bytes are the four ULONGs checked below. On a failed allocation the call has already been
    // counted, which is why that case still expects one call.
    auto* realized = static_cast<ULONG*>(BRUSHOBJ_pvAllocRbrush(pbo, 16));
    if (!realized) return FALSE;
    EXPECT_EQ(realized[0] | realized[1] | realized[2] | realized[3], 0u) << "realisation memory starts zeroed";
    // A marker the caller can recognise, proving that BRUSHOBJ_pvGetRbrush hands back this very
    // block.
    realized[0] = 0xC0FFEE;
  }
  return g_log.answer;
}

class Brushes : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = RealizeLog();
    DRVFN functions[] = {{INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(TestRealizeBrush)}};
    DRVENABLEDATA table = {DDI_DRIVER_VERSION_NT5, 1, functions};
    hdev_ = qv::engine::createDevice(&table);
    // A device made without a driver table has no DrvRealizeBrush. Surfaces tied to it serve the
    // case where the driver is never called.
    plain_ = qv::engine::createDevice(nullptr);
    device_ = EngCreateDeviceSurface(nullptr, SIZEL{100, 100}, BMF_1BPP);
    // The brush names only a target surface, so this association is what leads the engine from the
    // brush to TestRealizeBrush.
    EngAssociateSurface(device_, hdev_, HOOK_BITBLT);
    target_ = EngLockSurface(device_);
  }
  void TearDown() override {
    // Teardown runs in reverse: unlock, delete the surface, then the devices. Injected faults are
    // cleared last so that none reaches the next test.
    EngUnlockSurface(target_);
    EngDeleteSurface(device_);
    qv::engine::deleteDevice(hdev_);
    qv::engine::deleteDevice(plain_);
    QvResetFaults();
  }
  BRUSHOBJ* hatchBrush(ULONG hatch, SURFOBJ* target) {
    qv::engine::BrushDesc desc;
    desc.iHatch = hatch;
    desc.target = target;
    return qv::engine::createBrush(desc);
  }
  HDEV hdev_ = nullptr, plain_ = nullptr;
  HSURF device_ = nullptr;
  SURFOBJ* target_ = nullptr;
};

TEST_F(Brushes, TheDriverRealisesAHatchOnceAndTheEngineKeepsIt) {
  BRUSHOBJ* brush = hatchBrush(HS_CROSS, target_);
  ASSERT_NE(brush, nullptr);
  // All ones in iSolidColor marks a brush that is not solid and therefore has to be realised.
  EXPECT_EQ(brush->iSolidColor, 0xFFFFFFFFu);
  void* first = BRUSHOBJ_pvGetRbrush(brush);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*static_cast<ULONG*>(first), 0xC0FFEEu);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush), first);
  EXPECT_EQ(brush->pvRbrush, first);
  EXPECT_EQ(g_log.calls, 1);
  EXPECT_EQ(g_log.iHatch, (ULONG)HS_CROSS);
  EXPECT_EQ(g_log.target, target_);
  // The hatch the driver is given: 8x8, 1 bits on the lines.
  std::vector<std::string> cross(7, ".......#");
  // The vertical line is column 7 and the horizontal line is row 7: seven rows with one set pixel
  // each, then one full row.
  cross.push_back("########");
  EXPECT_EQ(g_log.patternPicture, cross);
  ASSERT_NE(g_log.pattern, nullptr);
  EXPECT_EQ(g_log.pattern->iBitmapFormat, (ULONG)BMF_1BPP);
  qv::engine::deleteBrush(brush);
}

TEST_F(Brushes, ARefusedOrMissingRealisationGivesNull) {
  const struct {
    const char* name;
    BOOL answer;
    bool allocate;
    bool failAllocation;
    bool withDriver;
    // Driver calls expected over two requests for the realisation. A 1 shows that a refusal is
    // remembered too, since the second request does not ask the driver again.
    int calls;
  } cases[] = {
      {"driver answers FALSE", FALSE, true, false, true, 1},
      {"driver allocates nothing", TRUE, false, false, true, 1},
      {"allocation fails", TRUE, true, true, true, 1},
      {"no DrvRealizeBrush", TRUE, true, false, false, 0},
  };
  for (const auto& c : cases) {
    g_log = RealizeLog();
    g_log.answer = c.answer;
    g_log.allocate = c.allocate;
    HSURF other = EngCreateDeviceSurface(nullptr, SIZEL{10, 10}, BMF_1BPP);
    EngAssociateSurface(other, plain_, 0);
    SURFOBJ* otherTarget = EngLockSurface(other);
    BRUSHOBJ* brush = hatchBrush(HS_VERTICAL, c.withDriver ? target_ : otherTarget);
    if (c.failAllocation) QvInjectFault("BRUSHOBJ_pvAllocRbrush", 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush), nullptr) << c.name;
    // In the first case memory was allocated and written before the driver said FALSE, yet the
    // brush must not expose it.
    EXPECT_EQ(brush->pvRbrush, nullptr) << c.name;
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush), nullptr) << c.name;
    EXPECT_EQ(g_log.calls, c.calls) << c.name;
    qv::engine::deleteBrush(brush);
    EngUnlockSurface(otherTarget);
    EngDeleteSurface(other);
  }
}

TEST_F(Brushes, SolidBrushesCarryTheirColourAndNeedNoRealisation) {
  qv::engine::BrushDesc desc;
  desc.iSolidColor = 0x00ABCDEF;
  desc.target = target_;
  BRUSHOBJ* brush = qv::engine::createBrush(desc);
  EXPECT_EQ(brush->iSolidColor, 0x00ABCDEFu);
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(brush), 0x00ABCDEFu);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush), nullptr);
  EXPECT_EQ(g_log.calls, 0);
  qv::engine::deleteBrush(brush);
}

TEST_F(Brushes, PatternBrushesHandTheirBitsAndTranslationToTheDriver) {
  Bitmap pattern(BMF_8BPP, 3, 2);
  pattern.draw({"#..", ".##"}, 5, 0);
  // The table's contents do not matter here, because the test only checks that the same XLATEOBJ
  // pointer reaches the driver.
  ULONG colors[256] = {};
  XLATEOBJ* xlo = qv::engine::createTableXlate(colors, 256, BMF_1BPP);
  qv::engine::BrushDesc desc;
  // Values from HS_DDI_MAX upwards mean a pattern brush rather than a hatch, and the driver
  // receives the exact value given.
  desc.iHatch = HS_DDI_MAX + 4;
  desc.pattern = pattern.so();
  desc.xlate = xlo;
  desc.target = target_;
  BRUSHOBJ* brush = qv::engine::createBrush(desc);
  ASSERT_NE(BRUSHOBJ_pvGetRbrush(brush), nullptr);
  EXPECT_EQ(g_log.pattern, pattern.so());
  EXPECT_EQ(g_log.xlate, xlo);
  EXPECT_EQ(g_log.iHatch, (ULONG)(HS_DDI_MAX + 4));
  qv::engine::deleteBrush(brush);
  qv::engine::deleteXlate(xlo);

  // An index in the pattern range without a pattern surface is rejected at creation, not at
  // realisation.
  qv::engine::BrushDesc noBits;
  noBits.iHatch = HS_DDI_MAX;
  EXPECT_EQ(qv::engine::createBrush(noBits), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST_F(Brushes, PatternsRepeatFromTheBrushOriginThroughTheirTranslation) {
  // A 3x2 pattern of 8-bpp values drawn on 8 bpp through a table that adds 0x10.
  Bitmap pattern(BMF_8BPP, 3, 2);
  pattern.draw({"#..", ".##"}, 1, 0);
  ULONG colors[256];
  // Pattern value 1 becomes 0x11 and 0 becomes 0x10. The mask keeps the sum within 8 bits, so 0xF0
  // wraps to 0.
  for (ULONG i = 0; i < 256; ++i) colors[i] = (i + 0x10) & 0xFF;
  XLATEOBJ* xlo = qv::engine::createTableXlate(colors, 256, BMF_8BPP);
  qv::engine::BrushDesc desc;
  desc.iHatch = HS_DDI_MAX;
  desc.pattern = pattern.so();
  desc.xlate = xlo;
  BRUSHOBJ* brush = qv::engine::createBrush(desc);
  Bitmap dest(BMF_8BPP, 7, 4);
  RECTL rc{0, 0, 7, 4};
  // Destination (x, y) takes pattern cell ((x-1) mod 3, (y-1) mod 2), wrapped to stay
  // non-negative. Pixel (0,0) thus reads column 2 of row 1, a '#', which starts the first expected
  // row.
  POINTL origin{1, 1};
  ASSERT_TRUE(EngBitBlt(dest.so(), nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, brush, &origin, 0xF0F0));
  enginetest::expectPicture(dest, {"#.##.##", ".#..#..", "#.##.##", ".#..#.."}, "pattern_origin", 0x11);
  // The '.' cells are translated and drawn as well: a 0 here would mean the pixel was skipped or
  // left untranslated.
  EXPECT_EQ(dest.at(0, 1), 0x10u);
  qv::engine::deleteBrush(brush);
  qv::engine::deleteXlate(xlo);
}

}  // namespace
