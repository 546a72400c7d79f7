// The drawing surfaces: the banded raster device's engine bitmap, whose height is found by a search
// under the band memory budget, and the vector device's device-managed surface.
#include <pclxl/device_internal.h>

namespace {

const FLONG kBandHooks1Bpp =
    HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_COPYBITS | HOOK_STRETCHBLTROP | HOOK_GRADIENTFILL;
// The engine itself draws calls without a hook bit into the bitmap, so for 24-bit bands just text
// output reaches the driver.
const FLONG kBandHooks24Bpp = HOOK_TEXTOUT;
const FLONG kVectorHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH |
                           HOOK_FILLPATH | HOOK_COPYBITS | HOOK_STRETCHBLTROP | HOOK_GRADIENTFILL;

// Rounds up for positive values: 6814 over 4 gives 6817 / 4 = 1704.
LONG ceilDiv(LONG a, LONG b) { return (a + b - 1) / b; }

}  // namespace

// Tries the page cut into 1, 2, 3 and more bands and returns the first divisor whose band could be
// created, or 0. *pHeight is written only on success.
INT XlBandSearch(const XlBandSearchInput& in, PFN_XL_TRY_BAND pfnTry, void* pContext, LONG* pHeight) {
  if (in.cx <= 0 || in.cy <= 0 || in.cell <= 0) return 0;
  // Rows are padded to 4 bytes: 4760 pixels take 595 bytes at 1 bit, so the stride is 596; at 24
  // bits they take 14280, which needs no padding.
  const ULONGLONG rowBytes = in.f24 ? 3ULL * (ULONGLONG)in.cx : ((ULONGLONG)in.cx + 7) / 8;
  const ULONGLONG stride = (rowBytes + 3) & ~3ULL;
  LONG previous = 0;
  for (INT i = 1;; ++i) {
    LONG h = ceilDiv(in.cy, i);
    // Real bands end on a cell boundary: 6814 halves to 3407 and is rounded up to 3408 for cell 8.
    // A single band keeps the exact page height.
    if (i > 1) h = ceilDiv(h, in.cell) * in.cell;
    if (i > 1 && h >= previous) {
      // Rounding to the cell keeps h from ever reaching 1: once it cannot shrink, the search is over.
      if (previous <= in.cell) return 0;
      continue;
    }
    previous = h;
    const ULONGLONG size = stride * (ULONGLONG)h;
    // A device that printed unbanded stays unbanded; one that banded never tries a single band.
    BOOL fTry = (i == 1 && in.previousDivisor == 1) ||
                (!(i == 1 && in.previousDivisor > 1) && (size <= in.budget || h == 1));
    // A failed creation is not final; the loop goes on with the next smaller height.
    if (fTry && pfnTry(pContext, h, (LONG)stride)) {
      *pHeight = h;
      return i;
    }
    if (h <= 1) return 0;
  }
}

namespace {

struct BandContext {
  LONG cx;
  ULONG format;
  HBITMAP hBitmap;
};

BOOL tryBandBitmap(void* pContext, LONG h, LONG stride) {
  BandContext* c = static_cast<BandContext*>(pContext);
  // No bits are passed, so the engine allocates them, and lack of memory shows up as a null
  // handle.
  c->hBitmap = EngCreateBitmap({c->cx, h}, stride, c->format, BMF_TOPDOWN | BMF_USERMEM, nullptr);
  return c->hBitmap != nullptr;
}

}  // namespace

HSURF XlBandEnableSurface(XlDevice* pDevice) {
  XlDevicePrivate& c = pDevice->core;
  const BOOL f24 = XlDeviceIs24Bit(pDevice);
  XlBandSearchInput in;
  in.cx = c.geometry.cxPrintable;
  in.cy = c.geometry.cyPrintable;
  in.cell = XlHalftoneCellSize(XlDeviceBlock(pDevice, pDevice->pSettings)->DevHTInfo.HTPatternSize);
  // Megabytes become bytes in 64 bits, so 4096 and above do not overflow.
  in.budget = (ULONGLONG)(DWORD)XlCfgBandMemory(pDevice->pInstance, pDevice->pSettings) << 20;
  in.previousDivisor = c.cBandDivisor;
  in.f24 = f24;
  BandContext context = {in.cx, f24 ? (ULONG)BMF_24BPP : (ULONG)BMF_1BPP, nullptr};
  LONG h = 0;
  INT divisor = XlBandSearch(in, tryBandBitmap, &context, &h);
  if (!divisor) return nullptr;
  HSURF hSurface = reinterpret_cast<HSURF>(context.hBitmap);
  // The bitmap belongs to this function until the association succeeds, so it is deleted on
  // failure, and the device's divisor and surface stay unchanged.
  if (!EngAssociateSurface(hSurface, static_cast<HDEV>(pDevice->hEngineDevice), f24 ? kBandHooks24Bpp : kBandHooks1Bpp)) {
    EngDeleteSurface(hSurface);
    return nullptr;
  }
  c.cBandDivisor = divisor;
  c.fBanding = divisor > 1;
  if (c.fBanding) EngMarkBandingSurface(hSurface);
  pDevice->hSurface = hSurface;
  return hSurface;
}

HSURF XlVectorEnableSurface(XlDevice* pDevice) {
  XlDevicePrivate& c = pDevice->core;
  SIZEL size = {c.geometry.cxPrintable, c.geometry.cyPrintable};
  // The device pointer serves as the surface handle, so drawing calls on this surface can find
  // their device.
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
