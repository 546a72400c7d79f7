// Building engine paths, and the table of live paths that PATHOBJ pointers are checked against.
#include "engine/path_builder.h"

#include "kernel/handles.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <unordered_map>

namespace qv {

namespace {

// Builds paths point by point and keeps the running totals that drivers read from the PATHOBJ. A
// global table maps each live path's embedded PATHOBJ to its owner; construction enters it,
// destruction removes it, and one mutex guards both and the lookup. The building methods append to
// parallel point and Bézier-mark vectors described by figure ranges, adjust the counts of
// fractional points and curves, then call updateFlags to publish them. Vectors are reserved before
// anything changes, so running out of memory leaves the path intact.
std::mutex& pathTableLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<PATHOBJ*, EnginePath*>& pathTable() {
  static std::unordered_map<PATHOBJ*, EnginePath*> table;
  return table;
}

// The low four bits of a 28.4 number are its fraction, so one OR tests both coordinates: x = 16
// (1.0) and y = 24 (1.5) give 24 & 0xF = 8, which is fractional.
bool fractional(POINTFIX pt) { return ((pt.x | pt.y) & 0xF) != 0; }

}  // namespace

EnginePath::EnginePath() {
  updateFlags();
  std::lock_guard<std::mutex> hold(pathTableLock());
  pathTable()[&po_] = this;
}

EnginePath::~EnginePath() {
  std::lock_guard<std::mutex> hold(pathTableLock());
  pathTable().erase(&po_);
}

// The pointer serves only as a key and is not dereferenced, so a stale or foreign address gives
// nullptr.
EnginePath* EnginePath::from(PATHOBJ* ppo) {
  if (!ppo) return nullptr;
  std::lock_guard<std::mutex> hold(pathTableLock());
  auto it = pathTable().find(ppo);
  return it == pathTable().end() ? nullptr : it->second;
}

EnginePath* EnginePath::create() {
  EnginePath* path = new (std::nothrow) EnginePath;
  if (path) path->heap_ = true;
  return path;
}

// The lookup releases the table lock before the delete; the destructor takes the same
// non-recursive mutex and would otherwise deadlock. Paths not made by create() lack heap_ and are
// refused.
bool EnginePath::destroy(PATHOBJ* ppo) {
  EnginePath* path = from(ppo);
  if (!path || !path->heap_) return false;
  delete path;
  return true;
}

bool EnginePath::moveTo(POINTFIX pt, bool resetStyle) {
  // A move right after a move replaces the empty figure's start.
  if (!figures_.empty() && !figures_.back().closed && figures_.back().count == 1) {
    Figure& f = figures_.back();
    // The old start leaves the fractional count before it is overwritten, and the new one enters
    // it after.
    if (fractional(points_[f.first])) --fractionalPoints_;
    points_[f.first] = pt;
    if (fractional(pt)) ++fractionalPoints_;
    f.resetStyle = resetStyle;
    updateFlags();
    return true;
  }
  try {
    points_.reserve(points_.size() + 1);
    bezier_.reserve(bezier_.size() + 1);
    figures_.reserve(figures_.size() + 1);
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  figures_.push_back(Figure{points_.size(), 1, false, resetStyle});
  points_.push_back(pt);
  bezier_.push_back(0);
  if (fractional(pt)) ++fractionalPoints_;
  updateFlags();
  return true;
}

bool EnginePath::polyLineTo(const POINTFIX* pts, size_t count) {
  if (!pts && count) return fail(ERROR_INVALID_PARAMETER);
  return addPoints(pts, count, false);
}

bool EnginePath::polyBezierTo(const POINTFIX* pts, size_t count) {
  if ((!pts && count) || count % 3 != 0) return fail(ERROR_INVALID_PARAMETER);
  return addPoints(pts, count, true);
}

bool EnginePath::closeFigure() {
  if (figures_.empty() || figures_.back().closed) return fail(ERROR_INVALID_PARAMETER);
  Figure& f = figures_.back();
  f.closed = true;
  // The implied closing line counts as a curve, but a figure of one point has no such line.
  if (f.count > 1) ++curves_;
  updateFlags();
  return true;
}

void EnginePath::clear() {
  points_.clear();
  bezier_.clear();
  figures_.clear();
  fractionalPoints_ = 0;
  curves_ = 0;
  // Drops PO_BEZIERS and PO_ELLIPSE too; updateFlags then sets PO_ALL_INTEGERS, since an empty
  // path has no fractional point.
  po_.fl = 0;
  enumStart();
  updateFlags();
}

RECTFX EnginePath::bounds() const {
  RECTFX b{0, 0, 0, 0};
  bool any = false;
  for (const Figure& f : figures_) {
    if (f.count < 2) continue;
    for (size_t i = f.first; i < f.first + f.count; ++i) {
      const POINTFIX& p = points_[i];
      // The first drawn point seeds the box, so the zero default does not stretch it to the
      // origin.
      if (!any) {
        b = RECTFX{p.x, p.y, p.x, p.y};
        any = true;
      }
      b.xLeft = std::min(b.xLeft, p.x);
      b.yTop = std::min(b.yTop, p.y);
      b.xRight = std::max(b.xRight, p.x);
      b.yBottom = std::max(b.yBottom, p.y);
    }
  }
  return b;
}

// Appends segment points to the open figure, starting a figure at the current point if needed.
bool EnginePath::addPoints(const POINTFIX* pts, size_t count, bool bezier) {
  if (count == 0) return true;
  bool newFigure = figures_.empty() || figures_.back().closed;
  POINTFIX start{0, 0};
  if (!figures_.empty()) {
    const Figure& last = figures_.back();
    start = last.closed ? points_[last.first] : points_[last.first + last.count - 1];
  }
  size_t extra = count + (newFigure ? 1 : 0);
  try {
    points_.reserve(points_.size() + extra);
    bezier_.reserve(bezier_.size() + extra);
    if (newFigure) figures_.reserve(figures_.size() + 1);
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  } catch (const std::length_error&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (newFigure) {
    figures_.push_back(Figure{points_.size(), 1, false, false});
    points_.push_back(start);
    bezier_.push_back(0);
    if (fractional(start)) ++fractionalPoints_;
  }
  for (size_t i = 0; i < count; ++i) {
    points_.push_back(pts[i]);
    bezier_.push_back(bezier ? 1 : 0);
    if (fractional(pts[i])) ++fractionalPoints_;
  }
  figures_.back().count += count;
  // Six points add two curves as Béziers but six as lines.
  curves_ += static_cast<ULONG>(bezier ? count / 3 : count);
  if (bezier) po_.fl |= PO_BEZIERS;
  updateFlags();
  return true;
}

void EnginePath::updateFlags() {
  if (fractionalPoints_ == 0)
    po_.fl |= PO_ALL_INTEGERS;
  else
    po_.fl &= ~static_cast<FLONG>(PO_ALL_INTEGERS);
  po_.cCurves = curves_;
}

}  // namespace qv
