// Coordinates: mapping modes, window and viewport, world transforms, LPtoDP and DPtoLP.
#include "gdi/dc.h"

#include "kernel/handles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv::gdi {
namespace {

// Widening comes before the negation because -2147483648 has no positive LONG; here it becomes
// 2147483648.
long long magnitude(LONG v) { return v < 0 ? -static_cast<long long>(v) : v; }

// Window extents of the fixed modes, against a viewport of (dpiX, -dpiY): units per inch.
bool fixedUnitsPerInch(int mode, LONG* units) {
  // Each value is how many logical units make one inch, such as 254 tenths of a millimetre in
  // MM_LOMETRIC. For the other modes the answer is false and *units is left unset, so the caller
  // must not read it then.
  switch (mode) {
    case MM_LOMETRIC: *units = 254; return true;
    case MM_HIMETRIC: *units = 2540; return true;
    case MM_LOENGLISH: *units = 100; return true;
    case MM_HIENGLISH: *units = 1000; return true;
    case MM_TWIPS: *units = 1440; return true;
    default: return false;
  }
}

// Points are row vectors, so the product applies a first and b second. With a scaling by 2 and b
// moving by 10, x = 3 gives 16; with the two swapped it gives 26. The result is built in a local,
// so a caller may store it over either input.
XFORM multiply(const XFORM& a, const XFORM& b) {
  XFORM r;
  r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
  r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
  r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
  r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
  r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
  r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
  return r;
}

// The setters below refuse a singular matrix because DPtoLP has to be able to invert the whole
// mapping.
bool invertible(const XFORM& x) { return x.eM11 * x.eM22 - x.eM12 * x.eM21 != 0.0f; }

// Halves round upwards, not away from zero: 2.5 gives 3 and -2.5 gives -2. The limits are tested
// first because converting an out-of-range double to LONG is undefined.
LONG roundToLong(double v) {
  if (v >= 2147483647.0) return 0x7FFFFFFF;
  if (v <= -2147483648.0) return static_cast<LONG>(0x80000000);
  return static_cast<LONG>(std::floor(v + 0.5));
}

template <class F>
BOOL withDc(HDC hdc, F f) {
  // The callable runs only after the handle has resolved, so the lambdas below need no check of
  // the DC. Their return type is deduced, so every return in one lambda must have the same type.
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE);
  return f(*dc);
}

bool scalable(const DcState& s) { return s.mapMode == MM_ISOTROPIC || s.mapMode == MM_ANISOTROPIC; }

}  // namespace

// out must be a different object from this one, since its fields are written while the source's
// are still being read. The offsets come last because they pass the old offset through the
// inverted 2x2 part: scale 2 with offset 10 gives scale 0.5 with offset -5. A zero determinant
// leaves out untouched.
bool Matrix::invert(Matrix& out) const {
  double det = m11 * m22 - m12 * m21;
  if (det == 0) return false;
  out.m11 = m22 / det;
  out.m12 = -m12 / det;
  out.m21 = -m21 / det;
  out.m22 = m11 / det;
  out.dx = -(dx * out.m11 + dy * out.m21);
  out.dy = -(dx * out.m12 + dy * out.m22);
  return true;
}

// Folds the world transform and the window-to-viewport mapping into one matrix. Window extents
// must not be 0, which the extent setters ensure. Example: window extent 100 and origin 10,
// viewport extent 200 and origin 5 give a scale of 2 and an offset of 5 - 20 = -15, so logical 10
// lands on device 5, the viewport origin.
Matrix toDevice(const DcState& s) {
  double sx = static_cast<double>(s.viewportExt.cx) / s.windowExt.cx;
  double sy = static_cast<double>(s.viewportExt.cy) / s.windowExt.cy;
  double ox = s.viewportOrg.x - s.windowOrg.x * sx;
  double oy = s.viewportOrg.y - s.windowOrg.y * sy;
  XFORM w = s.graphicsMode == GM_ADVANCED ? s.world : XFORM{1, 0, 0, 1, 0, 0};
  Matrix m;
  // The page scale is applied after the world transform, so terms feeding x take sx and terms
  // feeding y take sy, the off-diagonal ones included.
  m.m11 = w.eM11 * sx;
  m.m12 = w.eM12 * sy;
  m.m21 = w.eM21 * sx;
  m.m22 = w.eM22 * sy;
  m.dx = w.eDx * sx + ox;
  m.dy = w.eDy * sy + oy;
  return m;
}

// POINTFIX holds 28.4 fixed point, hence the factor 16: a device x of 10.3 becomes 164.8 and is
// stored as 165. Values beyond the LONG range saturate in roundToLong.
POINTFIX toDeviceFix(const DcState& s, double x, double y) {
  Matrix m = toDevice(s);
  double dx = (x * m.m11 + y * m.m21 + m.dx) * 16;
  double dy = (x * m.m12 + y * m.m22 + m.dy) * 16;
  return POINTFIX{roundToLong(dx), roundToLong(dy)};
}

// Makes both axes use the same scale by shrinking one viewport extent; the window extent stays as
// set. With window 100 x 200 and viewport 96 x -96, 96 * 200 exceeds 96 * 100, so cx becomes 96 *
// 100 / 200 = 48 and both scales are 0.48 in size. The viewport is overwritten in place, so the
// order of extent calls affects the result.
void fitIsotropic(DcState& s) {
  if (s.mapMode != MM_ISOTROPIC) return;
  long long wx = magnitude(s.windowExt.cx), wy = magnitude(s.windowExt.cy);
  long long vx = magnitude(s.viewportExt.cx), vy = magnitude(s.viewportExt.cy);
  // A zero extent has no ratio to fit and would end up as a divisor below.
  if (!wx || !wy || !vx || !vy) return;
  // Units per window unit along x are vx / wx, along y vy / wy; the larger one is shrunk.
  if (vx * wy < vy * wx) {
    // The floor of 1 stops a very small ratio from rounding to 0, which would make the mapping
    // singular. The sign is put back afterwards, so an axis that was flipped stays flipped.
    LONG fitted = std::max<LONG>(1, static_cast<LONG>(std::llround(static_cast<double>(vx) * wy / wx)));
    s.viewportExt.cy = s.viewportExt.cy < 0 ? -fitted : fitted;
  } else if (vx * wy > vy * wx) {
    LONG fitted = std::max<LONG>(1, static_cast<LONG>(std::llround(static_cast<double>(vy) * wx / wy)));
    s.viewportExt.cx = s.viewportExt.cx < 0 ? -fitted : fitted;
  }
}

}  // namespace qv::gdi

using namespace qv::gdi;

extern "C" {

// Returns the previous mode; 0 can mean only failure because the valid modes start at MM_MIN,
// which is 1. MM_ANISOTROPIC matches neither branch below and so keeps the extents of the mode
// before it.
int WINAPI SetMapMode(HDC hdc, int mode) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, 0);
  if (mode < MM_MIN || mode > MM_MAX) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  DcState& s = dc->state;
  int old = s.mapMode;
  LONG units;
  if (mode == MM_TEXT) {
    s.windowExt = SIZE{1, 1};
    s.viewportExt = SIZE{1, 1};
  } else if (fixedUnitsPerInch(mode, &units) || mode == MM_ISOTROPIC) {
    if (mode == MM_ISOTROPIC) units = 254;  // starts with the metric extents
    s.windowExt = SIZE{units, units};
    // The negative y extent makes logical y grow upwards. At 96 dpi in MM_LOMETRIC, y = 254 lands
    // 96 pixels above the viewport origin.
    s.viewportExt = SIZE{dc->dpiX, -dc->dpiY};
  }
  s.mapMode = mode;
  // fitIsotropic tests mapMode, so the new mode has to be stored first. It has work to do here
  // when the two resolutions differ: 96 x 120 dpi turns a viewport of 96 x -120 into 96 x -96.
  fitIsotropic(s);
  dc->record("SetMapMode " + std::to_string(mode));
  return old;
}

int WINAPI GetMapMode(HDC hdc) {
  auto dc = lookupDc(hdc);
  return dc ? dc->state.mapMode : qv::fail(ERROR_INVALID_HANDLE, 0);
}

int WINAPI SetGraphicsMode(HDC hdc, int mode) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, 0);
  if (mode != GM_COMPATIBLE && mode != GM_ADVANCED) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  const XFORM& w = dc->state.world;
  // The comparison is exact. A caller leaving advanced mode must reset the transform first, while
  // still in that mode, because ModifyWorldTransform refuses to run in compatible mode.
  bool identity = w.eM11 == 1 && w.eM12 == 0 && w.eM21 == 0 && w.eM22 == 1 && w.eDx == 0 && w.eDy == 0;
  // Going back to compatible mode needs the identity world transform, as GDI asks.
  if (mode == GM_COMPATIBLE && !identity) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  int old = dc->state.graphicsMode;
  dc->state.graphicsMode = mode;
  dc->record("SetGraphicsMode " + std::to_string(mode));
  return old;
}

int WINAPI GetGraphicsMode(HDC hdc) {
  auto dc = lookupDc(hdc);
  return dc ? dc->state.graphicsMode : qv::fail(ERROR_INVALID_HANDLE, 0);
}

BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return withDc(hdc, [&](DcObject& dc) {
    // The old origin is copied out before the new one is stored. The same order holds in the other
    // setters that hand back a previous value.
    if (lppt) *lppt = dc.state.windowOrg;
    dc.state.windowOrg = POINT{x, y};
    dc.record("SetWindowOrgEx " + std::to_string(x) + " " + std::to_string(y));
    return TRUE;
  });
}

BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppt) {
  return withDc(hdc, [&](DcObject& dc) {
    if (!lppt) return qv::fail(ERROR_INVALID_PARAMETER);
    *lppt = dc.state.windowOrg;
    return TRUE;
  });
}

// The viewport origin is in device units: toDevice adds it unscaled, whereas the window origin is
// multiplied by the scale and subtracted.
BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return withDc(hdc, [&](DcObject& dc) {
    if (lppt) *lppt = dc.state.viewportOrg;
    dc.state.viewportOrg = POINT{x, y};
    dc.record("SetViewportOrgEx " + std::to_string(x) + " " + std::to_string(y));
    return TRUE;
  });
}

BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppt) {
  return withDc(hdc, [&](DcObject& dc) {
    if (!lppt) return qv::fail(ERROR_INVALID_PARAMETER);
    *lppt = dc.state.viewportOrg;
    return TRUE;
  });
}

BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return withDc(hdc, [&](DcObject& dc) {
    if (lppt) *lppt = dc.state.windowOrg;
    // The offset is in logical units, so at a scale of 2 adding 10 moves the output by -20 device
    // units.
    dc.state.windowOrg.x += x;
    dc.state.windowOrg.y += y;
    return TRUE;
  });
}

BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return withDc(hdc, [&](DcObject& dc) {
    if (lppt) *lppt = dc.state.viewportOrg;
    dc.state.viewportOrg.x += x;
    dc.state.viewportOrg.y += y;
    return TRUE;
  });
}

// Extents change only in the two scalable modes; elsewhere the call succeeds and changes nothing.
BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
  return withDc(hdc, [&](DcObject& dc) {
    // The current extent is handed back before any check, so the caller gets it even when the mode
    // ignores the change or the new values are refused.
    if (lpsz) *lpsz = dc.state.windowExt;
    if (!scalable(dc.state)) return TRUE;
    // toDevice divides by the window extent, so a zero must never be stored.
    if (x == 0 || y == 0) return qv::fail(ERROR_INVALID_PARAMETER);
    dc.state.windowExt = SIZE{x, y};
    fitIsotropic(dc.state);
    dc.record("SetWindowExtEx " + std::to_string(x) + " " + std::to_string(y));
    return TRUE;
  });
}

BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE lpsize) {
  return withDc(hdc, [&](DcObject& dc) {
    if (!lpsize) return qv::fail(ERROR_INVALID_PARAMETER);
    *lpsize = dc.state.windowExt;
    return TRUE;
  });
}

BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
  return withDc(hdc, [&](DcObject& dc) {
    if (lpsz) *lpsz = dc.state.viewportExt;
    if (!scalable(dc.state)) return TRUE;
    // A zero viewport extent would flatten an axis, and DPtoLP could no longer invert the mapping.
    if (x == 0 || y == 0) return qv::fail(ERROR_INVALID_PARAMETER);
    dc.state.viewportExt = SIZE{x, y};
    // In MM_ISOTROPIC the stored extent can differ from the one asked for: over a 100 x 100
    // window, 300 x 200 is kept as 200 x 200.
    fitIsotropic(dc.state);
    dc.record("SetViewportExtEx " + std::to_string(x) + " " + std::to_string(y));
    return TRUE;
  });
}

BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE lpsize) {
  return withDc(hdc, [&](DcObject& dc) {
    if (!lpsize) return qv::fail(ERROR_INVALID_PARAMETER);
    *lpsize = dc.state.viewportExt;
    return TRUE;
  });
}

BOOL WINAPI ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz) {
  return withDc(hdc, [&](DcObject& dc) {
    if (lpsz) *lpsz = dc.state.windowExt;
    if (!scalable(dc.state)) return TRUE;
    if (xd == 0 || yd == 0) return qv::fail(ERROR_INVALID_PARAMETER);
    // The product is formed in 64 bits before the division, which truncates toward zero: an extent
    // of 5 scaled by 1/2 becomes 2.
    SIZE e{static_cast<LONG>(static_cast<long long>(dc.state.windowExt.cx) * xn / xd),
           static_cast<LONG>(static_cast<long long>(dc.state.windowExt.cy) * yn / yd)};
    // Truncation can reach 0 from nonzero factors, as 1 scaled by 1/2 does; the old extent is then
    // kept.
    if (e.cx == 0 || e.cy == 0) return qv::fail(ERROR_INVALID_PARAMETER);
    dc.state.windowExt = e;
    fitIsotropic(dc.state);
    return TRUE;
  });
}

BOOL WINAPI ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz) {
  return withDc(hdc, [&](DcObject& dc) {
    if (lpsz) *lpsz = dc.state.viewportExt;
    if (!scalable(dc.state)) return TRUE;
    if (xd == 0 || yd == 0) return qv::fail(ERROR_INVALID_PARAMETER);
    SIZE e{static_cast<LONG>(static_cast<long long>(dc.state.viewportExt.cx) * xn / xd),
           static_cast<LONG>(static_cast<long long>(dc.state.viewportExt.cy) * yn / yd)};
    if (e.cx == 0 || e.cy == 0) return qv::fail(ERROR_INVALID_PARAMETER);
    dc.state.viewportExt = e;
    fitIsotropic(dc.state);
    return TRUE;
  });
}

BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* lpxf) {
  return withDc(hdc, [&](DcObject& dc) {
    // The null test has to stand before invertible, which reads the matrix.
    if (dc.state.graphicsMode != GM_ADVANCED || !lpxf || !invertible(*lpxf)) return qv::fail(ERROR_INVALID_PARAMETER);
    dc.state.world = *lpxf;
    dc.record("SetWorldTransform");
    return TRUE;
  });
}

BOOL WINAPI GetWorldTransform(HDC hdc, LPXFORM lpxf) {
  return withDc(hdc, [&](DcObject& dc) {
    if (!lpxf) return qv::fail(ERROR_INVALID_PARAMETER);
    *lpxf = dc.state.world;
    return TRUE;
  });
}

// The product is worked out in a local and stored only if it can be inverted, so a failed call
// leaves the old transform in force. lpxf may be null for MWT_IDENTITY, which doesn't read it.
BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode) {
  return withDc(hdc, [&](DcObject& dc) {
    if (dc.state.graphicsMode != GM_ADVANCED) return qv::fail(ERROR_INVALID_PARAMETER);
    XFORM result;
    switch (mode) {
      case MWT_IDENTITY: result = XFORM{1, 0, 0, 1, 0, 0}; break;
      case MWT_LEFTMULTIPLY:
        if (!lpxf) return qv::fail(ERROR_INVALID_PARAMETER);
        // The new matrix acts before the existing one. If the world moves by 10 and the new matrix
        // scales by 2, x = 3 gives 16; the right multiply below gives 26.
        result = multiply(*lpxf, dc.state.world);
        break;
      case MWT_RIGHTMULTIPLY:
        if (!lpxf) return qv::fail(ERROR_INVALID_PARAMETER);
        result = multiply(dc.state.world, *lpxf);
        break;
      default: return qv::fail(ERROR_INVALID_PARAMETER);
    }
    // Two invertible matrices can still have a product whose float determinant underflows to 0, so
    // the result itself is tested.
    if (!invertible(result)) return qv::fail(ERROR_INVALID_PARAMETER);
    dc.state.world = result;
    dc.record("ModifyWorldTransform " + std::to_string(mode));
    return TRUE;
  });
}

// Needs no DC, and unlike the world transform setters it accepts singular matrices. lpxfOut may be
// the same as either input.
BOOL WINAPI CombineTransform(LPXFORM lpxfOut, const XFORM* lpxf1, const XFORM* lpxf2) {
  if (!lpxfOut || !lpxf1 || !lpxf2) return qv::fail(ERROR_INVALID_PARAMETER);
  *lpxfOut = multiply(*lpxf1, *lpxf2);
  return TRUE;
}

BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c) {
  return withDc(hdc, [&](DcObject& dc) {
    // A null array is accepted when the count is 0, and the call then succeeds without touching
    // anything.
    if (c < 0 || (c > 0 && !lppt)) return qv::fail(ERROR_INVALID_PARAMETER);
    for (int i = 0; i < c; ++i) {
      POINTFIX p = toDeviceFix(dc.state, lppt[i].x, lppt[i].y);
      lppt[i] = POINT{fixToInt(p.x), fixToInt(p.y)};
    }
    return TRUE;
  });
}

BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c) {
  return withDc(hdc, [&](DcObject& dc) {
    if (c < 0 || (c > 0 && !lppt)) return qv::fail(ERROR_INVALID_PARAMETER);
    Matrix inverse;
    // The inverse is computed once, before the loop, so a mapping that can't be inverted fails
    // with all the points unchanged.
    if (!toDevice(dc.state).invert(inverse)) return qv::fail(ERROR_INVALID_PARAMETER);
    for (int i = 0; i < c; ++i) {
      // Both coordinates are read before the point is overwritten, since each result depends on
      // both under rotation or shear. Results round to nearest: at a scale of 3, device 5 is 1.67
      // and becomes logical 2.
      double x = lppt[i].x, y = lppt[i].y;
      lppt[i] = POINT{roundToLong(x * inverse.m11 + y * inverse.m21 + inverse.dx),
                      roundToLong(x * inverse.m12 + y * inverse.m22 + inverse.dy)};
    }
    return TRUE;
  });
}

}  // extern "C"
