// The default settings of a model: locale paper, header and size fields, device and model blocks, add-on parts.
#include <gtest/gtest.h>

#include <windows.h>
#include <wingdi.h>

#include <settings/defaults.h>
#include <settings/instance.h>

#include <cstring>
#include <string>
#include <vector>

#include "instance_fixture.h"

namespace {

using settings_test::fakeTable;
using settings_test::TestInstance;
using settings_test::TestSettings;

// Restores the platform's locale after each test.
class Defaults : public ::testing::Test {
 protected:
  // The locale and the failure switch are process-wide, so one left set would change the paper
  // size in later tests.
  void TearDown() override {
    QvSetUserLocale(0);
    QvSetLocaleInfoFailure(FALSE);
  }

  // Builds the defaults of an instance into a record of its size.
  TestSettings build(TestInstance& instance, INT iModel = 0) {
    TestSettings record(instance->cbDevmodeTotal);
    // A field the build fails to write keeps 0xCD bytes and so can't pass for a zero default.
    std::memset(record.bytes(), 0xCD, record.size());  // whatever the memory held before
    instance->pDefaultDevmode = record.get();
    EXPECT_TRUE(CfgBuildDefaultDevmode(instance.get(), iModel, nullptr, nullptr));
    // The record belongs to the caller from here on, so the instance must not keep a pointer to
    // it.
    instance->pDefaultDevmode = nullptr;
    return record;
  }
};

// The codes sit on both sides of each edge: 49 and 50, 59 and 60, 499 and 500, 599 and 600. Codes
// 1, 2 and those tested from 50 to 59 and 500 to 599 get Letter; the others, 0 included, get A4.
TEST_F(Defaults, PaperByCountryCode) {
  struct Case {
    INT code;
    short paper;
  };
  const Case cases[] = {{1, DMPAPER_LETTER},   {2, DMPAPER_LETTER},   {49, DMPAPER_A4},     {50, DMPAPER_LETTER},
                        {52, DMPAPER_LETTER},  {55, DMPAPER_LETTER},  {59, DMPAPER_LETTER}, {60, DMPAPER_A4},
                        {499, DMPAPER_A4},     {500, DMPAPER_LETTER}, {599, DMPAPER_LETTER}, {600, DMPAPER_A4},
                        {0, DMPAPER_A4},       {3, DMPAPER_A4},       {81, DMPAPER_A4}};
  for (const Case& c : cases) EXPECT_EQ(CfgPaperForCountry(c.code), c.paper) << c.code;
}

TEST_F(Defaults, PaperFromTheUserLocale) {
  struct Case {
    LCID locale;
    short paper;
  };
  // The notes give the country code each locale leads to, which ties these cases to the table of
  // codes above: 0x0407 leads to 49 and so to A4.
  const Case cases[] = {{0x0409, DMPAPER_LETTER},  // country 1
                        {0x1009, DMPAPER_LETTER},  // 2
                        {0x0407, DMPAPER_A4},      // 49
                        {0x080A, DMPAPER_LETTER},  // 52
                        {0x0416, DMPAPER_LETTER},  // 55
                        {0x0411, DMPAPER_A4}};     // 81
  for (const Case& c : cases) {
    QvSetUserLocale(c.locale);
    TestInstance instance;
    TestSettings record = build(instance);
    EXPECT_EQ(record->dm.dmPaperSize, c.paper) << std::hex << c.locale;
  }
  // This locale gives A4 when the lookup works, so Letter here can only come from the fallback for
  // a failed lookup.
  QvSetUserLocale(0x0407);
  QvSetLocaleInfoFailure(TRUE);
  TestInstance instance;
  EXPECT_EQ(build(instance)->dm.dmPaperSize, DMPAPER_LETTER);
}

TEST_F(Defaults, HeaderAndSizeFields) {
  AddOnModuleTable watermark = fakeTable(MODULE_ID_WATERMARK, 28);
  struct Case {
    INT model;
    std::vector<const AddOnModuleTable*> tables;
    DWORD cbDocument, cbModelBlock, cbTotal;
  };
  // The second case has an entry without a module, which adds no bytes, and a 28-byte watermark
  // part. The document end moves from 2212 to 2240, the model block from 2936 to 2964 and the
  // total from 4080 to 4108.
  const Case cases[] = {{0, {}, 2212, 2936, 4080}, {1, {nullptr, &watermark}, 2240, 2964, 4108}};
  for (const Case& c : cases) {
    TestInstance instance(c.tables, c.model);
    TestSettings record = build(instance, c.model);
    const DriverDevmode& d = *record.get();
    std::u16string name = ModelTableData.aEntries[c.model].szName;
    // The build was given no printer name, so both name fields take the model's name.
    EXPECT_EQ(std::u16string(d.dm.dmDeviceName), name);
    EXPECT_EQ(std::u16string(d.szDeviceName), name);
    EXPECT_EQ(d.dm.dmSpecVersion, 0x0401);
    EXPECT_EQ(d.dm.dmDriverVersion, 0x13C);
    EXPECT_EQ(d.dm.dmSize, 220);
    // What follows the 220 public bytes, up to the document end: 2212 - 220 = 1992 for the first
    // case and 2240 - 220 = 2020 for the second.
    EXPECT_EQ(d.dm.dmDriverExtra, c.cbDocument - 220);
    EXPECT_EQ(d.dm.dmFields, 0x0400FF0Fu);
    EXPECT_EQ(d.iVersion, 0);
    EXPECT_EQ(d.iPrinterIndex, c.model);
    EXPECT_EQ(d.iPublicDevmodeSize, (INT)c.cbDocument);
    EXPECT_EQ(d.iPrivateDevmodeSize, (INT)c.cbTotal);
    // Stays at 4080 in both cases: unlike iPrivateDevmodeSize, this field doesn't grow with the
    // add-on parts. The add-on number below is likewise 1 with no entries and with two.
    EXPECT_EQ(d.iCompleteDevmodeSize, 4080);
    EXPECT_EQ(d.iNumberOfAddOns, 1);
    EXPECT_EQ(d.iOffsetPS, (INT)c.cbDocument);
    EXPECT_EQ(d.iOffsetSS, (INT)c.cbModelBlock);
    EXPECT_EQ(std::u16string(d.szPortName), u"LPT1:");
  }
}

TEST_F(Defaults, DocumentDefaults) {
  TestInstance instance;
  TestSettings record = build(instance);
  const DriverDevmode& d = *record.get();
  struct Case {
    const char* name;
    INT actual, expected;
  };
  // The InUse fields and ChapterRequireDuplex start at 999, their mark for not in use, so a zero
  // there would be wrong. Paper width and length appear twice, in the public header and in the
  // driver's own fields, and must agree. The paper code in dmPaperSize is left out because it
  // depends on the locale.
  const Case cases[] = {
      {"dmOrientation", d.dm.dmOrientation, 1}, {"dmPaperLength", d.dm.dmPaperLength, 1500},
      {"dmPaperWidth", d.dm.dmPaperWidth, 900}, {"dmScale", d.dm.dmScale, 100},
      {"dmCopies", d.dm.dmCopies, 1},           {"dmDefaultSource", d.dm.dmDefaultSource, 7},
      {"dmPrintQuality", d.dm.dmPrintQuality, 600}, {"dmColor", d.dm.dmColor, 1},
      {"dmDuplex", d.dm.dmDuplex, 1},           {"dmYResolution", d.dm.dmYResolution, 600},
      {"dmTTOption", d.dm.dmTTOption, 4},       {"dmCollate", d.dm.dmCollate, 0},
      {"dmICMMethod", (INT)d.dm.dmICMMethod, 1}, {"dmICMIntent", (INT)d.dm.dmICMIntent, 1},
      {"dmMediaType", (INT)d.dm.dmMediaType, 1}, {"dmDitherType", (INT)d.dm.dmDitherType, 1},
      {"dmDisplayFlags", (INT)d.dm.dmDisplayFlags, 0}, {"dmDisplayFrequency", (INT)d.dm.dmDisplayFrequency, 0},
      {"iPaperSize", d.iPaperSize, 2},          {"iPaperWidth", d.iPaperWidth, 900},
      {"iPaperHeight", d.iPaperHeight, 1500},   {"iCopies", d.iCopies, 1},
      {"iScale", d.iScale, 100},                {"iScalePosition", d.iScalePosition, 5},
      {"iMultiPaperInd", d.iMultiPaperInd, 6},  {"fEMFEnabled", d.fEMFEnabled, 1},
      {"iGraphicsMode", d.iGraphicsMode, 1},    {"iUsePrinterFonts", d.iUsePrinterFonts, 1},
      {"iDeviceHalftone", d.iDeviceHalftone, 1}, {"fCompressBitmapFonts", d.fCompressBitmapFonts, 1},
      {"iPosterOverlap", d.iPosterOverlap, 100}, {"iSignature", d.iSignature, 4},
      {"PrintSize", d.PrintSize, 6},            {"iETech", d.iETech, 1},
      {"iWMRenderIndex", d.iWMRenderIndex, 1},  {"iTonerSaver", d.iTonerSaver, 1},
      {"iRepeatCount", d.iRepeatCount, 1},      {"iScaleFactor", d.iScaleFactor, 100},
      {"UDefTray1InUse", d.UDefTray1InUse, 999}, {"UDefLCTInUse", d.UDefLCTInUse, 999},
      {"ChapterTray1InUse", d.ChapterTray1InUse, 999}, {"ChapterRequireDuplex", d.ChapterRequireDuplex, 999},
      {"ChapterPrintMode4InUse", d.ChapterPrintMode4InUse, 999}, {"iCheck", d.iCheck, 0},
      {"IgnoreAppCollate", d.IgnoreAppCollate, 0}, {"iStaple", d.iStaple, 0},
      {"SecurePassword", d.SecurePassword, 0},  {"iJFOption", d.iJFOption, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
  const COLORADJUSTMENT& ca = d.coloradj;
  // COLORADJUSTMENT is twelve 16-bit fields, hence 24 bytes. A gamma of 10000 means no correction.
  EXPECT_EQ(ca.caSize, 24);
  EXPECT_EQ(ca.caFlags, 0);
  EXPECT_EQ(ca.caIlluminantIndex, 0);
  EXPECT_EQ(ca.caRedGamma, 10000);
  EXPECT_EQ(ca.caGreenGamma, 10000);
  EXPECT_EQ(ca.caBlueGamma, 10000);
  EXPECT_EQ(ca.caReferenceBlack, 0);
  EXPECT_EQ(ca.caReferenceWhite, 10000);
  EXPECT_EQ(ca.caContrast, 0);
  EXPECT_EQ(ca.caBrightness, 0);
  EXPECT_EQ(ca.caColorfulness, 0);
  EXPECT_EQ(ca.caRedGreenTint, 0);
}

TEST_F(Defaults, DeviceBlockDefaults) {
  // The part moves the device block by 28 bytes, from 2212 to 2240, so defaults written at the
  // fixed offset would be missed here.
  AddOnModuleTable watermark = fakeTable(MODULE_ID_WATERMARK, 28);
  TestInstance instance({&watermark});
  TestSettings record = build(instance);
  const DevmodeDeviceBlock& b = record.at<DevmodeDeviceBlock>(instance->cbDocumentPart);
  EXPECT_EQ(b.iDuplexUnit, 0);
  EXPECT_EQ(b.iPrinterMemory, 12);
  EXPECT_EQ(std::u16string(b.szDefaultDir), u"C:\\PAGEOVER");
  EXPECT_EQ(b.DevHTInfo.HTFlags, 2u);
  EXPECT_EQ(b.DevHTInfo.HTPatternSize, 7u);
  EXPECT_EQ(b.DevHTInfo.DevPelsDPI, 0u);
  // Checks only that the colour data was filled in, not its exact value.
  EXPECT_NE(b.DevHTInfo.ColorInfo.AlignmentWhite.Y, 0);
  EXPECT_EQ(b.iErrorReport, 3);
  EXPECT_EQ(b.fGLText, 1);
  EXPECT_EQ(b.OptBankTray, 0);
  EXPECT_EQ(b.OptFinisherBooklet, 0);
  EXPECT_EQ(b.fJFForceOn, 1);
  EXPECT_EQ(b.HWCollator, 1);
}

TEST_F(Defaults, ModelBlockCarriesClassAndWindowsVersion) {
  for (DWORD version : {0x400u, 0x500u, 0x501u}) {
    TestInstance instance;
    // Set before the build because the version is copied into the model block at that time,
    // unchanged in each of the three cases.
    instance->dwOsVersion = version;
    TestSettings record = build(instance);
    const DevmodeModelBlock& m = record.at<DevmodeModelBlock>(instance->cbModelBlockOffset);
    EXPECT_EQ(m.iWinVersion, (INT)version);
    EXPECT_EQ(m.iPrinterClass, 3);
    EXPECT_EQ(m.iJobFinishType, 0);
    EXPECT_EQ(m.hPrinter, nullptr);
    EXPECT_EQ(m.AlertMessageDialog, 0);
  }
}

// Each module's default parts land at its entry's offsets; a part without default data stays zero.
TEST_F(Defaults, AddOnDefaultPartsAtTheirOffsets) {
  // The single 1 in the middle tells a copied part from one that was merely zeroed.
  const DWORD wmDefault[7] = {0, 0, 1, 0, 0, 0, 0};
  // Two different fill bytes, so that a document part and a device part stored in each other's
  // place would show.
  std::vector<BYTE> jobDoc(704, 0x11), jobDevice(40, 0x22);
  AddOnModuleTable job = fakeTable(MODULE_ID_JOB_ADDON, 704, 40, 12);
  job.pDefaultDocumentPart = jobDoc.data();
  job.pDefaultDevicePart = jobDevice.data();  // the model part has no default data
  AddOnModuleTable watermark = fakeTable(MODULE_ID_WATERMARK, 28);
  watermark.pDefaultDocumentPart = wmDefault;
  // The instance keeps pointers to the tables, and the tables to the default bytes, so these
  // locals must live until the build is done. The constructor also sets the part offsets read
  // below.
  TestInstance instance({&job, &watermark});
  TestSettings record = build(instance);

  const AddOnEntry& j = instance.entry(0);
  const AddOnEntry& w = instance.entry(1);
  EXPECT_EQ(std::memcmp(record.bytes() + j.cbDocumentOffset, jobDoc.data(), 704), 0);
  EXPECT_EQ(std::memcmp(record.bytes() + j.cbDeviceOffset, jobDevice.data(), 40), 0);
  EXPECT_EQ(std::memcmp(record.bytes() + w.cbDocumentOffset, wmDefault, 28), 0);
  // The record held 0xCD bytes before the build, so zeros here show that a part without default
  // data is cleared and not just skipped.
  for (DWORD i = 0; i < 12; ++i) EXPECT_EQ(record.bytes()[j.cbModelOffset + i], 0) << i;
  // The blocks behind the parts keep their defaults.
  EXPECT_EQ(record.at<DevmodeDeviceBlock>(instance->cbDocumentPart).iPrinterMemory, 12);
  EXPECT_EQ(record.at<DevmodeModelBlock>(instance->cbModelBlockOffset).iPrinterClass, 3);
  // The document end is 2212 + 704 + 28 = 2944. The job module's 40 device and 12 model bytes lie
  // behind it and don't count.
  EXPECT_EQ(record->dm.dmDriverExtra, 2944 - 220);
}

// The hook is a plain function pointer and can't carry state, so the record it was given is kept
// in a global.
DriverDevmode* g_converted;
void recordConversion(const DriverInstance*, DriverDevmode* pSettings) { g_converted = pSettings; }

TEST_F(Defaults, ConversionRunsLastWhenInstalled) {
  TestInstance instance;
  instance->pfnDevmodeToSettings = recordConversion;
  TestSettings record(instance->cbDevmodeTotal);
  instance->pDefaultDevmode = record.get();
  // Cleared first so that a match below can only come from this build.
  g_converted = nullptr;
  ASSERT_TRUE(CfgBuildDefaultDevmode(instance.get(), 0, u"printer", nullptr));
  EXPECT_EQ(g_converted, record.get());
}

TEST_F(Defaults, BadArgumentsAreRefused) {
  TestInstance instance;
  TestSettings record(instance->cbDevmodeTotal);
  // Clears any earlier error, so the code checked next must come from the refused call.
  SetLastError(0);
  EXPECT_FALSE(CfgBuildDefaultDevmode(nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // pDefaultDevmode is still NULL at this point, so there is nothing to build into.
  EXPECT_FALSE(CfgBuildDefaultDevmode(instance.get(), 0, nullptr, nullptr));  // no record behind it
  instance->pDefaultDevmode = record.get();
  // The models used in these tests are 0 and 1; 2 and -1 try an index on either side of them.
  EXPECT_FALSE(CfgBuildDefaultDevmode(instance.get(), 2, nullptr, nullptr));
  EXPECT_FALSE(CfgBuildDefaultDevmode(instance.get(), -1, nullptr, nullptr));
  // The model block starts at 2936, which leaves 64 bytes for it. The memory itself is still full
  // size, so the refusal has to come from checking the stated total.
  instance->cbDevmodeTotal = 3000;  // too small for the model block
  EXPECT_FALSE(CfgBuildDefaultDevmode(instance.get(), 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

}  // namespace
