// The check every wrapper makes on the PDEV it is given, and the process-wide current PDEV.
#include "graphics.h"

#include <windows.h>

#include <atomic>

namespace {

// Written by every wrapper without a lock; only a fallback for GfxInstanceOfPdev.
std::atomic<GfxPdev*> gCurrentPdev{nullptr};

bool carriesSignature(const void* pPdev) {
  return pPdev && !IsBadReadPtr(pPdev, PDEV_CHECK_SIZE) && static_cast<const GfxPdev*>(pPdev)->dwSignature == PDEV_SIGNATURE;
}

}  // namespace

GfxPdev* GfxCheckPdev(void* pPdev, BOOL fCancelTest) {
  if (!carriesSignature(pPdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* pdev = static_cast<GfxPdev*>(pPdev);
  if (fCancelTest && pdev->fCancelled) {
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  gCurrentPdev.store(pdev, std::memory_order_relaxed);
  return pdev;
}

GfxPdev* GfxCurrentPdev() { return gCurrentPdev.load(std::memory_order_relaxed); }

void GfxSetCurrentPdev(GfxPdev* pPdev) { gCurrentPdev.store(pPdev, std::memory_order_relaxed); }

// A PDEV going away is no longer the current one, so the fallback never reads a freed device.
void GfxForgetCurrentPdev(GfxPdev* pPdev) {
  GfxPdev* expected = pPdev;
  gCurrentPdev.compare_exchange_strong(expected, nullptr, std::memory_order_relaxed);
}

const DriverInstance* GfxInstanceOfPdev(void* pPdev) {
  if (carriesSignature(pPdev)) {
    auto* pdev = static_cast<GfxPdev*>(pPdev);
    gCurrentPdev.store(pdev, std::memory_order_relaxed);
    return pdev->pInstance;
  }
  GfxPdev* current = GfxCurrentPdev();
  return current ? current->pInstance : nullptr;
}

BOOL GfxRaiseHook(GfxPdev* pPdev, INT code, void* pFrame) {
  const DriverInstance* instance = pPdev->pInstance;
  if (!instance || !instance->pfnHook) return FALSE;
  return instance->pfnHook(instance, pPdev, 0, code, pFrame, 0) == 1;
}
