// QVT418P.DLL's exports: the function table getter, the module information record and the entry point
// that records the module's handle and folder.
#include <windows.h>

#include <pclxl/core_table.h>

namespace {

const char* const kModuleInfo[8] = {
    "Module: PCL XL Core",
    "Version: VQX5100 PCL XL DDK: ER 3.7.0.222  XL Core: ER 3.7.0.0 Time Stamp: 17:13:28 Jan 18 2005",
    "", "", "", "", "", "",
};

}  // namespace

extern "C" {

BOOL WINAPI XlDllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
  if (fdwReason == DLL_PROCESS_ATTACH) {
    WCHAR szPath[MAX_PATH] = {0};
    DWORD cch = GetModuleFileNameW(hinstDLL, szPath, MAX_PATH);
    if (cch >= MAX_PATH) cch = MAX_PATH - 1;
    szPath[cch] = 0;
    DWORD cut = 0;
    for (DWORD i = 0; i < cch; ++i)
      if (szPath[i] == u'\\') cut = i + 1;
    szPath[cut] = 0;
    XlSetCoreModule(hinstDLL, szPath);
  }
  return TRUE;
}

__declspec(dllexport) void** WINAPI GetFuncTable(HMODULE hModule) { return XlGetFuncTable(hModule); }

__declspec(dllexport) const char* const* WINAPI ModuleInfo(void) { return kModuleInfo; }

}  // extern "C"
