// The chapter page list: pages at which a chapter begins, each with a print mode and a tray, sharing one
// chapter tray. It lives in the user-defined page area (udp.h).
#pragma once

#include <settings/instance.h>

#define CHAPTER_MAX_PAGES 20
#define CHAPTER_NOT_FOUND 0xFFFF
#define CHAPTER_TRAY_INDEX 0      // the only chapter tray
#define CHAPTER_NO_TRAY_INDEX 1   // a page that uses no chapter tray
#define CHAPTER_FIELD_MAX 15      // largest value of a four-bit field

// Print modes.
#define CHAPTER_MODE_BLANK 0
#define CHAPTER_MODE_SIMPLEX_SHEET 1
#define CHAPTER_MODE_DUPLEX_SHEET 2
#define CHAPTER_MODE_LEAD_PAGE 3

// Bits of the chapter tray byte.
#define CHAPTER_TRAY_BLANK_REF 0x80
#define CHAPTER_TRAY_DUPLEX_REF 0x40
#define CHAPTER_TRAY_SIMPLEX_REF 0x20
#define CHAPTER_TRAY_DATA 0x0F
#define CHAPTER_TRAY_IN_USE_ABOVE 31

enum ChapterLog : INT {
  CP_LOG_OK = 0,
  CP_LOG_INVALID_INDEX = 1,
  CP_LOG_SPACE_FULL = 2,
  CP_LOG_TRAYS_FULL = 3,
  CP_LOG_INVALID_PAGE = 4,
  CP_LOG_PAGE_DEFINED = 5,
  CP_LOG_PAGE_NOT_DEFINED = 6,
  CP_LOG_NO_BUFFER = 7,
  CP_LOG_NO_MEMORY = 8,
};

struct ChapterPage {
  WORD wPage;
  BYTE bParameters;  // bits 4-7 print mode, bits 0-3 chapter tray index
  BYTE bTrayData;    // the tray index of the page (1-4 trays, 5 large capacity, 6 bypass)
};
static_assert(sizeof(ChapterPage) == 4);

struct ChapterList {
  DWORD cPages;
  ChapterPage aPages[CHAPTER_MAX_PAGES];
  DWORD TotalCTrayInUse;
  BYTE bChapterTray;
  BYTE abUnused[3];
};
static_assert(sizeof(ChapterList) == 92 && offsetof(ChapterList, TotalCTrayInUse) == 84);
static_assert(offsetof(ChapterList, bChapterTray) == 88);

// By tray index: the language string naming the tray and the settings field telling whether it serves
// chapter pages (UDP_NO_FIELD for none).
struct ChapterTrayRow {
  INT idName;
  DWORD cbInUseField;
};
extern const ChapterTrayRow ChapterTrayTable[7];

// The fixed text of a result code.
const char* CfgChapterLogText(INT code);

// Byte and page setters: 1 when done, 0 when refused with a range box.
INT CTRAY_SetTrayData(BYTE* pTray, UINT data);
INT CPARM_SetCTray(BYTE* pParameters, UINT index);
INT CPARM_SetPMode(BYTE* pParameters, UINT mode);
INT CPAGE_SetTrayIndex(ChapterPage* pPage, UINT index);
INT CPAGE_SetPModeIndex(ChapterPage* pPage, UINT mode);

// List operations.
INT CPLIST_IsCTrayInUse(const ChapterList* pList, UINT index);
INT CPLIST_IsCTrayDuplexRef(const ChapterList* pList, UINT index);
INT CPLIST_IsCTraySimplexRef(const ChapterList* pList, UINT index);
INT CPLIST_SetCTrayBlankRef(ChapterList* pList, UINT index, INT flag);
INT CPLIST_SetCTrayDuplexRef(ChapterList* pList, UINT index, INT flag);
INT CPLIST_SetCTraySimplexRef(ChapterList* pList, UINT index, INT flag);
INT CPLIST_SetCTrayData(ChapterList* pList, UINT index, UINT data);
INT CPLIST_SetPageCTrayIndex(ChapterList* pList, UINT i, UINT index);
INT CPLIST_SetPagePrintMode(ChapterList* pList, UINT i, UINT mode);
INT CPLIST_SetPageData(ChapterList* pList, UINT i, UINT data);
INT CPLIST_DeleteByIndex(ChapterList* pList, UINT i);

INT CfgChapterFindPage(const ChapterList* pList, UINT page);
INT CfgChapterAddPage(ChapterList* pList, UINT page, UINT mode, UINT trayData);
INT CfgChapterDeletePage(ChapterList* pList, UINT page);
INT CfgChapterTrayNeedsEntry(const ChapterList* pList, UINT mode, UINT trayData);
void CfgChapterSwitchTrayUse(ChapterList* pList, UINT mode, UINT trayData);
void CfgChapterRebuildTray(ChapterList* pList);

// Tray operations on the list of a settings record (nothing without the job add-on module).
INT CfgChapterClearTray(const DriverInstance* pInstance, DriverDevmode* pSettings, INT iTray);
INT CfgChapterTrayUsed(const DriverInstance* pInstance, DriverDevmode* pSettings, INT iTray);
