// GDI's object table: pens, brushes, bitmaps, regions, palettes and DCs behind HGDIOBJ values.
#pragma once

#include "engine/region.h"

#include <windows.h>
#include <winddi.h>

#include <memory>
#include <vector>

namespace qv::gdi {

// One object behind a handle. `type` is the OBJ_* value GetObjectType answers.
struct GdiObject {
  explicit GdiObject(DWORD t) : type(t) {}
  virtual ~GdiObject() = default;
  DWORD type;
  HGDIOBJ handle = nullptr;
  bool stock = false;
};

struct PenObject : GdiObject {
  PenObject() : GdiObject(OBJ_PEN) {}
  DWORD style = PS_SOLID;  // full ExtCreatePen style (type, style, cap, join)
  DWORD width = 0;         // in logical units; 0 = one pixel (cosmetic)
  LOGBRUSH brush{BS_SOLID, 0, 0};
  std::vector<DWORD> userStyle;
  bool extended = false;  // made by ExtCreatePen: GetObjectW answers an EXTLOGPEN
  bool dcPen = false;     // the stock DC_PEN: its colour is the DC's pen colour
};

struct BitmapObject;

struct BrushObject : GdiObject {
  BrushObject() : GdiObject(OBJ_BRUSH) {}
  LOGBRUSH brush{BS_SOLID, 0, 0};
  std::shared_ptr<BitmapObject> pattern;  // a private copy of the pattern's bitmap
  bool dcBrush = false;                   // the stock DC_BRUSH
};

struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(OBJ_BITMAP) {}
  ~BitmapObject() override;
  HSURF hsurf = nullptr;
  SURFOBJ* so = nullptr;      // locked for the bitmap's life
  HPALETTE hpal = nullptr;    // engine palette of an indexed or bitfield DIB section (owned)
  bool dibSection = false;
  bool mono = false;          // a 1-bpp device bitmap: colours come from the DC at blits
  BITMAPINFOHEADER dib{};     // DIB sections: the header they were made from
  DWORD masks[3] = {0, 0, 0};
  std::vector<RGBQUAD> colors;  // DIB sections: the colour table
  std::unique_ptr<BYTE[]> bits;  // DIB section bits (kept here so that the pointer stays)
  HDC selectedIn = nullptr;
  int bpp() const;
};

struct RegionObject : GdiObject {
  RegionObject() : GdiObject(OBJ_REGION) {}
  Region region;
};

struct PaletteObject : GdiObject {
  PaletteObject() : GdiObject(OBJ_PAL) {}
  std::vector<PALETTEENTRY> entries;
};

// Enters an object; NULL (ERROR_NOT_ENOUGH_MEMORY) when the table cannot grow.
HGDIOBJ insertObject(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> lookupObject(HGDIOBJ handle);
template <class T>
std::shared_ptr<T> lookupAs(HGDIOBJ handle, DWORD type) {
  auto object = lookupObject(handle);
  if (!object || object->type != type) return nullptr;
  return std::static_pointer_cast<T>(object);
}
// Every DC's handle, for the selection rules.
std::vector<HDC> allDcs();
void removeObject(HGDIOBJ handle);
// The stock object of an index; NULL for an unknown index.
HGDIOBJ stockObject(int index);

// The engine format of a bit depth, 0 for none.
ULONG formatOfBpp(int bpp);
// Makes a bitmap object over new engine bits (top-down when topDown); nullptr with the error set.
std::shared_ptr<BitmapObject> makeBitmap(LONG cx, LONG cy, int bpp, bool topDown = false);

}  // namespace qv::gdi
