// The engine's transform objects: a XFORMOBJ with the matrix behind it, and engine floats.
//
// The matrix maps a point (x, y) to (x eM11 + y eM21 + eDx, x eM12 + y eM22 + eDy) in device
// pixels. XFORMOBJ_bApplyXform transforms vectors (line widths, glyph advances), so it leaves the
// translation out; XFORMOBJ_iGetXform reports the whole matrix.
#pragma once

#include <windows.h>
#include <winddi_geometry.h>

namespace qv {

class EngineXform {
 public:
  // The identity; entered in the table XFORMOBJ pointers are checked against.
  EngineXform();
  EngineXform(double m11, double m12, double m21, double m22, double dx, double dy);
  ~EngineXform();
  EngineXform(const EngineXform&) = delete;
  EngineXform& operator=(const EngineXform&) = delete;

  XFORMOBJ* xformObj() { return &xo_; }
  void set(double m11, double m12, double m21, double m22, double dx, double dy);

  // GX_IDENTITY, GX_OFFSET (translation only), GX_SCALE (no rotation or shear) or GX_GENERAL.
  ULONG complexity() const;
  XFORML toXforml() const;
  FLOATOBJ_XFORM toFloatObjXform() const;
  // Transforms cPoints points as XFORMOBJ_bApplyXform does; false when the inverse is asked of a
  // singular matrix or a result leaves the output's range (then nothing is written).
  bool apply(ULONG mode, ULONG count, const void* in, void* out) const;

  static EngineXform* from(XFORMOBJ* pxo);

  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

 private:
  void enter();
  XFORMOBJ xo_{};
};

// The value held in an engine float, and an engine float holding a value.
double floatObjValue(const FLOATOBJ& f);
FLOATOBJ makeFloatObj(double value);

}  // namespace qv
