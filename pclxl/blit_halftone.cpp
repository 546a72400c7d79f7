// Source ROPs through a temporary halftone: the source is stretched with HALFTONE into a 1-bit bitmap
// the size of the destination, whose dither cell lines up with the device's halftone cell, and that
// bitmap is blitted with the ROP.
#include <pclxl/device_internal.h>

#include <algorithm>
#include <cstdlib>

#include "blit_support.h"

namespace {

// The side of the halftone cell the device reported (HT_PATSIZE_2x2 ... HT_PATSIZE_16x16_M).
LONG cellSize(const XlDevice* pDevice) {
  ULONG pattern = pDevice->core.ulHTPatternSize;
  return pattern <= HT_PATSIZE_16x16_M ? LONG(2 + 2 * (pattern / 2)) : 8;
}

LONG positiveMod(LONG v, LONG m) { return ((v % m) + m) % m; }

}  // namespace

BOOL XlHalftoneThenBlt(XlDevice* pDevice, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                       XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                       POINTL* pptlBrush, DWORD rop4) {
  RECTL dest = *prclDest;
  if (dest.left > dest.right) std::swap(dest.left, dest.right);
  if (dest.top > dest.bottom) std::swap(dest.top, dest.bottom);
  SIZEL size = {dest.right - dest.left, dest.bottom - dest.top};
  if (size.cx <= 0 || size.cy <= 0) return TRUE;
  HBITMAP hbm = EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  if (!hbm) return FALSE;
  SURFOBJ* psoTemp = EngLockSurface(reinterpret_cast<HSURF>(hbm));
  BOOL ok = FALSE;
  if (psoTemp) {
    // The temporary bitmap's origin is the destination's corner: its dither starts where the page's would.
    LONG cell = cellSize(pDevice);
    POINTL htOrigin = {-positiveMod(dest.left, cell), -positiveMod(dest.top, cell)};
    RECTL whole = {0, 0, size.cx, size.cy};
    // Mirroring stays with the stretch.
    if (prclDest->left > prclDest->right) std::swap(whole.left, whole.right);
    if (prclDest->top > prclDest->bottom) std::swap(whole.top, whole.bottom);
    ok = EngStretchBlt(psoTemp, psoSrc, nullptr, nullptr, pxlo, &pDevice->pSettings->coloradj, &htOrigin, &whole,
                       prclSrc, nullptr, HALFTONE);
    POINTL origin = {0, 0};
    if (ok)
      ok = EngBitBlt(psoDest, psoTemp, psoMask, pco, nullptr, &dest, &origin, pptlMask, pbo, pptlBrush, rop4);
    EngUnlockSurface(psoTemp);
  }
  EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
  return ok;
}
