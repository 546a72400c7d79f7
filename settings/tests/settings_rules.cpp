// Conversions between public and private settings, paper and source matching, the copy limit and the
// model's finishing rules.
#include <settings/rules.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "rules_fixture.h"

namespace {

using settings_test::RulesInstance;
using settings_test::TestSettings;

// The whole array is zeroed first and at most CCHFORMNAME - 1 characters are copied, so the name
// ends in a zero and nothing of an earlier, longer name stays behind it.
void setFormName(DEVMODEW& dm, const char16_t* name) {
  std::memset(dm.dmFormName, 0, sizeof(dm.dmFormName));
  for (int i = 0; name[i] && i < CCHFORMNAME - 1; ++i) dm.dmFormName[i] = name[i];
}

// The member order matters: settings_ is built by instance_, so instance_ has to be declared
// first. The s() and device() accessors look through settings_ on each call, which lets a test
// replace settings_ midway and go on using them.
class SettingsRules : public ::testing::Test {
 public:
  RulesInstance instance_;
  TestSettings settings_ = instance_.settings();
  DriverDevmode& s() { return *settings_.get(); }
  // The block is looked up from the current settings, so an option set through it belongs to those
  // settings. After settings_ is replaced, the options a test relies on have to be set again.
  DevmodeDeviceBlock& device() { return *instance_.device(settings_.get()); }
};

// A row arranges fields, runs one function and compares its INT with the answer, then may check
// more fields. Rows share one instance and get their own settings, so a new row should change
// things through s() and device(); a change to the instance would carry over into the rows after
// it.
TEST_F(SettingsRules, EdgeCases) {
  struct Case {
    const char* name;
    std::function<void(SettingsRules&)> arrange;
    // Where the function under test has no useful result, the row returns the field it is
    // interested in, or a plain 0 and leaves the work to check.
    std::function<INT(SettingsRules&)> act;
    INT answer;
    // May be nullptr, which makes an empty std::function; the loop tests for that before calling
    // it.
    std::function<void(SettingsRules&)> check;
  };
  // The answer tells whether the requested size had to be adjusted: the rows expect 0 for a paper
  // taken as asked, and 1 when a custom width is raised to the minimum.
  auto match = [](SettingsRules& t) { return CfgMatchPaper(t.instance_.get(), t.settings_.get()); };
  // Width and length are in tenths of a millimetre, as in DEVMODE. The field mask is replaced and
  // not added to, so a paper key or form name bit cannot decide the match in these rows.
  auto paperFields = [](SettingsRules& t, DWORD fields, INT width, INT length) {
    t.s().dm.dmFields = fields;
    t.s().dm.dmPaperWidth = (short)width;
    t.s().dm.dmPaperLength = (short)length;
  };
  // Both bits are needed for a match by size. With DM_PAPERWIDTH alone, 2000 x 2970 is not treated
  // as custom and the index becomes 0.
  const DWORD sizes = DM_PAPERLENGTH | DM_PAPERWIDTH;
  Case cases[] = {
      {"dmPaperSize 9 is A4",
       [](SettingsRules& t) {
         t.s().dm.dmFields = DM_PAPERSIZE;
         t.s().dm.dmPaperSize = DMPAPER_A4;
       },
       match, 0,
       [](SettingsRules& t) {
         // Index 6 comes with its listed size of 2480 x 3507. The same 2970 length converted as a
         // custom size gives 3508, so the two paths differ by one unit and their expected values
         // are not interchangeable.
         EXPECT_EQ(t.s().iPaperSize, 6);
         EXPECT_EQ(t.s().iPaperWidth, 2480);
         EXPECT_EQ(t.s().iPaperHeight, 3507);
       }},
      {"the form name wins over the key",
       [](SettingsRules& t) {
         // Both bits are set and disagree on purpose: the key says A4, index 6, and the name says
         // A5, index 7. The answer 7 shows which one is tried first.
         t.s().dm.dmFields = DM_PAPERSIZE | DM_FORMNAME;
         t.s().dm.dmPaperSize = DMPAPER_A4;
         setFormName(t.s().dm, u"A5");
       },
       match, 0, [](SettingsRules& t) { EXPECT_EQ(t.s().iPaperSize, 7); }},
      {"an unknown form name falls to the key",
       [](SettingsRules& t) {
         // The name matches no listed paper, so the search must go on to the key and find legal at
         // index 1 instead of giving up at the failed name.
         t.s().dm.dmFields = DM_PAPERSIZE | DM_FORMNAME;
         t.s().dm.dmPaperSize = DMPAPER_LEGAL;
         setFormName(t.s().dm, u"Nothing");
       },
       match, 0, [](SettingsRules& t) { EXPECT_EQ(t.s().iPaperSize, 1); }},
      {"no paper bits", [&](SettingsRules& t) { paperFields(t, 0, 2100, 2970); }, match, 0,
       [](SettingsRules& t) { EXPECT_EQ(t.s().iPaperSize, 0); }},
      {"2100 x 2970 is A4", [&](SettingsRules& t) { paperFields(t, sizes, 2100, 2970); }, match, 0,
       [](SettingsRules& t) { EXPECT_EQ(t.s().iPaperSize, 6); }},
      {"2000 x 2970 is custom", [&](SettingsRules& t) { paperFields(t, sizes, 2000, 2970); }, match, 0,
       [](SettingsRules& t) {
         // Index 14 stands for custom. The size is converted at 300 units to the inch and rounded:
         // 2000 * 300 / 254 = 2362.2 gives 2362, and 2970 * 300 / 254 = 3507.9 gives 3508.
         EXPECT_EQ(t.s().iPaperSize, 14);
         EXPECT_EQ(t.s().iPaperWidth, 2362);
         EXPECT_EQ(t.s().iPaperHeight, 3508);
       }},
      {"a narrow custom width is raised", [&](SettingsRules& t) { paperFields(t, sizes, 500, 2970); }, match, 1,
       [](SettingsRules& t) { EXPECT_EQ(t.s().iPaperWidth, 1182); }},
      {"only one size bit takes index 0", [&](SettingsRules& t) { paperFields(t, DM_PAPERWIDTH, 2000, 2970); },
       match, 0, [](SettingsRules& t) { EXPECT_EQ(t.s().iPaperSize, 0); }},
      {"0 copies", [](SettingsRules& t) { t.s().dm.dmCopies = 0; },
       [](SettingsRules& t) { return CfgCopiesFromPublic(t.instance_.get(), t.settings_.get()); }, 1, nullptr},
      {"negative copies", [](SettingsRules& t) { t.s().dm.dmCopies = -4; },
       [](SettingsRules& t) { return CfgCopiesFromPublic(t.instance_.get(), t.settings_.get()); }, 1, nullptr},
      {"5000 copies", [](SettingsRules& t) { t.s().dm.dmCopies = 5000; },
       [](SettingsRules& t) { return CfgCopiesFromPublic(t.instance_.get(), t.settings_.get()); }, 999, nullptr},
      {"an unlisted source adds no copy limit", [](SettingsRules& t) { t.s().dm.dmDefaultSource = 99; },
       [](SettingsRules& t) { return CfgCopyLimit(t.settings_.get(), t.instance_.get()); }, 999, nullptr},
      {"document server clears source and bin",
       [](SettingsRules& t) {
         // JobType 3 is the document server. Source, bin and paper mode all start at nonzero
         // values, so the zeros checked afterwards can only come from the conversion.
         t.s().JobType = 3;
         t.s().iPaperSource = 2;
         t.s().iPaperDest = 1;
         t.s().iPaperMode = 1;
       },
       [](SettingsRules& t) {
         CfgPrivateToPublic(t.instance_.get(), t.settings_.get());
         return 0;
       },
       0,
       [](SettingsRules& t) {
         EXPECT_EQ(t.s().iPaperSource, 0);
         EXPECT_EQ(t.s().iPaperDest, 0);
         EXPECT_EQ(t.s().iPaperMode, 0);
         // The public source has to follow the cleared index; a value written from the old index 2
         // would bring that tray back on the next conversion to private.
         EXPECT_EQ(t.s().dm.dmDefaultSource, DMBIN_AUTO);
       }},
      {"booklet allows no covers on both sides",
       [](SettingsRules& t) {
         // Duplex 3 is booklet. Mode 2 is dropped to 0 while the booklet setting still reaches the
         // public side as DMDUP_HORIZONTAL.
         t.s().Duplex = 3;
         t.s().iPaperMode = 2;
       },
       [](SettingsRules& t) {
         CfgPrivateToPublic(t.instance_.get(), t.settings_.get());
         return t.s().iPaperMode;
       },
       0, [](SettingsRules& t) { EXPECT_EQ(t.s().dm.dmDuplex, DMDUP_HORIZONTAL); }},
      {"public rules: flip left in landscape is short edge",
       [](SettingsRules& t) {
         // The same two fields are set in the next row, where the private rules run instead. Here
         // orientation counts: flip left, Duplex 1, in landscape gives iDuplex 2, the short edge.
         t.s().Duplex = 1;
         t.s().iOrientation = 1;
       },
       [](SettingsRules& t) {
         CfgPublicRules(t.instance_.get(), t.settings_.get());
         return t.s().iDuplex;
       },
       2, nullptr},
      {"private rules: flip left is long edge whatever the orientation",
       [](SettingsRules& t) {
         t.s().Duplex = 1;
         t.s().iOrientation = 1;
       },
       [](SettingsRules& t) {
         // With input equal to the row above, the private rules give 1 and not 2, because they
         // leave orientation out. Merging the two rule functions would break one of these rows.
         CfgPrivateRules(t.instance_.get(), t.settings_.get());
         return t.s().iDuplex;
       },
       1, [](SettingsRules& t) { EXPECT_EQ(t.s().dm.dmDuplex, DMDUP_VERTICAL); }},
      {"job offset into a finisher bin",
       [](SettingsRules& t) {
         // An offset needs collation on and stapling off. With those and the finisher fitted, the
         // bin decides the kind: 1 for the finisher's bin 6 here, 2 for the standard bin 0 in the
         // next row.
         t.s().iCollate = 1;
         t.s().iStaple = 0;
         t.device().OptFinisher1000 = 1;
         t.s().iPaperDest = 6;
       },
       [](SettingsRules& t) {
         CfgJobOffsetRule(t.instance_.get(), t.settings_.get());
         return t.s().iJobOffset;
       },
       1, nullptr},
      {"job offset into the standard bin",
       [](SettingsRules& t) {
         t.s().iCollate = 1;
         t.device().OptFinisher1000 = 1;
         t.s().iPaperDest = 0;
       },
       [](SettingsRules& t) {
         CfgJobOffsetRule(t.instance_.get(), t.settings_.get());
         return t.s().iJobOffset;
       },
       2, nullptr},
      {"no job offset when stapled",
       [](SettingsRules& t) {
         t.s().iCollate = 1;
         // Apart from the staple value, this is the finisher row that gives 1, so the 0 comes from
         // stapling alone.
         t.s().iStaple = 3;
         t.device().OptFinisher1000 = 1;
         t.s().iPaperDest = 6;
       },
       [](SettingsRules& t) {
         CfgJobOffsetRule(t.instance_.get(), t.settings_.get());
         return t.s().iJobOffset;
       },
       0, nullptr},
      {"slip sheets drop sample print, collation and staples",
       [](SettingsRules& t) {
         // Mode 3 is slip sheets. It wins over three settings that are all switched on here, and
         // each of them has to be reset by the same pass of the private rules.
         t.s().iPaperMode = 3;
         t.s().JobType = 1;
         t.s().iCollate = 1;
         t.s().iStaple = 2;
       },
       [](SettingsRules& t) {
         CfgPrivateRules(t.instance_.get(), t.settings_.get());
         return t.s().JobType;
       },
       0,
       [](SettingsRules& t) {
         EXPECT_EQ(t.s().iCollate, 0);
         EXPECT_EQ(t.s().iStaple, 0);
       }},
      {"the bypass tray switches duplex off",
       [](SettingsRules& t) {
         t.s().Duplex = 2;
         t.s().iPaperMode = 0;
         // Source 6 is the bypass tray. Both the user's choice, Duplex, and the derived iDuplex
         // must go to 0, or the two would contradict each other.
         t.s().iPaperSource = 6;
       },
       [](SettingsRules& t) {
         CfgPrivateRules(t.instance_.get(), t.settings_.get());
         return t.s().Duplex;
       },
       0, [](SettingsRules& t) { EXPECT_EQ(t.s().iDuplex, 0); }},
      {"a mailbox bin without the mailbox", [](SettingsRules& t) { t.s().iPaperDest = 14; },
       [](SettingsRules& t) {
         // Bin 14 belongs to the mailbox, which the row does not fit, so the rules send the output
         // to bin 0.
         CfgPrivateRules(t.instance_.get(), t.settings_.get());
         return t.s().iPaperDest;
       },
       0, nullptr},
      {"booklet layout code on A4 without rotation",
       [](SettingsRules& t) {
         // The layout code is derived straight from these fields, with no rule pass or conversion
         // run before it, so the row has to set every field it depends on.
         t.s().Duplex = 3;
         t.s().fDuplexNRBL = 1;
         t.s().iPaperSize = 6;
       },
       [](SettingsRules& t) { return CfgDeriveJfOption(t.instance_.get(), t.settings_.get()); }, 8, nullptr},
      {"layout code of print-on with fit", [](SettingsRules& t) { t.s().fPrintOn = t.s().FitToPrint = 1; },
       [](SettingsRules& t) { return CfgDeriveJfOption(t.instance_.get(), t.settings_.get()); }, 4, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New settings for each row keep an earlier row's fields and device options out of this one. A
    // row can then set just what it is about.
    settings_ = instance_.settings();
    c.arrange(*this);
    // The action has to run before the check, which reads the fields it has written.
    EXPECT_EQ(c.act(*this), c.answer);
    if (c.check) c.check(*this);
  }
}

// The same list is read in both directions. The second flag value in each row tells a real match
// from a default that happens to look like one.
TEST(MapValue, EachDirectionWithItsOutFlag) {
  // The first number of a pair is the public value and the second the private one: private 2
  // becomes 30, and public 30 becomes 2. The MODEL_LIST_END pair stops the search.
  const ValuePair pairs[] = {{10, 0}, {20, 1}, {30, 2}, {MODEL_LIST_END, 0}};
  struct Case {
    INT def, value, direction, answer, notFound;
  } cases[] = {
      {99, 2, MAP_TO_PUBLIC, 30, 0},     {99, 5, MAP_TO_PUBLIC, 99, 1},     // default as it is
      {20, 30, MAP_TO_PRIVATE, 2, 0},    {20, 40, MAP_TO_PRIVATE, 1, 1},    // default mapped first
      {77, 40, MAP_TO_PRIVATE, 77, 1},                                      // default without a pair: raw
      {20, 10, MAP_TO_PRIVATE_RAW, 0, 0}, {20, 40, MAP_TO_PRIVATE_RAW, 20, 1},
  };
  for (const Case& c : cases) {
    // Neither answer is -1, so a call that forgets to write the flag fails both for found and for
    // missing values.
    INT notFound = -1;
    EXPECT_EQ(CfgMapValue(c.def, pairs, c.value, c.direction, &notFound), c.answer) << c.value << " " << c.direction;
    EXPECT_EQ(notFound, c.notFound);
  }
  // Without a list the default comes back unchanged, and the flag pointer may be null as well.
  EXPECT_EQ(CfgMapValue(5, nullptr, 1, MAP_TO_PUBLIC, nullptr), 5);
}

TEST_F(SettingsRules, SourceFallsBackToTheDefaultBinThenTheFirstAvailable) {
  // Index 3 is within the bin list but not usable without the bank, so this is about availability
  // and not about range.
  device().OptBankTray = 0;
  s().iPaperSource = 3;  // the lower tray needs the bank
  CfgPrivateToPublic(instance_.get(), settings_.get());
  EXPECT_EQ(s().dm.dmDefaultSource, instance_.defaults()->dm.dmDefaultSource);
  EXPECT_EQ(s().dm.dmDefaultSource, DMBIN_AUTO);

  settings_ = instance_.settings();
  // The default lives in the instance and so survives the change of settings_ above. With neither
  // the asked source nor this default available, the conversion has to take a third step.
  instance_.defaults()->dm.dmDefaultSource = DMBIN_LOWER;  // the default bin is not available either
  s().iPaperSource = 4;
  CfgPrivateToPublic(instance_.get(), settings_.get());
  EXPECT_EQ(s().dm.dmDefaultSource, DMBIN_AUTO);  // the first available bin

  settings_ = instance_.settings();
  // The option is set after settings_ was replaced, since it is stored with the settings. Index 3
  // is now available and is written as it stands.
  device().OptBankTray = 1;
  s().iPaperSource = 3;
  CfgPrivateToPublic(instance_.get(), settings_.get());
  EXPECT_EQ(s().dm.dmDefaultSource, DMBIN_LOWER);
}

TEST_F(SettingsRules, PublicSourceSetterTakesTheFirstAvailableBin) {
  // DMBIN_MANUAL maps to index 6, the bypass tray, with no option set for it.
  s().dm.dmDefaultSource = DMBIN_MANUAL;
  EXPECT_EQ(CfgPaperSourceFromPublic(instance_.get(), settings_.get()), 6);
  s().dm.dmDefaultSource = DMBIN_LARGECAPACITY;  // not installed: the default's bin
  EXPECT_EQ(CfgPaperSourceFromPublic(instance_.get(), settings_.get()), 0);
  // The public field is not set again before this call. Getting 5 now shows that the fallback to 0
  // changed the index and left dmDefaultSource as the caller wrote it.
  device().OptLCT = 1;
  EXPECT_EQ(CfgPaperSourceFromPublic(instance_.get(), settings_.get()), 5);
}

// With the booklet finisher the custom length stops at 5100; the model data keeps its own extent.
TEST_F(SettingsRules, BookletFinisherLimitsTheCustomLengthWithoutChangingTheModel) {
  device().OptFinisherBooklet = 1;
  s().dm.dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
  s().dm.dmPaperWidth = 2000;
  // In private units this is 5500 * 300 / 254 = 6496, above the booklet finisher's 5100 and below
  // the model's 7087, so the two limits give different heights.
  s().dm.dmPaperLength = 5500;
  CfgPublicToPrivate(instance_.get(), settings_.get());
  EXPECT_EQ(s().iPaperSize, 14);
  EXPECT_EQ(s().iPaperHeight, 5100);
  EXPECT_EQ(CfgMaxCustomExtent(instance_.get(), settings_.get()).cy, 5100);
  // The lower limit is worked out for these settings. The model record has to keep 7087, or the
  // limit would remain after the finisher is removed.
  EXPECT_EQ(instance_->pModel->maxExtent.cy, 7087);

  // The conversion is repeated from the same public length. The full 6496 can come back only if
  // the first pass did not write its shortened height into dmPaperLength.
  device().OptFinisherBooklet = 0;
  CfgPublicToPrivate(instance_.get(), settings_.get());
  EXPECT_EQ(s().iPaperHeight, 6496);  // 5500 tenths of a millimetre
  EXPECT_EQ(CfgMaxCustomExtent(instance_.get(), settings_.get()).cy, 7087);
}

// A record from outside with indexes past the paper and bin lists converts to listed values.
TEST_F(SettingsRules, IndexesOutsideTheListsTakeTheFallbacks) {
  s().iPaperSize = 40;
  s().iPaperSource = 9;
  // A value that is no paper key makes the fallback visible: the default's key appears only if the
  // conversion really wrote the field.
  s().dm.dmPaperSize = 1234;
  CfgPrivateToPublic(instance_.get(), settings_.get());
  EXPECT_EQ(s().dm.dmPaperSize, instance_.defaults()->dm.dmPaperSize);
  EXPECT_EQ(s().dm.dmDefaultSource, DMBIN_AUTO);
  // Deriving the layout code again must agree with the one the conversion stored.
  EXPECT_EQ(CfgDeriveJfOption(instance_.get(), settings_.get()), s().iJFOption);

  // The way back starts from the public values just written, so the private indexes have to come
  // out inside the lists again.
  CfgPublicToPrivate(instance_.get(), settings_.get());
  EXPECT_GE(s().iPaperSize, 0);
  EXPECT_LT(s().iPaperSize, 15);
  EXPECT_EQ(s().iPaperSource, 0);
}

TEST_F(SettingsRules, PrivateToPublicWritesThePaperAndItsName) {
  s().iPaperSize = 7;  // A5
  s().iCopies = 3;
  s().iOrientation = 1;
  s().iResolution = 1;
  CfgPrivateToPublic(instance_.get(), settings_.get());
  EXPECT_EQ(s().dm.dmPaperSize, DMPAPER_A5);
  EXPECT_EQ(std::u16string(s().dm.dmFormName), u"A5");
  EXPECT_EQ(s().dm.dmPaperWidth, 1480);
  EXPECT_EQ(s().dm.dmPaperLength, 2100);
  // One masked comparison covers three bits: key and form name are set and the length bit is
  // clear. For a listed paper the sizes are filled in, but the key and name identify it.
  EXPECT_EQ(s().dm.dmFields & (DM_PAPERSIZE | DM_FORMNAME | DM_PAPERLENGTH), (DWORD)(DM_PAPERSIZE | DM_FORMNAME));
  EXPECT_EQ(s().dm.dmCopies, 3);
  EXPECT_EQ(s().dm.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(s().dm.dmPrintQuality, 1200);
  EXPECT_EQ(s().dm.dmYResolution, 1200);

  s().iPaperSize = 14;  // custom, narrower than the minimum
  s().iPaperWidth = 591;
  s().iPaperHeight = 3508;
  // The width 591 is below the minimum of 1182, so it is raised and the answer is 1. Going back to
  // public, 1182 * 254 / 300 = 1000.8 is written as 1001.
  EXPECT_EQ(CfgPaperToPublic(instance_.get(), settings_.get()), 1);
  EXPECT_EQ(s().dm.dmPaperSize, PAPER_KEY_CUSTOM);
  EXPECT_EQ(s().dm.dmPaperWidth, 1001);
  EXPECT_EQ(s().dm.dmPaperLength, 2970);
  // The custom key says nothing about the size, so the width bit has to be set for the sizes to
  // count.
  EXPECT_TRUE(s().dm.dmFields & DM_PAPERWIDTH);
}

// A source list in which no group accepts the paper leaves the source as it is rather than writing the
// list's group mark into it.
TEST_F(SettingsRules, SourceFitNeverWritesAListMark) {
  // Each group is a source followed by the papers it takes, closed by MODEL_GROUP_END;
  // MODEL_LIST_END closes the list. Here the upper tray takes letter, and the manual feed takes A4
  // and A5.
  const INT onlyLetter[] = {DMBIN_UPPER, DMPAPER_LETTER, MODEL_GROUP_END, DMBIN_MANUAL, DMPAPER_A4, DMPAPER_A5,
                            MODEL_GROUP_END, MODEL_LIST_END};
  // A copy is changed, so the original record keeps its own list. The copy holds just a pointer to
  // the source list, which therefore has to stay alive during the conversions.
  ModelRecord model = *instance_->pModel;
  model.pSourcePapers = onlyLetter;
  instance_->pModel = &model;

  struct Case {
    short paper, source;
    short fitted;
    INT changed;
  } cases[] = {
      {DMPAPER_LETTER, DMBIN_UPPER, DMBIN_UPPER, 0},
      {DMPAPER_A5, DMBIN_UPPER, DMBIN_MANUAL, 1},
      {DMPAPER_A5, DMBIN_AUTO, DMBIN_MANUAL, 1},  // an unlisted source
      {DMPAPER_LEGAL, DMBIN_AUTO, DMBIN_AUTO, 0},  // nothing accepts legal
  };
  for (const Case& c : cases) {
    settings_ = instance_.settings();
    s().dm.dmFields = DM_PAPERSIZE;
    s().dm.dmPaperSize = c.paper;
    // The source is passed by address and may be rewritten. A5 in the upper tray moves to the
    // manual feed, the group that lists A5, with changed set to 1; letter stays where it is with
    // 0.
    short source = c.source;
    INT changed = -1;
    CfgPaperConvert(instance_.get(), settings_.get(), &s().dm, PAPER_TO_PRIVATE, &source, 0, &changed);
    EXPECT_EQ(source, c.fitted) << c.paper;
    EXPECT_EQ(changed, c.changed) << c.paper;
  }
  // A list with no group at all is the shortest path to the end mark. This call also passes no
  // changed flag, which the conversion has to accept.
  const INT empty[] = {MODEL_LIST_END};
  model.pSourcePapers = empty;
  short source = DMBIN_UPPER;
  CfgPaperConvert(instance_.get(), settings_.get(), &s().dm, PAPER_TO_PRIVATE, &source, 0, nullptr);
  EXPECT_EQ(source, DMBIN_UPPER);
}

TEST_F(SettingsRules, PublicToPrivateTakesEveryField) {
  s().dm.dmOrientation = DMORIENT_LANDSCAPE;
  // Orientation, source, copies and quality have no bit here, yet their values are expected on the
  // private side below. The conversion does not wait for their bits.
  s().dm.dmFields = DM_PAPERSIZE | DM_DUPLEX | DM_COLLATE;
  s().dm.dmPaperSize = DMPAPER_LEGAL;
  s().dm.dmDefaultSource = DMBIN_MANUAL;
  s().dm.dmCopies = 7;
  s().dm.dmDuplex = DMDUP_HORIZONTAL;
  s().dm.dmPrintQuality = 1200;
  s().dm.dmCollate = DMCOLLATE_TRUE;
  // This old index must turn up in iPageCountDocSize while iPaperSize becomes 1 for legal, so the
  // conversion has to save it before matching the new paper.
  s().iPaperSize = 2;
  CfgPublicToPrivate(instance_.get(), settings_.get());
  EXPECT_EQ(s().iOrientation, 1);
  EXPECT_EQ(s().iPageCountDocSize, 2);
  EXPECT_EQ(s().iPaperSize, 1);
  EXPECT_EQ(s().iPaperSource, 6);
  EXPECT_EQ(s().iCopies, 7);
  EXPECT_EQ(s().Duplex, 2);
  EXPECT_EQ(s().iDuplex, 1);  // flip up in landscape is the long edge
  EXPECT_EQ(s().iResolution, 1);
  EXPECT_EQ(s().iCollate, 1);
  // The offset follows from the collation just converted: collated output going to the standard
  // bin gets 2.
  EXPECT_EQ(s().iJobOffset, 2);
  EXPECT_TRUE(s().dm.dmFields & DM_DUPLEX);

  // The private collation is still 1 from the first conversion and the public one now says false.
  // Besides keeping the 1, the conversion clears DM_COLLATE.
  s().IgnoreAppCollate = 1;
  s().dm.dmCollate = DMCOLLATE_FALSE;
  CfgPublicToPrivate(instance_.get(), settings_.get());
  EXPECT_EQ(s().iCollate, 1);  // the application's collation is ignored
  EXPECT_FALSE(s().dm.dmFields & DM_COLLATE);
}

// Both converters take the same arguments, so a swapped pair of pointers could go unnoticed in a
// build. Comparing each pointer with its function catches it.
TEST_F(SettingsRules, ServicesAreInstalled) {
  DriverInstance* p = instance_.get();
  EXPECT_EQ(p->pfnMergeDevmode, &CfgMergeDevmode);
  EXPECT_EQ(p->pfnDevmodeToSettings, &CfgPublicToPrivate);
  EXPECT_EQ(p->pfnSettingsToDevmode, &CfgPrivateToPublic);
  EXPECT_EQ(p->pfnLocateSetting, &CfgGetSettingLocator);
  EXPECT_EQ(p->pfnSetOrientation, &CfgOrientationFromPublic);
  EXPECT_EQ(p->pfnSetPaperSize, &CfgPaperSizeFromPublic);
  EXPECT_EQ(p->pfnSetPaperSource, &CfgPaperSourceFromPublic);
  EXPECT_EQ(p->pfnSetCopies, &CfgCopiesFromPublic);
  EXPECT_EQ(p->pfnSetDuplex, &CfgDuplexFromPublic);
}

// The rules evaluate through the evaluator the DLL binds.
TEST_F(SettingsRules, ExpressionsGoThroughTheBoundEvaluator) {
  // A static can be used in the lambda without a capture, and a lambda without captures converts
  // to a plain function pointer. The reset below is for repeated runs in one process, where the
  // initializer does not run again.
  static int calls = 0;
  calls = 0;
  CfgBindRuleEvaluator([](const DriverInstance*, ConstraintExpression, DriverDevmode*, DriverDevmode*, INT) {
    ++calls;
    return 0;
  });
  // The large capacity tray is fitted, so the normal evaluator would choose index 5. An answer of
  // 0 can then be put down to the bound evaluator.
  device().OptLCT = 1;
  s().dm.dmDefaultSource = DMBIN_LARGECAPACITY;
  EXPECT_EQ(CfgPaperSourceFromPublic(instance_.get(), settings_.get()), 0);  // every bin condition answered 0
  EXPECT_GT(calls, 0);
  // The binding is not part of the fixture and would reach later tests, so it is undone here. The
  // EXPECT checks above do not leave the test on failure, so this still runs. The next call gives
  // 5 with unchanged settings.
  CfgBindRuleEvaluator(nullptr);
  EXPECT_EQ(CfgPaperSourceFromPublic(instance_.get(), settings_.get()), 5);
}

}  // namespace
