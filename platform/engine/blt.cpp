// EngBitBlt and EngCopyBits: ROP4 blits between bitmap surfaces of the same size, clipped to
// the CLIPOBJ, the destination and the source.
#include "engine/blt.h"
#include "engine/dispatch.h"

#include "engine/pixel.h"
#include "engine/rop.h"
#include "kernel/handles.h"

#include <algorithm>
#include <cstring>

namespace qv::engine {
namespace {

// S and the mask read one to one from offset positions of the source and mask surfaces.
class OffsetSource : public SourceRows {
 public:
  OffsetSource(const SURFOBJ* src, POINTL srcOffset, const SURFOBJ* mask, POINTL maskOffset, XLATEOBJ* pxlo,
               ULONG dstFormat)
      : src_(src), srcOffset_(srcOffset), mask_(mask), maskOffset_(maskOffset), translate_(pxlo, dstFormat) {}

  // Leaves `source` or `mask` untouched when its surface is null, so the caller's initial buffer
  // contents stand. The area drawn must already be cut to the reach of both surfaces, as EngBitBlt
  // does with clipToOffsetSurface.
  void row(LONG x, LONG y, LONG n, ULONG* source, BYTE* mask) const override {
    if (src_) {
      readRow(src_, x + srcOffset_.x, y + srcOffset_.y, n, source);
      translate_.apply(source, n);
    }
    if (mask_) {
      bits_.resize(size_t(n));
      readRow(mask_, x + maskOffset_.x, y + maskOffset_.y, n, bits_.data());
      for (LONG i = 0; i < n; ++i) mask[i] = BYTE(bits_[size_t(i)] & 1);
    }
  }

 private:
  const SURFOBJ* src_;
  POINTL srcOffset_;
  const SURFOBJ* mask_;
  POINTL maskOffset_;
  ColorTranslator translate_;
  mutable std::vector<ULONG> bits_;
};

// Shrinks area to where `other` (at offset from the destination) has pixels.
bool clipToOffsetSurface(RECTL& area, const SURFOBJ* other, POINTL offset) {
  // Moves the other surface's bounds into destination coordinates by subtracting the offset: a
  // surface 100 pixels wide at offset 10 reaches destination columns -10 to 89.
  RECTL reach = surfaceBounds(other);
  reach.left -= offset.x, reach.right -= offset.x;
  reach.top -= offset.y, reach.bottom -= offset.y;
  return intersect(area, reach);
}

// SRCCOPY between equal formats without translation: whole bytes copied, and for packed
// formats whose source and destination share the same position within a byte, the partial
// bytes at both ends pixel by pixel.
bool copyRowsDirectly(SURFOBJ* dst, const std::vector<RECTL>& rects, const SURFOBJ* src, POINTL offset) {
  int bpp = bitsPerPixel(dst->iBitmapFormat);
  if (src->iBitmapFormat != dst->iBitmapFormat) return false;
  if (bpp >= 8) {
    size_t bytesPerPixel = size_t(bpp / 8);
    for (const RECTL& rc : rects) {
      size_t bytes = size_t(rc.right - rc.left) * bytesPerPixel;
      for (LONG y = rc.top; y < rc.bottom; ++y)
        memmove(rowAddress(dst, y) + size_t(rc.left) * bytesPerPixel,
                rowAddress(src, y + offset.y) + size_t(rc.left + offset.x) * bytesPerPixel, bytes);
    }
    return true;
  }
  LONG perByte = 8 / bpp;
  // The double remainder makes negative offsets comparable: at 8 pixels a byte, -8 gives 0 and
  // passes, while -3 gives 5 and is refused, since whole bytes could not be copied without
  // shifting bits.
  if (((offset.x % perByte) + perByte) % perByte != 0) return false;
  for (const RECTL& rc : rects) {
    // Splits the row into a head up to the first byte boundary, whole bytes, and a tail. At 8
    // pixels a byte, columns 3 to 20 give headEnd 8 and tailStart 16: 3 to 7 and 16 to 20 go pixel
    // by pixel and one byte is moved. Columns 3 to 5 give 6 for both, so the head does everything
    // and no byte holding neighbouring pixels is overwritten.
    LONG headEnd = std::min(rc.right, (rc.left + perByte - 1) / perByte * perByte);
    LONG tailStart = std::max(headEnd, rc.right / perByte * perByte);
    for (LONG y = rc.top; y < rc.bottom; ++y) {
      for (LONG x = rc.left; x < headEnd; ++x) writePixel(dst, x, y, readPixel(src, x + offset.x, y + offset.y));
      if (tailStart > headEnd)
        memmove(rowAddress(dst, y) + headEnd / perByte, rowAddress(src, y + offset.y) + (headEnd + offset.x) / perByte,
                size_t((tailStart - headEnd) / perByte));
      for (LONG x = tailStart; x < rc.right; ++x) writePixel(dst, x, y, readPixel(src, x + offset.x, y + offset.y));
    }
  }
  return true;
}

}  // namespace

std::vector<RECTL> clipRectangles(CLIPOBJ* pco, const RECTL& bounds) {
  std::vector<RECTL> rects;
  RECTL rc = bounds;
  if (!pco || pco->iDComplexity == DC_TRIVIAL) {
    if (rc.left < rc.right && rc.top < rc.bottom) rects.push_back(rc);
    return rects;
  }
  if (!intersect(rc, pco->rclBounds)) return rects;
  if (pco->iDComplexity == DC_RECT) {
    rects.push_back(rc);
    return rects;
  }
  struct {
    ULONG c;
    RECTL arcl[32];
  } batch;
  CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0);
  BOOL more;
  do {
    // Cleared before the call and capped after it, so a call that leaves the count unset adds no
    // rectangles and the loop stays inside arcl. A batch may be empty while more is still TRUE, so
    // only the return value ends the enumeration.
    batch.c = 0;
    more = CLIPOBJ_bEnum(pco, sizeof(batch), reinterpret_cast<ULONG*>(&batch));
    ULONG count = batch.c < 32 ? batch.c : 32;
    for (ULONG i = 0; i < count; ++i) {
      RECTL piece = batch.arcl[i];
      if (intersect(piece, rc)) rects.push_back(piece);
    }
  } while (more);
  return rects;
}

ColorTranslator::ColorTranslator(XLATEOBJ* pxlo, ULONG dstFormat)
    : xlo_(pxlo),
      mapping_(pxlo, BMF_24BPP),
      mask_(pixelMask(dstFormat)),
      trivial_(!pxlo || (pxlo->flXlate & XO_TRIVIAL)) {}

ULONG ColorTranslator::operator()(ULONG value) const {
  return (trivial_ ? value : mapping_.target(value)) & mask_;
}

void ColorTranslator::apply(ULONG* values, LONG n) const {
  if (trivial_) {
    for (LONG i = 0; i < n; ++i) values[i] &= mask_;
    return;
  }
  // Values past the end of the table become 0 instead of being looked up beyond cEntries.
  if ((xlo_->flXlate & XO_TABLE) && xlo_->pulXlate) {
    for (LONG i = 0; i < n; ++i)
      values[i] = (values[i] < xlo_->cEntries ? xlo_->pulXlate[values[i]] : 0) & mask_;
    return;
  }
  // Runs of one colour, common in images and fills, translate once.
  ULONG last = 0, lastResult = 0;
  // Needed because last starts at 0: a row beginning with value 0 would otherwise match it and
  // take 0 as its result without being translated.
  bool haveLast = false;
  for (LONG i = 0; i < n; ++i) {
    if (!haveLast || values[i] != last) {
      last = values[i];
      lastResult = mapping_.target(last) & mask_;
      haveLast = true;
    }
    values[i] = lastResult;
  }
}

void drawRop4(SURFOBJ* dst, const RECTL& area, CLIPOBJ* pco, ULONG rop4, const SourceRows* source,
              const BrushPattern* pattern) {
  // Each pixel picks one of the two ROP3s: mask bit 1, or no mask at all, takes the foreground
  // one, mask bit 0 the background one. An operand is fetched if either ROP3 needs it, since the
  // choice can change within a row.
  ULONG fg = rop4Foreground(rop4), bg = rop4Background(rop4);
  bool masked = rop4UsesMask(rop4);
  bool usesS = rop3UsesSource(fg) || rop3UsesSource(bg);
  bool usesP = rop3UsesPattern(fg) || rop3UsesPattern(bg);
  bool usesD = rop3UsesDest(fg) || rop3UsesDest(bg);
  ULONG pixelBits = pixelMask(dst->iBitmapFormat);
  std::vector<RECTL> rects = clipRectangles(pco, area);
  if (rects.empty()) return;

  LONG width = area.right - area.left;
  std::vector<ULONG> d(static_cast<size_t>(width)), s(static_cast<size_t>(width)), p(static_cast<size_t>(width));
  std::vector<BYTE> m(static_cast<size_t>(width), 1);
  for (const RECTL& rc : rects) {
    LONG n = rc.right - rc.left;
    for (LONG y = rc.top; y < rc.bottom; ++y) {
      if (usesD) readRow(dst, rc.left, y, n, d.data());
      if ((usesS || masked) && source) source->row(rc.left, y, n, s.data(), m.data());
      if (usesP && pattern) pattern->row(rc.left, y, n, p.data());
      for (LONG i = 0; i < n; ++i) {
        ULONG rop3 = !masked || m[size_t(i)] ? fg : bg;
        // The result goes back into d, which is read afresh for the next row whenever D matters.
        // The mask drops bits a ROP3 sets above the pixel size: inverting the 8-bpp source value
        // 0x0F gives 0xFFFFFFF0, stored as 0xF0.
        d[size_t(i)] = applyRop3(rop3, p[size_t(i)], s[size_t(i)], d[size_t(i)]) & pixelBits;
      }
      writeRow(dst, rc.left, y, n, d.data());
    }
  }
  touchSurface(dst);
}

bool sharesBits(const SURFOBJ* a, const SURFOBJ* b) {
  if (!a || !b) return false;
  if (a == b || (a->pvBits && a->pvBits == b->pvBits)) return true;
  // With a negative lDelta the last row has the lowest address, so the byte range starts there.
  // The ranges are half open and cover whole strides: two surfaces whose rows interleave in one
  // buffer count as sharing even if no pixel coincides, which costs EngBitBlt only an extra copy.
  const BYTE* aFirst = rowAddress(a, a->lDelta < 0 ? a->sizlBitmap.cy - 1 : 0);
  const BYTE* bFirst = rowAddress(b, b->lDelta < 0 ? b->sizlBitmap.cy - 1 : 0);
  const BYTE* aEnd = aFirst + size_t(a->sizlBitmap.cy) * size_t(a->lDelta < 0 ? -a->lDelta : a->lDelta);
  const BYTE* bEnd = bFirst + size_t(b->sizlBitmap.cy) * size_t(b->lDelta < 0 ? -b->lDelta : b->lDelta);
  return aFirst < bEnd && bFirst < aEnd;
}

// `area` must be non-empty and lie inside the surface, as it is not clipped here. The copy keeps
// the format but is top-down whatever the original's row order. Its pvScan0 points into copy.bits,
// so bits must not be resized while copy.so is in use.
void copySurfaceArea(const SURFOBJ* pso, const RECTL& area, SurfaceCopy& copy) {
  LONG width = area.right - area.left, height = area.bottom - area.top;
  ULONG stride = alignedStride(width, pso->iBitmapFormat);
  copy.bits.assign(size_t(stride) * size_t(height), 0);
  copy.so = SURFOBJ{};
  copy.so.sizlBitmap = SIZEL{width, height};
  copy.so.cjBits = ULONG(copy.bits.size());
  copy.so.pvBits = copy.so.pvScan0 = copy.bits.data();
  copy.so.lDelta = LONG(stride);
  copy.so.iBitmapFormat = pso->iBitmapFormat;
  copy.so.iType = STYPE_BITMAP;
  copy.so.fjBitmap = BMF_TOPDOWN;
  copy.origin = POINTL{area.left, area.top};
  std::vector<ULONG> row(static_cast<size_t>(width));
  for (LONG y = 0; y < height; ++y) {
    readRow(pso, area.left, area.top + y, width, row.data());
    writeRow(&copy.so, 0, y, width, row.data());
  }
}

}  // namespace qv::engine

using namespace qv::engine;

extern "C" {

BOOL APIENTRY EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                        ROP4 rop4) {
  if (!psoTrg || !prclTrg) return qv::fail(ERROR_INVALID_PARAMETER);
  if (!hasBits(psoTrg)) {
    // A device surface: the dispatch draws through a bitmap and the driver's own calls. A driver
    // that hands the same call back for its surface gets a refusal, not a loop.
    static thread_local bool inDeviceRoute = false;
    if (inDeviceRoute || !qv::engine::isDeviceSurface(psoTrg)) return qv::fail(ERROR_NOT_SUPPORTED);
    inDeviceRoute = true;
    BOOL done = qv::engine::deviceBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo,
                                         pptlBrush, rop4);
    inDeviceRoute = false;
    return done;
  }
  ULONG fg = rop4Foreground(rop4), bg = rop4Background(rop4);
  bool masked = rop4UsesMask(rop4);
  bool usesS = rop3UsesSource(fg) || rop3UsesSource(bg);
  bool usesP = rop3UsesPattern(fg) || rop3UsesPattern(bg);
  if (usesS && (!hasBits(psoSrc) || !pptlSrc)) return qv::fail(ERROR_INVALID_PARAMETER);
  if (masked && (!hasBits(psoMask) || psoMask->iBitmapFormat != BMF_1BPP)) return qv::fail(ERROR_INVALID_PARAMETER);

  RECTL target = *prclTrg;
  if (target.left > target.right) std::swap(target.left, target.right);
  if (target.top > target.bottom) std::swap(target.top, target.bottom);
  RECTL area = target;
  if (!intersect(area, surfaceBounds(psoTrg))) return TRUE;

  POINTL srcOffset{0, 0}, maskOffset{0, 0};
  if (usesS) {
    // Taken from the ordered but unclipped target, so cutting the area does not shift the picture:
    // with target.left -10 and source x 0 the offset is 10, and the first visible column, 0, reads
    // source column 10.
    srcOffset = POINTL{pptlSrc->x - target.left, pptlSrc->y - target.top};
    if (!clipToOffsetSurface(area, psoSrc, srcOffset)) return TRUE;
  }
  if (masked) {
    POINTL maskOrigin = pptlMask ? *pptlMask : POINTL{0, 0};
    maskOffset = POINTL{maskOrigin.x - target.left, maskOrigin.y - target.top};
    if (!clipToOffsetSurface(area, psoMask, maskOffset)) return TRUE;
  }
  // Without P the pattern gets no brush and stays invalid. The solid fill below relies on this, as
  // valid() there also means that pbo is not null.
  BrushPattern pattern(usesP ? pbo : nullptr, pptlBrush ? *pptlBrush : POINTL{0, 0});
  if (usesP && !pattern.valid()) return qv::fail(ERROR_INVALID_PARAMETER);

  // A source sharing bits with the destination is read from a copy, so overlaps come out right.
  SurfaceCopy copy;
  const SURFOBJ* src = usesS ? psoSrc : nullptr;
  if (src && sharesBits(src, psoTrg)) {
    // Only the part of the source that the clipped area reads is copied. The offset is then
    // rebased to the copy, whose (0, 0) is that part's corner, which makes it (-area.left,
    // -area.top).
    RECTL reach{area.left + srcOffset.x, area.top + srcOffset.y, area.right + srcOffset.x, area.bottom + srcOffset.y};
    copySurfaceArea(src, reach, copy);
    src = &copy.so;
    srcOffset = POINTL{srcOffset.x - copy.origin.x, srcOffset.y - copy.origin.y};
  }

  // 0xCCCC is S in both halves, so no mask is involved. The overlap copy has to come first:
  // memmove copes with overlap within a single row, but rows are taken top to bottom and could
  // overwrite source rows not yet read.
  if (rop4 == 0xCCCC && (!pxlo || (pxlo->flXlate & XO_TRIVIAL))) {
    if (copyRowsDirectly(psoTrg, clipRectangles(pco, area), src, srcOffset)) {
      touchSurface(psoTrg);
      return TRUE;
    }
  }
  // A solid brush without S, mask or D gives one value for the whole area, so it is computed once;
  // S and D are passed as 0 because fg ignores them.
  if (!usesS && !masked && pattern.valid() && pbo->iSolidColor != 0xFFFFFFFF && !rop3UsesDest(fg)) {
    ULONG value = applyRop3(fg, pbo->iSolidColor, 0, 0);
    for (const RECTL& rc : clipRectangles(pco, area)) fillRect(psoTrg, rc, value);
    touchSurface(psoTrg);
    return TRUE;
  }
  if (!usesS && !usesP && !masked && !rop3UsesDest(fg)) {
    ULONG value = applyRop3(fg, 0, 0, 0);
    for (const RECTL& rc : clipRectangles(pco, area)) fillRect(psoTrg, rc, value);
    touchSurface(psoTrg);
    return TRUE;
  }
  OffsetSource source(src, srcOffset, masked ? psoMask : nullptr, maskOffset, pxlo, psoTrg->iBitmapFormat);
  drawRop4(psoTrg, area, pco, rop4, &source, usesP ? &pattern : nullptr);
  return TRUE;
}

BOOL APIENTRY EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                          POINTL* pptlSrc) {
  if (psoDest && !hasBits(psoDest) && qv::engine::isDeviceSurface(psoDest)) {
    static thread_local bool inDeviceRoute = false;
    if (inDeviceRoute || !prclDest) return qv::fail(inDeviceRoute ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    inDeviceRoute = true;
    BOOL done = qv::engine::deviceCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
    inDeviceRoute = false;
    return done;
  }
  // A null destination or rectangle is refused there; the mask and brush may be null because
  // 0xCCCC uses neither.
  return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}

}  // extern "C"
