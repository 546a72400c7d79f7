// CLIPOBJ services: the clip objects' shapes and iUniq, rectangle enumeration, EngCreateClip.
#include "engine/clip_object.h"

#include "kernel/handles.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace qv {

namespace {

// Most rectangles enumNext hands out in one call, for every clip in the process; 0 means no cap.
std::atomic<ULONG> g_batchCap{0};
std::atomic<ULONG> g_lastUniq{0};

std::mutex& clipTableLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<CLIPOBJ*, EngineClip*>& clipTable() {
  static std::unordered_map<CLIPOBJ*, EngineClip*> table;
  return table;
}

// Skips 0 when the counter wraps, because setTrivial and setRegion read an iUniq of 0 as "no shape
// yet".
ULONG nextUniq() {
  ULONG id;
  do {
    id = g_lastUniq.fetch_add(1) + 1;
  } while (id == 0);
  return id;
}

bool sameRect(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Edges are half-open, so rectangles that only touch do not intersect. `*out` is written only on
// success.
bool intersect(const RECTL& a, const RECTL& b, RECTL* out) {
  RECTL r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return false;
  *out = r;
  return true;
}

}  // namespace

// Registers the address of the embedded CLIPOBJ, which is how `from` gets back to the object.
// iUniq stays 0 until a shape is set.
EngineClip::EngineClip() {
  co_.iDComplexity = DC_TRIVIAL;
  co_.iFComplexity = FC_RECT;
  co_.iMode = TC_RECTANGLES;
  std::lock_guard<std::mutex> hold(clipTableLock());
  clipTable()[&co_] = this;
}

EngineClip::~EngineClip() {
  std::lock_guard<std::mutex> hold(clipTableLock());
  clipTable().erase(&co_);
}

// Looks the pointer up by address without reading through it, so a CLIPOBJ that is not in the
// table gives nullptr. The lock covers the lookup only, not later use of the clip.
EngineClip* EngineClip::from(CLIPOBJ* pco) {
  if (!pco) return nullptr;
  std::lock_guard<std::mutex> hold(clipTableLock());
  auto it = clipTable().find(pco);
  return it == clipTable().end() ? nullptr : it->second;
}

EngineClip* EngineClip::create() {
  EngineClip* clip = new (std::nothrow) EngineClip;
  if (clip) clip->heap_ = true;
  return clip;
}

// Deletes only clips made by `create`; one that lives on the stack or inside another object is
// refused.
bool EngineClip::destroy(CLIPOBJ* pco) {
  EngineClip* clip = from(pco);
  if (!clip || !clip->heap_) return false;
  delete clip;
  return true;
}

void EngineClip::setTrivial(const RECTL& drawBounds) {
  // Must be read before the fields below are overwritten. Changed bounds alone do not make a new
  // shape here.
  bool same = co_.iUniq != 0 && co_.iDComplexity == DC_TRIVIAL;
  co_.iDComplexity = DC_TRIVIAL;
  co_.iFComplexity = FC_RECT;
  co_.iMode = TC_RECTANGLES;
  co_.rclBounds = drawBounds;
  region_ = Region();
  started_ = false;
  if (!same) newShape();
}

void EngineClip::setRegion(const Region& region) {
  BYTE complexity = region.size() <= 1 ? DC_RECT : DC_COMPLEX;
  // Compared before anything is overwritten. A DC_RECT clip keeps region_ empty, so its shape is
  // compared by rclBounds instead.
  bool same = co_.iUniq != 0 && co_.iDComplexity == complexity &&
              (complexity == DC_COMPLEX ? region_ == region : sameRect(co_.rclBounds, region.bounds()));
  // The copy that can throw comes before the public fields change, so they still describe the old
  // shape if memory runs out.
  region_ = complexity == DC_COMPLEX ? region : Region();
  co_.iDComplexity = complexity;
  co_.iFComplexity = region.size() <= 1 ? FC_RECT : region.size() <= 4 ? FC_RECT4 : FC_COMPLEX;
  co_.iMode = TC_RECTANGLES;
  co_.rclBounds = region.bounds();
  started_ = false;
  if (!same) newShape();
}

// Starts from the region's full bounds rather than the present rclBounds, so repeated calls
// replace the limit instead of narrowing it further.
void EngineClip::limitBounds(const RECTL& drawBounds) {
  if (co_.iDComplexity != DC_COMPLEX) return;
  RECTL r;
  co_.rclBounds = intersect(region_.bounds(), drawBounds, &r) ? r : RECTL{0, 0, 0, 0};
}

Region EngineClip::region() const {
  if (co_.iDComplexity == DC_COMPLEX) return region_;
  return Region(co_.rclBounds);
}

void EngineClip::newShape() { co_.iUniq = nextUniq(); }

// Builds the whole list up front as a snapshot; enumNext then only copies from it.
ULONG EngineClip::enumStart(bool all, ULONG direction, ULONG limit) {
  started_ = true;
  next_ = 0;
  order_.clear();
  // DC_TRIVIAL and DC_RECT clips enumerate their rclBounds; DC_COMPLEX ones their region.
  bool complex = co_.iDComplexity == DC_COMPLEX;
  const RECTL* rects = complex ? region_.rects().data() : &co_.rclBounds;
  size_t count = complex ? region_.rects().size() : 1;
  try {
    order_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      RECTL out = rects[i];
      // Only a complex clip without `all` is cut to rclBounds; otherwise empty rectangles are just
      // dropped, so an empty clip enumerates nothing.
      bool keep = complex && !all ? intersect(rects[i], co_.rclBounds, &out)
                                  : out.left < out.right && out.top < out.bottom;
      if (keep) order_.push_back(out);
    }
  } catch (const std::bad_alloc&) {
    order_.clear();
    return fail(ERROR_NOT_ENOUGH_MEMORY, ULONG{0});
  }
  // The stored order is bands top to bottom, left to right; the other directions reverse the
  // bands, the rectangles within each band, or both.
  bool leftwards = direction == CD_LEFTDOWN || direction == CD_LEFTUP;
  bool upwards = direction == CD_RIGHTUP || direction == CD_LEFTUP;
  if (leftwards || upwards) {
    // With bands A B over C D the reversal gives D C B A, which is already CD_LEFTUP. CD_RIGHTUP
    // then turns each band round to C D A B, while CD_LEFTDOWN skips this step and gets B A D C.
    if (upwards) std::reverse(order_.begin(), order_.end());  // bands bottom to top, each right to left
    if (leftwards != upwards) {
      // Re-reverse the rectangles of each band.
      for (size_t i = 0; i < order_.size();) {
        size_t j = i;
        while (j < order_.size() && order_[j].top == order_[i].top) ++j;
        std::reverse(order_.begin() + static_cast<std::ptrdiff_t>(i), order_.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
      }
    }
  }
  // Five rectangles with a limit of 4 answer 0xFFFFFFFF, yet the full list stays ready for
  // enumNext.
  return order_.size() <= limit ? static_cast<ULONG>(order_.size()) : 0xFFFFFFFF;
}

bool EngineClip::enumNext(RECTL* out, ULONG capacity, ULONG* written) {
  // An enumeration nobody started runs with the defaults; the count is ignored, so a limit of 0
  // does no harm.
  if (!started_) enumStart(false, CD_ANY, 0);
  ULONG cap = g_batchCap.load();
  if (cap != 0 && capacity > cap) capacity = cap;
  size_t n = std::min<size_t>(capacity, order_.size() - next_);
  if (n) std::memcpy(out, order_.data() + next_, n * sizeof(RECTL));
  next_ += n;
  *written = static_cast<ULONG>(n);
  // False comes together with the last batch, not after it: five rectangles taken two at a time
  // give 2, 2, 1 with true, true, false.
  return next_ < order_.size();
}

}  // namespace qv

using qv::EngineClip;

extern "C" {

CLIPOBJ* APIENTRY EngCreateClip(VOID) {
  EngineClip* clip = EngineClip::create();
  if (!clip) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, static_cast<CLIPOBJ*>(nullptr));
  return clip->clipObj();
}

VOID APIENTRY EngDeleteClip(CLIPOBJ* pco) {
  if (!EngineClip::destroy(pco)) SetLastError(ERROR_INVALID_PARAMETER);
}

ULONG APIENTRY CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit) {
  EngineClip* clip = EngineClip::from(pco);
  if (!clip || iType != CT_RECTANGLES) return qv::fail(ERROR_INVALID_PARAMETER, ULONG{0});
  return clip->enumStart(bAll != FALSE, iDirection, cLimit);
}

BOOL APIENTRY CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
  EngineClip* clip = EngineClip::from(pco);
  if (!clip || !pul) return qv::fail(ERROR_INVALID_PARAMETER);
  if (cj < sizeof(ULONG)) return qv::fail(ERROR_INSUFFICIENT_BUFFER);
  ENUMRECTS* er = reinterpret_cast<ENUMRECTS*>(pul);
  // The count field comes first and the rest is rounded down to whole rectangles: 40 bytes leave
  // 36, room for two of 16 bytes.
  ULONG capacity = (cj - sizeof(ULONG)) / sizeof(RECTL);
  if (capacity == 0) {
    // A buffer without room for one rectangle would never make progress: end the enumeration.
    er->c = 0;
    return qv::fail(ERROR_INSUFFICIENT_BUFFER);
  }
  ULONG written = 0;
  bool more = clip->enumNext(er->arcl, capacity, &written);
  er->c = written;
  return more;
}

VOID QvClipSetBatchCap(ULONG cMax) { qv::g_batchCap.store(cMax); }

}  // extern "C"
