// Cosmetic lines: the pixels a one-pixel-wide line lights by the diamond-exit rule, with styles.
//
// Along an x-major segment the line lights, in each pixel column it crosses, the pixel whose
// diamond it passes at the column's centre; the columns run from the one whose diamond the start
// lies in (or is left through) up to, and without, the one the end lies in. y-major segments are
// the same with x and y swapped. A centre half way between two rows goes to the one with the larger coordinate.
#include "engine/raster.h"

#include "kernel/handles.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace qv::engine {

namespace {

int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

constexpr LONG kCoordLimit = 1L << 27;

// The style: a cycle of elements (dash, gap, dash, ...) in 1/den units and the position in it.
class Styler {
 public:
  Styler(const LINEATTRS& la, const StyleSteps& steps) : steps_(steps) {
    if (steps_.den <= 0) steps_.den = 1;
    if (la.fl & LA_ALTERNATE) {
      alternate_ = true;
      lengths_ = {1, 1};
    } else if ((la.fl & LA_STYLED) && la.pstyle && la.cstyle > 0) {
      for (ULONG i = 0; i < la.cstyle; ++i) {
        int64_t len = int64_t(std::max<LONG>(la.pstyle[i].l, 0)) * steps_.den;
        lengths_.push_back(std::min<int64_t>(len, 0x7FFFFFFF));
      }
    }
    for (int64_t len : lengths_) cycle_ += len;
    if (cycle_ == 0) lengths_.clear();
    startGap_ = (la.fl & LA_STARTGAP) != 0;
    setState(ULONG(la.elStyleState.l));
  }

  bool styled() const { return !lengths_.empty(); }
  void reset() { pos_ = 0; }

  // Whether the next pixel is a gap; then moves on by one pixel of a line of that direction.
  bool next(bool xMajor) {
    if (!styled()) return false;
    bool gap = (elementAt(pos_) & 1) != 0;
    if (startGap_) gap = !gap;
    int64_t step = alternate_ ? 1 : (xMajor ? steps_.xStep : steps_.yStep);
    if (step < 0) step = -step;
    pos_ = (pos_ + step) % cycle_;
    return gap;
  }

  // Moves on by `count` pixels without drawing them.
  void skip(int64_t count, bool xMajor) {
    if (!styled() || count <= 0) return;
    int64_t step = alternate_ ? 1 : (xMajor ? steps_.xStep : steps_.yStep);
    if (step < 0) step = -step;
    pos_ = (pos_ + (step % cycle_) * (count % cycle_)) % cycle_;
  }

  // High word: element index; low word: position within the element.
  ULONG state() const {
    if (!styled()) return 0;
    size_t index = elementAt(pos_);
    int64_t within = pos_ - start(index);
    return (ULONG(index) << 16) | ULONG(within & 0xFFFF);
  }

 private:
  void setState(ULONG state) {
    if (!styled()) return;
    size_t index = (state >> 16) % lengths_.size();
    pos_ = (start(index) + int64_t(state & 0xFFFF)) % cycle_;
  }
  int64_t start(size_t index) const {
    int64_t s = 0;
    for (size_t i = 0; i < index; ++i) s += lengths_[i];
    return s;
  }
  size_t elementAt(int64_t pos) const {
    for (size_t i = 0; i < lengths_.size(); ++i) {
      if (pos < lengths_[i]) return i;
      pos -= lengths_[i];
    }
    return lengths_.size() - 1;
  }

  StyleSteps steps_;
  std::vector<int64_t> lengths_;
  int64_t cycle_ = 0;
  int64_t pos_ = 0;
  bool alternate_ = false;
  bool startGap_ = false;
};

void addPixel(std::vector<PixelRun>& runs, LONG x, LONG y, bool gap) {
  if (!runs.empty()) {
    PixelRun& last = runs.back();
    if (last.y == y && last.gap == gap) {
      if (x == last.xRight) {
        ++last.xRight;
        return;
      }
      if (x == last.xLeft - 1) {
        --last.xLeft;
        return;
      }
    }
  }
  runs.push_back({y, x, x + 1, gap});
}

// One segment from a to b (28.4), without its last pixel; pixels outside `limit` (when given) are
// not listed, though the style moves on over them.
void walkSegment(POINTFIX a, POINTFIX b, Styler& style, const RECTL* limit, std::vector<PixelRun>& runs) {
  int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
  if (dx == 0 && dy == 0) return;
  bool xMajor = std::llabs(dx) >= std::llabs(dy);
  // Work in coordinates where the major axis is u and runs forward, the minor one is v.
  int64_t su = xMajor ? (dx < 0 ? -1 : 1) : (dy < 0 ? -1 : 1);
  int64_t u0 = (xMajor ? a.x : a.y) * su, u1 = (xMajor ? b.x : b.y) * su;
  int64_t v0 = xMajor ? a.y : a.x, v1 = xMajor ? b.y : b.x;
  int64_t du = u1 - u0, dv = v1 - v0;
  int64_t first = ceilDiv(u0 - 8, 16), end = ceilDiv(u1 - 8, 16);
  int64_t from = first, to = end;
  if (limit) {
    // The limit's columns (or rows) in the forward coordinate.
    int64_t lo = xMajor ? limit->left : limit->top, hi = xMajor ? limit->right : limit->bottom;
    int64_t cLo = su > 0 ? lo : 1 - hi, cHi = su > 0 ? hi : 1 - lo;
    from = std::min(std::max(first, cLo), end);
    to = std::max(std::min(end, cHi), from);
    style.skip(from - first, xMajor);
  }
  for (int64_t c = from; c < to; ++c) {
    // The minor coordinate at the column's centre, rounded to the nearest pixel (halves up).
    int64_t num = (16 * c - u0) * dv + v0 * du + 8 * du;
    int64_t r = floorDiv(num, 16 * du);
    LONG major = LONG(c * su), minor = LONG(r);
    bool gap = style.next(xMajor);
    if (xMajor)
      addPixel(runs, major, minor, gap);
    else
      addPixel(runs, minor, major, gap);
  }
  style.skip(end - to, xMajor);
}

}  // namespace

bool cosmeticRuns(const EnginePath& path, LINEATTRS& la, const StyleSteps& steps, std::vector<PixelRun>& runs,
                  const RECTL* limit) {
  std::vector<Polyline> lines;
  if (!flattenPath(path, lines)) return false;
  try {
    runs.clear();
    Styler style(la, steps);
    for (const Polyline& line : lines) {
      for (POINTFIX p : line.points)
        if (p.x < -kCoordLimit || p.x > kCoordLimit || p.y < -kCoordLimit || p.y > kCoordLimit)
          return fail(ERROR_ARITHMETIC_OVERFLOW);
      if (line.resetStyle) style.reset();
      size_t n = line.points.size();
      for (size_t i = 0; i + 1 < n; ++i) walkSegment(line.points[i], line.points[i + 1], style, limit, runs);
      if (line.closed && n >= 2) walkSegment(line.points[n - 1], line.points[0], style, limit, runs);
    }
    la.elStyleState.l = LONG(style.state());
    return true;
  } catch (const std::bad_alloc&) {
    runs.clear();
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

bool runsToRegions(const std::vector<PixelRun>& runs, Region& dashes, Region& gaps) {
  try {
    std::vector<RECTL> on, off;
    for (const PixelRun& run : runs) (run.gap ? off : on).push_back(RECTL{run.xLeft, run.y, run.xRight, run.y + 1});
    dashes = Region::fromRects(on.data(), on.size());
    gaps = Region::fromRects(off.data(), off.size()).subtract(dashes);
    return true;
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

}  // namespace qv::engine
