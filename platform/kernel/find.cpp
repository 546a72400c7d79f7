// FindFirstFileW / FindNextFileW / FindClose: folder listings matched with Windows wildcards.
#define _FILE_OFFSET_BITS 64  // 64-bit offsets, sizes and inode numbers
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/files.h"
#include "kernel/unicode.h"

namespace qv {
namespace {

// A search: the matching entries, taken when the search starts, and the next one to give.
struct FindObject : KernelObject {
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

// Pattern tokens. As Windows reads a pattern: "?" is a DOS question mark (any one character,
// or nothing at a dot or at the end of the name); "*" followed by "." is a DOS star (anything
// up to the name's last dot); "." followed by "?" or "*", or ending the pattern, is a DOS dot
// (a dot, or nothing at the end of the name).
enum class Token { Literal, Star, DosStar, DosQm, DosDot };
struct Piece {
  Token token;
  char16_t c;
};

std::vector<Piece> compile(std::u16string_view pattern) {
  if (pattern == u"*.*") pattern = u"*";
  std::vector<Piece> pieces;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char16_t c = pattern[i];
    char16_t next = i + 1 < pattern.size() ? pattern[i + 1] : 0;
    if (c == u'*')
      pieces.push_back({next == u'.' ? Token::DosStar : Token::Star, 0});
    else if (c == u'?')
      pieces.push_back({Token::DosQm, 0});
    else if (c == u'.' && (next == u'?' || next == u'*' || next == 0))
      pieces.push_back({Token::DosDot, 0});
    else
      pieces.push_back({Token::Literal, foldCase(c)});
  }
  return pieces;
}

// Matching by dynamic programming over (pattern position, name position), from the end.
bool matches(const std::vector<Piece>& pieces, std::u16string_view name) {
  size_t n = name.size(), m = pieces.size();
  size_t lastDot = name.rfind(u'.');
  std::vector<char> next(n + 1, 0), current(n + 1, 0);
  next[n] = 1;  // the empty pattern matches the empty rest of a name
  for (size_t p = m; p-- > 0;) {
    const Piece& piece = pieces[p];
    for (size_t i = n + 1; i-- > 0;) {
      bool ok = false;
      bool more = i < n;
      switch (piece.token) {
        case Token::Literal:
          ok = more && foldCase(name[i]) == piece.c && next[i + 1];
          break;
        case Token::Star:
          ok = next[i] || (more && current[i + 1]);
          break;
        case Token::DosStar:
          // Zero characters, or one more that is not the last dot of the name.
          ok = next[i] || (more && !(lastDot != std::u16string_view::npos && i == lastDot) && current[i + 1]);
          break;
        case Token::DosQm:
          ok = (more && name[i] != u'.') ? next[i + 1] : next[i];
          break;
        case Token::DosDot:
          ok = more ? (name[i] == u'.' && next[i + 1]) : next[i];
          break;
      }
      current[i] = ok;
    }
    std::swap(next, current);
  }
  return next[0] != 0;
}

// Names a Windows program could not use are not listed.
bool listable(std::u16string_view name) {
  if (name.empty() || name.size() >= MAX_PATH) return false;
  for (char16_t c : name)
    if (c < 32 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos || c == 0xFFFD)
      return false;
  return true;
}

WIN32_FIND_DATAW entryFor(std::u16string_view name, const std::string& host, const struct stat& st) {
  WIN32_FIND_DATAW data;
  std::memset(&data, 0, sizeof data);
  data.dwFileAttributes = attributesOf(st);
  data.ftCreationTime = creationTimeOf(-1, host.c_str(), st);
  data.ftLastAccessTime = fileTimeFrom(st.st_atim);
  data.ftLastWriteTime = fileTimeFrom(st.st_mtim);
  ULONGLONG size = S_ISREG(st.st_mode) ? static_cast<ULONGLONG>(st.st_size) : 0;
  data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(size);
  std::copy(name.begin(), name.end(), data.cFileName);
  return data;
}

// Whether an entry that is a link leads inside the machine (anything else is not looked at).
bool linkStaysInside(const std::string& host, const std::string& realRoot) {
  char* real = realpath(host.c_str(), nullptr);
  if (!real) return false;
  std::string resolved = real;
  free(real);
  return resolved == realRoot || resolved.compare(0, realRoot.size() + 1, realRoot + "/") == 0;
}

bool orderedNoCase(const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
  for (size_t i = 0;; ++i) {
    char16_t x = foldCase(a.cFileName[i]), y = foldCase(b.cFileName[i]);
    if (x != y || !x) return x < y;
  }
}

// Collects the matches of a pattern; 0 or the error.
DWORD search(std::u16string_view pattern, std::vector<WIN32_FIND_DATAW>& found) {
  size_t cut = pattern.find_last_of(u"\\/");
  std::u16string folder;
  std::u16string_view name;
  if (cut != std::u16string_view::npos) {
    folder = pattern.substr(0, cut + 1);
    name = pattern.substr(cut + 1);
  } else if (pattern.size() >= 2 && pattern[1] == u':') {
    folder = pattern.substr(0, 2);
    name = pattern.substr(2);
  } else {
    folder = u".";
    name = pattern;
  }
  while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
  if (name.empty()) return ERROR_FILE_NOT_FOUND;

  MappedPath mapped;
  DWORD error = 0;
  if (!mapPath(folder, mapped, &error)) return error;
  struct stat st;
  if (!mapped.exists || stat(mapped.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  char* real = realpath(machineRoot().c_str(), nullptr);
  if (!real) return ERROR_PATH_NOT_FOUND;
  std::string realRoot = real;
  free(real);

  std::vector<Piece> pieces = compile(name);
  bool root = mapped.full == u"C:\\";
  DIR* dir = opendir(mapped.host.c_str());
  if (!dir) return errorFromErrno(errno, &mapped);
  std::vector<WIN32_FIND_DATAW> dots, names;
  while (dirent* entry = readdir(dir)) {
    std::string hostName = entry->d_name;
    std::u16string windowsName = fromUtf8(hostName);
    bool dot = hostName == "." || hostName == "..";
    if ((dot && root) || (!dot && !listable(windowsName)) || !matches(pieces, windowsName)) continue;
    std::string host = mapped.host + '/' + hostName;
    struct stat entrySt;
    if (lstat(host.c_str(), &entrySt) != 0) continue;
    if (S_ISLNK(entrySt.st_mode) && (!linkStaysInside(host, realRoot) || stat(host.c_str(), &entrySt) != 0)) continue;
    (dot ? dots : names).push_back(entryFor(windowsName, host, entrySt));
  }
  closedir(dir);
  std::sort(dots.begin(), dots.end(), orderedNoCase);  // "." before ".."
  std::sort(names.begin(), names.end(), orderedNoCase);
  found = std::move(dots);
  found.insert(found.end(), names.begin(), names.end());
  return found.empty() ? ERROR_FILE_NOT_FOUND : 0;
}

void toAnsiData(const WIN32_FIND_DATAW& wide, WIN32_FIND_DATAA& ansi) {
  std::memcpy(&ansi, &wide, offsetof(WIN32_FIND_DATAW, cFileName));
  std::string name = toAnsi(wideView(wide.cFileName)).substr(0, MAX_PATH - 1);
  std::memset(ansi.cFileName, 0, sizeof ansi.cFileName);
  std::memcpy(ansi.cFileName, name.data(), name.size());
  std::memset(ansi.cAlternateFileName, 0, sizeof ansi.cAlternateFileName);
}

}  // namespace
}  // namespace qv

using qv::fail;

extern "C" {

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  if (!lpFileName || !lpFindFileData) return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  auto find = std::make_shared<qv::FindObject>();
  if (DWORD error = qv::search(qv::wideView(lpFileName), find->entries)) return fail(error, INVALID_HANDLE_VALUE);
  *lpFindFileData = find->entries[0];
  find->next = 1;
  return qv::insertHandle(std::move(find));
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  auto find = qv::lookupHandleAs<qv::FindObject>(hFindFile);
  if (!find) return fail(ERROR_INVALID_HANDLE);
  if (!lpFindFileData) return fail(ERROR_INVALID_PARAMETER);
  if (find->next >= find->entries.size()) return fail(ERROR_NO_MORE_FILES);
  *lpFindFileData = find->entries[find->next++];
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
  if (!qv::lookupHandleAs<qv::FindObject>(hFindFile)) return fail(ERROR_INVALID_HANDLE);
  qv::removeHandle(hFindFile);
  return TRUE;
}

HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
  if (!lpFileName || !lpFindFileData) return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  WIN32_FIND_DATAW wide;
  HANDLE handle = FindFirstFileW(qv::fromAnsi(lpFileName).c_str(), &wide);
  if (handle != INVALID_HANDLE_VALUE) qv::toAnsiData(wide, *lpFindFileData);
  return handle;
}

BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
  if (!lpFindFileData) return fail(ERROR_INVALID_PARAMETER);
  WIN32_FIND_DATAW wide;
  if (!FindNextFileW(hFindFile, &wide)) return FALSE;
  qv::toAnsiData(wide, *lpFindFileData);
  return TRUE;
}

}  // extern "C"
