// Clip regions turned into polygons: the MoveTo/LineTo figures each kind of region gives, recorded from
// the sink.
#include <gtest/gtest.h>

#include <common/pool.h>
#include <pclxl/clip_outline.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/clip_object.h"

namespace {

// Records what the sink is told: "B" at the start, "M x,y", "L x,y", and "E" after each polygon.
class RecordingSink : public XlPathSink {
 public:
  void Begin() override { calls.push_back("B"); }
  BOOL MoveTo(LONG x, LONG y) override { return add("M", x, y); }
  BOOL LineTo(LONG x, LONG y) override { return add("L", x, y); }
  BOOL End() override {
    calls.push_back("E");
    return TRUE;
  }
  std::vector<std::string> calls;

 private:
  // Answers TRUE each time, so the outline code never sees a failing sink and the whole sequence
  // is recorded.
  BOOL add(const char* what, LONG x, LONG y) {
    calls.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
    return TRUE;
  }
};

using Calls = std::vector<std::string>;

class ClipOutline : public ::testing::Test {
 protected:
  void SetUp() override { PoolInit(); }
  void TearDown() override { PoolTeardown(); }

  // Runs one region through XlClipRegionToOutline with a fresh clip and sink, so no calls carry
  // over between cases. A failure is reported with EXPECT, and the calls made so far are still
  // returned for comparison.
  Calls outline(const std::vector<RECTL>& rects, const RECTL& fill) {
    qv::EngineClip clip;
    clip.setRegion(qv::Region::fromRects(rects.data(), rects.size()));
    RecordingSink sink;
    EXPECT_TRUE(XlClipRegionToOutline(&sink, &fill, clip.clipObj()));
    return sink.calls;
  }
};

// Larger than every region used with it, so the fill rectangle trims nothing.
const RECTL kAll = {0, 0, 1000, 1000};

// A figure goes down the left edges from top to bottom and back up the right edges, ending on its
// starting point. Each rectangle adds two points on either side, so a group of n has one MoveTo
// and 4n LineTos: 5 points for one rectangle, 9 for the group of two. Where two rectangles meet on
// the same left edge, the shared corner, such as 10,10, appears twice. A region with nothing
// inside the fill still gives "B".
TEST_F(ClipOutline, RegionsGiveTheirFigures) {
  struct Case {
    const char* what;
    std::vector<RECTL> region;
    RECTL fill;
    Calls expected;
  } cases[] = {
      {"one rectangle: from its top-right corner down the left edge and up the right",
       {{10, 20, 30, 50}},
       kAll,
       {"B", "M 30,20", "L 10,20", "L 10,50", "L 30,50", "L 30,20", "E"}},
      {"the part inside the fill rectangle",
       {{10, 20, 30, 50}},
       {15, 0, 100, 40},
       {"B", "M 30,20", "L 15,20", "L 15,40", "L 30,40", "L 30,20", "E"}},
      {"stacked equal widths, neighbours in one batch: merged into one rectangle",
       {{0, 0, 10, 10}, {20, 0, 30, 10}, {20, 10, 30, 20}, {40, 10, 50, 20}},
       {15, 0, 35, 20},
       {"B", "M 30,0", "L 20,0", "L 20,20", "L 30,20", "L 30,0", "E"}},
      {"different widths: one group",
       {{10, 0, 30, 10}, {10, 10, 20, 20}},
       kAll,
       {"B", "M 30,0", "L 10,0", "L 10,10", "L 10,10", "L 10,20", "L 20,20", "L 20,10", "L 30,10", "L 30,0", "E"}},
      {"side by side: two groups, each painted on its own",
       {{0, 0, 10, 10}, {20, 0, 30, 10}},
       kAll,
       {"B", "M 10,0", "L 0,0", "L 0,10", "L 10,10", "L 10,0", "E", "M 30,0", "L 20,0", "L 20,10", "L 30,10",
        "L 30,0", "E"}},
      {"outside the fill: nothing", {{200, 200, 300, 300}}, {0, 0, 100, 100}, {"B"}},
      {"touching the fill's edge only: nothing", {{100, 0, 200, 50}}, {0, 0, 100, 100}, {"B"}},
  };
  for (const Case& c : cases) EXPECT_EQ(outline(c.region, c.fill), c.expected) << c.what;
}

TEST_F(ClipOutline, AGroupTakesNoMoreThan451Rectangles) {
  std::vector<RECTL> rects;
  // One-pixel rows whose widths alternate between 30 and 20, so no two neighbours can merge and
  // each row stays a rectangle of its own. Row 451 is odd and so 20 wide, hence the "M 20,451"
  // below.
  for (LONG k = 0; k < 452; ++k) rects.push_back(RECTL{0, k, k % 2 ? 20 : 30, k + 1});
  Calls calls = outline(rects, kAll);
  std::vector<size_t> ends, moves;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] == "E") ends.push_back(i);
    if (calls[i][0] == 'M') moves.push_back(i);
  }
  ASSERT_EQ(ends.size(), 2u);
  ASSERT_EQ(moves.size(), 2u);
  // The distance from a MoveTo to its "E" is the 4 lines of each rectangle plus one: 1805 for 451
  // rectangles, 5 for a single one.
  EXPECT_EQ(ends[0] - moves[0], 1 + 4 * 451u) << "the first group holds 451 rectangles";
  EXPECT_EQ(calls[moves[1]], "M 20,451") << "the 452nd starts the second";
  EXPECT_EQ(ends[1] - moves[1], 1 + 4u);
}

// With n = 31 the extra rectangle is the 32nd and still falls in the first batch, so the pair
// becomes one taller rectangle. With n = 32 it is the 33rd and opens the next batch: the pair
// shares a polygon but keeps the doubled points at y = 10.
TEST_F(ClipOutline, NeighboursInDifferentBatchesAreGroupedButNotMerged) {
  // A band of n rectangles, 3 pixels apart, then below its last one an equal rectangle: with 32 in the band
  // the pair straddles the first batch of 32.
  for (LONG n : {31, 32}) {
    std::vector<RECTL> rects;
    for (LONG i = 0; i < n; ++i) rects.push_back(RECTL{3 * i, 0, 3 * i + 2, 10});
    // Left edge of the last rectangle in the band: 90 for n = 31, 93 for n = 32.
    LONG x = 3 * (n - 1);
    rects.push_back(RECTL{x, 10, x + 2, 20});
    Calls calls = outline(rects, kAll);
    std::string l = std::to_string(x), r = std::to_string(x + 2);
    Calls merged = {"M " + r + ",0", "L " + l + ",0", "L " + l + ",20", "L " + r + ",20", "L " + r + ",0", "E"};
    Calls grouped = {"M " + r + ",0",  "L " + l + ",0",  "L " + l + ",10", "L " + l + ",10", "L " + l + ",20",
                     "L " + r + ",20", "L " + r + ",10", "L " + r + ",10", "L " + r + ",0",  "E"};
    const Calls& expected = n == 32 ? grouped : merged;
    ASSERT_GE(calls.size(), expected.size());
    // Only the last figure is compared, because the pair is the last thing written.
    Calls tail(calls.end() - LONG(expected.size()), calls.end());
    EXPECT_EQ(tail, expected) << n << " in the band";
    // The pair gives one polygon whether merged or grouped, so there are n - 1 single ones plus 1.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "E"), n) << n << " in the band";
  }
}

}  // namespace
