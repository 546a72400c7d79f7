// The printer interface DLL's entry points GDI and the spooler call: document events and the
// document property sheets.
#pragma once

#include <windows.h>
#include <winddiui_events.h>

#include <stddef.h>

// What DocumentPropertiesW hands to DrvDocumentPropertySheets.
typedef struct _DOCUMENTPROPERTYHEADER {
  WORD cbSize;
  WORD Reserved;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
  PDEVMODEW pdmIn;
  PDEVMODEW pdmOut;
  DWORD cbOut;
  DWORD fMode;
} DOCUMENTPROPERTYHEADER, *PDOCUMENTPROPERTYHEADER;
static_assert(sizeof(void*) != 4 || (sizeof(DOCUMENTPROPERTYHEADER) == 28 &&
                                     offsetof(DOCUMENTPROPERTYHEADER, cbOut) == 20 &&
                                     offsetof(DOCUMENTPROPERTYHEADER, fMode) == 24),
              "DOCUMENTPROPERTYHEADER");

struct _PROPSHEETUI_INFO;
typedef LONG(APIENTRY* PFN_DrvDocumentPropertySheets)(struct _PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam);
