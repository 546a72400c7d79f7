// The drawing surfaces: the banded raster device's engine bitmap, whose height is found by a search
// under the band memory budget, and the vector device's device-managed surface.
#include <pclxl/device_internal.h>

namespace {

const FLONG kBandHooks1Bpp =
    HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_COPYBITS | HOOK_STRETCHBLTROP | HOOK_GRADIENTFILL;
const FLONG kBandHooks24Bpp = HOOK_TEXTOUT;
const FLONG kVectorHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH |
                           HOOK_FILLPATH | HOOK_COPYBITS | HOOK_STRETCHBLTROP | HOOK_GRADIENTFILL;

LONG ceilDiv(LONG a, LONG b) { return (a + b - 1) / b; }

}  // namespace

HSURF XlBandEnableSurface(XlDevice* pDevice) {
  XlDevicePrivate& c = pDevice->core;
  const BOOL f24 = XlDeviceIs24Bit(pDevice);
  const ULONG format = f24 ? BMF_24BPP : BMF_1BPP;
  const LONG w = c.geometry.cxPrintable, hPage = c.geometry.cyPrintable;
  if (w <= 0 || hPage <= 0) return nullptr;
  const DWORD htSize = XlDeviceBlock(pDevice, pDevice->pSettings)->DevHTInfo.HTPatternSize;
  const LONG cell = XlHalftoneCellSize(htSize);
  const ULONGLONG budget = (ULONGLONG)(DWORD)XlCfgBandMemory(pDevice->pInstance, pDevice->pSettings) << 20;
  const INT previous = c.cBandDivisor;
  const ULONGLONG rowBytes = f24 ? 3ULL * (ULONGLONG)w : ((ULONGLONG)w + 7) / 8;
  const ULONGLONG stride = (rowBytes + 3) & ~3ULL;
  if (stride > 0x7FFFFFFF) return nullptr;

  HBITMAP hBitmap = nullptr;
  LONG hCandidate = 0, h = 0;
  INT i = 1;
  for (;; ++i) {
    h = ceilDiv(hPage, i);
    if (i > 1) h = ceilDiv(h, cell) * cell;
    // Rounding to the cell keeps h from shrinking once the page is only a few cells high; the search
    // ends when h can shrink no further.
    if (i > 1 && h >= hCandidate) {
      if (hCandidate <= cell || h >= hPage) break;
      continue;
    }
    hCandidate = h;
    ULONGLONG size = stride * (ULONGLONG)h;
    BOOL fTry = (i == 1 && previous == 1) || (!(i == 1 && previous > 1) && (size <= budget || h == 1));
    if (fTry) {
      hBitmap = EngCreateBitmap({w, h}, (LONG)stride, format, BMF_TOPDOWN | BMF_USERMEM, nullptr);
      if (hBitmap) break;
    }
    if (h <= 1) break;
  }
  if (!hBitmap) return nullptr;
  HSURF hSurface = reinterpret_cast<HSURF>(hBitmap);
  if (!EngAssociateSurface(hSurface, static_cast<HDEV>(pDevice->hEngineDevice), f24 ? kBandHooks24Bpp : kBandHooks1Bpp)) {
    EngDeleteSurface(hSurface);
    return nullptr;
  }
  c.cBandDivisor = i;
  c.fBanding = i > 1;
  if (c.fBanding) EngMarkBandingSurface(hSurface);
  pDevice->hSurface = hSurface;
  return hSurface;
}

HSURF XlVectorEnableSurface(XlDevice* pDevice) {
  XlDevicePrivate& c = pDevice->core;
  SIZEL size = {c.geometry.cxPrintable, c.geometry.cyPrintable};
  HSURF hSurface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pDevice), size,
                                          XlDeviceIs24Bit(pDevice) ? BMF_24BPP : BMF_1BPP);
  if (!hSurface) return nullptr;
  if (!EngAssociateSurface(hSurface, static_cast<HDEV>(pDevice->hEngineDevice), kVectorHooks)) {
    EngDeleteSurface(hSurface);
    return nullptr;
  }
  pDevice->hSurface = hSurface;
  return hSurface;
}
