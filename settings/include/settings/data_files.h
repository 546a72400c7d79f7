// Files that belong to a printer and are removed with it: printer data "QV7M_NumDataFiles" (the count n)
// and "QV7M_DataFile0" .. "QV7M_DataFile<n-1>" (full paths).
#pragma once

#include <settings/instance.h>

#define DATA_FILE_COUNT_VALUE u"QV7M_NumDataFiles"
#define DATA_FILE_VALUE_FORMAT u"QV7M_DataFile%u"

#ifndef ERROR_ALREADY_REGISTERED
#define ERROR_ALREADY_REGISTERED 1242L
#endif

// The instance service pfnAddDataFile: registers a full path with the printer. The path is made canonical
// first (CfgCanonicalDataFilePath); a path already registered (ignoring case) fails with
// ERROR_ALREADY_REGISTERED and nothing is written. FALSE with the last error on failure.
BOOL CfgAddDataFile(HANDLE hPrinter, const WCHAR* pszPath);

// The instance service pfnRegisterDataFile: registers a path with the printer of the settings (hPrinter of
// the model block). A path with a drive letter is taken as it is, one that starts with a backslash is on the
// Windows directory's drive, any other is inside the Windows directory. TRUE when added, or when either
// argument is NULL.
BOOL CfgRegisterDataFilePath(DriverDevmode* pSettings, const WCHAR* pszPath);

// The canonical form of a data file path: a full "X:\..." path with '/' read as '\', "." and ".." resolved
// (never above the root) and doubled separators dropped. FALSE (ERROR_INVALID_NAME) for a relative, UNC or
// device path ("\\...", reserved names such as "CON" or "LPT1" in any part), wildcards, stream names or a
// result longer than MAX_PATH - 1 characters. A remover checks every stored path with it again.
BOOL CfgCanonicalDataFilePath(const WCHAR* pszPath, WCHAR* pszCanonical, DWORD cchCanonical);
