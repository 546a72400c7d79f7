// Enabled devices for the device tests: an instance of a model with the settings services of the
// settings library (merge and conversion) and a stand-in for stored device settings, enabled through
// the core's entry, with the GDIINFO and DEVINFO it reported and a surface object that names it.
#pragma once

#include <gtest/gtest.h>

#include <common/pool.h>
#include <pclxl/core_table.h>
#include <pclxl/device_internal.h>
#include <pclxl/script.h>
#include <settings/rules.h>

#include <cstring>
#include <vector>

#include "engine/surface.h"
#include "xl_fixture.h"

namespace xltest {

// Stored device settings the instance's printer-data service answers with (empty: none stored).
inline std::vector<BYTE> g_storedDevice;

inline BOOL readStoredDevice(HANDLE, DWORD* pcb, void* pBuffer) {
  if (g_storedDevice.empty()) return FALSE;
  if (pBuffer && *pcb >= g_storedDevice.size()) std::memcpy(pBuffer, g_storedDevice.data(), g_storedDevice.size());
  *pcb = (DWORD)g_storedDevice.size();
  return TRUE;
}

// An instance whose settings services are the settings library's.
class EnableInstance : public TestInstance {
 public:
  explicit EnableInstance(DWORD iModel = 0) : TestInstance(iModel) {
    get()->pfnMergeDevmode = CfgMergeDevmode;
    get()->pfnDevmodeToSettings = CfgPublicToPrivate;
    get()->pfnReadPrinterData = readStoredDevice;
  }
  // A copy of the default record for a caller's DEVMODE, on A4.
  std::vector<BYTE> devmode() {
    std::vector<BYTE> bytes(get()->cbDevmodeTotal);
    std::memcpy(bytes.data(), get()->pDefaultDevmode, bytes.size());
    DriverDevmode* p = reinterpret_cast<DriverDevmode*>(bytes.data());
    p->dm.dmPaperSize = DMPAPER_A4;
    return bytes;
  }
};

// One enabled device; disabled at the end.
class EnabledDevice {
 public:
  EnabledDevice(const DriverInstance* pInstance, const void* pdm, HANDLE hDriver = nullptr) {
    DRVENABLEDATA table = {0, 0, nullptr};
    hdev_ = qv::engine::createDevice(&table);
    pdev_ = XlEnablePDEV(pInstance, reinterpret_cast<DEVMODEW*>(const_cast<void*>(pdm)), nullptr, 0, nullptr,
                         sizeof(gdi), reinterpret_cast<ULONG*>(&gdi), sizeof(info), &info, hdev_, nullptr, hDriver);
    if (pdev_) {
      qv::engine::setDeviceInstance(hdev_, static_cast<DHPDEV>(pdev_));
      XlCompletePDEV(pdev_, hdev_);
    }
    so.dhpdev = static_cast<DHPDEV>(pdev_);
  }
  ~EnabledDevice() {
    disable();
    qv::engine::deleteDevice(hdev_);
  }
  HDEV hdev() const { return hdev_; }
  void disable() {
    if (!pdev_) return;
    XlDisableSurface(pdev_);
    XlDisablePDEV(pdev_);
    pdev_ = nullptr;
  }
  void* pdev() const { return pdev_; }
  XlDevice* get() const { return XlDeviceFromPdev(pdev_); }
  XlDevice* operator->() const { return get(); }
  DriverDevmode* settings() const { return get()->pSettings; }
  // The surface object the engine would pass for the device.
  SURFOBJ* surface() { return &so; }

  GDIINFO gdi = {};
  DEVINFO info = {};
  SURFOBJ so = {};

 private:
  void* pdev_ = nullptr;
  HDEV hdev_ = nullptr;
};

// Sets up the pool and the engine semaphore for every test and releases them after it.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XlGetFuncTable(nullptr);
    g_storedDevice.clear();
    QvSetAnsiCodePage(1252);
  }
  void TearDown() override {
    XlClearOutputError();
    QvResetFaults();
    QvSetAnsiCodePage(1252);
    g_storedDevice.clear();
    XlDisableDriver();
  }
};

}  // namespace xltest

namespace xltest {

// Starts a document whose output goes to the test sink instead of a spooler.
inline BOOL startDocToSink(EnabledDevice& device, const WCHAR* pszName = u"Job") {
  device->core.binding.dwState = SPL_STATE_NONE;
  BOOL ok = XlStartDoc(device.surface(), const_cast<LPWSTR>(pszName), 1);
  for (XlStream* s : {&device->core.mainStream, &device->core.jpegStream, &device->core.overlayStream}) attachSink(s);
  g_sink.clear();
  g_sinkLimit = 0;
  return ok;
}

}  // namespace xltest
