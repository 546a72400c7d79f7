// The engine's blending and text drawing: EngAlphaBlend, EngTransparentBlt, EngPlgBlt,
// EngGradientFill and EngTextOut, with the records they take and the helpers they share.
#pragma once

#include <winddi.h>
#include <windows.h>

#include <memory>
#include <new>
#include <vector>

#include "engine/pixel.h"
#include "kernel/handles.h"

// GDI records of gradients and blends, for as long as the public headers do not carry them.
#ifndef GRADIENT_FILL_RECT_H
extern "C" {
typedef USHORT COLOR16;

typedef struct _TRIVERTEX {
  LONG x;
  LONG y;
  COLOR16 Red;
  COLOR16 Green;
  COLOR16 Blue;
  COLOR16 Alpha;
} TRIVERTEX, *PTRIVERTEX;

typedef struct _GRADIENT_TRIANGLE {
  ULONG Vertex1;
  ULONG Vertex2;
  ULONG Vertex3;
} GRADIENT_TRIANGLE, *PGRADIENT_TRIANGLE;

typedef struct _GRADIENT_RECT {
  ULONG UpperLeft;
  ULONG LowerRight;
} GRADIENT_RECT, *PGRADIENT_RECT;
}

#define GRADIENT_FILL_RECT_H 0x00000000
#define GRADIENT_FILL_RECT_V 0x00000001
#define GRADIENT_FILL_TRIANGLE 0x00000002
#define GRADIENT_FILL_OP_FLAG 0x000000FF

static_assert(sizeof(TRIVERTEX) == 16 && sizeof(GRADIENT_TRIANGLE) == 12 && sizeof(GRADIENT_RECT) == 8,
              "gradient records");
#endif

#ifndef AC_SRC_OVER
extern "C" {
typedef struct _BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;
}
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01
static_assert(sizeof(BLENDFUNCTION) == 4, "BLENDFUNCTION is 4 bytes");
#endif

#ifndef QV_BLENDOBJ_DEFINED
#define QV_BLENDOBJ_DEFINED
extern "C" {
typedef struct _BLENDOBJ {
  BLENDFUNCTION BlendFunction;
} BLENDOBJ, *PBLENDOBJ;
}
static_assert(sizeof(BLENDOBJ) == 4, "BLENDOBJ is 4 bytes");
#endif

extern "C" {
BOOL APIENTRY EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                            RECTL* prclSrc, BLENDOBJ* pBlendObj);
BOOL APIENTRY EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                                RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
BOOL APIENTRY EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
                        ULONG iMode);
BOOL APIENTRY EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                              PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode);
BOOL APIENTRY EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                         BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
}

namespace qv::engine {

// Runs a drawing and answers its result; running out of memory answers FALSE with
// ERROR_NOT_ENOUGH_MEMORY, so that no exception leaves an engine function.
template <class Draw>
BOOL guarded(Draw&& draw) {
  try {
    return draw();
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

// The rectangles of `bounds` that a drawing may write: inside the clip (none or DC_TRIVIAL: no
// limit) and inside the surface's bits. Empty when nothing is left, or when memory runs out.
std::vector<RECTL> drawRects(SURFOBJ* pso, CLIPOBJ* pco, const RECTL& bounds);

// A rectangle with left <= right and top <= bottom.
RECTL orderedRect(const RECTL& rc);

// Maps destination pixels to the source pixel they show, nearest sampling, for stretching blits.
// Source rows and columns outside the source's bits give -1.
class StretchMap {
 public:
  StretchMap(const RECTL& dst, const RECTL& src, const SURFOBJ* psoSrc);
  LONG column(LONG x) const;
  LONG row(LONG y) const;

 private:
  RECTL dst_, src_;
  LONG srcWidth_, srcHeight_;
};

// The source pixels a blit reads: straight from the source's bits, or from a private copy of
// `area` when source and destination share their bits, so that writing never changes what is
// still to be read.
class SourcePixels {
 public:
  SourcePixels(const SURFOBJ* psoSrc, const SURFOBJ* psoDst, const RECTL& area);
  // (x, y) must lie inside the source's bits.
  ULONG at(LONG x, LONG y) const;

 private:
  const SURFOBJ* src_;
  RECTL area_{};
  std::vector<ULONG> copy_;
};

// Walks the destination pixels of a stretched copy from `src` to `dst` inside the clip and the
// surface: each row is read, `pixel(sourceValue, destValue)` updates every pixel whose nearest
// source sample lies in the source's bits, and the row is written back.
template <class PixelFn>
void stretchPixels(SURFOBJ* psoDest, const SURFOBJ* psoSrc, CLIPOBJ* pco, const RECTL& dst, const RECTL& src,
                   PixelFn pixel) {
  StretchMap map(dst, src, psoSrc);
  SourcePixels source(psoSrc, psoDest, src);
  std::vector<RECTL> rects = drawRects(psoDest, pco, dst);
  std::vector<ULONG> row;
  for (const RECTL& r : rects) {
    LONG n = r.right - r.left;
    row.resize(size_t(n));
    for (LONG y = r.top; y < r.bottom; ++y) {
      LONG sy = map.row(y);
      if (sy < 0) continue;
      readRow(psoDest, r.left, y, n, row.data());
      for (LONG i = 0; i < n; ++i) {
        LONG sx = map.column(r.left + i);
        if (sx >= 0) pixel(source.at(sx, sy), row[size_t(i)]);
      }
      writeRow(psoDest, r.left, y, n, row.data());
    }
  }
  if (!rects.empty()) touchSurface(psoDest);
}

// Fills rectangles of a surface with a brush through a ROP3 over P and D, each clipped by
// drawRects; false (error set) when the brush cannot be read.
bool fillWithBrush(SURFOBJ* pso, CLIPOBJ* pco, const RECTL& rc, BRUSHOBJ* pbo, const POINTL& origin, ULONG rop3);

}  // namespace qv::engine
