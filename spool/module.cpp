// The spooler output module's exports: the job entry points the PCL XL core calls, ModuleInfo and
// the module entry.
#include <windows.h>

#include <spool/module.h>

#include "job.h"

// A job starts in DrvSplStartDoc, which binds the extension and makes the record that the other
// DrvSpl entries take as their handle and check with SplCheckJob before use. Page and document
// calls pass hOutput to the extension's matching entry, or simply succeed when it has none.
// Written bytes go raw to g_splWriter or through SplWriteCommands, as the job's first buffer
// decides. Ending or aborting only flags the job and tells the extension; DrvSplClose alone frees
// the record, so it must come last.
HINSTANCE g_splModule = nullptr;

namespace {

const char* const kModuleInfo[] = {
    "Module: User Mode Printer Driver",
    "Version: VQX5100 PCL XL DDK: ER 3.7.0.222  User Mode Render DLL: ER 3.0.0.3 Time Stamp: 17:11:54 Jan 18 2005",
    nullptr,
};

}  // namespace

extern "C" {

BOOL WINAPI SplDllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {
  if (fdwReason == DLL_PROCESS_ATTACH) {
    g_splModule = hinstDLL;
    DisableThreadLibraryCalls(hinstDLL);
    SplExtensionAttach();
  } else if (fdwReason == DLL_PROCESS_DETACH) {
    // At process detach a non-null lpvReserved means the process is ending, and null means
    // FreeLibrary dropped the last reference.
    SplExtensionDetach(lpvReserved != nullptr);
  }
  return TRUE;
}

__declspec(dllexport) const char* const* WINAPI ModuleInfo(void) { return kModuleInfo; }

__declspec(dllexport) HANDLE WINAPI DrvSplStartDoc(HANDLE hPrinter, DWORD JobId) {
  SplBindExtension();
  SplJob* job = SplCreateJob(hPrinter, JobId);
  if (!job) return nullptr;
  if (g_splExtension.pStartDoc) {
    // The table lives in this stack frame, so the extension must copy what it wants to use after
    // SPLStartDoc returns.
    SplPrinterApiTable api;
    SplFillPrinterApiTable(&api);
    // From here on hOutput is the extension's handle; the printer's own stays in extra->hPrinter,
    // which printer data commands still need.
    job->hOutput = g_splExtension.pStartDoc(hPrinter, JobId, &api);
  }
  return job;
}

__declspec(dllexport) BOOL WINAPI DrvSplWritePrinter(HANDLE hJob, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  SplJob* job = SplCheckJob(hJob);
  if (!job) return FALSE;
  if (!pcWritten || (!pBuf && cbBuf != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const BYTE* data = static_cast<const BYTE*>(pBuf);
  // Decided once for the whole job: a first buffer shorter than a header, such as 8 bytes against
  // 12, leaves magic at 0 and selects pass-through, even if later buffers hold valid records.
  if (!job->firstBufferSeen) {
    job->firstBufferSeen = TRUE;
    const SplCommandHeader* header = reinterpret_cast<const SplCommandHeader*>(data);
    DWORD magic = 0;
    if (cbBuf >= sizeof(SplCommandHeader)) CopyMemory(&magic, &header->magic, sizeof(magic));
    job->passThrough = magic != SPL_STREAM_MAGIC;
  }
  if (job->passThrough) {
    *pcWritten = 0;
    job->status = g_splWriter(job->hOutput, pBuf, cbBuf, pcWritten);
    return job->status;
  }
  return SplWriteCommands(job, data, cbBuf, pcWritten);
}

__declspec(dllexport) BOOL WINAPI DrvSplStartPage(HANDLE hJob) {
  SplJob* job = SplCheckJob(hJob);
  if (!job) return FALSE;
  return g_splExtension.pStartPage ? g_splExtension.pStartPage(job->hOutput) : TRUE;
}

__declspec(dllexport) BOOL WINAPI DrvSplEndPage(HANDLE hJob) {
  SplJob* job = SplCheckJob(hJob);
  if (!job) return FALSE;
  return g_splExtension.pEndPage ? g_splExtension.pEndPage(job->hOutput) : TRUE;
}

__declspec(dllexport) BOOL WINAPI DrvSplEndDoc(HANDLE hJob) {
  SplJob* job = SplCheckJob(hJob);
  if (!job) return FALSE;
  job->flags |= SPL_JOB_ENDED;
  return g_splExtension.pEndDoc ? g_splExtension.pEndDoc(job->hOutput) : TRUE;
}

__declspec(dllexport) BOOL WINAPI DrvSplAbort(HANDLE hJob) {
  SplJob* job = SplCheckJob(hJob);
  if (!job) return FALSE;
  job->flags |= SPL_JOB_ABORTED;
  return g_splExtension.pAbortDoc ? g_splExtension.pAbortDoc(job->hOutput) : TRUE;
}

__declspec(dllexport) void WINAPI DrvSplClose(HANDLE hJob) {
  // SplCheckJob sets ERROR_INVALID_HANDLE on a refused handle; restoring the saved value keeps the
  // error of an earlier failed call readable.
  DWORD error = GetLastError();
  SplJob* job = SplCheckJob(hJob);
  SetLastError(error);
  if (!job) return;
  // Cleanup needs the record to reach its files and heap, so it runs first; the record is a
  // GlobalAlloc block outside that heap and is freed separately.
  SplJobCleanup(job);
  job->signature = 0;
  GlobalFree(job);
}

}  // extern "C"
