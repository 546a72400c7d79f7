// The data files registered with a printer, to be removed with it.
#include <settings/data_files.h>

#include <windows.h>
#include <winspool.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Builds the value name of one entry by adding the decimal index: index 12 gives QV7M_DataFile12.
// Reading and writing both use it, so the names always agree.
std::u16string entryName(DWORD index) {
  std::u16string name = u"QV7M_DataFile";
  for (char c : std::to_string(index)) name += static_cast<WCHAR>(c);
  return name;
}

// Folds only the letters a to z. Other letters must match exactly, so names that differ only in
// the case of an accented letter count as different.
WCHAR upper(WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - u'a' + u'A') : c; }

bool equalsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$ and CONOUT$, with or without an extension.
bool isDeviceName(std::u16string_view part) {
  // The base ends at the first dot, so "nul.tar.gz" is tested as "nul". Spaces before the dot are
  // dropped, so "CON .txt" matches too.
  std::u16string_view base = part.substr(0, part.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  static const char16_t* const kNames[] = {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"};
  for (const char16_t* name : kNames)
    if (equalsNoCase(base, name)) return true;
  // The length test comes first so that base[3] exists. COM1 matches; COM0 and COM10 do not.
  if (base.size() == 4 && (equalsNoCase(base.substr(0, 3), u"COM") || equalsNoCase(base.substr(0, 3), u"LPT")) &&
      base[3] >= u'1' && base[3] <= u'9')
    return true;
  return false;
}

bool validPart(std::u16string_view part) {
  // Windows drops a trailing dot or space from a name, so such a part would lead to a different
  // file from the one recorded.
  if (part.empty() || part.back() == u'.' || part.back() == u' ' || isDeviceName(part)) return false;
  for (WCHAR c : part)
    if (c < 32 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*')
      return false;
  return true;
}

// The stored count; a missing or unreadable value counts as 0.
BOOL readCount(HANDLE hPrinter, DWORD* pCount) {
  // A local copy is made because the printer data calls take a name that is not const.
  std::u16string name = DATA_FILE_COUNT_VALUE;
  DWORD type = 0, count = 0, needed = 0;
  DWORD error = GetPrinterDataW(hPrinter, name.data(), &type, reinterpret_cast<LPBYTE>(&count), sizeof(count), &needed);
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_CANTREAD) count = 0;
  else if (error != ERROR_SUCCESS) return fail(error);
  else if (type != REG_DWORD || needed != sizeof(count)) return fail(ERROR_INVALID_DATA);
  *pCount = count;
  return TRUE;
}

// A numbered entry as text; FALSE with its error when it cannot be read.
BOOL readEntry(HANDLE hPrinter, DWORD index, std::u16string* text) {
  std::u16string name = entryName(index);
  DWORD type = 0, needed = 0;
  // The first call has no buffer and only asks for the size, so ERROR_MORE_DATA is the expected
  // answer.
  DWORD error = GetPrinterDataW(hPrinter, name.data(), &type, nullptr, 0, &needed);
  if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) return fail(error);
  // One extra character leaves room for a terminator, and covers an odd byte count: 7 bytes give 3
  // + 1 = 4 characters.
  std::vector<WCHAR> buffer(needed / sizeof(WCHAR) + 1, 0);
  error = GetPrinterDataW(hPrinter, name.data(), &type, reinterpret_cast<LPBYTE>(buffer.data()),
                          (DWORD)(buffer.size() * sizeof(WCHAR)), &needed);
  if (error != ERROR_SUCCESS) return fail(error);
  // Stored text may lack a terminator; this one keeps the assignment below inside the buffer.
  buffer.back() = 0;
  text->assign(buffer.data());
  return TRUE;
}

}  // namespace

// Works on the text alone, without looking at the disk: "c:/a/./b/../x.dat" becomes "C:\a\x.dat".
// Only the drive letter changes case. The output buffer is written only on success.
BOOL CfgCanonicalDataFilePath(const WCHAR* pszPath, WCHAR* pszCanonical, DWORD cchCanonical) {
  if (!pszPath || !pszCanonical) return fail(ERROR_INVALID_PARAMETER);
  std::u16string path(pszPath);
  for (WCHAR& c : path)
    if (c == u'/') c = u'\\';
  // A path shorter than 3 characters gives drive 0, which fails the next test before path[1] and
  // path[2] are read.
  WCHAR drive = path.size() >= 3 ? upper(path[0]) : 0;
  if (drive < u'A' || drive > u'Z' || path[1] != u':' || path[2] != u'\\') return fail(ERROR_INVALID_NAME);

  // The parts are views into path, so path must not change until the result has been built.
  std::vector<std::u16string_view> parts;
  std::u16string_view rest = std::u16string_view(path).substr(3);
  while (!rest.empty()) {
    size_t slash = rest.find(u'\\');
    std::u16string_view part = rest.substr(0, slash);
    rest = slash == rest.npos ? std::u16string_view() : rest.substr(slash + 1);
    // Empty parts come from doubled or trailing backslashes.
    if (part.empty() || part == u".") continue;
    // Handled before validPart, which would refuse the trailing dot. Going above the root is an
    // error and is not ignored.
    if (part == u"..") {
      if (parts.empty()) return fail(ERROR_INVALID_NAME);
      parts.pop_back();
      continue;
    }
    if (!validPart(part)) return fail(ERROR_INVALID_NAME);
    parts.push_back(part);
  }
  if (parts.empty()) return fail(ERROR_INVALID_NAME);

  std::u16string result{drive, u':'};
  for (std::u16string_view part : parts) (result += u'\\') += part;
  // The size leaves out the terminator, so 259 characters is the longest path accepted.
  if (result.size() >= MAX_PATH) return fail(ERROR_FILENAME_EXCED_RANGE);
  if (result.size() >= cchCanonical) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(pszCanonical, result.c_str(), (result.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

// Entries are numbered from 0 to count - 1, so the new one takes the old count as its index.
// Canonical paths are compared without case, and a duplicate ends in ERROR_ALREADY_REGISTERED.
BOOL CfgAddDataFile(HANDLE hPrinter, const WCHAR* pszPath) {
  WCHAR path[MAX_PATH];
  if (!CfgCanonicalDataFilePath(pszPath, path, MAX_PATH)) return FALSE;
  DWORD count = 0;
  if (!readCount(hPrinter, &count)) return FALSE;
  // Adding 1 to this count would wrap to 0 and lose track of the entries.
  if (count == 0xFFFFFFFF) return fail(ERROR_INVALID_DATA);
  for (DWORD i = 0; i < count; ++i) {
    std::u16string stored;
    if (!readEntry(hPrinter, i, &stored)) return FALSE;
    if (equalsNoCase(stored, path)) return fail(ERROR_ALREADY_REGISTERED);
  }

  std::u16string name = entryName(count);
  DWORD cb = (DWORD)((std::char_traits<WCHAR>::length(path) + 1) * sizeof(WCHAR));
  // The entry is written before the count. If the second write fails, the entry lies beyond the
  // count and the next call writes over it.
  DWORD error = SetPrinterDataW(hPrinter, name.data(), REG_SZ, reinterpret_cast<LPBYTE>(path), cb);
  if (error != ERROR_SUCCESS) return fail(error);
  DWORD newCount = count + 1;
  std::u16string countName = DATA_FILE_COUNT_VALUE;
  error = SetPrinterDataW(hPrinter, countName.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&newCount), sizeof(newCount));
  if (error != ERROR_SUCCESS) return fail(error);
  return TRUE;
}

BOOL CfgRegisterDataFilePath(DriverDevmode* pSettings, const WCHAR* pszPath) {
  // With no settings or no path there is nothing to register, which counts as success.
  if (!pSettings || !pszPath) return TRUE;
  INT offset = pSettings->iOffsetSS;
  // The block must start after the fixed part and end inside the record. The sum is made in 64
  // bits so that a large offset cannot wrap.
  if (offset < (INT)sizeof(DriverDevmode) ||
      (LONGLONG)offset + (LONGLONG)sizeof(DevmodeModelBlock) > (LONGLONG)pSettings->iPrivateDevmodeSize)
    return fail(ERROR_INVALID_PARAMETER);
  HANDLE hPrinter;
  // Copied bytewise because the offset need not be aligned for a handle.
  std::memcpy(&hPrinter, reinterpret_cast<BYTE*>(pSettings) + offset + offsetof(DevmodeModelBlock, hPrinter),
              sizeof(hPrinter));

  std::u16string path(pszPath);
  // Paths with a drive or a leading backslash skip the Windows folder. A network path passes here
  // but is refused by CfgCanonicalDataFilePath, which requires a drive letter.
  if ((path.size() >= 2 && path[1] == u':') || (!path.empty() && path[0] == u'\\')) {
    if (path.size() > MAX_PATH - 1) return fail(ERROR_FILENAME_EXCED_RANGE);
    // A path from the root of the current drive is taken on the Windows directory's drive.
    if (path[0] == u'\\' && (path.size() < 2 || path[1] != u'\\')) {
      WCHAR windows[MAX_PATH] = {};
      UINT cch = GetWindowsDirectoryW(windows, MAX_PATH);
      if (cch < 2 || cch >= MAX_PATH || windows[1] != u':') return FALSE;
      // Only the drive is taken: with Windows on C:, "\data\a.dat" becomes "C:\data\a.dat".
      path = std::u16string{windows[0], u':'} + path;
    }
  } else {
    WCHAR windows[MAX_PATH] = {};
    UINT cch = GetWindowsDirectoryW(windows, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH) return FALSE;
    std::u16string folder(windows);
    // The Windows directory ends in a backslash only when it is a drive root.
    if (folder.back() != u'\\') folder += u'\\';
    path = folder + path;
  }
  // A longer path would be cut to a different file: refused instead.
  if (path.size() > MAX_PATH - 1) return fail(ERROR_FILENAME_EXCED_RANGE);
  return CfgAddDataFile(hPrinter, path.c_str());
}
