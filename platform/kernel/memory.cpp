// Global and local memory blocks. Both families share one table of live blocks: a fixed block is
// known by its address, a movable one by a handle entry whose first word holds the block's current
// address (as on Windows). Every call looks its handle up first, so a value the API never returned
// fails with ERROR_INVALID_HANDLE instead of being used.
#include "kernel/handles.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Larger requests fail up front instead of reaching the host allocator.
constexpr SIZE_T kMaxBlock = 0x7FFE0000;

struct HandleEntry {
  void* data;  // the block's current address, null while discarded
};

struct Block {
  HandleEntry* entry = nullptr;  // movable blocks only
  void* data = nullptr;
  SIZE_T size = 0;
  SIZE_T capacity = 0;  // bytes allocated: growing within it never moves the block
  bool discardable = false;
  bool shared = false;
  UINT lockCount = 0;
  bool movable() const { return entry != nullptr; }
};

struct BlockTable {
  std::mutex lock;
  std::unordered_map<ULONG_PTR, Block> byHandle;
  std::unordered_map<ULONG_PTR, ULONG_PTR> handleOfData;
};

BlockTable& blocks() {
  static BlockTable* t = new BlockTable;  // lives for the process: blocks may be freed in atexit
  return *t;
}

ULONG_PTR key(const void* p) { return reinterpret_cast<ULONG_PTR>(p); }

// Allocation flags of either family, in the global family's terms.
struct Request {
  bool movable, zero, modify, discardable, shared;
};

Request globalRequest(UINT flags) {
  return {(flags & GMEM_MOVEABLE) != 0, (flags & GMEM_ZEROINIT) != 0, (flags & GMEM_MODIFY) != 0,
          (flags & GMEM_DISCARDABLE) != 0, (flags & GMEM_DDESHARE) != 0};
}

Request localRequest(UINT flags) {
  return {(flags & LMEM_MOVEABLE) != 0, (flags & LMEM_ZEROINIT) != 0, (flags & LMEM_MODIFY) != 0,
          (flags & LMEM_DISCARDABLE) != 0, false};
}

SIZE_T capacityFor(SIZE_T bytes) { return ((bytes ? bytes : 1) + 7) & ~SIZE_T(7); }

Block* find(BlockTable& t, const void* handle) {
  auto it = t.byHandle.find(key(handle));
  return it == t.byHandle.end() ? nullptr : &it->second;
}

void setData(BlockTable& t, ULONG_PTR handle, Block& b, void* data) {
  if (b.data) t.handleOfData.erase(key(b.data));
  b.data = data;
  if (data) t.handleOfData[key(data)] = handle;
  if (b.entry) b.entry->data = data;
}

HGLOBAL allocBlock(const Request& r, SIZE_T bytes) {
  if (bytes > kMaxBlock) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL(nullptr));
  Block b;
  b.discardable = r.movable && r.discardable;
  b.shared = r.shared;
  // A movable block of no bytes starts out discarded, as on Windows.
  void* data = nullptr;
  if (bytes || !r.movable) {
    b.capacity = capacityFor(bytes);
    data = std::malloc(b.capacity);
    if (!data) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL(nullptr));
    if (r.zero) std::memset(data, 0, b.capacity);
    b.size = bytes;
  }
  if (r.movable) b.entry = new HandleEntry{nullptr};
  HGLOBAL handle = r.movable ? HGLOBAL(b.entry) : HGLOBAL(data);

  BlockTable& t = blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  Block& stored = t.byHandle[key(handle)] = b;
  setData(t, key(handle), stored, data);
  return handle;
}

// Gives a block a new size, in place when it fits, else by moving it when allowed.
bool resize(BlockTable& t, ULONG_PTR handle, Block& b, SIZE_T bytes, bool canMove, bool zero) {
  if (!b.data) {  // discarded: fresh memory
    SIZE_T capacity = capacityFor(bytes);
    void* data = std::malloc(capacity);
    if (!data) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, false);
    if (zero) std::memset(data, 0, capacity);
    b.capacity = capacity;
    b.size = bytes;
    setData(t, handle, b, data);
    return true;
  }
  if (bytes <= b.capacity) {
    if (zero && bytes > b.size) std::memset(static_cast<BYTE*>(b.data) + b.size, 0, bytes - b.size);
    b.size = bytes;
    return true;
  }
  if (!canMove) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, false);
  SIZE_T capacity = capacityFor(bytes);
  void* data = std::malloc(capacity);
  if (!data) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, false);
  std::memcpy(data, b.data, b.size);
  if (zero) std::memset(static_cast<BYTE*>(data) + b.size, 0, capacity - b.size);
  void* old = b.data;
  b.capacity = capacity;
  b.size = bytes;
  setData(t, handle, b, data);
  std::free(old);
  return true;
}

// A fixed block that moved is known by its new address from now on.
HGLOBAL rekey(BlockTable& t, ULONG_PTR oldHandle, Block& b) {
  if (b.movable() || key(b.data) == oldHandle) return HGLOBAL(oldHandle);
  Block moved = b;
  t.byHandle.erase(oldHandle);
  t.byHandle[key(moved.data)] = moved;
  t.handleOfData[key(moved.data)] = key(moved.data);
  return HGLOBAL(moved.data);
}

HGLOBAL reallocBlock(HGLOBAL handle, SIZE_T bytes, const Request& r) {
  BlockTable& t = blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  Block* b = find(t, handle);
  if (!b) return qv::fail(ERROR_INVALID_HANDLE, HGLOBAL(nullptr));

  if (r.modify) {  // attributes only
    if (b->movable()) {
      b->discardable = r.discardable;
      return handle;
    }
    if (!r.movable) return handle;
    // A fixed block becomes movable: it gets a handle entry of its own.
    Block converted = *b;
    converted.entry = new HandleEntry{converted.data};
    converted.discardable = r.discardable;
    t.byHandle.erase(key(handle));
    HGLOBAL newHandle = HGLOBAL(converted.entry);
    t.byHandle[key(newHandle)] = converted;
    t.handleOfData[key(converted.data)] = key(newHandle);
    return newHandle;
  }

  if (bytes > kMaxBlock) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL(nullptr));
  if (b->movable() && bytes == 0) {  // discards the block; its handle stays valid
    if (b->lockCount) return qv::fail(ERROR_INVALID_PARAMETER, HGLOBAL(nullptr));
    void* old = b->data;
    setData(t, key(handle), *b, nullptr);
    std::free(old);
    b->size = b->capacity = 0;
    return handle;
  }
  // A locked movable block and a fixed block move only when the caller allows it.
  bool canMove = r.movable || (b->movable() && b->lockCount == 0);
  if (!resize(t, key(handle), *b, bytes, canMove, r.zero)) return nullptr;
  return rekey(t, key(handle), *b);
}

LPVOID lockBlock(HGLOBAL handle) {
  BlockTable& t = blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  Block* b = find(t, handle);
  if (!b) return qv::fail(ERROR_INVALID_HANDLE, LPVOID(nullptr));
  if (!b->movable()) return b->data;
  if (!b->data) return qv::fail(ERROR_DISCARDED, LPVOID(nullptr));
  ++b->lockCount;
  return b->data;
}

BOOL unlockBlock(HGLOBAL handle) {
  BlockTable& t = blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  Block* b = find(t, handle);
  if (!b) return qv::fail(ERROR_INVALID_HANDLE);
  if (!b->movable()) return TRUE;  // fixed blocks are always locked
  if (b->lockCount == 0) return qv::fail(ERROR_NOT_LOCKED);
  if (--b->lockCount == 0) return qv::fail(NO_ERROR);
  return TRUE;
}

SIZE_T sizeOfBlock(HGLOBAL handle) {
  BlockTable& t = blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  Block* b = find(t, handle);
  if (!b) return qv::fail(ERROR_INVALID_HANDLE, SIZE_T(0));
  return b->size;
}

UINT flagsOfBlock(HGLOBAL handle, UINT discardableFlag) {
  BlockTable& t = blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  Block* b = find(t, handle);
  if (!b) return qv::fail(ERROR_INVALID_HANDLE, UINT(GMEM_INVALID_HANDLE));
  UINT flags = b->lockCount < GMEM_LOCKCOUNT ? b->lockCount : GMEM_LOCKCOUNT;
  if (b->discardable) flags |= discardableFlag;
  if (b->movable() && !b->data) flags |= GMEM_DISCARDED;
  if (b->shared) flags |= GMEM_DDESHARE;
  return flags;
}

HGLOBAL handleOfPointer(LPCVOID pointer) {
  BlockTable& t = blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.handleOfData.find(key(pointer));
  if (it != t.handleOfData.end()) return HGLOBAL(it->second);
  if (pointer && find(t, pointer)) return HGLOBAL(pointer);  // already a handle
  return qv::fail(ERROR_INVALID_HANDLE, HGLOBAL(nullptr));
}

HGLOBAL freeBlock(HGLOBAL handle) {
  if (!handle) return nullptr;
  BlockTable& t = blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.byHandle.find(key(handle));
  if (it == t.byHandle.end()) return qv::fail(ERROR_INVALID_HANDLE, handle);
  Block& b = it->second;
  // A locked block is freed all the same, as on Windows.
  if (b.data) t.handleOfData.erase(key(b.data));
  std::free(b.data);
  delete b.entry;
  t.byHandle.erase(it);
  return nullptr;
}

}  // namespace

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  if (uFlags & ~UINT(GMEM_VALID_FLAGS)) return qv::fail(ERROR_INVALID_PARAMETER, HGLOBAL(nullptr));
  return allocBlock(globalRequest(uFlags), dwBytes);
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  if (uFlags & ~UINT(GMEM_VALID_FLAGS | GMEM_MODIFY)) return qv::fail(ERROR_INVALID_PARAMETER, HGLOBAL(nullptr));
  return reallocBlock(hMem, dwBytes, globalRequest(uFlags));
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem) { return lockBlock(hMem); }
BOOL WINAPI GlobalUnlock(HGLOBAL hMem) { return unlockBlock(hMem); }
SIZE_T WINAPI GlobalSize(HGLOBAL hMem) { return sizeOfBlock(hMem); }
UINT WINAPI GlobalFlags(HGLOBAL hMem) { return flagsOfBlock(hMem, GMEM_DISCARDABLE); }
HGLOBAL WINAPI GlobalHandle(LPCVOID pMem) { return handleOfPointer(pMem); }
HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) { return freeBlock(hMem); }

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  if (uFlags & ~UINT(LMEM_VALID_FLAGS)) return qv::fail(ERROR_INVALID_PARAMETER, HLOCAL(nullptr));
  return allocBlock(localRequest(uFlags), uBytes);
}

HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) {
  if (uFlags & ~UINT(LMEM_VALID_FLAGS | LMEM_MODIFY)) return qv::fail(ERROR_INVALID_PARAMETER, HLOCAL(nullptr));
  return reallocBlock(hMem, uBytes, localRequest(uFlags));
}

LPVOID WINAPI LocalLock(HLOCAL hMem) { return lockBlock(hMem); }
BOOL WINAPI LocalUnlock(HLOCAL hMem) { return unlockBlock(hMem); }
SIZE_T WINAPI LocalSize(HLOCAL hMem) { return sizeOfBlock(hMem); }
UINT WINAPI LocalFlags(HLOCAL hMem) { return flagsOfBlock(hMem, LMEM_DISCARDABLE); }
HLOCAL WINAPI LocalHandle(LPCVOID pMem) { return handleOfPointer(pMem); }
HLOCAL WINAPI LocalFree(HLOCAL hMem) { return freeBlock(hMem); }

}  // extern "C"
