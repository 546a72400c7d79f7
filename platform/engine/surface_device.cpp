// Devices: the driver function tables the engine calls through, one per PDEV.
#include "engine/surface.h"

#include <mutex>
#include <unordered_map>

namespace qv::engine {

namespace {

struct Device {
  DHPDEV dhpdev = nullptr;
  // Indexed by DDI function number; null marks a function the driver doesn't offer.
  PFN functions[INDEX_LAST] = {};
};

std::mutex& deviceLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<HDEV, std::unique_ptr<Device>>& devices() {
  static std::unordered_map<HDEV, std::unique_ptr<Device>> table;
  return table;
}

// The caller must hold deviceLock.
Device* find(HDEV hdev) {
  auto it = devices().find(hdev);
  return it == devices().end() ? nullptr : it->second.get();
}

}  // namespace

HDEV createDevice(const DRVENABLEDATA* table) {
  auto device = std::make_unique<Device>();
  // A null table still makes a valid device, one with no functions.
  if (table && table->pdrvfn) {
    for (ULONG i = 0; i < table->c; ++i) {
      const DRVFN& entry = table->pdrvfn[i];
      // Indices beyond the array are dropped, and a repeated index keeps its last entry.
      if (entry.iFunc < INDEX_LAST) device->functions[entry.iFunc] = entry.pfn;
    }
  }
  // The handle is the object's address, so it must be taken before the move empties the pointer.
  HDEV hdev = reinterpret_cast<HDEV>(device.get());
  std::lock_guard<std::mutex> guard(deviceLock());
  devices()[hdev] = std::move(device);
  return hdev;
}

void setDeviceInstance(HDEV hdev, DHPDEV dhpdev) {
  std::lock_guard<std::mutex> guard(deviceLock());
  if (Device* device = find(hdev)) device->dhpdev = dhpdev;
}

void deleteDevice(HDEV hdev) {
  std::lock_guard<std::mutex> guard(deviceLock());
  // Destroys the device with its table; an unknown handle is a no-op.
  devices().erase(hdev);
}

bool isDevice(HDEV hdev) {
  std::lock_guard<std::mutex> guard(deviceLock());
  return find(hdev) != nullptr;
}

DHPDEV deviceInstance(HDEV hdev) {
  std::lock_guard<std::mutex> guard(deviceLock());
  Device* device = find(hdev);
  // nullptr means an unknown device or one whose instance hasn't been set yet.
  return device ? device->dhpdev : nullptr;
}

PFN deviceFunction(HDEV hdev, ULONG index) {
  std::lock_guard<std::mutex> guard(deviceLock());
  Device* device = find(hdev);
  // The pointer is returned by value, so the lock is released before the caller enters the driver.
  return device && index < INDEX_LAST ? device->functions[index] : nullptr;
}

}  // namespace qv::engine
