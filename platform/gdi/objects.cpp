// The GDI object table, stock objects, GetObjectW, GetObjectType, DeleteObject and live counts.
#include "gdi/dc.h"
#include "gdi/gdi_object.h"

#include "engine/pixel.h"
#include "fonts/gdi_fonts.h"
#include "kernel/handles.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace qv::gdi {
namespace {

// The table and its lock live until the process ends: objects still in it at exit are never
// destroyed, so none reaches into another area's state that static destruction already took down.
std::recursive_mutex& tableLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

// Hold tableLock() around every use of the map. The map owns one reference to each object and
// lookups hand out more, so an object can outlive its entry.
std::unordered_map<HGDIOBJ, std::shared_ptr<GdiObject>>& table() {
  static auto* objects = new std::unordered_map<HGDIOBJ, std::shared_ptr<GdiObject>>;
  return *objects;
}

// Handles count up in steps of 4 from a base of their own, away from kernel and engine handles.
HGDIOBJ newHandle() {
  // The counter has no lock of its own; insertObject, its one caller, already holds the table
  // lock. Numbers aren't reused until the counter wraps, so a stale handle normally finds nothing
  // rather than a newer object.
  static ULONG next = 0x40000000;
  next += 4;
  return reinterpret_cast<HGDIOBJ>(static_cast<ULONG_PTR>(next));
}

HGDIOBJ stockBrush(COLORREF color, UINT style) {
  auto brush = std::make_shared<BrushObject>();
  brush->brush = LOGBRUSH{style, color, 0};
  // The flag is set before the object enters the table, so no other thread can find it unmarked
  // and delete it.
  brush->stock = true;
  return insertObject(brush);
}

// The width keeps its default of 0, which makes these pens one pixel wide under any mapping.
HGDIOBJ stockPen(COLORREF color, DWORD style) {
  auto pen = std::make_shared<PenObject>();
  pen->style = style;
  pen->brush.lbColor = color;
  pen->stock = true;
  return insertObject(pen);
}

// The 20 colours of the default palette: the 16 VGA colours with four more in the middle.
const COLORREF kDefaultPalette[20] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),   RGB(0, 0, 128),
    RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192), RGB(192, 220, 192), RGB(166, 202, 240),
    RGB(255, 251, 240), RGB(160, 160, 164), RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0),
    RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255)};

// Slots that stock() doesn't fill, those of the fonts among them, stay null; GetStockObject takes
// that as the sign to try the fonts.
struct Stock {
  HGDIOBJ objects[STOCK_LAST + 1] = {};
  HGDIOBJ monoBitmap = nullptr;
};

// Everything is made together on the first call, and the static's initialisation lets one thread
// do it while others wait. Making the objects takes the table lock, so don't call this for the
// first time with that lock held.
Stock& stock() {
  static Stock* made = [] {
    auto* s = new Stock;
    s->objects[WHITE_BRUSH] = stockBrush(RGB(255, 255, 255), BS_SOLID);
    s->objects[LTGRAY_BRUSH] = stockBrush(RGB(192, 192, 192), BS_SOLID);
    s->objects[GRAY_BRUSH] = stockBrush(RGB(128, 128, 128), BS_SOLID);
    s->objects[DKGRAY_BRUSH] = stockBrush(RGB(64, 64, 64), BS_SOLID);
    s->objects[BLACK_BRUSH] = stockBrush(RGB(0, 0, 0), BS_SOLID);
    s->objects[NULL_BRUSH] = stockBrush(0, BS_NULL);
    s->objects[WHITE_PEN] = stockPen(RGB(255, 255, 255), PS_SOLID);
    s->objects[BLACK_PEN] = stockPen(RGB(0, 0, 0), PS_SOLID);
    s->objects[NULL_PEN] = stockPen(0, PS_NULL);
    auto palette = std::make_shared<PaletteObject>();
    for (COLORREF c : kDefaultPalette) palette->entries.push_back({GetRValue(c), GetGValue(c), GetBValue(c), 0});
    palette->stock = true;
    s->objects[DEFAULT_PALETTE] = insertObject(palette);
    auto dcBrush = std::make_shared<BrushObject>();
    dcBrush->dcBrush = true;
    dcBrush->stock = true;
    // The colour stored here is only the starting value; the dcBrush flag marks a brush whose
    // colour belongs to the DC.
    dcBrush->brush.lbColor = RGB(255, 255, 255);
    s->objects[DC_BRUSH] = insertObject(dcBrush);
    auto dcPen = std::make_shared<PenObject>();
    dcPen->dcPen = true;
    dcPen->stock = true;
    s->objects[DC_PEN] = insertObject(dcPen);
    auto bitmap = makeBitmap(1, 1, 1);
    // If the bitmap can't be made, monoBitmap stays null and stockObject(-1) answers null.
    if (bitmap) {
      bitmap->stock = true;
      bitmap->mono = true;
      s->monoBitmap = insertObject(bitmap);
    }
    return s;
  }();
  return *made;
}

// With no buffer the answer is the full size; otherwise it is the number of bytes copied. A short
// buffer gets a truncated record and a negative cb copies nothing, so callers that need a whole
// record must check the size first.
int copyOut(const void* record, size_t size, int cb, void* out) {
  if (!out) return static_cast<int>(size);
  size_t n = cb < 0 ? 0 : std::min(size, static_cast<size_t>(cb));
  memcpy(out, record, n);
  return static_cast<int>(n);
}

int penObject(const PenObject& pen, int cb, void* out) {
  if (!pen.extended) {
    // LOGPEN has room for the line style only, so the type, cap and join bits are masked off.
    LOGPEN lp{pen.style & PS_STYLE_MASK, POINT{static_cast<LONG>(pen.width), 0}, pen.brush.lbColor};
    if (out && cb < static_cast<int>(sizeof(LOGPEN))) return qv::fail(ERROR_INVALID_PARAMETER, 0);
    return copyOut(&lp, sizeof lp, cb, out);
  }
  // The record ends in a variable array, counted as at least one entry: three user styles add 12
  // bytes, none still adds 4.
  size_t size = offsetof(EXTLOGPEN, elpStyleEntry) + sizeof(DWORD) * std::max<size_t>(1, pen.userStyle.size());
  if (!out) return static_cast<int>(size);
  if (cb < static_cast<int>(size)) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  // The buffer starts zeroed, so a pen with no user styles reports 0 in its single entry.
  std::vector<BYTE> buffer(size);
  auto* elp = reinterpret_cast<EXTLOGPEN*>(buffer.data());
  elp->elpPenStyle = pen.style;
  elp->elpWidth = pen.width;
  elp->elpBrushStyle = pen.brush.lbStyle;
  elp->elpColor = pen.brush.lbColor;
  elp->elpHatch = pen.brush.lbHatch;
  elp->elpNumEntries = static_cast<DWORD>(pen.userStyle.size());
  for (size_t i = 0; i < pen.userStyle.size(); ++i) elp->elpStyleEntry[i] = pen.userStyle[i];
  memcpy(out, buffer.data(), size);
  return static_cast<int>(size);
}

// The bitmap must have a locked surface, as its size and format are read from there.
int bitmapObject(const BitmapObject& bm, int cb, void* out) {
  BITMAP b{};
  b.bmType = 0;
  b.bmWidth = bm.so->sizlBitmap.cx;
  b.bmHeight = bm.so->sizlBitmap.cy;
  // Rows of device bitmaps are padded to 16 bits: a 1-bpp row 17 pixels wide takes 2 words, or 4
  // bytes, and a 24-bpp row of 3 pixels takes 5 words, or 10 bytes.
  b.bmWidthBytes = bm.dibSection ? static_cast<LONG>(engine::alignedStride(b.bmWidth, bm.so->iBitmapFormat))
                                 : ((b.bmWidth * bm.bpp() + 15) / 16) * 2;
  b.bmPlanes = 1;
  b.bmBitsPixel = static_cast<WORD>(bm.bpp());
  b.bmBits = bm.dibSection ? bm.bits.get() : nullptr;
  // A DIB section fills a DIBSECTION only when the buffer can hold all of it; a smaller buffer
  // falls through to the plain BITMAP. A size query with no buffer answers the size of a BITMAP in
  // both cases.
  if (bm.dibSection && (cb >= static_cast<int>(sizeof(DIBSECTION)) || !out)) {
    DIBSECTION ds{};
    ds.dsBm = b;
    ds.dsBmih = bm.dib;
    ds.dsBmih.biHeight = bm.dib.biHeight;
    // The size comes from the surface because a header may carry 0 here for uncompressed bitmaps.
    ds.dsBmih.biSizeImage = bm.so->cjBits;
    memcpy(ds.dsBitfields, bm.masks, sizeof ds.dsBitfields);
    if (!out) return sizeof(BITMAP);
    return copyOut(&ds, sizeof ds, cb, out);
  }
  if (out && cb < static_cast<int>(sizeof(BITMAP))) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  return copyOut(&b, sizeof b, cb, out);
}

}  // namespace

// The surface is unlocked before it is deleted. The null checks let a half-built bitmap from
// makeBitmap be destroyed too. The bits member is freed after this body has run, so the pixels
// outlast the surface that refers to them.
BitmapObject::~BitmapObject() {
  if (so) EngUnlockSurface(so);
  if (hsurf) EngDeleteSurface(hsurf);
  if (hpal) EngDeletePalette(hpal);
}

int BitmapObject::bpp() const { return so ? engine::bitsPerPixel(so->iBitmapFormat) : 0; }

// Takes over the caller's reference and writes the handle into the object before the table holds
// it. If the map can't grow, the table has no new entry and the result is null; the handle number
// is simply skipped.
HGDIOBJ insertObject(std::shared_ptr<GdiObject> object) {
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  try {
    HGDIOBJ handle = newHandle();
    object->handle = handle;
    table()[handle] = std::move(object);
    return handle;
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY, HGDIOBJ(nullptr));
  }
}

// Returns a shared reference, so the object stays alive for the caller even if another thread
// removes the handle in the meantime.
std::shared_ptr<GdiObject> lookupObject(HGDIOBJ handle) {
  if (!handle) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  auto it = table().find(handle);
  return it == table().end() ? nullptr : it->second;
}

// The list is a snapshot in no particular order; a DC in it may be gone by the time the caller
// looks it up.
std::vector<HDC> allDcs() {
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  std::vector<HDC> dcs;
  for (auto& [handle, object] : table())
    if (object->type == OBJ_DC || object->type == OBJ_MEMDC) dcs.push_back(static_cast<HDC>(handle));
  return dcs;
}

void removeObject(HGDIOBJ handle) {
  std::shared_ptr<GdiObject> keep;  // destroyed outside the lock
  // Locals are destroyed in reverse order, so the guard, declared after keep, unlocks before the
  // object's destructor runs. Swapping the two would run that destructor under the lock.
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  auto it = table().find(handle);
  if (it == table().end()) return;
  keep = std::move(it->second);
  table().erase(it);
}

HGDIOBJ stockObject(int index) {
  if (index == -1) return stock().monoBitmap;  // the default bitmap of memory DCs
  if (index < 0 || index > STOCK_LAST) return nullptr;
  return stock().objects[index];
}

ULONG formatOfBpp(int bpp) {
  switch (bpp) {
    case 1: return BMF_1BPP;
    case 4: return BMF_4BPP;
    case 8: return BMF_8BPP;
    case 16: return BMF_16BPP;
    case 24: return BMF_24BPP;
    case 32: return BMF_32BPP;
    default: return 0;
  }
}

std::shared_ptr<BitmapObject> makeBitmap(LONG cx, LONG cy, int bpp, bool topDown) {
  ULONG format = formatOfBpp(bpp);
  if (!format || cx <= 0 || cy <= 0) return qv::fail(ERROR_INVALID_PARAMETER, std::shared_ptr<BitmapObject>());
  auto bitmap = std::make_shared<BitmapObject>();
  // The surface handle goes straight into the object, so on the failing path below the destructor
  // deletes the surface.
  bitmap->hsurf = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, cy}, 0, format, topDown ? BMF_TOPDOWN : 0,
                                                          nullptr));
  if (!bitmap->hsurf) return nullptr;
  bitmap->so = EngLockSurface(bitmap->hsurf);
  if (!bitmap->so) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, std::shared_ptr<BitmapObject>());
  bitmap->mono = bpp == 1;
  return bitmap;
}

}  // namespace qv::gdi

using namespace qv::gdi;

extern "C" {

HGDIOBJ WINAPI GetStockObject(int i) {
  HGDIOBJ object = stockObject(i);
  if (object) return object;
  // The stock fonts are made from their logical fonts when first asked for.
  LOGFONTW lf;
  // The index goes on to address the fonts array, so stockLogFont must accept only values from 0
  // to STOCK_LAST.
  if (!qv::fonts::stockLogFont(i, lf)) return qv::fail(ERROR_INVALID_PARAMETER, HGDIOBJ(nullptr));
  static std::mutex fontLock;
  static HGDIOBJ fonts[STOCK_LAST + 1];
  // Keeps two threads from each making the same font. The table lock is taken inside this one, so
  // never ask for a stock font while holding the table lock.
  std::lock_guard<std::mutex> guard(fontLock);
  if (!fonts[i]) {
    HGDIOBJ font = CreateFontIndirectW(&lf);
    // A failure isn't remembered, so the next request tries again.
    if (!font) return nullptr;
    // Without the flag, DeleteObject would remove the font and leave a dead handle in the array.
    lookupObject(font)->stock = true;
    fonts[i] = font;
  }
  return fonts[i];
}

DWORD WINAPI GetObjectType(HGDIOBJ h) {
  auto object = lookupObject(h);
  return object ? object->type : qv::fail(ERROR_INVALID_HANDLE, DWORD(0));
}

int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv) {
  auto object = lookupObject(h);
  if (!object) return qv::fail(ERROR_INVALID_HANDLE, 0);
  // The type value alone decides the cast, so each class must keep the OBJ_* value its constructor
  // gave it. Regions and DCs have no record and end in the default case.
  switch (object->type) {
    case OBJ_PEN: return penObject(static_cast<PenObject&>(*object), c, pv);
    case OBJ_BRUSH: {
      auto& brush = static_cast<BrushObject&>(*object);
      LOGBRUSH lb = brush.brush;
      // The DC brush always reports white here, whatever colour a DC has chosen for it.
      if (brush.dcBrush) lb.lbColor = RGB(255, 255, 255);
      if (pv && c < static_cast<int>(sizeof(LOGBRUSH))) return qv::fail(ERROR_INVALID_PARAMETER, 0);
      return copyOut(&lb, sizeof lb, c, pv);
    }
    case OBJ_BITMAP: return bitmapObject(static_cast<BitmapObject&>(*object), c, pv);
    case OBJ_FONT: return qv::fonts::fontObjectInfo(h, c, pv);
    case OBJ_PAL: {
      // A palette reports only its number of entries, as a 2-byte WORD: 20 for the default
      // palette.
      WORD count = static_cast<WORD>(static_cast<PaletteObject&>(*object).entries.size());
      return copyOut(&count, sizeof count, c, pv);
    }
    default: return qv::fail(ERROR_INVALID_HANDLE, 0);
  }
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  auto object = lookupObject(ho);
  if (!object || object->type == OBJ_DC || object->type == OBJ_MEMDC) return qv::fail(ERROR_INVALID_HANDLE);
  // Stock objects report success and stay in the table. This comes before the selection test, so
  // deleting a selected stock object succeeds as well.
  if (object->stock) return TRUE;
  if (isSelected(ho)) return qv::fail(ERROR_BUSY);
  // This drops the table's reference only. The local object still holds one, so destruction
  // happens at the earliest when this function returns.
  removeObject(ho);
  return TRUE;
}

BOOL WINAPI UnrealizeObject(HGDIOBJ h) { return lookupObject(h) ? TRUE : qv::fail(ERROR_INVALID_HANDLE); }

BOOL WINAPI GdiFlush(void) { return TRUE; }

UINT WINAPI QvGdiLiveObjects(DWORD type) {
  // Called before the lock is taken: a thread building the stock objects needs the table lock, and
  // waiting for it here with that lock held would deadlock.
  stock();
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  UINT count = 0;
  for (auto& [handle, object] : table())
    if (!object->stock && (type == 0 || object->type == type)) ++count;
  return count;
}

}  // extern "C"
