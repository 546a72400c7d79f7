// IsBadReadPtr and IsBadWritePtr: probe a range through the kernel's own copy between address spaces,
// which reports an unreadable page as an error instead of a fault.
#include <windows.h>

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

uintptr_t pageSize() {
  static const uintptr_t size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Copies cb bytes of this process from `address` into `buffer`; false when a page is not readable.
bool readOwn(uintptr_t address, void* buffer, size_t cb) {
  iovec local = {buffer, cb};
  iovec remote = {reinterpret_cast<void*>(address), cb};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(cb);
}

bool writeOwn(uintptr_t address, const void* buffer, size_t cb) {
  iovec local = {const_cast<void*>(buffer), cb};
  iovec remote = {reinterpret_cast<void*>(address), cb};
  return process_vm_writev(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(cb);
}

// A range that wraps around the address space is bad whatever is mapped.
bool wraps(const void* lp, UINT_PTR ucb) { return reinterpret_cast<uintptr_t>(lp) + (ucb - 1) < reinterpret_cast<uintptr_t>(lp); }

// Visits one byte of every page the range touches: its first byte, each page start after it, and its last byte.
template <class Probe>
bool everyPage(const void* lp, UINT_PTR ucb, Probe probe) {
  uintptr_t first = reinterpret_cast<uintptr_t>(lp), last = first + (ucb - 1);
  if (!probe(first)) return false;
  for (uintptr_t page = (first & ~(pageSize() - 1)) + pageSize(); page > first && page <= last; page += pageSize())
    if (!probe(page)) return false;
  return probe(last);
}

}  // namespace

BOOL WINAPI IsBadReadPtr(const void* lp, UINT_PTR ucb) {
  if (ucb == 0) return FALSE;
  if (!lp || wraps(lp, ucb)) return TRUE;
  return everyPage(lp, ucb, [](uintptr_t address) {
           BYTE value;
           return readOwn(address, &value, 1);
         })
             ? FALSE
             : TRUE;
}

// As Windows does, each page is written with the byte it already holds.
BOOL WINAPI IsBadWritePtr(LPVOID lp, UINT_PTR ucb) {
  if (ucb == 0) return FALSE;
  if (!lp || wraps(lp, ucb)) return TRUE;
  return everyPage(lp, ucb, [](uintptr_t address) {
           BYTE value;
           return readOwn(address, &value, 1) && writeOwn(address, &value, 1);
         })
             ? FALSE
             : TRUE;
}
