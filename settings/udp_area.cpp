// Finding the user-defined page area of a settings record, and the tray operations on it.
#include <settings/udp.h>

#include <cstring>

namespace {

const UserDefInputTray* trayRow(INT iTray) {
  if (iTray < 0 || iTray >= UDP_TRAY_COUNT) return nullptr;
  return &UserDefInputTrayTable[iTray];
}

// The tray's entry, or NULL when the tray has none in this area.
UdpEntry* trayEntry(UdpArea* area, const UserDefInputTray* row) {
  if (!area || !row || row->wEntry == UDP_NO_ENTRY) return nullptr;
  return CfgUdpGetEntry(area, row->wEntry);
}

}  // namespace

// The document part of the job add-on module. A part too small for the area, or one that does not lie inside
// the record, counts as absent.
UdpArea* CfgFindUdpArea(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  if (!pInstance || !pSettings) return nullptr;
  const AddOnEntry* entry = CfgFindAddOnEntry(pInstance, MODULE_ID_JOB_ADDON);
  if (!entry || entry->pTable->cbDocumentPart < sizeof(UdpArea)) return nullptr;
  if (entry->cbDocumentOffset > pInstance->cbDevmodeTotal ||
      pInstance->cbDevmodeTotal - entry->cbDocumentOffset < sizeof(UdpArea))
    return nullptr;
  return reinterpret_cast<UdpArea*>(reinterpret_cast<BYTE*>(pSettings) + entry->cbDocumentOffset);
}

INT CfgUdpClearTray(const DriverInstance* pInstance, DriverDevmode* pSettings, INT iTray) {
  const UserDefInputTray* row = trayRow(iTray);
  UdpEntry* entry = trayEntry(CfgFindUdpArea(pInstance, pSettings), row);
  if (!entry) return 0;
  INT hadPages = entry->cWords != 0;
  if (hadPages) CfgUdpClearEntry(entry);
  if (row->cbInUseField != UDP_NO_FIELD) {
    INT unused = UDP_TRAY_UNUSED;
    std::memcpy(reinterpret_cast<BYTE*>(pSettings) + row->cbInUseField, &unused, sizeof(unused));
  }
  return hadPages;
}

INT CfgUdpTrayHasPages(const DriverInstance* pInstance, DriverDevmode* pSettings, INT iTray) {
  UdpEntry* entry = trayEntry(CfgFindUdpArea(pInstance, pSettings), trayRow(iTray));
  return entry && entry->cWords != 0 ? 1 : 0;
}
