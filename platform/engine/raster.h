// The engine's rasteriser: paths to regions, line widening, cosmetic pixel runs and the mix.
//
// Fill rule: a pixel is inside when its centre (the 28.4 point at 16 x, 16 y) is inside the path;
// a centre exactly on an edge counts only for left and top edges. Béziers are flattened to a
// quarter of a pixel. The widener and the cosmetic walker are what the device-surface routes use
// to break a stroke into FillPath or Paint calls; the drawing entries below draw on bitmaps.
#pragma once

#include "engine/path_builder.h"
#include "engine/region.h"

#include <windows.h>
#include <winddi.h>

#include <vector>


namespace qv::engine {

// ---- Scan conversion ----

// The pixels inside a path (closing every figure) under FP_ALTERNATEMODE or FP_WINDINGMODE, as a
// y-banded region. `limit`, when given, bounds the work and the result (the clip's bounds). False
// with the last error set for a bad fill mode, coordinates beyond +-2^27 (28.4 units) or no memory.
bool pathToRegion(const EnginePath& path, ULONG fillMode, Region& out, const RECTL* limit = nullptr);

// A path's figures as polylines of 28.4 points, Béziers flattened to a quarter pixel; closed
// figures keep their closing flag (the last point is not repeated).
struct Polyline {
  std::vector<POINTFIX> points;
  bool closed = false;
  bool resetStyle = false;
};
bool flattenPath(const EnginePath& path, std::vector<Polyline>& out);

// ---- Geometric lines ----

// The outline of a geometric (LA_GEOMETRIC) stroke: elWidth.e is the width in world units and
// pxo maps world to device (NULL: identity), so the pen is the transformed circle. Joins (round,
// bevel, miter; bevel once the miter exceeds eMiterLimit times the width), caps (round, square,
// butt) and the join at the start of closed figures are pieces of `outline`, all turning the same
// way, so filling it with FP_WINDINGMODE covers every stroked pixel once. LA_STYLED cuts the line
// into dashes of pstyle[i].e world units (dash, gap, ...; LA_STARTGAP starts with a gap), each with
// its caps, starting elStyleState.e world units into the style and afresh at PD_RESETSTYLE
// figures. False with the last error set for bad attributes or no memory.
bool widenPath(const EnginePath& path, const LINEATTRS& la, XFORMOBJ* pxo, EnginePath& outline);

// ---- Cosmetic lines ----

// How far one pixel advances the line style, in 1/den of a style unit: xStep along x-major
// lines, yStep along y-major ones (GDIINFO xStyleStep, yStyleStep, denStyleStep; 1, 1, 1 on
// bitmaps).
struct StyleSteps {
  LONG xStep = 1;
  LONG yStep = 1;
  LONG den = 1;
};

// A horizontal run of pixels [xLeft, xRight) on row y; gap runs are style gaps (drawn with the
// mix's background byte).
struct PixelRun {
  LONG y;
  LONG xLeft;
  LONG xRight;
  bool gap;
};

// The pixels of a cosmetic (one pixel wide) stroke by the diamond-exit rule, each segment without
// its last pixel, in drawing order. Styles come from la: LA_ALTERNATE (every other pixel),
// pstyle/cstyle (dash, gap, ... in style units; LA_STARTGAP starts with a gap) or solid;
// la.elStyleState.l carries the style position in and out (high word: element index, low word:
// position in the element in 1/den units); figures marked PD_RESETSTYLE start the style afresh.
// `limit`, when given, bounds the runs listed (the clip's bounds); the style moves on over the
// pixels left out.
bool cosmeticRuns(const EnginePath& path, LINEATTRS& la, const StyleSteps& steps, std::vector<PixelRun>& runs,
                  const RECTL* limit = nullptr);

// The regions of the dash runs and of the gap runs.
bool runsToRegions(const std::vector<PixelRun>& runs, Region& dashes, Region& gaps);

// ---- The mix ----

// The ROP3 over P and D that a mix draws with: the low byte's ROP2 (R2_BLACK 1 ... R2_WHITE 16,
// taken modulo 16 as GDI does) for the foreground, the high byte's for hatch backgrounds and style
// gaps. R2_COPYPEN is 0xF0, R2_NOP 0xAA, R2_XORPEN 0x5A.
ULONG mixRop3(MIX mix, bool background = false);

// ---- Drawing on bitmaps ----

// Paints the pixels of `area` (already in device pixels) clipped to pco and the surface with the
// brush and the mix; `background` selects the mix's high byte (style gaps). The surface must have
// bits. False with the last error set when the brush cannot be realised or memory runs out.
bool paintRegion(SURFOBJ* pso, const Region& area, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 bool background = false);

// The region a CLIPOBJ stands for on a surface (NULL or DC_TRIVIAL: the whole surface).
Region clipRegion(CLIPOBJ* pco, const SURFOBJ* pso);

}  // namespace qv::engine

// The exported drawing services (EngFillPath, EngStrokePath, EngStrokeAndFillPath, EngPaint,
// EngLineTo) are defined in paint_entry.cpp. On a surface with bits they draw through the
// functions above. On a surface without bits (STYPE_DEVICE) they hand the call, unchanged, to the
// device route of the same name below, which the dispatch defines; until it does, weak fallbacks
// answer FALSE with ERROR_NOT_SUPPORTED.
namespace qv::engine {
BOOL deviceFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                    FLONG flOptions);
BOOL deviceStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                      LINEATTRS* plineattrs, MIX mix);
BOOL deviceStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                             LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                             FLONG flOptions);
BOOL devicePaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
BOOL deviceLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* prclBounds,
                  MIX mix);
}  // namespace qv::engine

