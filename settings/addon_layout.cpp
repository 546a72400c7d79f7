// Where the add-on modules' parts go in the settings record, and finding a module's entry.
#include <settings/addon.h>
#include <settings/instance.h>

AddOnEntry* CfgAddOnEntries(DriverInstance* pInstance) { return reinterpret_cast<AddOnEntry*>(pInstance + 1); }

const AddOnEntry* CfgAddOnEntries(const DriverInstance* pInstance) {
  return reinterpret_cast<const AddOnEntry*>(pInstance + 1);
}

// Document parts go behind the document block, device parts behind the device block and model parts
// behind the model block, each in entry order. An entry without a module table gets the running offsets
// and adds nothing.
void CfgLayoutAddOnParts(DriverInstance* pInstance) {
  if (!pInstance) return;
  AddOnEntry* entries = CfgAddOnEntries(pInstance);
  for (DWORD i = 0; i < pInstance->cAddOns; ++i) {
    entries[i].cbDocumentOffset = pInstance->cbDocumentPart;
    if (const AddOnModuleTable* table = entries[i].pTable) {
      pInstance->cbDocumentPart += table->cbDocumentPart;
      pInstance->cbModelBlockOffset += table->cbDocumentPart;
      pInstance->cbDevmodeTotal += table->cbDocumentPart;
    }
  }
  for (DWORD i = 0; i < pInstance->cAddOns; ++i) {
    entries[i].cbDeviceOffset = pInstance->cbModelBlockOffset;
    if (const AddOnModuleTable* table = entries[i].pTable) {
      pInstance->cbModelBlockOffset += table->cbDevicePart;
      pInstance->cbDevmodeTotal += table->cbDevicePart;
    }
  }
  for (DWORD i = 0; i < pInstance->cAddOns; ++i) {
    entries[i].cbModelOffset = pInstance->cbDevmodeTotal;
    if (const AddOnModuleTable* table = entries[i].pTable) pInstance->cbDevmodeTotal += table->cbModelPart;
  }
}

const AddOnEntry* CfgFindAddOnEntry(const DriverInstance* pInstance, DWORD dwModuleId) {
  if (!pInstance) return nullptr;
  const AddOnEntry* entries = CfgAddOnEntries(pInstance);
  for (DWORD i = 0; i < pInstance->cAddOns; ++i) {
    if (entries[i].pTable && entries[i].pTable->dwModuleId == dwModuleId) return &entries[i];
  }
  return nullptr;
}
