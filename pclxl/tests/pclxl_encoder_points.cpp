// Point runs and paths: sbyte and sint16 grouping, dropped points, counts, splitting of long runs, and
// whole engine paths with subpaths and close marks.
#include "pclxl_encoder_fixture.h"

#include "engine/path_builder.h"

#include <random>

namespace {

using enctest::EncoderTest;
using enctest::fx;

// Feeds 28.4 points to XlPutRelPoints and engine paths to XlEmitPath, then parses the written
// stream and checks which relative-path operators came out. Input is built mainly from pixel
// deltas; output is reduced to PointRun values by runsOf or summed back to absolute points. The
// encoder enc lives through a whole test and keeps a current point from which new runs are
// measured, so a loop has to set that point before each run. dump() hands over what was written
// since the last call, so each pass sees just its own operators.
struct PointRun {
  std::string op;
  int pointType;  // 1 sbyte, 3 sint16
  int count;
  bool operator==(const PointRun&) const = default;
};

std::ostream& operator<<(std::ostream& os, const PointRun& r) {
  return os << r.op << "/" << r.pointType << "/" << r.count;
}

std::vector<PointRun> runsOf(const pxldump::Dump& d) {
  std::vector<PointRun> runs;
  for (const pxldump::Item* item : d.operators()) {
    if (item->name() != "LineRelPath" && item->name() != "BezierRelPath") continue;
    runs.push_back({item->name(), int(item->number("PointType")), int(item->number("NumberOfPoints"))});
  }
  return runs;
}

// Pixel points as 28.4, from (0, 0) by the given deltas.
std::vector<POINTFIX> byDeltas(const std::vector<POINT>& deltas) {
  std::vector<POINTFIX> pts;
  LONG x = 0, y = 0;
  for (const POINT& d : deltas) {
    // Points are absolute: the deltas {10, 0}, {10, 0}, {0, 5} give (10, 0), (20, 0), (20, 5). A
    // delta of {0, 0} repeats the previous point, which is how a duplicate is asked for.
    x += d.x, y += d.y;
    pts.push_back(fx(x, y));
  }
  return pts;
}

std::vector<POINT> repeat(int n, POINT d) { return std::vector<POINT>(size_t(n), d); }
std::vector<POINT> join(std::vector<POINT> a, const std::vector<POINT>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Points : public EncoderTest {};

// Lines are cut by delta size, but a short stretch of small deltas is folded into a neighbouring
// sint16 run. The rows pin the limits: 7 before a large one fold into a run of 8, and 14 between
// two large ones fold into 16, while 15 between them stand alone, as do 8 at the end. Beziers are
// not cut by size.
TEST_F(Points, RunsAreGroupedByDeltaSize) {
  const BYTE L = XlOp::LineRelPath, B = XlOp::BezierRelPath;
  struct Case {
    const char* what;
    BYTE op;
    std::vector<POINT> deltas;
    // A run holds at most 65,535 points, so 70,000 leave 4,465 for a second one. That limit is 3 x
    // 21,845, so a bezier run cut there ends on a whole segment. Four bezier points make no whole
    // number of segments and are expected as lines.
    std::vector<PointRun> runs;
  } cases[] = {
      {"three small deltas", L, {{10, 0}, {10, 0}, {0, 5}}, {{"LineRelPath", 1, 3}}},
      {"a large delta in the middle", L, {{10, 0}, {200, 0}, {10, 0}}, {{"LineRelPath", 3, 3}}},
      {"twenty small then one large", L, join(repeat(20, {1, 1}), {{300, 0}}),
       {{"LineRelPath", 1, 20}, {"LineRelPath", 3, 1}}},
      {"seven small fold into a following large", L, join(repeat(7, {1, 1}), {{300, 0}}), {{"LineRelPath", 3, 8}}},
      {"fourteen small between large ones fold", L, join(join({{300, 0}}, repeat(14, {1, 0})), {{0, 300}}),
       {{"LineRelPath", 3, 16}}},
      {"fifteen small between large ones stand alone", L, join(join({{300, 0}}, repeat(15, {1, 0})), {{0, 300}}),
       {{"LineRelPath", 3, 1}, {"LineRelPath", 1, 15}, {"LineRelPath", 3, 1}}},
      {"eight small after a large stand alone", L, join({{300, 0}}, repeat(8, {1, 0})),
       {{"LineRelPath", 3, 1}, {"LineRelPath", 1, 8}}},
      {"255 points", L, repeat(255, {1, 0}), {{"LineRelPath", 1, 255}}},
      {"256 points", L, repeat(256, {1, 0}), {{"LineRelPath", 1, 256}}},
      {"duplicates are dropped", L, {{5, 5}, {0, 0}, {0, 0}, {5, 0}}, {{"LineRelPath", 1, 2}}},
      {"all duplicates write nothing", L, {{0, 0}, {0, 0}, {0, 0}}, {}},
      {"70,000 points split", L, repeat(70000, {1, 0}), {{"LineRelPath", 1, 65535}, {"LineRelPath", 1, 4465}}},
      {"a small bezier", B, {{1, 2}, {3, 4}, {5, 6}}, {{"BezierRelPath", 1, 3}}},
      {"a bezier with one large delta stays one run", B, join(repeat(30, {1, 0}), {{0, 500}, {1, 1}, {1, 1}}),
       {{"BezierRelPath", 3, 33}}},
      {"a bezier segment on the current point is dropped", B,
       {{0, 0}, {0, 0}, {0, 0}, {4, 0}, {4, 0}, {4, 0}}, {{"BezierRelPath", 1, 3}}},
      {"four bezier points go as lines", B, {{1, 0}, {1, 0}, {1, 0}, {1, 0}}, {{"LineRelPath", 1, 4}}},
      {"70,002 bezier points split on whole segments", B, repeat(70002, {1, 0}),
       {{"BezierRelPath", 1, 65535}, {"BezierRelPath", 1, 4467}}},
  };
  for (const Case& c : cases) {
    // The previous case left the current point on its last point; without this reset the first
    // delta would be measured from there.
    XlSetCurrentPoint(&enc, 0, 0);
    std::vector<POINTFIX> pts = byDeltas(c.deltas);
    XlPutRelPoints(&enc, pts.data(), ULONG(pts.size()), c.op, FALSE, POINTL{0, 0});
    EXPECT_EQ(runsOf(dump()), c.runs) << c.what;
  }
}

TEST_F(Points, CountsAreUByteUpTo255ThenUInt16) {
  for (int n : {255, 256}) {
    XlSetCurrentPoint(&enc, 0, 0);
    std::vector<POINTFIX> pts = byDeltas(repeat(n, {0, 1}));
    XlPutRelPoints(&enc, pts.data(), ULONG(pts.size()), XlOp::LineRelPath, FALSE, POINTL{0, 0});
    pxldump::Dump d = dump();
    const pxldump::Value* count = d.firstOperator("LineRelPath")->value("NumberOfPoints");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->type, n == 255 ? pxldump::Tag::UByte : pxldump::Tag::UInt16) << n;
  }
}

TEST_F(Points, ThreeSmallDeltasAreTheseBytes) {
  XlSetCurrentPoint(&enc, 100, 100);
  // From (100, 100) the steps are (10, 0), (0, -10) and (-5, 5); as signed bytes -10 is 0xF6 and
  // -5 is 0xFB.
  POINTFIX pts[] = {fx(110, 100), fx(110, 90), fx(105, 95)};
  XlPutRelPoints(&enc, pts, 3, XlOp::LineRelPath, FALSE, POINTL{0, 0});
  pxltest::Stream s;
  s.ub(3).attr(77).ub(1).attr(80).op(0x9D).data({10, 0, 0, 0xF6, 0xFB, 5});
  expectBytes(s);
  EXPECT_EQ(enc.xCurrent, 105);
  EXPECT_EQ(enc.yCurrent, 95);
}

// Rounding is a floor: -1/16 becomes pixel -1. With the offset the points are (9, 21) and (10,
// 21), so the deltas from (0, 0) are (9, 21) and (1, 0). Cutting towards zero would put both
// points on (10, 21), and the second would be dropped.
TEST_F(Points, FractionsRoundDownAndTheOffsetIsAddedFirst) {
  XlSetCurrentPoint(&enc, 0, 0);
  POINTFIX pts[] = {{-1, 31}, {15, 16}};  // (-1, 1) and (0, 1) in whole pixels
  XlPutRelPoints(&enc, pts, 2, XlOp::LineRelPath, TRUE, POINTL{10, 20});
  pxldump::Dump d = dump();
  ASSERT_EQ(d.countOperators("LineRelPath"), 1u);
  EXPECT_EQ(d.firstOperator("LineRelPath")->data.points,
            (std::vector<pxldump::Point>{{9, 21}, {1, 0}}));
  // An offset passed with the points becomes part of the current point, unlike the encoder's page
  // offset, which is kept out of it.
  EXPECT_EQ(enc.xCurrent, 10);
  EXPECT_EQ(enc.yCurrent, 21);
}

// Random paths: the written deltas, summed up again, give the input points less those dropped.
TEST_F(Points, SeededRandomRunsAccumulateToTheInput) {
  // The fixed seed makes a failing round repeatable. Remainders of rng() are the same with every
  // library, which standard distributions don't promise.
  std::mt19937 rng(20261221);
  for (int round = 0; round < 40; ++round) {
    bool bezier = round % 2 == 1;
    int n = int(rng() % 600) + 1;
    // Rounds up to whole segments, so 4 becomes 6; another count would be written as lines.
    if (bezier) n = (n + 2) / 3 * 3;
    std::vector<POINTFIX> pts;
    LONG x = 0, y = 0;
    for (int i = 0; i < n; ++i) {
      int kind = int(rng() % 10);
      // Six in ten steps stay within 100 pixels and fit an sbyte, three in ten reach up to 3000,
      // and one in ten repeats the pixel.
      int range = kind < 6 ? 100 : kind < 9 ? 3000 : 0;
      if (range) {
        // The cast to LONG has to come before the subtraction, because rng() is unsigned and a
        // negative difference would wrap.
        x += LONG(rng() % (2 * range + 1)) - range;
        y += LONG(rng() % (2 * range + 1)) - range;
      }
      // The fraction of 0 to 15 sixteenths never changes the pixel: x = -3 with a fraction of 5 is
      // -43, and -43 >> 4 is -3 again. A repeated pixel may so differ in its fraction and still
      // counts as a repeat.
      pts.push_back(POINTFIX{x * 16 + LONG(rng() % 16), y * 16 + LONG(rng() % 16)});
    }
    // The points the encoder keeps, in pixels.
    std::vector<pxldump::Point> expected;
    pxldump::Point r{0, 0};
    if (!bezier) {
      for (const POINTFIX& p : pts) {
        pxldump::Point q{p.x >> 4, p.y >> 4};
        if (q == r) continue;
        expected.push_back(q);
        r = q;
      }
    } else {
      for (int i = 0; i < n; i += 3) {
        pxldump::Point q[3];
        for (int k = 0; k < 3; ++k) q[k] = {pts[i + k].x >> 4, pts[i + k].y >> 4};
        // A segment is dropped only if all three points lie on its start. A single repeated point
        // may be a control point and has to stay.
        if (q[0] == r && q[1] == r && q[2] == r) continue;
        for (const auto& p : q) expected.push_back(p);
        r = q[2];
      }
    }
    XlSetCurrentPoint(&enc, 0, 0);
    XlPutRelPoints(&enc, pts.data(), ULONG(n), bezier ? XlOp::BezierRelPath : XlOp::LineRelPath, FALSE,
                   POINTL{0, 0});
    pxldump::Dump d = dump();
    std::vector<pxldump::Point> actual;
    pxldump::Point cur{0, 0};
    for (const pxldump::Item* item : d.operators()) {
      const auto& deltas = item->data.points;
      for (size_t i = 0; i < deltas.size(); ++i) {
        if (bezier) {
          // All three points of a segment are relative to its start.
          pxldump::Point p{cur.x + deltas[i].x, cur.y + deltas[i].y};
          actual.push_back(p);
          if (i % 3 == 2) cur = p;
        } else {
          cur = {cur.x + deltas[i].x, cur.y + deltas[i].y};
          actual.push_back(cur);
        }
      }
    }
    ASSERT_EQ(actual, expected) << "round " << round;
    // At most 600 points never reach the length where runs are split, so there is one bezier
    // operator, or none if each segment was dropped.
    if (bezier) {
      EXPECT_LE(d.countOperators("BezierRelPath"), 1u) << round;
    }
  }
}

class Paths : public EncoderTest {
 protected:
  // The split length is set by a free function and belongs to no path, so it would carry over into
  // later tests. TearDown also runs after a failed assertion.
  void TearDown() override {
    QvPathSetSplitPoints(0);
    EncoderTest::TearDown();
  }
};

TEST_F(Paths, SubpathsStartWithACursorAndOneNewPath) {
  qv::EnginePath path;
  ASSERT_TRUE(path.moveTo(fx(10, 10)));
  POINTFIX line[] = {fx(20, 10), fx(20, 20)};
  ASSERT_TRUE(path.polyLineTo(line, 2));
  ASSERT_TRUE(path.moveTo(fx(100, 100)));
  POINTFIX curve[] = {fx(110, 100), fx(120, 110), fx(120, 120)};
  ASSERT_TRUE(path.polyBezierTo(curve, 3));
  ASSERT_TRUE(path.moveTo(fx(300, 5)));
  ASSERT_TRUE(path.lineTo(fx(301, 5)));
  enc.xPageOffset = 7;
  // Page offsets are added to the cursor alone: (10, 10) becomes (17, 7) and (300, 5) becomes
  // (307, 2). The relative runs need none.
  enc.yPageOffset = -3;
  XlEmitPath(&enc, path.pathObj(), FALSE, FALSE, POINTL{0, 0});
  pxldump::Dump d = dump();
  EXPECT_EQ(d.operatorNames(), (std::vector<std::string>{"NewPath", "SetCursor", "LineRelPath", "SetCursor",
                                                          "BezierRelPath", "SetCursor", "LineRelPath"}));
  auto cursors = d.operators("SetCursor");
  ASSERT_EQ(cursors.size(), 3u);
  EXPECT_EQ(cursors[0]->value("Point")->numbers, (std::vector<double>{17, 7}));
  EXPECT_EQ(cursors[2]->value("Point")->numbers, (std::vector<double>{307, 2}));
  // A single remaining point is one line with an end point.
  auto lines = d.operators("LineRelPath");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]->value("EndPoint")->numbers, (std::vector<double>{1, 0}));
  EXPECT_FALSE(lines[1]->hasData);
  // The current point never holds the page offset.
  EXPECT_EQ(enc.xCurrent, 301);
  EXPECT_EQ(enc.yCurrent, 5);
}

TEST_F(Paths, CloseMarksCloseInStrokesAndFills) {
  for (BOOL stroke : {TRUE, FALSE}) {
    for (ULONG split : {0u, 3u}) {
      // Tried with 0, the value TearDown restores, and with 3, which is fewer than the line's five
      // points; either way the close must appear once, after the figure's last run.
      QvPathSetSplitPoints(split);
      qv::EnginePath path;
      ASSERT_TRUE(path.moveTo(fx(10, 10)));
      POINTFIX pts[] = {fx(50, 10), fx(50, 50), fx(10, 50), fx(5, 30), fx(8, 20)};
      ASSERT_TRUE(path.polyLineTo(pts, 5));
      ASSERT_TRUE(path.closeFigure());
      ASSERT_TRUE(path.moveTo(fx(100, 100)));
      ASSERT_TRUE(path.lineTo(fx(120, 100)));
      XlEmitPath(&enc, path.pathObj(), stroke, FALSE, POINTL{0, 0});
      pxldump::Dump d = dump();
      EXPECT_EQ(d.countOperators("CloseSubPath"), 1u) << stroke << " " << split;
      EXPECT_EQ(d.countOperators("NewPath"), 1u);
      // The close comes right after the first figure's last run.
      std::vector<std::string> names = d.operatorNames();
      auto close = std::find(names.begin(), names.end(), "CloseSubPath");
      ASSERT_NE(close, names.end());
      EXPECT_EQ(*(close + 1), "SetCursor");
    }
  }
}

TEST_F(Paths, SplitRecordsKeepEveryPoint) {
  QvPathSetSplitPoints(4);
  qv::EnginePath path;
  ASSERT_TRUE(path.moveTo(fx(0, 0)));
  std::vector<POINTFIX> line;
  for (int i = 1; i <= 10; ++i) line.push_back(fx(i * 3, i % 2));
  ASSERT_TRUE(path.polyLineTo(line.data(), line.size()));
  POINTFIX curve[] = {fx(40, 0), fx(40, 10), fx(30, 10), fx(20, 10), fx(20, 20), fx(30, 30)};
  ASSERT_TRUE(path.polyBezierTo(curve, 6));
  XlEmitPath(&enc, path.pathObj(), TRUE, FALSE, POINTL{0, 0});
  pxldump::Dump d = dump();
  size_t linePoints = 0, bezierPoints = 0;
  for (const pxldump::Item* item : d.operators()) {
    // A run of one point may be written as an EndPoint without data and still counts as 1.
    if (item->name() == "LineRelPath") linePoints += item->hasData ? item->data.points.size() : 1;
    if (item->name() == "BezierRelPath") bezierPoints += item->data.points.size();
  }
  EXPECT_EQ(linePoints, 10u);
  EXPECT_EQ(bezierPoints, 6u);
  EXPECT_EQ(enc.xCurrent, 30);
  EXPECT_EQ(enc.yCurrent, 30);
}

}  // namespace
