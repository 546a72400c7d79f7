// Bitmaps: device bitmaps, compatible bitmaps, DIB sections and their headers, bitmap bits.
#include "gdi/dib.h"

#include "engine/pixel.h"
#include "kernel/handles.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qv::gdi {
namespace {

// Creates bitmap objects and moves pixel rows between them and caller buffers. CreateDIBSection
// has parseDib turn the caller's header into a DibFormat and hands that to makeDibSection, which
// allocates the bits, lays an engine surface over them and attaches a palette.
// CreateCompatibleBitmap fills a DibFormat by hand when a DIB section is selected in a memory DC.
// Device bitmaps come from makeBitmap instead, and copyDdbBits converts between their surface rows
// and the WORD-aligned rows callers exchange. A newly built object becomes a handle through
// insertObject as the last step.
bool validBpp(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// A device bitmap's rows are WORD-aligned, as CreateBitmap and GetBitmapBits exchange them.
LONG ddbStride(LONG width, int bpp) { return ((width * bpp + 15) / 16) * 2; }

// Depths CreateBitmap rounds up to: 2 to 4, 3-8 to 8, 9-16 to 16, 17-24 to 24, above to 32.
int roundBpp(UINT bits) {
  if (bits <= 1) return 1;
  if (bits <= 4) return 4;
  if (bits <= 8) return 8;
  if (bits <= 16) return 16;
  if (bits <= 24) return 24;
  return 32;
}

// Copies whole rows until size bytes of the caller's buffer are used up; in selects the direction.
// The caller's rows and the surface's rows may have different strides, so the two sides are
// addressed separately for every y.
void copyDdbBits(BitmapObject& bm, const BYTE* bits, size_t size, bool in) {
  LONG stride = ddbStride(bm.so->sizlBitmap.cx, bm.bpp());
  // Bytes that hold pixels, without the row padding. At 24 bpp and width 3 this is 9 while the
  // stride is 10, so the tenth byte is neither read nor written.
  size_t rowBytes = (static_cast<size_t>(bm.so->sizlBitmap.cx) * bm.bpp() + 7) / 8;
  for (LONG y = 0; y < bm.so->sizlBitmap.cy; ++y) {
    size_t at = static_cast<size_t>(y) * stride;
    if (at >= size) break;
    // The last row may be partial: with a stride of 10 and size 15, row 1 starts at 10 and gets 5
    // bytes.
    size_t n = std::min(rowBytes, size - at);
    BYTE* row = engine::rowAddress(bm.so, y);
    if (in)
      memcpy(row, bits + at, n);
    else
      memcpy(const_cast<BYTE*>(bits) + at, row, n);
  }
}

}  // namespace

// Checks a packed DIB header and fills out with its geometry, masks, colours and sizes. The offset
// at walks from the header past any separate masks to the colour table. On failure the last error
// is ERROR_INVALID_PARAMETER and out may be partly written, so callers must not use it then.
bool parseDib(const BITMAPINFO* bmi, UINT usage, const DcObject* dc, size_t available, DibFormat& out) {
  auto bad = [] { return qv::fail(ERROR_INVALID_PARAMETER), false; };
  if (!bmi || available < sizeof(DWORD)) return bad();
  DWORD size = bmi->bmiHeader.biSize;
  if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return bad();
  BITMAPINFOHEADER h{};
  const BYTE* base = reinterpret_cast<const BYTE*>(bmi);
  bool core = size == sizeof(BITMAPCOREHEADER);
  // The old core header has 16-bit dimensions and no compression field, so it is widened into a
  // BITMAPINFOHEADER and the rest of the function reads one layout.
  if (core) {
    if (available < size) return bad();
    const auto* c = reinterpret_cast<const BITMAPCOREHEADER*>(bmi);
    h.biSize = size, h.biWidth = c->bcWidth, h.biHeight = c->bcHeight, h.biPlanes = c->bcPlanes;
    h.biBitCount = c->bcBitCount, h.biCompression = BI_RGB;
  } else {
    if (size < sizeof(BITMAPINFOHEADER) || size > 4096 || available < size) return bad();
    h = bmi->bmiHeader;
  }
  // 0x80000000 is refused because its negation does not fit in a LONG, and a negative height is
  // negated below to mark a top-down image.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == static_cast<LONG>(0x80000000) || h.biPlanes != 1)
    return bad();
  if (!validBpp(h.biBitCount)) return bad();
  out.header = h;
  out.width = h.biWidth;
  out.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  out.topDown = h.biHeight < 0;
  out.bpp = h.biBitCount;
  out.compression = h.biCompression;
  switch (h.biCompression) {
    case BI_RGB: break;
    case BI_RLE8: if (out.bpp != 8 || out.topDown) return bad(); break;
    case BI_RLE4: if (out.bpp != 4 || out.topDown) return bad(); break;
    case BI_BITFIELDS: if (out.bpp != 16 && out.bpp != 32) return bad(); break;
    default: return bad();
  }
  size_t at = size;
  // Default masks, 5-5-5 at 16 bpp and 8-8-8 at 32 bpp, stay in force unless BI_BITFIELDS replaces
  // them below.
  if (out.bpp == 16) out.masks[0] = 0x7C00, out.masks[1] = 0x03E0, out.masks[2] = 0x001F;
  if (out.bpp == 32) out.masks[0] = 0xFF0000, out.masks[1] = 0x00FF00, out.masks[2] = 0x0000FF;
  if (h.biCompression == BI_BITFIELDS) {
    // From the V4 header on, the masks are header fields, so at stays put. With a shorter header
    // they are three DWORDs after it, and at must move past them or the colour table would be read
    // 12 bytes early.
    if (size >= sizeof(BITMAPV4HEADER)) {
      const auto* v4 = reinterpret_cast<const BITMAPV4HEADER*>(bmi);
      out.masks[0] = v4->bV4RedMask, out.masks[1] = v4->bV4GreenMask, out.masks[2] = v4->bV4BlueMask;
    } else {
      if (available < at + 3 * sizeof(DWORD)) return bad();
      memcpy(out.masks, base + at, 3 * sizeof(DWORD));
      at += 3 * sizeof(DWORD);
    }
    if (!out.masks[0] || !out.masks[1] || !out.masks[2]) return bad();
  }
  size_t colors = 0;
  if (out.bpp <= 8) {
    // A zero biClrUsed means a full table, and a larger count is cut to what the depth can index:
    // at 8 bpp, 16 gives 16 entries, 0 gives 256 and 1000 gives 256.
    colors = h.biClrUsed && !core ? std::min<size_t>(h.biClrUsed, size_t(1) << out.bpp) : size_t(1) << out.bpp;
  } else if (!core && h.biClrUsed) {
    if (h.biClrUsed > 65536) return bad();
    colors = h.biClrUsed;  // an optimisation table, skipped
  }
  size_t entrySize = usage == DIB_PAL_COLORS ? sizeof(WORD) : core ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD);
  // Dividing the remaining bytes by the entry size, rather than multiplying the count, keeps the
  // check free of overflow.
  if (available < at || (available - at) / entrySize < colors) return bad();
  if (out.bpp <= 8) {
    out.colors.resize(colors);
    for (size_t i = 0; i < colors; ++i) {
      const BYTE* e = base + at + i * entrySize;
      if (usage == DIB_PAL_COLORS) {
        WORD index;
        memcpy(&index, e, sizeof index);
        auto palette = dc ? lookupAs<PaletteObject>(dc->state.palette, OBJ_PAL) : nullptr;
        PALETTEENTRY pe{0, 0, 0, 0};
        // The index wraps round the palette size, so index 20 in a 16-entry palette picks entry 4.
        // Without a DC or a palette with entries the colour is black.
        if (palette && !palette->entries.empty()) pe = palette->entries[index % palette->entries.size()];
        out.colors[i] = RGBQUAD{pe.peBlue, pe.peGreen, pe.peRed, 0};
      } else {
        // RGBTRIPLE and RGBQUAD both start with blue, green, red, so one read serves both entry
        // sizes.
        out.colors[i] = RGBQUAD{e[0], e[1], e[2], 0};
      }
    }
  }
  out.infoSize = at + colors * entrySize;
  out.stride = engine::alignedStride(out.width, formatOfBpp(out.bpp));
  if (out.stride == 0) return bad();
  // The product is taken in 64 bits before the limit test: 40000 by 40000 at 32 bpp needs
  // 6,400,000,000 bytes, which would wrap in 32 bits.
  unsigned long long image = static_cast<unsigned long long>(out.stride) * static_cast<ULONG>(out.height);
  if (image > 0x7FFFFFFFull) return bad();
  // Run-length data has no size that follows from the dimensions, so the header's own figure is
  // used.
  out.imageSize = h.biCompression == BI_RLE4 || h.biCompression == BI_RLE8 ? h.biSizeImage : size_t(image);
  return true;
}

// Returns null for direct-colour layouts that need no palette object, so null is a failure only at
// 8 bpp or less. A 5-6-5 image, with masks 0xF800, 0x07E0 and 0x001F, is not standard here and
// gets a PAL_BITFIELDS palette.
HPALETTE dibPalette(const DibFormat& format) {
  if (format.bpp <= 8) {
    std::vector<ULONG> entries;
    for (const RGBQUAD& q : format.colors) entries.push_back(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
    if (entries.empty()) entries.push_back(0);
    return EngCreatePalette(PAL_INDEXED, static_cast<ULONG>(entries.size()), entries.data(), 0, 0, 0);
  }
  bool standard = (format.bpp == 16 && format.masks[0] == 0x7C00 && format.masks[1] == 0x03E0 &&
                   format.masks[2] == 0x001F) ||
                  (format.bpp == 32 && format.masks[0] == 0xFF0000 && format.masks[1] == 0xFF00 &&
                   format.masks[2] == 0xFF) ||
                  format.bpp == 24;
  if (standard) return nullptr;
  return EngCreatePalette(PAL_BITFIELDS, 0, nullptr, format.masks[0], format.masks[1], format.masks[2]);
}

// Builds the object in dependency order: the bits first, then the surface laid over them, then the
// lock. The bitmap owns the bits, so they must stay allocated as long as the surface uses them.
std::shared_ptr<BitmapObject> makeDibSection(const DibFormat& format) {
  auto bitmap = std::make_shared<BitmapObject>();
  // The trailing parentheses zero the memory, so a new section starts with all bits clear. A zero
  // image size still allocates one byte.
  bitmap->bits.reset(new (std::nothrow) BYTE[format.imageSize ? format.imageSize : 1]());
  if (!bitmap->bits) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, std::shared_ptr<BitmapObject>());
  bitmap->hsurf = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{format.width, format.height},
                                                          static_cast<LONG>(format.stride), formatOfBpp(format.bpp),
                                                          format.topDown ? BMF_TOPDOWN : 0, bitmap->bits.get()));
  if (!bitmap->hsurf) return nullptr;
  bitmap->so = EngLockSurface(bitmap->hsurf);
  if (!bitmap->so) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, std::shared_ptr<BitmapObject>());
  bitmap->dibSection = true;
  bitmap->dib = format.header;
  // The source may have been a core, V4 or V5 header, but what is stored is a plain
  // BITMAPINFOHEADER, so its size field is reset to match.
  bitmap->dib.biSize = sizeof(BITMAPINFOHEADER);
  bitmap->dib.biCompression = format.compression == BI_BITFIELDS ? BI_BITFIELDS : BI_RGB;
  bitmap->dib.biClrUsed = static_cast<DWORD>(format.colors.size());
  memcpy(bitmap->masks, format.masks, sizeof bitmap->masks);
  bitmap->colors = format.colors;
  bitmap->hpal = dibPalette(format);
  if (format.bpp <= 8 && !bitmap->hpal) return nullptr;
  return bitmap;
}

}  // namespace qv::gdi

using namespace qv::gdi;

extern "C" {

HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const VOID* lpBits) {
  if (nWidth < 0 || nHeight < 0 || nPlanes > 32 || nBitCount > 32) return qv::fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
  // A zero dimension yields stockObject(-1) rather than a new object, but only after the other
  // arguments have passed their checks.
  if (nWidth == 0 || nHeight == 0) return static_cast<HBITMAP>(stockObject(-1));
  // Planes and bits multiply into one depth: 4 planes of 1 bit become 4 bpp, and a product of 0
  // becomes 1 bpp.
  int bpp = roundBpp(nPlanes * nBitCount);
  auto bitmap = makeBitmap(nWidth, nHeight, bpp, true);
  if (!bitmap) return HBITMAP(nullptr);
  if (lpBits) {
    // The caller passes no length, so lpBits must cover the full WORD-aligned image: 9 by 2 at 1
    // bpp takes 2 bytes a row, 4 in all.
    size_t size = static_cast<size_t>(ddbStride(nWidth, bpp)) * nHeight;
    copyDdbBits(*bitmap, static_cast<const BYTE*>(lpBits), size, true);
  }
  return static_cast<HBITMAP>(insertObject(bitmap));
}

HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* pbm) {
  if (!pbm) return qv::fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
  return CreateBitmap(pbm->bmWidth, pbm->bmHeight, pbm->bmPlanes, pbm->bmBitsPixel, pbm->bmBits);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, HBITMAP(nullptr));
  if (cx < 0 || cy < 0) return qv::fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
  if (cx == 0 || cy == 0) return static_cast<HBITMAP>(stockObject(-1));
  // A memory DC takes its format from the bitmap selected into it, so the result follows that
  // bitmap and not dc->bpp. With no bitmap found the depth is 1.
  if (dc->kind == DcObject::Kind::Memory) {
    auto selected = lookupAs<BitmapObject>(dc->state.bitmap, OBJ_BITMAP);
    if (selected && selected->dibSection) {
      // Compatible with a DIB section: a DIB section of the same format.
      DibFormat format;
      format.width = cx, format.height = cy, format.topDown = false, format.bpp = selected->bpp();
      format.compression = selected->dib.biCompression;
      memcpy(format.masks, selected->masks, sizeof format.masks);
      format.colors = selected->colors;
      format.header = selected->dib;
      // The copied header still has the selected bitmap's size. The positive height agrees with
      // topDown being false.
      format.header.biWidth = cx, format.header.biHeight = cy;
      format.stride = qv::engine::alignedStride(cx, formatOfBpp(format.bpp));
      if (!format.stride) return qv::fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
      unsigned long long image = static_cast<unsigned long long>(format.stride) * cy;
      if (image > 0x7FFFFFFFull) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, HBITMAP(nullptr));
      format.imageSize = size_t(image);
      auto bitmap = makeDibSection(format);
      return bitmap ? static_cast<HBITMAP>(insertObject(bitmap)) : HBITMAP(nullptr);
    }
    int bpp = selected ? selected->bpp() : 1;
    auto bitmap = makeBitmap(cx, cy, bpp, true);
    return bitmap ? static_cast<HBITMAP>(insertObject(bitmap)) : HBITMAP(nullptr);
  }
  auto bitmap = makeBitmap(cx, cy, dc->bpp, true);
  if (bitmap) bitmap->mono = dc->bpp == 1;
  return bitmap ? static_cast<HBITMAP>(insertObject(bitmap)) : HBITMAP(nullptr);
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, VOID** ppvBits, HANDLE hSection,
                                DWORD offset) {
  (void)offset;
  // Cleared before any check, so a failed call leaves the caller with a null pointer.
  if (ppvBits) *ppvBits = nullptr;
  std::shared_ptr<DcObject> dc;
  if (hdc && !(dc = lookupDc(hdc))) return qv::fail(ERROR_INVALID_HANDLE, HBITMAP(nullptr));
  // Sections over file mappings are not provided: the bits are always GDI's own.
  if (hSection) return qv::fail(ERROR_NOT_SUPPORTED, HBITMAP(nullptr));
  DibFormat format;
  // The API gives no buffer length, so SIZE_MAX turns the length checks off and the header's own
  // fields decide how much is read.
  if (!parseDib(pbmi, usage, dc.get(), SIZE_MAX, format)) return HBITMAP(nullptr);
  // parseDib also accepts RLE, which has no fixed rows to draw on or to expose through ppvBits.
  if (format.compression != BI_RGB && format.compression != BI_BITFIELDS)
    return qv::fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
  auto bitmap = makeDibSection(format);
  if (!bitmap) return HBITMAP(nullptr);
  HBITMAP handle = static_cast<HBITMAP>(insertObject(bitmap));
  // The pointer refers to memory the bitmap object owns, so it is good only while that object
  // lives.
  if (handle && ppvBits) *ppvBits = bitmap->bits.get();
  return handle;
}

// A null buffer asks for the size: 10 by 10 at 24 bpp returns 300. Otherwise the result is cb cut
// to that total, and it counts padding bytes even though copyDdbBits leaves them untouched in the
// buffer.
LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits) {
  auto bm = lookupAs<BitmapObject>(hbit, OBJ_BITMAP);
  if (!bm) return qv::fail(ERROR_INVALID_HANDLE, 0L);
  LONG total = ddbStride(bm->so->sizlBitmap.cx, bm->bpp()) * bm->so->sizlBitmap.cy;
  if (!lpvBits) return total;
  if (cb <= 0) return 0;
  LONG n = std::min(cb, total);
  copyDdbBits(*bm, static_cast<BYTE*>(lpvBits), static_cast<size_t>(n), false);
  return n;
}

LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const VOID* pvBits) {
  auto bm = lookupAs<BitmapObject>(hbm, OBJ_BITMAP);
  if (!bm) return qv::fail(ERROR_INVALID_HANDLE, 0L);
  if (!pvBits) return qv::fail(ERROR_INVALID_PARAMETER, 0L);
  LONG total = ddbStride(bm->so->sizlBitmap.cx, bm->bpp()) * bm->so->sizlBitmap.cy;
  // Capping cb at 0x7FFFFFFF first keeps a large DWORD from turning negative as a LONG and winning
  // the min.
  LONG n = std::min(static_cast<LONG>(std::min<DWORD>(cb, 0x7FFFFFFF)), total);
  copyDdbBits(*bm, static_cast<const BYTE*>(pvBits), static_cast<size_t>(n), true);
  // The rows were written straight into the surface memory, not through a drawing call, so the
  // engine is told afterwards.
  qv::engine::touchSurface(bm->so);
  return n;
}

}  // extern "C"
