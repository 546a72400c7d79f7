// The path replayer and the filler: hand-built paths become polygons in device pixels, filled by the
// even-odd or the non-zero rule at pixel centres.
#include <gtest/gtest.h>

#include "pxldump/paths.h"
#include "stream_builder.h"

namespace {

using pxltest::Stream;
namespace A = pxltest::A;
namespace Op = pxltest::Op;

// A sbyte LineRelPath of the deltas.
Stream& lines(Stream& s, std::initializer_list<std::pair<int8_t, int8_t>> deltas) {
  pxltest::Bytes payload;
  for (auto [dx, dy] : deltas) payload.insert(payload.end(), {uint8_t(dx), uint8_t(dy)});
  s.ub(uint8_t(deltas.size())).attr(A::NumberOfPoints).ub(1).attr(A::PointType).op(Op::LineRelPath).data(payload);
  return s;
}

// Two squares one inside the other, both drawn clockwise, painted under the fill mode given.
pxldump::Dump nestedSquares(uint8_t fillMode) {
  Stream s;
  s.xlStart().ub(fillMode).attr(A::FillMode).op(Op::SetFillMode).op(Op::NewPath);
  s.s16xy(0, 0).attr(A::Point).op(Op::SetCursor);
  lines(s, {{10, 0}, {0, 10}, {-10, 0}}).op(Op::CloseSubPath);
  s.s16xy(3, 3).attr(A::Point).op(Op::SetCursor);
  lines(s, {{4, 0}, {0, 4}, {-4, 0}}).op(Op::CloseSubPath);
  s.op(Op::PaintPath);
  return pxldump::decode(s.bytes);
}

TEST(PxlDumpPaths, NestedSquaresByEachRule) {
  for (uint8_t mode : {0, 1}) {
    pxldump::Dump d = nestedSquares(mode);
    ASSERT_EQ(d.countDiagnostics(), 0u) << pxldump::format(d);
    std::vector<pxldump::PaintedPath> painted = pxldump::replayPaths(d);
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].evenOdd, mode == 1);
    ASSERT_EQ(painted[0].subpaths.size(), 2u);
    EXPECT_TRUE(painted[0].subpaths[0].closed);
    std::vector<uint8_t> mask = pxldump::fillPixels(painted[0].subpaths, 12, 12, painted[0].evenOdd);
    int count = 0;
    for (uint8_t m : mask) count += m;
    EXPECT_EQ(count, mode == 1 ? 100 - 16 : 100) << "mode " << int(mode);
    EXPECT_EQ(mask[5 * 12 + 5], mode == 1 ? 0 : 1) << "the inner square, mode " << int(mode);
    EXPECT_EQ(mask[1 * 12 + 1], 1);
    EXPECT_EQ(mask[11 * 12 + 11], 0);
  }
}

TEST(PxlDumpPaths, RectanglesEndPointsAndCurves) {
  Stream s;
  s.xlStart().s16box(2, 3, 6, 5).attr(A::BoundingBox).op(Op::Rectangle);
  s.op(Op::NewPath).s16xy(10, 10).attr(A::Point).op(Op::SetCursor);
  s.s16xy(5, 0).attr(A::EndPoint).op(Op::LineRelPath);
  // A curve from (15, 10) through controls (15, 20) and (25, 20) to (25, 10).
  pxltest::Bytes curve = {0, 10, 10, 10, 10, 0};
  s.ub(3).attr(A::NumberOfPoints).ub(1).attr(A::PointType).op(Op::BezierRelPath).data(curve);
  s.op(Op::PaintPath);
  pxldump::Dump d = pxldump::decode(s.bytes);
  ASSERT_EQ(d.countDiagnostics(), 0u) << pxldump::format(d);
  std::vector<pxldump::PaintedPath> painted = pxldump::replayPaths(d);
  ASSERT_EQ(painted.size(), 2u) << "the Rectangle paints itself";
  EXPECT_TRUE(pxldump::pathContains(painted[0].subpaths, 2.5, 3.5, true));
  EXPECT_FALSE(pxldump::pathContains(painted[0].subpaths, 6.5, 3.5, true));
  ASSERT_EQ(painted[1].subpaths.size(), 1u) << "NewPath dropped the rectangle";
  const pxldump::Subpath& path = painted[1].subpaths.at(0);
  ASSERT_GE(path.points.size(), 3u);
  EXPECT_EQ(path.points[1].x, 15);
  EXPECT_EQ(path.points.back().x, 25);
  EXPECT_EQ(path.points.back().y, 10);
  // The curve bulges down to y = 17.5 in the middle.
  EXPECT_TRUE(pxldump::pathContains(painted[1].subpaths, 20, 16, true));
  EXPECT_FALSE(pxldump::pathContains(painted[1].subpaths, 20, 18.5, true));
}

}  // namespace
