// Coordinates: mapping modes, window and viewport extents, the ISOTROPIC fit, world transforms,
// LPtoDP and DPtoLP.
#include <gtest/gtest.h>
#include <windows.h>

namespace {

// Gives a test its own memory DC, so extents, origins and transforms set by one test cannot leak
// into the next. The helpers convert a single point each way and return the result. They check
// success with EXPECT, so a refused conversion marks the test failed but lets it run on.
class Mapping : public ::testing::Test {
 protected:
  void SetUp() override { dc_ = CreateCompatibleDC(nullptr); }
  void TearDown() override { DeleteDC(dc_); }
  POINT toDevice(LONG x, LONG y) {
    POINT p{x, y};
    EXPECT_TRUE(LPtoDP(dc_, &p, 1));
    return p;
  }
  POINT toLogical(LONG x, LONG y) {
    POINT p{x, y};
    EXPECT_TRUE(DPtoLP(dc_, &p, 1));
    return p;
  }
  HDC dc_ = nullptr;
};

// At 96 pixels to the inch, 254 tenths of a millimetre are one inch, hence 96 pixels. Outside
// MM_TEXT the y sign flips: 50 hundredths of an inch up become device y -48. The points fall on
// whole pixels, so DPtoLP gives back the exact input.
TEST_F(Mapping, FixedModesScaleByTheDeviceResolutionWithYUp) {
  struct Case {
    int mode;
    POINT logical;
    POINT device;
  } cases[] = {
      {MM_TEXT, {12, 34}, {12, 34}},        {MM_LOMETRIC, {254, 254}, {96, -96}}, {MM_HIMETRIC, {2540, -5080}, {96, 192}},
      {MM_LOENGLISH, {100, 50}, {96, -48}}, {MM_HIENGLISH, {1000, 0}, {96, 0}},   {MM_TWIPS, {1440, -720}, {96, 48}},
  };
  for (const Case& c : cases) {
    SetMapMode(dc_, c.mode);
    POINT d = toDevice(c.logical.x, c.logical.y);
    EXPECT_EQ(d.x, c.device.x) << c.mode;
    EXPECT_EQ(d.y, c.device.y) << c.mode;
    POINT l = toLogical(c.device.x, c.device.y);
    EXPECT_EQ(l.x, c.logical.x) << c.mode;
    EXPECT_EQ(l.y, c.logical.y) << c.mode;
  }
}

TEST_F(Mapping, ExtentsChangeOnlyInTheScalableModes) {
  SIZE size{};
  // In MM_TEXT the call reports success yet changes nothing, and the extent read back is still 1.
  EXPECT_TRUE(SetWindowExtEx(dc_, 10, 10, nullptr));
  GetWindowExtEx(dc_, &size);
  EXPECT_EQ(size.cx, 1);
  SetMapMode(dc_, MM_ANISOTROPIC);
  EXPECT_TRUE(SetWindowExtEx(dc_, 10, 20, &size));
  EXPECT_TRUE(SetViewportExtEx(dc_, 30, -20, nullptr));
  // A zero extent would leave no scale to convert with. The refusal must also keep 30 and -20,
  // which the conversion below depends on.
  EXPECT_FALSE(SetViewportExtEx(dc_, 0, 5, nullptr));
  SetWindowOrgEx(dc_, 5, 5, nullptr);
  SetViewportOrgEx(dc_, 100, 200, nullptr);
  POINT d = toDevice(15, 25);  // (15 - 5) * 3 + 100, (25 - 5) * -1 + 200
  EXPECT_EQ(d.x, 130);
  EXPECT_EQ(d.y, 180);
  // The extents become 30 * 1 / 3 = 10 and -20 * 2 / 1 = -40.
  EXPECT_TRUE(ScaleViewportExtEx(dc_, 1, 3, 2, 1, &size));
  GetViewportExtEx(dc_, &size);
  EXPECT_EQ(size.cx, 10);
  EXPECT_EQ(size.cy, -40);
  EXPECT_FALSE(ScaleViewportExtEx(dc_, 1, 0, 1, 1, nullptr));
  OffsetViewportOrgEx(dc_, -100, -200, nullptr);
  POINT org{};
  GetViewportOrgEx(dc_, &org);
  EXPECT_EQ(org.x, 0);
}

// The axis with the larger viewport to window ratio is shrunk to match the other. For a 100x50
// window and 300x300 asked, the ratios are 3 and 6, so y drops to 50 * 3 = 150.
TEST_F(Mapping, IsotropicShrinksOneViewportExtentKeepingSigns) {
  struct Case {
    SIZE window, asked, answered;
  } cases[] = {
      {{100, 100}, {200, -400}, {200, -200}},
      {{100, 50}, {300, 300}, {300, 150}},
      {{-100, 100}, {50, 200}, {50, 50}},
      {{100, 100}, {-400, 200}, {-200, 200}},
      {{640, 480}, {1000, 1000}, {1000, 750}},
      {{3, 7}, {10, 10}, {4, 10}},  // 10 * 3 / 7 = 4.29, rounded
      {{1000, 3}, {7, 7}, {7, 1}},  // never shrunk to nothing
      {{20, 10}, {40, 20}, {40, 20}},
  };
  for (const Case& c : cases) {
    // Passing through MM_TEXT resets the extents, so a case does not start from those of the case
    // before.
    SetMapMode(dc_, MM_TEXT);
    SetMapMode(dc_, MM_ISOTROPIC);
    // The window extent goes first because the viewport call fits against the ratio it finds
    // there.
    ASSERT_TRUE(SetWindowExtEx(dc_, c.window.cx, c.window.cy, nullptr));
    ASSERT_TRUE(SetViewportExtEx(dc_, c.asked.cx, c.asked.cy, nullptr));
    SIZE size{};
    GetViewportExtEx(dc_, &size);
    EXPECT_EQ(size.cx, c.answered.cx) << c.window.cx << "x" << c.window.cy;
    EXPECT_EQ(size.cy, c.answered.cy) << c.window.cx << "x" << c.window.cy;
    GetWindowExtEx(dc_, &size);
    EXPECT_EQ(size.cx, c.window.cx);
  }
  // LPtoDP with the fitted extents: units are equal along both axes.
  SetMapMode(dc_, MM_ISOTROPIC);
  SetWindowExtEx(dc_, 100, 100, nullptr);
  SetViewportExtEx(dc_, 200, -400, nullptr);
  SetViewportOrgEx(dc_, 50, 300, nullptr);
  // The asked -400 was fitted to -200, so x is 10 * 2 + 50 = 70 and y is 10 * -2 + 300 = 280.
  POINT d = toDevice(10, 10);
  EXPECT_EQ(d.x, 70);
  EXPECT_EQ(d.y, 280);
}

TEST_F(Mapping, DevicePointsRoundToTheNearestPixelThroughSixteenths) {
  SetMapMode(dc_, MM_ANISOTROPIC);
  SetWindowExtEx(dc_, 3, 3, nullptr);
  SetViewportExtEx(dc_, 2, 2, nullptr);
  struct Case {
    LONG logical, device;
  } cases[] = {{1, 1}, {-1, -1}, {2, 1}, {-2, -1}, {3, 2}, {4, 3}, {-4, -3}};
  // The scale is 2/3, so 2 maps to 1.33 and lands on 1, while 4 maps to 2.67 and lands on 3.
  for (const Case& c : cases) EXPECT_EQ(toDevice(c.logical, 0).x, c.device) << c.logical;
  // Exactly half a pixel rounds up, as (v + 8) >> 4 of the sixteenths does.
  SetWindowExtEx(dc_, 2, 2, nullptr);
  SetViewportExtEx(dc_, 1, 1, nullptr);
  // One unit is 8 sixteenths: (8 + 8) >> 4 = 1, but (-8 + 8) >> 4 = 0. Halves therefore go towards
  // positive infinity, not away from zero.
  EXPECT_EQ(toDevice(1, 0).x, 1);
  EXPECT_EQ(toDevice(-1, 0).x, 0);
}

TEST_F(Mapping, WorldTransformsNeedAdvancedModeAndComposeInOrder) {
  // With x' = x * eM11 + y * eM21 and y' = x * eM12 + y * eM22, the point (10, 0) turns into (0,
  // 10).
  XFORM rotate{0, 1, -1, 0, 0, 0};
  EXPECT_FALSE(SetWorldTransform(dc_, &rotate));
  EXPECT_EQ(SetGraphicsMode(dc_, GM_ADVANCED), GM_COMPATIBLE);
  ASSERT_TRUE(SetWorldTransform(dc_, &rotate));
  POINT d = toDevice(10, 0);
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.y, 10);
  EXPECT_EQ(SetGraphicsMode(dc_, GM_COMPATIBLE), 0);  // refused while the transform is not the identity
  // The determinant is 1 * 4 - 2 * 2 = 0, so there is no inverse for DPtoLP to use.
  XFORM singular{1, 2, 2, 4, 0, 0};
  EXPECT_FALSE(SetWorldTransform(dc_, &singular));

  XFORM translate{1, 0, 0, 1, 5, 0}, scale{2, 0, 0, 2, 0, 0};
  SetWorldTransform(dc_, &translate);
  ModifyWorldTransform(dc_, &scale, MWT_LEFTMULTIPLY);  // scale first, then translate
  // Scaling first gives 1 * 2 + 5 = 7; the other order below gives (1 + 5) * 2 = 12.
  EXPECT_EQ(toDevice(1, 0).x, 7);
  SetWorldTransform(dc_, &translate);
  ModifyWorldTransform(dc_, &scale, MWT_RIGHTMULTIPLY);  // translate first, then scale
  EXPECT_EQ(toDevice(1, 0).x, 12);
  XFORM combined{};
  CombineTransform(&combined, &translate, &scale);
  EXPECT_EQ(combined.eDx, 10.0f);
  EXPECT_EQ(toLogical(12, 0).x, 1);

  // The world transform comes before the page transform.
  SetMapMode(dc_, MM_ANISOTROPIC);
  SetViewportExtEx(dc_, 3, 3, nullptr);
  // The world transform yields 12, and the page scale of 3 over a window extent of 1 makes it 36.
  EXPECT_EQ(toDevice(1, 0).x, 36);
  // Back at the identity, the DC can leave advanced mode, which was refused earlier.
  ModifyWorldTransform(dc_, nullptr, MWT_IDENTITY);
  EXPECT_EQ(toDevice(1, 0).x, 3);
  EXPECT_EQ(SetGraphicsMode(dc_, GM_COMPATIBLE), GM_ADVANCED);
}

TEST_F(Mapping, SaveDcKeepsTheCoordinateSystem) {
  SetMapMode(dc_, MM_LOMETRIC);
  SetViewportOrgEx(dc_, 10, 10, nullptr);
  SaveDC(dc_);
  SetMapMode(dc_, MM_TEXT);
  SetViewportOrgEx(dc_, 0, 0, nullptr);
  RestoreDC(dc_, -1);
  EXPECT_EQ(GetMapMode(dc_), MM_LOMETRIC);
  // The restored mode maps 254 to 96 and the restored origin adds 10.
  POINT d = toDevice(254, 0);
  EXPECT_EQ(d.x, 106);
  EXPECT_EQ(d.y, 10);
}

}  // namespace
