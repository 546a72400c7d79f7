// Threads over pthreads and thread-local storage slots. A thread handle is a waitable object that
// becomes signaled when the thread ends, after the mutexes it still owned were abandoned.
#include "kernel/sync.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <limits.h>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr SIZE_T kDefaultStack = 1024 * 1024;

struct ThreadObject : qv::KernelObject {
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  DWORD id = 0;
  DWORD exitCode = STILL_ACTIVE;
  DWORD suspendCount = 0;
  bool finished = false;
  bool waitable() const override { return true; }
  bool signaled() override { return finished; }
};

thread_local DWORD t_threadId = 0;
// A forked child's thread has a new id: forget the one cached from the parent.
const int kForgetIdInChild = pthread_atfork(nullptr, nullptr, [] { t_threadId = 0; });
thread_local ThreadObject* t_self = nullptr;  // set in threads made by CreateThread

// Records the end of a thread made by CreateThread, on return and on ExitThread alike.
struct ThreadEnd {
  ThreadObject& self;
  ~ThreadEnd() {
    qv::abandonOwnedMutexes(GetCurrentThreadId());
    {
      std::lock_guard<std::mutex> guard(qv::waitLock());
      self.finished = true;
    }
    qv::waitCondition().notify_all();
  }
};

void* threadMain(void* argument) {
  std::shared_ptr<ThreadObject> self(std::move(*static_cast<std::shared_ptr<ThreadObject>*>(argument)));
  delete static_cast<std::shared_ptr<ThreadObject>*>(argument);
  {
    std::unique_lock<std::mutex> lock(qv::waitLock());
    self->id = GetCurrentThreadId();
    qv::waitCondition().notify_all();
    qv::waitCondition().wait(lock, [&] { return self->suspendCount == 0; });
  }
  t_self = self.get();
  ThreadEnd end{*self};
  DWORD code = self->start(self->parameter);
  std::lock_guard<std::mutex> guard(qv::waitLock());
  self->exitCode = code;
  return nullptr;
}

// TLS slots: a slot is in use while its generation is odd; a thread's value counts only if it was
// stored under the slot's current generation, so a freed and reused slot reads NULL everywhere.
constexpr DWORD kTlsSlots = 1088;

struct TlsValue {
  LPVOID value = nullptr;
  DWORD generation = 0;
};

std::atomic<DWORD>* tlsGenerations() {
  static auto* generations = new std::atomic<DWORD>[kTlsSlots]();
  return generations;
}

std::mutex& tlsLock() {
  static auto* m = new std::mutex;
  return *m;
}

thread_local std::vector<TlsValue> t_tls;

}  // namespace

extern "C" {

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (!lpStartAddress) return qv::fail(ERROR_INVALID_PARAMETER, HANDLE(nullptr));
  auto self = std::make_shared<ThreadObject>();
  self->start = lpStartAddress;
  self->parameter = lpParameter;
  self->suspendCount = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;

  SIZE_T stack = dwStackSize > kDefaultStack ? dwStackSize : kDefaultStack;
  stack = (stack + 0xFFFF) & ~SIZE_T(0xFFFF);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, stack);
  auto* argument = new std::shared_ptr<ThreadObject>(self);
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, threadMain, argument);
  pthread_attr_destroy(&attributes);
  if (error) {
    delete argument;
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY, HANDLE(nullptr));
  }
  DWORD id;
  {
    std::unique_lock<std::mutex> lock(qv::waitLock());
    qv::waitCondition().wait(lock, [&] { return self->id != 0; });
    id = self->id;
  }
  if (lpThreadId) *lpThreadId = id;
  return qv::insertHandle(self);
}

void WINAPI ExitThread(DWORD dwExitCode) {
  if (t_self) {
    std::lock_guard<std::mutex> guard(qv::waitLock());
    t_self->exitCode = dwExitCode;
  }
  // Unwinds the thread's stack, so ThreadEnd and the thread's destructors still run.
  pthread_exit(nullptr);
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  if (!lpExitCode) return qv::fail(ERROR_INVALID_PARAMETER);
  if (hThread == GetCurrentThread()) {
    *lpExitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto thread = qv::lookupHandleAs<ThreadObject>(hThread);
  if (!thread) return qv::fail(ERROR_INVALID_HANDLE);
  std::lock_guard<std::mutex> guard(qv::waitLock());
  *lpExitCode = thread->finished ? thread->exitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD WINAPI ResumeThread(HANDLE hThread) {
  auto thread = qv::lookupHandleAs<ThreadObject>(hThread);
  if (!thread) return qv::fail(ERROR_INVALID_HANDLE, DWORD(-1));
  DWORD previous;
  {
    std::lock_guard<std::mutex> guard(qv::waitLock());
    previous = thread->suspendCount;
    if (previous) --thread->suspendCount;
  }
  qv::waitCondition().notify_all();
  return previous;
}

DWORD WINAPI GetCurrentThreadId(void) {
  if (!t_threadId) t_threadId = DWORD(gettid());
  return t_threadId;
}

HANDLE WINAPI GetCurrentThread(void) { return reinterpret_cast<HANDLE>(LONG_PTR(-2)); }

DWORD WINAPI GetThreadId(HANDLE Thread) {
  if (Thread == GetCurrentThread()) return GetCurrentThreadId();
  auto thread = qv::lookupHandleAs<ThreadObject>(Thread);
  if (!thread) return qv::fail(ERROR_INVALID_HANDLE, DWORD(0));
  return thread->id;
}

// Priorities are accepted and remembered nowhere: the host schedules all threads alike.
BOOL WINAPI SetThreadPriority(HANDLE hThread, int) {
  if (hThread != GetCurrentThread() && !qv::lookupHandleAs<ThreadObject>(hThread))
    return qv::fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

int WINAPI GetThreadPriority(HANDLE hThread) {
  if (hThread != GetCurrentThread() && !qv::lookupHandleAs<ThreadObject>(hThread))
    return qv::fail(ERROR_INVALID_HANDLE, int(THREAD_PRIORITY_ERROR_RETURN));
  return THREAD_PRIORITY_NORMAL;
}

DWORD WINAPI TlsAlloc(void) {
  std::lock_guard<std::mutex> guard(tlsLock());
  std::atomic<DWORD>* generations = tlsGenerations();
  for (DWORD i = 0; i < kTlsSlots; ++i) {
    if (generations[i].load() & 1) continue;
    generations[i].fetch_add(1);
    return i;
  }
  return qv::fail(ERROR_NO_MORE_ITEMS, TLS_OUT_OF_INDEXES);
}

LPVOID WINAPI TlsGetValue(DWORD dwTlsIndex) {
  if (dwTlsIndex >= kTlsSlots) return qv::fail(ERROR_INVALID_PARAMETER, LPVOID(nullptr));
  DWORD generation = tlsGenerations()[dwTlsIndex].load();
  if (!(generation & 1)) return qv::fail(ERROR_INVALID_PARAMETER, LPVOID(nullptr));
  SetLastError(NO_ERROR);  // lets the caller tell a stored NULL from a failure
  if (dwTlsIndex >= t_tls.size() || t_tls[dwTlsIndex].generation != generation) return nullptr;
  return t_tls[dwTlsIndex].value;
}

BOOL WINAPI TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue) {
  if (dwTlsIndex >= kTlsSlots) return qv::fail(ERROR_INVALID_PARAMETER);
  DWORD generation = tlsGenerations()[dwTlsIndex].load();
  if (!(generation & 1)) return qv::fail(ERROR_INVALID_PARAMETER);
  if (dwTlsIndex >= t_tls.size()) t_tls.resize(dwTlsIndex + 1);
  t_tls[dwTlsIndex] = {lpTlsValue, generation};
  return TRUE;
}

BOOL WINAPI TlsFree(DWORD dwTlsIndex) {
  if (dwTlsIndex >= kTlsSlots) return qv::fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(tlsLock());
  std::atomic<DWORD>& generation = tlsGenerations()[dwTlsIndex];
  if (!(generation.load() & 1)) return qv::fail(ERROR_INVALID_PARAMETER);
  generation.fetch_add(1);
  return TRUE;
}

}  // extern "C"
