// Writing to the job's two targets: the output (the output writer on the job's output handle) and
// the capture file. Each write sets the job status, which stops the command stream when it is 0.
#include <windows.h>

#include "job.h"

// Writes every byte to the output. A short write goes on with the rest; a writer that reports
// success without taking a byte is a failure, as the stream would otherwise lose the bytes.
BOOL SplWriteOutput(SplJob* job, const void* data, DWORD n) {
  const BYTE* p = static_cast<const BYTE*>(data);
  while (n > 0) {
    DWORD written = 0;
    job->status = g_splWriter(job->hOutput, const_cast<BYTE*>(p), n, &written);
    if (!job->status) break;
    if (written == 0 || written > n) {
      job->status = FALSE;
      SetLastError(ERROR_WRITE_FAULT);
      break;
    }
    p += written;
    n -= written;
  }
  return job->status;
}

// Writes every byte to the capture file; a failure (a short count included) fails the job and a
// named capture file is closed and deleted, so that no partial file is left behind.
BOOL SplWriteCapture(SplJob* job, const void* data, DWORD n) {
  DWORD written = 0;
  if (WriteFile(job->hCapture, data, n, &written, nullptr) && written == n) return job->status = TRUE;
  DWORD error = GetLastError();
  job->status = FALSE;
  SplAbandonCapture(job);
  SetLastError(error ? error : ERROR_DISK_FULL);
  return FALSE;
}

BOOL SplWriteTarget(SplJob* job, const void* data, DWORD n) {
  if (job->capturing && job->hCapture != INVALID_HANDLE_VALUE) return SplWriteCapture(job, data, n);
  return SplWriteOutput(job, data, n);
}
