// Region arithmetic on y-banded rectangle lists: every operation sweeps the elementary y-intervals
// of both operands and combines their spans, then joins bands that touch with equal spans.
#include "engine/region.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qv {

namespace {

bool hasArea(const RECTL& r) { return r.left < r.right && r.top < r.bottom; }

bool sameRect(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool applyOp(Region::Op op, bool inA, bool inB) {
  switch (op) {
    case Region::Op::Intersect: return inA && inB;
    case Region::Op::Union: return inA || inB;
    case Region::Op::Exclude: return inA && !inB;
    case Region::Op::Xor: return inA != inB;
  }
  return false;
}

// Appends [x0, x1) to a span list, joining it to the last span when they touch.
void appendSpan(std::vector<LONG>& spans, LONG x0, LONG x1) {
  if (!spans.empty() && spans.back() == x0) {
    spans.back() = x1;
  } else {
    spans.push_back(x0);
    spans.push_back(x1);
  }
}

// Combines two sorted, disjoint span lists (given as band rectangles) into `out`.
void combineSpans(const RECTL* a, size_t na, const RECTL* b, size_t nb, Region::Op op, std::vector<LONG>& out) {
  std::vector<LONG> xs;
  xs.reserve(2 * (na + nb));
  for (size_t i = 0; i < na; ++i) {
    xs.push_back(a[i].left);
    xs.push_back(a[i].right);
  }
  for (size_t i = 0; i < nb; ++i) {
    xs.push_back(b[i].left);
    xs.push_back(b[i].right);
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  size_t ia = 0, ib = 0;
  for (size_t k = 0; k + 1 < xs.size(); ++k) {
    LONG x0 = xs[k], x1 = xs[k + 1];
    while (ia < na && a[ia].right <= x0) ++ia;
    while (ib < nb && b[ib].right <= x0) ++ib;
    bool inA = ia < na && a[ia].left <= x0;
    bool inB = ib < nb && b[ib].left <= x0;
    if (applyOp(op, inA, inB)) appendSpan(out, x0, x1);
  }
}

// The sorted, distinct tops and bottoms of a region's bands, added to `ys`.
void addBandEdges(const Region& r, std::vector<LONG>& ys) {
  for (const RECTL& rc : r.rects()) {
    if (ys.empty() || ys.back() != rc.top) ys.push_back(rc.top);
    ys.push_back(rc.bottom);
  }
}

// Walks the bands of a region from top to bottom, answering the band that covers a y.
class BandCursor {
 public:
  explicit BandCursor(const Region& r) : rects_(r.rects()) {}
  // The rectangles of the band that covers [y, ...), or count 0; y must not decrease.
  RegionBand at(LONG y) {
    while (pos_ < rects_.size() && rects_[pos_].bottom <= y) pos_ = bandEnd(pos_);
    if (pos_ >= rects_.size() || rects_[pos_].top > y) return {pos_, 0};
    return {pos_, bandEnd(pos_) - pos_};
  }

 private:
  size_t bandEnd(size_t first) const {
    size_t i = first;
    while (i < rects_.size() && rects_[i].top == rects_[first].top) ++i;
    return i;
  }
  const std::vector<RECTL>& rects_;
  size_t pos_ = 0;
};

}  // namespace

Region::Region(const RECTL& rect) {
  if (hasArea(rect)) rects_.push_back(rect);
}

Region Region::fromRects(const RECTL* rects, size_t count) {
  std::vector<RECTL> parts;
  for (size_t i = 0; i < count; ++i)
    if (hasArea(rects[i])) parts.push_back(rects[i]);
  std::vector<LONG> ys;
  for (const RECTL& r : parts) {
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  Builder builder;
  std::vector<LONG> spans;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    spans.clear();
    for (const RECTL& r : parts) {
      if (r.top <= ys[k] && r.bottom >= ys[k + 1]) {
        spans.push_back(r.left);
        spans.push_back(r.right);
      }
    }
    builder.addBand(ys[k], ys[k + 1], spans);
  }
  return builder.finish();
}

RECTL Region::bounds() const {
  RECTL b{0, 0, 0, 0};
  if (rects_.empty()) return b;
  b = rects_.front();
  b.bottom = rects_.back().bottom;
  for (const RECTL& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.right = std::max(b.right, r.right);
  }
  return b;
}

bool Region::contains(LONG x, LONG y) const {
  for (const RECTL& r : rects_) {
    if (r.top > y) break;
    if (y < r.bottom && x >= r.left && x < r.right) return true;
  }
  return false;
}

bool Region::containsRect(const RECTL& rect) const {
  return hasArea(rect) && combine(Region(rect), *this, Op::Exclude).empty();
}

Region Region::combine(const Region& a, const Region& b, Op op) {
  std::vector<LONG> ys;
  addBandEdges(a, ys);
  addBandEdges(b, ys);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  BandCursor ca(a), cb(b);
  Builder builder;
  std::vector<LONG> spans;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    RegionBand ba = ca.at(ys[k]);
    RegionBand bb = cb.at(ys[k]);
    spans.clear();
    combineSpans(a.rects_.data() + ba.first, ba.count, b.rects_.data() + bb.first, bb.count, op, spans);
    builder.addBand(ys[k], ys[k + 1], spans);
  }
  return builder.finish();
}

bool Region::offset(LONG dx, LONG dy) {
  if (rects_.empty()) return true;
  RECTL b = bounds();
  auto fits = [](int64_t v) {
    return v >= std::numeric_limits<LONG>::min() && v <= std::numeric_limits<LONG>::max();
  };
  if (!fits(int64_t{b.left} + dx) || !fits(int64_t{b.right} + dx) || !fits(int64_t{b.top} + dy) ||
      !fits(int64_t{b.bottom} + dy))
    return false;
  for (RECTL& r : rects_) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
  return true;
}

bool Region::operator==(const Region& other) const {
  return std::equal(rects_.begin(), rects_.end(), other.rects_.begin(), other.rects_.end(), sameRect);
}

void Region::Builder::addBand(LONG top, LONG bottom, const std::vector<LONG>& spans) {
  // Bands must not overlap: a band starting above the last one's bottom loses its upper part.
  if (!rects_.empty()) top = std::max(top, rects_.back().bottom);
  if (top >= bottom) return;
  // Sort the spans by left edge and merge those that overlap or touch.
  std::vector<std::pair<LONG, LONG>> sorted;
  for (size_t i = 0; i + 1 < spans.size(); i += 2)
    if (spans[i] < spans[i + 1]) sorted.emplace_back(spans[i], spans[i + 1]);
  if (sorted.empty()) return;
  std::sort(sorted.begin(), sorted.end());
  std::vector<LONG> merged;
  for (const auto& [l, r] : sorted) {
    if (!merged.empty() && l <= merged.back())
      merged.back() = std::max(merged.back(), r);
    else {
      merged.push_back(l);
      merged.push_back(r);
    }
  }
  // Join with the previous band when it ends here with the same spans.
  size_t prevCount = rects_.size() - lastBand_;
  if (!rects_.empty() && rects_.back().bottom == top && prevCount * 2 == merged.size()) {
    bool same = true;
    for (size_t i = 0; i < prevCount && same; ++i)
      same = rects_[lastBand_ + i].left == merged[2 * i] && rects_[lastBand_ + i].right == merged[2 * i + 1];
    if (same) {
      for (size_t i = lastBand_; i < rects_.size(); ++i) rects_[i].bottom = bottom;
      return;
    }
  }
  lastBand_ = rects_.size();
  for (size_t i = 0; i < merged.size(); i += 2) rects_.push_back(RECTL{merged[i], top, merged[i + 1], bottom});
}

Region Region::Builder::finish() {
  Region r;
  r.rects_ = std::move(rects_);
  rects_.clear();
  lastBand_ = 0;
  return r;
}

std::vector<RegionBand> regionBands(const Region& region) {
  std::vector<RegionBand> bands;
  const std::vector<RECTL>& rects = region.rects();
  for (size_t i = 0; i < rects.size();) {
    size_t j = i;
    while (j < rects.size() && rects[j].top == rects[i].top) ++j;
    bands.push_back({i, j - i});
    i = j;
  }
  return bands;
}

}  // namespace qv
