// The engine's font queries on device fonts (slots 7, 8, 9 and 11): error answers, kerning pairs and
// glyph sets, glyph metrics, advance widths in 1/7200 em through the font transform rounded to whole
// pixels, and the realized font's extents with the external leading by family and size.
#include "device_fonts_fixture.h"

#include "../device_fonts_internal.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace xltest {
namespace {

using FontQueries = DeviceFontTest;

LONG roundPixel(LONG v) { return (v + 8) & ~15L; }

// A transform of 1/16 pixel per notional unit: a vector's 28.4 value is the notional value itself.
constexpr double kUnitFix = 1.0 / 16;

TEST_F(FontQueries, BadDevicesFacesAndModesGiveTheErrorAnswers) {
  EnabledDevice& device = enable();
  const ULONG count = XlDeviceFontCount(device.get());
  TransformFont font(machine(), kUnitFix, 1);
  ASSERT_NE(font.get(), nullptr);
  DHPDEV good = static_cast<DHPDEV>(device.pdev());
  // Zeroed memory that is no device. A pointer into it is not null, so the queries must look at
  // what it points to; the null device has a case of its own.
  BYTE garbage[64] = {};
  DHPDEV bad = reinterpret_cast<DHPDEV>(garbage + 4);
  FD_DEVICEMETRICS metrics;
  GLYPHDATA gd;
  HGLYPH hg = 'A';
  USHORT width = 0;
  // The calls are wrapped so that functions with different signatures fit one table. LONG_PTR is
  // wide enough for a returned pointer and can also hold -1. The failure value depends on the
  // query: 0 for the font and its tree, -1 for font data and FALSE for widths.
  const struct {
    const char* what;
    std::function<LONG_PTR()> call;
    LONG_PTR answer;
    DWORD error;
  } cases[] = {
      {"font of a bad device", [&] { return LONG_PTR(XlQueryFont(bad, 0, 1, nullptr)); }, 0, ERROR_INVALID_PARAMETER},
      {"font of no device", [&] { return LONG_PTR(XlQueryFont(nullptr, 0, 1, nullptr)); }, 0, ERROR_INVALID_PARAMETER},
      {"font face 0", [&] { return LONG_PTR(XlQueryFont(good, 0, 0, nullptr)); }, 0, ERROR_INVALID_PARAMETER},
      {"font beyond", [&] { return LONG_PTR(XlQueryFont(good, 0, count + 1, nullptr)); }, 0, ERROR_INVALID_PARAMETER},
      {"tree of a bad device", [&] { return LONG_PTR(XlQueryFontTree(bad, 0, 1, QFT_GLYPHSET, nullptr)); }, 0,
       ERROR_INVALID_PARAMETER},
      {"tree face 0", [&] { return LONG_PTR(XlQueryFontTree(good, 0, 0, QFT_GLYPHSET, nullptr)); }, 0,
       ERROR_INVALID_PARAMETER},
      {"tree beyond", [&] { return LONG_PTR(XlQueryFontTree(good, 0, count + 1, QFT_KERNPAIRS, nullptr)); }, 0,
       ERROR_INVALID_PARAMETER},
      {"tree ligatures", [&] { return LONG_PTR(XlQueryFontTree(good, 0, 1, QFT_LIGATURES, nullptr)); }, 0,
       ERROR_INVALID_PARAMETER},
      {"data of a bad device",
       [&] { return LONG_PTR(XlQueryFontData(bad, font.get(), QFD_MAXEXTENTS, 0, nullptr, &metrics, 124)); }, -1,
       ERROR_INVALID_PARAMETER},
      {"data without a font",
       [&] { return LONG_PTR(XlQueryFontData(good, nullptr, QFD_MAXEXTENTS, 0, nullptr, &metrics, 124)); }, -1,
       ERROR_INVALID_PARAMETER},
      {"data outline mode",
       [&] { return LONG_PTR(XlQueryFontData(good, font.get(), QFD_GLYPHANDOUTLINE, hg, &gd, nullptr, 0)); }, -1,
       ERROR_INVALID_PARAMETER},
      {"widths of a bad device",
       [&] { return LONG_PTR(XlQueryAdvanceWidths(bad, font.get(), QAW_GETWIDTHS, &hg, &width, 1)); }, FALSE,
       ERROR_INVALID_PARAMETER},
      {"widths mode 2", [&] { return LONG_PTR(XlQueryAdvanceWidths(good, font.get(), 2, &hg, &width, 1)); }, FALSE,
       ERROR_INVALID_PARAMETER},
      {"widths without handles",
       [&] { return LONG_PTR(XlQueryAdvanceWidths(good, font.get(), QAW_GETWIDTHS, nullptr, &width, 1)); }, FALSE,
       ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    // Without this reset, the error left by the previous case would satisfy the check.
    SetLastError(0);
    EXPECT_EQ(c.call(), c.answer) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // A face beyond the table in the font object.
  for (ULONG face : {0ul, count + 1}) {
    // Faces count from 1, so 0 and count + 1 are the nearest values outside the range on either
    // side.
    TransformFont beyond(machine(), kUnitFix, face);
    SetLastError(0);
    EXPECT_EQ(XlQueryFontData(good, beyond.get(), QFD_GLYPHANDBITMAP, hg, &gd, nullptr, 0), -1) << face;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(XlQueryAdvanceWidths(good, beyond.get(), QAW_GETEASYWIDTHS, &hg, &width, 1)) << face;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  // The size of the extents, with or without a buffer to take them.
  EXPECT_EQ(XlQueryFontData(good, font.get(), QFD_MAXEXTENTS, 0, nullptr, nullptr, 0), 124);
  // The given length of 100 is less than the block's 124 bytes, and the answer is still 124. The
  // return value tells the size of the block, not that it was written.
  EXPECT_EQ(XlQueryFontData(good, font.get(), QFD_MAXEXTENTS, 0, nullptr, &metrics, 100), 124);
  EXPECT_EQ(XlQueryFontData(good, font.get(), QFD_MAXEXTENTS, 0, nullptr, &metrics, 124), 124);
  // The table's slots.
  void** table = XlGetFuncTable(nullptr);
  EXPECT_EQ(table[CORE_SLOT_QUERY_FONT], reinterpret_cast<void*>(XlQueryFont));
  EXPECT_EQ(table[CORE_SLOT_QUERY_FONT_TREE], reinterpret_cast<void*>(XlQueryFontTree));
  EXPECT_EQ(table[CORE_SLOT_QUERY_FONT_DATA], reinterpret_cast<void*>(XlQueryFontData));
  EXPECT_EQ(table[CORE_SLOT_QUERY_ADVANCE_WIDTHS], reinterpret_cast<void*>(XlQueryAdvanceWidths));
}

TEST_F(FontQueries, IfiMetricsAndKerningPairsComeFromTheEntry) {
  EnabledDevice& device = enable();
  DHPDEV pdev = static_cast<DHPDEV>(device.pdev());
  ULONG_PTR id = 7;
  for (int fontId : kKeptFontIds) {
    // Font ids name resources, while the queries take the position in the device's table. faceOf
    // translates between them.
    ULONG face = faceOf(fontId);
    // Compares addresses: the answer must be the metrics inside the entry, not a copy of them.
    EXPECT_EQ(XlQueryFont(pdev, 0, face, &id), XlDeviceFontIfi(XlDeviceFontEntryOf(device.get(), face))) << fontId;
  }
  auto* pairs = static_cast<const FD_KERNINGPAIR*>(XlQueryFontTree(pdev, 0, faceOf(102), QFT_KERNPAIRS, &id));
  ASSERT_NE(pairs, nullptr);
  EXPECT_EQ(pairs[0].wcFirst, u'A');
  EXPECT_EQ(pairs[0].wcSecond, u'V');
  EXPECT_EQ(pairs[0].fwdKern, -300);
  EXPECT_EQ(pairs[1].wcFirst, u'T');
  // The list carries no count. A reader walks it until a pair with both characters 0, which here
  // follows two real pairs.
  EXPECT_EQ(pairs[2].wcFirst, 0);
  EXPECT_EQ(pairs[2].wcSecond, 0);
  // A font without kerning pairs also gives null, but the last error stays 0. That is how a caller
  // tells it from a rejected face.
  SetLastError(0);
  EXPECT_EQ(XlQueryFontTree(pdev, 0, faceOf(101), QFT_KERNPAIRS, &id), nullptr);
  EXPECT_EQ(GetLastError(), 0u);
}

// The runs of an FD_GLYPHSET as {first code, glyph count, first handle}.
struct ExpectedRun {
  WCHAR wc;
  USHORT count;
  HGLYPH first;
};

TEST_F(FontQueries, GlyphSetsListEveryCodeWithAWidthInRuns) {
  EnabledDevice& device = enable();
  DHPDEV pdev = static_cast<DHPDEV>(device.pdev());
  // The first run covers 0x20 to 0x22, three codes. After the gap at 0x23 the next goes from 0x24
  // to 0x7E, 91 codes, and the last from 0xA0 to 0xFF, 96 codes. For font 112 the characters 0x41
  // to 0x43 get the handles 0x61 to 0x63, so a handle need not equal its character.
  const struct {
    int id;
    std::vector<ExpectedRun> runs;
  } cases[] = {
      // '#' has no width and splits the first run.
      {101, {{0x20, 3, 0x20}, {0x24, 0x7E - 0x24 + 1, 0x24}, {0xA0, 96, 0xA0}}},
      {106, {{0x20, 3, 0x20}, {0x24, 0x7E - 0x24 + 1, 0x24}, {0xA0, 96, 0xA0}}},
      // Handles are the codes the entries give.
      {112, {{0x41, 3, 0x61}}},
      // Merged: the capitals come from ASCII; the bullet's code 0x80 has no width.
      {103, {{0x20, 3, 0x20}, {0x24, 0x7E - 0x24 + 1, 0x24}}},
  };
  for (const auto& c : cases) {
    auto* gs = static_cast<FD_GLYPHSET*>(XlQueryFontTree(pdev, 0, faceOf(c.id), QFT_GLYPHSET, nullptr));
    ASSERT_NE(gs, nullptr) << c.id;
    // The second query must return the same address, so a caller must not treat the set as its own
    // copy.
    EXPECT_EQ(XlQueryFontTree(pdev, 0, faceOf(c.id), QFT_GLYPHSET, nullptr), gs) << "built once";
    ASSERT_EQ(gs->cRuns, c.runs.size()) << c.id;
    ULONG total = 0;
    for (size_t i = 0; i < c.runs.size(); ++i) {
      const WCRUN& r = gs->awcrun[i];
      EXPECT_EQ(r.wcLow, c.runs[i].wc) << c.id << " run " << i;
      EXPECT_EQ(r.cGlyphs, c.runs[i].count) << c.id << " run " << i;
      ASSERT_NE(r.phg, nullptr);
      // Handles within a run rise by one from the first, just as the characters do.
      for (USHORT g = 0; g < r.cGlyphs; ++g) EXPECT_EQ(r.phg[g], c.runs[i].first + g) << c.id << " run " << i;
      total += r.cGlyphs;
    }
    EXPECT_EQ(gs->cGlyphsSupported, total) << c.id;
    EXPECT_EQ(gs->flAccel, ULONG(GS_8BIT_HANDLES)) << c.id;
    // The handle arrays lie in the same block as the set, 4 bytes to a handle. The end of the last
    // run's array must not pass the size stated in cjThis.
    EXPECT_LE(reinterpret_cast<BYTE*>(gs->awcrun[gs->cRuns - 1].phg) + gs->awcrun[gs->cRuns - 1].cGlyphs * 4,
              reinterpret_cast<BYTE*>(gs) + gs->cjThis);
  }
}

TEST_F(FontQueries, AdvanceWidthsAreTableWidthsIn7200ThsRoundedToPixels) {
  EnabledDevice& device = enable();
  DHPDEV pdev = static_cast<DHPDEV>(device.pdev());
  const struct {
    int id;
    HGLYPH hg;
    LONG designWidthOf;   // the code whose table width is expected
    LONG factor;          // to 1/7200 em
  } cases[] = {
      {102, 'A', 'A', 1}, {102, 'W', 'W', 1},   {102, '#', ' ', 1},  // a zero width advances as the space
      {113, 'A', 'A', 2}, {113, 'i', 'i', 2},                        // widths in 1/3600 em
      {102, 300, 0, 1},                                              // beyond the table: the first entry, 0 -> space
  };
  for (const auto& c : cases) {
    TransformFont font(machine(), kUnitFix, faceOf(c.id));
    const WORD* widths = XlFontWidths(resource(c.id));
    // Follows the same fallback as the query: a width of 0 is replaced by that of the space.
    LONG w = widths[c.designWidthOf] ? widths[c.designWidthOf] : widths[' '];
    LONG expected = roundPixel(w * c.factor);
    HGLYPH handles[2] = {c.hg, c.hg};
    USHORT out[2] = {0, 0};
    // Both modes must give the same widths.
    for (ULONG mode : {QAW_GETWIDTHS, QAW_GETEASYWIDTHS}) {
      ASSERT_TRUE(XlQueryAdvanceWidths(pdev, font.get(), mode, handles, out, 2)) << c.id;
      EXPECT_EQ(out[0], expected) << c.id << " " << c.hg;
      // 16 units make a pixel, so a remainder would mean the width was not rounded to whole
      // pixels.
      EXPECT_EQ(out[0] % 16, 0) << c.id;
    }
    // The helper returns the width before the transform and before rounding, so it is compared
    // with the plain product.
    EXPECT_EQ(XlDeviceFontWidth7200(XlDeviceFontEntryOf(device.get(), faceOf(c.id)), c.hg), w * c.factor);
  }
  // Through a rotation by 90 degrees and a scale of 2 the advance keeps its length, doubled.
  TransformFont turned(machine(), kUnitFix, faceOf(102));
  // The horizontal advance now lies entirely along y. A result taken from the x component alone
  // would be 0, so the length of the transformed vector is what counts.
  turned.setMatrix(0, -2 * kUnitFix, 2 * kUnitFix, 0);
  HGLYPH hg = 'A';
  USHORT out = 0;
  ASSERT_TRUE(XlQueryAdvanceWidths(pdev, turned.get(), QAW_GETWIDTHS, &hg, &out, 1));
  // Rounding comes after the scaling. A width of 20 doubles to 40 and rounds to 48, while rounding
  // first would give 16 and then 32.
  EXPECT_EQ(out, roundPixel(2 * XlFontWidths(resource(102))['A']));
}

TEST_F(FontQueries, AZeroWidthAdvancesByTheSpaceCodeZeroOrTheAverageWidth) {
  EnabledDevice& device = enable();
  DHPDEV pdev = static_cast<DHPDEV>(device.pdev());
  // The three possible answers differ, and they are multiples of 16 (13, 19 and 28 pixels), so
  // rounding leaves them as they are and the chosen source can be read off directly. A cWidths of
  // 0 does not stop the space's width from being found, whereas 16 ends the table before the space
  // at code 32. Handle 100 lies past those 16 entries and takes the first one, 208.
  const struct {
    const char* what;
    BYTE charset;
    ULONG cWidths;
    HGLYPH hg;
    LONG expected;   // notional units, 1/16 pixel each
  } cases[] = {
      {"the space", ANSI_CHARSET, 0, 5, 304},
      {"code 0 of a symbol font", SYMBOL_CHARSET, 0, 5, 208},
      {"the average when the table ends before the space", ANSI_CHARSET, 16, 5, 448},
      {"beyond the table: the first entry", ANSI_CHARSET, 16, 100, 208},
  };
  for (const auto& c : cases) {
    HandFont hand(0x22, 1000, 800, -200);
    hand.ifi()->jWinCharSet = c.charset;
    hand.ifi()->fwdAveCharWidth = 448;
    auto* m = reinterpret_cast<XlFontMetrics*>(hand.bytes.data());
    m->cWidths = c.cWidths;
    // dpWidths counts bytes from the start of the metrics, so it is added to the byte pointer
    // before the cast.
    WORD* widths = reinterpret_cast<WORD*>(hand.bytes.data() + m->dpWidths);
    widths[0] = 208;
    widths[5] = 0;
    widths[' '] = 304;
    HandTable table(device.get(), hand.metrics());
    TransformFont font(machine(), kUnitFix, 1);
    HGLYPH hg = c.hg;
    USHORT out = 0;
    ASSERT_TRUE(XlQueryAdvanceWidths(pdev, font.get(), QAW_GETWIDTHS, &hg, &out, 1)) << c.what;
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

TEST_F(FontQueries, GlyphMetricsCarryTheAdvanceAscentAndBearings) {
  EnabledDevice& device = enable();
  DHPDEV pdev = static_cast<DHPDEV>(device.pdev());
  // Font 102 goes through the branch without bearings, font 111 through the one that reads them
  // from its table.
  for (int id : {102, 111}) {
    TransformFont font(machine(), kUnitFix, faceOf(id));
    const XlDeviceFontEntry* e = XlDeviceFontEntryOf(device.get(), faceOf(id));
    const IFIMETRICS* ifi = XlDeviceFontIfi(e);
    GLYPHDATA gd;
    // Filled with a pattern, so a field the query leaves unset does not pass as a 0.
    std::memset(&gd, 0xCC, sizeof gd);
    ASSERT_EQ(XlQueryFontData(pdev, font.get(), QFD_GLYPHANDBITMAP, 'g', &gd, nullptr, 0), 0) << id;
    EXPECT_EQ(gd.hg, HGLYPH('g'));
    LONG advance = roundPixel(XlFontWidths(e->pMetrics)['g']);
    EXPECT_EQ(gd.fxD, advance) << id;
    EXPECT_EQ(gd.fxInkTop, roundPixel(ifi->fwdWinAscender)) << id;
    // The descender is stored as a positive distance, while the ink bottom lies below the baseline
    // and is therefore negative.
    EXPECT_EQ(gd.fxInkBottom, -roundPixel(ifi->fwdWinDescender)) << id;
    if (id == 102) {
      EXPECT_EQ(gd.fxA, 0);
      // Without bearings the ink is taken to span the whole advance, starting at the origin.
      EXPECT_EQ(gd.fxAB, advance);
    } else {
      const XlGlyphBearing& b = reinterpret_cast<const XlGlyphBearing*>(XlFontBytes(e->pMetrics) +
                                                                        e->pMetrics->dpBearings)['g'];
      EXPECT_EQ(gd.fxA, roundPixel(b.sLeft)) << id;
      // The two parts are rounded separately and then added. With 7 and 7 that gives 0, while
      // rounding their sum of 14 would give 16.
      EXPECT_EQ(gd.fxAB, roundPixel(b.sLeft) + roundPixel(b.sInk)) << id;
      EXPECT_GT(gd.fxAB, gd.fxA);
    }
  }
}

TEST_F(FontQueries, ExtentsFollowTheTransformAndTheExtentsTable) {
  EnabledDevice& device = enable();
  DHPDEV pdev = static_cast<DHPDEV>(device.pdev());
  HandFont hand(0x22, 1000, 800, -200);
  HandTable table(device.get(), hand.metrics());
  // 100 pixels to the em.
  TransformFont font(machine(), 0.1, 1);
  FD_DEVICEMETRICS m;
  ASSERT_EQ(XlQueryFontData(pdev, font.get(), QFD_MAXEXTENTS, 0, nullptr, &m, sizeof m), 124);
  EXPECT_EQ(m.flRealizedType, 0u);
  EXPECT_FLOAT_EQ(m.pteBase.x, 1.0f);
  EXPECT_FLOAT_EQ(m.pteBase.y, 0.0f);
  EXPECT_FLOAT_EQ(m.pteSide.x, 0.0f);
  // Device y grows downwards, so the side vector, which points towards the ascent, has a negative
  // y.
  EXPECT_FLOAT_EQ(m.pteSide.y, -1.0f);
  // 800 units at 0.1 pixel each are 80 pixels, or 1280 in 28.4. The descent of 200 units comes out
  // as a positive 20 pixels.
  EXPECT_EQ(m.fxMaxAscender, 80 * 16);
  EXPECT_EQ(m.fxMaxDescender, 20 * 16);
  EXPECT_EQ(m.lNonLinearExtLeading, 0) << "no GLYPHDATA given";
  EXPECT_EQ(m.lNonLinearMaxCharWidth, 100 * 16);
  EXPECT_EQ(m.lNonLinearAvgCharWidth, 50 * 16);
  EXPECT_EQ(m.lD, 0) << "the maximum increment is not the average width";
  EXPECT_EQ(m.cxMax, 100u);
  // The line positions are in whole pixels, unlike the 28.4 fields above. Positive y is below the
  // baseline, so the underline has 10 and the strikeout -25.
  EXPECT_EQ(m.ptlUnderline1.y, 10);
  EXPECT_EQ(m.ptlStrikeOut.y, -25);
  EXPECT_EQ(m.ptlULThickness.y, 5);
  EXPECT_FLOAT_EQ(m.fdxQuantized.eXX, 0.1f);

  // Turned by 90 degrees counter-clockwise on the page: the baseline points up, the ascent to the left.
  font.setMatrix(0, -0.1, 0.1, 0);
  // The turn changes directions but not lengths: ascent and maximum width stay at 80 and 100
  // pixels, and the underline's distance moves from y to x.
  ASSERT_EQ(XlQueryFontData(pdev, font.get(), QFD_MAXEXTENTS, 0, nullptr, &m, sizeof m), 124);
  EXPECT_FLOAT_EQ(m.pteBase.x, 0.0f);
  EXPECT_FLOAT_EQ(m.pteBase.y, -1.0f);
  EXPECT_FLOAT_EQ(m.pteSide.x, -1.0f);
  EXPECT_FLOAT_EQ(m.pteSide.y, 0.0f);
  EXPECT_EQ(m.fxMaxAscender, 80 * 16);
  EXPECT_EQ(m.lNonLinearMaxCharWidth, 100 * 16);
  EXPECT_EQ(m.ptlUnderline1.x, 10);
  EXPECT_EQ(m.ptlUnderline1.y, 0);

  // An extents entry for the character height replaces both, in pixels.
  EnabledDevice& other = enable();
  TransformFont font111(machine(), 100.0 / 7200, faceOf(111));
  ASSERT_EQ(XlQueryFontData(static_cast<DHPDEV>(other.pdev()), font111.get(), QFD_MAXEXTENTS, 0, nullptr, &m,
                            sizeof m),
            124);
  EXPECT_EQ(m.fxMaxAscender, 90 * 16);
  EXPECT_EQ(m.fxMaxDescender, 22 * 16);
}

TEST_F(FontQueries, ExternalLeadingByFamilyAndSize) {
  EnabledDevice& device = enable();
  DHPDEV pdev = static_cast<DHPDEV>(device.pdev());
  // 600 dpi, 7200 units: p points = n x 0.12; leading pixels = points x 600 x 100 / 7200.
  const struct {
    BYTE pitchAndFamily;
    LONG pixels;       // character height n
    LONG boxTop, boxBottom;
    LONG leading;      // 28.4
  } cases[] = {
      {0x12, 100, 800, -200, 16 * 16},         // roman: 2 points
      {0x22, 100, 800, -200, 16 * 16},         // swiss, 12 points: 2
      {0x22, 110, 800, -200, 25 * 16},         // swiss, 13 points: 3
      {0x22, 150, 800, -200, 33 * 16},         // swiss, 18 points: 4
      {0x42, 1000, 800, -200, 191 * 16},       // other: 120 x 196 / 1000 = 23 points
      {0x22, 150, 900, -300, (33 - 30) * 16},  // the box's own leading 150 / 5 is taken off
      {0x22, 100, 900, -300, 0},               // and never below 0
      {0x31, 100, 800, -200, 0},               // fixed pitch: none
  };
  for (const auto& c : cases) {
    HandFont hand(c.pitchAndFamily, 1000, c.boxTop, c.boxBottom);
    HandTable table(device.get(), hand.metrics());
    // The em of the hand font is 1000 units, so this scale makes the character height exactly
    // c.pixels.
    TransformFont font(machine(), c.pixels / 1000.0, 1);
    FD_DEVICEMETRICS m;
    GLYPHDATA gd;
    // Unlike in the extents test, a GLYPHDATA is passed here; without one the external leading
    // stays 0.
    ASSERT_EQ(XlQueryFontData(pdev, font.get(), QFD_MAXEXTENTS, 0, &gd, &m, sizeof m), 124);
    EXPECT_EQ(m.lNonLinearExtLeading, c.leading) << int(c.pitchAndFamily) << " " << c.pixels;
    // The lowest bit marks fixed pitch. Such a font reports no internal leading either.
    if (c.pitchAndFamily & 1) {
      EXPECT_EQ(m.lNonLinearIntLeading, 0);
    }
  }
}

}  // namespace
}  // namespace xltest
