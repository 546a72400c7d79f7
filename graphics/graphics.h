// The graphics DLL's own services: module loading from its folder, the instance cache, the query service,
// the process-wide state of the driver and the DDI functions it hands to the engine.
#pragma once

#include "ddi_functions.h"
#include "pdev.h"

#include <settings/instance.h>
#include <winddi.h>

// Core and recorder table slots the frame calls itself.
#define GFX_CORE_SLOT_ENABLE_PDEV 0
#define GFX_CORE_SLOT_RESET_PDEV 1
#define GFX_CORE_SLOT_DISABLE_PDEV 3
#define GFX_CORE_SLOT_ESCAPE 18
#define GFX_CORE_SLOT_EVALUATE 29
#define GFX_CORE_SLOT_FONT_MANAGEMENT 30
#define GFX_CORE_SLOT_QUERY_SPOOL_TYPE 31
#define GFX_CORE_SLOT_DISABLE_DRIVER 50
#define GFX_CORE_SLOT_RESERVED 61
#define GFX_RECORDER_SLOT_DISABLE_DRIVER 30

// Escapes answered by the frame.
#define ESC_SETTINGS_CHANGED 15030
#define ESC_DRIVER_QUERY 15206
#define ESC_PAGE_EVENT 15212

// The DEVMODE of a replay by the journal player.
#define JOURNAL_DEVMODE_DISPLAY_FLAGS 0x20585156
#define JOURNAL_DEVMODE_DISPLAY_FREQUENCY 0x4C505344
#define JOURNAL_DEVMODE_FIELDS (0x200000 | 0x400000)

// Typed value ids of GfxSetTypedValue.
#define TYPED_VALUE_SUPPRESS_JOURNAL 0x100
#define TYPED_VALUE_REPEAT_COUNT 0x300
#define TYPED_VALUE_OUTPUT_PAPER 0x400

// Module loading (module_loader.cpp).
void GfxSetModuleFolder(HMODULE hSelf, const WCHAR* pszFolder);
HMODULE GfxSelfModule();
HMODULE GfxLoadLibrary(const WCHAR* pszFile);
HANDLE GfxEngLoadModule(const WCHAR* pszFile);

// Instances (instance.cpp, instance_cache.cpp).
DriverInstance* GfxCreateInstance(INT iModel, const WCHAR* pszPrinterName, BOOL fCache, HANDLE hPrinter);
DriverInstance* GfxFindInstance(const WCHAR* pszDeviceName, const DEVMODEW* pdm, HANDLE hPrinter);
void GfxFreeInstance(DriverInstance* pInstance);
void GfxFreeAllInstances();
void GfxCacheInstance(INT iModel, DriverInstance* pInstance);
BOOL GfxAllInstancesIdle();
DriverInstance* GfxFirstInstance();
const ModelTable* GfxModelTable();
// The model index of a driver name (exact), -1 for NULL or a name not in the table.
INT GfxModelIndexOf(const WCHAR* pszName);
void GfxEnterInstanceLock();
void GfxDeleteInstanceLock();  // at process detach
void GfxLeaveInstanceLock();

// The instance's services (query.cpp).
INT GfxQuery(const DriverInstance* pInstance, LPVOID pPdev, DriverDevmode* pSettings, HDC hdc, INT iRequest,
             LPVOID pIo);
BOOL GfxSetTypedValue(TypedValueRecord* pRecord, DWORD dwValueId, const void* pValue, DWORD cbValue);
INT GfxEvaluateExpression(const DriverInstance* pInstance, ConstraintExpression pExpression, DriverDevmode* pPrimary,
                          DriverDevmode* pSecondary, INT iArgument);
void GfxScriptCallback(const DriverInstance* pInstance, LPVOID pPdev, DriverDevmode* pSettings, INT_PTR a, INT_PTR b,
                       INT_PTR c);
INT GfxSpareCallout(const DriverInstance* pInstance, INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR,
                    INT_PTR, INT_PTR, INT_PTR, INT_PTR);

// Driver state (entry.cpp).
extern BOOL GfxDriverEnabled;
extern ULONG GfxEngineVersion;
void GfxEnterEnableLock();
void GfxLeaveEnableLock();
ULONG GfxBuildDrvFnList(DRVFN* pList);
BOOL GfxDllMain(HINSTANCE hModule, DWORD dwReason);

// The PDEV check and the current PDEV (pdev_check.cpp).
GfxPdev* GfxCheckPdev(void* pPdev, BOOL fCancelTest);
GfxPdev* GfxCurrentPdev();
void GfxSetCurrentPdev(GfxPdev* pPdev);
void GfxForgetCurrentPdev(GfxPdev* pPdev);
const DriverInstance* GfxInstanceOfPdev(void* pPdev);
BOOL GfxRaiseHook(GfxPdev* pPdev, INT code, void* pFrame);

// Device enabling, reset and disabling (routing.cpp).
BOOL GfxIsJournalDevmode(const DEVMODEW* pdm);
void GfxQueryHooks(GfxPdev* pPdev);
void GfxApplyMacroPolicy(const DriverInstance* pInstance, DEVMODEW* pdm, HANDLE hPrinter);
void GfxCarryMacroSettings(GfxPdev* pOld, GfxPdev* pNew);
void GfxCopyWideString(WCHAR* pszDestination, const WCHAR* pszSource, size_t cch);

// Escapes (escape.cpp).
ULONG GfxEscape(void* pPdev, SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
ULONG GfxQueryEscSupport(ULONG cjIn, const void* pvIn);

// The exports (entry.cpp).
extern "C" {
__declspec(dllexport) BOOL APIENTRY DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
__declspec(dllexport) VOID APIENTRY DrvDisableDriver(VOID);
__declspec(dllexport) BOOL APIENTRY DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded);
}

// Test hooks.
extern "C" {
// Builds instances from this model table instead of the shipped one (NULL: the shipped table again).
void QvGfxUseModelTable(const ModelTable* pTable);
// The next DrvEnableDriver builds its function list again.
void QvGfxForgetDrvFnList(void);
}
