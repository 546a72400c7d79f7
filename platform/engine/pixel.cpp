// Pixel values at 1, 4, 8, 16, 24 and 32 bits per pixel, in either row order.
#include "engine/pixel.h"

#include <atomic>
#include <cstring>

namespace qv::engine {

// Converts between packed bitmap rows and one ULONG per pixel, and fills rectangles in the same
// layouts. The format's bit depth drives masks, strides and fills, while readRow and writeRow each
// switch on the format to unpack or pack. Single-pixel access is a row of length one, and fillRect
// masks the value before filling row by row, using memset for whole bytes where it can. Apart from
// hasBits, which is the check to make first, the drawing functions assume a valid surface and
// coordinates inside it. Changing pixels does not update iUniq; callers do that with touchSurface.
int bitsPerPixel(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

ULONG pixelMask(ULONG format) {
  int bpp = bitsPerPixel(format);
  // Shifting a 32-bit value by 32 is undefined, so full depth is a separate case. An unknown
  // format has 0 bits and yields mask 0.
  return bpp >= 32 ? 0xFFFFFFFFu : (1u << bpp) - 1;
}

ULONG alignedStride(LONG width, ULONG format) {
  int bpp = bitsPerPixel(format);
  if (width < 0 || bpp == 0) return 0;
  unsigned long long bits = static_cast<unsigned long long>(width) * bpp;
  // Rounds up to whole 32-bit units: 3 pixels at 24 bpp are 72 bits, (72 + 31) / 32 = 3 units, 12
  // bytes. The 64-bit arithmetic lets the size be checked before it is narrowed.
  unsigned long long bytes = (bits + 31) / 32 * 4;
  return bytes > 0x7FFFFFFFull ? 0 : static_cast<ULONG>(bytes);
}

bool hasBits(const SURFOBJ* pso) {
  return pso && pso->pvScan0 && (pso->iType == STYPE_BITMAP || pso->iType == STYPE_DEVBITMAP) &&
         bitsPerPixel(pso->iBitmapFormat) != 0 && pso->sizlBitmap.cx > 0 && pso->sizlBitmap.cy > 0;
}

RECTL surfaceBounds(const SURFOBJ* pso) { return RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy}; }

// Right and bottom edges are exclusive, so rectangles that merely touch do not intersect. a is
// changed even when the result is false and may then be inverted.
bool intersect(RECTL& a, const RECTL& b) {
  if (b.left > a.left) a.left = b.left;
  if (b.top > a.top) a.top = b.top;
  if (b.right < a.right) a.right = b.right;
  if (b.bottom < a.bottom) a.bottom = b.bottom;
  return a.left < a.right && a.top < a.bottom;
}

ULONG readPixel(const SURFOBJ* pso, LONG x, LONG y) {
  ULONG value;
  readRow(pso, x, y, 1, &value);
  return value;
}

void writePixel(SURFOBJ* pso, LONG x, LONG y, ULONG value) { writeRow(pso, x, y, 1, &value); }

void readRow(const SURFOBJ* pso, LONG x, LONG y, LONG n, ULONG* values) {
  const BYTE* row = rowAddress(pso, y);
  switch (pso->iBitmapFormat) {
    case BMF_1BPP:
      for (LONG i = 0; i < n; ++i) {
        LONG px = x + i;
        // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted right by 7 - 2 =
        // 5.
        values[i] = (row[px >> 3] >> (7 - (px & 7))) & 1;
      }
      break;
    case BMF_4BPP:
      for (LONG i = 0; i < n; ++i) {
        LONG px = x + i;
        BYTE b = row[px >> 1];
        // Even columns take the high half of the byte, odd ones the low half.
        values[i] = (px & 1) ? (b & 0x0F) : (b >> 4);
      }
      break;
    case BMF_8BPP:
      for (LONG i = 0; i < n; ++i) values[i] = row[x + i];
      break;
    case BMF_16BPP:
      for (LONG i = 0; i < n; ++i) {
        const BYTE* p = row + 2 * (x + i);
        // Wider pixels are assembled byte by byte, lowest byte first, so the address needs no
        // alignment.
        values[i] = p[0] | (p[1] << 8);
      }
      break;
    case BMF_24BPP:
      for (LONG i = 0; i < n; ++i) {
        const BYTE* p = row + 3 * (x + i);
        values[i] = p[0] | (p[1] << 8) | (p[2] << 16);
      }
      break;
    case BMF_32BPP:
      for (LONG i = 0; i < n; ++i) {
        const BYTE* p = row + 4 * (x + i);
        values[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (ULONG(p[3]) << 24);
      }
      break;
    default:
      // An unknown format reads as zeros, so the caller's buffer is still filled; writeRow ignores
      // such a format.
      for (LONG i = 0; i < n; ++i) values[i] = 0;
  }
}

void writeRow(SURFOBJ* pso, LONG x, LONG y, LONG n, const ULONG* values) {
  BYTE* row = rowAddress(pso, y);
  switch (pso->iBitmapFormat) {
    case BMF_1BPP:
      for (LONG i = 0; i < n; ++i) {
        LONG px = x + i;
        BYTE bit = BYTE(0x80 >> (px & 7));
        // Pixels sharing a byte must survive, so only this pixel's bit is set or cleared.
        if (values[i] & 1)
          row[px >> 3] |= bit;
        else
          row[px >> 3] &= BYTE(~bit);
      }
      break;
    case BMF_4BPP:
      for (LONG i = 0; i < n; ++i) {
        LONG px = x + i;
        BYTE& b = row[px >> 1];
        BYTE v = BYTE(values[i] & 0x0F);
        b = (px & 1) ? BYTE((b & 0xF0) | v) : BYTE((b & 0x0F) | (v << 4));
      }
      break;
    case BMF_8BPP:
      for (LONG i = 0; i < n; ++i) row[x + i] = BYTE(values[i]);
      break;
    case BMF_16BPP:
      for (LONG i = 0; i < n; ++i) {
        BYTE* p = row + 2 * (x + i);
        p[0] = BYTE(values[i]);
        p[1] = BYTE(values[i] >> 8);
      }
      break;
    case BMF_24BPP:
      for (LONG i = 0; i < n; ++i) {
        BYTE* p = row + 3 * (x + i);
        p[0] = BYTE(values[i]);
        p[1] = BYTE(values[i] >> 8);
        p[2] = BYTE(values[i] >> 16);
      }
      break;
    case BMF_32BPP:
      for (LONG i = 0; i < n; ++i) {
        BYTE* p = row + 4 * (x + i);
        p[0] = BYTE(values[i]);
        p[1] = BYTE(values[i] >> 8);
        p[2] = BYTE(values[i] >> 16);
        p[3] = BYTE(values[i] >> 24);
      }
      break;
    default: break;
  }
}

namespace {

// Writes whole bytes of a row with memset where the format allows, pixel by pixel at the ends.
void fillRow(SURFOBJ* pso, LONG left, LONG right, LONG y, ULONG value) {
  BYTE* row = rowAddress(pso, y);
  int bpp = bitsPerPixel(pso->iBitmapFormat);
  if (bpp == 8) {
    memset(row + left, BYTE(value), size_t(right - left));
    return;
  }
  if (bpp == 1 || bpp == 4) {
    int perByte = 8 / bpp;
    // Repeats the value across a byte: at 4 bpp, 5 * 0x11 = 0x55, two pixels of 5.
    BYTE pattern = bpp == 1 ? BYTE((value & 1) ? 0xFF : 0x00) : BYTE((value & 0x0F) * 0x11);
    LONG x = left;
    // Steps to a byte boundary. At 1 bpp, columns 3 to 20 (right = 21) write 3 to 7 singly, set
    // one whole byte for 8 to 15, then write 16 to 20 singly.
    for (; x < right && x % perByte != 0; ++x) writePixel(pso, x, y, value);
    LONG wholeEnd = right - right % perByte;
    // A span inside one byte may already be finished here, with wholeEnd behind x; the test keeps
    // a negative length from reaching memset.
    if (wholeEnd > x) {
      memset(row + x / perByte, pattern, size_t((wholeEnd - x) / perByte));
      x = wholeEnd;
    }
    for (; x < right; ++x) writePixel(pso, x, y, value);
    return;
  }
  for (LONG x = left; x < right; ++x) writePixel(pso, x, y, value);
}

}  // namespace

void fillRect(SURFOBJ* pso, const RECTL& rc, ULONG value) {
  value &= pixelMask(pso->iBitmapFormat);
  for (LONG y = rc.top; y < rc.bottom; ++y) fillRow(pso, rc.left, rc.right, y, value);
}

ULONG nextUniq() {
  static std::atomic<ULONG> counter{0};
  ULONG value;
  // Skips 0 when the counter wraps. The value comes from the atomic increment itself, so
  // concurrent callers do not share one.
  do value = ++counter;
  while (value == 0);
  return value;
}

void touchSurface(SURFOBJ* pso) {
  if (pso) pso->iUniq = nextUniq();
}

}  // namespace qv::engine
