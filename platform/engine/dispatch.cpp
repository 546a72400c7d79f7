// The dispatch of DDI drawing calls to the driver's hooked functions or the engine, and the
// routes that break a call on a device surface into other calls the driver hooks.
#include "engine/dispatch.h"

#include "engine/clip_object.h"
#include "engine/path_builder.h"
#include "engine/pixel.h"
#include "engine/region.h"
#include "engine/rop.h"
#include "engine/surface.h"
#include "kernel/handles.h"

#include <mutex>
#include <new>
#include <unordered_map>

namespace qv::engine {

namespace {

using PFN_DrvBitBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                               POINTL*, ROP4);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*,
                                   RECTL*, POINTL*, ULONG);
using PFN_DrvStretchBltROP = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                                      RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD);
using PFN_DrvPlgBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, POINTFIX*,
                               RECTL*, POINTL*, ULONG);
using PFN_DrvAlphaBlend = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*);
using PFN_DrvTransparentBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG);
using PFN_DrvGradientFill = BOOL (*)(SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, PVOID, ULONG, RECTL*, POINTL*,
                                     ULONG);
using PFN_DrvTextOut = BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                                MIX);
using PFN_DrvFillPath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
using PFN_DrvStrokePath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
using PFN_DrvStrokeAndFillPath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*,
                                          POINTL*, MIX, FLONG);
using PFN_DrvPaint = BOOL (*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX);
using PFN_DrvLineTo = BOOL (*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX);

// The driver's function of a DDI index for a surface of its device; NULL when it has none.
template <class Fn>
Fn deviceCall(const SURFOBJ* pso, ULONG index) {
  // A surface without a device handle belongs to no driver, so there is nothing to look up.
  if (!pso || !pso->hdev) return nullptr;
  // The index and Fn must belong together: the cast below accepts any signature, and the compiler
  // cannot catch a mismatch.
  PFN pfn = deviceFunction(pso->hdev, index);
  return pfn ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(pfn)) : nullptr;
}

// The same, only when the surface hooks the call.
template <class Fn>
Fn hookedCall(const SURFOBJ* pso, FLONG hook, ULONG index) {
  // The hook flag is tested first, so a driver that exports the function is still passed over for
  // a surface that does not hook it.
  return pso && (surfaceHooks(pso) & hook) ? deviceCall<Fn>(pso, index) : nullptr;
}

// The foreground rop3 goes in the low byte and the background rop3 in the high byte: 0xF0 for both
// gives 0xF0F0.
ULONG mixRop4(MIX mix) { return (mixRop3(mix, true) << 8) | mixRop3(mix); }

// The part of the surface a clip lets a drawing reach.
RECTL reachOf(CLIPOBJ* pco, const SURFOBJ* pso) {
  // No clip or a trivial one leaves the whole surface. A clip that misses the surface gives an
  // empty rectangle, which callers must expect.
  RECTL rc = surfaceBounds(pso);
  if (pco && pco->iDComplexity != DC_TRIVIAL && !intersect(rc, pco->rclBounds)) return RECTL{0, 0, 0, 0};
  return rc;
}

// Moves pixels between a device surface and a bitmap through the device's DrvCopyBits, or its
// DrvBitBlt with SRCCOPY when it has no DrvCopyBits.
BOOL transfer(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, RECTL* prclDst, POINTL* pptlSrc) {
  // Works in both directions: the target's driver is used when the target is the device surface,
  // otherwise the source's, as when pixels are read back.
  SURFOBJ* device = isDeviceSurface(psoDst) ? psoDst : psoSrc;
  // Asks for the function without looking at the hook flags, since this route runs precisely when
  // the surface did not hook the original call. Calling the driver directly also keeps a blit from
  // coming back into ddiBitBlt and looping.
  if (auto copyBits = deviceCall<PFN_DrvCopyBits>(device, INDEX_DrvCopyBits))
    return copyBits(psoDst, psoSrc, pco, nullptr, prclDst, pptlSrc);
  // No colour translation is passed, so both surfaces must share one format; drawThroughBitmap
  // creates its bitmap that way. 0xCCCC is SRCCOPY for foreground and background, so no mask or
  // brush is needed.
  if (auto bitBlt = deviceCall<PFN_DrvBitBlt>(device, INDEX_DrvBitBlt))
    return bitBlt(psoDst, psoSrc, nullptr, pco, nullptr, prclDst, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
  return qv::fail(ERROR_NOT_SUPPORTED);
}

// Paints a region of a device surface through the Paint route.
BOOL paintArea(SURFOBJ* pso, const Region& area, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  // Nothing to paint counts as success, and the driver is not called.
  if (area.empty()) return TRUE;
  // The clip lives on the stack and is valid only during the call. setRegion can throw
  // std::bad_alloc, which the path routes catch.
  EngineClip clip;
  clip.setRegion(area);
  return ddiPaint(pso, clip.clipObj(), pbo, pptlBrushOrg, mix);
}

std::mutex& stepsLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<HDEV, StyleSteps>& styleSteps() {
  static std::unordered_map<HDEV, StyleSteps> map;
  return map;
}

// Line ends beyond this (in pixels) leave the range of 28.4 coordinates the rasteriser takes.
constexpr LONG kPixelLimit = 1L << 23;

}  // namespace

// A surface that is not an STYPE_BITMAP but has pvScan0 set is not counted here, because the
// engine can draw into its bits directly.
bool isDeviceSurface(const SURFOBJ* pso) { return pso && pso->iType != STYPE_BITMAP && !pso->pvScan0; }

// ---- The calls GDI makes ----

BOOL ddiBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  // The target's driver has first claim. The source's driver is tried next, so a blit from a
  // device surface into a bitmap still reaches the driver that can read it.
  auto fn = hookedCall<PFN_DrvBitBlt>(psoTrg, HOOK_BITBLT, INDEX_DrvBitBlt);
  if (!fn) fn = hookedCall<PFN_DrvBitBlt>(psoSrc, HOOK_BITBLT, INDEX_DrvBitBlt);
  // The driver's answer is final here: a failure is returned and no other route is tried, unlike
  // in the path and paint calls below.
  if (fn) return fn(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  if (isDeviceSurface(psoTrg))
    return deviceBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL ddiCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
  // Same order as in ddiBitBlt: target's driver, source's driver, device route, engine.
  auto fn = hookedCall<PFN_DrvCopyBits>(psoDest, HOOK_COPYBITS, INDEX_DrvCopyBits);
  if (!fn) fn = hookedCall<PFN_DrvCopyBits>(psoSrc, HOOK_COPYBITS, INDEX_DrvCopyBits);
  if (fn) return fn(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
  if (isDeviceSurface(psoDest)) return deviceCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
  return EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
}

BOOL ddiStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode) {
  if (auto fn = hookedCall<PFN_DrvStretchBlt>(psoDest, HOOK_STRETCHBLT, INDEX_DrvStretchBlt))
    return fn(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
  // Shares the route of StretchBltROP. With withRop false the null brush and the 0xCCCC are not
  // used.
  if (isDeviceSurface(psoDest))
    return deviceStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                               nullptr, 0xCCCC, false);
  return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
}

BOOL ddiStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  if (auto fn = hookedCall<PFN_DrvStretchBltROP>(psoDest, HOOK_STRETCHBLTROP, INDEX_DrvStretchBltROP))
    return fn(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode, pbo, rop4);
  // Passing true for withRop makes the route honour the brush and rop4, also when it decides
  // whether the old pixels are needed.
  if (isDeviceSurface(psoDest))
    return deviceStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                               pbo, rop4, true);
  return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode, pbo,
                          rop4);
}

BOOL ddiPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
               POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode) {
  // There is no device route for this call: without a hook it goes straight to the engine
  // function, device surface or not. The same holds for ddiAlphaBlend, ddiTransparentBlt,
  // ddiGradientFill and ddiTextOut.
  if (auto fn = hookedCall<PFN_DrvPlgBlt>(psoTrg, HOOK_PLGBLT, INDEX_DrvPlgBlt))
    return fn(psoTrg, psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, iMode);
  return EngPlgBlt(psoTrg, psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, iMode);
}

BOOL ddiAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                   BLENDOBJ* pBlendObj) {
  if (auto fn = hookedCall<PFN_DrvAlphaBlend>(psoDest, HOOK_ALPHABLEND, INDEX_DrvAlphaBlend))
    return fn(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj);
  return EngAlphaBlend(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj);
}

BOOL ddiTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst, RECTL* prclSrc,
                       ULONG iTransColor, ULONG ulReserved) {
  if (auto fn = hookedCall<PFN_DrvTransparentBlt>(psoDst, HOOK_TRANSPARENTBLT, INDEX_DrvTransparentBlt))
    return fn(psoDst, psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved);
  return EngTransparentBlt(psoDst, psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved);
}

BOOL ddiGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh,
                     ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
  if (auto fn = hookedCall<PFN_DrvGradientFill>(psoDest, HOOK_GRADIENTFILL, INDEX_DrvGradientFill))
    return fn(psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg, ulMode);
  return EngGradientFill(psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg, ulMode);
}

BOOL ddiTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  if (auto fn = hookedCall<PFN_DrvTextOut>(pso, HOOK_TEXTOUT, INDEX_DrvTextOut))
    return fn(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
  return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
}

BOOL ddiFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
  auto fn = hookedCall<PFN_DrvFillPath>(pso, HOOK_FILLPATH, INDEX_DrvFillPath);
  // FALSE from the driver is taken as a refusal, not as the end of the call: the path then goes
  // down the device route or to the engine.
  if (fn && fn(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions)) return TRUE;
  if (isDeviceSurface(pso)) return deviceFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
  return EngFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
}

BOOL ddiStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix) {
  auto fn = hookedCall<PFN_DrvStrokePath>(pso, HOOK_STROKEPATH, INDEX_DrvStrokePath);
  // As in ddiFillPath, a driver that answers FALSE hands the path back to be broken into simpler
  // calls.
  if (fn && fn(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix)) return TRUE;
  if (isDeviceSurface(pso)) return deviceStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
  return EngStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
}

BOOL ddiStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
  auto fn = hookedCall<PFN_DrvStrokeAndFillPath>(pso, HOOK_STROKEANDFILLPATH, INDEX_DrvStrokeAndFillPath);
  // A refusal leads to deviceStrokeAndFillPath, which offers the fill and the stroke to the driver
  // separately.
  if (fn && fn(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions)) return TRUE;
  if (isDeviceSurface(pso))
    return deviceStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill,
                                   flOptions);
  return EngStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
}

BOOL ddiPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  auto fn = hookedCall<PFN_DrvPaint>(pso, HOOK_PAINT, INDEX_DrvPaint);
  // Paint is where the path routes end up. If the driver does not take it, devicePaint turns it
  // into a ddiBitBlt, and without a hook there deviceBitBlt draws through a bitmap.
  if (fn && fn(pso, pco, pbo, pptlBrushOrg, mix)) return TRUE;
  if (isDeviceSurface(pso)) return devicePaint(pso, pco, pbo, pptlBrushOrg, mix);
  return EngPaint(pso, pco, pbo, pptlBrushOrg, mix);
}

BOOL ddiLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* prclBounds,
               MIX mix) {
  if (auto fn = hookedCall<PFN_DrvLineTo>(pso, HOOK_LINETO, INDEX_DrvLineTo))
    return fn(pso, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
  // On a device surface the line becomes a two-point path and continues through ddiStrokePath.
  if (isDeviceSurface(pso)) return deviceLineTo(pso, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
  return EngLineTo(pso, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
}

// ---- Device routes of the paths ----

BOOL deviceFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                    FLONG flOptions) {
  EnginePath* path = EnginePath::from(ppo);
  if (!pso || !path) return qv::fail(ERROR_INVALID_PARAMETER);
  try {
    // This is only the clip's bounding rectangle. The exact shape of a complex clip is applied by
    // the intersection with clipRegion below.
    RECTL reach = reachOf(pco, pso);
    Region shape;
    // A missing FP_WINDINGMODE flag means alternate fill; other option bits are ignored.
    if (!pathToRegion(*path, (flOptions & FP_WINDINGMODE) ? FP_WINDINGMODE : FP_ALTERNATEMODE, shape, &reach))
      return FALSE;
    // The path is painted as one region, so a pixel covered by several figures is painted once.
    // That matters for mixes that read the target, such as XOR, where a second pass would undo the
    // first.
    return paintArea(pso, shape.intersect(clipRegion(pco, pso)), pbo, pptlBrushOrg, mix);
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL deviceStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                      LINEATTRS* plineattrs, MIX mix) {
  EnginePath* path = EnginePath::from(ppo);
  if (!pso || !path || !plineattrs) return qv::fail(ERROR_INVALID_PARAMETER);
  try {
    // Geometric lines have a width of their own and are widened into an outline; all others are
    // cosmetic and are traced as pixel runs.
    if (plineattrs->fl & LA_GEOMETRIC) {
      EnginePath outline;
      if (!widenPath(*path, *plineattrs, pxo, outline)) return FALSE;
      // Filled in winding mode, so places where the outline overlaps itself stay filled instead of
      // cancelling out. Going through ddiFillPath gives a driver that hooks only fills a chance to
      // draw wide lines.
      return ddiFillPath(pso, outline.pathObj(), pco, pbo, pptlBrushOrg, mix, FP_WINDINGMODE);
    }
    std::vector<PixelRun> runs;
    Region dashes, gaps;
    // The short circuit matters: runs are turned into regions only after cosmeticRuns has
    // succeeded. The style steps are those recorded for the device by setDeviceStyleSteps, or the
    // defaults.
    if (!cosmeticRuns(*path, *plineattrs, deviceStyleSteps(pso->hdev), runs) || !runsToRegions(runs, dashes, gaps))
      return FALSE;
    Region clip = clipRegion(pco, pso);
    // Dashes and gaps are painted separately because each has its own mix. If the dashes fail, the
    // gaps are not attempted.
    if (!paintArea(pso, dashes.intersect(clip), pbo, pptlBrushOrg, mix)) return FALSE;
    // Style gaps take the mix's background byte; R2_NOP leaves them alone.
    MIX gapMix = ((mix >> 8) & 0xFF) | (mix & 0xFF00);
    // A mix of 0x0B0D becomes 0x0B0B here, so both bytes carry the background mix. 0xAA is the
    // rop3 that leaves the target as it is, so that paint can be skipped.
    if (gaps.empty() || mixRop3(gapMix) == 0xAA) return TRUE;
    return paintArea(pso, gaps.intersect(clip), pbo, pptlBrushOrg, gapMix);
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL deviceStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                             LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                             FLONG flOptions) {
  // The fill goes first so the stroke lies on top of its edge. Both halves go through the ddi
  // functions, so a driver that hooks just one of them still gets it. If the stroke fails, the
  // fill has already been drawn.
  if (!ddiFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions)) return FALSE;
  return ddiStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, mixFill);
}

BOOL devicePaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  if (!pso) return qv::fail(ERROR_INVALID_PARAMETER);
  RECTL bounds = reachOf(pco, pso);
  // An empty reach is success: the clip leaves nothing to paint.
  if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return TRUE;
  // The rectangle only bounds the work; pco goes along so that a complex clip still applies.
  // Source and mask can be null because a mix combines just the brush and the target.
  return ddiBitBlt(pso, nullptr, nullptr, pco, nullptr, &bounds, nullptr, nullptr, pbo, pptlBrushOrg, mixRop4(mix));
}

BOOL deviceLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* prclBounds,
                  MIX mix) {
  (void)prclBounds;
  // Checked before the conversion to 28.4 below: the largest accepted value, 8388608, times 16 is
  // 134217728, which still fits a LONG.
  for (LONG v : {x1, y1, x2, y2})
    if (v > kPixelLimit || v < -kPixelLimit) return qv::fail(ERROR_ARITHMETIC_OVERFLOW);
  EnginePath path;
  if (!path.moveTo(POINTFIX{x1 * 16, y1 * 16}) || !path.lineTo(POINTFIX{x2 * 16, y2 * 16})) return FALSE;
  // Zeroed attributes have no LA_GEOMETRIC flag and no style array, so deviceStrokePath treats
  // this as a solid cosmetic line, one pixel wide.
  LINEATTRS la{};
  la.elWidth.l = 1;
  return ddiStrokePath(pso, path.pathObj(), pco, nullptr, pbo, nullptr, &la, mix);
}

// ---- Device routes of the blits ----

BOOL deviceBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                  POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  if (!psoTrg || !prclTrg) return qv::fail(ERROR_INVALID_PARAMETER);
  // Old pixels are fetched only if either half of the rop4 reads them. 0xCCCC does not; 0x6666
  // does, and so does 0xAACC, whose background half keeps the target where the mask selects it.
  bool readBack = rop3UsesDest(rop4Foreground(rop4)) || rop3UsesDest(rop4Background(rop4));
  // The target rectangle is passed on in device coordinates, which works because the bitmap handed
  // to the lambda is addressed in those same coordinates.
  return drawThroughBitmap(psoTrg, pco, *prclTrg, readBack, [&](SURFOBJ* bitmap, CLIPOBJ* clip) {
    return EngBitBlt(bitmap, psoSrc, psoMask, clip, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  });
}

BOOL deviceCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
  if (!psoDest || !prclDest) return qv::fail(ERROR_INVALID_PARAMETER);
  // A copy overwrites every pixel it covers, so nothing is read back from the device.
  return drawThroughBitmap(psoDest, pco, *prclDest, false, [&](SURFOBJ* bitmap, CLIPOBJ* clip) {
    return EngCopyBits(bitmap, psoSrc, clip, pxlo, prclDest, pptlSrc);
  });
}

BOOL deviceStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                         COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                         ULONG iMode, BRUSHOBJ* pbo, DWORD rop4, bool withRop) {
  if (!psoDest || !prclDest) return qv::fail(ERROR_INVALID_PARAMETER);
  // A mask can leave pixels undrawn, and these must hold the device's old contents before the
  // bitmap is copied back. The rops count only when withRop is set.
  bool readBack =
      psoMask != nullptr || (withRop && (rop3UsesDest(rop4Foreground(rop4)) || rop3UsesDest(rop4Background(rop4))));
  // The target rectangle may be mirrored, so it is put in order for the bounds only. The engine
  // still gets the original prclDest and with it the mirroring.
  return drawThroughBitmap(psoDest, pco, orderedRect(*prclDest), readBack, [&](SURFOBJ* bitmap, CLIPOBJ* clip) {
    if (!withRop)
      return EngStretchBlt(bitmap, psoSrc, psoMask, clip, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
    return EngStretchBltROP(bitmap, psoSrc, psoMask, clip, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                            pbo, rop4);
  });
}

// Draws on a device surface the engine cannot address: makes a bitmap in the surface's format,
// fetches the old pixels if readBack asks for them, lets `draw` work on it in device coordinates
// and copies the visible part back. With readBack false, `draw` must write every visible pixel, or
// undefined bits reach the device.
BOOL drawThroughBitmap(SURFOBJ* pso, CLIPOBJ* pco, const RECTL& bounds, bool readBack,
                       const std::function<BOOL(SURFOBJ* psoBitmap, CLIPOBJ* pcoBitmap)>& draw) {
  if (!pso) return qv::fail(ERROR_INVALID_PARAMETER);
  // The pointer arithmetic below needs a fixed depth, so a format that has none is refused.
  const int bpp = bitsPerPixel(pso->iBitmapFormat);
  if (bpp == 0) return qv::fail(ERROR_NOT_SUPPORTED);
  try {
    std::vector<RECTL> rects = drawRects(pso, pco, bounds);
    // Everything clipped away is success, and no bitmap is created.
    if (rects.empty()) return TRUE;
    const Region visible = Region::fromRects(rects.data(), rects.size());
    // One bitmap covers the bounding box of all visible rectangles, including the space between
    // them.
    RECTL area = visible.bounds();
    // The bitmap starts on a 32-pixel column, so its rows line up with device columns at any depth.
    const LONG left = area.left & ~31;
    // For an area from column 70 to 100, `left` is 64 and the bitmap is 36 pixels wide; the area
    // then begins at bitmap column 6.
    HSURF hsurf = reinterpret_cast<HSURF>(
        EngCreateBitmap(SIZEL{area.right - left, area.bottom - area.top}, 0, pso->iBitmapFormat, BMF_TOPDOWN, nullptr));
    if (!hsurf) return FALSE;
    SURFOBJ* bitmap = EngLockSurface(hsurf);
    struct Release {
      HSURF h;
      SURFOBJ* so;
      ~Release() {
        // The lock is given up before the surface is deleted.
        EngUnlockSurface(so);
        EngDeleteSurface(h);
      }
    } release{hsurf, bitmap};
    // The guard above already holds the handle, so this return, like each later one, still deletes
    // the bitmap.
    if (!bitmap) return FALSE;

    EngineClip clip;
    // `visible` already combines the caller's clip with the bounds, so this clip replaces pco from
    // here on.
    clip.setRegion(visible);
    RECTL inBitmap{area.left - left, 0, area.right - left, area.bottom - area.top};
    POINTL atDevice{area.left, area.top};
    // Uses the real bitmap and its own coordinates, not the shifted view. Without a clip the whole
    // bounding box is fetched, which costs a little more but changes nothing on the device.
    if (readBack && !transfer(bitmap, pso, nullptr, &inBitmap, &atDevice)) return FALSE;

    // The same bits seen in the device's coordinates; the clip keeps drawing inside them.
    SURFOBJ view = *bitmap;
    // The view is a stack copy with altered size and bits, so it must not carry the handle of the
    // real bitmap.
    view.hsurf = nullptr;
    // The size reaches to the area's right and bottom edges because coordinates in the view count
    // from the device's origin.
    view.sizlBitmap = SIZEL{area.right, area.bottom};
    // Moves the origin back so that device coordinates land in the bitmap. With top 10, left 64,
    // 24 bits and rows of 108 bytes, 1080 + 192 is subtracted; pixel (70, 10) adds 1080 + 210 and
    // lands on byte 18, bitmap column 6. The pointer itself may lie outside the buffer, so only
    // pixels within the area may be touched. Since `left` is a multiple of 32, the division by 8
    // is exact even at 1 bit per pixel.
    view.pvScan0 = static_cast<BYTE*>(bitmap->pvScan0) - static_cast<LONG_PTR>(area.top) * bitmap->lDelta -
                   static_cast<LONG_PTR>(left) * bpp / 8;
    // A failed draw returns before the copy back, so the device surface stays unchanged.
    if (!draw(&view, clip.clipObj())) return FALSE;

    POINTL fromBitmap{area.left - left, 0};
    // The clip is in device coordinates, as is the target rectangle. It keeps the space between
    // the visible rectangles, which may never have been filled in, from reaching the device.
    return transfer(pso, bitmap, clip.clipObj(), &area, &fromBitmap);
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

// Replaces whatever was recorded for this device.
void setDeviceStyleSteps(HDEV hdev, const StyleSteps& steps) {
  std::lock_guard<std::mutex> guard(stepsLock());
  styleSteps()[hdev] = steps;
}

// Returns a copy, so the caller needs no lock afterwards. A device nobody recorded gets default
// StyleSteps, and the lookup adds no entry for it.
StyleSteps deviceStyleSteps(HDEV hdev) {
  std::lock_guard<std::mutex> guard(stepsLock());
  auto it = styleSteps().find(hdev);
  return it == styleSteps().end() ? StyleSteps{} : it->second;
}

}  // namespace qv::engine
