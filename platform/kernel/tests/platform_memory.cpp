// Global, local and heap blocks, and virtual memory reserve/commit/decommit/release.
#include <gtest/gtest.h>
#include <windows.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Byte i is seed + 7 * i modulo 256, so neighbouring bytes differ and the pattern repeats after
// 256 bytes. To check from offset k, pass holds() the seed plus 7 * k.
void fill(void* p, SIZE_T n, BYTE seed) {
  for (SIZE_T i = 0; i < n; ++i) static_cast<BYTE*>(p)[i] = BYTE(seed + i * 7);
}

// Whether the first n bytes still hold what fill() wrote.
bool holds(const void* p, SIZE_T n, BYTE seed) {
  for (SIZE_T i = 0; i < n; ++i)
    if (static_cast<const BYTE*>(p)[i] != BYTE(seed + i * 7)) return false;
  return true;
}

// Reads all n bytes when they are zero, so the whole range must be readable.
bool allZero(const void* p, SIZE_T n) {
  for (SIZE_T i = 0; i < n; ++i)
    if (static_cast<const BYTE*>(p)[i]) return false;
  return true;
}

// ---- Global and local blocks ----

TEST(GlobalMemory, MovableBlockKeepsItsContentsAcrossReAlloc) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
  ASSERT_NE(h, nullptr);
  BYTE* first = static_cast<BYTE*>(GlobalLock(h));
  ASSERT_NE(first, nullptr);
  EXPECT_NE(static_cast<void*>(first), h) << "a movable block's handle is not its address";
  fill(first, 16, 1);
  GlobalUnlock(h);

  // The sizes grow and shrink in turn, with and without GMEM_MOVEABLE. The block is unlocked at
  // each step, so it may move even when the flags are 0.
  struct Step {
    SIZE_T size;
    UINT flags;
  } steps[] = {{64, 0}, {1 << 20, GMEM_MOVEABLE}, {8, 0}, {5000, GMEM_MOVEABLE}, {3, GMEM_MOVEABLE}, {300, 0}};
  SIZE_T kept = 16;
  for (const Step& s : steps) {
    SCOPED_TRACE("size " + std::to_string(s.size));
    ASSERT_EQ(GlobalReAlloc(h, s.size, s.flags), h) << "the handle survives a move";
    EXPECT_EQ(GlobalSize(h), s.size);
    BYTE* p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    // Only bytes that survived the smallest size so far are known: kept goes from 16 to 8 and then
    // 3, and stays 3 when the block grows to 300, since growing does not bring back what was cut
    // off.
    if (s.size < kept) kept = s.size;
    EXPECT_TRUE(holds(p, kept, 1));
    GlobalUnlock(h);
  }
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, LockCountsAreKept) {
  // The low byte of GlobalFlags holds the lock count, which the mask picks out.
  HGLOBAL h = GlobalAlloc(GHND, 32);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
  void* a = GlobalLock(h);
  void* b = GlobalLock(h);
  EXPECT_EQ(a, b);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);

  EXPECT_TRUE(GlobalUnlock(h)) << "still locked once";
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
  // The marker proves that the last unlock sets NO_ERROR itself. FALSE alone is ambiguous: it
  // means either that the count has reached zero or that the call failed, and only the last error
  // tells them apart.
  SetLastError(12345);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR)) << "the last unlock is not an error";
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
  GlobalFree(h);

  // A fixed block's handle is its address and it is not counted.
  HGLOBAL f = GlobalAlloc(GMEM_FIXED, 32);
  EXPECT_EQ(GlobalLock(f), f);
  EXPECT_EQ(GlobalFlags(f) & GMEM_LOCKCOUNT, 0u);
  EXPECT_EQ(GlobalHandle(f), f);
  GlobalFree(f);
}

TEST(GlobalMemory, LockedMovableBlockMovesOnlyWhenAllowed) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
  // The block stays locked through all the resizes below, which is what makes the flags matter.
  BYTE* p = static_cast<BYTE*>(GlobalLock(h));
  fill(p, 16, 9);

  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr) << "a locked block may not move";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalSize(h), 16u);
  EXPECT_TRUE(holds(p, 16, 9));
  // Only the first 8 bytes remain from here on, so the check after the next move covers 8 and not
  // 16.
  EXPECT_EQ(GlobalReAlloc(h, 8, 0), h) << "shrinking stays in place";

  // GMEM_MOVEABLE lets even a locked block move. The old pointer p is then stale and is compared
  // only as a value; the new address comes from locking again, which raises the count from 1 to 2.
  ASSERT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE), h);
  BYTE* moved = static_cast<BYTE*>(GlobalLock(h));
  EXPECT_NE(moved, p);
  EXPECT_TRUE(holds(moved, 8, 9));
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u) << "the lock count moves with the block";
  EXPECT_EQ(GlobalHandle(moved), h);
  GlobalFree(h);

  // A fixed block moves only with GMEM_MOVEABLE, and is then known by its new address.
  HGLOBAL f = GlobalAlloc(GMEM_FIXED, 16);
  fill(f, 16, 3);
  // The failed call leaves f valid, so it can be passed to the next one. After that succeeds, g is
  // the handle to use and free.
  EXPECT_EQ(GlobalReAlloc(f, 1 << 20, 0), nullptr);
  HGLOBAL g = GlobalReAlloc(f, 1 << 20, GMEM_MOVEABLE);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(holds(g, 16, 3));
  EXPECT_EQ(GlobalSize(g), SIZE_T(1 << 20));
  EXPECT_EQ(GlobalFree(g), nullptr);
}

TEST(GlobalMemory, ZeroInitClearsNewBlocksAndTheGrownPart) {
  // GPTR gives a fixed block and GHND a movable one; GlobalLock yields the address for both.
  for (UINT flags : {UINT(GPTR), UINT(GHND)}) {
    HGLOBAL h = GlobalAlloc(flags, 1000);
    void* p = GlobalLock(h);
    EXPECT_TRUE(allZero(p, 1000)) << "flags " << flags;
    GlobalUnlock(h);
    GlobalFree(h);
  }
  // Growing in place (within the block's rounding) and by moving.
  for (SIZE_T grown : {SIZE_T(16), SIZE_T(100000)}) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 10);
    BYTE* p = static_cast<BYTE*>(GlobalLock(h));
    // The marker fills exactly the old 10 bytes. Clearing must start at the requested size and not
    // at the rounded one: growing to 16 has to zero bytes 10 to 15 and leave byte 9 alone.
    std::memset(p, 0xAB, 10);
    GlobalUnlock(h);
    ASSERT_EQ(GlobalReAlloc(h, grown, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    p = static_cast<BYTE*>(GlobalLock(h));
    EXPECT_EQ(p[9], 0xAB);
    EXPECT_TRUE(allZero(p + 10, grown - 10)) << "grown to " << grown;
    GlobalFree(h);
  }
}

TEST(GlobalMemory, HandleOfLockedPointer) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 64);
  void* p = GlobalLock(h);
  // The lookup accepts the address of the locked block as well as the handle itself.
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(GlobalHandle(h), h);
  int local = 0;
  EXPECT_EQ(GlobalHandle(&local), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  GlobalUnlock(h);
  GlobalFree(h);
}

TEST(GlobalMemory, ModifyAndDiscard) {
  // GMEM_MODIFY makes a fixed block movable: it gets a handle of its own.
  HGLOBAL f = GlobalAlloc(GMEM_FIXED, 32);
  fill(f, 32, 5);
  // With GMEM_MODIFY only the attributes change and the size of 0 is not applied. The data stays
  // where it was, so locking the new handle returns the old address f.
  HGLOBAL m = GlobalReAlloc(f, 0, GMEM_MODIFY | GMEM_MOVEABLE | GMEM_DISCARDABLE);
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m, f);
  EXPECT_EQ(GlobalFlags(m), UINT(GMEM_DISCARDABLE));
  EXPECT_EQ(GlobalLock(m), f);
  EXPECT_TRUE(holds(f, 32, 5));
  // Size 0 with GMEM_MOVEABLE is a discard request, which a lock count above zero blocks. The
  // unlock that follows is therefore needed before GlobalDiscard can work.
  EXPECT_EQ(GlobalReAlloc(m, 0, GMEM_MOVEABLE), nullptr) << "a locked block is not discarded";
  GlobalUnlock(m);

  ASSERT_EQ(GlobalDiscard(m), m);
  EXPECT_EQ(GlobalFlags(m), UINT(GMEM_DISCARDABLE | GMEM_DISCARDED));
  EXPECT_EQ(GlobalSize(m), 0u);
  // Discarding frees the contents but keeps the handle: there is nothing to lock, yet the same
  // handle can be given memory again.
  EXPECT_EQ(GlobalLock(m), nullptr);
  ASSERT_EQ(GlobalReAlloc(m, 48, GMEM_MOVEABLE | GMEM_ZEROINIT), m) << "a discarded block comes back";
  void* p = GlobalLock(m);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(allZero(p, 48));
  GlobalUnlock(m);
  EXPECT_EQ(GlobalFree(m), nullptr);

  // A movable allocation of size 0 succeeds and returns a handle that is already in the discarded
  // state.
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GlobalFlags(empty) & GMEM_DISCARDED, UINT(GMEM_DISCARDED));
  GlobalFree(empty);
}

TEST(GlobalMemory, BadHandlesFailWithoutHarm) {
  int onStack = 0;
  // Both blocks are allocated before either is freed, so the two stale handles are distinct
  // values. One names a table entry of its own, the other is a bare address.
  HGLOBAL freedMovable = GlobalAlloc(GMEM_MOVEABLE, 8);
  HGLOBAL freedFixed = GlobalAlloc(GMEM_FIXED, 8);
  GlobalFree(freedMovable);
  GlobalFree(freedFixed);
  struct Case {
    const char* what;
    HGLOBAL handle;
  } cases[] = {{"made up", HGLOBAL(0x12345678)},
               {"stack address", HGLOBAL(&onStack)},
               {"freed movable", freedMovable},
               {"freed fixed", freedFixed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reads the last error, so it has to run straight after the call it checks.
    auto expectInvalid = [] { EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE)); };
    EXPECT_EQ(GlobalLock(c.handle), nullptr);
    expectInvalid();
    EXPECT_FALSE(GlobalUnlock(c.handle));
    expectInvalid();
    EXPECT_EQ(GlobalSize(c.handle), 0u);
    expectInvalid();
    // Here failure is a special flag value, not 0, because 0 is a normal answer for an unlocked
    // block.
    EXPECT_EQ(GlobalFlags(c.handle), UINT(GMEM_INVALID_HANDLE));
    expectInvalid();
    EXPECT_EQ(GlobalReAlloc(c.handle, 100, GMEM_MOVEABLE), nullptr);
    expectInvalid();
    // The free functions report failure by handing the handle back; null means success. Freeing
    // null also returns null, as checked after the loop.
    EXPECT_EQ(GlobalFree(c.handle), c.handle);
    expectInvalid();
    EXPECT_EQ(LocalFree(c.handle), c.handle);
    expectInvalid();
  }
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  // The first request fails on its flags, the second on its size, 16 bytes short of 4 GB; the last
  // error separates the two.
  EXPECT_EQ(GlobalAlloc(0x80000000u, 8), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 0xFFFFFFF0u), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
}

TEST(LocalMemory, SameSemanticsWithLocalFlags) {
  // The Local calls are run through the same cycle: zeroed block, lock, resize, free.
  HLOCAL h = LocalAlloc(LHND | LMEM_DISCARDABLE, 24);
  ASSERT_NE(h, nullptr);
  BYTE* p = static_cast<BYTE*>(LocalLock(h));
  EXPECT_TRUE(allZero(p, 24));
  fill(p, 24, 2);
  // The flags value combines the attribute with a lock count of 1 in the low byte.
  EXPECT_EQ(LocalFlags(h), UINT(LMEM_DISCARDABLE | 1));
  EXPECT_EQ(LocalHandle(p), h);
  EXPECT_FALSE(LocalUnlock(h));
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
  ASSERT_EQ(LocalReAlloc(h, 70000, LMEM_MOVEABLE), h);
  EXPECT_EQ(LocalSize(h), 70000u);
  p = static_cast<BYTE*>(LocalLock(h));
  EXPECT_TRUE(holds(p, 24, 2));
  LocalUnlock(h);
  EXPECT_EQ(LocalFree(h), nullptr);

  HLOCAL f = LocalAlloc(LPTR, 10);
  EXPECT_EQ(LocalLock(f), f);
  EXPECT_TRUE(allZero(f, 10));
  EXPECT_EQ(GlobalFree(f), nullptr) << "both families share one table, as on Windows";
}

// ---- Heaps ----

TEST(Heap, AllocReAllocSizeFree) {
  // A maximum size of 0 makes a heap that can grow, so the 1 MB resize below is not limited by the
  // heap.
  HANDLE heap = HeapCreate(0, 0, 0);
  ASSERT_NE(heap, nullptr);
  BYTE* p = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(allZero(p, 100));
  EXPECT_EQ(HeapSize(heap, 0, p), 100u);
  fill(p, 100, 4);

  // Growing from 100 bytes to 1 MB without moving is expected to fail, and p must stay valid
  // because the next call resizes it again.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 1 << 20), nullptr);
  EXPECT_EQ(HeapSize(heap, 0, p), 100u) << "a failed in-place resize leaves the block";
  // After success the block belongs to q and p must not be used. HEAP_ZERO_MEMORY clears only what
  // lies beyond the old 100 bytes.
  BYTE* q = static_cast<BYTE*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 1 << 20));
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(holds(q, 100, 4));
  EXPECT_TRUE(allZero(q + 100, (1 << 20) - 100));
  EXPECT_EQ(HeapSize(heap, 0, q), SIZE_T(1 << 20));

  int other = 0;
  EXPECT_FALSE(HeapFree(heap, 0, &other));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // HeapSize signals failure with SIZE_T(-1), since 0 could be a real size.
  EXPECT_EQ(HeapSize(heap, 0, &other), SIZE_T(-1));
  // Freeing null counts as success, unlike freeing a pointer the heap does not know.
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  EXPECT_TRUE(HeapFree(heap, 0, q));
  EXPECT_FALSE(HeapFree(heap, 0, q)) << "a block is freed once";

  HeapAlloc(heap, 0, 64);  // left for HeapDestroy to free
  EXPECT_TRUE(HeapDestroy(heap));
  // The heap handle is dead after HeapDestroy, and further calls must notice that and report it
  // without touching the freed heap.
  EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(HeapDestroy(heap));
}

TEST(Heap, ProcessHeapAndFixedSizeHeaps) {
  HANDLE process = GetProcessHeap();
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(GetProcessHeap(), process);
  void* p = HeapAlloc(process, 0, 10);
  ASSERT_NE(p, nullptr);
  // The failed free must leave the block alone, since the next line frees it in the heap it came
  // from.
  EXPECT_FALSE(HeapFree(HeapCreate(0, 0, 0), 0, p)) << "a block belongs to its own heap";
  EXPECT_TRUE(HeapFree(process, 0, p));
  EXPECT_FALSE(HeapDestroy(process));

  // A nonzero maximum fixes the size at 64 KB. The loop below relies on that limit: it allocates
  // until HeapAlloc returns null.
  HANDLE small = HeapCreate(0, 0x1000, 0x10000);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(HeapAlloc(small, 0, 0x20000), nullptr) << "larger than the heap";
  std::vector<void*> blocks;
  while (void* b = HeapAlloc(small, 0, 0x1000)) blocks.push_back(b);
  // 0x10000 / 0x1000 = 16, so the heap's own bookkeeping does not count against the maximum.
  EXPECT_EQ(blocks.size(), 16u);
  EXPECT_TRUE(HeapFree(small, 0, blocks.back()));
  EXPECT_NE(HeapAlloc(small, 0, 0x1000), nullptr) << "freed space is used again";
  EXPECT_TRUE(HeapDestroy(small));
}

// ---- Virtual memory ----

constexpr SIZE_T kPage = 0x1000;
// Reservations start on multiples of 64 KB, which is 16 pages, while commits work page by page.
constexpr SIZE_T kGranule = 0x10000;

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. If the
// query fails, the failure is recorded and the caller goes on with a zeroed structure.
MEMORY_BASIC_INFORMATION query(const void* address) {
  MEMORY_BASIC_INFORMATION info = {};
  EXPECT_EQ(VirtualQuery(address, &info, sizeof info), sizeof info);
  return info;
}

TEST(VirtualMemory, SystemInfo) {
  SYSTEM_INFO info = {};
  GetSystemInfo(&info);
  EXPECT_EQ(info.dwPageSize, 4096u);
  EXPECT_EQ(info.dwAllocationGranularity, 65536u);
  // Compares with the host's count of online processors, so the expected value depends on the
  // machine.
  EXPECT_EQ(info.dwNumberOfProcessors, DWORD(sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
}

// A table of calls on one 256 KB reservation, each with its result and last error.
TEST(VirtualMemory, CallsBehaveAsOnWindows) {
  BYTE* base = static_cast<BYTE*>(VirtualAlloc(nullptr, 4 * kGranule, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(base) % kGranule, 0u);

  enum Op { Alloc, Free, Protect, Query };
  constexpr LONG kNull = -1;  // the address is NULL, not an offset in the reservation
  // Rows run in order on the same reservation, so each depends on the state left by those before
  // it; moving one can change later results. In the first, bytes 0x1800 to 0x1810 lie in the page
  // at 0x1000, which is the offset returned. The reservation ends at 0x40000, so committing 0x2000
  // bytes at 0x3F000 would reach 0x41000 and fails.
  struct Call {
    const char* what;
    Op op;
    LONG offset;
    SIZE_T size;
    DWORD flags;  // allocation/free type, or the protection for Protect
    DWORD protect;
    bool ok;
    DWORD error;   // when the call fails
    LONG result;   // Alloc: the offset returned; Protect: the old protection; Query: the state
    // A region is a run of pages with equal state and protection. After "commit again" two pages
    // count as one region only because the first, made read-only earlier, is writable again.
    SIZE_T regionSize;  // Query
  } calls[] = {
      {"commit rounds to whole pages", Alloc, 0x1800, 0x10, MEM_COMMIT, PAGE_READWRITE, true, 0, 0x1000, 0},
      {"committed page", Query, 0x1000, 0, 0, 0, true, 0, MEM_COMMIT, kPage},
      {"reserved pages before", Query, 0, 0, 0, 0, true, 0, MEM_RESERVE, kPage},
      {"reserved pages after", Query, 0x2000, 0, 0, 0, true, 0, MEM_RESERVE, 4 * kGranule - 0x2000},
      {"commit past the end", Alloc, 0x3F000, 0x2000, MEM_COMMIT, PAGE_READWRITE, false, ERROR_INVALID_ADDRESS, 0, 0},
      {"commit outside", Alloc, 0x40000, 0x1000, MEM_COMMIT, PAGE_READWRITE, false, ERROR_INVALID_ADDRESS, 0, 0},
      {"no size", Alloc, 0x1000, 0, MEM_COMMIT, PAGE_READWRITE, false, ERROR_INVALID_PARAMETER, 0, 0},
      {"no kind", Alloc, 0x1000, 0x1000, 0, PAGE_READWRITE, false, ERROR_INVALID_PARAMETER, 0, 0},
      {"bad protection", Alloc, 0x1000, 0x1000, MEM_COMMIT, 0, false, ERROR_INVALID_PARAMETER, 0, 0},
      {"guard pages", Alloc, 0x1000, 0x1000, MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD, false, ERROR_INVALID_PARAMETER, 0, 0},
      {"reserve over a reservation", Alloc, 0x10000, 0x1000, MEM_RESERVE, PAGE_NOACCESS, false,
       ERROR_INVALID_ADDRESS, 0, 0},
      {"protect committed", Protect, 0x1000, 0x1000, PAGE_READONLY, 0, true, 0, PAGE_READWRITE, 0},
      {"now read-only", Query, 0x1000, 0, 0, 0, true, 0, MEM_COMMIT, kPage},
      {"protect reserved", Protect, 0x2000, 0x1000, PAGE_READONLY, 0, false, ERROR_INVALID_ADDRESS, 0, 0},
      {"protect across committed and reserved", Protect, 0x1000, 0x2000, PAGE_READWRITE, 0, false,
       ERROR_INVALID_ADDRESS, 0, 0},
      {"commit again keeps the page", Alloc, 0x1000, 0x2000, MEM_COMMIT, PAGE_READWRITE, true, 0, 0x1000, 0},
      {"two pages now", Query, 0x1000, 0, 0, 0, true, 0, MEM_COMMIT, 2 * kPage},
      {"release with a size", Free, 0, 0x1000, MEM_RELEASE, 0, false, ERROR_INVALID_PARAMETER, 0, 0},
      {"release inside", Free, 0x1000, 0, MEM_RELEASE, 0, false, ERROR_INVALID_PARAMETER, 0, 0},
      {"no free type", Free, 0, 0, 0, 0, false, ERROR_INVALID_PARAMETER, 0, 0},
      {"both free types", Free, 0, 0, MEM_RELEASE | MEM_DECOMMIT, 0, false, ERROR_INVALID_PARAMETER, 0, 0},
      {"decommit past the end", Free, 0x3F000, 0x2000, MEM_DECOMMIT, 0, false, ERROR_INVALID_ADDRESS, 0, 0},
      {"decommit one page", Free, 0x1000, 0x1000, MEM_DECOMMIT, 0, true, 0, 0, 0},
      {"decommitted", Query, 0x1000, 0, 0, 0, true, 0, MEM_RESERVE, kPage},
      {"decommit reserved pages", Free, 0x8000, 0x4000, MEM_DECOMMIT, 0, true, 0, 0, 0},
      {"release", Free, 0, 0, MEM_RELEASE, 0, true, 0, 0, 0},
      {"released", Query, 0, 0, 0, 0, true, 0, MEM_FREE, 0},
      {"commit after release", Alloc, 0x1000, 0x1000, MEM_COMMIT, PAGE_READWRITE, false, ERROR_INVALID_ADDRESS, 0, 0},
      {"release twice", Free, 0, 0, MEM_RELEASE, 0, false, ERROR_INVALID_ADDRESS, 0, 0},
      {"decommit after release", Free, 0x1000, 0x1000, MEM_DECOMMIT, 0, false, ERROR_INVALID_ADDRESS, 0, 0},
      {"commit at NULL reserves too", Alloc, kNull, 0x1800, MEM_COMMIT, PAGE_READWRITE, true, 0, kNull, 0},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.what);
    // After the release row base is only used to compute addresses, to show that calls on the old
    // range fail.
    void* address = c.offset == kNull ? nullptr : base + c.offset;
    // The marker keeps an error left by an earlier row from being taken for this row's result.
    SetLastError(0xDEAD);
    switch (c.op) {
      case Alloc: {
        LPVOID p = VirtualAlloc(address, c.size, c.flags, c.protect);
        if (!c.ok) {
          EXPECT_EQ(p, nullptr);
          // Leaves only the switch, so the error check at the end of the loop still runs.
          break;
        }
        ASSERT_NE(p, nullptr);
        // The system picks the address, so no offset can be expected. The block lies outside the
        // shared reservation and is released here: 0x1800 bytes round up to two pages.
        if (c.result == kNull) {
          EXPECT_EQ(query(p).RegionSize, 0x2000u) << "the size is rounded up to whole pages";
          EXPECT_TRUE(allZero(p, 0x1800));
          VirtualFree(p, 0, MEM_RELEASE);
        } else {
          EXPECT_EQ(p, base + c.result);
        }
        break;
      }
      case Free:
        EXPECT_EQ(VirtualFree(address, c.size, c.flags), c.ok);
        break;
      case Protect: {
        DWORD old = 0;
        EXPECT_EQ(VirtualProtect(address, c.size, c.flags, &old), c.ok);
        // The old protection is written only on success; on failure there is nothing to compare.
        if (c.ok) {
          EXPECT_EQ(old, DWORD(c.result));
        }
        break;
      }
      case Query: {
        MEMORY_BASIC_INFORMATION info = query(address);
        EXPECT_EQ(info.State, DWORD(c.result));
        EXPECT_EQ(info.BaseAddress, address);
        // For free address space the size of the region depends on what else the process has
        // mapped, so only state and base are compared.
        if (c.result != MEM_FREE) {
          EXPECT_EQ(info.AllocationBase, base);
          EXPECT_EQ(info.RegionSize, c.regionSize);
          EXPECT_EQ(info.Type, DWORD(MEM_PRIVATE));
        }
        break;
      }
    }
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
}

TEST(VirtualMemory, CommittedPagesStartZeroAndKeepContentsWhenCommittedAgain) {
  BYTE* base = static_cast<BYTE*>(VirtualAlloc(nullptr, kGranule, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(VirtualAlloc(base, kPage, MEM_COMMIT, PAGE_READWRITE), base);
  EXPECT_TRUE(allZero(base, kPage));
  fill(base, kPage, 6);
  // The range overlaps the page already committed. That page must keep its pattern while the two
  // new pages read zero.
  ASSERT_EQ(VirtualAlloc(base, 3 * kPage, MEM_COMMIT, PAGE_READWRITE), base);
  EXPECT_TRUE(holds(base, kPage, 6));
  EXPECT_TRUE(allZero(base + kPage, 2 * kPage));

  // Decommitted pages lose their contents: committed again, they read zero.
  fill(base + kPage, kPage, 7);
  // The second page is filled first, so a zero read after the new commit shows that its old
  // contents were really dropped.
  ASSERT_TRUE(VirtualFree(base + kPage, kPage, MEM_DECOMMIT));
  ASSERT_EQ(VirtualAlloc(base + kPage, kPage, MEM_COMMIT, PAGE_READWRITE), base + kPage);
  EXPECT_TRUE(allZero(base + kPage, kPage));
  EXPECT_TRUE(holds(base, kPage, 6)) << "neighbours are untouched";

  // No size decommits the whole region from its base.
  ASSERT_TRUE(VirtualFree(base, 0, MEM_DECOMMIT));
  MEMORY_BASIC_INFORMATION info = query(base);
  EXPECT_EQ(info.State, DWORD(MEM_RESERVE));
  // With all pages back in the same state, the query sees one reserved region spanning all 64 KB.
  EXPECT_EQ(info.RegionSize, kGranule);
  EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
}

TEST(VirtualMemory, ReserveAtAnAddressRoundsAsWindows) {
  // Find free address space, then reserve inside it at an unaligned address.
  BYTE* space = static_cast<BYTE*>(VirtualAlloc(nullptr, 4 * kGranule, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(space, nullptr);
  // Releasing leaves a range known to have been free and aligned. The test counts on nothing else
  // being mapped there before the next call.
  ASSERT_TRUE(VirtualFree(space, 0, MEM_RELEASE));

  // The start 0x12345 goes down to 0x10000, and the end 0x13345 goes up to 0x14000, which makes
  // the region 0x4000 bytes long.
  BYTE* r = static_cast<BYTE*>(VirtualAlloc(space + 0x12345, 0x1000, MEM_RESERVE, PAGE_READWRITE));
  ASSERT_EQ(r, space + kGranule) << "the address is rounded down to the granularity";
  MEMORY_BASIC_INFORMATION info = query(r);
  EXPECT_EQ(info.State, DWORD(MEM_RESERVE));
  EXPECT_EQ(info.AllocationProtect, DWORD(PAGE_READWRITE));
  EXPECT_EQ(info.RegionSize, 0x4000u) << "the end is rounded up to a page";
  // This is the first page after the rounded end, so it does not belong to the reservation even
  // though it lies within the same 64 KB.
  EXPECT_EQ(VirtualAlloc(r + 0x4000, kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));
  ASSERT_TRUE(VirtualFree(r, 0, MEM_RELEASE));

  // Reserve and commit at once: the region starts on the granularity, the pages hold the range.
  BYTE* both = static_cast<BYTE*>(VirtualAlloc(space + 0x21800, 0x1000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  // The two roundings differ: the reservation starts at 0x20000, but the commit starts at page
  // 0x21000. The end 0x22800 goes up to 0x23000, so two pages are committed and the one at 0x20000
  // is merely reserved.
  ASSERT_EQ(both, space + 2 * kGranule);
  EXPECT_EQ(query(both).State, DWORD(MEM_RESERVE));
  info = query(space + 0x21000);
  EXPECT_EQ(info.State, DWORD(MEM_COMMIT));
  EXPECT_EQ(info.RegionSize, 2 * kPage);
  EXPECT_EQ(info.AllocationBase, both);
  EXPECT_TRUE(VirtualFree(both, 0, MEM_RELEASE));
}

TEST(VirtualMemory, QueryOutsideReservations) {
  int onStack = 0;
  // The stack was not allocated with VirtualAlloc, yet the query must still report it as committed
  // and writable.
  MEMORY_BASIC_INFORMATION info = query(&onStack);
  EXPECT_EQ(info.State, DWORD(MEM_COMMIT));
  EXPECT_EQ(info.Protect, DWORD(PAGE_READWRITE));
  // A buffer one byte too short is refused outright, with a return of 0.
  EXPECT_EQ(VirtualQuery(&onStack, &info, sizeof info - 1), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_LENGTH));
}

TEST(VirtualMemory, FailedCommitLeavesEarlierPagesIntact) {
  BYTE* base = static_cast<BYTE*>(VirtualAlloc(nullptr, kGranule, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  ASSERT_NE(VirtualAlloc(base, 2 * kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
  fill(base, 2 * kPage, 8);

  // The argument counts commits from now on: with 2, the next one succeeds and the one after it
  // fails.
  QvFailVirtualCommit(2);
  EXPECT_EQ(VirtualAlloc(base + 2 * kPage, kPage, MEM_COMMIT, PAGE_READWRITE), base + 2 * kPage);
  // Marks the page committed just before the failure, so that its contents can be checked
  // afterwards too.
  base[2 * kPage] = 0x5A;
  EXPECT_EQ(VirtualAlloc(base + 3 * kPage, kPage, MEM_COMMIT, PAGE_READWRITE), nullptr) << "the second commit fails";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(query(base + 3 * kPage).State, DWORD(MEM_RESERVE)) << "nothing was committed";
  EXPECT_TRUE(holds(base, 2 * kPage, 8));
  EXPECT_EQ(base[2 * kPage], 0x5A);

  // A failed commit over committed pages keeps their protection and contents.
  QvFailVirtualCommit(1);
  // Asks for read-only on three writable pages, so a change of protection made before the failure
  // would show in the query and in the write to base[0].
  EXPECT_EQ(VirtualAlloc(base, 3 * kPage, MEM_COMMIT, PAGE_READONLY), nullptr);
  MEMORY_BASIC_INFORMATION info = query(base);
  EXPECT_EQ(info.Protect, DWORD(PAGE_READWRITE));
  EXPECT_EQ(info.RegionSize, 3 * kPage);
  base[0] = 0x11;  // still writable
  // Skips the byte just overwritten. Byte 0 of this range is byte 1 of the pattern, so the seed
  // moves on by 7, from 8 to 15.
  EXPECT_TRUE(holds(base + 1, 2 * kPage - 1, 8 + 7));

  // The hook fires once; 0 cancels it; a failed reserve-and-commit reserves nothing.
  EXPECT_EQ(VirtualAlloc(base + 3 * kPage, kPage, MEM_COMMIT, PAGE_READWRITE), base + 3 * kPage);
  // Arms the failure and cancels it again, so the next commit must succeed.
  QvFailVirtualCommit(1);
  QvFailVirtualCommit(0);
  EXPECT_NE(VirtualAlloc(base + 4 * kPage, kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
  QvFailVirtualCommit(1);
  EXPECT_EQ(VirtualAlloc(nullptr, kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
}

TEST(VirtualMemoryDeathTest, ProtectionIsEnforced) {
  // In this style the child process starts the test program afresh and runs this test again up to
  // the statement that should die, so the allocations above that statement are made in the child
  // as well.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  BYTE* p = static_cast<BYTE*>(VirtualAlloc(nullptr, kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  // The volatile access keeps the compiler from dropping a write or read whose result is unused;
  // without it there might be no fault.
  EXPECT_DEATH(*const_cast<volatile BYTE*>(p) = 1, "");
  // PAGE_READWRITE on a reservation grants no access by itself: until the page is committed, even
  // a read must fault.
  BYTE* reserved = static_cast<BYTE*>(VirtualAlloc(nullptr, kPage, MEM_RESERVE, PAGE_READWRITE));
  EXPECT_DEATH((void)*const_cast<volatile BYTE*>(reserved), "");
  VirtualFree(p, 0, MEM_RELEASE);
  VirtualFree(reserved, 0, MEM_RELEASE);
}

}  // namespace
