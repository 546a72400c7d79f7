// The settings record's layout: named offsets, block totals, the schema walk and the key table.
#include <gtest/gtest.h>

#include <windows.h>
#include <wingdi.h>
#include <winddi.h>

#include <settings/devmode.h>
#include <settings/settings_tables.h>

#include <cstring>
#include <string>

namespace {

// Pins the byte layout of the settings record from several independent sides. Hand-written offsets
// are compared with offsetof, and block sizes with fixed totals. SettingsSchema is then walked
// with its alignment rule and compared position by position with SettingsFieldList, and
// SettingsKeyTable is resolved by name against that same field list. A changed field, size or
// table row therefore shows up as a disagreement between two descriptions of one record. The tests
// only read constant tables, so they can run in any order.
struct NamedOffset {
  const char* name;
  size_t actual;
  size_t expected;
};

// The field token is used twice, as the printed name and as the offsetof argument, so the two
// cannot drift apart. Offsets count from the start of the DriverDevmode, public part included,
// which is why iVersion is expected at 220 and not at 0.
#define DOC(field, at) {#field, offsetof(DriverDevmode, field), at}
// Offsets here count from the start of the device block. A field at 0 therefore lies at byte 2212
// of a record without add-on parts, directly behind the DriverDevmode.
#define DEV(field, at) {#field, offsetof(DevmodeDeviceBlock, field), at}
#define MOD(field, at) {#field, offsetof(DevmodeModelBlock, field), at}
#define PUB(field, at) {#field, offsetof(DEVMODEW, field), at}

// The expected values are literals on purpose: computing them from the structs would let a layout
// change pass unnoticed. Neighbouring rows also fix the size of a field, for example szMacro from
// 708 to 1228 is 520 bytes. The last row of each private block closes it: 2208 + 4 = 2212, 720 + 4
// = 724 and 1140 + 4 = 1144.
const NamedOffset kNamedOffsets[] = {
    PUB(dmSpecVersion, 64), PUB(dmFields, 72), PUB(dmOrientation, 76), PUB(dmCollate, 100),
    PUB(dmFormName, 102), PUB(dmDisplayFlags, 180), PUB(dmDisplayFrequency, 184), PUB(dmPanningHeight, 216),
    DOC(iVersion, 220), DOC(szDeviceName, 224), DOC(szPortName, 288), DOC(iPrinterIndex, 528),
    DOC(iPublicDevmodeSize, 532), DOC(iPrivateDevmodeSize, 536), DOC(iCompleteDevmodeSize, 540),
    DOC(iNumberOfAddOns, 544), DOC(iOffsetPS, 548), DOC(iOffsetSS, 552), DOC(iOrientation, 556),
    DOC(iPaperSize, 560), DOC(iPaperWidth, 564), DOC(iPaperHeight, 568), DOC(iCopies, 572),
    DOC(iPaperSource, 576), DOC(iColour, 580), DOC(iDuplex, 584), DOC(iTTOption, 588), DOC(iCollate, 592),
    DOC(iICMMethod, 596), DOC(iICMIntent, 600), DOC(iMediaType, 604), DOC(iDitherType, 608),
    DOC(iResolution, 612), DOC(fEdge2Edge, 616), DOC(iScale, 620), DOC(iScalePosition, 624), DOC(fMirror, 628),
    DOC(fNegative, 632), DOC(wRotation, 636), DOC(iPaperDest, 640), DOC(iMultiImage, 644),
    DOC(iMultiPaperSize, 648), DOC(iMultiPaperInd, 652), DOC(fMultiScale, 656), DOC(fMultiSeparatorLines, 660),
    DOC(iMacroID, 664), DOC(iMacroMode, 668), DOC(fMacroQuery, 672), DOC(coloradj, 676), DOC(fEMFEnabled, 700),
    DOC(fDownloadingFont, 704), DOC(szMacro, 708), DOC(iMacroDest, 1228), DOC(iOutputDestination, 1232),
    DOC(szFileName, 1236), DOC(iGraphicsMode, 1756), DOC(iUsePrinterFonts, 1760), DOC(iPageProtection, 1764),
    DOC(iTTFontPackInstalled, 1768), DOC(iAlternateFontNames, 1772), DOC(fAllTextToBlack, 1776),
    DOC(iDeviceHalftone, 1780), DOC(fUseDeviceFonts, 1784), DOC(fCompressBitmapFonts, 1788),
    DOC(iJFOption, 1800), DOC(iJobOffset, 1808), DOC(iGutter, 1836), DOC(iSignature, 1848), DOC(iETech, 1860),
    DOC(iWMRenderIndex, 1896), DOC(iTonerSaver, 1900), DOC(iRotated, 1916), DOC(iPaperMode, 1944),
    DOC(JobType, 1984), DOC(SecurePassword, 2028), DOC(SecurePassword2, 2036), DOC(Duplex, 2112),
    DOC(iStaple, 2116), DOC(iPunch, 2120), DOC(IgnoreAppCollate, 2124), DOC(iPageCountCustomLength, 2208),
    DEV(iDuplexUnit, 0), DEV(iCollateUnit, 4), DEV(iPrinterMemory, 8), DEV(szDefaultDir, 12),
    DEV(DevHTInfo, 532), DEV(iPSDummy, 664), DEV(iErrorReport, 668), DEV(fGLText, 672), DEV(OptBankTray, 676),
    DEV(OptLCT, 680), DEV(OptFinisher1000, 692), DEV(OptFinisher2250, 696), DEV(OptFinisherBooklet, 700),
    DEV(PunchUnit, 708), DEV(fJFForceOn, 716), DEV(HWCollator, 720),
    MOD(iPrinterClass, 0), MOD(iWinVersion, 4), MOD(iCountryCode, 8), MOD(iModel, 16), MOD(iPaperUnits, 20),
    MOD(fEnableMacroQuery, 28), MOD(lpMacroData, 32), MOD(iMDownloadNow, 36), MOD(iMNumOfOverlays, 64),
    MOD(iSoftFontID, 68), MOD(szFontName, 84), MOD(iJobFinishType, 164), MOD(iInstructionPageNumber, 168),
    MOD(iTotalJobPages, 188), MOD(iCopyNumber, 192), MOD(iInsertedBlankPage, 196), MOD(iSaveOrientation, 200),
    MOD(hPrinter, 204), MOD(iDummyXL, 208), MOD(InvalidUserCode, 212), MOD(AlertMessageDialog, 1140),
};

TEST(SettingsLayout, NamedFieldsSitAtTheirBytes) {
  // EXPECT lets the loop go on after a mismatch, so one run names all the fields that moved. An
  // inserted field typically shows as a series of failures starting at the insertion point.
  for (const NamedOffset& n : kNamedOffsets) EXPECT_EQ(n.actual, n.expected) << n.name;
}

TEST(SettingsLayout, BlocksHaveTheirSizes) {
  EXPECT_EQ(sizeof(DEVMODEW), 220u);
  EXPECT_EQ(sizeof(DriverDevmode), 2212u);
  // The sums fix the block sizes indirectly: 2936 - 2212 gives 724 bytes for the device block, and
  // 4080 - 2936 gives 1144 for the model block.
  EXPECT_EQ(sizeof(DriverDevmode) + sizeof(DevmodeDeviceBlock), 2936u);
  EXPECT_EQ(sizeof(DriverDevmode) + sizeof(DevmodeDeviceBlock) + sizeof(DevmodeModelBlock), 4080u);
  // These system structures are embedded in the record, so their sizes move what follows them.
  // COLORINFO is itself part of DEVHTINFO: three DWORDs and its 120 bytes make 132.
  EXPECT_EQ(sizeof(COLORADJUSTMENT), 24u);
  EXPECT_EQ(sizeof(DEVHTINFO), 132u);
  EXPECT_EQ(sizeof(COLORINFO), 120u);
}

// Walking the schema with its alignment rule must land on every field of the records and end at 4080.
TEST(SettingsLayout, SchemaWalkReproducesTheRecords) {
  DWORD pos = 0;
  // Declared outside the loop because the checks after it use i as the index of the terminating
  // entry.
  int i = 0;
  for (; SettingsSchema[i].wType != 0; ++i) {
    // Stops the test before SettingsFieldList is indexed past its end if the terminating entry
    // with type 0 is missing.
    ASSERT_LT(i, SETTINGS_SCHEMA_COUNT);
    const SettingsSchemaEntry& e = SettingsSchema[i];
    DWORD align = CfgSchemaAlignment(e.wType);
    // Rounds up to the next multiple of the alignment by integer division. After the two-byte
    // wRotation the position is 638; with an alignment of 4 this gives 641 / 4 * 4 = 640, the
    // place of iPaperDest. A position that is already aligned stays as it is.
    pos = (pos + align - 1) / align * align;
    EXPECT_STREQ(e.szName, SettingsFieldList[i].pszName);
    // The comparison comes after the rounding and before the size is added, so pos is the start of
    // this field. Both tables must list the fields in the same order, since they share the index.
    EXPECT_EQ(pos, SettingsFieldList[i].cbRecordOffset) << e.szName;
    EXPECT_EQ(e.cbSize, SettingsFieldList[i].cbSize) << e.szName;
    pos += e.cbSize;
  }
  EXPECT_EQ(i, SETTINGS_SCHEMA_COUNT);
  // After the last field no rounding takes place, so the fields themselves must fill the record to
  // its last byte.
  EXPECT_EQ(pos, 4080u);
  EXPECT_EQ(SettingsSchema[i].cbSize, 0);
  EXPECT_EQ(SettingsSchema[i].szName[0], '\0');
  EXPECT_STREQ(SettingsSchema[0].szName, "dmDeviceName");
  EXPECT_STREQ(SettingsSchema[SETTINGS_SCHEMA_COUNT - 1].szName, "AlertMessageDialog");
}

TEST(SettingsLayout, SchemaTypesFollowTheFields) {
  struct Case {
    const char* name;
    WORD type;
    WORD size;
  };
  // At least one row for each kind of field that the test covers, with its size in bytes: text
  // sizes are not character counts, so the 64 bytes of dmDeviceName hold 32 UTF-16 units. The
  // pointer and the handle take four bytes in the record.
  const Case cases[] = {
      {"dmDeviceName", SETTINGS_TYPE_WTEXT, 64}, {"dmOrientation", SETTINGS_TYPE_WORD, 2},
      {"dmFields", SETTINGS_TYPE_DWORD, 4},      {"szPortName", SETTINGS_TYPE_WTEXT, 240},
      {"fEdge2Edge", SETTINGS_TYPE_BOOL, 4},     {"wRotation", SETTINGS_TYPE_WORD, 2},
      {"coloradj", SETTINGS_TYPE_COLORADJ, 24},  {"szMacro", SETTINGS_TYPE_WSTR, 520},
      {"DevHTInfo", SETTINGS_TYPE_HTINFO, 132},  {"szFontName", SETTINGS_TYPE_ASTR, 80},
      {"lpMacroData", SETTINGS_TYPE_PTR, 4},     {"hPrinter", SETTINGS_TYPE_HANDLE, 4},
      {"iJobFinishType", SETTINGS_TYPE_INT, 4},
  };
  for (const Case& c : cases) {
    const SettingsSchemaEntry* found = nullptr;
    for (int i = 0; SettingsSchema[i].wType; ++i)
      if (std::strcmp(SettingsSchema[i].szName, c.name) == 0) found = &SettingsSchema[i];
    // ASSERT, because the next two lines read through the pointer.
    ASSERT_NE(found, nullptr) << c.name;
    EXPECT_EQ(found->wType, c.type) << c.name;
    EXPECT_EQ(found->cbSize, c.size) << c.name;
  }
}

// Each key names a field by the offset it has in its block: device entries relative to the device block,
// the others absolute.
TEST(SettingsLayout, KeyTableOffsetsAreTheFieldOffsets) {
  int device = 0, document = 0;
  for (int i = 0; i < SETTINGS_KEY_COUNT; ++i) {
    const SettingsKeyEntry& key = SettingsKeyTable[i];
    const SettingsFieldInfo* field = nullptr;
    for (const SettingsFieldInfo& f : SettingsFieldList)
      if (std::strcmp(f.pszName, key.pszKey) == 0) field = &f;
    ASSERT_NE(field, nullptr) << key.pszKey;
    // The device bit in the type decides which base the key's offset counts from, so it has to
    // agree with the block of the field, which the next line checks.
    bool isDevice = (key.dwType & SETTINGS_KEY_DEVICE) != 0;
    EXPECT_EQ(isDevice, field->block == SETTINGS_BLOCK_DEVICE) << key.pszKey;
    // iDuplexUnit shows the difference: its key holds 0, the offset in the device block, while
    // iPrinterIndex holds 528, its offset in the whole record.
    EXPECT_EQ(key.dwOffset, isDevice ? field->cbBlockOffset : field->cbRecordOffset) << key.pszKey;
    device += isDevice;
    document += field->block == SETTINGS_BLOCK_DOCUMENT;
    // Together with the total of 20 below, this proves that the device entries come first and that
    // none follows later.
    if (i < 20) {
      EXPECT_TRUE(isDevice) << key.pszKey;
    }
  }
  EXPECT_EQ(device, 20);
  EXPECT_EQ(document, 151);
  // The spot checks sit at the edges of the runs: 0 to 19 are the device entries, and 20 to 170
  // are 151 positions, the same number as the document fields counted above.
  EXPECT_STREQ(SettingsKeyTable[0].pszKey, "iDuplexUnit");
  EXPECT_STREQ(SettingsKeyTable[19].pszKey, "HWCollator");
  EXPECT_STREQ(SettingsKeyTable[20].pszKey, "iOrientation");
  EXPECT_STREQ(SettingsKeyTable[170].pszKey, "iPageCountCustomLength");
  EXPECT_STREQ(SettingsKeyTable[171].pszKey, "iPrinterIndex");
  EXPECT_EQ(SettingsKeyTable[171].dwOffset, 528u);
}

TEST(SettingsLayout, KeyTypesFollowTheFieldKinds) {
  struct Case {
    const char* key;
    DWORD type;
  };
  // Device keys carry 0x8000 on top of the kind: iDuplexUnit is 0x800A where iOrientation is 0x0A.
  // The first letter of a name does not decide the kind, as fEdge2Edge has 0x07 but
  // fAllTextToBlack has 0x0A.
  const Case cases[] = {
      {"iDuplexUnit", 0x800A}, {"szDefaultDir", 0x800D}, {"DevHTInfo", 0x8010}, {"HWCollator", 0x800A},
      {"iOrientation", 0x0A},  {"fEdge2Edge", 0x07},     {"fDownloadingFont", 0x07}, {"wRotation", 0x06},
      {"coloradj", 0x0F},      {"szMacro", 0x0D},        {"szFileName", 0x0D},   {"fAllTextToBlack", 0x0A},
      {"iStaple", 0x0A},       {"iPrinterIndex", 0x0A},
  };
  for (const Case& c : cases) {
    // Without this flag a key absent from the table would pass, because the comparison inside the
    // loop would not run at all.
    bool found = false;
    for (const SettingsKeyEntry& key : SettingsKeyTable) {
      if (std::strcmp(key.pszKey, c.key) != 0) continue;
      found = true;
      EXPECT_EQ(key.dwType, c.type) << c.key;
    }
    EXPECT_TRUE(found) << c.key;
  }
}

}  // namespace
