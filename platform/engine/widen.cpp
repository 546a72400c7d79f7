// The widener: a geometric stroke as convex pieces that, filled with the winding rule, cover the
// stroke once.
//
// The path's device points are taken back through the inverse of the transform's linear part into
// pen space, where the pen is a circle of the line's width; there each segment becomes a
// rectangle, each join and cap its own piece, and every piece goes back through the transform to
// device space, turned so that all of them wind the same way.
#include "engine/raster.h"

#include "kernel/handles.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace qv::engine {

namespace {

struct Vec {
  double x, y;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double length(Vec a) { return std::sqrt(dot(a, a)); }

constexpr double kPi = 3.14159265358979323846;
// Device coordinates of the outline stay well inside what the scan converter takes.
constexpr double kCoordLimit = double(1L << 27);
// The most dashes one stroke may cut, so that a tiny style on a long line cannot run away.
constexpr size_t kMaxDashes = 1u << 20;

class Widener {
 public:
  Widener(const LINEATTRS& la, double m11, double m12, double m21, double m22, EnginePath& out)
      : la_(la), out_(out), m11_(m11), m12_(m12), m21_(m21), m22_(m22) {
    double det = m11 * m22 - m12 * m21;
    i11_ = m22 / det, i12_ = -m12 / det, i21_ = -m21 / det, i22_ = m11 / det;
    half_ = double(la.elWidth.e) * 16.0 / 2.0;
    // Enough polygon sides that a round piece stays within a quarter pixel of the circle.
    double scale = std::sqrt(std::max(m11 * m11 + m12 * m12, m21 * m21 + m22 * m22));
    deviceRadius_ = half_ * scale / 16.0;
    sides_ = 8;
    if (deviceRadius_ > 0.25) sides_ = int(std::ceil(kPi / std::acos(1.0 - 0.25 / deviceRadius_)));
    sides_ = std::clamp(sides_, 8, 512);
    // Styles of geometric lines are lengths in world units; a cycle too short to see is solid.
    if ((la.fl & LA_STYLED) && la.pstyle && la.cstyle > 0) {
      for (ULONG i = 0; i < la.cstyle; ++i) {
        double len = double(la.pstyle[i].e) * 16.0;
        styles_.push_back(std::isfinite(len) && len > 0 ? len : 0);
      }
      for (double len : styles_) cycle_ += len;
      if (!(cycle_ >= 1.0) || !std::isfinite(cycle_)) styles_.clear();
    }
    startGap_ = (la.fl & LA_STARTGAP) != 0;
    restartStyle(double(la.elStyleState.e));
  }

  bool ok() const { return ok_; }
  DWORD error() const { return error_; }

  void figure(const Polyline& line) {
    if (line.points.size() < 2) return;  // a lone start point draws nothing
    std::vector<Vec> pts;
    for (POINTFIX p : line.points) {
      Vec q = toPen(p);
      if (pts.empty() || length(q - pts.back()) > 1e-9) pts.push_back(q);
    }
    bool closed = line.closed;
    if (closed && pts.size() > 1 && length(pts.front() - pts.back()) <= 1e-9) pts.pop_back();
    if (line.resetStyle) restartStyle(0);
    if (styles_.empty()) {
      stroke(pts, closed);
      return;
    }
    if (closed && pts.size() > 1) pts.push_back(pts[0]);
    dashes(pts);
  }

  // Starts the style at a distance (world units) into it.
  void restartStyle(double distance) {
    if (styles_.empty()) return;
    double pos = std::fmod(distance * 16.0, cycle_);
    if (!(pos >= 0)) pos = pos < 0 ? pos + cycle_ : 0;
    element_ = 0;
    while (pos > 0 && pos >= styles_[element_]) {
      pos -= styles_[element_];
      element_ = (element_ + 1) % styles_.size();
    }
    within_ = pos;
  }

 private:
  // One polyline of pen-space points: its segments, the joins between them, and caps at the ends
  // of an open one or the join at the start of a closed one.
  void stroke(const std::vector<Vec>& pts, bool closed) {
    if (pts.size() == 1) {
      point(pts[0]);
      return;
    }
    if (pts.size() == 2) closed = false;
    size_t n = pts.size();
    size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) segment(pts[i], pts[(i + 1) % n]);
    for (size_t i = 1; i + 1 < n; ++i) join(pts[i - 1], pts[i], pts[i + 1]);
    if (closed) {
      join(pts[n - 2], pts[n - 1], pts[0]);
      join(pts[n - 1], pts[0], pts[1]);
    } else {
      cap(pts[0], pts[1]);
      cap(pts[n - 1], pts[n - 2]);
    }
  }

  bool dashOn() const { return ((element_ & 1) == 0) != startGap_; }

  // Cuts a polyline into the dashes of the style, each stroked as an open polyline with its caps.
  void dashes(const std::vector<Vec>& pts) {
    std::vector<Vec> dash;
    bool on = dashOn();
    if (on) dash.push_back(pts[0]);
    auto flush = [&] {
      if (!dash.empty()) {
        if (++dashCount_ > kMaxDashes) {
          ok_ = false;
          error_ = ERROR_NOT_ENOUGH_MEMORY;
          return;
        }
        std::vector<Vec> kept;
        for (Vec v : dash)
          if (kept.empty() || length(v - kept.back()) > 1e-9) kept.push_back(v);
        stroke(kept, false);
      }
      dash.clear();
    };
    for (size_t i = 0; i + 1 < pts.size() && ok_; ++i) {
      Vec a = pts[i], b = pts[i + 1];
      double segLen = length(b - a), done = 0;
      while (segLen - done > 1e-9 && ok_) {
        double left = styles_[element_] - within_;
        double step = std::min(left, segLen - done);
        done += step;
        within_ += step;
        Vec p = a + (b - a) * (done / segLen);
        if (on) dash.push_back(p);
        if (step >= left) {
          if (on) flush();
          element_ = (element_ + 1) % styles_.size();
          within_ = 0;
          on = dashOn();
          if (on) dash.push_back(p);
        }
      }
    }
    if (on && ok_) flush();
  }

  Vec toPen(POINTFIX p) const { return {p.x * i11_ + p.y * i21_, p.x * i12_ + p.y * i22_}; }

  void segment(Vec a, Vec b) {
    Vec d = (b - a) * (1.0 / length(b - a));
    Vec n{-d.y * half_, d.x * half_};
    piece({a + n, b + n, b - n, a - n});
  }

  // The join at v between the segment from a and the one to b.
  void join(Vec a, Vec v, Vec b) {
    Vec d1 = (v - a) * (1.0 / length(v - a)), d2 = (b - v) * (1.0 / length(b - v));
    double turn = cross(d1, d2);
    if (std::fabs(turn) < 1e-12 && dot(d1, d2) > 0) return;  // straight on: the rectangles meet
    double side = turn > 0 ? -1.0 : 1.0;  // the outer side of the turn
    Vec n1{-d1.y, d1.x}, n2{-d2.y, d2.x};
    Vec o1 = v + n1 * (side * half_), o2 = v + n2 * (side * half_);
    double cosHalf = std::sqrt(std::max(0.0, (1.0 + dot(n1, n2)) / 2.0));
    if (la_.iJoin == JOIN_ROUND) {
      // Where the arc stays within a quarter pixel of the bevel (the many small turns of a
      // flattened curve), the bevel stands for it.
      if (deviceRadius_ * (1.0 - cosHalf) >= 0.25)
        circle(v);
      else
        piece({v, o1, o2});
      return;
    }
    bool miter = la_.iJoin == JOIN_MITER && cosHalf > 1e-9 && 1.0 / cosHalf <= double(la_.eMiterLimit);
    if (miter) {
      Vec tip = v + (n1 + n2) * (side * half_ / (1.0 + dot(n1, n2)));
      piece({v, o1, tip, o2});
    } else {
      piece({v, o1, o2});
    }
  }

  // The cap at the end p of a segment coming from q.
  void cap(Vec p, Vec q) {
    if (la_.iEndCap == ENDCAP_ROUND) {
      circle(p);
    } else if (la_.iEndCap == ENDCAP_SQUARE) {
      Vec d = (p - q) * (half_ / length(p - q));
      Vec n{-d.y, d.x};
      piece({p + n, p + d + n, p + d - n, p - n});
    }
  }

  // A zero-length figure: a round or square dot.
  void point(Vec p) {
    if (la_.iEndCap == ENDCAP_ROUND) {
      circle(p);
    } else if (la_.iEndCap == ENDCAP_SQUARE) {
      piece({{p.x - half_, p.y - half_}, {p.x + half_, p.y - half_}, {p.x + half_, p.y + half_},
             {p.x - half_, p.y + half_}});
    }
  }

  void circle(Vec c) {
    std::vector<Vec> pts;
    for (int i = 0; i < sides_; ++i) {
      double a = 2 * kPi * i / sides_;
      pts.push_back({c.x + half_ * std::cos(a), c.y + half_ * std::sin(a)});
    }
    piece(pts);
  }

  // Adds a convex polygon of pen-space points as a closed figure of device points, wound the
  // same way as every other piece (positive area in device coordinates).
  void piece(const std::vector<Vec>& pts) {
    if (!ok_) return;
    std::vector<POINTFIX> dev;
    for (Vec q : pts) {
      double x = q.x * m11_ + q.y * m21_, y = q.x * m12_ + q.y * m22_;
      if (!(std::fabs(x) <= kCoordLimit && std::fabs(y) <= kCoordLimit)) {
        ok_ = false;
        error_ = ERROR_ARITHMETIC_OVERFLOW;
        return;
      }
      POINTFIX p{FIX(std::lround(x)), FIX(std::lround(y))};
      if (dev.empty() || p.x != dev.back().x || p.y != dev.back().y) dev.push_back(p);
    }
    double area = 0;
    for (size_t i = 0; i < dev.size(); ++i) {
      const POINTFIX &a = dev[i], &b = dev[(i + 1) % dev.size()];
      area += double(a.x) * b.y - double(b.x) * a.y;
    }
    if (dev.size() < 3 || area == 0) return;
    if (area < 0) std::reverse(dev.begin(), dev.end());
    if (!out_.moveTo(dev[0]) || !out_.polyLineTo(dev.data() + 1, dev.size() - 1) || !out_.closeFigure()) {
      ok_ = false;
      error_ = ERROR_NOT_ENOUGH_MEMORY;
    }
  }

  const LINEATTRS& la_;
  EnginePath& out_;
  double m11_, m12_, m21_, m22_;
  double i11_, i12_, i21_, i22_;
  double half_;
  double deviceRadius_;  // the pen's largest radius in device pixels
  int sides_;
  bool ok_ = true;
  DWORD error_ = 0;
  std::vector<double> styles_;  // pen-space lengths of dash, gap, dash, ...
  double cycle_ = 0;
  size_t element_ = 0;
  double within_ = 0;
  bool startGap_ = false;
  size_t dashCount_ = 0;
};

}  // namespace

bool widenPath(const EnginePath& path, const LINEATTRS& la, XFORMOBJ* pxo, EnginePath& outline) {
  outline.clear();
  if (!(la.fl & LA_GEOMETRIC)) return fail(ERROR_INVALID_PARAMETER);
  double width = double(la.elWidth.e);
  if (!(width >= 0) || !std::isfinite(width) || la.iJoin > JOIN_MITER || la.iEndCap > ENDCAP_BUTT)
    return fail(ERROR_INVALID_PARAMETER);
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1;
  if (pxo) {
    XFORML xf;
    if (XFORMOBJ_iGetXform(pxo, &xf) == DDI_ERROR) return fail(ERROR_INVALID_PARAMETER);
    m11 = xf.eM11, m12 = xf.eM12, m21 = xf.eM21, m22 = xf.eM22;
  }
  double det = m11 * m22 - m12 * m21;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return fail(ERROR_INVALID_PARAMETER);
  if (width == 0) return true;
  std::vector<Polyline> lines;
  if (!flattenPath(path, lines)) return false;
  try {
    Widener widener(la, m11, m12, m21, m22, outline);
    for (const Polyline& line : lines) {
      widener.figure(line);
      if (!widener.ok()) break;
    }
    if (!widener.ok()) {
      outline.clear();
      return fail(widener.error());
    }
    return true;
  } catch (const std::bad_alloc&) {
    outline.clear();
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

}  // namespace qv::engine
