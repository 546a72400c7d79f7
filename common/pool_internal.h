// The pool's state and the block-tag helpers its files share.
//
// A block is known by its payload address p. A block of size S (a multiple of 16) has its header
// word at p - 4 and its footer word at p + S - 8, so a block's footer is the word just before the
// next block's header. Both tags hold S, with bit 0 set while the block is in use. A free block
// keeps its list links {next, previous} in the first 8 bytes of its payload.
//
// A segment is a contiguous committed range that holds blocks: 8 bytes of padding, a word 1 (a used
// footer, so the first block never merges backwards), the blocks, and a word 1 at the very end
// (a used header, so the last block never merges forwards). The padding keeps every payload on a
// 16-byte boundary and every block a multiple of 16.
#pragma once

#include <windows.h>

namespace qv::pool {

constexpr DWORD kUsed = 1;
constexpr SIZE_T kGranule = 16;
constexpr SIZE_T kPage = 0x1000;
constexpr SIZE_T kCommitStep = 0x10000;     // 64 KB
constexpr SIZE_T kReserveStep = 0x800000;   // 8 MB
constexpr SIZE_T kSegmentHead = 16;         // padding, the start word and the first header
constexpr SIZE_T kSegmentOverhead = 16;     // head and end word together, as whole granules
constexpr DWORD kMaxSegments = 1024;
constexpr DWORD kMaxRegions = 1024;
constexpr SIZE_T kSplitRest = 32;           // an allocation splits off a rest of at least this

struct Segment {
  ULONG_PTR start;
  SIZE_T committed;
  ULONG_PTR end() const { return start + committed; }
};

struct State {
  CRITICAL_SECTION lock;
  bool ready;
  DWORD sentinel[3];  // {size 0, next, previous}: the list node is &sentinel[1]
  ULONG_PTR rover;
  ULONG_PTR commitEnd;   // of the current reservation
  ULONG_PTR reserveEnd;
  SIZE_T reserveStep;    // set at the first growth
  DWORD segmentCount;
  Segment segments[kMaxSegments];
  DWORD regionCount;
  ULONG_PTR regions[kMaxRegions];
};

State& state();

inline DWORD& word(ULONG_PTR a) { return *reinterpret_cast<DWORD*>(a); }
inline DWORD& header(ULONG_PTR p) { return word(p - 4); }
inline SIZE_T blockSize(ULONG_PTR p) { return header(p) & ~DWORD(kGranule - 1); }
inline bool inUse(ULONG_PTR p) { return header(p) & kUsed; }
inline DWORD& footer(ULONG_PTR p) { return word(p + blockSize(p) - 8); }
inline ULONG_PTR& nextFree(ULONG_PTR p) { return *reinterpret_cast<ULONG_PTR*>(p); }
inline ULONG_PTR& previousFree(ULONG_PTR p) { return *reinterpret_cast<ULONG_PTR*>(p + 4); }
inline ULONG_PTR sentinelNode(State& s) { return reinterpret_cast<ULONG_PTR>(&s.sentinel[1]); }

inline void setTags(ULONG_PTR p, SIZE_T size, bool used) {
  const DWORD tag = DWORD(size) | (used ? kUsed : 0);
  word(p - 4) = tag;
  word(p + size - 8) = tag;
}

// The block size for a request of n bytes, or 0 when n is 0 or the rounding overflows.
inline SIZE_T roundedSize(SIZE_T n) {
  if (n == 0 || n > ~SIZE_T(0) - 23) return 0;
  if (n < 8) return kGranule;
  return (n + 23) & ~(kGranule - 1);
}

// The segment p's block lies in, when p is the payload of a sound block in use; else nullptr.
const Segment* segmentOfUsedBlock(State& s, ULONG_PTR p);

// List and block operations; the lock is held.
void unlink(State& s, ULONG_PTR node);
void insertAfter(ULONG_PTR where, ULONG_PTR node);
void release(State& s, ULONG_PTR p);

// Address space (pool_space.cpp); the lock is held.
bool grow(State& s, SIZE_T needed);
bool commitAtEnd(State& s, SIZE_T bytes);
void releaseAll(State& s);

}  // namespace qv::pool
