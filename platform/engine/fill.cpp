// The scan converter: a path's inside as a y-banded region, by pixel centres.
//
// Each row is sampled at its pixel centres' y (16 py in 28.4). An edge takes part in the rows
// whose sample lies in [top, bottom) of the edge, so a centre on a top edge is inside and one on a
// bottom edge is not; along a row a span covers the centres in [left crossing, right crossing),
// so a centre on a left edge is inside and one on a right edge is not. Crossings are computed
// exactly in 64-bit integers, which the coordinate limit keeps from overflowing.
#include "engine/raster.h"

#include "kernel/handles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace qv::engine {

namespace {

// Coordinates beyond this (in 28.4 units, 8M pixels) would let the crossing products overflow.
constexpr LONG kCoordLimit = 1L << 27;

struct Edge {
  LONG x0, y0, x1, y1;  // y0 < y1
  int dir;               // +1 when the path runs down the edge, -1 when up
  LONG firstRow, endRow;
};

struct Crossing {
  LONG x;  // first pixel column whose centre is at or right of the crossing
  int dir;
};

int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

LONG clampLong(int64_t v) {
  if (v < LONG_MIN) return LONG_MIN;
  if (v > LONG_MAX) return LONG_MAX;
  return static_cast<LONG>(v);
}

// Flattens one cubic from p0 with controls c1, c2 to p3 until every control point lies within a
// quarter pixel (4 units) of the chord.
void flattenBezier(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                   int depth, std::vector<POINTFIX>& out) {
  double dx = x3 - x0, dy = y3 - y0;
  double len = std::sqrt(dx * dx + dy * dy);
  double d1, d2;
  if (len < 1e-9) {
    d1 = std::hypot(x1 - x0, y1 - y0);
    d2 = std::hypot(x2 - x0, y2 - y0);
  } else {
    d1 = std::fabs((x1 - x0) * dy - (y1 - y0) * dx) / len;
    d2 = std::fabs((x2 - x0) * dy - (y2 - y0) * dx) / len;
  }
  if (depth >= 16 || std::max(d1, d2) <= 4.0) {
    out.push_back(POINTFIX{static_cast<FIX>(std::lround(x3)), static_cast<FIX>(std::lround(y3))});
    return;
  }
  double ax = (x0 + x1) / 2, ay = (y0 + y1) / 2;
  double bx = (x1 + x2) / 2, by = (y1 + y2) / 2;
  double cx = (x2 + x3) / 2, cy = (y2 + y3) / 2;
  double abx = (ax + bx) / 2, aby = (ay + by) / 2;
  double bcx = (bx + cx) / 2, bcy = (by + cy) / 2;
  double mx = (abx + bcx) / 2, my = (aby + bcy) / 2;
  flattenBezier(x0, y0, ax, ay, abx, aby, mx, my, depth + 1, out);
  flattenBezier(mx, my, bcx, bcy, cx, cy, x3, y3, depth + 1, out);
}

bool inRange(POINTFIX p) { return p.x >= -kCoordLimit && p.x <= kCoordLimit && p.y >= -kCoordLimit && p.y <= kCoordLimit; }

}  // namespace

bool flattenPath(const EnginePath& path, std::vector<Polyline>& out) {
  try {
    out.clear();
    const std::vector<POINTFIX>& pts = path.points();
    for (const EnginePath::Figure& fig : path.figures()) {
      Polyline line;
      line.closed = fig.closed;
      line.resetStyle = fig.resetStyle;
      if (fig.count == 0) continue;
      line.points.push_back(pts[fig.first]);
      for (size_t i = 1; i < fig.count;) {
        size_t k = fig.first + i;
        if (path.isBezier(k) && i + 2 < fig.count) {
          POINTFIX p0 = line.points.back(), c1 = pts[k], c2 = pts[k + 1], p3 = pts[k + 2];
          flattenBezier(p0.x, p0.y, c1.x, c1.y, c2.x, c2.y, p3.x, p3.y, 0, line.points);
          // The curve ends exactly at its end point whatever the rounding of the pieces.
          line.points.back() = p3;
          i += 3;
        } else {
          line.points.push_back(pts[k]);
          ++i;
        }
      }
      out.push_back(std::move(line));
    }
    return true;
  } catch (const std::bad_alloc&) {
    out.clear();
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

bool pathToRegion(const EnginePath& path, ULONG fillMode, Region& out, const RECTL* limit) {
  if (fillMode != FP_ALTERNATEMODE && fillMode != FP_WINDINGMODE) return fail(ERROR_INVALID_PARAMETER);
  std::vector<Polyline> lines;
  if (!flattenPath(path, lines)) return false;
  try {
    std::vector<Edge> edges;
    LONG top = LONG_MAX, bottom = LONG_MIN;
    for (const Polyline& line : lines) {
      size_t n = line.points.size();
      for (size_t i = 0; i < n; ++i) {
        POINTFIX a = line.points[i], b = line.points[(i + 1) % n];
        if (!inRange(a) || !inRange(b)) return fail(ERROR_ARITHMETIC_OVERFLOW);
        if (a.y == b.y) continue;
        Edge e;
        e.dir = a.y < b.y ? 1 : -1;
        if (e.dir < 0) std::swap(a, b);
        e.x0 = a.x, e.y0 = a.y, e.x1 = b.x, e.y1 = b.y;
        e.firstRow = static_cast<LONG>(ceilDiv(e.y0, 16));
        e.endRow = static_cast<LONG>(ceilDiv(e.y1, 16));
        if (e.firstRow >= e.endRow) continue;  // no row centre inside the edge's span
        top = std::min(top, e.firstRow);
        bottom = std::max(bottom, e.endRow);
        edges.push_back(e);
      }
    }
    Region::Builder builder;
    if (limit) {
      top = std::max(top, limit->top);
      bottom = std::min(bottom, limit->bottom);
    }
    if (edges.empty() || top >= bottom) {
      out = Region();
      return true;
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.firstRow < b.firstRow; });

    std::vector<size_t> active;
    std::vector<Crossing> crossings;
    std::vector<LONG> spans;
    size_t nextEdge = 0;
    LONG left = limit ? limit->left : LONG_MIN, right = limit ? limit->right : LONG_MAX;
    for (LONG row = top; row < bottom; ++row) {
      while (nextEdge < edges.size() && edges[nextEdge].firstRow <= row) active.push_back(nextEdge++);
      active.erase(std::remove_if(active.begin(), active.end(), [&](size_t i) { return edges[i].endRow <= row; }),
                   active.end());
      if (active.empty()) {
        // Skip straight to the next edge's first row.
        if (nextEdge < edges.size() && edges[nextEdge].firstRow > row + 1) row = edges[nextEdge].firstRow - 1;
        continue;
      }
      crossings.clear();
      int64_t ys = int64_t(row) * 16;
      for (size_t i : active) {
        const Edge& e = edges[i];
        int64_t dy = e.y1 - e.y0, dx = e.x1 - e.x0;
        int64_t num = int64_t(e.x0) * dy + (ys - e.y0) * dx;
        crossings.push_back({clampLong(ceilDiv(num, 16 * dy)), e.dir});
      }
      std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
      spans.clear();
      int winding = 0;
      for (size_t i = 0; i < crossings.size(); ++i) {
        bool wasInside = fillMode == FP_ALTERNATEMODE ? (i & 1) != 0 : winding != 0;
        winding += crossings[i].dir;
        bool inside = fillMode == FP_ALTERNATEMODE ? ((i + 1) & 1) != 0 : winding != 0;
        if (!wasInside && inside) spans.push_back(crossings[i].x);
        if (wasInside && !inside) spans.push_back(crossings[i].x);
      }
      for (size_t i = 0; i + 1 < spans.size(); i += 2) {
        spans[i] = std::max(spans[i], left);
        spans[i + 1] = std::min(spans[i + 1], right);
      }
      builder.addBand(row, row + 1, spans);
    }
    out = builder.finish();
    return true;
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

}  // namespace qv::engine
