// The page journal of a banding printer surface: while a page is open, the drawing calls GDI makes
// on the surface are kept, each with copies of its objects, and at the page's end they are played
// again once per band, moved by the band's origin and clipped to it.
//
// GDI's drawing code calls the page:: functions below instead of the engine's ddi* functions; on
// any surface without an open journal they are the engine's calls.
#pragma once

#include "engine/blend.h"

#include <windows.h>
#include <winddi.h>

#include <functional>
#include <memory>

namespace qv::gdi {

class PageJournal;

// Opens a journal for the page on `pso`; `page` is the page's size in pixels and `palette` the
// surface's engine palette (NULL: its format's). False when memory runs out.
bool openJournal(SURFOBJ* pso, SIZEL page, HPALETTE palette);
// Takes the open journal of `pso` away from the drawing calls; nullptr when there is none.
std::unique_ptr<PageJournal> closeJournal(SURFOBJ* pso);
// Whether drawing on `pso` goes into a journal.
bool journaling(const SURFOBJ* pso);

class PageJournal {
 public:
  PageJournal(SURFOBJ* pso, SIZEL page, HPALETTE palette);
  ~PageJournal();
  PageJournal(const PageJournal&) = delete;
  PageJournal& operator=(const PageJournal&) = delete;

  // Plays every call for the band at `origin` of the page; false when a call failed.
  bool replay(POINTL origin);
  size_t size() const { return calls_.size(); }

  // ---- Used while recording ----
  using Call = std::function<BOOL(POINTL origin, CLIPOBJ* pco)>;
  struct Resources;
  // Keeps a call with its clip (page coordinates) and, when known, the part of the page it can
  // reach: it is played only in the bands that part meets.
  void add(CLIPOBJ* pco, Call call, const RECTL* reach = nullptr);
  Resources& resources() { return *resources_; }
  SURFOBJ* target() const { return target_; }

 private:
  struct Entry;
  SURFOBJ* target_;
  SIZEL page_;
  std::vector<std::unique_ptr<Entry>> calls_;
  std::unique_ptr<Resources> resources_;
};

namespace page {

BOOL ddiBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
BOOL ddiCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc);
BOOL ddiStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
BOOL ddiPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
               POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode);
BOOL ddiAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                   BLENDOBJ* pBlendObj);
BOOL ddiTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst, RECTL* prclSrc,
                       ULONG iTransColor, ULONG ulReserved);
BOOL ddiGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh,
                     ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode);
// `keep` holds whatever keeps the FONTOBJ alive until the journal is played.
BOOL ddiTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix, std::shared_ptr<void> keep = {});
BOOL ddiFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions);
BOOL ddiStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix);
BOOL ddiPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);

}  // namespace page
}  // namespace qv::gdi
