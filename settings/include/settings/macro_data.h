// The "MacroData" list of registered overlay macros (a printer-data value of records back to back and 20
// zero bytes), and the names of overlay files.
#pragma once

#include <windows.h>

#define MACRO_DATA_VALUE u"MacroData"
#define MACRO_RECORD_HEADER 20
#define MACRO_DATA_TERMINATOR 20

// One registered macro. Records follow each other without padding, so they are only 2-byte aligned.
#pragma pack(push, 2)
struct MacroRecord {
  DWORD cbRecord;     // 0 20 + name bytes + path bytes, both with their terminators
  DWORD dwId;         // 4 1 and up, unique in the list
  DWORD dwFlag;       // 8
  DWORD dwNameOffset; // 12 always 20
  DWORD dwPathOffset; // 16 20 + name bytes
  // 20: WCHAR name[], terminated; then the overlay file path, terminated
};
#pragma pack(pop)
static_assert(sizeof(MacroRecord) == MACRO_RECORD_HEADER && alignof(MacroRecord) == 2);

// The list in memory: cbSize bytes at pBuffer, a GlobalAlloc block the list owns (NULL when empty).
struct MacroDataList {
  DWORD cbSize;
  LPBYTE pBuffer;
};
static_assert(sizeof(MacroDataList) == 8);

// callback(list, record, name, path, user data).
typedef INT (*PFN_MACRO_RECORD_CALLBACK)(MacroDataList* pList, MacroRecord* pRecord, const WCHAR* pszName,
                                         const WCHAR* pszPath, LPVOID pUserData);

// Reads "MacroData" into a new buffer (the old one is freed first). FALSE when it is absent or unreadable;
// the list is then empty.
BOOL CfgReadMacroData(HANDLE hPrinter, MacroDataList* pList);
// Writes the list as "MacroData" when it changed.
BOOL CfgWriteMacroData(HANDLE hPrinter, const MacroDataList* pList);
// Frees the list's buffer and empties it.
void CfgFreeMacroData(MacroDataList* pList);

// Calls the callback for each record in order; a 0 answer stops the walk (answer 0), else 1 after the last.
// The walk ends at the first record that is not whole and self-consistent.
INT CfgForEachMacroRecord(MacroDataList* pList, PFN_MACRO_RECORD_CALLBACK pfnCallback, LPVOID pUserData);
// The same, but the callback answers 1 to go to the next record, another nonzero value to look at the same
// place again after it removed the record there, 0 to stop.
INT CfgForEachMacroRecordEx(MacroDataList* pList, PFN_MACRO_RECORD_CALLBACK pfnCallback, LPVOID pUserData);

// The smallest id from 1 up that no record uses.
DWORD CfgNewMacroId(const MacroDataList* pList);
// The record with that name (case-sensitive), or NULL.
MacroRecord* CfgFindMacroRecord(const MacroDataList* pList, const WCHAR* pszName);
// Removes the record with that name, moving the later records and the terminator down. FALSE when none.
BOOL CfgDeleteMacroRecord(MacroDataList* pList, const WCHAR* pszName);
// The record's overlay file path.
const WCHAR* CfgGetMacroRecordPath(const MacroRecord* pRecord);
// Adds a record behind the last one (a record of the same name is removed first) and ends the list with
// the terminator. The new record, or NULL (last error set) when memory runs out or a text is too long.
MacroRecord* CfgAddMacroRecord(MacroDataList* pList, const WCHAR* pszName, const WCHAR* pszPath, DWORD dwId,
                               DWORD dwFlag);

// The name of an overlay file in a new GlobalAlloc string: the quoted name of a file that starts with
// ESC "%0BCOM" and a double quote, else the file name part of the path. NULL when the file cannot be read.
WCHAR* CfgReadOverlayName(const WCHAR* pszPath);
// CfgReadOverlayName for kinds 1 and 2, NULL for others.
WCHAR* CfgGetOverlayName(const WCHAR* pszPath, INT iKind);
