// PNG output: indexed surfaces keep their palette and indices, direct ones their colours, and
// failures are reported.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>

#include "engine_core_support.h"

using enginetest::Bitmap;

namespace {

// Saves small surfaces with SaveSurfacePng and reads the files back through libpng, so the checks
// see what is really in the file. readPng returns the header values, the palette and the rows as
// whole bytes, whatever the stored depth. outputPath makes the folder before the writer needs it,
// under QV_TEST_OUTPUT or else the current directory.
struct Image {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  std::vector<png_color> palette;
  std::vector<std::vector<png_byte>> rows;  // unpacked: one byte per index, three per RGB pixel
};

bool readPng(const std::string& path, Image& image) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers given, libpng reports a read error by jumping back here with a non-zero
  // value. The jump target must be set before the first read, and this branch releases the
  // structures and the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  // Read before unpacking is requested, so it stays the depth in the file, such as 4, although the
  // rows end up with one byte per index.
  image.bitDepth = png_get_bit_depth(png, info);
  image.colorType = png_get_color_type(png, info);
  png_colorp colors = nullptr;
  int count = 0;
  // The call returns 0 when the file has no palette. The colours belong to info, so they are
  // copied before it is destroyed.
  if (png_get_PLTE(png, info, &colors, &count)) image.palette.assign(colors, colors + count);
  if (image.bitDepth < 8) png_set_packing(png);
  // This has to come after the unpacking request and before the row size is asked for: five 4-bit
  // pixels take 3 bytes packed but 5 unpacked.
  png_read_update_info(png, info);
  image.rows.assign(image.height, std::vector<png_byte>(png_get_rowbytes(png, info)));
  for (auto& row : image.rows) png_read_row(png, row.data(), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(file);
  return true;
}

std::string outputPath(const std::string& name) {
  const char* folder = getenv("QV_TEST_OUTPUT");
  // An unset variable and an empty one both mean the current directory.
  std::string dir = std::string(folder && *folder ? folder : ".") + "/png";
  std::filesystem::create_directories(dir);
  return dir + "/" + name + ".png";
}

TEST(Png, FourBitSurfacesKeepTheirPaletteColours) {
  ULONG colors[16];
  // Red rises, green falls and blue rises slowly, so swapped channels or entries show up: entry 1
  // is red 16, green 239, blue 7, or 0x07EF10.
  for (ULONG i = 0; i < 16; ++i) colors[i] = (i * 16) | ((255 - i * 16) << 8) | ((i * 7) << 16);  // 0x00BBGGRR
  HPALETTE palette = EngCreatePalette(PAL_INDEXED, 16, colors, 0, 0, 0);
  // Both row orders in memory must give the same picture, as PNG rows run from the top.
  for (bool topDown : {true, false}) {
    Bitmap bitmap(BMF_4BPP, 5, 3, topDown);
    // Indices 0 to 14 occur once each, so a flipped or shifted row can't go unnoticed.
    for (LONG y = 0; y < 3; ++y)
      for (LONG x = 0; x < 5; ++x) bitmap.set(x, y, ULONG(y * 5 + x));
    std::string path = outputPath(topDown ? "four_bit_top_down" : "four_bit_bottom_up");
    ASSERT_TRUE(SaveSurfacePng(bitmap.so(), palette, path.c_str()));
    Image image;
    ASSERT_TRUE(readPng(path, image));
    EXPECT_EQ(image.width, 5u);
    EXPECT_EQ(image.height, 3u);
    EXPECT_EQ(image.colorType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(image.bitDepth, 4);
    ASSERT_EQ(image.palette.size(), 16u);
    for (ULONG i = 0; i < 16; ++i) {
      EXPECT_EQ(image.palette[i].red, BYTE(colors[i])) << i;
      EXPECT_EQ(image.palette[i].green, BYTE(colors[i] >> 8)) << i;
      EXPECT_EQ(image.palette[i].blue, BYTE(colors[i] >> 16)) << i;
    }
    for (LONG y = 0; y < 3; ++y)
      for (LONG x = 0; x < 5; ++x) EXPECT_EQ(image.rows[size_t(y)][size_t(x)], y * 5 + x) << x << "," << y;
  }
  EngDeletePalette(palette);
}

TEST(Png, DirectSurfacesAreWrittenAsRgb) {
  // Each value is a pure primary in its format: 0x7C00 sets the five red bits of a 5-5-5 pixel,
  // and full 31 has to widen to 255.
  const struct {
    ULONG format;
    ULONG value;
    BYTE rgb[3];
  } cases[] = {
      {BMF_16BPP, 0x7C00, {255, 0, 0}},
      {BMF_24BPP, 0x0000FF, {0, 0, 255}},  // BGR: blue in the low byte
      {BMF_32BPP, 0x00FF00, {0, 255, 0}},
  };
  for (const auto& c : cases) {
    Bitmap bitmap(c.format, 2, 1);
    // Only the second pixel is set. The first stays black, and the second's colour is in bytes 3
    // to 5 of the row.
    bitmap.set(1, 0, c.value);
    std::string path = outputPath("direct_" + std::to_string(c.format));
    ASSERT_TRUE(SaveSurfacePng(bitmap.so(), nullptr, path.c_str()));
    Image image;
    ASSERT_TRUE(readPng(path, image));
    EXPECT_EQ(image.colorType, PNG_COLOR_TYPE_RGB);
    ASSERT_EQ(image.rows.size(), 1u);
    EXPECT_EQ(image.rows[0][0] | image.rows[0][1] | image.rows[0][2], 0);
    EXPECT_EQ(image.rows[0][3], c.rgb[0]) << c.format;
    EXPECT_EQ(image.rows[0][4], c.rgb[1]) << c.format;
    EXPECT_EQ(image.rows[0][5], c.rgb[2]) << c.format;
  }
}

TEST(Png, OneBitSurfacesWithoutAPaletteAreBlackAndWhite) {
  Bitmap bitmap(BMF_1BPP, 10, 1);
  // A '#' sets the bit to 1. Ten pixels need more than one byte, so the last one also checks the
  // step into the second byte.
  bitmap.draw({"#........#"});
  std::string path = outputPath("one_bit");
  ASSERT_TRUE(SaveSurfacePng(bitmap.so(), nullptr, path.c_str()));
  Image image;
  ASSERT_TRUE(readPng(path, image));
  // Without a palette from the caller the file still gets two entries, 0 for black and 1 for
  // white.
  ASSERT_EQ(image.palette.size(), 2u);
  EXPECT_EQ(image.palette[0].red, 0);
  EXPECT_EQ(image.palette[1].red, 255);
  EXPECT_EQ(image.rows[0][0], 1);
  EXPECT_EQ(image.rows[0][1], 0);
  EXPECT_EQ(image.rows[0][9], 1);
}

TEST(Png, FailuresAreReported) {
  Bitmap bitmap(BMF_8BPP, 2, 2);
  SetLastError(0);
  EXPECT_FALSE(SaveSurfacePng(bitmap.so(), nullptr, "/nonexistent-folder/x.png"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(SaveSurfacePng(nullptr, nullptr, "x.png"));
  HSURF device = EngCreateDeviceSurface(nullptr, SIZEL{4, 4}, BMF_8BPP);
  SURFOBJ* so = EngLockSurface(device);
  // The folder exists here, so the failure comes from the surface: a device surface has no bits in
  // memory for the writer to read.
  EXPECT_FALSE(SaveSurfacePng(so, nullptr, outputPath("device").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
  EngUnlockSurface(so);
  EngDeleteSurface(device);
}

}  // namespace
