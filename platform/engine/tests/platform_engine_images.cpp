// Engine services the printer driver's images lean on: erasing a device surface through the driver's
// BitBlt, and bitmap creation and ROP stretches that tests make fail.
#include <gtest/gtest.h>

#include <windows.h>
#include <winddi.h>

#include "engine/surface.h"

#include <vector>

namespace {

// Runs engine drawing calls on small surfaces and checks what comes out. Erasing a device surface
// is judged by the call that reaches the driver's DrvBitBlt, which the fixture's driver table
// points at a recorder; erasing a bitmap is judged by its pixels. The recorder writes to one
// global list, so the list is emptied before each test and again before each erase case that
// counts blits. Injected faults are global too, and TearDown resets them so that none reaches the
// next test.
struct BlitRecord {
  ROP4 rop4;
  RECTL rect;
  ULONG iSolidColor;
  bool hadSource;
};
std::vector<BlitRecord> g_blits;

BOOL APIENTRY RecordBitBlt(SURFOBJ*, SURFOBJ* psoSrc, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL* prclTrg, POINTL*, POINTL*,
                           BRUSHOBJ* pbo, POINTL*, ROP4 rop4) {
  // The rectangle is stored by value because the caller's pointer need not outlive the call.
  // 0xDEAD marks a blit that came without a brush, which none of the expected colours equals.
  g_blits.push_back({rop4, *prclTrg, pbo ? pbo->iSolidColor : 0xDEAD, psoSrc != nullptr});
  return TRUE;
}

class EngineImages : public ::testing::Test {
 protected:
  void SetUp() override {
    g_blits.clear();
    DRVFN functions[] = {{INDEX_DrvBitBlt, reinterpret_cast<PFN>(RecordBitBlt)}};
    // The 1 is the number of entries in functions and has to grow with that array.
    DRVENABLEDATA table = {DDI_DRIVER_VERSION_NT5, 1, functions};
    hdev_ = qv::engine::createDevice(&table);
  }
  void TearDown() override {
    qv::engine::deleteDevice(hdev_);
    QvResetFaults();
  }
  HDEV hdev_ = nullptr;
};

TEST_F(EngineImages, ErasingADeviceSurfaceIsASolidFillThroughTheDriver) {
  struct Case {
    ULONG iFormat;
    ULONG iColor;
    // The erase colour cut to the surface's depth: 0x12345678 at 8 bpp leaves 0x78, and all ones
    // at 1 bpp leave 1.
    ULONG expected;
  } cases[] = {{BMF_1BPP, 0xFFFFFFFF, 1}, {BMF_24BPP, 0xFFFFFFFF, 0xFFFFFF}, {BMF_8BPP, 0x12345678, 0x78}};
  for (const Case& c : cases) {
    g_blits.clear();
    HSURF hsurf = EngCreateDeviceSurface(nullptr, SIZEL{100, 80}, c.iFormat);
    // HOOK_BITBLT is what sends this surface's blits to the driver; without it the recorder would
    // see nothing.
    ASSERT_TRUE(EngAssociateSurface(hsurf, hdev_, HOOK_BITBLT));
    SURFOBJ* pso = EngLockSurface(hsurf);
    RECTL rc = {10, 20, 30, 40};
    EXPECT_TRUE(EngEraseSurface(pso, &rc, c.iColor));
    ASSERT_EQ(g_blits.size(), 1u) << c.iFormat;
    // PATCOPY in both halves of the ROP4: the result is the brush alone, so no source surface is
    // expected either.
    EXPECT_EQ(g_blits[0].rop4, 0xF0F0u);
    EXPECT_EQ(g_blits[0].iSolidColor, c.expected) << c.iFormat;
    EXPECT_FALSE(g_blits[0].hadSource);
    EXPECT_EQ(g_blits[0].rect.left, 10);
    EXPECT_EQ(g_blits[0].rect.bottom, 40);
    EngUnlockSurface(pso);
    EngDeleteSurface(hsurf);
  }
}

TEST_F(EngineImages, ErasingABitmapFillsItsRectangle) {
  HSURF hsurf = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{8, 4}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr));
  SURFOBJ* pso = EngLockSurface(hsurf);
  RECTL rc = {2, 1, 5, 3};
  EXPECT_TRUE(EngEraseSurface(pso, &rc, 0x7F));
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 8; ++x) {
      BYTE v = static_cast<BYTE*>(pso->pvScan0)[y * pso->lDelta + x];
      // Right and bottom edges are exclusive: {2, 1, 5, 3} fills columns 2 to 4 of rows 1 and 2,
      // and the rest keeps its initial 0.
      EXPECT_EQ(v, (x >= 2 && x < 5 && y >= 1 && y < 3) ? 0x7F : 0) << x << "," << y;
    }
  EXPECT_TRUE(g_blits.empty());
  EngUnlockSurface(pso);
  EngDeleteSurface(hsurf);
}

TEST_F(EngineImages, BitmapCreationAndRopStretchesFailOnRequest) {
  // The number picks the call that fails: with 2, the first bitmap is made, the second fails and
  // the third is made again.
  QvInjectFault("EngCreateBitmap", 2, ERROR_NOT_ENOUGH_MEMORY);
  HBITMAP first = EngCreateBitmap(SIZEL{4, 4}, 0, BMF_24BPP, 0, nullptr);
  SetLastError(0);
  EXPECT_EQ(EngCreateBitmap(SIZEL{4, 4}, 0, BMF_24BPP, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  HBITMAP third = EngCreateBitmap(SIZEL{4, 4}, 0, BMF_24BPP, 0, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(third, nullptr);

  SURFOBJ* dst = EngLockSurface(reinterpret_cast<HSURF>(first));
  SURFOBJ* src = EngLockSurface(reinterpret_cast<HSURF>(third));
  RECTL rc = {0, 0, 4, 4};
  // With 1 the next stretch fails; the same call repeated then succeeds, which shows that the
  // fault is spent after one hit.
  QvInjectFault("EngStretchBltROP", 1, ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(EngStretchBltROP(dst, src, nullptr, nullptr, nullptr, nullptr, nullptr, &rc, &rc, nullptr, COLORONCOLOR,
                                nullptr, 0xCCCC));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  EXPECT_TRUE(EngStretchBltROP(dst, src, nullptr, nullptr, nullptr, nullptr, nullptr, &rc, &rc, nullptr, COLORONCOLOR,
                               nullptr, 0xCCCC));
  EngUnlockSurface(dst);
  EngUnlockSurface(src);
  EngDeleteSurface(reinterpret_cast<HSURF>(first));
  EngDeleteSurface(reinterpret_cast<HSURF>(third));
}

}  // namespace
