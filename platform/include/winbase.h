// Kernel services: memory, synchronisation, files, modules, processes, strings, profiles and
// system information. Each area has its own header below; this one holds what they share.
#pragma once

#include <windef.h>
#include <winerror.h>

#ifdef __cplusplus
extern "C" {
#endif

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INFINITE 0xFFFFFFFFUL

DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD dwErrCode);
BOOL WINAPI CloseHandle(HANDLE hObject);
BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                            LPHANDLE lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

// Failure injection for tests: the nth call (1 = the next) of the named platform function fails
// with `error` (0 allowed), or transfers at most `limit` bytes; nth 0 removes the fault. Faults
// are inherited by child processes. QvResetFaults removes them all.
void WINAPI QvInjectFault(const char* function, UINT nth, DWORD error);
void WINAPI QvInjectShortCount(const char* function, UINT nth, DWORD limit);
void WINAPI QvResetFaults(void);

#ifdef __cplusplus
}
#endif

#include <winbase_memory.h>
#include <winbase_sync.h>
#include <winbase_file.h>
#include <winbase_module.h>
#include <winbase_process.h>
#include <winbase_string.h>
#include <winbase_profile.h>
#include <winbase_sysinfo.h>
#include <winbase_resource.h>
#include <winbase_message.h>
#include <winbase_rtl.h>
