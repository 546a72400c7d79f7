// The kernel object table behind HANDLE values, and the wait machinery objects share.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace qv {

// A kernel object a handle refers to. Waitable objects answer signaled() and acquire()
// under waitLock(); a change of state that may satisfy a waiter calls notifyWaiters().
struct KernelObject {
  virtual ~KernelObject() = default;
  virtual bool waitable() const { return false; }
  // Whether a wait on this object is satisfied now.
  virtual bool signaled() { return false; }
  // Called once when a wait is satisfied by this object (auto-reset, mutex ownership).
  virtual void acquire() {}
  // Objects whose state changes without a notification (a child process ending) are polled.
  virtual bool polled() const { return false; }
};

// Enters an object in the table; the handle keeps it alive until CloseHandle.
HANDLE insertHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or nullptr (pseudo handles are not in the table).
std::shared_ptr<KernelObject> lookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> lookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}
// Removes a handle; false if it was not open.
bool removeHandle(HANDLE handle);

std::mutex& waitLock();
std::condition_variable& waitCondition();
void notifyWaiters();

// Sets the thread's last error and returns the given failure value, so each check is one line.
template <class T>
T fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}
inline BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace qv
