// Internals the file functions share: the file object behind a file handle, share modes,
// host errors as Windows errors, attributes and times.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "kernel/handles.h"
#include "kernel/machine.h"

static_assert(sizeof(off_t) == 8, "file sources are built with _FILE_OFFSET_BITS 64");

namespace qv {

// Access rights that take part in share-mode checks.
constexpr DWORD kReadAccess = FILE_READ_DATA | FILE_EXECUTE;
constexpr DWORD kWriteAccess = FILE_WRITE_DATA | FILE_APPEND_DATA;
constexpr DWORD kDeleteAccess = DELETE;

// GENERIC_* rights turned into the specific file rights they stand for.
DWORD fileAccessRights(DWORD desired);

// An open file or folder. Closing the last handle (dropping the object) closes the host file,
// which releases its share locks, and deletes the file when a delete-on-close handle asked for it.
struct FileObject : KernelObject {
  ~FileObject() override;
  int fd = -1;
  bool ownsFd = true;
  bool directory = false;
  bool deleteOnClose = false;
  bool archiveSet = false;  // the archive attribute was set again since the handle opened
  DWORD access = 0;         // specific rights (fileAccessRights)
  dev_t device = 0;
  ino_t inode = 0;
  bool tracked = false;  // counted in the open-file table (file_sharing.cpp)
};

// Wraps a host descriptor (a standard stream, a pipe) as a file handle; the descriptor is
// closed with the handle only when owned.
HANDLE wrapHostDescriptor(int fd, DWORD access, bool owned);

// Opens or creates a file as CreateFileW does; nullptr with the error in *error.
std::shared_ptr<FileObject> openFile(std::u16string_view path, DWORD desiredAccess, DWORD shareMode,
                                     DWORD disposition, DWORD flagsAndAttributes, DWORD* error,
                                     bool* existed = nullptr);

// --- share modes (file_sharing.cpp) ---

// Serialises share checks and the changes they guard across all processes of a machine.
class ShareGuard {
 public:
  ShareGuard();
  ~ShareGuard();
  ShareGuard(const ShareGuard&) = delete;
  ShareGuard& operator=(const ShareGuard&) = delete;

 private:
  int fd_ = -1;
};

// With a ShareGuard held: checks a new open of `fd` (access rights, share mode) against every
// other open of the file and, when it fits, records it on `fd`. Returns 0 or
// ERROR_SHARING_VIOLATION.
DWORD claimShare(int fd, DWORD access, DWORD shareMode);
// With a ShareGuard held: whether some open of the file behind `fd` refuses to share `access`.
bool shareRefuses(int fd, DWORD access);
// Whether the file behind `host` may be deleted or renamed now (no open refuses deleting).
DWORD checkDeleteShare(const std::string& host);

// The table of files open in this process, for delete-on-close and delete-pending state.
void trackOpen(FileObject& file, const std::string& host);
void trackClose(FileObject& file);
bool deletePending(dev_t device, ino_t inode);
// A file open here was renamed: its delete-on-close deletes the new name.
void trackRename(dev_t device, ino_t inode, const std::string& host);

// --- host errors, attributes, times and ANSI names (file_support.cpp) ---

// The Windows error for a host errno; for ENOENT, `mapped` tells a missing file from a missing folder.
DWORD errorFromErrno(int error, const MappedPath* mapped = nullptr);
// ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND for a mapped path that does not exist.
DWORD missingError(const MappedPath& mapped);
// The Windows attributes of a host file.
DWORD attributesOf(const struct stat& st);
bool isReadOnly(const struct stat& st);
// Sets the attributes Windows keeps here (read-only, archive) on a host file.
bool applyAttributes(int fd, const struct stat& st, DWORD attributes);

FILETIME fileTimeFrom(const struct timespec& ts);
struct timespec timespecFrom(const FILETIME& ft);
// Creation time where the file system keeps one, else the last change.
FILETIME creationTimeOf(int fd, const char* path, const struct stat& st);

// ANSI strings of the A functions, in the ANSI code page (CP_ACP).
std::u16string fromAnsi(const char* text);
std::string toAnsi(std::u16string_view text);
// Copies `text` and a NUL into an ANSI buffer of `size` chars under the Windows size rule:
// the length without NUL when it fits, else the size needed with the NUL.
DWORD copyOutAnsi(std::u16string_view text, LPSTR buffer, DWORD size);
DWORD copyOutWide(std::u16string_view text, LPWSTR buffer, DWORD size);

}  // namespace qv
