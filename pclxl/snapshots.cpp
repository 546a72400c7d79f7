// The stack of settings snapshots that mirrors the spooler output module's stored settings: equal
// settings share one snapshot, counted once per stack entry.
#include <pclxl/script.h>

#include <common/pool.h>

#include <cstring>

namespace {

constexpr INT kStackGrowth = 25;

// Equality is judged on every byte of the record, so two records that differ in any byte get
// separate snapshots.
SettingsSnapshot* find(XlDevice* pDevice, const DriverDevmode* pSettings) {
  for (SettingsSnapshot* p = pDevice->core.pSnapshots; p; p = p->pNext)
    if (std::memcmp(XlSnapshotSettings(p), pSettings, pDevice->cbSettings) == 0) return p;
  return nullptr;
}

void release(XlDevice* pDevice, SettingsSnapshot* p) {
  if (--p->cReferences > 0) return;
  // Reached with the last reference gone. A snapshot without a predecessor is the list head, so
  // the head pointer moves on instead.
  if (p->pPrevious) p->pPrevious->pNext = p->pNext;
  else pDevice->core.pSnapshots = p->pNext;
  if (p->pNext) p->pNext->pPrevious = p->pPrevious;
  PoolFree(p);
}

// The stack index (0-based) of entry n (1 = bottom, n < 1 = top), or -1.
INT entryIndex(XlDevice* pDevice, INT n) {
  INT count = pDevice->core.cSnapshotStack;
  // With three entries, 0 gives index 2 (the top), 1 gives 0 and 4 gives -1. An empty stack always
  // gives -1.
  if (n < 1) n = count;
  return count > 0 && n <= count ? n - 1 : -1;
}

}  // namespace

BOOL XlSnapshotPush(XlDevice* pDevice, DriverDevmode* pSettings) {
  XlDevicePrivate& core = pDevice->core;
  if (!pSettings) return FALSE;
  // Room is made before a snapshot is looked up or created, so no reference is counted that the
  // stack then cannot hold.
  if (core.cSnapshotStack == core.cSnapshotCapacity) {
    auto** pGrown = static_cast<SettingsSnapshot**>(
        PoolRealloc(core.ppSnapshotStack, (core.cSnapshotCapacity + kStackGrowth) * sizeof(SettingsSnapshot*)));
    // The result is kept apart until it is known to be good; on failure the old stack stays in
    // use.
    if (!pGrown) return FALSE;
    core.ppSnapshotStack = pGrown;
    core.cSnapshotCapacity += kStackGrowth;
  }
  SettingsSnapshot* p = find(pDevice, pSettings);
  if (p) {
    ++p->cReferences;
  } else {
    // Header and settings share one allocation, so a single PoolFree releases both.
    p = static_cast<SettingsSnapshot*>(PoolAlloc(sizeof(SettingsSnapshot) + pDevice->cbSettings));
    if (!p) return FALSE;
    p->cReferences = 1;
    p->pPrevious = nullptr;
    p->pNext = core.pSnapshots;
    if (p->pNext) p->pNext->pPrevious = p;
    core.pSnapshots = p;
    std::memcpy(XlSnapshotSettings(p), pSettings, pDevice->cbSettings);
  }
  core.ppSnapshotStack[core.cSnapshotStack++] = p;
  return TRUE;
}

DriverDevmode* XlSnapshotGet(XlDevice* pDevice, INT n) {
  INT i = entryIndex(pDevice, n);
  // The pointer leads into the shared snapshot: changing it would change every stack entry with
  // the same settings, and it is valid only until the last of them is dropped.
  return i < 0 ? nullptr : XlSnapshotSettings(pDevice->core.ppSnapshotStack[i]);
}

void XlSnapshotDrop(XlDevice* pDevice, INT n) {
  XlDevicePrivate& core = pDevice->core;
  INT i = entryIndex(pDevice, n);
  if (i < 0) return;
  // The reference is given up before the slot is overwritten. Dropping index 1 of 4 then moves two
  // entries down.
  release(pDevice, core.ppSnapshotStack[i]);
  std::memmove(&core.ppSnapshotStack[i], &core.ppSnapshotStack[i + 1],
               (core.cSnapshotStack - i - 1) * sizeof(SettingsSnapshot*));
  --core.cSnapshotStack;
}

void XlSnapshotReleaseAll(XlDevice* pDevice) {
  XlDevicePrivate& core = pDevice->core;
  // Walks the list and not the stack, because a snapshot shared by several entries must be freed
  // just once.
  for (SettingsSnapshot* p = core.pSnapshots; p;) {
    SettingsSnapshot* pNext = p->pNext;
    PoolFree(p);
    p = pNext;
  }
  core.pSnapshots = nullptr;
  PoolFree(core.ppSnapshotStack);
  core.ppSnapshotStack = nullptr;
  core.cSnapshotStack = core.cSnapshotCapacity = 0;
}

void XlSnapshotMove(XlDevice* pNewDevice, XlDevice* pOldDevice) {
  // The new device is emptied first, so the two must be different devices.
  XlSnapshotReleaseAll(pNewDevice);
  // Pushing from the bottom up keeps the order and rebuilds the sharing; the old device keeps its
  // own stack.
  for (INT i = 0; i < pOldDevice->core.cSnapshotStack; ++i)
    XlSnapshotPush(pNewDevice, XlSnapshotSettings(pOldDevice->core.ppSnapshotStack[i]));
}
