// Mapping Windows paths into the machine folder.
#define _FILE_OFFSET_BITS 64  // stat works for any inode number
#include "kernel/machine.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <mutex>
#include <vector>

#include "kernel/unicode.h"

namespace qv {
namespace {

// Guards g_cwd and g_cwdMachine, which must change as a pair.
std::mutex g_cwdLock;
std::u16string g_cwd = u"C:\\";
std::string g_cwdMachine;  // the machine g_cwd belongs to

bool isSlash(char16_t c) { return c == u'\\' || c == u'/'; }

// Judges one component, not a path. An empty name passes, so parseWindowsPath() drops those before
// asking.
bool validName(std::u16string_view name) {
  if (name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c < 32) return false;
    switch (c) {
      case u'<': case u'>': case u':': case u'"': case u'|': case u'?': case u'*': case u'/': case u'\\':
        return false;
      default:
        break;
    }
  }
  return true;
}

// Runs of slashes count as one, and leading or trailing ones give no empty part: "\a//b\" yields a
// and b. The parts are views into the argument, so its text must outlive them.
std::vector<std::u16string_view> splitComponents(std::u16string_view rest) {
  std::vector<std::u16string_view> parts;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && isSlash(rest[i])) ++i;
    size_t start = i;
    while (i < rest.size() && !isSlash(rest[i])) ++i;
    if (i > start) parts.push_back(rest.substr(start, i - start));
  }
  return parts;
}

// The entry of a host folder whose name equals `name` ignoring case; empty if none.
std::string findNoCase(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return {};
  std::u16string wanted = fromUtf8(name);
  std::string found;
  // If several entries differ only in case, the first one readdir returns wins; mapPath()
  // therefore tries the exact spelling before calling this.
  while (dirent* entry = readdir(dir)) {
    if (equalsNoCase(fromUtf8(entry->d_name), wanted)) {
      // Copied out now, because the entry belongs to the directory stream closed below.
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Follows every link in the path. The result is empty if any part does not exist, which includes a
// link whose target is missing.
std::string resolvedPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  free(real);
  return out;
}

// The slash test keeps siblings apart: "/m/c2" begins with "/m/c" but is not inside it. The
// comparison is purely textual, so links and ".." must be dealt with by the caller.
bool within(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

// fullWindowsPath, also telling whether the path had the "\\?\" prefix (no length limit).
bool parseWindowsPath(std::u16string_view path, std::u16string& full, DWORD* error, bool* extended) {
  auto refuse = [&](DWORD code) {
    if (error) *error = code;
    return false;
  };
  *extended = false;
  if (path.empty()) return refuse(ERROR_PATH_NOT_FOUND);
  if (path.size() >= 4 && isSlash(path[0]) && isSlash(path[1]) && path[2] == u'?' && isSlash(path[3])) {
    path.remove_prefix(4);
    *extended = true;
    // Only "\\?\C:\..." stays in the machine; "\\?\UNC\..." and volume names do not.
    if (path.size() < 2 || path[1] != u':') return refuse(ERROR_PATH_NOT_FOUND);
  }
  if (path.size() >= 2 && isSlash(path[0]) && isSlash(path[1])) return refuse(ERROR_PATH_NOT_FOUND);  // UNC, \\.\ devices

  std::u16string base;
  std::u16string_view rest;
  if (path.size() >= 2 && path[1] == u':') {
    if (foldCase(path[0]) != u'C') return refuse(ERROR_PATH_NOT_FOUND);
    rest = path.substr(2);
    if (rest.empty() || !isSlash(rest[0])) base = currentDirectory();  // "C:name" is relative
  } else if (isSlash(path[0])) {
    rest = path;  // rooted on the current drive
  } else {
    base = currentDirectory();
    rest = path;
  }
  // Decides below how the last name is trimmed. The path cannot be empty at this point, so back()
  // is valid.
  bool trailing = isSlash(path.back());

  std::vector<std::u16string> parts;
  // Skips the "C:" of the current directory. For a rooted path the base is empty and there is
  // nothing to skip.
  for (auto part : splitComponents(std::u16string_view(base).substr(base.empty() ? 0 : 2))) parts.emplace_back(part);
  auto names = splitComponents(rest);
  for (size_t i = 0; i < names.size(); ++i) {
    std::u16string_view part = names[i];
    if (part == u".") continue;
    if (part == u"..") {
      // Climbing above the drive root is an error rather than stopping at the root: in
      // "C:\a\..\..\b" the second ".." finds no parts left.
      if (parts.empty()) return refuse(ERROR_ACCESS_DENIED);
      parts.pop_back();
      continue;
    }
    std::u16string name(part);
    // The last name loses all trailing dots and spaces, so "a.txt. ." becomes "a.txt". A folder
    // name loses just a single dot: "dir." becomes "dir", but "dir.." stays.
    if (i + 1 == names.size() && !trailing) {
      while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
    } else if (name.size() >= 2 && name.back() == u'.' && name[name.size() - 2] != u'.') {
      name.pop_back();
    }
    // A last name of nothing but dots and spaces disappears, so "C:\a\..." means "C:\a".
    if (name.empty()) continue;
    if (!validName(name)) return refuse(ERROR_INVALID_NAME);
    parts.push_back(std::move(name));
  }
  // The output is written only once every part has passed, so a refused path leaves full
  // unchanged.
  full = u"C:";
  if (parts.empty()) full += u'\\';
  for (auto& part : parts) {
    full += u'\\';
    full += part;
  }
  return true;
}

}  // namespace

// Reads the environment on each call, so a change of machine takes effect at once. Empty means no
// machine is set. Trailing slashes are removed because callers append "/" and compare prefixes.
std::string machineRoot() {
  const char* env = getenv("QV_MACHINE");
  if (!env || !*env) return {};
  std::string root = env;
  if (root[0] != '/') {
    std::string real = resolvedPath(root);
    if (!real.empty()) root = real;
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// Works on the text alone: it neither checks that the path exists nor applies the MAX_PATH limit,
// which mapPath() does.
bool fullWindowsPath(std::u16string_view path, std::u16string& full, DWORD* error) {
  bool extended;
  return parseWindowsPath(path, full, error, &extended);
}

bool mapPath(std::u16string_view path, MappedPath& mapped, DWORD* error) {
  auto refuse = [&](DWORD code) {
    if (error) *error = code;
    return false;
  };
  std::string root = machineRoot();
  if (root.empty()) return refuse(ERROR_PATH_NOT_FOUND);
  bool extended;
  if (!parseWindowsPath(path, mapped.full, error, &extended)) return false;
  // MAX_PATH is 260 and counts the terminating null, so 259 characters is the longest path
  // accepted without the prefix.
  if (!extended && mapped.full.size() >= MAX_PATH) return refuse(ERROR_PATH_NOT_FOUND);
  // Link targets come back fully resolved, so they have to be compared with a resolved root. The
  // host path itself is still built on the root as configured.
  std::string realRoot = resolvedPath(root);
  if (realRoot.empty()) return refuse(ERROR_PATH_NOT_FOUND);
  mapped.trailingSlash = isSlash(path.back());

  // The drive folder, then each name; existing names are looked up ignoring case. A link is
  // followed only when it resolves inside the machine, before anything is read through it.
  std::vector<std::string> components{"c"};
  // The drive letter is replaced by the folder "c": "C:\Foo\a.txt" gives the components c, Foo and
  // a.txt.
  for (auto part : splitComponents(std::u16string_view(mapped.full).substr(2))) components.push_back(toUtf8(part));
  mapped.host = root;
  bool existing = true;        // every component so far exists
  bool folderIsDir = true;     // the folder the next component lives in exists as a folder
  mapped.folderExists = true;
  mapped.exists = false;
  for (size_t i = 0; i < components.size(); ++i) {
    std::string component = components[i];
    // Set before this component is examined, so after the loop it describes the parent of the last
    // one.
    mapped.folderExists = existing && folderIsDir;
    struct stat st;
    if (existing) {
      // lstat rather than stat, so that a link is seen as a link and can be checked below.
      if (lstat((mapped.host + '/' + component).c_str(), &st) != 0) {
        std::string match = folderIsDir ? findNoCase(mapped.host, component) : std::string();
        if (match.empty() || lstat((mapped.host + '/' + match).c_str(), &st) != 0)
          existing = false;
        else
          component = match;
      }
    }
    // A missing name is appended as the caller spelled it, which gives a usable host path for a
    // file about to be created.
    mapped.host += '/';
    mapped.host += component;
    if (!existing) continue;
    if (S_ISLNK(st.st_mode)) {
      std::string real = resolvedPath(mapped.host);
      if (real.empty() || !within(real, realRoot)) return refuse(ERROR_ACCESS_DENIED);
      // Replaces the link's own data with its target's, so a link to a folder counts as a folder
      // for the next component.
      if (stat(real.c_str(), &st) != 0) return refuse(ERROR_ACCESS_DENIED);
    }
    folderIsDir = S_ISDIR(st.st_mode);
  }
  mapped.exists = existing;
  if (components.size() == 1) mapped.folderExists = true;
  return true;
}

bool mapPath(std::u16string_view path, std::string& host, DWORD* error) {
  MappedPath mapped;
  if (!mapPath(path, mapped, error)) return false;
  host = std::move(mapped.host);
  return true;
}

bool mapPath(const WCHAR* path, std::string& host, DWORD* error) {
  if (!path) {
    if (error) *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  return mapPath(wideView(path), host, error);
}

// The reverse of mapPath() for a host path under the machine root. It works on the text and does
// not ask whether the file exists.
bool hostToWindows(std::string_view host, std::u16string& windows) {
  std::string root = machineRoot();
  if (root.empty()) return false;
  // The host path may start with the root as configured or with its resolved form, so both are
  // tried, and the one that matches is cut off.
  if (!within(std::string(host), root)) {
    std::string real = resolvedPath(root);
    if (real.empty() || !within(std::string(host), real)) return false;
    root = real;
  }
  // The shortest valid path adds "/c" to the root, which is two characters.
  if (host.size() < root.size() + 2) return false;
  std::string_view rest = host.substr(root.size() + 1);
  size_t slash = rest.find('/');
  std::string_view drive = rest.substr(0, slash);
  if (drive != "c" && drive != "C") return false;
  windows = u"C:";
  if (slash == std::string_view::npos) {
    windows += u'\\';
    return true;
  }
  std::u16string tail = fromUtf8(rest.substr(slash));
  for (auto part : splitComponents(tail)) {
    // The prefix test above does not interpret "..", so a path containing it could name something
    // outside the root.
    if (part == u"." || part == u"..") return false;
    windows += u'\\';
    windows += part;
  }
  // With a path such as root plus "/c/" no parts follow the drive, and the bare "C:" needs its
  // backslash.
  if (windows.size() == 2) windows += u'\\';
  return true;
}

std::u16string currentDirectory() {
  std::string root = machineRoot();
  std::lock_guard<std::mutex> guard(g_cwdLock);
  // A directory set under one machine means nothing in another, so a changed root starts again at
  // "C:\".
  if (root != g_cwdMachine) {
    g_cwdMachine = root;
    g_cwd = u"C:\\";
  }
  return g_cwd;
}

// Expects a full path beginning with "C:", since parseWindowsPath() skips its first two characters
// unseen. Whether the folder exists is not checked here.
void setCurrentDirectory(std::u16string_view full) {
  std::string root = machineRoot();
  std::lock_guard<std::mutex> guard(g_cwdLock);
  g_cwdMachine = root;
  g_cwd = full;
}

}  // namespace qv
