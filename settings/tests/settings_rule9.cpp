// Trays that are not installed are taken out of the user-defined page list and the chapter list.
#include <settings/chapters.h>
#include <settings/rules.h>
#include <settings/udp.h>

#include <winuser.h>

#include <gtest/gtest.h>

#include "rules_fixture.h"

namespace {

using settings_test::fakeTable;
using settings_test::RulesInstance;
using settings_test::TestSettings;

// Each test starts with a job add-on area in which trays 2 to 5 are in use, sets the installed
// options and runs CfgPrivateRules once.
class TrayRule : public ::testing::Test {
 protected:
  void SetUp() override {
    QvMessageBoxReset();
    UdpArea* a = area();
    ASSERT_NE(a, nullptr);
    a->cEntries = 6;
    // Entry i stands for tray i + 1 and gets one page, ten times the tray number: entry 4 is tray
    // 5 with page 50.
    for (WORD i = 0; i < 6; ++i) {
      a->aEntries[i].cWords = 1;
      a->aEntries[i].awPages[0] = (WORD)(10 * (i + 1));
    }
    ChapterList* list = &a->chapters;
    // The last argument is the tray: page 2 uses tray 3, page 4 tray 4, page 6 tray 5 and page 8
    // tray 2.
    ASSERT_EQ(CfgChapterAddPage(list, 2, CHAPTER_MODE_LEAD_PAGE, 3), CP_LOG_OK);
    ASSERT_EQ(CfgChapterAddPage(list, 4, CHAPTER_MODE_LEAD_PAGE, 4), CP_LOG_OK);
    ASSERT_EQ(CfgChapterAddPage(list, 6, CHAPTER_MODE_BLANK, 5), CP_LOG_OK);
    ASSERT_EQ(CfgChapterAddPage(list, 8, CHAPTER_MODE_LEAD_PAGE, 2), CP_LOG_OK);
    // The two groups start at different values, 0 and 1, so an untouched field can be told from
    // one set to 999.
    s_->UDefTray3InUse = s_->UDefTray4InUse = s_->UDefLCTInUse = 0;
    s_->ChapterTray3InUse = s_->ChapterTray4InUse = s_->ChapterLCTInUse = 1;
  }
  void TearDown() override { QvMessageBoxReset(); }

  UdpArea* area() { return CfgFindUdpArea(instance_.get(), s_.get()); }
  DevmodeDeviceBlock* device() { return instance_.device(s_.get()); }

  // The order of these members matters: the instance takes the address of the table, and the
  // settings are made from the instance.
  AddOnModuleTable table_ = fakeTable(MODULE_ID_JOB_ADDON, sizeof(UdpArea));
  RulesInstance instance_{{&table_}};
  TestSettings s_ = instance_.settings();
};

TEST_F(TrayRule, NoLargeCapacityTrayClearsTrayFiveFromBothLists) {
  device()->OptLCT = 0;
  device()->OptBankTray = 1;
  CfgPrivateRules(instance_.get(), s_.get());
  // A tray is taken out by setting its word count to 0; the entries keep their places.
  EXPECT_EQ(area()->aEntries[4].cWords, 0);
  EXPECT_EQ(area()->aEntries[2].cWords, 1);
  EXPECT_EQ(area()->aEntries[3].cWords, 1);
  EXPECT_EQ(s_->UDefLCTInUse, 999);
  EXPECT_EQ(s_->UDefTray3InUse, 0);
  // Page 6 was the one on tray 5, so three of the four chapter pages remain.
  EXPECT_EQ(CfgChapterFindPage(&area()->chapters, 6), CHAPTER_NOT_FOUND);
  EXPECT_EQ(area()->chapters.cPages, 3u);
  EXPECT_EQ(area()->chapters.bChapterTray, 0);
  EXPECT_EQ(s_->ChapterLCTInUse, 999);
  EXPECT_EQ(s_->ChapterTray3InUse, 1);
  // The trays are removed without a message to the user.
  UINT boxes = 0;
  QvMessageBoxRecords(&boxes);
  EXPECT_EQ(boxes, 0u);
}

TEST_F(TrayRule, NoBankClearsTraysThreeAndFour) {
  device()->OptLCT = 1;
  device()->OptBankTray = 0;
  CfgPrivateRules(instance_.get(), s_.get());
  EXPECT_EQ(area()->aEntries[2].cWords, 0);
  EXPECT_EQ(area()->aEntries[3].cWords, 0);
  EXPECT_EQ(area()->aEntries[4].cWords, 1);
  EXPECT_EQ(s_->UDefTray3InUse, 999);
  EXPECT_EQ(s_->UDefTray4InUse, 999);
  EXPECT_EQ(s_->UDefLCTInUse, 0);
  // Collects the remaining pages in list order, since the entries behind a removed one must keep
  // their sequence.
  std::vector<WORD> pages;
  for (DWORD i = 0; i < area()->chapters.cPages; ++i) pages.push_back(area()->chapters.aPages[i].wPage);
  EXPECT_EQ(pages, (std::vector<WORD>{6, 8}));
  // 0x85 is 0x80 plus 5, the tray of page 6, which was added with CHAPTER_MODE_BLANK. With that
  // page removed, as in the test above, the field is 0.
  EXPECT_EQ(area()->chapters.bChapterTray, 0x85);
  EXPECT_EQ(s_->ChapterTray3InUse, 999);
  EXPECT_EQ(s_->ChapterTray4InUse, 999);
  EXPECT_EQ(s_->ChapterLCTInUse, 1);
}

TEST_F(TrayRule, InstalledTraysStay) {
  device()->OptLCT = 1;
  device()->OptBankTray = 1;
  std::vector<BYTE> before(s_.bytes(), s_.bytes() + s_.size());
  CfgPrivateRules(instance_.get(), s_.get());
  UdpArea* a = area();
  std::vector<BYTE> after(s_.bytes(), s_.bytes() + s_.size());
  // The area lies inside the settings record, so its offset picks the same range out of both
  // copies. The rest of the record is left out of the comparison because other rules may change
  // it.
  size_t start = reinterpret_cast<BYTE*>(a) - s_.bytes();
  EXPECT_TRUE(std::equal(before.begin() + start, before.begin() + start + sizeof(UdpArea), after.begin() + start));
  EXPECT_EQ(s_->UDefLCTInUse, 0);
  EXPECT_EQ(s_->ChapterTray3InUse, 1);
}

TEST(TrayRuleWithoutModule, NothingChangesAndThereIsNoArea) {
  // Just the watermark module is present, so the settings have no area for the page and chapter
  // lists. The rule must then leave the in-use fields alone as well, although no tray has been
  // marked as installed.
  AddOnModuleTable watermark = fakeTable(MODULE_ID_WATERMARK, 40);
  RulesInstance instance({&watermark});
  TestSettings s = instance.settings();
  s->UDefLCTInUse = s->UDefTray3InUse = 2;
  s->ChapterLCTInUse = s->ChapterTray4InUse = 1;
  EXPECT_EQ(CfgFindUdpArea(instance.get(), s.get()), nullptr);
  CfgPrivateRules(instance.get(), s.get());
  EXPECT_EQ(s->UDefLCTInUse, 2);
  EXPECT_EQ(s->UDefTray3InUse, 2);
  EXPECT_EQ(s->ChapterLCTInUse, 1);
  EXPECT_EQ(s->ChapterTray4InUse, 1);
}

}  // namespace
