// Instance records for tests: a header, add-on entries with fake module tables, and a settings buffer.
#pragma once

#include <settings/instance.h>

#include <cstring>
#include <vector>

namespace settings_test {

// A fake add-on module table with the given id and part sizes.
inline AddOnModuleTable fakeTable(DWORD id, DWORD cbDocument, DWORD cbDevice = 0, DWORD cbModel = 0) {
  AddOnModuleTable t{};
  t.dwMagic = ADDON_TABLE_MAGIC;
  t.cbTable = sizeof(AddOnModuleTable);
  t.dwModuleId = id;
  t.cbDocumentPart = cbDocument;
  t.cbDevicePart = cbDevice;
  t.cbModelPart = cbModel;
  return t;
}

// An instance of model 0 with one add-on entry per table (NULL: a module that could not be loaded), its
// add-on parts laid out.
class TestInstance {
 public:
  explicit TestInstance(std::vector<const AddOnModuleTable*> tables = {}, DWORD iModel = 0)
      : memory_(sizeof(DriverInstance) + tables.size() * sizeof(AddOnEntry), 0) {
    DriverInstance* p = get();
    p->dwMagic = DRIVER_INSTANCE_MAGIC;
    p->cbHeader = DRIVER_INSTANCE_HEADER_SIZE;
    p->iModel = iModel;
    p->pModel = ModelTableData.aEntries[iModel].pRecord;
    p->pszModelName = ModelTableData.aEntries[iModel].szName;
    p->cbDocumentPart = DEVMODE_DOCUMENT_END;
    p->cbModelBlockOffset = DEVMODE_MODEL_BLOCK_OFFSET;
    p->cbDevmodeTotal = DEVMODE_TOTAL_SIZE;
    p->cAddOns = (DWORD)tables.size();
    p->pfnLocateSetting = CfgGetSettingLocator;
    AddOnEntry* entries = CfgAddOnEntries(p);
    for (size_t i = 0; i < tables.size(); ++i) {
      entries[i].dwMagic = ADDON_ENTRY_MAGIC;
      entries[i].cbEntry = sizeof(AddOnEntry);
      entries[i].pTable = tables[i];
    }
    CfgLayoutAddOnParts(p);
  }

  DriverInstance* get() { return reinterpret_cast<DriverInstance*>(memory_.data()); }
  DriverInstance* operator->() { return get(); }
  AddOnEntry& entry(size_t i) { return CfgAddOnEntries(get())[i]; }

 private:
  std::vector<BYTE> memory_;
};

// A zeroed settings record of the instance's size.
class TestSettings {
 public:
  explicit TestSettings(DWORD cb = DEVMODE_TOTAL_SIZE) : bytes_(cb, 0) {}
  DriverDevmode* get() { return reinterpret_cast<DriverDevmode*>(bytes_.data()); }
  DriverDevmode* operator->() { return get(); }
  BYTE* bytes() { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  template <typename T>
  T& at(size_t offset) {
    return *reinterpret_cast<T*>(bytes_.data() + offset);
  }

 private:
  std::vector<BYTE> bytes_;
};

}  // namespace settings_test
