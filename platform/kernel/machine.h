// The machine folder: where all platform state lives, and how Windows paths map into it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace qv {

// The machine folder named by QV_MACHINE, absolute and without a trailing slash; empty when unset.
std::string machineRoot();

// Turns a Windows path into a full Windows path ("C:\A\B"): relative paths resolve against
// the current directory, "." and ".." are applied, slashes become backslashes, trailing dots
// and spaces of the last name are dropped (and a single trailing dot of the others). "\\?\C:\..."
// is the same path. Fails (false, error set in *error) for a path that leaves the machine:
// ".." above the root (ERROR_ACCESS_DENIED), another drive or a UNC or device path
// (ERROR_PATH_NOT_FOUND), or a name with characters Windows refuses (ERROR_INVALID_NAME).
bool fullWindowsPath(std::u16string_view path, std::u16string& full, DWORD* error);

// What mapping a Windows path found out on the way.
struct MappedPath {
  std::string host;            // the host file in the machine
  std::u16string full;         // the full Windows path
  bool exists = false;         // the host file (or link) exists
  bool folderExists = false;   // its folder exists (always true for C:\ itself)
  bool trailingSlash = false;  // the Windows path ended with a separator
};

// Maps a Windows path to the host file it names in the machine. Existing names match
// case-insensitively (an exact match first); names that do not exist yet keep their spelling.
// Refused as fullWindowsPath refuses, and also: a path of MAX_PATH characters or more without
// the "\\?\" prefix (ERROR_PATH_NOT_FOUND), and any path that passes through a symbolic link
// leading out of the machine folder or nowhere (ERROR_ACCESS_DENIED), so that no file outside
// the machine is ever looked at, opened or created through a mapped path.
bool mapPath(std::u16string_view path, MappedPath& mapped, DWORD* error);
bool mapPath(std::u16string_view path, std::string& host, DWORD* error);
bool mapPath(const WCHAR* path, std::string& host, DWORD* error);

// The Windows path of a host file inside the machine; false for a file outside it. The machine
// folder may be spelled as QV_MACHINE names it or as its resolved path.
bool hostToWindows(std::string_view host, std::u16string& windows);

// The process's current directory, a full Windows path ("C:\" until changed, and again
// whenever QV_MACHINE names another machine).
std::u16string currentDirectory();
void setCurrentDirectory(std::u16string_view full);

}  // namespace qv
