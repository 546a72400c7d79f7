// Kernel services: processes.
#pragma once

#include <winbase.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259
#endif

// Process creation flags. CREATE_SUSPENDED is refused (ERROR_INVALID_PARAMETER): a child
// always starts running. The console, priority and error-mode flags are accepted and ignored.
#define DEBUG_PROCESS 0x00000001
#define DEBUG_ONLY_THIS_PROCESS 0x00000002
#define CREATE_SUSPENDED 0x00000004
#define DETACHED_PROCESS 0x00000008
#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020
#define IDLE_PRIORITY_CLASS 0x00000040
#define HIGH_PRIORITY_CLASS 0x00000080
#define REALTIME_PRIORITY_CLASS 0x00000100
#define CREATE_NEW_PROCESS_GROUP 0x00000200
#define CREATE_UNICODE_ENVIRONMENT 0x00000400
#define CREATE_DEFAULT_ERROR_MODE 0x04000000
#define CREATE_NO_WINDOW 0x08000000

#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESIZE 0x00000002
#define STARTF_USEPOSITION 0x00000004
#define STARTF_USECOUNTCHARS 0x00000008
#define STARTF_USEFILLATTRIBUTE 0x00000010
#define STARTF_RUNFULLSCREEN 0x00000020
#define STARTF_FORCEONFEEDBACK 0x00000040
#define STARTF_FORCEOFFFEEDBACK 0x00000080
#define STARTF_USESTDHANDLES 0x00000100

#define PROCESS_TERMINATE 0x0001
#define PROCESS_CREATE_THREAD 0x0002
#define PROCESS_VM_OPERATION 0x0008
#define PROCESS_VM_READ 0x0010
#define PROCESS_VM_WRITE 0x0020
#define PROCESS_DUP_HANDLE 0x0040
#define PROCESS_CREATE_PROCESS 0x0080
#define PROCESS_SET_INFORMATION 0x0200
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFF)

typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

#ifdef __cplusplus
static_assert(sizeof(STARTUPINFOW) == 68, "STARTUPINFOW size");
static_assert(offsetof(STARTUPINFOW, dwFlags) == 44 && offsetof(STARTUPINFOW, wShowWindow) == 48,
              "STARTUPINFOW offsets");
static_assert(sizeof(PROCESS_INFORMATION) == 16, "PROCESS_INFORMATION size");
#endif

// Starts the program lpApplicationName names (a path, with its extension), or else the first
// token of lpCommandLine: quoted, or the shortest run up to white space that names a file; a
// name without an extension gets ".EXE"; a name without a folder is looked for in the calling
// program's folder, the current directory and C:\WINDOWS\system32. The child receives the command
// line exactly (GetCommandLineW), its argv split by the Windows rules, the environment (with
// QV_MACHINE) and lpCurrentDirectory (a Windows path; the caller's current directory when NULL).
// STARTUPINFO's window and console fields are accepted and have no effect; no handles are
// inherited. The process handle is signaled when the child ends; the thread handle likewise.
BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                           LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes,
                           BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                           LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation);
// STILL_ACTIVE while the process runs, then the code it gave ExitProcess or returned from main
// (all 32 bits), or the code given to TerminateProcess.
BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode);
__attribute__((noreturn)) void WINAPI ExitProcess(UINT uExitCode);
LPWSTR WINAPI GetCommandLineW(void);
LPSTR WINAPI GetCommandLineA(void);
void WINAPI GetStartupInfoW(LPSTARTUPINFOW lpStartupInfo);
HANDLE WINAPI GetCurrentProcess(void);
DWORD WINAPI GetCurrentProcessId(void);
DWORD WINAPI GetProcessId(HANDLE Process);

#ifdef __cplusplus
}
#endif
