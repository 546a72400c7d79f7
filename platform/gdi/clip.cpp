// The clip calls: selecting, combining, offsetting and querying a DC's clip region.
#include "gdi/dc.h"
#include "gdi/regions.h"

#include "engine/pixel.h"
#include "kernel/handles.h"

#include <new>

namespace qv::gdi {

// A logical rectangle in device pixels: a rectangle, or a quadrilateral under rotation.
bool logicalRectRegion(const DcState& s, const RECT& rc, Region& out) {
  // With both cross terms zero the axes stay aligned, so a rectangle maps to a rectangle. Rotation
  // or shear, a quarter turn included, takes the polygon path below.
  Matrix m = toDevice(s);
  POINTFIX corners[4] = {toDeviceFix(s, rc.left, rc.top), toDeviceFix(s, rc.right, rc.top),
                         toDeviceFix(s, rc.right, rc.bottom), toDeviceFix(s, rc.left, rc.bottom)};
  if (m.m12 == 0 && m.m21 == 0) {
    // Corners 0 and 2 are opposite ends of the diagonal. A mapping that flips an axis puts corner
    // 0 beyond corner 2, hence orderedRect. fixToInt rounds to the nearest pixel: 24 in 28.4 is
    // 1.5 and gives (24 + 8) >> 4 = 2.
    out = Region(orderedRect(fixToInt(corners[0].x), fixToInt(corners[0].y), fixToInt(corners[2].x),
                             fixToInt(corners[2].y)));
    return true;
  }
  INT count = 4;
  return polygonRegion(corners, &count, 1, WINDING, out);
}

}  // namespace qv::gdi

using namespace qv::gdi;
using qv::Region;

namespace {

// The whole device as a region, standing for "no clip" in the combining calls.
Region deviceArea(const DcObject& dc) {
  // The surface wins over width and height because a memory DC keeps the size of its reference
  // device, which can differ from the bitmap selected into it.
  if (dc.surface) return Region(RECTL{0, 0, dc.surface->sizlBitmap.cx, dc.surface->sizlBitmap.cy});
  return Region(RECTL{0, 0, dc.width, dc.height});
}

}  // namespace

namespace qv::gdi {
int combineDcClip(DcObject& dc, const Region* region, int mode) {
  try {
    if (mode == RGN_COPY) {
      if (region)
        dc.state.clip = *region;
      else
        dc.state.clip.reset();
    } else {
      // A null region has a meaning for RGN_COPY alone; the other modes need a second operand.
      if (!region) return qv::fail(ERROR_INVALID_PARAMETER, ERROR);
      // A missing clip counts as the whole device here. On a 100x100 surface without a clip,
      // RGN_DIFF with (0,0)-(50,100) leaves (50,0)-(100,100).
      Region current = dc.state.clip ? *dc.state.clip : deviceArea(dc);
      // Any mode not named here ends up as Exclude, so callers must pass a checked mode;
      // ExtSelectClipRgn tests the range first and clipRect gets RGN_AND or RGN_DIFF.
      Region::Op op = mode == RGN_AND ? Region::Op::Intersect
                      : mode == RGN_OR ? Region::Op::Union
                      : mode == RGN_XOR ? Region::Op::Xor
                                        : Region::Op::Exclude;
      // The result is built before it is assigned, so running out of memory in combine leaves the
      // old clip in place.
      dc.state.clip = Region::combine(current, *region, op);
    }
    return complexityOf(dc.state.clip ? *dc.state.clip : deviceArea(dc));
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY, ERROR);
  }
}

}  // namespace qv::gdi

namespace {

int clipRect(HDC hdc, int left, int top, int right, int bottom, int mode, const char* name) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, ERROR);
  Region region;
  try {
    if (!logicalRectRegion(dc->state, RECT{left, top, right, bottom}, region)) return ERROR;
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY, ERROR);
  }
  // The log gets the logical coordinates as the caller gave them, and the line is written before
  // the clip changes.
  dc->record(std::string(name) + " " + std::to_string(left) + " " + std::to_string(top) + " " +
             std::to_string(right) + " " + std::to_string(bottom));
  return combineDcClip(*dc, &region, mode);
}

// The drawable part of the DC in device coordinates (clip ∩ visible ∩ surface, moved back by the origin).
Region visibleClip(DcObject& dc) {
  // drawableRegion answers in surface coordinates. With the origin at (100,50), surface point
  // (130,70) becomes device point (30,20).
  Region area = drawableRegion(dc);
  area.offset(-dc.origin.x, -dc.origin.y);
  return area;
}

}  // namespace

extern "C" {

int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) { return ExtSelectClipRgn(hdc, hrgn, RGN_COPY); }

int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, ERROR);
  if (mode < RGN_MIN || mode > RGN_MAX) return qv::fail(ERROR_INVALID_PARAMETER, ERROR);
  std::shared_ptr<RegionObject> rgn;
  // A null handle is passed on as a null region: RGN_COPY then removes the clip, and the other
  // modes fail in combineDcClip. A handle that is given but unknown fails here.
  if (hrgn) {
    rgn = lookupRegion(hrgn);
    if (!rgn) return qv::fail(ERROR_INVALID_HANDLE, ERROR);
  }
  dc->record("ExtSelectClipRgn " + std::to_string(mode) + (rgn ? " region" : " none"));
  return combineDcClip(*dc, rgn ? &rgn->region : nullptr, mode);
}

int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return clipRect(hdc, left, top, right, bottom, RGN_AND, "IntersectClipRect");
}

int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return clipRect(hdc, left, top, right, bottom, RGN_DIFF, "ExcludeClipRect");
}

int WINAPI OffsetClipRgn(HDC hdc, int x, int y) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, ERROR);
  // The offset is a logical distance, not a point. Mapping (0,0) as well and subtracting it
  // cancels the translation: if x maps to 2x + 50, an offset of 10 gives 70 - 50 = 20 pixels.
  POINTFIX origin = toDeviceFix(dc->state, 0, 0), moved = toDeviceFix(dc->state, x, y);
  LONG dx = fixToInt(moved.x) - fixToInt(origin.x), dy = fixToInt(moved.y) - fixToInt(origin.y);
  // Without a clip region there is nothing to move, and the call still succeeds with the
  // complexity of the device area.
  if (dc->state.clip && !dc->state.clip->offset(dx, dy)) return qv::fail(ERROR_INVALID_PARAMETER, ERROR);
  return complexityOf(dc->state.clip ? *dc->state.clip : deviceArea(*dc));
}

int WINAPI GetClipBox(HDC hdc, LPRECT lprect) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, ERROR);
  if (!lprect) return qv::fail(ERROR_INVALID_PARAMETER, ERROR);
  try {
    Region area = visibleClip(*dc);
    RECTL box = area.bounds();
    POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
    DPtoLP(hdc, corners, 2);
    // Converting to logical units can swap the edges when an axis is flipped, so the corners are
    // put in order again before they are stored.
    RECTL logical = orderedRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    *lprect = RECT{logical.left, logical.top, logical.right, logical.bottom};
    return complexityOf(area);
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY, ERROR);
  }
}

int WINAPI GetClipRgn(HDC hdc, HRGN hrgn) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, -1);
  auto rgn = lookupRegion(hrgn);
  if (!rgn) return qv::fail(ERROR_INVALID_HANDLE, -1);
  // Having no clip returns 0 and leaves the caller's region unchanged. The copy below holds the
  // DC's own clip in device coordinates, without the visible region or the surface bounds.
  if (!dc->state.clip) return 0;
  try {
    rgn->region = *dc->state.clip;
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY, -1);
  }
  return 1;
}

BOOL WINAPI PtVisible(HDC hdc, int x, int y) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, -1);
  POINTFIX p = toDeviceFix(dc->state, x, y);
  // The point is moved onto the surface instead of moving the region back, which gives the same
  // answer as visibleClip with one addition per axis.
  return drawableRegion(*dc).contains(fixToInt(p.x) + dc->origin.x, fixToInt(p.y) + dc->origin.y);
}

BOOL WINAPI RectVisible(HDC hdc, const RECT* lprect) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE);
  if (!lprect) return qv::fail(ERROR_INVALID_PARAMETER);
  try {
    Region region;
    if (!logicalRectRegion(dc->state, *lprect, region)) return FALSE;
    // Both regions are in device coordinates: logicalRectRegion produces them so, and visibleClip
    // has taken the origin off.
    return !visibleClip(*dc).intersect(region).empty();
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

}  // extern "C"
