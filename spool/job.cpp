// The job record: made by StartDoc with a private heap for everything the job allocates, checked
// by every entry, and cleaned up by Close.
#include <windows.h>

#include "job.h"

// The job behind a handle; NULL with ERROR_INVALID_HANDLE for NULL or a block of another kind.
SplJob* SplCheckJob(HANDLE hJob) {
  SplJob* job = static_cast<SplJob*>(hJob);
  if (!job || job->signature != SPL_JOB_SIGNATURE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return job;
}

// A new job writing to hPrinter; NULL when the record or its heap cannot be had.
SplJob* SplCreateJob(HANDLE hPrinter, DWORD jobId) {
  SplJob* job = static_cast<SplJob*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(SplJob)));
  if (!job) return nullptr;
  job->heap = HeapCreate(0, SPL_JOB_HEAP_SIZE, 0);
  if (job->heap) job->extra = static_cast<SplJobExtra*>(HeapAlloc(job->heap, HEAP_ZERO_MEMORY, sizeof(SplJobExtra)));
  if (!job->extra) {
    DWORD error = GetLastError();
    if (job->heap) HeapDestroy(job->heap);
    GlobalFree(job);
    SetLastError(error ? error : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  job->signature = SPL_JOB_SIGNATURE;
  job->hOutput = hPrinter;
  job->jobId = jobId;
  job->flags = SPL_JOB_STARTED;
  job->status = TRUE;
  job->hCapture = INVALID_HANDLE_VALUE;
  job->extra->hPrinter = hPrinter;
  return job;
}

// Stored files are closed last first, then the capture; the heap goes with everything in it.
void SplJobCleanup(SplJob* job) {
  while (job->storedCount > 0) CloseHandle(job->stored[--job->storedCount]);
  if (job->hCapture != INVALID_HANDLE_VALUE) CloseHandle(job->hCapture);
  job->hCapture = INVALID_HANDLE_VALUE;
  job->capturing = FALSE;
  job->stored = nullptr;
  job->captureName = nullptr;
  job->extra = nullptr;
  HeapDestroy(job->heap);
  job->heap = nullptr;
}

// Job memory; a failed allocation fails the job (status 0), as a failed write does.
void* SplAlloc(SplJob* job, SIZE_T bytes) {
  void* p = HeapAlloc(job->heap, 0, bytes);
  if (!p) {
    job->status = FALSE;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return p;
}

void SplFree(SplJob* job, void* p) {
  if (p) HeapFree(job->heap, 0, p);
}

LPWSTR SplCopyName(SplJob* job, const BYTE* payload, DWORD bytes) {
  DWORD length = 0;
  DWORD limit = bytes / sizeof(WCHAR);
  // The payload need not be aligned: each character is copied bytewise.
  for (WCHAR c; length < limit; ++length) {
    CopyMemory(&c, payload + length * sizeof(WCHAR), sizeof(WCHAR));
    if (c == 0) break;
  }
  LPWSTR name = static_cast<LPWSTR>(SplAlloc(job, (length + 1) * sizeof(WCHAR)));
  if (!name) return nullptr;
  CopyMemory(name, payload, length * sizeof(WCHAR));
  name[length] = 0;
  return name;
}
