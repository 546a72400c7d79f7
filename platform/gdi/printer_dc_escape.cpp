// ExtEscape on a printer DC: the interface DLL hears the escape first, then the driver answers it.
#include "gdi/printer_dc.h"
#include "kernel/handles.h"

#include <windows.h>
#include <winddi.h>

#include <string.h>

#include <memory>

using namespace qv::gdi;

extern "C" {

int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
  std::shared_ptr<DcObject> dc;
  PrinterDc* pdc = printerDc(hdc, &dc);
  if (!pdc) return lookupDc(hdc) ? 0 : qv::fail(ERROR_INVALID_HANDLE, -1);
  if (cjInput < 0 || cjOutput < 0 || (cjInput && !lpInData)) return qv::fail(ERROR_INVALID_PARAMETER, -1);

  DOCEVENT_ESCAPE escape = {iEscape, cjInput, const_cast<LPSTR>(lpInData)};
  if (pdc->event(DOCUMENTEVENT_ESCAPE, sizeof(escape), &escape, static_cast<ULONG>(cjOutput), lpOutData) ==
      DOCUMENTEVENT_FAILURE)
    return -1;

  using EscapeProc = ULONG(APIENTRY*)(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
  auto driverEscape = reinterpret_cast<EscapeProc>(pdc->function(INDEX_DrvEscape));
  if (!driverEscape) return 0;
  // Before the document's surface exists the driver gets one that names only its PDEV.
  SURFOBJ stand = {};
  stand.dhpdev = pdc->dhpdev;
  stand.hdev = pdc->hdev;
  SURFOBJ* pso = pdc->surface ? pdc->surface : &stand;
  return static_cast<int>(driverEscape(pso, static_cast<ULONG>(iEscape), static_cast<ULONG>(cjInput),
                                       const_cast<LPSTR>(lpInData), static_cast<ULONG>(cjOutput), lpOutData));
}

int WINAPI Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut) {
  std::shared_ptr<DcObject> dc;
  PrinterDc* pdc = printerDc(hdc, &dc);
  if (!pdc) return lookupDc(hdc) ? 0 : qv::fail(ERROR_INVALID_HANDLE, -1);
  const GDIINFO& gi = pdc->gdiInfo;
  switch (iEscape) {
    case GETPHYSPAGESIZE:
    case GETPRINTINGOFFSET: {
      if (!pvOut) return qv::fail(ERROR_INVALID_PARAMETER, -1);
      POINT answer = iEscape == GETPHYSPAGESIZE ? POINT{gi.szlPhysSize.cx, gi.szlPhysSize.cy}
                                                : POINT{gi.ptlPhysOffset.x, gi.ptlPhysOffset.y};
      memcpy(pvOut, &answer, sizeof(answer));
      return 1;
    }
    case QUERYESCSUPPORT: {
      if (!pvIn || cjIn < static_cast<int>(sizeof(WORD))) return qv::fail(ERROR_INVALID_PARAMETER, -1);
      WORD asked = 0;
      memcpy(&asked, pvIn, sizeof(asked));
      if (asked == GETPHYSPAGESIZE || asked == GETPRINTINGOFFSET || asked == QUERYESCSUPPORT) return 1;
      return ExtEscape(hdc, iEscape, cjIn, pvIn, 0, nullptr);
    }
    default:
      // Escape gives no output size, so the driver is asked without an output buffer.
      return ExtEscape(hdc, iEscape, cjIn, pvIn, 0, nullptr);
  }
}

}  // extern "C"
