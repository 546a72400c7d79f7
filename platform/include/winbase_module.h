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

#ifdef __cplusplus
}
#endif
