// The engine's path, line and paint services: EngFillPath, EngStrokePath, EngStrokeAndFillPath,
// EngPaint and EngLineTo. They draw on surfaces with bits; a device surface's call goes on to the
// dispatch's device route of the same name.
#include "engine/raster.h"

#include "engine/pixel.h"
#include "kernel/handles.h"

#include <new>
#include <vector>

namespace qv::engine {

namespace {

// The bounds of what a drawing on the surface may touch: the clip's region inside the surface.
RECTL drawLimit(CLIPOBJ* pco, const SURFOBJ* pso) {
  // Only a bounding box, used to keep path work small. The exact shape of a complex clip is
  // applied later, in paintRegion.
  RECTL limit = surfaceBounds(pso);
  if (pco && pco->iDComplexity != DC_TRIVIAL) intersect(limit, pco->rclBounds);
  return limit;
}

bool fillPath(SURFOBJ* pso, const EnginePath& path, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
              ULONG fillMode) {
  RECTL limit = drawLimit(pco, pso);
  // Nothing can be drawn, which counts as success, and the path is not scanned.
  if (limit.left >= limit.right || limit.top >= limit.bottom) return true;
  Region area;
  if (!pathToRegion(path, fillMode, area, &limit)) return false;
  return paintRegion(pso, area, pco, pbo, pptlBrushOrg, mix);
}

bool strokeCosmetic(SURFOBJ* pso, const EnginePath& path, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                    LINEATTRS& la, MIX mix) {
  RECTL limit = drawLimit(pco, pso);
  std::vector<PixelRun> runs;
  Region dashes, gaps;
  // cosmeticRuns stores the advanced style state in la before anything is painted, so a later
  // paint failure does not take it back. Runs outside the limit are left out, but the style still
  // moves over them.
  if (!cosmeticRuns(path, la, StyleSteps{}, runs, &limit) || !runsToRegions(runs, dashes, gaps)) return false;
  // runsToRegions takes the dashes out of the gaps, so a pixel covered by both is painted once, as
  // a dash.
  if (!paintRegion(pso, dashes, pco, pbo, pptlBrushOrg, mix)) return false;
  // A background mix of R2_NOP leaves the gaps alone.
  if (gaps.empty() || mixRop3(mix, true) == 0xAA) return true;
  // The last argument selects the mix's high byte, the background mix, for the gaps.
  return paintRegion(pso, gaps, pco, pbo, pptlBrushOrg, mix, true);
}

// A geometric line is turned into its outline and filled. Winding mode keeps places where the
// outline overlaps itself solid, where alternate mode could leave holes. The transform matters
// just for this widening.
bool strokePath(SURFOBJ* pso, const EnginePath& path, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                POINTL* pptlBrushOrg, LINEATTRS& la, MIX mix) {
  if (!(la.fl & LA_GEOMETRIC)) return strokeCosmetic(pso, path, pco, pbo, pptlBrushOrg, la, mix);
  EnginePath outline;
  if (!widenPath(path, la, pxo, outline)) return false;
  return fillPath(pso, outline, pco, pbo, pptlBrushOrg, mix, FP_WINDINGMODE);
}

// Alternate is the fallback whenever the winding bit is clear.
ULONG fillModeOf(FLONG flOptions) { return (flOptions & FP_WINDINGMODE) ? FP_WINDINGMODE : FP_ALTERNATEMODE; }

}  // namespace

}  // namespace qv::engine

using namespace qv::engine;

extern "C" {

BOOL APIENTRY EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                          FLONG flOptions) {
  if (!pso || !ppo) return qv::fail(ERROR_INVALID_PARAMETER);
  // The device route comes before the path is resolved, so a device surface is not bound to paths
  // that EnginePath::from recognises.
  if (!hasBits(pso)) return deviceFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
  qv::EnginePath* path = qv::EnginePath::from(ppo);
  if (!path) return qv::fail(ERROR_INVALID_PARAMETER);
  return fillPath(pso, *path, pco, pbo, pptlBrushOrg, mix, fillModeOf(flOptions));
}

BOOL APIENTRY EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  if (!pso || !ppo || !plineattrs) return qv::fail(ERROR_INVALID_PARAMETER);
  if (!hasBits(pso)) return deviceStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
  qv::EnginePath* path = qv::EnginePath::from(ppo);
  if (!path) return qv::fail(ERROR_INVALID_PARAMETER);
  return strokePath(pso, *path, pco, pxo, pbo, pptlBrushOrg, *plineattrs, mix);
}

// The fill comes first so that the stroke stays visible on top of it. Both share one mix and one
// brush origin. If the stroke fails, the fill is already on the surface.
BOOL APIENTRY EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                   LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                   FLONG flOptions) {
  if (!pso || !ppo || !plineattrs) return qv::fail(ERROR_INVALID_PARAMETER);
  if (!hasBits(pso))
    return deviceStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill,
                                   flOptions);
  qv::EnginePath* path = qv::EnginePath::from(ppo);
  if (!path) return qv::fail(ERROR_INVALID_PARAMETER);
  if (!fillPath(pso, *path, pco, pboFill, pptlBrushOrg, mixFill, fillModeOf(flOptions))) return FALSE;
  return strokePath(pso, *path, pco, pxo, pboStroke, pptlBrushOrg, *plineattrs, mixFill);
}

BOOL APIENTRY EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  if (!pso) return qv::fail(ERROR_INVALID_PARAMETER);
  if (!hasBits(pso)) return devicePaint(pso, pco, pbo, pptlBrushOrg, mix);
  // clipRegion runs before paintRegion is entered, so its allocations are outside that function's
  // own handler. This one keeps the exception from leaving the C entry point.
  try {
    return paintRegion(pso, clipRegion(pco, pso), pco, pbo, pptlBrushOrg, mix);
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL APIENTRY EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                        RECTL* prclBounds, MIX mix) {
  if (!pso) return qv::fail(ERROR_INVALID_PARAMETER);
  if (!hasBits(pso)) return deviceLineTo(pso, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
  // 2^23 pixels times 16 is 2^27, the same bound cosmeticRuns puts on its fixed-point coordinates.
  const LONG limit = 1L << 23;  // pixels whose 28.4 coordinates stay in range
  for (LONG v : {x1, y1, x2, y2})
    if (v < -limit || v > limit) return qv::fail(ERROR_ARITHMETIC_OVERFLOW);
  qv::EnginePath path;
  if (!path.moveTo(POINTFIX{x1 * 16, y1 * 16}) || !path.lineTo(POINTFIX{x2 * 16, y2 * 16})) return FALSE;
  // Zeroed attributes mean a solid cosmetic line, so there are no gaps to paint. The end pixel is
  // left out: from (0,0) to (3,0) lights columns 0, 1 and 2.
  LINEATTRS la{};
  return strokeCosmetic(pso, path, pco, pbo, nullptr, la, mix);
}

}  // extern "C"
