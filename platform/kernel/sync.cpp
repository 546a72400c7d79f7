// Critical sections, events, mutexes, semaphores and the waits on any waitable kernel object.
// Object state changes under qv::waitLock() and wakes every waiter through qv::waitCondition();
// a waiter re-checks its objects each time, and every few milliseconds when one of them is polled.
#include "kernel/sync.h"

#include "kernel/unicode.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// The thread a wait is satisfied for: the caller, or the waiter PulseEvent completes.
thread_local DWORD t_actingFor = 0;
// Mutex ownership depends on which thread is asking. PulseEvent runs satisfy for other threads, so
// the mutex code must use this instead of GetCurrentThreadId.
DWORD waiterThread() { return t_actingFor ? t_actingFor : GetCurrentThreadId(); }

struct EventObject : qv::KernelObject {
  bool manualReset = false;
  bool state = false;
  bool waitable() const override { return true; }
  bool signaled() override { return state; }
  // A satisfied wait consumes an auto-reset event, so one SetEvent lets one wait through. A
  // manual-reset event stays set until ResetEvent or PulseEvent clears it.
  void acquire() override {
    if (!manualReset) state = false;
  }
};

// The count stays between 0 and maximum. acquire does no check of its own and must follow a
// signaled() that returned true under the same hold of waitLock.
struct SemaphoreObject : qv::KernelObject {
  LONG count = 0;
  LONG maximum = 0;
  bool waitable() const override { return true; }
  bool signaled() override { return count > 0; }
  void acquire() override { --count; }
};

struct MutexObject;
// Mutexes each thread owns, so that those of an ended thread become abandoned (under waitLock).
std::unordered_map<DWORD, std::vector<std::weak_ptr<MutexObject>>>& ownedMutexes() {
  // Allocated once and never destroyed, so a thread that ends while the process is shutting down
  // can still reach it.
  static auto* owned = new std::unordered_map<DWORD, std::vector<std::weak_ptr<MutexObject>>>;
  return *owned;
}

// An owner of 0 means free; recursion counts how often the owner has acquired it. The object must
// be held by a shared_ptr, because acquire registers a weak pointer to itself.
struct MutexObject : qv::KernelObject, std::enable_shared_from_this<MutexObject> {
  DWORD owner = 0;
  DWORD recursion = 0;
  bool abandoned = false;  // reported once, to the next thread that acquires it
  bool waitable() const override { return true; }
  bool signaled() override { return owner == 0 || owner == waiterThread(); }
  void acquire() override {
    DWORD thread = waiterThread();
    // The mark is cleared as soon as someone acquires the mutex, so satisfy has to read it before
    // calling acquire.
    abandoned = false;
    // A repeated acquire only raises the count. The mutex is already in the thread's list, and
    // each ownership gets one entry there.
    if (owner == thread) {
      ++recursion;
      return;
    }
    owner = thread;
    recursion = 1;
    ownedMutexes()[thread].push_back(weak_from_this());
  }
};

// Ends with its thread and gives up what the thread still owns.
struct ThreadExitWatch {
  // The id is stored when the watch is made, so the destructor names the right thread without
  // asking for it during thread exit.
  DWORD thread = GetCurrentThreadId();
  ~ThreadExitWatch() { qv::abandonOwnedMutexes(thread); }
};
thread_local ThreadExitWatch t_exitWatch;
// Reading the member makes the thread's watch come into being. Without such a use it might not be
// constructed, and its destructor would not run when the thread ends.
void watchThreadExit() { (void)t_exitWatch.thread; }

// A pseudo handle's object: the current process or thread, which never ends during a wait of its own.
struct NeverSignaled : qv::KernelObject {
  bool waitable() const override { return true; }
};

// A wait in progress, so that PulseEvent can complete it while the event is briefly set.
struct ActiveWait {
  // Holding shared pointers keeps the objects alive for the whole wait, even if another thread
  // closes their handles meanwhile.
  std::vector<std::shared_ptr<qv::KernelObject>> objects;
  bool waitAll = false;
  DWORD thread = 0;
  // Set by PulseEvent once it has taken the objects on the waiter's behalf; the waiter then
  // returns result and does not test the objects again.
  bool done = false;
  DWORD result = 0;
};

// Pointers to records on the waiting threads' stacks, in the order the waits began. Read and
// change the list only under waitLock; each waiter removes its own entry before it returns.
std::vector<ActiveWait*>& activeWaits() {
  static auto* waits = new std::vector<ActiveWait*>;
  return *waits;
}

// Takes the objects when the wait is satisfied now (under waitLock).
bool satisfy(const std::vector<std::shared_ptr<qv::KernelObject>>& objects, bool waitAll, DWORD& result) {
  // Acquires one object and tells whether it was an abandoned mutex. The mark is read first
  // because acquire clears it.
  auto take = [](qv::KernelObject& object) {
    auto* mutex = dynamic_cast<MutexObject*>(&object);
    bool wasAbandoned = mutex && mutex->abandoned;
    object.acquire();
    return wasAbandoned;
  };
  if (!waitAll) {
    // The lowest ready index wins and the others are left untouched. If objects 1 and 3 are
    // signaled, only object 1 is taken and the result is WAIT_OBJECT_0 + 1.
    for (DWORD i = 0; i < objects.size(); ++i) {
      if (!objects[i]->signaled()) continue;
      result = (take(*objects[i]) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
      return true;
    }
    return false;
  }
  // All objects are tested before the first is taken, so an unfinished wait-all holds nothing and
  // changes no state.
  for (auto& object : objects)
    if (!object->signaled()) return false;
  result = WAIT_OBJECT_0;
  // Running downwards lets the lowest abandoned index be the last one written: with abandoned
  // mutexes at 1 and 2 the result is WAIT_ABANDONED_0 + 1. The decrement inside the test keeps the
  // unsigned index from passing zero in the body.
  for (DWORD i = objects.size(); i-- > 0;)
    if (take(*objects[i])) result = WAIT_ABANDONED_0 + i;
  return true;
}

std::shared_ptr<qv::KernelObject> waitableObject(HANDLE handle) {
  static auto* pseudo = new std::shared_ptr<qv::KernelObject>(std::make_shared<NeverSignaled>());
  // INVALID_HANDLE_VALUE is also the pseudo handle of the current process. Both pseudo handles are
  // answered here, before the handle table is asked.
  if (handle == GetCurrentThread() || handle == INVALID_HANDLE_VALUE) return *pseudo;
  auto object = qv::lookupHandle(handle);
  // An unknown handle and an object that cannot be waited on both come back as null, which waitFor
  // reports as ERROR_INVALID_HANDLE.
  return object && object->waitable() ? object : nullptr;
}

// All the wait functions end up here. Handles are first resolved to objects, then the wait is
// registered and looped under waitLock until it is completed by satisfy, completed by PulseEvent,
// or out of time.
DWORD waitFor(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) return qv::fail(ERROR_INVALID_PARAMETER, WAIT_FAILED);
  ActiveWait wait;
  wait.waitAll = waitAll;
  wait.thread = GetCurrentThreadId();
  bool polled = false;
  for (DWORD i = 0; i < count; ++i) {
    auto object = waitableObject(handles[i]);
    if (!object) return qv::fail(ERROR_INVALID_HANDLE, WAIT_FAILED);
    // Objects are compared, not handles, so two handles to one object count as a duplicate.
    // satisfy takes every entry of a wait-all, and a semaphore with count 1 listed twice would
    // otherwise drop to -1.
    if (waitAll && std::find(wait.objects.begin(), wait.objects.end(), object) != wait.objects.end())
      return qv::fail(ERROR_INVALID_PARAMETER, WAIT_FAILED);
    // This must happen on the waiting thread. PulseEvent may acquire the mutex from a different
    // thread, where the watch would follow the wrong one.
    if (dynamic_cast<MutexObject*>(object.get())) watchThreadExit();
    // One polled object is enough to make the whole wait wake up periodically.
    polled = polled || object->polled();
    wait.objects.push_back(std::move(object));
  }

  // For INFINITE this value is computed but not used. Taking it before the lock makes time spent
  // waiting for waitLock count towards the timeout.
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> lock(qv::waitLock());
  auto& waits = activeWaits();
  // Registered under the same lock as the first test, so a pulse finds either no wait at all or a
  // complete one.
  waits.push_back(&wait);
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    // Comes before satisfy, because the objects of a completed wait are already taken and testing
    // again could take them a second time.
    if (wait.done) {
      result = wait.result;
      break;
    }
    // Comes before both timeout checks. A wait of 0 milliseconds therefore still takes a ready
    // object, and a wait that wakes at its deadline gets one last try.
    if (satisfy(wait.objects, waitAll, result)) break;
    if (milliseconds == 0) break;
    if (milliseconds == INFINITE) {
      if (polled)
        qv::waitCondition().wait_for(lock, kPollInterval);
      else
        qv::waitCondition().wait(lock);
      continue;
    }
    auto now = Clock::now();
    if (now >= deadline) break;
    // The sleep ends at the next poll or at the deadline, whichever is earlier. With 12 ms left
    // and a polled object the wake-ups come after about 5, 10 and 12 ms, unless a notification
    // arrives sooner.
    qv::waitCondition().wait_until(lock, polled ? std::min(deadline, now + kPollInterval) : deadline);
  }
  // The lock is still held here. The record lies on this stack frame, so its pointer must leave
  // the list before the function returns.
  waits.erase(std::find(waits.begin(), waits.end(), &wait));
  return result;
}

// Named objects of this process: a name names one object of one kind while a handle to it is open.
std::mutex& namesLock() {
  static auto* m = new std::mutex;
  return *m;
}
std::map<std::u16string, std::weak_ptr<qv::KernelObject>>& names() {
  static auto* n = new std::map<std::u16string, std::weak_ptr<qv::KernelObject>>;
  return *n;
}

// Calls make only when a new object is needed; otherwise returns another handle to the existing
// one. The last error tells the two apart: NO_ERROR for new, ERROR_ALREADY_EXISTS for existing.
// namesLock is held from lookup to insertion, so two threads cannot both create the same name.
template <class T, class Make>
HANDLE createNamed(LPCWSTR name, Make make) {
  if (!name || !*name) {  // an empty name makes an unnamed object
    HANDLE h = qv::insertHandle(make());
    SetLastError(NO_ERROR);
    return h;
  }
  std::lock_guard<std::mutex> guard(namesLock());
  auto& table = names();
  std::u16string key(qv::wideView(name));
  if (auto existing = table[key].lock()) {
    // All kinds share one set of names, so asking for a mutex under the name of a live event
    // fails.
    if (!std::dynamic_pointer_cast<T>(existing)) return qv::fail(ERROR_INVALID_HANDLE, HANDLE(nullptr));
    HANDLE h = qv::insertHandle(existing);
    SetLastError(ERROR_ALREADY_EXISTS);
    return h;
  }
  std::shared_ptr<qv::KernelObject> object = make();
  table[key] = object;
  // Drops the names of objects that are gone. The new entry survives the sweep because the local
  // variable still owns its object, so the sweep has to come before the move below.
  for (auto it = table.begin(); it != table.end();) it = it->second.expired() ? table.erase(it) : std::next(it);
  HANDLE h = qv::insertHandle(std::move(object));
  SetLastError(NO_ERROR);
  return h;
}

// Unlike createNamed this makes nothing: a missing name gives ERROR_FILE_NOT_FOUND and a name of
// another kind gives ERROR_INVALID_HANDLE.
template <class T>
HANDLE openNamed(LPCWSTR name) {
  if (!name) return qv::fail(ERROR_INVALID_PARAMETER, HANDLE(nullptr));
  std::lock_guard<std::mutex> guard(namesLock());
  auto it = names().find(std::u16string(qv::wideView(name)));
  // An entry can outlive its object until the next sweep in createNamed, so an expired pointer
  // counts as not found.
  auto existing = it == names().end() ? nullptr : it->second.lock();
  if (!existing) return qv::fail(ERROR_FILE_NOT_FOUND, HANDLE(nullptr));
  if (!std::dynamic_pointer_cast<T>(existing)) return qv::fail(ERROR_INVALID_HANDLE, HANDLE(nullptr));
  return qv::insertHandle(existing);
}

// The host lock behind a critical section, made on first use if InitializeCriticalSection was
// skipped for a zero-filled record.
std::recursive_mutex* hostLock(LPCRITICAL_SECTION cs) {
  // The LockSemaphore field holds a pointer to a std::recursive_mutex here, not a semaphore
  // handle.
  void** slot = &cs->LockSemaphore;
  void* current = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (current) return static_cast<std::recursive_mutex*>(current);
  auto* fresh = new std::recursive_mutex;
  void* expected = nullptr;
  // If several threads arrive together, one exchange succeeds. A loser finds the winner's mutex in
  // expected, deletes its own and uses that one, so all of them lock the same mutex.
  if (__atomic_compare_exchange_n(slot, &expected, fresh, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return fresh;
  delete fresh;
  return static_cast<std::recursive_mutex*>(expected);
}

HANDLE threadAsHandle(DWORD id) { return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(id)); }

// Call only with the host lock held, which protects both counters. OwningThread is stored
// atomically because LeaveCriticalSection reads it without knowing whether it holds the lock.
// After two nested entries from an initialized section, RecursionCount is 2 and LockCount is 1.
void entered(LPCRITICAL_SECTION cs) {
  if (cs->RecursionCount++ == 0) __atomic_store_n(&cs->OwningThread, threadAsHandle(GetCurrentThreadId()), __ATOMIC_RELAXED);
  ++cs->LockCount;
}

}  // namespace

namespace qv {

void abandonOwnedMutexes(DWORD threadId) {
  {
    std::lock_guard<std::mutex> guard(waitLock());
    auto& owned = ownedMutexes();
    auto it = owned.find(threadId);
    if (it == owned.end()) return;
    for (auto& weak : it->second) {
      auto mutex = weak.lock();
      // Skips mutexes that no longer exist and those this thread does not own any more.
      if (!mutex || mutex->owner != threadId) continue;
      mutex->owner = 0;
      mutex->recursion = 0;
      // The next acquire through satisfy turns this into a WAIT_ABANDONED_0 result, and acquire
      // then clears it.
      mutex->abandoned = true;
    }
    owned.erase(it);
  }
  // Reached only if the thread had a list of mutexes. It runs after the guard's scope, so woken
  // waiters do not run straight into a held lock.
  waitCondition().notify_all();
}

}  // namespace qv

extern "C" {

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  InitializeCriticalSectionAndSpinCount(lpCriticalSection, 0);
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount) {
  if (!lpCriticalSection) return qv::fail(ERROR_INVALID_PARAMETER);
  *lpCriticalSection = {};
  // -1 stands for a free section; each entry adds one and each leave takes one away.
  lpCriticalSection->LockCount = -1;
  lpCriticalSection->SpinCount = dwSpinCount;
  lpCriticalSection->LockSemaphore = new std::recursive_mutex;
  return TRUE;
}

DWORD WINAPI SetCriticalSectionSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount) {
  DWORD previous = lpCriticalSection->SpinCount;
  // The value is only stored and reported back; entering a section here does not consult it.
  lpCriticalSection->SpinCount = dwSpinCount;
  return previous;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  hostLock(lpCriticalSection)->lock();
  entered(lpCriticalSection);
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  // The host lock is recursive, so this also succeeds when the calling thread already holds the
  // section.
  if (!hostLock(lpCriticalSection)->try_lock()) return FALSE;
  entered(lpCriticalSection);
  return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  // Leaving a section this thread does not hold is ignored: it would release another thread's lock.
  if (__atomic_load_n(&lpCriticalSection->OwningThread, __ATOMIC_RELAXED) != threadAsHandle(GetCurrentThreadId()))
    return;
  // The fields are updated before the unlock, since another thread may enter and write them
  // straight afterwards. The owner is cleared only at the outermost leave: a RecursionCount of 2
  // drops to 1 and the section stays owned.
  --lpCriticalSection->LockCount;
  if (--lpCriticalSection->RecursionCount == 0)
    __atomic_store_n(&lpCriticalSection->OwningThread, HANDLE(nullptr), __ATOMIC_RELAXED);
  static_cast<std::recursive_mutex*>(lpCriticalSection->LockSemaphore)->unlock();
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  auto* lock = static_cast<std::recursive_mutex*>(lpCriticalSection->LockSemaphore);
  if (!lock) return;
  // Undoes every level the caller still holds, because a mutex must not be destroyed while locked.
  while (lpCriticalSection->RecursionCount > 0 &&
         lpCriticalSection->OwningThread == threadAsHandle(GetCurrentThreadId()))
    LeaveCriticalSection(lpCriticalSection);
  lpCriticalSection->LockSemaphore = nullptr;
  // A lock another thread still holds is left alone rather than destroyed under it.
  if (lock->try_lock()) {
    // The successful try_lock shows that no other thread held the lock, but it also locked it, so
    // it is released before the delete.
    lock->unlock();
    delete lock;
  }
}

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  // The settings are applied only when the event is new. Creating one under an existing name
  // leaves that event's mode and state alone.
  return createNamed<EventObject>(lpName, [&] {
    auto event = std::make_shared<EventObject>();
    event->manualReset = bManualReset;
    event->state = bInitialState;
    return event;
  });
}

HANDLE WINAPI OpenEventW(DWORD, BOOL, LPCWSTR lpName) { return openNamed<EventObject>(lpName); }

BOOL WINAPI SetEvent(HANDLE hEvent) {
  auto event = qv::lookupHandleAs<EventObject>(hEvent);
  if (!event) return qv::fail(ERROR_INVALID_HANDLE);
  {
    std::lock_guard<std::mutex> guard(qv::waitLock());
    event->state = true;
  }
  // Wakes everyone, because one condition serves all objects and a single wake-up could go to a
  // thread waiting for something else. Who gets an auto-reset event is decided in satisfy.
  qv::waitCondition().notify_all();
  return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE hEvent) {
  auto event = qv::lookupHandleAs<EventObject>(hEvent);
  if (!event) return qv::fail(ERROR_INVALID_HANDLE);
  std::lock_guard<std::mutex> guard(qv::waitLock());
  // No wake-up is needed, since clearing an event cannot complete a wait.
  event->state = false;
  return TRUE;
}

// Releases the threads waiting now (one of them for an auto-reset event) and leaves the event reset.
BOOL WINAPI PulseEvent(HANDLE hEvent) {
  auto event = qv::lookupHandleAs<EventObject>(hEvent);
  if (!event) return qv::fail(ERROR_INVALID_HANDLE);
  {
    std::lock_guard<std::mutex> guard(qv::waitLock());
    for (ActiveWait* wait : activeWaits()) {
      // Passes over waits that are already completed but whose threads have not run yet, and waits
      // that do not involve this event.
      if (wait->done || std::find(wait->objects.begin(), wait->objects.end(), event) == wait->objects.end()) continue;
      event->state = true;
      // A mutex in the same wait must be tested and acquired in the waiter's name, not in that of
      // the thread calling PulseEvent.
      t_actingFor = wait->thread;
      // A wait-all whose other objects are not ready stays registered and takes nothing.
      wait->done = satisfy(wait->objects, wait->waitAll, wait->result);
      t_actingFor = 0;
      if (wait->done && !event->manualReset) break;
    }
    // Done even when nobody was waiting, so a pulse is not remembered for later waits.
    event->state = false;
  }
  qv::waitCondition().notify_all();
  return TRUE;
}

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  bool created = false;
  HANDLE handle = createNamed<MutexObject>(lpName, [&] {
    created = true;
    return std::make_shared<MutexObject>();
  });
  // created is true only if the lambda ran, so bInitialOwner has no effect on a mutex that already
  // existed.
  if (handle && created && bInitialOwner) {
    // Saved and restored because the calls in between may change the last error, which the caller
    // reads to learn whether the mutex is new.
    DWORD error = GetLastError();
    watchThreadExit();
    auto mutex = qv::lookupHandleAs<MutexObject>(handle);
    std::lock_guard<std::mutex> guard(qv::waitLock());
    mutex->acquire();
    SetLastError(error);
  }
  return handle;
}

HANDLE WINAPI OpenMutexW(DWORD, BOOL, LPCWSTR lpName) { return openNamed<MutexObject>(lpName); }

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
  auto mutex = qv::lookupHandleAs<MutexObject>(hMutex);
  if (!mutex) return qv::fail(ERROR_INVALID_HANDLE);
  DWORD thread = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> guard(qv::waitLock());
    if (mutex->owner != thread) return qv::fail(ERROR_NOT_OWNER);
    // Only the last of the nested releases frees the mutex, so the earlier ones wake nobody.
    if (--mutex->recursion > 0) return TRUE;
    mutex->owner = 0;
    auto& list = ownedMutexes()[thread];
    // Removes this mutex and, on the way, entries whose mutex no longer exists.
    std::erase_if(list, [&](const std::weak_ptr<MutexObject>& weak) {
      auto owned = weak.lock();
      return !owned || owned == mutex;
    });
    // Threads that own nothing get no entry, so the map does not grow with every thread that ever
    // used a mutex.
    if (list.empty()) ownedMutexes().erase(thread);
  }
  qv::waitCondition().notify_all();
  return TRUE;
}

HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCWSTR lpName) {
  // Checked before the name is looked up, so invalid counts fail even if the semaphore already
  // exists.
  if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount)
    return qv::fail(ERROR_INVALID_PARAMETER, HANDLE(nullptr));
  return createNamed<SemaphoreObject>(lpName, [&] {
    auto semaphore = std::make_shared<SemaphoreObject>();
    semaphore->count = lInitialCount;
    semaphore->maximum = lMaximumCount;
    return semaphore;
  });
}

HANDLE WINAPI OpenSemaphoreW(DWORD, BOOL, LPCWSTR lpName) { return openNamed<SemaphoreObject>(lpName); }

BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
  auto semaphore = qv::lookupHandleAs<SemaphoreObject>(hSemaphore);
  if (!semaphore) return qv::fail(ERROR_INVALID_HANDLE);
  if (lReleaseCount <= 0) return qv::fail(ERROR_INVALID_PARAMETER);
  {
    std::lock_guard<std::mutex> guard(qv::waitLock());
    // Compares with the room left, because adding first could overflow a LONG. With maximum 10 and
    // count 8, releasing 3 fails and changes nothing, not even *lpPreviousCount.
    if (lReleaseCount > semaphore->maximum - semaphore->count) return qv::fail(ERROR_TOO_MANY_POSTS);
    if (lpPreviousCount) *lpPreviousCount = semaphore->count;
    semaphore->count += lReleaseCount;
  }
  qv::waitCondition().notify_all();
  return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return waitFor(1, &hHandle, false, dwMilliseconds);
}

DWORD WINAPI WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds, BOOL) {
  // The alertable flag is ignored, so this acts exactly like WaitForSingleObject.
  return waitFor(1, &hHandle, false, dwMilliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  return waitFor(nCount, lpHandles, bWaitAll, dwMilliseconds);
}

DWORD WINAPI WaitForMultipleObjectsEx(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds,
                                      BOOL) {
  return waitFor(nCount, lpHandles, bWaitAll, dwMilliseconds);
}

void WINAPI Sleep(DWORD dwMilliseconds) { SleepEx(dwMilliseconds, FALSE); }

DWORD WINAPI SleepEx(DWORD dwMilliseconds, BOOL) {
  if (dwMilliseconds == 0) {
    sched_yield();
    return 0;
  }
  if (dwMilliseconds == INFINITE) {
    // INFINITE taken as a number of milliseconds would end after about 49.7 days, so the sleep is
    // repeated without end.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
  return 0;
}

BOOL WINAPI SwitchToThread(void) {
  sched_yield();
  // Reports success whether or not another thread actually ran.
  return TRUE;
}

}  // extern "C"
