// Engine services: semaphores, printer output, local time and code pages.
#include <windows.h>
#include <winddi.h>
#include <winspool.h>

#include "kernel/handles.h"

#include <atomic>
#include <mutex>
#include <new>
#include <thread>

namespace {

// An engine semaphore is a mutex the owning thread may enter again.
struct Semaphore {
  std::recursive_mutex mutex;
  // Counts nested acquires. It changes only while the mutex is held, but is atomic because the
  // release check and the held queries read it without locking.
  std::atomic<LONG> depth{0};
  std::atomic<std::thread::id> owner{};
};

// The handle is the object's address, so it must come from EngCreateSemaphore and not yet be
// deleted.
Semaphore* semaphoreOf(HSEMAPHORE hsem) { return reinterpret_cast<Semaphore*>(hsem); }

// Guards both the flag and the fields of the fixed time, so a reader never sees one without the
// other.
std::mutex& timeLock() {
  static std::mutex lock;
  return lock;
}

bool& fixedTimeSet() {
  static bool set = false;
  return set;
}

ENG_TIME_FIELDS& fixedTime() {
  static ENG_TIME_FIELDS time{};
  return time;
}

}  // namespace

extern "C" {

HSEMAPHORE APIENTRY EngCreateSemaphore(VOID) {
  Semaphore* semaphore = new (std::nothrow) Semaphore;
  if (!semaphore) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, HSEMAPHORE(nullptr));
  return reinterpret_cast<HSEMAPHORE>(semaphore);
}

VOID APIENTRY EngAcquireSemaphore(HSEMAPHORE hsem) {
  if (!hsem) return;
  Semaphore* semaphore = semaphoreOf(hsem);
  semaphore->mutex.lock();
  // Owner and depth are written only after the lock is obtained; before that they still describe
  // the previous holder.
  semaphore->owner = std::this_thread::get_id();
  ++semaphore->depth;
}

VOID APIENTRY EngReleaseSemaphore(HSEMAPHORE hsem) {
  if (!hsem) return;
  Semaphore* semaphore = semaphoreOf(hsem);
  // Only the holder may release; a stray release from another thread is ignored.
  if (semaphore->depth.load() == 0 || semaphore->owner.load() != std::this_thread::get_id()) return;
  // After two acquires the first release takes depth from 2 to 1 and keeps the owner. The last one
  // clears it before unlocking, since afterwards another thread may already have stored its own
  // id.
  if (--semaphore->depth == 0) semaphore->owner = std::thread::id();
  semaphore->mutex.unlock();
}

// Null is harmless, but no thread may hold or wait for the semaphore at this point.
VOID APIENTRY EngDeleteSemaphore(HSEMAPHORE hsem) { delete semaphoreOf(hsem); }

BOOL APIENTRY QvEngineSemaphoreHeld(HSEMAPHORE hsem) { return hsem && semaphoreOf(hsem)->depth.load() > 0; }

BOOL APIENTRY QvEngineSemaphoreHeldByThread(HSEMAPHORE hsem) {
  return hsem && semaphoreOf(hsem)->depth.load() > 0 && semaphoreOf(hsem)->owner.load() == std::this_thread::get_id();
}

BOOL APIENTRY EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  return WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}

VOID APIENTRY EngQueryLocalTime(PENG_TIME_FIELDS ptf) {
  if (!ptf) return;
  {
    std::lock_guard<std::mutex> guard(timeLock());
    if (fixedTimeSet()) {
      *ptf = fixedTime();
      // A fixed time does not advance: each query gets the same fields until QvEngineSetLocalTime
      // changes them.
      return;
    }
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  ptf->usYear = now.wYear;
  ptf->usMonth = now.wMonth;
  ptf->usDay = now.wDay;
  ptf->usHour = now.wHour;
  ptf->usMinute = now.wMinute;
  ptf->usSecond = now.wSecond;
  ptf->usMilliseconds = now.wMilliseconds;
  ptf->usWeekday = now.wDayOfWeek;
}

VOID APIENTRY QvEngineSetLocalTime(const ENG_TIME_FIELDS* ptf) {
  std::lock_guard<std::mutex> guard(timeLock());
  // Null returns queries to the system clock; the old fields stay stored but are not read while
  // the flag is false.
  fixedTimeSet() = ptf != nullptr;
  if (ptf) fixedTime() = *ptf;
}

VOID APIENTRY EngGetCurrentCodePage(PUSHORT OemCodePage, PUSHORT AnsiCodePage) {
  if (OemCodePage) *OemCodePage = static_cast<USHORT>(GetOEMCP());
  if (AnsiCodePage) *AnsiCodePage = static_cast<USHORT>(GetACP());
}

}  // extern "C"
