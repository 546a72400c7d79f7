// Initialization files: GetPrivateProfile*/WritePrivateProfile* and the win.ini forms.
// A file is read whole on every call and kept as its lines, so a rewrite changes only the lines
// it must and keeps comments and layout. Writes replace the file atomically under a lock on its
// folder, so neither a crash nor a second writer loses what was stored.
#include <algorithm>
#include <string>
#include <vector>

#include "kernel/codepages.h"
#include "kernel/handles.h"
#include "kernel/machine.h"
#include "kernel/profile_file.h"
#include "kernel/unicode.h"

namespace {

using qv::IniFile;
using NameList = std::vector<std::u16string>;

constexpr char16_t kWinIni[] = u"win.ini";

// A bare file name lives in the Windows folder; anything with a path is taken as it stands.
bool hostPathOf(LPCWSTR fileName, std::string& host, DWORD* error) {
  std::u16string name = fileName ? std::u16string(qv::wideView(fileName)) : std::u16string(kWinIni);
  if (name.find_first_of(u"\\/:") == std::u16string::npos) name = u"C:\\WINDOWS\\" + name;
  return qv::mapPath(std::u16string_view(name), host, error);
}

std::u16string trimmedDefault(LPCWSTR value) {
  std::u16string text(qv::wideView(value));
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

// Copies a string with the profile truncation rule: at most nSize - 1 characters and a NUL.
DWORD copyString(std::u16string_view text, LPWSTR buffer, DWORD nSize) {
  if (!buffer || nSize == 0) return 0;
  size_t n = std::min<size_t>(text.size(), nSize - 1);
  std::copy(text.begin(), text.begin() + n, buffer);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

// Copies a list of NUL-ended strings ended by one more NUL. A list that does not fit is cut at
// nSize - 2 characters and ended with two NULs; the count excludes the final NUL.
DWORD copyList(const std::vector<std::u16string>& items, LPWSTR buffer, DWORD nSize) {
  if (!buffer || nSize == 0) return 0;
  std::u16string flat;
  for (const auto& item : items) {
    flat += item;
    flat += u'\0';
  }
  if (flat.empty()) flat += u'\0';  // an empty list is two NULs
  if (flat.size() + 1 <= nSize) {
    std::copy(flat.begin(), flat.end(), buffer);
    buffer[flat.size()] = 0;
    return static_cast<DWORD>(items.empty() ? 0 : flat.size());
  }
  if (nSize == 1) {
    buffer[0] = 0;
    return 0;
  }
  std::copy(flat.begin(), flat.begin() + (nSize - 2), buffer);
  buffer[nSize - 2] = 0;
  buffer[nSize - 1] = 0;
  return nSize - 2;
}

// Reads the file behind a profile name; false (error set) only when it exists and cannot be read.
bool load(LPCWSTR fileName, IniFile& file, std::string& host) {
  DWORD error = 0;
  if (!hostPathOf(fileName, host, &error)) return qv::fail(error);
  return file.read(host);
}

// Whether text may be written into a line without changing the file's structure.
bool writable(std::u16string_view text, std::u16string_view forbidden) {
  return text.find_first_of(u"\r\n") == std::u16string_view::npos &&
         (forbidden.empty() || text.find_first_of(forbidden) == std::u16string_view::npos);
}

// Applies a change to a file under the folder lock and writes it back if it changed.
template <class Change>
BOOL modify(LPCWSTR fileName, Change change) {
  std::string host;
  DWORD error = 0;
  if (!hostPathOf(fileName, host, &error)) return qv::fail(error);
  qv::FolderLock lock(host);
  if (!lock.held()) return qv::fail(lock.error());
  IniFile file;
  if (!file.read(host)) return FALSE;
  if (!change(file)) return TRUE;  // nothing to change
  return file.write(host) ? TRUE : FALSE;
}

// A leading decimal number, or hexadecimal after 0x; 0 when the value does not start with one.
UINT parseInt(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  unsigned value = 0;
  bool any = false;
  if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    for (i += 2; i < text.size(); ++i) {
      char16_t c = text[i];
      unsigned digit;
      if (c >= u'0' && c <= u'9') digit = c - u'0';
      else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
      else break;
      value = value * 16 + digit;
    }
    any = true;
  } else {
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
      value = value * 10 + (text[i] - u'0');
      any = true;
    }
  }
  if (!any) return 0;
  return negative ? 0U - value : value;
}

}  // namespace

extern "C" {

DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                      LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  IniFile file;
  std::string host;
  bool readable = load(lpFileName, file, host);
  if (!lpAppName) return copyList(readable ? file.sectionNames() : NameList(), lpReturnedString, nSize);
  if (!lpKeyName)
    return copyList(readable ? file.keyNames(qv::wideView(lpAppName)) : NameList(), lpReturnedString, nSize);
  std::u16string value;
  if (readable && file.value(qv::wideView(lpAppName), qv::wideView(lpKeyName), value))
    return copyString(value, lpReturnedString, nSize);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return copyString(trimmedDefault(lpDefault), lpReturnedString, nSize);
}

UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
  IniFile file;
  std::string host;
  std::u16string value;
  if (!load(lpFileName, file, host) || !file.value(qv::wideView(lpAppName), qv::wideView(lpKeyName), value))
    return static_cast<UINT>(nDefault);
  return parseInt(value);
}

DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                       LPCWSTR lpFileName) {
  if (!lpAppName) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  IniFile file;
  std::string host;
  std::vector<std::u16string> lines;
  if (load(lpFileName, file, host)) lines = file.sectionLines(qv::wideView(lpAppName));
  return copyList(lines, lpReturnedString, nSize);
}

DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName) {
  IniFile file;
  std::string host;
  std::vector<std::u16string> names;
  if (load(lpFileName, file, host)) names = file.sectionNames();
  return copyList(names, lpszReturnBuffer, nSize);
}

BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                       LPCWSTR lpFileName) {
  if (!lpAppName && !lpKeyName && !lpString) return FALSE;  // flushes the cache: there is none; FALSE as Windows
  if (!lpAppName) return qv::fail(ERROR_INVALID_PARAMETER);
  std::u16string section(qv::wideView(lpAppName));
  if (!writable(section, u"]")) return qv::fail(ERROR_INVALID_PARAMETER);
  if (!lpKeyName) return modify(lpFileName, [&](IniFile& file) { return file.deleteSection(section); });
  std::u16string key = qv::trim(qv::wideView(lpKeyName));
  if (!writable(key, u"=")) return qv::fail(ERROR_INVALID_PARAMETER);
  if (!lpString) return modify(lpFileName, [&](IniFile& file) { return file.deleteKey(section, key); });
  std::u16string value(qv::wideView(lpString));
  if (!writable(value, u"")) return qv::fail(ERROR_INVALID_PARAMETER);
  return modify(lpFileName, [&](IniFile& file) { return file.setValue(section, key, value); });
}

BOOL WINAPI WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName) {
  if (!lpAppName) return qv::fail(ERROR_INVALID_PARAMETER);
  std::u16string section(qv::wideView(lpAppName));
  if (!writable(section, u"]")) return qv::fail(ERROR_INVALID_PARAMETER);
  if (!lpString) return modify(lpFileName, [&](IniFile& file) { return file.deleteSection(section); });
  std::vector<std::u16string> lines;
  for (LPCWSTR p = lpString; *p; p += qv::wideLength(p) + 1) {
    std::u16string line(qv::wideView(p));
    if (!writable(line, u"")) return qv::fail(ERROR_INVALID_PARAMETER);
    lines.push_back(std::move(line));
  }
  return modify(lpFileName, [&](IniFile& file) { return file.replaceSection(section, lines); });
}

DWORD WINAPI GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize) {
  return GetPrivateProfileStringW(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, kWinIni);
}

BOOL WINAPI WriteProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString) {
  return WritePrivateProfileStringW(lpAppName, lpKeyName, lpString, kWinIni);
}

UINT WINAPI GetProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault) {
  return GetPrivateProfileIntW(lpAppName, lpKeyName, nDefault, kWinIni);
}

DWORD WINAPI GetProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize) {
  return GetPrivateProfileSectionW(lpAppName, lpReturnedString, nSize, kWinIni);
}

BOOL WINAPI WriteProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString) {
  return WritePrivateProfileSectionW(lpAppName, lpString, kWinIni);
}

}  // extern "C"
