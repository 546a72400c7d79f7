// Region objects: rectangle and polygon regions, CombineRgn and the region queries.
#include "gdi/gdi_object.h"
#include "gdi/regions.h"

#include "engine/path_builder.h"
#include "engine/raster.h"
#include "kernel/handles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace qv::gdi {

// Creates GDI region objects from rectangles, polygons or RGNDATA, and combines, moves and queries
// them. Creation ends in newRegion, which wraps a finished Region in an object and returns its
// handle; the other calls turn the handle back into the shared object through lookupRegion and
// work on its Region in place. Polygons, and rectangles under a transform, first become
// fixed-point outlines that polygonRegion converts to a region. Allocation failures are caught in
// the calls that build regions and reported as ERROR_NOT_ENOUGH_MEMORY.
int complexityOf(const Region& region) {
  return region.empty() ? NULLREGION : region.isRect() ? SIMPLEREGION : COMPLEXREGION;
}

// Corners may come in any order: (10, 20, 5, 8) becomes (5, 8, 10, 20).
RECTL orderedRect(LONG left, LONG top, LONG right, LONG bottom) {
  return RECTL{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

std::shared_ptr<RegionObject> lookupRegion(HRGN hrgn) { return lookupAs<RegionObject>(hrgn, OBJ_REGION); }

HRGN newRegion(Region region) {
  try {
    auto object = std::make_shared<RegionObject>();
    object->region = std::move(region);
    return static_cast<HRGN>(insertObject(object));
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY, HRGN(nullptr));
  }
}

// Points of all polygons lie end to end, and counts says how many belong to each. Coordinates are
// in sixteenths of a pixel. On false, out is not to be used.
bool polygonRegion(const POINTFIX* points, const INT* counts, int polygons, int mode, Region& out) {
  if (mode != ALTERNATE && mode != WINDING) return qv::fail(ERROR_INVALID_PARAMETER), false;
  EnginePath path;
  size_t at = 0;
  for (int p = 0; p < polygons; ++p) {
    if (counts[p] < 0) return qv::fail(ERROR_INVALID_PARAMETER), false;
    size_t n = static_cast<size_t>(counts[p]);
    // An empty polygon adds no figure and uses up no points.
    if (n == 0) continue;
    if (!path.moveTo(points[at])) return false;
    if (n > 1 && !path.polyLineTo(points + at + 1, n - 1)) return false;
    if (!path.closeFigure()) return false;
    at += n;
  }
  return engine::pathToRegion(path, mode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE, out);
}

}  // namespace qv::gdi

using namespace qv::gdi;
using qv::Region;

namespace {

HRGN polyPolygon(const POINT* pptl, const INT* pc, int cPoly, int iMode) {
  if (!pptl || !pc || cPoly <= 0) return qv::fail(ERROR_INVALID_PARAMETER, HRGN(nullptr));
  try {
    size_t total = 0;
    for (int i = 0; i < cPoly; ++i) {
      // Counts are checked before they are summed, as a negative one would turn into a huge
      // size_t.
      if (pc[i] < 0) return qv::fail(ERROR_INVALID_PARAMETER, HRGN(nullptr));
      total += static_cast<size_t>(pc[i]);
    }
    std::vector<POINTFIX> points(total);
    for (size_t i = 0; i < total; ++i) {
      // Region coordinates beyond 2^27 cannot be scan converted.
      if (std::abs(pptl[i].x) > (1 << 26) || std::abs(pptl[i].y) > (1 << 26))
        return qv::fail(ERROR_INVALID_PARAMETER, HRGN(nullptr));
      // To 28.4 fixed point: 5 becomes 80. The limit of 2^26 above keeps the product within 2^30,
      // which fits a LONG.
      points[i] = POINTFIX{pptl[i].x * 16, pptl[i].y * 16};
    }
    Region region;
    if (!polygonRegion(points.data(), pc, cPoly, iMode, region)) return HRGN(nullptr);
    return newRegion(std::move(region));
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY, HRGN(nullptr));
  }
}

}  // namespace

extern "C" {

HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2) { return newRegion(Region(orderedRect(x1, y1, x2, y2))); }

HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect) {
  if (!lprect) return qv::fail(ERROR_INVALID_PARAMETER, HRGN(nullptr));
  return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

// Handled as a polygon list of length one, so polyPolygon does the checks on the pointer, count
// and mode.
HRGN WINAPI CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode) {
  INT count = cPoint;
  return polyPolygon(pptl, &count, 1, iMode);
}

HRGN WINAPI CreatePolyPolygonRgn(const POINT* pptl, const INT* pc, int cPoly, int iMode) {
  return polyPolygon(pptl, pc, cPoly, iMode);
}

HRGN WINAPI ExtCreateRegion(const XFORM* lpx, DWORD nCount, const RGNDATA* lpData) {
  // The order matters: nCount must cover the header before any header field is read.
  if (!lpData || nCount < sizeof(RGNDATAHEADER) || lpData->rdh.dwSize < sizeof(RGNDATAHEADER) ||
      lpData->rdh.iType != RDH_RECTANGLES || lpData->rdh.dwSize > nCount)
    return qv::fail(ERROR_INVALID_PARAMETER, HRGN(nullptr));
  // Counts the whole rectangles that fit after the header: 80 bytes with a 32-byte header leave
  // room for 3. Dividing here avoids multiplying the caller's nCount, which could overflow.
  DWORD room = (nCount - lpData->rdh.dwSize) / sizeof(RECT);
  if (lpData->rdh.nCount > room) return qv::fail(ERROR_INVALID_PARAMETER, HRGN(nullptr));
  // Rectangles start at dwSize, not at the Buffer member, so a longer header is stepped over.
  const RECT* rects = reinterpret_cast<const RECT*>(reinterpret_cast<const BYTE*>(lpData) + lpData->rdh.dwSize);
  try {
    std::vector<RECTL> list;
    // Only an exact identity takes the direct path, which keeps whole-pixel rectangles and needs
    // no scan conversion.
    bool identity = !lpx || (lpx->eM11 == 1 && lpx->eM12 == 0 && lpx->eM21 == 0 && lpx->eM22 == 1 &&
                             lpx->eDx == 0 && lpx->eDy == 0);
    if (identity) {
      for (DWORD i = 0; i < lpData->rdh.nCount; ++i)
        list.push_back(orderedRect(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom));
      return newRegion(Region::fromRects(list.data(), list.size()));
    }
    // Through a transform every rectangle becomes a quadrilateral; their union is the region.
    std::vector<POINTFIX> points;
    std::vector<INT> counts;
    for (DWORD i = 0; i < lpData->rdh.nCount; ++i) {
      const RECT& r = rects[i];
      // The corners run around the edge, not across it, so the figure does not cross itself.
      POINT corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
      for (const POINT& c : corners) {
        // Points are row vectors: with eM11 2, eM21 0 and eDx 5, an x of 10 becomes 25, stored
        // below as 400 sixteenths.
        double x = c.x * lpx->eM11 + c.y * lpx->eM21 + lpx->eDx;
        double y = c.x * lpx->eM12 + c.y * lpx->eM22 + lpx->eDy;
        if (std::fabs(x) > (1 << 26) || std::fabs(y) > (1 << 26))
          return qv::fail(ERROR_INVALID_PARAMETER, HRGN(nullptr));
        points.push_back(POINTFIX{static_cast<LONG>(std::lround(x * 16)), static_cast<LONG>(std::lround(y * 16))});
      }
      counts.push_back(4);
    }
    Region region;
    // WINDING makes overlaps of rectangles that run the same way add up, where ALTERNATE would cut
    // them out. With no rectangles the region stays as constructed.
    if (!counts.empty() && !polygonRegion(points.data(), counts.data(), static_cast<int>(counts.size()), WINDING,
                                          region))
      return HRGN(nullptr);
    return newRegion(std::move(region));
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY, HRGN(nullptr));
  }
}

// Replaces the contents in place, so the handle stays valid and keeps its identity.
BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom) {
  auto rgn = lookupRegion(hrgn);
  if (!rgn) return qv::fail(ERROR_INVALID_HANDLE);
  rgn->region = Region(orderedRect(left, top, right, bottom));
  return TRUE;
}

// The destination must already be a region; its old contents are replaced. It may also be one of
// the sources.
int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
  auto dst = lookupRegion(hrgnDst);
  auto a = lookupRegion(hrgnSrc1);
  if (!dst || !a) return qv::fail(ERROR_INVALID_HANDLE, ERROR);
  if (iMode < RGN_MIN || iMode > RGN_MAX) return qv::fail(ERROR_INVALID_PARAMETER, ERROR);
  try {
    // A copy has no second source, so hrgnSrc2 is looked up only after this case and may be
    // anything here.
    if (iMode == RGN_COPY) {
      dst->region = a->region;
      return complexityOf(dst->region);
    }
    auto b = lookupRegion(hrgnSrc2);
    if (!b) return qv::fail(ERROR_INVALID_HANDLE, ERROR);
    // With the mode range checked and RGN_COPY gone, the last case is RGN_DIFF: the first region
    // less the second.
    Region::Op op = iMode == RGN_AND ? Region::Op::Intersect
                    : iMode == RGN_OR ? Region::Op::Union
                    : iMode == RGN_XOR ? Region::Op::Xor
                                       : Region::Op::Exclude;
    // The result is complete before it is assigned, so dst being a or b does no harm, and a failed
    // allocation in combine leaves dst as it was.
    dst->region = Region::combine(a->region, b->region, op);
    return complexityOf(dst->region);
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY, ERROR);
  }
}

BOOL WINAPI EqualRgn(HRGN hrgn1, HRGN hrgn2) {
  auto a = lookupRegion(hrgn1);
  auto b = lookupRegion(hrgn2);
  // ERROR is 0, so a bad handle reads as FALSE, just like two unequal regions.
  if (!a || !b) return qv::fail(ERROR_INVALID_HANDLE, ERROR);
  return a->region == b->region;
}

int WINAPI OffsetRgn(HRGN hrgn, int x, int y) {
  auto rgn = lookupRegion(hrgn);
  if (!rgn) return qv::fail(ERROR_INVALID_HANDLE, ERROR);
  if (!rgn->region.offset(x, y)) return qv::fail(ERROR_INVALID_PARAMETER, ERROR);
  return complexityOf(rgn->region);
}

int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc) {
  auto rgn = lookupRegion(hrgn);
  if (!rgn) return qv::fail(ERROR_INVALID_HANDLE, ERROR);
  if (!lprc) return qv::fail(ERROR_INVALID_PARAMETER, ERROR);
  RECTL box = rgn->region.bounds();
  *lprc = RECT{box.left, box.top, box.right, box.bottom};
  return complexityOf(rgn->region);
}

BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y) {
  auto rgn = lookupRegion(hrgn);
  if (!rgn) return qv::fail(ERROR_INVALID_HANDLE);
  return rgn->region.contains(x, y);
}

BOOL WINAPI RectInRegion(HRGN hrgn, const RECT* lprect) {
  auto rgn = lookupRegion(hrgn);
  if (!rgn) return qv::fail(ERROR_INVALID_HANDLE);
  if (!lprect) return qv::fail(ERROR_INVALID_PARAMETER);
  try {
    // True when the two share any area. The rectangle is made a region for the test, which is why
    // a plain query can run out of memory.
    return !rgn->region.intersect(Region(orderedRect(lprect->left, lprect->top, lprect->right, lprect->bottom)))
                .empty();
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

// Called with no buffer it returns the bytes needed, whatever nCount says: three rectangles take
// 32 + 3 * 16 = 80. The layout written is the one ExtCreateRegion reads.
DWORD WINAPI GetRegionData(HRGN hrgn, DWORD nCount, LPRGNDATA lpRgnData) {
  auto rgn = lookupRegion(hrgn);
  if (!rgn) return qv::fail(ERROR_INVALID_HANDLE, DWORD(0));
  const auto& rects = rgn->region.rects();
  DWORD size = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  if (!lpRgnData) return size;
  if (nCount < size) return qv::fail(ERROR_INSUFFICIENT_BUFFER, DWORD(0));
  RECTL box = rgn->region.bounds();
  lpRgnData->rdh = RGNDATAHEADER{sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(rects.size()),
                                 static_cast<DWORD>(rects.size() * sizeof(RECT)),
                                 RECT{box.left, box.top, box.right, box.bottom}};
  if (!rects.empty()) memcpy(lpRgnData->Buffer, rects.data(), rects.size() * sizeof(RECT));
  return nCount;
}

}  // extern "C"
