// The key table and the schema of the settings record, both produced from the one field list.
#include <settings/settings_tables.h>

namespace {

// Key table types by schema type (the key table names only these kinds of fields).
#define KEY_TYPE_WORD SETTINGS_KEY_WORD
#define KEY_TYPE_BOOL SETTINGS_KEY_BOOL
#define KEY_TYPE_INT SETTINGS_KEY_INT
#define KEY_TYPE_WSTR SETTINGS_KEY_WSTR
#define KEY_TYPE_COLORADJ SETTINGS_KEY_COLORADJ
#define KEY_TYPE_HTINFO SETTINGS_KEY_HTINFO

// One key entry for fields of the named block, nothing for the others.
#define KEY_IF_DEVICE(block, type, field, id) KEY_DEVICE_##block(type, field)
#define KEY_DEVICE_DEVICE(type, field) \
  {SETTINGS_KEY_DEVICE | KEY_TYPE_##type, (DWORD)offsetof(DevmodeDeviceBlock, field), #field},
#define KEY_DEVICE_PUBLIC(type, field)
#define KEY_DEVICE_HEADER(type, field)
#define KEY_DEVICE_DOCUMENT(type, field)
#define KEY_DEVICE_MODEL(type, field)

#define KEY_IF_DOCUMENT(block, type, field, id) KEY_DOCUMENT_##block(type, field)
#define KEY_DOCUMENT_DOCUMENT(type, field) {KEY_TYPE_##type, (DWORD)offsetof(DriverDevmode, field), #field},
#define KEY_DOCUMENT_PUBLIC(type, field)
#define KEY_DOCUMENT_HEADER(type, field)
#define KEY_DOCUMENT_DEVICE(type, field)
#define KEY_DOCUMENT_MODEL(type, field)

#define SCHEMA_ENTRY(block, type, field, id) \
  {SETTINGS_TYPE_##type, (WORD)sizeof(SETTINGS_BLOCK_RECORD_##block::field), #field},

}  // namespace

const SettingsKeyEntry SettingsKeyTable[SETTINGS_KEY_COUNT] = {
    SETTINGS_FIELDS(KEY_IF_DEVICE)  //
    SETTINGS_FIELDS(KEY_IF_DOCUMENT)
    {SETTINGS_KEY_INT, (DWORD)offsetof(DriverDevmode, iPrinterIndex), "iPrinterIndex"},
};

const SettingsSchemaEntry SettingsSchema[SETTINGS_SCHEMA_COUNT + 1] = {
    SETTINGS_FIELDS(SCHEMA_ENTRY)  //
    {0, 0, ""},
};

// A table that lists fewer entries than its size leaves zero entries behind; the last entries must be set.
static_assert(sizeof(SettingsKeyTable) / sizeof(SettingsKeyTable[0]) == SETTINGS_KEY_COUNT);
