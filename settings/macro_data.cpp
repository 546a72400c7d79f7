// The "MacroData" list of registered overlay macros and the names of overlay files.
#include <settings/accessors.h>
#include <settings/macro_data.h>

#include <windows.h>

#include <cstring>
#include <string>

namespace {

// Longest name or path a record takes, in characters.
constexpr size_t kMaxText = 32767;

// Copies the two bytes, so the position needs no alignment.
WCHAR charAt(const BYTE* p) {
  WCHAR c;
  std::memcpy(&c, p, sizeof(c));
  return c;
}

// The record at an offset when it is whole and self-consistent: at least a header and two terminators,
// inside the list, even sizes, the name at 20 ending where the path starts and the path ending with the
// record. NULL otherwise, which ends every walk.
MacroRecord* recordAt(const MacroDataList* list, DWORD offset) {
  if (!list || !list->pBuffer || offset >= list->cbSize || (offset & 1)) return nullptr;
  DWORD remaining = list->cbSize - offset;
  // With no more than a terminator left, the list has ended.
  if (remaining <= MACRO_DATA_TERMINATOR) return nullptr;
  auto* record = reinterpret_cast<MacroRecord*>(list->pBuffer + offset);
  DWORD cb = record->cbRecord, path = record->dwPathOffset;
  // The smallest record is the header plus two empty strings, 24 bytes. A size of at least that
  // also guarantees that every walk moves forward.
  if (cb == 0 || cb < MACRO_RECORD_HEADER + 4 || cb > remaining || (cb & 1)) return nullptr;
  if (record->dwNameOffset != MACRO_RECORD_HEADER || path < MACRO_RECORD_HEADER + 2 || path > cb - 2 || (path & 1))
    return nullptr;
  const BYTE* base = list->pBuffer + offset;
  // For the name "AB" and the path "C" the path starts at 20 + 6 = 26 and the record ends at 30,
  // so the characters at 24 and 28 must be zero. With both in place, reading either string stops
  // inside the record.
  if (charAt(base + path - 2) != 0 || charAt(base + cb - 2) != 0) return nullptr;
  return record;
}

const WCHAR* nameOf(MacroRecord* record) {
  return reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(record) + MACRO_RECORD_HEADER);
}

// The offset just behind the last whole record.
DWORD endOfRecords(const MacroDataList* list) {
  DWORD offset = 0;
  while (MacroRecord* record = recordAt(list, offset)) offset += record->cbRecord;
  // A damaged record ends the walk too, so whatever lies behind it counts as free space that the
  // next add overwrites.
  return offset;
}

// The offset of the record with that name, or -1.
LONG findOffset(const MacroDataList* list, const WCHAR* name) {
  if (!name) return -1;
  DWORD offset = 0;
  while (MacroRecord* record = recordAt(list, offset)) {
    // The comparison is exact, including case, and the first match wins.
    if (std::u16string_view(nameOf(record)) == std::u16string_view(name)) return (LONG)offset;
    offset += record->cbRecord;
  }
  return -1;
}

bool textLength(const WCHAR* text, size_t* cch) {
  if (!text) return false;
  *cch = std::char_traits<WCHAR>::length(text);
  // The limit keeps the size sums in CfgAddMacroRecord small: a text takes at most 32768 * 2 =
  // 65536 bytes with its terminator.
  return *cch <= kMaxText;
}

// The caller owns the result and frees it with GlobalFree; NULL means the allocation failed.
WCHAR* globalString(const std::u16string& text) {
  auto* result = static_cast<WCHAR*>(GlobalAlloc(GMEM_FIXED, (text.size() + 1) * sizeof(WCHAR)));
  if (result) std::memcpy(result, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return result;
}

}  // namespace

BOOL CfgReadMacroData(HANDLE hPrinter, MacroDataList* pList) {
  if (!pList) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The old buffer is freed before the read, so the list must be initialised on entry, and it is
  // left empty when the read fails.
  CfgFreeMacroData(pList);
  DWORD cb = 0;
  LPBYTE buffer = CfgReadPrinterDataValue(hPrinter, MACRO_DATA_VALUE, &cb);
  if (!buffer) return FALSE;
  // The list takes over the buffer, which CfgFreeMacroData later releases with GlobalFree.
  pList->pBuffer = buffer;
  pList->cbSize = cb;
  return TRUE;
}

BOOL CfgWriteMacroData(HANDLE hPrinter, const MacroDataList* pList) {
  if (!pList) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return CfgWriteBinaryIfChanged(hPrinter, MACRO_DATA_VALUE, pList->pBuffer, pList->pBuffer ? pList->cbSize : 0);
}

void CfgFreeMacroData(MacroDataList* pList) {
  if (!pList) return;
  if (pList->pBuffer) GlobalFree(pList->pBuffer);
  // Clearing the fields makes a second call harmless and leaves a list that can be filled again.
  pList->pBuffer = nullptr;
  pList->cbSize = 0;
}

INT CfgForEachMacroRecord(MacroDataList* pList, PFN_MACRO_RECORD_CALLBACK pfnCallback, LPVOID pUserData) {
  if (!pfnCallback) return 0;
  DWORD offset = 0;
  while (MacroRecord* record = recordAt(pList, offset)) {
    // Computed before the callback, which may change the record. A callback that deletes records
    // needs CfgForEachMacroRecordEx, because this offset would then point into the records that
    // moved up.
    DWORD next = offset + record->cbRecord;
    if (!pfnCallback(pList, record, nameOf(record), CfgGetMacroRecordPath(record), pUserData)) return 0;
    offset = next;
  }
  return 1;
}

// The callback answers 0 to stop, 1 to go on, or another value after deleting its record. If the
// first of two records is 30 bytes long and is deleted with answer 2, the offset stays 0, where
// the second record now lies.
INT CfgForEachMacroRecordEx(MacroDataList* pList, PFN_MACRO_RECORD_CALLBACK pfnCallback, LPVOID pUserData) {
  if (!pfnCallback) return 0;
  DWORD offset = 0;
  while (MacroRecord* record = recordAt(pList, offset)) {
    // Both sizes are saved first, since the callback may delete the record or replace the buffer.
    DWORD cbRecord = record->cbRecord, cbBefore = pList->cbSize;
    INT answer = pfnCallback(pList, record, nameOf(record), CfgGetMacroRecordPath(record), pUserData);
    if (answer == 0) return 0;
    // Looking again only makes sense when the record there went away; otherwise move on.
    if (answer == 1 || pList->cbSize >= cbBefore) offset += cbRecord;
  }
  return 1;
}

// Gives the lowest unused id from 1 up: ids 1, 2 and 4 in use give 3, and an empty list gives 1.
DWORD CfgNewMacroId(const MacroDataList* pList) {
  for (DWORD id = 1;; ++id) {
    bool used = false;
    DWORD offset = 0;
    while (MacroRecord* record = recordAt(pList, offset)) {
      if (record->dwId == id) used = true;
      offset += record->cbRecord;
    }
    if (!used) return id;
  }
}

// The result points into the list's buffer, so it is good until the next add, delete or free.
MacroRecord* CfgFindMacroRecord(const MacroDataList* pList, const WCHAR* pszName) {
  LONG offset = findOffset(pList, pszName);
  return offset < 0 ? nullptr : reinterpret_cast<MacroRecord*>(pList->pBuffer + offset);
}

BOOL CfgDeleteMacroRecord(MacroDataList* pList, const WCHAR* pszName) {
  LONG offset = findOffset(pList, pszName);
  if (offset < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // Read before the move, which overwrites this record's header.
  DWORD cbRecord = reinterpret_cast<MacroRecord*>(pList->pBuffer + offset)->cbRecord;
  DWORD end = endOfRecords(pList);
  // With records of 30, 40 and 50 bytes, deleting the second moves 120 - 30 - 40 = 50 bytes from
  // 70 down to 30, and the terminator goes to 80. The buffer keeps its allocated size, which a
  // later add can use.
  std::memmove(pList->pBuffer + offset, pList->pBuffer + offset + cbRecord, end - offset - cbRecord);
  std::memset(pList->pBuffer + end - cbRecord, 0, MACRO_DATA_TERMINATOR);
  pList->cbSize = end - cbRecord + MACRO_DATA_TERMINATOR;
  return TRUE;
}

const WCHAR* CfgGetMacroRecordPath(const MacroRecord* pRecord) {
  if (!pRecord) return nullptr;
  return reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(pRecord) + pRecord->dwPathOffset);
}

// Name and path must not point into the list's own buffer, because replacing a record moves its
// contents and growing frees it. The id is stored as given; CfgNewMacroId supplies an unused one.
MacroRecord* CfgAddMacroRecord(MacroDataList* pList, const WCHAR* pszName, const WCHAR* pszPath, DWORD dwId,
                               DWORD dwFlag) {
  size_t cchName = 0, cchPath = 0;
  if (!pList || !textLength(pszName, &cchName) || !textLength(pszPath, &cchPath)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Removing the old record first keeps names unique and has to come before the end of the list is
  // measured.
  if (findOffset(pList, pszName) >= 0) CfgDeleteMacroRecord(pList, pszName);

  DWORD cbName = (DWORD)((cchName + 1) * sizeof(WCHAR)), cbPath = (DWORD)((cchPath + 1) * sizeof(WCHAR));
  DWORD cbRecord = MACRO_RECORD_HEADER + cbName + cbPath;
  DWORD end = pList->pBuffer ? endOfRecords(pList) : 0;
  DWORD needed = end + cbRecord + MACRO_DATA_TERMINATOR;
  // The allocated size can exceed cbSize after a deletion, and then the record fits without a new
  // buffer.
  SIZE_T capacity = pList->pBuffer ? GlobalSize(pList->pBuffer) : 0;
  if (capacity < needed) {
    auto* buffer = static_cast<LPBYTE>(GlobalAlloc(GMEM_FIXED, needed));
    if (!buffer) return nullptr;
    // Just the whole records are carried over; the terminator is written anew behind the added
    // record.
    if (end) std::memcpy(buffer, pList->pBuffer, end);
    if (pList->pBuffer) GlobalFree(pList->pBuffer);
    pList->pBuffer = buffer;
  }

  BYTE* at = pList->pBuffer + end;
  // The path follows the name directly, which is the layout recordAt insists on.
  MacroRecord header{cbRecord, dwId, dwFlag, MACRO_RECORD_HEADER, MACRO_RECORD_HEADER + cbName};
  std::memcpy(at, &header, sizeof(header));
  std::memcpy(at + MACRO_RECORD_HEADER, pszName, cbName);
  std::memcpy(at + MACRO_RECORD_HEADER + cbName, pszPath, cbPath);
  std::memset(at + cbRecord, 0, MACRO_DATA_TERMINATOR);
  pList->cbSize = needed;
  return reinterpret_cast<MacroRecord*>(at);
}

WCHAR* CfgReadOverlayName(const WCHAR* pszPath) {
  if (!pszPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  static const char kHeader[] = "\x1b%0BCOM\"";
  constexpr DWORD cbHeader = 7, cbSearch = 512;
  HANDLE file = CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  // A file that cannot be opened or read gives NULL; the file name stands in just for a file that
  // was read but holds no usable name.
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  char head[cbHeader + cbSearch] = {};
  DWORD read = 0;
  BOOL ok = ReadFile(file, head, sizeof(head), &read, nullptr);
  CloseHandle(file);
  if (!ok) return nullptr;

  // The header is seven bytes and the opening quote is the eighth, so at least eight bytes must
  // have been read.
  if (read > cbHeader && std::memcmp(head, kHeader, cbHeader + 1) == 0) {
    const char* name = head + cbHeader + 1;
    const char* close = static_cast<const char*>(std::memchr(name, '"', read - cbHeader - 1));
    // The closing quote has to lie within the 519 bytes read, and an empty name counts as none.
    if (close && close > name) {
      int cch = MultiByteToWideChar(CP_ACP, 0, name, (int)(close - name), nullptr, 0);
      std::u16string text(cch > 0 ? cch : 0, u'\0');
      if (cch > 0 && MultiByteToWideChar(CP_ACP, 0, name, (int)(close - name), text.data(), cch) == cch)
        return globalString(text);
    }
  }
  std::u16string_view path(pszPath);
  size_t slash = path.rfind(u'\\');
  // The fallback keeps the extension: a path ending in "\forms\a.prn" gives "a.prn".
  return globalString(std::u16string(slash == path.npos ? path : path.substr(slash + 1)));
}

WCHAR* CfgGetOverlayName(const WCHAR* pszPath, INT iKind) {
  if (iKind != 1 && iKind != 2) return nullptr;
  return CfgReadOverlayName(pszPath);
}
