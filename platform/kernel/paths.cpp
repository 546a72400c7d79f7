// Path queries: the temporary folder and names, full paths, the current, Windows and system
// folders, long and short names, free disk space.
#define _FILE_OFFSET_BITS 64  // 64-bit offsets, sizes and inode numbers
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "kernel/faults.h"
#include "kernel/files.h"
#include "kernel/unicode.h"

namespace qv {
namespace {

// Answers Windows path queries from a host file system. The wide functions work in UTF-16 and hand
// their text to copyOutWide; the ANSI ones convert their arguments, share the same helpers or
// forward to the wide form, and hand text out through copyOutAnsi. Where the disk must be asked,
// mapPath first turns the Windows path into a host path for stat or statvfs. Helpers record an
// error through fail and return zero or false, which the exported functions pass on. Automatic
// temporary names draw on one atomic counter that all threads share.
constexpr char16_t kWindowsDirectory[] = u"C:\\WINDOWS";
constexpr char16_t kSystemDirectory[] = u"C:\\WINDOWS\\system32";

bool isSlash(char16_t c) { return c == u'\\' || c == u'/'; }

// TMP, then TEMP, when it holds a full Windows path on the machine's drive.
std::u16string temporaryFolder() {
  for (const char* name : {"TMP", "TEMP"}) {
    const char* value = getenv(name);
    // The tests run left to right, so a short value stops at its terminator before later
    // characters are read. Or-ing 0x20 makes 'C' and 'c' equal. "C:work" is passed over, as no
    // separator follows the colon.
    if (!value || !((value[0] | 0x20) == 'c' && value[1] == ':' && (value[2] == '\\' || value[2] == '/'))) continue;
    std::u16string full;
    DWORD error;
    // A value that cannot be resolved is not an error: the next variable, or the fixed folder
    // below, takes its place.
    if (!fullWindowsPath(fromUtf8(value), full, &error)) continue;
    if (full.back() != u'\\') full += u'\\';
    return full;
  }
  return u"C:\\WINDOWS\\Temp\\";
}

// Each call starts at another number, so that threads and processes seldom meet; the file's
// exclusive creation makes every name unique all the same.
std::atomic<unsigned>& uniqueCounter() {
  static std::atomic<unsigned> counter{static_cast<unsigned>(time(nullptr) * 2654435761u ^ getpid() * 40503u)};
  return counter;
}

// Returns the value before the increment, so a number stored in the counter is itself the next one
// handed out.
unsigned nextUnique() { return uniqueCounter().fetch_add(1); }

std::u16string hex4(unsigned value) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  std::u16string out(4, u'0');
  // Fills from the right with the low 16 bits, keeping leading zeros: 0x2A becomes "002A".
  for (int i = 3; i >= 0; --i, value >>= 4) out[i] = digits[value & 15];
  return out;
}

// GetTempFileNameW's work; 0 with the error set, or the number used.
UINT tempFileName(std::u16string_view folder, std::u16string_view prefix, UINT unique, std::u16string& name) {
  std::u16string base(folder);
  if (!base.empty() && !isSlash(base.back())) base += u'\\';
  base += prefix.substr(0, 3);
  // Four digits and ".TMP" add 8 characters. A base of 251 gives a name of 259, which with its
  // terminator just fills MAX_PATH; 252 is refused.
  if (base.size() + 8 >= MAX_PATH) return fail(ERROR_BUFFER_OVERFLOW, 0u);
  // A number chosen by the caller only builds the name: no file is created and an existing one is
  // not noticed. The name uses the low 16 bits, but the number is returned whole.
  if (unique != 0) {
    name = base + hex4(unique & 0xFFFF) + u".TMP";
    return unique;
  }
  unsigned start = nextUnique();
  for (unsigned i = 0; i < 0xFFFF; ++i) {
    // Skips 0, which would read as failure to the caller: a start of 65535 gives 65535, and 65536
    // gives 1.
    unsigned number = (start + i - 1) % 0xFFFF + 1;  // 1 .. 0xFFFF
    name = base + hex4(number) + u".TMP";
    DWORD error = 0;
    // CREATE_NEW makes the test for a free name and its reservation one step, so two callers
    // cannot both get the same name. The file stays on disk for the caller.
    if (openFile(name, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, &error)) return number;
    // Only a name already taken is worth another try; a missing folder, for example, would fail
    // for every number.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return fail(error, 0u);
  }
  return fail(ERROR_FILE_EXISTS, 0u);
}

// GetFullPathNameW's result: the full path, keeping a trailing separator of the input.
bool fullPathOf(std::u16string_view path, std::u16string& full) {
  DWORD error = 0;
  if (path.empty()) return fail(ERROR_INVALID_NAME);
  if (!fullWindowsPath(path, full, &error)) return fail(error);
  if (isSlash(path.back()) && full.back() != u'\\') full += u'\\';
  return true;
}

// The path as given, once it is known to exist (GetLongPathNameW, GetShortPathNameW).
DWORD existingPath(LPCWSTR path, LPWSTR buffer, DWORD size) {
  if (!path) return fail(ERROR_INVALID_PARAMETER, 0ul);
  std::u16string given(wideView(path));
  MappedPath mapped;
  DWORD error = 0;
  if (!mapPath(given, mapped, &error)) return fail(error, 0ul);
  struct stat st;
  // The path must exist on the host; which error is reported otherwise depends on how it was
  // mapped.
  if (stat(mapped.host.c_str(), &st) != 0) return fail(missingError(mapped), 0ul);
  return copyOutWide(given, buffer, size);
}

}  // namespace
}  // namespace qv

using qv::fail;

extern "C" {

DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  return qv::copyOutWide(qv::temporaryFolder(), lpBuffer, nBufferLength);
}

UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) return fail(ERROR_INVALID_PARAMETER, 0u);
  DWORD injected;
  if (qv::injectedFault("GetTempFileNameW", &injected)) return fail(injected, 0u);
  std::u16string name;
  UINT number = qv::tempFileName(qv::wideView(lpPathName), qv::wideView(lpPrefixString), uUnique, name);
  if (number == 0) return 0;
  // tempFileName has kept the name below MAX_PATH characters; the caller's buffer must have room
  // for that many, as no size is passed in.
  qv::copyOutWide(name, lpTempFileName, MAX_PATH);
  return number;
}

DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart) {
  if (!lpFileName) return fail(ERROR_INVALID_PARAMETER, 0ul);
  std::u16string full;
  if (!qv::fullPathOf(qv::wideView(lpFileName), full)) return 0;
  DWORD result = qv::copyOutWide(full, lpBuffer, nBufferLength);
  // The file part points into the caller's buffer, so it is set only when the text fitted. For
  // "C:\a\b.txt" the last backslash is at 4 and the pointer goes to 5; a path ending in a
  // backslash has no file part.
  if (result < nBufferLength && lpFilePart)
    *lpFilePart = full.back() == u'\\' ? nullptr : lpBuffer + full.rfind(u'\\') + 1;
  return result;
}

DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
  return qv::copyOutWide(qv::currentDirectory(), lpBuffer, nBufferLength);
}

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR lpPathName) {
  if (!lpPathName) return fail(ERROR_INVALID_PARAMETER);
  qv::MappedPath mapped;
  DWORD error = 0;
  if (!qv::mapPath(qv::wideView(lpPathName), mapped, &error)) return fail(error);
  struct stat st;
  if (stat(mapped.host.c_str(), &st) != 0) return fail(qv::missingError(mapped));
  if (!S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
  // Reached only after the folder is known to exist, so a failed call leaves the current directory
  // as it was.
  qv::setCurrentDirectory(mapped.full);
  return TRUE;
}

UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return qv::copyOutWide(qv::kWindowsDirectory, lpBuffer, uSize);
}

UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return qv::copyOutWide(qv::kSystemDirectory, lpBuffer, uSize);
}

UINT WINAPI GetSystemWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) { return GetWindowsDirectoryW(lpBuffer, uSize); }

DWORD WINAPI GetLongPathNameW(LPCWSTR lpszShortPath, LPWSTR lpszLongPath, DWORD cchBuffer) {
  return qv::existingPath(lpszShortPath, lpszLongPath, cchBuffer);
}

DWORD WINAPI GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer) {
  return qv::existingPath(lpszLongPath, lpszShortPath, cchBuffer);
}

BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  qv::MappedPath mapped;
  DWORD error = 0;
  std::u16string folder = lpDirectoryName ? std::u16string(qv::wideView(lpDirectoryName)) : qv::currentDirectory();
  if (!qv::mapPath(folder, mapped, &error)) return fail(error);
  struct statvfs vfs;
  if (statvfs(mapped.host.c_str(), &vfs) != 0) return fail(qv::errorFromErrno(errno, &mapped));
  // statvfs counts blocks in units of f_frsize; f_bsize stands in when that is zero. With
  // 4096-byte units, 1000 blocks are 4096000 bytes.
  ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // f_bavail leaves out the blocks reserved for privileged users, which f_bfree below includes.
  if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = unit * vfs.f_bavail;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = unit * vfs.f_blocks;
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = unit * vfs.f_bfree;
  return TRUE;
}

UINT WINAPI GetDriveTypeW(LPCWSTR lpRootPathName) {
  std::u16string_view root = lpRootPathName ? qv::wideView(lpRootPathName) : std::u16string_view(u"C:\\");
  // Accepts "C:", "C:\" and "C:/" in either case; a deeper path such as "C:\temp" is not a root.
  bool drive = root.size() >= 2 && (root[0] | 0x20) == u'c' && root[1] == u':' && (root.size() == 2 || (root.size() == 3 && qv::isSlash(root[2])));
  return drive || (root.size() == 1 && qv::isSlash(root[0])) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

// The ANSI forms.

DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
  return qv::copyOutAnsi(qv::temporaryFolder(), lpBuffer, nBufferLength);
}

UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) return fail(ERROR_INVALID_PARAMETER, 0u);
  DWORD injected;
  // Uses the wide function's name, so one injected fault covers both forms.
  if (qv::injectedFault("GetTempFileNameW", &injected)) return fail(injected, 0u);
  std::u16string name;
  UINT number = qv::tempFileName(qv::fromAnsi(lpPathName), qv::fromAnsi(lpPrefixString), uUnique, name);
  if (number == 0) return 0;
  qv::copyOutAnsi(name, lpTempFileName, MAX_PATH);
  return number;
}

DWORD WINAPI GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart) {
  if (!lpFileName) return fail(ERROR_INVALID_PARAMETER, 0ul);
  std::u16string full;
  if (!qv::fullPathOf(qv::fromAnsi(lpFileName), full)) return 0;
  DWORD result = qv::copyOutAnsi(full, lpBuffer, nBufferLength);
  if (result < nBufferLength && lpFilePart) {
    // Searches the converted text, because a position in the UTF-16 path need not be the same byte
    // position in the ANSI one.
    char* cut = std::strrchr(lpBuffer, '\\');
    *lpFilePart = cut && cut[1] ? cut + 1 : nullptr;
  }
  return result;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
  return qv::copyOutAnsi(qv::currentDirectory(), lpBuffer, nBufferLength);
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName) {
  if (!lpPathName) return fail(ERROR_INVALID_PARAMETER);
  // The converted string is a temporary that lives until the call returns.
  return SetCurrentDirectoryW(qv::fromAnsi(lpPathName).c_str());
}

UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
  return qv::copyOutAnsi(qv::kWindowsDirectory, lpBuffer, uSize);
}

UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
  return qv::copyOutAnsi(qv::kSystemDirectory, lpBuffer, uSize);
}

UINT WINAPI GetSystemWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) { return GetWindowsDirectoryA(lpBuffer, uSize); }

// Sets where the next automatic name starts: 7 is tried first as "0007", while 0 and 65536 both
// start at 1.
void WINAPI QvSetNextTempFileNumber(UINT uNumber) { qv::uniqueCounter() = uNumber; }

}  // extern "C"
