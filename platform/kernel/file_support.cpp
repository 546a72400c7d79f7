// Host errors, attributes, times and ANSI names as the file functions give them to Windows code.
#define _FILE_OFFSET_BITS 64  // 64-bit offsets, sizes and inode numbers
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "kernel/files.h"

namespace qv {
namespace {

// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr ULONGLONG kUnixEpoch = 116444736000000000ULL;

}  // namespace

DWORD fileAccessRights(DWORD desired) {
  // Generic bits are cleared before their file-specific sets are added, so tests such as canRead
  // need to look at concrete rights alone: GENERIC_READ, 0x80000000, becomes 0x00120089.
  // MAXIMUM_ALLOWED counts as full access here, and openFile cuts it back for a read-only file.
  DWORD rights = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
  if (desired & GENERIC_READ) rights |= FILE_GENERIC_READ;
  if (desired & GENERIC_WRITE) rights |= FILE_GENERIC_WRITE;
  if (desired & GENERIC_EXECUTE) rights |= FILE_GENERIC_EXECUTE;
  if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED)) rights |= FILE_ALL_ACCESS;
  return rights;
}

DWORD missingError(const MappedPath& mapped) {
  // If there is no folder C:\none, C:\none\a.txt is a missing path; a missing name in an existing
  // folder is a missing file.
  return mapped.folderExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD errorFromErrno(int error, const MappedPath* mapped) {
  switch (error) {
    // A failure may leave errno at 0, and the answer must still be an error.
    case 0: return ERROR_GEN_FAILURE;
    case ENOENT: return mapped ? missingError(*mapped) : ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EISDIR: case ELOOP: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC: case EDQUOT: case EFBIG: return ERROR_DISK_FULL;
    case EMFILE: case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBUSY: return ERROR_BUSY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ESPIPE: return ERROR_SEEK_ON_DEVICE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EPIPE: return ERROR_BROKEN_PIPE;
    default: return ERROR_GEN_FAILURE;
  }
}

// Read-only is the owner's write bit; the archive attribute is kept as the absence of the
// sticky bit, which Linux ignores on regular files, so that every host file reads as archived
// (as files Windows creates or changes do) until SetFileAttributesW clears it.
bool isReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR); }

DWORD attributesOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  DWORD attributes = 0;
  if (isReadOnly(st)) attributes |= FILE_ATTRIBUTE_READONLY;
  if (!(st.st_mode & S_ISVTX)) attributes |= FILE_ATTRIBUTE_ARCHIVE;
  // Windows reports the normal attribute alone, when no other is set. Mode 0644 gives archive,
  // 0444 gives read-only and archive, and 01644 gives normal.
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool applyAttributes(int fd, const struct stat& st, DWORD attributes) {
  if (!S_ISREG(st.st_mode)) return true;  // folders keep no attributes here
  mode_t mode = st.st_mode & 07777;
  // Read-only clears all three write bits, but lifting it gives back the owner's alone: 0664
  // becomes 0444 and later 0644.
  if (attributes & FILE_ATTRIBUTE_READONLY)
    mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  if (attributes & FILE_ATTRIBUTE_ARCHIVE)
    mode &= ~S_ISVTX;
  else
    mode |= S_ISVTX;
  // With nothing to change, fchmod and its ownership test are skipped.
  if (mode == (st.st_mode & 07777)) return true;
  return fchmod(fd, mode) == 0;
}

FILETIME fileTimeFrom(const struct timespec& ts) {
  // The Unix epoch becomes 116444736000000000, high part 0x019DB1DE and low part 0xD53E8000.
  // Nanoseconds below 100 are dropped, and times before 1601 become 0.
  LONGLONG ticks = static_cast<LONGLONG>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100 + static_cast<LONGLONG>(kUnixEpoch);
  if (ticks < 0) ticks = 0;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(ticks) >> 32);
  return ft;
}

struct timespec timespecFrom(const FILETIME& ft) {
  ULONGLONG ticks = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  LONGLONG unixTicks = static_cast<LONGLONG>(ticks - kUnixEpoch);
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(unixTicks / 10000000LL);
  ts.tv_nsec = static_cast<long>((unixTicks % 10000000LL) * 100);
  // Division rounds toward zero, so times before 1970 can leave a negative remainder, which
  // futimens rejects. One tick before 1970 gives 0 s and -100 ns, which becomes -1 s and 999999900
  // ns.
  if (ts.tv_nsec < 0) {
    ts.tv_nsec += 1000000000L;
    ts.tv_sec -= 1;
  }
  return ts;
}

FILETIME creationTimeOf(int fd, const char* path, const struct stat& st) {
  struct statx sx;
  int rc = fd >= 0 ? statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) : statx(AT_FDCWD, path, 0, STATX_BTIME, &sx);
  // Not every file system records a birth time. The mask tells whether the host filled it in;
  // otherwise the last write time stands in.
  if (rc == 0 && (sx.stx_mask & STATX_BTIME)) {
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(sx.stx_btime.tv_sec);
    ts.tv_nsec = static_cast<long>(sx.stx_btime.tv_nsec);
    return fileTimeFrom(ts);
  }
  return fileTimeFrom(st.st_mtim);
}

std::u16string fromAnsi(const char* text) {
  std::u16string out;
  if (!text || !*text) return out;
  int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  // The -1 makes the count include the terminator: "ab" gives 3, and the string is cut back to 2
  // at the end. A count of 1 is an empty text and 0 a failure.
  if (length <= 1) return out;
  out.resize(length);
  MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), length);
  out.resize(length - 1);
  return out;
}

std::string toAnsi(std::u16string_view text) {
  std::string out;
  if (text.empty()) return out;
  int count = static_cast<int>(text.size());
  // The length is passed explicitly because a view need not end in a zero, so the result has no
  // terminator to cut off.
  int length = WideCharToMultiByte(CP_ACP, 0, text.data(), count, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return out;
  out.resize(length);
  WideCharToMultiByte(CP_ACP, 0, text.data(), count, out.data(), length, nullptr, nullptr);
  return out;
}

DWORD copyOutWide(std::u16string_view text, LPWSTR buffer, DWORD size) {
  // With 5 characters, a size of 5 returns 6, the room needed with the terminator; a size of 6
  // copies and returns 5. A result below size therefore means success.
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memmove(buffer, text.data(), text.size() * sizeof(WCHAR));
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

DWORD copyOutAnsi(std::u16string_view text, LPSTR buffer, DWORD size) {
  // Converted before the size test, since the ANSI byte count can differ from the UTF-16 length.
  std::string ansi = toAnsi(text);
  if (!buffer || size <= ansi.size()) return static_cast<DWORD>(ansi.size() + 1);
  std::memmove(buffer, ansi.data(), ansi.size());
  buffer[ansi.size()] = 0;
  return static_cast<DWORD>(ansi.size());
}

}  // namespace qv
