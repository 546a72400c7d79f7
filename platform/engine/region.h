// Regions as y-banded rectangle lists, the shape behind clip objects and region handles.
//
// A region is a list of rectangles (right and bottom exclusive) sorted into bands: every
// rectangle of a band has the band's top and bottom, bands are sorted top to bottom and do not
// overlap, rectangles within a band are sorted left to right and neither overlap nor touch, and
// two bands that touch vertically never have the same spans (they would have been joined). So
// two equal point sets always have the same list. Operations allocate and throw std::bad_alloc
// when memory runs out; the API entries that use them catch it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

namespace qv {

class Region {
 public:
  enum class Op { Intersect, Union, Exclude, Xor };

  Region() = default;
  // The rectangle's pixels; empty when it has no area.
  explicit Region(const RECTL& rect);
  // The union of any rectangles, in any order.
  static Region fromRects(const RECTL* rects, size_t count);

  bool empty() const { return rects_.empty(); }
  size_t size() const { return rects_.size(); }
  bool isRect() const { return rects_.size() == 1; }
  // The bounding rectangle, all zero when empty.
  RECTL bounds() const;
  // The banded rectangles, top to bottom and left to right within a band.
  const std::vector<RECTL>& rects() const { return rects_; }
  bool contains(LONG x, LONG y) const;
  bool containsRect(const RECTL& rect) const;

  Region intersect(const Region& other) const { return combine(*this, other, Op::Intersect); }
  Region unite(const Region& other) const { return combine(*this, other, Op::Union); }
  Region subtract(const Region& other) const { return combine(*this, other, Op::Exclude); }
  Region exclusiveOr(const Region& other) const { return combine(*this, other, Op::Xor); }
  static Region combine(const Region& a, const Region& b, Op op);

  // Moves the region; false (and unchanged) when a coordinate would leave the LONG range.
  bool offset(LONG dx, LONG dy);

  bool operator==(const Region& other) const;
  bool operator!=(const Region& other) const { return !(*this == other); }

  // Building a region band by band, as a scan converter does: bands must come top to bottom
  // without overlapping; spans are [left, right) pairs in any order and may overlap.
  class Builder {
   public:
    void addBand(LONG top, LONG bottom, const std::vector<LONG>& spans);
    Region finish();

   private:
    std::vector<RECTL> rects_;
    size_t lastBand_ = 0;  // index of the first rectangle of the last band added
  };

 private:
  friend class Builder;
  std::vector<RECTL> rects_;
};

// The rectangles of one band of a region: [first, first + count) of rects().
struct RegionBand {
  size_t first;
  size_t count;
};
// The bands of a region, top to bottom.
std::vector<RegionBand> regionBands(const Region& region);

}  // namespace qv
