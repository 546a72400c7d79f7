// Raster patterns: the two bitmap slots, alternating hatch ids, macro ids, pattern definitions of every
// format and the refused hatch pen.
#include "pclxl_encoder_fixture.h"

#include <pclxl/config.h>

namespace {

using enctest::EncoderTest;

// A realized brush record: header, rows as stored (stride rounded to 4 bytes), colour table.
class Brush {
 public:
  // The rows are given in storage order, so with bottomUp the first one is the bottom row of the
  // picture. Rows shorter than the stride are filled with zeros.
  Brush(LONG cx, LONG cy, DWORD format, std::vector<std::vector<BYTE>> storedRows, std::vector<ULONG> colors = {},
        DWORD hatch = 100, DWORD uniq = 1, bool bottomUp = false) {
    DWORD bpp = format == BMF_1BPP ? 1 : format == BMF_4BPP ? 4 : format == BMF_8BPP ? 8 : 24;
    // Rounds up to whole bytes and then to a multiple of 4: three 24-bit pixels take 9 bytes and a
    // stride of 12.
    DWORD stride = ((DWORD(cx) * bpp + 7) / 8 + 3) & ~3u;
    DWORD ibColors = sizeof(XlRealizedBrush) + stride * DWORD(cy);
    DWORD cb = ibColors + 4 * DWORD(colors.size());
    // DWORD storage gives the record its alignment. The zero fill matters as well, because tests
    // compare the padding bytes of the rows.
    words_.assign((cb + 3) / 4, 0);
    XlRealizedBrush* h = get();
    *h = XlRealizedBrush{cb, cx, cy, format, bottomUp ? -LONG(stride) : LONG(stride), bottomUp ? 0u : 1u,
                         DWORD(colors.size()), colors.empty() ? 0 : ibColors, hatch, uniq, 0};
    BYTE* pixels = reinterpret_cast<BYTE*>(h) + sizeof(XlRealizedBrush);
    // No more than one stride is copied per row, so a row that is too long cannot run into the
    // next.
    for (size_t y = 0; y < storedRows.size(); ++y)
      std::memcpy(pixels + y * stride, storedRows[y].data(), std::min<size_t>(storedRows[y].size(), stride));
    if (!colors.empty()) std::memcpy(reinterpret_cast<BYTE*>(h) + ibColors, colors.data(), 4 * colors.size());
    // The brush object points into words_, so words_ must not be resized afterwards, and a copied
    // Brush would still refer to the record of its source.
    bo_ = BRUSHOBJ{0xFFFFFFFF, h, 0};
  }
  XlRealizedBrush* get() { return reinterpret_cast<XlRealizedBrush*>(words_.data()); }
  BRUSHOBJ* obj() { return &bo_; }

 private:
  std::vector<DWORD> words_;
  BRUSHOBJ bo_;
};

// The pixels are the same for every id, so the encoder can tell these bitmaps apart by uniq alone.
Brush bitmap(DWORD uniq) { return Brush(2, 1, BMF_24BPP, {{1, 2, 3, 4, 5, 6}}, {}, 100, uniq); }
// The index serves both as hatch number and as unique id. The bitmaps in these tests carry 100 as
// their hatch number instead.
Brush hatch(DWORD index) {
  return Brush(8, 8, BMF_1BPP, std::vector<std::vector<BYTE>>(8, {0x0F}), {0x000000, 0xFFFFFF}, index, index);
}

std::vector<double> definedIds(const pxldump::Dump& d) {
  std::vector<double> ids;
  for (const pxldump::Item* item : d.operators("BeginRastPattern")) ids.push_back(item->number("PatternDefineID"));
  return ids;
}

// The default of -1 keeps an operator without a PatternSelectID in the list, so it shows up as a
// mismatch rather than vanishing.
std::vector<double> selectedIds(const pxldump::Dump& d, const char* op = "SetBrushSource") {
  std::vector<double> ids;
  for (const pxldump::Item* item : d.operators(op)) ids.push_back(item->number("PatternSelectID", -1));
  return ids;
}

class Patterns : public EncoderTest {};

TEST_F(Patterns, TheThirdBitmapReplacesTheLeastRecentlyMatchedSlot) {
  Brush a = bitmap(1), b = bitmap(2), c = bitmap(3);
  // The first bitmap takes id 4 and the second id 5. The third finds both slots in use and
  // replaces the older one, so 4 is defined again.
  for (Brush* p : {&a, &b, &c}) ASSERT_TRUE(XlSetBrushSource(&enc, p->obj()));
  pxldump::Dump d = dump();
  EXPECT_EQ(d.countOperators("SetColorSpace"), 1u);
  EXPECT_EQ(definedIds(d), (std::vector<double>{4, 5, 4}));
  EXPECT_EQ(selectedIds(d), (std::vector<double>{4, 5, 4}));

  // A cached pattern is only selected; matching slot 1 makes slot 0 the next to go.
  ASSERT_TRUE(XlSetBrushSource(&enc, b.obj()));
  EXPECT_EQ(ops(), (std::vector<std::string>{"SetBrushSource"}));
  // The brush is already selected, so repeating it writes nothing at all.
  ASSERT_TRUE(XlSetBrushSource(&enc, b.obj()));
  EXPECT_TRUE(take().empty());
  // The first bitmap lost its slot to the third. It comes back as a new definition under 4, since
  // the second one, in slot 1, was matched last.
  ASSERT_TRUE(XlSetBrushSource(&enc, a.obj()));
  d = dump();
  EXPECT_EQ(definedIds(d), (std::vector<double>{4}));
  EXPECT_EQ(selectedIds(d), (std::vector<double>{4}));
}

TEST_F(Patterns, HatchesAreDefinedAnewUnderAlternatingIds) {
  Brush h = hatch(2);
  // Even the same hatch is never taken from a cache: three selections give three definitions, with
  // ids 8 and 9 in turn.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(XlSetBrushSource(&enc, h.obj()));
  pxldump::Dump d = dump();
  EXPECT_EQ(definedIds(d), (std::vector<double>{8, 9, 8}));
  // Each hatch brings its palette: a gray table of its two colours.
  auto spaces = d.operators("SetColorSpace");
  ASSERT_EQ(spaces.size(), 3u);
  EXPECT_EQ(spaces[0]->value("PaletteData")->numbers, (std::vector<double>{0, 255}));
  EXPECT_EQ(d.firstOperator("BeginRastPattern")->number("ColorMapping"), 1);
}

TEST_F(Patterns, MacroModeMovesEveryIdUpByEight) {
  // Starting the document again with macro mode 1 moves the bitmap ids 4 and 5 to 12 and 13, and
  // the hatch ids 8 and 9 to 16 and 17.
  XlEncoderStartDoc(&enc, 1);
  Brush a = bitmap(1), b = bitmap(2), h = hatch(0);
  for (Brush* p : {&a, &b, &h, &h}) ASSERT_TRUE(XlSetBrushSource(&enc, p->obj()));
  EXPECT_EQ(definedIds(dump()), (std::vector<double>{12, 13, 16, 17}));
}

TEST_F(Patterns, AOneBitPatternIsTheseBytes) {
  enc.xPatternScale = enc.yPatternScale = 4;
  Brush b(8, 2, BMF_1BPP, {{0xAA}, {0x55}}, {0x000000, 0xFFFFFF}, 3, 3);
  XlSetColorSpaceGray(&enc);
  // Drops the bytes of the colour space, so that the comparison below covers the pattern alone.
  take();
  ASSERT_TRUE(XlDefinePattern(&enc, 8, b.get()));
  pxltest::Stream s;
  // The size at the destination is the pattern size times the scale: 8 * 4 = 32 by 2 * 4 = 8.
  s.ub(1).attr(100).ub(0).attr(98).u16(8).attr(108).u16(2).attr(107).u16xy(32, 8).attr(103);
  s.s16(8).attr(105).ub(2).attr(104).op(0xB3);
  // Each row has one byte of pixels and goes out with three bytes of padding.
  s.u16(0).attr(109).u16(2).attr(99).ub(0).attr(101).op(0xB4).data({0xAA, 0, 0, 0, 0x55, 0, 0, 0}).op(0xB5);
  expectBytes(s);
}

TEST_F(Patterns, ABottomUpColourPatternIsReadFromItsLastRow) {
  enc.fColour = TRUE;
  // One entry of the tone table is changed, so a 0x10 in the source must come out as 0x11 while
  // the other values stay as they are.
  enc.abTone[0x10] = 0x11;
  Brush b(2, 2, BMF_24BPP, {{1, 2, 3, 4, 5, 6}, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}}, {}, 100, 9, true);
  XlSetColorSpaceRGB(&enc);
  take();
  ASSERT_TRUE(XlDefinePattern(&enc, 4, b.get()));
  pxltest::Stream s;
  s.ub(0).attr(100).ub(2).attr(98).u16(2).attr(108).u16(2).attr(107);
  s.u16xy(uint16_t(2 * enc.xPatternScale), uint16_t(2 * enc.yPatternScale)).attr(103).s16(4).attr(105).ub(2).attr(104).op(0xB3);
  s.u16(0).attr(109).u16(2).attr(99).ub(0).attr(101).op(0xB4);
  // The row stored second is sent first, and each row of 6 bytes is padded to 8.
  s.data({0x11, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}).op(0xB5);
  expectBytes(s);
}

TEST_F(Patterns, RowsOfEveryFormatArePaddedOrNotAsAllowed) {
  // The gray cases feed one full component per pixel, so 77, 150 and 28 are the weights of the
  // three components. They add up to 255. The depth is that of the data sent, so 24-bit pixels
  // turned to gray count as 8-bit ones.
  struct Case {
    const char* what;
    BOOL allowUnpadded;
    BOOL colour;
    Brush brush;
    double depth;
    bool unpadded;
    std::vector<uint8_t> data;
  } cases[] = {
      {"24-bit to gray, unpadded", TRUE, FALSE, Brush(3, 1, BMF_24BPP, {{255, 0, 0, 0, 255, 0, 0, 0, 255}}), 2, true,
       {77, 150, 28}},
      {"24-bit to gray, padded", FALSE, FALSE, Brush(3, 1, BMF_24BPP, {{255, 0, 0, 0, 255, 0, 0, 0, 255}}), 2, false,
       {77, 150, 28, 0}},
      {"4-bit odd width stays padded", TRUE, FALSE,
       Brush(3, 1, BMF_4BPP, {{0x12, 0x30}}, std::vector<ULONG>(16, 0x808080)), 1, false, {0x12, 0x30, 0, 0}},
      {"4-bit even width unpadded", TRUE, FALSE,
       Brush(2, 1, BMF_4BPP, {{0x12}}, std::vector<ULONG>(16, 0x808080)), 1, true, {0x12}},
      {"8-bit unpadded", TRUE, FALSE, Brush(5, 1, BMF_8BPP, {{1, 2, 3, 4, 5}}, std::vector<ULONG>(256, 0)), 2, true,
       {1, 2, 3, 4, 5}},
      {"8-bit of a multiple of 4 is padded anyway", TRUE, FALSE,
       Brush(4, 1, BMF_8BPP, {{1, 2, 3, 4}}, std::vector<ULONG>(256, 0)), 2, false, {1, 2, 3, 4}},
      {"1-bit of a whole byte unpadded", TRUE, FALSE, Brush(8, 1, BMF_1BPP, {{0xC3}}, {0, 0xFFFFFF}), 0, true, {0xC3}},
      {"1-bit with a partial byte padded", TRUE, FALSE, Brush(9, 1, BMF_1BPP, {{0xC3, 0x80}}, {0, 0xFFFFFF}), 0, false,
       {0xC3, 0x80, 0, 0}},
      {"24-bit colour unpadded", TRUE, TRUE, Brush(1, 1, BMF_24BPP, {{7, 8, 9}}), 2, true, {7, 8, 9}},
  };
  for (Case& c : cases) {
    enc.fUnpaddedRows = c.allowUnpadded;
    enc.fColour = c.colour;
    // All these brushes have the unique id 1, yet every case needs a definition of its own. The
    // recorded colour space is cleared so that the state of the case before does not count.
    enc.state.bColorSpace = 0;
    // The result is not checked here: a failure shows as a missing operator in the assertion
    // below.
    XlSetBrushSource(&enc, c.brush.obj());
    pxldump::Dump d = dump();
    const pxldump::Item* begin = d.firstOperator("BeginRastPattern");
    const pxldump::Item* read = d.firstOperator("ReadRastPattern");
    ASSERT_TRUE(begin && read) << c.what;
    EXPECT_EQ(begin->number("ColorDepth"), c.depth) << c.what;
    // PadBytesMultiple is written for unpadded rows alone; its absence means the usual padding to
    // 4 bytes.
    EXPECT_EQ(read->attribute("PadBytesMultiple") != nullptr, c.unpadded) << c.what;
    EXPECT_EQ(read->data.bytes, c.data) << c.what;
  }
}

TEST_F(Patterns, UnpaddedRowsFollowTheModelAndTheRowLength) {
  enc.fUnpaddedRows = TRUE;
  // Unpadded rows need whole bytes (12 one-bit pixels are a byte and a half), a length that is not
  // a multiple of 4 (there is nothing to save at 32 one-bit pixels) and a limited length: 8191
  // bytes pass and 8193 do not. Zero width and 32-bit pixels are refused.
  struct Case {
    ULONG format;
    LONG cx;
    BOOL unpadded;
  } cases[] = {{BMF_1BPP, 8, TRUE},   {BMF_1BPP, 12, FALSE},   {BMF_1BPP, 32, FALSE}, {BMF_4BPP, 6, TRUE},
               {BMF_4BPP, 7, FALSE},  {BMF_8BPP, 8191, TRUE},  {BMF_8BPP, 8193, FALSE}, {BMF_24BPP, 5, TRUE},
               {BMF_24BPP, 4, FALSE}, {BMF_32BPP, 3, FALSE},  {BMF_8BPP, 0, FALSE}};
  for (const Case& c : cases) EXPECT_EQ(XlRowsUnpadded(&enc, c.format, c.cx), c.unpadded) << c.format << " " << c.cx;
  enc.fUnpaddedRows = FALSE;
  // Five bytes would qualify by length, so the refusal comes from the flag.
  EXPECT_FALSE(XlRowsUnpadded(&enc, BMF_8BPP, 5));
}

TEST_F(Patterns, AHatchPenIsRefusedAndABitmapPenIsSelected) {
  Brush h = hatch(1), b = bitmap(5);
  // Clearing the last error first makes sure the code checked below was set by this call.
  SetLastError(0);
  EXPECT_FALSE(XlSetPenSource(&enc, h.obj()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  EXPECT_TRUE(take().empty());
  XlSetColorSpaceGray(&enc);
  ASSERT_TRUE(XlSetPenSource(&enc, b.obj()));
  pxldump::Dump d = dump();
  // Pens take their pattern ids from the same range as brushes, starting at 4.
  EXPECT_EQ(definedIds(d), (std::vector<double>{4}));
  EXPECT_EQ(selectedIds(d, "SetPenSource"), (std::vector<double>{4}));
}

TEST_F(Patterns, UnrealizedOrBrokenBrushesFailWithoutOutput) {
  BRUSHOBJ unrealized{0xFFFFFFFF, nullptr, 0};
  SetLastError(0);
  EXPECT_FALSE(XlSetBrushSource(&enc, &unrealized));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  Brush shortRecord = bitmap(7);
  // The total leaves 2 bytes for pixels, but the single row needs a stride of 8.
  shortRecord.get()->cbTotal = sizeof(XlRealizedBrush) + 2;
  EXPECT_FALSE(XlSetBrushSource(&enc, shortRecord.obj()));
  Brush badTable = hatch(2);
  // A table of 1000 colours would take 4000 bytes, far more than the record holds.
  badTable.get()->cColors = 1000;
  EXPECT_FALSE(XlSetBrushSource(&enc, badTable.obj()));
  // XlDefinePattern must refuse the record by itself, since it can be called without going through
  // XlSetBrushSource.
  EXPECT_FALSE(XlDefinePattern(&enc, 4, badTable.get()));
  EXPECT_TRUE(take().empty());
}

TEST_F(Patterns, AColourSpaceChangeWritesTheCallsColourTreatmentAgain) {
  enc.fColourTreatment = TRUE;
  enc.abTreatment[0] = 1, enc.abTreatment[1] = 2, enc.abTreatment[2] = 3;
  Brush h = hatch(4);
  // Sets the call's treatment first. The hatch then brings its own palette and so a new colour
  // space, after which the same treatment, 2, must be written once more before the pattern.
  XlSetColorTreatment(&enc, 2);
  ASSERT_TRUE(XlSetBrushSource(&enc, h.obj()));
  pxldump::Dump d = dump();
  EXPECT_EQ(d.operatorNames(), (std::vector<std::string>{"SetColorTreatment", "SetColorSpace", "SetColorTreatment",
                                                          "BeginRastPattern", "ReadRastPattern", "EndRastPattern",
                                                          "SetBrushSource"}));
  EXPECT_EQ(d.operators("SetColorTreatment")[1]->number("ColorTreatment"), 2);
}

}  // namespace

namespace {

class PatternsFromModel : public enctest::EncoderTest {};

// A device that leaves the pattern scale unset: it comes from the model's resolution data.
TEST_F(PatternsFromModel, TheDestinationSizeUsesTheModelsScaleWhenUnset) {
  // Zero stands for an unset scale. The expected size is built from the same model data: 8 and 2
  // pixels times the units per axis.
  enc.xPatternScale = enc.yPatternScale = 0;
  XlRasterUnits units = XlCfgRasterUnits(instance.get(), device.settings());
  Brush b(8, 2, BMF_1BPP, {{0xAA}, {0x55}}, {0x000000, 0xFFFFFF}, 3, 3);
  XlSetColorSpaceGray(&enc);
  ASSERT_TRUE(XlDefinePattern(&enc, 8, b.get()));
  pxldump::Dump d = dump();
  EXPECT_EQ(d.firstOperator("BeginRastPattern")->value("DestinationSize")->numbers,
            (std::vector<double>{double(8 * units.xPer150), double(2 * units.yPer150)}));
  // Without this bound a scale of 0 would pass, because both sizes would then be 0.
  EXPECT_GE(units.xPer150, 1);
}

}  // namespace
