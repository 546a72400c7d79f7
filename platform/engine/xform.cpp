// XFORMOBJ services: the transform's complexity and matrix, and transforming points with it.
#include "engine/xform_object.h"

#include "kernel/handles.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

namespace qv {

namespace {

// Ties each XFORMOBJ address to the EngineXform around it and does the matrix arithmetic behind
// the XFORMOBJ services. Constructors enter the object in a table and the destructor takes it out;
// the exported functions look their pointer up through from and fail if it is not listed. The
// mutex covers the table alone, not the matrix, so an object must stay alive and unchanged while a
// call uses it.
std::mutex& xformTableLock() {
  static std::mutex lock;
  return lock;
}

// Built on first use, so transforms constructed during static initialisation find it ready. Hold
// xformTableLock while using it.
std::unordered_map<XFORMOBJ*, EngineXform*>& xformTable() {
  static std::unordered_map<XFORMOBJ*, EngineXform*> table;
  return table;
}

// Rounds to the nearest LONG (halves away from zero); false when out of range or not a number.
bool toLong(double v, LONG* out) {
  double r = std::round(v);
  // Written as a negated range test because NaN fails both comparisons and so is refused too.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return false;
  *out = static_cast<LONG>(r);
  return true;
}

}  // namespace

EngineXform::EngineXform() { enter(); }

EngineXform::EngineXform(double a, double b, double c, double d, double x, double y) {
  set(a, b, c, d, x, y);
  enter();
}

EngineXform::~EngineXform() {
  std::lock_guard<std::mutex> hold(xformTableLock());
  xformTable().erase(&xo_);
}

void EngineXform::enter() {
  std::lock_guard<std::mutex> hold(xformTableLock());
  // The key is the address of a member, so the object must not move while it is listed.
  xformTable()[&xo_] = this;
}

// The pointer is only compared with the keys, never dereferenced, so an unknown one yields null.
EngineXform* EngineXform::from(XFORMOBJ* pxo) {
  if (!pxo) return nullptr;
  std::lock_guard<std::mutex> hold(xformTableLock());
  auto it = xformTable().find(pxo);
  return it == xformTable().end() ? nullptr : it->second;
}

void EngineXform::set(double a, double b, double c, double d, double x, double y) {
  m11 = a, m12 = b, m21 = c, m22 = d, dx = x, dy = y;
}

// Tests run from the most general class down, with exact comparisons: a scale with an offset
// reports GX_SCALE.
ULONG EngineXform::complexity() const {
  if (m12 != 0 || m21 != 0) return GX_GENERAL;
  if (m11 != 1 || m22 != 1) return GX_SCALE;
  return dx != 0 || dy != 0 ? GX_OFFSET : GX_IDENTITY;
}

XFORML EngineXform::toXforml() const {
  return XFORML{static_cast<FLOATL>(m11), static_cast<FLOATL>(m12), static_cast<FLOATL>(m21),
                static_cast<FLOATL>(m22), static_cast<FLOATL>(dx),  static_cast<FLOATL>(dy)};
}

FLOATOBJ_XFORM EngineXform::toFloatObjXform() const {
  return FLOATOBJ_XFORM{makeFloatObj(m11), makeFloatObj(m12), makeFloatObj(m21),
                        makeFloatObj(m22), makeFloatObj(dx),  makeFloatObj(dy)};
}

bool EngineXform::apply(ULONG mode, ULONG count, const void* in, void* out) const {
  if (mode > XF_INV_FXTOL) return fail(ERROR_INVALID_PARAMETER);
  bool inverse = mode == XF_INV_LTOL || mode == XF_INV_FXTOL;
  double a = m11, b = m12, c = m21, d = m22;
  if (inverse) {
    double det = m11 * m22 - m12 * m21;
    // A nearly singular matrix passes here; results too large for a LONG are then caught by
    // toLong.
    if (det == 0 || !std::isfinite(det)) return fail(ERROR_INVALID_PARAMETER);
    // Inverse of the 2x2 part: m11 = 2, m22 = 4 with no shear gives det 8, a = 0.5 and d = 0.25.
    a = m22 / det, b = -m12 / det, c = -m21 / det, d = m11 / det;
  }
  // Fixed-point values carry 4 fraction bits: 32 is read as 2.0, and with the identity XF_LTOFX
  // turns 3 into 48.
  double inScale = mode == XF_INV_FXTOL ? 1.0 / 16 : 1.0;
  double outScale = mode == XF_LTOFX ? 16.0 : 1.0;
  // POINTL and POINTFIX are both two LONGs, so the arrays read alike; in and out may overlap.
  const LONG* src = static_cast<const LONG*>(in);
  LONG* dst = static_cast<LONG*>(out);
  auto image = [&](ULONG i, LONG* x, LONG* y) {
    double px = src[2 * i] * inScale, py = src[2 * i + 1] * inScale;
    return toLong((px * a + py * c) * outScale, x) && toLong((px * b + py * d) * outScale, y);
  };
  // First check that every result fits, so a failure writes nothing.
  for (ULONG i = 0; i < count; ++i) {
    LONG x = 0, y = 0;
    if (!image(i, &x, &y)) return fail(ERROR_ARITHMETIC_OVERFLOW);
  }
  for (ULONG i = 0; i < count; ++i) {
    LONG x = 0, y = 0;
    // Both results are computed before either is stored, because y still needs the source x when
    // in and out are the same array.
    image(i, &x, &y);
    dst[2 * i] = x;
    dst[2 * i + 1] = y;
  }
  return true;
}

}  // namespace qv

using qv::EngineXform;

extern "C" {

ULONG APIENTRY XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform) {
  EngineXform* xform = EngineXform::from(pxo);
  if (!xform) return qv::fail(ERROR_INVALID_PARAMETER, ULONG{DDI_ERROR});
  // A null pxform is allowed and asks for the complexity alone.
  if (pxform) *pxform = xform->toXforml();
  return xform->complexity();
}

ULONG APIENTRY XFORMOBJ_iGetFloatObjXform(XFORMOBJ* pxo, FLOATOBJ_XFORM* pxfo) {
  EngineXform* xform = EngineXform::from(pxo);
  if (!xform) return qv::fail(ERROR_INVALID_PARAMETER, ULONG{DDI_ERROR});
  if (pxfo) *pxfo = xform->toFloatObjXform();
  return xform->complexity();
}

BOOL APIENTRY XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut) {
  EngineXform* xform = EngineXform::from(pxo);
  // Null arrays are accepted when there are no points, though apply still checks the mode.
  if (!xform || (cPoints && (!pvIn || !pvOut))) return qv::fail(ERROR_INVALID_PARAMETER);
  return xform->apply(iMode, cPoints, pvIn, pvOut);
}

}  // extern "C"
