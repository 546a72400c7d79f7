// Strokes: cosmetic lines by the diamond-exit rule without their last pixel, line styles and their
// state, geometric lines with every cap and join, the miter limit, closed figures, transformed
// pens, overlaps drawn once, EngLineTo and EngStrokeAndFillPath.
#include <gtest/gtest.h>
#include <windows.h>
#include <winddi.h>

#include "engine/clip_object.h"
#include "engine/raster.h"
#include "engine/xform_object.h"
#include "engine_core_support.h"

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using enginetest::Bitmap;
using enginetest::expectPicture;
using qv::EngineClip;
using qv::EnginePath;
using qv::Region;

using Pixels = std::set<std::pair<LONG, LONG>>;

// Path coordinates are 28.4 fixed point, 16 units to a pixel. The cast drops the rest: 0.4 becomes
// 6 units and 0.6 becomes 9, still on either side of half a pixel.
POINTFIX px(double x, double y) { return POINTFIX{FIX(x * 16), FIX(y * 16)}; }

// Needs at least one point. A closed figure must not repeat its first point, because closeFigure
// adds the segment back to it.
void polyline(EnginePath& path, const std::vector<POINTFIX>& pts, bool closed = false, bool resetStyle = false) {
  path.moveTo(pts[0], resetStyle);
  path.polyLineTo(pts.data() + 1, pts.size() - 1);
  if (closed) path.closeFigure();
}

// Collects either the dash pixels or the gap pixels. Runs exclude xRight, and the set drops order
// and duplicates, so a pixel listed twice has to be caught in another way, as the XOR test does.
Pixels pixelsOf(const std::vector<qv::engine::PixelRun>& runs, bool gaps = false) {
  Pixels out;
  for (const auto& run : runs)
    if (run.gap == gaps)
      for (LONG x = run.xLeft; x < run.xRight; ++x) out.insert({x, run.y});
  return out;
}

// The set is sorted by x, then y, so equal sets give equal strings and a failed comparison prints
// the pixels.
std::string show(const Pixels& pixels) {
  std::string s;
  for (auto [x, y] : pixels) s += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
  return s;
}

Pixels cosmetic(const std::vector<POINTFIX>& pts, bool closed = false) {
  EnginePath path;
  polyline(path, pts, closed);
  LINEATTRS la{};
  std::vector<qv::engine::PixelRun> runs;
  // An ASSERT macro can only be used in a function that returns void, so this helper uses EXPECT.
  EXPECT_TRUE(qv::engine::cosmeticRuns(path, la, {}, runs));
  return pixelsOf(runs);
}

TEST(CosmeticLine, DiamondExitWithoutTheLastPixel) {
  struct Case {
    const char* name;
    std::vector<POINTFIX> pts;
    Pixels pixels;
  };
  // The first line has y = 0.4x, which rounds to rows 0, 0, 1, 1, 2 for x = 0 to 4; x = 5 is the
  // last pixel and is left out. Drawn backwards, the line keeps (5, 2) and loses (0, 0) instead. A
  // line that ends inside a pixel's diamond never leaves it, so that pixel is not drawn.
  const Case cases[] = {
      {"(0,0)-(5,2)", {px(0, 0), px(5, 2)}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {"(5,2)-(0,0)", {px(5, 2), px(0, 0)}, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}}},
      {"y-major (0,0)-(2,5)", {px(0, 0), px(2, 5)}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
      {"vertical up", {px(2, 4), px(2, 0)}, {{2, 4}, {2, 3}, {2, 2}, {2, 1}}},
      {"diagonal", {px(0, 0), px(3, 3)}, {{0, 0}, {1, 1}, {2, 2}}},
      {"starts left of the first diamond's exit", {px(0.4, 0), px(3, 0)}, {{0, 0}, {1, 0}, {2, 0}}},
      {"starts past the first diamond's exit", {px(0.6, 0), px(3, 0)}, {{1, 0}, {2, 0}}},
      {"ends inside the last diamond", {px(0, 0), px(2.4, 0)}, {{0, 0}, {1, 0}}},
      {"a single point", {px(3, 3), px(3, 3)}, {}},
      {"two segments share their joint once", {px(0, 0), px(3, 0), px(3, 3)}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(show(cosmetic(c.pts)), show(c.pixels)) << c.name;
}

TEST(CosmeticLine, ClosedFigureXorsEveryPixelOnce) {
  Bitmap bm(BMF_1BPP, 6, 5);
  bm.fill(0);
  EnginePath path;
  polyline(path, {px(1, 1), px(4, 1), px(4, 3), px(1, 3)}, true);
  LINEATTRS la{};
  BRUSHOBJ brush{1, nullptr, 0};
  // A pixel drawn twice under XOR returns to 0, so a corner shared by two sides would show as a
  // hole. Multiplying by 0x101 puts the mix in both the foreground and the background byte.
  ASSERT_TRUE(EngStrokePath(bm.so(), path.pathObj(), nullptr, nullptr, &brush, nullptr, &la, R2_XORPEN * 0x101));
  expectPicture(bm, {"......", ".####.", ".#..#.", ".####.", "......"}, "stroke_closed_xor");
}

// The dash pixels of a horizontal 10-pixel line from x = 0 with the given attributes.
std::string styled(LINEATTRS& la, qv::engine::StyleSteps steps = {}, bool vertical = false) {
  // The attributes come in by reference because cosmeticRuns writes the style state at the line's
  // end back into them, and callers check or reset it.
  EnginePath path;
  polyline(path, {px(0, 0), vertical ? px(0, 10) : px(10, 0)});
  std::vector<qv::engine::PixelRun> runs;
  EXPECT_TRUE(qv::engine::cosmeticRuns(path, la, steps, runs));
  Pixels on = pixelsOf(runs);
  std::string s;
  for (LONG i = 0; i < 10; ++i) s += on.count(vertical ? std::pair{0L, i} : std::pair{i, 0L}) ? '#' : '.';
  return s;
}

TEST(CosmeticLine, StylesAndTheirState) {
  // Cosmetic styles use the integer member of the union, geometric ones the float.
  FLOAT_LONG dash32[] = {{.l = 3}, {.l = 2}};
  // The state packs the style element in the high word and the position inside it in the low word.
  // (1 << 16) | 1 is one unit into the gap, so one gap pixel is left before the next dash of 3.
  // Ten pixels are two whole patterns of 5, so the dash cases end in the state they began with.
  struct Case {
    const char* name;
    FLONG fl;
    ULONG state;
    const char* expected;
    ULONG stateAfter;
  };
  const Case cases[] = {
      {"solid", 0, 0, "##########", 0},
      {"alternate", LA_ALTERNATE, 0, "#.#.#.#.#.", 0},
      {"alternate starting with a gap", LA_ALTERNATE | LA_STARTGAP, 0, ".#.#.#.#.#", 0},
      {"dash 3 gap 2", LA_STYLED, 0, "###..###..", 0},
      {"dash 3 gap 2 from a gap", LA_STYLED | LA_STARTGAP, 0, "...##...##", 0},
      {"from element 0 at 2", LA_STYLED, 2, "#..###..##", 2},
      {"from element 1 at 1", LA_STYLED, (1 << 16) | 1, ".###..###.", (1 << 16) | 1},
  };
  for (const Case& c : cases) {
    LINEATTRS la{};
    // The style array is set for the solid and alternate cases too, where it must have no effect.
    la.fl = c.fl;
    la.cstyle = 2;
    la.pstyle = dash32;
    la.elStyleState.l = LONG(c.state);
    EXPECT_EQ(styled(la), c.expected) << c.name;
    EXPECT_EQ(ULONG(la.elStyleState.l), c.stateAfter) << c.name;
  }
  // Seven pixels of dash 3 gap 2 end two units into the second dash.
  LINEATTRS la{};
  la.fl = LA_STYLED;
  la.cstyle = 2;
  la.pstyle = dash32;
  EnginePath path;
  polyline(path, {px(0, 0), px(7, 0)});
  std::vector<qv::engine::PixelRun> runs;
  ASSERT_TRUE(qv::engine::cosmeticRuns(path, la, {}, runs));
  // 7 - 5 = 2 units into element 0, so the high word is 0.
  EXPECT_EQ(ULONG(la.elStyleState.l), 2u);
}

TEST(CosmeticLine, StyleStepsFollowTheMajorAxis) {
  FLOAT_LONG unit[] = {{.l = 1}, {.l = 1}};
  LINEATTRS la{};
  la.fl = LA_STYLED;
  la.cstyle = 2;
  la.pstyle = unit;
  // A pixel along x advances the style by 3 of the 3 parts of a unit, a pixel along y by 1 of 3,
  // so a dash of one unit is three pixels tall.
  qv::engine::StyleSteps steps{3, 1, 3};  // a style unit is one pixel along x, three along y
  EXPECT_EQ(styled(la, steps), "#.#.#.#.#.");
  // The call above left its final state in la, so the vertical line needs a fresh start.
  la.elStyleState.l = 0;
  EXPECT_EQ(styled(la, steps, true), "###...###.");
}

TEST(CosmeticLine, ResetStyleRestartsAFigure) {
  FLOAT_LONG dash[] = {{.l = 2}, {.l = 2}};
  LINEATTRS la{};
  la.fl = LA_STYLED;
  la.cstyle = 2;
  la.pstyle = dash;
  for (bool reset : {false, true}) {
    EnginePath path;
    polyline(path, {px(0, 0), px(3, 0)});
    // The first figure's three pixels use the dash of 2 and one unit of the gap. Without a reset
    // the second figure opens with the other gap unit and lights x = 1 and 2; with one it opens
    // with a dash and lights x = 0 and 1.
    polyline(path, {px(0, 2), px(4, 2)}, false, reset);
    la.elStyleState.l = 0;
    std::vector<qv::engine::PixelRun> runs;
    ASSERT_TRUE(qv::engine::cosmeticRuns(path, la, {}, runs));
    Pixels second;
    // Both figures land in the same runs, so the second is picked out by its row.
    for (auto p : pixelsOf(runs))
      if (p.second == 2) second.insert(p);
    EXPECT_EQ(show(second), reset ? "(0,2)(1,2)" : "(1,2)(2,2)") << reset;
  }
}

TEST(CosmeticLine, LimitListsOnlyItsPixelsAndKeepsTheStyle) {
  FLOAT_LONG dash[] = {{.l = 3}, {.l = 2}};
  for (bool reversed : {false, true}) {
    EnginePath path;
    polyline(path, reversed ? std::vector<POINTFIX>{px(100000, 3), px(-100000, 3)}
                            : std::vector<POINTFIX>{px(-100000, 3), px(100000, 3)});
    LINEATTRS whole{}, limited{};
    whole.fl = limited.fl = LA_STYLED;
    whole.cstyle = limited.cstyle = 2;
    whole.pstyle = limited.pstyle = dash;
    // The line is 200000 pixels long and the limit leaves ten of them, x = -5 to 4.
    RECTL limit{-5, 0, 5, 8};
    std::vector<qv::engine::PixelRun> all, some;
    ASSERT_TRUE(qv::engine::cosmeticRuns(path, whole, {}, all));
    ASSERT_TRUE(qv::engine::cosmeticRuns(path, limited, {}, some, &limit));
    Pixels inside;
    for (auto p : pixelsOf(all))
      if (p.first >= -5 && p.first < 5) inside.insert(p);
    // The limit must not shift the dashes, so the limited runs are compared with the full ones cut
    // to the same range.
    EXPECT_EQ(show(pixelsOf(some)), show(inside)) << reversed;
    // Ten pixels in a row hold two whole patterns of 3 + 2, so six are lit at whatever phase the
    // limit is entered.
    EXPECT_EQ(pixelsOf(some).size(), 6u) << reversed;
    // The skipped pixels still count for the style, or a figure that follows would start at the
    // wrong place.
    EXPECT_EQ(whole.elStyleState.l, limited.elStyleState.l) << reversed;
  }
}

TEST(CosmeticLine, GapsTakeTheBackgroundMix) {
  Bitmap bm(BMF_8BPP, 10, 1);
  bm.fill(0x10);
  EnginePath path;
  polyline(path, {px(0, 0), px(10, 0)});
  LINEATTRS la{};
  la.fl = LA_ALTERNATE;
  BRUSHOBJ brush{0x07, nullptr, 0};
  // Dashes use the low byte of the mix and gaps the high one. R2_NOT turns 0x10 into 0xEF and does
  // not use the brush.
  ASSERT_TRUE(EngStrokePath(bm.so(), path.pathObj(), nullptr, nullptr, &brush, nullptr, &la,
                            (R2_NOT << 8) | R2_COPYPEN));
  for (LONG x = 0; x < 10; ++x) EXPECT_EQ(bm.at(x, 0), x % 2 ? 0xEFu : 0x07u) << x;
  bm.fill(0x10);
  // The first stroke may have changed the state, and the parity test below needs the line to begin
  // with a dash.
  la.elStyleState.l = 0;
  ASSERT_TRUE(EngStrokePath(bm.so(), path.pathObj(), nullptr, nullptr, &brush, nullptr, &la,
                            (R2_NOP << 8) | R2_COPYPEN));
  for (LONG x = 0; x < 10; ++x) EXPECT_EQ(bm.at(x, 0), x % 2 ? 0x10u : 0x07u) << x;
}

TEST(EngLineTo, DrawsClippedToTheClipAndTheSurface) {
  Bitmap bm(BMF_1BPP, 8, 6);
  bm.fill(0);
  BRUSHOBJ brush{1, nullptr, 0};
  // The end pixel (5, 2) is left out, so row 2 holds only x = 4.
  ASSERT_TRUE(EngLineTo(bm.so(), nullptr, &brush, 0, 0, 5, 2, nullptr, R2_COPYPEN * 0x101));
  expectPicture(bm, {"##......", "..##....", "....#...", "........", "........", "........"}, "lineto_0_0_5_2");
  bm.fill(0);
  EngineClip clip;
  clip.setRegion(Region(RECTL{2, 0, 8, 4}));
  // The line runs through the pixels where x equals y. The clip begins at x = 2 and ends before y
  // = 4, which leaves (2, 2) and (3, 3).
  ASSERT_TRUE(EngLineTo(bm.so(), clip.clipObj(), &brush, -100, -100, 100, 100, nullptr, R2_COPYPEN * 0x101));
  expectPicture(bm, {"........", "........", "..#.....", "...#....", "........", "........"}, "lineto_clipped");
  SetLastError(0);
  // In 28.4 units the end would be 16 times this value, more than a LONG holds, so the call must
  // fail and not wrap around.
  EXPECT_FALSE(EngLineTo(bm.so(), nullptr, &brush, 0, 0, 0x7FFFFFFF, 0, nullptr, R2_COPYPEN * 0x101));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ARITHMETIC_OVERFLOW));
}

// Draws a geometric stroke of a path into a fresh 1-bpp bitmap.
void geometric(Bitmap& bm, const EnginePath& path, LINEATTRS la, XFORMOBJ* pxo = nullptr, MIX mix = 0x0D0D) {
  // The source path is const, so its figures are rebuilt in a local one from their points.
  // Segments come out straight and a figure's style reset is not carried over. The attributes are
  // a copy, so the caller's style state stays as it was.
  bm.fill(0);
  EnginePath copy;
  for (const auto& fig : path.figures()) {
    copy.moveTo(path.points()[fig.first]);
    copy.polyLineTo(path.points().data() + fig.first + 1, fig.count - 1);
    if (fig.closed) copy.closeFigure();
  }
  BRUSHOBJ brush{1, nullptr, 0};
  // A failed assertion leaves only this helper; the calling test goes on with its own checks.
  ASSERT_TRUE(EngStrokePath(bm.so(), copy.pathObj(), nullptr, pxo, &brush, nullptr, &la, mix));
}

// Saves the bitmap as a PNG when the test has failed so far.
void saveIfFailed(const Bitmap& bm, const std::string& name) {
  // HasFailure looks at the whole test, so after one failed case the later cases of a loop are
  // saved and reported as well.
  if (::testing::Test::HasFailure()) ADD_FAILURE() << "saved " << enginetest::savePng(bm.so(), name);
}

// Makes a solid line; callers that want dashes add the style flags and array. Geometric widths are
// in the float member of the union.
LINEATTRS wide(float width, ULONG join, ULONG cap, float miterLimit = 10) {
  LINEATTRS la{};
  la.fl = LA_GEOMETRIC;
  la.elWidth.e = width;
  la.iJoin = join;
  la.iEndCap = cap;
  la.eMiterLimit = miterLimit;
  return la;
}

TEST(GeometricLine, CapsEndTheLine) {
  EnginePath path;
  polyline(path, {px(4, 5), px(12, 5)});
  struct Case {
    ULONG cap;
    bool pixel35, pixel33, pixel23;  // just past the end on the axis, past the end off it, beyond the cap
  };
  // The half width is 2. A square cap adds columns 2 and 3 over the full height. A round cap has
  // radius 2 about (4, 5): (3, 5) is 1 away and inside, (3, 3) is 2.24 away and outside. A butt
  // cap adds nothing.
  const Case cases[] = {{ENDCAP_BUTT, false, false, false},
                        {ENDCAP_SQUARE, true, true, true},
                        {ENDCAP_ROUND, true, false, false}};
  for (const Case& c : cases) {
    Bitmap bm(BMF_1BPP, 16, 10);
    geometric(bm, path, wide(4, JOIN_ROUND, c.cap));
    EXPECT_EQ(bm.at(3, 5), ULONG(c.pixel35)) << c.cap;
    EXPECT_EQ(bm.at(3, 3), ULONG(c.pixel33)) << c.cap;
    EXPECT_EQ(bm.at(2, 3), ULONG(c.pixel23)) << c.cap;
    EXPECT_EQ(bm.at(4, 3), 1u) << "rows 3-6 are the body";
    EXPECT_EQ(bm.at(4, 6), 1u);
    // The body spans y = 3 to 7 with the lower edge excluded, so row 7 stays clear.
    EXPECT_EQ(bm.at(4, 7), 0u);
    EXPECT_EQ(bm.at(11, 4), 1u);
    saveIfFailed(bm, "stroke_cap_" + std::to_string(c.cap));
    if (c.cap == ENDCAP_BUTT) {
      EXPECT_EQ(bm.at(12, 5), 0u) << "a butt end stops at the end point";
      expectPicture(bm,
                    {"................", "................", "................", "....########....",
                     "....########....", "....########....", "....########....", "................",
                     "................", "................"},
                    "stroke_butt");
    }
  }
}

TEST(GeometricLine, JoinsAndTheMiterLimit) {
  // An L turning up at (10,10), width 8: the outer corner is down and right of the vertex.
  EnginePath path;
  polyline(path, {px(2, 10), px(10, 10), px(10, 2)});
  struct Case {
    ULONG join;
    float limit;
    bool corner, nearCorner, inner;  // (13,13), (13,12), (12,11)
  };
  // The outer edges meet at (14, 14), so a miter reaches (13, 13). Past its limit it becomes a
  // bevel along x + y = 24, which keeps (12, 11) and drops (13, 12). A round join has radius 4
  // about (10, 10): (13, 12) is 3.6 away and inside, (13, 13) is 4.2 away and outside.
  const Case cases[] = {{JOIN_MITER, 10, true, true, true},
                        {JOIN_MITER, 2, true, true, true},
                        {JOIN_MITER, 1.3f, false, false, true},  // the right angle's ratio is 1.41
                        {JOIN_BEVEL, 10, false, false, true},
                        {JOIN_ROUND, 10, false, true, true}};
  for (const Case& c : cases) {
    Bitmap bm(BMF_1BPP, 20, 20);
    geometric(bm, path, wide(8, c.join, ENDCAP_BUTT, c.limit));
    std::string name = "join " + std::to_string(c.join) + " limit " + std::to_string(c.limit);
    EXPECT_EQ(bm.at(13, 13), ULONG(c.corner)) << name;
    EXPECT_EQ(bm.at(13, 12), ULONG(c.nearCorner)) << name;
    EXPECT_EQ(bm.at(12, 11), ULONG(c.inner)) << name;
    EXPECT_EQ(bm.at(14, 14), 0u) << name;
    EXPECT_EQ(bm.at(13, 5), 1u) << name << ": the upward leg";
    // The limit goes into the name in tenths, so the miter cases do not overwrite each other's
    // pictures.
    saveIfFailed(bm, "stroke_join_" + std::to_string(c.join) + "_" + std::to_string(int(c.limit * 10)));
  }
}

TEST(GeometricLine, ClosedFiguresJoinAtTheStart) {
  // Both figures pass through the same corners, but returning to the start point does not close a
  // figure. The open one has two butt ends at (4, 4), which leave the square outside that corner
  // empty; the closed one has a miter join there that reaches (2, 2).
  for (bool closed : {true, false}) {
    EnginePath path;
    if (closed)
      polyline(path, {px(4, 4), px(14, 4), px(14, 14), px(4, 14)}, true);
    else
      polyline(path, {px(4, 4), px(14, 4), px(14, 14), px(4, 14), px(4, 4)});
    Bitmap bm(BMF_1BPP, 18, 18);
    geometric(bm, path, wide(4, JOIN_MITER, ENDCAP_BUTT));
    EXPECT_EQ(bm.at(2, 2), ULONG(closed)) << "the start corner, closed " << closed;
    EXPECT_EQ(bm.at(15, 2), 1u) << "another corner";
    EXPECT_EQ(bm.at(8, 8), 0u) << "inside";
    saveIfFailed(bm, closed ? "stroke_closed_start" : "stroke_open_start");
  }
}

TEST(GeometricLine, OverlapsDrawOnce) {
  EnginePath path;
  // The last segment crosses the first at (8, 8), and the joins overlap their segments as well.
  polyline(path, {px(2, 8), px(14, 8), px(8, 2), px(8, 14)});
  Bitmap copied(BMF_1BPP, 16, 16), xored(BMF_1BPP, 16, 16);
  geometric(copied, path, wide(3, JOIN_ROUND, ENDCAP_ROUND));
  geometric(xored, path, wide(3, JOIN_ROUND, ENDCAP_ROUND), nullptr, R2_XORPEN * 0x101);
  // Under XOR any pixel painted twice would be cleared, so equal pictures mean the stroke is
  // painted as one merged shape.
  expectPicture(xored, copied.picture(), "stroke_overlap_xor");
  EXPECT_EQ(copied.at(8, 8), 1u);
}

TEST(GeometricLine, PenFollowsTheTransform) {
  // Only the pen goes through the transform; the path is already in device pixels, so the vertical
  // line stays at x = 10.
  qv::EngineXform stretch(3, 0, 0, 1, 0, 0);  // world x to three device pixels
  EnginePath path;
  polyline(path, {px(10, 2), px(10, 12)});
  polyline(path, {px(2, 16), px(20, 16)});
  Bitmap bm(BMF_1BPP, 24, 20);
  geometric(bm, path, wide(2, JOIN_ROUND, ENDCAP_BUTT), stretch.xformObj());
  std::string vertical, horizontal;
  // The pen of width 2 becomes 6 wide along x and covers 7 to 12. The string starts at x = 4,
  // hence three dots before the line.
  for (LONG x = 4; x < 16; ++x) vertical += bm.at(x, 6) ? '#' : '.';
  for (LONG y = 13; y < 20; ++y) horizontal += bm.at(8, y) ? '#' : '.';
  EXPECT_EQ(vertical, "...######...") << "six pixels across a vertical line";
  EXPECT_EQ(horizontal, "..##...") << "two pixels across a horizontal one";
  saveIfFailed(bm, "stroke_transformed_pen");
}

TEST(GeometricLine, CurvesWidenToARing) {
  // A circle of radius 12 px at (16, 16) from four cubic arcs, stroked 6 px wide.
  const double k = 0.5522847498 * 12, c = 16, r = 12;
  // Rounds to the nearest sixteenth, where px drops the fraction, so the circle is not pulled
  // toward the origin.
  auto fx = [](double v) { return FIX(std::lround(v * 16)); };
  EnginePath path;
  path.moveTo({fx(c + r), fx(c)});
  // Each arc takes two control points and an end point, which is also the start of the next arc;
  // the last one returns to the starting point.
  const POINTFIX arcs[] = {
      {fx(c + r), fx(c + k)}, {fx(c + k), fx(c + r)}, {fx(c), fx(c + r)}, {fx(c - k), fx(c + r)},
      {fx(c - r), fx(c + k)}, {fx(c - r), fx(c)},     {fx(c - r), fx(c - k)}, {fx(c - k), fx(c - r)},
      {fx(c), fx(c - r)},     {fx(c + k), fx(c - r)}, {fx(c + r), fx(c - k)}, {fx(c + r), fx(c)},
  };
  ASSERT_TRUE(path.polyBezierTo(arcs, 12));
  path.closeFigure();
  LINEATTRS la = wide(6, JOIN_ROUND, ENDCAP_ROUND);
  EnginePath outline;
  ASSERT_TRUE(qv::engine::widenPath(path, la, nullptr, outline));
  Region ring;
  // Pieces of a widened outline may overlap. The winding rule keeps such areas filled, while the
  // alternate rule could leave holes in them.
  ASSERT_TRUE(qv::engine::pathToRegion(outline, FP_WINDINGMODE, ring));
  for (LONG y = 0; y < 32; ++y)
    for (LONG x = 0; x < 32; ++x) {
      double off = std::fabs(std::hypot(x - c, y - c) - r);
      // The ring covers radii 9 to 15. Pixels within 0.3 of either edge are not checked, since
      // flattening and rounding can put them on either side.
      if (off < 2.7 || off > 3.3) {
        EXPECT_EQ(ring.contains(x, y), off < 3) << x << "," << y;
      }
    }
}

TEST(GeometricLine, StylesCutDashesWithTheirCaps) {
  FLOAT_LONG dash42[] = {{.e = 4}, {.e = 2}}, dots[] = {{.e = 0}, {.e = 4}};
  struct Case {
    const char* name;
    FLONG fl;
    FLOAT_LONG* style;
    float start;
    ULONG cap;
    float width;
    const char* row;
  };
  // With a start of 1 the first dash has three units left. The empty dashes show only through
  // their round caps, of radius 1.25 around x = 0, 4, 8 and so on: each lights its own column and
  // the one on either side. Column 19 belongs to the dot at x = 20.
  const Case cases[] = {
      {"dash 4 gap 2", LA_STYLED, dash42, 0, ENDCAP_BUTT, 2, "####..####..####..##"},
      {"from a gap", LA_STYLED | LA_STARTGAP, dash42, 0, ENDCAP_BUTT, 2, "....##....##....##.."},
      {"one unit in", LA_STYLED, dash42, 1, ENDCAP_BUTT, 2, "###..####..####..###"},
      {"round dots of empty dashes", LA_STYLED, dots, 0, ENDCAP_ROUND, 2.5f, "##.###.###.###.###.#"},
  };
  for (const Case& c : cases) {
    EnginePath path;
    polyline(path, {px(0, 5), px(20, 5)});
    LINEATTRS la = wide(c.width, JOIN_ROUND, c.cap);
    la.fl |= c.fl;
    la.cstyle = 2;
    la.pstyle = c.style;
    // A geometric style state is a distance into the pattern, held as a float, not the packed
    // words of a cosmetic line.
    la.elStyleState.e = c.start;
    Bitmap bm(BMF_1BPP, 20, 8);
    geometric(bm, path, la);
    std::string row;
    for (LONG x = 0; x < 20; ++x) row += bm.at(x, 5) ? '#' : '.';
    EXPECT_EQ(row, c.row) << c.name;
    // The subtraction gives the case's index, so each case has its own file name.
    saveIfFailed(bm, "stroke_style_" + std::to_string(&c - cases));
  }
}

TEST(GeometricLine, BadAttributesFail) {
  EnginePath path;
  polyline(path, {px(1, 1), px(5, 1)});
  EnginePath outline;
  // The determinant is 1 * 1 - 1 * 1 = 0, so the matrix flattens the pen to a line and has no
  // inverse.
  qv::EngineXform singular(1, 1, 1, 1, 0, 0);
  struct Case {
    const char* name;
    LINEATTRS la;
    XFORMOBJ* pxo;
  };
  // The last case leaves the flags at 0, which means a cosmetic line, and widenPath takes only
  // geometric ones.
  const Case cases[] = {{"negative width", wide(-1, JOIN_ROUND, ENDCAP_ROUND), nullptr},
                        {"unknown join", wide(2, 7, ENDCAP_ROUND), nullptr},
                        {"unknown cap", wide(2, JOIN_ROUND, 9), nullptr},
                        {"singular transform", wide(2, JOIN_ROUND, ENDCAP_ROUND), singular.xformObj()},
                        {"not geometric", LINEATTRS{}, nullptr}};
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(qv::engine::widenPath(path, c.la, c.pxo, outline)) << c.name;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << c.name;
  }
}

TEST(EngStrokeAndFillPath, FillsThenStrokes) {
  Bitmap bm(BMF_8BPP, 8, 8);
  bm.fill(0);
  EnginePath path;
  polyline(path, {px(1, 1), px(6, 1), px(6, 6), px(1, 6)}, true);
  BRUSHOBJ fill{2, nullptr, 0}, stroke{3, nullptr, 0};
  // Default attributes give a solid cosmetic line, one pixel wide.
  LINEATTRS la{};
  ASSERT_TRUE(EngStrokeAndFillPath(bm.so(), path.pathObj(), nullptr, nullptr, &stroke, &la, &fill, nullptr,
                                   R2_COPYPEN * 0x101, FP_ALTERNATEMODE));
  // The fill covers 1 to 5 on both axes and the stroke the border from 1 to 6. They share (1, 1),
  // which holds the stroke's 3 only because the stroke is drawn last.
  EXPECT_EQ(bm.at(3, 3), 2u);
  EXPECT_EQ(bm.at(1, 1), 3u);
  EXPECT_EQ(bm.at(6, 3), 3u) << "the stroke covers the right edge the fill leaves out";
  EXPECT_EQ(bm.at(7, 7), 0u);
}

}  // namespace
