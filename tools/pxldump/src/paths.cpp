// The path replayer and the even-odd and non-zero filler.
#include "pxldump/paths.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pxldump {
namespace {

// Straight pieces per Bézier curve: more follow the curve closer but add points for the filler to
// visit.
constexpr int kCurveSteps = 16;

// Keeps the path state while going through the operators: subpaths, current point and fill mode.
// Painting stores a copy of that state in painted, so later operators don't alter it.
class Replayer {
 public:
  void run(const Dump& dump) {
    // The index counts items of all kinds, not just operators, so it can be used directly on
    // dump.items.
    for (size_t i = 0; i < dump.items.size(); ++i) {
      const Item& item = dump.items[i];
      if (item.kind == ItemKind::Operator) step(item, i);
    }
  }
  std::vector<PaintedPath> painted;

 private:
  void step(const Item& item, size_t index) {
    switch (item.op) {
      case 0x6E: evenOdd_ = item.number("FillMode", 1) != 0; break;
      case 0x85: path_.clear(); break;
      case 0x6B: {
        const Value* p = item.value("Point");
        if (!p) break;
        current_ = {p->number(0), p->number(1)};
        start_ = current_;
        // Begins a further subpath; those already in the path stay.
        path_.push_back(Subpath{{current_}, false});
        break;
      }
      case 0x9D: lines(item); break;
      case 0x95: curves(item); break;
      case 0x84:
        // Closing also returns the current point to the start of the subpath, from where a
        // following line begins a new one through open().
        if (!path_.empty()) path_.back().closed = true;
        current_ = start_;
        break;
      case 0xA0:
        rectangle(item, index);
        break;
      // path_ is not emptied by painting, so a second paint without a new path repeats the same
      // outline.
      case 0x86: painted.push_back(PaintedPath{path_, evenOdd_, index}); break;
      default: break;
    }
  }

  Subpath& open() {
    // Lines and curves need an unclosed subpath to add to; if there is none, one starts at the
    // current point. The returned reference holds until path_ changes.
    if (path_.empty() || path_.back().closed) path_.push_back(Subpath{{current_}, false});
    return path_.back();
  }

  void lines(const Item& item) {
    Subpath& s = open();
    // A single EndPoint attribute takes precedence over points in the embedded data.
    if (const Value* end = item.value("EndPoint")) {
      current_ = {current_.x + end->number(0), current_.y + end->number(1)};
      s.points.push_back(current_);
      return;
    }
    for (const Point& d : item.data.points) {
      // Each offset counts from the point before it: from (10,10), the offsets (5,0) and (0,5)
      // lead to (15,10) and (15,15).
      current_ = {current_.x + d.x, current_.y + d.y};
      s.points.push_back(current_);
    }
  }

  void curves(const Item& item) {
    Subpath& s = open();
    const std::vector<Point>& d = item.data.points;
    // Three points make one curve; one or two left over at the end are ignored.
    for (size_t i = 0; i + 2 < d.size(); i += 3) {
      PathPoint p0 = current_;
      PathPoint c[3];
      // All three offsets count from the start of the curve, unlike those of lines(), which follow
      // one another.
      for (int k = 0; k < 3; ++k) c[k] = {p0.x + d[i + k].x, p0.y + d[i + k].y};
      // t starts at 1 because the starting point is already in the subpath. At t = 8 the four
      // weights are 1/8, 3/8, 3/8 and 1/8; at t = 16 the curve ends exactly on c[2].
      for (int t = 1; t <= kCurveSteps; ++t) {
        double u = double(t) / kCurveSteps, v = 1 - u;
        double a = v * v * v, b = 3 * v * v * u, cc = 3 * v * u * u, e = u * u * u;
        s.points.push_back({a * p0.x + b * c[0].x + cc * c[1].x + e * c[2].x,
                            a * p0.y + b * c[0].y + cc * c[1].y + e * c[2].y});
      }
      current_ = c[2];
    }
  }

  // Rectangle replaces the path with the box and paints it at once.
  void rectangle(const Item& item, size_t index) {
    const Value* box = item.value("BoundingBox");
    // Without four numbers the operator does nothing: the old path stays and nothing is painted.
    if (!box || box->size() < 4) return;
    double l = box->number(0), t = box->number(1), r = box->number(2), b = box->number(3);
    path_.assign(1, Subpath{{{l, t}, {r, t}, {r, b}, {l, b}}, true});
    current_ = start_ = {l, t};
    painted.push_back(PaintedPath{path_, evenOdd_, index});
  }

  std::vector<Subpath> path_;
  PathPoint current_;
  PathPoint start_;
  bool evenOdd_ = false;  // the printer's fill mode after BeginPage is non-zero winding
};

// Every edge of the closed subpaths that crosses the horizontal line y: where, and upwards (-1) or
// downwards (+1).
template <typename Fn>
void forEachCrossing(const std::vector<Subpath>& subpaths, double y, Fn fn) {
  for (const Subpath& s : subpaths) {
    size_t n = s.points.size();
    for (size_t i = 0; i < n; ++i) {
      const PathPoint& a = s.points[i];
      // The modulo joins the last point to the first, so a subpath counts as closed here whatever
      // its closed flag says.
      const PathPoint& b = s.points[(i + 1) % n];
      // A point exactly on y belongs to one side, so a corner where the outline passes through
      // counts once and a peak twice or not at all. Level edges are skipped, which also keeps the
      // division below from a zero divisor.
      if ((a.y <= y) == (b.y <= y)) continue;
      // The edge from (0,0) to (10,10) crosses y = 5 at x = 5 with direction 1.
      fn(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), b.y > a.y ? 1 : -1);
    }
  }
}

}  // namespace

std::vector<PaintedPath> replayPaths(const Dump& dump) {
  Replayer r;
  r.run(dump);
  // A member of a local object is not moved by a plain return, so without std::move the paths
  // would be copied.
  return std::move(r.painted);
}

// Looks along a ray to the right of the point and counts the crossings it meets, or adds up their
// directions. A crossing exactly at x is left out.
bool pathContains(const std::vector<Subpath>& subpaths, double x, double y, bool evenOdd) {
  int winding = 0, crossings = 0;
  forEachCrossing(subpaths, y, [&](double xCross, int direction) {
    if (xCross <= x) return;
    ++crossings;
    winding += direction;
  });
  return evenOdd ? (crossings & 1) != 0 : winding != 0;
}

std::vector<uint8_t> fillPixels(const std::vector<Subpath>& subpaths, int width, int height, bool evenOdd) {
  return fillPixels(subpaths, 0, 0, width, height, evenOdd);
}

std::vector<uint8_t> fillPixels(const std::vector<Subpath>& subpaths, int left, int top, int width, int height,
                                bool evenOdd) {
  // Negative sizes count as 0 and give an empty mask.
  int w = width > 0 ? width : 0, h = height > 0 ? height : 0;
  std::vector<uint8_t> mask(size_t(w) * size_t(h), 0);
  // Row by row: the crossings of the row of pixel centres, sorted, give the inside spans.
  std::vector<std::pair<double, int>> crossings;
  for (int row = 0; row < h; ++row) {
    double y = top + row + 0.5;
    crossings.clear();
    forEachCrossing(subpaths, y, [&](double xCross, int direction) { crossings.push_back({xCross, direction}); });
    std::sort(crossings.begin(), crossings.end());
    // Crossings and pixel centres both go from left to right, so k never steps back and each
    // crossing is passed at most once per row.
    size_t k = 0;
    int count = 0, winding = 0;
    for (int col = 0; col < w; ++col) {
      double x = left + col + 0.5;
      // Crossings at or left of the centre are passed; the rest lie to its right.
      while (k < crossings.size() && crossings[k].first <= x) {
        ++count;
        winding += crossings[k].second;
        ++k;
      }
      // Counted from the left, whereas pathContains counts from the right. Both agree, since over
      // closed outlines the crossings of a line are even in number and their directions add up to
      // 0. A box from x = 1 to 3 sets columns 1 and 2, with centres 1.5 and 2.5.
      bool inside = evenOdd ? (count & 1) != 0 : winding != 0;
      mask[size_t(row) * size_t(w) + size_t(col)] = inside ? 1 : 0;
    }
  }
  return mask;
}

}  // namespace pxldump
