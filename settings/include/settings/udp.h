// The user-defined page list: for each input tray the pages of a job printed from it, stored in the
// document part of the job add-on module (module id 5151) beside the chapter page list.
#pragma once

#include <settings/chapters.h>
#include <settings/instance.h>

#define UDP_MAX_ENTRIES 6
#define UDP_MAX_WORDS 46
#define UDP_RANGE_END 0x8000  // a page word that ends the range begun by the word before it
#define UDP_PAGE_MASK 0x7FFF
#define UDP_MAX_PAGE 32767
#define UDP_NUMBER_BUFFER 128  // characters of one number the parser holds
#define UDP_NEW_ENTRY 0xFFFF   // index of an entry that has no slot yet
#define UDP_TRAY_COUNT 7
#define UDP_MEDIA_COUNT 12
#define UDP_NO_ENTRY 255
#define UDP_NO_FIELD 0xFFFF
#define UDP_TRAY_UNUSED 999

// Result codes of the list operations.
enum UdpLog : INT {
  UDP_LOG_SUCCESS = 0,
  UDP_LOG_NON_DIGIT = 1,
  UDP_LOG_OVERFLOW = 2,
  UDP_LOG_TOO_LONG = 3,
  UDP_LOG_NO_INPUT = 4,
  UDP_LOG_BAD_CHARACTER = 5,
  UDP_LOG_BAD_FORMAT = 6,
  UDP_LOG_OVERLAP = 7,
  UDP_LOG_BAD_RULE = 8,
  UDP_LOG_BUFFER_TOO_SMALL = 9,
  UDP_LOG_LIST_FULL = 10,
  UDP_LOG_NO_ENTRY = 11,
  UDP_LOG_BAD_INDEX = 12,
  UDP_LOG_BAD_REGISTRY = 13,
  UDP_LOG_LOAD_FAILED = 14,
  UDP_LOG_SAVE_FAILED = 15,
};

// The pages of one tray: numbers 1-32767, a word with UDP_RANGE_END closing a range.
struct UdpEntry {
  WORD cWords;
  BYTE bReserved;
  BYTE bMedia;
  WORD awPages[UDP_MAX_WORDS];
};
static_assert(sizeof(UdpEntry) == 96 && offsetof(UdpEntry, bMedia) == 3 && offsetof(UdpEntry, awPages) == 4);

// The job add-on module's document part as this library uses it.
struct UdpArea {
  BYTE abModule[32];  // the module's own
  WORD cEntries;      // set by the module; at most UDP_MAX_ENTRIES is used
  UdpEntry aEntries[UDP_MAX_ENTRIES];
  BYTE abUnused[2];
  ChapterList chapters;
};
static_assert(sizeof(UdpArea) == 704 && offsetof(UdpArea, cEntries) == 32 && offsetof(UdpArea, aEntries) == 34);
static_assert(offsetof(UdpArea, chapters) == 612);

// One row of the tray rule table, by tray index.
struct UserDefInputTray {
  WORD wEntry;       // UdpEntry index, UDP_NO_ENTRY for none
  WORD wReserved;
  DWORD cbInUseField;  // byte offset of the tray's in-use field in the settings record, UDP_NO_FIELD for none
  INT iDeviceTray;     // device tray code, -1 for none
};
static_assert(sizeof(UserDefInputTray) == 12);

extern const UserDefInputTray UserDefInputTrayTable[UDP_TRAY_COUNT];

// One row of the media table, by media index.
struct UdpMedia {
  INT idComboName;
  INT idListName;
  INT iDeviceMedia;
};
extern const UdpMedia UdpMediaTable[UDP_MEDIA_COUNT];

// The fixed text of a result code.
const char* CfgUdpLogText(INT code);

// Entry operations.
UdpEntry* CfgUdpClearEntry(UdpEntry* pEntry);
INT CfgUdpGetPageCount(const UdpEntry* pEntry);
INT CfgUdpGetMedia(const UdpEntry* pEntry);
void CfgUdpSetMedia(UdpEntry* pEntry, INT index);
INT CfgUdpParseNumber(WORD* pwPage, const WCHAR* pszText);
INT CfgUdpParsePages(UdpEntry* pEntry, const WCHAR* pszText);
INT CfgUdpFormatPages(const UdpEntry* pEntry, WCHAR* pszText, INT cchText);
WCHAR* CfgUdpCopyText(WCHAR* pszDest, const WCHAR* pszSource, INT cchDest);
INT CfgUdpSelfOverlap(const UdpEntry* pEntry);
INT CfgUdpEntriesOverlap(const UdpEntry* pA, const UdpEntry* pB);

// Area operations.
INT CfgUdpGetCount(const UdpArea* pArea);
UdpEntry* CfgUdpGetEntry(UdpArea* pArea, INT index);
INT CfgUdpStoreEntry(UdpArea* pArea, INT index, const UdpEntry* pEntry);
INT CfgUdpCheckOverlap(const UdpArea* pArea, const UdpEntry* pEntry, INT index);

// The user-defined page area in a settings record, NULL when the job add-on module is not loaded.
UdpArea* CfgFindUdpArea(const DriverInstance* pInstance, DriverDevmode* pSettings);

// Tray operations.
INT CfgUdpClearTray(const DriverInstance* pInstance, DriverDevmode* pSettings, INT iTray);
INT CfgUdpTrayHasPages(const DriverInstance* pInstance, DriverDevmode* pSettings, INT iTray);
