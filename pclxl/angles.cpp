// Angle functions of the text code: the tangent of an angle in degrees and its inverse, interpolated in
// a table of whole degrees from 0 to 45, and the direction of a vector on the page.
#include <pclxl/text.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr int kTableSteps = 45;
constexpr double kPi = 3.14159265358979323846;

// tan(0), tan(1), ..., tan(45) degrees.
const std::array<double, kTableSteps + 1>& tangents() {
  static const std::array<double, kTableSteps + 1> table = [] {
    std::array<double, kTableSteps + 1> t{};
    for (int i = 0; i <= kTableSteps; ++i) t[size_t(i)] = std::tan(i * kPi / 180.0);
    t[kTableSteps] = 1.0;
    return t;
  }();
  return table;
}

// tan of 0..45 degrees by linear interpolation.
double tableTan(double a) {
  if (!(a > 0)) return 0;
  if (a >= kTableSteps) return 1;
  const auto& t = tangents();
  int i = int(a);
  return t[size_t(i)] + (t[size_t(i) + 1] - t[size_t(i)]) * (a - i);
}

// The angle of 0..1 in degrees (0..45) by interpolation in the same table.
double tableAtan(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return kTableSteps;
  const auto& t = tangents();
  int i = 0;
  while (i < kTableSteps - 1 && t[size_t(i) + 1] <= v) ++i;
  return i + (v - t[size_t(i)]) / (t[size_t(i) + 1] - t[size_t(i)]);
}

}  // namespace

double XlTanDeg(double a) {
  if (!std::isfinite(a)) return 0;
  a -= 360.0 * std::trunc(a / 360.0);
  if (a < 0) a += 360.0;
  if (a > 180) a -= 180;
  double sign = 1;
  if (a > 90) {
    sign = -1;
    a = 180 - a;
  }
  if (a > 45) {
    double t = tableTan(90 - a);
    // Straight up has no finite tangent.
    return t == 0 ? sign * std::numeric_limits<double>::infinity() : sign / t;
  }
  return sign * tableTan(a);
}

double XlAtanDeg(double v) {
  if (std::isnan(v)) return 0;
  if (v < 0) return -XlAtanDeg(-v);
  if (v > 1) return 90 - tableAtan(1 / v);
  return tableAtan(v);
}

LONG XlAngleOfVector(LONG x, LONG y) {
  // The page's y axis points down; angles count counter-clockwise as seen on the page.
  double up = -double(y);
  double degrees;
  if (x == 0) {
    if (y == 0) return 0;
    degrees = up > 0 ? 90 : 270;
  } else {
    degrees = XlAtanDeg(up / double(x));
    if (x < 0) degrees += 180;
    if (degrees < 0) degrees += 360;
  }
  LONG tenths = LONG(std::lround(degrees * 10));
  return tenths >= 3600 ? tenths - 3600 : tenths;
}
