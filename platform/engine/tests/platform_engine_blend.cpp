// Blends, transparent and parallelogram blits, gradients and text on bitmaps: exact pixels for
// tables of cases, clipping, and the refusals of bad arguments.
#include <gtest/gtest.h>
#include <winddi.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "engine/blend.h"
#include "engine/clip_object.h"
#include "engine/glyph_provider.h"
#include "engine/region.h"
#include "engine_core_support.h"

namespace {

using enginetest::Bitmap;
using enginetest::savePng;

// The pixels of a small bitmap as hex digits, one string a row.
std::vector<std::string> digits(const Bitmap& b) {
  std::vector<std::string> rows;
  for (LONG y = 0; y < b.height(); ++y) {
    std::string row;
    // Just the low four bits are shown, so 0x1F and 0x0F both read as F. Tests using this keep
    // their pixel values below 16.
    for (LONG x = 0; x < b.width(); ++x) row += "0123456789ABCDEF"[b.at(x, y) & 0xF];
    rows.push_back(row);
  }
  return rows;
}

void expectDigits(const Bitmap& b, const std::vector<std::string>& expected, const std::string& name) {
  std::vector<std::string> actual = digits(b);
  if (actual == expected) return;
  std::string shown;
  // The loop runs to the longer of the two pictures, so a missing or surplus row shows up beside a
  // blank.
  for (size_t i = 0; i < actual.size() || i < expected.size(); ++i)
    shown += (i < actual.size() ? actual[i] : "") + "   " + (i < expected.size() ? expected[i] : "") + "\n";
  ADD_FAILURE() << name << ": actual (left) and expected (right) differ; saved " << savePng(b.so(), name) << "\n"
                << shown;
}

// Sets an 8-bpp (or 4-bpp) bitmap from hex digits.
void setDigits(Bitmap& b, const std::vector<std::string>& rows) {
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) {
      char c = rows[y][x];
      // Digits must be 0-9 or upper-case A-F: 'A' gives 10. Pixels the rows don't mention keep
      // their value.
      b.set(LONG(x), LONG(y), ULONG(c <= '9' ? c - '0' : c - 'A' + 10));
    }
}

// A clip to one rectangle or a region of rectangles.
struct Clip {
  // The vector is needed just during construction, because the region is built from it here.
  explicit Clip(std::vector<RECTL> rects) { clip.setRegion(qv::Region::fromRects(rects.data(), rects.size())); }
  // The CLIPOBJ belongs to the member, so the Clip must outlive the engine call that uses it.
  CLIPOBJ* get() { return clip.clipObj(); }
  qv::EngineClip clip;
};

// ---- EngAlphaBlend ----

TEST(AlphaBlend, BlendsExactPixels) {
  struct Case {
    const char* name;
    BYTE constant;
    BYTE format;                   // AlphaFormat
    ULONG source, dest, expected;  // 32-bpp values 0xAARRGGBB
  };
  // In the first case red is 255 * 128 / 255 = 0x80 and blue is 255 * 127 / 255 = 0x7F.
  // Premultiplied source 0x80400000 over white adds its red unscaled: 0x40 + 0x7F = 0xBF. The
  // constant 128 also scales a premultiplied source: red 200 becomes 100 (0x64), alpha 255 becomes
  // 128, and green 100 of the destination falls to 50 (0x32). Where both alphas are 0x80, the
  // result is 128 + 128 * 127 / 255, rounded to 0xC0.
  const Case cases[] = {
      {"half constant alpha", 128, 0, 0x00FF0000, 0x000000FF, 0x0080007F},
      {"opaque constant alpha copies", 255, 0, 0x00123456, 0x00FFFFFF, 0x00123456},
      {"zero constant alpha keeps the destination", 0, 0, 0x00123456, 0x00ABCDEF, 0x00ABCDEF},
      {"premultiplied half alpha over white", 255, AC_SRC_ALPHA, 0x80400000, 0x00FFFFFF, 0x80BF7F7F},
      {"premultiplied opaque scaled by constant alpha", 128, AC_SRC_ALPHA, 0xFFC80000, 0x00006400, 0x80643200},
      {"premultiplied transparent keeps the destination", 255, AC_SRC_ALPHA, 0x00000000, 0x00ABCDEF, 0x00ABCDEF},
      {"premultiplied alpha adds to the destination's", 255, AC_SRC_ALPHA, 0x80400000, 0x80FFFFFF, 0xC0BF7F7F},
      {"constant alpha keeps the destination's alpha", 128, 0, 0x00FF0000, 0x400000FF, 0x4080007F},
  };
  for (const Case& c : cases) {
    // Fresh one-pixel bitmaps for each case keep one result from feeding the next.
    Bitmap src(BMF_32BPP, 1, 1), dst(BMF_32BPP, 1, 1);
    src.set(0, 0, c.source);
    dst.set(0, 0, c.dest);
    RECTL rc{0, 0, 1, 1};
    // The inner braces are the BLENDFUNCTION: operation, flags, constant alpha and alpha format.
    BLENDOBJ blend{{AC_SRC_OVER, 0, c.constant, c.format}};
    ASSERT_TRUE(EngAlphaBlend(dst.so(), src.so(), nullptr, nullptr, &rc, &rc, &blend)) << c.name;
    EXPECT_EQ(dst.at(0, 0), c.expected) << c.name;
  }
}

TEST(AlphaBlend, StretchesAndClips) {
  Bitmap src(BMF_8BPP, 2, 2), dst(BMF_8BPP, 4, 4);
  setDigits(src, {"12", "34"});
  RECTL srcRect{0, 0, 2, 2}, dstRect{0, 0, 4, 4};
  BLENDOBJ blend{{AC_SRC_OVER, 0, 255, 0}};
  ASSERT_TRUE(EngAlphaBlend(dst.so(), src.so(), nullptr, nullptr, &dstRect, &srcRect, &blend));
  // At twice the size each source pixel fills a 2x2 block; the constant alpha of 255 makes the
  // blend a plain copy.
  expectDigits(dst, {"1122", "1122", "3344", "3344"}, "alpha_stretch");

  dst.fill(0);
  Clip clip({RECTL{1, 1, 3, 3}});
  ASSERT_TRUE(EngAlphaBlend(dst.so(), src.so(), clip.get(), nullptr, &dstRect, &srcRect, &blend));
  // The clip limits what is written without moving the mapping: pixel (1,1) still takes source
  // (0,0), value 1, and (2,2) takes source (1,1), value 4.
  expectDigits(dst, {"0000", "0120", "0340", "0000"}, "alpha_clip");

  // Source pixels past the source's bits are not read: their destination pixels stay.
  dst.fill(0);
  RECTL past{1, 0, 3, 2}, two{0, 0, 2, 2};
  ASSERT_TRUE(EngAlphaBlend(dst.so(), src.so(), nullptr, nullptr, &two, &past, &blend));
  // Destination column 0 reads source column 1, giving 2 and 4. Column 1 would read source column
  // 2, which a bitmap two pixels wide doesn't have, so it keeps the 0 from the fill.
  expectDigits(dst, {"2000", "4000", "0000", "0000"}, "alpha_past_source");
}

TEST(AlphaBlend, RefusesBadArguments) {
  Bitmap src(BMF_32BPP, 2, 2), dst(BMF_32BPP, 2, 2);
  RECTL rc{0, 0, 2, 2}, mirrored{2, 0, 0, 2};
  // AC_SRC_OVER is 0, so an operation of 1 is the one field that makes badOp differ from blend.
  BLENDOBJ blend{{AC_SRC_OVER, 0, 255, 0}}, badOp{{1, 0, 255, 0}};
  EXPECT_FALSE(EngAlphaBlend(dst.so(), src.so(), nullptr, nullptr, &rc, &rc, &badOp));
  EXPECT_FALSE(EngAlphaBlend(dst.so(), src.so(), nullptr, nullptr, &mirrored, &rc, &blend));
  EXPECT_FALSE(EngAlphaBlend(dst.so(), src.so(), nullptr, nullptr, &rc, &rc, nullptr));
  // The error code checked is the one left by the last call, the one with a null blend object.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// ---- EngTransparentBlt ----

TEST(TransparentBlt, SkipsTheTransparentColour) {
  struct Case {
    const char* name;
    RECTL dst;
    std::vector<std::string> expected;
  };
  // A dot marks a destination pixel that must keep its E. The source is 1 5 over 5 4, and 5 is the
  // transparent colour, so just the 1 and the 4 are drawn. Shrunk to one pixel, the expected
  // sample is source (1,1), the 4, not a mix of the four.
  const Case cases[] = {
      {"same size", {0, 0, 2, 2}, {"1E..", "E4..", "....", "...."}},
      {"stretched twice", {0, 0, 4, 4}, {"11EE", "11EE", "EE44", "EE44"}},
      {"shrunk to one pixel", {1, 1, 2, 2}, {"....", ".4..", "....", "...."}},
  };
  for (const Case& c : cases) {
    Bitmap src(BMF_8BPP, 2, 2), dst(BMF_8BPP, 4, 4);
    setDigits(src, {"15", "54"});
    setDigits(dst, {"EEEE", "EEEE", "EEEE", "EEEE"});
    RECTL srcRect{0, 0, 2, 2}, dstRect = c.dst;
    ASSERT_TRUE(EngTransparentBlt(dst.so(), src.so(), nullptr, nullptr, &dstRect, &srcRect, 5, 0)) << c.name;
    // The table is const, so the dots are replaced in a copy.
    std::vector<std::string> expected = c.expected;
    for (std::string& row : expected)
      for (char& ch : row)
        if (ch == '.') ch = 'E';
    expectDigits(dst, expected, std::string("transparent_") + c.name);
  }
}

TEST(TransparentBlt, TranslatesThroughTheTable) {
  Bitmap src(BMF_4BPP, 3, 1), dst(BMF_8BPP, 3, 1);
  setDigits(src, {"012"});
  // The entries not listed are zero. Indices 0, 1 and 2 translate to 7, 8 and 9.
  ULONG table[16] = {7, 8, 9};
  XLATEOBJ xlate{0, XO_TABLE, PAL_INDEXED, PAL_INDEXED, 16, table};
  RECTL rc{0, 0, 3, 1};
  ASSERT_TRUE(EngTransparentBlt(dst.so(), src.so(), nullptr, &xlate, &rc, &rc, 1, 0));
  // The transparent colour 1 is compared with the source index before translation. The middle
  // pixel is therefore skipped and stays 0, instead of being drawn as 8.
  expectDigits(dst, {"709"}, "transparent_xlate");
}

// ---- EngPlgBlt ----

TEST(PlgBlt, MapsTheParallelogram) {
  struct Case {
    const char* name;
    POINTFIX points[3];  // upper left, upper right, lower left (28.4)
    std::vector<std::string> expected;
  };
  // Sixteen units make one pixel, and the expected pictures sample at whole pixel positions.
  // Scaled up to three pixels, positions 0, 1 and 2 fall on source 0, 0.67 and 1.33, hence 1 1 2.
  // The edge where the source starts is included and the opposite one is not. In the quarter turn
  // the source's rows start at x = 2 and run left, so columns 2 and 1 are drawn and column 0 stays
  // empty. Mirrored from x = 1 to -1, columns 1 and 0 are drawn.
  const Case cases[] = {
      {"identity", {{0, 0}, {32, 0}, {0, 32}}, {"120", "340", "000"}},
      {"scaled up", {{0, 0}, {48, 0}, {0, 48}}, {"112", "112", "334"}},
      {"rotated a quarter turn", {{32, 0}, {32, 32}, {0, 0}}, {"031", "042", "000"}},
      {"mirrored", {{16, 0}, {-16, 0}, {16, 32}}, {"210", "430", "000"}},
      {"moved by half a pixel", {{8, 8}, {40, 8}, {8, 40}}, {"000", "012", "034"}},
      {"partly off the surface", {{-16, -16}, {16, -16}, {-16, 16}}, {"400", "000", "000"}},
  };
  for (const Case& c : cases) {
    Bitmap src(BMF_8BPP, 2, 2), dst(BMF_8BPP, 3, 3);
    setDigits(src, {"12", "34"});
    // The call takes a non-const array, while the table of cases is const.
    POINTFIX points[3] = {c.points[0], c.points[1], c.points[2]};
    RECTL srcRect{0, 0, 2, 2};
    ASSERT_TRUE(EngPlgBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, points, &srcRect, nullptr,
                          COLORONCOLOR))
        << c.name;
    expectDigits(dst, c.expected, std::string("plgblt_") + c.name);
  }
}

TEST(PlgBlt, DrawsOnlyWhereTheMaskIsSet) {
  Bitmap src(BMF_8BPP, 2, 2), dst(BMF_8BPP, 2, 2), mask(BMF_1BPP, 3, 2);
  setDigits(src, {"12", "34"});
  mask.draw({".#.", "..#"});
  POINTFIX points[3] = {{0, 0}, {32, 0}, {0, 32}};
  RECTL srcRect{0, 0, 2, 2};
  POINTL maskOrg{1, 0};
  ASSERT_TRUE(EngPlgBlt(dst.so(), src.so(), mask.so(), nullptr, nullptr, nullptr, nullptr, points, &srcRect, &maskOrg,
                        COLORONCOLOR));
  // The origin (1,0) skips the mask's first column, leaving "#." over ".#". Just source pixels 1
  // and 4 pass; the other two destination pixels keep 0.
  expectDigits(dst, {"10", "04"}, "plgblt_mask");
}

// ---- EngGradientFill ----

std::vector<ULONG> row32(const Bitmap& b, LONG y) {
  std::vector<ULONG> values;
  // The top byte is dropped, so the comparison covers the three colour channels alone.
  for (LONG x = 0; x < b.width(); ++x) values.push_back(b.at(x, y) & 0xFFFFFF);
  return values;
}

TEST(GradientFill, ShadesRectanglesInSixteenBitChannels) {
  // Channels have 16 bits and the high byte reaches the pixel, so 0xFF00 is full intensity.
  TRIVERTEX v[2] = {{0, 0, 0x0000, 0x0000, 0xFF00, 0}, {4, 4, 0xFF00, 0x0000, 0x0000, 0}};
  GRADIENT_RECT mesh{0, 1};
  for (ULONG mode : {ULONG(GRADIENT_FILL_RECT_H), ULONG(GRADIENT_FILL_RECT_V)}) {
    Bitmap dst(BMF_32BPP, 4, 4);
    ASSERT_TRUE(EngGradientFill(dst.so(), nullptr, nullptr, v, 2, &mesh, 1, nullptr, nullptr, mode));
    // Red rises by 0xFF00 / 4 = 0x3FC0 a pixel: 0, 0x3FC0, 0x7F80, 0xBF40, whose high bytes are
    // 00, 3F, 7F, BF. Blue falls by the same steps. The end colour isn't reached, because the
    // second vertex lies just past the last pixel.
    const std::vector<ULONG> expected = {0x0000FF, 0x3F00BF, 0x7F007F, 0xBF003F};
    for (LONG i = 0; i < 4; ++i) {
      // A horizontal gradient must repeat in every row and a vertical one in every column, so the
      // same expected list is compared along the direction of change.
      std::vector<ULONG> line = mode == GRADIENT_FILL_RECT_H ? row32(dst, i) : std::vector<ULONG>{};
      if (mode == GRADIENT_FILL_RECT_V)
        for (LONG x = 0; x < 4; ++x) line.push_back(dst.at(i, x) & 0xFFFFFF);
      EXPECT_EQ(line, expected) << (mode == GRADIENT_FILL_RECT_H ? "row " : "column ") << i;
    }
  }
}

TEST(GradientFill, ShadesTrianglesWithTheEdgeRule) {
  // All vertices share one colour, 0x1000 in red, so each covered pixel is 0x100000 and the
  // picture shows coverage alone.
  TRIVERTEX v[3] = {{0, 0, 0x1000, 0, 0, 0}, {4, 0, 0x1000, 0, 0, 0}, {0, 4, 0x1000, 0, 0, 0}};
  GRADIENT_TRIANGLE mesh{0, 1, 2};
  // The bitmap is one pixel larger than the triangle's extent, so a fill that went over the edge
  // would be visible.
  Bitmap dst(BMF_32BPP, 5, 5);
  ASSERT_TRUE(EngGradientFill(dst.so(), nullptr, nullptr, v, 3, &mesh, 1, nullptr, nullptr, GRADIENT_FILL_TRIANGLE));
  // Inside: x >= 0, y >= 0, x + y < 4 (the long edge is neither left nor top).
  EXPECT_EQ(dst.picture(0x100000), (std::vector<std::string>{"####.", "###..", "##...", "#....", "....."}));
}

TEST(GradientFill, WeighsTriangleColoursByPosition) {
  TRIVERTEX v[3] = {{0, 0, 0xFF00, 0, 0, 0}, {4, 0, 0, 0xFF00, 0, 0}, {0, 4, 0, 0, 0xFF00, 0}};
  GRADIENT_TRIANGLE mesh{0, 1, 2};
  Bitmap dst(BMF_32BPP, 4, 4);
  ASSERT_TRUE(EngGradientFill(dst.so(), nullptr, nullptr, v, 3, &mesh, 1, nullptr, nullptr, GRADIENT_FILL_TRIANGLE));
  EXPECT_EQ(dst.at(0, 0) & 0xFFFFFF, 0xFF0000u) << "the first vertex has its own colour";
  // Halfway along an edge both vertices weigh one half: 0xFF00 / 2 = 0x7F80, whose high byte is
  // 7F. Position (0,0) giving the pure first colour shows that weights are taken at the pixel's
  // corner, not at its centre.
  EXPECT_EQ(dst.at(2, 0) & 0xFFFFFF, 0x7F7F00u) << "half way to the second";
  EXPECT_EQ(dst.at(0, 2) & 0xFFFFFF, 0x7F007Fu) << "half way to the third";
  // The sum x + y is 6 here, beyond the long edge at 4.
  EXPECT_EQ(dst.at(3, 3) & 0xFFFFFF, 0u) << "outside stays";
}

TEST(GradientFill, HonoursExtentsAndClip) {
  TRIVERTEX v[2] = {{0, 0, 0xFF00, 0xFF00, 0xFF00, 0}, {4, 4, 0xFF00, 0xFF00, 0xFF00, 0}};
  GRADIENT_RECT mesh{0, 1};
  Bitmap dst(BMF_8BPP, 4, 4);
  RECTL extents{0, 0, 3, 4};
  Clip clip({RECTL{1, 1, 4, 3}});
  ASSERT_TRUE(EngGradientFill(dst.so(), clip.get(), nullptr, v, 2, &mesh, 1, &extents, nullptr, GRADIENT_FILL_RECT_H));
  // The extents stop at x = 3 and the clip covers x 1 to 3 and y 1 to 2, so their overlap is
  // columns 1 and 2 of rows 1 and 2. Both vertices are white, so the gradient itself adds no
  // variation.
  EXPECT_EQ(dst.picture(0xFF), (std::vector<std::string>{"....", ".##.", ".##.", "...."}));
}

TEST(GradientFill, DithersOneBitSurfacesFromTheOrigin) {
  // 50% gray over an 8x8 cell lights half of it; moving the dither origin moves the pattern.
  TRIVERTEX v[2] = {{0, 0, 0x8000, 0x8000, 0x8000, 0}, {16, 8, 0x8000, 0x8000, 0x8000, 0}};
  GRADIENT_RECT mesh{0, 1};
  Bitmap plain(BMF_1BPP, 16, 8), shifted(BMF_1BPP, 16, 8);
  POINTL zero{0, 0}, moved{3, 5};
  ASSERT_TRUE(EngGradientFill(plain.so(), nullptr, nullptr, v, 2, &mesh, 1, nullptr, &zero, GRADIENT_FILL_RECT_H));
  ASSERT_TRUE(EngGradientFill(shifted.so(), nullptr, nullptr, v, 2, &mesh, 1, nullptr, &moved, GRADIENT_FILL_RECT_H));
  int lit = 0;
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 8; ++x) {
      lit += plain.at(x, y) == 1;
      // Moving the origin by (3,5) must move the pattern by the same amount. The bitmap is 16
      // wide, so x + 3 stays inside it; y wraps at 8, which relies on the pattern repeating every
      // 8 rows.
      EXPECT_EQ(shifted.at(x + 3, (y + 5) % 8), plain.at(x, y)) << x << "," << y;
    }
  // The 8x8 cell has 64 pixels, and half of them is 32.
  EXPECT_EQ(lit, 32);

  TRIVERTEX black[2] = {{0, 0, 0, 0, 0, 0}, {16, 8, 0, 0, 0, 0}},
            white[2] = {{0, 0, 0xFF00, 0xFF00, 0xFF00, 0}, {16, 8, 0xFF00, 0xFF00, 0xFF00, 0}};
  // At the two extremes dithering must leave no stray pixels: black gives whole rows of 0, white
  // whole rows of 1. Each fill covers the entire bitmap, so reusing it is harmless.
  ASSERT_TRUE(EngGradientFill(plain.so(), nullptr, nullptr, black, 2, &mesh, 1, nullptr, &zero, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(plain.picture(0)[0], "################");
  ASSERT_TRUE(EngGradientFill(plain.so(), nullptr, nullptr, white, 2, &mesh, 1, nullptr, &zero, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(plain.picture(1)[7], "################");
}

TEST(GradientFill, RefusesMeshesOutsideTheVertices) {
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {4, 4, 0, 0, 0, 0}};
  // With two vertices the valid indices are 0 and 1, so the 2 here and the 5 below point past the
  // array.
  GRADIENT_RECT bad{0, 2};
  GRADIENT_TRIANGLE badTriangle{0, 1, 5};
  Bitmap dst(BMF_8BPP, 4, 4);
  EXPECT_FALSE(EngGradientFill(dst.so(), nullptr, nullptr, v, 2, &bad, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
  EXPECT_FALSE(
      EngGradientFill(dst.so(), nullptr, nullptr, v, 2, &badTriangle, 1, nullptr, nullptr, GRADIENT_FILL_TRIANGLE));
  EXPECT_FALSE(EngGradientFill(dst.so(), nullptr, nullptr, v, 2, &bad, 1, nullptr, nullptr, 7));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // The bitmap starts zeroed, so a top row still at 0 shows that the refused calls left it alone.
  EXPECT_EQ(dst.picture(0)[0], "####") << "nothing drawn";
}

// ---- EngTextOut ----

// A font of two glyphs: 1 is a 3x3 cross standing on the baseline, 2 a 2x2 block below it.
class FakeGlyphs : public qv::engine::GlyphProvider {
 public:
  FakeGlyphs() {
    // The origin is the offset from the glyph's position to its upper left pixel. At y = 4 an
    // origin of -3 puts the cross on rows 1 to 3, while the block's 0 puts it on rows 4 and 5.
    add(1, {0, -3}, {"#.#", ".#.", "#.#"});
    add(2, {0, 0}, {"##", "##"});
  }
  GLYPHDATA* glyph(FONTOBJ*, HGLYPH hg, ULONG mode) override {
    // Counted before the checks, so requests for missing glyphs count too.
    ++asked;
    // The count() test comes first because operator[] on a map would insert an empty glyph for an
    // unknown handle.
    if (mode != FO_GLYPHBITS || !glyphs_.count(hg)) return nullptr;
    Glyph& g = glyphs_[hg];
    // The pointer leads into the stored vector. Map entries don't move when others are added, so
    // the returned data stays valid as long as this provider keeps the glyph.
    g.data.gdf.pgb = reinterpret_cast<GLYPHBITS*>(g.bits.data());
    g.data.hg = hg;
    return &g.data;
  }
  int asked = 0;

 private:
  struct Glyph {
    std::vector<BYTE> bits;  // a GLYPHBITS header and its rows
    GLYPHDATA data{};
  };
  void add(HGLYPH hg, POINTL origin, const std::vector<std::string>& rows) {
    // Rows are padded to whole bytes, not to DWORDs: 3 pixels take 1 byte.
    LONG cx = LONG(rows[0].size()), cy = LONG(rows.size()), stride = (cx + 7) / 8;
    Glyph& g = glyphs_[hg];
    // Room for the header up to its bit array, the rows, and 4 spare bytes. Everything starts at
    // zero, so the loop below needs to set just the '#' bits.
    g.bits.assign(offsetof(GLYPHBITS, aj) + size_t(stride * cy) + 4, 0);
    auto* gb = reinterpret_cast<GLYPHBITS*>(g.bits.data());
    gb->ptlOrigin = origin;
    gb->sizlBitmap = SIZEL{cx, cy};
    // The leftmost pixel is the highest bit of its byte: x = 0 sets 0x80, x = 2 sets 0x20.
    for (LONG y = 0; y < cy; ++y)
      for (LONG x = 0; x < cx; ++x)
        if (rows[size_t(y)][size_t(x)] == '#') gb->aj[y * stride + x / 8] |= BYTE(0x80 >> (x % 8));
  }
  std::map<HGLYPH, Glyph> glyphs_;
};

class TextOut : public ::testing::Test {
 protected:
  // The provider is registered under the address of this test's font object. TearDown detaches it
  // while both members still exist, so no registration points at a destroyed object.
  void SetUp() override { qv::engine::attachGlyphProvider(&font_, &glyphs_); }
  void TearDown() override { qv::engine::attachGlyphProvider(&font_, nullptr); }

  FONTOBJ font_{};
  FakeGlyphs glyphs_;
  // Solid brushes: text is drawn in 7 and the opaque rectangle in 2, which makes the two easy to
  // tell apart in the digits.
  BRUSHOBJ fore_{7, nullptr, 0}, opaque_{2, nullptr, 0};
};

TEST_F(TextOut, DrawsOpaqueGlyphsAndExtrasClipped) {
  struct Case {
    const char* name;
    bool opaque;
    bool extra;
    std::vector<RECTL> clip;  // empty: none
    std::vector<std::string> expected;
  };
  // The opaque rectangle ends before column 7 and row 5, so the block's lower row lies on
  // untouched zeros. The underline fills columns 0 to 5 of row 5 in the text colour. The clipped
  // case is the opaque and underlined picture cut to columns 1 to 4 and rows 1 to 5.
  const Case cases[] = {
      {"glyphs only", false, false, {}, {"00000000", "70700000", "07000000", "70700000", "00007700", "00007700"}},
      {"opaque rectangle below",
       true,
       false,
       {},
       {"22222220", "72722220", "27222220", "72722220", "22227720", "00007700"}},
      {"extra underline", false, true, {}, {"00000000", "70700000", "07000000", "70700000", "00007700", "77777700"}},
      {"clipped",
       true,
       true,
       {RECTL{1, 1, 5, 6}},
       {"00000000", "02722000", "07222000", "02722000", "02227000", "07777000"}},
  };
  for (const Case& c : cases) {
    Bitmap dst(BMF_8BPP, 8, 6);
    GLYPHPOS pos[2] = {{1, nullptr, {0, 4}}, {2, nullptr, {4, 4}}};
    qv::engine::EngineString string(pos, 2);
    RECTL opaque{0, 0, 7, 5};
    // An empty rectangle ends the list of extras.
    RECTL extras[2] = {{0, 5, 6, 6}, {0, 0, 0, 0}};
    // Null stands for a call without a clip object, which is a different case from a clip covering
    // everything.
    std::unique_ptr<Clip> clip = c.clip.empty() ? nullptr : std::make_unique<Clip>(c.clip);
    POINTL org{0, 0};
    ASSERT_TRUE(EngTextOut(dst.so(), string.strObj(), &font_, clip ? clip->get() : nullptr, c.extra ? extras : nullptr,
                           c.opaque ? &opaque : nullptr, &fore_, &opaque_, &org, 0x0D0D))
        << c.name;
    expectDigits(dst, c.expected, std::string("textout_") + c.name);
  }
}

TEST_F(TextOut, MixesGlyphBitsWithTheDestination) {
  Bitmap dst(BMF_8BPP, 3, 3);
  setDigits(dst, {"333", "333", "333"});
  // With y = 3 and an origin of -3, the cross covers the bitmap exactly.
  GLYPHPOS pos[1] = {{1, nullptr, {0, 3}}};
  qv::engine::EngineString string(pos, 1);
  // R2_XORPEN: 3 ^ 7 = 4 under the glyph's bits.
  ASSERT_TRUE(
      EngTextOut(dst.so(), string.strObj(), &font_, nullptr, nullptr, nullptr, &fore_, nullptr, nullptr, 0x0707));
  expectDigits(dst, {"434", "343", "434"}, "textout_xor");
}

// A test-set batch size hands the positions out in pieces, with no array to read at once.
TEST_F(TextOut, StringsComeInForcedBatches) {
  GLYPHPOS pos[5] = {{1, nullptr, {0, 0}}, {2, nullptr, {1, 0}}, {3, nullptr, {2, 0}},
                     {4, nullptr, {3, 0}}, {5, nullptr, {4, 0}}};
  QvEngineSetStringBatch(2);
  qv::engine::EngineString string(pos, 5);
  // The batch size is reset right after construction. The string still comes in pieces below, so
  // it took the size when it was built, and later tests aren't affected.
  QvEngineSetStringBatch(0);
  EXPECT_EQ(string.strObj()->pgp, nullptr);
  std::vector<ULONG> sizes, handles;
  STROBJ_vEnumStart(string.strObj());
  BOOL more = TRUE;
  while (more) {
    ULONG count = 0;
    GLYPHPOS* batch = nullptr;
    // The return value says whether more batches follow, so the last batch arrives together with
    // FALSE. Its glyphs must be taken before the loop condition is tested.
    more = STROBJ_bEnum(string.strObj(), &count, &batch);
    sizes.push_back(count);
    for (ULONG i = 0; i < count; ++i) handles.push_back(batch[i].hg);
  }
  // Five glyphs in batches of two come as 2, 2 and 1, in their original order.
  EXPECT_EQ(sizes, (std::vector<ULONG>{2, 2, 1}));
  EXPECT_EQ(handles, (std::vector<ULONG>{1, 2, 3, 4, 5}));
  // The enumeration above has already reached its end, so getting five glyphs here shows that this
  // reading starts from the beginning again.
  EXPECT_EQ(qv::engine::stringGlyphs(string.strObj()).size(), 5u) << "the engine's own reading takes every batch";
}

TEST_F(TextOut, EnumeratesTheStringAndAsksForEachGlyph) {
  // Glyph 9 is one the fake font doesn't have, placed between two that it has.
  GLYPHPOS pos[3] = {{1, nullptr, {0, 3}}, {9, nullptr, {3, 3}}, {2, nullptr, {5, 3}}};
  qv::engine::EngineString string(pos, 3, nullptr, 1250);
  ULONG count = 0;
  GLYPHPOS* batch = nullptr;
  STROBJ_vEnumStart(string.strObj());
  // FALSE is not a failure here: it means that nothing follows, while count and batch are filled.
  EXPECT_FALSE(STROBJ_bEnum(string.strObj(), &count, &batch)) << "one batch holds every glyph";
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(batch[1].hg, 9u);
  EXPECT_EQ(STROBJ_dwGetCodePage(string.strObj()), 1250u);

  HGLYPH hg = 2;
  PVOID data = nullptr;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(&font_, FO_GLYPHBITS, 1, &hg, &data), 1u);
  // The data has the layout FakeGlyphs built, so a width of 2 identifies the block.
  EXPECT_EQ(static_cast<GLYPHDATA*>(data)->gdf.pgb->sizlBitmap.cx, 2);
  hg = 9;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(&font_, FO_GLYPHBITS, 1, &hg, &data), 0u) << "the font has no glyph 9";
  FONTOBJ other{};
  EXPECT_EQ(FONTOBJ_cGetGlyphs(&other, FO_GLYPHBITS, 1, &hg, &data), 0u) << "a font without a provider";

  // A missing glyph is skipped; the others draw.
  Bitmap dst(BMF_8BPP, 7, 5);
  // The direct requests above raised the counter, so it is cleared to count just those of the
  // drawing call.
  glyphs_.asked = 0;
  ASSERT_TRUE(
      EngTextOut(dst.so(), string.strObj(), &font_, nullptr, nullptr, nullptr, &fore_, nullptr, nullptr, 0x0D0D));
  // Three requests for three positions: the missing glyph is asked for as well, and its failure
  // doesn't stop the rest.
  EXPECT_EQ(glyphs_.asked, 3);
  // The cross fills rows 0 to 2 from column 0 and the block rows 3 and 4 from column 5. Nothing
  // appears at x = 3, where glyph 9 would have started.
  expectDigits(dst, {"7070000", "0700000", "7070000", "0000077", "0000077"}, "textout_missing");
}

}  // namespace
