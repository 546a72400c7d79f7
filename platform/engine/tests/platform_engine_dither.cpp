// Driver dithering of solid brushes: a device whose DEVINFO asks for it is given the colour by
// DrvDitherColor with a buffer of its dither size, and its answer becomes the brush: a tile used as
// the pattern, a colour index, or the solid colour left to halftoning.
#include <gtest/gtest.h>

#include "engine/brush.h"
#include "engine/pixel.h"
#include "engine/surface.h"

#include <cstring>

namespace {

struct DitherLog {
  int calls = 0;
  DHPDEV dhpdev = nullptr;
  ULONG mode = 0;
  ULONG rgb = 0;
  ULONG answer = DCR_DRIVER;
  int realizeCalls = 0;
  SURFOBJ* pattern = nullptr;
  ULONG iHatch = 0;
};
DitherLog g_log;

// The tile a 32 x 32 one-bit dither fills: rows of 4 bytes, the row number in every byte.
ULONG APIENTRY TestDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) {
  ++g_log.calls;
  g_log.dhpdev = dhpdev;
  g_log.mode = iMode;
  g_log.rgb = rgb;
  if (g_log.answer == DCR_SOLID) pul[0] = 1;
  if (g_log.answer == DCR_DRIVER) {
    BYTE* bytes = reinterpret_cast<BYTE*>(pul);
    for (int row = 0; row < 32; ++row) std::memset(bytes + 4 * row, row, 4);
  }
  return g_log.answer;
}

BOOL APIENTRY TestRealizeBrush(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ*, ULONG iHatch) {
  ++g_log.realizeCalls;
  g_log.pattern = psoPattern;
  g_log.iHatch = iHatch;
  return BRUSHOBJ_pvAllocRbrush(pbo, 4) != nullptr;
}

class Dither : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = DitherLog();
    DRVFN functions[] = {{INDEX_DrvDitherColor, reinterpret_cast<PFN>(TestDitherColor)},
                         {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(TestRealizeBrush)}};
    DRVENABLEDATA table = {DDI_DRIVER_VERSION_NT5, 2, functions};
    hdev_ = qv::engine::createDevice(&table);
    qv::engine::setDeviceInstance(hdev_, reinterpret_cast<DHPDEV>(0x1234));
    surface_ = EngCreateDeviceSurface(nullptr, SIZEL{100, 100}, BMF_1BPP);
    EngAssociateSurface(surface_, hdev_, HOOK_BITBLT);
    target_ = EngLockSurface(surface_);
  }
  void TearDown() override {
    qv::engine::setDeviceDithering(hdev_, 0, 0, 0, 0);
    EngUnlockSurface(target_);
    EngDeleteSurface(surface_);
    qv::engine::deleteDevice(hdev_);
  }
  BRUSHOBJ* solid(COLORREF rgb) {
    qv::engine::BrushDesc desc;
    desc.iSolidColor = 0;
    desc.rgb = rgb;
    desc.target = target_;
    return qv::engine::createBrush(desc);
  }
  HDEV hdev_ = nullptr;
  HSURF surface_ = nullptr;
  SURFOBJ* target_ = nullptr;
};

TEST_F(Dither, ADriverTileBecomesTheBrushPattern) {
  qv::engine::setDeviceDithering(hdev_, GCAPS_MONO_DITHER, 32, 32, BMF_1BPP);
  BRUSHOBJ* brush = solid(0x00808080);
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(g_log.calls, 1);
  EXPECT_EQ(g_log.dhpdev, reinterpret_cast<DHPDEV>(0x1234));
  EXPECT_EQ(g_log.mode, ULONG(DM_MONOCHROME));
  EXPECT_EQ(g_log.rgb, 0x00808080u);
  EXPECT_EQ(brush->iSolidColor, 0xFFFFFFFFu) << "a pattern brush now";

  // The driver realizes the tile as a bitmap pattern.
  ASSERT_NE(BRUSHOBJ_pvGetRbrush(brush), nullptr);
  EXPECT_EQ(g_log.realizeCalls, 1);
  EXPECT_EQ(g_log.iHatch, ULONG(HS_DDI_MAX));
  ASSERT_NE(g_log.pattern, nullptr);
  EXPECT_EQ(g_log.pattern->sizlBitmap.cx, 32);
  EXPECT_EQ(g_log.pattern->sizlBitmap.cy, 32);
  EXPECT_EQ(g_log.pattern->iBitmapFormat, ULONG(BMF_1BPP));
  for (LONG row = 0; row < 32; ++row) EXPECT_EQ(qv::engine::rowAddress(g_log.pattern, row)[0], BYTE(row));

  // The engine draws with the same tile: row 3 is 00000011 in every byte.
  qv::engine::BrushPattern pattern(brush, POINTL{0, 0});
  ASSERT_TRUE(pattern.valid());
  ULONG values[8];
  pattern.row(0, 3, 8, values);
  EXPECT_EQ(std::vector<ULONG>(values, values + 8), (std::vector<ULONG>{0, 0, 0, 0, 0, 0, 1, 1}));
  qv::engine::deleteBrush(brush);
}

TEST_F(Dither, OtherAnswersAndDevicesThatDoNotAsk) {
  struct Case {
    const char* what;
    FLONG caps;
    COLORREF rgb;
    ULONG answer;
    int calls;
    ULONG solidColor;
  } cases[] = {
      {"a colour index", GCAPS_COLOR_DITHER, 0x000000FF, DCR_SOLID, 1, 1},
      {"left to halftoning", GCAPS_COLOR_DITHER, 0x000000FF, DCR_HALFTONE, 1, 0},
      {"a device that does not dither", 0, 0x000000FF, DCR_DRIVER, 0, 0},
      {"a device that asks for something else", GCAPS_BEZIERS, 0x000000FF, DCR_DRIVER, 0, 0},
      {"no colour known", GCAPS_COLOR_DITHER, 0xFFFFFFFF, DCR_DRIVER, 0, 0},
  };
  for (const Case& c : cases) {
    g_log = DitherLog();
    g_log.answer = c.answer;
    qv::engine::setDeviceDithering(hdev_, c.caps, 32, 32, BMF_1BPP);
    BRUSHOBJ* brush = solid(c.rgb);
    ASSERT_NE(brush, nullptr) << c.what;
    EXPECT_EQ(g_log.calls, c.calls) << c.what;
    if (c.calls) {
      EXPECT_EQ(g_log.mode, ULONG(DM_DEFAULT)) << c.what;
    }
    EXPECT_EQ(brush->iSolidColor, c.solidColor) << c.what;
    qv::engine::deleteBrush(brush);
  }
}

}  // namespace
