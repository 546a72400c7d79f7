// The band search of the banded device: the band height under the memory budget, the halftone cell,
// the divisor of a device it replaces and failing creations; and the search through the engine.
#include "xl_device_fixture.h"

#include <set>

namespace {

struct TryLog {
  std::set<LONG> failing;  // heights whose creation fails
  bool allFail = false;
  std::vector<LONG> tried;
};

// Logs the height before deciding, so failed attempts appear in the list as well.
BOOL tryBand(void* pContext, LONG h, LONG) {
  TryLog* log = static_cast<TryLog*>(pContext);
  log->tried.push_back(h);
  return !log->allFail && !log->failing.count(h);
}

// Drives the search with a callback in place of the engine. For 1 MB and stride 596 at most 1759
// rows fit: 6814, 3408 and 2272 are too tall, and the fourth cut, 1704, fits. In 24 bits 6 MB hold
// 440 rows, so 456 at divisor 15 fails and 432 at 16 is taken. With cell 2 and no budget the
// heights run 10, 6, 4, 2 and stop there, never reaching the single row that is tried over budget.
TEST(BandSearch, FindsTheFirstHeightThatFitsAndCanBeCreated) {
  const ULONGLONG MB = 1 << 20;
  struct Case {
    const char* name;
    LONG cx, cy, cell;
    ULONGLONG budget;
    INT previous;
    BOOL f24;
    std::set<LONG> failing;
    bool allFail;
    INT divisor;
    LONG height;
  } cases[] = {
      {"one band fits", 4760, 6814, 8, 6 * MB, 0, FALSE, {}, false, 1, 6814},
      {"cut into cells", 4760, 6814, 8, 1 * MB, 0, FALSE, {}, false, 4, 1704},
      {"unbanded stays unbanded", 4760, 6814, 8, 1 * MB, 1, FALSE, {}, false, 1, 6814},
      {"banded never tries one band", 4760, 6814, 8, 6 * MB, 3, FALSE, {}, false, 2, 3408},
      {"failing sizes are passed over", 4760, 6814, 8, 6 * MB, 0, FALSE, {6814, 3408}, false, 3, 2272},
      {"24-bit rows", 4760, 6814, 8, 6 * MB, 0, TRUE, {}, false, 16, 432},
      {"a one-row page is tried over budget", 4760, 1, 8, 0, 0, FALSE, {}, false, 1, 1},
      {"cell 2", 100, 10, 2, 0, 0, FALSE, {}, false, 0, 0},
      {"every creation failing ends", 4760, 6814, 8, 6 * MB, 0, FALSE, {}, true, 0, 0},
      {"every creation failing with cell 16", 4760, 6814, 16, 64 * MB, 0, TRUE, {}, true, 0, 0},
      {"an empty page", 0, 6814, 8, 6 * MB, 0, FALSE, {}, false, 0, 0},
  };
  for (const Case& c : cases) {
    XlBandSearchInput in = {c.cx, c.cy, c.cell, c.budget, c.previous, c.f24};
    TryLog log;
    log.failing = c.failing;
    log.allFail = c.allFail;
    LONG h = 0;
    EXPECT_EQ(XlBandSearch(in, tryBand, &log, &h), c.divisor) << c.name;
    // A search that finds nothing leaves h alone, so the height is compared just for a divisor
    // other than 0.
    if (c.divisor) {
      EXPECT_EQ(h, c.height) << c.name;
    }
    // The loop starts at the second attempt because the first may be the whole page, whose height
    // need not be a multiple of the cell.
    for (size_t i = 1; i < log.tried.size(); ++i) {
      EXPECT_LT(log.tried[i], log.tried[i - 1]) << c.name << ": a height is tried once";
      EXPECT_EQ(log.tried[i] % c.cell, 0) << c.name;
    }
  }
}

TEST(BandSearch, CellSizesFollowTheHalftonePatternSize) {
  // Indexed by pattern size: each pair of sizes shares a cell 2 larger than the pair before, until
  // 16 is reached at index 14 and stays.
  const INT expected[] = {2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 16, 16, 16, 16, 16};
  for (ULONG size = 0; size < sizeof(expected) / sizeof(expected[0]); ++size)
    EXPECT_EQ(XlHalftoneCellSize(size), expected[size]) << size;
}

class BandSurface : public xltest::DeviceTest {
 protected:
  void TearDown() override {
    // Resetting the cap here also covers a test that an assertion ended early, so it cannot affect
    // later tests.
    QvEngineSetAllocationCap(0);
    DeviceTest::TearDown();
  }
  xltest::EnableInstance instance;
  // Must stay declared after instance: members are initialized in this order, and banded() reads
  // instance.
  std::vector<BYTE> dm = banded();
  std::vector<BYTE> banded() {
    std::vector<BYTE> bytes = instance.devmode();
    reinterpret_cast<DriverDevmode*>(bytes.data())->iGraphicsMode = 0;
    reinterpret_cast<DriverDevmode*>(bytes.data())->iDeviceHalftone = 0;
    return bytes;
  }
};

TEST_F(BandSurface, ABitmapThatCannotBeCreatedAtAnyHeightFailsTheSurface) {
  xltest::EnabledDevice device(instance.get(), dm.data());
  ASSERT_NE(device.pdev(), nullptr);
  // Set after the device is enabled, so the cap hits the surface creation. 16 bytes are less than
  // a single row of the page, so each height fails.
  QvEngineSetAllocationCap(16);
  EXPECT_EQ(XlEnableSurface(device.pdev()), nullptr);
  // The failed search returns before the device records a surface.
  EXPECT_EQ(device->hSurface, nullptr);
}

TEST_F(BandSurface, AResetDeviceKeepsBandingAsItsPredecessorDid) {
  xltest::EnabledDevice old(instance.get(), dm.data());
  ASSERT_NE(old.pdev(), nullptr);
  QvEngineSetAllocationCap(1 << 20);  // one band of an A4 page does not fit
  HSURF hOld = XlEnableSurface(old.pdev());
  ASSERT_NE(hOld, nullptr);
  INT divisor = old->core.cBandDivisor;
  EXPECT_GT(divisor, 1);
  EXPECT_TRUE(old->core.fBanding);
  // A banded surface answers this escape with 1; the last test expects 0 from an unbanded one.
  EXPECT_EQ(XlEscape(old.surface(), 15210, 0, nullptr, 0, nullptr), 1u);
  ASSERT_TRUE(xltest::startDocToSink(old));

  // With the cap lifted memory no longer forces bands, so a divisor above 1 on the next device has
  // to come from its predecessor through the reset.
  QvEngineSetAllocationCap(0);
  xltest::EnabledDevice next(instance.get(), dm.data());
  ASSERT_NE(next.pdev(), nullptr);
  ASSERT_TRUE(XlResetPDEV(old.pdev(), next.pdev()));
  ASSERT_NE(XlEnableSurface(next.pdev()), nullptr);
  EXPECT_GT(next->core.cBandDivisor, 1) << "a device that banded never tries one band";
  EXPECT_TRUE(next->core.fBanding);
  SURFOBJ* pso = EngLockSurface(static_cast<HSURF>(next->hSurface));
  ASSERT_NE(pso, nullptr);
  EXPECT_EQ(pso->sizlBitmap.cx, 4760);
  // Bands cut with a divisor above 1 are rounded up to whole halftone cells.
  EXPECT_EQ(pso->sizlBitmap.cy % 8, 0);
  EngUnlockSurface(pso);
  // The document was started on the old device but is ended through the new one, so the surface
  // object must carry the new device's handle first.
  next.so.dhpdev = static_cast<DHPDEV>(next.pdev());
  XlEndDoc(next.surface(), ED_ABORTDOC);
}

TEST_F(BandSurface, AnUnbandedDeviceAnswersTheBandQueryWithZero) {
  xltest::EnabledDevice device(instance.get(), dm.data());
  ASSERT_NE(device.pdev(), nullptr);
  // No cap is set and no device came before, so the whole page is expected to succeed as one band.
  ASSERT_NE(XlEnableSurface(device.pdev()), nullptr);
  EXPECT_EQ(device->core.cBandDivisor, 1);
  EXPECT_EQ(XlEscape(device.surface(), 15210, 0, nullptr, 0, nullptr), 0u);
}

}  // namespace
