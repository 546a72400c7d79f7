// Kernel services: initialization (profile) files. A bare file name means the Windows folder;
// GetProfile*/WriteProfile* work on win.ini there.
#pragma once

#include <winbase.h>

#ifdef __cplusplus
extern "C" {
#endif

// Reads and writes initialization files at three levels: one key's value, a whole section, and the
// list of section names. The private forms take the file as their last argument; the profile forms
// have the same parameters without it, since their file is fixed. Text comes back in the caller's
// buffer, whose nSize counts WCHARs, not bytes.
DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                      LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
// A NULL lpString removes the key and a NULL lpKeyName removes the whole section, so a stray null
// pointer deletes settings.
BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                       LPCWSTR lpFileName);
// nDefault is signed but the result is not: a default of -1 comes back as 0xFFFFFFFF and needs a
// cast to INT before a sign test.
UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);
DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                       LPCWSTR lpFileName);
BOOL WINAPI WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName);
DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName);

DWORD WINAPI GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize);
BOOL WINAPI WriteProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString);
UINT WINAPI GetProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault);
DWORD WINAPI GetProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize);
BOOL WINAPI WriteProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString);

#ifdef __cplusplus
}
#endif
