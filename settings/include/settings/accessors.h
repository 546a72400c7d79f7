// Small services over a settings record and printer data: the addresses of the overlay macro settings,
// references into the three blocks of a record, printer-data values read whole or written only when they
// changed, and the instance's do-nothing hooks.
#pragma once

#include <settings/instance.h>

// The address of a setting in a settings record, through the instance's pfnLocateSetting. The document
// fields are found from the start of the record, the others from the record's own block offset. NULL
// without an instance, a record, the service or a locator, and when the field would lie outside the record.
WCHAR* CfgGetMacroNameField(const DriverInstance* pInstance, DriverDevmode* pSettings);    // szMacro
INT* CfgGetMacroIdField(const DriverInstance* pInstance, DriverDevmode* pSettings);        // iMacroID
INT* CfgGetMacroModeField(const DriverInstance* pInstance, DriverDevmode* pSettings);      // iMacroMode
INT* CfgGetMacroDestField(const DriverInstance* pInstance, DriverDevmode* pSettings);      // iMacroDest
BOOL* CfgGetMacroQueryField(const DriverInstance* pInstance, DriverDevmode* pSettings);    // fMacroQuery
BOOL* GfxEmfEnabledField(const DriverInstance* pInstance, DriverDevmode* pSettings);       // fEMFEnabled
BOOL* CfgGetEnableMacroQueryField(const DriverInstance* pInstance, DriverDevmode* pSettings);  // fEnableMacroQuery
WCHAR* CfgGetDefaultDirField(const DriverInstance* pInstance, DriverDevmode* pSettings);   // szDefaultDir
INT* CfgGetOverlayCountField(const DriverInstance* pInstance, DriverDevmode* pSettings);   // iMNumOfOverlays

// A place in a settings record: an offset from the start of the record (kind 1), from its device block
// (kind 2, the record's iOffsetPS) or from its model block (kind 3, iOffsetSS).
#define BLOCK_OFFSET_RECORD 1
#define BLOCK_OFFSET_DEVICE 2
#define BLOCK_OFFSET_MODEL 3

struct BlockOffsetRef {
  DWORD dwKind;
  DWORD dwOffset;
};
static_assert(sizeof(BlockOffsetRef) == 8);

// The address of the int a reference names; NULL for another kind or a place outside the record (the
// record's iPrivateDevmodeSize bytes).
INT* CfgBlockOffsetAddress(const BlockOffsetRef* pRef, DriverDevmode* pSettings);
// The int a reference names; 0 where CfgBlockOffsetAddress gives NULL.
INT CfgReadBlockOffsetValue(const BlockOffsetRef* pRef, DriverDevmode* pSettings);

// A printer-data value read whole into a new GlobalAlloc block (the caller frees it); NULL with a size of 0
// when the value is empty, missing or unreadable.
LPBYTE CfgReadPrinterDataValue(HANDLE hPrinter, const WCHAR* pszValueName, DWORD* pcbValue);

// Writes a printer-data value only when the stored one differs in type, size or content (an empty new value
// that is also absent counts as unchanged). TRUE when written or unchanged.
BOOL CfgWritePrinterDataIfChanged(HANDLE hPrinter, const WCHAR* pszValueName, DWORD dwType, const void* pData,
                                  DWORD cbData);
BOOL CfgWriteBinaryIfChanged(HANDLE hPrinter, const WCHAR* pszValueName, const void* pData, DWORD cbData);
// A string with its terminator, as REG_SZ.
BOOL CfgWriteStringIfChanged(HANDLE hPrinter, const WCHAR* pszValueName, const WCHAR* pszValue);

// The instance's hooks that do nothing: pfnSheetOpen answers 1, pfnSheetClose nothing, pfnHook 0.
INT CfgSheetStartHook(const DriverInstance* pInstance, SheetState* pSheet, DriverDevmode* pSettings);
void CfgSheetEndHook(const DriverInstance* pInstance, SheetState* pSheet, DriverDevmode* pSettings, INT iResult);
INT CfgAnswerQueryNone(const DriverInstance* pInstance, LPVOID pTarget, INT_PTR zero, INT iCode, LPVOID pData,
                       INT_PTR zero2);
