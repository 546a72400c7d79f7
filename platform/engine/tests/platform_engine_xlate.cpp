// Palettes and colour translation: tables of 2, 16 and 256 entries, bitfields 5-5-5 and 5-6-5,
// RGB and BGR, nearest colours, GDI's monochrome rules and the palettes a translation reports.
#include <gtest/gtest.h>

#include "engine/xlate.h"
#include "engine_core_support.h"

namespace {

// Owns a palette handle and deletes it at the end of the scope, also when an ASSERT leaves the
// test early. It should not be copied, since both copies would delete the same handle.
struct Palette {
  explicit Palette(HPALETTE h) : handle(h) {}
  ~Palette() {
    if (handle) EngDeletePalette(handle);
  }
  HPALETTE handle;
};

// Owns a translation in the same way. The tests declare it after its palettes, and locals are
// destroyed in reverse order, so the translation goes before the palettes it was made from.
struct Xlate {
  explicit Xlate(XLATEOBJ* x) : xlo(x) {}
  ~Xlate() { qv::engine::deleteXlate(xlo); }
  XLATEOBJ* xlo;
};

// Spreads count grays evenly from black to white: with 16 entries the step is 255 / 15 = 17, so
// entry 8 is 0x88. Red, green and blue are equal, so the byte order of the colour doesn't matter.
std::vector<ULONG> grayRamp(ULONG count) {
  std::vector<ULONG> colors;
  for (ULONG i = 0; i < count; ++i) {
    // A single entry is black; the formula would divide by zero for it.
    ULONG level = count == 1 ? 0 : i * 255 / (count - 1);
    colors.push_back(level * 0x010101);
  }
  return colors;
}

TEST(Palettes, CreationChecksItsArgumentsAndFailsOnDemand) {
  ULONG two[2] = {0, 0xFFFFFF};
  // An indexed palette needs both a count and colours, and a bitfield palette needs all three
  // masks, so a green mask of zero is refused below.
  Palette indexed(EngCreatePalette(PAL_INDEXED, 2, two, 0, 0, 0));
  EXPECT_NE(indexed.handle, nullptr);
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, two, 0, 0, 0), nullptr);
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 2, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0x7C00, 0, 0x1F), nullptr);
  EXPECT_EQ(EngCreatePalette(0x40, 0, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // Makes one creation fail with the given code; the one after it must work again.
  QvInjectFault("EngCreatePalette", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  Palette after(EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0));
  EXPECT_NE(after.handle, nullptr);
  EXPECT_FALSE(EngDeletePalette(reinterpret_cast<HPALETTE>(0x1234)));
}

// An indexed source gives a table of as many entries as it has colours, each the destination
// index of the nearest colour.
TEST(Tables, IndexedSourcesOfTwoSixteenAndTwoHundredFiftySixEntries) {
  // Indices used below: 0 is black, 4 is gray 0x80, 5 is white, 6 is gray 0x40 and 7 is gray 0xC0.
  ULONG eight[8] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x808080, 0xFFFFFF, 0x404040, 0xC0C0C0};
  Palette target(EngCreatePalette(PAL_INDEXED, 8, eight, 0, 0, 0));
  for (ULONG count : {2u, 16u, 256u}) {
    std::vector<ULONG> colors = grayRamp(count);
    Palette source(EngCreatePalette(PAL_INDEXED, count, colors.data(), 0, 0, 0));
    // The source depth follows the number of colours: 1, 4 or 8 bits per pixel.
    ULONG format = count == 2 ? BMF_1BPP : count == 16 ? BMF_4BPP : BMF_8BPP;
    Xlate x(qv::engine::createXlate(format, source.handle, BMF_8BPP, target.handle));
    ASSERT_NE(x.xlo, nullptr);
    // Checks two things at once: the table flag is set and the trivial flag is not.
    EXPECT_EQ(x.xlo->flXlate & (XO_TABLE | XO_TRIVIAL), (FLONG)XO_TABLE) << count;
    EXPECT_EQ(x.xlo->cEntries, count);
    EXPECT_EQ(x.xlo->iSrcType, PAL_INDEXED);
    EXPECT_EQ(XLATEOBJ_piVector(x.xlo), x.xlo->pulXlate);
    // Black, white, and the gray nearest 0x40 / 0x80 / 0xC0 in each ramp.
    EXPECT_EQ(XLATEOBJ_iXlate(x.xlo, 0), 0u) << count;
    EXPECT_EQ(XLATEOBJ_iXlate(x.xlo, count - 1), 5u) << count;
    if (count == 256) {
      // Each of these grays is one or two steps from a target gray: 0x41 from 0x40, 0x7F from 0x80
      // and 0xBE from 0xC0.
      EXPECT_EQ(XLATEOBJ_iXlate(x.xlo, 0x41), 6u);
      EXPECT_EQ(XLATEOBJ_iXlate(x.xlo, 0x7F), 4u);
      EXPECT_EQ(XLATEOBJ_iXlate(x.xlo, 0xBE), 7u);
    }
    if (count == 16) {
      EXPECT_EQ(XLATEOBJ_iXlate(x.xlo, 8), 4u);  // 0x888888
    }
    // The first index beyond the table gives 0 instead of reading past its end.
    EXPECT_EQ(XLATEOBJ_iXlate(x.xlo, count), 0u) << "an index past the table";
    // Four entries larger than the source palette, to show that the call returns the number of
    // colours it has and not the number asked for.
    std::vector<ULONG> reported(count + 4, 0xDEAD);
    // A count of zero with no buffer asks for the size.
    EXPECT_EQ(XLATEOBJ_cGetPalette(x.xlo, XO_SRCPALETTE, 0, nullptr), count);
    EXPECT_EQ(XLATEOBJ_cGetPalette(x.xlo, XO_SRCPALETTE, count + 4, reported.data()), count);
    EXPECT_EQ(std::vector<ULONG>(reported.begin(), reported.begin() + count), colors);
    // Asking for fewer than the eight target colours returns just those three, starting at index
    // 0.
    EXPECT_EQ(XLATEOBJ_cGetPalette(x.xlo, XO_DESTPALETTE, 3, reported.data()), 3u);
    EXPECT_EQ(reported[2], 0x00FF00u);
  }
}

// Trivial means values pass through unchanged, so 9 stays 9. The second pair is trivial too: a 32
// bpp destination without a palette is treated as BGR, the same layout as its 24 bpp source.
TEST(Tables, TheSamePaletteOnBothSidesIsTrivial) {
  std::vector<ULONG> colors = grayRamp(16);
  Palette palette(EngCreatePalette(PAL_INDEXED, 16, colors.data(), 0, 0, 0));
  Xlate x(qv::engine::createXlate(BMF_4BPP, palette.handle, BMF_4BPP, palette.handle));
  EXPECT_TRUE(x.xlo->flXlate & XO_TRIVIAL);
  EXPECT_EQ(XLATEOBJ_iXlate(x.xlo, 9), 9u);
  Palette bgr(EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0));
  Xlate direct(qv::engine::createXlate(BMF_24BPP, bgr.handle, BMF_32BPP, nullptr));
  EXPECT_TRUE(direct.xlo->flXlate & XO_TRIVIAL);
}

// Direct colours: 5-5-5 and 5-6-5 take the same colour apart differently; RGB keeps red in the
// low byte, BGR in the high byte.
TEST(Direct, BitfieldsRgbAndBgrConvertBothWays) {
  Palette p555(EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0x7C00, 0x03E0, 0x001F));
  Palette p565(EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F));
  Palette rgb(EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0));
  Palette bgr(EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0));
  // For the half intensities, 0x80 of 255 is 15.6 of 31, rounded to 16, and 31.6 of 63, rounded to
  // 32. Packed as 5-5-5 that is 0x4000 + 0x200 + 0x10 = 0x4210; as 5-6-5 it is 0x8000 + 0x400 +
  // 0x10 = 0x8410.
  const struct {
    HPALETTE from;
    ULONG fromFormat;
    HPALETTE to;
    ULONG toFormat;
    ULONG value;
    ULONG expected;
  } cases[] = {
      // Pure red, green and blue of each 16-bit layout as RGB (red in the low byte).
      {p555.handle, BMF_16BPP, rgb.handle, BMF_24BPP, 0x7C00, 0x0000FF},
      {p555.handle, BMF_16BPP, rgb.handle, BMF_24BPP, 0x03E0, 0x00FF00},
      {p565.handle, BMF_16BPP, rgb.handle, BMF_24BPP, 0xF800, 0x0000FF},
      {p565.handle, BMF_16BPP, rgb.handle, BMF_24BPP, 0x07E0, 0x00FF00},
      {p565.handle, BMF_16BPP, rgb.handle, BMF_24BPP, 0x001F, 0xFF0000},
      // The same value means different colours in the two layouts.
      {p555.handle, BMF_16BPP, p565.handle, BMF_16BPP, 0x7C00, 0xF800},
      {p565.handle, BMF_16BPP, p555.handle, BMF_16BPP, 0x07E0, 0x03E0},
      {p565.handle, BMF_16BPP, p555.handle, BMF_16BPP, 0xFFFF, 0x7FFF},
      // Half intensities round to the nearest step.
      {rgb.handle, BMF_24BPP, p555.handle, BMF_16BPP, 0x808080, 0x4210},
      {rgb.handle, BMF_24BPP, p565.handle, BMF_16BPP, 0x808080, 0x8410},
      // RGB and BGR swap red and blue.
      {rgb.handle, BMF_24BPP, bgr.handle, BMF_24BPP, 0x123456, 0x563412},
      {bgr.handle, BMF_32BPP, rgb.handle, BMF_24BPP, 0xFF0000, 0x0000FF},
  };
  for (const auto& c : cases) {
    Xlate x(qv::engine::createXlate(c.fromFormat, c.from, c.toFormat, c.to));
    // Between direct colours there is neither a table nor a pass-through: each value is taken
    // apart and rebuilt.
    EXPECT_FALSE(x.xlo->flXlate & (XO_TABLE | XO_TRIVIAL));
    EXPECT_EQ(XLATEOBJ_iXlate(x.xlo, c.value), c.expected) << std::hex << c.value;
  }
  Xlate x(qv::engine::createXlate(BMF_16BPP, p565.handle, BMF_24BPP, rgb.handle));
  ULONG masks[3] = {};
  // The masks come in the order red, green, blue.
  EXPECT_EQ(XLATEOBJ_cGetPalette(x.xlo, XO_SRCBITFIELDS, 3, masks), 3u);
  EXPECT_EQ(masks[0], 0xF800u);
  EXPECT_EQ(masks[1], 0x07E0u);
  EXPECT_EQ(masks[2], 0x001Fu);
  EXPECT_EQ(XLATEOBJ_cGetPalette(x.xlo, XO_DESTBITFIELDS, 3, masks), 3u);
  EXPECT_EQ(masks[0], 0x0000FFu);
  // Three masks don't fit in two entries, so the answer is 0 and not a partial copy. An unknown
  // query, below, gives 0 as well.
  EXPECT_EQ(XLATEOBJ_cGetPalette(x.xlo, XO_SRCBITFIELDS, 2, masks), 0u);
  EXPECT_EQ(XLATEOBJ_cGetPalette(x.xlo, 77, 3, masks), 0u);
}

TEST(Direct, DirectColoursFindTheNearestIndexedEntry) {
  ULONG four[4] = {0x000000, 0x0000FF, 0x00FF00, 0xFFFFFF};
  Palette target(EngCreatePalette(PAL_INDEXED, 4, four, 0, 0, 0));
  Palette rgb(EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0));
  Xlate x(qv::engine::createXlate(BMF_24BPP, rgb.handle, BMF_4BPP, target.handle));
  EXPECT_EQ(XLATEOBJ_iXlate(x.xlo, 0x0000FF), 1u);
  // The source is RGB, so 0x1010E0 has red 0xE0 in its low byte and is nearest to pure red, entry
  // 1.
  EXPECT_EQ(XLATEOBJ_iXlate(x.xlo, 0x1010E0), 1u);
  EXPECT_EQ(XLATEOBJ_iXlate(x.xlo, 0x10E010), 2u);
  EXPECT_EQ(XLATEOBJ_iXlate(x.xlo, 0xE0E0E0), 3u);
  // 0x30 is 48 away from black in each channel and 207 from white, so the dark gray becomes entry
  // 0.
  EXPECT_EQ(XLATEOBJ_iXlate(x.xlo, 0x303030), 0u);
}

// GDI's rules: from 1 bpp, 0 is the text colour and 1 the background; to mono, the background
// colour becomes 1 and every other colour 0.
TEST(Mono, TextAndBackgroundColoursDecide) {
  Palette rgb(EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0));
  qv::engine::XlateRules fromMono;
  fromMono.fromMono = true;
  fromMono.textColor = 0x0000FF;
  fromMono.backColor = 0x00FF00;
  // No source palette is given: the two table entries come from the text and background colours in
  // the rules, and those are also what the translation reports as its source palette.
  Xlate up(qv::engine::createXlate(BMF_1BPP, nullptr, BMF_24BPP, rgb.handle, &fromMono));
  EXPECT_TRUE(up.xlo->flXlate & XO_TABLE);
  EXPECT_EQ(up.xlo->cEntries, 2u);
  EXPECT_EQ(XLATEOBJ_iXlate(up.xlo, 0), 0x0000FFu);
  EXPECT_EQ(XLATEOBJ_iXlate(up.xlo, 1), 0x00FF00u);
  ULONG source[2] = {};
  EXPECT_EQ(XLATEOBJ_cGetPalette(up.xlo, XO_SRCPALETTE, 2, source), 2u);
  EXPECT_EQ(source[0], 0x0000FFu);

  qv::engine::XlateRules toMono;
  toMono.toMono = true;
  toMono.backColor = 0x336699;
  Xlate down(qv::engine::createXlate(BMF_24BPP, rgb.handle, BMF_1BPP, nullptr, &toMono));
  EXPECT_TRUE(down.xlo->flXlate & XO_TO_MONO);
  EXPECT_EQ(XLATEOBJ_iXlate(down.xlo, 0x336699), 1u);
  // The match with the background must be exact. One step away in a single channel gives 0, and so
  // does white: brightness plays no part.
  EXPECT_EQ(XLATEOBJ_iXlate(down.xlo, 0x336698), 0u);
  EXPECT_EQ(XLATEOBJ_iXlate(down.xlo, 0xFFFFFF), 0u);

  std::vector<ULONG> colors = grayRamp(16);
  // Replaces the ramp's 0x555555 with the background colour, so index 5 is the only entry that may
  // become 1.
  colors[5] = 0x336699;
  Palette indexed(EngCreatePalette(PAL_INDEXED, 16, colors.data(), 0, 0, 0));
  Xlate table(qv::engine::createXlate(BMF_4BPP, indexed.handle, BMF_1BPP, nullptr, &toMono));
  EXPECT_EQ(table.xlo->flXlate & (XO_TABLE | XO_TO_MONO), (FLONG)(XO_TABLE | XO_TO_MONO));
  for (ULONG i = 0; i < 16; ++i) EXPECT_EQ(table.xlo->pulXlate[i], i == 5 ? 1u : 0u) << i;

  // Both at once: a mono bitmap onto a mono surface.
  qv::engine::XlateRules both = fromMono;
  both.toMono = true;
  Xlate monoToMono(qv::engine::createXlate(BMF_1BPP, nullptr, BMF_1BPP, nullptr, &both));
  EXPECT_EQ(XLATEOBJ_iXlate(monoToMono.xlo, 0), 0u);
  EXPECT_EQ(XLATEOBJ_iXlate(monoToMono.xlo, 1), 1u);
}

TEST(Xlate, NoTranslationAndForeignObjectsPassValuesThrough) {
  EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 0x123456), 0x123456u);
  // Filled in by hand and not made by createXlate. Its public table is still used, so index 1
  // gives 9, but it has no palette to report and the query returns 0.
  XLATEOBJ foreign = {};
  ULONG table[2] = {7, 9};
  foreign.flXlate = XO_TABLE;
  foreign.cEntries = 2;
  foreign.pulXlate = table;
  EXPECT_EQ(XLATEOBJ_iXlate(&foreign, 1), 9u);
  EXPECT_EQ(XLATEOBJ_cGetPalette(&foreign, XO_SRCPALETTE, 0, nullptr), 0u);
}

}  // namespace
