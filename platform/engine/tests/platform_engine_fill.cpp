// Path fills: the pixel-centre rule with its left/top edges, ALTERNATE against WINDING, flattened
// Béziers, regions from paths, EngFillPath and EngPaint with clips, brushes and mixes.
#include <gtest/gtest.h>
#include <windows.h>
#include <winddi.h>

#include "engine/brush.h"
#include "engine/clip_object.h"
#include "engine/raster.h"
#include "engine_core_support.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using enginetest::Bitmap;
using enginetest::expectPicture;
using qv::EngineClip;
using qv::EnginePath;
using qv::Region;
using qv::engine::pathToRegion;

// An empty region gives an empty string, so two empty results compare equal.
std::string show(const Region& r) {
  std::string s;
  for (const RECTL& rc : r.rects())
    s += "(" + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
         std::to_string(rc.bottom) + ")";
  return s;
}

// A closed polygon of 28.4 points.
void polygon(EnginePath& path, const std::vector<POINTFIX>& pts) {
  // Needs at least one point, as the first one starts the figure. The remaining points follow as
  // one polyline and closing adds the last edge.
  path.moveTo(pts[0]);
  path.polyLineTo(pts.data() + 1, pts.size() - 1);
  path.closeFigure();
}

// Takes 28.4 values, so 160 means 10 pixels. The flag reverses the order of the corners, which
// changes the sign a figure adds to the winding count but not its outline.
void rectangle(EnginePath& path, FIX l, FIX t, FIX r, FIX b, bool clockwise = true) {
  if (clockwise)
    polygon(path, {{l, t}, {r, t}, {r, b}, {l, b}});
  else
    polygon(path, {{l, t}, {l, b}, {r, b}, {r, t}});
}

// EXPECT is used because ASSERT cannot stand in a function that returns a value; after a failure
// the region still goes on to the caller's comparison.
Region regionOf(const EnginePath& path, ULONG mode) {
  Region r;
  EXPECT_TRUE(pathToRegion(path, mode, r));
  return r;
}

Region rectRegion(LONG l, LONG t, LONG r, LONG b) { return Region(RECTL{l, t, r, b}); }

// One simple figure is crossed once and wound once in either direction, so both directions and
// both fill modes must give the same pixels.
TEST(PathToRegion, PixelCentresOnLeftAndTopEdgesAreInside) {
  struct Case {
    const char* name;
    FIX l, t, r, b;  // 28.4
    RECTL pixels;
  };
  // Pixel centres lie on whole coordinates, so a span from l to r covers the pixels from l/16 to
  // r/16, both rounded up, with the end excluded. For 8 to 56 that is 0.5 to 3.5, giving 1 to 4;
  // for 17 to 31 both ends round to 2 and nothing is left.
  const Case cases[] = {
      {"whole pixels (0,0)-(10,10)", 0, 0, 160, 160, {0, 0, 10, 10}},
      {"half pixels (0.5,0.5)-(3.5,3.5)", 8, 8, 56, 56, {1, 1, 4, 4}},
      {"just past the centres", 1, 1, 161, 161, {1, 1, 11, 11}},
      {"just short of the centres", -1, -1, 159, 159, {0, 0, 10, 10}},
      {"negative coordinates", -48, -32, 16, 32, {-3, -2, 1, 2}},
      {"thinner than a pixel between centres", 17, 17, 31, 160, {0, 0, 0, 0}},
      {"one centre exactly on its left and top edge", 16, 16, 17, 17, {1, 1, 2, 2}},
  };
  for (const Case& c : cases) {
    for (bool clockwise : {true, false}) {
      EnginePath path;
      rectangle(path, c.l, c.t, c.r, c.b, clockwise);
      for (ULONG mode : {ULONG(FP_ALTERNATEMODE), ULONG(FP_WINDINGMODE)})
        EXPECT_EQ(show(regionOf(path, mode)), show(Region(c.pixels))) << c.name << (clockwise ? "" : " reversed");
    }
  }
}

TEST(PathToRegion, StarDiffersBetweenAlternateAndWinding) {
  // A five-pointed star drawn in one stroke, 20 px across, centred at (10, 10).
  std::vector<POINTFIX> pts;
  // Each step turns by 144 degrees, two fifths of a circle, so the pen skips a corner each time
  // and its lines cross. The first point is the top, (10,0).
  for (int i = 0; i < 5; ++i) {
    double a = -M_PI / 2 + i * 4 * M_PI / 5;
    pts.push_back(POINTFIX{FIX(std::lround((10 + 10 * std::cos(a)) * 16)), FIX(std::lround((10 + 10 * std::sin(a)) * 16))});
  }
  EnginePath path;
  polygon(path, pts);
  Region alternate = regionOf(path, FP_ALTERNATEMODE), winding = regionOf(path, FP_WINDINGMODE);
  EXPECT_FALSE(alternate.contains(10, 10)) << "the centre pentagon is crossed twice";
  EXPECT_TRUE(winding.contains(10, 10));
  EXPECT_TRUE(alternate.contains(10, 2)) << "a point of the star";
  EXPECT_TRUE(winding.contains(10, 2));
  // Alternate fills nothing that winding leaves out; the difference is the middle, which is wound
  // twice, so nonzero for winding but even for alternate.
  EXPECT_TRUE(alternate.subtract(winding).empty());
  EXPECT_TRUE(winding.subtract(alternate).containsRect(RECTL{9, 9, 12, 12}));
}

TEST(PathToRegion, OverlappingFiguresFollowTheFillMode) {
  struct Case {
    bool sameDirection;
    ULONG mode;
    bool overlapFilled;
  };
  // The squares share (5,5)-(10,10). Drawn the same way round the counts there add to 2, which
  // winding fills; drawn opposite ways they cancel to 0. Alternate sees two crossings either way
  // and leaves a hole.
  const Case cases[] = {{true, FP_WINDINGMODE, true},
                        {false, FP_WINDINGMODE, false},
                        {true, FP_ALTERNATEMODE, false},
                        {false, FP_ALTERNATEMODE, false}};
  for (const Case& c : cases) {
    EnginePath path;
    rectangle(path, 0, 0, 160, 160);
    rectangle(path, 80, 80, 240, 240, c.sameDirection);
    Region r = regionOf(path, c.mode);
    EXPECT_EQ(r.containsRect(RECTL{5, 5, 10, 10}), c.overlapFilled) << c.sameDirection << " " << c.mode;
    // The parts covered by just one square are filled in all four cases.
    EXPECT_TRUE(r.containsRect(RECTL{0, 0, 5, 5}));
    EXPECT_TRUE(r.containsRect(RECTL{10, 10, 15, 15}));
  }
}

TEST(PathToRegion, BeziersAreFlattenedToAQuarterPixel) {
  // A circle of radius 20 px at (30, 30) from four cubic arcs.
  const double k = 0.5522847498 * 20, cx = 30, cy = 30, r = 20;
  auto fx = [](double v) { return FIX(std::lround(v * 16)); };
  EnginePath path;
  path.moveTo({fx(cx + r), fx(cy)});
  const POINTFIX arcs[] = {
      {fx(cx + r), fx(cy + k)}, {fx(cx + k), fx(cy + r)}, {fx(cx), fx(cy + r)},
      {fx(cx - k), fx(cy + r)}, {fx(cx - r), fx(cy + k)}, {fx(cx - r), fx(cy)},
      {fx(cx - r), fx(cy - k)}, {fx(cx - k), fx(cy - r)}, {fx(cx), fx(cy - r)},
      {fx(cx + k), fx(cy - r)}, {fx(cx + r), fx(cy - k)}, {fx(cx + r), fx(cy)},
  };
  ASSERT_TRUE(path.polyBezierTo(arcs, 12));
  path.closeFigure();
  Region disc = regionOf(path, FP_ALTERNATEMODE);
  for (LONG y = 0; y < 60; ++y)
    for (LONG x = 0; x < 60; ++x) {
      double d = std::hypot(x - cx, y - cy);
      // Pixels within 0.3 of the circle are not judged: flattening may move the edge by a quarter
      // pixel, and rounding the points to sixteenths adds a little more.
      if (d < r - 0.3 || d > r + 0.3) {
        EXPECT_EQ(disc.contains(x, y), d < r) << x << "," << y;
      }
    }
}

TEST(PathToRegion, LimitBoundsTheResult) {
  EnginePath path;
  rectangle(path, 0, 0, 1600, 1600);
  // The limit is in whole pixels while the path is in 28.4. The square covers 100 x 100 pixels, so
  // the result is the limit itself.
  RECTL limit{3, 4, 20, 7};
  Region r;
  ASSERT_TRUE(pathToRegion(path, FP_WINDINGMODE, r, &limit));
  EXPECT_EQ(show(r), show(rectRegion(3, 4, 20, 7)));
}

TEST(PathToRegion, BadInputFailsWithAnError) {
  EnginePath path;
  rectangle(path, 0, 0, 160, 160);
  Region r;
  // Clearing the last error first proves that the code checked below was set by this call.
  SetLastError(0);
  // 3 is neither FP_ALTERNATEMODE (1) nor FP_WINDINGMODE (2).
  EXPECT_FALSE(pathToRegion(path, 3, r));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EnginePath huge;
  // The right edge lies 0x1000000 pixels out, which must be refused with an overflow error and not
  // wrapped around.
  rectangle(huge, 0, 0, 0x10000000, 160);
  SetLastError(0);
  EXPECT_FALSE(pathToRegion(huge, FP_ALTERNATEMODE, r));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ARITHMETIC_OVERFLOW));
  EnginePath empty;
  // A path without figures is no error: the call succeeds and the region comes out empty.
  ASSERT_TRUE(pathToRegion(empty, FP_ALTERNATEMODE, r));
  EXPECT_TRUE(r.empty());
}

TEST(Mix, Rop2BecomesItsPatternDestinationRop3) {
  struct Case {
    ULONG rop2;
    ULONG rop3;
  };
  // The ROP3's high nibble holds the results where the pattern bit is 1, the low nibble those
  // where it is 0. The source plays no part, so two bits repeat within each nibble: R2_XORPEN
  // gives 0101 and 1010, thus 0x5A.
  const Case cases[] = {{R2_BLACK, 0x00},   {R2_NOTMERGEPEN, 0x05}, {R2_NOT, 0x55},    {R2_XORPEN, 0x5A},
                        {R2_MASKPEN, 0xA0}, {R2_NOP, 0xAA},         {R2_COPYPEN, 0xF0}, {R2_MERGEPEN, 0xFA},
                        {R2_WHITE, 0xFF},   {R2_NOTCOPYPEN, 0x0F}};
  for (const Case& c : cases) {
    EXPECT_EQ(qv::engine::mixRop3(c.rop2), c.rop3) << c.rop2;
    // With the second argument true the operation is taken from the mix's high byte.
    EXPECT_EQ(qv::engine::mixRop3(c.rop2 << 8, true), c.rop3) << c.rop2 << " as background";
  }
  // Only the value modulo 16 selects the operation. R2_WHITE is 16 itself, so it counts as 0 and
  // must still give 0xFF, as the table above checks.
  EXPECT_EQ(qv::engine::mixRop3(R2_COPYPEN + 16), 0xF0u) << "modulo 16";
}

TEST(EngFillPath, FillsThroughTheClipWithTheMix) {
  Bitmap bm(BMF_8BPP, 12, 8);
  bm.fill(0x0F);
  EnginePath path;
  rectangle(path, 16, 16, 160, 112);  // pixels (1,1)-(10,7)
  EngineClip clip;
  RECTL rects[] = {{0, 0, 4, 8}, {6, 0, 12, 3}};
  clip.setRegion(Region::fromRects(rects, 2));
  BRUSHOBJ brush{0x3C, nullptr, 0};
  // Multiplying by 0x101 puts the operation into both bytes of the mix. Inside path and clip, 0x0F
  // becomes 0x0F ^ 0x3C = 0x33; elsewhere it stays 0x0F.
  ASSERT_TRUE(EngFillPath(bm.so(), path.pathObj(), clip.clipObj(), &brush, nullptr, R2_XORPEN * 0x101,
                          FP_ALTERNATEMODE));
  expectPicture(bm,
                {"............",
                 ".###..####..",
                 ".###..####..",
                 ".###........",
                 ".###........",
                 ".###........",
                 ".###........",
                 "............"},
                "fill_xor_clip", 0x0F ^ 0x3C);
}

TEST(EngFillPath, FillsEveryDepthInsideTheSurfaceOnly) {
  for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP}) {
    Bitmap bm(format, 6, 4, format != BMF_8BPP);
    bm.fill(0);
    EnginePath path;
    // Runs from x -10 to 4 and from y 1 to 50, past the left and bottom of the 6 x 4 surface. With
    // no clip given, the surface's own bounds must cut it.
    rectangle(path, -160, 16, 64, 800);
    BRUSHOBJ brush{1, nullptr, 0};
    ASSERT_TRUE(EngFillPath(bm.so(), path.pathObj(), nullptr, &brush, nullptr, R2_COPYPEN * 0x101, FP_WINDINGMODE));
    expectPicture(bm, {"......", "####..", "####..", "####.."}, "fill_depth_" + std::to_string(format));
  }
}

TEST(EngFillPath, BadArgumentsFail) {
  Bitmap bm(BMF_8BPP, 4, 4);
  EnginePath path;
  rectangle(path, 0, 0, 32, 32);
  BRUSHOBJ brush{1, nullptr, 0};
  // A bare PATHOBJ that no EnginePath stands behind, so the engine has no points to read.
  PATHOBJ stray{};
  SetLastError(0);
  EXPECT_FALSE(EngFillPath(bm.so(), &stray, nullptr, &brush, nullptr, 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(EngFillPath(nullptr, path.pathObj(), nullptr, &brush, nullptr, 0x0D0D, FP_ALTERNATEMODE));
  // 0xFFFFFFFF marks a brush that is not solid, but this one was not made by createBrush and has
  // no pattern to offer.
  BRUSHOBJ notSolid{0xFFFFFFFF, nullptr, 0};
  SetLastError(0);
  EXPECT_FALSE(EngFillPath(bm.so(), path.pathObj(), nullptr, &notSolid, nullptr, 0x0D0D, FP_ALTERNATEMODE))
      << "a brush the engine cannot read";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(EngFillPath(bm.so(), path.pathObj(), nullptr, nullptr, nullptr, R2_NOT * 0x101, FP_ALTERNATEMODE))
      << "a mix without the pattern needs no brush";
  // The bitmap was never filled, so 0xFF is the inverse of 0 and also shows that the failed calls
  // above left this pixel alone.
  EXPECT_EQ(bm.at(0, 0), 0xFFu);
}

TEST(EngPaint, PaintsTheClipWithAHatchFromItsOrigin) {
  Bitmap bm(BMF_1BPP, 8, 4);
  bm.fill(0);
  qv::engine::BrushDesc desc;
  desc.iHatch = HS_VERTICAL;
  BRUSHOBJ* hatch = qv::engine::createBrush(desc);
  ASSERT_NE(hatch, nullptr);
  EngineClip clip;
  // The clip is the area painted: rows 1 and 2 in full, with rows 0 and 3 untouched.
  clip.setRegion(Region(RECTL{0, 1, 8, 3}));
  POINTL origin{1, 0};
  ASSERT_TRUE(EngPaint(bm.so(), clip.clipObj(), hatch, &origin, R2_COPYPEN * 0x101));
  std::vector<std::string> picture = bm.picture();
  EXPECT_EQ(picture[0], "........");
  EXPECT_EQ(picture[3], "........");
  EXPECT_EQ(picture[1], picture[2]);
  // A vertical hatch has one line in eight columns, so a row eight pixels wide holds exactly one,
  // wherever the origin moves it.
  EXPECT_EQ(std::count(picture[1].begin(), picture[1].end(), '#'), 1) << picture[1];
  qv::engine::deleteBrush(hatch);
}

// The mix's high byte draws a hatch's background: opaque hatches paint it, transparent ones keep it.
TEST(EngPaint, HatchBackgroundTakesTheMixBackgroundByte) {
  // With the origin at 0 the hatch line falls on x 7. The opaque case turns the other seven pixels
  // from 1 to 0, R2_NOP keeps them as they were, and R2_NOT flips the cleared ones to 1.
  struct Case {
    const char* name;
    MIX mix;
    ULONG before;
    std::string row;
  } cases[] = {
      {"opaque", R2_COPYPEN * 0x101, 1, ".......#"},
      {"transparent", (R2_NOP << 8) | R2_COPYPEN, 1, "########"},
      {"transparent on white", (R2_NOP << 8) | R2_COPYPEN, 0, ".......#"},
      {"inverted background", (R2_NOT << 8) | R2_COPYPEN, 0, "########"},
  };
  for (const Case& c : cases) {
    Bitmap bm(BMF_1BPP, 8, 1);
    bm.fill(c.before);
    qv::engine::BrushDesc desc;
    desc.iHatch = HS_VERTICAL;
    BRUSHOBJ* hatch = qv::engine::createBrush(desc);
    ASSERT_NE(hatch, nullptr);
    POINTL origin{0, 0};
    // Without a clip the whole surface is painted.
    ASSERT_TRUE(EngPaint(bm.so(), nullptr, hatch, &origin, c.mix)) << c.name;
    EXPECT_EQ(bm.picture()[0], c.row) << c.name;
    qv::engine::deleteBrush(hatch);
  }
}

}  // namespace
