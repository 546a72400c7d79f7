// GDI's font resource calls. A scalable font resource is our own small text file naming a
// TrueType file by its full Windows path:
//   QVFONTRES 1
//   <the TrueType file>
//   <the hidden flag, 0 or 1>
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

int WINAPI AddFontResourceW(LPCWSTR lpFileName);
int WINAPI AddFontResourceA(LPCSTR lpFileName);
BOOL WINAPI RemoveFontResourceW(LPCWSTR lpFileName);
BOOL WINAPI RemoveFontResourceA(LPCSTR lpFileName);
BOOL WINAPI CreateScalableFontResourceW(DWORD fdwHidden, LPCWSTR lpszFontRes, LPCWSTR lpszFontFile,
                                        LPCWSTR lpszCurrentPath);
BOOL WINAPI CreateScalableFontResourceA(DWORD fdwHidden, LPCSTR lpszFontRes, LPCSTR lpszFontFile,
                                        LPCSTR lpszCurrentPath);

#ifdef __cplusplus
}
#endif
