// Escapes the frame answers itself: settings changed, the two driver queries of the journal player, and
// QUERYESCSUPPORT of DrvFontManagement; every other escape goes to the device's escape handler.
#include "forward.h"

#include <windows.h>
#include <wingdi_print.h>

#include <cstring>

namespace {

// The font-management escapes the device supports.
bool supportedFontEscape(DWORD iEsc) { return iEsc == QUERYESCSUPPORT || iEsc == 515 || iEsc == 516 || iEsc == 517; }

// 15206 carries its request in the input's first word, 15212 in the word at +4. Both need the input and
// the output of one size, large enough for the word read, and a request of 8 or 13.
ULONG forwardDriverQuery(GfxPdev* pdev, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  const ULONG requestAt = iEsc == ESC_DRIVER_QUERY ? 0 : 4;
  if (!pvIn || !pvOut || cjIn != cjOut || cjIn < requestAt + sizeof(WORD)) return 0;
  WORD request;
  std::memcpy(&request, static_cast<const BYTE*>(pvIn) + requestAt, sizeof(request));
  if (request != QUERY_PAGE_ORDER && request != QUERY_GLYPH_FONTS) return 0;
  BYTE* io = static_cast<BYTE*>(pvOut);
  if (iEsc == ESC_DRIVER_QUERY) {
    std::memmove(pvOut, pvIn, cjIn);
    io += 2;
  }
  const DriverInstance* instance = pdev->pInstance;
  if (!instance || !instance->pfnQuery) return 0;
  return instance->pfnQuery(instance, pdev, pdev->pSettings, nullptr, request, io) == 1 ? 1 : 0;
}

}  // namespace

ULONG GfxQueryEscSupport(ULONG cjIn, const void* pvIn) {
  if (!pvIn || cjIn < sizeof(DWORD)) return 0;
  DWORD iEsc;
  std::memcpy(&iEsc, pvIn, sizeof(iEsc));
  return supportedFontEscape(iEsc) ? 1 : 0;
}

ULONG GfxEscape(void* pPdev, SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  GfxPdev* pdev = static_cast<GfxPdev*>(pPdev);
  if (pdev && !IsBadReadPtr(pdev, PDEV_CHECK_SIZE) && pdev->dwSignature == PDEV_SIGNATURE)
    GfxSetCurrentPdev(pdev);
  else
    pdev = GfxCurrentPdev();
  if (!pdev) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A call without a surface is answered as if on a surface of this PDEV.
  SURFOBJ standIn = {};
  if (!pso) {
    standIn.dhpdev = reinterpret_cast<DHPDEV>(pdev);
    pso = &standIn;
  }
  switch (iEsc) {
    case ESC_SETTINGS_CHANGED:
      pdev->fSettingsChanged = TRUE;
      return 1;
    case ESC_DRIVER_QUERY:
    case ESC_PAGE_EVENT:
      return forwardDriverQuery(pdev, iEsc, cjIn, pvIn, cjOut, pvOut);
    default:
      return GfxForward<ULONG>(pdev, GFX_CORE_SLOT_ESCAPE, pso, iEsc, cjIn, pvIn, cjOut, pvOut);
  }
}
