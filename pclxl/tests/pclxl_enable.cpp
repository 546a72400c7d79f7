// Enabling a device: which DEVMODE is used, the PDEV header, the class chosen by the graphics mode,
// stored device settings, and a failure after construction leaving nothing behind.
#include <common/pool_check.h>

#include "xl_device_fixture.h"

namespace {

using xltest::EnabledDevice;

class Enable : public xltest::DeviceTest {
 protected:
  // As a fixture member the instance outlives the devices, which are locals of the test bodies and
  // so are destroyed first.
  xltest::EnableInstance instance;
};

TEST_F(Enable, UsesTheCallersDevmodeOnlyWhenItIsOneOfThisDriverAndModel) {
  // Apart from the valid case, each change spoils a single field, so a rejection can be traced to
  // that field.
  struct Case {
    const char* name;
    void (*change)(DriverDevmode*);
    bool used;
  } cases[] = {
      {"valid", [](DriverDevmode*) {}, true},
      {"other dmDriverExtra", [](DriverDevmode* p) { p->dm.dmDriverExtra -= 4; }, false},
      {"other iPrinterIndex", [](DriverDevmode* p) { p->iPrinterIndex += 1; }, false},
      {"other word at 536", [](DriverDevmode* p) { p->iPrivateDevmodeSize += 8; }, false},
      {"other private header", [](DriverDevmode* p) { p->iVersion += 1; }, false},
  };
  for (const Case& c : cases) {
    // A fresh copy is taken for each case, so the changes do not add up.
    std::vector<BYTE> dm = instance.devmode();
    DriverDevmode* p = reinterpret_cast<DriverDevmode*>(dm.data());
    // Landscape is the tracer that shows whose settings were taken. This works as long as the
    // default settings are not landscape, because a rejected DEVMODE is expected to give another
    // orientation.
    p->dm.dmOrientation = DMORIENT_LANDSCAPE;
    p->dm.dmFields |= DM_ORIENTATION;
    c.change(p);
    EnabledDevice device(instance.get(), dm.data());
    ASSERT_NE(device.pdev(), nullptr) << c.name;
    EXPECT_EQ(device.settings()->dm.dmOrientation == DMORIENT_LANDSCAPE, c.used) << c.name;
  }
}

TEST_F(Enable, ANullOrPublicOnlyDevmodeGivesTheDefaultSettings) {
  EnabledDevice none(instance.get(), nullptr);
  ASSERT_NE(none.pdev(), nullptr);
  EXPECT_EQ(none.settings()->dm.dmOrientation, instance->pDefaultDevmode->dm.dmOrientation);
  // Exactly the public part is allocated, so reading past it would be caught.
  std::vector<BYTE> bytes = instance.devmode();
  DEVMODEW* pPublic = static_cast<DEVMODEW*>(malloc(sizeof(DEVMODEW)));
  std::memcpy(pPublic, bytes.data(), sizeof(DEVMODEW));
  // With no driver extra announced, the block claims to be nothing but the public structure. Its
  // landscape setting must then be ignored as well.
  pPublic->dmDriverExtra = 0;
  pPublic->dmOrientation = DMORIENT_LANDSCAPE;
  EnabledDevice device(instance.get(), pPublic);
  // The block is freed before the settings are read, so the device must have finished with the
  // caller's memory by the time it is constructed.
  free(pPublic);
  ASSERT_NE(device.pdev(), nullptr);
  EXPECT_EQ(device.settings()->dm.dmOrientation, instance->pDefaultDevmode->dm.dmOrientation);
}

TEST_F(Enable, FillsThePdevHeader) {
  std::vector<BYTE> dm = instance.devmode();
  HANDLE hPrinter = reinterpret_cast<HANDLE>(0x4242);
  EnabledDevice device(instance.get(), dm.data(), hPrinter);
  ASSERT_NE(device.pdev(), nullptr);
  const BYTE* pdev = static_cast<const BYTE*>(device.pdev());
  // Reads 32 bits at a byte offset from the start of the PDEV. Pointers are cast down to DWORD for
  // the comparisons, so on a 64-bit build only their low halves would be compared.
  auto word = [&](DWORD offset) { return *reinterpret_cast<const DWORD*>(pdev + offset); };
  EXPECT_EQ(word(0), (DWORD)PDEV_SIGNATURE);
  // The signature is expected twice, at offset 0 and at 3904, eight bytes before the settings at
  // 3912.
  EXPECT_EQ(word(3904), (DWORD)PDEV_SIGNATURE);
  EXPECT_EQ(word(0x0c), (DWORD)(UINT_PTR)instance.get());
  // The words at 0x14, 0x18 and 0x20 are offsets from the start of the PDEV, whereas 0x19c below
  // holds the address of the same settings that 0x14 gives as an offset.
  EXPECT_EQ(word(0x14), 3912u);
  EXPECT_EQ(word(0x18), 3912u + DEVMODE_DOCUMENT_END);
  EXPECT_EQ(word(0x1c), (DWORD)DEVMODE_TOTAL_SIZE);
  EXPECT_EQ(word(0x20), 3912u + DEVMODE_TOTAL_SIZE);
  EXPECT_EQ(word(0x40), (DWORD)(UINT_PTR)&XlStreamWriteCallback);
  EXPECT_EQ(word(0x18c), 0x4242u);
  EXPECT_EQ(word(0x19c), (DWORD)(UINT_PTR)(pdev + 3912));
  EXPECT_EQ(word(0x240), (DWORD)(UINT_PTR)device.hdev()) << "CompletePDEV stores the engine's handle";
  // The block must have room for the 3912 bytes before the settings, two areas of
  // DEVMODE_TOTAL_SIZE and 4 bytes more: 3912 + 4 = 3916. It is a lower bound because the pool may
  // round the size up.
  EXPECT_EQ(PoolBlockSize(device.get()) >= 3916u + 2 * DEVMODE_TOTAL_SIZE, true);
  // The printer handle also lands in the settings.
  EXPECT_EQ(XlCfgIntSetting(instance.get(), device.settings(), SET_PRINTER_HANDLE), 0x4242);
  EXPECT_EQ(XlLiveDeviceCount(), 1);
}

TEST_F(Enable, GraphicsModeOneGivesAVectorDeviceAndOthersABandDevice) {
  // Modes 2 and -1 show that an unknown mode is not refused: it falls back to the band device.
  struct Case {
    INT mode;
    const XlDeviceOps* ops;
  } cases[] = {{0, &g_xlBandDeviceOps}, {1, &g_xlVectorDeviceOps}, {2, &g_xlBandDeviceOps}, {-1, &g_xlBandDeviceOps}};
  for (const Case& c : cases) {
    std::vector<BYTE> dm = instance.devmode();
    reinterpret_cast<DriverDevmode*>(dm.data())->iGraphicsMode = c.mode;
    EnabledDevice device(instance.get(), dm.data());
    ASSERT_NE(device.pdev(), nullptr) << c.mode;
    EXPECT_EQ(device->pOps, c.ops) << c.mode;
    EXPECT_EQ(device->core.iRenderMode, c.ops == &g_xlVectorDeviceOps ? XL_RENDER_VECTOR : XL_RENDER_RASTER);
  }
}

TEST_F(Enable, StoredDeviceSettingsAreUsedOnlyAtTheirExactSize) {
  // The expected size is the distance from the end of the document part to the model block.
  const DWORD cbDevice = DEVMODE_MODEL_BLOCK_OFFSET - DEVMODE_DOCUMENT_END;
  INT defaultMemory = reinterpret_cast<const DevmodeDeviceBlock*>(
                          reinterpret_cast<const BYTE*>(instance->pDefaultDevmode) + DEVMODE_DOCUMENT_END)
                          ->iPrinterMemory;
  // The sizes lie 4 bytes below, exactly at and 4 bytes above the expected one, so a check with <
  // or > in place of equality would fail a case.
  for (DWORD size : {cbDevice - 4, cbDevice, cbDevice + 4}) {
    // The stored bytes must be in place before the device is constructed, because enabling reads
    // them. In the largest case the last 4 bytes stay zero, as the copy below is capped at
    // cbDevice.
    xltest::g_storedDevice.assign(size, 0);
    std::memcpy(xltest::g_storedDevice.data(),
                reinterpret_cast<const BYTE*>(instance->pDefaultDevmode) + DEVMODE_DOCUMENT_END,
                std::min(size, cbDevice));
    // Adding 77 makes the stored value differ from the default, so the result tells which of the
    // two was used.
    INT marker = defaultMemory + 77;
    std::memcpy(xltest::g_storedDevice.data() + offsetof(DevmodeDeviceBlock, iPrinterMemory), &marker, sizeof(marker));
    std::vector<BYTE> dm = instance.devmode();
    EnabledDevice device(instance.get(), dm.data());
    ASSERT_NE(device.pdev(), nullptr);
    EXPECT_EQ(XlDeviceBlock(device.get(), device.settings())->iPrinterMemory,
              size == cbDevice ? marker : defaultMemory)
        << size;
  }
}

TEST_F(Enable, APaletteThatCannotBeCreatedFailsTheEnableAndFreesTheObject) {
  POOL_HEAP_STATS before = {}, after = {};
  ASSERT_TRUE(PoolCheckHeap(&before));
  // The fault is armed after the fixture is set up, so that it strikes while the device is being
  // enabled.
  QvInjectFault("EngCreatePalette", 1, ERROR_NOT_ENOUGH_MEMORY);
  std::vector<BYTE> dm = instance.devmode();
  EnabledDevice device(instance.get(), dm.data());
  EXPECT_EQ(device.pdev(), nullptr);
  ASSERT_TRUE(PoolCheckHeap(&after)) << after.fault;
  // An equal number of used blocks shows that the half-built object was returned to the pool. The
  // live device count must agree.
  EXPECT_EQ(after.usedBlocks, before.usedBlocks);
  EXPECT_EQ(XlLiveDeviceCount(), 0);
}

}  // namespace
