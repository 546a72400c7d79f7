// DIB calls: decoding BI_RGB, bitfield and RLE DIBs, SetDIBits, GetDIBits, CreateDIBitmap,
// SetDIBitsToDevice and StretchDIBits, and the DIB section colour table.
#include "gdi/ddi_objects.h"
#include "gdi/dib.h"
#include "gdi/regions.h"

#include "engine/pixel.h"  // ahead of the dispatch header, whose templates use it
#include "engine/dispatch.h"
#include "gdi/page_journal.h"
#include "engine/palette.h"
#include "engine/xlate.h"
#include "kernel/handles.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qv::gdi {
namespace {

// Decodes an RLE4 or RLE8 stream of `size` bytes into a bottom-up 4/8-bpp bitmap. False for a
// stream that ends before its end-of-bitmap mark or runs past its buffer.
bool decodeRle(const DibFormat& f, const BYTE* data, size_t size, BitmapObject& out) {
  // For RLE4 a byte holds two pixels, high nibble first. An encoded run alternates the two nibbles
  // of its value, so count 5 with value 0x3A writes 3, A, 3, A, 3.
  bool four = f.compression == BI_RLE4;
  LONG x = 0, y = f.height - 1;  // y counts rows from the top of the bitmap
  // x advances even when the pixel falls outside the bitmap, so a run that overshoots the row is
  // dropped pixel by pixel while the stream position stays right. Nothing wraps to the next row:
  // only an end-of-line or delta code changes y.
  auto put = [&](ULONG value) {
    if (x < f.width && y >= 0 && y < f.height) engine::writePixel(out.so, x, y, value);
    ++x;
  };
  size_t at = 0;
  while (true) {
    if (size - at < 2 || at > size) return false;
    BYTE count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      for (BYTE i = 0; i < count; ++i) put(four ? (i & 1 ? value & 0xF : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0, --y;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      if (size - at < 2) return false;
      x += data[at], y -= data[at + 1];
      at += 2;
    } else {  // an absolute run, padded to a word
      // A run of 5 pixels takes 3 bytes in RLE4 and 5 in RLE8, padded to 4 and 6. The whole padded
      // run must be in the buffer before a pixel of it is read.
      size_t bytes = four ? (value + 1) / 2 : value;
      size_t padded = (bytes + 1) & ~size_t(1);
      if (size - at < padded) return false;
      for (BYTE i = 0; i < value; ++i)
        put(four ? (i & 1 ? data[at + i / 2] & 0xF : data[at + i / 2] >> 4) : data[at + i]);
      at += padded;
    }
    // After the last row's end of line y is -1 and the loop still expects the end-of-bitmap mark.
    // One more line up gives -2, and decoding stops with success without that mark.
    if (y < -1) return true;  // past the top: nothing more can be drawn
  }
}

}  // namespace

// A DIB's pixels as a DIB section of their own format (RLE decoded to 4 or 8 bpp, bottom-up).
std::shared_ptr<BitmapObject> decodeDib(const DibFormat& format, const void* bits) {
  if (!bits) return qv::fail(ERROR_INVALID_PARAMETER, std::shared_ptr<BitmapObject>());
  // The copy describes the uncompressed image, so makeDibSection gets BI_RGB and a size from
  // stride and height instead of the compressed byte count. The original format is still needed to
  // drive the decoder.
  DibFormat plain = format;
  bool rle = format.compression == BI_RLE4 || format.compression == BI_RLE8;
  if (rle) {
    plain.compression = BI_RGB;
    plain.imageSize = size_t(plain.stride) * plain.height;
  }
  auto bitmap = makeDibSection(plain);
  if (!bitmap) return nullptr;
  if (rle) {
    // The compressed size is the sole bound on the stream, so an RLE DIB with an imageSize of 0 is
    // refused. A failed decode drops the half-filled bitmap with its shared pointer.
    if (format.imageSize == 0 || !decodeRle(format, static_cast<const BYTE*>(bits), format.imageSize, *bitmap))
      return qv::fail(ERROR_INVALID_PARAMETER, std::shared_ptr<BitmapObject>());
  } else {
    memcpy(bitmap->bits.get(), bits, plain.imageSize);
  }
  return bitmap;
}

}  // namespace qv::gdi

using namespace qv::gdi;

namespace {

// Draws part of a decoded DIB on a DC: rcDst in surface coordinates (mirrored when reversed),
// rcSrc in the DIB's top-down pixel coordinates.
BOOL drawBitmap(DcObject& dc, BitmapObject& bitmap, RECTL rcDst, RECTL rcSrc, ULONG rop4) {
  // The clip lookup gets an ordered rectangle, while rcDst itself keeps its direction for the
  // stretch. A null clip object is taken as nothing to draw and counts as success.
  RECTL bounds = orderedRect(rcDst.left, rcDst.top, rcDst.right, rcDst.bottom);
  CLIPOBJ* co = dcClipObject(dc, bounds);
  if (!co) return TRUE;
  XLATEOBJ* xo = bitmapXlate(dc, bitmap);
  if (!xo) return FALSE;
  DdiBrush brush;
  ULONG fore = rop4 & 0xFF;
  // The high nibble of a ROP3 holds its results for pattern bit 1, the low nibble those for 0; if
  // they match, the pattern has no effect. 0xCC gives C and C, so no brush is realised; 0xF0 gives
  // F and 0, so the DC's brush is needed.
  bool pattern = (((fore >> 4) ^ fore) & 0x0F) != 0;
  if (pattern && !realizeBrush(dc, nullptr, brush)) {
    qv::engine::deleteXlate(xo);
    return FALSE;
  }
  POINTL org = brushOrigin(dc);
  BOOL ok;
  // The extents are compared with their signs: a destination of -20 against a source of 20 is not
  // the same size, so mirroring goes through the stretch call, which takes both rectangles whole.
  bool same = rcDst.right - rcDst.left == rcSrc.right - rcSrc.left && rcDst.bottom - rcDst.top == rcSrc.bottom - rcSrc.top;
  if (same) {
    POINTL src{rcSrc.left, rcSrc.top};
    ok = qv::gdi::page::ddiBitBlt(dc.surface, bitmap.so, nullptr, co, xo, &rcDst, &src, nullptr,
                               pattern ? brush.bo : nullptr, &org, rop4);
  } else {
    COLORADJUSTMENT ca = dc.state.colorAdjustment;
    ok = qv::gdi::page::ddiStretchBltROP(dc.surface, bitmap.so, nullptr, co, xo, &ca, &org, &rcDst, &rcSrc, nullptr,
                                      static_cast<ULONG>(dc.state.stretchMode), pattern ? brush.bo : nullptr, rop4);
  }
  qv::engine::deleteXlate(xo);
  return ok;
}

// A band of a DIB: the format with the band's height, for scans StartScan .. StartScan + cLines.
bool bandFormat(const BITMAPINFO* bmi, UINT usage, const DcObject* dc, UINT cLines, DibFormat& band,
                LONG* fullHeight) {
  if (!parseDib(bmi, usage, dc, SIZE_MAX, band)) return false;
  *fullHeight = band.height;
  if (band.compression == BI_RLE4 || band.compression == BI_RLE8) return true;  // RLE DIBs come whole
  if (cLines == 0) return qv::fail(ERROR_INVALID_PARAMETER), false;
  // Compared unsigned, so a huge cLines cannot turn negative before it is trimmed. A 100-row DIB
  // with cLines 30 becomes a 30-row band, and imageSize then covers just those 30 rows, which is
  // what decodeDib copies.
  band.height = static_cast<LONG>(std::min<UINT>(cLines, static_cast<UINT>(band.height)));
  band.imageSize = size_t(band.stride) * band.height;
  return true;
}

}  // namespace

extern "C" {

int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                         int SrcWidth, int SrcHeight, const VOID* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                         DWORD rop) {
  auto dc = lookupDc(hdc);
  if (!dc || !dc->surface) return qv::fail(ERROR_INVALID_HANDLE, int(GDI_ERROR));
  DibFormat format;
  if (!parseDib(lpbmi, iUsage, dc.get(), SIZE_MAX, format)) return int(GDI_ERROR);
  auto bitmap = decodeDib(format, lpBits);
  if (!bitmap) return int(GDI_ERROR);
  // Source y of a bottom-up DIB counts from its bottom row.
  LONG top = format.topDown ? ySrc : format.height - (ySrc + SrcHeight);
  // With 100 rows, ySrc 10 and SrcHeight 20 in a bottom-up DIB, top is 70 and the rows used are 70
  // to 89 from the top.
  RECTL rcSrc{xSrc, top, xSrc + SrcWidth, top + SrcHeight};
  POINTFIX a = toDeviceFix(dc->state, xDest, yDest), b = toDeviceFix(dc->state, xDest + DestWidth, yDest + DestHeight);
  RECTL rcDst{fixToInt(a.x) + dc->origin.x, fixToInt(a.y) + dc->origin.y, fixToInt(b.x) + dc->origin.x,
              fixToInt(b.y) + dc->origin.y};
  // The ROP3 index sits in bits 16 to 23. It is put in both halves of the ROP4, since there is no
  // mask to choose between them: SRCCOPY, 0x00CC0020, becomes 0xCCCC.
  ULONG rop3 = (rop >> 16) & 0xFF;
  dc->record("StretchDIBits " + std::to_string(xDest) + " " + std::to_string(yDest) + " " + std::to_string(DestWidth) +
             " " + std::to_string(DestHeight) + " " + std::to_string(SrcWidth) + " " + std::to_string(SrcHeight));
  if (!drawBitmap(*dc, *bitmap, rcDst, rcSrc, rop3 | (rop3 << 8))) return int(GDI_ERROR);
  return SrcHeight < 0 ? -SrcHeight : SrcHeight;
}

int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                             UINT cLines, const VOID* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse) {
  auto dc = lookupDc(hdc);
  if (!dc || !dc->surface) return qv::fail(ERROR_INVALID_HANDLE, 0);
  if (w > 0x7FFFFFF || h > 0x7FFFFFF) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  DibFormat band;
  LONG full;
  if (!bandFormat(lpbmi, ColorUse, dc.get(), cLines, band, &full)) return 0;
  bool rle = band.compression == BI_RLE4 || band.compression == BI_RLE8;
  if (rle) StartScan = 0, cLines = static_cast<UINT>(full);
  auto bitmap = decodeDib(band, lpvBits);
  if (!bitmap) return 0;
  LONG H = static_cast<LONG>(h), W = static_cast<LONG>(w);
  // The band holds scans StartScan .. StartScan + cLines, counted from the bottom of a bottom-up DIB.
  LONG top = band.topDown ? ySrc - static_cast<LONG>(StartScan)
                          : static_cast<LONG>(StartScan) + band.height - (ySrc + H);
  // Take a bottom-up band of 30 rows with StartScan 10, ySrc 0 and h 50. top is 10 + 30 - 50 =
  // -10, so after clipping to the band's rows the destination moves down by 10.
  RECTL rcSrc{xSrc, top, xSrc + W, top + H};
  // Only the part of the source inside the band is drawn.
  RECTL inside{0, 0, band.width, band.height};
  RECTL clipped = rcSrc;
  if (!qv::engine::intersect(clipped, inside)) return static_cast<int>(band.height);
  // Only the origin is transformed: width and height stay in pixels, one DIB pixel to one device
  // pixel, so drawBitmap takes its BitBlt branch.
  POINTFIX a = toDeviceFix(dc->state, xDest, yDest);
  LONG dx = fixToInt(a.x) + dc->origin.x + (clipped.left - rcSrc.left);
  LONG dy = fixToInt(a.y) + dc->origin.y + (clipped.top - rcSrc.top);
  RECTL rcDst{dx, dy, dx + (clipped.right - clipped.left), dy + (clipped.bottom - clipped.top)};
  dc->record("SetDIBitsToDevice " + std::to_string(xDest) + " " + std::to_string(yDest) + " " + std::to_string(w) +
             " " + std::to_string(h));
  if (!drawBitmap(*dc, *bitmap, rcDst, clipped, 0xCCCC)) return 0;
  return static_cast<int>(band.height);
}

int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const VOID* lpBits, const BITMAPINFO* lpbmi,
                     UINT ColorUse) {
  // The DC is optional and serves only to look up palette indices in the colour table; pixels go
  // to the bitmap itself, without any DC clip or transform.
  std::shared_ptr<DcObject> ref = hdc ? lookupDc(hdc) : nullptr;
  auto target = lookupAs<BitmapObject>(hbm, OBJ_BITMAP);
  if (!target || target->stock) return qv::fail(ERROR_INVALID_HANDLE, 0);
  DibFormat band;
  LONG full;
  if (!bandFormat(lpbmi, ColorUse, ref.get(), cLines, band, &full)) return 0;
  if (band.compression == BI_RLE4 || band.compression == BI_RLE8) start = 0;
  auto bitmap = decodeDib(band, lpBits);
  if (!bitmap) return 0;
  LONG height = target->so->sizlBitmap.cy;
  // In a bitmap 100 rows high, start 10 with 30 rows of a bottom-up DIB gives top 60. The rows
  // filled are 60 to 89, and the 10 lowest are left alone.
  LONG top = band.topDown ? static_cast<LONG>(start) : height - static_cast<LONG>(start) - band.height;
  RECTL rcDst{0, top, std::min(band.width, target->so->sizlBitmap.cx), top + band.height};
  RECTL inside{0, 0, target->so->sizlBitmap.cx, height};
  RECTL clipped = rcDst;
  if (!qv::engine::intersect(clipped, inside)) return 0;
  POINTL src{0, clipped.top - rcDst.top};
  XLATEOBJ* xo = qv::engine::createXlate(bitmap->so->iBitmapFormat, bitmap->hpal, target->so->iBitmapFormat,
                                         target->hpal);
  if (!xo) return 0;
  BOOL ok = qv::engine::ddiCopyBits(target->so, bitmap->so, nullptr, xo, &clipped, &src);
  qv::engine::deleteXlate(xo);
  return ok ? static_cast<int>(band.height) : 0;
}

int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT usage) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, 0);
  auto source = lookupAs<BitmapObject>(hbm, OBJ_BITMAP);
  if (!source) return qv::fail(ERROR_INVALID_HANDLE, 0);
  if (!lpbmi || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  BITMAPINFOHEADER& h = lpbmi->bmiHeader;
  LONG width = source->so->sizlBitmap.cx, height = source->so->sizlBitmap.cy;
  if (h.biBitCount == 0) {
    // Only the header is asked for: the bitmap's own format.
    h.biWidth = width, h.biHeight = height, h.biPlanes = 1, h.biBitCount = WORD(source->bpp());
    h.biCompression = BI_RGB;
    h.biSizeImage = qv::engine::alignedStride(width, source->so->iBitmapFormat) * static_cast<ULONG>(height);
    h.biClrUsed = 0;
    return height;
  }
  if (h.biWidth <= 0) h.biWidth = width;
  if (h.biHeight == 0) h.biHeight = height;
  int bpp = h.biBitCount;
  if (!formatOfBpp(bpp) || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS))
    return qv::fail(ERROR_INVALID_PARAMETER, 0);
  // The colour table: the bitmap's own at its depth, else the format's standard colours.
  if (bpp <= 8) {
    size_t count = size_t(1) << bpp;
    std::vector<RGBQUAD> colors(count, RGBQUAD{0, 0, 0, 0});
    if (source->bpp() == bpp && !source->colors.empty()) {
      std::copy_n(source->colors.begin(), std::min(count, source->colors.size()), colors.begin());
    } else {
      auto palette = qv::engine::defaultPalette(formatOfBpp(bpp));
      for (size_t i = 0; i < count && i < palette->entries.size(); ++i) {
        COLORREF c = palette->entries[i];
        colors[i] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
      }
    }
    if (usage == DIB_RGB_COLORS) memcpy(lpbmi->bmiColors, colors.data(), count * sizeof(RGBQUAD));
    h.biClrUsed = 0;
  }
  h.biSizeImage = qv::engine::alignedStride(h.biWidth, formatOfBpp(bpp)) * static_cast<ULONG>(std::abs(h.biHeight));
  if (!lpvBits) return height;
  DibFormat band;
  if (!parseDib(lpbmi, DIB_RGB_COLORS, dc.get(), SIZE_MAX, band)) return 0;
  LONG rows = std::min<LONG>(static_cast<LONG>(cLines), band.height - static_cast<LONG>(std::min<UINT>(start, band.height)));
  if (rows <= 0) return 0;
  DibFormat part = band;
  part.height = rows;
  part.imageSize = size_t(part.stride) * rows;
  auto out = makeDibSection(part);
  if (!out) return 0;
  LONG top = band.topDown ? static_cast<LONG>(start) : height - static_cast<LONG>(start) - rows;
  RECTL rcDst{0, 0, std::min(part.width, width), rows};
  POINTL src{0, top};
  // The header's height may differ from the bitmap's, so the rows are checked against the real
  // surface before the engine reads it.
  if (top < 0 || top + rows > height) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  // A mono source is read as plain black and white here, not with the DC's text and background
  // colours.
  qv::engine::XlateRules rules;
  rules.fromMono = source->mono;
  rules.textColor = RGB(0, 0, 0);
  rules.backColor = RGB(255, 255, 255);
  XLATEOBJ* xo = qv::engine::createXlate(source->so->iBitmapFormat, source->hpal, out->so->iBitmapFormat, out->hpal,
                                         &rules);
  if (!xo) return 0;
  BOOL ok = qv::engine::ddiCopyBits(out->so, source->so, nullptr, xo, &rcDst, &src);
  qv::engine::deleteXlate(xo);
  if (!ok) return 0;
  // The caller's buffer is written last, so a failed conversion leaves it as it was.
  memcpy(lpvBits, out->bits.get(), part.imageSize);
  return rows;
}

HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const VOID* pjBits,
                              const BITMAPINFO* pbmi, UINT iUsage) {
  if (!pbmih || pbmih->biSize < sizeof(BITMAPCOREHEADER)) return qv::fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
  LONG width = pbmih->biWidth, height = pbmih->biHeight < 0 ? -pbmih->biHeight : pbmih->biHeight;
  // A core header holds width and height as 16-bit values, so the two LONGs read above mix up its
  // fields and are replaced.
  if (pbmih->biSize == sizeof(BITMAPCOREHEADER)) {
    const auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(pbmih);
    width = core->bcWidth, height = core->bcHeight;
  }
  if (width <= 0 || height <= 0) return qv::fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
  HDC screen = nullptr;
  if (!hdc) hdc = screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(hdc, width, height);
  if (bitmap && (flInit & CBM_INIT)) {
    // The size came from pbmih, the pixels come through pbmi. If no scans are set, the new bitmap
    // is deleted rather than returned blank, and an error code is set if none was left.
    if (!pbmi || SetDIBits(hdc, bitmap, 0, static_cast<UINT>(height), pjBits, pbmi, iUsage) == 0) {
      DeleteObject(bitmap);
      bitmap = nullptr;
      if (GetLastError() == 0) SetLastError(ERROR_INVALID_PARAMETER);
    }
  }
  if (screen) DeleteDC(screen);
  return bitmap;
}

UINT WINAPI GetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, RGBQUAD* prgbq) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, 0u);
  auto bitmap = lookupAs<BitmapObject>(dc->state.bitmap, OBJ_BITMAP);
  // Refusing an iStart at or past the table's end keeps the subtraction below from wrapping; a
  // request running past the end is then cut short. With 256 colours, iStart 250 and cEntries 20
  // give 6.
  if (!bitmap || !bitmap->dibSection || !prgbq || iStart >= bitmap->colors.size()) return 0;
  UINT n = std::min<UINT>(cEntries, static_cast<UINT>(bitmap->colors.size()) - iStart);
  memcpy(prgbq, bitmap->colors.data() + iStart, n * sizeof(RGBQUAD));
  return n;
}

UINT WINAPI SetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, const RGBQUAD* prgbq) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, 0u);
  auto bitmap = lookupAs<BitmapObject>(dc->state.bitmap, OBJ_BITMAP);
  if (!bitmap || !bitmap->dibSection || !prgbq || iStart >= bitmap->colors.size()) return 0;
  UINT n = std::min<UINT>(cEntries, static_cast<UINT>(bitmap->colors.size()) - iStart);
  memcpy(bitmap->colors.data() + iStart, prgbq, n * sizeof(RGBQUAD));
  // The surface's palette follows the table.
  DibFormat format;
  format.bpp = bitmap->bpp();
  format.colors = bitmap->colors;
  // The new palette is made before the old one is deleted, so a failure here leaves the bitmap
  // with a valid handle. The bitmap is then attached to the DC again, since its palette handle has
  // changed.
  HPALETTE replacement = dibPalette(format);
  if (!replacement) return 0;
  if (bitmap->hpal) EngDeletePalette(bitmap->hpal);
  bitmap->hpal = replacement;
  attachBitmap(*dc, *bitmap);
  return n;
}

}  // extern "C"
