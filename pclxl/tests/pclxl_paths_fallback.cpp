// When the vector device hands a path back to the engine: complex clips for fills and wide lines, paths
// beyond what the printer takes, non-uniform transforms of geometric lines; and the fill it writes when
// falling back is forbidden.
#include "xl_paths_fixture.h"

#include "engine/xform_object.h"

namespace {

using namespace pathtest;

// Runs a table of fills, strokes and stroke-and-fills through one open device and checks for each
// whether it was written or handed back. A row fixes the clip, the pen, the reach of the path, the
// transform and whether falling back is forbidden; the test builds these objects anew for the row
// and calls the matching slot. A written call must give exactly one PaintPath, and one handed back
// must leave no operator behind.
enum class Call { Fill, Stroke, StrokeAndFill };
// None still passes a clip object, a trivial one with a bounding rectangle, and not a null
// pointer.
enum class Clip { None, Complex };

struct Case {
  const char* what;
  Call call;
  Clip clip;
  // Also decides which member of the width union is filled in.
  bool geometric;
  LONG width;       // pixels
  bool farPath;     // reaches beyond 32767 pixels
  bool stretched;   // the transform scales x twice as much as y
  bool forbidden;   // falling back is forbidden
  // FALSE means the path is handed back to the engine.
  BOOL result;
};

// Rows come in near pairs that differ in one condition. Under a complex clip a geometric width of
// 1 is written and a width of 2 is handed back. A non-uniform transform matters to a geometric pen
// but not to a cosmetic one. Forbidding the fallback turns the complex-clip rows into written
// ones, yet the geometric stroke under a non-uniform transform still returns FALSE.
const Case kCases[] = {
    {"fill under a complex clip", Call::Fill, Clip::Complex, false, 1, false, false, false, FALSE},
    {"cosmetic width-1 stroke under a complex clip", Call::Stroke, Clip::Complex, false, 1, false, false, false,
     TRUE},
    {"cosmetic width-3 stroke under a complex clip", Call::Stroke, Clip::Complex, false, 3, false, false, false,
     FALSE},
    {"geometric width-2 stroke under a complex clip", Call::Stroke, Clip::Complex, true, 2, false, false, false,
     FALSE},
    {"geometric width-1 stroke under a complex clip", Call::Stroke, Clip::Complex, true, 1, false, false, false,
     TRUE},
    {"wide stroke without a clip", Call::Stroke, Clip::None, false, 3, false, false, false, TRUE},
    {"stroke and fill under a complex clip", Call::StrokeAndFill, Clip::Complex, false, 1, false, false, false,
     FALSE},
    {"fill of an out-of-range path", Call::Fill, Clip::None, false, 1, true, false, false, FALSE},
    {"stroke of an out-of-range path", Call::Stroke, Clip::None, false, 1, true, false, false, FALSE},
    {"stroke and fill of an out-of-range path", Call::StrokeAndFill, Clip::None, false, 1, true, false, false,
     FALSE},
    {"geometric stroke, non-uniform transform", Call::Stroke, Clip::None, true, 1, false, true, false, FALSE},
    {"geometric stroke and fill, non-uniform transform", Call::StrokeAndFill, Clip::None, true, 1, false, true,
     false, FALSE},
    {"cosmetic stroke, non-uniform transform", Call::Stroke, Clip::None, false, 1, false, true, false, TRUE},
    {"fill under a complex clip, falling back forbidden", Call::Fill, Clip::Complex, false, 1, false, false, true,
     TRUE},
    {"stroke and fill under a complex clip, falling back forbidden", Call::StrokeAndFill, Clip::Complex, false, 3,
     false, false, true, TRUE},
    {"geometric stroke, non-uniform transform, falling back forbidden", Call::Stroke, Clip::None, true, 1, false,
     true, true, FALSE},
};

class Fallback : public PathsTest {};

TEST_F(Fallback, EachCaseIsWrittenOrHandedBack) {
  open();
  // The default is checked first because the loop overwrites the flag for each row.
  ASSERT_TRUE((*device)->core.fDeclineComplexPaths) << "the shipped models allow falling back";
  for (const Case& c : kCases) {
    (*device)->core.fDeclineComplexPaths = !c.forbidden;
    qv::EnginePath path;
    // 40000 lies beyond the limit of 32767, while 200 is well within it.
    LONG far = c.farPath ? 40000 : 200;
    polygon(path, {{10, 10}, {far, 10}, {far, 120}});
    qv::EngineClip clip;
    // The two stacked rectangles are 100 and 300 pixels wide, so they cannot merge into one and
    // the clip stays complex.
    if (c.clip == Clip::Complex) complexClip(clip, {{0, 0, 100, 50}, {0, 50, 300, 200}});
    else clip.setTrivial(RECTL{0, 0, 300, 200});
    // Only the stroke and the stroke-and-fill receive this transform; the fill entry has no
    // parameter for it.
    qv::EngineXform xform(c.stretched ? 2.0 : 1.0, 0, 0, 1.0, 0, 0);
    LINEATTRS la = {};
    la.fl = c.geometric ? LA_GEOMETRIC : 0;
    if (c.geometric) la.elWidth.e = FLOATL(c.width);
    else la.elWidth.l = c.width;
    BRUSHOBJ brush = solid(0);
    POINTL origin = {0, 0};
    BOOL result = FALSE;
    switch (c.call) {
      case Call::Fill:
        result = slot<PFN_Fill>(CORE_SLOT_FILL_PATH)(surface(), path.pathObj(), clip.clipObj(), &brush, &origin,
                                                     kCopyPen, FP_ALTERNATEMODE);
        break;
      case Call::Stroke:
        result = slot<PFN_Stroke>(CORE_SLOT_STROKE_PATH)(surface(), path.pathObj(), clip.clipObj(), xform.xformObj(),
                                                         &brush, &origin, &la, kCopyPen);
        break;
      case Call::StrokeAndFill:
        result = slot<PFN_StrokeFill>(CORE_SLOT_STROKE_AND_FILL_PATH)(
            surface(), path.pathObj(), clip.clipObj(), xform.xformObj(), &brush, &la, &brush, &origin, kCopyPen,
            FP_WINDINGMODE);
        break;
    }
    EXPECT_EQ(result, c.result) << c.what;
    pxldump::Dump d = dump();
    // Only the painting operator is counted for written rows: they share one device, so the state
    // operators a row writes depend on the rows before it.
    EXPECT_EQ(d.countOperators("PaintPath"), c.result ? 1u : 0u) << c.what;
    if (!c.result) {
      // Even state operators would be wrong here: the decision to hand back has to fall before
      // anything is written.
      EXPECT_TRUE(d.operators().empty()) << c.what << "\n" << pxldump::format(d);
    }
  }
}

}  // namespace
