// Share modes between file handles, and the table of files open in this process.
//
// Every open of a file that has read, write or delete access holds open-file-description
// locks (fcntl F_OFD_SETLK, shared read locks) on its own host descriptor, at offsets far past
// any data: one byte for each kind of access it has and one for each kind it refuses to share.
// A lock belongs to the open file description, so two handles conflict alike whether they live
// in one process or in two, and the locks vanish with the descriptor, also when a process dies:
// no stale state is ever left behind. A new open asks (F_OFD_GETLK) whether any other
// description holds "refuses what I want" or "has what I refuse", and only then takes its own
// bytes; the question and the claim happen under an exclusive lock on one file of the machine
// (locks/files.lock), so that two opens, in any processes, never pass each other. The locks are
// advisory: they never hinder reads and writes. A handle whose descriptor cannot take read locks
// (a write-only file it may not read) is not seen by others; as Windows does not check shares
// for opens without read, write or delete access, those hold no locks either.
//
// Delete-pending state is kept per process: the last handle here to a file that a
// delete-on-close handle was opened for deletes it, by name, when that name still is the file.
#define _FILE_OFFSET_BITS 64  // 64-bit offsets, sizes and inode numbers
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "kernel/files.h"

namespace qv {
namespace {

// The lock bytes: access kinds at kLockBase + kind, refused kinds at kLockBase + 3 + kind.
constexpr off_t kLockBase = 0x7FFFFFFF00000000LL;
constexpr DWORD kKinds[3] = {kReadAccess, kWriteAccess, kDeleteAccess};
constexpr DWORD kShareOfKind[3] = {FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE};

off_t accessByte(int kind) { return kLockBase + kind; }
off_t refuseByte(int kind) { return kLockBase + 3 + kind; }

// Whether a description other than fd's holds a lock on the byte.
bool heldByOthers(int fd, off_t byte) {
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = byte;
  probe.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

void holdByte(int fd, off_t byte) {
  struct flock lock = {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  fcntl(fd, F_OFD_SETLK, &lock);
}

std::mutex& processShareLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

struct OpenFile {
  int handles = 0;
  bool pending = false;
  std::string host;
};

std::mutex g_tableLock;
std::map<std::pair<dev_t, ino_t>, OpenFile>& table() {
  static auto* t = new std::map<std::pair<dev_t, ino_t>, OpenFile>;
  return *t;
}

}  // namespace

ShareGuard::ShareGuard() {
  processShareLock().lock();
  std::string root = machineRoot();
  if (root.empty()) return;
  std::string folder = root + "/locks";
  std::string path = folder + "/files.lock";
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0 && errno == ENOENT) {
    mkdir(folder.c_str(), 0777);
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  }
  if (fd_ < 0) return;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  while (fcntl(fd_, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
  }
}

ShareGuard::~ShareGuard() {
  if (fd_ >= 0) close(fd_);  // releases the lock
  processShareLock().unlock();
}

DWORD claimShare(int fd, DWORD access, DWORD shareMode) {
  bool has[3], refuses[3];
  for (int k = 0; k < 3; ++k) {
    has[k] = (access & kKinds[k]) != 0;
    refuses[k] = (shareMode & kShareOfKind[k]) == 0;
  }
  if (!has[0] && !has[1] && !has[2]) return 0;
  for (int k = 0; k < 3; ++k) {
    if (has[k] && heldByOthers(fd, refuseByte(k))) return ERROR_SHARING_VIOLATION;
    if (refuses[k] && heldByOthers(fd, accessByte(k))) return ERROR_SHARING_VIOLATION;
  }
  for (int k = 0; k < 3; ++k) {
    if (has[k]) holdByte(fd, accessByte(k));
    if (refuses[k]) holdByte(fd, refuseByte(k));
  }
  return 0;
}

bool shareRefuses(int fd, DWORD access) {
  for (int k = 0; k < 3; ++k)
    if ((access & kKinds[k]) && heldByOthers(fd, refuseByte(k))) return true;
  return false;
}

DWORD checkDeleteShare(const std::string& host) {
  int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return 0;  // unreadable: nothing can be learnt, and no handle of ours holds locks on it
  bool refused = shareRefuses(fd, DELETE);
  close(fd);
  return refused ? ERROR_SHARING_VIOLATION : 0;
}

void trackOpen(FileObject& file, const std::string& host) {
  std::lock_guard<std::mutex> guard(g_tableLock);
  OpenFile& entry = table()[{file.device, file.inode}];
  ++entry.handles;
  entry.host = host;
  file.tracked = true;
}

void trackClose(FileObject& file) {
  std::string doomed;
  {
    std::lock_guard<std::mutex> guard(g_tableLock);
    auto it = table().find({file.device, file.inode});
    if (it == table().end()) return;
    if (file.deleteOnClose) it->second.pending = true;
    if (--it->second.handles > 0) return;
    if (it->second.pending) doomed = it->second.host;
    table().erase(it);
  }
  if (doomed.empty()) return;
  ShareGuard share;
  struct stat st;
  if (lstat(doomed.c_str(), &st) != 0 || st.st_dev != file.device || st.st_ino != file.inode) return;
  if (S_ISDIR(st.st_mode))
    rmdir(doomed.c_str());
  else
    unlink(doomed.c_str());
}

bool deletePending(dev_t device, ino_t inode) {
  std::lock_guard<std::mutex> guard(g_tableLock);
  auto it = table().find({device, inode});
  return it != table().end() && it->second.pending;
}

void trackRename(dev_t device, ino_t inode, const std::string& host) {
  std::lock_guard<std::mutex> guard(g_tableLock);
  auto it = table().find({device, inode});
  if (it != table().end()) it->second.host = host;
}

}  // namespace qv
