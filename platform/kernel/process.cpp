// Processes: CreateProcessW, the process objects it returns, exit codes and the command line.
//
// A child learns what Linux does not pass on from three environment variables, which this
// library reads and removes before the program's own code runs: QV_COMMAND_LINE (the command
// line exactly as given), QV_CURRENT_DIRECTORY (its Windows current directory) and QV_EXIT_FD
// (a pipe on which it reports its full 32-bit exit code; Linux keeps only 8 bits).
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/cmdline.h"
#include "kernel/handles.h"
#include "kernel/machine.h"
#include "kernel/modules.h"
#include "kernel/unicode.h"

// Starts child programs with posix_spawn and presents them as Windows process and thread handles.
// CreateProcessW finds and checks the program, prepares arguments and environment, and opens a
// pipe; in the child, readStartup takes the start-up values before main and registers the handler
// that writes the exit code to that pipe. Both handles share one Child, whose poll() reaps the
// process once and settles its exit code from the pipe, the wait status or a requested
// termination. Waiting, GetExitCodeProcess and TerminateProcess all go through poll(), and the
// mutex in Child guards what it settles.
extern char** environ;

namespace qv {
namespace {

// CreateProcessW writes these names, readStartup reads them and isPrivateVariable filters them, so
// a new variable has to be added in all three places.
const char kCommandLineVar[] = "QV_COMMAND_LINE";
const char kCurrentDirectoryVar[] = "QV_CURRENT_DIRECTORY";
const char kExitFdVar[] = "QV_EXIT_FD";

// What this process was started with.
struct Startup {
  std::u16string commandLine;
  // Tells an empty command line from a parent that passed none.
  bool given = false;
  // Write end of the parent's pipe, or -1 when nobody waits for a report.
  int exitFd = -1;
};

Startup& startup() {
  // Allocated on first use and never destroyed, so it is ready for the library constructor and
  // still valid in the exit handler.
  static auto* s = new Startup;
  return *s;
}

// on_exit hands over the status as given to exit(), before the kernel cuts it to 8 bits. Without a
// pipe this does nothing.
void reportExitCode(int status, void*) {
  int fd = startup().exitFd;
  if (fd < 0) return;
  DWORD code = static_cast<DWORD>(status);
  ssize_t written = write(fd, &code, sizeof code);
  (void)written;
}

// Runs when the library is loaded. Each value is converted before its variable is removed, since
// getenv returns a pointer into the environment.
__attribute__((constructor)) void readStartup() {
  Startup& s = startup();
  if (const char* line = getenv(kCommandLineVar)) {
    s.commandLine = fromUtf8(line);
    s.given = true;
    unsetenv(kCommandLineVar);
  }
  if (const char* folder = getenv(kCurrentDirectoryVar)) {
    std::u16string full;
    DWORD error = 0;
    // A folder that cannot be resolved is ignored, and the current directory keeps its default.
    if (fullWindowsPath(fromUtf8(folder), full, &error)) setCurrentDirectory(full);
    unsetenv(kCurrentDirectoryVar);
  }
  if (const char* fd = getenv(kExitFdVar)) {
    int n = atoi(fd);
    // Text that is not a number gives 0 and is refused together with the standard streams; fcntl
    // fails for a descriptor that is not open.
    if (n > 2 && fcntl(n, F_SETFD, FD_CLOEXEC) == 0) {  // not passed on to our own children
      s.exitFd = n;
      on_exit(reportExitCode, nullptr);
    }
    unsetenv(kExitFdVar);
  }
}

// One child process, shared by its process and thread handles.
struct Child {
  pid_t pid = 0;
  int exitFd = -1;  // read end of the exit-code pipe
  std::mutex lock;
  // Once true the pid has been given up and may belong to another process, so waitpid is not
  // called again.
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  // Records that TerminateProcess was asked for; poll() decides whether it was what ended the
  // child.
  bool terminated = false;
  DWORD terminateCode = 0;

  ~Child() {
    // A last chance to reap a child that has ended. If it does, exitFd becomes -1 and is not
    // closed twice.
    poll();
    if (exitFd >= 0) close(exitFd);
  }

  // Whether the child has ended; reaps it and settles its exit code the first time.
  bool poll() {
    std::lock_guard<std::mutex> guard(lock);
    if (ended) return true;
    int status = 0;
    // WNOHANG keeps this from blocking: 0 means the child still runs. An interrupted call also
    // counts as still running, and the next poll asks again.
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR)) return false;
    ended = true;
    DWORD reported = 0;
    // The child writes its code before it ends, so the code is already in the pipe here. A child
    // that died without reporting gives a short or failed read.
    bool fromChild = exitFd >= 0 && read(exitFd, &reported, sizeof reported) == sizeof reported;
    if (exitFd >= 0) close(exitFd);
    exitFd = -1;
    // The order matters. The requested code counts only if SIGKILL really ended the child; one
    // that finished just before keeps its own code. The reported code comes before the wait status
    // because exit(256) is reported as 256 but would be 0 in WEXITSTATUS.
    if (terminated && (r < 0 || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)))
      exitCode = terminateCode;
    else if (fromChild)
      exitCode = reported;
    else if (r > 0 && WIFEXITED(status))
      exitCode = WEXITSTATUS(status);
    else if (r > 0 && WIFSIGNALED(status))
      exitCode = signalExitCode(WTERMSIG(status));
    else
      exitCode = 0;  // reaped elsewhere
    return true;
  }

  // The exit code Windows gives a process that ended the way a signal ends one.
  static DWORD signalExitCode(int signal) {
    // Signals not listed give 1, including a SIGKILL that TerminateProcess did not send.
    switch (signal) {
      case SIGSEGV: case SIGBUS: return 0xC0000005;  // access violation
      case SIGILL: return 0xC000001D;                // illegal instruction
      case SIGFPE: return 0xC0000094;                // integer divide by zero
      case SIGABRT: return 3;                        // abort()
      case SIGINT: return 0xC000013A;                // control-C
      default: return 1;
    }
  }
};

// A process handle or the thread handle beside it: signaled once the child has ended.
struct ProcessObject : KernelObject {
  // Shared ownership lets either handle be closed while the other goes on working.
  std::shared_ptr<Child> child;
  bool thread = false;
  ProcessObject(std::shared_ptr<Child> c, bool isThread) : child(std::move(c)), thread(isThread) {}
  bool waitable() const override { return true; }
  // Nothing here announces the child's end, so each question asks the kernel again until it has
  // ended.
  bool signaled() override { return child->poll(); }
  bool polled() const override { return true; }
};

// The pseudo handle from GetCurrentProcess; callers test for it before they look up a
// ProcessObject.
bool isCurrentProcess(HANDLE h) { return h == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

// The colon counts too, so "C:tool" is resolved as a path and not searched for.
bool hasFolder(std::u16string_view name) { return name.find_first_of(u"\\/:") != std::u16string_view::npos; }

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool isRegularFile(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The host file a program name stands for; a name without an extension gets ".EXE".
bool findProgramFile(std::u16string name, std::string& host) {
  // Only a dot after the last separator marks an extension: "C:\v1.2\tool" becomes
  // "C:\v1.2\tool.EXE".
  size_t start = name.find_last_of(u"\\/:");
  start = start == std::u16string::npos ? 0 : start + 1;
  // A trailing dot asks for a name without extension: "tool." is looked up as "tool".
  if (!name.empty() && name.back() == u'.')
    name.pop_back();
  else if (name.find(u'.', start) == std::u16string::npos)
    name += u".EXE";
  if (name.empty()) return false;
  DWORD error = 0;
  if (hasFolder(name)) return mapPath(name, host, &error) && isRegularFile(host);
  // A bare name is searched for in the running program's folder, then the current directory, then
  // the system folder; the first match wins.
  std::string programFolder = programHostPath();
  programFolder = programFolder.substr(0, programFolder.rfind('/'));
  std::string folder;
  if (!programFolder.empty() && findFileInFolder(programFolder, name, host)) return true;
  if (mapPath(currentDirectory(), folder, &error) && findFileInFolder(folder, name, host)) return true;
  if (mapPath(u"C:\\WINDOWS\\system32", folder, &error) && findFileInFolder(folder, name, host)) return true;
  return false;
}

// The program a CreateProcessW call names. Returns 0 or the error.
DWORD findProgram(LPCWSTR application, std::u16string_view line, std::string& host) {
  // An application name is taken literally: no extension is added and no folders are searched.
  if (application) {
    DWORD error = 0;
    if (!mapPath(application, host, &error)) return error;
    return isRegularFile(host) ? 0 : ERROR_FILE_NOT_FOUND;
  }
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  line.remove_prefix(i);
  if (!line.empty() && line[0] == u'"') {
    size_t close = line.find(u'"', 1);
    // An unclosed quote takes the rest of the line. In "a b" with its quotes the closing one is at
    // 4, so 3 characters are kept.
    std::u16string_view name = line.substr(1, close == std::u16string_view::npos ? line.npos : close - 1);
    return findProgramFile(std::u16string(name), host) ? 0 : ERROR_FILE_NOT_FOUND;
  }
  // Unquoted: each run up to white space is tried in turn, "C:\Program" before "C:\Program Files\x".
  for (size_t end = 0; end <= line.size(); ++end) {
    if (end < line.size() && !isBlank(line[end])) continue;
    // Only the first blank after a word ends a candidate: for "tool  -x" these are "tool" and then
    // the whole line.
    if (end > 0 && !isBlank(line[end - 1]) && findProgramFile(std::u16string(line.substr(0, end)), host)) return 0;
  }
  return ERROR_FILE_NOT_FOUND;
}

// The 32-bit and 64-bit headers differ in layout, so the caller chooses the pair. ET_EXEC settles
// the question at once; ET_DYN covers both libraries and position-independent programs, so its
// segments must be searched.
template <class Ehdr, class Phdr>
bool elfIsProgram(int fd) {
  Ehdr header;
  if (pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return false;
  if (header.e_type == ET_EXEC) return true;
  // The loop steps by sizeof(Phdr), so a table with entries of another size would be misread.
  if (header.e_type != ET_DYN || header.e_phentsize != sizeof(Phdr)) return false;
  // A position-independent program has an interpreter; a shared library has none.
  for (unsigned n = 0; n < header.e_phnum; ++n) {
    Phdr segment;
    if (pread(fd, &segment, sizeof segment, header.e_phoff + n * sizeof(Phdr)) != static_cast<ssize_t>(sizeof segment))
      return false;
    if (segment.p_type == PT_INTERP) return true;
  }
  return false;
}

bool isProgram(const std::string& host) {
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char ident[EI_NIDENT] = {};
  bool program = false;
  // The identification bytes have the same layout in both classes, so they are read first to learn
  // which header follows. A short or foreign file is simply not a program.
  if (pread(fd, ident, sizeof ident, 0) == static_cast<ssize_t>(sizeof ident) && memcmp(ident, ELFMAG, SELFMAG) == 0) {
    if (ident[EI_CLASS] == ELFCLASS32) program = elfIsProgram<Elf32_Ehdr, Elf32_Phdr>(fd);
    if (ident[EI_CLASS] == ELFCLASS64) program = elfIsProgram<Elf64_Ehdr, Elf64_Phdr>(fd);
  }
  close(fd);
  return program;
}

// Windows has no execute permission: a program copied into the machine runs all the same.
bool makeExecutable(const std::string& host) {
  if (access(host.c_str(), X_OK) == 0) return true;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return false;
  // Gives execute permission to whoever may read: mode 0644 becomes 0755 and 0640 becomes 0750.
  // The access call afterwards decides, so chmod's own result is not needed.
  chmod(host.c_str(), st.st_mode | ((st.st_mode & 0444) >> 2));
  return access(host.c_str(), X_OK) == 0;
}

bool isPrivateVariable(const std::string& entry) {
  for (const char* name : {kCommandLineVar, kCurrentDirectoryVar, kExitFdVar, "QV_MACHINE"}) {
    size_t n = strlen(name);
    // Requiring '=' right after the name keeps longer names that merely begin the same way.
    if (entry.compare(0, n, name) == 0 && entry.size() > n && entry[n] == '=') return true;
  }
  return false;
}

// The child's environment: the given block (or ours), then the machine and the start-up values.
std::vector<std::string> childEnvironment(LPVOID block, bool unicode) {
  std::vector<std::string> entries;
  if (!block) {
    for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
  } else if (unicode) {
    // Both block forms are strings laid end to end, closed by an empty one. Each step skips a
    // string and its terminator.
    for (auto* p = static_cast<const WCHAR*>(block); *p; p += wideLength(p) + 1) entries.push_back(toUtf8(wideView(p)));
  } else {
    for (auto* p = static_cast<const char*>(block); *p; p += strlen(p) + 1) entries.emplace_back(p);
  }
  std::vector<std::string> result;
  // Drops entries that begin with '=', such as "=C:=C:\work", and old start-up values that would
  // otherwise compete with the new ones.
  for (auto& entry : entries)
    if (!entry.empty() && entry[0] != '=' && !isPrivateVariable(entry)) result.push_back(std::move(entry));
  // Added even when the caller's own block lacks it, so that the child uses the same machine
  // folder as its parent.
  std::string machine = machineRoot();
  if (!machine.empty()) result.push_back("QV_MACHINE=" + machine);
  return result;
}

DWORD spawnError(int error) {
  switch (error) {
    case EACCES: case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM: case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_BAD_EXE_FORMAT;
  }
}

std::u16string startupCommandLine() {
  Startup& s = startup();
  if (s.given) return s.commandLine;
  // Started by something else: the arguments Linux gave us, joined as Windows would write them.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  // The arguments are separated by zero bytes. Two in a row stand for an empty argument, which is
  // kept.
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::u16string> args;
  for (size_t start = 0; start < raw.size();) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.push_back(fromUtf8(std::string_view(raw).substr(start, end - start)));
    start = end + 1;
  }
  return joinCommandLine(args);
}

}  // namespace
}  // namespace qv

extern "C" {

BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL, DWORD dwCreationFlags, LPVOID lpEnvironment,
                           LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation) {
  if (!lpStartupInfo || !lpProcessInformation || (!lpApplicationName && !lpCommandLine))
    return qv::fail(ERROR_INVALID_PARAMETER);
  // The child starts running as soon as it is spawned, so a suspended start is refused instead of
  // being ignored.
  if (dwCreationFlags & CREATE_SUSPENDED) return qv::fail(ERROR_INVALID_PARAMETER);
  std::u16string line(qv::wideView(lpCommandLine ? lpCommandLine : lpApplicationName));

  std::string host;
  // The program and folder are checked before the pipe is opened, so these early returns have
  // nothing to release.
  if (DWORD error = qv::findProgram(lpApplicationName, line, host)) return qv::fail(error);
  if (!qv::isProgram(host)) return qv::fail(ERROR_BAD_EXE_FORMAT);
  if (!qv::makeExecutable(host)) return qv::fail(ERROR_ACCESS_DENIED);

  std::u16string folder = qv::currentDirectory();
  if (lpCurrentDirectory) {
    DWORD error = 0;
    std::string hostFolder;
    struct stat st;
    // A relative folder is resolved against our own current directory. The full Windows form left
    // in folder is what the child receives through its environment.
    if (!qv::fullWindowsPath(qv::wideView(lpCurrentDirectory), folder, &error) ||
        !qv::mapPath(folder, hostFolder, &error) || stat(hostFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return qv::fail(ERROR_DIRECTORY);
  }

  std::vector<std::string> args;
  for (auto& arg : qv::splitCommandLine(line)) args.push_back(qv::toUtf8(arg));
  std::vector<std::string> environment =
      qv::childEnvironment(lpEnvironment, (dwCreationFlags & CREATE_UNICODE_ENVIRONMENT) != 0);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  // The read end must not block: poll() reads it while holding the lock, and a child may end
  // without writing.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  // These follow childEnvironment, which would have filtered them out.
  environment.push_back(std::string(qv::kCommandLineVar) + "=" + qv::toUtf8(line));
  environment.push_back(std::string(qv::kCurrentDirectoryVar) + "=" + qv::toUtf8(folder));
  environment.push_back(std::string(qv::kExitFdVar) + "=" + std::to_string(fds[1]));

  // The pointers refer to the strings' own storage, so args and environment must not change from
  // here until the spawn.
  std::vector<char*> argv, envp;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Without this the O_CLOEXEC flag would close the write end in the child at exec, and the number
  // passed in QV_EXIT_FD would be stale.
  posix_spawn_file_actions_adddup2(&actions, fds[1], fds[1]);  // the same descriptor, kept across exec
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  // The child starts with no signals blocked, whatever the calling thread has blocked.
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  // The error comes back as the return value, not through errno.
  int rc = posix_spawn(&pid, host.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copy by now; ours is closed whether or not the spawn succeeded.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return qv::fail(qv::spawnError(rc));
  }

  auto child = std::make_shared<qv::Child>();
  child->pid = pid;
  child->exitFd = fds[0];
  lpProcessInformation->hProcess = qv::insertHandle(std::make_shared<qv::ProcessObject>(child, false));
  lpProcessInformation->hThread = qv::insertHandle(std::make_shared<qv::ProcessObject>(child, true));
  lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
  lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);  // a process's first thread has its id
  return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  if (!lpExitCode) return qv::fail(ERROR_INVALID_PARAMETER);
  if (qv::isCurrentProcess(hProcess)) {
    *lpExitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto process = qv::lookupHandleAs<qv::ProcessObject>(hProcess);
  if (!process || process->thread) return qv::fail(ERROR_INVALID_HANDLE);
  // poll() takes the same non-recursive mutex, so it must finish before the guard below is taken.
  // A child still running leaves STILL_ACTIVE as the answer.
  process->child->poll();
  std::lock_guard<std::mutex> guard(process->child->lock);
  *lpExitCode = process->child->exitCode;
  return TRUE;
}

BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  if (qv::isCurrentProcess(hProcess)) {
    // _exit skips the on_exit handlers, so the code is reported by hand first.
    qv::reportExitCode(static_cast<int>(uExitCode), nullptr);
    _exit(static_cast<int>(uExitCode));
  }
  auto process = qv::lookupHandleAs<qv::ProcessObject>(hProcess);
  if (!process || process->thread) return qv::fail(ERROR_INVALID_HANDLE);
  if (process->child->poll()) return qv::fail(ERROR_ACCESS_DENIED);  // already ended
  std::lock_guard<std::mutex> guard(process->child->lock);
  process->child->terminated = true;
  process->child->terminateCode = uExitCode;
  kill(process->child->pid, SIGKILL);
  return TRUE;
}

// exit() runs the registered handlers, and so sends the full code to the parent.
void WINAPI ExitProcess(UINT uExitCode) { exit(static_cast<int>(uExitCode)); }

LPWSTR WINAPI GetCommandLineW(void) {
  // Built once and kept, so each call returns the same pointer and it stays valid until the
  // process ends.
  static auto* line = new std::u16string(qv::startupCommandLine());
  return line->data();
}

LPSTR WINAPI GetCommandLineA(void) {
  static auto* line = [] {
    LPCWSTR wide = GetCommandLineW();
    int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // The length includes the terminator, because -1 was passed as the input length. If the
    // conversion fails, one zero byte still gives the caller an empty string.
    auto* text = new std::string(n > 0 ? n : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide, -1, text->data(), n, nullptr, nullptr);
    return text;
  }();
  return line->data();
}

void WINAPI GetStartupInfoW(LPSTARTUPINFOW lpStartupInfo) {
  if (!lpStartupInfo) return;
  // The parent's start-up information is not passed on, so the fields other than cb read as zero.
  memset(lpStartupInfo, 0, sizeof *lpStartupInfo);
  lpStartupInfo->cb = sizeof *lpStartupInfo;
}

HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

DWORD WINAPI GetProcessId(HANDLE Process) {
  if (qv::isCurrentProcess(Process)) return static_cast<DWORD>(getpid());
  auto process = qv::lookupHandleAs<qv::ProcessObject>(Process);
  if (!process || process->thread) return qv::fail(ERROR_INVALID_HANDLE, DWORD(0));
  // The id stays available after the child has ended, for as long as the handle is open.
  return static_cast<DWORD>(process->child->pid);
}

}  // extern "C"
