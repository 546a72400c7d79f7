// The chapter page list: adding, deleting, rebuilding and the range boxes of refused setters.
#include <settings/chapters.h>
#include <settings/udp.h>

#include <winuser.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instance_fixture.h"

namespace {

using settings_test::fakeTable;
using settings_test::TestInstance;
using settings_test::TestSettings;

// The high four bits of bParameters hold the print mode and the low four the tray index, so 0x31
// reads as mode 3 with tray index 1.
UINT modeOf(const ChapterPage& p) { return p.bParameters >> 4; }
UINT trayIndexOf(const ChapterPage& p) { return p.bParameters & 0x0F; }

// Copies the recorded strings, so a Box stays usable after QvMessageBoxReset.
struct Box {
  std::u16string caption;
  std::u16string text;
  UINT type;
  HWND owner;
};

// Returns the boxes recorded since the last reset, in record order. An empty result is how the
// tests below prove that a refusal came back as a return code alone.
std::vector<Box> boxes() {
  UINT count = 0;
  const QvMessageBoxRecord* r = QvMessageBoxRecords(&count);
  std::vector<Box> out;
  for (UINT i = 0; i < count; ++i) out.push_back({r[i].pszCaption, r[i].pszText, r[i].uType, r[i].hwndOwner});
  return out;
}

// Clears the box record on both sides of a test, so that a count taken in one test can't include
// boxes from another.
class ChapterListTest : public ::testing::Test {
 protected:
  void SetUp() override { QvMessageBoxReset(); }
  void TearDown() override { QvMessageBoxReset(); }

  // The list sits at the very end of its own allocation, so a write past it is caught.
  std::unique_ptr<ChapterList> list_ = std::make_unique<ChapterList>();

  // The second bound keeps the read inside aPages when the stored count is larger than the slots.
  std::vector<WORD> pages() const {
    std::vector<WORD> out;
    for (DWORD i = 0; i < list_->cPages && i < CHAPTER_MAX_PAGES; ++i) out.push_back(list_->aPages[i].wPage);
    return out;
  }
  // The page must be in the list: the result of CfgChapterFindPage is used as an index without a
  // check, and for an absent page that result is CHAPTER_NOT_FOUND.
  const ChapterPage& page(WORD number) const {
    return list_->aPages[CfgChapterFindPage(list_.get(), number)];
  }
};

// The low four bits of bChapterTray are the tray number, and the high four are flags for the kinds
// of sheet it feeds: 2 simplex, 4 duplex, 8 blank. One simplex sheet from tray 2 therefore gives
// 0x22.
TEST_F(ChapterListTest, AddingPagesMovesTheListToTheLastTrayAndSidedness) {
  ChapterList* list = list_.get();
  ASSERT_EQ(CfgChapterAddPage(list, 5, CHAPTER_MODE_SIMPLEX_SHEET, 2), CP_LOG_OK);
  EXPECT_EQ(list->cPages, 1u);
  EXPECT_EQ(list->TotalCTrayInUse, 1u);
  EXPECT_EQ(list->bChapterTray, 0x22);
  EXPECT_EQ(trayIndexOf(page(5)), 0u);

  // Page 3 goes in before page 5, so the list stays sorted by page number. Its tray and sidedness
  // win for the whole list: page 5 turns from simplex on tray 2 to duplex on tray 4, and the tray
  // byte goes from 0x22 to 0x44.
  ASSERT_EQ(CfgChapterAddPage(list, 3, CHAPTER_MODE_DUPLEX_SHEET, 4), CP_LOG_OK);
  EXPECT_EQ(pages(), (std::vector<WORD>{3, 5}));
  EXPECT_EQ(list->bChapterTray, 0x44);
  EXPECT_EQ(modeOf(page(5)), (UINT)CHAPTER_MODE_DUPLEX_SHEET);
  EXPECT_EQ(page(5).bTrayData, 4);
  EXPECT_EQ(list->TotalCTrayInUse, 1u);

  // A blank sheet adds its flag without replacing the sidedness: 0x44 with 0x80 set is 0xC4. The
  // duplex pages keep their mode.
  ASSERT_EQ(CfgChapterAddPage(list, 9, CHAPTER_MODE_BLANK, 4), CP_LOG_OK);
  EXPECT_EQ(list->bChapterTray, 0xC4);
  EXPECT_EQ(modeOf(page(3)), (UINT)CHAPTER_MODE_DUPLEX_SHEET);
  EXPECT_EQ(modeOf(page(5)), (UINT)CHAPTER_MODE_DUPLEX_SHEET);
  EXPECT_EQ(modeOf(page(9)), (UINT)CHAPTER_MODE_BLANK);
  EXPECT_EQ(pages(), (std::vector<WORD>{3, 5, 9}));

  // A lead page feeds no sheet from the chapter tray, so asking for tray 1 leaves 0xC4 as it was
  // and the page gets CHAPTER_NO_TRAY_INDEX instead of index 0.
  ASSERT_EQ(CfgChapterAddPage(list, 7, CHAPTER_MODE_LEAD_PAGE, 1), CP_LOG_OK);
  EXPECT_EQ(list->bChapterTray, 0xC4);
  EXPECT_EQ(list->TotalCTrayInUse, 1u);
  EXPECT_EQ(trayIndexOf(page(7)), (UINT)CHAPTER_NO_TRAY_INDEX);
  EXPECT_EQ(modeOf(page(7)), (UINT)CHAPTER_MODE_LEAD_PAGE);
  EXPECT_EQ(pages(), (std::vector<WORD>{3, 5, 7, 9}));
  for (WORD p : {3, 5, 9}) EXPECT_EQ(trayIndexOf(page(p)), 0u) << p;

  // A duplicate page number and page 0 are refused by code, before anything is added to the four
  // pages present.
  EXPECT_EQ(CfgChapterAddPage(list, 5, CHAPTER_MODE_BLANK, 4), CP_LOG_PAGE_DEFINED);
  EXPECT_EQ(CfgChapterAddPage(list, 0, CHAPTER_MODE_BLANK, 4), CP_LOG_INVALID_PAGE);
  // Four pages are present, so this adds 100 to 115 and fills the twenty slots. Page 50 is not
  // among them, which makes the next refusal one for lack of space and not for a duplicate.
  for (WORD p = 100; list->cPages < CHAPTER_MAX_PAGES; ++p)
    ASSERT_EQ(CfgChapterAddPage(list, p, CHAPTER_MODE_LEAD_PAGE, 0), CP_LOG_OK);
  EXPECT_EQ(CfgChapterAddPage(list, 50, CHAPTER_MODE_LEAD_PAGE, 0), CP_LOG_SPACE_FULL);
  EXPECT_EQ(list->cPages, 20u);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(ChapterListTest, DeletingRebuildsTheChapterTray) {
  ChapterList* list = list_.get();
  // The lead page comes first and sets no tray; the duplex sheet from tray 3 then gives 0x43.
  ASSERT_EQ(CfgChapterAddPage(list, 4, CHAPTER_MODE_LEAD_PAGE, 0), CP_LOG_OK);
  ASSERT_EQ(CfgChapterAddPage(list, 8, CHAPTER_MODE_DUPLEX_SHEET, 3), CP_LOG_OK);
  EXPECT_EQ(list->bChapterTray, 0x43);

  EXPECT_EQ(CfgChapterDeletePage(list, 4), CP_LOG_OK);  // a lead page leaves the tray
  EXPECT_EQ(list->bChapterTray, 0x43);
  EXPECT_EQ(list->TotalCTrayInUse, 1u);
  EXPECT_EQ(CfgChapterDeletePage(list, 8), CP_LOG_OK);  // the only page that fed a sheet
  EXPECT_EQ(list->bChapterTray, 0);
  EXPECT_EQ(list->TotalCTrayInUse, 0u);
  EXPECT_EQ(list->cPages, 0u);
  // Page 8 is already gone, so a second delete reports that and leaves the empty list as it is.
  EXPECT_EQ(CfgChapterDeletePage(list, 8), CP_LOG_PAGE_NOT_DEFINED);
  EXPECT_EQ(CfgChapterFindPage(list, 8), CHAPTER_NOT_FOUND);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(ChapterListTest, RefusedCallsShowTheirRangeBoxAndLeaveTheListAlone) {
  ChapterList* list = list_.get();
  // With one page and one chapter tray in the list, index 0 is valid and index 1 is the lowest one
  // refused.
  ASSERT_EQ(CfgChapterAddPage(list, 5, CHAPTER_MODE_SIMPLEX_SHEET, 2), CP_LOG_OK);
  // The snapshot and the two start values below are compared after every call, so a setter that
  // writes before it checks its range is caught.
  ChapterList before = *list;
  BYTE byte = 0x25;
  ChapterPage loose = {1, 0x12, 3};

  // A null text means that only the caption is compared. Where the index is valid but the value is
  // 16, the caption names the inner setter: CPLIST_SetCTrayData(list, 0, 16) passes its own index
  // check and is refused in CTRAY_SetTrayData, because the value has to fit in four bits.
  struct Case {
    std::function<INT()> call;
    INT answer;
    const char16_t* caption;
    const char16_t* text;
  } cases[] = {
      {[&] { return CPLIST_DeleteByIndex(list, 1); }, CP_LOG_INVALID_INDEX, u"cpage, Line:547, CPLIST_DeleteByIndex()",
       u"Invalid [index] = 1\nTotalInUse      = 1\n"},
      {[&] { return CPLIST_IsCTrayInUse(list, 1); }, 0, u"cpage, Line:511, CPLIST_IsCTrayInUse()",
       u"Invalid [CTindex]         = 1\nMaximum Allowed           = 1\nCurrent [TotalCTrayInUse] = 1\n"},
      {[&] { return CPLIST_SetCTrayBlankRef(list, 2, 1); }, 0, u"cpage, Line:564, CPLIST_SetCTrayBlankRef()",
       u"Invalid [CTindex]         = 2\nMaximum Allowed           = 1\nCurrent [TotalCTrayInUse] = 1\n"},
      {[&] { return CPLIST_IsCTrayDuplexRef(list, 3); }, 0, u"cpage, Line:583, CPLIST_IsCTrayDuplexRef()", nullptr},
      {[&] { return CPLIST_SetCTrayDuplexRef(list, 1, 1); }, 0, u"cpage, Line:599, CPLIST_SetCTrayDuplexRef()",
       nullptr},
      {[&] { return CPLIST_IsCTraySimplexRef(list, 1); }, 0, u"cpage, Line:618, CPLIST_IsCTraySimplexRef()", nullptr},
      {[&] { return CPLIST_SetCTraySimplexRef(list, 1, 0); }, 0, u"cpage, Line:634, CPLIST_SetCTraySimplexRef()",
       nullptr},
      {[&] { return CPLIST_SetCTrayData(list, 1, 4); }, 0, u"cpage, Line:659, CPLIST_SetCTrayData()", nullptr},
      {[&] { return CPLIST_SetPageCTrayIndex(list, 1, 0); }, 0, u"cpage, Line:682, CPLIST_SetPageCTrayIndex()",
       u"Invalid [index]      = 1\nCurrent [TotalInUse] = 1\n"},
      {[&] { return CPLIST_SetPagePrintMode(list, 4, 0); }, 0, u"cpage, Line:720, CPLIST_SetPagePrintMode()",
       u"Invalid [index]      = 4\nCurrent [TotalInUse] = 1\n"},
      {[&] { return CPLIST_SetPageData(list, 20, 0); }, 0, u"cpage, Line:743, CPLIST_SetPageData()", nullptr},
      {[&] { return CPLIST_SetCTrayData(list, 0, 16); }, 0, u"cpage, Line:296, CTRAY_SetTrayData()",
       u"Invalid [data]       = 16\nMaximum Allowed      = 15\n"},
      {[&] { return CPLIST_SetPagePrintMode(list, 0, 16); }, 0, u"cpage, Line:421, CPAGE_SetPModeIndex()",
       u"Invalid [PMindex]    = 16\nMaximum Allowed      = 15\n"},
      {[&] { return CTRAY_SetTrayData(&byte, 20); }, 0, u"cpage, Line:296, CTRAY_SetTrayData()", nullptr},
      {[&] { return CPARM_SetCTray(&byte, 16); }, 0, u"cpage, Line:328, CPARM_SetCTray()",
       u"Invalid [UTindex]    = 16\nMaximum Allowed      = 15\n"},
      {[&] { return CPARM_SetPMode(&byte, 99); }, 0, u"cpage, Line:349, CPARM_SetPMode()",
       u"Invalid [PMindex]    = 99\nMaximum Allowed      = 15\n"},
      {[&] { return CPAGE_SetTrayIndex(&loose, 16); }, 0, u"cpage, Line:399, CPAGE_SetTrayIndex()",
       u"Invalid [UTindex]    = 16\nMaximum Allowed      = 15\n"},
      {[&] { return CPAGE_SetPModeIndex(&loose, 16); }, 0, u"cpage, Line:421, CPAGE_SetPModeIndex()", nullptr},
  };
  for (const Case& c : cases) {
    // Resetting here lets the size check below mean exactly one box for this call.
    QvMessageBoxReset();
    // The caption is narrowed character by character for the failure message, which works because
    // the captions are plain ASCII.
    EXPECT_EQ(c.call(), c.answer) << std::string(c.caption, c.caption + std::char_traits<char16_t>::length(c.caption));
    std::vector<Box> shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, c.caption);
    if (c.text) {
      EXPECT_EQ(shown[0].text, c.text);
    }
    EXPECT_EQ(shown[0].type, (UINT)MB_TASKMODAL);
    EXPECT_EQ(shown[0].owner, nullptr);
    EXPECT_EQ(std::memcmp(&before, list, sizeof(before)), 0);
    EXPECT_EQ(byte, 0x25);
    EXPECT_EQ(loose.bParameters, 0x12);
  }
}

TEST_F(ChapterListTest, AcceptedSettersChangeOnlyTheirField) {
  ChapterList* list = list_.get();
  ASSERT_EQ(CfgChapterAddPage(list, 5, CHAPTER_MODE_SIMPLEX_SHEET, 2), CP_LOG_OK);
  EXPECT_EQ(CPLIST_IsCTrayInUse(list, 0), 1);
  EXPECT_EQ(CPLIST_IsCTraySimplexRef(list, 0), 1);
  EXPECT_EQ(CPLIST_IsCTrayDuplexRef(list, 0), 0);
  // Setting the blank flag turns 0x22 into 0xA2. Clearing the simplex flag then leaves 0x82, and
  // tray 6 in the low bits makes 0x86.
  EXPECT_EQ(CPLIST_SetCTrayBlankRef(list, 0, 1), 1);
  EXPECT_EQ(list->bChapterTray, 0xA2);
  EXPECT_EQ(CPLIST_SetCTraySimplexRef(list, 0, 0), 1);
  EXPECT_EQ(CPLIST_SetCTrayData(list, 0, 6), 1);
  EXPECT_EQ(list->bChapterTray, 0x86);
  // Mode 3 goes into the high bits while tray index 0 stays in the low ones, giving 0x30.
  EXPECT_EQ(CPLIST_SetPagePrintMode(list, 0, 3), 1);
  EXPECT_EQ(list->aPages[0].bParameters, 0x30);
  EXPECT_EQ(CPLIST_SetPageCTrayIndex(list, 0, 1), 0);  // not below TotalCTrayInUse: refused without a box
  EXPECT_EQ(CPLIST_SetPageData(list, 0, 5), 1);
  EXPECT_EQ(list->aPages[0].bTrayData, 5);
  EXPECT_TRUE(boxes().empty());
  EXPECT_STREQ(CfgChapterLogText(CP_LOG_TRAYS_FULL), "Chapter Tray settings are Full");
  // Code 9 still has a text of its own; 10 lies past the end and gets the fallback text instead of
  // a read outside the table.
  EXPECT_STREQ(CfgChapterLogText(9), "Last Entry");
  EXPECT_STREQ(CfgChapterLogText(10), "Unknown CP Log code");
}

TEST_F(ChapterListTest, TrayNeedsAnEntryUnlessItServesThePage) {
  ChapterList* list = list_.get();
  EXPECT_EQ(CfgChapterTrayNeedsEntry(list, CHAPTER_MODE_BLANK, 2), 1);  // not in use
  list->bChapterTray = 0x22;                                           // simplex, tray 2
  // With 0x22 in use, blank (0) and simplex (1) pages on tray 2 are served without a new entry.
  // Duplex (2) and lead (3) pages are not, nor is any mode on another tray.
  struct Case {
    UINT mode, tray;
    INT needs;
  } cases[] = {{0, 2, 0}, {1, 2, 0}, {2, 2, 1}, {3, 2, 1}, {0, 3, 1}, {1, 4, 1}};
  for (const Case& c : cases) EXPECT_EQ(CfgChapterTrayNeedsEntry(list, c.mode, c.tray), c.needs) << c.mode;
  // Once the tray feeds duplex sheets the answers swap: a simplex page needs an entry and a duplex
  // page doesn't.
  list->bChapterTray = 0xC2;  // blank and duplex
  EXPECT_EQ(CfgChapterTrayNeedsEntry(list, 1, 2), 1);
  EXPECT_EQ(CfgChapterTrayNeedsEntry(list, 2, 2), 0);
}

// A stored count beyond the slots and pages on several trays: the rebuild keeps one chapter tray and stays
// inside the twenty slots of a list that ends its allocation.
TEST_F(ChapterListTest, RebuildOfAnOverfullMixedListStaysInsideAndKeepsOneTray) {
  ChapterList* list = list_.get();
  list->cPages = 25;
  // 0x31 is a lead page with tray index 1. The three sheets written over it below each name a
  // different tray, so the rebuild has to settle on one.
  for (UINT i = 0; i < CHAPTER_MAX_PAGES; ++i) list->aPages[i] = {(WORD)(i + 1), 0x31, 1};  // lead pages
  list->aPages[0] = {1, 0x11, 2};  // simplex sheet, tray 2
  list->aPages[4] = {5, 0x21, 3};  // duplex sheet, tray 3
  list->aPages[9] = {10, 0x01, 4};  // blank sheet, tray 4
  // This count and the 0x77 below match none of the pages, so a rebuild that trusted the old
  // values would show in the result.
  list->TotalCTrayInUse = 2;
  list->bChapterTray = 0x77;

  // Page 1 would give 0x22, page 5 turns that into 0x43, and page 10 adds the blank flag for 0xC3.
  // Page 10 joins tray 3 although it asked for tray 4, so the last page does not decide here.
  CfgChapterRebuildTray(list);
  EXPECT_EQ(list->TotalCTrayInUse, 1u);
  // Page 5 cannot be served by tray 2 and moves the list, page 10 with it: blank and duplex sheets from tray 3.
  EXPECT_EQ(list->bChapterTray, 0xC3);
  for (UINT i : {0u, 4u, 9u}) {
    EXPECT_EQ(trayIndexOf(list->aPages[i]), 0u) << i;
    EXPECT_EQ(list->aPages[i].bTrayData, 3) << i;
  }
  // Page 1 was simplex and follows the list to duplex, while the lead page in the next slot keeps
  // the tray index it had.
  EXPECT_EQ(modeOf(list->aPages[0]), (UINT)CHAPTER_MODE_DUPLEX_SHEET);
  EXPECT_EQ(trayIndexOf(list->aPages[1]), 1u);
  EXPECT_EQ(CfgChapterAddPage(list, 90, CHAPTER_MODE_BLANK, 4), CP_LOG_SPACE_FULL);

  // Deletes by position, not page number: slot 0 holds page 1, and page 2 moves down into it. The
  // count of 19 shows that the stored 25 has been cut to twenty by then. Pages 5 and 10 still need
  // duplex and blank sheets from tray 3, so the tray byte stays 0xC3.
  EXPECT_EQ(CPLIST_DeleteByIndex(list, 0), CP_LOG_OK);
  EXPECT_EQ(list->cPages, 19u);
  EXPECT_EQ(list->aPages[0].wPage, 2);
  EXPECT_EQ(list->bChapterTray, 0xC3);
  EXPECT_TRUE(boxes().empty());
}

// The chapter list lives in the job add-on's document part, so the instance carries a table of
// that module with room for a UdpArea. The order of the members matters: instance_ keeps a pointer
// to table_, and settings_ takes its size from instance_.
class ChapterTrays : public ::testing::Test {
 protected:
  void SetUp() override { QvMessageBoxReset(); }
  void TearDown() override { QvMessageBoxReset(); }
  AddOnModuleTable table_ = fakeTable(MODULE_ID_JOB_ADDON, sizeof(UdpArea));
  TestInstance instance_{{&table_}};
  TestSettings settings_{instance_->cbDevmodeTotal};
  ChapterList* list() { return &CfgFindUdpArea(instance_.get(), settings_.get())->chapters; }
};

// Pages 2, 4 and 8 ask for tray 6 as blank, lead and simplex pages; page 6 is a lead page that
// asks for tray 2. Clearing tray 6 must take the first three, including the lead page that feeds
// no chapter sheet.
TEST_F(ChapterTrays, ClearingTheBypassTrayDeletesItsPagesOfEveryMode) {
  ASSERT_EQ(CfgChapterAddPage(list(), 2, CHAPTER_MODE_BLANK, 6), CP_LOG_OK);
  ASSERT_EQ(CfgChapterAddPage(list(), 4, CHAPTER_MODE_LEAD_PAGE, 6), CP_LOG_OK);
  ASSERT_EQ(CfgChapterAddPage(list(), 6, CHAPTER_MODE_LEAD_PAGE, 2), CP_LOG_OK);
  ASSERT_EQ(CfgChapterAddPage(list(), 8, CHAPTER_MODE_SIMPLEX_SHEET, 6), CP_LOG_OK);
  settings_->ChapterBypassInUse = 1;
  EXPECT_EQ(CfgChapterTrayUsed(instance_.get(), settings_.get(), 6), 1);

  EXPECT_EQ(CfgChapterClearTray(instance_.get(), settings_.get(), 6), 1);
  EXPECT_EQ(list()->cPages, 1u);
  EXPECT_EQ(list()->aPages[0].wPage, 6);
  // The surviving lead page feeds no sheet, so the tray byte and the count of trays fall back to
  // 0.
  EXPECT_EQ(list()->bChapterTray, 0);
  EXPECT_EQ(list()->TotalCTrayInUse, 0u);
  // 999 marks the bypass tray as not in use, the same value the default settings give such fields.
  // A second clear then finds nothing and answers 0.
  EXPECT_EQ(settings_->ChapterBypassInUse, 999);
  EXPECT_EQ(CfgChapterTrayUsed(instance_.get(), settings_.get(), 6), 0);
  EXPECT_EQ(CfgChapterClearTray(instance_.get(), settings_.get(), 6), 0);
  EXPECT_TRUE(boxes().empty());
}

// Without the job add-on the record has no chapter list. Both calls answer 0, and the in-use field
// keeps its 1 instead of being set to 999.
TEST(ChapterTraysWithoutModule, NothingHappens) {
  TestInstance instance;
  TestSettings settings;
  settings->ChapterBypassInUse = 1;
  EXPECT_EQ(CfgChapterClearTray(instance.get(), settings.get(), 6), 0);
  EXPECT_EQ(CfgChapterTrayUsed(instance.get(), settings.get(), 6), 0);
  EXPECT_EQ(settings->ChapterBypassInUse, 1);
}

}  // namespace
