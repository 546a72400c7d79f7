// The chapter page list: adding, deleting and rebuilding, and the guarded setters that report a caller's
// fault in a task-modal box and leave the list unchanged.
#include <settings/chapters.h>
#include <settings/udp.h>

#include <winuser.h>

#include <cstring>

namespace {

// Keeps a list of special pages sorted by page number, together with one tray byte that the
// sheet-feeding pages share. Adding a page may claim that tray or move the whole list to a new
// tray and sidedness; deleting one recomputes the tray from what is left. Each page packs its
// print mode in the high four bits of one byte and its tray index in the low four. The setters
// check their arguments, report a bad one in a message box and return 0, while the add and delete
// calls return log codes that CfgChapterLogText turns into text.
constexpr const char* kLogTexts[] = {
    "OK",
    "Invalid Index",
    "Space is Full",
    "Chapter Tray settings are Full",
    "The Page Number is Invalid",
    "Page has been already Defined",
    "Page is not defined",
    "Not enough buffer to show entire message",
    "Cannot allocate memory from system",
    "Last Entry",
};

constexpr const WCHAR* kTrayIndexText =
    u"Invalid [CTindex]         = %u\nMaximum Allowed           = %u\nCurrent [TotalCTrayInUse] = %u\n";
constexpr const WCHAR* kDataText = u"Invalid [data]       = %u\nMaximum Allowed      = %u\n";
constexpr const WCHAR* kParameterTrayText = u"Invalid [UTindex]    = %u\nMaximum Allowed      = %u\n";
constexpr const WCHAR* kModeText = u"Invalid [PMindex]    = %u\nMaximum Allowed      = %u\n";
constexpr const WCHAR* kPageIndexText = u"Invalid [index]      = %u\nCurrent [TotalInUse] = %u\n";
constexpr const WCHAR* kDeleteIndexText = u"Invalid [index] = %u\nTotalInUse      = %u\n";

// Reports a refused call: caption "cpage, Line:<line>, <operation>()".
void rangeBox(UINT line, const WCHAR* operation, const WCHAR* format, UINT a, UINT b, UINT c = 0) {
  WCHAR function[64];
  wsprintfW(function, u"%s()", operation);
  WCHAR caption[128];
  wsprintfW(caption, u"%s, Line:%u, %s", u"cpage", line, function);
  WCHAR text[256];
  // Three values are always passed; the formats with two placeholders ignore the last.
  wsprintfW(text, format, a, b, c);
  MessageBoxW(nullptr, text, caption, MB_TASKMODAL);
}

// Pages in use: a stored count above the slots counts as a full list.
UINT pageCount(const ChapterList* list) {
  return list->cPages < CHAPTER_MAX_PAGES ? list->cPages : CHAPTER_MAX_PAGES;
}

UINT pageMode(const ChapterPage& page) { return page.bParameters >> 4; }
// Relies on the numbering of the modes: a new mode that feeds no sheet must be numbered above the
// duplex sheet mode.
bool feedsSheet(UINT mode) { return mode <= CHAPTER_MODE_DUPLEX_SHEET; }
// Tests the whole byte, tray data and reference bits together, and does not look at
// TotalCTrayInUse.
bool trayInUse(const ChapterList* list) { return list->bChapterTray > CHAPTER_TRAY_IN_USE_ABOVE; }

void setBit(BYTE* byte, BYTE bit, bool on) { *byte = on ? (BYTE)(*byte | bit) : (BYTE)(*byte & ~bit); }

// The reference bit of a print mode that feeds a sheet.
BYTE referenceBit(UINT mode) {
  switch (mode) {
    case CHAPTER_MODE_BLANK:
      return CHAPTER_TRAY_BLANK_REF;
    case CHAPTER_MODE_SIMPLEX_SHEET:
      return CHAPTER_TRAY_SIMPLEX_REF;
    case CHAPTER_MODE_DUPLEX_SHEET:
      return CHAPTER_TRAY_DUPLEX_REF;
    default:
      return 0;
  }
}

// The list has a single chapter tray, so one index is accepted and the box names 1 as the maximum.
bool checkTrayIndex(const ChapterList* list, UINT index, UINT line, const WCHAR* operation) {
  if (index == CHAPTER_TRAY_INDEX) return true;
  rangeBox(line, operation, kTrayIndexText, index, 1, list->TotalCTrayInUse);
  return false;
}

// On an empty list no index passes, because the count is 0.
bool checkPageIndex(const ChapterList* list, UINT i, UINT line, const WCHAR* operation) {
  if (i < pageCount(list)) return true;
  rangeBox(line, operation, kPageIndexText, i, pageCount(list));
  return false;
}

}  // namespace

// The row number is the tray number, so the order matters. The second column is the byte offset of
// that tray's in-use field in the settings record, which CfgChapterClearTray writes through; row 0
// has no such field.
const ChapterTrayRow ChapterTrayTable[7] = {
    {7223, UDP_NO_FIELD},
    {7224, offsetof(DriverDevmode, ChapterTray1InUse)},
    {7225, offsetof(DriverDevmode, ChapterTray2InUse)},
    {7226, offsetof(DriverDevmode, ChapterTray3InUse)},
    {7227, offsetof(DriverDevmode, ChapterTray4InUse)},
    {7229, offsetof(DriverDevmode, ChapterLCTInUse)},
    {7228, offsetof(DriverDevmode, ChapterBypassInUse)},
};

const char* CfgChapterLogText(INT code) {
  // The code is the index into the texts, so both must keep the same order.
  if (code < 0 || code >= (INT)ARRAYSIZE(kLogTexts)) return "Unknown CP Log code";
  return kLogTexts[code];
}

INT CTRAY_SetTrayData(BYTE* pTray, UINT data) {
  if (data > CHAPTER_FIELD_MAX) {
    // The first argument is a fixed number for the caption and does not follow this file's own
    // lines.
    rangeBox(296, u"CTRAY_SetTrayData", kDataText, data, CHAPTER_FIELD_MAX);
    return 0;
  }
  *pTray = (BYTE)((*pTray & ~CHAPTER_TRAY_DATA) | data);
  return 1;
}

// Replaces the low four bits and keeps the mode: 0x25 with index 1 becomes 0x21.
INT CPARM_SetCTray(BYTE* pParameters, UINT index) {
  if (index > CHAPTER_FIELD_MAX) {
    rangeBox(328, u"CPARM_SetCTray", kParameterTrayText, index, CHAPTER_FIELD_MAX);
    return 0;
  }
  *pParameters = (BYTE)((*pParameters & 0xF0) | index);
  return 1;
}

// Replaces the high four bits and keeps the tray index: 0x21 with mode 1 becomes 0x11.
INT CPARM_SetPMode(BYTE* pParameters, UINT mode) {
  if (mode > CHAPTER_FIELD_MAX) {
    rangeBox(349, u"CPARM_SetPMode", kModeText, mode, CHAPTER_FIELD_MAX);
    return 0;
  }
  *pParameters = (BYTE)((*pParameters & 0x0F) | (mode << 4));
  return 1;
}

INT CPAGE_SetTrayIndex(ChapterPage* pPage, UINT index) {
  // Checked here as well as in CPARM_SetCTray, so that the box names this operation.
  if (index > CHAPTER_FIELD_MAX) {
    rangeBox(399, u"CPAGE_SetTrayIndex", kParameterTrayText, index, CHAPTER_FIELD_MAX);
    return 0;
  }
  return CPARM_SetCTray(&pPage->bParameters, index);
}

INT CPAGE_SetPModeIndex(ChapterPage* pPage, UINT mode) {
  if (mode > CHAPTER_FIELD_MAX) {
    rangeBox(421, u"CPAGE_SetPModeIndex", kModeText, mode, CHAPTER_FIELD_MAX);
    return 0;
  }
  return CPARM_SetPMode(&pPage->bParameters, mode);
}

// A refused index also answers 0, so only the box tells it from a tray that is not in use.
INT CPLIST_IsCTrayInUse(const ChapterList* pList, UINT index) {
  if (!checkTrayIndex(pList, index, 511, u"CPLIST_IsCTrayInUse")) return 0;
  return trayInUse(pList) ? 1 : 0;
}

INT CPLIST_IsCTrayDuplexRef(const ChapterList* pList, UINT index) {
  if (!checkTrayIndex(pList, index, 583, u"CPLIST_IsCTrayDuplexRef")) return 0;
  return (pList->bChapterTray & CHAPTER_TRAY_DUPLEX_REF) ? 1 : 0;
}

INT CPLIST_IsCTraySimplexRef(const ChapterList* pList, UINT index) {
  if (!checkTrayIndex(pList, index, 618, u"CPLIST_IsCTraySimplexRef")) return 0;
  return (pList->bChapterTray & CHAPTER_TRAY_SIMPLEX_REF) ? 1 : 0;
}

INT CPLIST_SetCTrayBlankRef(ChapterList* pList, UINT index, INT flag) {
  if (!checkTrayIndex(pList, index, 564, u"CPLIST_SetCTrayBlankRef")) return 0;
  setBit(&pList->bChapterTray, CHAPTER_TRAY_BLANK_REF, flag != 0);
  return 1;
}

INT CPLIST_SetCTrayDuplexRef(ChapterList* pList, UINT index, INT flag) {
  if (!checkTrayIndex(pList, index, 599, u"CPLIST_SetCTrayDuplexRef")) return 0;
  setBit(&pList->bChapterTray, CHAPTER_TRAY_DUPLEX_REF, flag != 0);
  return 1;
}

INT CPLIST_SetCTraySimplexRef(ChapterList* pList, UINT index, INT flag) {
  if (!checkTrayIndex(pList, index, 634, u"CPLIST_SetCTraySimplexRef")) return 0;
  setBit(&pList->bChapterTray, CHAPTER_TRAY_SIMPLEX_REF, flag != 0);
  return 1;
}

// Changes the tray data alone; the reference bits of the tray stay as they are.
INT CPLIST_SetCTrayData(ChapterList* pList, UINT index, UINT data) {
  if (!checkTrayIndex(pList, index, 659, u"CPLIST_SetCTrayData")) return 0;
  return CTRAY_SetTrayData(&pList->bChapterTray, data);
}

INT CPLIST_SetPageCTrayIndex(ChapterList* pList, UINT i, UINT index) {
  if (!checkPageIndex(pList, i, 682, u"CPLIST_SetPageCTrayIndex")) return 0;
  // Refused without a box: while no tray is in use, no index is accepted at all.
  if (index >= pList->TotalCTrayInUse) return 0;
  return CPAGE_SetTrayIndex(&pList->aPages[i], index);
}

// Changes the page alone. The tray's reference bits are not brought up to date here;
// CfgChapterRebuildTray does that.
INT CPLIST_SetPagePrintMode(ChapterList* pList, UINT i, UINT mode) {
  if (!checkPageIndex(pList, i, 720, u"CPLIST_SetPagePrintMode")) return 0;
  return CPAGE_SetPModeIndex(&pList->aPages[i], mode);
}

INT CPLIST_SetPageData(ChapterList* pList, UINT i, UINT data) {
  if (!checkPageIndex(pList, i, 743, u"CPLIST_SetPageData")) return 0;
  pList->aPages[i].bTrayData = (BYTE)data;
  return 1;
}

INT CPLIST_DeleteByIndex(ChapterList* pList, UINT i) {
  UINT count = pageCount(pList);
  if (i >= count) {
    rangeBox(547, u"CPLIST_DeleteByIndex", kDeleteIndexText, i, count);
    return CP_LOG_INVALID_INDEX;
  }
  // Read before the move, which overwrites this slot.
  UINT mode = pageMode(pList->aPages[i]);
  // With 5 pages and i = 1, the 3 entries behind it move down one slot; for the last page nothing
  // is moved.
  std::memmove(&pList->aPages[i], &pList->aPages[i + 1], (count - i - 1) * sizeof(ChapterPage));
  pList->cPages = count - 1;
  // Pages that feed no sheet add no reference bit, so removing one leaves the tray as it was.
  if (feedsSheet(mode)) CfgChapterRebuildTray(pList);
  return CP_LOG_OK;
}

// Returns the slot, not the page number. It scans all pages in use and does not depend on their
// order.
INT CfgChapterFindPage(const ChapterList* pList, UINT page) {
  UINT count = pageCount(pList);
  for (UINT i = 0; i < count; ++i) {
    if (pList->aPages[i].wPage == page) return (INT)i;
  }
  return CHAPTER_NOT_FOUND;
}

INT CfgChapterAddPage(ChapterList* pList, UINT page, UINT mode, UINT trayData) {
  UINT count = pageCount(pList);
  if (count >= CHAPTER_MAX_PAGES) return CP_LOG_SPACE_FULL;
  // The page number is stored in 16 bits, and 0 is never a page.
  if (page == 0 || page > 0xFFFF) return CP_LOG_INVALID_PAGE;
  if (CfgChapterFindPage(pList, page) != CHAPTER_NOT_FOUND) return CP_LOG_PAGE_DEFINED;

  ChapterPage added = {(WORD)page, 0, (BYTE)trayData};
  CPAGE_SetPModeIndex(&added, mode);
  // A page that feeds no sheet keeps this mark; the branch below replaces it for the others.
  CPAGE_SetTrayIndex(&added, CHAPTER_NO_TRAY_INDEX);

  if (feedsSheet(mode)) {
    // The last choice of tray and sidedness wins for the whole list.
    if (pList->TotalCTrayInUse == 1) CfgChapterSwitchTrayUse(pList, mode, trayData);
    // True for the first sheet-feeding page, which then claims the list's single tray.
    if (CfgChapterTrayNeedsEntry(pList, mode, trayData)) {
      if (pList->TotalCTrayInUse >= 1) return CP_LOG_TRAYS_FULL;
      CPLIST_SetCTrayData(pList, CHAPTER_TRAY_INDEX, trayData);
      pList->TotalCTrayInUse += 1;
    }
    CPAGE_SetTrayIndex(&added, CHAPTER_TRAY_INDEX);
    // Set after the tray data, and needed by later calls to see which sidedness the tray serves.
    pList->bChapterTray |= referenceBit(mode);
  }

  // Finds the place that keeps the pages ascending: adding 8 to 3, 7, 9 stops at slot 2, moves the
  // 9 up and gives 3, 7, 8, 9. The check for a full list above guarantees the extra slot.
  UINT position = 0;
  while (position < count && pList->aPages[position].wPage < page) ++position;
  std::memmove(&pList->aPages[position + 1], &pList->aPages[position], (count - position) * sizeof(ChapterPage));
  pList->aPages[position] = added;
  pList->cPages = count + 1;
  return CP_LOG_OK;
}

INT CfgChapterDeletePage(ChapterList* pList, UINT page) {
  INT index = CfgChapterFindPage(pList, page);
  if (index == CHAPTER_NOT_FOUND) return CP_LOG_PAGE_NOT_DEFINED;
  return CPLIST_DeleteByIndex(pList, (UINT)index);
}

// One tray serves blank sheets together with either one-sided or two-sided sheets, never both.
INT CfgChapterTrayNeedsEntry(const ChapterList* pList, UINT mode, UINT trayData) {
  // An unused tray, or one holding other tray data, cannot serve the page whatever its mode.
  if (!trayInUse(pList) || (pList->bChapterTray & CHAPTER_TRAY_DATA) != trayData) return 1;
  switch (mode) {
    case CHAPTER_MODE_BLANK:
      return 0;
    case CHAPTER_MODE_DUPLEX_SHEET:
      // The opposite sidedness blocks sharing; blank references do not matter.
      return (pList->bChapterTray & CHAPTER_TRAY_SIMPLEX_REF) ? 1 : 0;
    case CHAPTER_MODE_SIMPLEX_SHEET:
      return (pList->bChapterTray & CHAPTER_TRAY_DUPLEX_REF) ? 1 : 0;
    default:
      return 1;
  }
}

// Moves the tray and the sheet-feeding pages to new tray data. With one-sided pages 3 and 5 on
// tray 1, a switch to two-sided on tray 2 makes both two-sided on tray 2. A blank sheet changes
// the tray but no page's sidedness.
void CfgChapterSwitchTrayUse(ChapterList* pList, UINT mode, UINT trayData) {
  BYTE* tray = &pList->bChapterTray;
  if (mode == CHAPTER_MODE_BLANK) {
    setBit(tray, CHAPTER_TRAY_BLANK_REF, true);
  } else if (mode == CHAPTER_MODE_SIMPLEX_SHEET) {
    setBit(tray, CHAPTER_TRAY_DUPLEX_REF, false);
    setBit(tray, CHAPTER_TRAY_SIMPLEX_REF, true);
  } else if (mode == CHAPTER_MODE_DUPLEX_SHEET) {
    setBit(tray, CHAPTER_TRAY_SIMPLEX_REF, false);
    setBit(tray, CHAPTER_TRAY_DUPLEX_REF, true);
  }
  CTRAY_SetTrayData(tray, trayData);

  UINT count = pageCount(pList);
  for (UINT i = 0; i < count; ++i) {
    ChapterPage& page = pList->aPages[i];
    UINT pageModeNow = pageMode(page);
    // These pages do not draw from the shared tray, so their own data stays.
    if (!feedsSheet(pageModeNow)) continue;
    page.bTrayData = (BYTE)trayData;
    // Blank pages match neither test and remain blank.
    if (mode == CHAPTER_MODE_DUPLEX_SHEET && pageModeNow == CHAPTER_MODE_SIMPLEX_SHEET)
      CPARM_SetPMode(&page.bParameters, CHAPTER_MODE_DUPLEX_SHEET);
    if (mode == CHAPTER_MODE_SIMPLEX_SHEET && pageModeNow == CHAPTER_MODE_DUPLEX_SHEET)
      CPARM_SetPMode(&page.bParameters, CHAPTER_MODE_SIMPLEX_SHEET);
  }
}

// Recomputes the chapter tray from the pages. The list has one chapter tray only: a page that tray cannot
// serve moves the whole list to that page's tray and sidedness, as adding the page would have.
void CfgChapterRebuildTray(ChapterList* pList) {
  // Starts from nothing, so references left by deleted pages disappear.
  pList->TotalCTrayInUse = 0;
  pList->bChapterTray = 0;
  UINT count = pageCount(pList);
  for (UINT i = 0; i < count; ++i) {
    ChapterPage& page = pList->aPages[i];
    UINT mode = pageMode(page);
    if (!feedsSheet(mode)) continue;
    UINT trayData = page.bTrayData & CHAPTER_TRAY_DATA;
    if (CfgChapterTrayNeedsEntry(pList, mode, trayData)) {
      if (pList->TotalCTrayInUse == 0) {
        // A plain assignment is enough, since the reference bit is added at the end of this round.
        pList->bChapterTray = (BYTE)trayData;
        pList->TotalCTrayInUse = 1;
      } else {
        // This rewrites the pages still to come as well, so they are read with the new tray data.
        // If three pages ask for trays 1, 2 and 3, the second one moves them all to tray 2.
        CfgChapterSwitchTrayUse(pList, mode, trayData);
      }
    }
    page.bTrayData = (BYTE)trayData;
    CPARM_SetCTray(&page.bParameters, CHAPTER_TRAY_INDEX);
    pList->bChapterTray |= referenceBit(mode);
  }
}

INT CfgChapterClearTray(const DriverInstance* pInstance, DriverDevmode* pSettings, INT iTray) {
  UdpArea* area = CfgFindUdpArea(pInstance, pSettings);
  if (!area) return 0;
  ChapterList* list = &area->chapters;
  INT deleted = 0;
  // The count is read anew each round because deleting shrinks the list; i stays put after a
  // deletion, as the next page has slid into that slot.
  for (UINT i = 0; i < pageCount(list);) {
    if (list->aPages[i].bTrayData == iTray) {
      CPLIST_DeleteByIndex(list, i);
      deleted = 1;
    } else {
      ++i;
    }
  }
  // The in-use field is reset even when no page was deleted; the result reports deletions only.
  if (iTray >= 0 && iTray < (INT)ARRAYSIZE(ChapterTrayTable) && ChapterTrayTable[iTray].cbInUseField != UDP_NO_FIELD) {
    INT unused = UDP_TRAY_UNUSED;
    std::memcpy(reinterpret_cast<BYTE*>(pSettings) + ChapterTrayTable[iTray].cbInUseField, &unused, sizeof(unused));
  }
  return deleted;
}

// Looks at the pages' own tray data, not the shared tray byte, so pages that feed no sheet count
// too.
INT CfgChapterTrayUsed(const DriverInstance* pInstance, DriverDevmode* pSettings, INT iTray) {
  UdpArea* area = CfgFindUdpArea(pInstance, pSettings);
  if (!area) return 0;
  const ChapterList* list = &area->chapters;
  for (UINT i = 0; i < pageCount(list); ++i) {
    if (list->aPages[i].bTrayData == iTray) return 1;
  }
  return 0;
}
