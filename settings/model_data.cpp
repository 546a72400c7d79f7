// The data of the two shipped models. Both records are the same but for the print speed (item 77).
#include <settings/addon.h>
#include <settings/core_options.h>
#include <settings/locator.h>
#include <settings/model.h>
#include <settings/model_scripts.h>

namespace {

// Builds the driver's model data at compile time and publishes it as ModelTableData. Two builder
// functions fill the default settings and the device block, while constant tables hold papers,
// bins, resolutions, value conversions, conditions and modules. makeRecord ties pointers to them
// and to the command scripts into a ModelRecord, once per model, so both models share one set of
// tables. Many tables are linked by position: an index kept in a setting picks an entry here and a
// command text in the scripts, so their orders have to change together. The version below goes
// into both the settings template and the record.
constexpr WORD kDriverVersion = 0x13C;

// Copies at most N - 1 characters and writes no terminator itself, so the target has to be zeroed
// beforehand, as both callers do with their empty braces. The text LPT1: fills five characters and
// the zero behind them ends it. A longer text is cut off, not refused.
template <size_t N>
constexpr void copyText(WCHAR (&target)[N], const char16_t* text) {
  for (size_t i = 0; i + 1 < N && text[i]; ++i) target[i] = text[i];
}

// The default DEVMODEW and document block (item 5); the paper size is left to the locale.
constexpr DriverDevmode makeTemplate() {
  DriverDevmode d{};
  d.dm.dmSpecVersion = DM_SPECVERSION;
  d.dm.dmDriverVersion = kDriverVersion;
  d.dm.dmSize = sizeof(DEVMODEW);
  // dmSize and dmDriverExtra add up to DEVMODE_DOCUMENT_END, the same end that iPublicDevmodeSize
  // and the record's cbDocumentPart give.
  d.dm.dmDriverExtra = DEVMODE_DOCUMENT_END - sizeof(DEVMODEW);
  // Marks which public fields count. dmScale, dmICMMethod, dmICMIntent and dmMediaType are filled
  // in below without a bit here, so a reader that honours the mask passes over them.
  d.dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_DEFAULTSOURCE |
                  DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_TTOPTION | DM_COLLATE |
                  DM_DITHERTYPE;
  d.dm.dmOrientation = DMORIENT_PORTRAIT;
  d.dm.dmPaperSize = 0;
  // Tenths of a millimetre, so the custom sheet starts at 90 by 150 mm.
  d.dm.dmPaperLength = 1500;
  d.dm.dmPaperWidth = 900;
  d.dm.dmScale = 100;
  d.dm.dmCopies = 1;
  d.dm.dmDefaultSource = DMBIN_AUTO;
  // A positive value is a resolution in dots per inch; kQualityPairs pairs 600 with resolution
  // index 0.
  d.dm.dmPrintQuality = 600;
  d.dm.dmColor = DMCOLOR_MONOCHROME;
  d.dm.dmDuplex = DMDUP_SIMPLEX;
  d.dm.dmYResolution = 600;
  d.dm.dmTTOption = DMTT_DOWNLOAD_OUTLINE;
  d.dm.dmCollate = DMCOLLATE_FALSE;
  d.dm.dmICMMethod = DMICMMETHOD_NONE;
  d.dm.dmICMIntent = DMICM_SATURATE;
  d.dm.dmMediaType = DMMEDIA_STANDARD;
  d.dm.dmDitherType = DMDITHER_NONE;

  d.iVersion = 0;
  copyText(d.szPortName, u"LPT1:");
  d.iPublicDevmodeSize = DEVMODE_DOCUMENT_END;
  d.iPrivateDevmodeSize = DEVMODE_TOTAL_SIZE;
  d.iCompleteDevmodeSize = DEVMODE_TOTAL_SIZE;
  d.iNumberOfAddOns = 1;
  d.iOffsetPS = DEVMODE_DOCUMENT_END;
  d.iOffsetSS = DEVMODE_MODEL_BLOCK_OFFSET;

  // An index into kPapers, not a DMPAPER value: DMPAPER_LETTER itself is 1. The scripts use the
  // same index for kMediaSizeTexts.
  d.iPaperSize = 2;  // letter
  d.iPaperWidth = 900;
  d.iPaperHeight = 1500;
  d.iCopies = 1;
  d.iScale = 100;
  d.iScalePosition = 5;
  d.iMultiPaperInd = 6;
  // A neutral adjustment: gamma 10000 means 1.0 for each primary, reference black and white sit at
  // 0 and 10000, and contrast, brightness, colourfulness and tint are 0.
  d.coloradj = {sizeof(COLORADJUSTMENT), 0, 0, 10000, 10000, 10000, 0, 10000, 0, 0, 0, 0};
  d.fEMFEnabled = TRUE;
  // The core options take raster rendering for values other than 1, so the default is not raster.
  d.iGraphicsMode = 1;
  d.iUsePrinterFonts = 1;
  d.iDeviceHalftone = 1;
  d.fCompressBitmapFonts = 1;
  d.iPosterOverlap = 100;
  d.iSignature = 4;
  d.PrintSize = 6;
  // Entry 1 of kSmoothingTexts is SMOOTHING=OFF; left at zero, the job header would switch
  // smoothing on.
  d.iETech = 1;
  d.iWMRenderIndex = 1;
  // Entry 1 of kEconomyTexts is ECONOMODE=OFF. Zero would select ON, so this field cannot rely on
  // the zeroed start.
  d.iTonerSaver = 1;
  d.iRepeatCount = 1;
  d.iScaleFactor = 100;
  // Every tray and print-mode field of the user-defined and chapter pages starts unused.
  d.UDefTray1InUse = d.UDefTray2InUse = d.UDefTray3InUse = d.UDefTray4InUse = d.UDefBypassInUse =
      d.UDefLCTInUse = d.ChapterTray1InUse = d.ChapterTray2InUse = d.ChapterTray3InUse =
      d.ChapterTray4InUse = d.ChapterBypassInUse = d.ChapterLCTInUse = d.ChapterRequireDuplex =
      d.ChapterPrintMode1InUse = d.ChapterPrintMode2InUse = d.ChapterPrintMode3InUse =
      d.ChapterPrintMode4InUse = 999;
  return d;
}

// Halftone colour information: sRGB primaries, no secondaries, D65 white, gamma 2.0, no dye impurities.
constexpr COLORINFO kStandardColorInfo = {
    {6400, 3300, 2126},  // red
    {3000, 6000, 7152},  // green
    {1500, 600, 722},    // blue
    {0, 0, 0},           // cyan
    {0, 0, 0},           // magenta
    {0, 0, 0},           // yellow
    {3127, 3290, 10000}, // alignment white
    20000, 20000, 20000, 0, 0, 0, 0, 0, 0,
};

// The default device block (item 8).
constexpr DevmodeDeviceBlock makeDeviceBlock() {
  // The zeroed start also means no optional tray, large capacity tray, finisher or punch unit, so
  // the conditions on those fields fail until the device settings change.
  DevmodeDeviceBlock b{};
  b.iPrinterMemory = 12;
  copyText(b.szDefaultDir, u"C:\\PAGEOVER");
  b.DevHTInfo = {HT_FLAG_HAS_BLACK_DYE, HT_PATSIZE_8x8_M, 0, kStandardColorInfo};
  // Goes out as the value of PCL XL attribute 0x8F ahead of BeginSession.
  b.iErrorReport = 3;
  b.fGLText = 1;
  b.fJFForceOn = 1;
  // Satisfies kHardwareCollator, the condition attached to the collate feature.
  b.HWCollator = 1;
  return b;
}

constexpr DriverDevmode kDevmodeTemplate = makeTemplate();
constexpr DevmodeDeviceBlock kDefaultDeviceBlock = makeDeviceBlock();

// Expressions.
constexpr EXPRWORD kAlways[] = {1, EXPR_END};
// Conditions are postfix: a locator or number supplies a value, and an operator combines the two
// values before it. With OptBankTray at 1 this compares 1 with 1 and yields 1; with 0 it yields 0.
constexpr EXPRWORD kBankTrayInstalled[] = {LOCATOR_OF_DEVICE(OptBankTray), 1, EXPR_EQ, EXPR_END};
constexpr EXPRWORD kLctInstalled[] = {LOCATOR_OF_DEVICE(OptLCT), 1, EXPR_EQ, EXPR_END};
constexpr EXPRWORD kHardwareCollator[] = {LOCATOR_OF_DEVICE(HWCollator), 1, EXPR_EQ, EXPR_END};
// 1 when any finisher is installed, 2 when none is.
constexpr EXPRWORD kStapleExpression[] = {
    LOCATOR_OF_DEVICE(OptFinisher1000), 1, EXPR_EQ, LOCATOR_OF_DEVICE(OptFinisher2250), 1, EXPR_EQ,
    LOCATOR_OF_DEVICE(OptFinisherBooklet), 1, EXPR_EQ, EXPR_OR, EXPR_OR, 1, EXPR_NE, 1, EXPR_ADD, EXPR_END};
// The watermark module's document hook runs in plain jobs only.
constexpr EXPRWORD kPlainJob[] = {LOCATOR_OF_MODEL(iJobFinishType), PDEV_MODE_DIRECT, EXPR_EQ, EXPR_END};

// Item 23: the papers each source accepts (every paper for every source).
constexpr INT kSourcePapers[] = {
    DMBIN_AUTO, MODEL_EVERY_PAPER, MODEL_GROUP_END,          DMBIN_UPPER,  MODEL_EVERY_PAPER, MODEL_GROUP_END,
    DMBIN_MIDDLE, MODEL_EVERY_PAPER, MODEL_GROUP_END,        DMBIN_LOWER,  MODEL_EVERY_PAPER, MODEL_GROUP_END,
    257, MODEL_EVERY_PAPER, MODEL_GROUP_END,                 DMBIN_LARGECAPACITY, MODEL_EVERY_PAPER, MODEL_GROUP_END,
    DMBIN_MANUAL, MODEL_EVERY_PAPER, MODEL_GROUP_END,        MODEL_LIST_END};

// Item 24: copy limit per source. The end pair carries the limit of an unlisted source.
constexpr ValuePair kSourceCopyLimits[] = {{DMBIN_AUTO, 999},          {DMBIN_UPPER, 999}, {DMBIN_MIDDLE, 999},
                                           {DMBIN_LOWER, 999},         {257, 999},         {DMBIN_LARGECAPACITY, 999},
                                           {DMBIN_MANUAL, 999},        {MODEL_LIST_END, 999}};

// Pairs a public dmPrintQuality value with an index into kResolutions, which also selects
// kResolutionTexts and kUnitsTexts. 1200 and DMRES_HIGH both give 1, the other listed values 0.
constexpr ValuePair kQualityPairs[] = {{600, 0},        {1200, 1},      {DMRES_HIGH, 1},      {DMRES_MEDIUM, 0},
                                       {DMRES_LOW, 0},  {DMRES_DRAFT, 0}, {MODEL_LIST_END, 0}};
constexpr ValuePair kTTOptionPairs[] = {
    {DMTT_DOWNLOAD_OUTLINE, 0}, {DMTT_DOWNLOAD, 1}, {DMTT_BITMAP, 2}, {MODEL_LIST_END, 0}};
// The public values start at 1 and the indexes at 0: DMORIENT_LANDSCAPE is 2 but selects entry 1
// of kOrientationTexts.
constexpr ValuePair kOrientationPairs[] = {{DMORIENT_PORTRAIT, 0}, {DMORIENT_LANDSCAPE, 1}, {MODEL_LIST_END, 0}};
// The indexes follow kDuplexTexts: vertical duplex is long-edge binding at 1, horizontal is
// short-edge binding at 2.
constexpr ValuePair kDuplexPairs[] = {
    {DMDUP_SIMPLEX, 0}, {DMDUP_VERTICAL, 1}, {DMDUP_HORIZONTAL, 2}, {MODEL_LIST_END, 0}};
constexpr ValuePair kCollatePairs[] = {{DMCOLLATE_FALSE, 0}, {DMCOLLATE_TRUE, 1}, {MODEL_LIST_END, 0}};
constexpr ValuePair kColorPairs[] = {{DMCOLOR_MONOCHROME, 0}, {DMCOLOR_COLOR, 1}, {MODEL_LIST_END, 0}};
// The four extra lists end with MODEL_LIST_END_EXTRA in both halves, so unlike the lists above
// their end pair carries no ordinary index.
constexpr ValuePair kExtraPairs31[] = {{1, 0}, {MODEL_LIST_END_EXTRA, MODEL_LIST_END_EXTRA}};
// The keys are not in rising order: 4 has index 1 and 3 has index 2, so an index cannot be worked
// out from its key.
constexpr ValuePair kExtraPairs32[] = {{1, 0}, {4, 1}, {3, 2}, {MODEL_LIST_END_EXTRA, MODEL_LIST_END_EXTRA}};
constexpr ValuePair kExtraPairs33[] = {{1, 0}, {MODEL_LIST_END_EXTRA, MODEL_LIST_END_EXTRA}};
constexpr ValuePair kExtraPairs34[] = {{1, 0}, {MODEL_LIST_END_EXTRA, MODEL_LIST_END_EXTRA}};

constexpr CopyLimitRule kCopyLimitRules[] = {{999, nullptr}, {MODEL_LIST_END, nullptr}};

// Paper geometry: printable area 100 units less than the sheet, offset 50 and 50.
constexpr PaperGeometry portrait(INT cx, INT cy) { return {cx, cy, cx - 100, cy - 100, 50, 50}; }
// Takes the upright size and swaps it, so both geometry tables can be given the same numbers:
// landscape(2550, 3300) gives a 3300 by 2550 sheet with a printable area of 3200 by 2450.
constexpr PaperGeometry landscape(INT cx, INT cy) { return {cy, cx, cy - 100, cx - 100, 50, 50}; }

// Sizes are in 1/300 inch, the dwSizeUnit of the record: letter is 2550 / 300 = 8.5 by 3300 / 300
// = 11 inches. The last entry belongs to the custom paper, which has no fixed size, so -1 stands
// in its size fields.
constexpr PaperGeometry kPortrait[] = {
    portrait(3300, 5100), portrait(2550, 4200), portrait(2550, 3300), portrait(2175, 3150), portrait(1650, 2550),
    portrait(3507, 4960), portrait(2480, 3507), portrait(1748, 2480), portrait(1240, 1748), portrait(3035, 4299),
    portrait(2149, 3035), portrait(2400, 3900), portrait(2475, 3900), portrait(2550, 3900), {-1, -1, -1, -1, 50, 50},
};
// Has to keep the order of kPortrait, because paper() uses one index for both tables.
constexpr PaperGeometry kLandscape[] = {
    landscape(3300, 5100), landscape(2550, 4200), landscape(2550, 3300), landscape(2175, 3150),
    landscape(1650, 2550), landscape(3507, 4960), landscape(2480, 3507), landscape(1748, 2480),
    landscape(1240, 1748), landscape(3035, 4299), landscape(2149, 3035), landscape(2400, 3900),
    landscape(2475, 3900), landscape(2550, 3900), {-1, -1, -1, -1, 50, 50},
};

// Points at the geometry rather than copying it. The index passed in is expected to equal the
// record's own position in kPapers; nothing checks this.
constexpr PaperRecord paper(int i, DWORD key, DWORD name, DWORD flags) {
  return {key, name, &kPortrait[i], &kLandscape[i], flags, nullptr, 1};
}

// The position of a record is the value of iPaperSize, so the order has to match kMediaSizeTexts,
// and the custom paper has to stay at 14, which kCustomPaper tests for. A4 at 6, for example,
// selects media size 2. Inserting a paper in the middle would shift all later ones.
constexpr PaperRecord kPapers[] = {
    paper(0, DMPAPER_TABLOID, 7251, PAPER_FLAG_INCH),  paper(1, DMPAPER_LEGAL, 7252, PAPER_FLAG_INCH),
    paper(2, DMPAPER_LETTER, 7253, PAPER_FLAG_INCH),   paper(3, DMPAPER_EXECUTIVE, 7254, PAPER_FLAG_INCH),
    paper(4, DMPAPER_STATEMENT, 7255, PAPER_FLAG_INCH), paper(5, DMPAPER_A3, 7256, PAPER_FLAG_MM),
    paper(6, DMPAPER_A4, 7257, PAPER_FLAG_MM),         paper(7, DMPAPER_A5, 7258, PAPER_FLAG_MM),
    paper(8, DMPAPER_A6, 7259, PAPER_FLAG_MM),         paper(9, DMPAPER_B4, 7260, PAPER_FLAG_MM),
    paper(10, DMPAPER_B5, 7261, PAPER_FLAG_MM),        paper(11, 257, 7262, PAPER_FLAG_INCH),
    paper(12, 258, 7263, PAPER_FLAG_INCH),             paper(13, DMPAPER_FOLIO, 7264, PAPER_FLAG_INCH),
    paper(14, PAPER_KEY_CUSTOM, 7301, PAPER_FLAG_MM),
};

// The position is the iPaperSource index that selects kMediaSourceTexts and kAutoTrayTexts. Bins
// on optional hardware carry the condition for its being installed, yet keep their place, so the
// indexes do not depend on the equipment.
constexpr BinRecord kBins[] = {
    {DMBIN_AUTO, 7216, nullptr},
    {DMBIN_UPPER, 7217, nullptr},
    {DMBIN_MIDDLE, 7218, nullptr},
    {DMBIN_LOWER, 7219, kBankTrayInstalled},
    {257, 7220, kBankTrayInstalled},
    {DMBIN_LARGECAPACITY, 7221, kLctInstalled},
    {DMBIN_MANUAL, 7222, nullptr},
};

constexpr ResolutionRecord kResolutions[] = {{600, 600, nullptr}, {1200, 1200, nullptr}};

constexpr FeatureSwitch kDuplexFeature = {1, nullptr};
constexpr FeatureSwitch kCollateFeature = {1, kHardwareCollator};

constexpr NameEntry kSpoolDataTypes[] = {{u"RAW", 0}, {u"EMF", 0}};

constexpr FramedOutputRecord kFramedOutput = {kAlways};

constexpr NupEntry kNupList[] = {{1, nullptr}, {2, nullptr}, {4, nullptr}, {6, nullptr}, {9, nullptr}, {16, nullptr}};

constexpr PersonalityRecord kPersonalities[] = {{u"PCL XL", nullptr}};

constexpr INT kPrintSpeed0[] = {1, 35, 35, 1};
constexpr INT kPrintSpeed1[] = {1, 45, 45, 1};

// The watermark feature: iWMRenderIndex 0 draws with method 10, 1 with method 11.
constexpr INT kWatermarkMethods[] = {10, 11};
// The count 2 has to equal the length of kWatermarkMethods. The template sets iWMRenderIndex to 1,
// which gives method 11.
constexpr FeatureValue kWatermarkMethod = {FEATURE_VALUE_METHOD, sizeof(FeatureValue),
                                           LOCATOR_OF_DOCUMENT(iWMRenderIndex), 2, kWatermarkMethods};
constexpr WatermarkFeature kWatermarkFeature = {
    {MODULE_DESCRIPTOR_WATERMARK, sizeof(WatermarkFeature)}, &kWatermarkMethod, &kWatermarkMethod, nullptr, nullptr,
    nullptr, 0, 0};
// One descriptor per model; both models share the same watermark feature.
constexpr const ModuleDescriptor* kWatermarkDescriptors[MODEL_COUNT] = {&kWatermarkFeature.header,
                                                                        &kWatermarkFeature.header};

// Fills an unused slot so that the entries after it keep their numbers.
constexpr ModuleListEntry none() { return {nullptr, nullptr, 0, -1, nullptr}; }

// Entries are found by position, so a new module belongs in an unused slot rather than between two
// others. Entry 0 names no file but holds the index where the add-ons begin. Each add-on takes two
// entries with the same module id, one for rendering and one for the interface.
constexpr ModuleListEntry kModuleList[MODENTRY_COUNT] = {
    {u"", nullptr, MODENTRY_JOB_ADDON_K, 760, nullptr},                   // 0: index of the first add-on entry
    {u"QVT418L.DLL", nullptr, 1, 764, nullptr},                           // 1 language DLL
    {u"QVT418X.DLL", nullptr, 2, 765, nullptr},                           // 2 font resource DLL
    {u"QVT418C.DLL", nullptr, 3, 762, nullptr},                           // 3 UI core
    {u"", nullptr, 4, 763, nullptr},                                      // 4
    {u"QVT418P.DLL", nullptr, 5, 761, nullptr},                           // 5 PCL XL core
    {u"QVT418.HLP", nullptr, 0, -1, nullptr},                             // 6 help file
    none(),                                                               // 7
    {u"QVT418J.DLL", nullptr, 8, 768, nullptr},                           // 8 job finishing recorder
    {u"", nullptr, 9, 766, nullptr},                                      // 9
    none(),                                                               // 10
    none(),                                                               // 11
    {u"", nullptr, 12, 767, nullptr},                                     // 12
    {u"QVT418Q.EXE", nullptr, 13, 771, nullptr},                          // 13 journal player
    {u"QVT418S.DLL", nullptr, 14, 770, nullptr},                          // 14 spooler output module
    none(), none(), none(), none(), none(), none(), none(), none(),       // 15-22
    none(), none(), none(), none(), none(), none(), none(),               // 23-29
    {u"QVT418ZK.DLL", nullptr, MODULE_ID_JOB_ADDON, 20100, nullptr},      // 30 job add-on, rendering side
    {u"QVT418ZU.DLL", nullptr, MODULE_ID_JOB_ADDON, 20100, nullptr},      // 31 job add-on, interface side
    {u"QVT418WK.DLL", kWatermarkDescriptors, MODULE_ID_WATERMARK, 10100, kPlainJob},  // 32 watermark, rendering
    {u"QVT418WU.DLL", kWatermarkDescriptors, MODULE_ID_WATERMARK, 10100, kPlainJob},  // 33 watermark, interface
};

// The resident fonts: 46 metrics resources from id 101.
constexpr DeviceFontList kDeviceFonts = {46, 101, DEVICE_FONTS_BY_SELECTION};

// The print speed is the sole argument; a value that should differ between models has to become
// another parameter. Fields not assigned here stay zero or null.
constexpr ModelRecord makeRecord(const INT* pPrintSpeed) {
  ModelRecord r{};
  r.dwFormat = MODEL_RECORD_FORMAT;
  r.dwDriverVersion = kDriverVersion;
  // These three sizes repeat the layout constants written into the template and have to agree with
  // them.
  r.cbDocumentPart = DEVMODE_DOCUMENT_END;
  r.cbModelBlockOffset = DEVMODE_MODEL_BLOCK_OFFSET;
  r.cbDevmodeTotal = DEVMODE_TOTAL_SIZE;
  r.pDevmodeTemplate = &kDevmodeTemplate;
  r.pDefaultDeviceBlock = &kDefaultDeviceBlock;
  r.cModules = MODENTRY_COUNT;
  r.pModuleList = kModuleList;
  r.pJobStartScript = ModelJobStartScript;
  r.pJobEndScript = ModelJobEndScript;
  r.pAltEndScript = ModelAltEndScript;
  r.pPageStartScript = ModelPageStartScript;
  r.pPageEndScript = ModelPageEndScript;
  r.pKeyTable = SettingsKeyTable;
  r.pRuleExpression = nullptr;
  r.pSourcePapers = kSourcePapers;
  r.pSourceCopyLimits = kSourceCopyLimits;
  r.pQualityPairs = kQualityPairs;
  r.pTTOptionPairs = kTTOptionPairs;
  r.pOrientationPairs = kOrientationPairs;
  r.pDuplexPairs = kDuplexPairs;
  r.pCollatePairs = kCollatePairs;
  r.pColorPairs = kColorPairs;
  r.apExtraPairs[0] = kExtraPairs31;
  r.apExtraPairs[1] = kExtraPairs32;
  r.apExtraPairs[2] = kExtraPairs33;
  r.apExtraPairs[3] = kExtraPairs34;
  r.pCopyLimitRules = kCopyLimitRules;
  r.pSettingsSchema = SettingsSchema;
  r.dwCoreFlags = 0;
  r.dwSizeUnit = 300;
  r.cPapers = ARRAYSIZE(kPapers);
  r.pPaperList = kPapers;
  // Same unit as the paper geometry: 3507 is the width of A3, and 7087 / 300 is about 23.6 inches,
  // or 600 mm.
  r.maxExtent = {3507, 7087};
  r.minExtent = {1182, 1749};
  r.cBins = ARRAYSIZE(kBins);
  r.pBinList = kBins;
  r.cResolutions = ARRAYSIZE(kResolutions);
  r.pResolutionList = kResolutions;
  // 11 is 1 + 2 + 8, the DCTT bits for bitmap, download and outline download, matching the three
  // options in kTTOptionPairs.
  r.wTrueTypeCaps = 11;
  r.wLandscapeAngle = 90;
  r.pDuplexFeature = &kDuplexFeature;
  r.pCollateFeature = &kCollateFeature;
  r.dwItem52 = 0x103;
  r.dwItem53 = 1;
  r.cSpoolDataTypes = ARRAYSIZE(kSpoolDataTypes);
  r.pSpoolDataTypes = kSpoolDataTypes;
  r.pDeviceFonts = &kDeviceFonts;
  r.iItem57 = -1;
  r.iItem58 = -1;
  r.pCoreOptions = &ModelCoreOptions;
  r.dwPrinterClass = 3;
  r.fNoEmf = 0;
  r.cbPaperRecord = sizeof(PaperRecord);
  r.dwItem65 = 75;
  r.pFramedOutput = &kFramedOutput;
  r.dwItem68 = 33;
  r.dwItem70 = 1;
  r.dwItem71 = 1;
  r.cNupEntries = ARRAYSIZE(kNupList);
  r.pNupList = kNupList;
  r.cPersonalities = ARRAYSIZE(kPersonalities);
  r.pPersonalities = kPersonalities;
  r.dwItem76 = 0;
  r.pPrintSpeed = pPrintSpeed;
  // With a finisher installed the two ORs give 1, 1 NE 1 gives 0, and adding 1 gives 1. With none,
  // 0 NE 1 gives 1 and the sum is 2.
  r.pStapleExpression = kStapleExpression;
  r.pUiHtmlFields = nullptr;
  return r;
}

constexpr ModelRecord kModel0 = makeRecord(kPrintSpeed0);
constexpr ModelRecord kModel1 = makeRecord(kPrintSpeed1);

}  // namespace

// The position of an entry is the model index that CfgModelIndexFromName returns.
const ModelTable ModelTableData = {
    {{u"MAROV Corvex 7100x PCL 6", &kModel0}, {u"MAROV Corvex 7200x PCL 6", &kModel1}},
    MODEL_COUNT,
};
