// ExtEscape on a printer DC: the interface DLL hears the escape first, then the driver answers it
// (DrvFontManagement for the font escapes, with the DC's font); DrawEscape goes to DrvDrawEscape.
#include "fonts/gdi_fonts.h"
#include "gdi/printer_dc.h"
#include "kernel/handles.h"

#include <windows.h>
#include <winddi.h>

#include <string.h>

#include <memory>

using namespace qv::gdi;

namespace {

// The escapes DrvFontManagement answers.
constexpr ULONG kFirstFontEscape = 0x100, kLastFontEscape = 0x3FE;

bool fontEscape(ULONG code) { return code >= kFirstFontEscape && code <= kLastFontEscape; }

// The document's surface, or before it exists one that names only the driver's PDEV.
SURFOBJ* escapeSurface(PrinterDc& pdc, SURFOBJ& stand) {
  stand = SURFOBJ{};
  stand.dhpdev = pdc.dhpdev;
  stand.hdev = pdc.hdev;
  return pdc.surface ? pdc.surface : &stand;
}

// The escape a QUERYESCSUPPORT asks about: a WORD or a DWORD as the caller gave it; 0 when missing.
ULONG queriedEscape(int cjInput, LPCSTR lpInData) {
  if (!lpInData || cjInput < static_cast<int>(sizeof(WORD))) return 0;
  if (cjInput >= static_cast<int>(sizeof(DWORD))) {
    DWORD asked = 0;
    memcpy(&asked, lpInData, sizeof(asked));
    return asked;
  }
  WORD asked = 0;
  memcpy(&asked, lpInData, sizeof(asked));
  return asked;
}

using FontManagementProc = ULONG(APIENTRY*)(SURFOBJ*, FONTOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);

}  // namespace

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

  SURFOBJ stand;
  SURFOBJ* pso = escapeSurface(*pdc, stand);
  const ULONG code = static_cast<ULONG>(iEscape);
  auto fontManagement = reinterpret_cast<FontManagementProc>(pdc->function(INDEX_DrvFontManagement));
  bool queryFont = code == QUERYESCSUPPORT && fontEscape(queriedEscape(cjInput, lpInData));
  if (fontEscape(code) || queryFont) {
    if (!fontManagement) return 0;
    // A query names no font; the font escapes get the DC's font as it is realised for the device.
    FONTOBJ* pfo = nullptr;
    if (!queryFont) {
      const LOGFONTW lf = qv::fonts::dcLogFont(*dc);
      if (const DeviceFace* face = deviceFaceFor(*pdc, lf)) {
        DeviceFont* font = deviceFont(*pdc, *face, deviceEmFor(*dc, lf, *face), dc->dpiX, dc->dpiY);
        if (!font) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, -1);
        pfo = &font->fo;
      } else {
        SetLastError(0);
        qv::fonts::FontRealization* font = qv::fonts::dcFont(*dc);
        if (!font) return qv::fail(GetLastError() ? GetLastError() : DWORD(ERROR_CAN_NOT_COMPLETE), -1);
        pfo = font->fontObj();
      }
    }
    return static_cast<int>(fontManagement(pso, pfo, code, static_cast<ULONG>(cjInput), const_cast<LPSTR>(lpInData),
                                           static_cast<ULONG>(cjOutput), lpOutData));
  }

  using EscapeProc = ULONG(APIENTRY*)(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
  auto driverEscape = reinterpret_cast<EscapeProc>(pdc->function(INDEX_DrvEscape));
  if (!driverEscape) return 0;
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

int WINAPI DrawEscape(HDC hdc, int iEscape, int cjIn, LPCSTR lpIn) {
  std::shared_ptr<DcObject> dc;
  PrinterDc* pdc = printerDc(hdc, &dc);
  if (!pdc) return lookupDc(hdc) ? 0 : qv::fail(ERROR_INVALID_HANDLE, -1);
  if (cjIn < 0 || (cjIn && !lpIn)) return qv::fail(ERROR_INVALID_PARAMETER, -1);
  using DrawEscapeProc = ULONG(APIENTRY*)(SURFOBJ*, ULONG, CLIPOBJ*, RECTL*, ULONG, PVOID);
  auto drawEscape = reinterpret_cast<DrawEscapeProc>(pdc->function(INDEX_DrvDrawEscape));
  if (!drawEscape) return 0;
  SURFOBJ stand;
  SURFOBJ* pso = escapeSurface(*pdc, stand);
  // The drawing escape gets the DC's clip over the page, when there is a page to draw on.
  RECTL page = {0, 0, dc->width, dc->height};
  CLIPOBJ* pco = dc->surface ? dcClipObject(*dc, page) : nullptr;
  return static_cast<int>(
      drawEscape(pso, static_cast<ULONG>(iEscape), pco, &page, static_cast<ULONG>(cjIn), const_cast<LPSTR>(lpIn)));
}

}  // extern "C"
