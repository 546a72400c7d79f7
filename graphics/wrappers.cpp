// The DDI wrappers: each checks the PDEV (and, for most calls, that the job is not cancelled) and forwards
// the call unchanged through the PDEV's dispatch table. Drawing calls pass through hook frames.
#include "forward.h"

#include <settings/model.h>

#include <windows.h>
#include <wingdi_print.h>

namespace {

// Turns GDI's driver calls into indexed calls on a table; these constants are the indexes, so each
// value has to match the table's layout. Most entries take one of three routes: straight to
// GfxForward, through documentCall, which publishes the surface in the PDEV while the call runs,
// or through drawingCall. A PDEV that fails its check ends the call with FALSE, 0 or null before
// the table is reached. The PDEV also carries fSettingsChanged, which DrvStartPage sets before its
// forward and DrvStartDoc after it. DrvCopyBits, DrvEscape, DrvFontManagement and
// DrvQuerySpoolType have paths of their own.
enum : DWORD {
  kSlotCompletePdev = 2,
  kSlotEnableSurface = 4,
  kSlotDisableSurface = 5,
  kSlotTextOut = 6,
  kSlotQueryFont = 7,
  kSlotQueryFontTree = 8,
  kSlotQueryFontData = 9,
  kSlotGetGlyphMode = 10,
  kSlotQueryAdvanceWidths = 11,
  kSlotStartDoc = 12,
  kSlotStartPage = 13,
  kSlotSendPage = 14,
  kSlotEndDoc = 15,
  kSlotStartBanding = 16,
  kSlotNextBand = 17,
  kSlotDrawEscape = 19,
  kSlotRealizeBrush = 20,
  kSlotDitherColor = 21,
  kSlotBitBlt = 22,
  kSlotStretchBlt = 23,
  kSlotCopyBits = 24,
  kSlotPaint = 25,
  kSlotStrokePath = 26,
  kSlotFillPath = 27,
  kSlotStrokeAndFillPath = 28,
  kSlotAlphaBlend = 51,
  kSlotGradientFill = 52,
  kSlotIcmCheckBitmapBits = 53,
  kSlotIcmCreateColorTransform = 54,
  kSlotIcmDeleteColorTransform = 55,
  kSlotPlgBlt = 56,
  kSlotQueryDeviceSupport = 57,
  kSlotQueryPerBandInfo = 58,
  kSlotStretchBltRop = 59,
  kSlotTransparentBlt = 60,
};

const BOOL kCancelTest = TRUE;
// Passed by the calls that must still get through once a job is cancelled: completing the PDEV,
// disabling the surface, ending the document, and the font tree and spool type queries.
const BOOL kNoCancelTest = FALSE;

// The PDEV of a surface call: the surface's dhpdev, NULL for a missing or unreadable surface.
void* pdevOf(SURFOBJ* pso) {
  // The null test comes first, then the probe of the whole structure, since the next line reads a
  // field from it. The value returned is still unchecked; GfxCheckPdev decides whether it is a
  // usable PDEV.
  if (!pso || IsBadReadPtr(pso, sizeof(SURFOBJ))) return nullptr;
  return pso->dhpdev;
}

// The two overloads differ only in where the PDEV value comes from, a handle or a surface. Both
// apply the cancel test unless told otherwise, and callers must handle a null result.
GfxPdev* checked(DHPDEV dhpdev, BOOL fCancelTest = kCancelTest) { return GfxCheckPdev(dhpdev, fCancelTest); }
GfxPdev* checked(SURFOBJ* pso, BOOL fCancelTest = kCancelTest) { return GfxCheckPdev(pdevOf(pso), fCancelTest); }

// A document or page call: its surface is the PDEV's document surface while it runs.
template <class... A>
BOOL documentCall(GfxPdev* pdev, DWORD slot, SURFOBJ* pso, A... rest) {
  // Set before the forward so that code running under it can find the surface through the PDEV.
  // The caller has already checked pdev; it is dereferenced here without a test.
  pdev->pDocumentSurface = pso;
  // pso goes first and the rest follow in the wrapper's order. Their types are deduced from what
  // the wrapper passes, so changing a wrapper's parameter type changes what GfxForward receives.
  BOOL result = GfxForward<BOOL>(pdev, slot, pso, rest...);
  // Cleared whether the call succeeded or failed, which is why the result waits in a local: the
  // surface pointer must not outlive the call it belongs to.
  pdev->pDocumentSurface = nullptr;
  return result;
}

// A drawing call on a target surface: the target's PDEV is checked, then the call runs in its hook frames.
template <class... A>
BOOL drawingCall(SURFOBJ* target, DWORD slot, INT journalCode, A... args) {
  // The target is used only to find the PDEV here. Wrappers therefore name it twice, once for this
  // check and once as the first of the forwarded arguments.
  GfxPdev* pdev = checked(target);
  return pdev ? GfxDrawingCall(pdev, slot, journalCode, args...) : FALSE;
}

// Bit 0 of model item 37: every document starts with its settings marked changed.
bool documentMarksSettings(const GfxPdev* pdev) {
  const DriverInstance* instance = pdev->pInstance;
  // A PDEV without an instance or a loaded model counts as not marking, so the caller leaves
  // fSettingsChanged as it is.
  if (!instance || !instance->pModel) return false;
  const auto* flags = static_cast<const DWORD*>(CfgGetModelItem(instance->pModel, MODEL_ITEM_CORE_FLAGS));
  // Only the lowest bit counts: a value of 5 (binary 101) gives true, 4 (binary 100) gives false.
  // A model that lacks the item gives a null pointer and so false.
  return flags && (*flags & 1);
}

}  // namespace

VOID APIENTRY DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  // The slot receives the caller's dhpdev handle, not the checked pointer; pdev serves only to
  // find the table.
  if (GfxPdev* pdev = checked(dhpdev, kNoCancelTest)) GfxForward<void>(pdev, kSlotCompletePdev, dhpdev, hdev);
}

HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev) {
  // The cancel test applies here, so a cancelled job gets a null surface handle, which GDI takes
  // as failure.
  GfxPdev* pdev = checked(dhpdev);
  return pdev ? GfxForward<HSURF>(pdev, kSlotEnableSurface, dhpdev) : nullptr;
}

VOID APIENTRY DrvDisableSurface(DHPDEV dhpdev) {
  // No cancel test: a surface enabled before the cancellation still has to be torn down, or its
  // resources would stay behind.
  if (GfxPdev* pdev = checked(dhpdev, kNoCancelTest)) GfxForward<void>(pdev, kSlotDisableSurface, dhpdev);
}

BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                         RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  // The first three arguments steer the call (target, slot, journal code); from the second pso on
  // they are the slot's own parameters, in DDI order.
  return drawingCall(pso, kSlotTextOut, HOOK_TEXTOUT_JOURNAL, pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore,
                     pboOpaque, pptlOrg, mix);
}

PIFIMETRICS APIENTRY DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid) {
  GfxPdev* pdev = checked(dhpdev);
  return pdev ? GfxForward<PIFIMETRICS>(pdev, kSlotQueryFont, dhpdev, iFile, iFace, pid) : nullptr;
}

PVOID APIENTRY DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid) {
  // Unlike DrvQueryFont, this query is still answered after a cancellation.
  GfxPdev* pdev = checked(dhpdev, kNoCancelTest);
  return pdev ? GfxForward<PVOID>(pdev, kSlotQueryFontTree, dhpdev, iFile, iFace, iMode, pid) : nullptr;
}

LONG APIENTRY DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv,
                               ULONG cjSize) {
  GfxPdev* pdev = checked(dhpdev);
  return pdev ? GfxForward<LONG>(pdev, kSlotQueryFontData, dhpdev, pfo, iMode, hg, pgd, pv, cjSize) : 0;
}

ULONG APIENTRY DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo) {
  GfxPdev* pdev = checked(dhpdev);
  return pdev ? GfxForward<ULONG>(pdev, kSlotGetGlyphMode, dhpdev, pfo) : 0;
}

BOOL APIENTRY DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths,
                                    ULONG cGlyphs) {
  GfxPdev* pdev = checked(dhpdev);
  return pdev ? GfxForward<BOOL>(pdev, kSlotQueryAdvanceWidths, dhpdev, pfo, iMode, phg, pvWidths, cGlyphs) : FALSE;
}

BOOL APIENTRY DrvStartPage(SURFOBJ* pso) {
  GfxPdev* pdev = checked(pso);
  if (!pdev) return FALSE;
  // Set before the forward, so the StartPage slot already sees the settings as changed on every
  // page. A refused PDEV returns earlier and leaves the flag alone.
  pdev->fSettingsChanged = TRUE;
  return documentCall(pdev, kSlotStartPage, pso);
}

BOOL APIENTRY DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  GfxPdev* pdev = checked(pso);
  if (!pdev) return FALSE;
  BOOL result = documentCall(pdev, kSlotStartDoc, pso, pwszDocName, dwJobId);
  // Runs after the forward, so the mark holds even if the StartDoc slot cleared the flag. It does
  // not depend on result: a failed StartDoc gets the mark too.
  if (documentMarksSettings(pdev)) pdev->fSettingsChanged = TRUE;
  return result;
}

BOOL APIENTRY DrvEndDoc(SURFOBJ* pso, FLONG fl) {
  // The cancel test is skipped so that a cancelled job still reaches its EndDoc and the document
  // can be closed.
  GfxPdev* pdev = checked(pso, kNoCancelTest);
  return pdev ? documentCall(pdev, kSlotEndDoc, pso, fl) : FALSE;
}

BOOL APIENTRY DrvSendPage(SURFOBJ* pso) {
  GfxPdev* pdev = checked(pso);
  return pdev ? documentCall(pdev, kSlotSendPage, pso) : FALSE;
}

BOOL APIENTRY DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
  // Both banding calls pass pptl through untouched; whatever the slot writes there goes directly
  // to the caller's point.
  GfxPdev* pdev = checked(pso);
  return pdev ? documentCall(pdev, kSlotStartBanding, pso, pptl) : FALSE;
}

BOOL APIENTRY DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
  GfxPdev* pdev = checked(pso);
  return pdev ? documentCall(pdev, kSlotNextBand, pso, pptl) : FALSE;
}

BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                              XLATEOBJ* pxlo, ULONG iHatch) {
  // The PDEV comes from the target, not from the pattern or mask surface. GDI calls this when a
  // driver asks for a realized brush, often in the middle of a drawing call, and it goes straight
  // to the table without hook frames of its own.
  GfxPdev* pdev = checked(psoTarget);
  return pdev ? GfxForward<BOOL>(pdev, kSlotRealizeBrush, pbo, psoTarget, psoPattern, psoMask, pxlo, iHatch) : FALSE;
}

ULONG APIENTRY DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) {
  GfxPdev* pdev = checked(dhpdev);
  return pdev ? GfxForward<ULONG>(pdev, kSlotDitherColor, dhpdev, iMode, rgb, pul) : 0;
}

ULONG APIENTRY DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  GfxPdev* pdev = checked(pso);
  // The one escape path that does not name a slot: GfxEscape gets the checked PDEV and decides how
  // the escape is answered.
  return pdev ? GfxEscape(pdev, pso, iEsc, cjIn, pvIn, cjOut, pvOut) : 0;
}

ULONG APIENTRY DrvDrawEscape(SURFOBJ* pso, ULONG iEsc, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn, PVOID pvIn) {
  GfxPdev* pdev = checked(pso);
  // Goes through GfxForward rather than drawingCall, so no hook frames surround it although it
  // carries a clip and a rectangle.
  return pdev ? GfxForward<ULONG>(pdev, kSlotDrawEscape, pso, iEsc, pco, prcl, cjIn, pvIn) : 0;
}

BOOL APIENTRY DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                        ROP4 rop4) {
  // Only the target decides whether the call proceeds; the source and mask surfaces are forwarded
  // without a look.
  return drawingCall(psoTrg, kSlotBitBlt, HOOK_BITBLT_JOURNAL, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc,
                     pptlMask, pbo, pptlBrush, rop4);
}

BOOL APIENTRY DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                            POINTL* pptlMask, ULONG iMode) {
  return drawingCall(psoDest, kSlotStretchBlt, HOOK_STRETCHBLT_JOURNAL, psoDest, psoSrc, psoMask, pco, pxlo, pca,
                     pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
}

// A copy from a device surface cannot read the printer back: the destination rectangle becomes white.
BOOL APIENTRY DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                          POINTL* pptlSrc) {
  // Only a readable source of a type other than STYPE_BITMAP takes this branch. A null or
  // unreadable source falls through to the PDEV lookup below.
  if (psoSrc && !IsBadReadPtr(psoSrc, sizeof(SURFOBJ)) && psoSrc->iType != STYPE_BITMAP) {
    // EngEraseSurface needs both the surface and the rectangle, so their absence is reported as a
    // parameter error.
    if (!psoDest || !prclDest) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // The whole destination rectangle is filled and pptlSrc plays no part. This path returns
    // before any PDEV check, so it also works for a cancelled job and never enters the hook
    // frames.
    return EngEraseSurface(psoDest, prclDest, 0xFFFFFFFF);
  }
  void* pdevDest = pdevOf(psoDest);
  // The destination's PDEV has priority; the source's is used only when the destination has none,
  // as with a plain engine bitmap. A destination PDEV that is present but refused ends the call,
  // without a second try on the source. The casts select the DHPDEV overload, since these values
  // are no surfaces.
  GfxPdev* pdev = checked(pdevDest ? static_cast<DHPDEV>(pdevDest) : static_cast<DHPDEV>(pdevOf(psoSrc)));
  if (!pdev) return FALSE;
  // Calls GfxDrawingCall directly because drawingCall would look at the target alone and miss the
  // fallback to the source.
  return GfxDrawingCall(pdev, kSlotCopyBits, HOOK_COPYBITS_JOURNAL, psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
}

BOOL APIENTRY DrvPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  return drawingCall(pso, kSlotPaint, HOOK_PAINT_JOURNAL, pso, pco, pbo, pptlBrushOrg, mix);
}

BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  return drawingCall(pso, kSlotStrokePath, HOOK_STROKEPATH_JOURNAL, pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs,
                     mix);
}

BOOL APIENTRY DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                          FLONG flOptions) {
  return drawingCall(pso, kSlotFillPath, HOOK_FILLPATH_JOURNAL, pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
}

BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                   LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                   FLONG flOptions) {
  return drawingCall(pso, kSlotStrokeAndFillPath, HOOK_STROKEANDFILLPATH_JOURNAL, pso, ppo, pco, pxo, pboStroke,
                     plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
}

ULONG APIENTRY DrvFontManagement(SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                                 PVOID pvOut) {
  // Answered before the surface is looked at, so the query works with a null pso and in a
  // cancelled job. Moving it below the check would tie the answer to a valid PDEV.
  if (iMode == QUERYESCSUPPORT) return GfxQueryEscSupport(cjIn, pvIn);
  GfxPdev* pdev = checked(pso);
  return pdev ? GfxForward<ULONG>(pdev, GFX_CORE_SLOT_FONT_MANAGEMENT, pso, pfo, iMode, cjIn, pvIn, cjOut, pvOut) : 0;
}

// Answered by the instance's core whatever table the PDEV dispatches through.
BOOL APIENTRY DrvQuerySpoolType(DHPDEV dhpdev, LPWSTR pwchType) {
  GfxPdev* pdev = checked(dhpdev, kNoCancelTest);
  if (!pdev) return FALSE;
  // Without an instance the table pointer is null, and GfxCallSlot receives it as such.
  void* const* core = pdev->pInstance ? pdev->pInstance->pCoreTable : nullptr;
  return GfxCallSlot<BOOL>(core, GFX_CORE_SLOT_QUERY_SPOOL_TYPE, dhpdev, pwchType);
}

BOOL APIENTRY DrvAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                            RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  return drawingCall(psoDest, kSlotAlphaBlend, HOOK_ALPHABLEND_JOURNAL, psoDest, psoSrc, pco, pxlo, prclDest, prclSrc,
                     pBlendObj);
}

BOOL APIENTRY DrvGradientFill(SURFOBJ* pso, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                              PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
  return drawingCall(pso, kSlotGradientFill, HOOK_GRADIENTFILL_JOURNAL, pso, pco, pxlo, pVertex, nVertex, pMesh, nMesh,
                     prclExtents, pptlDitherOrg, ulMode);
}

BOOL APIENTRY DrvIcmCheckBitmapBits(DHPDEV dhpdev, HANDLE hColorTransform, SURFOBJ* pso, PBYTE paResults) {
  GfxPdev* pdev = checked(dhpdev);
  // The PDEV comes from dhpdev; pso is only one of the arguments here and is not checked.
  return pdev ? GfxForward<BOOL>(pdev, kSlotIcmCheckBitmapBits, dhpdev, hColorTransform, pso, paResults) : FALSE;
}

HANDLE APIENTRY DrvIcmCreateColorTransform(DHPDEV dhpdev, tagLOGCOLORSPACEW* pLogColorSpace, PVOID pvSourceProfile,
                                           ULONG cjSourceProfile, PVOID pvDestProfile, ULONG cjDestProfile,
                                           PVOID pvTargetProfile, ULONG cjTargetProfile, DWORD dwReserved) {
  GfxPdev* pdev = checked(dhpdev);
  if (!pdev) return nullptr;
  return GfxForward<HANDLE>(pdev, kSlotIcmCreateColorTransform, dhpdev, pLogColorSpace, pvSourceProfile,
                            cjSourceProfile, pvDestProfile, cjDestProfile, pvTargetProfile, cjTargetProfile,
                            dwReserved);
}

BOOL APIENTRY DrvIcmDeleteColorTransform(DHPDEV dhpdev, HANDLE hcmXform) {
  // The default cancel test applies here as well, so in a cancelled job the slot is not called and
  // the caller gets FALSE.
  GfxPdev* pdev = checked(dhpdev);
  return pdev ? GfxForward<BOOL>(pdev, kSlotIcmDeleteColorTransform, dhpdev, hcmXform) : FALSE;
}

BOOL APIENTRY DrvPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
                        ULONG iMode) {
  return drawingCall(psoTrg, kSlotPlgBlt, HOOK_PLGBLT_JOURNAL, psoTrg, psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg,
                     pptfx, prcl, pptl, iMode);
}

BOOL APIENTRY DrvQueryDeviceSupport(SURFOBJ* pso, XLATEOBJ* pxlo, XFORMOBJ* pxo, ULONG iType, ULONG cjIn, PVOID pvIn,
                                    ULONG cjOut, PVOID pvOut) {
  GfxPdev* pdev = checked(pso);
  return pdev ? GfxForward<BOOL>(pdev, kSlotQueryDeviceSupport, pso, pxlo, pxo, iType, cjIn, pvIn, cjOut, pvOut)
              : FALSE;
}

BOOL APIENTRY DrvQueryPerBandInfo(SURFOBJ* pso, PERBANDINFO* pbi) {
  GfxPdev* pdev = checked(pso);
  return pdev ? GfxForward<BOOL>(pdev, kSlotQueryPerBandInfo, pso, pbi) : FALSE;
}

BOOL APIENTRY DrvStretchBltROP(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclTrg, RECTL* prclSrc,
                               POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  // The brush and the ROP come last, after the parameters shared with DrvStretchBlt; the slot
  // expects this order.
  return drawingCall(psoTrg, kSlotStretchBltRop, HOOK_STRETCHBLTROP_JOURNAL, psoTrg, psoSrc, psoMask, pco, pxlo, pca,
                     pptlHTOrg, prclTrg, prclSrc, pptlMask, iMode, pbo, rop4);
}

BOOL APIENTRY DrvTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                                RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved) {
  return drawingCall(psoDst, kSlotTransparentBlt, HOOK_TRANSPARENTBLT_JOURNAL, psoDst, psoSrc, pco, pxlo, prclDst,
                     prclSrc, iTransColor, ulReserved);
}
