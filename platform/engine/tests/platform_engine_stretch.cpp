// Stretching blits: exact nearest-pixel doubling, mirroring, the AND/OR shrinking modes that keep
// thin lines, HALFTONE averaging, colour adjustment and its 8x8 cell phased by the halftone
// origin, masks, ROPs and the cases that are refused.
#include <gtest/gtest.h>

#include "engine/brush.h"
#include "engine/xlate.h"
#include "engine_core_support.h"

using enginetest::Bitmap;

namespace {

// Passes no clip, translation or mask. The rectangles are taken by value, so callers can write
// them as literals while EngStretchBlt still gets addresses.
BOOL stretch(Bitmap& dest, Bitmap& source, RECTL to, RECTL from, ULONG mode, COLORADJUSTMENT* pca = nullptr,
             POINTL* htOrigin = nullptr) {
  return EngStretchBlt(dest.so(), source.so(), nullptr, nullptr, nullptr, pca, htOrigin, &to, &from, nullptr, mode);
}

// At a scale of two each source pixel must become a 2x2 block, so the first source row "#.#."
// appears twice as "##..##..".
TEST(Nearest, ColorOnColorDoublesACheckerExactly) {
  Bitmap source(BMF_1BPP, 4, 4), dest(BMF_1BPP, 8, 8);
  source.draw({"#.#.", ".#.#", "#.#.", ".#.#"});
  ASSERT_TRUE(stretch(dest, source, {0, 0, 8, 8}, {0, 0, 4, 4}, COLORONCOLOR));
  enginetest::expectPicture(dest,
                            {"##..##..", "##..##..", "..##..##", "..##..##", "##..##..", "##..##..", "..##..##",
                             "..##..##"},
                            "checker_doubled");
}

TEST(Nearest, ReversedRectanglesMirror) {
  // A rectangle with left past right, or top past bottom, covers the same pixels but asks for a
  // mirror on that axis. Only a difference in direction between the two rectangles mirrors.
  const struct {
    RECTL to;
    RECTL from;
    std::vector<std::string> expected;
  } cases[] = {
      {{0, 0, 4, 2}, {0, 0, 4, 2}, {"##..", "#..."}},
      {{4, 0, 0, 2}, {0, 0, 4, 2}, {"..##", "...#"}},  // right to left
      {{0, 2, 4, 0}, {0, 0, 4, 2}, {"#...", "##.."}},  // bottom to top
      {{4, 2, 0, 0}, {0, 0, 4, 2}, {"...#", "..##"}},  // both
      {{4, 0, 0, 2}, {4, 0, 0, 2}, {"##..", "#..."}},  // both sides reversed: no mirror
  };
  for (const auto& c : cases) {
    Bitmap source(BMF_8BPP, 4, 2), dest(BMF_8BPP, 4, 2);
    // The picture is symmetric on neither axis, so every kind of mirror gives a different result.
    source.draw({"##..", "#..."});
    ASSERT_TRUE(stretch(dest, source, c.to, c.from, COLORONCOLOR));
    enginetest::expectPicture(dest, c.expected, "mirror");
  }
}

// An 8x8 white (1) source with one black (0) column at x = 3 and one white column on black,
// shrunk four times: AND keeps black, OR keeps white, nearest sampling misses both.
TEST(Shrinking, OnePixelLinesSurviveTheirMode) {
  // Each destination pixel stands for a 4x4 source block, and the line at x = 3 lies in the left
  // one. In the first case the AND of that block is 0, so the left column turns black;
  // COLORONCOLOR samples another column and loses the line.
  const struct {
    ULONG mode;
    bool blackLine;
    std::vector<std::string> expected;  // '#' = 1 (white)
  } cases[] = {
      {BLACKONWHITE, true, {".#", ".#"}},
      {COLORONCOLOR, true, {"##", "##"}},
      {WHITEONBLACK, false, {"#.", "#."}},
      {COLORONCOLOR, false, {"..", ".."}},
  };
  for (const auto& c : cases) {
    Bitmap source(BMF_1BPP, 8, 8), dest(BMF_1BPP, 2, 2);
    source.fill(c.blackLine ? 1 : 0);
    // Right and bottom are exclusive, so this is one column, x = 3, over the full height.
    RECTL line{3, 0, 4, 8};
    EngEraseSurface(source.so(), &line, c.blackLine ? 0 : 1);
    ASSERT_TRUE(stretch(dest, source, {0, 0, 2, 2}, {0, 0, 8, 8}, c.mode));
    enginetest::expectPicture(dest, c.expected, "shrink_" + std::to_string(c.mode));
  }
}

// Bits lit in each 8x8 cell of a 1-bpp HALFTONE result.
std::vector<int> litPerCell(const Bitmap& bitmap) {
  std::vector<int> counts;
  // Counts go cell by cell along a row, then down, and only whole cells are counted: 16x16 gives
  // four numbers, 8x8 gives one.
  for (LONG cy = 0; cy + 8 <= bitmap.height(); cy += 8)
    for (LONG cx = 0; cx + 8 <= bitmap.width(); cx += 8) {
      int lit = 0;
      for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 8; ++x) lit += bitmap.at(cx + x, cy + y) == 1;
      counts.push_back(lit);
    }
  return counts;
}

TEST(Halftone, GraysLightTheirShareOfEachCell) {
  // A cell has 64 pixels, so 0x80 of 256 lights 64 * 128 / 256 = 32 and 0x40 lights 16. White must
  // light all 64.
  const struct {
    ULONG color;
    int lit;
  } cases[] = {{0x000000, 0}, {0x808080, 32}, {0x404040, 16}, {0xFFFFFF, 64}};
  for (const auto& c : cases) {
    Bitmap source(BMF_24BPP, 16, 16), dest(BMF_1BPP, 16, 16);
    source.fill(c.color);
    ASSERT_TRUE(stretch(dest, source, {0, 0, 16, 16}, {0, 0, 16, 16}, HALFTONE));
    // The message is built only when the check fails, so the picture is saved only then.
    EXPECT_EQ(litPerCell(dest), std::vector<int>(4, c.lit)) << std::hex << c.color << " " << enginetest::savePng(dest.so(), "halftone_gray");
  }
}

TEST(Halftone, TheCellMovesWithTheHalftoneOrigin) {
  // Each result is the result at origin (0, 0) moved by the origin. (50% gray is a checker, so
  // an odd step shows the move on it; (3, 5) keeps the checker but not the 25% pattern.)
  const struct {
    ULONG color;
    POINTL origin;
    int lit;
    bool looksDifferent;
  } cases[] = {{0x808080, {3, 5}, 32, false}, {0x808080, {1, 0}, 32, true}, {0x404040, {3, 5}, 16, true}};
  for (const auto& c : cases) {
    Bitmap source(BMF_24BPP, 16, 16), atZero(BMF_1BPP, 16, 16), moved(BMF_1BPP, 16, 16);
    source.fill(c.color);
    // The origin is passed by non-const pointer, so the constant table entry is copied first.
    POINTL zero{0, 0}, origin = c.origin;
    ASSERT_TRUE(stretch(atZero, source, {0, 0, 16, 16}, {0, 0, 16, 16}, HALFTONE, nullptr, &zero));
    ASSERT_TRUE(stretch(moved, source, {0, 0, 16, 16}, {0, 0, 16, 16}, HALFTONE, nullptr, &origin));
    // Moving the pattern must not change how many pixels light in a cell, whatever the origin.
    EXPECT_EQ(litPerCell(moved), std::vector<int>(4, c.lit));
    EXPECT_EQ(moved.picture() != atZero.picture(), c.looksDifferent) << std::hex << c.color;
    for (LONG y = 0; y < 16; ++y)
      for (LONG x = 0; x < 16; ++x)
        ASSERT_EQ(moved.at(x, y), atZero.at((x + 16 - origin.x) % 16, (y + 16 - origin.y) % 16)) << x << "," << y;
  }
}

TEST(Halftone, ShrinkingAveragesTheSource) {
  // Alternate black and white columns halve to an even gray.
  Bitmap source(BMF_8BPP, 32, 16), dest(BMF_1BPP, 16, 16);
  // An 8-bpp index has no colour of its own to average, so the palette makes index i the gray with
  // all three channels at i.
  ULONG gray[256];
  for (ULONG i = 0; i < 256; ++i) gray[i] = i * 0x010101;
  HPALETTE palette = EngCreatePalette(PAL_INDEXED, 256, gray, 0, 0, 0);
  XLATEOBJ* xlo = qv::engine::createXlate(BMF_8BPP, palette, BMF_1BPP, nullptr);
  // Only even columns are painted, with index 0xFF, white. The odd ones are left as created and
  // have to be index 0 for the expected gray.
  for (LONG x = 0; x < 32; x += 2) {
    RECTL column{x, 0, x + 1, 16};
    EngEraseSurface(source.so(), &column, 0xFF);
  }
  RECTL to{0, 0, 16, 16}, from{0, 0, 32, 16};
  ASSERT_TRUE(EngStretchBlt(dest.so(), source.so(), nullptr, nullptr, xlo, nullptr, nullptr, &to, &from, nullptr, HALFTONE));
  // Each destination pixel averages one white and one black column, about half intensity, which
  // lights 32 of 64.
  EXPECT_EQ(litPerCell(dest), std::vector<int>(4, 32));
  // The translation was made from the palette, so it is deleted first.
  qv::engine::deleteXlate(xlo);
  EngDeletePalette(palette);
}

TEST(Halftone, ColorAdjustmentShiftsTheLevels) {
  // Negative swaps black and white, and brightness moves every level the same way. Contrast works
  // around the middle: +100 drives 0x40 to black and 0xC0 to white, while -100 leaves 0x80 where
  // it is.
  const struct {
    ULONG color;
    SHORT brightness, contrast;
    WORD flags;
    int lit;
  } cases[] = {
      {0x000000, 0, 0, CA_NEGATIVE, 64},   {0xFFFFFF, 0, 0, CA_NEGATIVE, 0},  {0x000000, 100, 0, 0, 64},
      {0x808080, -50, 0, 0, 0},            {0x404040, 0, 100, 0, 0},          {0xC0C0C0, 0, 100, 0, 64},
      {0x808080, 0, -100, 0, 32},
  };
  for (const auto& c : cases) {
    Bitmap source(BMF_24BPP, 8, 8), dest(BMF_1BPP, 8, 8);
    source.fill(c.color);
    COLORADJUSTMENT ca = {};
    ca.caSize = sizeof(ca);
    ca.caFlags = c.flags;
    ca.caBrightness = c.brightness;
    ca.caContrast = c.contrast;
    // A gamma of 10000 stands for 1.0, no correction. The zero left by the initializer would not
    // mean that.
    ca.caRedGamma = ca.caGreenGamma = ca.caBlueGamma = 10000;
    ASSERT_TRUE(stretch(dest, source, {0, 0, 8, 8}, {0, 0, 8, 8}, HALFTONE, &ca));
    EXPECT_EQ(litPerCell(dest), std::vector<int>(1, c.lit))
        << std::hex << c.color << std::dec << " brightness " << c.brightness << " contrast " << c.contrast;
  }
}

TEST(Halftone, OtherDepthsTakeTheNearestColour) {
  Bitmap source(BMF_24BPP, 4, 1), dest(BMF_16BPP, 2, 1);
  // Each destination pixel covers two equal source pixels, so averaging gives pure white and pure
  // black with nothing to round.
  source.draw({"##.."}, 0xFFFFFF, 0x000000);
  ASSERT_TRUE(stretch(dest, source, {0, 0, 2, 1}, {0, 0, 4, 1}, HALFTONE));
  EXPECT_EQ(dest.at(0, 0), 0x7FFFu);  // white in 5-5-5
  EXPECT_EQ(dest.at(1, 0), 0x0000u);
}

TEST(Masks, StretchedMasksKeepTheDestinationWhereTheyAre0) {
  Bitmap source(BMF_8BPP, 2, 2), dest(BMF_8BPP, 4, 4), mask(BMF_1BPP, 2, 2);
  // The values 9 and 1 tell written pixels from kept ones: the picture below shows 9 as '#', and a
  // pixel under a 0 in the mask still holds 1.
  source.fill(9);
  dest.fill(1);
  mask.draw({"#.", ".#"});
  RECTL to{0, 0, 4, 4}, from{0, 0, 2, 2};
  POINTL maskOrigin{0, 0};
  // The mask has the source's size and is stretched with it, so each mask bit decides a 2x2 block
  // of the destination.
  ASSERT_TRUE(EngStretchBlt(dest.so(), source.so(), mask.so(), nullptr, nullptr, nullptr, nullptr, &to, &from, &maskOrigin,
                            COLORONCOLOR));
  enginetest::expectPicture(dest, {"##..", "##..", "..##", "..##"}, "stretch_mask", 9);
}

TEST(Rops, StretchBltRopCombinesWithTheDestinationAndBrush) {
  Bitmap source(BMF_8BPP, 2, 1), dest(BMF_8BPP, 4, 1);
  source.set(0, 0, 0x0F);
  source.set(1, 0, 0xF0);
  dest.fill(0xFF);
  RECTL to{0, 0, 4, 1}, from{0, 0, 2, 1};
  // Both bytes of the code hold the same ROP, one for each mask value. With the destination at
  // 0xFF the left half becomes 0x0F ^ 0xFF = 0xF0 and the right half 0xF0 ^ 0xFF = 0x0F.
  ASSERT_TRUE(EngStretchBltROP(dest.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr,
                               COLORONCOLOR, nullptr, 0x6666));  // S xor D
  EXPECT_EQ(dest.at(0, 0), 0xF0u);
  EXPECT_EQ(dest.at(3, 0), 0x0Fu);
  BRUSHOBJ solid = {0x3C, nullptr, 0};
  // The destination needs no refill, since this ROP does not read it: 0x3C & 0x0F = 0x0C on the
  // left and 0x3C & 0xF0 = 0x30 on the right.
  ASSERT_TRUE(EngStretchBltROP(dest.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr,
                               COLORONCOLOR, &solid, 0xC0C0));  // P and S
  EXPECT_EQ(dest.at(0, 0), 0x0Cu);
  EXPECT_EQ(dest.at(3, 0), 0x30u);
}

TEST(Refusals, UnsupportedCasesAnswerFalse) {
  Bitmap source(BMF_8BPP, 4, 4), dest(BMF_8BPP, 4, 4);
  RECTL to{0, 0, 4, 4}, from{0, 0, 4, 4}, empty{0, 0, 0, 4};
  // The stretch modes run from 1 to 4, so these are the values just outside on each side.
  for (ULONG mode : {0u, 5u}) {
    SetLastError(0);
    EXPECT_FALSE(EngStretchBlt(dest.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr, mode));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  }
  // A source rectangle without width has nothing to sample, so the call is refused instead of
  // drawing nothing and reporting success.
  EXPECT_FALSE(EngStretchBlt(dest.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &to, &empty, nullptr,
                             COLORONCOLOR));
  // 0xF0F0 copies the brush, and no brush is given.
  EXPECT_FALSE(EngStretchBltROP(dest.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr,
                                COLORONCOLOR, nullptr, 0xF0F0));
  // A device surface has no bits the engine can write, so the stretch must answer that it is not
  // supported.
  HSURF device = EngCreateDeviceSurface(nullptr, SIZEL{4, 4}, BMF_8BPP);
  SURFOBJ* deviceSurface = EngLockSurface(device);
  SetLastError(0);
  EXPECT_FALSE(EngStretchBlt(deviceSurface, source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr,
                             COLORONCOLOR));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
  // The lock is released before the surface it refers to is deleted.
  EngUnlockSurface(deviceSurface);
  EngDeleteSurface(device);
}

TEST(Clipping, StretchesReadInsideTheSourceAndWriteInsideTheDestination) {
  // A source rectangle past the bits repeats its edge pixels; a destination past the bits is cut.
  Bitmap source(BMF_8BPP, 2, 2), dest(BMF_8BPP, 4, 4);
  source.draw({"#.", ".."}, 5, 0);
  // Both rectangles are 6x6, so the scale is one to one and destination x reads source x - 2, held
  // within 0 to 1. Columns 0 to 2 read source column 0 and column 3 reads column 1; rows work the
  // same way, which gives a 3x3 block of 5.
  RECTL to{0, 0, 6, 6}, from{-2, -2, 4, 4};
  ASSERT_TRUE(EngStretchBlt(dest.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr,
                            COLORONCOLOR));
  enginetest::expectPicture(dest, {"###.", "###.", "###.", "...."}, "stretch_edges", 5);
}

}  // namespace
