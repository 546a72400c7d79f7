// Add-on modules: the table a module's GetFuncTable returns, the instance's entry for each module, and the
// model's watermark feature record.
#pragma once

#include <settings/devmode.h>
#include <settings/model.h>

struct DriverInstance;
struct SheetState;
struct AddOnUiTable;

#define ADDON_TABLE_MAGIC 1235
#define ADDON_ENTRY_MAGIC 104

// The reserved hook at table offset 48 (seven arguments, no caller).
typedef INT (*PFN_ADDON_RESERVED_HOOK)(LPVOID, LPVOID, LPVOID, LPVOID, LPVOID, LPVOID, LPVOID);
// Before a property sheet runs: (instance, sheet state, working settings).
typedef INT (*PFN_ADDON_PRE_SHEET)(const DriverInstance* pInstance, SheetState* pSheet, DriverDevmode* pWorking);
// After a sheet: (instance, sheet state, settings, final flag).
typedef void (*PFN_ADDON_POST_SHEET)(const DriverInstance* pInstance, SheetState* pSheet, DriverDevmode* pSettings,
                                     BOOL fFinal);
// A page action of the command scripts and the recorder; the callers use no result.
typedef void (*PFN_ADDON_PAGE_ACTION)(const DriverInstance* pInstance, LPVOID pPdev, DriverDevmode* pSettings,
                                      INT iArgument, DWORD dwModuleId, INT iRequest, INT cPagesStarted,
                                      LPVOID pDocumentPart, LPVOID pDevicePart);
// A document event: (instance, printer, DC, event, input size, input, output size, output) -> 0 no opinion,
// -1 fail the event, else the event's answer.
typedef INT (*PFN_ADDON_DOCUMENT_EVENT)(const DriverInstance* pInstance, HANDLE hPrinter, HDC hdc, INT iEvent,
                                        ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);
// A dialog request: (parent window, instance, settings, module id, request).
typedef INT (*PFN_ADDON_DIALOG_REQUEST)(HWND hwndParent, const DriverInstance* pInstance, DriverDevmode* pSettings,
                                        DWORD dwModuleId, INT iRequest);

struct AddOnModuleTable {
  DWORD dwMagic;  // ADDON_TABLE_MAGIC
  DWORD cbTable;  // 88
  DWORD dwReserved08;
  DWORD dwModuleId;
  DWORD cbDocumentPart;
  DWORD cbDevicePart;
  DWORD cbModelPart;
  const void* pDefaultDocumentPart;
  const void* pDefaultDevicePart;
  const void* pDefaultModelPart;
  DWORD dwReserved28;
  DWORD dwReserved2C;
  PFN_ADDON_RESERVED_HOOK pfnReservedHook;
  const void* pReserved34;
  PFN_ADDON_PRE_SHEET pfnPreSheet;
  PFN_ADDON_POST_SHEET pfnPostSheet;
  PFN_ADDON_PAGE_ACTION pfnPageAction;
  const void* pReserved44;
  const void* pReserved48;
  PFN_ADDON_DOCUMENT_EVENT pfnDocumentEvent;
  PFN_ADDON_DIALOG_REQUEST pfnDialogRequest;
  const AddOnUiTable* pUiTable;
};
static_assert(sizeof(AddOnModuleTable) == 88);
static_assert(offsetof(AddOnModuleTable, dwModuleId) == 12 && offsetof(AddOnModuleTable, cbDocumentPart) == 16);
static_assert(offsetof(AddOnModuleTable, cbDevicePart) == 20 && offsetof(AddOnModuleTable, cbModelPart) == 24);
static_assert(offsetof(AddOnModuleTable, pDefaultDocumentPart) == 28);
static_assert(offsetof(AddOnModuleTable, pDefaultModelPart) == 36);
static_assert(offsetof(AddOnModuleTable, pfnReservedHook) == 48 && offsetof(AddOnModuleTable, pfnPreSheet) == 56);
static_assert(offsetof(AddOnModuleTable, pfnPostSheet) == 60 && offsetof(AddOnModuleTable, pfnPageAction) == 64);
static_assert(offsetof(AddOnModuleTable, pfnDocumentEvent) == 76 && offsetof(AddOnModuleTable, pUiTable) == 84);

// One add-on module of an instance: offsets of its parts in the settings record.
struct AddOnEntry {
  DWORD dwMagic;  // ADDON_ENTRY_MAGIC
  DWORD cbEntry;  // 40
  HMODULE hModule;
  DWORD dwReserved0C;
  const AddOnModuleTable* pTable;  // NULL when the module is absent
  DWORD cbDocumentOffset;
  DWORD cbDeviceOffset;
  DWORD cbModelOffset;
  INT idNameString;
  ConstraintExpression pEnable;
};
static_assert(sizeof(AddOnEntry) == 40);
static_assert(offsetof(AddOnEntry, pTable) == 0x10 && offsetof(AddOnEntry, cbDocumentOffset) == 0x14);
static_assert(offsetof(AddOnEntry, cbDeviceOffset) == 0x18 && offsetof(AddOnEntry, cbModelOffset) == 0x1c);
static_assert(offsetof(AddOnEntry, idNameString) == 0x20 && offsetof(AddOnEntry, pEnable) == 0x24);

#define FEATURE_VALUE_FLAG 1
#define FEATURE_VALUE_METHOD 2

// A value of the watermark feature: a constant, or a setting (value with bit 14 or 15 set is a locator),
// optionally an index into a table of results.
struct FeatureValue {
  DWORD dwKind;  // FEATURE_VALUE_METHOD or FEATURE_VALUE_FLAG
  DWORD cbSize;  // 20
  INT iValue;
  DWORD cTable;
  const INT* pTable;
};
static_assert(sizeof(FeatureValue) == 20);

// The model's watermark feature record (module descriptor of kind 5, 36 bytes).
struct WatermarkFeature {
  ModuleDescriptor header;
  const FeatureValue* pPrintMethod;
  const FeatureValue* pCellMethod;
  const FeatureValue* pForceTransparent;
  const FeatureValue* pForceOutline;
  const FeatureValue* pForceFirstPageOnly;
  DWORD cchMaxText;    // 0: 32
  DWORD cMaxFontSize;  // 0: 300 points
};
static_assert(sizeof(WatermarkFeature) == 36 && offsetof(WatermarkFeature, pPrintMethod) == 8);
static_assert(offsetof(WatermarkFeature, pForceFirstPageOnly) == 24 && offsetof(WatermarkFeature, cchMaxText) == 28);

// The add-on entries behind an instance's header.
AddOnEntry* CfgAddOnEntries(DriverInstance* pInstance);
const AddOnEntry* CfgAddOnEntries(const DriverInstance* pInstance);

// Gives each add-on entry the offsets of its parts and grows the instance's sizes by them.
void CfgLayoutAddOnParts(DriverInstance* pInstance);

// The first add-on entry whose table carries the module id, or NULL.
const AddOnEntry* CfgFindAddOnEntry(const DriverInstance* pInstance, DWORD dwModuleId);
