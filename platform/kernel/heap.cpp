// Heaps: each heap keeps the blocks it gave out, so sizes are known, a pointer from another heap
// (or none) is refused, and destroying a heap frees everything in it. A heap handle is the
// heap's address; only heaps in the live table are accepted.
#include "kernel/faults.h"
#include "kernel/handles.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// Upper limit for one request on any heap, growable ones included.
constexpr SIZE_T kMaxBlock = 0x7FFE0000;
// The largest block a heap of fixed size hands out, as on 32-bit Windows.
constexpr SIZE_T kMaxFixedHeapBlock = 0x7FFF8;

struct Allocation {
  // The byte count the caller asked for, which HeapSize reports.
  SIZE_T size;
  // The bytes really obtained from malloc, a multiple of 8. This is the amount charged to the
  // heap's used total.
  SIZE_T capacity;
};

// Blocks are keyed by address. The lock guards blocks and used, which must change together;
// maximum is set before the heap enters the table and stays fixed.
struct Heap {
  std::mutex lock;
  std::unordered_map<ULONG_PTR, Allocation> blocks;
  SIZE_T maximum = 0;  // 0: growable
  // Sum of the capacities, not the sizes, of all blocks in the map.
  SIZE_T used = 0;
  ~Heap() {
    for (auto& [address, allocation] : blocks) std::free(reinterpret_cast<void*>(address));
  }
};

struct HeapTable {
  std::mutex lock;
  std::unordered_map<HANDLE, std::shared_ptr<Heap>> heaps;
  HANDLE processHeap = nullptr;
};

HeapTable& heapTable() {
  // The static initializer runs once even if several threads arrive together, so the process heap
  // exists before anyone can see the table.
  static HeapTable* t = [] {
    auto* table = new HeapTable;  // lives for the process
    auto heap = std::make_shared<Heap>();
    table->processHeap = heap.get();
    table->heaps.emplace(table->processHeap, heap);
    return table;
  }();
  return *t;
}

// The returned reference keeps the heap alive for the length of the caller's operation, even if
// HeapDestroy removes it from the table meanwhile.
std::shared_ptr<Heap> findHeap(HANDLE handle) {
  HeapTable& t = heapTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.heaps.find(handle);
  return it == t.heaps.end() ? nullptr : it->second;
}

// Rounds up to a multiple of 8 and gives a zero-byte request a real block: 0 becomes 8, 8 stays 8
// and 9 becomes 16. A huge count can wrap around here, so callers pass the original count to
// fits(), which refuses it.
SIZE_T capacityFor(SIZE_T bytes) { return ((bytes ? bytes : 1) + 7) & ~SIZE_T(7); }

// Whether a heap may hand out `more` further bytes.
bool fits(const Heap& heap, SIZE_T bytes, SIZE_T more) {
  if (bytes > kMaxBlock) return false;
  if (!heap.maximum) return true;
  // With a maximum of 4096 and 4088 used, a request for 8 bytes still fits, while one for 9 needs
  // 16 and is refused.
  return bytes <= kMaxFixedHeapBlock && heap.used + more <= heap.maximum;
}

}  // namespace

extern "C" {

HANDLE WINAPI HeapCreate(DWORD, SIZE_T dwInitialSize, SIZE_T dwMaximumSize) {
  DWORD injected;
  if (qv::injectedFault("HeapCreate", &injected)) return qv::fail(injected, HANDLE(nullptr));
  if (dwMaximumSize && dwInitialSize > dwMaximumSize) return qv::fail(ERROR_INVALID_PARAMETER, HANDLE(nullptr));
  auto heap = std::make_shared<Heap>();
  // A fixed maximum is rounded up to whole 4096-byte pages, so 5000 becomes 8192. Zero stays zero,
  // which marks the heap as growable.
  heap->maximum = dwMaximumSize ? (dwMaximumSize + 0xFFF) & ~SIZE_T(0xFFF) : 0;
  HeapTable& t = heapTable();
  std::lock_guard<std::mutex> guard(t.lock);
  HANDLE handle = heap.get();
  t.heaps.emplace(handle, std::move(heap));
  return handle;
}

BOOL WINAPI HeapDestroy(HANDLE hHeap) {
  std::shared_ptr<Heap> heap;  // freed outside the table lock
  HeapTable& t = heapTable();
  {
    std::lock_guard<std::mutex> guard(t.lock);
    // The process heap must outlive every caller, because GetProcessHeap goes on returning its
    // address.
    if (hHeap == t.processHeap) return qv::fail(ERROR_INVALID_PARAMETER);
    auto it = t.heaps.find(hHeap);
    if (it == t.heaps.end()) return qv::fail(ERROR_INVALID_HANDLE);
    heap = std::move(it->second);
    t.heaps.erase(it);
  }
  return TRUE;
}

// Needs no lock, since processHeap is written once while the table is being built.
HANDLE WINAPI GetProcessHeap(void) { return heapTable().processHeap; }

LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  auto heap = findHeap(hHeap);
  if (!heap) return qv::fail(ERROR_INVALID_HANDLE, LPVOID(nullptr));
  SIZE_T capacity = capacityFor(dwBytes);
  // Held from the limit check to the update of used, so two threads cannot both claim the last
  // free bytes.
  std::lock_guard<std::mutex> guard(heap->lock);
  if (!fits(*heap, dwBytes, capacity)) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, LPVOID(nullptr));
  void* p = std::malloc(capacity);
  if (!p) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, LPVOID(nullptr));
  // Clears the rounding bytes too, not just the requested ones.
  if (dwFlags & HEAP_ZERO_MEMORY) std::memset(p, 0, capacity);
  heap->blocks[reinterpret_cast<ULONG_PTR>(p)] = {dwBytes, capacity};
  heap->used += capacity;
  return p;
}

LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  auto heap = findHeap(hHeap);
  if (!heap) return qv::fail(ERROR_INVALID_HANDLE, LPVOID(nullptr));
  std::lock_guard<std::mutex> guard(heap->lock);
  auto it = heap->blocks.find(reinterpret_cast<ULONG_PTR>(lpMem));
  if (it == heap->blocks.end()) return qv::fail(ERROR_INVALID_PARAMETER, LPVOID(nullptr));
  Allocation& a = it->second;
  bool zero = dwFlags & HEAP_ZERO_MEMORY;
  if (dwBytes <= a.capacity) {  // fits where it is
    // Bytes past the old size may hold data from before an earlier shrink, so growing within the
    // capacity has to clear them.
    if (zero && dwBytes > a.size) std::memset(static_cast<BYTE*>(lpMem) + a.size, 0, dwBytes - a.size);
    // Capacity and used stay as they are: a shrunk block keeps its full charge and can grow back
    // without moving.
    a.size = dwBytes;
    return lpMem;
  }
  SIZE_T capacity = capacityFor(dwBytes);
  // Only the growth is checked against the limit, as the old block is given back: going from
  // capacity 16 to 40 asks for 24 more.
  if ((dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) || !fits(*heap, dwBytes, capacity - a.capacity))
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY, LPVOID(nullptr));
  void* p = std::malloc(capacity);
  if (!p) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, LPVOID(nullptr));
  // The old size is below the new capacity here, because anything up to the old capacity was
  // handled in place.
  std::memcpy(p, lpMem, a.size);
  if (zero) std::memset(static_cast<BYTE*>(p) + a.size, 0, capacity - a.size);
  // Must come before the erase, which invalidates the reference a.
  heap->used += capacity - a.capacity;
  heap->blocks.erase(it);
  heap->blocks[reinterpret_cast<ULONG_PTR>(p)] = {dwBytes, capacity};
  std::free(lpMem);
  return p;
}

BOOL WINAPI HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
  auto heap = findHeap(hHeap);
  if (!heap) return qv::fail(ERROR_INVALID_HANDLE);
  // Freeing null succeeds, but only on a valid heap, since the handle is checked first.
  if (!lpMem) return TRUE;
  std::lock_guard<std::mutex> guard(heap->lock);
  auto it = heap->blocks.find(reinterpret_cast<ULONG_PTR>(lpMem));
  if (it == heap->blocks.end()) return qv::fail(ERROR_INVALID_PARAMETER);
  heap->used -= it->second.capacity;
  heap->blocks.erase(it);
  std::free(lpMem);
  return TRUE;
}

// Failure is -1 rather than 0, because 0 is the true size of a block allocated with zero bytes.
SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
  auto heap = findHeap(hHeap);
  if (!heap) return qv::fail(ERROR_INVALID_HANDLE, SIZE_T(-1));
  std::lock_guard<std::mutex> guard(heap->lock);
  auto it = heap->blocks.find(reinterpret_cast<ULONG_PTR>(lpMem));
  if (it == heap->blocks.end()) return qv::fail(ERROR_INVALID_PARAMETER, SIZE_T(-1));
  return it->second.size;
}

}  // extern "C"
