// The GDIINFO and DEVINFO a device reports: golden records at 600 dpi on A4, the scale, the aspect at
// high resolutions, the rounded square root, the class and depth rows, and the default fonts.
#include "xl_device_fixture.h"

#include <string>

namespace {

using xltest::EnabledDevice;

// Holds the devmode as raw bytes, with source() as a typed view into them. A test changes settings
// through source() first and then builds an EnabledDevice from dm, as the device reports what it
// was enabled with. Googletest makes a new fixture for each test, so changes do not carry over to
// the next. The instance is declared before dm because dm is filled from it.
class GdiInfo : public xltest::DeviceTest {
 protected:
  xltest::EnableInstance instance;
  std::vector<BYTE> dm = instance.devmode();
  DriverDevmode* source() { return reinterpret_cast<DriverDevmode*>(dm.data()); }
};

// Narrows unit by unit, which is enough for the plain ASCII face names compared here.
std::string face(const LOGFONTW& lf) {
  std::string out;
  for (const WCHAR* p = lf.lfFaceName; *p; ++p) out += (char)*p;
  return out;
}

// The sizes are negative, which in GDIINFO marks micrometres instead of millimetres. Their
// divisions truncate step by step: 4760 x 6350 / 600 = 50376, and times -4 that is -201504;
// rounding at the end would give -201507. The physical page is the printable area plus the 100
// pixel offset on both sides: 4760 + 200 = 4960 and 6814 + 200 = 7014. The diagonal aspect is the
// rounded root of 600² + 600², 848.5, so 849.
TEST_F(GdiInfo, GoldenRecordAtSixHundredDpiOnA4) {
  source()->iGraphicsMode = 0;  // banded raster, 1 bit
  source()->iDeviceHalftone = 0;
  // With EMF spooling on, GCAPS_DONTJOURNAL stays out of the capability word compared below.
  source()->fEMFEnabled = TRUE;
  EnabledDevice device(instance.get(), dm.data());
  ASSERT_NE(device.pdev(), nullptr);
  GDIINFO expected = {};
  expected.ulVersion = 0x400;
  expected.ulTechnology = DT_RASPRINTER;
  expected.ulHorzSize = (ULONG)-201504;  // 4760 px x 6350 / 600 x -400 / 100
  expected.ulVertSize = (ULONG)-288456;
  expected.ulHorzRes = 4760;
  expected.ulVertRes = 6814;
  expected.cBitsPixel = 1;
  expected.cPlanes = 1;
  expected.ulNumColors = 2;
  expected.ulLogPixelsX = expected.ulLogPixelsY = 600;
  expected.flTextCaps = 0x1E07;
  expected.ulAspectX = expected.ulAspectY = 600;
  expected.ulAspectXY = 849;
  expected.xStyleStep = expected.yStyleStep = 1;
  expected.denStyleStep = 24;
  expected.ptlPhysOffset = {100, 100};
  expected.szlPhysSize = {4960, 7014};
  // Taken from the device's own halftone block, so the test asks that the record passes these
  // colour values on unchanged.
  expected.ciDevice = XlDeviceBlock(device.get(), device.settings())->DevHTInfo.ColorInfo;
  expected.ulHTPatternSize = 7;
  expected.ulDevicePelsDPI = 600;
  expected.ulPrimaryOrder = PRIMARY_ORDER_CBA;
  expected.ulHTOutputFormat = HT_FORMAT_1BPP;
  expected.flHTFlags = HT_FLAG_HAS_BLACK_DYE;
  // Compares the whole record, so fields not set above must be zero. A newly reported field needs
  // its value added to expected.
  EXPECT_EQ(std::memcmp(&device.gdi, &expected, sizeof(GDIINFO)), 0);

  const DEVINFO& info = device.info;
  EXPECT_EQ(info.flGraphicsCaps, 0x208536u);
  // Ten points at 600 dpi: (600 x 10 + 36) / -72 = -83.8, which integer division cuts to -83.
  EXPECT_EQ(info.lfDefaultFont.lfHeight, -83);
  EXPECT_EQ(info.lfDefaultFont.lfWeight, 400);
  // Pitch in the low bits and family in the high ones: 0x31 is fixed pitch and modern, 0x22
  // further down is variable pitch and swiss.
  EXPECT_EQ(info.lfDefaultFont.lfPitchAndFamily, 0x31);
  EXPECT_EQ(face(info.lfDefaultFont), "");
  EXPECT_EQ(face(info.lfAnsiVarFont), "Arial");
  EXPECT_EQ(info.lfAnsiVarFont.lfPitchAndFamily, 0x22);
  EXPECT_EQ(info.lfAnsiVarFont.lfHeight, -83);
  EXPECT_EQ(face(info.lfAnsiFixFont), "Courier");
  EXPECT_EQ(info.lfAnsiFixFont.lfPitchAndFamily, 0x31);
  EXPECT_EQ(info.iDitherFormat, (ULONG)BMF_1BPP);
  EXPECT_NE(info.hpalDefault, nullptr);
  EXPECT_EQ(info.cFonts, 0u);
}

// At 50 % the logical resolution is 600 x 50 / 100 = 300, while the size factor doubles from -400
// to -800: 50376 x -8 = -403008. Zero and negative scales fall back to 100 %, which also keeps a
// zero from becoming a divisor.
TEST_F(GdiInfo, TheScaleDividesTheLogicalResolutionAndMultipliesTheSize) {
  struct Case {
    short scale;
    ULONG logPixels;
    LONG horzSize, vertSize;
  } cases[] = {
      {100, 600, -201504, -288456},
      {50, 300, -403008, -576912},
      {0, 600, -201504, -288456},  // no scale counts as 100 %
      {-5, 600, -201504, -288456},
  };
  EnabledDevice device(instance.get(), dm.data());
  ASSERT_NE(device.pdev(), nullptr);
  for (const Case& c : cases) {
    // Changes the settings of the enabled device and builds the record again, so one device serves
    // every scale.
    device.settings()->dm.dmScale = c.scale;
    GDIINFO g;
    XlBuildGdiInfo(device.get(), &g);
    EXPECT_EQ(g.ulLogPixelsX, c.logPixels) << c.scale;
    EXPECT_EQ(g.ulLogPixelsY, c.logPixels) << c.scale;
    EXPECT_EQ(g.ulDevicePelsDPI, c.logPixels) << c.scale;
    EXPECT_EQ((LONG)g.ulHorzSize, c.horzSize) << c.scale;
    EXPECT_EQ((LONG)g.ulVertSize, c.vertSize) << c.scale;
  }
}

// Only the aspects are halved, 1200 becoming 600, and the diagonal is taken from the halved
// values, hence 849 again. The logical resolution keeps the full 1200, and the style step
// denominator doubles from 24 to 48 with it.
TEST_F(GdiInfo, AtTwelveHundredDpiBothAspectsAreHalved) {
  source()->iResolution = 1;
  source()->dm.dmPrintQuality = source()->dm.dmYResolution = 1200;
  EnabledDevice device(instance.get(), dm.data());
  ASSERT_NE(device.pdev(), nullptr);
  // Makes sure that the settings really resolve to 1200 dpi; otherwise the aspects of 600 would
  // also fit a device that had stayed at 600.
  ASSERT_EQ(XlCfgDeviceResolution(instance.get(), device.settings()), 1200);
  EXPECT_EQ(device.gdi.ulAspectX, 600u);
  EXPECT_EQ(device.gdi.ulAspectY, 600u);
  EXPECT_EQ(device.gdi.ulAspectXY, 849u);
  EXPECT_EQ(device.gdi.ulLogPixelsX, 1200u);
  EXPECT_EQ(device.gdi.denStyleStep, 48);
  EXPECT_EQ(device.info.lfDefaultFont.lfHeight, (1200 * 10 + 36) / -72);
}

// GCAPS_DONTJOURNAL tells the system not to spool as EMF, so it must be present exactly when the
// setting is off.
TEST_F(GdiInfo, EmfSpoolingIsRefusedWhenTheSettingsTurnItOff) {
  for (BOOL fEmf : {TRUE, FALSE}) {
    source()->fEMFEnabled = fEmf;
    EnabledDevice device(instance.get(), dm.data());
    ASSERT_NE(device.pdev(), nullptr);
    EXPECT_EQ((device.info.flGraphicsCaps & GCAPS_DONTJOURNAL) != 0, !fEmf) << fEmf;
  }
}

// The pairs sit on both sides of the rounding point: the root of 6 is 2.45 and gives 2, that of 7
// is 2.65 and gives 3. 720000 is 2 x 600², the diagonal aspect used above. The largest input
// rounds up to 65536, which no longer fits in 16 bits.
TEST(Isqrt, RoundsToTheNearestInteger) {
  struct Case {
    UINT value, root;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {6, 2}, {7, 3}, {8, 3}, {12, 3}, {13, 4}, {720000, 849}, {0xFFFFFFFF, 65536}};
  for (const Case& c : cases) EXPECT_EQ(XlCfgIsqrt(c.value), c.root) << c.value;
}

// Device halftoning on gives 24 bits per pixel in either graphics mode, off gives 1 bit. The
// dither format need not match that depth: mode 1 without device halftoning is a 1-bit device but
// asks for 24-bit dithers.
TEST_F(GdiInfo, ClassAndDepthRows) {
  struct Case {
    INT graphicsMode, halftone;
    ULONG bits, colours, htFormat;
    FLONG caps;
    ULONG ditherFormat;
  } cases[] = {
      {0, 0, 1, 2, HT_FORMAT_1BPP, 0x208536, BMF_1BPP},
      {0, 1, 24, 8, HT_FORMAT_24BPP, 0x116, BMF_24BPP},
      {1, 0, 1, 8, HT_FORMAT_1BPP, 0x20053F, BMF_24BPP},
      {1, 1, 24, 8, HT_FORMAT_24BPP, 0x11F, BMF_24BPP},
  };
  for (const Case& c : cases) {
    source()->iGraphicsMode = c.graphicsMode;
    source()->iDeviceHalftone = c.halftone;
    EnabledDevice device(instance.get(), dm.data());
    ASSERT_NE(device.pdev(), nullptr);
    SCOPED_TRACE(testing::Message() << "mode " << c.graphicsMode << " halftone " << c.halftone);
    EXPECT_EQ(device.gdi.cBitsPixel, c.bits);
    EXPECT_EQ(device.gdi.ulNumColors, c.colours);
    EXPECT_EQ(device.gdi.ulHTOutputFormat, c.htFormat);
    // The journal bit depends on the EMF setting and not on the row, so it is masked out before
    // the comparison.
    EXPECT_EQ(device.info.flGraphicsCaps & ~(FLONG)GCAPS_DONTJOURNAL, c.caps);
    EXPECT_EQ(device.info.iDitherFormat, c.ditherFormat);
    EXPECT_NE(device.info.hpalDefault, nullptr);
    if (c.bits == 24) {
      EXPECT_EQ(device.gdi.ulHTPatternSize, (ULONG)HT_PATSIZE_8x8_M);
      EXPECT_EQ(device.info.cxDither, 0);
      EXPECT_EQ(device.info.cyDither, 0);
    }
    // Of the four rows just the banded 1-bit one is held to a dither cell, with a width that is
    // even and not zero; the 24-bit rows must report none.
    if (c.graphicsMode == 0 && c.bits == 1) {
      EXPECT_NE(device.info.cxDither, 0);
      EXPECT_EQ(device.info.cxDither % 2, 0);
    }
  }
}

// Only the default font follows the code page: 932, 936, 949 and 950 give the Japanese, simplified
// Chinese, Korean and traditional Chinese character sets, and the two others give 0. The named
// fonts, Arial and Courier, stay at 0 throughout.
TEST_F(GdiInfo, CharsetsFollowTheAnsiCodePage) {
  struct Case {
    UINT codePage;
    BYTE defaultCharset, namedCharset;
  } cases[] = {{1252, 0, 0}, {932, 128, 0}, {936, 134, 0}, {949, 129, 0}, {950, 136, 0}, {1250, 0, 0}};
  for (const Case& c : cases) {
    // Has to come before the device is enabled, because the fonts are reported at that point.
    QvSetAnsiCodePage(c.codePage);
    EnabledDevice device(instance.get(), dm.data());
    ASSERT_NE(device.pdev(), nullptr);
    EXPECT_EQ(device.info.lfDefaultFont.lfCharSet, c.defaultCharset) << c.codePage;
    EXPECT_EQ(device.info.lfAnsiVarFont.lfCharSet, c.namedCharset) << c.codePage;
    EXPECT_EQ(device.info.lfAnsiFixFont.lfCharSet, c.namedCharset) << c.codePage;
  }
}

// Calls the entry directly with byte counts smaller than the records, 16 and 8. The caller's count
// is the limit: writing a full record would overrun the buffer of a caller built with a shorter
// structure.
TEST_F(GdiInfo, OnlyTheAskedBytesAreCopiedOut) {
  std::vector<BYTE> caps(sizeof(GDIINFO) + 8, 0xAB), info(sizeof(DEVINFO) + 8, 0xCD);
  void* pdev = XlEnablePDEV(instance.get(), reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, 0, nullptr, 16,
                            reinterpret_cast<ULONG*>(caps.data()), 8, reinterpret_cast<DEVINFO*>(info.data()), nullptr,
                            nullptr, nullptr);
  ASSERT_NE(pdev, nullptr);
  // The version is the first field, so its value shows that the allowed bytes did arrive.
  EXPECT_EQ(*reinterpret_cast<ULONG*>(caps.data()), 0x400u);
  // The buffers are longer than the records and filled with a pattern, so a write beyond the count
  // shows whether it stays inside the record or runs past its end.
  for (size_t i = 16; i < caps.size(); ++i) ASSERT_EQ(caps[i], 0xAB) << i;
  for (size_t i = 8; i < info.size(); ++i) ASSERT_EQ(info[i], 0xCD) << i;
  // This device was enabled without the EnabledDevice wrapper, so the test has to disable it
  // itself.
  XlDisablePDEV(pdev);
}

}  // namespace
