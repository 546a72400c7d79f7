// The clip region: none, a rectangle, or a complex region sent as its outline. A clip is recognised by
// the engine's unique id or, failing that, by its bounds and the hash of its outline.
#include "encoder_internal.h"

using xlenc::Out;

namespace {

constexpr ULONG kEnumBatch = 32;

// Laid out as CLIPOBJ_bEnum fills its buffer: the count first, then the rectangles.
struct ClipBatch {
  ULONG c;
  RECTL arcl[kEnumBatch];
};

// The union of every rectangle of a complex clip; all zero when it has none.
RECTL complexBounds(CLIPOBJ* pco) {
  RECTL u{0, 0, 0, 0};
  bool any = false;
  ClipBatch batch;
  CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_ANY, 0);
  BOOL more;
  do {
    // Reset for each round, so a call that returns no rectangles does not add the previous batch
    // again.
    batch.c = 0;
    more = CLIPOBJ_bEnum(pco, sizeof(batch), reinterpret_cast<ULONG*>(&batch));
    for (ULONG i = 0; i < batch.c && i < kEnumBatch; ++i) {
      const RECTL& r = batch.arcl[i];
      // An empty rectangle covers nothing but would still stretch the union, so it is left out.
      if (r.left >= r.right || r.top >= r.bottom) continue;
      if (!any) {
        u = r;
        any = true;
        continue;
      }
      if (r.left < u.left) u.left = r.left;
      if (r.top < u.top) u.top = r.top;
      if (r.right > u.right) u.right = r.right;
      if (r.bottom > u.bottom) u.bottom = r.bottom;
    }
  } while (more);
  return u;
}

// A table-driven CRC. The first four bytes are shifted into the register and inverted; each later
// byte goes through the table, and value() inverts the result once more. Without input the count
// is 0 and the value 0xFFFFFFFF.
class Hasher {
 public:
  explicit Hasher(const DWORD* pTable) : table_(pTable) {}
  void byte(BYTE b) {
    if (count_ < 4) {
      reg_ = (reg_ << 8) | b;
      if (++count_ == 4) reg_ = ~reg_;
      return;
    }
    reg_ = table_[reg_ >> 24] ^ ((reg_ << 8) | b);
    ++count_;
  }
  void dword(DWORD v) {
    for (int i = 0; i < 4; ++i) byte(BYTE(v >> (8 * i)));
  }
  DWORD value() const { return ~reg_; }
  DWORD count() const { return count_; }

 private:
  const DWORD* table_;
  DWORD reg_ = 0;
  DWORD count_ = 0;
};

bool boundsEqual(const LONG cached[4], const RECTL& r) {
  return cached[0] == r.left && cached[1] == r.top && cached[2] == r.right && cached[3] == r.bottom;
}

}  // namespace

// Flags and counts are hashed along with the points, so equal points with different segment types
// give different input. The byte count serves as a second check: one batch of 3 points gives 4 + 4
// + 3 * 8 = 32.
DWORD XlPathHash(const XlEncoder* pEnc, PATHOBJ* ppo, DWORD* pcb) {
  Hasher h(pEnc->adwCrcTable);
  PATHDATA pd;
  PATHOBJ_vEnumStart(ppo);
  BOOL more;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    // In this loop continue jumps to the test of more, so an empty batch is skipped without ending
    // the enumeration.
    if (pd.count == 0 || !pd.pptfx) continue;
    h.dword(pd.flags);
    h.dword(pd.count);
    for (ULONG i = 0; i < pd.count; ++i) {
      h.dword(DWORD(pd.pptfx[i].x));
      h.dword(DWORD(pd.pptfx[i].y));
    }
  } while (more);
  if (pcb) *pcb = h.count();
  return h.value();
}

// Compares the wanted clip with the cached one in two stages, first by the engine's id, then by
// content, and sends operators just for a real change. On failure the cache stays as it was and
// still describes the printer.
BOOL XlSetClip(XlEncoder* pEnc, CLIPOBJ* pco) {
  XlGraphicsState& s = pEnc->state;
  BYTE complexity = XL_CLIP_NONE;
  DWORD uniq = 0;
  RECTL bounds{0, 0, 0, 0};
  if (pco && pco->iDComplexity == DC_RECT) {
    complexity = XL_CLIP_RECT;
    bounds = pco->rclBounds;
  } else if (pco && pco->iDComplexity == DC_COMPLEX) {
    complexity = XL_CLIP_COMPLEX;
    bounds = complexBounds(pco);
  }
  if (pco) uniq = pco->iUniq;
  // An id of 0 identifies nothing, so such a clip goes on to the comparison by content.
  if (uniq != 0 && uniq == s.dwClipUniq && complexity == s.bClipComplexity && boundsEqual(s.alClipBounds, bounds))
    return TRUE;

  DWORD hash = 0, cbHash = 0;
  if (complexity == XL_CLIP_COMPLEX) {
    PATHOBJ* ppo = CLIPOBJ_ppoGetPath(pco);
    if (!ppo) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    hash = XlPathHash(pEnc, ppo, &cbHash);
    // A region with a new id but the same outline passes all these tests, so nothing is sent for
    // it.
    if (hash != s.dwClipHash || cbHash != s.cbClipHash || s.bClipComplexity != XL_CLIP_COMPLEX ||
        !boundsEqual(s.alClipBounds, bounds)) {
      XlSetClipMode(pEnc, XlEnum::eEvenOdd);
      XlEmitPath(pEnc, ppo, FALSE, FALSE, POINTL{0, 0});
      Out(pEnc).ubyteAttr(XlEnum::eInterior, XlAttr::ClipRegion).op(XlOp::SetClipReplace);
    }
    // The path from CLIPOBJ_ppoGetPath belongs to the caller, so it is deleted whether or not it
    // was sent.
    EngDeletePath(ppo);
  } else if (complexity == XL_CLIP_RECT) {
    if (s.bClipComplexity != XL_CLIP_RECT || !boundsEqual(s.alClipBounds, bounds)) {
      Out(pEnc).ubyteAttr(XlEnum::eInterior, XlAttr::ClipRegion);
      XlPutBoundingBox(pEnc, bounds.left, bounds.top, bounds.right, bounds.bottom);
      XlPutOp(pEnc, XlOp::SetClipRectangle);
    }
  } else if (s.bClipComplexity != XL_CLIP_NONE) {
    // Also reached after XlEncoderClearClipCache, when the printer's clip is not known and has to
    // be reset.
    XlPutOp(pEnc, XlOp::SetClipToPage);
  }
  // Stored even when nothing was sent, so that the next call with the same id returns early.
  s.dwClipUniq = uniq;
  s.bClipComplexity = complexity;
  s.alClipBounds[0] = bounds.left;
  s.alClipBounds[1] = bounds.top;
  s.alClipBounds[2] = bounds.right;
  s.alClipBounds[3] = bounds.bottom;
  s.dwClipHash = hash;
  s.cbClipHash = cbHash;
  return TRUE;
}

// XL_CLIP_UNKNOWN equals none of the kinds XlSetClip asks for, so the next call sends its clip, or
// SetClipToPage when there is none.
void XlEncoderClearClipCache(XlEncoder* pEnc) {
  XlGraphicsState& s = pEnc->state;
  s.dwClipUniq = 0;
  s.bClipComplexity = XL_CLIP_UNKNOWN;
  for (LONG& v : s.alClipBounds) v = 0;
  s.dwClipHash = 0;
  s.cbClipHash = 0;
}
