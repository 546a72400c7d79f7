// The module records behind HMODULE, for the platform's own use (resources, diagnostics).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace qv {

// The Windows path the module was loaded from (see GetModuleFileNameW); false for a handle
// that is not a loaded module. NULL is the main program.
bool moduleWindowsPath(HMODULE module, std::u16string& path);
// The host file behind a module; NULL is the main program.
bool moduleHostPath(HMODULE module, std::string& path);
// A symbol defined by the module itself (not by one of its dependencies), or nullptr.
// NULL is the main program.
void* moduleOwnSymbol(HMODULE module, const char* name);
// The loaded module (or the main program) whose code or data holds `address`, or NULL.
HMODULE moduleFromAddress(const void* address);

// The host file of the running program.
std::string programHostPath();
// The regular file in a host folder named `name` ignoring case (the exact spelling first).
bool findFileInFolder(const std::string& folder, std::u16string_view name, std::string& found);

}  // namespace qv
