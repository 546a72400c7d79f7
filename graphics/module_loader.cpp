// Loading the package's modules from the graphics DLL's own folder.
#include "graphics.h"

#include <windows.h>

#include <initializer_list>

namespace {

const WCHAR kDefaultFolder[] = u"\\SystemRoot\\system32\\spool\\drivers\\w32x86\\3\\";

HMODULE gSelf = nullptr;
WCHAR gFolder[MAX_PATH] = {};

const WCHAR* folder() { return gFolder[0] ? gFolder : kDefaultFolder; }

// The folder followed by the file name; false for a NULL or empty name and, with
// ERROR_FILENAME_EXCED_RANGE, for a path that does not fit in MAX_PATH characters with its terminator.
bool buildPath(const WCHAR* pszFile, WCHAR (&path)[MAX_PATH]) {
  if (!pszFile || !pszFile[0]) return false;
  size_t n = 0;
  for (const WCHAR* part : {folder(), pszFile})
    for (const WCHAR* p = part; *p; ++p) {
      if (n + 1 >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
      }
      path[n++] = *p;
    }
  path[n] = 0;
  return true;
}

}  // namespace

// Keeps the module and its folder: the path from GetModuleFileNameW up to and with its last backslash.
void GfxSetModuleFolder(HMODULE hSelf, const WCHAR* pszFolder) {
  gSelf = hSelf;
  gFolder[0] = 0;
  if (!pszFolder) return;
  size_t cut = 0, n = 0;
  for (; pszFolder[n] && n + 1 < MAX_PATH; ++n)
    if (pszFolder[n] == u'\\') cut = n + 1;
  for (size_t i = 0; i < cut; ++i) gFolder[i] = pszFolder[i];
  gFolder[cut] = 0;
}

HMODULE GfxSelfModule() { return gSelf; }

HMODULE GfxLoadLibrary(const WCHAR* pszFile) {
  WCHAR path[MAX_PATH];
  if (!buildPath(pszFile, path)) return nullptr;
  return LoadLibraryW(path);
}

HANDLE GfxEngLoadModule(const WCHAR* pszFile) {
  WCHAR path[MAX_PATH];
  if (!buildPath(pszFile, path)) return nullptr;
  return EngLoadModule(path);
}
