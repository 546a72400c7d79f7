// The two descriptive tables of the settings record (model items 16 and 36) and the field list behind them.
#pragma once

#include <settings/devmode.h>
#include <settings/field_list.h>
#include <settings/locator.h>

// Schema type codes.
#define SETTINGS_TYPE_WORD 6
#define SETTINGS_TYPE_BOOL 7
#define SETTINGS_TYPE_DWORD 9
#define SETTINGS_TYPE_INT 10
#define SETTINGS_TYPE_WSTR 13      // WCHAR string of MAX_PATH
#define SETTINGS_TYPE_PTR 14
#define SETTINGS_TYPE_COLORADJ 15  // COLORADJUSTMENT
#define SETTINGS_TYPE_HTINFO 16    // DEVHTINFO
#define SETTINGS_TYPE_ASTR 17      // 8-bit text of 80 bytes
#define SETTINGS_TYPE_WTEXT 19     // WCHAR text of a fixed length (device and port names)
#define SETTINGS_TYPE_HANDLE 20

// Key table type codes; SETTINGS_KEY_DEVICE marks an offset relative to the device block.
#define SETTINGS_KEY_WORD 0x06
#define SETTINGS_KEY_BOOL 0x07
#define SETTINGS_KEY_INT 0x0A
#define SETTINGS_KEY_WSTR 0x0D
#define SETTINGS_KEY_COLORADJ 0x0F
#define SETTINGS_KEY_HTINFO 0x10
#define SETTINGS_KEY_DEVICE 0x8000

#define SETTINGS_KEY_COUNT 172
#define SETTINGS_SCHEMA_COUNT 482

struct SettingsKeyEntry {
  DWORD dwType;
  DWORD dwOffset;
  const char* pszKey;
};
static_assert(sizeof(SettingsKeyEntry) == 12);

struct SettingsSchemaEntry {
  WORD wType;
  WORD cbSize;
  char szName[32];
};
static_assert(sizeof(SettingsSchemaEntry) == 36 && offsetof(SettingsSchemaEntry, szName) == 4);

// Device and document fields, then iPrinterIndex.
extern const SettingsKeyEntry SettingsKeyTable[SETTINGS_KEY_COUNT];
// Every field from dmDeviceName to AlertMessageDialog, ended by an all-zero entry.
extern const SettingsSchemaEntry SettingsSchema[SETTINGS_SCHEMA_COUNT + 1];

// The field list as data: where each field is, for the layout checks and the tables.
enum SettingsBlock { SETTINGS_BLOCK_PUBLIC, SETTINGS_BLOCK_HEADER, SETTINGS_BLOCK_DOCUMENT, SETTINGS_BLOCK_DEVICE,
                     SETTINGS_BLOCK_MODEL };

struct SettingsFieldInfo {
  SettingsBlock block;
  WORD wType;
  WORD cbSize;
  DWORD cbBlockOffset;   // offset inside its block record (DEVMODEW, DriverDevmode, device or model block)
  DWORD cbRecordOffset;  // offset inside a settings record without add-on parts
  const char* pszName;
  SettingId id;
};

#define SETTINGS_BLOCK_RECORD_PUBLIC DEVMODEW
#define SETTINGS_BLOCK_RECORD_HEADER DriverDevmode
#define SETTINGS_BLOCK_RECORD_DOCUMENT DriverDevmode
#define SETTINGS_BLOCK_RECORD_DEVICE DevmodeDeviceBlock
#define SETTINGS_BLOCK_RECORD_MODEL DevmodeModelBlock
#define SETTINGS_BLOCK_BASE_PUBLIC offsetof(DriverDevmode, dm)
#define SETTINGS_BLOCK_BASE_HEADER 0
#define SETTINGS_BLOCK_BASE_DOCUMENT 0
#define SETTINGS_BLOCK_BASE_DEVICE DEVMODE_DOCUMENT_END
#define SETTINGS_BLOCK_BASE_MODEL DEVMODE_MODEL_BLOCK_OFFSET

#define SETTINGS_FIELD_INFO(block, type, field, id)                                                          \
  {SETTINGS_BLOCK_##block, SETTINGS_TYPE_##type, (WORD)sizeof(SETTINGS_BLOCK_RECORD_##block::field),         \
   (DWORD)offsetof(SETTINGS_BLOCK_RECORD_##block, field),                                                    \
   (DWORD)(SETTINGS_BLOCK_BASE_##block + offsetof(SETTINGS_BLOCK_RECORD_##block, field)), #field, id},

inline constexpr SettingsFieldInfo SettingsFieldList[] = {SETTINGS_FIELDS(SETTINGS_FIELD_INFO)};
#undef SETTINGS_FIELD_INFO

static_assert(ARRAYSIZE(SettingsFieldList) == SETTINGS_SCHEMA_COUNT);

// The schema's alignment rule: WORD, string, COLORADJUSTMENT and text fields align to 2 bytes, others to 4.
constexpr DWORD CfgSchemaAlignment(WORD wType) {
  switch (wType) {
    case SETTINGS_TYPE_WORD:
    case SETTINGS_TYPE_WSTR:
    case SETTINGS_TYPE_COLORADJ:
    case SETTINGS_TYPE_ASTR:
    case SETTINGS_TYPE_WTEXT:
      return 2;
    default:
      return 4;
  }
}

// The size a field of a type must have (0: any even size, for the fixed-length texts).
constexpr DWORD CfgSchemaTypeSize(WORD wType) {
  switch (wType) {
    case SETTINGS_TYPE_WORD: return 2;
    case SETTINGS_TYPE_WSTR: return MAX_PATH * sizeof(WCHAR);
    case SETTINGS_TYPE_COLORADJ: return sizeof(COLORADJUSTMENT);
    case SETTINGS_TYPE_HTINFO: return sizeof(DEVHTINFO);
    case SETTINGS_TYPE_ASTR: return 80;
    case SETTINGS_TYPE_WTEXT: return 0;
    default: return 4;
  }
}

// Walks the field list with the alignment rule: true when it reproduces every field's offset in the records,
// every field has its type's size, and the record ends at its total size.
constexpr bool CfgFieldListMatchesLayout() {
  DWORD pos = 0;
  for (const SettingsFieldInfo& f : SettingsFieldList) {
    DWORD align = CfgSchemaAlignment(f.wType);
    pos = (pos + align - 1) / align * align;
    if (pos != f.cbRecordOffset) return false;
    DWORD size = CfgSchemaTypeSize(f.wType);
    if (size ? f.cbSize != size : f.cbSize % 2 != 0) return false;
    pos += f.cbSize;
  }
  return pos == DEVMODE_TOTAL_SIZE;
}
static_assert(CfgFieldListMatchesLayout(), "the field list and the settings records disagree");
