// Enabling, resetting and disabling a device: which module receives the device (the core directly, or the
// recorder), the instance's reference count, the driver's self-disable when the last device goes, and
// what a reset carries over from the old device.
#include "forward.h"

#include <settings/accessors.h>
#include <settings/model.h>

#include <windows.h>

namespace {

typedef DHPDEV (*PFN_ENABLE_PDEV)(const DriverInstance* pInstance, DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat,
                                  HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo,
                                  DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName, HANDLE hDriver);

const WCHAR kMacroCreateName[] = u"MacroCreateName";

void* const* recorderTable(const DriverInstance* instance) {
  return reinterpret_cast<void* const*>(instance->pJfTable);
}

// Writes the device's mode into iJobFinishType of its settings.
void storeJobFinishType(GfxPdev* pdev, const DriverInstance* instance, DWORD mode) {
  DriverDevmode* settings = pdev->pSettings;
  if (!settings || !instance->pfnLocateSetting) return;
  const DWORD offset = DWORD(settings->iOffsetSS) + (instance->pfnLocateSetting(SET_JOB_FINISH_TYPE) & LOCATOR_OFFSET_MASK);
  if (offset + sizeof(INT) > instance->cbDevmodeTotal) return;
  *reinterpret_cast<INT*>(reinterpret_cast<BYTE*>(settings) + offset) = INT(mode);
}

// Lowers the instance's count; the last device of the process disables the driver.
void releaseReference(DriverInstance* instance) {
  GfxEnterEnableLock();
  if (--instance->cRef == 0 && GfxAllInstancesIdle()) DrvDisableDriver();
  GfxLeaveEnableLock();
}

}  // namespace

BOOL GfxIsJournalDevmode(const DEVMODEW* pdm) {
  if (!pdm) return FALSE;
  if (WORD(pdm->dmSize + pdm->dmDriverExtra) < sizeof(DEVMODEW)) return FALSE;
  return (pdm->dmFields & JOURNAL_DEVMODE_FIELDS) != 0 && pdm->dmDisplayFlags == JOURNAL_DEVMODE_DISPLAY_FLAGS &&
         pdm->dmDisplayFrequency == JOURNAL_DEVMODE_DISPLAY_FREQUENCY;
}

DHPDEV APIENTRY DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                              ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                              HANDLE hDriver) {
  // 1-2: the driver enabled again after the last device disabled it, and the device's instance counted.
  GfxEnterEnableLock();
  if (!GfxDriverEnabled && !DrvEnableDriver(GfxEngineVersion, 0, nullptr)) {
    GfxLeaveEnableLock();
    return nullptr;
  }
  DriverInstance* instance = GfxFindInstance(pwszDeviceName, pdm, hDriver);
  if (instance) ++instance->cRef;
  GfxLeaveEnableLock();
  if (!instance) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }

  // 3-5: the macro policy, then the route.
  GfxApplyMacroPolicy(instance, pdm, hDriver);
  void* const* jf = recorderTable(instance);
  bool toCore = true;
  DWORD mode = 0;
  if (instance->hJfModule) {
    if (GfxIsJournalDevmode(pdm))
      mode = PDEV_MODE_REPLAY;
    else
      toCore = false;
  }
  void* const* table = toCore ? instance->pCoreTable : jf;
  auto enable = reinterpret_cast<PFN_ENABLE_PDEV>(table ? table[GFX_CORE_SLOT_ENABLE_PDEV] : nullptr);
  DHPDEV dhpdev = enable ? enable(instance, pdm, pwszLogAddress, cPat, phsurfPatterns, cjCaps, pdevcaps, cjDevInfo,
                                  pdi, hdev, pwszDeviceName, hDriver)
                         : nullptr;
  GfxPdev* pdev = dhpdev && !IsBadReadPtr(dhpdev, PDEV_CHECK_SIZE) ? reinterpret_cast<GfxPdev*>(dhpdev) : nullptr;
  if (!pdev) {
    // 8: a failed enable gives its reference back.
    DWORD error = GetLastError();
    releaseReference(instance);
    SetLastError(error);
    return nullptr;
  }

  // 6-7: a core device dispatches through the core's table in the route's mode.
  if (toCore) {
    pdev->pDispatch = instance->pCoreTable;
    pdev->pDocumentSurface = nullptr;
    pdev->dwMode = mode;
    storeJobFinishType(pdev, instance, mode);
  }
  pdev->fSettingsChanged = FALSE;
  GfxQueryHooks(pdev);
  return dhpdev;
}

VOID APIENTRY DrvDisablePDEV(DHPDEV dhpdev) {
  GfxPdev* pdev = GfxCheckPdev(dhpdev, FALSE);
  if (!pdev) return;
  // The core frees the PDEV: its instance is read first.
  auto* instance = const_cast<DriverInstance*>(pdev->pInstance);
  GfxForward<void>(pdev, GFX_CORE_SLOT_DISABLE_PDEV, dhpdev);
  GfxForgetCurrentPdev(pdev);
  if (instance) releaseReference(instance);
}

BOOL APIENTRY DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
  GfxPdev* pdev = GfxCheckPdev(dhpdevNew, TRUE);
  if (!pdev) return FALSE;
  const DriverInstance* instance = pdev->pInstance;
  void* const* table = instance && instance->pJfTable ? recorderTable(instance) : instance ? instance->pCoreTable : nullptr;
  BOOL result = GfxCallSlot<BOOL>(table, GFX_CORE_SLOT_RESET_PDEV, dhpdevOld, dhpdevNew);
  if (!result) return FALSE;
  GfxPdev* old = dhpdevOld && !IsBadReadPtr(dhpdevOld, PDEV_CHECK_SIZE) ? reinterpret_cast<GfxPdev*>(dhpdevOld) : nullptr;
  if (old && old->dwSignature == PDEV_SIGNATURE) GfxCarryMacroSettings(old, pdev);
  return result;
}

void GfxQueryHooks(GfxPdev* pPdev) {
  const DriverInstance* instance = pPdev->pInstance;
  for (INT code = 7; code <= 35; ++code) {
    int index = GfxHookIndex(code);
    if (index < 0) continue;
    INT asked = code;
    pPdev->afHookWanted[index] =
        instance && instance->pfnHook && instance->pfnHook(instance, pPdev, 0, HOOK_QUERY_WANTED, &asked, 0) == 1;
  }
}

// The new device takes the old one's settings-changed flag and, when it is set, the overlay macro settings.
void GfxCarryMacroSettings(GfxPdev* pOld, GfxPdev* pNew) {
  pNew->fSettingsChanged = pOld->fSettingsChanged;
  if (!pOld->fSettingsChanged) return;
  const DriverInstance* from = pOld->pInstance;
  const DriverInstance* to = pNew->pInstance;
  DriverDevmode* a = pOld->pSettings;
  DriverDevmode* b = pNew->pSettings;
  if (!from || !to || !a || !b) return;
  auto copyInt = [](const INT* source, INT* target) {
    if (source && target) *target = *source;
  };
  copyInt(CfgGetMacroModeField(from, a), CfgGetMacroModeField(to, b));
  copyInt(CfgGetMacroIdField(from, a), CfgGetMacroIdField(to, b));
  BOOL* queryFrom = CfgGetMacroQueryField(from, a);
  BOOL* queryTo = CfgGetMacroQueryField(to, b);
  if (queryFrom && queryTo) *queryTo = *queryFrom;
  copyInt(CfgGetMacroDestField(from, a), CfgGetMacroDestField(to, b));
  WCHAR* nameFrom = CfgGetMacroNameField(from, a);
  WCHAR* nameTo = CfgGetMacroNameField(to, b);
  if (nameFrom && nameTo) GfxCopyWideString(nameTo, nameFrom, MAX_PATH);
}

void GfxCopyWideString(WCHAR* pszDestination, const WCHAR* pszSource, size_t cch) {
  if (!pszDestination || cch == 0) return;
  size_t i = 0;
  if (pszSource)
    for (; i + 1 < cch && pszSource[i]; ++i) pszDestination[i] = pszSource[i];
  for (; i < cch; ++i) pszDestination[i] = 0;
}

// An overlay macro named in printer data must be loadable, and a macro asked for without one cannot be
// drawn through EMF: either way the DEVMODE's EMF setting is cleared. The file is only mapped as data.
void GfxApplyMacroPolicy(const DriverInstance* pInstance, DEVMODEW* pdm, HANDLE hPrinter) {
  if (!pInstance || !pdm || !pInstance->pModel) return;
  const auto* macroPage = static_cast<const void* const*>(CfgGetModelItem(pInstance->pModel, MODEL_ITEM_MACRO_PAGE));
  if (!macroPage || !*macroPage) return;
  if (pdm->dmSize != sizeof(DEVMODEW) || DWORD(pdm->dmDriverExtra) + sizeof(DEVMODEW) != pInstance->cbDocumentPart)
    return;
  auto* settings = reinterpret_cast<DriverDevmode*>(pdm);
  BOOL* emf = GfxEmfEnabledField(pInstance, settings);
  // The stored path with a terminator whatever the value holds; an empty one counts as none.
  WCHAR path[MAX_PATH] = {};
  DWORD cb = 0;
  if (LPBYTE value = hPrinter ? CfgReadPrinterDataValue(hPrinter, kMacroCreateName, &cb) : nullptr) {
    const auto* text = reinterpret_cast<const WCHAR*>(value);
    for (size_t i = 0; i + 1 < MAX_PATH && i < cb / sizeof(WCHAR) && text[i]; ++i) path[i] = text[i];
    GlobalFree(value);
  }
  if (path[0]) {
    if (HANDLE module = EngLoadModule(path))
      EngFreeModule(module);
    else if (emf)
      *emf = FALSE;
    return;
  }
  const INT* mode = CfgGetMacroModeField(pInstance, settings);
  const INT* id = CfgGetMacroIdField(pInstance, settings);
  if (emf && ((mode && *mode == 1) || (id && *id != 0))) *emf = FALSE;
}
