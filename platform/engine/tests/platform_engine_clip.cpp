// Regions (banded rectangle lists), clip objects: complexity, iUniq, rectangle enumeration in every
// direction and in batches, and the region outline of CLIPOBJ_ppoGetPath filled back into pixels.
#include <gtest/gtest.h>
#include <png.h>
#include <windows.h>
#include <winddi_geometry.h>

#include "engine/clip_object.h"
#include "engine/region.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using qv::EngineClip;
using qv::Region;

std::string show(const std::vector<RECTL>& rects) {
  std::string s;
  for (const RECTL& r : rects)
    s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
  return s;
}

// An empty vector passes a count of zero, which gives the empty region.
Region regionOf(std::vector<RECTL> rects) { return Region::fromRects(rects.data(), rects.size()); }

// Whether a region's list is in canonical banded form.
::testing::AssertionResult isBanded(const Region& region) {
  const std::vector<RECTL>& r = region.rects();
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i].left >= r[i].right || r[i].top >= r[i].bottom) return ::testing::AssertionFailure() << "empty " << i;
    if (i == 0) continue;
    const RECTL& p = r[i - 1];
    if (p.top == r[i].top) {
      // Rectangles of one band share top and bottom and need a real gap between them. Equality
      // counts as a failure because touching spans should have been merged into one.
      if (p.bottom != r[i].bottom || p.right >= r[i].left) return ::testing::AssertionFailure() << "band " << i;
    } else if (p.bottom > r[i].top || p.top > r[i].top) {
      return ::testing::AssertionFailure() << "bands overlap at " << i;
    }
  }
  // Touching bands must differ in their spans.
  std::vector<qv::RegionBand> bands = qv::regionBands(region);
  for (size_t k = 1; k < bands.size(); ++k) {
    const qv::RegionBand& a = bands[k - 1];
    const qv::RegionBand& b = bands[k];
    // Only bands that touch and hold equally many spans can be candidates for joining. A vertical
    // gap or a different count is a valid reason to stay apart.
    if (r[a.first].bottom != r[b.first].top || a.count != b.count) continue;
    bool same = true;
    for (size_t i = 0; i < a.count; ++i)
      same = same && r[a.first + i].left == r[b.first + i].left && r[a.first + i].right == r[b.first + i].right;
    // Two touching bands with identical spans describe one taller band. Leaving them split would
    // give equal shapes different lists and break comparison by list.
    if (same) return ::testing::AssertionFailure() << "bands " << k - 1 << " and " << k << " not joined";
  }
  return ::testing::AssertionSuccess();
}

// ---- Regions ----

const std::vector<std::vector<RECTL>> kShapes = {
    {},
    {{2, 2, 9, 7}},
    {{0, 0, 10, 10}, {5, 5, 15, 15}, {20, 0, 30, 8}},
    {{0, 0, 12, 12}, {4, 4, 8, 8}},  // overlapping: a square over a square
    {{0, 0, 4, 4}, {4, 4, 8, 8}, {8, 0, 12, 4}},
    {{1, 3, 14, 5}, {6, 0, 8, 16}, {3, 10, 5, 12}, {10, 10, 13, 14}},
};

TEST(Region, CombineMatchesPixelwiseTruth) {
  struct OpCase {
    Region::Op op;
    std::function<bool(bool, bool)> truth;
  };
  const OpCase ops[] = {
      {Region::Op::Intersect, [](bool a, bool b) { return a && b; }},
      {Region::Op::Union, [](bool a, bool b) { return a || b; }},
      {Region::Op::Exclude, [](bool a, bool b) { return a && !b; }},
      {Region::Op::Xor, [](bool a, bool b) { return a != b; }},
  };
  // Works on the raw input rectangles, not on Region, so the expected result is independent of the
  // code being tested. Right and bottom edges are exclusive.
  auto inRects = [](const std::vector<RECTL>& rs, LONG x, LONG y) {
    for (const RECTL& r : rs)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
  };
  // Every ordered pair is tried, including a shape with itself and with the empty one. Order
  // matters because Exclude is not symmetric.
  for (size_t ia = 0; ia < kShapes.size(); ++ia) {
    for (size_t ib = 0; ib < kShapes.size(); ++ib) {
      Region a = regionOf(kShapes[ia]);
      Region b = regionOf(kShapes[ib]);
      ASSERT_TRUE(isBanded(a)) << ia;
      for (const OpCase& c : ops) {
        SCOPED_TRACE("shapes " + std::to_string(ia) + ", " + std::to_string(ib) + " op " +
                     std::to_string(static_cast<int>(c.op)));
        Region r = Region::combine(a, b, c.op);
        EXPECT_TRUE(isBanded(r)) << show(r.rects());
        // All shapes lie within 0..30 by 0..16, so this window also probes at least one pixel
        // outside on each side and catches spill.
        for (LONG y = -1; y < 18; ++y)
          for (LONG x = -1; x < 32; ++x)
            ASSERT_EQ(r.contains(x, y), c.truth(inRects(kShapes[ia], x, y), inRects(kShapes[ib], x, y)))
                << x << "," << y << " in " << show(r.rects());
      }
    }
  }
}

TEST(Region, EqualShapesHaveEqualLists) {
  Region whole(RECTL{0, 0, 10, 10});
  Region halves = regionOf({{0, 0, 10, 5}, {0, 5, 10, 10}});
  // The quarters are given out of order, so equality here requires sorting, merging across each
  // band and joining the two bands.
  Region quarters = regionOf({{5, 5, 10, 10}, {0, 0, 5, 5}, {0, 5, 5, 10}, {5, 0, 10, 5}});
  EXPECT_EQ(halves, whole);
  EXPECT_EQ(quarters, whole);
  EXPECT_TRUE(whole.isRect());
  EXPECT_NE(whole, Region(RECTL{0, 0, 10, 11}));
  EXPECT_EQ(whole.subtract(whole), Region());
  EXPECT_EQ(whole.exclusiveOr(halves), Region());
  // A hole cut and filled again gives the rectangle back.
  Region holed = whole.subtract(Region(RECTL{3, 3, 6, 6}));
  // Above and below the hole lies one full-width rectangle each, and beside it a left and a right
  // piece: 1 + 2 + 1 = 4.
  EXPECT_EQ(holed.size(), 4u);
  EXPECT_EQ(holed.unite(Region(RECTL{3, 3, 6, 6})), whole);
}

TEST(Region, EmptyRectanglesAddNothing) {
  EXPECT_TRUE(Region(RECTL{5, 5, 5, 10}).empty());
  // Right lies left of left. Such a rectangle counts as empty and is not swapped into order.
  EXPECT_TRUE(Region(RECTL{5, 5, 2, 10}).empty());  // not well ordered
  EXPECT_TRUE(regionOf({{0, 0, 0, 0}, {3, 3, 3, 9}}).empty());
  RECTL none = Region().bounds();
  // The OR is zero only if all four edges are zero, so an empty region reports (0,0,0,0).
  EXPECT_EQ(none.left | none.top | none.right | none.bottom, 0);
}

TEST(Region, BoundsContainsAndOffset) {
  Region r = regionOf(kShapes[2]);
  RECTL b = r.bounds();
  EXPECT_EQ(show({b}), "(0,0,30,15)");
  // This rectangle crosses the band boundary at y = 8. Both bands cover x 0..15, so containment
  // has to be followed over several list entries.
  EXPECT_TRUE(r.containsRect(RECTL{0, 5, 15, 10}));
  EXPECT_FALSE(r.containsRect(RECTL{0, 0, 15, 10}));  // (10..15, 0..5) is outside
  // An empty rectangle is not contained, even though the point (3,3) lies inside the region.
  EXPECT_FALSE(r.containsRect(RECTL{3, 3, 3, 3}));
  ASSERT_TRUE(r.offset(-5, 100));
  EXPECT_EQ(show({r.bounds()}), "(-5,100,25,115)");
  EXPECT_TRUE(r.contains(-5, 100));
  EXPECT_FALSE(r.contains(-5, 99));
  // An offset past the LONG range leaves the region as it was.
  Region edge(RECTL{0, 0, 10, 10});
  // The left edge would still fit, but the right one becomes 0x7FFFFFFA + 10, beyond the LONG
  // range. The call must refuse before changing any edge.
  EXPECT_FALSE(edge.offset(0x7FFFFFFF - 5, 0));
  EXPECT_EQ(edge, Region(RECTL{0, 0, 10, 10}));
}

TEST(Region, BuilderMergesSpansAndJoinsEqualBands) {
  Region::Builder builder;
  // The numbers are left/right pairs: 5..8, 0..3 and 2..4. Sorted and merged they become 0..4 and
  // 5..8.
  builder.addBand(0, 2, {5, 8, 0, 3, 2, 4});  // unsorted and overlapping spans
  builder.addBand(2, 4, {0, 4, 5, 8});        // the same spans: joined with the band above
  builder.addBand(4, 6, {1, 2});
  // Rows 5..6 are already taken by the band before. The remaining 6..7 has the same span, so it
  // joins that band and yields the single rectangle (1,4,2,7).
  builder.addBand(5, 7, {1, 2});  // starts inside the last band: only 6..7 is added
  Region r = builder.finish();
  EXPECT_EQ(show(r.rects()), "(0,0,4,4)(5,0,8,4)(1,4,2,7)");
  EXPECT_TRUE(isBanded(r));
}

// ---- Clip objects ----

// The three overlapping rectangles of the enumeration tests, as bands.
const std::vector<RECTL> kThree = {{0, 0, 10, 10}, {5, 5, 15, 15}, {20, 0, 30, 8}};
// The overlaps split into four bands, at y 0..5, 5..8, 8..10 and 10..15, holding 2, 2, 1 and 1
// rectangles.
const char* const kThreeRightDown = "(0,0,10,5)(20,0,30,5)(0,5,15,8)(20,5,30,8)(0,8,15,10)(5,10,15,15)";

// Enumerates a clip with buffers of `perCall` rectangles; the batches are recorded too.
std::vector<RECTL> enumerate(CLIPOBJ* pco, ULONG perCall, std::vector<ULONG>* batches = nullptr,
                             std::vector<BOOL>* mores = nullptr) {
  // The layout of ENUMRECTS: one ULONG for the count, then four 32-bit values for each rectangle.
  // Callers must have started the enumeration, since this helper only continues from the current
  // position.
  std::vector<ULONG> buffer(1 + 4 * perCall);
  std::vector<RECTL> all;
  // The bound keeps a clip that reports more rectangles forever from hanging the test run.
  for (int guard = 0; guard < 1000; ++guard) {
    BOOL more = CLIPOBJ_bEnum(pco, static_cast<ULONG>(buffer.size() * sizeof(ULONG)), buffer.data());
    ENUMRECTS* er = reinterpret_cast<ENUMRECTS*>(buffer.data());
    EXPECT_LE(er->c, perCall);
    // ENUMRECTS declares its array with one element, so the rest of the batch is read through a
    // pointer.
    const RECTL* rects = er->arcl;
    for (ULONG i = 0; i < er->c; ++i) all.push_back(rects[i]);
    if (batches) batches->push_back(er->c);
    if (mores) mores->push_back(more);
    // The last batch arrives together with FALSE, so its rectangles have to be collected before
    // leaving the loop.
    if (!more) break;
  }
  return all;
}

TEST(ClipObject, ThreeRectanglesEnumerateInEveryDirection) {
  EngineClip clip;
  clip.setRegion(regionOf(kThree));
  CLIPOBJ* pco = clip.clipObj();
  EXPECT_EQ(pco->iDComplexity, DC_COMPLEX);
  EXPECT_EQ(pco->iFComplexity, FC_COMPLEX);
  EXPECT_EQ(pco->iMode, TC_RECTANGLES);
  EXPECT_EQ(show({pco->rclBounds}), "(0,0,30,15)");

  struct DirectionCase {
    ULONG direction;
    const char* order;
  };
  // Left and right reverse the order inside a band, up and down reverse the order of the bands.
  // CD_LEFTUP is therefore the exact reverse of CD_RIGHTDOWN, while CD_RIGHTUP still runs left to
  // right within each band.
  const DirectionCase cases[] = {
      {CD_RIGHTDOWN, kThreeRightDown},
      {CD_ANY, kThreeRightDown},
      {CD_LEFTDOWN, "(20,0,30,5)(0,0,10,5)(20,5,30,8)(0,5,15,8)(0,8,15,10)(5,10,15,15)"},
      {CD_RIGHTUP, "(5,10,15,15)(0,8,15,10)(0,5,15,8)(20,5,30,8)(0,0,10,5)(20,0,30,5)"},
      {CD_LEFTUP, "(5,10,15,15)(0,8,15,10)(20,5,30,8)(0,5,15,8)(20,0,30,5)(0,0,10,5)"},
  };
  for (const DirectionCase& c : cases) {
    SCOPED_TRACE(c.direction);
    EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, c.direction, 100), 6u);
    EXPECT_EQ(show(enumerate(pco, 20)), c.order);
  }
}

TEST(ClipObject, EnumeratesInBatchesOfTwo) {
  EngineClip clip;
  clip.setRegion(regionOf(kThree));
  CLIPOBJ* pco = clip.clipObj();
  // Once with a buffer of two rectangles, once with a large buffer and the batch cap.
  for (bool capped : {false, true}) {
    SCOPED_TRACE(capped ? "batch cap" : "small buffer");
    // The cap limits a batch even when the buffer could take 50 rectangles, so both rounds must
    // give the same batches. Zero removes the cap.
    QvClipSetBatchCap(capped ? 2 : 0);
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
    std::vector<ULONG> batches;
    std::vector<BOOL> mores;
    EXPECT_EQ(show(enumerate(pco, capped ? 50 : 2, &batches, &mores)), kThreeRightDown);
    EXPECT_EQ(batches, (std::vector<ULONG>{2, 2, 2}));
    // The third batch is full and still answers FALSE: the end is reported with the last
    // rectangles, not by an extra empty call.
    EXPECT_EQ(mores, (std::vector<BOOL>{TRUE, TRUE, FALSE}));
  }
  // The cap is not tied to this clip object, so leaving it set would change the batches seen by
  // later tests.
  QvClipSetBatchCap(0);
  // Past the end every call answers no rectangles.
  ULONG buffer[5] = {99};
  EXPECT_FALSE(CLIPOBJ_bEnum(pco, sizeof buffer, buffer));
  EXPECT_EQ(buffer[0], 0u);
}

TEST(ClipObject, CountAboveTheLimitIsAllOnes) {
  EngineClip clip;
  clip.setRegion(regionOf(kThree));
  CLIPOBJ* pco = clip.clipObj();
  EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_ANY, 6), 6u);
  // The region has six rectangles. A limit of 6 still gives the count, while 5 is exceeded and
  // gives all ones instead of a number.
  EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_ANY, 5), 0xFFFFFFFFu);
  EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_ANY, 0), 0xFFFFFFFFu);
  // The count is of what will be enumerated, the limited bounds applied.
  clip.limitBounds(RECTL{0, 0, 12, 6});
  EXPECT_EQ(show({pco->rclBounds}), "(0,0,12,6)");
  // With FALSE only the part inside the limited bounds counts. The band 0..5 keeps (0,0,10,5), the
  // band 5..8 is cut to (0,5,12,6), and everything from x = 20 on drops out.
  EXPECT_EQ(CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 10), 2u);
  EXPECT_EQ(show(enumerate(pco, 10)), "(0,0,10,5)(0,5,12,6)");
  // TRUE ignores the limited bounds and counts the whole region again.
  EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_RIGHTDOWN, 10), 6u);
}

TEST(ClipObject, ComplexityFollowsTheRegion) {
  struct ShapeCase {
    std::vector<RECTL> rects;
    BYTE dc, fc;
    const char* bounds;
    ULONG count;
  };
  // The code depends on the banded list, not on the input: a square inside a square collapses to
  // one rectangle and is DC_RECT. Up to four rectangles give FC_RECT4, the six of kThree give
  // FC_COMPLEX. An empty region is DC_RECT with zero bounds and nothing to enumerate.
  const ShapeCase cases[] = {
      {{}, DC_RECT, FC_RECT, "(0,0,0,0)", 0},
      {{{1, 2, 3, 4}}, DC_RECT, FC_RECT, "(1,2,3,4)", 1},
      {{{0, 0, 4, 4}, {4, 4, 8, 8}}, DC_COMPLEX, FC_RECT4, "(0,0,8,8)", 2},
      {{{0, 0, 12, 12}, {4, 4, 8, 8}}, DC_RECT, FC_RECT, "(0,0,12,12)", 1},
      {{{0, 0, 9, 9}}, DC_RECT, FC_RECT, "(0,0,9,9)", 1},
      {{{0, 0, 2, 2}, {3, 0, 5, 2}, {0, 3, 2, 5}, {3, 3, 5, 5}}, DC_COMPLEX, FC_RECT4, "(0,0,5,5)", 4},
      {kThree, DC_COMPLEX, FC_COMPLEX, "(0,0,30,15)", 6},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(show(c.rects));
    EngineClip clip;
    clip.setRegion(regionOf(c.rects));
    CLIPOBJ* pco = clip.clipObj();
    EXPECT_EQ(pco->iDComplexity, c.dc);
    EXPECT_EQ(pco->iFComplexity, c.fc);
    EXPECT_EQ(show({pco->rclBounds}), c.bounds);
    EXPECT_EQ(CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 100), c.count);
    EXPECT_EQ(enumerate(pco, 8).size(), c.count);
  }
  EngineClip trivial;
  trivial.setTrivial(RECTL{0, 0, 100, 50});
  EXPECT_EQ(trivial.clipObj()->iDComplexity, DC_TRIVIAL);
  EXPECT_EQ(show({trivial.clipObj()->rclBounds}), "(0,0,100,50)");
}

TEST(ClipObject, UniqueIdNamesTheShape) {
  EngineClip a, b;
  EXPECT_EQ(a.clipObj()->iUniq, 0u);
  a.setRegion(regionOf(kThree));
  ULONG first = a.clipObj()->iUniq;
  EXPECT_NE(first, 0u);
  // The rectangles come in another order but build the same banded list, so the clip recognises
  // the shape and keeps its id.
  a.setRegion(regionOf({{20, 0, 30, 8}, {0, 0, 10, 10}, {5, 5, 15, 15}}));  // the same shape again
  EXPECT_EQ(a.clipObj()->iUniq, first);
  a.limitBounds(RECTL{0, 0, 5, 5});  // a narrower drawing keeps the shape
  EXPECT_EQ(a.clipObj()->iUniq, first);
  a.setRegion(Region(RECTL{0, 0, 10, 10}));
  ULONG second = a.clipObj()->iUniq;
  EXPECT_NE(second, first);
  a.setRegion(Region(RECTL{0, 0, 10, 10}));
  EXPECT_EQ(a.clipObj()->iUniq, second);
  a.setRegion(Region(RECTL{0, 0, 10, 11}));
  EXPECT_NE(a.clipObj()->iUniq, second);
  b.setRegion(regionOf(kThree));
  // An id belongs to one clip object's shape: another clip with an equal region gets a different
  // id.
  EXPECT_NE(b.clipObj()->iUniq, first);
  EXPECT_NE(b.clipObj()->iUniq, 0u);
  a.setTrivial(RECTL{0, 0, 10, 10});
  ULONG trivial = a.clipObj()->iUniq;
  a.setTrivial(RECTL{0, 0, 20, 10});
  // For trivial clips a change of bounds alone does not produce a new id.
  EXPECT_EQ(a.clipObj()->iUniq, trivial);
}

TEST(ClipObject, EngCreateClipIsFilledInByTheDriver) {
  CLIPOBJ* pco = EngCreateClip();
  ASSERT_NE(pco, nullptr);
  EXPECT_EQ(pco->iUniq, 0u);
  EXPECT_EQ(pco->iDComplexity, DC_TRIVIAL);
  // The driver writes the public fields directly, without a setter, so enumeration has to read
  // iDComplexity and rclBounds as they stand when it starts.
  pco->iDComplexity = DC_RECT;
  pco->rclBounds = RECTL{-1000, -1000, 5800, 7600};
  EXPECT_EQ(CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 10), 1u);
  EXPECT_EQ(show(enumerate(pco, 4)), "(-1000,-1000,5800,7600)");
  EngDeleteClip(pco);
}

TEST(ClipObject, BadArgumentsFailCleanly) {
  // This object is zeroed and was never registered with the engine, so it has to be refused by
  // identity and not by its field values.
  CLIPOBJ stranger{};
  // Cleared first so that an older error code cannot satisfy the check below.
  SetLastError(0);
  EXPECT_EQ(CLIPOBJ_cEnumStart(&stranger, TRUE, CT_RECTANGLES, CD_ANY, 10), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ULONG buffer[5] = {};
  EXPECT_FALSE(CLIPOBJ_bEnum(&stranger, sizeof buffer, buffer));
  EXPECT_EQ(CLIPOBJ_ppoGetPath(&stranger), nullptr);
  EngDeleteClip(&stranger);  // not one of ours: refused, nothing freed
  EngDeleteClip(nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  EngineClip clip;
  clip.setRegion(regionOf(kThree));
  // The delete must be refused, because the EngineClip owns this object and the lines below go on
  // using it.
  EngDeleteClip(clip.clipObj());  // a clip the engine did not hand out for deleting
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip.clipObj(), TRUE, 1, CD_ANY, 10), 0u);  // only rectangles
  CLIPOBJ_cEnumStart(clip.clipObj(), TRUE, CT_RECTANGLES, CD_ANY, 10);
  // A buffer too small for one rectangle ends the enumeration rather than loop on nothing.
  buffer[0] = 7;
  // One rectangle needs 4 + 16 = 20 bytes and the size passed is 19. The count is still written as
  // zero, so a caller looping on the result stops without reading stale data.
  EXPECT_FALSE(CLIPOBJ_bEnum(clip.clipObj(), sizeof(ULONG) + sizeof(RECTL) - 1, buffer));
  EXPECT_EQ(buffer[0], 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Two bytes cannot hold even the count.
  EXPECT_FALSE(CLIPOBJ_bEnum(clip.clipObj(), 2, buffer));
}

// ---- Outlines ----

struct Figure {
  std::vector<POINTFIX> points;
  // Flags of the first and the last batch of the figure. They differ when one figure is delivered
  // in several pieces.
  FLONG firstFlags = 0, lastFlags = 0;
};

std::vector<Figure> figuresOf(PATHOBJ* ppo) {
  std::vector<Figure> figures;
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd;
  BOOL more;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    // A path without points delivers an empty batch, and the result is then an empty list.
    if (pd.count == 0) break;
    if (pd.flags & PD_BEGINSUBPATH) {
      figures.emplace_back();
      figures.back().firstFlags = pd.flags;
    }
    if (figures.empty()) break;
    // A batch without PD_BEGINSUBPATH continues the current figure. The points are copied, so the
    // figures stay usable after the path is deleted.
    figures.back().points.insert(figures.back().points.end(), pd.pptfx, pd.pptfx + pd.count);
    figures.back().lastFlags = pd.flags;
  } while (more);
  return figures;
}

// Winding number of a point around the closed figures (28.4 coordinates).
int winding(const std::vector<Figure>& figures, LONG px, LONG py) {
  int w = 0;
  for (const Figure& f : figures) {
    for (size_t i = 0; i < f.points.size(); ++i) {
      // The modulo connects the last point to the first, supplying the closing edge that the path
      // does not list.
      POINTFIX p = f.points[i], q = f.points[(i + 1) % f.points.size()];
      // The products of coordinate differences may exceed 32 bits, hence long long.
      long long cross = (long long)(q.x - p.x) * (py - p.y) - (long long)(px - p.x) * (q.y - p.y);
      // Counts the edges crossing a ray to the right of the point: downward ones add 1, upward
      // ones subtract 1. Each edge includes its upper end and excludes its lower one, so a corner
      // shared by two edges is not counted twice. Inside a hole, the outer loop's +1 and the
      // hole's -1 cancel to 0.
      if (p.y <= py && q.y > py && cross > 0) ++w;
      if (q.y <= py && p.y > py && cross < 0) --w;
    }
  }
  return w;
}

// Saves a picture of a fill that differs from its region: black where both agree the pixel is
// in, red for the region only, blue for the fill only.
void savePicture(const std::string& name, LONG w, LONG h, const std::function<int(LONG, LONG)>& kind) {
  const char* dir = std::getenv("QV_TEST_OUTPUT");
  // Pictures are a debugging aid: without this variable, or if the directory or file cannot be
  // made, nothing is written and the test result is unaffected.
  if (!dir) return;
  std::string cmd = std::string("mkdir -p '") + dir + "'";
  if (std::system(cmd.c_str()) != 0) return;
  std::string path = std::string(dir) + "/" + name + ".png";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so this branch releases its structures and closes
  // the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(3 * w);
  // Indexed by the result of kind: 0 is outside both, 1 inside both, 2 region only, 3 fill only.
  const png_byte colours[4][3] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 0, 255}};
  for (LONG y = 0; y < h; ++y) {
    for (LONG x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) row[3 * x + c] = colours[kind(x, y)][c];
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

TEST(ClipOutline, FilledOutlineEqualsTheRegion) {
  struct OutlineCase {
    const char* name;
    std::vector<RECTL> rects;
  };
  // The frame brings a hole, the checkers bring squares that meet only at corners, where an
  // outline could be traced in more than one way.
  const OutlineCase cases[] = {
      {"three", kThree},
      {"frame", {{0, 0, 12, 3}, {0, 3, 3, 9}, {9, 3, 12, 9}, {0, 9, 12, 12}}},
      {"checker", {{0, 0, 4, 4}, {4, 4, 8, 8}, {8, 0, 12, 4}, {0, 8, 4, 12}, {8, 8, 12, 12}}},
      {"checker2", {{4, 0, 8, 4}, {0, 4, 4, 8}, {8, 4, 12, 8}, {4, 8, 8, 12}}},
      {"cross", {{1, 3, 14, 5}, {6, 0, 8, 16}, {3, 10, 5, 12}, {10, 10, 13, 14}}},
      {"islandInHole", {{0, 0, 15, 15}}},
  };
  for (const OutlineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Region region = regionOf(c.rects);
    // Built by subtraction and union: an island at 6..9 inside a hole at 3..12, so filling has to
    // turn on, off and on again.
    if (std::string(c.name) == "islandInHole")
      region = region.subtract(Region(RECTL{3, 3, 12, 12})).unite(Region(RECTL{6, 6, 9, 9}));
    EngineClip clip;
    clip.setRegion(region);
    PATHOBJ* ppo = CLIPOBJ_ppoGetPath(clip.clipObj());
    ASSERT_NE(ppo, nullptr);
    EXPECT_TRUE(ppo->fl & PO_ALL_INTEGERS);
    EXPECT_FALSE(ppo->fl & PO_BEZIERS);
    std::vector<Figure> figures = figuresOf(ppo);
    EngDeletePath(ppo);
    ASSERT_FALSE(figures.empty());
    for (const Figure& f : figures) {
      EXPECT_TRUE(f.firstFlags & PD_BEGINSUBPATH);
      EXPECT_EQ(f.lastFlags & (PD_ENDSUBPATH | PD_CLOSEFIGURE), FLONG{PD_ENDSUBPATH | PD_CLOSEFIGURE});
      // The low four bits are the fraction in 28.4 format. Zero means that each corner lies on a
      // whole pixel edge.
      for (const POINTFIX& p : f.points) EXPECT_EQ((p.x | p.y) & 0xF, 0);
    }
    bool same = true;
    for (LONG y = -2; y < 20 && same; ++y) {
      for (LONG x = -2; x < 34 && same; ++x) {
        // Samples the pixel centre, half a pixel being 8 in 28.4. Outline edges lie on multiples
        // of 16, so a sample never falls on one.
        int w = winding(figures, x * 16 + 8, y * 16 + 8);
        // Nonzero winding and odd winding must both match the region, so the outline fills the
        // same under either fill mode.
        same = region.contains(x, y) == (w != 0) && region.contains(x, y) == (w % 2 != 0);
      }
    }
    if (!same) {
      // The picture is shifted by two pixels to show the margin around the shape as well.
      savePicture(std::string("clip_outline_") + c.name, 34, 20, [&](LONG x, LONG y) {
        bool in = region.contains(x - 2, y - 2);
        bool filled = winding(figures, (x - 2) * 16 + 8, (y - 2) * 16 + 8) % 2 != 0;
        return in == filled ? (in ? 1 : 0) : (in ? 2 : 3);
      });
    }
    EXPECT_TRUE(same) << "the filled outline differs from the region";
  }
}

TEST(ClipOutline, FiguresComeInAFixedOrder) {
  // Two separate loops and a hole: outer loops clockwise on screen from their top-left corner,
  // the hole the other way round, ordered by their first corner.
  Region region = regionOf({{0, 0, 6, 6}, {10, 0, 12, 2}}).subtract(Region(RECTL{2, 2, 4, 4}));
  EngineClip clip;
  clip.setRegion(region);
  PATHOBJ* ppo = CLIPOBJ_ppoGetPath(clip.clipObj());
  ASSERT_NE(ppo, nullptr);
  std::vector<Figure> figures = figuresOf(ppo);
  EngDeletePath(ppo);
  std::vector<std::string> shown;
  for (const Figure& f : figures) {
    std::string s;
    for (const POINTFIX& p : f.points) s += "(" + std::to_string(p.x / 16) + "," + std::to_string(p.y / 16) + ")";
    shown.push_back(s);
  }
  // Figures are sorted by the row of their first corner, then by column. The hole therefore comes
  // after the second square, as it starts at y = 2 and both squares at y = 0.
  EXPECT_EQ(shown, (std::vector<std::string>{"(0,0)(6,0)(6,6)(0,6)", "(10,0)(12,0)(12,2)(10,2)",
                                             "(2,2)(2,4)(4,4)(4,2)"}));
}

TEST(ClipOutline, RectangleClipsAndEmptyRegions) {
  CLIPOBJ* pco = EngCreateClip();
  ASSERT_NE(pco, nullptr);
  pco->iDComplexity = DC_RECT;
  pco->rclBounds = RECTL{1, 2, 3, 4};
  PATHOBJ* ppo = CLIPOBJ_ppoGetPath(pco);
  ASSERT_NE(ppo, nullptr);
  std::vector<Figure> figures = figuresOf(ppo);
  ASSERT_EQ(figures.size(), 1u);
  EXPECT_EQ(figures[0].points.size(), 4u);
  // The corner (1,2) appears as (16,32), because 28.4 values are sixteen times the pixel position.
  EXPECT_EQ(figures[0].points[0].x, 16);
  EXPECT_EQ(figures[0].points[0].y, 32);
  EngDeletePath(ppo);

  // The same clip is changed in place. An empty rectangle still gives a valid path that must be
  // deleted, but one without figures; NULL is kept for errors.
  pco->rclBounds = RECTL{5, 5, 5, 9};
  ppo = CLIPOBJ_ppoGetPath(pco);
  ASSERT_NE(ppo, nullptr);
  EXPECT_TRUE(figuresOf(ppo).empty());
  EngDeletePath(ppo);
  EngDeleteClip(pco);

  // Coordinates beyond 28.4's reach cannot be outlined.
  EngineClip far;
  // The right edge times 16 is 0x100000000, which no longer fits in 32 bits. The largest whole
  // coordinate in 28.4 is 0x07FFFFFF.
  far.setRegion(Region(RECTL{0, 0, 0x10000000, 10}));
  SetLastError(0);
  EXPECT_EQ(CLIPOBJ_ppoGetPath(far.clipObj()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ARITHMETIC_OVERFLOW));
}

}  // namespace
