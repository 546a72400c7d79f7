// The DLL's exports: enabling the driver (versions, sizes, the function list from the real core), the
// driver information query, and QUERYESCSUPPORT through DrvFontManagement.
#include "gfx_test_support.h"

#include <wingdi_print.h>

namespace {

using gfxtest::GfxTest;

// Calls the DLL's exports as the graphics engine would and checks results, last-error codes and
// output buffers. Tests on this fixture start with the real core in the module folder, because
// enabling the driver reads the core's function table. The driver-information and font-management
// tests do without the fixture, as they pass no device and install no core. The enabled flag and
// engine version outlive a call, so DrvDisableDriver has to follow, either in the test or in the
// base TearDown.
class EntryTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    installRealCore();
  }
};

// Versions below 0x20000 are refused before the size matters: 0x1FFFF fails even with no table. A
// size of 0 with a null table succeeds, and DrvEnablePDEV depends on that form when it enables the
// driver again.
TEST_F(EntryTest, EngineVersionAndTableSize) {
  struct Case {
    ULONG version;
    ULONG cj;
    bool table;
    BOOL ok;
    DWORD error;
  } cases[] = {
      {0x10000, sizeof(DRVENABLEDATA), true, FALSE, ERROR_BAD_DRIVER_LEVEL},
      {0x1FFFF, 0, false, FALSE, ERROR_BAD_DRIVER_LEVEL},
      {0x20000, 0, false, TRUE, 0},
      {0x30000, sizeof(DRVENABLEDATA) - 1, true, FALSE, ERROR_INVALID_PARAMETER},
      {0x30100, sizeof(DRVENABLEDATA), true, TRUE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.version << " cj " << c.cj);
    DRVENABLEDATA data = {};
    // Cleared so that an error code left by the previous row cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(DrvEnableDriver(c.version, c.cj, c.table ? &data : nullptr), c.ok);
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    if (c.ok && c.table) {
      // The reported driver version stays 0x30000 even for engine 0x30100, while GfxEngineVersion
      // keeps the caller's number, which DrvEnablePDEV passes back on a later enable.
      EXPECT_EQ(data.iDriverVersion, 0x30000u);
      EXPECT_EQ(GfxEngineVersion, c.version);
    }
    if (c.ok) {
      EXPECT_TRUE(GfxDriverEnabled);
    }
    // Runs after refused rows too, so disabling a driver that was not enabled must be harmless and
    // the next row starts disabled.
    DrvDisableDriver();
    EXPECT_FALSE(GfxDriverEnabled);
  }
}

TEST_F(EntryTest, FunctionListOfTheRealCore) {
  DRVENABLEDATA data = {};
  ASSERT_TRUE(DrvEnableDriver(0x30100, sizeof(data), &data));
  const ULONG expected[] = {
      INDEX_DrvEnablePDEV, INDEX_DrvResetPDEV, INDEX_DrvCompletePDEV, INDEX_DrvDisablePDEV,
      INDEX_DrvEnableSurface, INDEX_DrvDisableSurface, INDEX_DrvTextOut, INDEX_DrvQueryFont,
      INDEX_DrvQueryFontTree, INDEX_DrvQueryFontData, INDEX_DrvGetGlyphMode, INDEX_DrvQueryAdvanceWidths,
      INDEX_DrvStartPage, INDEX_DrvStartDoc, INDEX_DrvEndDoc, INDEX_DrvSendPage,
      INDEX_DrvStartBanding, INDEX_DrvNextBand, INDEX_DrvRealizeBrush, INDEX_DrvDitherColor,
      INDEX_DrvEscape, INDEX_DrvBitBlt, INDEX_DrvStretchBlt, INDEX_DrvCopyBits,
      INDEX_DrvPaint, INDEX_DrvStrokePath, INDEX_DrvFillPath, INDEX_DrvStrokeAndFillPath,
      INDEX_DrvFontManagement, INDEX_DrvDisableDriver, INDEX_DrvGradientFill, INDEX_DrvStretchBltROP,
  };
  // An assertion rather than an expectation, because the loop below indexes the 32 expected
  // entries by data.c.
  ASSERT_EQ(data.c, 32u);
  for (ULONG i = 0; i < data.c; ++i) EXPECT_EQ(data.pdrvfn[i].iFunc, expected[i]) << "entry " << i;
  // The disable entry must lead to this DLL's own function, not to the core's, so that the DLL's
  // state is torn down as well.
  for (ULONG i = 0; i < data.c; ++i) {
    if (data.pdrvfn[i].iFunc == INDEX_DrvDisableDriver) {
      EXPECT_EQ(data.pdrvfn[i].pfn, reinterpret_cast<PFN>(DrvDisableDriver));
    }
  }
  // The core was bound only to read its table.
  EXPECT_FALSE(loaded(u"QVT418P.DLL"));
  EXPECT_EQ(GfxFirstInstance(), nullptr);
}

// SetUp has already installed the core, so it is removed first. The count stays at its initial 0
// when enabling fails.
TEST_F(EntryTest, NoCoreNoDriver) {
  std::filesystem::remove(hostPath("C:\\drv\\QVT418P.DLL"));
  DRVENABLEDATA data = {};
  EXPECT_FALSE(DrvEnableDriver(0x30100, sizeof(data), &data));
  EXPECT_EQ(data.c, 0u);
}

TEST(DriverInfo, UserModeQuery) {
  struct Case {
    DWORD mode;
    DWORD cbBuf;
    bool buffer;
    BOOL ok;
    DWORD error;
    DWORD needed;
  } cases[] = {
      {DRVQUERY_USERMODE, 4, true, TRUE, 0, 4},
      {DRVQUERY_USERMODE, 8, true, TRUE, 0, 4},
      {DRVQUERY_USERMODE, 3, true, FALSE, ERROR_INSUFFICIENT_BUFFER, 4},
      {DRVQUERY_USERMODE, 4, false, FALSE, ERROR_INSUFFICIENT_BUFFER, 4},
      {2, 4, true, FALSE, ERROR_INVALID_PARAMETER, 0xAAAA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " size " << c.cbBuf);
    // 0xAAAA marks a size that was not written: a short or absent buffer still reports 4 bytes
    // needed, but an unknown mode leaves the marker in place.
    DWORD value = 0, needed = 0xAAAA;
    SetLastError(0);
    EXPECT_EQ(DrvQueryDriverInfo(c.mode, c.buffer ? &value : nullptr, c.cbBuf, &needed), c.ok);
    EXPECT_EQ(needed, c.needed);
    if (c.ok) {
      EXPECT_EQ(value, 1u);
    } else {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
}

// The query is answered with a null surface, so it must be handled ahead of the PDEV check. The
// input has to hold a whole DWORD: escape 515 gives 1 with 4 bytes and 0 with 3.
TEST(FontManagement, QueryEscSupportWithoutSurface) {
  struct Case {
    DWORD escape;
    ULONG cjIn;
    ULONG answer;
  } cases[] = {{8, 4, 1}, {514, 4, 0}, {515, 4, 1}, {516, 4, 1}, {517, 4, 1}, {518, 4, 0}, {515, 3, 0}, {515, 0, 0}};
  for (const Case& c : cases) {
    DWORD in = c.escape;
    EXPECT_EQ(DrvFontManagement(nullptr, nullptr, QUERYESCSUPPORT, c.cjIn, &in, 0, nullptr), c.answer)
        << c.escape << " with " << c.cjIn << " bytes";
  }
  // A null input gives 0 even though its stated size is right.
  EXPECT_EQ(DrvFontManagement(nullptr, nullptr, QUERYESCSUPPORT, 4, nullptr, 0, nullptr), 0u);
  SetLastError(0);
  DWORD in = 515;
  EXPECT_EQ(DrvFontManagement(nullptr, nullptr, 0x10, 4, &in, 0, nullptr), 0u);  // any other mode checks the PDEV
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace
