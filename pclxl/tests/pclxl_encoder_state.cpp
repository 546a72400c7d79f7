// The cached graphics state: sources, colour spaces, ROPs, colour treatment, line attributes and the
// page set-up are written once per change.
#include "pclxl_encoder_fixture.h"

#include "engine/xform_object.h"

#include <pclxl/config.h>

namespace {

using enctest::EncoderTest;

// Checks that the encoder's setters write an operator when a value changes and stay silent when
// the cached state already holds it. A test calls setters on the fixture's enc, then compares
// parsed operators from dump() or exact bytes through expectBytes; both cover what was written
// since the last look. Three events change what the cache allows: XlEncoderEndCall ends the span
// in which the ROP and colour treatment are fixed, XlEncoderStartPage forgets part of the state,
// and XlEncoderStartDoc zeroes it. Expected numbers follow the encoder's integer arithmetic, which
// cuts off fractions.
BRUSHOBJ solid(ULONG color) { return BRUSHOBJ{color, nullptr, 0}; }

class State : public EncoderTest {};

TEST_F(State, TheSameGrayBrushIsSentOncePerColourSpace) {
  BRUSHOBJ gray = solid(0x808080), other = solid(0x000000);
  ASSERT_TRUE(XlSetBrushSource(&enc, &gray));
  ASSERT_TRUE(XlSetBrushSource(&enc, &gray));
  EXPECT_EQ(dump().countOperators("SetBrushSource"), 1u);
  // A new colour space makes the cached source invalid, so the gray sent above is expected again.
  XlSetColorSpaceGray2(&enc, 0x000000, 0xFFFFFF);
  ASSERT_TRUE(XlSetBrushSource(&enc, &gray));
  ASSERT_TRUE(XlSetBrushSource(&enc, &other));
  ASSERT_TRUE(XlSetBrushSource(&enc, nullptr));
  ASSERT_TRUE(XlSetBrushSource(&enc, nullptr));
  pxldump::Dump d = dump();
  EXPECT_EQ(d.operatorNames(),
            (std::vector<std::string>{"SetColorSpace", "SetBrushSource", "SetBrushSource", "SetBrushSource"}));
  auto brushes = d.operators("SetBrushSource");
  EXPECT_EQ(brushes[0]->number("GrayLevel", -1), 128);  // (128 x 256 + 128) >> 8
  // The default of -1 tells a missing GrayLevel from a real level of 0.
  EXPECT_EQ(brushes[1]->number("GrayLevel", -1), 0);
  EXPECT_NE(brushes[2]->attribute("NullBrush"), nullptr);
}

TEST_F(State, GrayLevelsUseTheWeightsAndTheToneTable) {
  enc.abTone[0x4D] = 0x11;  // pure red: (255 x 77 + 128) >> 8 = 77
  BRUSHOBJ red = solid(0x0000FF);
  ASSERT_TRUE(XlSetPenSource(&enc, &red));
  pxltest::Stream s;
  s.ub(0x11).attr(9).op(0x79);
  expectBytes(s);
}

TEST_F(State, AnRgbBrushIsTenBytesOfToneMappedComponents) {
  enc.fColour = TRUE;
  enc.abTone[0x33] = 0x34;
  BRUSHOBJ colour = solid(0x112233);
  ASSERT_TRUE(XlSetBrushSource(&enc, &colour));
  ASSERT_TRUE(XlSetBrushSource(&enc, &colour));
  pxltest::Stream s;
  // The low byte of the colour is red, so 0x112233 goes out as 0x33, 0x22, 0x11, with 0x33 mapped
  // to 0x34 by the tone table. The second call adds nothing: 7 bytes of array, 2 of attribute and
  // 1 of operator make the ten.
  s.put({0xC8, 0xC1, 3, 0, 0x34, 0x22, 0x11}).attr(11).op(0x63);
  expectBytes(s);
}

TEST_F(State, ColourSpacesAreCachedAsTheirKindsSay) {
  XlSetColorSpaceGray(&enc);
  XlSetColorSpaceGray(&enc);
  XlSetColorSpaceGray2(&enc, 0x000000, 0xFFFFFF);
  XlSetColorSpaceGray2(&enc, 0x000000, 0xFFFFFF);
  ULONG table[] = {0x000000, 0xFFFFFF};
  XlSetColorSpaceGrayTable(&enc, table, 2);
  XlSetColorSpaceGray2(&enc, 0x000000, 0xFFFFFF);  // a table matches no two-colour palette
  XlSetColorSpaceRGB(&enc);
  XlSetColorSpaceRGB(&enc);
  XlSetColorSpaceRGB2(&enc, 0x0000FF, 0xFFFFFF);  // always written
  XlSetColorSpaceRGBTable(&enc, table, 2);        // always written
  pxldump::Dump d = dump();
  auto spaces = d.operators("SetColorSpace");
  // Ten calls give seven operators, as the repeats of the plain gray, the two-colour gray and the
  // plain RGB space are cached. The indexes below count written operators and not calls, so
  // spaces[4] is the first RGB space.
  ASSERT_EQ(spaces.size(), 7u);
  EXPECT_EQ(spaces[1]->value("PaletteData")->numbers, (std::vector<double>{0, 255}));
  EXPECT_EQ(spaces[4]->number("ColorSpace"), 2);
  EXPECT_EQ(spaces[5]->value("PaletteData")->numbers, (std::vector<double>{255, 0, 0, 255, 255, 255}));
  EXPECT_EQ(spaces[6]->value("PaletteData")->size(), 6u);
}

TEST_F(State, EveryR2CodeMapsThroughBothTables) {
  const BYTE pattern[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                            0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
  // Entry 12, for code 13, is 0xB8 and breaks the steps of 0x11; the checks below use that code
  // again.
  const BYTE source[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                           0x88, 0x99, 0xAA, 0xBB, 0xB8, 0xDD, 0xEE, 0xFF};
  for (ULONG code = 1; code <= 16; ++code) {
    EXPECT_EQ(XlRop3FromRop2(code | code << 8), pattern[code - 1]) << code;
    EXPECT_EQ(XlRop3FromRop2Source(code | code << 8), source[code - 1]) << code;
  }
  // Foreground and background combine: pattern AND pattern; source high nibble from the foreground.
  EXPECT_EQ(XlRop3FromRop2(0x0D0F), 0xFA & 0xF0);
  // The low byte is the foreground code: 0x0D gives 0xB8 and supplies the high nibble, 0x10 gives
  // 0xFF and supplies the low one, so the result is 0xBF.
  EXPECT_EQ(XlRop3FromRop2Source(0x100D), (0xB8 & 0xF0) | (0xFF & 0x0F));
  XlSetROP2(&enc, 0x0D0D);
  // Without the end of the call the second ROP would be ignored, because a call keeps the first
  // one it sets.
  XlEncoderEndCall(&enc);
  XlSetROP2Source(&enc, 0x0D0D);
  pxldump::Dump d = dump();
  auto rops = d.operators("SetROP");
  ASSERT_EQ(rops.size(), 2u);
  EXPECT_EQ(rops[0]->number("ROP3"), 0xF0);
  EXPECT_EQ(rops[1]->number("ROP3"), 0xB8);
}

TEST_F(State, RopAndColourTreatmentAreWrittenOncePerCall) {
  enc.fColourTreatment = TRUE;
  enc.abTreatment[0] = 5, enc.abTreatment[1] = 6, enc.abTreatment[2] = 7;
  BRUSHOBJ gray = solid(0x404040);
  // Types count from 1, so type 1 takes abTreatment[0], which is 5, and type 3 below takes 7. The
  // three entries differ so that a wrong index shows up.
  XlSetColorTreatment(&enc, 1);
  XlSetColorTreatment(&enc, 2);  // the call already set it
  XlSetROP3(&enc, 0xCC);
  XlSetROP3(&enc, 0x66);
  ASSERT_TRUE(XlSetBrushSource(&enc, &gray));
  XlEncoderEndCall(&enc);
  XlSetColorTreatment(&enc, 1);  // cached
  XlSetROP3(&enc, 0xCC);         // cached
  ASSERT_TRUE(XlSetBrushSource(&enc, &gray));
  XlEncoderEndCall(&enc);
  XlSetColorTreatment(&enc, 3);  // new type: the sources are sent again
  ASSERT_TRUE(XlSetBrushSource(&enc, &gray));
  pxldump::Dump d = dump();
  EXPECT_EQ(d.operatorNames(), (std::vector<std::string>{"SetColorTreatment", "SetROP", "SetBrushSource",
                                                          "SetColorTreatment", "SetBrushSource"}));
  auto treatments = d.operators("SetColorTreatment");
  EXPECT_EQ(treatments[0]->number("ColorTreatment"), 5);
  EXPECT_EQ(treatments[1]->number("ColorTreatment"), 7);
  EXPECT_EQ(d.firstOperator("SetROP")->number("ROP3"), 0xCC);
}

TEST_F(State, ColourTreatmentIsSilentWhenTheModelDisablesIt) {
  enc.fColourTreatment = FALSE;
  XlSetColorTreatment(&enc, 2);
  EXPECT_TRUE(take().empty());
}

// Signs are ignored and exact lengths stay exact, but any remainder counts as a whole unit: (1,
// 1000) is just over 1000 and gives 1001.
TEST_F(State, TheIntegerHypotenuseRoundsUp) {
  struct Case {
    LONG a, b, r;
  } cases[] = {{0, -7, 7}, {-5, 0, 5}, {3, 4, 5}, {1, 1, 2}, {2, 3, 4}, {-6, 8, 10}, {1, 1000, 1001}, {0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(XlHypot(c.a, c.b), c.r) << c.a << "," << c.b;
}

// With fl left at 0 the line is cosmetic and its width is read as the integer member of the union.
// The round join and cap are there to show that cosmetic lines ignore them.
LINEATTRS cosmetic(LONG width) {
  LINEATTRS la{};
  la.elWidth.l = width;
  la.iJoin = JOIN_ROUND;
  la.iEndCap = ENDCAP_ROUND;
  return la;
}

LINEATTRS geometric(FLOAT width, ULONG join, ULONG cap, FLOAT miter) {
  LINEATTRS la{};
  la.fl = LA_GEOMETRIC;
  la.elWidth.e = width;
  la.iJoin = join;
  la.iEndCap = cap;
  la.eMiterLimit = miter;
  return la;
}

TEST_F(State, CosmeticDashesScaleByTheResolution) {
  enc.iDashResolution = 600;
  FLOAT_LONG style[] = {{}, {}};
  // A cosmetic dash is style x resolution x 10 / 254 in integers: 3 x 600 x 10 / 254 gives 70, and
  // 1 gives 23.
  style[0].l = 3;
  style[1].l = 1;
  LINEATTRS la = cosmetic(1);
  la.cstyle = 2;
  la.pstyle = style;
  XlSetLineAttrs(&enc, nullptr, &la);
  la.pstyle = nullptr;
  la.cstyle = 0;
  XlSetLineAttrs(&enc, nullptr, &la);
  XlSetLineAttrs(&enc, nullptr, &la);  // no dash is active any more
  pxldump::Dump d = dump();
  auto dashes = d.operators("SetLineDash");
  ASSERT_EQ(dashes.size(), 2u);
  EXPECT_EQ(dashes[0]->value("LineDashStyle")->numbers, (std::vector<double>{70, 23}));
  EXPECT_NE(dashes[1]->attribute("SolidLine"), nullptr);
  // Cosmetic lines: no join, butt caps, never a miter.
  EXPECT_EQ(d.firstOperator("SetLineJoin")->number("LineJoinStyle"), 3);
  EXPECT_EQ(d.countOperators("SetLineCap"), 0u);
  EXPECT_EQ(d.countOperators("SetMiterLimit"), 0u);
}

TEST_F(State, GeometricLinesTakeTheTransformedWidthAndTheirJoinsAndCaps) {
  qv::EngineXform xform(1, 0, 3, 4, 100, 100);  // (0, w) becomes (3w, 4w): length 5w
  // The width is cut to a whole number before the transform: 2.7 becomes 2, (0, 2) becomes (6, 8),
  // and the length is 10. The miter limit of 10 is not sent, since the join is round.
  LINEATTRS round = geometric(2.7f, JOIN_ROUND, ENDCAP_SQUARE, 10);
  XlSetLineAttrs(&enc, xform.xformObj(), &round);
  pxldump::Dump d = dump();
  EXPECT_EQ(d.operatorNames(), (std::vector<std::string>{"SetLineJoin", "SetLineCap", "SetPenWidth"}));
  EXPECT_EQ(d.firstOperator("SetLineJoin")->number("LineJoinStyle"), 1);
  EXPECT_EQ(d.firstOperator("SetLineCap")->number("LineCapStyle"), 2);
  EXPECT_EQ(d.firstOperator("SetPenWidth")->number("PenWidth"), 10);

  LINEATTRS miter = geometric(2, JOIN_MITER, ENDCAP_BUTT, 7.9f);
  FLOAT_LONG style[1];
  // The fraction is dropped here too, and the dash takes 16, not the length 20 that a pen width
  // would get.
  style[0].e = 4.5f;  // (0, 4) becomes (12, 16): the dash is 16
  miter.cstyle = 1;
  miter.pstyle = style;
  XlSetLineAttrs(&enc, xform.xformObj(), &miter);
  // The repeat shows that a geometric dash is written each time, while join, cap, miter limit and
  // width stay cached.
  XlSetLineAttrs(&enc, xform.xformObj(), &miter);
  d = dump();
  EXPECT_EQ(d.operatorNames(), (std::vector<std::string>{"SetLineJoin", "SetMiterLimit", "SetLineCap", "SetLineDash",
                                                          "SetLineDash"}));
  EXPECT_EQ(d.firstOperator("SetMiterLimit")->number("MiterLength"), 7);
  EXPECT_EQ(d.firstOperator("SetLineDash")->value("LineDashStyle")->numbers, (std::vector<double>{16}));
  EXPECT_EQ(d.countOperators("SetPenWidth"), 0u);  // 2 x 5 = 10, as before
}

TEST_F(State, PenWidthsAreRaisedToTheMinimum) {
  enc.wMinPenWidth = 3;
  // Widths 0, 1, -2 and 3 all end up as 3, so the first call writes it, the next three are cached,
  // and 8 is the second write.
  for (LONG width : {0, 1, -2, 3, 8}) {
    LINEATTRS la = cosmetic(width);
    XlSetLineAttrs(&enc, nullptr, &la);
  }
  pxldump::Dump d = dump();
  std::vector<double> widths;
  for (const pxldump::Item* item : d.operators("SetPenWidth")) widths.push_back(item->number("PenWidth"));
  EXPECT_EQ(widths, (std::vector<double>{3, 8}));
}

TEST_F(State, FillAndClipModesAreCached) {
  XlSetFillModeFromOptions(&enc, FP_WINDINGMODE);  // 0, as cached
  XlSetFillModeFromOptions(&enc, FP_ALTERNATEMODE);
  XlSetFillMode(&enc, 1);
  // The clip mode has its own cache: it is written although the fill mode is already 1.
  XlSetClipMode(&enc, 1);
  XlSetClipMode(&enc, 1);
  pxltest::Stream s;
  s.ub(1).attr(70).op(0x6E).ub(1).attr(84).op(0x7F);
  expectBytes(s);
}

TEST_F(State, PageScaleOriginAndCursorAreTheseBytes) {
  enc.xResolution = 600;
  enc.yResolution = 300;
  // The scale is resolution over the given units: 600 / 300 = 2 across and 300 / 300 = 1 down.
  XlSetPageScale(&enc, 300);
  XlSetPageOrigin(&enc, -20, 30);
  enc.xPageOffset = 5;
  enc.yPageOffset = -6;
  XlSetCursor(&enc, 100, 200);
  XlSetCursor(&enc, 100, 200);  // always written
  XlPutBoundingBox(&enc, 1, 2, 3, 4);
  pxltest::Stream s;
  s.r32xy(2.0f, 1.0f).attr(43).op(0x77);
  s.s16xy(-20, 30).attr(42).op(0x75);
  s.s16xy(105, 194).attr(76).op(0x6B).s16xy(105, 194).attr(76).op(0x6B);
  // The box gets the page offset (5, -6) on both corners. It is written as an attribute without an
  // operator, which the caller has to add.
  s.s16box(6, -4, 8, -2).attr(66);
  expectBytes(s);
  EXPECT_EQ(enc.xCurrent, 100);
  EXPECT_EQ(enc.yCurrent, 200);
}

TEST_F(State, ThePageStartWritesTheSetUpAndForgetsWhatBeginPageResets) {
  enc.xResolution = enc.yResolution = 600;
  BRUSHOBJ gray = solid(0x808080);
  XlSetColorSpaceGray(&enc);
  ASSERT_TRUE(XlSetBrushSource(&enc, &gray));
  XlSetROP3(&enc, 0xCC);
  LINEATTRS miter = geometric(1, JOIN_MITER, ENDCAP_BUTT, 10);
  XlSetLineAttrs(&enc, nullptr, &miter);
  XlEncoderEndCall(&enc);
  // Throws away the bytes of the preparation, so that the comparison below sees the page set-up
  // alone.
  take();

  XlEncoderStartPage(&enc, TRUE, 600, 12, 34);
  pxltest::Stream s;
  s.r32xy(1.0f, 1.0f).attr(43).op(0x77).s16xy(12, 34).attr(42).op(0x75);
  s.ub(1).attr(3).op(0x6A);  // the cached gray space is written again
  s.ub(0).attr(45).op(0x78).ub(0).attr(45).op(0x7C);
  expectBytes(s);

  // Brush, ROP, miter and pen width are sent again; the printer's ROP after BeginPage is 0xFC.
  ASSERT_TRUE(XlSetBrushSource(&enc, &gray));
  XlSetROP3(&enc, 0xCC);
  // Miter limit and pen width come again, but join and cap do not appear in the expected list.
  XlSetLineAttrs(&enc, nullptr, &miter);
  XlEncoderEndCall(&enc);
  XlSetROP3(&enc, 0xFC);
  EXPECT_EQ(ops(), (std::vector<std::string>{"SetBrushSource", "SetROP", "SetMiterLimit", "SetPenWidth", "SetROP"}));
}

TEST_F(State, APageStartWithoutSetUpWritesNothing) {
  enc.fColour = TRUE;
  // With FALSE nothing is written even for a colour device; the second call, with TRUE, picks
  // colour space 2 where a gray device gets 1.
  XlEncoderStartPage(&enc, FALSE, 600, 0, 0);
  EXPECT_TRUE(take().empty());
  XlEncoderStartPage(&enc, TRUE, 600, 0, 0);
  pxldump::Dump d = dump();
  EXPECT_EQ(d.firstOperator("SetColorSpace")->number("ColorSpace"), 2);
}

TEST_F(State, StartDocZeroesTheStateAndSetsTheMacroFlag) {
  // Fills the state with a non-zero pattern first, so that a field the start of the document fails
  // to clear is noticed.
  std::memset(&enc.state, 0x5A, sizeof(enc.state));
  XlEncoderStartDoc(&enc, 1);
  EXPECT_TRUE(enc.fMacro);
  XlGraphicsState zero{};
  EXPECT_EQ(std::memcmp(&enc.state, &zero, sizeof(zero)), 0);
  XlEncoderStartDoc(&enc, 255);
  EXPECT_FALSE(enc.fMacro);
}

}  // namespace

namespace {

class StateFromModel : public enctest::EncoderTest {};

// A device that leaves the dash resolution unset: it is the model's current resolution.
TEST_F(StateFromModel, CosmeticDashesUseTheModelsResolutionWhenUnset) {
  enc.iDashResolution = 0;
  INT resolution = XlCfgDeviceResolution(instance.get(), device.settings());
  // A resolution of 0 would make the expected dash 0 and the comparison empty of meaning.
  ASSERT_GT(resolution, 0);
  FLOAT_LONG style[1];
  style[0].l = 3;
  LINEATTRS la{};
  la.elWidth.l = 1;
  la.cstyle = 1;
  la.pstyle = style;
  XlSetLineAttrs(&enc, nullptr, &la);
  pxldump::Dump d = dump();
  ASSERT_EQ(d.countOperators("SetLineDash"), 1u);
  EXPECT_EQ(d.firstOperator("SetLineDash")->value("LineDashStyle")->numbers,
            (std::vector<double>{double(3 * resolution * 10 / 254)}));
}

}  // namespace
