// SaveSurfacePng: a bitmap surface written as a PNG file, indexed formats with their palette.
#include <windows.h>
#include <winddi.h>

#include "engine/palette.h"
#include "engine/pixel.h"
#include "kernel/handles.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace {

// Saves a surface's pixels as a PNG through libpng. SaveSurfacePng checks its arguments, settles
// on a palette that suits the surface format, opens the file and passes both to writePng, which
// emits header, palette and rows. Formats of up to 8 bits a pixel stay indexed, while deeper ones
// are decoded to 8-bit RGB. FileCloser closes the file when writing fails; after a good write
// SaveSurfacePng closes it itself to see the result.
struct FileCloser {
  FILE* file;
  ~FileCloser() {
    if (file) fclose(file);
  }
};

// Writes the image; false when libpng reports an error.
bool writePng(FILE* file, SURFOBJ* pso, const qv::engine::Palette& palette) {
  using namespace qv::engine;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  LONG width = pso->sizlBitmap.cx, height = pso->sizlBitmap.cy;
  int bpp = bitsPerPixel(pso->iBitmapFormat);
  bool indexed = bpp <= 8;
  std::vector<png_byte> line(size_t(width) * 3 + 1);
  std::vector<ULONG> values(static_cast<size_t>(width));
  // With no error callbacks given, libpng reports an error by jumping back here with a nonzero
  // value, so a failing call below ends in this branch.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), indexed ? bpp : 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colors;
  if (indexed) {
    // The table covers each index a pixel can hold, 16 at 4 bits; indices beyond a short palette
    // become black.
    size_t count = size_t(1) << bpp;
    for (size_t i = 0; i < count; ++i) {
      COLORREF c = i < palette.entries.size() ? palette.entries[i] : 0;
      colors.push_back(png_color{redOf(c), greenOf(c), blueOf(c)});
    }
    png_set_PLTE(png, info, colors.data(), int(colors.size()));
  }
  // Emits the header and colour table set above, so it must follow both and precede the rows.
  png_write_info(png, info);
  for (LONG y = 0; y < height; ++y) {
    if (indexed) {
      // Packed rows of 1, 4 and 8 bits are already PNG's layout; copy the row's bytes.
      size_t bytes = (size_t(width) * size_t(bpp) + 7) / 8;
      const BYTE* row = rowAddress(pso, y);
      for (size_t i = 0; i < bytes; ++i) line[i] = row[i];
    } else {
      readRow(pso, 0, y, width, values.data());
      for (LONG x = 0; x < width; ++x) {
        COLORREF c = palette.decode(values[size_t(x)]);
        line[size_t(x) * 3] = redOf(c);
        line[size_t(x) * 3 + 1] = greenOf(c);
        line[size_t(x) * 3 + 2] = blueOf(c);
      }
    }
    png_write_row(png, line.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

extern "C" BOOL APIENTRY SaveSurfacePng(SURFOBJ* pso, HPALETTE hpal, const char* pszHostPath) {
  using namespace qv::engine;
  if (!pso || !pszHostPath || !*pszHostPath) return qv::fail(ERROR_INVALID_PARAMETER);
  if (!hasBits(pso)) return qv::fail(ERROR_NOT_SUPPORTED);
  auto palette = paletteOrDefault(hpal, pso->iBitmapFormat);
  bool indexed = bitsPerPixel(pso->iBitmapFormat) <= 8;
  // An indexed surface needs a colour table and a deeper one a decodable format, so a palette of
  // the other kind is replaced.
  if (indexed != (palette->mode == PAL_INDEXED)) palette = defaultPalette(pso->iBitmapFormat);
  FileCloser closer{fopen(pszHostPath, "wb")};
  if (!closer.file) return qv::fail(ERROR_PATH_NOT_FOUND);
  if (!writePng(closer.file, pso, *palette)) return qv::fail(ERROR_WRITE_FAULT);
  // Closing flushes buffered bytes, so a full disk may show only here. The pointer is cleared on
  // both outcomes because the stream is gone even after a failed fclose.
  if (fclose(closer.file) != 0) {
    closer.file = nullptr;
    return qv::fail(ERROR_WRITE_FAULT);
  }
  closer.file = nullptr;
  return TRUE;
}
