// EngGradientFill: rectangles shaded from one vertex colour to the other along x (RECT_H) or y
// (RECT_V), and triangles shaded by barycentric weights, in 16-bit channels. Pixel centres are
// the integer points; a centre on a triangle's edge counts only for its left and top edges. On
// 1-bpp surfaces the shade is dithered in an ordered 8x8 cell phased by the dither origin.
#include "engine/blend.h"

#include "engine/dispatch.h"
#include "engine/palette.h"
#include "engine/pixel.h"
#include "kernel/handles.h"

#include <algorithm>
#include <cmath>

using namespace qv::engine;

namespace {
// Checks a gradient call's vertices and mesh in full, then shades its rectangles or triangles one
// after another. EngGradientFill forwards to gradientFill, which sends a device surface through
// drawThroughBitmap and back into EngGradientFill, and otherwise builds one ShadeWriter that the
// whole mesh shares. shadeRect and shadeTriangle cut their bounds to the extents and to what
// drawRects yields, work out a 16-bit colour for each pixel and leave dithering or encoding to
// ShadeWriter::put. The colours are measured from the unclipped vertices, so clipping does not
// shift a shade.
BOOL gradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh,
                  ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode);
}  // namespace

extern "C" BOOL APIENTRY EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                                         ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents,
                                         POINTL* pptlDitherOrg, ULONG ulMode) {
  return guarded([&] {
    return gradientFill(psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg, ulMode);
  });
}

namespace {

// The ordered dither cell: a pixel is white when its level (0-64) is above its cell value.
constexpr BYTE kBayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                               {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                               {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                               {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// Vertex coordinates are kept within this many pixels so the edge arithmetic stays exact.
constexpr LONG kCoordinateLimit = 1 << 24;

struct Shade {
  ULONG r, g, b;  // 16-bit channels
};

// Writes shaded pixels in the destination's format.
class ShadeWriter {
 public:
  ShadeWriter(SURFOBJ* pso, XLATEOBJ* pxlo, const POINTL& ditherOrg)
      : pso_(pso),
        xlo_(pxlo),
        org_(ditherOrg),
        mono_(pso->iBitmapFormat == BMF_1BPP),
        palette_(defaultPalette(pso->iBitmapFormat)),
        mask_(pixelMask(pso->iBitmapFormat)) {
    // Looked up once here because put needs both for dithering. With a translation object they are
    // whatever it maps black and white to, so they need not be 0 and 1.
    if (mono_) black_ = value(0x000000), white_ = value(0xFFFFFF);
  }

  void put(LONG x, LONG y, const Shade& s) {
    ULONG r = s.r >> 8, g = s.g >> 8, b = s.b >> 8;
    ULONG out;
    if (mono_) {
      // The weights add up to 256, so white gives gray 255 and level 64, above every cell value,
      // while black gives level 0, above none. Gray 128 gives 128 * 64 / 255 = 32, which lights
      // the cells holding 0 to 31, half of the 64.
      ULONG gray = (r * 77 + g * 151 + b * 28) >> 8;
      ULONG level = gray * 64 / 255;
      // The & 7 also wraps negative offsets: one pixel left of the origin uses column 7.
      out = level > kBayer[(y - org_.y) & 7][(x - org_.x) & 7] ? white_ : black_;
    } else {
      out = value(makeColor(r, g, b));
    }
    writePixel(pso_, x, y, out & mask_);
  }

 private:
  ULONG value(COLORREF color) const { return xlo_ ? XLATEOBJ_iXlate(xlo_, color) : palette_->encode(color); }

  SURFOBJ* pso_;
  XLATEOBJ* xlo_;
  POINTL org_;
  bool mono_;
  std::shared_ptr<const Palette> palette_;
  ULONG mask_;
  ULONG black_ = 0, white_ = 1;
};

// Widens to 64 bits before subtracting, so a falling channel gives a negative difference instead
// of wrapping. From 0 to 0xFF00 over a span of 4, t = 1 gives 65280 * 1 / 4 = 16320. The span must
// not be zero.
ULONG lerp(ULONG a, ULONG b, long long t, long long span) {
  return static_cast<ULONG>(static_cast<long long>(a) + (static_cast<long long>(b) - a) * t / span);
}

void shadeRect(SURFOBJ* pso, CLIPOBJ* pco, const RECTL& extents, const TRIVERTEX& a, const TRIVERTEX& b, bool vertical,
               ShadeWriter& out) {
  // The vertices may be any two opposite corners. The right and bottom edges are exclusive, so t
  // stays below span and the high vertex's exact colour is approached but not reached.
  RECTL rc = orderedRect(RECTL{a.x, a.y, b.x, b.y});
  if (!intersect(rc, extents)) return;
  // The colour runs from the vertex on the low side to the one on the high side.
  bool aLow = vertical ? a.y <= b.y : a.x <= b.x;
  const TRIVERTEX& lo = aLow ? a : b;
  const TRIVERTEX& hi = aLow ? b : a;
  long long start = vertical ? lo.y : lo.x;
  long long span = vertical ? static_cast<long long>(hi.y) - lo.y : static_cast<long long>(hi.x) - lo.x;
  // Keeps lerp from dividing by zero when both vertices share the coordinate the shade runs along.
  if (span <= 0) return;
  for (const RECTL& r : drawRects(pso, pco, rc)) {
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) {
        long long t = (vertical ? y : x) - start;
        out.put(
            x, y,
            Shade{lerp(lo.Red, hi.Red, t, span), lerp(lo.Green, hi.Green, t, span), lerp(lo.Blue, hi.Blue, t, span)});
      }
  }
}

// The cross product of a->b and a->p: zero on the line, with a sign that tells the side. Given a
// triangle's third vertex, it is twice the signed area.
long long edge(const TRIVERTEX& a, const TRIVERTEX& b, long long px, long long py) {
  return (static_cast<long long>(b.x) - a.x) * (py - a.y) - (static_cast<long long>(b.y) - a.y) * (px - a.x);
}

// With the vertices in the order that makes edge() positive inside, a top edge runs to the right
// along a row and a left edge runs upwards.
bool topLeft(const TRIVERTEX& a, const TRIVERTEX& b) { return (a.y == b.y && b.x > a.x) || b.y < a.y; }

// Floating point is used because a weight near 2^51 times a 16-bit channel would overflow 64 bits.
// The clamp catches rounding past either end of the channel range.
ULONG weigh(long long w0, long long w1, long long w2, ULONG c0, ULONG c1, ULONG c2, long long area) {
  long double c =
      (static_cast<long double>(w0) * c0 + static_cast<long double>(w1) * c1 + static_cast<long double>(w2) * c2) /
      area;
  return c <= 0 ? 0 : c >= 0xFFFF ? 0xFFFF : static_cast<ULONG>(c);
}

void shadeTriangle(SURFOBJ* pso, CLIPOBJ* pco, const RECTL& extents, TRIVERTEX v0, TRIVERTEX v1, TRIVERTEX v2,
                   ShadeWriter& out) {
  // For (0,0), (4,0), (0,4) the area is 16. At (1,1) the weights w0, w1, w2 are 8, 4 and 4, which
  // add up to it again, so dividing by area gives shares of 1/2, 1/4 and 1/4.
  long long area = edge(v0, v1, v2.x, v2.y);
  if (area == 0) return;
  // Swapping two vertices reverses the winding, so that inside weights are positive and topLeft's
  // rule applies. The vertices are copies, and each keeps its own colour through the swap.
  if (area < 0) std::swap(v1, v2), area = -area;
  RECTL rc{std::min({v0.x, v1.x, v2.x}), std::min({v0.y, v1.y, v2.y}), std::max({v0.x, v1.x, v2.x}) + 1,
           std::max({v0.y, v1.y, v2.y}) + 1};
  if (!intersect(rc, extents)) return;
  // Each weight is paired with the edge opposite its vertex. Two triangles sharing an edge run
  // along it in opposite directions, so just one of them takes the centres on it.
  const bool tl0 = topLeft(v1, v2), tl1 = topLeft(v2, v0), tl2 = topLeft(v0, v1);
  auto inside = [](long long w, bool tl) { return w > 0 || (w == 0 && tl); };
  for (const RECTL& r : drawRects(pso, pco, rc)) {
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) {
        long long w0 = edge(v1, v2, x, y), w1 = edge(v2, v0, x, y), w2 = edge(v0, v1, x, y);
        if (!inside(w0, tl0) || !inside(w1, tl1) || !inside(w2, tl2)) continue;
        out.put(x, y,
                Shade{weigh(w0, w1, w2, v0.Red, v1.Red, v2.Red, area),
                      weigh(w0, w1, w2, v0.Green, v1.Green, v2.Green, area),
                      weigh(w0, w1, w2, v0.Blue, v1.Blue, v2.Blue, area)});
      }
  }
}

// Needs at least one vertex, which gradientFill has checked. The added 1 keeps the rightmost and
// lowest vertex centres inside the exclusive bounds.
RECTL vertexBounds(const TRIVERTEX* v, ULONG n) {
  RECTL rc{v[0].x, v[0].y, v[0].x + 1, v[0].y + 1};
  for (ULONG i = 1; i < n; ++i) {
    rc.left = std::min(rc.left, v[i].x), rc.top = std::min(rc.top, v[i].y);
    rc.right = std::max(rc.right, v[i].x + 1), rc.bottom = std::max(rc.bottom, v[i].y + 1);
  }
  return rc;
}

BOOL gradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh,
                  ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
  if (!psoDest || !pVertex || !pMesh || nVertex == 0 || ulMode > GRADIENT_FILL_TRIANGLE)
    return qv::fail(ERROR_INVALID_PARAMETER);
  for (ULONG i = 0; i < nVertex; ++i)
    if (pVertex[i].x > kCoordinateLimit || pVertex[i].x < -kCoordinateLimit || pVertex[i].y > kCoordinateLimit ||
        pVertex[i].y < -kCoordinateLimit)
      return qv::fail(ERROR_INVALID_PARAMETER);
  const bool triangles = ulMode == GRADIENT_FILL_TRIANGLE;
  const ULONG* indices = static_cast<const ULONG*>(pMesh);
  const ULONG perMesh = triangles ? 3 : 2;
  // Bounds the count so that m * perMesh + k cannot wrap in 32 bits; otherwise a huge mesh could
  // pass the index check below with wrapped positions.
  if (nMesh > 0x0FFFFFFFu / perMesh) return qv::fail(ERROR_INVALID_PARAMETER);
  // All indices are checked before the first pixel is written, so a bad mesh fails without a
  // partly drawn gradient.
  for (ULONG m = 0; m < nMesh; ++m)
    for (ULONG k = 0; k < perMesh; ++k)
      if (indices[m * perMesh + k] >= nVertex) return qv::fail(ERROR_INVALID_PARAMETER);

  const RECTL extents = prclExtents ? orderedRect(*prclExtents) : vertexBounds(pVertex, nVertex);
  if (isDeviceSurface(psoDest)) {
    // EngGradientFill takes a non-const rectangle, so it gets a copy. It also pins the extents
    // when the caller passed none.
    RECTL e = extents;
    return drawThroughBitmap(psoDest, pco, extents, true, [&](SURFOBJ* bitmap, CLIPOBJ* clip) {
      return EngGradientFill(bitmap, clip, pxlo, pVertex, nVertex, pMesh, nMesh, &e, pptlDitherOrg, ulMode);
    });
  }
  if (!hasBits(psoDest)) return qv::fail(ERROR_NOT_SUPPORTED);

  ShadeWriter out(psoDest, pxlo, pptlDitherOrg ? *pptlDitherOrg : POINTL{0, 0});
  for (ULONG m = 0; m < nMesh; ++m) {
    const ULONG* mesh = indices + m * perMesh;
    if (triangles)
      shadeTriangle(psoDest, pco, extents, pVertex[mesh[0]], pVertex[mesh[1]], pVertex[mesh[2]], out);
    else
      shadeRect(psoDest, pco, extents, pVertex[mesh[0]], pVertex[mesh[1]], ulMode == GRADIENT_FILL_RECT_V, out);
  }
  touchSurface(psoDest);
  return TRUE;
}

}  // namespace
