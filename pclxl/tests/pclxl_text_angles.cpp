// The angle functions of the text code against the C library: the tangent and its inverse within the
// error of the one-degree table, and the direction of vectors in every quadrant.
#include <gtest/gtest.h>

#include <pclxl/text.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(TextAngles, TangentFollowsTheLibraryInEveryQuadrant) {
  for (double a = -720; a <= 720; a += 0.25) {
    double folded = std::fmod(std::fabs(a), 180.0);
    if (std::fabs(folded - 90) < 1) continue;  // near straight up the tangent has no useful bound
    double expected = std::tan(a * kPi / 180);
    EXPECT_NEAR(XlTanDeg(a), expected, 1e-3 * std::max(1.0, std::fabs(expected))) << a;
  }
  const struct {
    double degrees;
    double tangent;
  } exact[] = {{0, 0}, {45, 1}, {135, -1}, {180, 0}, {225, 1}, {-45, -1}, {360, 0}, {12, std::tan(12 * kPi / 180)}};
  for (const auto& c : exact) EXPECT_NEAR(XlTanDeg(c.degrees), c.tangent, 1e-12) << c.degrees;
}

TEST(TextAngles, InverseTangentFollowsTheLibrary) {
  for (double v = -50; v <= 50; v += 0.01) EXPECT_NEAR(XlAtanDeg(v), std::atan(v) * 180 / kPi, 0.01) << v;
  EXPECT_DOUBLE_EQ(XlAtanDeg(0), 0);
  EXPECT_DOUBLE_EQ(XlAtanDeg(1), 45);
  EXPECT_NEAR(XlAtanDeg(1e9), 90, 1e-6);
}

TEST(TextAngles, VectorDirectionCountsCounterClockwiseOnThePage) {
  const struct {
    LONG x, y;
    LONG tenths;
  } axes[] = {{0, 0, 0}, {100, 0, 0}, {0, -100, 900}, {-100, 0, 1800}, {0, 100, 2700}, {100, -100, 450},
              {-100, -100, 1350}, {-100, 100, 2250}, {100, 100, 3150}};
  for (const auto& c : axes) EXPECT_EQ(XlAngleOfVector(c.x, c.y), c.tenths) << c.x << "," << c.y;
  for (int tenths = 0; tenths < 3600; tenths += 75) {
    double r = tenths / 10.0 * kPi / 180;
    LONG x = LONG(std::lround(10000 * std::cos(r))), y = LONG(std::lround(-10000 * std::sin(r)));
    LONG got = XlAngleOfVector(x, y);
    LONG diff = std::abs(got - tenths);
    EXPECT_LE(std::min(diff, 3600 - diff), 1) << tenths;
    EXPECT_GE(got, 0);
    EXPECT_LT(got, 3600);
  }
}

}  // namespace
