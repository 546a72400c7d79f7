// The band loop of the banded device driven as the engine drives it: bands start white, origins step
// down the page and end at (-1, -1), output the core writes during the bands follows the page's own,
// and the counters advance.
#include "xl_job_fixture.h"

namespace {

// Fixture whose tests each get their own enabled instance, with the model-item callback swapped
// for markerModelItem before a device is made from it. Its markers, such as <PS> and <PE>, let a
// test find the page's start and end in the sink.
class Banding : public xltest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    instance->pfnGetModelItem = xltest::markerModelItem;
  }
  void TearDown() override {
    // The cap is set through a free function and not on the device, so it is put back here, which
    // also covers a test that an ASSERT ends early.
    QvEngineSetAllocationCap(0);
    DeviceTest::TearDown();
  }
  xltest::EnableInstance instance;
};

// Checks all cjBits bytes of the bitmap, scan-line padding included. A surface of zero bytes
// counts as white.
bool allWhite(SURFOBJ* pso) {
  const BYTE* p = static_cast<const BYTE*>(pso->pvBits);
  for (ULONG i = 0; i < pso->cjBits; ++i)
    if (p[i] != 0xFF) return false;
  return true;
}

TEST_F(Banding, BandsStepDownThePageAndHeldBackOutputFollowsThePage) {
  std::vector<BYTE> dm = instance.devmode();
  reinterpret_cast<DriverDevmode*>(dm.data())->iGraphicsMode = 0;
  reinterpret_cast<DriverDevmode*>(dm.data())->iDeviceHalftone = 0;
  xltest::EnabledDevice device(instance.get(), dm.data());
  ASSERT_NE(device.pdev(), nullptr);
  // The cap of 1 MiB has to be in place before the surface is enabled. The surface then comes up
  // banded, which the fBanding assertion confirms.
  QvEngineSetAllocationCap(1 << 20);
  HSURF hSurface = XlEnableSurface(device.pdev());
  ASSERT_NE(hSurface, nullptr);
  ASSERT_TRUE(device->core.fBanding);
  SURFOBJ* band = EngLockSurface(hSurface);
  ASSERT_NE(band, nullptr);
  const LONG h = band->sizlBitmap.cy, pageHeight = device->core.geometry.cyPrintable;

  ASSERT_TRUE(xltest::startDocToSink(device));
  // Starts away from zero, so the zeros expected below must have been written by XlStartBanding.
  POINTL origin = {7, 7};
  ASSERT_TRUE(XlStartBanding(device.surface(), &origin));
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
  EXPECT_TRUE(allWhite(band));
  const char text[] = "during the bands";
  std::vector<LONG> origins;
  // The guard stops a loop that never reaches the end origin; the checks after the loop then fail
  // instead of the test hanging.
  for (int guard = 0; guard < 100; ++guard) {
    // Dirties the first 64 bytes, so the later white check proves that XlNextBand cleared the band
    // again.
    std::memset(band->pvBits, 0, 64);  // the engine draws into the band
    if (origins.empty()) {
      EXPECT_EQ(XlEscape(device.surface(), 15023, sizeof(text) - 1, const_cast<char*>(text), 0, nullptr), 1u);
    }
    ASSERT_TRUE(XlNextBand(device.surface(), &origin));
    origins.push_back(origin.y);
    // The last call still returns TRUE and signals the end by the negative origin, so the white
    // check is skipped for it.
    if (origin.y < 0) break;
    EXPECT_EQ(origin.x, 0);
    EXPECT_TRUE(allWhite(band)) << "each band starts white";
  }
  EngUnlockSurface(band);
  ASSERT_FALSE(origins.empty());
  EXPECT_EQ(origin.x, -1);
  EXPECT_EQ(origins.back(), -1);
  // The list lacks the first band at 0 but holds the final -1, so its length equals the number of
  // bands. A page 6814 high with bands of 1000 gives 1000 to 6000 and then -1: 7 entries, as (6814
  // + 999) / 1000.
  EXPECT_EQ((LONG)origins.size(), (pageHeight + h - 1) / h);
  for (size_t i = 0; i + 1 < origins.size(); ++i) EXPECT_EQ(origins[i], (LONG)(i + 1) * h);
  EXPECT_FALSE(device->core.fPageOpen);
  EXPECT_EQ(device->core.iPhysicalPageNumber, 2);
  EXPECT_EQ(device->core.iJobPageNumber, 2);

  const std::string& out = xltest::g_sink;
  size_t pageStart = out.find("<PS>"), comment = out.find(text), pageEnd = out.find("<PE>");
  ASSERT_NE(pageStart, std::string::npos);
  ASSERT_NE(comment, std::string::npos);
  ASSERT_NE(pageEnd, std::string::npos);
  EXPECT_LT(pageStart, comment) << "held-back output is written after the page's main-stream output";
  EXPECT_LT(comment, pageEnd);
  // The literal contains a zero byte, so its length of 4 is given explicitly.
  EXPECT_EQ(out.substr(comment - 4, 4), std::string("\xC8\xC1\x10\x00", 4));
  EXPECT_TRUE(XlEndDoc(device.surface(), 0));
}

// Leaves out XlStartBanding and XlNextBand: XlSendPage alone has to finish the page. Escape 15004
// returns the current page number, so it reads 1 and then 2 around the first page, and 2 and then
// 3 around the second.
TEST_F(Banding, SendPageRunsTheRemainingBands) {
  std::vector<BYTE> dm = instance.devmode();
  reinterpret_cast<DriverDevmode*>(dm.data())->iGraphicsMode = 0;
  xltest::EnabledDevice device(instance.get(), dm.data());
  QvEngineSetAllocationCap(1 << 20);
  ASSERT_NE(XlEnableSurface(device.pdev()), nullptr);
  ASSERT_TRUE(xltest::startDocToSink(device));
  for (int page = 1; page <= 2; ++page) {
    ASSERT_TRUE(XlStartPage(device.surface()));
    EXPECT_EQ(XlEscape(device.surface(), 15004, 0, nullptr, 0, nullptr), (ULONG)page);
    ASSERT_TRUE(XlSendPage(device.surface()));
    EXPECT_EQ(XlEscape(device.surface(), 15004, 0, nullptr, 0, nullptr), (ULONG)page + 1);
  }
  EXPECT_EQ(device->core.iPhysicalPageNumber, 3);
  EXPECT_TRUE(XlEndDoc(device.surface(), 0));
  EXPECT_EQ(xltest::JobTest::markers(xltest::g_sink), "JS PS PE PS PE JE ");
}

TEST_F(Banding, NextBandFailsAfterAnAbortAndWithoutASurface) {
  std::vector<BYTE> dm = instance.devmode();
  reinterpret_cast<DriverDevmode*>(dm.data())->iGraphicsMode = 0;
  xltest::EnabledDevice device(instance.get(), dm.data());
  POINTL pt;
  EXPECT_FALSE(XlNextBand(device.surface(), &pt)) << "no surface";
  ASSERT_NE(XlEnableSurface(device.pdev()), nullptr);
  ASSERT_TRUE(xltest::startDocToSink(device));
  ASSERT_TRUE(XlStartBanding(device.surface(), &pt));
  // Escape 15003 aborts the job; from then on both the next band and the end of the document
  // report failure.
  EXPECT_EQ(XlEscape(device.surface(), 15003, 0, nullptr, 0, nullptr), 1u);
  EXPECT_FALSE(XlNextBand(device.surface(), &pt));
  EXPECT_FALSE(XlEndDoc(device.surface(), 0));
}

}  // namespace
