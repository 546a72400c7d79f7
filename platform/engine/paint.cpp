// Painting regions of a bitmap with a brush and a mix: the last step of every path fill, stroke
// and paint the engine draws itself.
#include "engine/raster.h"

#include "engine/brush.h"
#include "engine/clip_object.h"
#include "engine/pixel.h"
#include "engine/rop.h"
#include "kernel/handles.h"

#include <new>
#include <memory>
#include <vector>

namespace qv::engine {

ULONG mixRop3(MIX mix, bool background) {
  ULONG rop2 = background ? (mix >> 8) & 0xFF : mix & 0xFF;
  // ROP2 n - 1 is a truth table over (P, D) with bit index 2 P + D; spread it over S.
  ULONG table = (rop2 - 1) & 0x0F;
  ULONG rop3 = 0;
  for (ULONG i = 0; i < 8; ++i) {
    ULONG p = (i >> 2) & 1, d = i & 1;
    if (table & (1u << (2 * p + d))) rop3 |= 1u << i;
  }
  return rop3;
}

Region clipRegion(CLIPOBJ* pco, const SURFOBJ* pso) {
  Region whole(surfaceBounds(pso));
  if (!pco || pco->iDComplexity == DC_TRIVIAL) return whole;
  if (pco->iDComplexity == DC_COMPLEX) {
    if (EngineClip* clip = EngineClip::from(pco)) return clip->region().intersect(whole);
  }
  return Region(pco->rclBounds).intersect(whole);
}

bool paintRegion(SURFOBJ* pso, const Region& area, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 bool background) {
  if (!hasBits(pso)) return fail(ERROR_INVALID_PARAMETER);
  try {
    Region target = area.intersect(clipRegion(pco, pso));
    if (target.empty()) return true;
    ULONG rop3 = mixRop3(mix, background);
    POINTL origin = pptlBrushOrg ? *pptlBrushOrg : POINTL{0, 0};
    // A hatch's background pixels take the mix's background byte (transparent hatches keep them).
    ULONG backRop3 = background ? rop3 : mixRop3(mix, true);
    bool usesP = rop3UsesPattern(rop3) || rop3UsesPattern(backRop3);
    BrushPattern brush(usesP || backRop3 != rop3 ? pbo : nullptr, origin);
    if (usesP && !brush.valid()) return fail(ERROR_INVALID_PARAMETER);
    bool split = brush.isHatch() && backRop3 != rop3;
    bool usesD = rop3UsesDest(rop3) || (split && rop3UsesDest(backRop3));
    ULONG mask = pixelMask(pso->iBitmapFormat);
    std::vector<ULONG> p, d;
    std::unique_ptr<bool[]> onLine;
    for (const RECTL& rc : target.rects()) {
      LONG n = rc.right - rc.left;
      p.assign(size_t(n), 0);
      d.resize(size_t(n));
      if (split) onLine.reset(new bool[size_t(n)]);
      for (LONG y = rc.top; y < rc.bottom; ++y) {
        if (usesP) brush.row(rc.left, y, n, p.data());
        if (usesD) readRow(pso, rc.left, y, n, d.data());
        if (split) brush.lineRow(rc.left, y, n, onLine.get());
        for (LONG i = 0; i < n; ++i) {
          ULONG op = split && !onLine[size_t(i)] ? backRop3 : rop3;
          d[size_t(i)] = applyRop3(op, p[size_t(i)], 0, d[size_t(i)]) & mask;
        }
        writeRow(pso, rc.left, y, n, d.data());
      }
    }
    touchSurface(pso);
    return true;
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

}  // namespace qv::engine
