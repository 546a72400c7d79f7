// ResetDCW on a printer DC: between pages, a new PDEV for the new DEVMODE takes over from the old
// one through DrvResetPDEV, and the DC keeps its handle.
#include "gdi/page_journal.h"
#include "gdi/printer_dc.h"
#include "kernel/handles.h"

#include <windows.h>
#include <winddi.h>
#include <winddiui_events.h>

#include <memory>

using namespace qv::gdi;

namespace {

using ResetPdevProc = BOOL(APIENTRY*)(DHPDEV, DHPDEV);
using EnableSurfaceProc = HSURF(APIENTRY*)(DHPDEV);
using DisableProc = void(APIENTRY*)(DHPDEV);

// Takes a PDEV down: its surface (when `hsurf`), the PDEV itself and its engine device.
void closePdev(HDEV hdev, DHPDEV dhpdev, HSURF hsurf) {
  if (hsurf)
    if (auto disable = reinterpret_cast<DisableProc>(qv::engine::deviceFunction(hdev, INDEX_DrvDisableSurface)))
      disable(dhpdev);
  if (auto disable = reinterpret_cast<DisableProc>(qv::engine::deviceFunction(hdev, INDEX_DrvDisablePDEV)))
    disable(dhpdev);
  qv::engine::setDeviceDithering(hdev, 0, 0, 0, 0);
  qv::engine::deleteDevice(hdev);
}

}  // namespace

extern "C" {

HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* lpdm) {
  std::shared_ptr<DcObject> dc;
  PrinterDc* pdc = printerDc(hdc, &dc);
  if (!pdc) return qv::fail(ERROR_INVALID_HANDLE, HDC(nullptr));
  // A page in progress keeps its PDEV until it ends.
  if (pdc->inPage || pdc->cancelled) return qv::fail(ERROR_INVALID_PARAMETER, HDC(nullptr));
  if (lpdm && lpdm->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD))
    return qv::fail(ERROR_INVALID_PARAMETER, HDC(nullptr));

  // The handler may answer a DEVMODE of its own to use instead.
  DEVMODEW* asked = const_cast<DEVMODEW*>(lpdm);
  DEVMODEW* changed = nullptr;
  int answer = pdc->event(DOCUMENTEVENT_RESETDCPRE, sizeof(asked), &asked, sizeof(changed), &changed);
  if (answer == DOCUMENTEVENT_FAILURE) return qv::fail(ERROR_INVALID_PARAMETER, HDC(nullptr));
  const DEVMODEW* devmode = answer > 0 && changed ? changed : lpdm;

  Pdev made;
  if (!openPdev(*pdc, devmode, made)) return nullptr;
  auto reset = reinterpret_cast<ResetPdevProc>(qv::engine::deviceFunction(made.hdev, INDEX_DrvResetPDEV));
  if (reset && !reset(pdc->dhpdev, made.dhpdev)) {
    closePdev(made.hdev, made.dhpdev, nullptr);
    return qv::fail(ERROR_GEN_FAILURE, HDC(nullptr));
  }

  // The old PDEV goes with its surface; within a document the new one's surface takes its place.
  HSURF newSurface = nullptr;
  SURFOBJ* locked = nullptr;
  if (pdc->inDoc) {
    auto enable = reinterpret_cast<EnableSurfaceProc>(qv::engine::deviceFunction(made.hdev, INDEX_DrvEnableSurface));
    newSurface = enable ? enable(made.dhpdev) : nullptr;
    locked = newSurface ? EngLockSurface(newSurface) : nullptr;
    if (!locked) {
      closePdev(made.hdev, made.dhpdev, newSurface);
      return qv::fail(ERROR_GEN_FAILURE, HDC(nullptr));
    }
  }
  HSURF oldSurface = pdc->hsurf;
  if (pdc->surface) closeJournal(pdc->surface), EngUnlockSurface(pdc->surface);
  closePdev(pdc->hdev, pdc->dhpdev, oldSurface);

  pdc->hdev = made.hdev, pdc->dhpdev = made.dhpdev;
  pdc->gdiInfo = made.gdiInfo, pdc->devInfo = made.devInfo;
  pdc->devmode = std::move(made.devmode);
  pdc->hsurf = newSurface, pdc->surface = locked;
  pdc->glyphModeFont = nullptr;
  pdc->deviceFonts.clear(), pdc->faces.clear(), pdc->facesRead = false;
  dc->surface = locked;
  if (pdc->ownPalette) EngDeletePalette(pdc->ownPalette), pdc->ownPalette = nullptr;
  dc->surfacePalette = locked ? devicePalette(*pdc) : nullptr;
  applyGdiInfo(*dc, pdc->gdiInfo);

  DEVMODEW* used = pdc->devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(pdc->devmode.data());
  pdc->event(DOCUMENTEVENT_RESETDCPOST, sizeof(used), &used, 0, nullptr);
  return hdc;
}

}  // extern "C"
