// The pixel core: reading and writing pixel values of bitmap surfaces at every depth.
#pragma once

#include <windows.h>
#include <winddi.h>

namespace qv::engine {

// Bits per pixel of an uncompressed format; 0 for any other format.
int bitsPerPixel(ULONG format);
// The bits a pixel value of the format holds (1, 0xF, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF).
ULONG pixelMask(ULONG format);
// Bytes of one row of `width` pixels, padded to a DWORD; 0 when it overflows.
ULONG alignedStride(LONG width, ULONG format);

// Whether the surface has bits the engine can draw on.
bool hasBits(const SURFOBJ* pso);
// The surface's rectangle {0, 0, cx, cy}.
RECTL surfaceBounds(const SURFOBJ* pso);
// Intersects a with b into a; false when the result is empty.
bool intersect(RECTL& a, const RECTL& b);

inline BYTE* rowAddress(const SURFOBJ* pso, LONG y) {
  return static_cast<BYTE*>(pso->pvScan0) + static_cast<LONG_PTR>(y) * pso->lDelta;
}

// Single pixels; the caller keeps (x, y) inside the surface.
ULONG readPixel(const SURFOBJ* pso, LONG x, LONG y);
void writePixel(SURFOBJ* pso, LONG x, LONG y, ULONG value);

// n pixels of row y from column x; the caller keeps them inside the surface.
void readRow(const SURFOBJ* pso, LONG x, LONG y, LONG n, ULONG* values);
void writeRow(SURFOBJ* pso, LONG x, LONG y, LONG n, const ULONG* values);

// Fills a rectangle already clipped to the surface with one pixel value.
void fillRect(SURFOBJ* pso, const RECTL& rc, ULONG value);

// Marks the surface's bits as changed (a new iUniq).
void touchSurface(SURFOBJ* pso);
// A fresh uniqueness value, never 0.
ULONG nextUniq();

}  // namespace qv::engine
