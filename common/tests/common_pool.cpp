// The memory pool: block sizes, merging, splitting, resizing, growth over reserved address space,
// failed commits, repeated releases, teardown, a seeded random run and several threads.
#include <gtest/gtest.h>
#include <windows.h>

#include "common/pool.h"
#include "common/pool_check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Placement of the next reservation right after the previous one; bound weakly so that the test
// that needs it skips on a platform that does not have it yet.
extern "C" void QvPlaceNextReservationAfterPrevious(BOOL enable) __attribute__((weak));

namespace {

// Sizes are checked against these two units: reservations come in multiples of 8 MB, and commits
// in steps of 64 KB.
constexpr SIZE_T kMB = 0x100000;
constexpr SIZE_T kCommitStep = 0x10000;

// The pattern advances by 7 per byte modulo 256. As 7 is odd, it repeats only after 256 bytes, so
// data copied from a wrong offset shows up in holds() unless the offset is off by a multiple of
// 256.
void fill(void* p, SIZE_T n, BYTE seed) {
  for (SIZE_T i = 0; i < n; ++i) static_cast<BYTE*>(p)[i] = BYTE(seed + i * 7);
}

// Recomputes the pattern of fill(), so n may be smaller than the filled length; that is how a
// shrunk or moved block is checked over the part it kept. An n of 0 holds trivially.
bool holds(const void* p, SIZE_T n, BYTE seed) {
  for (SIZE_T i = 0; i < n; ++i)
    if (static_cast<const BYTE*>(p)[i] != BYTE(seed + i * 7)) return false;
  return true;
}

// The size of the reservation that holds p, read from the system.
SIZE_T reservationSize(const void* p) {
  MEMORY_BASIC_INFORMATION info;
  // For a free address the system gives no usable AllocationBase, so the state has to be tested
  // before the base is read.
  if (!VirtualQuery(p, &info, sizeof info) || info.State == MEM_FREE) return 0;
  const BYTE* base = static_cast<const BYTE*>(info.AllocationBase);
  const BYTE* at = base;
  // VirtualQuery describes one run of pages with equal attributes, so a partly committed
  // reservation comes back in several pieces. The walk adds them up until the allocation base
  // changes; the state test is needed because a free region after the end has no valid base to
  // compare.
  while (VirtualQuery(at, &info, sizeof info) && info.AllocationBase == base && info.State != MEM_FREE)
    at = static_cast<const BYTE*>(info.BaseAddress) + info.RegionSize;
  return SIZE_T(at - base);
}

// Each test runs on a pool set up for it alone. The tests still share the process-wide failure
// counter of QvFailVirtualCommit, which TearDown clears so that a failure left armed by one test
// cannot hit the next.
class Pool : public ::testing::Test {
 protected:
  void SetUp() override { PoolInit(); }
  void TearDown() override {
    QvFailVirtualCommit(0);
    PoolTeardown();
  }

  // The pool's statistics; a broken invariant fails the test where it is seen.
  static POOL_HEAP_STATS sound() {
    // The check is non-fatal, so the statistics are returned even after a broken invariant, and
    // the caller's own expectations are still evaluated.
    POOL_HEAP_STATS stats;
    EXPECT_TRUE(PoolCheckHeap(&stats)) << stats.fault;
    return stats;
  }

  // Gives each case of a loop an empty pool, so that addresses and free-block counts don't depend
  // on the case before.
  static void restart() {
    PoolTeardown();
    PoolInit();
  }
};

// ---- Sizes ----

TEST_F(Pool, RequestsRoundToBlockSizes) {
  // A block is the request plus 8 bytes, rounded up to 16. So 8 gives 16, 9 gives 17 and then 32,
  // and 200000 gives 200008 and then 200016.
  struct Case {
    SIZE_T request;
    SIZE_T block;
  } cases[] = {{1, 16}, {7, 16}, {8, 16}, {9, 32}, {24, 32}, {25, 48}, {40, 48}, {41, 64},
               {100, 112}, {1000, 1008}, {65528, 65536}, {200000, 200016}};
  for (const Case& c : cases) {
    SCOPED_TRACE("request " + std::to_string(c.request));
    void* p = PoolAlloc(c.request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(p) % 8, 0u);
    EXPECT_EQ(PoolBlockSize(p), c.block);
    fill(p, c.request, 3);
    sound();
    PoolFree(p);
    // Asking for the size of a freed block is allowed and gives 0; the other tests use this to
    // tell a released block from a live one.
    EXPECT_EQ(PoolBlockSize(p), 0u);
  }
  EXPECT_EQ(sound().usedBlocks, 0u);

  void* object = PoolNew(60);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(PoolBlockSize(object), 80u);
  PoolDelete(object);
  EXPECT_EQ(PoolBlockSize(object), 0u);
}

TEST_F(Pool, ZeroAndOverflowingRequestsAreRefused) {
  // In 32-bit arithmetic these fail at different stages. 0xFFFFFFFF wraps when 8 is added, and
  // 0xFFFFFFE9 wraps when the sum is rounded up to 16. 0xFFFFFFE0 and 0xFFFF0000 survive that and
  // wrap only when rounded up to 64 KB. 0xF0000000 never wraps and fails for want of address
  // space.
  for (SIZE_T n : {SIZE_T(0), SIZE_T(0xFFFFFFFF), SIZE_T(0xFFFFFFE9), SIZE_T(0xFFFFFFE0), SIZE_T(0xFFFF0000),
                   SIZE_T(0xF0000000)}) {
    SCOPED_TRACE("request " + std::to_string(n));
    EXPECT_EQ(PoolAlloc(n), nullptr);
  }
  POOL_HEAP_STATS stats = sound();
  EXPECT_EQ(stats.usedBlocks, 0u);
  EXPECT_NE(PoolAlloc(16), nullptr) << "the pool still works";
}

// ---- Merging, splitting and best fit ----

TEST_F(Pool, ThreeAdjacentFreedBlocksBecomeOne) {
  // The six orders cover a block that merges with its predecessor, with its successor, with both
  // at once or with neither.
  const int orders[][3] = {{1, 0, 2}, {0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& order : orders) {
    SCOPED_TRACE("order " + std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
    restart();
    void* blocks[3];
    for (void*& b : blocks) ASSERT_NE(b = PoolAlloc(100), nullptr);
    // Without a block in use behind them, the three would merge into the free tail and leave one
    // free block, not two.
    void* guard = PoolAlloc(100);
    ASSERT_NE(guard, nullptr);
    for (int i : order) PoolFree(blocks[i]);
    POOL_HEAP_STATS stats = sound();
    EXPECT_EQ(stats.freeBlocks, 2u) << "the three blocks and the free tail";
    // 328 + 8 is 336, exactly three blocks of 112. Had they stayed apart, the request would be
    // served from the tail and the address would differ.
    void* whole = PoolAlloc(3 * 112 - 8);
    EXPECT_EQ(whole, blocks[0]) << "one free block of their total size";
    EXPECT_EQ(PoolBlockSize(whole), 3u * 112);
  }
}

TEST_F(Pool, FreeBlockSplitsOnlyWhenTheRestIsAtLeast32Bytes) {
  void* block = PoolAlloc(88);  // 96 bytes
  ASSERT_NE(block, nullptr);
  ASSERT_NE(PoolAlloc(88), nullptr);  // keeps it apart from the free tail
  PoolFree(block);
  // The hole has 96 bytes. A request of 72 needs 80 and would leave 16, too little for a block, so
  // all 96 are handed out. A request of 56 needs 64 and leaves 32, which becomes a free block of
  // its own beside the tail.
  struct Case {
    SIZE_T request;
    SIZE_T block;
    DWORD freeBlocks;
  } cases[] = {{88, 96, 1}, {72, 96, 1}, {56, 64, 2}, {40, 48, 2}, {1, 16, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("request " + std::to_string(c.request));
    void* p = PoolAlloc(c.request);
    EXPECT_EQ(p, block);
    EXPECT_EQ(PoolBlockSize(p), c.block);
    EXPECT_EQ(sound().freeBlocks, c.freeBlocks);
    PoolFree(p);
    // Freeing joins the block with its split-off rest again, so each case starts from the same
    // 96-byte hole.
    EXPECT_EQ(sound().freeBlocks, 2u);
  }
}

TEST_F(Pool, AllocationTakesTheBestFit) {
  // Free blocks of 64, 48 and 160 bytes between blocks in use, and the free tail.
  std::vector<void*> holes;
  // The 64-byte hole lies before the 48-byte one, so a search that took the first fit by address
  // would fail the test.
  for (SIZE_T n : {SIZE_T(56), SIZE_T(40), SIZE_T(152)}) {
    holes.push_back(PoolAlloc(n));
    ASSERT_NE(holes.back(), nullptr);
    // These 16-byte blocks stay in use and keep the holes from merging.
    ASSERT_NE(PoolAlloc(8), nullptr);
  }
  for (void* h : holes) PoolFree(h);
  ASSERT_EQ(sound().freeBlocks, 4u);
  void* smallest = PoolAlloc(20);  // 32 bytes: the 48-byte block is the smallest that holds it
  EXPECT_EQ(smallest, holes[1]);
  EXPECT_EQ(PoolBlockSize(smallest), 48u) << "a rest of 16 bytes stays with the block";
  EXPECT_EQ(PoolAlloc(50), holes[0]) << "an exact fit";
  // 112 of the 160 bytes are taken and 48 remain, which the request for 40 below fits exactly.
  void* split = PoolAlloc(100);
  EXPECT_EQ(split, holes[2]);
  EXPECT_EQ(PoolBlockSize(split), 112u);
  EXPECT_EQ(PoolAlloc(40), static_cast<BYTE*>(holes[2]) + 112) << "the rest of the split";
  sound();
}

// ---- Resizing ----

TEST_F(Pool, ReallocToZeroFreesAndOfNullAllocates) {
  void* p = PoolRealloc(nullptr, 40);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(PoolBlockSize(p), 48u);
  EXPECT_EQ(PoolRealloc(p, 0), nullptr);
  EXPECT_EQ(PoolBlockSize(p), 0u);
  EXPECT_EQ(sound().usedBlocks, 0u);
  EXPECT_EQ(PoolRealloc(nullptr, 0), nullptr);
}

TEST_F(Pool, GrowingIntoTheFreeTailCommitsInsteadOfMoving) {
  void* p = PoolAlloc(1000);
  ASSERT_NE(p, nullptr);
  fill(p, 1000, 9);
  const POOL_HEAP_STATS before = sound();
  // A fresh pool commits a single step, so the growth below has to commit more.
  ASSERT_EQ(before.committedBytes, kCommitStep);

  // The new block has 300016 bytes. The old block's 1008 and the free tail, together at most
  // 65536, leave more than 234000 bytes missing, which takes four steps of 65536 on top of the
  // first.
  EXPECT_EQ(PoolRealloc(p, 300000), p);
  POOL_HEAP_STATS after = sound();
  EXPECT_EQ(after.committedBytes, 5 * kCommitStep) << "the missing bytes rounded up to 64 KB";
  // Committing only moves bytes from the reserved rest to the committed part; the sum stays that
  // of the reservation.
  EXPECT_EQ(after.committedBytes + after.reservedRest, before.committedBytes + before.reservedRest);
  EXPECT_TRUE(holds(p, 1000, 9));
  // Writing the whole length would fault on a page that was counted but not committed.
  std::memset(p, 0x5A, 300000);

  // The argument order is size first, then block, the reverse of PoolRealloc.
  EXPECT_EQ(PoolResizeInPlace(600000, p), p);
  EXPECT_EQ(PoolBlockSize(p), 600016u);
  EXPECT_EQ(sound().usedBlocks, 1u);
}

TEST_F(Pool, GrowingIntoAFreeNeighbourKeepsTheBlock) {
  void* p = PoolAlloc(100);
  void* next = PoolAlloc(200);
  void* guard = PoolAlloc(8);
  ASSERT_TRUE(p && next && guard);
  fill(p, 100, 4);
  PoolFree(next);
  // A block size of 0 marks a request that must be refused. The cases build on each other: 112
  // grows to 160 out of the free 208 bytes behind it, then to 320, which uses them up. 400 would
  // need 416, and the guard is in the way.
  struct Case {
    SIZE_T request;
    SIZE_T block;
    DWORD freeBlocks;
  } cases[] = {{150, 160, 2}, {300, 320, 1}, {400, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("request " + std::to_string(c.request));
    EXPECT_EQ(PoolResizeInPlace(c.request, p), c.block ? p : nullptr);
    // After the refusal the block still has the 320 bytes of the case before.
    EXPECT_EQ(PoolBlockSize(p), c.block ? c.block : 320u);
    EXPECT_EQ(sound().freeBlocks, c.freeBlocks);
    EXPECT_TRUE(holds(p, 100, 4));
  }
  EXPECT_EQ(PoolRealloc(p, 40), p) << "shrinking stays in place";
  EXPECT_EQ(PoolBlockSize(p), 48u);
  EXPECT_EQ(sound().freeBlocks, 2u) << "the cut tail is free";
}

TEST_F(Pool, MovingIntoAFreePredecessorKeepsTheData) {
  void* before = PoolAlloc(400);  // 416 bytes
  void* p = PoolAlloc(100);       // 112 bytes
  void* guard = PoolAlloc(100);
  ASSERT_TRUE(before && p && guard);
  // 104 bytes is the full room of a 112-byte block less its 8 bytes of overhead, so bytes past the
  // requested 100 are checked as well.
  fill(p, 104, 5);
  fill(guard, 104, 6);
  PoolFree(before);

  // The guard stops p from growing forwards, but the free 416 bytes before it and its own 112 make
  // 528, enough for 320. The remaining 208 bytes cover p's old place, so the data has to be copied
  // before that space is reused.
  void* moved = PoolRealloc(p, 300);
  EXPECT_EQ(moved, before);
  EXPECT_TRUE(holds(moved, 104, 5));
  EXPECT_TRUE(holds(guard, 104, 6));
  EXPECT_EQ(PoolBlockSize(moved), 320u);
  POOL_HEAP_STATS stats = sound();
  EXPECT_EQ(stats.freeBlocks, 2u) << "the rest of the merged space and the tail";
  // 200 + 8 is 208, exactly the rest, so it must start right behind the 320 bytes.
  EXPECT_EQ(PoolAlloc(200), static_cast<BYTE*>(before) + 320);
}

TEST_F(Pool, MovingToANewBlockKeepsTheData) {
  void* p = PoolAlloc(100);
  void* guard = PoolAlloc(100);
  ASSERT_TRUE(p && guard);
  fill(p, 104, 7);
  // With the guard behind it and no free block before it, p can only grow by allocating, copying
  // and freeing.
  void* moved = PoolRealloc(p, 5000);
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, p);
  EXPECT_TRUE(holds(moved, 104, 7));
  EXPECT_EQ(PoolBlockSize(p), 0u);
  EXPECT_EQ(sound().usedBlocks, 2u);
}

TEST_F(Pool, FailedResizeLeavesTheBlock) {
  void* p = PoolAlloc(100);
  ASSERT_NE(p, nullptr);
  fill(p, 100, 8);
  const POOL_HEAP_STATS before = sound();
  // The first page of the next commit fails. The request must need a commit, and 300000 bytes is
  // more than the 64 KB already there.
  QvFailVirtualCommit(1);
  EXPECT_EQ(PoolResizeInPlace(300000, p), nullptr);
  const POOL_HEAP_STATS after = sound();
  EXPECT_EQ(after.committedBytes, before.committedBytes);
  EXPECT_EQ(PoolRealloc(p, 0xFFFFFFE0), nullptr);
  // A failed PoolRealloc returns null without freeing, so the caller still owns p; its size and
  // contents are checked below.
  EXPECT_EQ(PoolRealloc(p, 0xF0000000), nullptr) << "more than the address space";
  sound();
  EXPECT_EQ(PoolBlockSize(p), 112u);
  EXPECT_TRUE(holds(p, 100, 8));
  int onStack[8] = {};
  EXPECT_EQ(PoolRealloc(onStack, 10), nullptr) << "not a block of the pool";
}

// ---- Growth over reserved address space ----

TEST_F(Pool, LargeRequestsReserveMultiplesOf8MB) {
  // The pool's own bytes count too: a request of 8 MB less 8 makes a block of exactly 8 MB, which
  // no longer fits an 8 MB reservation and takes 16.
  struct Case {
    SIZE_T request;
    SIZE_T reservation;
  } cases[] = {{100, 8 * kMB}, {8 * kMB - 8, 16 * kMB}, {9 * kMB, 16 * kMB}, {17 * kMB, 24 * kMB}};
  for (const Case& c : cases) {
    SCOPED_TRACE("request " + std::to_string(c.request));
    restart();
    BYTE* p = static_cast<BYTE*>(PoolAlloc(c.request));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reservationSize(p), c.reservation);
    p[0] = 1;
    // Touching the last byte proves that the commit reaches the end of the request.
    p[c.request - 1] = 2;
    EXPECT_EQ(sound().segments, 1u);
  }
}

TEST_F(Pool, SecondReservationOpensASegment) {
  void* small = PoolAlloc(100);
  void* large = PoolAlloc(9 * kMB);
  ASSERT_TRUE(small && large);
  POOL_HEAP_STATS stats = sound();
  // If the system happens to place the second reservation right behind the first, the two form one
  // segment and these figures don't apply.
  if (stats.regions == 0) {
    EXPECT_EQ(stats.segments, 2u);
    // The large block has 9 MB and 16 bytes, which rounds up to 9 MB and one 64 KB step in the
    // second reservation.
    EXPECT_EQ(stats.committedBytes, 8 * kMB + 9 * kMB + kCommitStep) << "the first reservation is used up first";
  }
  PoolFree(large);
  PoolFree(small);
  EXPECT_EQ(sound().usedBlocks, 0u);
}

TEST_F(Pool, FailedCommitLeavesThePoolAsItWas) {
  ASSERT_NE(PoolAlloc(100), nullptr);
  const POOL_HEAP_STATS before = sound();
  // These are the first, an inner and the last page: 200016 bytes round up to 262144, or 64 pages
  // of 4 KB. A failure at the last page means undoing the 63 before it.
  for (UINT nth : {1u, 5u, 64u}) {
    SCOPED_TRACE("failing page " + std::to_string(nth));
    QvFailVirtualCommit(nth);
    EXPECT_EQ(PoolAlloc(200000), nullptr) << "64 pages to commit, one of them fails";
    const POOL_HEAP_STATS after = sound();  // checks the pages of the step are reserved again
    EXPECT_EQ(after.committedBytes, before.committedBytes);
    EXPECT_EQ(after.reservedRest, before.reservedRest);
    EXPECT_EQ(after.freeBytes, before.freeBytes);
  }
  QvFailVirtualCommit(0);
  EXPECT_NE(PoolAlloc(200000), nullptr);
  sound();
}

TEST_F(Pool, FailedCommitOfANewReservationReleasesIt) {
  // Here the pool has no reservation yet, so undoing the commit must also give the new reservation
  // back, or an empty segment would remain.
  QvFailVirtualCommit(3);
  EXPECT_EQ(PoolAlloc(100), nullptr);
  POOL_HEAP_STATS stats = sound();
  EXPECT_EQ(stats.segments, 0u);
  EXPECT_EQ(stats.committedBytes, 0u);
  // The armed failure is used up by the call that met it, so this succeeds without a reset.
  void* p = PoolAlloc(100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(sound().segments, 1u);

  // A region beyond the used-up first one fails too.
  QvFailVirtualCommit(2048 + 10);
  EXPECT_EQ(PoolAlloc(9 * kMB), nullptr);
  stats = sound();
  EXPECT_EQ(stats.segments, 1u);
  EXPECT_EQ(stats.committedBytes, 8 * kMB) << "the first reservation's rest stays committed in the pool";
  EXPECT_EQ(stats.usedBlocks, 1u);
}

// ---- Releasing ----

TEST_F(Pool, RepeatedReleaseIsIgnored) {
  // The cases differ in where b's header ends up: still the start of a free block, swallowed by a
  // merge with a before it, swallowed when a is freed later, or inside free space whose front is
  // in use again.
  enum Merge { kNone, kBackward, kForward, kBackwardThenReused };
  for (Merge merge : {kNone, kBackward, kForward, kBackwardThenReused}) {
    SCOPED_TRACE("merge " + std::to_string(merge));
    restart();
    void* a = PoolAlloc(100);
    void* b = PoolAlloc(100);
    void* guard = PoolAlloc(100);
    ASSERT_TRUE(a && b && guard);
    fill(guard, 104, 1);
    const std::vector<void*> order = merge == kNone ? std::vector<void*>{b}
                                     : merge == kForward ? std::vector<void*>{b, a}
                                                         : std::vector<void*>{a, b};
    for (void* q : order) PoolFree(q);
    // The front of the merged block is handed out again; b's old tags now lie in free space.
    void* reused = merge == kBackwardThenReused ? PoolAlloc(8) : nullptr;
    if (reused) fill(reused, 8, 2);
    const POOL_HEAP_STATS once = sound();
    PoolFree(b);
    PoolFree(b);
    // In the other two cases a is a live block, and freeing it would be a proper release.
    if (merge == kBackward || merge == kForward) PoolFree(a);
    const POOL_HEAP_STATS twice = sound();
    EXPECT_EQ(twice.freeBlocks, once.freeBlocks);
    EXPECT_EQ(twice.freeBytes, once.freeBytes);
    EXPECT_EQ(twice.usedBlocks, once.usedBlocks);
    EXPECT_TRUE(holds(guard, 104, 1));
    if (reused) {
      EXPECT_EQ(reused, a);
      EXPECT_EQ(PoolBlockSize(reused), 16u);
      EXPECT_TRUE(holds(reused, 8, 2));
      continue;
    }
    // After a merge a request of 216 needs 224 bytes, exactly a and b together. Getting the
    // expected address shows that the repeated release left the free block usable.
    void* again = PoolAlloc(merge == kNone ? 100 : 216);
    EXPECT_EQ(again, merge == kNone ? b : a);
  }
}

TEST_F(Pool, ReleaseIgnoresWhatIsNotABlock) {
  BYTE* p = static_cast<BYTE*>(PoolAlloc(200));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0, 200);
  // DWORD 3 is the four bytes just before p + 16, inside the caller's own data. A plausible header
  // alone must not be enough to accept a pointer.
  reinterpret_cast<DWORD*>(p)[3] = 0x21;  // looks like the header of a block in use at p + 16
  alignas(16) BYTE onStack[64] = {};
  // The last pointer is 128 KB past p, beyond the single committed step, so reading a header there
  // without checking the address first would fault.
  for (void* q : {static_cast<void*>(p + 16), static_cast<void*>(p + 4), static_cast<void*>(onStack),
                  static_cast<void*>(p + 0x20000)}) {
    PoolFree(q);
    EXPECT_EQ(PoolBlockSize(q), 0u);
  }
  PoolFree(nullptr);
  EXPECT_EQ(PoolBlockSize(p), 208u);
  EXPECT_EQ(sound().usedBlocks, 1u);
}

// ---- Lifecycle ----

TEST_F(Pool, TeardownReturnsEverythingAndInitStartsAgain) {
  void* p = PoolAlloc(5000);
  // 9 MB doesn't fit the first reservation, so teardown has two reservations to release.
  void* large = PoolAlloc(9 * kMB);
  ASSERT_TRUE(p && large);
  PoolTeardown();
  for (void* q : {p, large}) {
    MEMORY_BASIC_INFORMATION info;
    ASSERT_EQ(VirtualQuery(q, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.State, DWORD(MEM_FREE)) << "no block of the pool remains";
  }
  // Between teardown and the next PoolInit calls must fail quietly and not set the pool up again.
  EXPECT_EQ(PoolAlloc(10), nullptr);
  EXPECT_EQ(PoolRealloc(nullptr, 10), nullptr);
  PoolFree(p);
  EXPECT_EQ(PoolBlockSize(p), 0u);
  PoolTeardown();

  PoolInit();
  void* q = PoolAlloc(5000);
  ASSERT_NE(q, nullptr);
  PoolInit();  // already set up: keeps its blocks
  EXPECT_EQ(PoolBlockSize(q), 5008u);
  POOL_HEAP_STATS stats = sound();
  EXPECT_EQ(stats.segments, 1u);
  EXPECT_EQ(stats.usedBlocks, 1u);
}

// ---- Whole runs ----

struct Live {
  BYTE* p;
  SIZE_T n;
  BYTE seed;
};

// Sizes lean towards small blocks: 70 in 100 are up to 256 bytes, 25 up to 8 KB, 4 up to 256 KB
// and one up to 3 MB. The result is at least 1, so PoolRealloc never takes its release path.
SIZE_T randomSize(std::mt19937& rng) {
  const unsigned kind = rng() % 100;
  if (kind < 70) return 1 + rng() % 256;
  if (kind < 95) return 1 + rng() % 8192;
  if (kind < 99) return 1 + rng() % (256 * 1024);
  return 1 + rng() % (3 * kMB);
}

TEST_F(Pool, SeededRandomRunKeepsEveryInvariant) {
  // With a fixed seed the sequence is the same in each run, so the traced step number is enough to
  // find a failure again.
  std::mt19937 rng(20240611);
  std::vector<Live> live;
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const unsigned op = rng() % 100;
    const BYTE seed = BYTE(step);
    if (op < 40 || live.empty()) {
      const SIZE_T n = randomSize(rng);
      BYTE* p = static_cast<BYTE*>(PoolAlloc(n));
      ASSERT_NE(p, nullptr);
      fill(p, n, seed);
      live.push_back({p, n, seed});
    } else {
      const size_t i = rng() % live.size();
      Live& b = live[i];
      // The contents are checked before the operation, so damage done by an earlier step isn't
      // blamed on this one.
      ASSERT_TRUE(holds(b.p, b.n, b.seed));
      if (op < 70) {
        PoolFree(b.p);
        if (op < 73) PoolFree(b.p);  // a repeated release now and then
        live.erase(live.begin() + i);
      } else if (op < 92) {
        const SIZE_T n = randomSize(rng);
        BYTE* p = static_cast<BYTE*>(PoolRealloc(b.p, n));
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(holds(p, std::min(n, b.n), b.seed));
        fill(p, n, seed);
        b = {p, n, seed};
      } else {
        const SIZE_T n = randomSize(rng);
        // A refusal is a valid outcome here: the block and its record then stay as they were, and
        // the next check still expects the old contents.
        if (PoolResizeInPlace(n, b.p)) {
          fill(b.p, n, seed);
          b = {b.p, n, seed};
        }
      }
    }
    POOL_HEAP_STATS stats;
    ASSERT_TRUE(PoolCheckHeap(&stats)) << stats.fault;
    ASSERT_EQ(stats.usedBlocks, live.size());
  }
  for (const Live& b : live) {
    EXPECT_TRUE(holds(b.p, b.n, b.seed));
    // The 8 bytes of overhead come on top of the request.
    EXPECT_GE(PoolBlockSize(b.p), b.n + 8);
    PoolFree(b.p);
  }
  POOL_HEAP_STATS stats = sound();
  EXPECT_EQ(stats.usedBlocks, 0u);
  EXPECT_EQ(stats.freeBlocks, stats.segments) << "each segment is one free block again";
}

TEST_F(Pool, FourThreadsAtOnce) {
  // Each thread writes only its own element, and the bools of an array are separate objects; the
  // packed bits of a vector of bool would be shared between threads.
  std::array<bool, 4> ok = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &ok] {
      std::mt19937 rng(77 + t);
      std::vector<Live> live;
      bool good = true;
      for (int step = 0; step < 3000 && good; ++step) {
        // The seeds of two threads always differ modulo 4, so a block handed to both shows the
        // wrong pattern.
        const BYTE seed = BYTE(step * 4 + t);
        if (live.empty() || rng() % 100 < 45) {
          const SIZE_T n = 1 + rng() % 4096;
          BYTE* p = static_cast<BYTE*>(PoolAlloc(n));
          good = p != nullptr;
          if (good) {
            fill(p, n, seed);
            live.push_back({p, n, seed});
          }
          continue;
        }
        const size_t i = rng() % live.size();
        Live& b = live[i];
        good = holds(b.p, b.n, b.seed);
        if (rng() % 2) {
          PoolFree(b.p);
          live.erase(live.begin() + i);
        } else {
          const SIZE_T n = 1 + rng() % 8192;
          BYTE* p = static_cast<BYTE*>(PoolRealloc(b.p, n));
          // On a null result the old block is still owned, so its record is kept and freed at the
          // end.
          good = good && p && holds(p, std::min(n, b.n), b.seed);
          if (p) {
            fill(p, n, seed);
            b = {p, n, seed};
          }
        }
        if (step % 500 == 0) {
          POOL_HEAP_STATS stats;
          good = good && PoolCheckHeap(&stats);
        }
      }
      // Blocks are freed even after a failure, so the final count of used blocks stays meaningful.
      for (const Live& b : live) {
        good = good && holds(b.p, b.n, b.seed);
        PoolFree(b.p);
      }
      ok[t] = good;
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_TRUE(ok[t]) << "thread " << t;
  EXPECT_EQ(sound().usedBlocks, 0u);
}

// ---- A reservation that follows the previous one ----

TEST_F(Pool, ReservationRightAfterThePreviousExtendsTheSegment) {
  if (!QvPlaceNextReservationAfterPrevious) GTEST_SKIP() << "the platform cannot place reservations yet";
  // Free address space for the pool's two reservations, behind a small reservation of the test's.
  BYTE* space = static_cast<BYTE*>(VirtualAlloc(nullptr, 24 * kMB, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(space, nullptr);
  ASSERT_TRUE(VirtualFree(space, 0, MEM_RELEASE));
  // Reserving 24 MB and releasing it finds a large enough free range. Taking its first 64 KB makes
  // this the previous reservation that the pool's first one is placed behind.
  ASSERT_EQ(VirtualAlloc(space, kCommitStep, MEM_RESERVE, PAGE_NOACCESS), space);
  QvPlaceNextReservationAfterPrevious(TRUE);
  restart();
  BYTE* first = static_cast<BYTE*>(PoolAlloc(100));
  BYTE* middle = static_cast<BYTE*>(PoolAlloc(6 * kMB));
  ASSERT_TRUE(first && middle);
  // The pool's first reservation starts 64 KB into the range and is 8 MB long.
  BYTE* const second = space + kCommitStep + 8 * kMB;  // where the next reservation is placed
  ASSERT_EQ(first, space + kCommitStep + 16) << "the first reservation follows the test's";
  // After 6 MB less than 2 MB remain, so a 4 MB block has to start in the first reservation and
  // end in the second.
  BYTE* across = static_cast<BYTE*>(PoolAlloc(4 * kMB));  // more than the first reservation has left
  QvPlaceNextReservationAfterPrevious(FALSE);
  ASSERT_NE(across, nullptr);
  POOL_HEAP_STATS stats = sound();
  EXPECT_EQ(stats.segments, 1u);
  EXPECT_EQ(stats.regions, 1u);
  EXPECT_LT(across, second) << "the block spans both reservations";
  EXPECT_GT(across + 4 * kMB, second);
  std::memset(across, 0x77, 4 * kMB);
  PoolFree(across);
  PoolFree(middle);
  // The 100-byte block is still in use at the front; the rest of both reservations must be one
  // block.
  EXPECT_EQ(sound().freeBlocks, 1u) << "the merged segment holds one free block";

  PoolTeardown();
  // Joined as one segment, they are still two reservations to the system, and each needs its own
  // release.
  for (const BYTE* q : {first, second}) {
    MEMORY_BASIC_INFORMATION info;
    ASSERT_EQ(VirtualQuery(q, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.State, DWORD(MEM_FREE)) << "both reservations are released";
  }
  EXPECT_TRUE(VirtualFree(space, 0, MEM_RELEASE));
  PoolInit();
}

}  // namespace
