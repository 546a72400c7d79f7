// EngStretchBlt and EngStretchBltROP: stretching, shrinking and mirroring blits in the four
// stretch modes, through a mask and a ROP4.
#include "engine/blt.h"
#include "engine/dispatch.h"
#include "engine/halftone.h"
#include "engine/palette.h"
#include "engine/pixel.h"
#include "engine/rop.h"
#include "engine/xlate.h"
#include "kernel/faults.h"
#include "kernel/handles.h"

namespace qv::engine {
namespace {

// Where the destination pixels of one axis sample the source: the nearest source pixel (by
// centres) and the span [lo, hi) of source pixels that fall on it, clamped to the source.
struct AxisMap {
  // The three lists run in parallel, one entry per destination pixel of the clipped area. Values
  // are absolute source surface coordinates, and a span holds at least one pixel.
  std::vector<LONG> nearest, lo, hi;
};

// first..first+count are destination positions relative to the normalised destination start.
AxisMap mapAxis(LONG first, LONG count, LONG dstSize, LONG srcStart, LONG srcSize, bool mirror, LONG limit) {
  // The scale comes from the whole destination size, though entries exist for the clipped part
  // alone, so clipping doesn't shift the picture. Stretching 2 source pixels onto 4 gives nearest
  // 0, 0, 1, 1; shrinking 4 onto 2 gives nearest 1, 3 and spans [0,2) and [2,4).
  AxisMap map;
  map.nearest.resize(size_t(count));
  map.lo.resize(size_t(count));
  map.hi.resize(size_t(count));
  // The limit is the extent of the source surface, not of the source rectangle. A rectangle
  // reaching past the surface therefore repeats the edge pixel: with limit 10, position 12 becomes
  // 9.
  auto clamp = [limit](long long v) { return LONG(v < 0 ? 0 : v >= limit ? limit - 1 : v); };
  for (LONG i = 0; i < count; ++i) {
    // The products below multiply a position by a size, so they are formed in 64 bits.
    long long u = first + i;
    // Mirroring counts from the far end of the full destination: with dstSize 4, position 0
    // samples as position 3.
    if (mirror) u = dstSize - 1 - u;
    long long nearest = srcStart + (2 * u + 1) * srcSize / (2LL * dstSize);
    long long lo = srcStart + u * srcSize / dstSize;
    long long hi = srcStart + (u + 1) * srcSize / dstSize;
    // When enlarging, a destination pixel can cover less than one source pixel and the division
    // yields an empty span. Widening it to one pixel gives the merging modes something to read.
    if (hi <= lo) hi = lo + 1;
    map.nearest[size_t(i)] = clamp(nearest);
    map.lo[size_t(i)] = clamp(lo);
    // The last included pixel is clamped, not the exclusive end, so a span outside the surface
    // still holds one pixel. With limit 4, [5,7) becomes [3,4).
    map.hi[size_t(i)] = clamp(hi - 1) + 1;
  }
  return map;
}

// S values and mask bits of a stretched source, in one of the four stretch modes.
class StretchSource : public SourceRows {
 public:
  StretchSource(const SURFOBJ* src, const SURFOBJ* mask, POINTL maskShift, XLATEOBJ* pxlo, ULONG dstFormat,
                ULONG mode, const COLORADJUSTMENT* pca, POINTL htOrigin, const RECTL& area, AxisMap columns,
                AxisMap rows)
      : src_(src),
        mask_(mask),
        maskShift_(maskShift),
        colors_(pxlo, src->iBitmapFormat),
        translate_(pxlo, dstFormat),
        dstFormat_(dstFormat),
        mode_(mode),
        pca_(pca),
        htOrigin_(htOrigin),
        area_(area),
        columns_(std::move(columns)),
        rows_(std::move(rows)) {
    // Just the halftone mode produces destination values from averaged colours, so it alone needs
    // a target palette. The other modes leave the conversion to translate_.
    if (mode_ == HALFTONE) {
      target_ = xlateTargetPalette(pxlo, dstFormat);
      COLORREF back;
      bool toMono = xlateToMono(pxlo, &back);
      // For a monochrome translation the bit depends on the background colour: with a white one,
      // white dithers to 1 and black to 0; with a black one the two swap.
      white_ = toMono ? (back == 0xFFFFFF ? 1 : 0) : target_->encode(0xFFFFFF);
      black_ = toMono ? (back == 0x000000 ? 1 : 0) : target_->encode(0x000000);
    }
    // The buffer holds a complete surface row because the column maps index it by absolute x.
    line_.resize(size_t(src->sizlBitmap.cx));
  }

  // x and y are destination coordinates and must lie inside area_, since their offsets from its
  // corner index the maps. The method is const but changes the mutable buffers, so one instance
  // can't serve two threads at once.
  void row(LONG x, LONG y, LONG n, ULONG* source, BYTE* mask) const override {
    size_t first = size_t(x - area_.left);
    size_t r = size_t(y - area_.top);
    // Without a mask the mask buffer is left unwritten.
    if (mask_) sampleMask(first, r, n, mask);
    switch (mode_) {
      case COLORONCOLOR: nearest(first, r, n, source); break;
      case HALFTONE: halftone(x, y, first, r, n, source); break;
      // stretch() lets through no mode outside the four, so this branch gets BLACKONWHITE and
      // WHITEONBLACK.
      default: combine(first, r, n, source); break;
    }
  }

 private:
  // Keeps the last row read, which saves repeated reads when enlarging maps several destination
  // rows to one source row. The returned pointer shows another row's pixels after a call with a
  // different sy.
  const ULONG* sourceLine(LONG sy) const {
    if (sy != lineY_) {
      readRow(src_, 0, sy, src_->sizlBitmap.cx, line_.data());
      lineY_ = sy;
    }
    return line_.data();
  }

  void sampleMask(size_t first, size_t r, LONG n, BYTE* mask) const {
    // The mask is sampled at the nearest source pixel in every mode, including those that merge
    // several pixels. With the source starting at column 10 and the mask origin at 3, the shift is
    // -7 and source column 12 reads mask column 5.
    LONG my = rows_.nearest[r] + maskShift_.y;
    for (LONG i = 0; i < n; ++i) {
      LONG mx = columns_.nearest[first + size_t(i)] + maskShift_.x;
      // Positions beyond the mask count as 0, which selects the background half of the ROP4.
      bool inside = mx >= 0 && my >= 0 && mx < mask_->sizlBitmap.cx && my < mask_->sizlBitmap.cy;
      mask[i] = inside ? BYTE(readPixel(mask_, mx, my) & 1) : 0;
    }
  }

  void nearest(size_t first, size_t r, LONG n, ULONG* source) const {
    const ULONG* line = sourceLine(rows_.nearest[r]);
    for (LONG i = 0; i < n; ++i) source[i] = line[columns_.nearest[first + size_t(i)]];
    // Pixels are picked first and translated afterwards, so the whole run goes through the
    // translation in one call.
    translate_.apply(source, n);
  }

  // BLACKONWHITE keeps 0 bits (AND), WHITEONBLACK keeps 1 bits (OR) of the pixels that merge.
  void combine(size_t first, size_t r, LONG n, ULONG* source) const {
    bool useAnd = mode_ == BLACKONWHITE;
    // The start value is neutral for the operation: all ones for AND, zero for OR. Spans are never
    // empty, so it is always combined with a real pixel.
    for (LONG i = 0; i < n; ++i) source[i] = useAnd ? 0xFFFFFFFFu : 0;
    for (LONG sy = rows_.lo[r]; sy < rows_.hi[r]; ++sy) {
      const ULONG* line = sourceLine(sy);
      for (LONG i = 0; i < n; ++i) {
        size_t c = first + size_t(i);
        for (LONG sx = columns_.lo[c]; sx < columns_.hi[c]; ++sx) {
          if (useAnd)
            source[i] &= line[sx];
          else
            source[i] |= line[sx];
        }
      }
    }
    // The merge works on raw source values, before translation. For indexed formats that combines
    // the bits of the indices, not the colours: 1 bpp pixels 1 and 0 give 0 with AND and 1 with
    // OR.
    translate_.apply(source, n);
  }

  // The average colour of the merging pixels, adjusted, then dithered (1 bpp) or matched.
  void halftone(LONG x, LONG y, size_t first, size_t r, LONG n, ULONG* source) const {
    // Four sums per destination pixel: red, green, blue and the number of pixels added. The assign
    // also clears what the previous row left.
    sums_.assign(size_t(n) * 4, 0);
    for (LONG sy = rows_.lo[r]; sy < rows_.hi[r]; ++sy) {
      // Going row by row on the outside reads a source row once for the whole run, instead of once
      // per destination pixel.
      const ULONG* line = sourceLine(sy);
      for (LONG i = 0; i < n; ++i) {
        size_t c = first + size_t(i);
        unsigned long long* sum = &sums_[size_t(i) * 4];
        for (LONG sx = columns_.lo[c]; sx < columns_.hi[c]; ++sx) {
          COLORREF color = colors_.source(line[sx]);
          sum[0] += redOf(color), sum[1] += greenOf(color), sum[2] += blueOf(color), sum[3] += 1;
        }
      }
    }
    for (LONG i = 0; i < n; ++i) {
      const unsigned long long* sum = &sums_[size_t(i) * 4];
      unsigned long long count = sum[3] ? sum[3] : 1;
      // Adding half the count rounds to nearest: channel values 10 and 13 sum to 23, and (23 + 1)
      // / 2 gives 12.
      COLORREF color = makeColor(ULONG((sum[0] + count / 2) / count), ULONG((sum[1] + count / 2) / count),
                                 ULONG((sum[2] + count / 2) / count));
      color = adjustColor(color, pca_);
      if (dstFormat_ == BMF_1BPP) {
        // The threshold depends on the position relative to the halftone origin, not to the run,
        // so pieces drawn separately join without a break in the pattern.
        bool lit = ditherThreshold(x + i - htOrigin_.x, y - htOrigin_.y) < ditherLevel(color);
        source[i] = lit ? white_ : black_;
      } else {
        source[i] = target_->encode(color) & pixelMask(dstFormat_);
      }
    }
  }

  const SURFOBJ* src_;
  const SURFOBJ* mask_;
  // Added to a source coordinate, this gives the mask coordinate.
  POINTL maskShift_;
  ColorMapping colors_;
  ColorTranslator translate_;
  ULONG dstFormat_;
  ULONG mode_;
  const COLORADJUSTMENT* pca_;
  POINTL htOrigin_;
  // The clipped destination area; its corner is entry 0 of both maps.
  RECTL area_;
  AxisMap columns_, rows_;
  std::shared_ptr<const Palette> target_;
  ULONG white_ = 1, black_ = 0;
  mutable std::vector<ULONG> line_;
  // No row is cached at first; -1 can't match, because mapped rows are clamped to 0 or more.
  mutable LONG lineY_ = -1;
  mutable std::vector<unsigned long long> sums_;
};

// Orders the edges and reports which axes were reversed: left 10, right 2 becomes 2..10 with
// mirrorX set. Equal edges stay an empty, unmirrored rectangle.
void normalise(RECTL& rc, bool& mirrorX, bool& mirrorY) {
  mirrorX = rc.left > rc.right;
  mirrorY = rc.top > rc.bottom;
  if (mirrorX) std::swap(rc.left, rc.right);
  if (mirrorY) std::swap(rc.top, rc.bottom);
}

// A stretch onto a device surface goes through the dispatch's bitmap route; a driver that hands
// the call back for its own surface gets a refusal, not a loop.
bool stretchToDevice(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                     COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                     ULONG iMode, BRUSHOBJ* pbo, DWORD rop4, bool withRop, BOOL* done) {
  // False means the call isn't for this route and *done is untouched; true means *done holds the
  // final result. The source must have bits to go this way.
  if (!psoDest || hasBits(psoDest) || !qv::engine::isDeviceSurface(psoDest) || !hasBits(psoSrc)) return false;
  // The flag is per thread, so a stretch running on one thread doesn't make another thread's call
  // look like a re-entry.
  static thread_local bool inDeviceRoute = false;
  if (inDeviceRoute) {
    *done = fail(ERROR_NOT_SUPPORTED);
    return true;
  }
  inDeviceRoute = true;
  *done = qv::engine::deviceStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc,
                                          pptlMask, iMode, pbo, rop4, withRop);
  inDeviceRoute = false;
  return true;
}

BOOL stretch(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
             POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo,
             ULONG rop4) {
  // Arguments are checked before anything is drawn, so a refusal leaves the destination unchanged.
  if (!psoDest || !prclDest || !prclSrc) return fail(ERROR_INVALID_PARAMETER);
  if (iMode < BLACKONWHITE || iMode > HALFTONE) return fail(ERROR_INVALID_PARAMETER);
  if (!hasBits(psoDest) || !hasBits(psoSrc)) return fail(ERROR_NOT_SUPPORTED);
  bool masked = rop4UsesMask(rop4);
  if (masked && (!hasBits(psoMask) || psoMask->iBitmapFormat != BMF_1BPP)) return fail(ERROR_INVALID_PARAMETER);
  // The brush matters if either half of the ROP4 uses the pattern; otherwise it is ignored and may
  // be null.
  bool usesP = rop3UsesPattern(rop4Foreground(rop4)) || rop3UsesPattern(rop4Background(rop4));
  BrushPattern pattern(usesP ? pbo : nullptr, POINTL{0, 0});
  if (usesP && !pattern.valid()) return fail(ERROR_INVALID_PARAMETER);

  RECTL dst = *prclDest, src = *prclSrc;
  bool dstMirrorX, dstMirrorY, srcMirrorX, srcMirrorY;
  normalise(dst, dstMirrorX, dstMirrorY);
  normalise(src, srcMirrorX, srcMirrorY);
  LONG dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  LONG sw = src.right - src.left, sh = src.bottom - src.top;
  // An empty destination succeeds with nothing to draw, and is tested before the source, so it
  // succeeds even with an empty source.
  if (dw <= 0 || dh <= 0) return TRUE;
  if (sw <= 0 || sh <= 0) return fail(ERROR_INVALID_PARAMETER);
  // dst keeps its full size for the scale, while area is cut to the surface and decides which
  // pixels are computed.
  RECTL area = dst;
  if (!intersect(area, surfaceBounds(psoDest))) return TRUE;

  // A source sharing bits with the destination is read from a copy of it.
  SurfaceCopy copy;
  const SURFOBJ* source = psoSrc;
  if (sharesBits(psoSrc, psoDest)) {
    // The whole surface is copied, not just the source rectangle, so the source coordinates and
    // the mask shift stay valid.
    copySurfaceArea(psoSrc, surfaceBounds(psoSrc), copy);
    source = &copy.so;
  }
  LONG limitX = source->sizlBitmap.cx, limitY = source->sizlBitmap.cy;
  // Mirroring both rectangles on an axis cancels out, so the axis is reversed just when exactly
  // one of them is.
  AxisMap columns = mapAxis(area.left - dst.left, area.right - area.left, dw, src.left, sw, dstMirrorX != srcMirrorX,
                            limitX);
  AxisMap rows = mapAxis(area.top - dst.top, area.bottom - area.top, dh, src.top, sh, dstMirrorY != srcMirrorY, limitY);
  POINTL maskOrigin = pptlMask ? *pptlMask : POINTL{0, 0};
  // The source's upper left pixel corresponds to the mask origin.
  POINTL maskShift{maskOrigin.x - src.left, maskOrigin.y - src.top};
  POINTL htOrigin = pptlHTOrg ? *pptlHTOrg : POINTL{0, 0};
  StretchSource sampler(source, masked ? psoMask : nullptr, maskShift, pxlo, psoDest->iBitmapFormat, iMode, pca,
                        htOrigin, area, std::move(columns), std::move(rows));
  drawRop4(psoDest, area, pco, rop4, &sampler, usesP ? &pattern : nullptr);
  return TRUE;
}

}  // namespace
}  // namespace qv::engine

using namespace qv::engine;

extern "C" {

BOOL APIENTRY EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                            POINTL* pptlMask, ULONG iMode) {
  // Set by stretchToDevice when it returns true, and read in that case alone.
  BOOL done;
  if (stretchToDevice(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                      nullptr, 0, false, &done))
    return done;
  // With a mask the source is copied where the mask is 1 and the destination kept where it is 0.
  return stretch(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode, nullptr,
                 psoMask ? 0xAACC : 0xCCCC);
}

BOOL APIENTRY EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                               POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  // The injected fault is checked first, so it takes effect before the arguments are looked at.
  DWORD injected = 0;
  if (qv::injectedFault("EngStretchBltROP", &injected)) return qv::fail(injected);
  BOOL done;
  if (stretchToDevice(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode, pbo,
                      rop4, true, &done))
    return done;
  // The bitmap route keeps the low 16 bits, the foreground and background ROP3; the device route
  // above gets the value whole.
  return stretch(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode, pbo,
                 rop4 & 0xFFFF);
}

}  // extern "C"
