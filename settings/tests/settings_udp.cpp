// The user-defined page list: parser, formatter, overlap rules, area and tray operations.
#include <settings/udp.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "instance_fixture.h"

namespace {

using settings_test::fakeTable;
using settings_test::TestInstance;
using settings_test::TestSettings;

// Marks a word as the end of the range begun by the word before it: {1, 3, 5 | R} means page 1 and
// pages 3 to 5.
constexpr WORD R = UDP_RANGE_END;

// The entry starts zeroed, so words past the count have a known value. The size is not checked
// here; a caller must stay within the entry's 46 words.
UdpEntry entryOf(std::vector<WORD> words) {
  UdpEntry e{};
  e.cWords = (WORD)words.size();
  for (size_t i = 0; i < words.size(); ++i) e.awPages[i] = words[i];
  return e;
}

// Multiples of ten joined by commas, so numbers(3) is "10,20,30". The pages are distinct and form
// no ranges, which leaves the word count as the one thing that can fail.
std::u16string numbers(int count) {
  std::u16string text;
  for (int i = 1; i <= count; ++i) {
    if (i > 1) text += u",";
    for (char c : std::to_string(i * 10)) text += (char16_t)c;
  }
  return text;
}

// Takes cWords at its word, so it suits entries whose count lies within the array.
std::vector<WORD> words(const UdpEntry& e) { return std::vector<WORD>(e.awPages, e.awPages + e.cWords); }

// The codes separate problems that look alike. A text of 128 ones is too long and 127 ones is an
// overflow, but numbers(46) has 174 characters and succeeds, so that length limit is not on the
// whole text. Overflow also covers page 0 and a 47th word.
TEST(UdpParser, TextsGiveTheirCodesAndPageWords) {
  struct Case {
    std::u16string text;
    INT code;
    std::vector<WORD> words;  // on success
  } cases[] = {
      {u"", UDP_LOG_NO_INPUT, {}},
      {u"   ", UDP_LOG_BAD_CHARACTER, {}},  // ends expecting a number
      {u"1,", UDP_LOG_BAD_CHARACTER, {}},
      {u"4-", UDP_LOG_BAD_CHARACTER, {}},
      {u"1-2-3", UDP_LOG_BAD_CHARACTER, {}},
      {u"1,a", UDP_LOG_BAD_CHARACTER, {}},
      {u"0", UDP_LOG_OVERFLOW, {}},
      {u"000", UDP_LOG_OVERFLOW, {}},
      {u"007", UDP_LOG_SUCCESS, {7}},
      {u"32767", UDP_LOG_SUCCESS, {32767}},
      {u"32768", UDP_LOG_OVERFLOW, {}},
      {u"12345678901", UDP_LOG_OVERFLOW, {}},
      {u"4294967297", UDP_LOG_OVERFLOW, {}},  // one above 2^32: must not wrap to 1
      {std::u16string(128, u'1'), UDP_LOG_TOO_LONG, {}},
      {std::u16string(127, u'1'), UDP_LOG_OVERFLOW, {}},
      {u"1 2", UDP_LOG_SUCCESS, {12}},
      {u" 1 , 3 - 5 ,\t7 ", UDP_LOG_SUCCESS, {1, 3, 5 | R, 7}},
      {u"5-3", UDP_LOG_BAD_FORMAT, {}},
      {u"3-3", UDP_LOG_SUCCESS, {3, 3 | R}},
      {u"1-5,3", UDP_LOG_OVERLAP, {}},
      {u"2,2", UDP_LOG_OVERLAP, {}},
      {u"\u0661", UDP_LOG_NON_DIGIT, {}},  // Arabic-Indic one: a digit, but not a page number
      {u"1,\uFF12", UDP_LOG_NON_DIGIT, {}},
      {numbers(46), UDP_LOG_SUCCESS, {}},
      {numbers(47), UDP_LOG_OVERFLOW, {}},
  };
  for (const Case& c : cases) {
    // The entry starts with recognisable contents, so a parser that writes words before it finds
    // an error is caught by the comparison with the copy.
    UdpEntry entry = entryOf({99, 100 | R});
    UdpEntry before = entry;
    INT code = CfgUdpParsePages(&entry, c.text.c_str());
    // Cut to 40 characters and narrowed just for the failure message.
    std::string shown(c.text.begin(), c.text.begin() + std::min<size_t>(c.text.size(), 40));
    EXPECT_EQ(code, c.code) << shown;
    if (code != UDP_LOG_SUCCESS) {
      EXPECT_EQ(std::memcmp(&entry, &before, sizeof(entry)), 0) << "changed by a failed parse: " << shown;
    } else if (c.text.size() < 60) {
      EXPECT_EQ(words(entry), c.words) << shown;
    } else {
      EXPECT_EQ(entry.cWords, 46);
      EXPECT_EQ(entry.awPages[45], 460);
    }
  }
}

// Code 1 is a character that is no digit, and code 2 a zero or too large number. Zero and empty
// text still store 0, while a number out of range leaves the page alone. Twenty characters with
// leading zeros give 5, so length alone must not count as overflow.
TEST(UdpParser, NumbersConvertWithoutWrapping) {
  struct Case {
    const WCHAR* text;
    INT code;
    WORD page;  // 0xBEEF: left as it was
  } cases[] = {
      {u"1", 0, 1},          {u"0032767", 0, 32767}, {u"", 2, 0},         {u"00", 2, 0},
      {u"9999999999", 2, 0xBEEF}, {u"4294967297", 2, 0xBEEF}, {u"12a", 1, 0xBEEF}, {u"00000000000000000005", 0, 5},
  };
  for (const Case& c : cases) {
    // A valid page is at most 32767 and 0xBEEF is 48879, so the parser cannot store this value by
    // itself.
    WORD page = 0xBEEF;
    EXPECT_EQ(CfgUdpParseNumber(&page, c.text), c.code) << (const void*)c.text;
    EXPECT_EQ(page, c.page);
  }
}

TEST(UdpFormatter, CapacityIsCheckedBeforeEachPiece) {
  UdpEntry entry = entryOf({1, 3, 5 | R, 7});
  WCHAR text[16];
  // The full text "1,3-5,7" has 7 characters and needs 8 with the closing zero. With room for 7
  // the last page no longer fits, and what was written so far stays a terminated string.
  EXPECT_EQ(CfgUdpFormatPages(&entry, text, 7), UDP_LOG_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::u16string(text), u"1,3-5,");
  EXPECT_EQ(CfgUdpFormatPages(&entry, text, 8), UDP_LOG_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"1,3-5,7");

  // An entry that ends in a range must not get a comma after it.
  UdpEntry rangeLast = entryOf({2, 4 | R});
  EXPECT_EQ(CfgUdpFormatPages(&rangeLast, text, 16), UDP_LOG_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"2-4");
  UdpEntry empty = entryOf({});
  EXPECT_EQ(CfgUdpFormatPages(&empty, text, 16), UDP_LOG_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"");
}

TEST(UdpFormatter, ParseThenFormatNormalisesTheText) {
  UdpEntry entry{};
  // Blanks and tabs are dropped even between digits, so "1 0-1 2" is read as 10-12.
  ASSERT_EQ(CfgUdpParsePages(&entry, u"  1 ,3 -  5,\t7, 1 0-1 2"), UDP_LOG_SUCCESS);
  WCHAR text[64];
  ASSERT_EQ(CfgUdpFormatPages(&entry, text, 64), UDP_LOG_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"1,3-5,7,10-12");
}

// A range end is valid just after a page that starts the range. At the start of an entry, or right
// after another range end, it makes the entry a bad rule, and that holds whichever of the two
// entries contains it.
TEST(UdpOverlap, ItemsOfTwoEntriesAndOfOne) {
  struct Case {
    std::vector<WORD> a, b;
    INT code;
  } cases[] = {
      {{1, 3, 5 | R}, {6, 8 | R}, UDP_LOG_SUCCESS},
      {{1, 3, 5 | R}, {5}, UDP_LOG_OVERLAP},
      {{4}, {1, 9 | R}, UDP_LOG_OVERLAP},   // a page inside a range
      {{2, 6 | R}, {4, 8 | R}, UDP_LOG_OVERLAP},
      {{1, 1}, {7}, UDP_LOG_OVERLAP},       // an entry overlapping itself
      {{5 | R}, {7}, UDP_LOG_BAD_RULE},     // a range end at a starting position
      {{7}, {1, 2 | R, 3 | R}, UDP_LOG_BAD_RULE},
      {{}, {1}, UDP_LOG_SUCCESS},
  };
  for (const Case& c : cases) {
    UdpEntry a = entryOf(c.a), b = entryOf(c.b);
    EXPECT_EQ(CfgUdpEntriesOverlap(&a, &b), c.code) << c.a.size() << " " << c.b.size();
  }
  // This check answers yes or no and not with a log code: page 3 lies in 1-5, so 1.
  UdpEntry self = entryOf({1, 5 | R, 3});
  EXPECT_EQ(CfgUdpSelfOverlap(&self), 1);
  UdpEntry apart = entryOf({1, 5 | R, 6});
  EXPECT_EQ(CfgUdpSelfOverlap(&apart), 0);

  WCHAR text[16];
  // The formatter applies the same rule and refuses a leading range end instead of printing half a
  // range.
  UdpEntry badFirst = entryOf({3 | R, 4});
  EXPECT_EQ(CfgUdpFormatPages(&badFirst, text, 16), UDP_LOG_BAD_RULE);
}

// An entry whose word count is beyond its words, placed at the very end of its allocation.
TEST(UdpOverlap, AWordCountBeyondTheEntryIsABadRuleInEveryWalker) {
  auto entry = std::make_unique<UdpEntry>();
  *entry = entryOf({1, 2});
  // One more than the 46 words an entry holds, so a walker that trusts the count reads past the
  // allocation.
  entry->cWords = 47;
  UdpEntry other = entryOf({9});
  WCHAR text[512];
  // The buffer is far larger than needed, so a lack of space cannot be the reason for the refusal.
  EXPECT_EQ(CfgUdpFormatPages(entry.get(), text, 512), UDP_LOG_BAD_RULE);
  EXPECT_EQ(CfgUdpEntriesOverlap(entry.get(), &other), UDP_LOG_BAD_RULE);
  EXPECT_EQ(CfgUdpEntriesOverlap(&other, entry.get()), UDP_LOG_BAD_RULE);
  // With just yes and no to choose from, a malformed entry counts as overlapping, so a caller that
  // rejects overlaps rejects it too.
  EXPECT_EQ(CfgUdpSelfOverlap(entry.get()), 1);
  auto area = std::make_unique<UdpArea>();
  area->cEntries = 1;
  area->aEntries[0] = other;
  EXPECT_EQ(CfgUdpCheckOverlap(area.get(), entry.get(), UDP_NEW_ENTRY), UDP_LOG_BAD_RULE);
  // The roles are exchanged: the bad entry is now the stored one, and the candidate is sound.
  area->aEntries[0] = *entry;
  EXPECT_EQ(CfgUdpCheckOverlap(area.get(), &other, UDP_NEW_ENTRY), UDP_LOG_BAD_RULE);
}

TEST(UdpEntryOperations, ClearMediaCountAndCopy) {
  UdpEntry e = entryOf({4, 5});
  e.bReserved = 9;
  // The media value is kept in a byte, so 0x10B loses its high part and reads back as 0x0B.
  CfgUdpSetMedia(&e, 0x10B);
  EXPECT_EQ(CfgUdpGetMedia(&e), 0x0B);
  EXPECT_EQ(CfgUdpGetPageCount(&e), 2);
  // Clearing resets the count, the reserved byte and the media, and returns the entry it was
  // given. The old page words remain but no longer count.
  EXPECT_EQ(CfgUdpClearEntry(&e), &e);
  EXPECT_EQ(e.cWords, 0);
  EXPECT_EQ(e.bReserved, 0);
  EXPECT_EQ(e.bMedia, 0);
  EXPECT_EQ(e.awPages[0], 4);  // the words stay

  // Filled without a closing zero, so the copy has to write its own. A size of 4 leaves room for
  // three characters.
  WCHAR dest[4] = {u'x', u'x', u'x', u'x'};
  CfgUdpCopyText(dest, u"abcdef", 4);
  EXPECT_EQ(std::u16string(dest), u"abc");
  CfgUdpCopyText(dest, u"z", 4);
  EXPECT_EQ(std::u16string(dest), u"z");
}

TEST(UdpEntryOperations, LogTexts) {
  EXPECT_STREQ(CfgUdpLogText(0), "Successful");
  EXPECT_STREQ(CfgUdpLogText(8), "The UDP Rule structure is invalid.");
  EXPECT_STREQ(CfgUdpLogText(15), "Cannot Save a UDP List to Registry.");
  EXPECT_STREQ(CfgUdpLogText(16), "The Last Entry of the defined UDP_LOG value.");
  // Both ends need a check: 16 still has a text, while 17 and -1 must give the fallback text.
  EXPECT_STREQ(CfgUdpLogText(17), "Undefined UDP_LOG number");
  EXPECT_STREQ(CfgUdpLogText(-1), "Undefined UDP_LOG number");
}

TEST(UdpArea, IndexesAreCheckedAgainstTheCount) {
  // make_unique zeroes the area, so it starts with a count of 0 and empty slots.
  auto area = std::make_unique<UdpArea>();
  UdpEntry e = entryOf({1});
  // An area without entries has its own code; a bad index is reported once there is at least one
  // entry.
  EXPECT_EQ(CfgUdpStoreEntry(area.get(), 0, &e), UDP_LOG_NO_ENTRY);
  area->cEntries = 3;
  EXPECT_EQ(CfgUdpStoreEntry(area.get(), 3, &e), UDP_LOG_BAD_INDEX);
  EXPECT_EQ(CfgUdpStoreEntry(area.get(), 1, &e), UDP_LOG_SUCCESS);
  EXPECT_EQ(area->aEntries[1].awPages[0], 1);
  EXPECT_EQ(CfgUdpGetEntry(area.get(), 2), &area->aEntries[2]);
  EXPECT_EQ(CfgUdpGetEntry(area.get(), 3), nullptr);
  EXPECT_EQ(CfgUdpGetEntry(area.get(), 0x10001), &area->aEntries[1]);  // taken as 16 bits

  // Pages 1 to 3 collide with page 1 stored in slot 1. Passing index 1 means the entry will
  // replace that slot, so its old contents must not count against it.
  UdpEntry clash = entryOf({1, 3 | R});
  UdpEntry apart = entryOf({5});
  EXPECT_EQ(CfgUdpCheckOverlap(area.get(), &clash, UDP_NEW_ENTRY), UDP_LOG_OVERLAP);  // compared with every slot
  EXPECT_EQ(CfgUdpCheckOverlap(area.get(), &clash, 1), UDP_LOG_SUCCESS);            // its own slot is passed over
  EXPECT_EQ(CfgUdpCheckOverlap(area.get(), &apart, UDP_NEW_ENTRY), UDP_LOG_SUCCESS);
  EXPECT_EQ(CfgUdpCheckOverlap(area.get(), &apart, 3), UDP_LOG_BAD_INDEX);  // index equal to the count
  // Slot 0 is passed over and slot 1 holds another page, so the overlap comes from the entry
  // itself, which is checked as well.
  UdpEntry self = entryOf({2, 2});
  EXPECT_EQ(CfgUdpCheckOverlap(area.get(), &self, 0), UDP_LOG_OVERLAP);
}

// A stored count above the six slots: the area is exactly its size, so a seventh slot would be read past it.
TEST(UdpArea, ACountAboveSixUsesTheSixSlots) {
  auto area = std::make_unique<UdpArea>();
  area->cEntries = 7;
  // The count is limited when it is read, and the calls below use the limited value: slot 6 is
  // refused although the stored count is 7.
  EXPECT_EQ(CfgUdpGetCount(area.get()), 6);
  EXPECT_EQ(CfgUdpGetEntry(area.get(), 6), nullptr);
  UdpEntry e = entryOf({8});
  EXPECT_EQ(CfgUdpStoreEntry(area.get(), 6, &e), UDP_LOG_BAD_INDEX);
  EXPECT_EQ(CfgUdpCheckOverlap(area.get(), &e, UDP_NEW_ENTRY), UDP_LOG_SUCCESS);
  EXPECT_EQ(CfgUdpCheckOverlap(area.get(), &e, 6), UDP_LOG_BAD_INDEX);
}

// The declaration order is needed: instance_ takes the address of table_, and settings_ is sized
// by the total that instance_ works out.
class UdpTrays : public ::testing::Test {
 protected:
  AddOnModuleTable table_ = fakeTable(MODULE_ID_JOB_ADDON, sizeof(UdpArea));
  TestInstance instance_{{&table_}};
  TestSettings settings_{instance_->cbDevmodeTotal};

  UdpArea* area() { return CfgFindUdpArea(instance_.get(), settings_.get()); }
};

TEST_F(UdpTrays, ClearingATrayEmptiesItsEntryAndMarksItUnused) {
  ASSERT_NE(area(), nullptr);
  // The job add-on is the one module here, so its area begins right where the document part ends.
  EXPECT_EQ(reinterpret_cast<BYTE*>(area()) - settings_.bytes(), DEVMODE_DOCUMENT_END);
  area()->cEntries = 6;
  // Trays count from 1 and entries from 0, so tray 6 uses aEntries[5].
  area()->aEntries[5] = entryOf({3, 4});
  area()->aEntries[0] = entryOf({1});
  settings_->UDefBypassInUse = 2;
  // A copy of the whole block, so the call for tray 0 is shown to change no byte anywhere and not
  // merely to return 0.
  std::vector<BYTE> before(settings_.bytes(), settings_.bytes() + settings_.size());

  EXPECT_EQ(CfgUdpTrayHasPages(instance_.get(), settings_.get(), 6), 1);
  EXPECT_EQ(CfgUdpClearTray(instance_.get(), settings_.get(), 0), 0);  // automatic selection has no entry
  EXPECT_EQ(std::memcmp(before.data(), settings_.bytes(), before.size()), 0);
  EXPECT_EQ(CfgUdpClearTray(instance_.get(), settings_.get(), 7), 0);
  EXPECT_EQ(CfgUdpClearTray(instance_.get(), settings_.get(), -1), 0);

  EXPECT_EQ(CfgUdpClearTray(instance_.get(), settings_.get(), 6), 1);
  EXPECT_EQ(area()->aEntries[5].cWords, 0);
  // Clearing the tray also replaces the in-use value 2 with 999, so the settings no longer refer
  // to the emptied entry.
  EXPECT_EQ(settings_->UDefBypassInUse, 999);
  EXPECT_EQ(CfgUdpTrayHasPages(instance_.get(), settings_.get(), 6), 0);
  // The answer means that something was cleared, so a second call on the same tray gives 0.
  EXPECT_EQ(CfgUdpClearTray(instance_.get(), settings_.get(), 6), 0);
  EXPECT_EQ(CfgUdpTrayHasPages(instance_.get(), settings_.get(), 1), 1);
  EXPECT_EQ(CfgUdpTrayHasPages(instance_.get(), settings_.get(), 0), 0);

  // Tray 3 uses index 2, which a count of 2 leaves out. Its words are still there, but they must
  // be neither reported nor cleared.
  area()->cEntries = 2;  // tray 3's entry is past the count
  area()->aEntries[2] = entryOf({9});
  EXPECT_EQ(CfgUdpTrayHasPages(instance_.get(), settings_.get(), 3), 0);
  EXPECT_EQ(CfgUdpClearTray(instance_.get(), settings_.get(), 3), 0);
  EXPECT_EQ(area()->aEntries[2].cWords, 1);
}

TEST(UdpTraysWithoutModule, NothingIsFoundAndNothingChanges) {
  AddOnModuleTable watermark = fakeTable(MODULE_ID_WATERMARK, 64);
  // The list holds an empty slot and a module with another id; the search has to step over both.
  TestInstance instance({nullptr, &watermark});
  TestSettings settings(instance->cbDevmodeTotal);
  settings->UDefBypassInUse = 2;
  EXPECT_EQ(CfgFindUdpArea(instance.get(), settings.get()), nullptr);
  EXPECT_EQ(CfgUdpClearTray(instance.get(), settings.get(), 6), 0);
  EXPECT_EQ(CfgUdpTrayHasPages(instance.get(), settings.get(), 6), 0);
  EXPECT_EQ(settings->UDefBypassInUse, 2);

  // The id is right but 100 bytes cannot hold an area. Finding it anyway would give a pointer
  // whose later entries lie beyond the module's part of the settings.
  AddOnModuleTable tooSmall = fakeTable(MODULE_ID_JOB_ADDON, 100);
  TestInstance small({&tooSmall});
  TestSettings smallSettings(small->cbDevmodeTotal);
  EXPECT_EQ(CfgFindUdpArea(small.get(), smallSettings.get()), nullptr);
}

}  // namespace
