// Bitmap and device surfaces: creation, association with a device, locking and deletion.
#include "engine/surface.h"

#include "engine/brush.h"
#include "engine/dispatch.h"
#include "engine/pixel.h"
#include "kernel/faults.h"
#include "kernel/handles.h"

#include <mutex>
#include <new>
#include <unordered_map>

namespace qv::engine {
namespace {

// This mutex guards the table, the handle counter, and the lock counts and deleted flags of the
// surfaces. It isn't recursive, so code holding it must use findLocked, not lookupSurface. As a
// function-local static it exists from its first use, whatever the order of static initialisation.
std::mutex& surfaceLock() {
  static std::mutex lock;
  return lock;
}

// The table owns the surfaces through pointers, so a rehash doesn't move a Surface and the SURFOBJ
// addresses given out stay valid.
std::unordered_map<HSURF, std::unique_ptr<Surface>>& surfaces() {
  static std::unordered_map<HSURF, std::unique_ptr<Surface>> table;
  return table;
}

// The most bytes one bitmap may have when the engine allocates its bits; 0 means no cap.
ULONG& allocationCap() {
  static ULONG cap = 0;
  return cap;
}

// Handles count up in steps of 4 from a base no pointer of ours would have, so a deleted
// surface's handle is not soon handed out again.
HSURF newHandle() {
  // The counter has no lock of its own: enter() calls this with surfaceLock held. The first handle
  // is 0x00A00004.
  static ULONG next = 0x00A00000;
  next += 4;
  return reinterpret_cast<HSURF>(static_cast<ULONG_PTR>(next));
}

// Takes ownership and writes the handle into the SURFOBJ before the table shows the surface to
// other threads.
HSURF enter(std::unique_ptr<Surface> surface) {
  std::lock_guard<std::mutex> guard(surfaceLock());
  HSURF hsurf = newHandle();
  surface->so.hsurf = hsurf;
  surfaces()[hsurf] = std::move(surface);
  return hsurf;
}

// The caller must hold surfaceLock. A surface deleted while locked is still in the table but is
// reported as missing here.
Surface* findLocked(HSURF hsurf) {
  auto it = surfaces().find(hsurf);
  return it == surfaces().end() || it->second->deleted ? nullptr : it->second.get();
}

}  // namespace

Surface* lookupSurface(HSURF hsurf) {
  std::lock_guard<std::mutex> guard(surfaceLock());
  return findLocked(hsurf);
}

// The address must match as well as the handle, so a copy of a SURFOBJ carrying a known hsurf
// yields nullptr. Unlike lookupSurface this still finds a surface whose deletion waits for its
// last unlock.
Surface* surfaceOf(const SURFOBJ* pso) {
  if (!pso) return nullptr;
  std::lock_guard<std::mutex> guard(surfaceLock());
  auto it = surfaces().find(pso->hsurf);
  return it != surfaces().end() && &it->second->so == pso ? it->second.get() : nullptr;
}

FLONG surfaceHooks(const SURFOBJ* pso) {
  Surface* surface = surfaceOf(pso);
  return surface ? surface->flHooks : 0;
}

bool isBandingSurface(HSURF hsurf) {
  Surface* surface = lookupSurface(hsurf);
  return surface && surface->banding;
}

}  // namespace qv::engine

using namespace qv::engine;

extern "C" {

HBITMAP APIENTRY EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  DWORD injected = 0;
  if (qv::injectedFault("EngCreateBitmap", &injected)) return qv::fail(injected, HBITMAP(nullptr));
  int bpp = bitsPerPixel(iFormat);
  if (bpp == 0 || sizl.cx <= 0 || sizl.cy <= 0) return qv::fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
  ULONG minimum = alignedStride(sizl.cx, iFormat);
  if (minimum == 0) return qv::fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
  // A stride of 0 asks for the DWORD-aligned width; a given stride must hold a row.
  unsigned long long rowBytes = (static_cast<unsigned long long>(sizl.cx) * bpp + 7) / 8;
  // Ten pixels at 1 bpp need 2 bytes, and a stride of 0 then selects the DWORD-aligned 4. Negative
  // widths are refused on the next line; direction comes from BMF_TOPDOWN instead.
  ULONG stride = lWidth == 0 ? minimum : static_cast<ULONG>(lWidth < 0 ? -lWidth : lWidth);
  if (lWidth < 0 || stride < rowBytes) return qv::fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
  // The product is formed in 64 bits because it can exceed 32. The limit below keeps it within a
  // signed 32-bit value, so cjBits and lDelta can hold their values.
  unsigned long long total = static_cast<unsigned long long>(stride) * static_cast<ULONG>(sizl.cy);
  if (total > 0x7FFFFFFFull) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, HBITMAP(nullptr));

  auto surface = std::make_unique<Surface>();
  BYTE* bits = static_cast<BYTE*>(pvBits);
  if (!bits) {
    // The cap applies to engine-allocated bits, not to a buffer the caller supplies.
    if (allocationCap() != 0 && total > allocationCap()) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, HBITMAP(nullptr));
    // The nothrow form turns a failed allocation into an error code instead of an exception, and
    // the trailing parentheses zero the bits.
    surface->ownBits.reset(new (std::nothrow) BYTE[size_t(total)]());
    if (!surface->ownBits) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, HBITMAP(nullptr));
    bits = surface->ownBits.get();
  }
  SURFOBJ& so = surface->so;
  so.sizlBitmap = sizl;
  so.cjBits = static_cast<ULONG>(total);
  so.pvBits = bits;
  bool topDown = (fl & BMF_TOPDOWN) != 0;
  // pvScan0 is always the top row; a bottom-up bitmap steps backwards through its bits.
  so.pvScan0 = topDown ? bits : bits + static_cast<size_t>(total - stride);
  // With stride 4 and 3 rows, a bottom-up bitmap has pvScan0 at bits + 8 and lDelta -4, so row 2
  // lies at bits + 0.
  so.lDelta = topDown ? static_cast<LONG>(stride) : -static_cast<LONG>(stride);
  so.iUniq = nextUniq();
  so.iBitmapFormat = iFormat;
  so.iType = STYPE_BITMAP;
  so.fjBitmap = static_cast<USHORT>(fl & (BMF_TOPDOWN | BMF_NOZEROINIT | BMF_DONTCACHE | BMF_USERMEM));
  return reinterpret_cast<HBITMAP>(enter(std::move(surface)));
}

HSURF APIENTRY EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  if (sizl.cx <= 0 || sizl.cy <= 0 || bitsPerPixel(iFormatCompat) == 0)
    return qv::fail(ERROR_INVALID_PARAMETER, HSURF(nullptr));
  auto surface = std::make_unique<Surface>();
  // pvBits and pvScan0 keep their null defaults, as the pixels belong to the driver.
  surface->so.dhsurf = dhsurf;
  surface->so.sizlBitmap = sizl;
  surface->so.iUniq = nextUniq();
  surface->so.iBitmapFormat = iFormatCompat;
  surface->so.iType = STYPE_DEVICE;
  return enter(std::move(surface));
}

BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  if (!isDevice(hdev)) return qv::fail(ERROR_INVALID_PARAMETER);
  // The device is queried before surfaceLock is taken. Those calls lock the device table
  // themselves, so the two mutexes are not held together here.
  DHPDEV dhpdev = deviceInstance(hdev);
  std::lock_guard<std::mutex> guard(surfaceLock());
  Surface* surface = findLocked(hsurf);
  if (!surface) return qv::fail(ERROR_INVALID_HANDLE);
  surface->so.hdev = hdev;
  surface->so.dhpdev = dhpdev;
  surface->flHooks = flHooks & HOOK_FLAGS;
  return TRUE;
}

BOOL APIENTRY EngMarkBandingSurface(HSURF hsurf) {
  std::lock_guard<std::mutex> guard(surfaceLock());
  Surface* surface = findLocked(hsurf);
  if (!surface) return qv::fail(ERROR_INVALID_HANDLE);
  surface->banding = true;
  return TRUE;
}

SURFOBJ* APIENTRY EngLockSurface(HSURF hsurf) {
  std::lock_guard<std::mutex> guard(surfaceLock());
  Surface* surface = findLocked(hsurf);
  if (!surface) return qv::fail(ERROR_INVALID_HANDLE, static_cast<SURFOBJ*>(nullptr));
  // Locks nest: each successful call needs its own EngUnlockSurface.
  ++surface->locks;
  return &surface->so;
}

VOID APIENTRY EngUnlockSurface(SURFOBJ* pso) {
  if (!pso) return;
  std::lock_guard<std::mutex> guard(surfaceLock());
  auto it = surfaces().find(pso->hsurf);
  // A SURFOBJ that isn't the table's own, or has no lock outstanding, is ignored, so the count
  // can't drop below zero.
  if (it == surfaces().end() || &it->second->so != pso || it->second->locks == 0) return;
  // A surface deleted while locked goes with its last unlock.
  if (--it->second->locks == 0 && it->second->deleted) surfaces().erase(it);
}

BOOL APIENTRY EngDeleteSurface(HSURF hsurf) {
  std::lock_guard<std::mutex> guard(surfaceLock());
  auto it = surfaces().find(hsurf);
  // A second delete fails even while the first still waits for the last unlock.
  if (it == surfaces().end() || it->second->deleted) return qv::fail(ERROR_INVALID_HANDLE);
  // Someone still holds the SURFOBJ, so the memory has to stay; the flag hides the handle from new
  // lookups meanwhile.
  if (it->second->locks > 0)
    it->second->deleted = true;
  else
    surfaces().erase(it);
  return TRUE;
}

BOOL APIENTRY EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
  if (!pso || !prcl) return qv::fail(ERROR_INVALID_PARAMETER);
  if (!hasBits(pso)) {
    if (!isDeviceSurface(pso)) return qv::fail(ERROR_NOT_SUPPORTED);
    // The driver draws its own surface: the erase is a solid fill of the colour through its BitBlt.
    BrushDesc desc;
    int bpp = bitsPerPixel(pso->iBitmapFormat);
    // The colour is cut to the pixel size: at 4 bpp, 0x1F becomes 0xF. 32 bpp is handled apart
    // because shifting a 32-bit value by 32 is undefined.
    desc.iSolidColor = bpp >= 32 ? iColor : iColor & ((1u << (bpp >= 24 ? 24 : bpp)) - 1);
    desc.target = pso;
    BRUSHOBJ* pbo = createBrush(desc);
    if (!pbo) return FALSE;
    RECTL rc = *prcl;
    // 0xF0F0 is PATCOPY in both halves, so the result is the brush colour alone and neither source
    // nor mask is needed.
    BOOL ok = ddiBitBlt(pso, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, pbo, nullptr, 0xF0F0);
    deleteBrush(pbo);
    return ok;
  }
  RECTL rc = *prcl;
  // A rectangle wholly off the surface is a success that changes nothing. The intersection is done
  // on a copy, so the caller's rectangle keeps its values.
  if (intersect(rc, surfaceBounds(pso))) {
    fillRect(pso, rc, iColor);
    touchSurface(pso);
  }
  return TRUE;
}

// Setting 0 removes the cap. Bitmaps that already exist are unaffected.
VOID APIENTRY QvEngineSetAllocationCap(ULONG cjMax) { allocationCap() = cjMax; }

}  // extern "C"
