// The records through which a client describes its pages, popup dialogs, panels and their controls to the
// UI core. The model data holds them (the dialog table of a model) and the extended device settings file
// is written from them.
#pragma once

#include <windows.h>

#include <cstddef>

// {string id or text, condition}: one caption, list row, radio button, icon or tab of an item.
struct UiItemEntry {
  INT_PTR idString;
  INT_PTR iCondition;
};

// One dialog control. A condition word is 0 (none), -1 (always) or the address of a constraint expression.
struct UiItemRecord {
  INT iType;                 // 0 item type id
  INT idControl;             // 4 dialog control id of the (first) control
  INT idHelpText;            // 8
  INT iHelpContext;          // 12
  INT iNotifyId;             // 16 0 or negative: the client is never told about the item
  DWORD cEntries;            // 20
  const void* pEntries;      // 24 UiItemEntry array, or the type's own entry records
  const INT* pValueIds;      // 28 ended by -1; NULL when none
  INT_PTR iDisableCondition; // 32
  INT iDisabledValue;        // 36 -1 none
  INT_PTR iHideCondition;    // 40
  INT iHiddenValue;          // 44 -1 none
  INT fDefaults;             // 48 nonzero: restore-defaults resets the value
  INT cbValue;               // 52
  INT iValueId;              // 56 -1 none
};

// Low nibble of UiDialogDesc::dwFlags, and its bits.
#define UI_PAGE_SHOW_ALWAYS 0
#define UI_PAGE_DEVICE_ONLY 1
#define UI_PAGE_NOT_DEVICE 2
#define UI_PAGE_DOCUMENT_ONLY 3
#define UI_PAGE_NOT_DOCUMENT 4
#define UI_PAGE_POPUP 5
#define UI_PAGE_NEEDS_SVC96 0x10
#define UI_PAGE_PRINT_TIME 0x20
#define UI_PAGE_NEVER 0x40

// One page, popup dialog or panel.
struct UiDialogDesc {
  INT idTemplate;               // 0 dialog template id (low 16 bits used)
  DWORD dwFlags;                // 4
  INT iHelpContext;             // 8 -1: no help button
  INT iNotifyId;                // 12 notify id of the dialog itself; 0 none
  INT iOpenCountValueId;        // 16
  const DWORD* pHelpPairs;      // 20 {control id, help context id} pairs
  DWORD cItems;                 // 24
  const UiItemRecord* pItems;   // 28
};

// A page or popup dialog with the condition that shows it.
struct UiPageRecord {
  INT_PTR iCondition;           // 0 0: always shown
  UiDialogDesc desc;            // 4
  INT idIcon;                   // 36 tab icon; 0 none
  INT iOrder;                   // 40 0: the next free number
  DWORD adwReserved[2];         // 44, 48 not read by the UI core
};

// The popup dialogs and panels of a model.
struct UiDialogTable {
  DWORD cPopups;                    // 0
  const UiPageRecord* pPopups;      // 4 flags low nibble UI_PAGE_POPUP
  DWORD cPanels;                    // 8
  const UiDialogDesc* pPanels;      // 12
};

static_assert(sizeof(UiItemEntry) == 8);
static_assert(sizeof(UiItemRecord) == 60);
static_assert(offsetof(UiItemRecord, idControl) == 4 && offsetof(UiItemRecord, iNotifyId) == 16);
static_assert(offsetof(UiItemRecord, cEntries) == 20 && offsetof(UiItemRecord, pEntries) == 24);
static_assert(offsetof(UiItemRecord, pValueIds) == 28 && offsetof(UiItemRecord, iDisableCondition) == 32);
static_assert(offsetof(UiItemRecord, iHideCondition) == 40 && offsetof(UiItemRecord, fDefaults) == 48);
static_assert(offsetof(UiItemRecord, cbValue) == 52 && offsetof(UiItemRecord, iValueId) == 56);
static_assert(sizeof(UiDialogDesc) == 32);
static_assert(offsetof(UiDialogDesc, dwFlags) == 4 && offsetof(UiDialogDesc, iOpenCountValueId) == 16);
static_assert(offsetof(UiDialogDesc, pHelpPairs) == 20 && offsetof(UiDialogDesc, cItems) == 24);
static_assert(offsetof(UiDialogDesc, pItems) == 28);
static_assert(sizeof(UiPageRecord) == 52);
static_assert(offsetof(UiPageRecord, desc) == 4 && offsetof(UiPageRecord, idIcon) == 36);
static_assert(offsetof(UiPageRecord, iOrder) == 40 && offsetof(UiPageRecord, adwReserved) == 44);
static_assert(sizeof(UiDialogTable) == 16);
static_assert(offsetof(UiDialogTable, pPopups) == 4 && offsetof(UiDialogTable, cPanels) == 8);
static_assert(offsetof(UiDialogTable, pPanels) == 12);
