// Kernel object table, last error and the shared wait condition.
#include "kernel/handles.h"

#include <unordered_map>

namespace qv {
namespace {

// Each thread has its own copy, so a failure on one thread cannot overwrite the code another
// thread is about to read.
thread_local DWORD t_lastError = 0;

struct HandleTable {
  // Guards both objects and next.
  std::mutex lock;
  std::unordered_map<ULONG_PTR, std::shared_ptr<KernelObject>> objects;
  ULONG_PTR next = 0x100;
};

HandleTable& table() {
  static HandleTable* t = new HandleTable;  // lives for the process: handles may close in atexit
  return *t;
}

}  // namespace

// Values run 0x100, 0x104, 0x108 and so on. After the counter wraps, the loop steps over values
// that are still open, so two live handles never share a value.
HANDLE insertHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  ULONG_PTR value;
  do {
    value = t.next;
    t.next += 4;
    // Wrapping here keeps values nonzero and clear of the pseudo handles -1 and -2.
    if (t.next >= 0x7FFFFFF0) t.next = 0x100;
  } while (t.objects.count(value));
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE handle) {
  HandleTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool removeHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;  // released outside the table lock
  HandleTable& t = table();
  {
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == t.objects.end()) return false;
    // Moving the pointer out leaves erase nothing to destroy. A last reference then dies after the
    // guard is gone, so a destructor that closes other handles does not deadlock on this
    // non-recursive mutex.
    object = std::move(it->second);
    t.objects.erase(it);
  }
  return true;
}

std::mutex& waitLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

std::condition_variable& waitCondition() {
  static std::condition_variable* c = new std::condition_variable;
  return *c;
}

// Passing through the lock means a waiter that has tested its state but not yet gone to sleep
// cannot miss the notification. The caller must not hold waitLock() itself, or this deadlocks.
void notifyWaiters() {
  { std::lock_guard<std::mutex> guard(waitLock()); }
  waitCondition().notify_all();
}

}  // namespace qv

extern "C" {

DWORD WINAPI GetLastError(void) { return qv::t_lastError; }

void WINAPI SetLastError(DWORD dwErrCode) { qv::t_lastError = dwErrCode; }

BOOL WINAPI CloseHandle(HANDLE hObject) {
  // The current process and thread pseudo handles close as a no-op.
  if (hObject == reinterpret_cast<HANDLE>(-1) || hObject == reinterpret_cast<HANDLE>(-2)) return TRUE;
  if (!qv::removeHandle(hObject)) return qv::fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE, HANDLE hSourceHandle, HANDLE, LPHANDLE lpTargetHandle, DWORD, BOOL,
                            DWORD dwOptions) {
  auto object = qv::lookupHandle(hSourceHandle);
  if (!object || !lpTargetHandle) return qv::fail(ERROR_INVALID_HANDLE);
  *lpTargetHandle = qv::insertHandle(object);
  // The source goes last, when the copy is already in the table, so the two values always differ.
  if (dwOptions & DUPLICATE_CLOSE_SOURCE) qv::removeHandle(hSourceHandle);
  return TRUE;
}

}  // extern "C"
