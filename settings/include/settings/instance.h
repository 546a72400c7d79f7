// The driver instance record: one per printer model and DLL, handed to every core. It carries the model,
// the sizes and bases of the settings record, the add-on entries and the service slots through which the
// cores reach model items and settings.
#pragma once

#include <settings/addon.h>
#include <settings/devmode.h>
#include <settings/expression.h>
#include <settings/locator.h>
#include <settings/model.h>

struct JfHookTable;
struct HostServiceTable;
struct FinishingDescriptor;
struct UiNotifyRecord;
struct SheetState;

#define DRIVER_INSTANCE_MAGIC 105
#define DRIVER_INSTANCE_HEADER_SIZE 232

typedef const void* (*PFN_GET_MODEL_ITEM)(const DriverInstance* pInstance, const ModelRecord* pModel, INT item);
typedef INT (*PFN_HOST_HOOK)(const DriverInstance* pInstance, INT_PTR a, INT_PTR b);
typedef void (*PFN_MERGE_DEVMODE)(const DriverInstance* pInstance, DriverDevmode* pSettings, const DEVMODEW* pInput);
typedef void (*PFN_CONVERT_SETTINGS)(const DriverInstance* pInstance, DriverDevmode* pSettings);
typedef SettingLocator (*PFN_LOCATE_SETTING)(SettingId id);
typedef INT (*PFN_ITEM_HANDLER)(LPARAM lArgument, UiNotifyRecord* pNotify, const DriverInstance* pInstance,
                                void* pValues);
typedef INT (*PFN_PAGE_ITEM_HOOK)(const DriverInstance* pInstance, UiNotifyRecord* pNotify, void* pValues);
typedef INT (*PFN_SHEET_OPEN)(const DriverInstance* pInstance, SheetState* pSheet, DriverDevmode* pSettings);
typedef void (*PFN_SHEET_CLOSE)(const DriverInstance* pInstance, SheetState* pSheet, DriverDevmode* pSettings,
                                INT iResult);
typedef INT (*PFN_SET_FROM_PUBLIC)(const DriverInstance* pInstance, DriverDevmode* pSettings);
typedef void (*PFN_SCRIPT_CALLBACK)(const DriverInstance* pInstance, LPVOID pPdev, DriverDevmode* pSettings,
                                    INT_PTR a, INT_PTR b, INT_PTR c);
typedef INT (*PFN_SPARE_CALLOUT)(const DriverInstance* pInstance, INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR,
                                 INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR);
typedef INT (*PFN_QUERY)(const DriverInstance* pInstance, LPVOID pPdev, DriverDevmode* pSettings, HDC hdc,
                         INT iRequest, LPVOID pIo);
typedef INT (*PFN_HOOK)(const DriverInstance* pInstance, LPVOID pTarget, INT_PTR zero, INT iCode, LPVOID pData,
                        INT_PTR zero2);
typedef BOOL (*PFN_WRITE_PRINTER_DATA)(HANDLE hPrinter, const void* pData, DWORD cbData);
typedef BOOL (*PFN_READ_PRINTER_DATA)(HANDLE hPrinter, DWORD* pcbStored, void* pBuffer);
typedef BOOL (*PFN_ADD_DATA_FILE)(HANDLE hPrinter, const WCHAR* pszPath);
typedef BOOL (*PFN_REGISTER_DATA_FILE)(DriverDevmode* pSettings, const WCHAR* pszPath);

// The 232-byte header; the add-on entries follow it, then the default settings. The module handles and
// tables of the rendering and interface DLLs are laid out by the DLL that builds the record.
struct DriverInstance {
  DWORD dwMagic;                  // 0x00 DRIVER_INSTANCE_MAGIC
  DWORD cbHeader;                 // 0x04 DRIVER_INSTANCE_HEADER_SIZE
  DWORD dwOsVersion;              // 0x08 0x400, 0x500 or 0x501
  HMODULE hUiModule;              // 0x0c UI core (interface DLL)
  HMODULE hCoreModule;            // 0x10 PCL XL core (graphics DLL)
  HMODULE hCoreModule2;           // 0x14 the core loaded again, passed to its GetFuncTable
  HMODULE hReserved18;            // 0x18 reserved, freed when set
  DWORD dwReserved1C;             // 0x1c
  HMODULE hJfModule;              // 0x20 job finishing recorder or NULL (graphics DLL)
  HMODULE hLanguageDll;           // 0x24
  HMODULE hFontResourceDll;       // 0x28 NULL when absent
  LONG cRef;                      // 0x2c live device objects (graphics DLL)
  HMODULE hSelf;                  // 0x30 the DLL that built the record
  DWORD cAddOns;                  // 0x34
  DWORD iModel;                   // 0x38
  DWORD dwPrinterClass;           // 0x3c model item 60
  DWORD cbModelBlockOffset;       // 0x40
  DWORD cbDevmodeTotal;           // 0x44
  DWORD cbDocumentPart;           // 0x48
  const ModelRecord* pModel;      // 0x4c
  const WCHAR* pszModelName;      // 0x50
  const WCHAR* pszGraphicsDll;    // 0x54 the graphics DLL's file name
  DriverDevmode* pDefaultDevmode; // 0x58
  const void* pUiTable;           // 0x5c UI core table (interface DLL)
  void* const* pCoreTable;        // 0x60 PCL XL core table (graphics DLL)
  const void* pCoreReserved;      // 0x64 core slot 61, kept unused
  DWORD dwReserved68;             // 0x68
  PFN_GET_MODEL_ITEM pfnGetModelItem;          // 0x6c
  const JfHookTable* pJfTable;                 // 0x70
  const HostServiceTable* pHostServices;       // 0x74
  PFN_HOST_HOOK pfnHostHook;                   // 0x78
  PFN_MERGE_DEVMODE pfnMergeDevmode;           // 0x7c
  PFN_CONVERT_SETTINGS pfnDevmodeToSettings;   // 0x80
  PFN_CONVERT_SETTINGS pfnSettingsToDevmode;   // 0x84
  PFN_LOCATE_SETTING pfnLocateSetting;         // 0x88
  PFN_ITEM_HANDLER pfnItemHandler;             // 0x8c
  PFN_PAGE_ITEM_HOOK pfnPageItemHook;          // 0x90
  DWORD adwReserved94[2];                      // 0x94, 0x98
  PFN_SHEET_OPEN pfnSheetOpen;                 // 0x9c
  PFN_SHEET_CLOSE pfnSheetClose;               // 0xa0
  PFN_SET_FROM_PUBLIC pfnSetOrientation;       // 0xa4
  PFN_SET_FROM_PUBLIC pfnSetPaperSize;         // 0xa8
  PFN_SET_FROM_PUBLIC pfnSetPaperSource;       // 0xac
  PFN_SET_FROM_PUBLIC pfnSetCopies;            // 0xb0
  PFN_SET_FROM_PUBLIC pfnSetDuplex;            // 0xb4
  PFN_SCRIPT_CALLBACK pfnScriptCallback;       // 0xb8
  PFN_SPARE_CALLOUT pfnSpareCallout;           // 0xbc
  PFN_VALUE_PROVIDER pfnValueProvider;         // 0xc0
  PFN_EXPRESSION_HOOK pfnExpressionHook;       // 0xc4
  DWORD fNoEmf;                                // 0xc8
  const FinishingDescriptor* pJfConfig;        // 0xcc
  PFN_QUERY pfnQuery;                          // 0xd0
  PFN_HOOK pfnHook;                            // 0xd4
  PFN_WRITE_PRINTER_DATA pfnWritePrinterData;  // 0xd8
  PFN_READ_PRINTER_DATA pfnReadPrinterData;    // 0xdc
  PFN_ADD_DATA_FILE pfnAddDataFile;            // 0xe0
  PFN_REGISTER_DATA_FILE pfnRegisterDataFile;  // 0xe4
};

static_assert(sizeof(DriverInstance) == DRIVER_INSTANCE_HEADER_SIZE);
static_assert(offsetof(DriverInstance, dwOsVersion) == 0x08 && offsetof(DriverInstance, hLanguageDll) == 0x24);
static_assert(offsetof(DriverInstance, hUiModule) == 0x0c && offsetof(DriverInstance, hCoreModule) == 0x10);
static_assert(offsetof(DriverInstance, hCoreModule2) == 0x14 && offsetof(DriverInstance, hReserved18) == 0x18);
static_assert(offsetof(DriverInstance, hJfModule) == 0x20 && offsetof(DriverInstance, hFontResourceDll) == 0x28);
static_assert(offsetof(DriverInstance, cRef) == 0x2c && offsetof(DriverInstance, hSelf) == 0x30);
static_assert(offsetof(DriverInstance, pszGraphicsDll) == 0x54 && offsetof(DriverInstance, pUiTable) == 0x5c);
static_assert(offsetof(DriverInstance, pCoreTable) == 0x60 && offsetof(DriverInstance, pCoreReserved) == 0x64);
static_assert(offsetof(DriverInstance, cAddOns) == 0x34 && offsetof(DriverInstance, iModel) == 0x38);
static_assert(offsetof(DriverInstance, dwPrinterClass) == 0x3c);
static_assert(offsetof(DriverInstance, cbModelBlockOffset) == 0x40 && offsetof(DriverInstance, cbDevmodeTotal) == 0x44);
static_assert(offsetof(DriverInstance, cbDocumentPart) == 0x48 && offsetof(DriverInstance, pModel) == 0x4c);
static_assert(offsetof(DriverInstance, pszModelName) == 0x50 && offsetof(DriverInstance, pDefaultDevmode) == 0x58);
static_assert(offsetof(DriverInstance, pfnGetModelItem) == 0x6c && offsetof(DriverInstance, pJfTable) == 0x70);
static_assert(offsetof(DriverInstance, pHostServices) == 0x74 && offsetof(DriverInstance, pfnHostHook) == 0x78);
static_assert(offsetof(DriverInstance, pfnMergeDevmode) == 0x7c);
static_assert(offsetof(DriverInstance, pfnDevmodeToSettings) == 0x80);
static_assert(offsetof(DriverInstance, pfnSettingsToDevmode) == 0x84);
static_assert(offsetof(DriverInstance, pfnLocateSetting) == 0x88 && offsetof(DriverInstance, pfnItemHandler) == 0x8c);
static_assert(offsetof(DriverInstance, pfnPageItemHook) == 0x90 && offsetof(DriverInstance, pfnSheetOpen) == 0x9c);
static_assert(offsetof(DriverInstance, pfnSheetClose) == 0xa0 && offsetof(DriverInstance, pfnSetOrientation) == 0xa4);
static_assert(offsetof(DriverInstance, pfnSetDuplex) == 0xb4 && offsetof(DriverInstance, pfnScriptCallback) == 0xb8);
static_assert(offsetof(DriverInstance, pfnSpareCallout) == 0xbc && offsetof(DriverInstance, pfnValueProvider) == 0xc0);
static_assert(offsetof(DriverInstance, pfnExpressionHook) == 0xc4 && offsetof(DriverInstance, fNoEmf) == 0xc8);
static_assert(offsetof(DriverInstance, pJfConfig) == 0xcc && offsetof(DriverInstance, pfnQuery) == 0xd0);
static_assert(offsetof(DriverInstance, pfnHook) == 0xd4 && offsetof(DriverInstance, pfnWritePrinterData) == 0xd8);
static_assert(offsetof(DriverInstance, pfnReadPrinterData) == 0xdc && offsetof(DriverInstance, pfnAddDataFile) == 0xe0);
static_assert(offsetof(DriverInstance, pfnRegisterDataFile) == 0xe4);

// Requests of pfnQuery (instance, PDEV or NULL, settings, HDC or 0, request, io) -> 1 when answered; an
// unanswered request leaves the asker to its own default.
#define QUERY_INSTRUCTION_PAGES 1
#define QUERY_ESCAPE_VALUE 2
#define QUERY_SHEET_ORDER 3
#define QUERY_CELL_TABLES 5
#define QUERY_RESET_CHANGE 6
#define QUERY_BOOKLET_LAYOUT 7
#define QUERY_PAGE_ORDER 8
#define QUERY_DUPLEX_PROMPT 9
#define QUERY_NUP_ORIENTATION 10
#define QUERY_FONT_SLOTS 11
#define QUERY_FONT_MATCH 12
#define QUERY_GLYPH_FONTS 13
#define QUERY_PAGE_EVENT 21
#define QUERY_SUPPRESS_JOURNAL 22
#define QUERY_REPEAT_COUNT 23
#define QUERY_OUTPUT_PAPER 24
#define QUERY_COVER_PAGES 25

// Reply of QUERY_SHEET_ORDER.
struct SheetOrderReply {
  DWORD dwValue;  // left as it is
  DWORD dwMode;   // 3 for the staple values 8 and 9, else 1
  DWORD dwFlag;   // 1
};
static_assert(sizeof(SheetOrderReply) == 12);

// Reply of QUERY_BOOKLET_LAYOUT.
struct BookletLayoutReply {
  WORD wGutter;
  WORD wCreep;
  WORD wSignatureCode;
  WORD wUnchanged;
  DWORD dwFillSignature;
};
static_assert(sizeof(BookletLayoutReply) == 12 && offsetof(BookletLayoutReply, dwFillSignature) == 8);

// The io of requests 22-24: {size 12, type = the request code, 0, the value}.
struct TypedValueRecord {
  DWORD cbSize;
  WORD wType;
  WORD wReserved;
  BYTE abValue[4];
};
static_assert(sizeof(TypedValueRecord) == 12 && offsetof(TypedValueRecord, abValue) == 8);

// Codes of pfnHook (instance, target, 0, code, data, 0) -> 1 when handled. The drawing hook codes 7-35 are
// the graphics DLL's own.
#define HOOK_QUERY_WANTED 0
#define HOOK_PAPER_GEOMETRY 2
#define HOOK_PAPER_INFO 39
