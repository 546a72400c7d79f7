// The DC of a printer: the printer's graphics DLL drives it through the DDI and its interface DLL
// hears the document events, both loaded from the driver directory as the user-mode driver host does.
#include "gdi/printer_dc.h"
#include "gdi/page_journal.h"
#include "engine/surface.h"
#include "kernel/handles.h"
#include "kernel/unicode.h"

#include <windows.h>
#include <winddi.h>
#include <winddiui_events.h>
#include <winspool.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::gdi {
namespace {

// Declared ahead because the Registration constructor below takes its address.
HDC createPrinterDc(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode, bool info);

// Registers the printer DC with CreateDCW/CreateICW when the platform library loads.
struct Registration {
  Registration() { setDeviceDcFactory(&createPrinterDc); }
} registration;

// The file a driver record's entry names, inside the driver directory's version folder; empty when
// the entry is anything but a bare name or a file directly in that folder.
std::u16string driverFile(const std::u16string& folder, LPCWSTR entry) {
  if (!entry || !*entry) return {};
  std::u16string name(wideView(entry));
  size_t slash = name.find_last_of(u"\\/");
  if (slash != std::u16string::npos) {
    // The directory part is compared as text, ignoring case. With the folder D\3, the entry
    // d\3\a.dll passes, while D\3\sub\a.dll and D\3\..\a.dll do not.
    if (!equalsNoCase(std::u16string_view(name).substr(0, slash), folder)) return {};
    name = name.substr(slash + 1);
  }
  // A colon is refused because a name such as C:a.dll has no slash and yet refers to another
  // place.
  if (name.empty() || name == u"." || name == u".." || name.find(u':') != std::u16string::npos) return {};
  return folder + u"\\" + name;
}

HMODULE loadDriverModule(const std::u16string& folder, LPCWSTR entry) {
  std::u16string path = driverFile(folder, entry);
  // An empty path yields null without setting an error; the callers that need the module report
  // ERROR_BAD_DRIVER themselves.
  return path.empty() ? nullptr : LoadLibraryW(path.c_str());
}

// The printer's driver record (level 3) and the driver directory's folder of its version; false
// with the error set.
bool driverRecord(HANDLE printer, std::u16string& directory, std::vector<BYTE>& record) {
  WCHAR folder[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof(folder), &needed))
    return false;
  // The first call is made only to learn the size, so its failure is expected and just `needed` is
  // looked at.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed == 0) return false;
  // The strings of a DRIVER_INFO_3W lie in the same buffer as the structure, so its pointers hold
  // only while `record` is alive and not resized.
  record.assign(needed, 0);
  if (!GetPrinterDriverW(printer, nullptr, 3, record.data(), needed, &needed)) return false;
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(record.data());
  // The version is the name of a subfolder: a cVersion of 3 gives the driver directory followed by
  // \3.
  directory = std::u16string(wideView(folder)) + u"\\" + std::u16string(fromUtf8(std::to_string(info->cVersion)));
  return true;
}

// Loads the DLLs, raises CREATEDCPRE and brings up the driver's PDEV; false with the error set.
bool bindDriver(PrinterDc& pdc, const DEVMODEW* devmode, bool info) {
  std::u16string directory;
  std::vector<BYTE> record;
  if (!driverRecord(pdc.printer, directory, record)) return false;
  auto* driverInfo = reinterpret_cast<DRIVER_INFO_3W*>(record.data());
  // Modules go straight into pdc, so on a later failure the caller's release() frees whatever was
  // loaded.
  pdc.graphics = loadDriverModule(directory, driverInfo->pDriverPath);
  if (!pdc.graphics) return fail(ERROR_BAD_DRIVER, false);
  // A driver need not name an interface DLL, but one that is named must load. DrvDocumentEvent
  // itself is optional: without it event() answers DOCUMENTEVENT_UNSUPPORTED.
  if (driverInfo->pConfigFile && *driverInfo->pConfigFile) {
    pdc.ui = loadDriverModule(directory, driverInfo->pConfigFile);
    if (!pdc.ui) return fail(ERROR_BAD_DRIVER, false);
    pdc.documentEvent = reinterpret_cast<PFN_DrvDocumentEvent>(GetProcAddress(pdc.ui, "DrvDocumentEvent"));
  }

  // A NULL DEVMODE is the printer's own default.
  std::vector<BYTE> defaults;
  DWORD needed = 0;
  if (!devmode && !GetPrinterW(pdc.printer, 2, nullptr, 0, &needed) && needed >= sizeof(PRINTER_INFO_2W)) {
    defaults.assign(needed, 0);
    // devmode now points into `defaults`, which must therefore live until openPdev has made its
    // copy. If the printer gives no DEVMODE, the pointer stays null and the driver chooses.
    if (GetPrinterW(pdc.printer, 2, defaults.data(), needed, &needed))
      devmode = reinterpret_cast<PRINTER_INFO_2W*>(defaults.data())->pDevMode;
  }

  std::u16string driverName = driverInfo->pName ? std::u16string(wideView(driverInfo->pName)) : std::u16string();
  DOCEVENT_CREATEDCPRE pre = {driverName.data(), pdc.device.data(), const_cast<DEVMODEW*>(devmode), info};
  DEVMODEW* changed = nullptr;
  // The DC does not exist yet for CREATEDCPRE, nor for the CREATEDCPOST of a failed creation.
  const HDC self = pdc.hdc;
  pdc.hdc = nullptr;
  int answer = pdc.event(DOCUMENTEVENT_CREATEDCPRE, sizeof(pre), &pre, sizeof(changed), &changed);
  // The handler refused the DC, so creation ends here with no CREATEDCPOST to match.
  if (answer == DOCUMENTEVENT_FAILURE) {
    pdc.hdc = self;
    return fail(ERROR_INVALID_PARAMETER, false);
  }
  // The test of documentEvent tells a handler that answered 0 from having no handler at all; only
  // the first switches events off.
  if (answer == DOCUMENTEVENT_UNSUPPORTED && pdc.documentEvent) pdc.events = false;
  // The handler may hand back a DEVMODE of its own, which then replaces the caller's for the PDEV.
  if (answer > 0 && changed) devmode = changed;

  // From here a failure still raises CREATEDCPOST, so the handler can undo its CREATEDCPRE.
  auto failed = [&](DWORD error) {
    DEVMODEW* given = const_cast<DEVMODEW*>(devmode);
    pdc.event(DOCUMENTEVENT_CREATEDCPOST, sizeof(given), &given, 0, nullptr);
    pdc.hdc = self;
    return fail(error, false);
  };
  auto enableDriver = reinterpret_cast<EnableDriverProc>(GetProcAddress(pdc.graphics, "DrvEnableDriver"));
  if (!enableDriver || !enableDriver(ENGINE_VERSION, sizeof(pdc.table), &pdc.table)) return failed(ERROR_BAD_DRIVER);
  // Set before the PDEV is tried, so that release() calls DrvDisableDriver even if openPdev fails.
  pdc.driverEnabled = true;
  Pdev made;
  // GetLastError is read as the argument, before the lambda raises an event that could change it.
  if (!openPdev(pdc, devmode, made)) return failed(GetLastError());
  // Pdev has no destructor; from this point release() is what undoes the device and the driver's
  // instance.
  pdc.hdev = made.hdev, pdc.dhpdev = made.dhpdev;
  pdc.gdiInfo = made.gdiInfo, pdc.devInfo = made.devInfo;
  pdc.devmode = std::move(made.devmode);

  // The handle is put back before the event, so a CREATEDCPOST for a DC that succeeded carries it,
  // while one for a failed DC carries null.
  pdc.hdc = self;
  DEVMODEW* used = pdc.devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(pdc.devmode.data());
  pdc.event(DOCUMENTEVENT_CREATEDCPOST, sizeof(used), &used, 0, nullptr);
  return true;
}

HDC createPrinterDc(LPCWSTR, LPCWSTR device, LPCWSTR, const DEVMODEW* devmode, bool info) {
  if (!device || !*device) return fail(ERROR_INVALID_PARAMETER, HDC(nullptr));
  auto pdc = std::make_unique<PrinterDc>();
  pdc->device = wideView(device);
  if (!OpenPrinterW(pdc->device.data(), &pdc->printer, nullptr)) return fail(ERROR_INVALID_PRINTER_NAME, HDC(nullptr));

  auto dc = std::make_shared<DcObject>(info ? DcObject::Kind::Info : DcObject::Kind::Printer);
  dc->state.pen = stockObject(BLACK_PEN);
  dc->state.brush = stockObject(WHITE_BRUSH);
  dc->state.palette = stockObject(DEFAULT_PALETTE);
  dc->state.font = stockObject(SYSTEM_FONT);
  dc->technology = DT_RASPRINTER;
  // The DC gets its handle before the driver is bound, because pdc must have one to pass to the
  // closing event. The extension is attached last, when all has worked.
  HDC hdc = static_cast<HDC>(insertObject(dc));
  if (!hdc) return fail(ERROR_NOT_ENOUGH_MEMORY, HDC(nullptr));
  pdc->hdc = hdc;
  if (!bindDriver(*pdc, devmode, info)) {
    // The error is saved first, since unloading the driver and closing the printer may overwrite
    // it.
    DWORD error = GetLastError();
    pdc->release();
    removeObject(hdc);
    return fail(error ? error : ERROR_BAD_DRIVER, HDC(nullptr));
  }
  // This must come before the next line, which moves pdc away.
  applyGdiInfo(*dc, pdc->gdiInfo);
  dc->extension = std::move(pdc);
  return hdc;
}

}  // namespace

bool openPdev(PrinterDc& pdc, const DEVMODEW* devmode, Pdev& out) {
  out = Pdev{};
  out.hdev = engine::createDevice(&pdc.table);
  if (!out.hdev) return fail(ERROR_NOT_ENOUGH_MEMORY, false);
  auto enablePdev = reinterpret_cast<EnablePdevProc>(engine::deviceFunction(out.hdev, INDEX_DrvEnablePDEV));
  auto completePdev = reinterpret_cast<CompletePdevProc>(engine::deviceFunction(out.hdev, INDEX_DrvCompletePDEV));
  // Both entry points are required. The device is deleted here because the caller takes nothing
  // over from a failed call.
  if (!enablePdev || !completePdev) {
    engine::deleteDevice(out.hdev), out.hdev = nullptr;
    return fail(ERROR_BAD_DRIVER, false);
  }
  // The driver gets a copy of its own: it may not change the caller's DEVMODE.
  if (devmode) {
    // The driver's private data follows the public part directly, so both sizes count: 220 plus
    // 1000 copies 1220 bytes.
    size_t size = size_t(devmode->dmSize) + devmode->dmDriverExtra;
    out.devmode.assign(reinterpret_cast<const BYTE*>(devmode), reinterpret_cast<const BYTE*>(devmode) + size);
  }
  // `given` is scratch for the driver to write in; out.devmode keeps the settings as they were
  // asked for.
  std::vector<BYTE> given(out.devmode);
  out.dhpdev = enablePdev(given.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(given.data()), pdc.device.data(), 0,
                          nullptr, sizeof(out.gdiInfo), reinterpret_cast<ULONG*>(&out.gdiInfo), sizeof(out.devInfo),
                          &out.devInfo, out.hdev, pdc.device.data(), pdc.printer);
  if (!out.dhpdev) {
    engine::deleteDevice(out.hdev), out.hdev = nullptr;
    return fail(ERROR_BAD_DRIVER, false);
  }
  // The instance is tied to the device before DrvCompletePDEV, so the HDEV handed to the driver
  // there already leads to its own dhpdev.
  engine::setDeviceInstance(out.hdev, out.dhpdev);
  // Solid brushes on a device that dithers are its DrvDitherColor answer.
  const DEVINFO& di = out.devInfo;
  engine::setDeviceDithering(out.hdev, di.flGraphicsCaps, di.cxDither, di.cyDither, di.iDitherFormat);
  completePdev(out.dhpdev, out.hdev);
  return true;
}

void applyGdiInfo(DcObject& dc, const GDIINFO& gi) {
  dc.width = static_cast<LONG>(gi.ulHorzRes), dc.height = static_cast<LONG>(gi.ulVertRes);
  // Depth is bits per plane times planes: 1 bit in 4 planes gives 4. A driver that reports 0
  // planes is taken to have one.
  dc.bpp = static_cast<int>(gi.cBitsPixel * (gi.cPlanes ? gi.cPlanes : 1));
  // A resolution of 0 becomes 96, so the DC has a usable dpi even when the driver leaves it out.
  dc.dpiX = gi.ulLogPixelsX ? static_cast<int>(gi.ulLogPixelsX) : 96;
  dc.dpiY = gi.ulLogPixelsY ? static_cast<int>(gi.ulLogPixelsY) : 96;
  dc.technology = static_cast<int>(gi.ulTechnology);
}

ULONG noteRealizedFont(PrinterDc& pdc, FONTOBJ* pfo) {
  if (!pfo) return pdc.glyphMode;
  // Both the address and iUniq must match, because a new realisation can turn up at the address of
  // an old FONTOBJ. When both do, the driver is not asked again.
  if (pfo == pdc.glyphModeFont && pfo->iUniq == pdc.glyphModeUniq) return pdc.glyphMode;
  pdc.glyphModeFont = pfo, pdc.glyphModeUniq = pfo->iUniq;
  using GlyphModeProc = ULONG(APIENTRY*)(DHPDEV, FONTOBJ*);
  auto glyphMode = reinterpret_cast<GlyphModeProc>(pdc.function(INDEX_DrvGetGlyphMode));
  pdc.glyphMode = glyphMode ? glyphMode(pdc.dhpdev, pfo) : FO_GLYPHBITS;
  return pdc.glyphMode;
}

// Answers GetDeviceCaps from the driver's GDIINFO.
bool PrinterDc::deviceCaps(int index, int* value) {
  // Values are passed on as the driver gave them, without the fallbacks of applyGdiInfo:
  // LOGPIXELSX can be 0 while the DC's dpiX is 96. An index not listed returns false and leaves
  // *value alone.
  const GDIINFO& gi = gdiInfo;
  switch (index) {
    case DRIVERVERSION: *value = static_cast<int>(gi.ulVersion); return true;
    case TECHNOLOGY: *value = static_cast<int>(gi.ulTechnology); return true;
    case HORZSIZE: *value = static_cast<int>(gi.ulHorzSize); return true;
    case VERTSIZE: *value = static_cast<int>(gi.ulVertSize); return true;
    case HORZRES: *value = static_cast<int>(gi.ulHorzRes); return true;
    case VERTRES: *value = static_cast<int>(gi.ulVertRes); return true;
    case BITSPIXEL: *value = static_cast<int>(gi.cBitsPixel); return true;
    case PLANES: *value = static_cast<int>(gi.cPlanes); return true;
    case NUMCOLORS: *value = static_cast<int>(gi.ulNumColors); return true;
    case ASPECTX: *value = static_cast<int>(gi.ulAspectX); return true;
    case ASPECTY: *value = static_cast<int>(gi.ulAspectY); return true;
    case ASPECTXY: *value = static_cast<int>(gi.ulAspectXY); return true;
    case LOGPIXELSX: *value = static_cast<int>(gi.ulLogPixelsX); return true;
    case LOGPIXELSY: *value = static_cast<int>(gi.ulLogPixelsY); return true;
    case PHYSICALWIDTH: *value = gi.szlPhysSize.cx; return true;
    case PHYSICALHEIGHT: *value = gi.szlPhysSize.cy; return true;
    case PHYSICALOFFSETX: *value = gi.ptlPhysOffset.x; return true;
    case PHYSICALOFFSETY: *value = gi.ptlPhysOffset.y; return true;
    case SIZEPALETTE: *value = static_cast<int>(gi.ulNumPalReg); return true;
    case BLTALIGNMENT: *value = static_cast<int>(gi.ulBltAlignment); return true;
    case SHADEBLENDCAPS: *value = static_cast<int>(gi.flShadeBlend); return true;
    case TEXTCAPS: *value = static_cast<int>(gi.flTextCaps); return true;
    default: return false;
  }
}

HMODULE loadInterfaceDll(HANDLE printer) {
  std::u16string directory;
  std::vector<BYTE> record;
  if (!driverRecord(printer, directory, record)) return nullptr;
  auto* driverInfo = reinterpret_cast<DRIVER_INFO_3W*>(record.data());
  // Here a record without an interface DLL is a failure, whereas bindDriver accepts it.
  HMODULE module = loadDriverModule(directory, driverInfo->pConfigFile);
  return module ? module : fail(ERROR_BAD_DRIVER, HMODULE(nullptr));
}

PrinterDc* printerDc(HDC hdc, std::shared_ptr<DcObject>* keep) {
  auto dc = lookupDc(hdc);
  if (!dc) return nullptr;
  auto* pdc = dynamic_cast<PrinterDc*>(dc->extension.get());
  // The returned pointer belongs to the DC's extension. A caller that passes `keep` holds the DC,
  // and so the pointer's owner, for as long as it needs; `keep` is untouched when the result is
  // null.
  if (pdc && keep) *keep = dc;
  return pdc;
}

void PrinterDc::endSurface() {
  // The journal is closed while the surface is still locked. Each handle is cleared once it is
  // dealt with, so a second call, such as the one from release(), does nothing.
  if (surface) closeJournal(surface), EngUnlockSurface(surface), surface = nullptr;
  if (hsurf) {
    // This needs a live dhpdev, so release() calls endSurface before it disables the PDEV.
    if (auto disable = reinterpret_cast<void(APIENTRY*)(DHPDEV)>(function(INDEX_DrvDisableSurface))) disable(dhpdev);
    hsurf = nullptr;
  }
  if (ownPalette) EngDeletePalette(ownPalette), ownPalette = nullptr;
}

}  // namespace qv::gdi
