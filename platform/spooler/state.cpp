// Where the spooler keeps its state in the machine, machine-wide locks, and name checks.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/machine.h"
#include "kernel/unicode.h"
#include "spooler/spooler.h"

namespace qv::spl {

// Ties the spooler to one machine on disk: Windows folder names are mapped to host paths, and
// small host files in one state folder serve as lock files and as the administrator switch. The
// state folder is created on demand by whichever function asks for it first, so no setup call is
// needed. Because the state is files and not memory, every process working on the same machine
// root sees the same locks and the same switch.
const WCHAR kPrintersKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
const WCHAR kDriversKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-3";
const WCHAR kEnvironment[] = u"Windows NT x86";
const WCHAR kDriverDirectory[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86";
const WCHAR kPrinterDataKey[] = u"PrinterDriverData";

std::u16string driverFolder() {
  std::u16string folder = std::u16string(kDriverDirectory) + u"\\3";
  std::string host;
  if (hostPathOf(folder, host)) makeHostFolders(host);
  return folder;
}

bool hostPathOf(std::u16string_view windowsPath, std::string& host) {
  DWORD error = 0;
  if (mapPath(windowsPath, host, &error)) return true;
  SetLastError(error);
  return false;
}

// For "/a/b" the first piece is empty and skipped, then "/a" and "/a/b" are made in turn, parents
// first. EEXIST counts as success, so repeating the call is harmless.
bool makeHostFolders(const std::string& path) {
  std::string current;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    current = path.substr(0, slash);
    if (!current.empty() && mkdir(current.c_str(), 0777) != 0 && errno != EEXIST) return false;
    start = slash + 1;
  }
  return true;
}

std::string stateFolder() {
  std::string folder = machineRoot() + "/spooler";
  mkdir(folder.c_str(), 0777);
  return folder;
}

MachineLock::MachineLock(const char* name) {
  std::string path = stateFolder() + "/" + name + ".lock";
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // A signal can interrupt the wait, so EINTR tries again; otherwise the constructor would return
  // without the lock.
  if (fd_ >= 0)
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

MachineLock::~MachineLock() {
  if (fd_ >= 0) close(fd_);  // closing the descriptor releases the lock
}

bool userIsAdmin() {
  struct stat st;
  // The marker means "not an administrator", so a machine without it runs as one.
  return stat((stateFolder() + "/not-admin").c_str(), &st) != 0;
}

bool isLocalServer(const WCHAR* name) { return !name || !*name; }

bool validPrinterName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxPrinterName) return false;
  return name.find_first_of(u"\\,") == std::u16string_view::npos;
}

bool knownEnvironment(const WCHAR* environment) {
  return !environment || !*environment || equalsNoCase(wideView(environment), kEnvironment);
}

// Cuts after the last backslash, slash or colon, so "C:MAIN.DLL" also gives "MAIN.DLL".
std::u16string fileNamePart(std::u16string_view path) {
  size_t cut = path.find_last_of(u"\\/:");
  return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace qv::spl

extern "C" void WINAPI QvSetUserIsAdmin(BOOL isAdmin) {
  std::string marker = qv::spl::stateFolder() + "/not-admin";
  if (isAdmin) {
    unlink(marker.c_str());
  } else {
    int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) close(fd);
  }
}
