// Mapping Windows paths into the machine folder.
#include "kernel/machine.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <mutex>
#include <vector>

#include "kernel/unicode.h"

namespace qv {
namespace {

std::mutex g_cwdLock;
std::u16string g_cwd = u"C:\\";

bool isSlash(char16_t c) { return c == u'\\' || c == u'/'; }

bool validName(std::u16string_view name) {
  for (char16_t c : name) {
    if (c < 32) return false;
    switch (c) {
      case u'<': case u'>': case u':': case u'"': case u'|': case u'?': case u'*':
        return false;
      default:
        break;
    }
  }
  return true;
}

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
  while (dirent* entry = readdir(dir)) {
    if (equalsNoCase(fromUtf8(entry->d_name), wanted)) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

std::string machineRoot() {
  const char* env = getenv("QV_MACHINE");
  if (!env || !*env) return {};
  std::string root = env;
  if (root[0] != '/') {
    char* real = realpath(env, nullptr);
    if (real) {
      root = real;
      free(real);
    }
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

bool fullWindowsPath(std::u16string_view path, std::u16string& full, DWORD* error) {
  auto refuse = [&](DWORD code) {
    if (error) *error = code;
    return false;
  };
  if (path.empty()) return refuse(ERROR_PATH_NOT_FOUND);
  // "\\?\C:\..." is a plain path with the length limit lifted.
  if (path.size() >= 4 && isSlash(path[0]) && isSlash(path[1]) && path[2] == u'?' && isSlash(path[3]))
    path.remove_prefix(4);
  if (path.size() >= 2 && isSlash(path[0]) && isSlash(path[1])) return refuse(ERROR_PATH_NOT_FOUND);  // UNC, devices

  std::u16string base;
  std::u16string_view rest;
  if (path.size() >= 2 && path[1] == u':') {
    char16_t drive = foldCase(path[0]);
    if (drive != u'C') return refuse(ERROR_PATH_NOT_FOUND);
    rest = path.substr(2);
    if (rest.empty() || !isSlash(rest[0])) base = currentDirectory();  // "C:name" is relative
  } else if (isSlash(path[0])) {
    rest = path;  // rooted on the current drive
  } else {
    base = currentDirectory();
    rest = path;
  }

  std::vector<std::u16string> parts;
  for (auto part : splitComponents(std::u16string_view(base).substr(base.empty() ? 0 : 2)))
    parts.emplace_back(part);
  for (auto part : splitComponents(rest)) {
    if (part == u".") continue;
    if (part == u"..") {
      if (parts.empty()) return refuse(ERROR_ACCESS_DENIED);
      parts.pop_back();
      continue;
    }
    std::u16string name(part);
    while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
    if (name.empty()) continue;
    if (!validName(name)) return refuse(ERROR_INVALID_NAME);
    parts.push_back(std::move(name));
  }
  full = u"C:";
  if (parts.empty()) full += u'\\';
  for (auto& part : parts) {
    full += u'\\';
    full += part;
  }
  return true;
}

bool mapPath(std::u16string_view path, std::string& host, DWORD* error) {
  std::string root = machineRoot();
  if (root.empty()) {
    if (error) *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  std::u16string full;
  if (!fullWindowsPath(path, full, error)) return false;
  host = root;
  std::string name = findNoCase(host, "c");
  host += '/';
  host += name.empty() ? "c" : name;
  bool existing = !name.empty();
  for (auto part : splitComponents(std::u16string_view(full).substr(2))) {
    std::string component = toUtf8(part);
    if (existing) {
      struct stat st;
      std::string exact = host + '/' + component;
      if (lstat(exact.c_str(), &st) != 0) {
        std::string match = findNoCase(host, component);
        if (match.empty())
          existing = false;
        else
          component = match;
      }
    }
    host += '/';
    host += component;
  }
  return true;
}

bool mapPath(const WCHAR* path, std::string& host, DWORD* error) {
  if (!path) {
    if (error) *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  return mapPath(wideView(path), host, error);
}

bool hostToWindows(std::string_view host, std::u16string& windows) {
  std::string root = machineRoot();
  if (root.empty() || host.size() < root.size() + 2 || host.compare(0, root.size(), root) != 0 ||
      host[root.size()] != '/')
    return false;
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
    if (part == u"." || part == u"..") return false;
    windows += u'\\';
    windows += part;
  }
  if (windows.size() == 2) windows += u'\\';
  return true;
}

std::u16string currentDirectory() {
  std::lock_guard<std::mutex> guard(g_cwdLock);
  return g_cwd;
}

void setCurrentDirectory(std::u16string_view full) {
  std::lock_guard<std::mutex> guard(g_cwdLock);
  g_cwd = full;
}

}  // namespace qv
