// Engine floats (FLOATOBJ): an IEEE double kept in the record's eight bytes.
#include "engine/xform_object.h"

#include <cmath>
#include <cstring>

namespace qv {

double floatObjValue(const FLOATOBJ& f) {
  double v;
  std::memcpy(&v, &f, sizeof v);
  return v;
}

FLOATOBJ makeFloatObj(double value) {
  FLOATOBJ f;
  std::memcpy(&f, &value, sizeof f);
  return f;
}

}  // namespace qv

namespace {

double get(PFLOATOBJ pf) { return qv::floatObjValue(*pf); }
void put(PFLOATOBJ pf, double v) { *pf = qv::makeFloatObj(v); }

// A division leaves the value as it is when the divisor is zero, rather than making an infinity.
void divide(PFLOATOBJ pf, double divisor) {
  if (divisor != 0) put(pf, get(pf) / divisor);
}

}  // namespace

extern "C" {

VOID APIENTRY FLOATOBJ_SetFloat(PFLOATOBJ pf, FLOATL f) { put(pf, f); }
VOID APIENTRY FLOATOBJ_SetLong(PFLOATOBJ pf, LONG l) { put(pf, l); }

// The value as FLOATL bits.
LONG APIENTRY FLOATOBJ_GetFloat(PFLOATOBJ pf) {
  FLOATL f = static_cast<FLOATL>(get(pf));
  LONG bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The integer part, saturated to the LONG range (0 for a value that is not a number).
LONG APIENTRY FLOATOBJ_GetLong(PFLOATOBJ pf) {
  double v = std::trunc(get(pf));
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0) return static_cast<LONG>(0x80000000u);
  if (v >= 2147483647.0) return 0x7FFFFFFF;
  return static_cast<LONG>(v);
}

VOID APIENTRY FLOATOBJ_AddFloat(PFLOATOBJ pf, FLOATL f) { put(pf, get(pf) + f); }
VOID APIENTRY FLOATOBJ_AddLong(PFLOATOBJ pf, LONG l) { put(pf, get(pf) + l); }
VOID APIENTRY FLOATOBJ_Add(PFLOATOBJ pf, PFLOATOBJ pf1) { put(pf, get(pf) + get(pf1)); }
VOID APIENTRY FLOATOBJ_SubFloat(PFLOATOBJ pf, FLOATL f) { put(pf, get(pf) - f); }
VOID APIENTRY FLOATOBJ_SubLong(PFLOATOBJ pf, LONG l) { put(pf, get(pf) - l); }
VOID APIENTRY FLOATOBJ_Sub(PFLOATOBJ pf, PFLOATOBJ pf1) { put(pf, get(pf) - get(pf1)); }
VOID APIENTRY FLOATOBJ_MulFloat(PFLOATOBJ pf, FLOATL f) { put(pf, get(pf) * f); }
VOID APIENTRY FLOATOBJ_MulLong(PFLOATOBJ pf, LONG l) { put(pf, get(pf) * l); }
VOID APIENTRY FLOATOBJ_Mul(PFLOATOBJ pf, PFLOATOBJ pf1) { put(pf, get(pf) * get(pf1)); }
VOID APIENTRY FLOATOBJ_DivFloat(PFLOATOBJ pf, FLOATL f) { divide(pf, f); }
VOID APIENTRY FLOATOBJ_DivLong(PFLOATOBJ pf, LONG l) { divide(pf, l); }
VOID APIENTRY FLOATOBJ_Div(PFLOATOBJ pf, PFLOATOBJ pf1) { divide(pf, get(pf1)); }
VOID APIENTRY FLOATOBJ_Neg(PFLOATOBJ pf) { put(pf, -get(pf)); }
BOOL APIENTRY FLOATOBJ_EqualLong(PFLOATOBJ pf, LONG l) { return get(pf) == l; }
BOOL APIENTRY FLOATOBJ_GreaterThanLong(PFLOATOBJ pf, LONG l) { return get(pf) > l; }
BOOL APIENTRY FLOATOBJ_LessThanLong(PFLOATOBJ pf, LONG l) { return get(pf) < l; }
BOOL APIENTRY FLOATOBJ_Equal(PFLOATOBJ pf, PFLOATOBJ pf1) { return get(pf) == get(pf1); }
BOOL APIENTRY FLOATOBJ_GreaterThan(PFLOATOBJ pf, PFLOATOBJ pf1) { return get(pf) > get(pf1); }
BOOL APIENTRY FLOATOBJ_LessThan(PFLOATOBJ pf, PFLOATOBJ pf1) { return get(pf) < get(pf1); }

}  // extern "C"
