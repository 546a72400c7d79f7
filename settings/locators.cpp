// Setting ids to locators, and locators to addresses inside a settings record.
#include <settings/instance.h>
#include <settings/locator.h>
#include <settings/settings_tables.h>

namespace {

// Turns setting ids into locators, each a tag plus an offset inside a block, and locators into
// addresses in a settings record. The id table is built at compile time from the field list. The
// instance decides where the device and model blocks start, so one locator can give different
// addresses for two instances.
struct IdLocator {
  SettingId id;
  SettingLocator locator;
};

// Indexed by SettingsBlock, so the order must follow that enum.
constexpr WORD kBlockTag[] = {
    LOCATOR_TAG_ABSOLUTE,  // PUBLIC
    LOCATOR_TAG_ABSOLUTE,  // HEADER
    LOCATOR_TAG_ABSOLUTE,  // DOCUMENT
    LOCATOR_TAG_DEVICE,    // DEVICE
    LOCATOR_TAG_MODEL,     // MODEL
};

constexpr int countIds() {
  int n = 0;
  for (const SettingsFieldInfo& f : SettingsFieldList) n += f.id != 0;
  return n;
}

constexpr auto buildIdTable() {
  struct Table {
    IdLocator entries[countIds()];
  } table{};
  int n = 0;
  for (const SettingsFieldInfo& f : SettingsFieldList) {
    if (f.id != 0) table.entries[n++] = {f.id, MAKE_LOCATOR(kBlockTag[f.block], f.cbBlockOffset)};
  }
  return table;
}

constexpr auto kIdTable = buildIdTable();

}  // namespace

SettingLocator CfgGetSettingLocator(SettingId id) {
  if (id == 0) return 0;
  for (const IdLocator& entry : kIdTable.entries) {
    if (entry.id == id) return entry.locator;
  }
  return 0;
}

// With a document part of 5000 bytes, device offset 8 gives 5008. Without an instance the bases
// are those of a record without add-on parts. An unknown tag gives -1, which CfgResolveLocator
// turns into NULL.
LONG CfgLocatorOffset(SettingLocator locator, const DriverInstance* pInstance) {
  LONG offset = locator & LOCATOR_OFFSET_MASK;
  switch (LOCATOR_TAG(locator)) {
    case LOCATOR_TAG_DEVICE:
      return offset + (LONG)(pInstance ? pInstance->cbDocumentPart : DEVMODE_DOCUMENT_END);
    case LOCATOR_TAG_ABSOLUTE:
      return offset;
    case LOCATOR_TAG_MODEL:
      return offset + (LONG)(pInstance ? pInstance->cbModelBlockOffset : DEVMODE_MODEL_BLOCK_OFFSET);
    default:
      return -1;
  }
}

LPBYTE CfgResolveLocator(DriverDevmode* pSettings, SettingLocator locator, const DriverInstance* pInstance) {
  LONG offset = CfgLocatorOffset(locator, pInstance);
  if (!pSettings || offset < 0) return nullptr;
  return reinterpret_cast<LPBYTE>(pSettings) + offset;
}

DWORD CfgSettingsSize(const DriverInstance* pInstance) {
  return pInstance ? pInstance->cbDevmodeTotal : DEVMODE_TOTAL_SIZE;
}
