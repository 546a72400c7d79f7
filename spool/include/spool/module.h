// The spooler output module's exports, as the PCL XL core binds them by name with GetProcAddress.
#pragma once

#include <windows.h>

// A job handle is what DrvSplStartDoc returned; NULL when the job could not be made.
typedef HANDLE(WINAPI* PFN_DrvSplStartDoc)(HANDLE hPrinter, DWORD JobId);
typedef BOOL(WINAPI* PFN_DrvSplStartPage)(HANDLE hJob);
typedef BOOL(WINAPI* PFN_DrvSplWritePrinter)(HANDLE hJob, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
typedef BOOL(WINAPI* PFN_DrvSplEndPage)(HANDLE hJob);
typedef BOOL(WINAPI* PFN_DrvSplEndDoc)(HANDLE hJob);
typedef void(WINAPI* PFN_DrvSplClose)(HANDLE hJob);
typedef BOOL(WINAPI* PFN_DrvSplAbort)(HANDLE hJob);
// Entries 0 and 1 of the table are the module's name line and version line.
typedef const char* const*(WINAPI* PFN_ModuleInfo)(void);
