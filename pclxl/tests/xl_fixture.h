// Devices for the core's unit tests: an instance of model 0 with default settings, a device block with
// its header filled, and a sink that stands in for the spooler output module and keeps what it receives.
#pragma once

#include <gtest/gtest.h>

#include <common/pool.h>
#include <pclxl/device.h>
#include <settings/defaults.h>

#include <cstring>
#include <string>
#include <vector>

namespace xltest {

// Everything written through a sink binding, in order.
inline std::string g_sink;
// Bytes the sink accepts per call (0: all).
inline DWORD g_sinkLimit = 0;

inline BOOL WINAPI sinkWrite(HANDLE, LPVOID pBuf, DWORD cb, LPDWORD pcbWritten) {
  DWORD n = g_sinkLimit && cb > g_sinkLimit ? g_sinkLimit : cb;
  g_sink.append(static_cast<const char*>(pBuf), n);
  *pcbWritten = n;
  return TRUE;
}

// Points a stream's binding at the sink.
inline void attachSink(XlStream* pStream) {
  pStream->binding.hModule = reinterpret_cast<HMODULE>(1);
  pStream->binding.pfnWritePrinter = sinkWrite;
}

// An instance of a model without add-on modules and with its default settings.
class TestInstance {
 public:
  explicit TestInstance(DWORD iModel = 0) : memory_(sizeof(DriverInstance)), defaults_(DEVMODE_TOTAL_SIZE) {
    DriverInstance* p = get();
    std::memset(p, 0, sizeof(*p));
    p->dwMagic = DRIVER_INSTANCE_MAGIC;
    p->cbHeader = DRIVER_INSTANCE_HEADER_SIZE;
    p->iModel = iModel;
    p->pModel = ModelTableData.aEntries[iModel].pRecord;
    p->pszModelName = ModelTableData.aEntries[iModel].szName;
    p->cbDocumentPart = DEVMODE_DOCUMENT_END;
    p->cbModelBlockOffset = DEVMODE_MODEL_BLOCK_OFFSET;
    p->cbDevmodeTotal = DEVMODE_TOTAL_SIZE;
    p->pfnGetModelItem = CfgGetModelItemService;
    p->pfnLocateSetting = CfgGetSettingLocator;
    p->pDefaultDevmode = reinterpret_cast<DriverDevmode*>(defaults_.data());
    CfgBuildDefaultDevmode(p, (INT)iModel, nullptr, nullptr);
  }
  DriverInstance* get() { return reinterpret_cast<DriverInstance*>(memory_.data()); }
  DriverInstance* operator->() { return get(); }

 private:
  std::vector<BYTE> memory_;
  std::vector<BYTE> defaults_;
};

// A device block of the pool with its header set up; the pool is set up first.
class TestDevice {
 public:
  explicit TestDevice(DriverInstance* pInstance, HANDLE hPrinter = nullptr) {
    PoolInit();
    DWORD cb = XlDeviceBlockSize(pInstance);
    device_ = static_cast<XlDevice*>(PoolAlloc(cb));
    std::memset(device_, 0, cb);
    XlDeviceInitHeader(device_, pInstance, hPrinter);
  }
  ~TestDevice() {
    for (XlStream* s : {&device_->core.mainStream, &device_->core.jpegStream, &device_->core.overlayStream})
      XlStreamFreeBuffer(s);
    PoolFree(device_);
  }
  XlDevice* get() { return device_; }
  XlDevice* operator->() { return device_; }
  DriverDevmode* settings() { return device_->pSettings; }
  XlStream* main() { return &device_->core.mainStream; }

  // Opens the main stream as a document with no spooler module, its output going to the sink.
  void openToSink(BOOL fFramed) {
    device_->core.binding.dwState = SPL_STATE_NONE;
    ASSERT_TRUE(XlStreamOpen(main(), device_, fFramed, 1));
    attachSink(main());
    device_->core.fFramed = fFramed;
    g_sink.clear();
    g_sinkLimit = 0;
  }

 private:
  XlDevice* device_;
};

// Little-endian record header bytes.
inline std::string header(DWORD type, DWORD parameter) {
  DWORD words[3] = {type, parameter, 0xADD1};
  return std::string(reinterpret_cast<const char*>(words), sizeof(words));
}

inline std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    out += ' ';
  }
  return out;
}

}  // namespace xltest
