// Device contexts: the record behind an HDC, its saved states, coordinates and clip.
#pragma once

#include "engine/clip_object.h"
#include "gdi/gdi_object.h"

#include <windows.h>
#include <winddi.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::gdi {

// What SaveDC keeps and RestoreDC brings back.
struct DcState {
  HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr, bitmap = nullptr, palette = nullptr;
  int rop2 = R2_COPYPEN, bkMode = OPAQUE, polyFillMode = ALTERNATE, stretchMode = BLACKONWHITE;
  int arcDirection = AD_COUNTERCLOCKWISE, graphicsMode = GM_COMPATIBLE, mapMode = MM_TEXT, icmMode = ICM_OFF;
  COLORREF bkColor = RGB(255, 255, 255), textColor = RGB(0, 0, 0);
  COLORREF dcBrushColor = RGB(255, 255, 255), dcPenColor = RGB(0, 0, 0);
  POINT brushOrg{0, 0};
  FLOAT miterLimit = 10.0f;
  UINT textAlign = TA_LEFT | TA_TOP | TA_NOUPDATECP;
  int charExtra = 0, justExtra = 0, justCount = 0;
  COLORADJUSTMENT colorAdjustment{sizeof(COLORADJUSTMENT), 0, ILLUMINANT_DEVICE_DEFAULT, 10000, 10000, 10000, 0,
                                  10000, 0, 0, 0, 0};
  DWORD mapperFlags = 0;
  POINT current{0, 0};  // logical current position
  POINT windowOrg{0, 0}, viewportOrg{0, 0};
  SIZE windowExt{1, 1}, viewportExt{1, 1};
  XFORM world{1, 0, 0, 1, 0, 0};
  std::optional<Region> clip;  // in the DC's device coordinates; none = no clip region
};

// A path being built or closed: points in device 28.4 with PT_* types, as GetPath reports them.
struct DcPath {
  enum class State { None, Open, Closed } state = State::None;
  std::vector<POINTFIX> points;
  std::vector<BYTE> types;
  bool figureOpen = false;  // the last point type starts or continues an open figure
};

// Room for what other kinds of DC add (a printer's driver and document state).
struct DcExtension {
  virtual ~DcExtension() = default;
  // A device capability the extension answers itself (a driver's GDIINFO); false: the DC's own.
  virtual bool deviceCaps(int index, int* value) {
    (void)index, (void)value;
    return false;
  }
  // Called by DeleteDC before the DC leaves the table.
  virtual void deleting() {}
};

// Makes the DC of a device other than the display (a printer); `info` for CreateICW. Registered by
// the printer DC; without one such names fail with ERROR_INVALID_PARAMETER.
using DeviceDcFactory = HDC (*)(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode, bool info);
void setDeviceDcFactory(DeviceDcFactory factory);

struct DcObject : GdiObject {
  enum class Kind { Memory, Display, Surface, Info, Printer };
  explicit DcObject(Kind k) : GdiObject(k == Kind::Memory ? OBJ_MEMDC : OBJ_DC), kind(k) {}

  Kind kind;
  DcState state;
  std::vector<DcState> saved;
  DcPath path;

  // The surface drawn on: the selected bitmap's for memory DCs, else the one the DC was made over.
  SURFOBJ* surface = nullptr;
  HPALETTE surfacePalette = nullptr;  // engine palette of the surface's colours (NULL: the format's)
  POINT origin{0, 0};                 // where device (0, 0) lies on the surface
  std::optional<Region> visible;      // surface coordinates; none = the whole surface
  LONG width = 1, height = 1;         // device size in pixels
  int bpp = 1;
  int dpiX = 96, dpiY = 96;
  int technology = DT_RASDISPLAY;
  bool mono = false;                  // a 1-bpp device bitmap is selected

  EngineClip clip;  // the CLIPOBJ of the current clip; set again only when the shape changes
  std::unique_ptr<DcExtension> extension;

  bool logging = false;
  std::string log;
  void record(const std::string& line) {
    if (logging) log += line + "\n";
  }
};

std::shared_ptr<DcObject> lookupDc(HDC hdc);
// An internal DC drawing on an engine surface (window DCs): device (0, 0) at `origin` of the
// surface, drawing limited to `visible` (surface coordinates; nullptr = the whole surface).
HDC createSurfaceDc(SURFOBJ* pso, HPALETTE hpal, POINT origin, const Region* visible, int dpi = 96);
// Changes a surface DC's origin and visible region (a window moved or was uncovered).
BOOL setSurfaceDcArea(HDC hdc, POINT origin, const Region* visible);

// ---- Coordinates ----

// The logical-to-device matrix (world then page), device pixels relative to the DC.
struct Matrix {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  bool invert(Matrix& out) const;
};
Matrix toDevice(const DcState& s);
// A logical point in device 28.4 units.
POINTFIX toDeviceFix(const DcState& s, double x, double y);
inline LONG fixToInt(FIX v) { return (v + 8) >> 4; }
// The ISOTROPIC rule: the viewport extent is shrunk in one direction to give equal units.
void fitIsotropic(DcState& s);

// ---- Clip ----

// The region drawing may touch, on the surface: clip (moved by the origin) ∩ visible ∩ surface.
Region drawableRegion(DcObject& dc);
// The DC's CLIPOBJ for a drawing within `bounds` (surface coordinates); iUniq stays while the
// shape stays. nullptr when nothing can be drawn.
CLIPOBJ* dcClipObject(DcObject& dc, const RECTL& bounds);
// Combines a device region with the DC's clip (RGN_COPY with NULL removes it); the complexity.
int combineDcClip(DcObject& dc, const Region* region, int mode);
// A logical rectangle as device pixels (a quadrilateral under rotation); false with the error set.
bool logicalRectRegion(const DcState& s, const RECT& rc, Region& out);

// ---- Selection ----
// Whether an object is selected into any DC or any of its saved states.
bool isSelected(HGDIOBJ handle);
// Points a memory DC's surface at its bitmap.
void attachBitmap(DcObject& dc, BitmapObject& bitmap);

}  // namespace qv::gdi
