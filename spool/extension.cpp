// The optional extension DLL: named by string 1000 of the module, loaded from the module's own
// folder at every StartDoc, and handed the spooler's functions in a table.
#include <windows.h>
#include <winspool.h>

#include "job.h"

SplExtension g_splExtension = {};
PFN_SPLWritePrinter g_splWriter = &WritePrinter;

namespace {

constexpr UINT IDS_EXTENSION_NAME = 1000;
// The whole path of the extension stays below this many characters.
constexpr DWORD kExtensionPathLimit = 259;

// Jobs of several devices may start at once; the binding is process-wide.
CRITICAL_SECTION g_bindLock;

template <class T>
T lookUp(HMODULE module, const char* name) {
  return module ? reinterpret_cast<T>(GetProcAddress(module, name)) : nullptr;
}

}  // namespace

void SplBindExtension() {
  EnterCriticalSection(&g_bindLock);
  WCHAR name[MAX_PATH] = {};
  int length = LoadStringW(g_splModule, IDS_EXTENSION_NAME, name, MAX_PATH);
  HMODULE loaded = nullptr;
  if (length > 0 && lstrcmpW(name, SPL_EXTENSION_NONE) != 0) loaded = SplLoadExtension(name);

  // The new binding is made before the old module is let go, so a module bound again stays loaded.
  HMODULE previous = g_splExtension.hModule;
  g_splExtension.hModule = loaded;
  g_splExtension.pStartDoc = lookUp<PFN_SPLStartDoc>(loaded, "SPLStartDoc");
  g_splExtension.pEndDoc = lookUp<PFN_SPLEndDoc>(loaded, "SPLEndDoc");
  g_splExtension.pAbortDoc = lookUp<PFN_SPLAbortDoc>(loaded, "SPLAbortDoc");
  g_splExtension.pStartPage = lookUp<PFN_SPLStartPage>(loaded, "SPLStartPage");
  g_splExtension.pEndPage = lookUp<PFN_SPLEndPage>(loaded, "SPLEndPage");
  g_splExtension.pWritePrinter = lookUp<PFN_SPLWritePrinter>(loaded, "SPLWritePrinter");
  g_splExtension.pGetPrinter = lookUp<PFN_SPLGetPrinter>(loaded, "SPLGetPrinter");
  g_splWriter = g_splExtension.pWritePrinter ? g_splExtension.pWritePrinter : &WritePrinter;
  if (previous) FreeLibrary(previous);
  LeaveCriticalSection(&g_bindLock);
}

void SplExtensionAttach() { InitializeCriticalSection(&g_bindLock); }

// At process detach: the binding is forgotten and the extension freed, unless the process is ending
// (its modules then go without being freed one by one).
void SplExtensionDetach(bool processEnding) {
  HMODULE previous = g_splExtension.hModule;
  g_splExtension = SplExtension{};
  g_splWriter = &WritePrinter;
  if (previous && !processEnding) FreeLibrary(previous);
  DeleteCriticalSection(&g_bindLock);
}

// The extension from the module's own folder: the module's path cut after its last backslash,
// then the name. NULL when the path is too long or the module cannot be loaded.
HMODULE SplLoadExtension(LPCWSTR name) {
  WCHAR path[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameW(g_splModule, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  DWORD folder = length;
  while (folder > 0 && path[folder - 1] != u'\\') --folder;
  DWORD nameLength = lstrlenW(name);
  if (folder + nameLength >= kExtensionPathLimit) return nullptr;
  CopyMemory(path + folder, name, (nameLength + 1) * sizeof(WCHAR));
  return LoadLibraryW(path);
}

void SplFillPrinterApiTable(SplPrinterApiTable* table) {
  *table = SplPrinterApiTable{
      SPL_PRINTER_API_TABLE_SIZE, 0,
      &AbortPrinter, &AddFormW, &AddJobW, &ClosePrinter, &DeleteFormW, &DeletePrinter, &DeletePrinterDataW,
      &EndDocPrinter, &EndPagePrinter, &EnumFormsW, &EnumJobsW, &EnumPrinterDataW, &GetFormW, &GetJobW,
      &GetPrinterW, &GetPrinterDataW, &GetPrinterDriverW, &ReadPrinter, &ResetPrinterW, &ScheduleJob,
      &SetFormW, &SetJobW, &SetPrinterDataW, &StartDocPrinterW, &StartPagePrinter, &WaitForPrinterChange,
      &WritePrinter,
  };
}
