// Files and folders by name: delete, move, copy, make and remove folders, attributes.
#define _FILE_OFFSET_BITS 64  // 64-bit offsets, sizes and inode numbers
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "kernel/files.h"
#include "kernel/unicode.h"

namespace qv {
namespace {

bool isRoot(const MappedPath& mapped) { return mapped.full == u"C:\\"; }

bool hasExtendedPrefix(std::u16string_view path) {
  return path.size() >= 4 && path[0] == u'\\' && path[1] == u'\\' && path[2] == u'?' && path[3] == u'\\';
}

// Whether the process's current directory is the folder or inside it (Windows keeps it open).
bool holdsCurrentDirectory(const std::u16string& full) {
  std::u16string cwd = currentDirectory();
  if (equalsNoCase(cwd, full)) return true;
  // A prefix match alone would put C:\workshop inside C:\work, so the character after the prefix
  // must be a backslash: at index 7, C:\workshop has an s, while C:\work\sub has the backslash.
  // The size test keeps that index in range. The drive root already ends in a backslash and would
  // not match its own subfolders, so callers refuse the root first.
  return cwd.size() > full.size() && equalsNoCase(std::u16string_view(cwd).substr(0, full.size()), full) &&
         cwd[full.size()] == u'\\';
}

// On success mapped and st are both filled; on failure the last error is set, so callers return
// their own failure value at once. With follow set, st describes what a link points to, and a link
// without a target counts as missing; without it, st describes the link itself.
bool mapExisting(const WCHAR* path, MappedPath& mapped, struct stat& st, bool follow) {
  DWORD error = 0;
  if (!path) return fail(ERROR_PATH_NOT_FOUND);
  if (!mapPath(wideView(path), mapped, &error)) return fail(error);
  if ((follow ? stat(mapped.host.c_str(), &st) : lstat(mapped.host.c_str(), &st)) != 0)
    return fail(errorFromErrno(errno, &mapped));
  // A trailing slash promises a folder. Links pass because lstat does not tell what they lead to.
  if (mapped.trailingSlash && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) return fail(ERROR_INVALID_NAME);
  return true;
}

// The content, mode and last write time of one file copied to another, as CopyFileW does.
BOOL copyFile(const WCHAR* existing, const WCHAR* target, bool failIfExists) {
  if (!existing || !target) return fail(ERROR_PATH_NOT_FOUND);
  DWORD error = 0;
  // The source does not share writing while it is copied. Copying a file onto itself therefore
  // fails at the second open, and openFile checks shares before it truncates, so the data
  // survives.
  auto in = openFile(wideView(existing), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, 0, &error);
  if (!in) return fail(error);
  struct stat source;
  if (fstat(in->fd, &source) != 0) return fail(errorFromErrno(errno));
  auto out = openFile(wideView(target), GENERIC_WRITE, 0, failIfExists ? CREATE_NEW : CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, &error);
  if (!out) return fail(error);
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    ssize_t n = read(in->fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    // write may take fewer bytes than asked: if 40000 of 65536 bytes go out, the next round sends
    // the other 25536. A write that fails or takes nothing sets n to -1, which leads to the same
    // cleanup as a failed read.
    ssize_t written = 0;
    while (n > 0 && written < n) {
      ssize_t w = write(out->fd, buffer.data() + written, n - written);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        n = -1;
        break;
      }
      written += w;
    }
    if (n < 0) {
      // A copy that failed half way is not left behind.
      error = errorFromErrno(errno ? errno : ENOSPC);
      MappedPath mapped;
      DWORD ignored;
      // The handle is closed before the name is removed. The error was taken from errno earlier,
      // because these calls may change it.
      out.reset();
      if (mapPath(wideView(target), mapped, &ignored)) unlink(mapped.host.c_str());
      return fail(error);
    }
  }
  fchmod(out->fd, source.st_mode & 0777);  // the same read-only state, archived
  // The times are set after the last write, since each write moves the write time to the present.
  struct timespec times[2] = {source.st_atim, source.st_mtim};
  futimens(out->fd, times);
  return TRUE;
}

}  // namespace
}  // namespace qv

using qv::fail;

extern "C" {

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  qv::MappedPath mapped;
  struct stat st;
  if (!qv::mapExisting(lpFileName, mapped, st, false)) return FALSE;
  if (S_ISDIR(st.st_mode) || qv::isReadOnly(st)) return fail(ERROR_ACCESS_DENIED);
  // Held until the function returns, so that no openFile can slip in between the share check and
  // the unlink.
  qv::ShareGuard share;
  if (qv::deletePending(st.st_dev, st.st_ino)) return fail(ERROR_ACCESS_DENIED);
  // checkDeleteShare opens the name and would follow a link, testing a file that is not the one
  // being deleted.
  if (!S_ISLNK(st.st_mode))
    if (DWORD conflict = qv::checkDeleteShare(mapped.host)) return fail(conflict);
  // The name goes at once; handles still open keep the data until they close.
  if (unlink(mapped.host.c_str()) != 0) return fail(qv::errorFromErrno(errno, &mapped));
  return TRUE;
}

BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  if (!lpNewFileName || (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT)) return fail(ERROR_INVALID_PARAMETER);
  qv::MappedPath from, to;
  struct stat source;
  if (!qv::mapExisting(lpExistingFileName, from, source, false)) return FALSE;
  DWORD error = 0;
  if (!qv::mapPath(qv::wideView(lpNewFileName), to, &error)) return fail(error);
  if (qv::isRoot(from) || qv::isRoot(to)) return fail(ERROR_ACCESS_DENIED);
  if (!to.folderExists) return fail(ERROR_PATH_NOT_FOUND);
  if (S_ISDIR(source.st_mode) && qv::holdsCurrentDirectory(from.full)) return fail(ERROR_SHARING_VIOLATION);

  std::string target = to.host;
  struct stat existing;
  bool targetExists = lstat(to.host.c_str(), &existing) == 0;
  // Device and inode match when both names reach one file, as when C:\a.txt is moved to C:\A.TXT.
  // The last part of the host path is then replaced by the caller's spelling, and targetExists is
  // cleared so that the file does not block its own rename. If the spelling is already the same,
  // nothing is left to do.
  if (targetExists && existing.st_dev == source.st_dev && existing.st_ino == source.st_ino) {
    // The same file under another spelling: a change of case is a rename to the new spelling.
    std::u16string name = to.full.substr(to.full.rfind(u'\\') + 1);
    target = to.host.substr(0, to.host.rfind('/') + 1) + qv::toUtf8(name);
    if (target == from.host) return TRUE;
    targetExists = false;
  }
  if (targetExists) {
    if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return fail(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(existing.st_mode) || S_ISDIR(source.st_mode) || qv::isReadOnly(existing))
      return fail(ERROR_ACCESS_DENIED);
  }
  {
    // This scope must end before the copy below: copyFile and DeleteFileW take a ShareGuard
    // themselves, and its process mutex is not recursive, so holding it across them would
    // deadlock.
    qv::ShareGuard share;
    if (qv::deletePending(source.st_dev, source.st_ino)) return fail(ERROR_ACCESS_DENIED);
    if (S_ISREG(source.st_mode))
      if (DWORD conflict = qv::checkDeleteShare(from.host)) return fail(conflict);
    // A replaced file loses its name just as a deleted one does, so handles open on it must share
    // deletion too.
    if (targetExists && S_ISREG(existing.st_mode))
      if (DWORD conflict = qv::checkDeleteShare(to.host)) return fail(conflict);
    int rc;
    if (targetExists) {
      rc = rename(from.host.c_str(), target.c_str());
    } else {
      // RENAME_NOREPLACE makes the host refuse a target that has appeared since the lstat above,
      // where a plain rename would overwrite it. EINVAL or ENOSYS means the flag is not supported
      // here; a second lstat then looks for the target just before a plain rename.
      rc = renameat2(AT_FDCWD, from.host.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
      if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        struct stat raced;
        if (lstat(target.c_str(), &raced) == 0) {
          errno = EEXIST;
        } else {
          rc = rename(from.host.c_str(), target.c_str());
        }
      }
    }
    if (rc == 0) {
      // The table of open files keeps names for delete-on-close. With the old name, trackClose
      // would not find the file and would leave it in place.
      qv::trackRename(source.st_dev, source.st_ino, target);
      return TRUE;
    }
    if (errno == EEXIST || errno == ENOTEMPTY) return fail(ERROR_ALREADY_EXISTS);
    // EXDEV goes on to the copy if the caller allows it. copyFile moves the data of one file, so
    // folders and links stop here.
    if (errno != EXDEV || !(dwFlags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(source.st_mode))
      return fail(qv::errorFromErrno(errno, &to));
  }
  // Another file system inside the machine: copy, then delete the original.
  if (!qv::copyFile(lpExistingFileName, lpNewFileName, !(dwFlags & MOVEFILE_REPLACE_EXISTING))) return FALSE;
  return DeleteFileW(lpExistingFileName);
}

BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
  return MoveFileExW(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  return qv::copyFile(lpExistingFileName, lpNewFileName, bFailIfExists != FALSE);
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  if (!lpPathName) return fail(ERROR_PATH_NOT_FOUND);
  qv::MappedPath mapped;
  DWORD error = 0;
  if (!qv::mapPath(qv::wideView(lpPathName), mapped, &error)) return fail(error);
  if (qv::isRoot(mapped)) return fail(ERROR_ACCESS_DENIED);
  // A folder must leave room for an 8.3 file name inside it.
  if (!qv::hasExtendedPrefix(qv::wideView(lpPathName)) && mapped.full.size() > MAX_PATH - 12)
    return fail(ERROR_FILENAME_EXCED_RANGE);
  if (mapped.exists) return fail(ERROR_ALREADY_EXISTS);
  if (!mapped.folderExists) return fail(ERROR_PATH_NOT_FOUND);
  // The host repeats both tests: a name taken since the mapping gives EEXIST and the same
  // ERROR_ALREADY_EXISTS, and a parent folder that has vanished gives ENOENT, reported as a
  // missing path.
  if (mkdir(mapped.host.c_str(), 0777) != 0)
    return fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : qv::errorFromErrno(errno, &mapped));
  return TRUE;
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
  qv::MappedPath mapped;
  struct stat st;
  if (!qv::mapExisting(lpPathName, mapped, st, false)) return FALSE;
  if (qv::isRoot(mapped)) return fail(ERROR_ACCESS_DENIED);
  if (S_ISLNK(st.st_mode)) {
    // A link to a folder is removed as the link; a link to a file is no folder.
    struct stat target;
    // stat follows the link where lstat did not, and a link whose target is gone counts as no
    // folder. The link goes by unlink, since rmdir does not accept links.
    if (stat(mapped.host.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return fail(ERROR_DIRECTORY);
    return unlink(mapped.host.c_str()) == 0 ? TRUE : fail(qv::errorFromErrno(errno, &mapped));
  }
  if (!S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
  if (qv::holdsCurrentDirectory(mapped.full)) return fail(ERROR_SHARING_VIOLATION);
  if (rmdir(mapped.host.c_str()) != 0)
    return fail(errno == EEXIST || errno == ENOTEMPTY ? ERROR_DIR_NOT_EMPTY : qv::errorFromErrno(errno, &mapped));
  return TRUE;
}

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  qv::MappedPath mapped;
  struct stat st;
  if (!qv::mapExisting(lpFileName, mapped, st, true)) return INVALID_FILE_ATTRIBUTES;
  return qv::attributesOf(st);
}

BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  qv::MappedPath mapped;
  struct stat st;
  if (!qv::mapExisting(lpFileName, mapped, st, true)) return FALSE;
  if (!S_ISREG(st.st_mode)) return TRUE;
  // Read access is enough, since fchmod depends on ownership and not on how the file was opened; a
  // read-only file can thus be made writable again. O_NONBLOCK avoids waiting if the name has
  // become a pipe.
  int fd = open(mapped.host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(qv::errorFromErrno(errno, &mapped));
  bool done = qv::applyAttributes(fd, st, dwFileAttributes);
  // close may overwrite errno, which must still describe the failure of applyAttributes.
  int saved = errno;
  close(fd);
  return done ? TRUE : fail(qv::errorFromErrno(saved));
}

BOOL WINAPI GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation) {
  if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation) return fail(ERROR_INVALID_PARAMETER);
  qv::MappedPath mapped;
  struct stat st;
  if (!qv::mapExisting(lpFileName, mapped, st, true)) return FALSE;
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
  data->dwFileAttributes = qv::attributesOf(st);
  data->ftCreationTime = qv::creationTimeOf(-1, mapped.host.c_str(), st);
  data->ftLastAccessTime = qv::fileTimeFrom(st.st_atim);
  data->ftLastWriteTime = qv::fileTimeFrom(st.st_mtim);
  // Anything but a regular file reports 0. A file of 5 GiB, 0x140000000 bytes, gives a high part
  // of 1 and a low part of 0x40000000.
  ULONGLONG size = S_ISREG(st.st_mode) ? static_cast<ULONGLONG>(st.st_size) : 0;
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  return TRUE;
}

// The ANSI forms convert their names and call the wide forms.

BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
  if (!lpFileName) return fail(ERROR_PATH_NOT_FOUND);
  return DeleteFileW(qv::fromAnsi(lpFileName).c_str());
}

BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
  if (!lpExistingFileName) return fail(ERROR_PATH_NOT_FOUND);
  // fromAnsi turns null into an empty string, so the null is passed on separately; MoveFileExW
  // answers it with ERROR_INVALID_PARAMETER.
  std::u16string to = qv::fromAnsi(lpNewFileName);
  return MoveFileExW(qv::fromAnsi(lpExistingFileName).c_str(), lpNewFileName ? to.c_str() : nullptr, dwFlags);
}

BOOL WINAPI MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
  return MoveFileExA(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
  if (!lpExistingFileName || !lpNewFileName) return fail(ERROR_PATH_NOT_FOUND);
  return CopyFileW(qv::fromAnsi(lpExistingFileName).c_str(), qv::fromAnsi(lpNewFileName).c_str(), bFailIfExists);
}

BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  if (!lpPathName) return fail(ERROR_PATH_NOT_FOUND);
  return CreateDirectoryW(qv::fromAnsi(lpPathName).c_str(), lpSecurityAttributes);
}

BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName) {
  if (!lpPathName) return fail(ERROR_PATH_NOT_FOUND);
  return RemoveDirectoryW(qv::fromAnsi(lpPathName).c_str());
}

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
  // Failure is INVALID_FILE_ATTRIBUTES here, so the value is given to fail explicitly.
  if (!lpFileName) return fail(ERROR_PATH_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
  return GetFileAttributesW(qv::fromAnsi(lpFileName).c_str());
}

BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
  if (!lpFileName) return fail(ERROR_PATH_NOT_FOUND);
  return SetFileAttributesW(qv::fromAnsi(lpFileName).c_str(), dwFileAttributes);
}

}  // extern "C"
