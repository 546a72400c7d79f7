// Test support: walks the pool and checks every invariant of its tags, its free list and the address
// space behind them.
#include "common/pool_check.h"

#include "pool_internal.h"

#include <algorithm>
#include <vector>

namespace qv::pool {
namespace {

// Checks the pool in layers, each making the next one readable: table counts, then the pages of a
// segment, then its block tags, then the free list, the merged regions and the current
// reservation. Walking the segments collects the free blocks, and the list is then compared with
// that set. The first broken rule ends the walk and leaves its text in the caller's statistics.
// PoolCheckHeap holds the pool's lock throughout, since the walker takes none itself.
class Walker {
 public:
  Walker(State& s, POOL_HEAP_STATS& stats) : s_(s), stats_(stats) {}
  bool run();

 private:
  bool fault(const char* what, ULONG_PTR where);
  bool checkSegment(const Segment& seg);
  bool checkBlocks(const Segment& seg);
  bool checkFreeList();
  bool checkRegions();
  bool checkReservation();
  bool pagesAre(ULONG_PTR start, SIZE_T bytes, DWORD state);
  const Segment* segmentAt(ULONG_PTR address) const;

  State& s_;
  POOL_HEAP_STATS& stats_;
  std::vector<ULONG_PTR> freeBlocks_;  // found by walking the segments
};

}  // namespace
}  // namespace qv::pool

using namespace qv::pool;

extern "C" {

BOOL PoolCheckHeap(POOL_HEAP_STATS* stats) {
  // The statistics are cleared before anything else, so an empty fault text means no rule was
  // broken. After a failure the counters cover only what was walked up to that point.
  if (!stats) return FALSE;
  *stats = POOL_HEAP_STATS{};
  State& s = state();
  // Before PoolInit and after PoolTeardown the critical section does not exist, so this test must
  // come before entering it.
  if (!s.ready) return TRUE;
  EnterCriticalSection(&s.lock);
  const bool sound = Walker(s, *stats).run();
  LeaveCriticalSection(&s.lock);
  return sound;
}

SIZE_T PoolBlockSize(const void* p) {
  State& s = state();
  if (!s.ready || !p) return 0;
  EnterCriticalSection(&s.lock);
  const ULONG_PTR block = reinterpret_cast<ULONG_PTR>(p);
  // The pointer is verified before its header is read, so a foreign or freed address yields 0. For
  // a PoolAlloc(100) block the result is 112, or 128 when it was taken whole from a free block of
  // 128.
  const SIZE_T size = segmentOfUsedBlock(s, block) ? blockSize(block) : 0;
  LeaveCriticalSection(&s.lock);
  return size;
}

}  // extern "C"

namespace qv::pool {
namespace {

bool Walker::run() {
  // These counts bound every later loop over the fixed tables, so they are checked before any
  // entry is read.
  if (s_.segmentCount > kMaxSegments || s_.regionCount > kMaxRegions) return fault("table count out of range", 0);
  stats_.segments = s_.segmentCount;
  stats_.regions = s_.regionCount;
  for (DWORD i = 0; i < s_.segmentCount; ++i)
    if (!checkSegment(s_.segments[i])) return false;
  // Segments are stored in the order they were added, not by address, and checkFreeList needs
  // sorted addresses for its binary search.
  std::sort(freeBlocks_.begin(), freeBlocks_.end());
  return checkFreeList() && checkRegions() && checkReservation();
}

bool Walker::fault(const char* what, ULONG_PTR where) {
  // wsprintfA writes at most 1024 characters, so it formats here and lstrcpynA then cuts the text
  // to the smaller fault field. The constant false lets callers return the result directly.
  char text[1024];
  wsprintfA(text, "%s at 0x%08lX", what, static_cast<unsigned long>(where));
  lstrcpynA(stats_.fault, text, sizeof stats_.fault);
  return false;
}

bool Walker::checkSegment(const Segment& seg) {
  if (seg.start % kCommitStep || seg.committed % kCommitStep || seg.committed < kCommitStep)
    return fault("segment not on 64 KB steps", seg.start);
  if (seg.end() < seg.start) return fault("segment wraps", seg.start);
  for (DWORD i = 0; i < s_.segmentCount; ++i) {
    const Segment& other = s_.segments[i];
    // The ranges are half open, so segments that merely touch pass. That can happen when the
    // region table is full and an adjoining reservation has to open its own segment.
    if (&other != &seg && other.start < seg.end() && seg.start < other.end())
      return fault("segments overlap", seg.start);
  }
  // Must precede checkBlocks, because reading a tag on an uncommitted page would raise an access
  // violation.
  if (!pagesAre(seg.start, seg.committed, MEM_COMMIT)) return fault("segment page not committed", seg.start);
  stats_.committedBytes += seg.committed;
  return checkBlocks(seg);
}

// Walks the blocks of a segment from its start word to its end word.
bool Walker::checkBlocks(const Segment& seg) {
  const ULONG_PTR endWord = seg.end() - 4;
  if (word(seg.start + kSegmentHead - 8) != kUsed) return fault("segment start word is not 1", seg.start);
  bool previousFree = false;
  ULONG_PTR p = seg.start + kSegmentHead;
  // p - 4 is the header's address, so the walk ends when the next header would be the end word. In
  // a fresh 64 KB segment the first payload is at offset 16 with size 65520, and the next header
  // falls at 65532, the last word.
  while (p - 4 < endWord) {
    const DWORD tag = header(p);
    const SIZE_T size = tag & ~DWORD(kGranule - 1);
    if ((tag & (kGranule - 1)) > kUsed) return fault("header has stray low bits", p);
    // A size of 0 would also keep the loop from advancing.
    if (size < kGranule) return fault("block smaller than 16 bytes", p);
    // Checked before the footer is read, which keeps that read inside the segment.
    if (size > endWord - (p - 4)) return fault("block runs past the segment end", p);
    if (word(p + size - 8) != tag) return fault("footer differs from header", p);
    const bool used = tag & kUsed;
    if (used) {
      ++stats_.usedBlocks;
      stats_.usedBytes += size;
    } else {
      // release merges with both neighbours at once, so adjacent free blocks mean that a merge was
      // missed.
      if (previousFree) return fault("two free blocks side by side", p);
      freeBlocks_.push_back(p);
      stats_.freeBytes += size;
      stats_.largestFree = std::max(stats_.largestFree, size);
    }
    previousFree = !used;
    p += size;
  }
  if (p - 4 != endWord) return fault("blocks do not end at the end word", p);
  if (word(endWord) != kUsed) return fault("segment end word is not 1", endWord);
  return true;
}

// The list is circular and doubly linked through the sentinel, holds exactly the free blocks found
// in the segments, and the rover is one of its nodes.
bool Walker::checkFreeList() {
  const ULONG_PTR sentinel = sentinelNode(s_);
  // Both tests read the same word. blockSize masks the low four bits, and the second test catches
  // those as well.
  if (blockSize(sentinel) != 0 || s_.sentinel[0] != 0) return fault("sentinel size is not 0", sentinel);
  // The rover rests on the sentinel when the list is empty, and the loop below leaves before
  // comparing the sentinel with it.
  bool roverSeen = s_.rover == sentinel;
  DWORD listed = 0;
  ULONG_PTR node = sentinel;
  for (;;) {
    const ULONG_PTR next = nextFree(node);
    // Membership is proved before the node's links are followed, so a corrupt link is reported and
    // not dereferenced.
    if (next != sentinel && !std::binary_search(freeBlocks_.begin(), freeBlocks_.end(), next))
      return fault("list node is not a free block", next);
    if (previousFree(next) != node) return fault("list links disagree", next);
    if (next == sentinel) break;
    // Every node is already known to be in the set, so more steps than members means a repeat.
    // This also bounds the walk.
    if (++listed > freeBlocks_.size()) return fault("list holds a block twice", next);
    roverSeen = roverSeen || next == s_.rover;
    node = next;
  }
  if (listed != freeBlocks_.size()) return fault("free block missing from the list", 0);
  if (!roverSeen) return fault("rover is not on the list", s_.rover);
  stats_.freeBlocks = listed;
  return true;
}

// Each merged region begins inside a segment, at the base of a reservation of its own.
bool Walker::checkRegions() {
  for (DWORD i = 0; i < s_.regionCount; ++i) {
    const ULONG_PTR base = s_.regions[i];
    const Segment* seg = segmentAt(base);
    if (!seg || base == seg->start) return fault("region is not inside a segment", base);
    MEMORY_BASIC_INFORMATION info;
    // releaseAll frees each region separately with MEM_RELEASE, which accepts only the base
    // address of a reservation.
    if (!VirtualQuery(reinterpret_cast<LPCVOID>(base), &info, sizeof info) ||
        reinterpret_cast<ULONG_PTR>(info.AllocationBase) != base)
      return fault("region is not a reservation base", base);
  }
  return true;
}

// The current reservation's committed end closes a segment and the rest is reserved, not committed.
bool Walker::checkReservation() {
  // Both ends stay 0 until the first growth succeeds, so at that stage there can be no segments
  // either.
  if (s_.reserveEnd == 0) {
    if (s_.commitEnd != 0 || s_.segmentCount != 0) return fault("segments without a reservation", 0);
    return true;
  }
  // Also keeps the unsigned subtraction below from wrapping.
  if (s_.commitEnd > s_.reserveEnd) return fault("committed end beyond the reservation", s_.commitEnd);
  bool closes = false;
  for (DWORD i = 0; i < s_.segmentCount; ++i) closes = closes || s_.segments[i].end() == s_.commitEnd;
  if (!closes) return fault("committed end does not close a segment", s_.commitEnd);
  // After a first small allocation 64 KB of the 8 MB are committed, leaving 0x7F0000. When nothing
  // is left, pagesAre accepts the empty range.
  stats_.reservedRest = s_.reserveEnd - s_.commitEnd;
  if (!pagesAre(s_.commitEnd, stats_.reservedRest, MEM_RESERVE)) return fault("reserved rest is committed", s_.commitEnd);
  return true;
}

// Whether every page of the range is in the given state, read-write when committed.
bool Walker::pagesAre(ULONG_PTR start, SIZE_T bytes, DWORD wanted) {
  ULONG_PTR at = start;
  while (at < start + bytes) {
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(reinterpret_cast<LPCVOID>(at), &info, sizeof info)) return false;
    if (info.State != wanted || (wanted == MEM_COMMIT && info.Protect != PAGE_READWRITE)) return false;
    // One query describes a whole run of pages with equal attributes, so the walk jumps to its
    // end. The run may reach beyond the range without harm.
    at = reinterpret_cast<ULONG_PTR>(info.BaseAddress) + info.RegionSize;
  }
  return true;
}

const Segment* Walker::segmentAt(ULONG_PTR address) const {
  for (DWORD i = 0; i < s_.segmentCount; ++i)
    if (address >= s_.segments[i].start && address < s_.segments[i].end()) return &s_.segments[i];
  return nullptr;
}

}  // namespace
}  // namespace qv::pool
