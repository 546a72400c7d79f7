// Configuration accessors: defaults and limits, option maps, page geometry and the gray tone table.
#include <gtest/gtest.h>

#include <pclxl/config.h>
#include <settings/model.h>

#include <functional>
#include <vector>

#include "xl_fixture.h"

namespace {

// The record that itemWithOptions hands out. It is a global because the callback has a fixed
// signature with no room for test data.
const CoreOptions* g_options = nullptr;

// Model items with item 59 replaced by g_options.
const void* itemWithOptions(const DriverInstance*, const ModelRecord* pModel, INT item) {
  // The item is a pointer to a record pointer, so the caller receives the address of this
  // variable. It is static so that the address stays valid after the return.
  static const CoreOptions* s_pointer;
  if (item != MODEL_ITEM_CORE_OPTIONS) return CfgGetModelItem(pModel, item);
  s_pointer = g_options;
  return &s_pointer;
}

// Gives each test an instance and a private, writable copy of its default settings, so changes to
// them do not reach the instance's own defaults.
class Config : public ::testing::Test {
 public:
  xltest::TestInstance instance;
  std::vector<BYTE> bytes;
  DriverDevmode* settings() { return reinterpret_cast<DriverDevmode*>(bytes.data()); }
  void SetUp() override {
    bytes.assign(reinterpret_cast<BYTE*>(instance->pDefaultDevmode),
                 reinterpret_cast<BYTE*>(instance->pDefaultDevmode) + DEVMODE_TOTAL_SIZE);
  }
  // Uses a copy of the shipped record changed by `edit`.
  void useOptions(const std::function<void(CoreOptions&)>& edit) {
    // Starts from the shipped record on each call, so the edits of one case do not pile up on the
    // next. The copy is a member and not a local because the callback keeps reaching it through
    // g_options after this method returns.
    options = ModelCoreOptions;
    edit(options);
    g_options = &options;
    instance->pfnGetModelItem = itemWithOptions;
  }
  // Reaches an INT in the device block, which begins DEVMODE_DOCUMENT_END bytes into the buffer;
  // the argument is an offsetof within that block.
  INT& deviceInt(size_t offsetInBlock) {
    return *reinterpret_cast<INT*>(bytes.data() + DEVMODE_DOCUMENT_END + offsetInBlock);
  }
  CoreOptions options{};
};

// The item is a pointer to a record pointer, so it is dereferenced twice: once for the record and
// once more for its fields.
TEST_F(Config, ShippedRecordIsItem59OfBothModels) {
  for (DWORD model = 0; model < 2; ++model) {
    auto* item = static_cast<const CoreOptions* const*>(
        CfgGetModelItem(ModelTableData.aEntries[model].pRecord, MODEL_ITEM_CORE_OPTIONS));
    ASSERT_NE(*item, nullptr);
    EXPECT_EQ((*item)->dwType, 6u);
    EXPECT_EQ((*item)->cbSize, 136u);
    EXPECT_EQ((*item)->pDeviceFonts->value, 0x86F8u);
  }
}

// Each case edits a fresh copy of the shipped options and reads one accessor. Out-of-range values
// are treated in two ways: italic angle, bold stroke and gray weights go back to a default (851
// gives 120, 10001 gives 100), while the image and font limits are cut to 256 (300 gives 256). For
// italic and bold, 0 means the default and -1 means 0.
TEST_F(Config, LimitsAndSpecialValues) {
  struct Case {
    const char* name;
    std::function<void(CoreOptions&)> edit;
    std::function<INT(Config&)> read;
    INT expected;
  };
  auto italic = [](Config& c) { return XlCfgItalicAngle(c.instance.get()); };
  auto bold = [](Config& c) { return XlCfgBoldStroke(c.instance.get()); };
  auto image = [](Config& c) { return XlCfgImageLimit(c.instance.get(), c.settings()); };
  auto font = [](Config& c) { return XlCfgFontLimit(c.instance.get(), c.settings()); };
  auto gray = [](Config& c) { return (INT)XlCfgGrayWeights(c.instance.get(), c.settings()); };
  auto divisor = [](Config& c) { return XlCfgUnitDivisor(c.instance.get(), 600); };
  const Case cases[] = {
      {"italic 0", [](CoreOptions& o) { o.iItalicAngle = 0; }, italic, 120},
      {"italic -1", [](CoreOptions& o) { o.iItalicAngle = -1; }, italic, 0},
      {"italic 850", [](CoreOptions& o) { o.iItalicAngle = 850; }, italic, 850},
      {"italic 851", [](CoreOptions& o) { o.iItalicAngle = 851; }, italic, 120},
      {"bold shipped", [](CoreOptions&) {}, bold, 200},
      {"bold 0", [](CoreOptions& o) { o.iBoldStroke = 0; }, bold, 100},
      {"bold -1", [](CoreOptions& o) { o.iBoldStroke = -1; }, bold, 0},
      {"bold 10000", [](CoreOptions& o) { o.iBoldStroke = 10000; }, bold, 10000},
      {"bold 10001", [](CoreOptions& o) { o.iBoldStroke = 10001; }, bold, 100},
      {"image 0", [](CoreOptions&) {}, image, 32},
      {"image negative", [](CoreOptions& o) { o.imageBlockKb = 0x3FFF & (DWORD)-3; }, image, 256},
      {"image 100", [](CoreOptions& o) { o.imageBlockKb = 100; }, image, 100},
      {"image 300", [](CoreOptions& o) { o.imageBlockKb = 300; }, image, 256},
      {"font 0", [](CoreOptions&) {}, font, 64},
      {"font 10", [](CoreOptions& o) { o.fontLimitKb = 10; }, font, 10},
      {"font 257", [](CoreOptions& o) { o.fontLimitKb = 257; }, font, 256},
      {"font from a setting", [](CoreOptions& o) { o.fontLimitKb = LOCATOR_OF_DOCUMENT(iCopies); }, font, 7},
      {"gray default", [](CoreOptions&) {}, gray, 0x1C974D},
      {"gray packed", [](CoreOptions& o) { o.grayWeights = 0x565555; }, gray, 0x565555},
      {"gray not summing to 256", [](CoreOptions& o) { o.grayWeights = 0x505050; }, gray, 0x1C974D},
      {"gray from a setting", [](CoreOptions& o) { o.grayWeights = LOCATOR_OF_DOCUMENT(iCopies); }, gray, 0x1C974D},
      {"divisor none", [](CoreOptions&) {}, divisor, 1},
      {"divisor 300", [](CoreOptions& o) { o.iUnitDivisor = 300; }, divisor, 2},
      {"divisor above the resolution", [](CoreOptions& o) { o.iUnitDivisor = 601; }, divisor, 1},
  };
  for (const Case& c : cases) {
    // Set for every case, though only those with a locator read it.
    settings()->iCopies = 7;
    useOptions(c.edit);
    EXPECT_EQ(c.read(*this), c.expected) << c.name;
  }
}

TEST_F(Config, GrayWeightsFromASettingThatSumsTo256) {
  settings()->iCopies = 0x1C974D;
  useOptions([](CoreOptions& o) { o.grayWeights = LOCATOR_OF_DOCUMENT(iCopies); });
  EXPECT_EQ(XlCfgGrayWeights(instance.get(), settings()), 0x1C974Du);
  settings()->iCopies = 0x005A5A5A & 0xFFFFFF;  // 90 x 3 = 270
  EXPECT_EQ(XlCfgGrayWeights(instance.get(), settings()), 0x1C974Du);
  // 85 + 86 + 85 = 256, so this setting is taken as it stands.
  settings()->iCopies = 0x00555655;
  EXPECT_EQ(XlCfgGrayWeights(instance.get(), settings()), 0x555655u);
}

// Only mode 1 gives 4. Other values, including ones such as 7 and -1, give 1.
TEST_F(Config, RenderModeByGraphicsMode) {
  for (auto [mode, expected] : {std::pair{0, 1}, {1, 4}, {7, 1}, {-1, 1}}) {
    settings()->iGraphicsMode = mode;
    EXPECT_EQ(XlCfgRenderMode(instance.get(), settings()), expected) << mode;
  }
}

TEST_F(Config, AnyIndexOutsideAMapSelectsEntryZero) {
  static const INT kMap[] = {10, 20, 30};
  // The record names the setting that holds the index, the number of entries and the map. With
  // three entries only 0 to 2 are valid; -1, 3 and 1000 all select entry 0, which is 10.
  static const OptionRecord kRecord = {OPTION_RECORD_KIND, 20, LOCATOR_OF_DOCUMENT(iCopies), 3, kMap};
  useOptions([](CoreOptions& o) { o.pPassThrough = &kRecord; });
  for (auto [index, expected] : {std::pair{-1, 10}, {0, 10}, {1, 20}, {2, 30}, {3, 10}, {1000, 10}}) {
    settings()->iCopies = index;
    EXPECT_EQ(XlCfgPassThroughMode(instance.get(), settings()), expected) << index;
  }
  EXPECT_EQ(XlCfgFontDownloadMode(instance.get(), settings()), 0);  // {1, 20, 0, 0, NULL}
  // A missing record gives mode 0, the same as a record without entries.
  useOptions([](CoreOptions& o) { o.pPassThrough = nullptr; });
  EXPECT_EQ(XlCfgPassThroughMode(instance.get(), settings()), 0);
}

TEST_F(Config, MemoryBudget) {
  const size_t memory = offsetof(DevmodeDeviceBlock, iPrinterMemory);
  // Without a size table the setting itself is the number of megabytes, so 64 gives 64 << 20
  // bytes.
  deviceInt(memory) = 64;
  EXPECT_EQ(XlCfgMemoryBudget(instance.get(), settings()), 64u << 20);
  static const DWORD kSizes[] = {16, 32, 64};
  static const MemorySizeTable kTable = {3, kSizes};
  useOptions([](CoreOptions& o) { o.pMemorySizes = &kTable; });
  // With a table the same setting becomes an index into it: 2 selects 64 MB, and indexes outside
  // the table fall back to the first entry, 16 MB.
  for (auto [index, megabytes] : {std::pair{2, 64u}, {1, 32u}, {3, 16u}, {-1, 16u}}) {
    deviceInt(memory) = index;
    EXPECT_EQ(XlCfgMemoryBudget(instance.get(), settings()), megabytes << 20) << index;
  }
}

TEST_F(Config, TextToBlackDeviceFontsAndFlags) {
  settings()->fAllTextToBlack = 1;
  // Colour value 254 still turns black and 255 does not, so white text stays white even with the
  // setting on.
  EXPECT_TRUE(XlCfgTextToBlack(instance.get(), settings(), 254));
  EXPECT_FALSE(XlCfgTextToBlack(instance.get(), settings(), 255));
  settings()->fAllTextToBlack = 0;
  EXPECT_FALSE(XlCfgTextToBlack(instance.get(), settings(), 10));
  settings()->fUseDeviceFonts = 1;
  EXPECT_TRUE(XlCfgDeviceFontsAllowed(instance.get(), settings()));
  settings()->fUseDeviceFonts = 0;
  EXPECT_FALSE(XlCfgDeviceFontsAllowed(instance.get(), settings()));
  // From here on the accessors are read with the shipped options, which pins the defaults a device
  // gets when nothing is overridden.
  EXPECT_EQ(XlCfgBandMemory(instance.get(), settings()), 6);
  EXPECT_FALSE(XlCfgIsColourOutput(instance.get(), settings()));
  EXPECT_FALSE(XlCfgComplexPaths(instance.get(), settings()));
  EXPECT_FALSE(XlCfgWrapPassThrough(instance.get(), settings()));
  EXPECT_EQ(XlCfgDitherCell(instance.get(), settings()), nullptr);
  XlColourTreatment colour = XlCfgColourTreatment(instance.get(), settings());
  EXPECT_EQ(colour.fEnable, FALSE);
  EXPECT_EQ(colour.dwPacked, 0u);
  EXPECT_EQ(XlCfgBrightness(instance.get(), settings()), 0);
  EXPECT_EQ(XlCfgContrast(instance.get(), settings()), 0);
}

TEST_F(Config, BrightnessAndContrastFromWordsOrSettings) {
  static const INT kMap[] = {-20, 0, 20};
  // Brightness goes through a locator and a map, so the setting 2 selects 20. Contrast is a plain
  // word without a map and is returned as it is, 15.
  static const ToneOptions kTone = {0, 0, LOCATOR_OF_DOCUMENT(iBrightness), kMap, 15, nullptr};
  useOptions([](CoreOptions& o) { o.pTone = &kTone; });
  settings()->iBrightness = 2;
  EXPECT_EQ(XlCfgBrightness(instance.get(), settings()), 20);
  EXPECT_EQ(XlCfgContrast(instance.get(), settings()), 15);
}

TEST_F(Config, ResolutionAndRasterUnits) {
  settings()->iResolution = 1;
  EXPECT_EQ(XlCfgResolutionX(instance.get(), settings()), 1200);
  XlRasterUnits units = XlCfgRasterUnits(instance.get(), settings());
  EXPECT_EQ(units.x, 1200);
  // The Per150 values are the resolution divided by 150: 1200 / 150 = 8, and 4 at 600.
  EXPECT_EQ(units.yPer150, 8);
  settings()->iResolution = 0;
  units = XlCfgRasterUnits(instance.get(), settings());
  EXPECT_EQ(units.y, 600);
  EXPECT_EQ(units.xPer150, 4);
}

// The printable size is the paper less the offset on both sides, as in 4960 - 2 x 100 = 4760; edge
// to edge sets the offsets to 0 and prints on the full sheet. Offsets grow with the resolution,
// 100 at 600 and 200 at 1200. Landscape swaps width and height. The custom size of 2000 x 3000
// doubles at 600 dpi to 4000 x 6000.
TEST_F(Config, PageGeometry) {
  struct Case {
    const char* name;
    short paper;
    short orientation;
    INT resolution;
    BOOL edge;
    XlPageGeometry expected;
  } cases[] = {
      {"A4 portrait 600", DMPAPER_A4, DMORIENT_PORTRAIT, 0, FALSE, {4960, 7014, 4760, 6814, 100, 100}},
      {"A4 landscape 600", DMPAPER_A4, DMORIENT_LANDSCAPE, 0, FALSE, {7014, 4960, 6814, 4760, 100, 100}},
      {"A4 portrait 1200", DMPAPER_A4, DMORIENT_PORTRAIT, 1, FALSE, {9920, 14028, 9520, 13628, 200, 200}},
      {"letter edge to edge", DMPAPER_LETTER, DMORIENT_PORTRAIT, 0, TRUE, {5100, 6600, 5100, 6600, 0, 0}},
      {"custom portrait", PAPER_KEY_CUSTOM, DMORIENT_PORTRAIT, 0, FALSE, {4000, 6000, 3800, 5800, 100, 100}},
      {"custom landscape", PAPER_KEY_CUSTOM, DMORIENT_LANDSCAPE, 0, FALSE, {6000, 4000, 5800, 3800, 100, 100}},
      {"custom edge to edge", PAPER_KEY_CUSTOM, DMORIENT_LANDSCAPE, 0, TRUE, {6000, 4000, 6000, 4000, 0, 0}},
  };
  for (const Case& c : cases) {
    settings()->dm.dmPaperSize = c.paper;
    settings()->dm.dmOrientation = c.orientation;
    settings()->iResolution = c.resolution;
    settings()->fEdge2Edge = c.edge;
    settings()->iPaperWidth = 2000;
    settings()->iPaperHeight = 3000;
    XlPageGeometry g;
    ASSERT_TRUE(XlCfgPageGeometry(instance.get(), settings(), &g)) << c.name;
    const XlPageGeometry& e = c.expected;
    // Comparing the six values as one vector makes a failure print the whole geometry at once.
    EXPECT_EQ(std::vector<INT>({g.cxPaper, g.cyPaper, g.cxPrintable, g.cyPrintable, g.xOffset, g.yOffset}),
              std::vector<INT>({e.cxPaper, e.cyPaper, e.cxPrintable, e.cyPrintable, e.xOffset, e.yOffset}))
        << c.name;
  }
}

TEST_F(Config, AnUnknownPaperLeavesTheGeometryZero) {
  settings()->dm.dmPaperSize = 999;
  XlPageGeometry g;
  // Filled with a non-zero pattern first, so the zeros checked below must come from the failing
  // call itself.
  std::memset(&g, 0x5A, sizeof(g));
  EXPECT_FALSE(XlCfgPageGeometry(instance.get(), settings(), &g));
  EXPECT_EQ(g.cxPaper, 0);
  EXPECT_EQ(g.cyPrintable, 0);
}

TEST(ToneTable, IdentityBrightnessAndContrast) {
  BYTE t[256];
  XlCfgBuildToneTable(t, 0, 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
  // Brightness is a percentage of 255: 10 adds 2550 / 100 = 25 with the fraction dropped, and 240
  // + 25 is held at 255.
  XlCfgBuildToneTable(t, 10, 0);
  EXPECT_EQ(t[0], 25);
  EXPECT_EQ(t[100], 125);
  EXPECT_EQ(t[240], 255);
  // Contrast moves each value in proportion to its distance from 128, which itself stays put: 200
  // gains 72 x 50 / 100 = 36, while 0 would fall to -64 and is held at 0.
  XlCfgBuildToneTable(t, 0, 50);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[100], 86);  // 100 + (-28 x 50) / 100
  EXPECT_EQ(t[128], 128);
  EXPECT_EQ(t[200], 236);
  // Both parts are added before the one division. Dividing them separately would give 64 - 25 = 39
  // for entry 0 instead of 38.
  XlCfgBuildToneTable(t, -10, -50);
  EXPECT_EQ(t[0], 38);  // 0 + (6400 - 2550) / 100
  EXPECT_EQ(t[255], 166);  // 255 + (-6350 - 2550) / 100
}

// The root is rounded to the nearest integer, not cut off: 20 has the root 4.47 and gives 4, 21
// has 4.58 and gives 5. The largest input rounds up to 65536, which no longer fits in 16 bits.
TEST(Isqrt, Rounds) {
  for (auto [v, r] : {std::pair{0u, 0u}, {1u, 1u}, {2u, 1u}, {3u, 2u}, {15u, 4u}, {16u, 4u}, {20u, 4u},
                      {21u, 5u}, {0xFFFFFFFFu, 65536u}})
    EXPECT_EQ(XlCfgIsqrt(v), r) << v;
}

}  // namespace
