// Kernel services: modules.
#pragma once

#include <winbase.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// What the build writes into every module: its entry point and its export ordinals
// (a table ended by a zero ordinal). The loader reads both.
typedef BOOL(WINAPI* QV_MODULE_ENTRY_PROC)(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);
typedef struct QV_ORDINAL_EXPORT {
  WORD wOrdinal;
  const char* pszName;
} QV_ORDINAL_EXPORT;

// LoadLibraryExW flags. Both "as data file" forms and DONT_RESOLVE_DLL_REFERENCES load the module
// without calling its entry point; LOAD_WITH_ALTERED_SEARCH_PATH is accepted (a module's own
// dependencies are found by the build's run path).
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// A path without a folder searches the calling module's folder, then C:\WINDOWS\system32, and
// nowhere else; a name without an extension gets ".DLL". The module's file is opened exactly.
HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// By name ("_name@16" also finds "name") or by ordinal (HIWORD 0); only the module's own exports.
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);
// The module's Windows path. A file outside the machine folder (a program started from the
// build) is named by its host path on drive Z: ("Z:\home\me\build\tests\prog"), which no file
// function maps, so it cannot be mistaken for a file in the machine. A buffer too short gets as
// much as fits and a terminating NUL; the result is then nSize with ERROR_INSUFFICIENT_BUFFER.
DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
// Entry points see no DLL_THREAD_ATTACH/DETACH calls, so this has nothing to do.
BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);

// The ANSI forms convert through the ANSI code page.
HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

#ifdef __cplusplus
}
#endif
