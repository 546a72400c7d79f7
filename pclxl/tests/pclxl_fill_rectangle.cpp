// The vector device's rectangle fill: the ROP that leaves the page alone, ordered corners, a rectangle
// clip sent as a clip, a complex clip painted as outlines, and outlines that cannot be built whole.
#include "xl_paths_fixture.h"

namespace {

using namespace pathtest;

// Fills rectangles through XlFillRectangle with a solid brush and various clips, then decodes the
// printer stream and checks operators, coordinates and the encoder's state. take() removes what
// has been written so far, so a later dump() shows just the following drawing. The clip last sent
// stays cached between fills, which makes the order of calls matter. Two global hooks cap the
// point list and fail a chosen group allocation; TearDown sets them back to 0 so that a test that
// stops early does not pass them on. The last test drives the outline builder directly.
class FillRectangle : public PathsTest {
 protected:
  void TearDown() override {
    QvXlPointListSetCap(0);
    QvXlRectGroupFailAllocation(0);
    PathsTest::TearDown();
  }
  // The rectangle is taken by value, so the call gets the address of a copy. The default ROP 0xF0
  // copies the pattern, and the same number is expected in the stream as ROP3.
  BOOL fillRect(RECTL r, CLIPOBJ* pco, BYTE rop = 0xF0) {
    BRUSHOBJ brush = solid(0);
    return XlFillRectangle(device->get(), &r, &brush, pco, rop);
  }
};

TEST_F(FillRectangle, TheDestinationRopWritesNothing) {
  open();
  EXPECT_TRUE(fillRect(RECTL{10, 10, 50, 50}, nullptr, 0xAA));
  EXPECT_TRUE(take().empty());
}

TEST_F(FillRectangle, ARectangleClipIsSentAndTheRectangleDrawnFromOrderedCorners) {
  open();
  qv::EngineClip clip;
  complexClip(clip, {{5, 5, 200, 100}});
  // A single rectangle must give a DC_RECT clip despite the helper's name; otherwise the outline
  // route would be tested here.
  ASSERT_EQ(clip.clipObj()->iDComplexity, ULONG(DC_RECT));
  // Both pairs of corners are reversed, left 120 over right 20 and top 80 over bottom 30. The box
  // sent must be 20, 30, 120, 80.
  ASSERT_TRUE(fillRect(RECTL{120, 80, 20, 30}, clip.clipObj()));
  pxldump::Dump d = dump();
  EXPECT_EQ(d.operatorNames(),
            (std::vector<std::string>{"SetBrushSource", "SetROP", "SetPenSource", "SetClipRectangle", "Rectangle"}));
  ASSERT_NE(d.firstOperator("Rectangle"), nullptr) << pxldump::format(d);
  EXPECT_EQ(d.firstOperator("Rectangle")->value("BoundingBox")->numbers, (std::vector<double>{20, 30, 120, 80}));
  EXPECT_EQ(d.firstOperator("SetClipRectangle")->value("BoundingBox")->numbers,
            (std::vector<double>{5, 5, 200, 100}));
  EXPECT_EQ(firstValue(d, "SetROP", "ROP3"), 0xF0);
  // The encoder's current position ends at the top left of the ordered box, not at the first
  // corner passed in.
  EXPECT_EQ(encoder()->xCurrent, 20);
  EXPECT_EQ(encoder()->yCurrent, 30);
  EXPECT_EQ(encoder()->dwCallFlags, 0u);
}

TEST_F(FillRectangle, AComplexClipIsPaintedAsOutlinesWithThePrinterClipAtThePage) {
  open();
  qv::EngineClip rect, complex;
  complexClip(rect, {{0, 0, 300, 300}});
  // Makes the printer hold a rectangle clip. Without this fill there would be no cached clip for
  // the complex one to drop.
  ASSERT_TRUE(fillRect(RECTL{0, 0, 10, 10}, rect.clipObj()));
  take();
  // The first two rectangles touch along y = 20 and merge into one polygon. The third starts at x
  // = 60, apart from them, so two paths are painted.
  complexClip(complex, {{10, 10, 40, 20}, {10, 20, 25, 30}, {60, 10, 80, 30}});
  ASSERT_TRUE(fillRect(RECTL{0, 0, 100, 100}, complex.clipObj()));
  pxldump::Dump d = dump();
  std::vector<std::string> names = d.operatorNames();
  // The cached rectangle clip is dropped before the first outline; no clip is sent.
  auto toPage = std::find(names.begin(), names.end(), "SetClipToPage");
  auto newPath = std::find(names.begin(), names.end(), "NewPath");
  ASSERT_NE(toPage, names.end()) << pxldump::format(d);
  EXPECT_LT(toPage, newPath);
  EXPECT_EQ(d.countOperators("SetClipRectangle") + d.countOperators("SetClipReplace"), 0u);
  EXPECT_EQ(d.countOperators("PaintPath"), 2u);
  EXPECT_EQ(d.countOperators("CloseSubPath"), 2u);
  EXPECT_EQ(firstValue(d, "SetFillMode", "FillMode"), 1) << "even-odd";
  // The first polygon: six corners of the two stacked rectangles, with the collinear one between them.
  std::vector<pxldump::PaintedPath> painted = pxldump::replayPaths(d);
  ASSERT_EQ(painted.size(), 2u);
  ASSERT_EQ(painted[0].subpaths.size(), 1u);
  std::vector<std::pair<double, double>> corners;
  for (const pxldump::PathPoint& p : painted[0].subpaths[0].points) corners.push_back({p.x, p.y});
  // The walk goes left along the top, down the side x = 10, then back up through the step at y =
  // 20. The eighth point repeats the first and closes the outline.
  EXPECT_EQ(corners, (std::vector<std::pair<double, double>>{
                         {40, 10}, {10, 10}, {10, 20}, {10, 30}, {25, 30}, {25, 20}, {40, 20}, {40, 10}}));
  // The printer's clip is the page now, so the next clipped drawing sends its clip again.
  ASSERT_TRUE(fillRect(RECTL{0, 0, 10, 10}, rect.clipObj()));
  EXPECT_EQ(dump().countOperators("SetClipRectangle"), 1u);
}

TEST_F(FillRectangle, OutlinesThatCannotBeStoredWholeFailWithoutAPartialPolygon) {
  // One group of 600 stacked rectangles of alternating widths: about 1800 points, more than 8192 bytes.
  std::vector<RECTL> rects;
  // Rows one unit high whose right edge switches between 50 and 40, so neighbouring rows cannot
  // share a straight right side. At 8 bytes a POINTL, 1800 points take about 14400 bytes.
  for (LONG k = 0; k < 600; ++k) rects.push_back(RECTL{10, 10 + k, k % 2 ? 40 : 50, 11 + k});
  rects.push_back(RECTL{100, 10, 120, 20});  // a group beside them
  // A 0 in either number leaves that hook off, so a case disturbs one allocation path at a time.
  struct Case {
    const char* what;
    DWORD pointCap;
    DWORD failGroupAllocation;
  } cases[] = {
      {"the point list cannot grow past its first step", 8192, 0},
      {"no point list at all", 4, 0},
      {"the first group cannot be made", 0, 1},
      {"the second group's rectangle array cannot be made", 0, 5},
      {"a group's rectangle array cannot grow", 0, 7},
  };
  for (const Case& c : cases) {
    open();
    qv::EngineClip clip;
    complexClip(clip, rects);
    QvXlPointListSetCap(c.pointCap);
    QvXlRectGroupFailAllocation(c.failGroupAllocation);
    // Cleared first, so the out-of-memory code checked below must come from this call.
    SetLastError(0);
    EXPECT_FALSE(fillRect(RECTL{0, 0, 200, 700}, clip.clipObj())) << c.what;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY)) << c.what;
    pxldump::Dump d = dump();
    // Failing is not enough: no path may have been opened, or the page would carry part of a
    // polygon.
    EXPECT_EQ(d.countOperators("NewPath"), 0u) << c.what << "\n" << pxldump::format(d);
    EXPECT_EQ(d.countOperators("PaintPath"), 0u) << c.what;
    EXPECT_EQ(encoder()->dwCallFlags, 0u) << c.what;
    QvXlPointListSetCap(0);
    QvXlRectGroupFailAllocation(0);
  }
  // With room, every group is painted: the stacked rectangles fill two, the one beside them a third.
  open();
  qv::EngineClip clip;
  complexClip(clip, rects);
  EXPECT_TRUE(fillRect(RECTL{0, 0, 200, 700}, clip.clipObj()));
  EXPECT_EQ(dump().countOperators("PaintPath"), 3u);
}

TEST_F(FillRectangle, TheOutlineBuilderDropsRepeatsAndAddsItsOffset) {
  open();
  XlOutlineBuilder builder;
  XlOutlineInit(&builder, FALSE, TRUE);
  // Set after XlOutlineInit and before the first point, so it applies to the whole outline: (0, 0)
  // becomes (100, 200) and (50, 50) becomes (150, 250).
  builder.fOffset = TRUE;
  builder.offset = POINTL{100, 200};
  ASSERT_TRUE(XlOutlineMoveTo(&builder, 0, 0));
  ASSERT_TRUE(XlOutlineLineTo(&builder, 10, 0));
  ASSERT_TRUE(XlOutlineLineTo(&builder, 10, 0));
  ASSERT_TRUE(XlOutlineLineTo(&builder, 10, 10));
  ASSERT_TRUE(XlOutlineMoveTo(&builder, 50, 50));
  ASSERT_TRUE(XlOutlineLineTo(&builder, 40, 50));
  ASSERT_TRUE(XlOutlineFlush(&builder, device->get()));
  EXPECT_EQ(builder.list.cbUsed, 0u) << "emptied";
  pxldump::Dump d = dump();
  // The second move starts a new subpath inside the same path, so there is one NewPath and one
  // PaintPath. The two remaining lines of the first subpath share a single LineRelPath.
  EXPECT_EQ(d.operatorNames(), (std::vector<std::string>{"NewPath", "SetCursor", "LineRelPath", "SetCursor",
                                                         "LineRelPath", "PaintPath"}));
  std::vector<const pxldump::Item*> cursors = d.operators("SetCursor");
  ASSERT_EQ(cursors.size(), 2u);
  EXPECT_EQ(cursors[0]->value("Point")->numbers, (std::vector<double>{100, 200}));
  EXPECT_EQ(cursors[1]->value("Point")->numbers, (std::vector<double>{150, 250}));
  std::vector<pxldump::PaintedPath> painted = pxldump::replayPaths(d);
  ASSERT_EQ(painted.size(), 1u);
  ASSERT_EQ(painted[0].subpaths.size(), 2u);
  EXPECT_EQ(painted[0].subpaths[0].points.size(), 3u) << "the repeated point is dropped";
  EXPECT_EQ(painted[0].subpaths[0].points.back().x, 110);
  EXPECT_EQ(painted[0].subpaths[0].points.back().y, 210);
  // The test owns the builder, so it also frees the point list.
  XlPointListFree(&builder.list);
}

}  // namespace
