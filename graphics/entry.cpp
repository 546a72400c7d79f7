// The graphics DLL's exports: enabling and disabling the driver, the driver information query, and the
// module's entry point.
#include "graphics.h"

#include <settings/model.h>
#include <settings/rules.h>

#include <windows.h>

#include <mutex>

BOOL GfxDriverEnabled = FALSE;
ULONG GfxEngineVersion = 0;

namespace {

typedef void* const* (*PFN_CORE_GET_FUNC_TABLE)(HANDLE hModule);
typedef void (*PFN_DISABLE_DRIVER)(void);

// The enable lock: device enabling, reference counts and the last-device decision. Made by the first
// DrvEnableDriver (only when it does not exist yet) and deleted at process detach.
CRITICAL_SECTION gEnableLock;
bool gEnableLockMade = false;
std::once_flag gEnableLockOnce;

DRVFN gDrvFn[DDI_MAP_COUNT];
ULONG gDrvFnCount = 0;
bool gDrvFnBuilt = false;

void makeEnableLock() {
  std::call_once(gEnableLockOnce, [] {
    InitializeCriticalSection(&gEnableLock);
    gEnableLockMade = true;
  });
}

}  // namespace

void GfxEnterEnableLock() {
  makeEnableLock();
  EnterCriticalSection(&gEnableLock);
}

void GfxLeaveEnableLock() { LeaveCriticalSection(&gEnableLock); }

// Binds the core of model 0 through a module mapping, keeps the wrapper of every map entry whose core slot
// is implemented, and lets the core go again.
ULONG GfxBuildDrvFnList(DRVFN* pList) {
  const ModelRecord* model = GfxModelTable()->aEntries[0].pRecord;
  const auto* modules = *static_cast<const ModuleListEntry* const*>(CfgGetModelItem(model, MODEL_ITEM_MODULE_LIST));
  const WCHAR* coreFile = modules ? modules[MODENTRY_PCLXL_CORE].pszFile : nullptr;
  HMODULE library = GfxLoadLibrary(coreFile);
  HANDLE mapped = library ? GfxEngLoadModule(coreFile) : nullptr;
  ULONG count = 0;
  auto getTable = library ? reinterpret_cast<PFN_CORE_GET_FUNC_TABLE>(GetProcAddress(library, "GetFuncTable")) : nullptr;
  void* const* table = getTable && mapped ? getTable(mapped) : nullptr;
  if (table) {
    for (const DdiMapEntry& entry : DdiMap)
      if (table[entry.iCoreSlot]) pList[count++] = {entry.iFunction, entry.pfn};
    if (table[GFX_CORE_SLOT_DISABLE_DRIVER]) reinterpret_cast<PFN_DISABLE_DRIVER>(table[GFX_CORE_SLOT_DISABLE_DRIVER])();
  } else {
    SetLastError(ERROR_BAD_DRIVER);
  }
  if (library) FreeLibrary(library);
  if (mapped) EngFreeModule(mapped);
  return count;
}

extern "C" {

BOOL APIENTRY DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  if (iEngineVersion < DDI_DRIVER_VERSION_NT4) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  GfxEngineVersion = iEngineVersion;
  if (pded) {
    if (cj < sizeof(DRVENABLEDATA)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    makeEnableLock();
    GfxEnterEnableLock();
    // The list is built once: binding the core again while a device lives would reset it.
    if (!gDrvFnBuilt) {
      gDrvFnCount = GfxBuildDrvFnList(gDrvFn);
      gDrvFnBuilt = gDrvFnCount != 0;
    }
    GfxLeaveEnableLock();
    // Without the core there is no driver to hand out.
    if (!gDrvFnBuilt) return FALSE;
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
    pded->c = gDrvFnCount;
    pded->pdrvfn = gDrvFn;
  }
  GfxDriverEnabled = TRUE;
  return TRUE;
}

VOID APIENTRY DrvDisableDriver(VOID) {
  if (!GfxDriverEnabled) return;
  if (const DriverInstance* first = GfxFirstInstance()) {
    void* const* jf = reinterpret_cast<void* const*>(first->pJfTable);
    if (jf && jf[GFX_RECORDER_SLOT_DISABLE_DRIVER])
      reinterpret_cast<PFN_DISABLE_DRIVER>(jf[GFX_RECORDER_SLOT_DISABLE_DRIVER])();
    if (first->pCoreTable && first->pCoreTable[GFX_CORE_SLOT_DISABLE_DRIVER])
      reinterpret_cast<PFN_DISABLE_DRIVER>(first->pCoreTable[GFX_CORE_SLOT_DISABLE_DRIVER])();
    GfxFreeAllInstances();
  }
  GfxDriverEnabled = FALSE;
}

BOOL APIENTRY DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
  if (dwMode != DRVQUERY_USERMODE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pcbNeeded) *pcbNeeded = sizeof(DWORD);
  if (!pBuffer || cbBuf < sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *static_cast<DWORD*>(pBuffer) = 1;
  return TRUE;
}

void QvGfxForgetDrvFnList(void) {
  gDrvFnBuilt = false;
  gDrvFnCount = 0;
}

}  // extern "C"

// Attach keeps the module and its folder for loading the package's modules; detach deletes the locks.
BOOL GfxDllMain(HINSTANCE hModule, DWORD dwReason) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    WCHAR path[MAX_PATH] = {};
    DWORD cch = GetModuleFileNameW(hModule, path, MAX_PATH);
    GfxSetModuleFolder(hModule, cch > 0 && cch < MAX_PATH ? path : nullptr);
    CfgBindRuleEvaluator(GfxEvaluateExpression);
  } else if (dwReason == DLL_PROCESS_DETACH) {
    if (gEnableLockMade) DeleteCriticalSection(&gEnableLock);
    gEnableLockMade = false;
    GfxDeleteInstanceLock();
  }
  return TRUE;
}
