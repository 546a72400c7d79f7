// The pool's address space: growth by committing 64 KB steps of the current reservation and
// reserving 8 MB regions, ranges added as blocks, and the return of everything at teardown.
#include "pool_internal.h"

namespace qv::pool {
namespace {

bool commitPages(ULONG_PTR start, SIZE_T bytes);
void decommitPages(ULONG_PTR start, SIZE_T bytes);
bool addRange(State& s, ULONG_PTR start, SIZE_T length, bool newRegion);
// x rounded up to a multiple of step (a power of two), or 0 when that overflows.
SIZE_T roundUp(SIZE_T x, SIZE_T step) { return x > ~SIZE_T(0) - (step - 1) ? 0 : (x + step - 1) & ~(step - 1); }

}  // namespace

// Adds at least `needed` bytes of room to the pool: first what is left of the current reservation,
// then a new reservation, which continues the last segment when the system placed it right after.
bool grow(State& s, SIZE_T needed) {
  const SIZE_T target = roundUp(needed, kCommitStep);
  if (target == 0) return false;
  if (s.reserveStep == 0) s.reserveStep = kReserveStep;

  SIZE_T missing = target;
  if (s.commitEnd < s.reserveEnd) {
    const SIZE_T rest = s.reserveEnd - s.commitEnd;
    const SIZE_T bytes = missing < rest ? missing : rest;
    if (!commitAtEnd(s, bytes)) return false;
    missing -= bytes;
    if (missing == 0) return true;
  }

  // A new segment also holds its head and end words, so the block it opens with must fit `needed`.
  const SIZE_T alone = needed > ~SIZE_T(0) - kSegmentOverhead ? 0 : roundUp(needed + kSegmentOverhead, kCommitStep);
  const SIZE_T reserve = alone ? roundUp(alone, s.reserveStep) : 0;
  if (reserve == 0) return false;
  const ULONG_PTR base = reinterpret_cast<ULONG_PTR>(VirtualAlloc(nullptr, reserve, MEM_RESERVE, PAGE_NOACCESS));
  if (!base) return false;
  const bool follows = s.commitEnd != 0 && base == s.commitEnd && s.regionCount < kMaxRegions;
  const SIZE_T bytes = follows ? missing : alone;
  if (!commitPages(base, bytes)) {
    VirtualFree(reinterpret_cast<LPVOID>(base), 0, MEM_RELEASE);
    return false;
  }
  if (!addRange(s, base, bytes, true)) {
    decommitPages(base, bytes);
    VirtualFree(reinterpret_cast<LPVOID>(base), 0, MEM_RELEASE);
    return false;
  }
  s.commitEnd = base + bytes;
  s.reserveEnd = base + reserve;
  return true;
}

// Commits `bytes` more of the current reservation and adds them to the segment ending there.
bool commitAtEnd(State& s, SIZE_T bytes) {
  if (!commitPages(s.commitEnd, bytes)) return false;
  if (!addRange(s, s.commitEnd, bytes, false)) {
    decommitPages(s.commitEnd, bytes);
    return false;
  }
  s.commitEnd += bytes;
  return true;
}

// Returns every segment, last first, and then every merged region to the system.
void releaseAll(State& s) {
  for (DWORD i = s.segmentCount; i-- > 0;) {
    const Segment& seg = s.segments[i];
    decommitPages(seg.start, seg.committed);
    VirtualFree(reinterpret_cast<LPVOID>(seg.start), 0, MEM_RELEASE);
  }
  for (DWORD i = 0; i < s.regionCount; ++i) VirtualFree(reinterpret_cast<LPVOID>(s.regions[i]), 0, MEM_RELEASE);
  s.segmentCount = 0;
  s.regionCount = 0;
  s.commitEnd = s.reserveEnd = 0;
  const ULONG_PTR node = sentinelNode(s);
  nextFree(node) = node;
  previousFree(node) = node;
  s.rover = node;
}

namespace {

// Commits one page at a time; when a page fails, the pages committed here are decommitted again.
bool commitPages(ULONG_PTR start, SIZE_T bytes) {
  for (SIZE_T done = 0; done < bytes; done += kPage) {
    if (!VirtualAlloc(reinterpret_cast<LPVOID>(start + done), kPage, MEM_COMMIT, PAGE_READWRITE)) {
      decommitPages(start, done);
      return false;
    }
  }
  return true;
}

void decommitPages(ULONG_PTR start, SIZE_T bytes) {
  for (SIZE_T done = 0; done < bytes; done += kPage)
    VirtualFree(reinterpret_cast<LPVOID>(start + done), kPage, MEM_DECOMMIT);
}

// Adds committed bytes at `start` as one block in use and releases it, so that it merges with a
// free block at the end of the segment it continues. A new region that continues a segment is
// recorded in the region list; anything else opens a new segment.
bool addRange(State& s, ULONG_PTR start, SIZE_T length, bool newRegion) {
  if (length < kGranule) return false;
  length &= ~(kGranule - 1);
  Segment* extended = nullptr;
  for (DWORD i = 0; i < s.segmentCount && !extended; ++i)
    if (s.segments[i].end() == start) extended = &s.segments[i];
  if (extended && newRegion && s.regionCount >= kMaxRegions) extended = nullptr;

  ULONG_PTR block;
  SIZE_T size;
  if (extended) {
    if (newRegion) s.regions[s.regionCount++] = start;
    extended->committed += length;
    block = start;  // its header takes the place of the segment's end word
    size = length;
  } else {
    if (s.segmentCount >= kMaxSegments || length < kSegmentOverhead + kGranule) return false;
    s.segments[s.segmentCount++] = {start, length};
    word(start + kSegmentHead - 8) = kUsed;
    block = start + kSegmentHead;
    size = length - kSegmentOverhead;
  }
  setTags(block, size, true);
  word(block + size - 4) = kUsed;  // the segment's end word
  release(s, block);
  return true;
}

}  // namespace
}  // namespace qv::pool
