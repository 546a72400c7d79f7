// Critical sections, events, mutexes, semaphores, waits, threads, TLS, interlocked operations and time.
#include <gtest/gtest.h>
#include <windows.h>

#include "kernel/handles.h"

#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The heap-allocated function handed over by startThread is owned here from the first line on, so
// it is deleted however the body ends. Its result becomes the thread's exit code, which several
// tests use to carry a wait result or a yes/no answer back.
DWORD WINAPI runFunction(LPVOID parameter) {
  std::unique_ptr<std::function<DWORD()>> f(static_cast<std::function<DWORD()>*>(parameter));
  return (*f)();  // ExitThread unwinds through here too
}

// Starts a thread with CreateThread running f; its handle is returned.
HANDLE startThread(std::function<DWORD()> f, DWORD flags = 0, DWORD* id = nullptr) {
  // The function moves to the heap because startThread can return before the new thread has begun
  // to run it. Whatever the function captures by reference must still outlive the thread, so
  // callers wait for the thread before their locals go.
  HANDLE h = CreateThread(nullptr, 0, runFunction, new std::function<DWORD()>(std::move(f)), flags, id);
  // EXPECT rather than ASSERT: gtest's fatal assertions need a function returning void.
  EXPECT_NE(h, nullptr);
  return h;
}

// Waits (boundedly) until a condition another thread makes true holds.
bool eventually(const std::function<bool()>& condition) {
  // At one millisecond or more per round this gives up after roughly twenty seconds at the
  // earliest. The condition runs in every round, so it may also do work, as the pulse test's does.
  for (int i = 0; i < 20000; ++i) {
    if (condition()) return true;
    Sleep(1);
  }
  // One last look, so that a change made during the final sleep still counts.
  return condition();
}

// The wait has no time limit: a thread that never ends hangs the test instead of failing it. The
// exit code is lost with the handle, so tests that need it wait and close by themselves.
void joinAndClose(HANDLE thread) {
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
}

// ---- Critical sections ----

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  // Two enters and the successful try make 3, and each of them needs its own leave.
  EXPECT_EQ(cs.RecursionCount, 3);
  // The field holds the owner's thread id widened to a handle, not a handle that could be waited
  // on or closed.
  EXPECT_EQ(cs.OwningThread, HANDLE(ULONG_PTR(GetCurrentThreadId())));

  // The probe needs a thread of its own, since the owner's try would simply succeed as one more
  // recursion. It leaves again if it got in, so the section is as it was afterwards.
  auto tryFromOtherThread = [&] {
    BOOL entered = FALSE;
    std::thread([&] {
      entered = TryEnterCriticalSection(&cs);
      if (entered) LeaveCriticalSection(&cs);
    }).join();
    return entered;
  };
  EXPECT_FALSE(tryFromOtherThread());
  // Two leaves take the count from 3 to 1, which must still keep other threads out.
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(tryFromOtherThread()) << "held until the last leave";
  LeaveCriticalSection(&cs);
  EXPECT_EQ(cs.RecursionCount, 0);
  EXPECT_TRUE(tryFromOtherThread());
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, GuardsACounterUnderContention) {
  CRITICAL_SECTION cs;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  long counter = 0;
  std::vector<HANDLE> threads;
  for (int t = 0; t < 6; ++t)
    threads.push_back(startThread([&]() -> DWORD {
      for (int i = 0; i < 20000; ++i) {
        EnterCriticalSection(&cs);
        // Entering twice checks recursion under contention as well: the first leave must not let
        // another thread in.
        EnterCriticalSection(&cs);
        // Reading and writing in separate steps makes a lost update likely if two threads are ever
        // inside together, and the final total of 120000 would then come out short.
        long seen = counter;
        counter = seen + 1;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
      return 0;
    }));
  for (HANDLE h : threads) joinAndClose(h);
  EXPECT_EQ(counter, 6 * 20000);
  DeleteCriticalSection(&cs);
}

// ---- Events ----

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  std::atomic<int> woke{0};
  std::vector<HANDLE> threads;
  for (int t = 0; t < 3; ++t)
    threads.push_back(startThread([&]() -> DWORD {
      DWORD r = WaitForSingleObject(event, INFINITE);
      ++woke;
      return r;
    }));
  for (int released = 1; released <= 3; ++released) {
    ASSERT_TRUE(SetEvent(event));
    // The next set has to wait until this one has released its thread. Setting an auto-reset event
    // that is still set has no further effect, so two quick sets could release one thread and
    // leave another waiting for good.
    ASSERT_TRUE(eventually([&] { return woke == released; }));
    EXPECT_EQ(woke, released) << "one set releases one waiter";
  }
  for (HANDLE h : threads) {
    DWORD code = 0;
    // The wait comes first because the exit code is the wait result only once the thread has
    // ended, and it must be read before the handle is closed.
    WaitForSingleObject(h, INFINITE);
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, WAIT_OBJECT_0);
    CloseHandle(h);
  }
  EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT)) << "the event reset itself";
  // With no thread waiting the set is kept, and it then satisfies exactly one wait.
  SetEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));
  CloseHandle(event);
}

TEST(Event, ManualResetReleasesEveryWaiterAndStaysSet) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<HANDLE> threads;
  // It does not matter whether these threads are already waiting when the event is set: a
  // manual-reset event stays set, so late arrivals pass too.
  for (int t = 0; t < 4; ++t) threads.push_back(startThread([&] { return WaitForSingleObject(event, INFINITE); }));
  ASSERT_TRUE(SetEvent(event));
  for (HANDLE h : threads) joinAndClose(h);
  // Two waits in a row succeed because a wait does not consume a manual-reset event; it takes
  // ResetEvent to clear it.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 10), DWORD(WAIT_TIMEOUT));
  CloseHandle(event);

  HANDLE initiallySet = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(initiallySet, 0), WAIT_OBJECT_0);
  CloseHandle(initiallySet);
}

TEST(Event, PulseReleasesWaitersAndLeavesTheEventReset) {
  for (BOOL manual : {TRUE, FALSE}) {
    SCOPED_TRACE(manual ? "manual reset" : "auto reset");
    HANDLE event = CreateEventW(nullptr, manual, FALSE, nullptr);
    // A pulse leaves nothing behind when nobody waits, for either kind of event.
    ASSERT_TRUE(PulseEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT)) << "no waiter: nothing happens";
    std::atomic<bool> woke{false};
    HANDLE waiter = startThread([&] {
      DWORD r = WaitForSingleObject(event, INFINITE);
      woke = true;
      return r;
    });
    // The waiter may not be waiting yet: pulse until it is released.
    EXPECT_TRUE(eventually([&] {
      // A pulse that comes before the wait is lost, so it is repeated in every round until the
      // waiter reports back. A single pulse here could leave the thread waiting forever.
      PulseEvent(event);
      return woke.load();
    }));
    joinAndClose(waiter);
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));
    CloseHandle(event);
  }
}

TEST(Event, NamedEventsAreSharedInTheProcess) {
  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"QvTestEvent");
  ASSERT_NE(a, nullptr);
  // A successful creation also sets the last error. That is how a caller tells a new object from
  // an existing one, since both return a valid handle.
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
  // This asks for an auto-reset event that starts set, but the name exists already, so both
  // arguments are ignored and the handle refers to the first event.
  HANDLE b = CreateEventW(nullptr, FALSE, TRUE, u"QvTestEvent");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_NE(a, b);
  EXPECT_EQ(WaitForSingleObject(b, 0), DWORD(WAIT_TIMEOUT)) << "the existing event's state is kept";
  SetEvent(a);
  // Setting through one handle shows through the other: the handles differ, the object is the
  // same.
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"QvTestEvent");
  EXPECT_NE(opened, nullptr);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"QvTestEvent"), nullptr) << "a name names one kind of object";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  CloseHandle(a);
  CloseHandle(b);
  CloseHandle(opened);
  // The name lasts as long as any handle to the object is open, so all three had to be closed
  // before this open can fail.
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"QvTestEvent"), nullptr) << "gone with its last handle";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// ---- Waits on several objects ----

TEST(Wait, MultipleObjectsAnyAndAll) {
  // Each row gives the initial state of three events, the kind of wait and its result. The rows
  // with an INFINITE timeout are satisfied from the start, so they return at once.
  struct Case {
    const char* what;
    bool set[3];
    BOOL waitAll;
    DWORD timeout;
    DWORD expected;
  } cases[] = {
      {"none set, any", {false, false, false}, FALSE, 0, WAIT_TIMEOUT},
      {"none set, any, timed", {false, false, false}, FALSE, 20, WAIT_TIMEOUT},
      {"second set, any", {false, true, false}, FALSE, 0, WAIT_OBJECT_0 + 1},
      {"lowest index wins", {false, true, true}, FALSE, INFINITE, WAIT_OBJECT_0 + 1},
      {"two of three, all", {true, false, true}, TRUE, 0, WAIT_TIMEOUT},
      {"two of three, all, timed", {true, true, false}, TRUE, 20, WAIT_TIMEOUT},
      {"all set, all", {true, true, true}, TRUE, INFINITE, WAIT_OBJECT_0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE events[3];
    // Auto-reset events are used because a satisfied wait clears them, which lets the loop below
    // see which ones were taken.
    for (int i = 0; i < 3; ++i) events[i] = CreateEventW(nullptr, FALSE, c.set[i], nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, events, c.waitAll, c.timeout), c.expected);
    // Only the object that satisfied the wait is taken; a wait for all that timed out takes none.
    for (int i = 0; i < 3; ++i) {
      // For "lowest index wins" the result is WAIT_OBJECT_0 + 1, so only event 1 was taken and
      // event 2 must still be set. For "all set, all" the result is WAIT_OBJECT_0 with waitAll, so
      // all three were taken.
      bool taken = c.expected == WAIT_OBJECT_0 + DWORD(i) || (c.waitAll && c.expected == WAIT_OBJECT_0);
      bool stillSet = c.set[i] && !taken;
      EXPECT_EQ(WaitForSingleObject(events[i], 0), stillSet ? WAIT_OBJECT_0 : DWORD(WAIT_TIMEOUT)) << "event " << i;
      CloseHandle(events[i]);
    }
  }
}

TEST(Wait, AllIsSatisfiedByAnotherThread) {
  // One auto-reset and one manual-reset event, so the wait for all has to cope with a mix of
  // kinds.
  HANDLE events[2] = {CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  HANDLE waiter = startThread([&] { return WaitForMultipleObjects(2, events, TRUE, INFINITE); });
  // One event alone must not complete the wait. The test holds however late the waiter starts,
  // because nothing else consumes either event.
  SetEvent(events[1]);
  SetEvent(events[0]);
  WaitForSingleObject(waiter, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(waiter, &code);
  EXPECT_EQ(code, WAIT_OBJECT_0);
  CloseHandle(waiter);
  for (HANDLE e : events) CloseHandle(e);
}

// An object whose state changes without a notification, as a child process ending does.
struct PolledFlag : qv::KernelObject {
  // Atomic, because the setter thread writes it while the waiting thread reads it through
  // signaled().
  std::atomic<bool> flag{false};
  bool waitable() const override { return true; }
  bool polled() const override { return true; }
  bool signaled() override { return flag; }
};

TEST(Wait, PolledObjectsAreCheckedAgainWhileWaiting) {
  // The test keeps its own reference beside the handle, so the setter can reach the flag directly
  // and no kernel call announces the change.
  auto object = std::make_shared<PolledFlag>();
  HANDLE polled = qv::insertHandle(object);
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread setter([&] {
    // The delay gives the main thread time to enter its wait, so that the flag normally changes
    // while the wait is in progress.
    Sleep(20);
    object->flag = true;  // no notification
  });
  HANDLE handles[2] = {never, polled};
  // The polled object stands second, behind an event that is never set, so the result also proves
  // the index. The limit of 60000 ms turns a missing recheck into a failure instead of a hang.
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 60000), WAIT_OBJECT_0 + 1);
  setter.join();
  CloseHandle(polled);
  CloseHandle(never);
}

TEST(Wait, BadArgumentsFail) {
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  // No handle is created after this close, so the value cannot be reused by a new object before
  // the cases below try it.
  CloseHandle(closed);
  // One entry more than a wait accepts. All entries are the same event, which is set, so the
  // number of handles is the only thing wrong with them.
  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, event);
  HANDLE withBad[2] = {event, HANDLE(0x7654)};
  HANDLE twice[2] = {event, event};
  struct Case {
    const char* what;
    DWORD count;
    const HANDLE* handles;
    BOOL waitAll;
    DWORD error;
  } cases[] = {
      {"closed handle", 1, &closed, FALSE, ERROR_INVALID_HANDLE},
      {"made-up handle among good ones", 2, withBad, FALSE, ERROR_INVALID_HANDLE},
      {"no handles", 0, many.data(), FALSE, ERROR_INVALID_PARAMETER},
      {"too many handles", MAXIMUM_WAIT_OBJECTS + 1, many.data(), FALSE, ERROR_INVALID_PARAMETER},
      {"one object twice in a wait for all", 2, twice, TRUE, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The zero timeout makes a case that is wrongly accepted return at once instead of blocking.
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.waitAll, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The largest permitted count works even though one event fills the whole array: repeated
  // objects are refused only in a wait for all.
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many.data(), FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(HANDLE(0x7654)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  CloseHandle(event);
}

// ---- Semaphores and mutexes ----

TEST(Semaphore, CountsAndLimits) {
  HANDLE s = CreateSemaphoreW(nullptr, 2, 3, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), DWORD(WAIT_TIMEOUT));
  LONG previous = -1;
  // Adding 4 would pass the maximum of 3, so the whole release is refused. The next release
  // reports a previous count of 0, which shows that nothing was added.
  EXPECT_FALSE(ReleaseSemaphore(s, 4, &previous));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_POSTS));
  EXPECT_TRUE(ReleaseSemaphore(s, 3, &previous));
  EXPECT_EQ(previous, 0);
  // The count went from 0 to its maximum of 3, so there is no room even for one more.
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
  CloseHandle(s);
  // An initial count above the maximum is refused at creation.
  EXPECT_EQ(CreateSemaphoreW(nullptr, 4, 3, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(Mutex, IsRecursiveAndOwnedByOneThread) {
  // The creating thread owns the mutex from the start. Together with the wait below that makes two
  // levels, hence the two successful releases further down.
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "the owner enters again";
  HANDLE other = startThread([&]() -> DWORD {
    DWORD wait = WaitForSingleObject(m, 0);
    BOOL released = ReleaseMutex(m);
    // The checks are folded into an exit code of 1. The last error is read inside this thread,
    // because each thread has its own, and right after the failed release that set it.
    return wait == WAIT_TIMEOUT && !released && GetLastError() == ERROR_NOT_OWNER;
  });
  WaitForSingleObject(other, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(other, &code);
  EXPECT_EQ(code, 1u) << "another thread neither gets nor releases it";
  CloseHandle(other);

  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
  // This wait can only end if the two releases really freed the mutex. The thread releases it
  // before ending, so it is not left abandoned.
  HANDLE taker = startThread([&] {
    DWORD r = WaitForSingleObject(m, INFINITE);
    ReleaseMutex(m);
    return r;
  });
  joinAndClose(taker);
  CloseHandle(m);
}

TEST(Mutex, AbandonedWhenItsOwnerEnds) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  // Three ways for an owner to end. The last uses a std::thread, so abandonment must also be
  // noticed for threads that CreateThread did not start.
  struct Ending {
    const char* what;
    std::function<void()> run;  // takes the mutex and ends without releasing it
  } endings[] = {
      {"thread returns", [&] { joinAndClose(startThread([&] { return WaitForSingleObject(m, INFINITE); })); }},
      {"thread calls ExitThread", [&] {
         joinAndClose(startThread([&]() -> DWORD {
           WaitForSingleObject(m, INFINITE);
           // ExitThread does not return, so the lambda needs no return statement despite its DWORD
           // result.
           ExitThread(5);
         }));
       }},
      {"host thread ends", [&] { std::thread([&] { WaitForSingleObject(m, INFINITE); }).join(); }},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.what);
    e.run();
    // The unset event takes index 0, so the abandoned mutex must be reported with its own index
    // added to WAIT_ABANDONED_0.
    HANDLE handles[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), m};
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_ABANDONED_0 + 1);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "reported once; now owned by this thread";
    // The abandoned wait granted ownership too, so there are two levels to release. Both must go,
    // or the next ending's thread would wait forever for the mutex.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(handles[0]);
  }
  CloseHandle(m);
}

// ---- Threads and TLS ----

// Sets a flag when destroyed, to show that ExitThread unwinds the frames it leaves.
struct SetOnUnwind {
  std::atomic<bool>& flag;
  ~SetOnUnwind() { flag = true; }
};

void exitFromInside(std::atomic<bool>& unwound) {
  // The guard is a local in a frame below the thread's function, so its flag is set only if
  // ExitThread really unwinds the stack.
  SetOnUnwind guard{unwound};
  ExitThread(42);
}

TEST(Thread, ExitCodesAndIds) {
  // The gate holds the first thread inside its function, so that the checks for a running thread
  // cannot come too late.
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> idInside{0};
  DWORD id = 0;
  HANDLE returns = startThread(
      [&]() -> DWORD {
        idInside = GetCurrentThreadId();
        WaitForSingleObject(gate, INFINITE);
        return 7;
      },
      0, &id);
  std::atomic<bool> unwound{false};
  HANDLE exits = startThread([&]() -> DWORD {
    exitFromInside(unwound);
    // Reached only if ExitThread came back; the exit code would then be 1 instead of 42.
    return 1;
  });

  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(returns, &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(returns, 0), DWORD(WAIT_TIMEOUT));
  SetEvent(gate);
  ASSERT_EQ(WaitForSingleObject(returns, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(returns, &code));
  EXPECT_EQ(code, 7u);
  // The id is compared after the thread has ended, when idInside is sure to have been written.
  EXPECT_EQ(idInside.load(), id);
  // The id can still be read from the handle of a thread that has ended, as long as the handle is
  // open.
  EXPECT_EQ(GetThreadId(returns), id);
  EXPECT_NE(id, GetCurrentThreadId());
  ASSERT_EQ(WaitForSingleObject(exits, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(exits, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(unwound);
  CloseHandle(returns);
  CloseHandle(exits);
  CloseHandle(gate);

  // A fixed pseudo-handle that means the calling thread wherever it is used, which is why nothing
  // closes it.
  EXPECT_EQ(GetCurrentThread(), HANDLE(LONG_PTR(-2)));
  EXPECT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), DWORD(WAIT_TIMEOUT));
  EXPECT_FALSE(GetExitCodeThread(HANDLE(0x7654), &code));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(Thread, CreateSuspendedRunsAfterResume) {
  std::atomic<bool> ran{false};
  HANDLE h = startThread(
      [&]() -> DWORD {
        ran = true;
        return 0;
      },
      CREATE_SUSPENDED);
  EXPECT_EQ(WaitForSingleObject(h, 20), DWORD(WAIT_TIMEOUT));
  EXPECT_FALSE(ran);
  // ResumeThread returns the suspend count from before the call: 1 means it was suspended once and
  // now runs.
  EXPECT_EQ(ResumeThread(h), 1u);
  joinAndClose(h);
  EXPECT_TRUE(ran);
}

TEST(Thread, TlsSlotsArePerThread) {
  DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int mine = 0, theirs = 0;
  ASSERT_TRUE(TlsSetValue(slot, &mine));
  HANDLE other = startThread([&]() -> DWORD {
    // Null is also what an invalid slot gives, so only the last error tells an empty slot from a
    // failure. The value has to be read first, because that call sets the error.
    bool startsEmpty = TlsGetValue(slot) == nullptr && GetLastError() == NO_ERROR;
    TlsSetValue(slot, &theirs);
    return startsEmpty && TlsGetValue(slot) == &theirs;
  });
  WaitForSingleObject(other, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(other, &code);
  EXPECT_EQ(code, 1u);
  CloseHandle(other);
  // A leftover error shows that a successful TlsGetValue clears it, which callers rely on to tell
  // a stored null from a failure.
  SetLastError(99);
  EXPECT_EQ(TlsGetValue(slot), &mine);
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));

  ASSERT_TRUE(TlsFree(slot));
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(TlsFree(slot));
  DWORD again = TlsAlloc();
  ASSERT_EQ(again, slot) << "the lowest free slot is reused";
  // This thread had stored a pointer in the slot before freeing it, so a value that survived the
  // free would show up here.
  EXPECT_EQ(TlsGetValue(again), nullptr) << "a reused slot starts empty";
  TlsFree(again);
}

// ---- Interlocked ----

TEST(Interlocked, ResultsAsOnWindows) {
  // Increment and decrement return the new value, while the exchange operations return the old
  // one. Mixing up the two conventions would break callers that test the result.
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 5);
  EXPECT_EQ(v, 15);
  EXPECT_EQ(InterlockedExchange(&v, -1), 15);
  EXPECT_EQ(InterlockedCompareExchange(&v, 3, 0), -1) << "no match: unchanged";
  EXPECT_EQ(v, -1);
  EXPECT_EQ(InterlockedCompareExchange(&v, 3, -1), -1);
  EXPECT_EQ(v, 3);
  int a = 0, b = 0;
  PVOID p = &a;
  EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &a), &b);
  EXPECT_EQ(p, &b);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &b), &b);
  EXPECT_EQ(p, &a);
  // The value has no bits in its lower half, so a result cut to 32 bits would come back as 0.
  LONGLONG wide = 1LL << 40;
  EXPECT_EQ(InterlockedCompareExchange64(&wide, 7, 1LL << 40), 1LL << 40);
  EXPECT_EQ(wide, 7);
}

TEST(Interlocked, NothingIsLostUnderContention) {
  constexpr int kThreads = 8, kRounds = 50000;
  // The decrement counter starts at 8 * 50000 = 400000, so it must end at exactly 0.
  LONG increments = 0, added = 0, casCounter = 0, decrements = kThreads * kRounds;
  std::vector<HANDLE> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.push_back(startThread([&]() -> DWORD {
      for (int i = 0; i < kRounds; ++i) {
        InterlockedIncrement(&increments);
        InterlockedDecrement(&decrements);
        InterlockedExchangeAdd(&added, 3);
        LONG seen;
        // If another thread changed the counter after this read, the exchange finds a different
        // value, changes nothing, and the loop reads again. Only a successful exchange counts as
        // this round's increment.
        do seen = casCounter;
        while (InterlockedCompareExchange(&casCounter, seen + 1, seen) != seen);
      }
      return 0;
    }));
  for (HANDLE h : threads) joinAndClose(h);
  EXPECT_EQ(increments, kThreads * kRounds);
  EXPECT_EQ(decrements, 0);
  EXPECT_EQ(added, 3 * kThreads * kRounds);
  EXPECT_EQ(casCounter, kThreads * kRounds);
}

// ---- Time ----

ULONGLONG ticksOf(const FILETIME& ft) { return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }
// The inverse of ticksOf: the cast keeps the low 32 bits and the shift supplies the high ones, so
// 0x100000000 becomes low 0, high 1.
FILETIME fileTime(ULONGLONG ticks) { return {DWORD(ticks), DWORD(ticks >> 32)}; }

TEST(Time, FileTimeAndSystemTimeConvertBothWays) {
  // Ticks are 100 ns units since 1601, 10000 to a millisecond. In the row for 29 February 2000 the
  // added 36610000 ms are 36610 seconds, which is 10:10:10. The last row is rounded down to a
  // whole millisecond, the finest step a SYSTEMTIME can hold.
  struct Case {
    ULONGLONG ticks;
    SYSTEMTIME st;  // year, month, day of week, day, hour, minute, second, ms
  } cases[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
      {116444736000000000ULL, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {125911584000000000ULL, {2000, 1, 6, 1, 0, 0, 0, 0}},
      {125962560000000000ULL + 36610000ULL * 10000, {2000, 2, 2, 29, 10, 10, 10, 0}},
      {133485408001230000ULL, {2024, 1, 1, 1, 0, 0, 0, 123}},
      {0x7FFFFFFFFFFFFFFFULL - 0x7FFFFFFFFFFFFFFFULL % 10000, {30828, 9, 4, 14, 2, 48, 5, 477}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.st.wYear) + "-" + std::to_string(c.st.wMonth) + "-" + std::to_string(c.st.wDay));
    FILETIME ft = fileTime(c.ticks);
    SYSTEMTIME st = {};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    // A byte comparison works because SYSTEMTIME is eight 16-bit fields without padding; it covers
    // the day of the week too.
    EXPECT_EQ(std::memcmp(&st, &c.st, sizeof st), 0)
        << st.wYear << "-" << st.wMonth << "-" << st.wDay << " dow " << st.wDayOfWeek << " " << st.wHour << ":"
        << st.wMinute << ":" << st.wSecond << "." << st.wMilliseconds;
    // The way back accepts years only up to 30827, so the last row is checked in one direction.
    if (c.st.wYear <= 30827) {
      FILETIME back = {};
      ASSERT_TRUE(SystemTimeToFileTime(&c.st, &back));
      EXPECT_EQ(ticksOf(back), c.ticks);
    }
  }
  // The first value with the top bit set, which is already out of range.
  FILETIME tooLarge = fileTime(0x8000000000000000ULL);
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &st));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(Time, InvalidSystemTimesAreRefused) {
  // Each row breaks one rule and is otherwise valid: 29 February in a year that is not a leap
  // year, for instance, or hour 24. The day of the week is left at 0 because this conversion
  // ignores it.
  SYSTEMTIME invalid[] = {
      {1600, 12, 0, 31, 0, 0, 0, 0}, {2001, 2, 0, 29, 0, 0, 0, 0}, {2000, 13, 0, 1, 0, 0, 0, 0},
      {2000, 0, 0, 1, 0, 0, 0, 0},   {2000, 4, 0, 31, 0, 0, 0, 0}, {2000, 1, 0, 1, 24, 0, 0, 0},
      {2000, 1, 0, 1, 0, 60, 0, 0},  {2000, 1, 0, 1, 0, 0, 60, 0}, {2000, 1, 0, 1, 0, 0, 0, 1000},
  };
  for (const SYSTEMTIME& st : invalid) {
    FILETIME ft = {};
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
}

TEST(Time, ClocksAndComparison) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // Ten million ticks make a second, and 11644473600 seconds lie between 1601 and 1970. That is
  // the 1970 row of the conversion table divided by ten million.
  LONGLONG unixSeconds = LONGLONG(ticksOf(now) / 10000000) - 11644473600LL;
  EXPECT_LE(std::llabs(unixSeconds - LONGLONG(time(nullptr))), 5) << "FILETIME counts from 1601";
  SYSTEMTIME st;
  GetSystemTime(&st);
  EXPECT_GE(st.wYear, 2024);

  DWORD t1 = GetTickCount();
  DWORD t2 = GetTickCount();
  // The unsigned difference stays right when the counter wraps: from 0xFFFFFFFF to 1 it is 2. A
  // step backwards would give a huge value instead.
  EXPECT_LT(DWORD(t2 - t1), 0x80000000u) << "ticks never go back";
  LARGE_INTEGER frequency, c1, c2;
  EXPECT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_GT(frequency.QuadPart, 0);
  EXPECT_TRUE(QueryPerformanceCounter(&c1));
  EXPECT_TRUE(QueryPerformanceCounter(&c2));
  EXPECT_GE(c2.QuadPart, c1.QuadPart);

  // The low half of b is 0, less than a's 100, so the order comes out right only if the high
  // halves are compared first.
  FILETIME a = fileTime(100), b = fileTime(0x100000000ULL), c = fileTime(100);
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&a, &c), 0);
}

// Runs the body with TZ set to a zone, restoring the previous one afterwards.
void withZone(const char* zone, const std::function<void()>& body) {
  const char* previous = getenv("TZ");
  // The text is copied because the pointer from getenv may no longer be valid once setenv has
  // changed the variable. Afterwards the pointer serves only to tell an unset variable from an
  // empty one.
  std::string saved = previous ? previous : "";
  setenv("TZ", zone, 1);
  // A failed ASSERT in the body leaves only the lambda, so the zone is still restored below.
  body();
  if (previous)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(Time, LocalTimeFollowsTheZone) {
  withZone("UTC0", [] {
    TIME_ZONE_INFORMATION tz;
    EXPECT_EQ(GetTimeZoneInformation(&tz), DWORD(TIME_ZONE_ID_UNKNOWN));
    EXPECT_EQ(tz.Bias, 0);
    FILETIME utc = fileTime(133485408000000000ULL), local;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(ticksOf(local), ticksOf(utc));
  });
  // Standard time is five hours behind UTC. Daylight time runs from the second Sunday in March to
  // the first Sunday in November, changing at 02:00 by default.
  withZone("EST5EDT,M3.2.0,M11.1.0", [] {
    TIME_ZONE_INFORMATION tz;
    DWORD id = GetTimeZoneInformation(&tz);
    // Which of the two applies depends on the day the test runs.
    ASSERT_TRUE(id == TIME_ZONE_ID_STANDARD || id == TIME_ZONE_ID_DAYLIGHT);
    // The bias is UTC minus local time in minutes, so five hours behind gives +300; the daylight
    // bias of -60 brings it to 240 in summer.
    EXPECT_EQ(tz.Bias, 300);
    EXPECT_EQ(tz.DaylightBias, -60);
    EXPECT_EQ(tz.DaylightDate.wMonth, 3);
    // In these rule dates the day field counts the occurrence of the weekday within the month, not
    // the day of the month.
    EXPECT_EQ(tz.DaylightDate.wDay, 2) << "the second Sunday";
    EXPECT_EQ(tz.DaylightDate.wDayOfWeek, 0);
    EXPECT_EQ(tz.DaylightDate.wHour, 2);
    EXPECT_EQ(tz.StandardDate.wMonth, 11);
    EXPECT_EQ(tz.StandardDate.wDay, 1);
    EXPECT_EQ(tz.StandardDate.wHour, 2);

    // Conversions use the bias in force now, as on Windows.
    LONGLONG bias = tz.Bias + (id == TIME_ZONE_ID_DAYLIGHT ? tz.DaylightBias : tz.StandardBias);
    FILETIME utc = fileTime(133485408000000000ULL), local, back;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    // Minutes become ticks: a bias of 300 is 300 * 60 * 10000000 = 180000000000.
    EXPECT_EQ(LONGLONG(ticksOf(utc) - ticksOf(local)), bias * 60 * 10000000);
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(ticksOf(back), ticksOf(utc));

    SYSTEMTIME systemTime, localTime;
    GetSystemTime(&systemTime);
    GetLocalTime(&localTime);
    int minutesApart = (systemTime.wHour * 60 + systemTime.wMinute) - (localTime.wHour * 60 + localTime.wMinute);
    // Brings the difference back into one day when the two dates differ. At 02:00 UTC and 21:00
    // local time it is 120 - 1260 = -1140, and adding 1440 gives 300.
    minutesApart = (minutesApart + 24 * 60) % (24 * 60);
    // The two clocks are read one after the other, so a minute may pass in between.
    EXPECT_NEAR(minutesApart, bias, 1);
  });
}

}  // namespace
