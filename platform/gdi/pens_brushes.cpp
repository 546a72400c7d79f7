// Pens, brushes and palettes: creation with GDI's checks.
#include "gdi/dib.h"

#include "engine/palette.h"
#include "engine/pixel.h"
#include "kernel/handles.h"

#include <cstring>

namespace qv::gdi {
namespace {

// A private copy of a bitmap for a pattern brush, so that the brush outlives the bitmap.
std::shared_ptr<BitmapObject> copyBitmap(const BitmapObject& source) {
  std::shared_ptr<BitmapObject> copy;
  if (source.dibSection) {
    // A DIB section is rebuilt from a DibFormat, so its masks, colour table and header have to be
    // carried over by hand; a plain bitmap needs only its size and depth.
    DibFormat format;
    format.width = source.so->sizlBitmap.cx, format.height = source.so->sizlBitmap.cy;
    // A positive lDelta means the top row comes first in memory. Keeping the direction keeps the
    // copy's layout the same as the source's.
    format.topDown = source.so->lDelta > 0, format.bpp = source.bpp();
    format.compression = source.dib.biCompression;
    memcpy(format.masks, source.masks, sizeof format.masks);
    format.colors = source.colors;
    format.header = source.dib;
    // The stride is worked out afresh because lDelta is signed and would be negative for a
    // bottom-up source, which would spoil the imageSize below.
    format.stride = engine::alignedStride(format.width, source.so->iBitmapFormat);
    format.imageSize = size_t(format.stride) * format.height;
    copy = makeDibSection(format);
  } else {
    copy = makeBitmap(source.so->sizlBitmap.cx, source.so->sizlBitmap.cy, source.bpp(), true);
  }
  if (!copy) return nullptr;
  copy->mono = source.mono;
  // Rows are copied one at a time through rowAddress, so the two bitmaps may differ in stride. The
  // byte count rounds up to whole bytes and leaves out the padding: 10 pixels at 1 bpp give (10 +
  // 7) / 8 = 2 bytes, 5 pixels at 24 bpp give 127 / 8 = 15.
  for (LONG y = 0; y < source.so->sizlBitmap.cy; ++y)
    memcpy(engine::rowAddress(copy->so, y), engine::rowAddress(source.so, y),
           (size_t(source.so->sizlBitmap.cx) * source.bpp() + 7) / 8);
  return copy;
}

// A DIB given as a packed BITMAPINFO and bits, as a DIB section of its own. `available` bounds
// the packed DIB when its size is known (a global memory block).
std::shared_ptr<BitmapObject> packedDib(const void* packed, UINT usage, size_t available = SIZE_MAX) {
  DibFormat format;
  // A usage other than DIB_PAL_COLORS is read as DIB_RGB_COLORS instead of being refused.
  if (!parseDib(static_cast<const BITMAPINFO*>(packed), usage == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS,
                nullptr, available, format))
    return nullptr;
  // The bits must fit in what is left after the header and colours: 200 bytes available with an
  // infoSize of 48 leave 152, so an imageSize of 160 is refused. With the default SIZE_MAX the
  // caller's pointer sets no real bound.
  if (available - format.infoSize < format.imageSize) return qv::fail(ERROR_INVALID_PARAMETER, std::shared_ptr<BitmapObject>());
  // Only uncompressed bits are accepted, because they are copied as they stand and nothing here
  // decodes them.
  if (format.compression != BI_RGB && format.compression != BI_BITFIELDS)
    return qv::fail(ERROR_INVALID_PARAMETER, std::shared_ptr<BitmapObject>());
  auto bitmap = makeDibSection(format);
  if (!bitmap) return nullptr;
  // In a packed DIB the bits follow the header and colours directly, so infoSize is their offset.
  memcpy(bitmap->bits.get(), static_cast<const BYTE*>(packed) + format.infoSize, format.imageSize);
  return bitmap;
}

// The LOGBRUSH is stored unchanged as the brush's description; the pattern is null for solid and
// hatched brushes. The handle table gets the finished object, so no half-built brush can be looked
// up.
HBRUSH makeBrush(const LOGBRUSH& lb, std::shared_ptr<BitmapObject> pattern) {
  auto brush = std::make_shared<BrushObject>();
  brush->brush = lb;
  brush->pattern = std::move(pattern);
  return static_cast<HBRUSH>(insertObject(brush));
}

// ExtCreatePen asks this for geometric pens too, in spite of the name, and turns down PS_ALTERNATE
// for them in a separate test.
bool validCosmeticStyle(DWORD style) {
  return style <= PS_INSIDEFRAME || style == PS_USERSTYLE || style == PS_ALTERNATE;
}

}  // namespace

}  // namespace qv::gdi

using namespace qv::gdi;

extern "C" {

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
  // PS_USERSTYLE and PS_ALTERNATE lie above PS_INSIDEFRAME, so they can only be had through
  // ExtCreatePen.
  if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) return qv::fail(ERROR_INVALID_PARAMETER, HPEN(nullptr));
  auto pen = std::make_shared<PenObject>();
  pen->style = static_cast<DWORD>(iStyle);
  // A negative width counts by its size, so -3 makes a pen 3 wide. A width of 0 is stored as 0
  // and, like 1, keeps its dash style below.
  pen->width = static_cast<DWORD>(cWidth < 0 ? -cWidth : cWidth);
  // Wide pens draw as solid lines, whatever style they were given.
  if (pen->width > 1 && iStyle >= PS_DASH && iStyle <= PS_DASHDOTDOT) pen->style = PS_SOLID;
  pen->brush = LOGBRUSH{BS_SOLID, color, 0};
  return static_cast<HPEN>(insertObject(pen));
}

HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen) {
  if (!plpen) return qv::fail(ERROR_INVALID_PARAMETER, HPEN(nullptr));
  // Only the x of lopnWidth is a pen width; y is ignored. The style and width rules are
  // CreatePen's.
  return CreatePen(static_cast<int>(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle, const DWORD* pstyle) {
  if (!plbrush) return qv::fail(ERROR_INVALID_PARAMETER, HPEN(nullptr));
  // The style word packs four fields. PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT | PS_JOIN_MITER is
  // 0x12201 and splits into type 0x10000, style 1, cap 0x200 and join 0x2000.
  DWORD type = iPenStyle & PS_TYPE_MASK, style = iPenStyle & PS_STYLE_MASK;
  DWORD cap = iPenStyle & PS_ENDCAP_MASK, join = iPenStyle & PS_JOIN_MASK;
  if (iPenStyle & ~(PS_TYPE_MASK | PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK))
    return qv::fail(ERROR_INVALID_PARAMETER, HPEN(nullptr));
  if (type != PS_COSMETIC && type != PS_GEOMETRIC) return qv::fail(ERROR_INVALID_PARAMETER, HPEN(nullptr));
  // The masks are wider than the defined values, so a cap of 0x300 passes the mask test above and
  // has to be caught here.
  if (cap > PS_ENDCAP_FLAT || join > PS_JOIN_MITER || !validCosmeticStyle(style))
    return qv::fail(ERROR_INVALID_PARAMETER, HPEN(nullptr));
  if (type == PS_COSMETIC) {
    // A cosmetic pen must be exactly 1 wide and solid in colour; even a width of 0 fails.
    if (cWidth != 1 || plbrush->lbStyle != BS_SOLID) return qv::fail(ERROR_INVALID_PARAMETER, HPEN(nullptr));
  } else if (style == PS_ALTERNATE) {
    return qv::fail(ERROR_INVALID_PARAMETER, HPEN(nullptr));
  }
  if (style == PS_USERSTYLE) {
    if (cStyle == 0 || cStyle > 16 || !pstyle) return qv::fail(ERROR_INVALID_PARAMETER, HPEN(nullptr));
    // Single entries may be 0, but a pattern whose lengths add up to 0 has no dash or gap to draw
    // and is refused.
    DWORD total = 0;
    for (DWORD i = 0; i < cStyle; ++i) total += pstyle[i];
    if (total == 0) return qv::fail(ERROR_INVALID_PARAMETER, HPEN(nullptr));
  } else if (cStyle != 0 || pstyle) {
    // A style array is accepted only with PS_USERSTYLE; for other styles the caller must pass a
    // count of 0 and a null pointer.
    return qv::fail(ERROR_INVALID_PARAMETER, HPEN(nullptr));
  }
  auto pen = std::make_shared<PenObject>();
  pen->extended = true;
  // The whole style word is kept, type, cap and join included, while CreatePen stores a bare
  // style. Code reading it must mask out the field it wants.
  pen->style = iPenStyle;
  pen->width = cWidth;
  pen->brush = *plbrush;
  // The lengths are copied, so the caller's array need not outlive the call.
  if (style == PS_USERSTYLE) pen->userStyle.assign(pstyle, pstyle + cStyle);
  // The brush is checked after the pen is filled in but before it gets a handle; on failure the
  // shared_ptr frees the pen and no handle is used up.
  switch (plbrush->lbStyle) {
    case BS_SOLID: case BS_NULL: break;
    case BS_HATCHED:
      if (plbrush->lbHatch > HS_DIAGCROSS) return qv::fail(ERROR_INVALID_PARAMETER, HPEN(nullptr));
      break;
    case BS_PATTERN: {
      // The lookup only proves that the handle names a bitmap. The pen keeps the handle itself in
      // lbHatch and takes no copy, unlike CreatePatternBrush.
      auto bitmap = lookupAs<BitmapObject>(reinterpret_cast<HGDIOBJ>(plbrush->lbHatch), OBJ_BITMAP);
      if (!bitmap) return qv::fail(ERROR_INVALID_HANDLE, HPEN(nullptr));
      break;
    }
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT:
      if (!plbrush->lbHatch) return qv::fail(ERROR_INVALID_PARAMETER, HPEN(nullptr));
      break;
    default: return qv::fail(ERROR_INVALID_PARAMETER, HPEN(nullptr));
  }
  return static_cast<HPEN>(insertObject(pen));
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) { return makeBrush(LOGBRUSH{BS_SOLID, color, 0}, nullptr); }

HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color) {
  if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) return qv::fail(ERROR_INVALID_PARAMETER, HBRUSH(nullptr));
  return makeBrush(LOGBRUSH{BS_HATCHED, color, static_cast<ULONG_PTR>(iHatch)}, nullptr);
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) {
  auto bitmap = lookupAs<BitmapObject>(hbm, OBJ_BITMAP);
  if (!bitmap) return qv::fail(ERROR_INVALID_HANDLE, HBRUSH(nullptr));
  auto copy = copyBitmap(*bitmap);
  if (!copy) return HBRUSH(nullptr);
  // lbHatch records the caller's handle, which may go stale once that bitmap is deleted; the
  // pixels are held through the copy.
  return makeBrush(LOGBRUSH{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(hbm)}, copy);
}

HBRUSH WINAPI CreateDIBPatternBrushPt(const VOID* lpPackedDIB, UINT iUsage) {
  if (!lpPackedDIB) return qv::fail(ERROR_INVALID_PARAMETER, HBRUSH(nullptr));
  auto bitmap = packedDib(lpPackedDIB, iUsage);
  if (!bitmap) return HBRUSH(nullptr);
  // For DIB patterns lbColor holds the colour usage, not a colour. CreateBrushIndirect reads it
  // back the same way.
  return makeBrush(LOGBRUSH{BS_DIBPATTERNPT, iUsage, reinterpret_cast<ULONG_PTR>(lpPackedDIB)}, bitmap);
}

HBRUSH WINAPI CreateDIBPatternBrush(HGLOBAL h, UINT iUsage) {
  const void* packed = h ? GlobalLock(h) : nullptr;
  if (!packed) return qv::fail(ERROR_INVALID_HANDLE, HBRUSH(nullptr));
  auto bitmap = packedDib(packed, iUsage, GlobalSize(h));
  // packedDib has copied the bits by now, so the block can be unlocked at once, before the result
  // is tested, which covers the failure path as well.
  GlobalUnlock(h);
  if (!bitmap) return HBRUSH(nullptr);
  return makeBrush(LOGBRUSH{BS_DIBPATTERN, iUsage, reinterpret_cast<ULONG_PTR>(h)}, bitmap);
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush) {
  if (!plbrush) return qv::fail(ERROR_INVALID_PARAMETER, HBRUSH(nullptr));
  switch (plbrush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(plbrush->lbColor);
    // A null brush is the shared stock object, so repeated calls do not create new ones.
    case BS_NULL: return static_cast<HBRUSH>(stockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(plbrush->lbHatch), plbrush->lbColor);
    case BS_PATTERN: case BS_PATTERN8X8:
      return CreatePatternBrush(reinterpret_cast<HBITMAP>(plbrush->lbHatch));
    case BS_DIBPATTERNPT: case BS_DIBPATTERN8X8:
      return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(plbrush->lbHatch), plbrush->lbColor);
    case BS_DIBPATTERN: return CreateDIBPatternBrush(reinterpret_cast<HGLOBAL>(plbrush->lbHatch), plbrush->lbColor);
    default: return qv::fail(ERROR_INVALID_PARAMETER, HBRUSH(nullptr));
  }
}

HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal) {
  if (!plpal || plpal->palVersion != 0x300 || plpal->palNumEntries == 0)
    return qv::fail(ERROR_INVALID_PARAMETER, HPALETTE(nullptr));
  auto palette = std::make_shared<PaletteObject>();
  // palPalEntry is declared with a single element; the caller's block must really hold
  // palNumEntries of them, as they are read straight past the declared end.
  palette->entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
  return static_cast<HPALETTE>(insertObject(palette));
}

HPALETTE WINAPI CreateHalftonePalette(HDC hdc) {
  (void)hdc;
  // A 6x6x6 colour cube.
  std::vector<PALETTEENTRY> entries;
  // Steps of 51 run from 0 to 255 in six levels, giving 216 entries with blue changing fastest.
  // The index is r * 36 + g * 6 + b: levels 1, 2, 3 land at 51 as (51, 102, 153).
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) entries.push_back({BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0});
  auto palette = std::make_shared<PaletteObject>();
  palette->entries = std::move(entries);
  return static_cast<HPALETTE>(insertObject(palette));
}

HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd) {
  (void)bForceBkgd;
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, HPALETTE(nullptr));
  if (!lookupAs<PaletteObject>(hPal, OBJ_PAL)) return qv::fail(ERROR_INVALID_HANDLE, HPALETTE(nullptr));
  // The old handle is read before it is replaced, so the caller can select it back later.
  HPALETTE old = static_cast<HPALETTE>(dc->state.palette);
  dc->state.palette = hPal;
  return old;
}

// Every DC here has a fixed or direct palette: nothing is mapped.
UINT WINAPI RealizePalette(HDC hdc) { return lookupDc(hdc) ? 0 : qv::fail(ERROR_INVALID_HANDLE, UINT(GDI_ERROR)); }

UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries) {
  auto palette = lookupAs<PaletteObject>(hpal, OBJ_PAL);
  if (!palette) return qv::fail(ERROR_INVALID_HANDLE, 0u);
  UINT count = static_cast<UINT>(palette->entries.size());
  // Without a buffer the call is a size query, and iStart and cEntries play no part.
  if (!pPalEntries) return count;
  if (iStart >= count) return 0;
  // iStart is below count here, so the subtraction cannot wrap. With 256 entries, a start of 250
  // and 20 asked for, 6 are copied.
  UINT n = std::min(cEntries, count - iStart);
  memcpy(pPalEntries, palette->entries.data() + iStart, n * sizeof(PALETTEENTRY));
  return n;
}

UINT WINAPI SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, const PALETTEENTRY* pPalEntries) {
  auto palette = lookupAs<PaletteObject>(hpal, OBJ_PAL);
  // Stock palettes are shared and read-only; an attempt to change one is reported like a bad
  // handle.
  if (!palette || palette->stock) return qv::fail(ERROR_INVALID_HANDLE, 0u);
  UINT count = static_cast<UINT>(palette->entries.size());
  if (!pPalEntries || iStart >= count) return 0;
  // Entries are overwritten in place and the count is clamped, so this call never makes a palette
  // grow.
  UINT n = std::min(cEntries, count - iStart);
  memcpy(palette->entries.data() + iStart, pPalEntries, n * sizeof(PALETTEENTRY));
  return n;
}

UINT WINAPI GetNearestPaletteIndex(HPALETTE h, COLORREF color) {
  auto palette = lookupAs<PaletteObject>(h, OBJ_PAL);
  if (!palette) return qv::fail(ERROR_INVALID_HANDLE, UINT(CLR_INVALID));
  std::vector<ULONG> entries;
  // RGB gives the entries the byte order of a COLORREF, so that they and the wanted colour can be
  // compared directly.
  for (const PALETTEENTRY& e : palette->entries) entries.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
  // The top byte of a COLORREF, which marks PALETTEINDEX and PALETTERGB values, is dropped and the
  // low 24 bits are matched as a colour.
  return qv::engine::nearestIndex(entries, color & 0xFFFFFF);
}

UINT WINAPI GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries) {
  (void)iStart, (void)cEntries, (void)pPalEntries;
  // No DC here has a system palette (none is palette-managed).
  return lookupDc(hdc) ? 0 : qv::fail(ERROR_INVALID_HANDLE, 0u);
}

}  // extern "C"
