// What the vector device writes for fills, strokes, stroke-and-fills and paints: the state in its
// order, the clip once, the watermark outline, and a paint that covers exactly its clip region.
#include "xl_paths_fixture.h"

#include <pclxl/config.h>

namespace {

using namespace pathtest;

using Names = std::vector<std::string>;

// Drives the path entries of the function table with a small triangle and reads back the stream
// they write. SetUp builds the path, the clip and a geometric pen once per test; a test then opens
// the device, calls an entry through its slot and decodes the output with dump(), which covers
// just what was written since the previous dump. The state already sent to the printer outlives a
// dump, so a later call can leave out operators an earlier one wrote.
class Draw : public PathsTest {
 protected:
  // Colour treatment on, with distinct values for text (type 1) and vector graphics (type 2).
  void openWithTreatment() {
    open();
    encoder()->fColourTreatment = TRUE;
    // The array is indexed by object type minus one: type 1 reads entry 0 and gets 2, type 2 reads
    // entry 1 and gets 1. Because the values differ, a dump shows which type a call was treated
    // as.
    encoder()->abTreatment[0] = 2;
    encoder()->abTreatment[1] = 1;
    encoder()->abTreatment[2] = 0;
  }
  BOOL fill(PATHOBJ* ppo, CLIPOBJ* pco, MIX mix = kCopyPen) {
    BRUSHOBJ brush = solid(0x00808080);
    POINTL origin = {0, 0};
    return slot<PFN_Fill>(CORE_SLOT_FILL_PATH)(surface(), ppo, pco, &brush, &origin, mix, FP_ALTERNATEMODE);
  }

  qv::EnginePath triangle;
  qv::EngineClip rect;
  LINEATTRS geometric = {};

  void SetUp() override {
    PathsTest::SetUp();
    polygon(triangle, {{10, 10}, {50, 10}, {50, 40}});
    // The region holds a single rectangle, so fills under it are written with SetClipRectangle
    // instead of being handed back to the engine.
    complexClip(rect, {{0, 0, 400, 300}});
    geometric.fl = LA_GEOMETRIC;
    geometric.iJoin = JOIN_ROUND;
    geometric.iEndCap = ENDCAP_ROUND;
    // The width is a union: a geometric pen is read through the float member, a cosmetic one
    // through the integer member.
    geometric.elWidth.e = 4.0f;
  }
};

TEST_F(Draw, EachCallWritesItsStateInOrderThenThePath) {
  // One LineRelPath carries both drawn edges; the third edge comes from CloseSubPath.
  const Names path = {"NewPath", "SetCursor", "LineRelPath", "CloseSubPath", "PaintPath"};
  auto with = [&](Names state) {
    state.insert(state.end(), path.begin(), path.end());
    return state;
  };
  // The lists are compared whole, so an extra, missing or reordered operator fails. Fill and
  // stroke write the ROP first, but stroke-and-fill writes it after the pen state and just before
  // the fill mode.
  struct Case {
    const char* what;
    int slot;
    Names expected;
  } cases[] = {
      {"fill", CORE_SLOT_FILL_PATH,
       with({"SetROP", "SetColorTreatment", "SetBrushSource", "SetPenSource", "SetFillMode", "SetClipRectangle"})},
      {"stroke", CORE_SLOT_STROKE_PATH,
       with({"SetROP", "SetColorTreatment", "SetBrushSource", "SetPenSource", "SetLineJoin", "SetLineCap",
             "SetPenWidth", "SetClipRectangle"})},
      {"stroke and fill", CORE_SLOT_STROKE_AND_FILL_PATH,
       with({"SetColorTreatment", "SetBrushSource", "SetPenSource", "SetLineJoin", "SetLineCap", "SetPenWidth",
             "SetROP", "SetFillMode", "SetClipRectangle"})},
  };
  for (const Case& c : cases) {
    // Each case needs a freshly opened device. With state left over from the case before, an
    // unchanged clip or treatment would not be written again and the expected list would not
    // match.
    openWithTreatment();
    BRUSHOBJ brush = solid(0x00808080);
    POINTL origin = {0, 0};
    BOOL ok = FALSE;
    if (c.slot == CORE_SLOT_FILL_PATH) {
      ok = fill(triangle.pathObj(), rect.clipObj());
    } else if (c.slot == CORE_SLOT_STROKE_PATH) {
      ok = slot<PFN_Stroke>(c.slot)(surface(), triangle.pathObj(), rect.clipObj(), nullptr, &brush, &origin,
                                    &geometric, kCopyPen);
    } else {
      ok = slot<PFN_StrokeFill>(c.slot)(surface(), triangle.pathObj(), rect.clipObj(), nullptr, &brush, &geometric,
                                        &brush, &origin, kCopyPen, FP_ALTERNATEMODE);
    }
    EXPECT_TRUE(ok) << c.what;
    pxldump::Dump d = dump();
    EXPECT_EQ(d.operatorNames(), c.expected) << c.what << "\n" << pxldump::format(d);
    // Paths count as vector graphics, type 2, hence the 1 from entry 1 and not the 2 meant for
    // text.
    EXPECT_EQ(firstValue(d, "SetColorTreatment", "ColorTreatment"), 1) << c.what;
    // The per-call bits are cleared: the next call may write ROP and treatment again.
    EXPECT_EQ(encoder()->dwCallFlags, 0u) << c.what;
  }
}

TEST_F(Draw, TwoFillsUnderOneRectangleClipWriteTheClipOnce) {
  open();
  ASSERT_TRUE(fill(triangle.pathObj(), rect.clipObj()));
  // The second fill finds its rectangle already set, so the stream gets one SetClipRectangle for
  // two PaintPath operators.
  ASSERT_TRUE(fill(triangle.pathObj(), rect.clipObj()));
  pxldump::Dump d = dump();
  EXPECT_EQ(d.countOperators("SetClipRectangle"), 1u);
  EXPECT_EQ(d.countOperators("PaintPath"), 2u);
  const pxldump::Value* box = d.firstOperator("SetClipRectangle")->value("BoundingBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->numbers, (std::vector<double>{0, 0, 400, 300}));
}

TEST_F(Draw, WatermarkOutlineModeStrokesFillsWithTheEscapesPen) {
  openWithTreatment();
  // The pen width expected below depends on the resolution, so a different default has to stop the
  // test here.
  ASSERT_EQ(XlCfgDeviceResolution(instance.get(), device->settings()), 600);
  DWORD mode[3] = {10, 10, 9};  // outlined, pen 10/720 inch, R2_MASKPEN
  ASSERT_EQ(XlEscape(surface(), 15005, sizeof(mode), mode, 0, nullptr), 1u);
  ASSERT_TRUE(fill(triangle.pathObj(), rect.clipObj()));
  pxldump::Dump d = dump();
  // 10/720 inch at 600 dots per inch is 10 * 600 / 720 = 8.33 pixels, written as 8.
  EXPECT_EQ(firstValue(d, "SetPenWidth", "PenWidth"), 8) << pxldump::format(d);
  EXPECT_EQ(firstValue(d, "SetColorTreatment", "ColorTreatment"), 2) << "type 1: text";
  // With P = 0xF0 and D = 0xAA, R2_MASKPEN is P AND D = 0xA0. It replaces the copy mix that fill()
  // passed.
  EXPECT_EQ(firstValue(d, "SetROP", "ROP3"), 0xA0) << "the escape's R2_MASKPEN";
  EXPECT_EQ(firstValue(d, "SetLineJoin", "LineJoinStyle"), 3) << "a cosmetic pen";
  // The brush is switched off, so the interior stays empty and the one PaintPath draws the
  // outline.
  EXPECT_EQ(firstValue(d, "SetBrushSource", "NullBrush"), 0);
  EXPECT_EQ(d.countOperators("PaintPath"), 1u);

  // Outlined mode without a pen width fills, with the escape's ROP and the treatment of vector graphics.
  mode[1] = 0;
  mode[2] = 7;  // R2_XORPEN
  ASSERT_EQ(XlEscape(surface(), 15005, sizeof(mode), mode, 0, nullptr), 1u);
  ASSERT_TRUE(fill(triangle.pathObj(), rect.clipObj()));
  d = dump();
  EXPECT_EQ(d.countOperators("SetPenWidth"), 0u);
  // The roles are now reversed: the pen is off and the brush paints the interior.
  EXPECT_EQ(firstValue(d, "SetPenSource", "NullPen"), 0);
  // R2_XORPEN is P XOR D: 0xF0 ^ 0xAA = 0x5A.
  EXPECT_EQ(firstValue(d, "SetROP", "ROP3"), 0x5A) << pxldump::format(d);
  EXPECT_EQ(firstValue(d, "SetColorTreatment", "ColorTreatment"), 1) << "type 2";
  EXPECT_EQ(d.countOperators("PaintPath"), 1u);

  // Off again: the call's own mix and treatment.
  mode[0] = 0;
  ASSERT_EQ(XlEscape(surface(), 15005, sizeof(mode), mode, 0, nullptr), 1u);
  ASSERT_TRUE(fill(triangle.pathObj(), rect.clipObj()));
  d = dump();
  // The copy mix maps to P alone, 0xF0. It differs from the 0x5A of the previous fill, so the ROP
  // is written again.
  EXPECT_EQ(firstValue(d, "SetROP", "ROP3"), 0xF0);
  EXPECT_EQ(d.countOperators("SetColorTreatment"), 0u) << "type 2 is the printer's already";
}

TEST_F(Draw, DrawingAfterTheOutputFailedReportsFailure) {
  open();
  (*device)->core.fOutputAbort = TRUE;
  EXPECT_FALSE(fill(triangle.pathObj(), rect.clipObj()));
  BRUSHOBJ brush = solid(0);
  POINTL origin = {0, 0};
  EXPECT_FALSE(slot<PFN_Stroke>(CORE_SLOT_STROKE_PATH)(surface(), triangle.pathObj(), rect.clipObj(), nullptr, &brush,
                                                       &origin, &geometric, kCopyPen));
  RECTL r = {10, 10, 20, 20};
  // This function is called directly with the device, not through a slot and a surface, and must
  // notice the aborted output as well.
  EXPECT_FALSE(XlFillRectangle(device->get(), &r, &brush, rect.clipObj(), 0xF0));
  EXPECT_TRUE(take().empty());
  // The per-call bits have to be cleared on the failing path too, or they would leak into the next
  // call.
  EXPECT_EQ(encoder()->dwCallFlags, 0u);
  (*device)->core.fOutputAbort = FALSE;
}

TEST_F(Draw, PaintFillsExactlyItsClipRegion) {
  open();
  // The rectangles touch but do not overlap. Rows 60 to 69 hold two separate spans, x 5 to 19 and
  // 70 to 94, so painting the bounding box or bridging the gap would show up in the mask.
  const std::vector<RECTL> rects = {{10, 10, 60, 20}, {30, 20, 90, 45}, {5, 45, 20, 70}, {70, 60, 95, 70}};
  qv::Region region = qv::Region::fromRects(rects.data(), rects.size());
  qv::EngineClip clip;
  clip.setRegion(region);
  BRUSHOBJ brush = solid(0);
  POINTL origin = {0, 0};
  ASSERT_TRUE(slot<PFN_Paint>(CORE_SLOT_PAINT)(surface(), clip.clipObj(), &brush, &origin, kCopyPen));
  pxldump::Dump d = dump();
  // The whole region goes into one path; a region of several rectangles is not handed back here as
  // it is for a fill.
  EXPECT_EQ(d.countOperators("PaintPath"), 1u);
  // The temporary clip reaches 1000 pixels beyond the page on every side.
  const pxldump::Item* clipRect = d.firstOperator("SetClipRectangle");
  ASSERT_NE(clipRect, nullptr);
  EXPECT_EQ(clipRect->value("BoundingBox")->number(0), -1000);
  // The area is larger than the region, which ends at x 95 and y 70, so paint spilling over those
  // edges is caught.
  const RECTL area = {0, 0, 100, 80};
  std::vector<uint8_t> want = regionMask(region, area), got = paintedMask(d, area);
  EXPECT_EQ(got, want) << "painted:\n" << picture(got, 100) << "region:\n" << picture(want, 100);
}

}  // namespace
