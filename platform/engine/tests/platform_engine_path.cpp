// Engine paths: PATHDATA records of mixed figures, the split hook, 28.4 bounds, the PO_* flags,
// building through the PATHOBJ_* calls, and bad arguments.
#include <gtest/gtest.h>
#include <windows.h>
#include <winddi_geometry.h>

#include "engine/path_builder.h"

#include <string>
#include <vector>

namespace {

using qv::EnginePath;

// Builds paths from fixed-point points and checks how they enumerate, along with their bounds,
// flags and curve counts. Most tests pass a path through records(), which copies out every record,
// and show(), which turns the copies into text such as "[BE 0,0 16,16]", so that one comparison
// covers grouping, flags and coordinates. Paths are built through EnginePath directly or through
// the PATHOBJ_* calls on a path from EngCreatePath. The split size is a global setting, so it goes
// back to 0 after each use.
struct Record {
  FLONG flags;
  std::vector<POINTFIX> points;
};

std::vector<Record> records(PATHOBJ* ppo) {
  std::vector<Record> out;
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd;
  // The limit ends the loop even if the enumeration never reports its end.
  for (int guard = 0; guard < 1000; ++guard) {
    // FALSE comes together with the last record, not after it, so the record is stored before the
    // result is tested. The points are copied because pd only points at them. A count of 0, as
    // from an empty path, adds nothing.
    BOOL more = PATHOBJ_bEnum(ppo, &pd);
    if (pd.count) out.push_back(Record{pd.flags, std::vector<POINTFIX>(pd.pptfx, pd.pptfx + pd.count)});
    if (!more) break;
  }
  return out;
}

std::string flagNames(FLONG f) {
  std::string s;
  // Letters follow the order of this table, not that of the bits, so expected strings must be
  // spelled that way, as in "BR" or "ECZ".
  const std::pair<FLONG, const char*> names[] = {{PD_BEGINSUBPATH, "B"}, {PD_ENDSUBPATH, "E"},
                                                 {PD_RESETSTYLE, "R"},   {PD_CLOSEFIGURE, "C"},
                                                 {PD_BEZIERS, "Z"}};
  for (const auto& [bit, name] : names)
    if (f & bit) s += name;
  return s;
}

std::string show(const std::vector<Record>& recs) {
  std::string s;
  for (const Record& r : recs) {
    s += "[" + flagNames(r.flags);
    for (const POINTFIX& p : r.points) s += " " + std::to_string(p.x) + "," + std::to_string(p.y);
    s += "]";
  }
  return s;
}

// 28.4 coordinates have four fraction bits, so a whole pixel is 16 units: px(4, 0) is 64,0.
POINTFIX px(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// A closed figure with lines, curves and lines again, then an open polyline.
void buildMixed(EnginePath& path) {
  const POINTFIX lines1[] = {px(4, 0), px(4, 4)};
  const POINTFIX curves[] = {px(5, 5), px(6, 5), px(7, 4), px(8, 3), px(8, 2), px(7, 1)};
  const POINTFIX lines2[] = {px(6, 0)};
  const POINTFIX open[] = {px(20, 20), px(30, 20), px(30, 30)};
  // The second argument asks for the style reset: this figure's first record shows R, while the
  // figure started without it below shows none.
  ASSERT_TRUE(path.moveTo(px(0, 0), true));
  ASSERT_TRUE(path.polyLineTo(lines1, 2));
  ASSERT_TRUE(path.polyBezierTo(curves, 6));
  ASSERT_TRUE(path.polyLineTo(lines2, 1));
  ASSERT_TRUE(path.closeFigure());
  ASSERT_TRUE(path.moveTo(px(10, 10)));
  ASSERT_TRUE(path.polyLineTo(open, 3));
}

TEST(PathObject, FiguresEnumerateAsRecordsOfOneKind) {
  EnginePath path;
  buildMixed(path);
  PATHOBJ* ppo = path.pathObj();
  // The closed figure changes kind twice and so gives three records. Its start point is stored
  // once, in the first; each later record continues from the last point of the one before. The
  // closing line adds no point, only the C flag.
  EXPECT_EQ(show(records(ppo)),
            "[BR 0,0 64,0 64,64][Z 80,80 96,80 112,64 128,48 128,32 112,16][EC 96,0]"
            "[BE 160,160 320,320 480,320 480,480]");
}

TEST(PathObject, SplitHookCutsRecordsButKeepsCurvesWhole) {
  EnginePath whole;
  buildMixed(whole);
  std::vector<Record> unsplit = records(whole.pathObj());
  // The sizes include some below a curve's three points and some that are no multiple of three,
  // where a plain cut by count would break a curve.
  for (ULONG n : {1u, 2u, 3u, 4u, 5u, 7u}) {
    SCOPED_TRACE(n);
    QvPathSetSplitPoints(n);
    std::vector<Record> split = records(whole.pathObj());
    QvPathSetSplitPoints(0);
    // Joined again, the records give back the figures, with the flags at their ends.
    std::vector<std::vector<POINTFIX>> figures;
    for (size_t i = 0; i < split.size(); ++i) {
      const Record& r = split[i];
      bool bezier = r.flags & PD_BEZIERS;
      // A figure's first record also holds the start point, which ends no segment, so it is left
      // out of the count.
      size_t segmentPoints = r.points.size() - ((r.flags & PD_BEGINSUBPATH) ? 1 : 0);
      if (bezier) {
        EXPECT_EQ(segmentPoints % 3, 0u);
      }
      // A curve can't be cut, so a curve record may hold three points even for a smaller n, plus
      // one for a start point. A line record may hold two. For n = 1 the limits are 4 and 2, for n
      // = 7 they are 8 and 7.
      EXPECT_LE(r.points.size(), bezier ? std::max<size_t>(n, 3) + 1 : std::max<size_t>(n, 2));
      EXPECT_GE(segmentPoints, 1u);
      if (r.flags & PD_BEGINSUBPATH) {
        EXPECT_TRUE(i == 0 || (split[i - 1].flags & PD_ENDSUBPATH));
        figures.emplace_back();
      } else {
        EXPECT_FALSE(split[i - 1].flags & PD_ENDSUBPATH);
        EXPECT_FALSE(r.flags & PD_RESETSTYLE);
      }
      if (r.flags & PD_CLOSEFIGURE) {
        EXPECT_TRUE(r.flags & PD_ENDSUBPATH);
      }
      // A record without PD_BEGINSUBPATH adds to the figure opened last.
      figures.back().insert(figures.back().end(), r.points.begin(), r.points.end());
    }
    ASSERT_EQ(figures.size(), 2u);
    std::vector<POINTFIX> first;
    // The first three unsplit records are the closed figure: 3 + 6 + 1 = 10 points.
    for (size_t i = 0; i < 3; ++i) first.insert(first.end(), unsplit[i].points.begin(), unsplit[i].points.end());
    ASSERT_EQ(figures[0].size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
      EXPECT_TRUE(figures[0][i].x == first[i].x && figures[0][i].y == first[i].y) << i;
    EXPECT_EQ(figures[1].size(), 4u);
    EXPECT_EQ(split.front().flags & PD_RESETSTYLE, FLONG{PD_RESETSTYLE});
    EXPECT_EQ(split.back().flags & (PD_ENDSUBPATH | PD_CLOSEFIGURE), FLONG{PD_ENDSUBPATH});
  }
  // Two points a record: the closed figure's records, one by one.
  QvPathSetSplitPoints(2);
  std::vector<Record> two = records(whole.pathObj());
  QvPathSetSplitPoints(0);
  // At two points a record, the three line points become 2 + 1, but the six curve points still go
  // out three at a time.
  EXPECT_EQ(show(std::vector<Record>(two.begin(), two.begin() + 5)),
            "[BR 0,0 64,0][ 64,64][Z 80,80 96,80 112,64][Z 128,48 128,32 112,16][EC 96,0]");
}

TEST(PathObject, BoundsAreExact28Point4) {
  EnginePath path;
  RECTFX b;
  PATHOBJ_vGetBounds(path.pathObj(), &b);
  // The OR is 0 only if all four edges are 0, which is what an empty path reports.
  EXPECT_EQ(b.xLeft | b.yTop | b.xRight | b.yBottom, 0);
  const POINTFIX curve[] = {{-37, 5}, {300, -9}, {41, 7}};
  ASSERT_TRUE(path.moveTo(POINTFIX{3, 2}));
  ASSERT_TRUE(path.polyBezierTo(curve, 3));  // control points count
  ASSERT_TRUE(path.moveTo(POINTFIX{-999, -999}));  // a lone start point draws nothing
  PATHOBJ_vGetBounds(path.pathObj(), &b);
  // Edges stay in 28.4 without rounding to pixels: -37 is -2.3125 pixels and 300 is 18.75.
  EXPECT_EQ(b.xLeft, -37);
  EXPECT_EQ(b.yTop, -9);
  EXPECT_EQ(b.xRight, 300);
  EXPECT_EQ(b.yBottom, 7);
}

TEST(PathObject, FlagsAndCurveCount) {
  EnginePath path;
  // This pointer is kept through building and clearing, and its fields follow each change.
  PATHOBJ* ppo = path.pathObj();
  EXPECT_EQ(ppo->cCurves, 0u);
  EXPECT_TRUE(ppo->fl & PO_ALL_INTEGERS);
  buildMixed(path);
  // 3 lines, 2 curves and the closing line; 3 lines of the open figure.
  EXPECT_EQ(ppo->cCurves, 9u);
  EXPECT_EQ(ppo->fl, FLONG{PO_BEZIERS | PO_ALL_INTEGERS});
  // 17 is one sixteenth past a whole pixel, and a single such coordinate takes PO_ALL_INTEGERS
  // from the whole path.
  ASSERT_TRUE(path.lineTo(POINTFIX{17, 16}));
  EXPECT_EQ(ppo->fl, FLONG{PO_BEZIERS});
  ASSERT_TRUE(path.moveTo(POINTFIX{0, 0}));
  path.markEllipse();
  EXPECT_TRUE(ppo->fl & PO_ELLIPSE);
  path.clear();
  // Clearing drops the curve and ellipse flags and brings back PO_ALL_INTEGERS, since an empty
  // path has no fractional point.
  EXPECT_EQ(ppo->fl, FLONG{PO_ALL_INTEGERS});
  EXPECT_EQ(ppo->cCurves, 0u);
  EXPECT_TRUE(records(ppo).empty());
}

TEST(PathObject, CurrentPointCarriesOver) {
  EnginePath path;
  ASSERT_TRUE(path.lineTo(px(1, 1)));  // no move: from (0, 0)
  ASSERT_TRUE(path.moveTo(px(5, 5)));
  ASSERT_TRUE(path.moveTo(px(6, 6)));  // replaces the empty figure's start
  ASSERT_TRUE(path.lineTo(px(7, 6)));
  ASSERT_TRUE(path.closeFigure());
  ASSERT_TRUE(path.lineTo(px(6, 9)));  // after a close: from the closed figure's start
  // 80,80 appears nowhere because the second move replaced it, and the line after the close opens
  // a third figure at 96,96.
  EXPECT_EQ(show(records(path.pathObj())), "[BE 0,0 16,16][BEC 96,96 112,96][BE 96,96 96,144]");
}

TEST(PathObject, DriversBuildAndDeleteThroughTheDdi) {
  PATHOBJ* ppo = EngCreatePath();
  ASSERT_NE(ppo, nullptr);
  POINTFIX lines[] = {px(2, 0), px(2, 2)};
  POINTFIX curve[] = {px(1, 3), px(0, 3), px(0, 2)};
  EXPECT_TRUE(PATHOBJ_bMoveTo(ppo, px(0, 0)));
  EXPECT_TRUE(PATHOBJ_bPolyLineTo(ppo, lines, 2));
  EXPECT_TRUE(PATHOBJ_bPolyBezierTo(ppo, curve, 3));
  EXPECT_TRUE(PATHOBJ_bCloseFigure(ppo));
  // The figure ends in a curve, so the end and close flags sit on the curve record.
  EXPECT_EQ(show(records(ppo)), "[B 0,0 32,0 32,32][ECZ 16,48 0,48 0,32]");
  // A restart gives the same records again.
  EXPECT_EQ(show(records(ppo)), "[B 0,0 32,0 32,32][ECZ 16,48 0,48 0,32]");
  EngDeletePath(ppo);
}

TEST(PathObject, BadArgumentsFailCleanly) {
  PATHOBJ* ppo = EngCreatePath();
  ASSERT_NE(ppo, nullptr);
  POINTFIX two[] = {px(1, 1), px(2, 2)};
  SetLastError(0);
  EXPECT_FALSE(PATHOBJ_bPolyBezierTo(ppo, two, 2));  // not whole curves
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(PATHOBJ_bPolyLineTo(ppo, nullptr, 3));
  EXPECT_FALSE(PATHOBJ_bCloseFigure(ppo));  // nothing open
  // The refused calls must leave nothing behind, neither points nor curve counts.
  EXPECT_TRUE(records(ppo).empty());
  EXPECT_EQ(ppo->cCurves, 0u);
  EngDeletePath(ppo);

  // A PATHOBJ the engine did not create: calls on it have to fail, with zeroed outputs. The
  // non-zero values in pd and b show that those are written.
  PATHOBJ stranger{};
  PATHDATA pd{7, 7, nullptr};
  EXPECT_FALSE(PATHOBJ_bEnum(&stranger, &pd));
  EXPECT_EQ(pd.count, 0u);
  EXPECT_FALSE(PATHOBJ_bMoveTo(&stranger, px(0, 0)));
  RECTFX b{1, 1, 1, 1};
  PATHOBJ_vGetBounds(&stranger, &b);
  EXPECT_EQ(b.xLeft | b.yTop | b.xRight | b.yBottom, 0);
  // There is no result to check; getting past the call is the test.
  PATHOBJ_vEnumStart(nullptr);
  SetLastError(0);
  EngDeletePath(&stranger);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A path the engine keeps for itself is not the driver's to delete.
  EnginePath kept;
  kept.lineTo(px(1, 0));
  EngDeletePath(kept.pathObj());
  EXPECT_EQ(records(kept.pathObj()).size(), 1u);
}

}  // namespace
