// Device-independent bitmaps: reading and checking BITMAPINFO headers, and DIB sections.
#pragma once

#include "gdi/dc.h"

#include <windows.h>
#include <winddi.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace qv::gdi {

struct DibFormat {
  LONG width = 0;
  LONG height = 0;  // rows, always positive
  bool topDown = false;
  int bpp = 0;
  DWORD compression = BI_RGB;
  DWORD masks[3] = {0, 0, 0};      // bitfields (defaults for 16 and 32 bpp)
  std::vector<RGBQUAD> colors;     // the colour table of 1-8 bpp DIBs
  size_t infoSize = 0;             // header, masks and colour table: where packed bits start
  ULONG stride = 0;                // bytes of one uncompressed row
  size_t imageSize = 0;            // bytes of the uncompressed image, or biSizeImage of an RLE one
  BITMAPINFOHEADER header{};       // the header as a BITMAPINFOHEADER
};

// Reads a BITMAPINFO (core, info, version 4 or 5 headers). DIB_PAL_COLORS indices are looked up in
// the DC's palette. `available` bounds what may be read. False with ERROR_INVALID_PARAMETER for a
// header that does not describe a DIB GDI can draw.
bool parseDib(const BITMAPINFO* bmi, UINT usage, const DcObject* dc, size_t available, DibFormat& out);

// A DIB section of the format (uncompressed), zeroed bits; nullptr with the error set.
std::shared_ptr<BitmapObject> makeDibSection(const DibFormat& format);

// The engine palette of a DIB format: indexed from the colour table, bitfields from the masks.
// NULL for the engine's default (24 and 32 bpp BGR, 16 bpp 5-5-5).
HPALETTE dibPalette(const DibFormat& format);

}  // namespace qv::gdi
