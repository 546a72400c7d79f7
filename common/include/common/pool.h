// The module's private memory pool: blocks with boundary tags over address space reserved 8 MB at a
// time and committed 64 KB at a time. One pool per module, process-wide, guarded by one lock.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Sets up the lock and an empty pool. Does nothing when the pool is already set up; may run
// again after PoolTeardown.
void PoolInit(void);
// Returns every reservation to the system and deletes the lock; no block stays valid.
void PoolTeardown(void);

// A block of at least n bytes, 8-byte aligned, or NULL (n = 0, no pool, no memory).
void* PoolAlloc(SIZE_T n);
// Releases a block; NULL and anything that is not a block in use are ignored.
void PoolFree(void* p);
// n = 0 frees and returns NULL; NULL allocates; otherwise resizes in place or moves the block.
// On failure NULL is returned and the old block stays valid.
void* PoolRealloc(void* p, SIZE_T n);
// Resizes the block without moving it: p, or NULL when it cannot be done there.
void* PoolResizeInPlace(SIZE_T n, void* p);

// The allocation and release used for the core's objects.
void* PoolNew(SIZE_T n);
void PoolDelete(void* p);

#ifdef __cplusplus
}
#endif
