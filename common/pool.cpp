// The memory pool's calls: best-fit allocation from the rover, release with immediate merging of
// free neighbours, and resizing in place or by moving.
#include "common/pool.h"

#include "pool_internal.h"

namespace qv::pool {
namespace {

// Holds the pool's lock for one operation.
class Locked {
 public:
  explicit Locked(State& s) : s_(s) { EnterCriticalSection(&s_.lock); }
  ~Locked() { LeaveCriticalSection(&s_.lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  State& s_;
};

ULONG_PTR allocate(State& s, SIZE_T size);
ULONG_PTR resizeInPlace(State& s, ULONG_PTR p, SIZE_T size);
ULONG_PTR resizeByMoving(State& s, ULONG_PTR p, SIZE_T size);

}  // namespace
}  // namespace qv::pool

using namespace qv::pool;

extern "C" {

void PoolInit(void) {
  State& s = state();
  if (s.ready) return;
  s = State{};
  InitializeCriticalSection(&s.lock);
  const ULONG_PTR node = sentinelNode(s);
  nextFree(node) = node;
  previousFree(node) = node;
  s.rover = node;
  s.ready = true;
}

void PoolTeardown(void) {
  State& s = state();
  if (!s.ready) return;
  EnterCriticalSection(&s.lock);
  releaseAll(s);
  s.ready = false;
  LeaveCriticalSection(&s.lock);
  DeleteCriticalSection(&s.lock);
}

void* PoolAlloc(SIZE_T n) {
  State& s = state();
  const SIZE_T size = roundedSize(n);
  if (!s.ready || size == 0) return nullptr;
  Locked locked(s);
  return reinterpret_cast<void*>(allocate(s, size));
}

void PoolFree(void* p) {
  State& s = state();
  if (!s.ready || !p) return;
  Locked locked(s);
  const ULONG_PTR block = reinterpret_cast<ULONG_PTR>(p);
  if (segmentOfUsedBlock(s, block)) release(s, block);
}

void* PoolRealloc(void* p, SIZE_T n) {
  if (n == 0) {
    PoolFree(p);
    return nullptr;
  }
  if (!p) return PoolAlloc(n);
  State& s = state();
  const SIZE_T size = roundedSize(n);
  if (!s.ready || size == 0) return nullptr;
  Locked locked(s);
  const ULONG_PTR block = reinterpret_cast<ULONG_PTR>(p);
  if (!segmentOfUsedBlock(s, block)) return nullptr;
  if (resizeInPlace(s, block, size)) return p;
  return reinterpret_cast<void*>(resizeByMoving(s, block, size));
}

void* PoolResizeInPlace(SIZE_T n, void* p) {
  State& s = state();
  const SIZE_T size = roundedSize(n);
  if (!s.ready || !p || size == 0) return nullptr;
  Locked locked(s);
  const ULONG_PTR block = reinterpret_cast<ULONG_PTR>(p);
  if (!segmentOfUsedBlock(s, block)) return nullptr;
  return reinterpret_cast<void*>(resizeInPlace(s, block, size));
}

void* PoolNew(SIZE_T n) { return PoolAlloc(n); }

void PoolDelete(void* p) { PoolFree(p); }

}  // extern "C"

namespace qv::pool {

State& state() {
  static State s;  // zero until PoolInit
  return s;
}

const Segment* segmentOfUsedBlock(State& s, ULONG_PTR p) {
  if (p % kGranule) return nullptr;
  for (DWORD i = 0; i < s.segmentCount; ++i) {
    const Segment& seg = s.segments[i];
    if (p < seg.start + kSegmentHead || p >= seg.end()) continue;
    // The header is readable here: p lies in the segment's committed blocks.
    const DWORD tag = header(p);
    const SIZE_T size = tag & ~DWORD(kGranule - 1);
    if (!(tag & kUsed) || (tag & (kGranule - 1)) != kUsed || size < kGranule) return nullptr;
    if (size > seg.end() - 4 - (p - 4)) return nullptr;  // the block must end before the end word
    return word(p + size - 8) == tag ? &seg : nullptr;
  }
  return nullptr;
}

void unlink(State& s, ULONG_PTR node) {
  const ULONG_PTR next = nextFree(node), previous = previousFree(node);
  if (s.rover == node) s.rover = next;
  nextFree(previous) = next;
  previousFree(next) = previous;
}

void insertAfter(ULONG_PTR where, ULONG_PTR node) {
  const ULONG_PTR next = nextFree(where);
  nextFree(node) = next;
  previousFree(node) = where;
  previousFree(next) = node;
  nextFree(where) = node;
}

// Frees a block in use, merging it with a free block before and after it. The tags that end up
// inside the merged block are cleared, so a stale pointer to it reads as not in use.
void release(State& s, ULONG_PTR p) {
  const SIZE_T size = blockSize(p);
  ULONG_PTR start = p;
  SIZE_T merged = size;
  bool listed = false;
  if (!(word(p - 8) & kUsed)) {  // the block before is free and already on the list
    const SIZE_T before = word(p - 8);
    start = p - before;
    merged += before;
    listed = true;
    word(p - 8) = 0;
    word(p - 4) = 0;
  }
  const ULONG_PTR next = p + size;
  if (!inUse(next)) {
    const SIZE_T after = blockSize(next);
    unlink(s, next);
    merged += after;
    word(next - 8) = 0;
    word(next - 4) = 0;
  }
  setTags(start, merged, false);
  if (!listed) insertAfter(sentinelNode(s), start);
}

namespace {

// The smallest free block of at least `size`, searching once around from the rover; an exact fit
// ends the search. The sentinel's size 0 never fits.
ULONG_PTR findFit(State& s, SIZE_T size) {
  ULONG_PTR best = 0;
  SIZE_T bestSize = 0;
  ULONG_PTR node = s.rover;
  do {
    const SIZE_T candidate = blockSize(node);
    if (candidate == size) return node;
    if (candidate > size && (!best || candidate < bestSize)) {
      best = node;
      bestSize = candidate;
    }
    node = nextFree(node);
  } while (node != s.rover);
  return best;
}

// Takes `size` bytes from the front of a free block. A rest of at least 32 bytes stays free in the
// block's place on the list and becomes the rover; a smaller rest stays with the block.
ULONG_PTR take(State& s, ULONG_PTR block, SIZE_T size) {
  const SIZE_T available = blockSize(block);
  if (available - size < kSplitRest) {
    unlink(s, block);
    setTags(block, available, true);
    return block;
  }
  const ULONG_PTR rest = block + size;
  const ULONG_PTR next = nextFree(block), previous = previousFree(block);
  setTags(rest, available - size, false);
  nextFree(rest) = next;
  previousFree(rest) = previous;
  nextFree(previous) = rest;
  previousFree(next) = rest;
  s.rover = rest;
  setTags(block, size, true);
  return block;
}

ULONG_PTR allocate(State& s, SIZE_T size) {
  ULONG_PTR block = findFit(s, size);
  if (!block) {
    if (!grow(s, size)) return 0;
    block = findFit(s, size);
    if (!block) return 0;
  }
  return take(s, block, size);
}

// Cuts a block in use down to `size` and frees the rest, which merges with a free block after it.
void cutTail(State& s, ULONG_PTR p, SIZE_T size) {
  const SIZE_T current = blockSize(p);
  setTags(p, size, true);
  setTags(p + size, current - size, true);
  release(s, p + size);
}

ULONG_PTR resizeInPlace(State& s, ULONG_PTR p, SIZE_T size) {
  const SIZE_T current = blockSize(p);
  if (size == current) return p;
  if (size < current) {
    if (current - size >= kGranule) cutTail(s, p, size);
    return p;
  }
  const ULONG_PTR next = p + current;
  if (inUse(next)) return 0;
  SIZE_T after = blockSize(next);
  // The free tail of the current reservation grows by committing more behind it.
  if (current + after < size && next - 4 + after == s.commitEnd - 4) {
    const SIZE_T missing = size - (current + after);
    const SIZE_T bytes = (missing + kCommitStep - 1) & ~(kCommitStep - 1);
    if (bytes < missing || bytes > s.reserveEnd - s.commitEnd || !commitAtEnd(s, bytes)) return 0;
    after = blockSize(next);
  }
  if (current + after < size) return 0;
  const SIZE_T left = current + after - size;
  const ULONG_PTR previous = previousFree(next);
  unlink(s, next);
  if (left < kGranule) {
    setTags(p, current + after, true);
    return p;
  }
  setTags(p, size, true);
  setTags(p + size, left, false);
  insertAfter(previous, p + size);
  return p;
}

// Moves the block down into a free block before it when the two together hold `size`, else into a
// new block. On failure the block stays as it was.
ULONG_PTR resizeByMoving(State& s, ULONG_PTR p, SIZE_T size) {
  const SIZE_T current = blockSize(p);
  const DWORD before = word(p - 8);
  if (!(before & kUsed) && before + current >= size) {
    const ULONG_PTR target = p - before;
    const SIZE_T merged = before + current;
    unlink(s, target);
    MoveMemory(reinterpret_cast<void*>(target), reinterpret_cast<void*>(p), current - 8);
    setTags(target, merged, true);
    if (merged - size >= kGranule) cutTail(s, target, size);
    return target;
  }
  const ULONG_PTR moved = allocate(s, size);
  if (!moved) return 0;
  CopyMemory(reinterpret_cast<void*>(moved), reinterpret_cast<void*>(p), current - 8);
  release(s, p);
  return moved;
}

}  // namespace
}  // namespace qv::pool
