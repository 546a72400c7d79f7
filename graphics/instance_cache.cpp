// The instance cache: one slot per model under the instance-cache lock, and finding a device's instance
// from its printer or its DEVMODE.
#include "graphics.h"

#include <settings/model.h>

#include <windows.h>
#include <winspool.h>

#include <mutex>

namespace {

DriverInstance* gCache[MODEL_COUNT] = {};
const ModelTable* gModelTable = nullptr;

// The instance-cache lock, made on first use and deleted when the DLL is unloaded.
CRITICAL_SECTION gInstanceLock;
std::once_flag gInstanceLockOnce;
bool gInstanceLockMade = false;

CRITICAL_SECTION& instanceLock() {
  std::call_once(gInstanceLockOnce, [] {
    InitializeCriticalSection(&gInstanceLock);
    gInstanceLockMade = true;
  });
  return gInstanceLock;
}

// The model of a printer: its driver name in the model table (exact), -1 when none or when the printer
// cannot be read. The PRINTER_INFO_2 block is returned for the printer name and freed by the caller.
INT modelOfPrinter(HANDLE hPrinter, HGLOBAL* pBlock) {
  *pBlock = nullptr;
  DWORD needed = 0;
  GetPrinterW(hPrinter, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return -1;
  HGLOBAL block = GlobalAlloc(GPTR, needed);
  if (!block) return -1;
  *pBlock = block;
  if (!GetPrinterW(hPrinter, 2, static_cast<LPBYTE>(block), needed, &needed)) return -1;
  const auto* info = static_cast<const PRINTER_INFO_2W*>(block);
  return GfxModelIndexOf(info->pDriverName);
}

bool sameName(const WCHAR* a, const WCHAR* b, size_t cchMax) {
  for (size_t i = 0; i < cchMax; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  return true;
}

}  // namespace

const ModelTable* GfxModelTable() { return gModelTable ? gModelTable : &ModelTableData; }

INT GfxModelIndexOf(const WCHAR* pszName) {
  if (!pszName) return -1;
  const ModelTable* table = GfxModelTable();
  for (DWORD i = 0; i < table->cEntries && i < MODEL_COUNT; ++i)
    if (sameName(table->aEntries[i].szName, pszName, ~size_t(0))) return INT(i);
  return -1;
}

void GfxDeleteInstanceLock() {
  if (!gInstanceLockMade) return;
  DeleteCriticalSection(&gInstanceLock);
  gInstanceLockMade = false;
}

void GfxEnterInstanceLock() { EnterCriticalSection(&instanceLock()); }
void GfxLeaveInstanceLock() { LeaveCriticalSection(&instanceLock()); }

void GfxCacheInstance(INT iModel, DriverInstance* pInstance) {
  if (iModel >= 0 && iModel < MODEL_COUNT) gCache[iModel] = pInstance;
}

DriverInstance* GfxFindInstance(const WCHAR* pszDeviceName, const DEVMODEW* pdm, HANDLE hPrinter) {
  (void)pszDeviceName;
  INT model = -1;
  HGLOBAL printerInfo = nullptr;
  // The DEVMODE's device name is not always terminated: the builder gets a terminated copy.
  WCHAR deviceName[CCHDEVICENAME + 1] = {};
  const WCHAR* printerName = nullptr;
  if (hPrinter) {
    model = modelOfPrinter(hPrinter, &printerInfo);
    if (model >= 0) printerName = static_cast<const PRINTER_INFO_2W*>(printerInfo)->pPrinterName;
  } else if (pdm) {
    if (DWORD(pdm->dmSize) + pdm->dmDriverExtra >= offsetof(DriverDevmode, iOffsetSS) + sizeof(INT)) {
      const auto* settings = reinterpret_cast<const DriverDevmode*>(pdm);
      const ModelTable* table = GfxModelTable();
      INT index = settings->iPrinterIndex;
      if ((index == 0 || index == 1) && DWORD(index) < table->cEntries &&
          sameName(settings->szDeviceName, table->aEntries[index].szName, CCHDEVICENAME))
        model = index;
      for (size_t i = 0; i < CCHDEVICENAME && pdm->dmDeviceName[i]; ++i) deviceName[i] = pdm->dmDeviceName[i];
      printerName = deviceName;
    }
  }
  DriverInstance* instance = nullptr;
  if (model >= 0) {
    GfxEnterInstanceLock();
    instance = gCache[model] ? gCache[model] : GfxCreateInstance(model, printerName, TRUE, hPrinter);
    GfxLeaveInstanceLock();
  }
  if (printerInfo) GlobalFree(printerInfo);
  return instance;
}

void GfxFreeAllInstances() {
  GfxEnterInstanceLock();
  for (DriverInstance*& slot : gCache) {
    GfxFreeInstance(slot);
    slot = nullptr;
  }
  GfxLeaveInstanceLock();
}

BOOL GfxAllInstancesIdle() {
  GfxEnterInstanceLock();
  BOOL idle = TRUE;
  for (DriverInstance* slot : gCache)
    if (slot && slot->cRef != 0) idle = FALSE;
  GfxLeaveInstanceLock();
  return idle;
}

DriverInstance* GfxFirstInstance() {
  GfxEnterInstanceLock();
  DriverInstance* first = nullptr;
  for (DriverInstance* slot : gCache)
    if (slot && !first) first = slot;
  GfxLeaveInstanceLock();
  return first;
}

extern "C" void QvGfxUseModelTable(const ModelTable* pTable) { gModelTable = pTable; }
