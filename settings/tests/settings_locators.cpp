// Setting ids to locators, locators to addresses, and the add-on parts' places in the record.
#include <gtest/gtest.h>

#include <settings/addon.h>
#include <settings/instance.h>
#include <settings/locator.h>

#include "instance_fixture.h"

namespace {

using settings_test::fakeTable;
using settings_test::TestInstance;
using settings_test::TestSettings;

// Every id from -1 to 3200: inside a range it answers base + step * (id - first), elsewhere 0.
TEST(SettingLocators, EveryIdRangeAndGap) {
  struct Range {
    SettingId first, last;
    SettingLocator base;
  };
  // The low bits of a locator are the offset in a block and the high bits choose the block. 0x822C
  // is 0x8000 plus 556, the place of iOrientation; 0x4214 is 0x4000 plus 532, the place of
  // DevHTInfo; 0xC0A4 is 0xC000 plus 164, the place of iJobFinishType. Ids next to each other need
  // separate rows when their fields are not neighbours: 3100 gives 0xC0D0, but 3101 starts again
  // at 0xC044.
  const Range ranges[] = {
      {1001, 1031, 0x822C}, {1032, 1032, 0x82BC}, {1033, 1033, 0x82C0}, {1034, 1034, 0x82C4},
      {1035, 1035, 0x84CC}, {1036, 1036, 0x84D0}, {1037, 1037, 0x84D4}, {1100, 1106, 0x86DC},
      {1108, 1108, 0x86F8}, {2001, 2001, 0x4000}, {2002, 2002, 0x4004}, {2003, 2003, 0x4008},
      {2005, 2005, 0x400C}, {2006, 2006, 0x4214}, {2010, 2010, 0x4298}, {3000, 3004, 0xC000},
      {3010, 3013, 0xC014}, {3050, 3057, 0xC024}, {3100, 3100, 0xC0D0}, {3101, 3105, 0xC044},
      {3106, 3112, 0xC0A4}, {3113, 3113, 0xC0CC}, {3114, 3114, 0xC0C0}, {3115, 3115, 0xC0C4},
      {3116, 3116, 0xC0C8},
  };
  // Counts the ids for which the table above expects a locator. It guards the table itself, so
  // that a row that is lost or too long is noticed.
  int withLocator = 0;
  for (SettingId id = -1; id <= 3200; ++id) {
    SettingLocator expected = 0;
    // The ranges do not overlap, so at most one row sets the value and the loop needs no break.
    // The last id of the first row, 1031, gives 0x822C + 4 * 30 = 0x82A4.
    for (const Range& r : ranges)
      if (id >= r.first && id <= r.last) expected = (SettingLocator)(r.base + 4 * (id - r.first));
    EXPECT_EQ(CfgGetSettingLocator(id), expected) << id;
    withLocator += expected != 0;
  }
  // The terms follow the rows in order, with adjoining single ids added together: 31 for 1001 to
  // 1031, 6 for 1032 to 1037, and so on, 85 in all.
  EXPECT_EQ(withLocator, 31 + 6 + 7 + 1 + 6 + 5 + 4 + 8 + 1 + 5 + 7 + 4);
  // The last two ids lie outside the loop's span and show that far and negative values also give
  // 0. The others name gaps and edges explicitly.
  for (SettingId gap : {0, 1107, 2004, 3005, 3117, 100000, -5}) EXPECT_EQ(CfgGetSettingLocator(gap), 0) << gap;
}

TEST(SettingLocators, OffsetsFollowTheInstanceBases) {
  AddOnModuleTable watermark = fakeTable(MODULE_ID_WATERMARK, 28);
  TestInstance plain;
  TestInstance withWatermark({&watermark});
  struct Case {
    SettingLocator locator;
    LONG plain, withWatermark;
  };
  // Block base plus the offset in the locator: 2936 + 164 = 3100 for iJobFinishType and 2212 + 676
  // = 2888 for OptBankTray. The 28 bytes of the watermark part go in at 2212, ahead of both
  // blocks, so both results grow by 28. A locator without a block gives -1, because 0 would be a
  // valid offset.
  const Case cases[] = {
      {0xC0A4, 3100, 3128},  // iJobFinishType
      {0x42A4, 2888, 2916},  // OptBankTray
      {0x822C, 556, 556},    // iOrientation: nothing is inserted before the document block
      {0x0010, -1, -1},      // no block
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CfgLocatorOffset(c.locator, plain.get()), c.plain) << std::hex << c.locator;
    EXPECT_EQ(CfgLocatorOffset(c.locator, withWatermark.get()), c.withWatermark) << std::hex << c.locator;
  }
  // Without an instance the bases of a record with no add-on parts apply.
  EXPECT_EQ(CfgLocatorOffset(0xC0A4, nullptr), 3100);

  // The buffer has the size this instance asks for, 4108 bytes, so offset 3128 lies inside it.
  TestSettings settings(withWatermark->cbDevmodeTotal);
  EXPECT_EQ(CfgResolveLocator(settings.get(), 0xC0A4, withWatermark.get()), settings.bytes() + 3128);
  EXPECT_EQ(CfgResolveLocator(settings.get(), 0x0010, withWatermark.get()), nullptr);
  EXPECT_EQ(CfgResolveLocator(nullptr, 0xC0A4, withWatermark.get()), nullptr);
}

TEST(AddOnLayout, NoAddOnKeepsTheModelSizes) {
  // Two entries without a module table. They add no bytes, yet their offsets are still filled in
  // with the place where a part would begin: the end of the document part, of the device block and
  // of the record.
  TestInstance instance({nullptr, nullptr});
  EXPECT_EQ(instance->cbDocumentPart, 2212u);
  EXPECT_EQ(instance->cbModelBlockOffset, 2936u);
  EXPECT_EQ(instance->cbDevmodeTotal, 4080u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(instance.entry(i).cbDocumentOffset, 2212u);
    EXPECT_EQ(instance.entry(i).cbDeviceOffset, 2936u);
    EXPECT_EQ(instance.entry(i).cbModelOffset, 4080u);
  }
}

TEST(AddOnLayout, WatermarkPartMovesTheBlocks) {
  AddOnModuleTable watermark = fakeTable(MODULE_ID_WATERMARK, 28);
  TestInstance instance({nullptr, &watermark});
  // The 28 bytes move everything behind the document part: 2212 + 28 = 2240, then 724 bytes of
  // device block up to 2964, then 1144 bytes of model block up to 4108.
  EXPECT_EQ(instance->cbDocumentPart, 2240u);
  EXPECT_EQ(instance->cbModelBlockOffset, 2964u);
  EXPECT_EQ(instance->cbDevmodeTotal, 4108u);
  // The empty entry 0 takes no room, so the part of entry 1 still begins directly behind the
  // DriverDevmode.
  EXPECT_EQ(instance.entry(1).cbDocumentOffset, 2212u);
  EXPECT_EQ(instance.entry(1).cbDeviceOffset, 2964u);
  EXPECT_EQ(instance.entry(1).cbModelOffset, 4108u);
}

// Document parts in entry order, then device parts behind the (moved) device block, then model parts.
TEST(AddOnLayout, PartsOfSeveralModulesInEntryOrder) {
  struct Case {
    const char* name;
    AddOnModuleTable first, second;
    // Indexed by entry: the offset of that module's part behind the document, device and model
    // block.
    DWORD doc[2], dev[2], mod[2];
    DWORD cbDocumentPart, cbModelBlockOffset, cbDevmodeTotal;
  };
  // The sizes after the id are the document, device and model parts. In the second case the
  // document parts end at 2212 + 704 + 28 = 2944, and the device block at 3668. The device parts
  // of 40 and 8 bytes begin at 3668 and 3708 and end at 3716, where the model block starts. That
  // ends at 4860, and the model parts of 12 and 4 bytes bring the total to 4876.
  const Case cases[] = {
      {"job add-on and watermark", fakeTable(5151, 704), fakeTable(6969, 28),
       {2212, 2916}, {3668, 3668}, {4812, 4812}, 2944, 3668, 4812},
      {"parts in every block", fakeTable(5151, 704, 40, 12), fakeTable(6969, 28, 8, 4),
       {2212, 2916}, {3668, 3708}, {4860, 4872}, 2944, 3716, 4876},
  };
  for (const Case& c : cases) {
    TestInstance instance({&c.first, &c.second});
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(instance.entry(i).cbDocumentOffset, c.doc[i]) << c.name << " entry " << i;
      EXPECT_EQ(instance.entry(i).cbDeviceOffset, c.dev[i]) << c.name << " entry " << i;
      EXPECT_EQ(instance.entry(i).cbModelOffset, c.mod[i]) << c.name << " entry " << i;
    }
    EXPECT_EQ(instance->cbDocumentPart, c.cbDocumentPart) << c.name;
    EXPECT_EQ(instance->cbModelBlockOffset, c.cbModelBlockOffset) << c.name;
    EXPECT_EQ(instance->cbDevmodeTotal, c.cbDevmodeTotal) << c.name;
  }
}

TEST(AddOnLayout, FindEntryByModuleId) {
  AddOnModuleTable job = fakeTable(MODULE_ID_JOB_ADDON, 704);
  AddOnModuleTable watermark = fakeTable(MODULE_ID_WATERMARK, 28);
  // The search has to step over the entry without a module table to reach the watermark at index
  // 1.
  TestInstance withoutJob({nullptr, &watermark});
  EXPECT_EQ(CfgFindAddOnEntry(withoutJob.get(), MODULE_ID_JOB_ADDON), nullptr);
  EXPECT_EQ(CfgFindAddOnEntry(withoutJob.get(), MODULE_ID_WATERMARK), &withoutJob.entry(1));

  TestInstance both({&job, &watermark});
  EXPECT_EQ(CfgFindAddOnEntry(both.get(), MODULE_ID_JOB_ADDON), &both.entry(0));
  EXPECT_EQ(CfgFindAddOnEntry(both.get(), MODULE_ID_WATERMARK), &both.entry(1));
  EXPECT_EQ(CfgFindAddOnEntry(both.get(), 1234), nullptr);
  EXPECT_EQ(CfgFindAddOnEntry(nullptr, MODULE_ID_JOB_ADDON), nullptr);

  // The first entry with the id wins.
  AddOnModuleTable second = fakeTable(MODULE_ID_WATERMARK, 8);
  // Both tables carry the same id, so only the address of the entry tells which one was found.
  TestInstance twice({&watermark, &second});
  EXPECT_EQ(CfgFindAddOnEntry(twice.get(), MODULE_ID_WATERMARK), &twice.entry(0));
}

}  // namespace
