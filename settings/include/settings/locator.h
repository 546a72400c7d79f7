// Setting ids and locators: how code outside this library names a setting without knowing the layout.
//
// A SettingLocator is a 16-bit address inside a settings record: bits 0-13 a byte offset, bits 14-15 the
// block it is relative to. The block bases come from the instance that owns the record, so a locator stays
// valid whatever add-on parts the record carries.
#pragma once

#include <settings/devmode.h>

struct DriverInstance;

typedef WORD SettingLocator;
typedef INT SettingId;

#define LOCATOR_TAG_NONE 0
#define LOCATOR_TAG_DEVICE 1    // relative to the device block (cbDocumentPart)
#define LOCATOR_TAG_ABSOLUTE 2  // from the start of the record
#define LOCATOR_TAG_MODEL 3     // relative to the model block (cbModelBlockOffset)
#define LOCATOR_OFFSET_MASK 0x3FFF
#define LOCATOR_TAG(locator) (((locator) >> 14) & 3)
#define MAKE_LOCATOR(tag, offset) ((SettingLocator)(((tag) << 14) | ((offset) & LOCATOR_OFFSET_MASK)))

// Locators of named fields, taken from the layout.
#define LOCATOR_OF_DOCUMENT(field) MAKE_LOCATOR(LOCATOR_TAG_ABSOLUTE, offsetof(DriverDevmode, field))
#define LOCATOR_OF_DEVICE(field) MAKE_LOCATOR(LOCATOR_TAG_DEVICE, offsetof(DevmodeDeviceBlock, field))
#define LOCATOR_OF_MODEL(field) MAKE_LOCATOR(LOCATOR_TAG_MODEL, offsetof(DevmodeModelBlock, field))

// Setting ids used by name elsewhere.
enum : SettingId {
  SET_ORIENTATION = 1001,
  SET_PAPER_SIZE = 1002,
  SET_PAPER_WIDTH = 1003,
  SET_PAPER_HEIGHT = 1004,
  SET_COPIES = 1005,
  SET_PAPER_SOURCE = 1006,
  SET_COLOUR = 1007,
  SET_DUPLEX = 1008,
  SET_TT_OPTION = 1009,
  SET_COLLATE = 1010,
  SET_DITHER_TYPE = 1014,
  SET_RESOLUTION = 1015,
  SET_EDGE_TO_EDGE = 1016,
  SET_SCALE = 1017,
  SET_MIRROR = 1019,
  SET_NEGATIVE = 1020,
  SET_ROTATION = 1021,
  SET_MULTI_IMAGE = 1023,
  SET_MULTI_PAPER_IND = 1025,
  SET_MULTI_SEPARATOR_LINES = 1027,
  SET_MACRO_ID = 1028,
  SET_MACRO_MODE = 1029,
  SET_MACRO_QUERY = 1030,
  SET_COLOR_ADJUSTMENT = 1031,
  SET_EMF_ENABLED = 1032,
  SET_DOWNLOADING_FONT = 1033,
  SET_MACRO_NAME = 1034,
  SET_MACRO_DEST = 1035,
  SET_OUTPUT_DESTINATION = 1036,
  SET_FILE_NAME = 1037,
  SET_GRAPHICS_MODE = 1100,
  SET_PAGE_PROTECTION = 1102,
  SET_ALL_TEXT_TO_BLACK = 1105,
  SET_DEVICE_HALFTONE = 1106,
  SET_USE_DEVICE_FONTS = 1108,
  SET_PRINTER_MEMORY = 2003,
  SET_DEFAULT_DIR = 2005,
  SET_DEV_HT_INFO = 2006,
  SET_PAPER_UNITS = 3010,
  SET_ENABLE_MACRO_QUERY = 3012,
  SET_OVERLAY_COUNT = 3057,
  SET_JOB_FINISH_TYPE = 3106,
  SET_INSTRUCTION_PAGE_NUMBER = 3107,
  SET_REPEAT_NUMBER = 3108,
  SET_PHYSICAL_PAGE_NUMBER = 3109,
  SET_TOTAL_PHYSICAL_PAGES = 3110,
  SET_JOB_PAGE_NUMBER = 3111,
  SET_TOTAL_JOB_PAGES = 3112,
  SET_PRINTER_HANDLE = 3113,
  SET_COPY_NUMBER = 3114,
  SET_INSERTED_BLANK_PAGE = 3115,
};

// The locator of a setting id, 0 for an id without one (the instance service pfnLocateSetting).
SettingLocator CfgGetSettingLocator(SettingId id);

// The byte offset inside the record that a locator addresses, with the block bases of the instance (the
// bases of a record without add-on parts when the instance is NULL); -1 for a locator without a block.
LONG CfgLocatorOffset(SettingLocator locator, const DriverInstance* pInstance);

// The address a locator names in a settings record, NULL for a locator without a block or a NULL record.
// Every conversion of a locator into an address goes through here.
LPBYTE CfgResolveLocator(DriverDevmode* pSettings, SettingLocator locator, const DriverInstance* pInstance);

// The size of the whole settings record of an instance (of a record without add-on parts for NULL).
DWORD CfgSettingsSize(const DriverInstance* pInstance);
