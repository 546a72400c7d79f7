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
// and spaces of a name are dropped. Fails (false, error set in *error) for a path that leaves
// the machine: ".." above the root (ERROR_ACCESS_DENIED), another drive or a UNC or device
// path (ERROR_PATH_NOT_FOUND), or a name with characters Windows refuses (ERROR_INVALID_NAME).
bool fullWindowsPath(std::u16string_view path, std::u16string& full, DWORD* error);

// Maps a Windows path to the host file it names in the machine. Existing names match
// case-insensitively; names that do not exist yet keep their spelling.
bool mapPath(std::u16string_view path, std::string& host, DWORD* error);
bool mapPath(const WCHAR* path, std::string& host, DWORD* error);

// The Windows path of a host file inside the machine; false for a file outside it.
bool hostToWindows(std::string_view host, std::u16string& windows);

// The process's current directory, a full Windows path ("C:\" until changed).
std::u16string currentDirectory();
void setCurrentDirectory(std::u16string_view full);

}  // namespace qv
