// Transform objects (complexity, matrix, applying them to vectors in the four modes) and engine
// floats.
#include <gtest/gtest.h>
#include <windows.h>
#include <winddi_geometry.h>

#include "engine/xform_object.h"

#include <cstring>
#include <vector>

namespace {

using qv::EngineXform;

TEST(XformObject, ComplexityAndMatrix) {
  struct ComplexityCase {
    // In the order M11, M12, M21, M22, dx, dy, as the constructor takes them.
    double m[6];
    ULONG complexity;
  };
  // The strongest feature decides. Any off-diagonal term makes it general, even a plain quarter
  // turn; otherwise a diagonal other than 1 makes it a scale, mirroring and translation included;
  // a translation alone, whole or fractional, is an offset.
  const ComplexityCase cases[] = {
      {{1, 0, 0, 1, 0, 0}, GX_IDENTITY},
      {{1, 0, 0, 1, 5, 0}, GX_OFFSET},
      {{1, 0, 0, 1, 0, -0.5}, GX_OFFSET},
      {{2, 0, 0, 3, 0, 0}, GX_SCALE},
      {{-1, 0, 0, 1, 7, 7}, GX_SCALE},
      {{0, 1, -1, 0, 0, 0}, GX_GENERAL},
      {{1, 0, 0.25, 1, 0, 0}, GX_GENERAL},
  };
  for (const ComplexityCase& c : cases) {
    SCOPED_TRACE(c.complexity);
    EngineXform xform(c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5]);
    XFORML x{};
    EXPECT_EQ(XFORMOBJ_iGetXform(xform.xformObj(), &x), c.complexity);
    // The matrix is optional: with a null output only the complexity is returned.
    EXPECT_EQ(XFORMOBJ_iGetXform(xform.xformObj(), nullptr), c.complexity);
    const FLOATL got[6] = {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], static_cast<FLOATL>(c.m[i])) << i;
    FLOATOBJ_XFORM f{};
    EXPECT_EQ(XFORMOBJ_iGetFloatObjXform(xform.xformObj(), &f), c.complexity);
    EXPECT_EQ(qv::floatObjValue(f.eM21), c.m[2]);
    EXPECT_EQ(FLOATOBJ_GetLong(&f.eDx), static_cast<LONG>(c.m[4]));
  }
  EngineXform identity;
  EXPECT_EQ(XFORMOBJ_iGetXform(identity.xformObj(), nullptr), ULONG{GX_IDENTITY});
}

TEST(XformObject, AppliesToVectorsInEveryMode) {
  // Scale x by 2 and y by 3, then rotate a quarter turn; the translation does not apply to vectors.
  EngineXform xform(0, 3, -2, 0, 1000, 1000);  // (x, y) -> (-2y, 3x)
  struct ApplyCase {
    ULONG mode;
    LONG in[2];
    LONG out[2];
  };
  // Forward, (5, 7) gives (-2 * 7, 3 * 5) = (-14, 15); the inverse is (y / 3, -x / 2). The FX
  // modes use 28.4 fixed point, 16 units to the pixel, on the device side only.
  const ApplyCase cases[] = {
      {XF_LTOL, {5, 7}, {-14, 15}},
      {XF_INV_LTOL, {-14, 15}, {5, 7}},
      {XF_INV_LTOL, {1, 1}, {0, -1}},  // (1/3, -1/2) rounds halves away from zero
      {XF_LTOFX, {5, 7}, {-14 * 16, 15 * 16}},
      {XF_INV_FXTOL, {-14 * 16, 15 * 16}, {5, 7}},
      {XF_INV_FXTOL, {-24, 24}, {1, 1}},  // (-1.5, 1.5) pixels back to (0.5, 0.75), rounded
  };
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(c.mode);
    // Filled with a value no case expects, so a call that succeeds without writing is caught.
    LONG out[2] = {99, 99};
    ASSERT_TRUE(XFORMOBJ_bApplyXform(xform.xformObj(), c.mode, 1, const_cast<LONG*>(c.in), out));
    EXPECT_EQ(out[0], c.out[0]);
    EXPECT_EQ(out[1], c.out[1]);
  }
  // Several points, in place.
  POINTL pts[3] = {{1, 0}, {0, 1}, {-4, 4}};
  // In place, both coordinates of a point must be read before either is written. For (-4, 4) the
  // new x is -8; computing y from that instead of -4 would give -24, not -12.
  ASSERT_TRUE(XFORMOBJ_bApplyXform(xform.xformObj(), XF_LTOL, 3, pts, pts));
  EXPECT_TRUE(pts[0].x == 0 && pts[0].y == 3);
  EXPECT_TRUE(pts[1].x == -2 && pts[1].y == 0);
  EXPECT_TRUE(pts[2].x == -8 && pts[2].y == -12);
  // With a count of zero the pointers aren't needed, so null is accepted.
  EXPECT_TRUE(XFORMOBJ_bApplyXform(xform.xformObj(), XF_LTOL, 0, nullptr, nullptr));
}

TEST(XformObject, FailuresWriteNothing) {
  // The determinant is 1 * 4 - 2 * 2 = 0, so there is no inverse.
  EngineXform singular(1, 2, 2, 4, 0, 0);
  POINTL pt{3, 4}, out{7, 7};
  SetLastError(0);
  EXPECT_FALSE(XFORMOBJ_bApplyXform(singular.xformObj(), XF_INV_LTOL, 1, &pt, &out));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(out.x == 7 && out.y == 7);
  // This call does write to out, so the later failures are judged by their return value alone.
  EXPECT_TRUE(XFORMOBJ_bApplyXform(singular.xformObj(), XF_LTOL, 1, &pt, &out));  // forward is fine

  // The second point overflows 28.4: neither is written.
  EngineXform scale(1000, 0, 0, 1000, 0, 0);
  // 200000 * 1000 * 16 is 3.2 billion, beyond a LONG. The first point would fit at 16000, yet it
  // must not be written either.
  POINTL pts[2] = {{1, 1}, {200000, 0}};
  POINTFIX fx[2] = {{5, 5}, {5, 5}};
  EXPECT_FALSE(XFORMOBJ_bApplyXform(scale.xformObj(), XF_LTOFX, 2, pts, fx));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ARITHMETIC_OVERFLOW));
  EXPECT_TRUE(fx[0].x == 5 && fx[1].x == 5);

  EXPECT_FALSE(XFORMOBJ_bApplyXform(scale.xformObj(), 4, 1, &pt, &out));  // unknown mode
  EXPECT_FALSE(XFORMOBJ_bApplyXform(scale.xformObj(), XF_LTOL, 1, nullptr, &out));
  // An XFORMOBJ that doesn't belong to an EngineXform is turned away like a null one.
  XFORMOBJ stranger{};
  EXPECT_EQ(XFORMOBJ_iGetXform(&stranger, nullptr), ULONG{DDI_ERROR});
  EXPECT_EQ(XFORMOBJ_iGetXform(nullptr, nullptr), ULONG{DDI_ERROR});
  EXPECT_FALSE(XFORMOBJ_bApplyXform(&stranger, XF_LTOL, 1, &pt, &out));
}

// One value is carried through the whole chain, so each step depends on those before it. The
// operands are exact in binary, which allows comparing for equality.
TEST(FloatObject, Arithmetic) {
  FLOATOBJ a, b;
  FLOATOBJ_SetLong(&a, 7);
  FLOATOBJ_SetFloat(&b, 0.5f);
  FLOATOBJ_Add(&a, &b);  // 7.5
  EXPECT_EQ(FLOATOBJ_GetLong(&a), 7);
  FLOATOBJ_MulLong(&a, 4);  // 30
  EXPECT_TRUE(FLOATOBJ_EqualLong(&a, 30));
  FLOATOBJ_DivFloat(&a, 8.0f);  // 3.75
  FLOATOBJ_SubLong(&a, 1);      // 2.75
  FLOATOBJ_Neg(&a);             // -2.75
  // Truncates toward zero; rounding down would give -3.
  EXPECT_EQ(FLOATOBJ_GetLong(&a), -2);  // the integer part
  // Comparisons use the full value, -2.75, and not the integer part, which would be equal to -2.
  EXPECT_TRUE(FLOATOBJ_LessThanLong(&a, -2));
  EXPECT_FALSE(FLOATOBJ_GreaterThanLong(&a, -2));
  FLOATOBJ_Mul(&a, &b);  // -1.375
  FLOATOBJ_AddFloat(&a, 0.375f);
  FLOATOBJ_SubFloat(&a, 1.0f);  // -2
  FLOATOBJ_AddLong(&a, 5);      // 3
  FLOATOBJ_MulFloat(&a, 2.0f);  // 6
  FLOATOBJ_Sub(&a, &b);         // 5.5
  FLOATOBJ_Div(&a, &b);         // 11
  FLOATOBJ_DivLong(&a, 2);      // 5.5
  // The LONG carries the bit pattern of the float, so it is copied byte for byte; a numeric
  // conversion would give a different number.
  LONG bits = FLOATOBJ_GetFloat(&a);
  FLOATL f;
  std::memcpy(&f, &bits, sizeof f);
  EXPECT_EQ(f, 5.5f);
  EXPECT_TRUE(FLOATOBJ_GreaterThan(&a, &b));
  EXPECT_TRUE(FLOATOBJ_LessThan(&b, &a));
  FLOATOBJ c = a;
  EXPECT_TRUE(FLOATOBJ_Equal(&a, &c));

  // Dividing by zero keeps the value; the integer part saturates.
  FLOATOBJ_DivLong(&a, 0);
  EXPECT_EQ(qv::floatObjValue(a), 5.5);
  FLOATOBJ_SetFloat(&a, 1e20f);
  EXPECT_EQ(FLOATOBJ_GetLong(&a), 0x7FFFFFFF);
  // Only the reading saturates. The object still holds 1e20, so its negation reads as the lowest
  // LONG.
  FLOATOBJ_Neg(&a);
  EXPECT_EQ(FLOATOBJ_GetLong(&a), LONG(0x80000000u));
}

}  // namespace
