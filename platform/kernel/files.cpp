// File handles: CreateFileW and the I/O on an open file.
#define _FILE_OFFSET_BITS 64  // 64-bit offsets, sizes and inode numbers
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/faults.h"
#include "kernel/files.h"
#include "kernel/unicode.h"

namespace qv {
namespace {

// Callers report a null result as ERROR_INVALID_HANDLE. The shared pointer keeps the object alive
// for the whole call, even if another thread closes the handle meanwhile.
std::shared_ptr<FileObject> fileOf(HANDLE handle) { return lookupHandleAs<FileObject>(handle); }

bool canRead(const FileObject& f) { return (f.access & FILE_READ_DATA) != 0; }
// Append-only access counts as writing; SetEndOfFile, which can cut data off, asks for
// FILE_WRITE_DATA itself.
bool canWrite(const FileObject& f) { return (f.access & (FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0; }

// A regular file's data moves in a loop until done; a pipe or terminal gives what it has.
bool isStream(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && !S_ISREG(st.st_mode);
}

// Windows sets the archive attribute again when a file's data changes.
void markArchive(FileObject& f) {
  // The flag limits this work to the first change through a handle, so that later writes cost no
  // fstat. Archive is stored as the absence of the sticky bit, so setting it clears that bit:
  // 01644 becomes 0644.
  if (f.archiveSet) return;
  f.archiveSet = true;
  struct stat st;
  if (fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_ISVTX)) fchmod(f.fd, st.st_mode & 07777 & ~S_ISVTX);
}

LONGLONG overlappedOffset(const OVERLAPPED* ov) {
  return static_cast<LONGLONG>((static_cast<ULONGLONG>(ov->OffsetHigh) << 32) | ov->Offset);
}

// Moves the file pointer; false with the error set. Positions before the start are refused.
bool seekTo(FileObject& f, LONGLONG distance, DWORD method, LONGLONG* result) {
  LONGLONG base;
  switch (method) {
    case FILE_BEGIN:
      base = 0;
      break;
    case FILE_CURRENT:
      base = lseek(f.fd, 0, SEEK_CUR);
      break;
    case FILE_END: {
      struct stat st;
      base = fstat(f.fd, &st) == 0 ? (f.directory ? 0 : st.st_size) : -1;
      break;
    }
    default:
      return fail(ERROR_INVALID_PARAMETER);
  }
  // A base of -1 marks a failed lseek or fstat, with errno still describing it. A pipe, for
  // instance, cannot seek and gives ERROR_SEEK_ON_DEVICE.
  if (base < 0) return fail(errorFromErrno(errno));
  LONGLONG target = base + distance;
  // The target is worked out before the pointer moves, so a refused seek leaves it where it was:
  // -120 from the end of a 100-byte file gives -20 and fails.
  if (target < 0) return fail(ERROR_NEGATIVE_SEEK);
  if (lseek(f.fd, target, SEEK_SET) < 0) return fail(errorFromErrno(errno));
  *result = target;
  return true;
}

}  // namespace

FileObject::~FileObject() {
  // trackClose compares device and inode before it deletes by name. It runs while the descriptor
  // is still open, because the host cannot give the inode number of an open file to another one.
  if (tracked) trackClose(*this);
  if (ownsFd && fd >= 0) close(fd);
}

HANDLE wrapHostDescriptor(int fd, DWORD access, bool owned) {
  auto file = std::make_shared<FileObject>();
  file->fd = fd;
  file->ownsFd = owned;
  file->access = fileAccessRights(access);
  // A wrapped descriptor goes into neither the table of open files nor the share locks, and with
  // archiveSet already true, markArchive leaves its mode alone.
  file->archiveSet = true;
  return insertHandle(std::move(file));
}

// Opens a file in an order that matters: find or create it, check for a pending delete, claim the
// shares, and after that truncate and set attributes, so that a refused open leaves an existing
// file's data untouched. Errors go to *error and not to the last error; the result is then null.
// existed may be null.
std::shared_ptr<FileObject> openFile(std::u16string_view path, DWORD desiredAccess, DWORD shareMode,
                                     DWORD disposition, DWORD flagsAndAttributes, DWORD* error, bool* existed) {
  auto refuse = [&](DWORD code) {
    *error = code;
    return std::shared_ptr<FileObject>();
  };
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return refuse(ERROR_INVALID_PARAMETER);
  DWORD access = fileAccessRights(desiredAccess);
  // Closing will delete the file, so the handle needs delete access; the read-only test and the
  // share claim below then take it into account.
  if (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) access |= DELETE;
  if (disposition == TRUNCATE_EXISTING && !(access & FILE_WRITE_DATA)) return refuse(ERROR_INVALID_PARAMETER);
  MappedPath mapped;
  if (!mapPath(path, mapped, error)) return nullptr;
  if (!mapped.folderExists) return refuse(ERROR_PATH_NOT_FOUND);

  ShareGuard share;  // the open, the share check and any truncation happen as one step
  int fd = -1;
  bool created = false, directory = false;
  bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  // The name can change between stat and open. If it vanishes, open gives ENOENT; if another
  // process creates it first, O_EXCL gives EEXIST. Both leave fd at -1 and start a new round with
  // a fresh stat, where CREATE_NEW, for example, then finds the file and refuses.
  for (int attempt = 0; fd < 0; ++attempt) {
    if (attempt == 8) return refuse(ERROR_ACCESS_DENIED);  // the name keeps changing under us
    struct stat st;
    if (stat(mapped.host.c_str(), &st) == 0) {
      if (disposition == CREATE_NEW) return refuse(ERROR_FILE_EXISTS);
      if (S_ISDIR(st.st_mode)) {
        if (!(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || truncate) return refuse(ERROR_ACCESS_DENIED);
        directory = true;
        fd = open(mapped.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      } else if (!S_ISREG(st.st_mode)) {
        return refuse(ERROR_ACCESS_DENIED);  // devices, pipes and sockets are not files of the machine
      } else {
        if (mapped.trailingSlash) return refuse(ERROR_INVALID_NAME);
        // MAXIMUM_ALLOWED asks for whatever the file permits, so a read-only file loses the rights
        // to write and delete instead of failing the open.
        if ((desiredAccess & MAXIMUM_ALLOWED) && isReadOnly(st)) access &= ~(FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE);
        // CREATE_ALWAYS with read access alone still needs a writable descriptor, because
        // ftruncate works through it. O_RDWR is used even for write-only requests, since the
        // shared locks of claimShare need a readable one.
        bool writes = (access & (FILE_WRITE_DATA | FILE_APPEND_DATA)) || truncate;
        if ((writes || (access & DELETE)) && isReadOnly(st)) return refuse(ERROR_ACCESS_DENIED);
        // O_NONBLOCK keeps the open from waiting if the name has become a pipe since the stat.
        int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        fd = open(mapped.host.c_str(), (writes ? O_RDWR : O_RDONLY) | flags);
        // The file may be writable but not readable for this user. If the caller did not ask to
        // read, a write-only descriptor will do, though it cannot hold the share locks.
        if (fd < 0 && errno == EACCES && writes && !(access & kReadAccess))
          fd = open(mapped.host.c_str(), O_WRONLY | flags);
      }
    } else if (errno == ENOENT) {
      if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) return refuse(ERROR_FILE_NOT_FOUND);
      if (mapped.trailingSlash) return refuse(ERROR_INVALID_NAME);
      // O_EXCL makes created certain: success means that this call made the file and did not open
      // one that had just appeared.
      fd = open(mapped.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd >= 0) created = true;
    } else {
      return refuse(errorFromErrno(errno, &mapped));
    }
    if (fd < 0 && errno != ENOENT && errno != EEXIST) return refuse(errorFromErrno(errno, &mapped));
  }

  auto file = std::make_shared<FileObject>();
  file->fd = fd;
  file->directory = directory;
  file->access = access;
  file->deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  struct stat st;
  if (fstat(fd, &st) != 0) return refuse(errorFromErrno(errno));
  // The stat above looked at the name; this looks at what was really opened.
  if (!directory && !S_ISREG(st.st_mode)) return refuse(ERROR_ACCESS_DENIED);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file->device = st.st_dev;
  file->inode = st.st_ino;
  if (deletePending(st.st_dev, st.st_ino)) return refuse(ERROR_ACCESS_DENIED);
  if (!directory) {
    if (DWORD conflict = claimShare(fd, access, shareMode)) return refuse(conflict);
  }
  // The share claim comes first, because truncating before it would destroy data that another
  // handle refuses to let go. A file just created is empty already.
  if (truncate && !created && ftruncate(fd, 0) != 0) return refuse(errorFromErrno(errno));
  if (created || disposition == CREATE_ALWAYS) {
    // A new file, or one replaced by CREATE_ALWAYS, takes the given attributes; Windows adds archive.
    DWORD attributes = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_ARCHIVE;
    // The host checks permissions at open, so a file created with FILE_ATTRIBUTE_READONLY can
    // still be written through this handle, while later opens for writing are refused.
    if (!directory && !applyAttributes(fd, st, attributes)) return refuse(errorFromErrno(errno));
    file->archiveSet = true;
  }
  // Counted last, once nothing can refuse the open any more; a count raised for a failed open
  // would hold back a pending delete.
  trackOpen(*file, mapped.host);
  if (existed) *existed = !created;
  return file;
}

}  // namespace qv

using qv::fail;

extern "C" {

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
  if (!lpFileName) return fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  DWORD error = 0;
  if (qv::injectedFault("CreateFileW", &error)) return fail(error, INVALID_HANDLE_VALUE);
  bool existed = false;
  auto file = qv::openFile(qv::wideView(lpFileName), dwDesiredAccess, dwShareMode, dwCreationDisposition,
                           dwFlagsAndAttributes, &error, &existed);
  if (!file) return fail(error, INVALID_HANDLE_VALUE);
  HANDLE handle = qv::insertHandle(std::move(file));
  bool replacing = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
  // Success sets the last error too: CREATE_ALWAYS and OPEN_ALWAYS return a valid handle together
  // with ERROR_ALREADY_EXISTS if the file was there. It is set after insertHandle so that nothing
  // later replaces it.
  SetLastError(replacing && existed ? ERROR_ALREADY_EXISTS : NO_ERROR);
  return handle;
}

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  if (!lpFileName) return fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  std::u16string name = qv::fromAnsi(lpFileName);
  return CreateFileW(name.c_str(), dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                     dwFlagsAndAttributes, hTemplateFile);
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  auto file = qv::fileOf(hFile);
  if (!file) return fail(ERROR_INVALID_HANDLE);
  if (file->directory) return fail(ERROR_INVALID_FUNCTION);
  if (!qv::canRead(*file)) return fail(ERROR_ACCESS_DENIED);
  if (!lpBuffer && nNumberOfBytesToRead) return fail(ERROR_NOACCESS);
  DWORD injected;
  if (qv::injectedFault("ReadFile", &injected)) return fail(injected);
  if (qv::injectedShortCount("ReadFile", &injected) && injected < nNumberOfBytesToRead) nNumberOfBytesToRead = injected;
  char* out = static_cast<char*>(lpBuffer);
  // On a pipe or terminal one successful read ends the loop; waiting to fill the buffer could
  // block although data has already arrived.
  bool stream = qv::isStream(file->fd);
  // An offset of -1 means reading at the file pointer; otherwise pread takes the position from the
  // OVERLAPPED.
  LONGLONG offset = lpOverlapped ? qv::overlappedOffset(lpOverlapped) : -1;
  DWORD done = 0;
  while (done < nNumberOfBytesToRead) {
    ssize_t n = offset >= 0 ? pread(file->fd, out + done, nNumberOfBytesToRead - done, offset + done)
                            : read(file->fd, out + done, nNumberOfBytesToRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
      return fail(errno == EPIPE ? ERROR_BROKEN_PIPE : qv::errorFromErrno(errno));
    }
    // End of file. Without an OVERLAPPED this is a success with 0 bytes, while with one a read
    // that got nothing fails with ERROR_HANDLE_EOF below.
    if (n == 0) break;
    done += static_cast<DWORD>(n);
    if (stream) break;
  }
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
  if (lpOverlapped) {
    // pread does not move the pointer. Asking for 100 bytes at offset 4 of a 10-byte file gives 6
    // and leaves the pointer at 10.
    lseek(file->fd, offset + done, SEEK_SET);  // a synchronous handle's pointer follows the transfer
    lpOverlapped->Internal = 0;
    lpOverlapped->InternalHigh = done;
    if (done == 0 && nNumberOfBytesToRead) return fail(ERROR_HANDLE_EOF);
  }
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  auto file = qv::fileOf(hFile);
  if (!file) return fail(ERROR_INVALID_HANDLE);
  if (file->directory) return fail(ERROR_INVALID_FUNCTION);
  if (!qv::canWrite(*file)) return fail(ERROR_ACCESS_DENIED);
  if (!lpBuffer && nNumberOfBytesToWrite) return fail(ERROR_NOACCESS);
  DWORD injected;
  if (qv::injectedFault("WriteFile", &injected)) return fail(injected);
  if (qv::injectedShortCount("WriteFile", &injected) && injected < nNumberOfBytesToWrite) nNumberOfBytesToWrite = injected;
  if (nNumberOfBytesToWrite == 0) return TRUE;  // a null write changes nothing
  const char* in = static_cast<const char*>(lpBuffer);
  LONGLONG offset = -1;
  // A handle that may append but not write data puts its bytes at the end, wherever its pointer or
  // the OVERLAPPED points.
  bool appendOnly = !(file->access & FILE_WRITE_DATA);
  if (lpOverlapped) {
    offset = qv::overlappedOffset(lpOverlapped);
    // An offset of all ones is the Windows way to ask for a write at the end of the file.
    if (lpOverlapped->Offset == 0xFFFFFFFF && lpOverlapped->OffsetHigh == 0xFFFFFFFF) appendOnly = true;
  }
  if (appendOnly) {
    struct stat st;
    // What is not a regular file has no end to append to; -1 selects a plain write.
    offset = fstat(file->fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
  }
  DWORD done = 0;
  while (done < nNumberOfBytesToWrite) {
    ssize_t n = offset >= 0 ? pwrite(file->fd, in + done, nNumberOfBytesToWrite - done, offset + done)
                            : write(file->fd, in + done, nNumberOfBytesToWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
      return fail(n == 0 ? ERROR_DISK_FULL : qv::errorFromErrno(errno));
    }
    done += static_cast<DWORD>(n);
  }
  // pwrite leaves the pointer alone, so it is moved here: appending 20 bytes to a 100-byte file
  // leaves it at 120.
  if (offset >= 0) lseek(file->fd, offset + done, SEEK_SET);
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
  if (lpOverlapped) {
    lpOverlapped->Internal = 0;
    lpOverlapped->InternalHigh = done;
  }
  qv::markArchive(*file);
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  auto file = qv::fileOf(hFile);
  if (!file) return fail(ERROR_INVALID_HANDLE, INVALID_SET_FILE_POINTER);
  LONGLONG distance = lDistanceToMove;
  // With a high part the low part is unsigned: high 0 and low -1 move 4294967295 bytes forward,
  // and it takes high -1 and low -1 to move one byte back. Without it, the low part keeps its
  // sign.
  if (lpDistanceToMoveHigh)
    distance = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                     static_cast<DWORD>(lDistanceToMove));
  LONGLONG position;
  if (!lpDistanceToMoveHigh) {
    // Without the high part the result must fit in 32 bits; check before moving.
    LONGLONG before = lseek(file->fd, 0, SEEK_CUR);
    if (!qv::seekTo(*file, distance, dwMoveMethod, &position)) return INVALID_SET_FILE_POINTER;
    if (position > 0xFFFFFFFFLL) {
      // seekTo has already moved the pointer, so it goes back. From 0xFFFFFFF0, a move by 0x20
      // would reach 0x100000010, which the return value cannot hold.
      lseek(file->fd, before, SEEK_SET);
      return fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    }
  } else {
    if (!qv::seekTo(*file, distance, dwMoveMethod, &position)) return INVALID_SET_FILE_POINTER;
    *lpDistanceToMoveHigh = static_cast<LONG>(position >> 32);
  }
  SetLastError(NO_ERROR);  // a low part of 0xFFFFFFFF is told from a failure by the last error
  return static_cast<DWORD>(position & 0xFFFFFFFF);
}

BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                             DWORD dwMoveMethod) {
  auto file = qv::fileOf(hFile);
  if (!file) return fail(ERROR_INVALID_HANDLE);
  LONGLONG position;
  if (!qv::seekTo(*file, liDistanceToMove.QuadPart, dwMoveMethod, &position)) return FALSE;
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = position;
  return TRUE;
}

BOOL WINAPI SetEndOfFile(HANDLE hFile) {
  auto file = qv::fileOf(hFile);
  if (!file) return fail(ERROR_INVALID_HANDLE);
  if (file->directory) return fail(ERROR_INVALID_FUNCTION);
  if (!(file->access & FILE_WRITE_DATA)) return fail(ERROR_ACCESS_DENIED);
  // The file ends at the pointer: data beyond it is cut off, and a pointer past the old end
  // extends the file with zeros.
  off_t position = lseek(file->fd, 0, SEEK_CUR);
  if (position < 0 || ftruncate(file->fd, position) != 0) return fail(qv::errorFromErrno(errno));
  qv::markArchive(*file);
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  LARGE_INTEGER size;
  // GetFileSizeEx has set the last error, which is left for the caller.
  if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size.HighPart);
  SetLastError(NO_ERROR);  // a low part of 0xFFFFFFFF is told from a failure by the last error
  return size.LowPart;
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  auto file = qv::fileOf(hFile);
  if (!file) return fail(ERROR_INVALID_HANDLE);
  if (!lpFileSize) return fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(file->fd, &st) != 0) return fail(qv::errorFromErrno(errno));
  // Folders, pipes and devices report 0 whatever the host says.
  lpFileSize->QuadPart = S_ISREG(st.st_mode) ? st.st_size : 0;
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
  auto file = qv::fileOf(hFile);
  if (!file) return fail(ERROR_INVALID_HANDLE);
  if (!qv::canWrite(*file)) return fail(ERROR_ACCESS_DENIED);
  // EINVAL means that the descriptor, such as a pipe, does not support syncing, and EROFS is
  // treated alike; both count as flushed.
  if (fdatasync(file->fd) != 0 && errno != EINVAL && errno != EROFS) return fail(qv::errorFromErrno(errno));
  return TRUE;
}

DWORD WINAPI GetFileType(HANDLE hFile) {
  auto object = qv::lookupHandle(hFile);
  if (!object) return fail(ERROR_INVALID_HANDLE, static_cast<DWORD>(FILE_TYPE_UNKNOWN));
  SetLastError(NO_ERROR);
  // A valid handle to something other than a file returns FILE_TYPE_UNKNOWN with NO_ERROR, which
  // tells it from an invalid handle.
  auto file = std::dynamic_pointer_cast<qv::FileObject>(object);
  struct stat st;
  if (!file || fstat(file->fd, &st) != 0) return FILE_TYPE_UNKNOWN;
  if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_DISK;
}

BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                        LPFILETIME lpLastWriteTime) {
  auto file = qv::fileOf(hFile);
  if (!file) return fail(ERROR_INVALID_HANDLE);
  struct stat st;
  if (fstat(file->fd, &st) != 0) return fail(qv::errorFromErrno(errno));
  if (lpCreationTime) *lpCreationTime = qv::creationTimeOf(file->fd, nullptr, st);
  if (lpLastAccessTime) *lpLastAccessTime = qv::fileTimeFrom(st.st_atim);
  if (lpLastWriteTime) *lpLastWriteTime = qv::fileTimeFrom(st.st_mtim);
  return TRUE;
}

BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime,
                        const FILETIME* lpLastWriteTime) {
  auto file = qv::fileOf(hFile);
  if (!file) return fail(ERROR_INVALID_HANDLE);
  if (!(file->access & FILE_WRITE_ATTRIBUTES)) return fail(ERROR_ACCESS_DENIED);
  // NULL, zero and all-ones leave a time as it is; the creation time cannot be set on the host.
  auto toHost = [](const FILETIME* ft) {
    // UTIME_OMIT makes futimens leave that time unchanged.
    struct timespec ts = {0, UTIME_OMIT};
    bool keep = !ft || (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) ||
                (ft->dwLowDateTime == 0xFFFFFFFF && ft->dwHighDateTime == 0xFFFFFFFF);
    return keep ? ts : qv::timespecFrom(*ft);
  };
  // futimens expects the access time first and the write time second.
  struct timespec times[2] = {toHost(lpLastAccessTime), toHost(lpLastWriteTime)};
  if (futimens(file->fd, times) != 0) return fail(qv::errorFromErrno(errno));
  return TRUE;
}

BOOL WINAPI GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
  auto file = qv::fileOf(hFile);
  if (!file) return fail(ERROR_INVALID_HANDLE);
  if (!lpFileInformation) return fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(file->fd, &st) != 0) return fail(qv::errorFromErrno(errno));
  BY_HANDLE_FILE_INFORMATION& info = *lpFileInformation;
  info.dwFileAttributes = qv::attributesOf(st);
  info.ftCreationTime = qv::creationTimeOf(file->fd, nullptr, st);
  info.ftLastAccessTime = qv::fileTimeFrom(st.st_atim);
  info.ftLastWriteTime = qv::fileTimeFrom(st.st_mtim);
  info.dwVolumeSerialNumber = static_cast<DWORD>(st.st_dev);
  ULONGLONG size = S_ISREG(st.st_mode) ? static_cast<ULONGLONG>(st.st_size) : 0;
  info.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  info.nFileSizeLow = static_cast<DWORD>(size);
  info.nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  // The inode number serves as the file index, so two handles to one file report the same index
  // and volume number, also when opened through different hard links.
  ULONGLONG index = static_cast<ULONGLONG>(st.st_ino);
  info.nFileIndexHigh = static_cast<DWORD>(index >> 32);
  info.nFileIndexLow = static_cast<DWORD>(index);
  return TRUE;
}

}  // extern "C"
