// Test support for the memory pool: a walker that checks every invariant of the block tags, the
// free list and the address space behind them.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _POOL_HEAP_STATS {
  DWORD segments;         // contiguous ranges that hold blocks
  DWORD regions;          // reservations merged into a segment they follow
  DWORD usedBlocks;
  DWORD freeBlocks;       // blocks on the free list (the sentinel not counted)
  SIZE_T usedBytes;       // block sizes, tags included
  SIZE_T freeBytes;
  SIZE_T largestFree;
  SIZE_T committedBytes;  // committed bytes of all segments
  SIZE_T reservedRest;    // reserved but uncommitted bytes of the current reservation
  char fault[160];        // the first broken invariant, empty when the pool is sound
} POOL_HEAP_STATS;

// Walks every segment and the free list. TRUE when the pool is sound (or not set up: all zero);
// FALSE with stats->fault naming the first broken invariant.
BOOL PoolCheckHeap(POOL_HEAP_STATS* stats);
// The size of the block in use at p (tags included), or 0 when p is not a block in use.
SIZE_T PoolBlockSize(const void* p);

#ifdef __cplusplus
}
#endif
