// Loading modules: LoadLibrary, FreeLibrary, GetProcAddress and the records behind HMODULE.
#include "kernel/modules.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string_view>
#include <vector>

#include "kernel/codepages.h"
#include "kernel/handles.h"
#include "kernel/machine.h"
#include "kernel/unicode.h"

namespace qv {
namespace {

// One loaded module, or the main program. HMODULE points at it; later services (resources)
// find the module's file and symbols through it.
struct Module {
  std::string hostPath;        // the file dlopen opened
  std::u16string windowsPath;  // fixed at load; empty for the main program (worked out per call)
  void* handle = nullptr;      // dlopen handle
  struct link_map* map = nullptr;
  dev_t device = 0;
  ino_t inode = 0;
  LONG references = 0;
  bool attached = false;  // the entry point has seen DLL_PROCESS_ATTACH and not yet DETACH
  bool pinned = false;
  bool program = false;
};

const DWORD kNoEntryFlags = DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE |
                            LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;

// Entry points may load and free other modules, so the lock is recursive.
std::recursive_mutex& loaderLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

// Live records in load order; the main program's is first once it exists.
std::vector<Module*>& modules() {
  static auto* list = new std::vector<Module*>;
  return *list;
}

// Why a load failed, for whoever watches debug output (standard error under QV_DEBUG).
void debugMessage(const std::string& text) { OutputDebugStringW(fromUtf8("loader: " + text + "\n").c_str()); }

std::string folderOf(const std::string& host) {
  size_t slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

std::u16string fileNameOf(std::u16string_view path) {
  size_t cut = path.find_last_of(u"\\/:");
  return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

bool isRegularFile(const std::string& host, struct stat* st) {
  return stat(host.c_str(), st) == 0 && S_ISREG(st->st_mode);
}

// A Windows name for any host file: its path in the machine, else the host path on drive Z:.
std::u16string windowsNameOf(const std::string& host) {
  std::u16string windows;
  if (hostToWindows(host, windows)) return windows;
  windows = u"Z:";
  for (char16_t c : fromUtf8(host)) windows += c == u'/' ? u'\\' : c;
  return windows;
}

std::u16string windowsPathOf(const Module& m) {
  return m.windowsPath.empty() ? windowsNameOf(m.hostPath) : m.windowsPath;
}

struct link_map* linkMapOf(void* handle) {
  struct link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
  return map;
}

struct link_map* linkMapAt(const void* address) {
  Dl_info info;
  struct link_map* map = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return nullptr;
  return map;
}

// The main program's record, made on first use. Caller holds the loader lock.
Module* mainModule() {
  static Module* main = nullptr;
  if (!main) {
    main = new Module;
    main->program = true;
    main->references = 1;
    main->pinned = true;
    main->hostPath = programHostPath();
    main->handle = dlopen(nullptr, RTLD_NOW);
    main->map = main->handle ? linkMapOf(main->handle) : nullptr;
    struct stat st;
    if (stat(main->hostPath.c_str(), &st) == 0) {
      main->device = st.st_dev;
      main->inode = st.st_ino;
    }
    modules().insert(modules().begin(), main);
  }
  return main;
}

// The live record behind a handle; NULL is the main program. Caller holds the loader lock.
Module* findModule(HMODULE handle) {
  if (!handle) return mainModule();
  mainModule();
  for (Module* m : modules())
    if (reinterpret_cast<HMODULE>(m) == handle) return m;
  return nullptr;
}

void* ownSymbol(const Module& m, const char* name) {
  if (!m.handle || !name) return nullptr;
  dlerror();
  void* symbol = dlsym(m.handle, name);
  if (!symbol) return nullptr;
  // dlsym also searches the module's dependencies; only the module's own definitions count.
  return linkMapAt(symbol) == m.map ? symbol : nullptr;
}

QV_MODULE_ENTRY_PROC entryOf(const Module& m) {
  auto* slot = static_cast<QV_MODULE_ENTRY_PROC*>(ownSymbol(m, "__qv_module_entry"));
  return slot ? *slot : nullptr;
}

// "_name@16" -> "name"; empty when the name is not a decorated stdcall name.
std::string undecorated(const char* name) {
  std::string_view text(name);
  size_t at = text.rfind('@');
  if (text.size() < 4 || text[0] != '_' || at == std::string_view::npos || at < 2 || at + 1 == text.size())
    return {};
  for (size_t i = at + 1; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return {};
  return std::string(text.substr(1, at - 1));
}

// A name without an extension gets ".DLL"; a trailing dot says "no extension".
std::u16string withDefaultExtension(std::u16string_view name) {
  std::u16string result(name);
  size_t start = result.find_last_of(u"\\/:");
  start = start == std::u16string::npos ? 0 : start + 1;
  if (!result.empty() && result.back() == u'.') {
    result.pop_back();
    return result;
  }
  if (result.find(u'.', start) == std::u16string::npos) result += u".DLL";
  return result;
}

bool hasFolder(std::u16string_view name) { return name.find_first_of(u"\\/:") != std::u16string_view::npos; }

// The folder a bare module name is first looked for in: the folder of the module that called
// the loader. Calls made by the platform itself stand for the system and use the program's.
std::string callerFolder(const void* caller) {
  Dl_info info;
  struct link_map* map = nullptr;
  if (caller && dladdr1(caller, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) && map &&
      map != mainModule()->map && map != linkMapAt(reinterpret_cast<const void*>(&callerFolder)) && info.dli_fname &&
      info.dli_fname[0] == '/')
    return folderOf(info.dli_fname);
  return folderOf(mainModule()->hostPath);
}

// Finds the file a LoadLibrary name stands for. Returns 0 or the error to report.
DWORD locate(std::u16string_view requested, const void* caller, std::string& host) {
  std::u16string name = withDefaultExtension(requested);
  struct stat st;
  if (hasFolder(name)) {
    DWORD error = 0;
    if (!mapPath(name, host, &error)) return error == ERROR_PATH_NOT_FOUND ? ERROR_MOD_NOT_FOUND : error;
    return isRegularFile(host, &st) ? 0 : ERROR_MOD_NOT_FOUND;
  }
  if (findFileInFolder(callerFolder(caller), name, host)) return 0;
  std::string system;
  DWORD error = 0;
  if (mapPath(u"C:\\WINDOWS\\system32", system, &error) && findFileInFolder(system, name, host)) return 0;
  return ERROR_MOD_NOT_FOUND;
}

// Why dlopen refused a file that exists, as a Windows error.
DWORD loadError(const std::string& host, const char* message) {
  std::string text = message ? message : "";
  debugMessage("cannot load " + host + ": " + text);
  bool aboutFile = text.compare(0, host.size() + 1, host + ":") == 0;
  if (!aboutFile && text.find("cannot open shared object file") != std::string::npos) return ERROR_MOD_NOT_FOUND;
  if (text.find("undefined symbol") != std::string::npos) return ERROR_PROC_NOT_FOUND;
  return ERROR_BAD_EXE_FORMAT;
}

// Whatever is still attached when the process ends hears DLL_PROCESS_DETACH, as on Windows
// (with a non-NULL reserved argument); the files stay mapped.
void detachAllAtExit() {
  std::lock_guard<std::recursive_mutex> guard(loaderLock());
  auto& list = modules();
  for (size_t i = list.size(); i-- > 0;) {
    Module* m = list[i];
    if (!m->attached || m->program) continue;
    m->attached = false;
    if (QV_MODULE_ENTRY_PROC entry = entryOf(*m))
      entry(reinterpret_cast<HINSTANCE>(m), DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1));
  }
}

// Runs the entry point with DLL_PROCESS_ATTACH; a refusal hears DLL_PROCESS_DETACH at once.
bool attach(Module* m) {
  QV_MODULE_ENTRY_PROC entry = entryOf(*m);
  if (!entry) {
    m->attached = true;
    return true;
  }
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(m);
  if (!entry(instance, DLL_PROCESS_ATTACH, nullptr)) {
    debugMessage("entry point of " + m->hostPath + " refused DLL_PROCESS_ATTACH");
    entry(instance, DLL_PROCESS_DETACH, nullptr);
    return false;
  }
  m->attached = true;
  // Registered after the module's own static objects, so it runs before they are destroyed.
  atexit(detachAllAtExit);
  return true;
}

void unload(Module* m) {
  auto& list = modules();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == m) {
      list.erase(it);
      break;
    }
  }
  if (m->handle) dlclose(m->handle);
  delete m;
}

HMODULE loadModule(LPCWSTR name, HANDLE file, DWORD flags, const void* caller) {
  if (!name || file) return fail(ERROR_INVALID_PARAMETER, static_cast<HMODULE>(nullptr));
  if (!*name) return fail(ERROR_MOD_NOT_FOUND, static_cast<HMODULE>(nullptr));
  bool runEntry = (flags & kNoEntryFlags) == 0;

  std::lock_guard<std::recursive_mutex> guard(loaderLock());
  std::string host;
  if (DWORD error = locate(wideView(name), caller, host)) {
    debugMessage("module not found: " + toUtf8(wideView(name)));
    return fail(error, static_cast<HMODULE>(nullptr));
  }
  struct stat st;
  if (!isRegularFile(host, &st)) return fail(ERROR_MOD_NOT_FOUND, static_cast<HMODULE>(nullptr));

  Module* m = nullptr;
  for (Module* existing : modules())
    if (!existing->program && existing->device == st.st_dev && existing->inode == st.st_ino) m = existing;
  if (m) {
    ++m->references;
    if (runEntry && !m->attached && !attach(m)) {
      if (--m->references == 0) unload(m);
      return fail(ERROR_DLL_INIT_FAILED, static_cast<HMODULE>(nullptr));
    }
    return reinterpret_cast<HMODULE>(m);
  }

  dlerror();
  void* handle = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return fail(loadError(host, dlerror()), static_cast<HMODULE>(nullptr));
  m = new Module;
  m->hostPath = host;
  m->windowsPath = windowsNameOf(host);
  m->handle = handle;
  m->map = linkMapOf(handle);
  m->device = st.st_dev;
  m->inode = st.st_ino;
  m->references = 1;
  modules().push_back(m);
  if (runEntry && !attach(m)) {
    unload(m);
    return fail(ERROR_DLL_INIT_FAILED, static_cast<HMODULE>(nullptr));
  }
  return reinterpret_cast<HMODULE>(m);
}

// The loaded module a GetModuleHandle name stands for: a bare file name matches any loaded
// module's file name ignoring case, a path the module's own file.
Module* moduleByName(std::u16string_view requested) {
  std::u16string name = withDefaultExtension(requested);
  mainModule();
  if (!hasFolder(name)) {
    for (Module* m : modules())
      if (equalsNoCase(fileNameOf(windowsPathOf(*m)), name)) return m;
    return nullptr;
  }
  for (Module* m : modules())
    if (equalsNoCase(windowsPathOf(*m), requested) || equalsNoCase(windowsPathOf(*m), name)) return m;
  std::string host;
  DWORD error = 0;
  struct stat st;
  if (!mapPath(name, host, &error) || stat(host.c_str(), &st) != 0) return nullptr;
  for (Module* m : modules())
    if (m->device == st.st_dev && m->inode == st.st_ino) return m;
  return nullptr;
}

Module* moduleAt(const void* address) {
  struct link_map* map = linkMapAt(address);
  if (!map) return nullptr;
  mainModule();
  for (Module* m : modules())
    if (m->map == map) return m;
  return nullptr;
}

}  // namespace

bool moduleWindowsPath(HMODULE module, std::u16string& path) {
  std::lock_guard<std::recursive_mutex> guard(loaderLock());
  Module* m = findModule(module);
  if (!m) return false;
  path = windowsPathOf(*m);
  return true;
}

bool moduleHostPath(HMODULE module, std::string& path) {
  std::lock_guard<std::recursive_mutex> guard(loaderLock());
  Module* m = findModule(module);
  if (!m) return false;
  path = m->hostPath;
  return true;
}

void* moduleOwnSymbol(HMODULE module, const char* name) {
  std::lock_guard<std::recursive_mutex> guard(loaderLock());
  Module* m = findModule(module);
  return m ? ownSymbol(*m, name) : nullptr;
}

HMODULE moduleFromAddress(const void* address) {
  std::lock_guard<std::recursive_mutex> guard(loaderLock());
  return reinterpret_cast<HMODULE>(moduleAt(address));
}

std::string programHostPath() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, n) : std::string();
}

bool findFileInFolder(const std::string& folder, std::u16string_view name, std::string& found) {
  struct stat st;
  std::string exact = folder + '/' + toUtf8(name);
  if (isRegularFile(exact, &st)) {
    found = exact;
    return true;
  }
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool ok = false;
  while (dirent* entry = readdir(dir)) {
    if (!equalsNoCase(fromUtf8(entry->d_name), name)) continue;
    std::string candidate = folder + '/' + entry->d_name;
    if (isRegularFile(candidate, &st)) {
      found = candidate;
      ok = true;
      break;
    }
  }
  closedir(dir);
  return ok;
}


}  // namespace qv

extern "C" {

__attribute__((noinline)) HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
  return qv::loadModule(lpLibFileName, nullptr, 0, __builtin_return_address(0));
}

__attribute__((noinline)) HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  return qv::loadModule(lpLibFileName, hFile, dwFlags, __builtin_return_address(0));
}

__attribute__((noinline)) HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  if (!lpLibFileName) return qv::fail(ERROR_INVALID_PARAMETER, static_cast<HMODULE>(nullptr));
  std::u16string name = qv::multiByteToWide(CP_ACP, lpLibFileName);
  return qv::loadModule(name.c_str(), nullptr, 0, __builtin_return_address(0));
}

__attribute__((noinline)) HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  if (!lpLibFileName) return qv::fail(ERROR_INVALID_PARAMETER, static_cast<HMODULE>(nullptr));
  std::u16string name = qv::multiByteToWide(CP_ACP, lpLibFileName);
  return qv::loadModule(name.c_str(), hFile, dwFlags, __builtin_return_address(0));
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  std::lock_guard<std::recursive_mutex> guard(qv::loaderLock());
  qv::Module* m = hLibModule ? qv::findModule(hLibModule) : nullptr;
  if (!m) return qv::fail(ERROR_INVALID_HANDLE);
  if (m->pinned || --m->references > 0) return TRUE;
  if (m->attached) {
    m->attached = false;
    if (QV_MODULE_ENTRY_PROC entry = qv::entryOf(*m))
      entry(reinterpret_cast<HINSTANCE>(m), DLL_PROCESS_DETACH, nullptr);
  }
  qv::unload(m);
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  std::lock_guard<std::recursive_mutex> guard(qv::loaderLock());
  qv::Module* m = qv::findModule(hModule);
  if (!m) return qv::fail(ERROR_INVALID_HANDLE, static_cast<FARPROC>(nullptr));
  void* symbol = nullptr;
  if ((reinterpret_cast<ULONG_PTR>(lpProcName) >> 16) == 0) {  // by ordinal
    WORD ordinal = LOWORD(lpProcName);
    auto* table = static_cast<const QV_ORDINAL_EXPORT*>(qv::ownSymbol(*m, "__qv_module_ordinals"));
    for (; ordinal && table && table->wOrdinal; ++table) {
      if (table->wOrdinal == ordinal) {
        symbol = qv::ownSymbol(*m, table->pszName);
        break;
      }
    }
  } else {
    symbol = qv::ownSymbol(*m, lpProcName);
    if (!symbol) {
      std::string plain = qv::undecorated(lpProcName);
      if (!plain.empty()) symbol = qv::ownSymbol(*m, plain.c_str());
    }
  }
  if (!symbol) return qv::fail(ERROR_PROC_NOT_FOUND, static_cast<FARPROC>(nullptr));
  return reinterpret_cast<FARPROC>(symbol);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  std::lock_guard<std::recursive_mutex> guard(qv::loaderLock());
  if (!lpModuleName) return reinterpret_cast<HMODULE>(qv::mainModule());
  qv::Module* m = qv::moduleByName(qv::wideView(lpModuleName));
  if (!m) return qv::fail(ERROR_MOD_NOT_FOUND, static_cast<HMODULE>(nullptr));
  return reinterpret_cast<HMODULE>(m);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  if (!lpModuleName) return GetModuleHandleW(nullptr);
  return GetModuleHandleW(qv::multiByteToWide(CP_ACP, lpModuleName).c_str());
}

BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
  if (!phModule) return qv::fail(ERROR_INVALID_PARAMETER);
  *phModule = nullptr;
  if ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))
    return qv::fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::recursive_mutex> guard(qv::loaderLock());
  qv::Module* m = nullptr;
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
    m = qv::moduleAt(lpModuleName);
  else
    m = lpModuleName ? qv::moduleByName(qv::wideView(lpModuleName)) : qv::mainModule();
  if (!m) return qv::fail(ERROR_MOD_NOT_FOUND);
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN)
    m->pinned = true;
  else if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))
    ++m->references;
  *phModule = reinterpret_cast<HMODULE>(m);
  return TRUE;
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::u16string path;
  if (!qv::moduleWindowsPath(hModule, path)) return qv::fail(ERROR_MOD_NOT_FOUND, DWORD(0));
  if (nSize && !lpFilename) return qv::fail(ERROR_INVALID_PARAMETER, DWORD(0));
  if (nSize == 0) return qv::fail(ERROR_INSUFFICIENT_BUFFER, DWORD(0));
  if (path.size() < nSize) {
    path.copy(lpFilename, path.size());
    lpFilename[path.size()] = 0;
    return static_cast<DWORD>(path.size());
  }
  path.copy(lpFilename, nSize - 1);
  lpFilename[nSize - 1] = 0;
  return qv::fail(ERROR_INSUFFICIENT_BUFFER, nSize);
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::u16string path;
  if (!qv::moduleWindowsPath(hModule, path)) return qv::fail(ERROR_MOD_NOT_FOUND, DWORD(0));
  if (nSize && !lpFilename) return qv::fail(ERROR_INVALID_PARAMETER, DWORD(0));
  if (nSize == 0) return qv::fail(ERROR_INSUFFICIENT_BUFFER, DWORD(0));
  std::string text = qv::wideToMultiByte(CP_ACP, path);
  if (text.size() < nSize) {
    text.copy(lpFilename, text.size());
    lpFilename[text.size()] = 0;
    return static_cast<DWORD>(text.size());
  }
  text.copy(lpFilename, nSize - 1);
  lpFilename[nSize - 1] = 0;
  return qv::fail(ERROR_INSUFFICIENT_BUFFER, nSize);
}

// Threads get no DLL_THREAD_ATTACH/DETACH calls here, so there is nothing to turn off.
BOOL WINAPI DisableThreadLibraryCalls(HMODULE) { return TRUE; }

}  // extern "C"
