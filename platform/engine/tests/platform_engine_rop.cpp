// Raster operations: every ROP3 at every depth against its truth table, ROP4 through a mask,
// hatch brushes at two brush origins, clipping and overlapping copies.
#include <gtest/gtest.h>

#include "engine/brush.h"
#include "engine/clip_object.h"
#include "engine/xlate.h"
#include "engine_core_support.h"

using enginetest::Bitmap;
using qv::engine::pixelMask;

namespace {

const ULONG kFormats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};

// Pixels 0-7 run P, S and D through the eight combinations with whole pixel values (all bits 0
// or all 1); pixel 8 holds the mixed values 0xF0.., 0xCC.., 0xAA.., so its result must be the
// ROP3 itself repeated in every byte.
struct RopRow {
  explicit RopRow(ULONG format) : pattern(format, 9, 1), source(format, 9, 1), dest(format, 9, 1), ones(pixelMask(format)) {
    for (LONG i = 0; i < 8; ++i) {
      pattern.set(i, 0, (i & 4) ? ones : 0);
      source.set(i, 0, (i & 2) ? ones : 0);
    }
    pattern.set(8, 0, 0xF0F0F0F0 & ones);
    source.set(8, 0, 0xCCCCCCCC & ones);
    qv::engine::BrushDesc desc;
    desc.iHatch = HS_DDI_MAX;
    desc.pattern = pattern.so();
    brush = qv::engine::createBrush(desc);
  }
  ~RopRow() { qv::engine::deleteBrush(brush); }
  void resetDest() {
    for (LONG i = 0; i < 8; ++i) dest.set(i, 0, (i & 1) ? ones : 0);
    dest.set(8, 0, 0xAAAAAAAA & ones);
  }
  Bitmap pattern, source, dest;
  ULONG ones;
  BRUSHOBJ* brush = nullptr;
};

TEST(Rop3, EveryRopAtEveryDepthFollowsItsTruthTable) {
  for (ULONG format : kFormats) {
    RopRow row(format);
    ASSERT_NE(row.brush, nullptr);
    for (ULONG rop3 = 0; rop3 < 256; ++rop3) {
      row.resetDest();
      RECTL rc{0, 0, 9, 1};
      POINTL origin{0, 0};
      ASSERT_TRUE(EngBitBlt(row.dest.so(), row.source.so(), nullptr, nullptr, nullptr, &rc, &origin, nullptr, row.brush,
                            &origin, rop3 | (rop3 << 8)));
      for (LONG i = 0; i < 8; ++i) {
        ULONG expected = (rop3 >> i) & 1 ? row.ones : 0;
        ASSERT_EQ(row.dest.at(i, 0), expected) << "format " << format << " rop " << std::hex << rop3 << " pixel " << i;
      }
      if (row.ones >= 0xFF) {
        ASSERT_EQ(row.dest.at(8, 0), (rop3 * 0x01010101u) & row.ones) << "format " << format << " rop " << std::hex << rop3;
      }
    }
  }
}

TEST(Rop4, TheMaskChoosesBetweenTheTwoRop3s) {
  // Mask 1 takes the low byte, mask 0 the high byte: 0xAACC copies S under the mask and keeps D
  // elsewhere; 0xCCAA the other way round.
  const struct {
    ULONG rop4;
    const char* expected;
  } cases[] = {{0xAACC, "S.S.DDDD"}, {0xCCAA, "D.D.SSSS"}};
  for (const auto& c : cases) {
    Bitmap dest(BMF_8BPP, 8, 1), source(BMF_8BPP, 8, 1), mask(BMF_1BPP, 8, 1);
    dest.fill(0xDD);
    source.fill(0x55);
    mask.draw({"#.#....."});
    for (LONG x : {1, 3}) source.set(x, 0, 0xDD);  // where S equals D either choice shows the same
    RECTL rc{0, 0, 8, 1};
    POINTL zero{0, 0};
    ASSERT_TRUE(EngBitBlt(dest.so(), source.so(), mask.so(), nullptr, nullptr, &rc, &zero, &zero, nullptr, nullptr, c.rop4));
    std::string actual;
    for (LONG x = 0; x < 8; ++x) actual += dest.at(x, 0) == 0x55 ? 'S' : dest.at(x, 0) == 0xDD ? (x == 1 || x == 3 ? '.' : 'D') : '?';
    EXPECT_EQ(actual, c.expected) << std::hex << c.rop4;
  }
}

TEST(Rop4, AMaskIsNeededWhenTheTwoRop3sDiffer) {
  Bitmap dest(BMF_8BPP, 4, 4), source(BMF_8BPP, 4, 4);
  RECTL rc{0, 0, 4, 4};
  POINTL zero{0, 0};
  SetLastError(0);
  EXPECT_FALSE(EngBitBlt(dest.so(), source.so(), nullptr, nullptr, nullptr, &rc, &zero, nullptr, nullptr, nullptr, 0xAACC));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(EngBitBlt(dest.so(), nullptr, nullptr, nullptr, nullptr, &rc, &zero, nullptr, nullptr, nullptr, 0xCCCC));
  EXPECT_FALSE(EngBitBlt(dest.so(), nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0xF0F0));
}

// A hatch drawn with PATCOPY: 0 bits take the background, 1 bits the hatch colour, and the
// brush origin moves the lines.
TEST(Hatch, LinesFollowTheBrushOrigin) {
  const ULONG kBack = 0x11, kLine = 0x22;
  struct Case {
    ULONG hatch;
    POINTL origin;
    bool (*onLine)(LONG x, LONG y);  // x, y relative to the origin
  };
  const Case cases[] = {
      {HS_HORIZONTAL, {0, 0}, [](LONG, LONG y) { return (y & 7) == 7; }},
      {HS_HORIZONTAL, {3, 5}, [](LONG, LONG y) { return (y & 7) == 7; }},
      {HS_VERTICAL, {3, 5}, [](LONG x, LONG) { return (x & 7) == 7; }},
      {HS_FDIAGONAL, {0, 0}, [](LONG x, LONG y) { return ((x - y) & 7) == 0; }},
      {HS_FDIAGONAL, {3, 5}, [](LONG x, LONG y) { return ((x - y) & 7) == 0; }},
      {HS_BDIAGONAL, {3, 5}, [](LONG x, LONG y) { return ((x + y) & 7) == 7; }},
      {HS_CROSS, {3, 5}, [](LONG x, LONG y) { return (x & 7) == 7 || (y & 7) == 7; }},
      {HS_DIAGCROSS, {3, 5}, [](LONG x, LONG y) { return ((x - y) & 7) == 0 || ((x + y) & 7) == 7; }},
  };
  for (const Case& c : cases) {
    Bitmap dest(BMF_8BPP, 16, 16);
    ULONG colors[2] = {kBack, kLine};
    XLATEOBJ* xlo = qv::engine::createTableXlate(colors, 2, BMF_8BPP);
    qv::engine::BrushDesc desc;
    desc.iHatch = c.hatch;
    desc.xlate = xlo;
    BRUSHOBJ* brush = qv::engine::createBrush(desc);
    ASSERT_NE(brush, nullptr);
    RECTL rc{0, 0, 16, 16};
    POINTL origin = c.origin;
    ASSERT_TRUE(EngBitBlt(dest.so(), nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, brush, &origin, 0xF0F0));
    // The lines in device coordinates: the hatch's own pixel (x, y) lands at origin + (x, y).
    std::vector<std::string> expected;
    for (LONG y = 0; y < 16; ++y) {
      std::string row;
      for (LONG x = 0; x < 16; ++x) row += c.onLine(x - origin.x, y - origin.y) ? '#' : '.';
      expected.push_back(row);
    }
    enginetest::expectPicture(dest, expected, "hatch_" + std::to_string(c.hatch) + "_" + std::to_string(origin.x), kLine);
    for (LONG y = 0; y < 16; ++y)
      for (LONG x = 0; x < 16; ++x) ASSERT_TRUE(dest.at(x, y) == kBack || dest.at(x, y) == kLine);
    qv::engine::deleteBrush(brush);
    qv::engine::deleteXlate(xlo);
  }
}

TEST(Blit, DrawsOnlyInsideTheClipAndTheSurface) {
  Bitmap dest(BMF_1BPP, 8, 4);
  CLIPOBJ clip = {};
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = RECTL{2, 1, 6, 3};
  BRUSHOBJ solid = {1, nullptr, 0};
  RECTL rc{-100, -100, 100, 100};
  POINTL zero{0, 0};
  ASSERT_TRUE(EngBitBlt(dest.so(), nullptr, nullptr, &clip, nullptr, &rc, nullptr, nullptr, &solid, &zero, 0xF0F0));
  enginetest::expectPicture(dest, {"........", "..####..", "..####..", "........"}, "clip_rect");
}

TEST(Blit, ComplexClipsDrawEachOfTheirRectangles) {
  // Two overlapping rectangles make a region of three bands; the blit fills exactly the region.
  Bitmap dest(BMF_1BPP, 8, 6);
  RECTL parts[2] = {{1, 1, 4, 4}, {3, 2, 7, 5}};
  qv::EngineClip clip;
  clip.setRegion(qv::Region::fromRects(parts, 2));
  ASSERT_EQ(clip.clipObj()->iDComplexity, DC_COMPLEX);
  BRUSHOBJ solid = {1, nullptr, 0};
  RECTL rc{0, 0, 8, 6};
  POINTL zero{0, 0};
  ASSERT_TRUE(EngBitBlt(dest.so(), nullptr, nullptr, clip.clipObj(), nullptr, &rc, nullptr, nullptr, &solid, &zero, 0xF0F0));
  enginetest::expectPicture(dest, {"........", ".###....", ".######.", ".######.", "...####.", "........"}, "clip_complex");
  // The same clip on a blit that reads the destination (invert) touches nothing outside it.
  ASSERT_TRUE(EngBitBlt(dest.so(), nullptr, nullptr, clip.clipObj(), nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0x5555));
  enginetest::expectPicture(dest, std::vector<std::string>(6, "........"), "clip_complex_invert");
}

TEST(Blit, ReadsOnlyInsideTheSource) {
  // The source is 2x2; a 4x4 copy from (1, 1) reaches one source pixel and leaves the rest of D.
  Bitmap dest(BMF_8BPP, 4, 4), source(BMF_8BPP, 2, 2);
  dest.fill(7);
  source.fill(9);
  RECTL rc{0, 0, 4, 4};
  POINTL from{1, 1};
  ASSERT_TRUE(EngCopyBits(dest.so(), source.so(), nullptr, nullptr, &rc, &from));
  enginetest::expectPicture(dest, {"#...", "....", "....", "...."}, "source_reach", 9);
}

TEST(Blit, OverlappingCopiesWithinOneSurfaceComeOutWhole) {
  // Moving a picture by one pixel right and down inside the same bits, at a packed depth and a
  // byte depth, gives the picture moved, not smeared.
  for (ULONG format : {BMF_1BPP, BMF_8BPP}) {
    Bitmap bitmap(format, 6, 4);
    bitmap.draw({"##.#..", "#.....", ".#....", "......"});
    RECTL rc{1, 1, 6, 4};
    POINTL from{0, 0};
    ASSERT_TRUE(EngCopyBits(bitmap.so(), bitmap.so(), nullptr, nullptr, &rc, &from));
    enginetest::expectPicture(bitmap, {"##.#..", "###.#.", ".#....", "..#..."}, "overlap_" + std::to_string(format));
  }
}

TEST(Blit, CopiesOfPackedPixelsKeepEveryPixelAtAnyBitPosition) {
  // Same and different positions within a byte, short and long spans, at 1 and 4 bpp.
  const struct {
    ULONG format;
    LONG dstLeft, srcLeft, width;
  } cases[] = {
      {BMF_1BPP, 3, 11, 30}, {BMF_1BPP, 3, 5, 30}, {BMF_1BPP, 8, 0, 16}, {BMF_1BPP, 9, 1, 3},
      {BMF_4BPP, 1, 5, 20},  {BMF_4BPP, 2, 3, 9},  {BMF_4BPP, 0, 0, 1},
  };
  for (const auto& c : cases) {
    Bitmap source(c.format, 48, 2), dest(c.format, 48, 2);
    ULONG ones = pixelMask(c.format);
    for (LONG x = 0; x < 48; ++x) {
      source.set(x, 0, (x * 7 + 3) % 5 == 0 ? ones : 0);
      source.set(x, 1, ULONG(x) & ones);
    }
    dest.fill(ones == 1 ? 1 : 0x9);
    RECTL rc{c.dstLeft, 0, c.dstLeft + c.width, 2};
    POINTL from{c.srcLeft, 0};
    ASSERT_TRUE(EngCopyBits(dest.so(), source.so(), nullptr, nullptr, &rc, &from));
    for (LONG y = 0; y < 2; ++y)
      for (LONG x = 0; x < 48; ++x) {
        bool inside = x >= c.dstLeft && x < c.dstLeft + c.width;
        ULONG expected = inside ? source.at(x - c.dstLeft + c.srcLeft, y) : (ones == 1 ? 1 : 0x9);
        ASSERT_EQ(dest.at(x, y), expected) << "format " << c.format << " from " << c.srcLeft << " to " << c.dstLeft
                                           << " at " << x << "," << y;
      }
  }
}

TEST(Blit, SourceColoursGoThroughTheTranslation) {
  // A 1-bpp source onto 8 bpp with GDI's rule: 0 is the text colour, 1 the background.
  Bitmap dest(BMF_8BPP, 4, 1), source(BMF_1BPP, 4, 1);
  source.draw({"#..#"});
  ULONG gray[256];
  for (ULONG i = 0; i < 256; ++i) gray[i] = i * 0x010101;
  HPALETTE grayPalette = EngCreatePalette(PAL_INDEXED, 256, gray, 0, 0, 0);
  qv::engine::XlateRules rules;
  rules.fromMono = true;
  rules.textColor = 0x202020;
  rules.backColor = 0xF0F0F0;
  XLATEOBJ* xlo = qv::engine::createXlate(BMF_1BPP, nullptr, BMF_8BPP, grayPalette, &rules);
  RECTL rc{0, 0, 4, 1};
  POINTL zero{0, 0};
  ASSERT_TRUE(EngCopyBits(dest.so(), source.so(), nullptr, xlo, &rc, &zero));
  EXPECT_EQ(dest.at(0, 0), 0xF0u);
  EXPECT_EQ(dest.at(1, 0), 0x20u);
  EXPECT_EQ(dest.at(3, 0), 0xF0u);
  qv::engine::deleteXlate(xlo);
  EngDeletePalette(grayPalette);
}

}  // namespace
