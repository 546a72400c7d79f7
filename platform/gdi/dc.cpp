// Device contexts: memory, display and surface DCs, selection, SaveDC/RestoreDC, device caps.
#include "gdi/dc.h"
#include "engine/surface.h"

#include "engine/pixel.h"
#include "kernel/handles.h"
#include "kernel/unicode.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace qv::gdi {
namespace {

// The headless screen every display DC draws on.
constexpr LONG kScreenWidth = 1024;
// CreateCompatibleDC also gives this size to a memory DC made without a reference DC.
constexpr LONG kScreenHeight = 768;

// The bitmap is made on the first call and held by the static pointer from then on, so display DCs
// can keep its raw SURFOBJ. A failed creation is remembered too: later calls return null without
// another try.
SURFOBJ* screenSurface() {
  static std::shared_ptr<BitmapObject> screen = [] {
    auto bitmap = makeBitmap(kScreenWidth, kScreenHeight, 32, true);
    if (bitmap) {
      RECTL all{0, 0, kScreenWidth, kScreenHeight};
      EngEraseSurface(bitmap->so, &all, 0xFFFFFF);
    }
    return bitmap;
  }();
  return screen ? screen->so : nullptr;
}

// The bitmap slot stays null here. CreateCompatibleDC fills it for memory DCs; display and surface
// DCs leave it null and draw on a surface given directly.
void initState(DcState& s) {
  s.pen = stockObject(BLACK_PEN);
  s.brush = stockObject(WHITE_BRUSH);
  s.palette = stockObject(DEFAULT_PALETTE);
  s.font = stockObject(SYSTEM_FONT);
}

// The clip is not compared, because a DC holds a copy of the region and not its handle.
bool stateSelects(const DcState& s, HGDIOBJ h) {
  return s.pen == h || s.brush == h || s.font == h || s.bitmap == h || s.palette == h;
}

// Selects a bitmap into a memory DC: one DC at a time, and the DC's surface follows it.
HGDIOBJ selectBitmap(DcObject& dc, HDC hdc, const std::shared_ptr<BitmapObject>& bitmap) {
  if (dc.kind != DcObject::Kind::Memory) return qv::fail(ERROR_INVALID_PARAMETER, HGDIOBJ(nullptr));
  // selectedIn names the one DC that holds a bitmap, which keeps two DCs from drawing on it
  // through separate selections. The stock bitmap is exempt, since new memory DCs all start with
  // it.
  if (bitmap->selectedIn && bitmap->selectedIn != hdc && !bitmap->stock)
    return qv::fail(ERROR_BUSY, HGDIOBJ(nullptr));
  HGDIOBJ previous = dc.state.bitmap;
  if (previous == bitmap->handle) return previous;
  // Ownership is released only if this DC is the recorded holder. The old bitmap may have been
  // deleted already, in which case the lookup finds nothing.
  if (auto old = lookupAs<BitmapObject>(previous, OBJ_BITMAP); old && old->selectedIn == hdc) old->selectedIn = nullptr;
  dc.state.bitmap = bitmap->handle;
  if (!bitmap->stock) bitmap->selectedIn = hdc;
  // The surface pointer, palette and mono flag must change together with the handle, or drawing
  // would continue on the previous bitmap.
  attachBitmap(dc, *bitmap);
  return previous;
}

// A static inside the function is ready whenever it is first used, so registering a factory does
// not depend on the initialisation order between source files. The reference lets
// setDeviceDcFactory write to it.
DeviceDcFactory& deviceDcFactory() {
  static DeviceDcFactory factory = nullptr;
  return factory;
}

int deviceCaps(const DcObject& dc, int index) {
  int answered;
  // The extension is asked first, so a printer's driver can override any value below; indexes it
  // declines fall through to the DC's own fields.
  if (dc.extension && dc.extension->deviceCaps(index, &answered)) return answered;
  bool printer = dc.technology == DT_RASPRINTER;
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return dc.technology;
    // Pixels to millimetres at 25.4 mm per inch, with both sides scaled by ten to stay in
    // integers. A width of 1024 at 96 dpi is 1024 * 254 / 960, which MulDiv rounds to 271.
    case HORZSIZE: return MulDiv(dc.width, 254, dc.dpiX * 10);
    case VERTSIZE: return MulDiv(dc.height, 254, dc.dpiY * 10);
    case HORZRES: case DESKTOPHORZRES: return dc.width;
    case VERTRES: case DESKTOPVERTRES: return dc.height;
    case BITSPIXEL: return dc.bpp;
    case PLANES: return 1;
    case NUMBRUSHES: case NUMPENS: return -1;
    case NUMMARKERS: case NUMFONTS: return 0;
    // Up to 8 bits per pixel the count is a power of two, such as 256 for 8; deeper devices report
    // -1.
    case NUMCOLORS: return dc.bpp <= 8 ? 1 << dc.bpp : -1;
    case PDEVICESIZE: return 0;
    case CURVECAPS: return CC_CIRCLES | CC_PIE | CC_CHORD | CC_ELLIPSES | CC_WIDE | CC_STYLED | CC_WIDESTYLED |
                           CC_INTERIORS | CC_ROUNDRECT;
    case LINECAPS: return LC_POLYLINE | LC_MARKER | LC_POLYMARKER | LC_WIDE | LC_STYLED | LC_WIDESTYLED |
                          LC_INTERIORS;
    case POLYGONALCAPS: return PC_POLYGON | PC_RECTANGLE | PC_WINDPOLYGON | PC_SCANLINE | PC_WIDE | PC_STYLED |
                               PC_WIDESTYLED | PC_INTERIORS;
    case TEXTCAPS: return 0x7807;
    case CLIPCAPS: return CP_RECTANGLE | CP_REGION;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT |
                            RC_STRETCHBLT | RC_STRETCHDIB | RC_OP_DX_OUTPUT | (printer ? RC_BANDING : 0);
    case ASPECTX: case ASPECTY: return 36;
    // The diagonal of the two aspect values above: 36 times the square root of 2 is about 50.9.
    case ASPECTXY: return 51;
    case LOGPIXELSX: return dc.dpiX;
    case LOGPIXELSY: return dc.dpiY;
    case SIZEPALETTE: case NUMRESERVED: return 0;
    // At 32 bits per pixel the answer is 24, as the fourth byte adds no colour resolution.
    case COLORRES: return dc.bpp >= 24 ? 24 : dc.bpp;
    case PHYSICALWIDTH: return printer ? dc.width : 0;
    case PHYSICALHEIGHT: return printer ? dc.height : 0;
    case PHYSICALOFFSETX: case PHYSICALOFFSETY: case SCALINGFACTORX: case SCALINGFACTORY: return 0;
    case VREFRESH: return printer ? 0 : 60;
    case BLTALIGNMENT: return 0;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA | SB_PREMULT_ALPHA | SB_GRAD_RECT | SB_GRAD_TRI;
    case COLORMGMTCAPS: return 0;
    default: return 0;
  }
}

}  // namespace

void setDeviceDcFactory(DeviceDcFactory factory) { deviceDcFactory() = factory; }

// The type is checked before the downcast, so the handle of a pen or bitmap yields null. No error
// is set here; callers set their own. The shared pointer keeps the DC alive during a call even if
// its handle is removed meanwhile.
std::shared_ptr<DcObject> lookupDc(HDC hdc) {
  auto object = lookupObject(hdc);
  if (!object || (object->type != OBJ_DC && object->type != OBJ_MEMDC)) return nullptr;
  return std::static_pointer_cast<DcObject>(object);
}

// These are plain copies that hold no reference to the bitmap, so the bitmap has to outlive its
// selection.
void attachBitmap(DcObject& dc, BitmapObject& bitmap) {
  dc.surface = bitmap.so;
  dc.surfacePalette = bitmap.hpal;
  dc.mono = bitmap.mono;
}

bool isSelected(HGDIOBJ handle) {
  for (HDC hdc : allDcs()) {
    auto dc = lookupDc(hdc);
    // A DC can be deleted between the listing of handles and this lookup.
    if (!dc) continue;
    if (stateSelects(dc->state, handle)) return true;
    // Saved states count as well, because RestoreDC would bring their handles back into use.
    for (const DcState& s : dc->saved)
      if (stateSelects(s, handle)) return true;
  }
  return false;
}

Region drawableRegion(DcObject& dc) {
  if (!dc.surface) return Region();
  // A banding printer surface holds one band; the page drawn on is the whole device.
  const engine::Surface* surface = engine::surfaceOf(dc.surface);
  bool banded = dc.kind == DcObject::Kind::Printer && surface && surface->banding;
  Region area(banded ? RECTL{0, 0, dc.width, dc.height} : engine::surfaceBounds(dc.surface));
  if (dc.visible) area = area.intersect(*dc.visible);
  // The stored clip is in device coordinates, so a copy is moved onto the surface: with the origin
  // at (100,50), a clip of (0,0)-(10,10) covers (100,50)-(110,60). If the move fails, nothing is
  // drawable.
  if (dc.state.clip) {
    Region clip = *dc.state.clip;
    if (!clip.offset(dc.origin.x, dc.origin.y)) return Region();
    area = area.intersect(clip);
  }
  return area;
}

CLIPOBJ* dcClipObject(DcObject& dc, const RECTL& bounds) {
  try {
    Region area = drawableRegion(dc);
    if (area.empty()) return nullptr;
    // The overlap is tested on a copy of the bounds before dc.clip is touched, so a drawing that
    // misses the area leaves the DC's clip object as it was.
    RECTL limited = area.bounds();
    if (!engine::intersect(limited, bounds)) return nullptr;
    // The full shape is set first and the limit for this one drawing comes after, so that
    // different bounds do not count as a new shape. The returned pointer comes from dc.clip, and
    // the next call for this DC may change what it refers to.
    dc.clip.setRegion(area);
    dc.clip.limitBounds(bounds);
    return dc.clip.clipObj();
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY, static_cast<CLIPOBJ*>(nullptr));
  }
}

HDC createSurfaceDc(SURFOBJ* pso, HPALETTE hpal, POINT origin, const Region* visible, int dpi) {
  // The DC stores pso without taking ownership, so the surface must outlive the DC. Surfaces
  // without directly accessible bits are refused.
  if (!pso || !engine::hasBits(pso)) return qv::fail(ERROR_INVALID_PARAMETER, HDC(nullptr));
  auto dc = std::make_shared<DcObject>(DcObject::Kind::Surface);
  initState(dc->state);
  dc->surface = pso;
  dc->surfacePalette = hpal;
  dc->origin = origin;
  if (visible) dc->visible = *visible;
  dc->width = pso->sizlBitmap.cx;
  dc->height = pso->sizlBitmap.cy;
  dc->bpp = engine::bitsPerPixel(pso->iBitmapFormat);
  dc->dpiX = dc->dpiY = dpi;
  return static_cast<HDC>(insertObject(dc));
}

BOOL setSurfaceDcArea(HDC hdc, POINT origin, const Region* visible) {
  auto dc = lookupDc(hdc);
  if (!dc || dc->kind != DcObject::Kind::Surface) return qv::fail(ERROR_INVALID_HANDLE);
  // The clip in the DC's state is left alone. Being relative to the DC, it follows the new origin
  // by itself, while the visible region has to be supplied anew in surface coordinates.
  dc->origin = origin;
  if (visible)
    dc->visible = *visible;
  else
    dc->visible.reset();
  return TRUE;
}

}  // namespace qv::gdi

using namespace qv::gdi;

extern "C" {

HDC WINAPI CreateCompatibleDC(HDC hdc) {
  std::shared_ptr<DcObject> reference;
  if (hdc) {
    reference = lookupDc(hdc);
    if (!reference) return qv::fail(ERROR_INVALID_HANDLE, HDC(nullptr));
  }
  auto dc = std::make_shared<DcObject>(DcObject::Kind::Memory);
  initState(dc->state);
  if (reference) {
    // These describe the reference device. Selecting a bitmap later changes the surface, palette
    // and mono flag, but not the size, depth or resolution.
    dc->width = reference->width, dc->height = reference->height, dc->bpp = reference->bpp;
    dc->dpiX = reference->dpiX, dc->dpiY = reference->dpiY, dc->technology = reference->technology;
  } else {
    dc->width = kScreenWidth, dc->height = kScreenHeight, dc->bpp = 32;
  }
  // A memory DC starts with a real bitmap selected. SelectObject treats a null previous bitmap as
  // failure, so the slot must not be empty.
  auto bitmap = lookupAs<BitmapObject>(stockObject(-1), OBJ_BITMAP);
  if (!bitmap) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, HDC(nullptr));
  dc->state.bitmap = bitmap->handle;
  attachBitmap(*dc, *bitmap);
  return static_cast<HDC>(insertObject(dc));
}

namespace {

// The device name counts only when no driver is named; a driver other than DISPLAY decides the
// matter whatever the device is called.
bool namesDisplay(LPCWSTR driver, LPCWSTR device) {
  return (driver && qv::equalsNoCase(qv::wideView(driver), u"DISPLAY")) ||
         (!driver && device && qv::equalsNoCase(qv::wideView(device), u"DISPLAY"));
}

}  // namespace

HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
  if (!namesDisplay(pwszDriver, pwszDevice)) {
    if (DeviceDcFactory factory = deviceDcFactory()) return factory(pwszDriver, pwszDevice, pszPort, pdm, false);
    return qv::fail(ERROR_INVALID_PARAMETER, HDC(nullptr));
  }
  SURFOBJ* screen = screenSurface();
  if (!screen) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, HDC(nullptr));
  auto dc = std::make_shared<DcObject>(DcObject::Kind::Display);
  initState(dc->state);
  // Display DCs all share this one surface, so what one draws another can see. The port and
  // DEVMODE play no part for the display.
  dc->surface = screen;
  dc->width = kScreenWidth, dc->height = kScreenHeight, dc->bpp = 32;
  return static_cast<HDC>(insertObject(dc));
}

HDC WINAPI CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
  if (!namesDisplay(pszDriver, pszDevice)) {
    if (DeviceDcFactory factory = deviceDcFactory()) return factory(pszDriver, pszDevice, pszPort, pdm, true);
    return qv::fail(ERROR_INVALID_PARAMETER, HDC(nullptr));
  }
  // For the display an information context is an ordinary display DC; the distinction reaches only
  // the registered factory.
  return CreateDCW(pszDriver, pszDevice, pszPort, pdm);
}

BOOL WINAPI DeleteDC(HDC hdc) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE);
  // The extension is told while the state and the handle are still intact, as it may need both to
  // finish its work.
  if (dc->extension) dc->extension->deleting();
  // Releasing the bitmap here lets another DC select it; otherwise it would stay busy under a
  // handle that no longer exists.
  if (auto bitmap = lookupAs<BitmapObject>(dc->state.bitmap, OBJ_BITMAP); bitmap && bitmap->selectedIn == hdc)
    bitmap->selectedIn = nullptr;
  dc->saved.clear();
  dc->state = DcState();
  removeObject(hdc);
  return TRUE;
}

int WINAPI SaveDC(HDC hdc) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, 0);
  try {
    // The copy includes the clip region but not the path, which lies outside DcState. The size
    // returned below is the level to pass to RestoreDC.
    dc->saved.push_back(dc->state);
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY, 0);
  }
  dc->record("SaveDC");
  return static_cast<int>(dc->saved.size());
}

BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE);
  int depth = static_cast<int>(dc->saved.size());
  // Negative values count back from the newest state: with three saved, -1 gives level 3 and -3
  // gives level 1. Positive values are levels as SaveDC returned them.
  int level = nSavedDC < 0 ? depth + nSavedDC + 1 : nSavedDC;
  if (nSavedDC == 0 || level < 1 || level > depth) return qv::fail(ERROR_INVALID_PARAMETER);
  // The state is copied out before the resize destroys it. Restoring level 2 of 3 drops levels 2
  // and 3 and leaves one saved state.
  DcState restored = dc->saved[level - 1];
  dc->saved.resize(level - 1);
  HGDIOBJ bitmap = restored.bitmap;
  // The current bitmap stays in the state for now, so that selectBitmap sees the true previous
  // one, releases it and switches the surface. With the restored handle already in place it would
  // return early and keep drawing on the old surface.
  restored.bitmap = dc->state.bitmap;
  dc->state = std::move(restored);
  if (dc->kind == DcObject::Kind::Memory && bitmap != dc->state.bitmap) {
    auto object = lookupAs<BitmapObject>(bitmap, OBJ_BITMAP);
    // If the saved bitmap has since been deleted or is held by another DC, the current one simply
    // stays selected.
    if (object && (!object->selectedIn || object->selectedIn == hdc || object->stock)) selectBitmap(*dc, hdc, object);
  }
  dc->record("RestoreDC " + std::to_string(nSavedDC));
  return TRUE;
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, 0);
  return deviceCaps(*dc, index);
}

// Only the handle is checked; the DC itself is not changed.
BOOL WINAPI CancelDC(HDC hdc) { return lookupDc(hdc) ? TRUE : qv::fail(ERROR_INVALID_HANDLE); }

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, HGDIOBJ(nullptr));
  auto object = lookupObject(h);
  if (!object) return qv::fail(ERROR_INVALID_HANDLE, HGDIOBJ(nullptr));
  HGDIOBJ previous = nullptr;
  switch (object->type) {
    case OBJ_PEN: case OBJ_EXTPEN: previous = dc->state.pen, dc->state.pen = h; break;
    case OBJ_BRUSH: previous = dc->state.brush, dc->state.brush = h; break;
    case OBJ_FONT: previous = dc->state.font, dc->state.font = h; break;
    case OBJ_BITMAP:
      previous = selectBitmap(*dc, hdc, std::static_pointer_cast<BitmapObject>(object));
      // Null means that selectBitmap refused and has set the error, so no selection is logged.
      if (!previous) return HGDIOBJ(nullptr);
      break;
    case OBJ_REGION: {
      // The region is copied into the clip, and the result is its complexity instead of a previous
      // handle. ExtSelectClipRgn writes the log line for this case.
      int complexity = SelectClipRgn(hdc, static_cast<HRGN>(h));
      return complexity == ERROR ? HGDI_ERROR : reinterpret_cast<HGDIOBJ>(static_cast<INT_PTR>(complexity));
    }
    default: return qv::fail(ERROR_INVALID_PARAMETER, HGDIOBJ(nullptr));
  }
  dc->record("SelectObject " + std::to_string(object->type));
  return previous;
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, HGDIOBJ(nullptr));
  switch (type) {
    case OBJ_PEN: case OBJ_EXTPEN: return dc->state.pen;
    case OBJ_BRUSH: return dc->state.brush;
    case OBJ_FONT: return dc->state.font;
    case OBJ_BITMAP: return dc->state.bitmap;
    case OBJ_PAL: return dc->state.palette;
    default: return qv::fail(ERROR_INVALID_PARAMETER, HGDIOBJ(nullptr));
  }
}

BOOL WINAPI QvSaveDcPng(HDC hdc, const char* pszHostPath) {
  auto dc = lookupDc(hdc);
  if (!dc || !dc->surface) return qv::fail(ERROR_INVALID_HANDLE);
  return SaveSurfacePng(dc->surface, dc->surfacePalette, pszHostPath);
}

BOOL WINAPI QvGdiEnableDcLog(HDC hdc, BOOL enable) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE);
  dc->logging = enable != FALSE;
  // Turning the log off discards it. Turning it on again while it is already on keeps the lines
  // collected so far.
  if (!enable) dc->log.clear();
  return TRUE;
}

UINT WINAPI QvGdiDcLog(HDC hdc, LPSTR buffer, UINT cch) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, 0u);
  if (buffer && cch > 0) {
    // One byte is kept for the terminator. A log of "SaveDC" and its newline is 7 characters: a
    // buffer of 5 receives "Save" and the call still returns 7. Callers can pass a null buffer to
    // learn the length, then allocate one byte more.
    size_t n = std::min<size_t>(dc->log.size(), cch - 1);
    memcpy(buffer, dc->log.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<UINT>(dc->log.size());
}

}  // extern "C"
