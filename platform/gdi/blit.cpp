// Blits and pixels: PatBlt, BitBlt, StretchBlt, MaskBlt, PlgBlt, the region fills, SetPixel and
// GetPixel, and msimg32's GradientFill, AlphaBlend and TransparentBlt.
#include "gdi/ddi_objects.h"
#include "gdi/regions.h"

#include "engine/pixel.h"  // ahead of the dispatch header, whose templates use it
#include "engine/dispatch.h"
#include "gdi/page_journal.h"
#include "engine/xlate.h"
#include "kernel/handles.h"

#include <cmath>
#include <new>

namespace qv::gdi {
namespace {

// Turns drawing calls in logical coordinates into calls on a DC's surface. The common path
// resolves the DC, maps coordinates to the surface, obtains a clip object, prepares a brush or
// colour translation and calls a function in the page namespace. PatBlt, BitBlt, StretchBlt and
// MaskBlt meet in blit, and the region fills meet in paintRegion. When clipping leaves nothing to
// draw, these calls report success, while SetPixel and GetPixel return CLR_INVALID. A colour
// translation belongs to the function that made it and must be deleted after the drawing call.
bool usesSource(ULONG rop3) { return (((rop3 >> 2) ^ rop3) & 0x33) != 0; }
// A ROP3 byte is a truth table indexed by pattern, source and destination bits, so an operand
// matters when flipping its bit changes some result. Pattern halves lie 4 bits apart: 0xF0
// (PATCOPY) gives 0xFF & 0x0F, not zero, while 0xCC (SRCCOPY) gives 0xC0 & 0x0F, zero. usesSource
// compares entries 2 bits apart in the same way.
bool usesPattern(ULONG rop3) { return (((rop3 >> 4) ^ rop3) & 0x0F) != 0; }

// A logical x, y, width, height as a surface rectangle, in drawing order (may be mirrored).
RECTL surfaceRect(const DcObject& dc, LONG x, LONG y, LONG w, LONG h) {
  // Both corners are mapped, not the width and height, so scaling and mirroring come out of the
  // transform. With an identity transform and zero origin, x 10 and w -4 give left 10 and right 6.
  POINTFIX a = toDeviceFix(dc.state, x, y), b = toDeviceFix(dc.state, x + w, y + h);
  return RECTL{fixToInt(a.x) + dc.origin.x, fixToInt(a.y) + dc.origin.y, fixToInt(b.x) + dc.origin.x,
               fixToInt(b.y) + dc.origin.y};
}

RECTL ordered(const RECTL& r) { return orderedRect(r.left, r.top, r.right, r.bottom); }

// Deletes the translation when it goes out of scope, which covers the several return paths in
// blit.
struct Xlate {
  XLATEOBJ* xo = nullptr;
  ~Xlate() {
    if (xo) engine::deleteXlate(xo);
  }
};

// Looks up a DC that has a surface to draw on. A bad handle and a DC without a surface fail alike,
// with ERROR_INVALID_HANDLE already set, so callers just return.
std::shared_ptr<DcObject> drawableDc(HDC hdc) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, std::shared_ptr<DcObject>());
  if (!dc->surface) return qv::fail(ERROR_INVALID_HANDLE, std::shared_ptr<DcObject>());
  return dc;
}

// Paints a device region with a brush through the DC's clip.
BOOL paintRegion(DcObject& dc, const Region& region, HGDIOBJ brushHandle, MIX mix) {
  try {
    // Works on a copy because the offset to surface coordinates must not move the caller's region.
    Region area = region;
    if (!area.offset(dc.origin.x, dc.origin.y)) return qv::fail(ERROR_INVALID_PARAMETER);
    area = area.intersect(drawableRegion(dc));
    // Nothing visible, or a null brush below, is a successful call that draws nothing.
    if (area.empty()) return TRUE;
    DdiBrush brush;
    if (!realizeBrush(dc, brushHandle, brush)) return FALSE;
    if (brush.null) return TRUE;
    // The clip object is borrowed from this local, so clip must stay in scope until ddiPaint
    // returns.
    EngineClip clip;
    clip.setRegion(area);
    POINTL org = brushOrigin(dc);
    return qv::gdi::page::ddiPaint(dc.surface, clip.clipObj(), brush.bo, &org, mix);
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

// Common body of the four ROP blits. The low byte of rop4 applies where the mask is 1 and the high
// byte where it is 0; without a mask, callers pass the same ROP in both. Source and pattern are
// looked up only when one of the two ROPs depends on them, so BLACKNESS ignores hdcSrc entirely.
BOOL blit(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
          int hSrc, HBITMAP hbmMask, int xMask, int yMask, ULONG rop4, bool stretch) {
  auto dst = drawableDc(hdcDest);
  if (!dst) return FALSE;
  ULONG fore = rop4 & 0xFF, back = (rop4 >> 8) & 0xFF;
  bool needSource = usesSource(fore) || usesSource(back);
  bool needPattern = usesPattern(fore) || usesPattern(back);
  RECTL rcDst = surfaceRect(*dst, xDest, yDest, wDest, hDest);
  // Without stretch a mirrored rectangle is put in order and the copy is not flipped. With stretch
  // the edges keep their order, so the direction reaches the stretch call.
  if (!stretch) rcDst = ordered(rcDst);
  RECTL bounds = ordered(rcDst);
  // An empty destination succeeds before the source, mask or brush is examined, so bad handles
  // there go unreported.
  if (bounds.left == bounds.right || bounds.top == bounds.bottom) return TRUE;
  std::shared_ptr<DcObject> src;
  RECTL rcSrc{};
  if (needSource) {
    src = drawableDc(hdcSrc);
    if (!src) return FALSE;
    rcSrc = surfaceRect(*src, xSrc, ySrc, wSrc, hSrc);
    if (!stretch) rcSrc = ordered(rcSrc);
  }
  std::shared_ptr<BitmapObject> mask;
  if (hbmMask) {
    mask = lookupAs<BitmapObject>(hbmMask, OBJ_BITMAP);
    if (!mask) return qv::fail(ERROR_INVALID_HANDLE);
    // A mask selects between two ROPs for each pixel, so it must have one bit per pixel.
    if (mask->bpp() != 1) return qv::fail(ERROR_INVALID_PARAMETER);
  }
  DdiBrush brush;
  if (needPattern) {
    if (!realizeBrush(*dst, nullptr, brush)) return FALSE;
    if (brush.null) {
      // A null brush draws as no pattern at all; GDI leaves such calls undrawn.
      return TRUE;
    }
  }
  CLIPOBJ* co = dcClipObject(*dst, bounds);
  if (!co) return TRUE;
  Xlate xlate;
  if (src) {
    xlate.xo = blitXlate(*dst, *src);
    if (!xlate.xo) return FALSE;
  }
  POINTL org = brushOrigin(*dst);
  POINTL ptMask{xMask, yMask};
  // Sizes are compared in surface pixels, after mapping. A BitBlt of 10 units still goes to the
  // stretch call if they cover 10 pixels in the source DC and 20 in the destination. Extents are
  // signed, so -10 against 10 also counts as different.
  bool sameSize = src && rcDst.right - rcDst.left == rcSrc.right - rcSrc.left &&
                  rcDst.bottom - rcDst.top == rcSrc.bottom - rcSrc.top;
  if (!src || sameSize) {
    POINTL ptSrc{src ? rcSrc.left : 0, src ? rcSrc.top : 0};
    RECTL target = rcDst;
    return qv::gdi::page::ddiBitBlt(dst->surface, src ? src->surface : nullptr, mask ? mask->so : nullptr, co, xlate.xo,
                             &target, src ? &ptSrc : nullptr, mask ? &ptMask : nullptr,
                             needPattern ? brush.bo : nullptr, &org, rop4);
  }
  // src is not null from here on, since calls without a source took the branch above.
  COLORADJUSTMENT ca = dst->state.colorAdjustment;
  return qv::gdi::page::ddiStretchBltROP(dst->surface, src->surface, mask ? mask->so : nullptr, co, xlate.xo, &ca, &org,
                                  &rcDst, &rcSrc, mask ? &ptMask : nullptr, static_cast<ULONG>(dst->state.stretchMode),
                                  needPattern ? brush.bo : nullptr, rop4);
}

// Copies the ROP3 byte into both halves, so masked and unmasked pixels are treated alike: SRCCOPY,
// 0x00CC0020, becomes 0xCCCC.
ULONG rop4Of(DWORD rop) {
  ULONG rop3 = (rop >> 16) & 0xFF;
  return rop3 | (rop3 << 8);
}

}  // namespace
}  // namespace qv::gdi

using namespace qv::gdi;
using qv::Region;

extern "C" {

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  ULONG rop3 = (rop >> 16) & 0xFF;
  // There is no source DC to read, so SRCCOPY is refused here while PATCOPY, with 0xF0, passes.
  if (usesSource(rop3)) return qv::fail(ERROR_INVALID_PARAMETER);
  // The call is recorded before blit runs, so the record also holds calls that then fail or are
  // clipped away.
  if (auto dc = lookupDc(hdc))
    dc->record("PatBlt " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
               std::to_string(h) + " " + std::to_string(rop));
  return blit(hdc, x, y, w, h, nullptr, 0, 0, 0, 0, nullptr, 0, 0, rop4Of(rop), false);
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  if (auto dc = lookupDc(hdc))
    dc->record("BitBlt " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(cx) + " " +
               std::to_string(cy) + " " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(rop));
  return blit(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, nullptr, 0, 0, rop4Of(rop), false);
}

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop) {
  if (auto dc = lookupDc(hdcDest))
    dc->record("StretchBlt " + std::to_string(xDest) + " " + std::to_string(yDest) + " " + std::to_string(wDest) +
               " " + std::to_string(hDest) + " " + std::to_string(xSrc) + " " + std::to_string(ySrc) + " " +
               std::to_string(wSrc) + " " + std::to_string(hSrc) + " " + std::to_string(rop));
  // The one caller that passes true for stretch, which lets negative extents mirror the image.
  return blit(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, nullptr, 0, 0, rop4Of(rop), true);
}

// The mask's 1 bits take the foreground ROP (the low byte of the high word), its 0 bits the background.
BOOL WINAPI MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
                    HBITMAP hbmMask, int xMask, int yMask, DWORD rop) {
  // With rop 0xAACC0020, fore is 0xCC and back is 0xAA, giving rop4 0xAACC: the source is copied
  // where the mask is 1 and the destination is kept where it is 0.
  ULONG fore = (rop >> 16) & 0xFF, back = (rop >> 24) & 0xFF;
  if (auto dc = lookupDc(hdcDest))
    dc->record("MaskBlt " + std::to_string(xDest) + " " + std::to_string(yDest) + " " + std::to_string(width) + " " +
               std::to_string(height) + " " + std::to_string(rop));
  // Without a mask the foreground ROP applies everywhere and the background byte is dropped.
  if (!hbmMask) return blit(hdcDest, xDest, yDest, width, height, hdcSrc, xSrc, ySrc, width, height, nullptr, 0, 0,
                            fore | (fore << 8), false);
  return blit(hdcDest, xDest, yDest, width, height, hdcSrc, xSrc, ySrc, width, height, hbmMask, xMask, yMask,
              fore | (back << 8), false);
}

// Draws the source rectangle into the parallelogram given by three points. Those three go to the
// drawing call in fixed point, keeping fractions of a pixel, while the fourth is computed just for
// the clip bounds.
BOOL WINAPI PlgBlt(HDC hdcDest, const POINT* lpPoint, HDC hdcSrc, int xSrc, int ySrc, int width, int height,
                   HBITMAP hbmMask, int xMask, int yMask) {
  auto dst = drawableDc(hdcDest);
  auto src = drawableDc(hdcSrc);
  if (!dst || !src) return FALSE;
  if (!lpPoint) return qv::fail(ERROR_INVALID_PARAMETER);
  std::shared_ptr<BitmapObject> mask;
  if (hbmMask && !(mask = lookupAs<BitmapObject>(hbmMask, OBJ_BITMAP))) return qv::fail(ERROR_INVALID_HANDLE);
  POINTFIX corners[3];
  // Starts inside out, so the first corner replaces all four edges.
  RECTL bounds{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
  for (int i = 0; i < 3; ++i) {
    corners[i] = toDeviceFix(dst->state, lpPoint[i].x, lpPoint[i].y);
    // Device coordinates here are in sixteenths of a pixel, while the origin is in whole pixels,
    // hence the factor 16.
    corners[i].x += dst->origin.x * 16, corners[i].y += dst->origin.y * 16;
  }
  // The fourth corner completes the parallelogram.
  LONG xs[4] = {corners[0].x, corners[1].x, corners[2].x, corners[1].x + corners[2].x - corners[0].x};
  LONG ys[4] = {corners[0].y, corners[1].y, corners[2].y, corners[1].y + corners[2].y - corners[0].y};
  for (int i = 0; i < 4; ++i) {
    // The shift rounds down to the pixel, and the 1 is added because right and bottom are
    // exclusive: x values from 160 to 488 give left 10 and right 31.
    bounds.left = std::min(bounds.left, xs[i] >> 4), bounds.right = std::max(bounds.right, (xs[i] >> 4) + 1);
    bounds.top = std::min(bounds.top, ys[i] >> 4), bounds.bottom = std::max(bounds.bottom, (ys[i] >> 4) + 1);
  }
  CLIPOBJ* co = dcClipObject(*dst, bounds);
  if (!co) return TRUE;
  XLATEOBJ* xo = blitXlate(*dst, *src);
  if (!xo) return FALSE;
  RECTL rcSrc = ordered(surfaceRect(*src, xSrc, ySrc, width, height));
  POINTL org = brushOrigin(*dst), ptMask{xMask, yMask};
  COLORADJUSTMENT ca = dst->state.colorAdjustment;
  BOOL ok = qv::gdi::page::ddiPlgBlt(dst->surface, src->surface, mask ? mask->so : nullptr, co, xo, &ca, &org, corners,
                                  &rcSrc, mask ? &ptMask : nullptr, static_cast<ULONG>(dst->state.stretchMode));
  // Deleted by hand here, so any return added after blitXlate must delete it too.
  qv::engine::deleteXlate(xo);
  return ok;
}

BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) {
  auto dc = drawableDc(hdc);
  if (!dc) return FALSE;
  auto rgn = lookupRegion(hrgn);
  // The brush is checked before painting because paintRegion also takes a null handle, as PaintRgn
  // passes it, and a bad hbr must fail instead.
  if (!rgn || !lookupAs<BrushObject>(hbr, OBJ_BRUSH)) return qv::fail(ERROR_INVALID_HANDLE);
  dc->record("FillRgn");
  // A MIX holds the foreground mode in its low byte and the background mode in the next. Both are
  // R2_COPYPEN, so the DC's own drawing mode plays no part, unlike in PaintRgn.
  return paintRegion(*dc, rgn->region, hbr, (R2_COPYPEN << 8) | R2_COPYPEN);
}

BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn) {
  auto dc = drawableDc(hdc);
  if (!dc) return FALSE;
  auto rgn = lookupRegion(hrgn);
  if (!rgn) return qv::fail(ERROR_INVALID_HANDLE);
  dc->record("PaintRgn");
  return paintRegion(*dc, rgn->region, nullptr, dcMix(dc->state));
}

BOOL WINAPI InvertRgn(HDC hdc, HRGN hrgn) {
  auto dc = drawableDc(hdc);
  if (!dc) return FALSE;
  auto rgn = lookupRegion(hrgn);
  if (!rgn) return qv::fail(ERROR_INVALID_HANDLE);
  dc->record("InvertRgn");
  // R2_NOT inverts the destination whatever the brush colour, so the stock black brush is there
  // just to give paintRegion something to realise.
  return paintRegion(*dc, rgn->region, GetStockObject(BLACK_BRUSH), (R2_NOT << 8) | R2_NOT);
}

BOOL WINAPI FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h) {
  auto dc = drawableDc(hdc);
  if (!dc) return FALSE;
  auto rgn = lookupRegion(hrgn);
  if (!rgn || !lookupAs<BrushObject>(hbr, OBJ_BRUSH)) return qv::fail(ERROR_INVALID_HANDLE);
  if (w <= 0 || h <= 0) return qv::fail(ERROR_INVALID_PARAMETER);
  try {
    // The frame is the region less the region shrunk by w and h: the intersection of four shifted copies.
    Region inner = rgn->region;
    // For a 10 by 10 square with w 2 and h 1, the shifts leave 2 to 8 across and 1 to 9 down, so
    // the frame is 2 wide at the sides and 1 high at top and bottom. If the region is too narrow,
    // say 3 with w 2, inner is empty and the whole region is painted.
    for (auto [dx, dy] : {std::pair<LONG, LONG>{w, 0}, {-w, 0}, {0, h}, {0, -h}}) {
      Region moved = rgn->region;
      if (!moved.offset(dx, dy)) return qv::fail(ERROR_INVALID_PARAMETER);
      inner = inner.intersect(moved);
    }
    dc->record("FrameRgn");
    // Subtracting from the original region keeps the frame inside its outline.
    return paintRegion(*dc, rgn->region.subtract(inner), hbr, (R2_COPYPEN << 8) | R2_COPYPEN);
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

// Draws one pixel as a 1 by 1 pattern blit with a solid brush, so it goes through the same clip
// and drawing call as larger fills. The result is the colour the surface holds, which may differ
// from the one asked for.
COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
  auto dc = drawableDc(hdc);
  if (!dc) return CLR_INVALID;
  POINTFIX p = toDeviceFix(dc->state, x, y);
  LONG sx = fixToInt(p.x) + dc->origin.x, sy = fixToInt(p.y) + dc->origin.y;
  if (!drawableRegion(*dc).contains(sx, sy)) return CLR_INVALID;
  DdiBrush brush;
  if (!solidBrush(*dc, color, brush)) return CLR_INVALID;
  RECTL rc{sx, sy, sx + 1, sy + 1};
  CLIPOBJ* co = dcClipObject(*dc, rc);
  if (!co) return CLR_INVALID;
  POINTL org{0, 0};
  // 0xF0F0 is PATCOPY in both halves; it reads no source, so the source, mask and translation are
  // null.
  if (!qv::gdi::page::ddiBitBlt(dc->surface, nullptr, nullptr, co, nullptr, &rc, nullptr, nullptr, brush.bo, &org,
                             0xF0F0))
    return CLR_INVALID;
  // Converts the colour to a surface value and back, which gives the stored colour without reading
  // the pixel.
  return surfaceColor(*dc, surfaceValue(*dc, color));
}

BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  auto dc = drawableDc(hdc);
  // The pixel is read straight from memory, so a surface without accessible bits cannot answer.
  if (!dc || !qv::engine::hasBits(dc->surface)) return CLR_INVALID;
  POINTFIX p = toDeviceFix(dc->state, x, y);
  LONG sx = fixToInt(p.x) + dc->origin.x, sy = fixToInt(p.y) + dc->origin.y;
  // Must come before readPixel, which is given raw surface coordinates.
  if (!drawableRegion(*dc).contains(sx, sy)) return CLR_INVALID;
  return surfaceColor(*dc, qv::engine::readPixel(dc->surface, sx, sy));
}

BOOL WINAPI GradientFill(HDC hdc, PTRIVERTEX pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh, ULONG ulMode) {
  auto dc = drawableDc(hdc);
  if (!dc) return FALSE;
  if (!pVertex || !pMesh || nVertex == 0 || nMesh == 0 || nVertex > 0x10000000 ||
      (ulMode != GRADIENT_FILL_RECT_H && ulMode != GRADIENT_FILL_RECT_V && ulMode != GRADIENT_FILL_TRIANGLE))
    return qv::fail(ERROR_INVALID_PARAMETER);
  try {
    // Positions are rewritten in place below, so the work is done on a copy and the caller's array
    // keeps its logical coordinates.
    std::vector<TRIVERTEX> vertices(pVertex, pVertex + nVertex);
    RECTL bounds{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
    for (TRIVERTEX& v : vertices) {
      POINTFIX p = toDeviceFix(dc->state, v.x, v.y);
      v.x = fixToInt(p.x) + dc->origin.x;
      v.y = fixToInt(p.y) + dc->origin.y;
      // The added 1 makes the exclusive edge cover the last vertex: x values 0 and 100 give 0 to
      // 101. Vertices that no mesh entry uses widen the bounds too.
      bounds.left = std::min(bounds.left, v.x), bounds.right = std::max(bounds.right, v.x + 1);
      bounds.top = std::min(bounds.top, v.y), bounds.bottom = std::max(bounds.bottom, v.y + 1);
    }
    CLIPOBJ* co = dcClipObject(*dc, bounds);
    if (!co) return TRUE;
    // Gradient colours belong to no source DC, so the translation starts from plain 32 bpp with no
    // palette and ends in the surface's format.
    XLATEOBJ* xo = qv::engine::createXlate(BMF_32BPP, nullptr, dc->surface->iBitmapFormat, dc->surfacePalette);
    if (!xo) return FALSE;
    POINTL dither = brushOrigin(*dc);
    dc->record("GradientFill " + std::to_string(nVertex) + " " + std::to_string(nMesh) + " " + std::to_string(ulMode));
    BOOL ok = qv::gdi::page::ddiGradientFill(dc->surface, co, xo, vertices.data(), nVertex, pMesh, nMesh, &bounds,
                                          &dither, ulMode);
    qv::engine::deleteXlate(xo);
    return ok;
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL WINAPI AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                       int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn) {
  auto dst = drawableDc(hdcDest);
  auto src = drawableDc(hdcSrc);
  if (!dst || !src) return FALSE;
  // Negative extents are refused, so this call cannot mirror. Zero extents pass this test, unlike
  // in TransparentBlt.
  if (wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0 || ftn.BlendOp != AC_SRC_OVER)
    return qv::fail(ERROR_INVALID_PARAMETER);
  RECTL rcDst = ordered(surfaceRect(*dst, xoriginDest, yoriginDest, wDest, hDest));
  RECTL rcSrc = ordered(surfaceRect(*src, xoriginSrc, yoriginSrc, wSrc, hSrc));
  // The source rectangle must lie inside the source surface.
  if (rcSrc.left < 0 || rcSrc.top < 0 || rcSrc.right > src->surface->sizlBitmap.cx ||
      rcSrc.bottom > src->surface->sizlBitmap.cy)
    return qv::fail(ERROR_INVALID_PARAMETER);
  // Comes after the source check, so a source rectangle outside its surface fails even when the
  // destination is fully clipped.
  CLIPOBJ* co = dcClipObject(*dst, rcDst);
  if (!co) return TRUE;
  XLATEOBJ* xo = blitXlate(*dst, *src);
  if (!xo) return FALSE;
  BLENDOBJ blend{ftn};
  dst->record("AlphaBlend");
  BOOL ok = qv::gdi::page::ddiAlphaBlend(dst->surface, src->surface, co, xo, &rcDst, &rcSrc, &blend);
  qv::engine::deleteXlate(xo);
  return ok;
}

BOOL WINAPI TransparentBlt(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                           int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, UINT crTransparent) {
  auto dst = drawableDc(hdcDest);
  auto src = drawableDc(hdcSrc);
  if (!dst || !src) return FALSE;
  // The extents must be positive, but a DC's transform can still mirror. The rectangles are
  // therefore passed on in drawing order, and just the clip gets an ordered copy.
  if (wDest <= 0 || hDest <= 0 || wSrc <= 0 || hSrc <= 0) return qv::fail(ERROR_INVALID_PARAMETER);
  RECTL rcDst = surfaceRect(*dst, xoriginDest, yoriginDest, wDest, hDest);
  RECTL rcSrc = surfaceRect(*src, xoriginSrc, yoriginSrc, wSrc, hSrc);
  CLIPOBJ* co = dcClipObject(*dst, ordered(rcDst));
  if (!co) return TRUE;
  XLATEOBJ* xo = blitXlate(*dst, *src);
  if (!xo) return FALSE;
  // The transparent colour is given as a colour; the engine compares source values.
  ULONG key = surfaceValue(*src, crTransparent);
  dst->record("TransparentBlt");
  BOOL ok = qv::gdi::page::ddiTransparentBlt(dst->surface, src->surface, co, xo, &rcDst, &rcSrc, key, 0);
  qv::engine::deleteXlate(xo);
  return ok;
}

}  // extern "C"

// Takes the colour to a surface value and back without drawing, the same round trip that gives
// SetPixel its result.
extern "C" COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color) {
  auto dc = drawableDc(hdc);
  if (!dc) return CLR_INVALID;
  return surfaceColor(*dc, surfaceValue(*dc, color));
}
