// The printer DC's own state: its driver's DLLs, PDEV and surface, and the document in progress.
#pragma once

#include "engine/brush.h"
#include "engine/surface.h"
#include "engine/xform_object.h"
#include "gdi/dc.h"

#include <windows.h>
#include <winddi.h>
#include <winddi_font.h>
#include <winddiui_events.h>
#include <winspool.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv::gdi {

// A font the printer keeps itself, as DrvQueryFont and DrvQueryFontTree described it: copies of
// its metrics and of its character-to-glyph map.
struct DeviceFace {
  ULONG iFace = 0;
  std::vector<BYTE> ifi;  // the IFIMETRICS record, cjThis bytes
  std::u16string family;
  std::vector<std::pair<WCHAR, HGLYPH>> glyphs;  // sorted by character
  const IFIMETRICS* metrics() const { return reinterpret_cast<const IFIMETRICS*>(ifi.data()); }
  // The glyph of a character: its own, else the default character's, else 0.
  HGLYPH glyph(WCHAR wc) const;
};

// A device face at one size: the FONTOBJ handed to the driver (FO_TYPE_DEVICE, iFace), and the
// transform of the face's design units to device pixels.
struct DeviceFont {
  DeviceFont();
  ~DeviceFont();
  DeviceFont(const DeviceFont&) = delete;
  DeviceFont& operator=(const DeviceFont&) = delete;
  FONTOBJ fo{};
  const DeviceFace* face = nullptr;
  LONG em = 0;  // device pixels
  EngineXform xform;
};

// What FONTOBJ_pifi and FONTOBJ_pxoGetXform answer for a device font: its face's IFIMETRICS and
// its transform; nullptr for any FONTOBJ that is not a printer's device font.
const IFIMETRICS* deviceFontMetrics(FONTOBJ* pfo);
XFORMOBJ* deviceFontXform(FONTOBJ* pfo);

using EnableDriverProc = BOOL(APIENTRY*)(ULONG, ULONG, DRVENABLEDATA*);
using EnablePdevProc = DHPDEV(APIENTRY*)(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*, HDEV,
                                         LPWSTR, HANDLE);
using CompletePdevProc = void(APIENTRY*)(DHPDEV, HDEV);
using DisablePdevProc = void(APIENTRY*)(DHPDEV);
using DisableDriverProc = void(APIENTRY*)();

// Everything a printer DC holds of its driver; undone in reverse order when the DC goes.
struct PrinterDc : DcExtension {
  HANDLE printer = nullptr;
  HMODULE graphics = nullptr, ui = nullptr;
  PFN_DrvDocumentEvent documentEvent = nullptr;
  bool events = true;  // CREATEDCPRE answered 0: no further events for this DC
  HDC hdc = nullptr;
  HDEV hdev = nullptr;
  DHPDEV dhpdev = nullptr;
  bool driverEnabled = false;
  GDIINFO gdiInfo{};
  DEVINFO devInfo{};
  std::vector<BYTE> devmode;  // the DEVMODE the PDEV was made with (empty: none)
  DRVENABLEDATA table{};      // what DrvEnableDriver answered, for the PDEVs ResetDCW makes
  std::u16string device;
  // The font DrvGetGlyphMode was last asked about, and its answer.
  FONTOBJ* glyphModeFont = nullptr;
  ULONG glyphModeUniq = 0;
  ULONG glyphMode = FO_GLYPHBITS;
  // The driver's own fonts (DEVINFO cFonts), read at the first need; the sizes realised of them
  // stay until the PDEV goes, since a page journal may still refer to them.
  // The copy of the DC's font that page journals keep, and the realisation it was made from.
  std::shared_ptr<void> journalFont;
  FONTOBJ* journalFontObj = nullptr;
  FONTOBJ* journalFontSource = nullptr;
  ULONG journalFontUniq = 0;
  bool facesRead = false;
  std::vector<DeviceFace> faces;
  std::vector<std::unique_ptr<DeviceFont>> deviceFonts;

  ~PrinterDc() override { release(); }

  // The document in progress: the spooler job, the engine surface and the page state.
  HSURF hsurf = nullptr;
  SURFOBJ* surface = nullptr;
  DWORD job = 0;
  HPALETTE ownPalette = nullptr;  // the dither format's palette, when the driver gave none
  bool inDoc = false, inPage = false, cancelled = false;
  ABORTPROC abortProc = nullptr;

  int event(int code, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
    if (!events || !documentEvent) return DOCUMENTEVENT_UNSUPPORTED;
    return documentEvent(printer, hdc, code, cbIn, pvIn, cbOut, pvOut);
  }

  PFN function(ULONG index) const { return hdev ? engine::deviceFunction(hdev, index) : nullptr; }
  // A function of DrvEnableDriver's table, with or without a PDEV.
  PFN tableFunction(ULONG index) const {
    for (ULONG i = 0; table.pdrvfn && i < table.c; ++i)
      if (table.pdrvfn[i].iFunc == index) return table.pdrvfn[i].pfn;
    return nullptr;
  }

  bool deviceCaps(int index, int* value) override;
  void deleting() override {
    event(DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
    release();
  }

  // Disables the document surface, if there is one.
  void endSurface();
  void release() {
    // A document still open when the DC goes is dropped, not left half-spooled.
    if (inDoc && printer) AbortPrinter(printer);
    inDoc = inPage = false;
    endSurface();
    if (dhpdev) {
      if (auto disable = reinterpret_cast<DisablePdevProc>(function(INDEX_DrvDisablePDEV))) disable(dhpdev);
      dhpdev = nullptr;
    }
    // The driver is disabled even when no PDEV of it was ever made.
    if (driverEnabled) {
      if (auto disable = reinterpret_cast<DisableDriverProc>(tableFunction(INDEX_DrvDisableDriver))) disable();
      driverEnabled = false;
    }
    if (hdev) engine::setDeviceDithering(hdev, 0, 0, 0, 0), engine::deleteDevice(hdev), hdev = nullptr;
    if (graphics) FreeLibrary(graphics), graphics = nullptr;
    if (ui) FreeLibrary(ui), ui = nullptr;
    if (printer) ClosePrinter(printer), printer = nullptr;
  }
};

// A PDEV of the DC's driver: its engine device, the driver's instance and what it reported.
struct Pdev {
  HDEV hdev = nullptr;
  DHPDEV dhpdev = nullptr;
  GDIINFO gdiInfo{};
  DEVINFO devInfo{};
  std::vector<BYTE> devmode;
};
// Makes a PDEV for a DEVMODE (NULL: the driver's default) through DrvEnablePDEV and
// DrvCompletePDEV; false with the error set (nothing left behind).
bool openPdev(PrinterDc& pdc, const DEVMODEW* devmode, Pdev& out);
// Sets the DC's size, resolution and technology from the PDEV's GDIINFO.
void applyGdiInfo(DcObject& dc, const GDIINFO& gi);

// The palette of the document's surface: the driver's hpalDefault, or without one the default
// palette of its iDitherFormat (NULL when that is the surface format's own default anyway).
HPALETTE devicePalette(PrinterDc& pdc);

// Asks the driver how it wants a font's glyphs (DrvGetGlyphMode) when the DC's font is a new
// realisation; answers the mode (FO_GLYPHBITS without the call).
ULONG noteRealizedFont(PrinterDc& pdc, FONTOBJ* pfo);

// The device face a logical font names (by family, ignoring case); nullptr when the driver has no
// font of that name.
const DeviceFace* deviceFaceFor(PrinterDc& pdc, const LOGFONTW& lf);
// The device font of a face at an em of `em` device pixels.
DeviceFont* deviceFont(PrinterDc& pdc, const DeviceFace& face, LONG em, int dpiX, int dpiY);
// The em of a device face in device pixels for a logical font on the DC: a negative height is the
// em, a positive one the cell (ascender and descender), 0 twelve points.
LONG deviceEmFor(DcObject& dc, const LOGFONTW& lf, const DeviceFace& face);
// A glyph's advance in device pixels (DrvQueryAdvanceWidths; the face's average width without it).
LONG deviceAdvance(PrinterDc& pdc, DeviceFont& font, HGLYPH hg);

// The interface DLL of a printer's driver record, loaded from the driver directory; NULL with the
// error set.
HMODULE loadInterfaceDll(HANDLE printer);

// The printer extension of a DC; nullptr for any other DC.
PrinterDc* printerDc(HDC hdc, std::shared_ptr<DcObject>* keep = nullptr);

}  // namespace qv::gdi
