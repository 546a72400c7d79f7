// Over a grid of settings, converting to public, back to private and to public again reaches a fixed point,
// and every index stays inside its table.
#include <settings/rules.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rules_fixture.h"

namespace {

using settings_test::RulesInstance;
using settings_test::TestSettings;

// The table's DWORD source is cut to short to compare it with the DEVMODE field, which is a short.
// An empty list gives false.
bool isBinValue(const ModelRecord* model, short source) {
  for (DWORD i = 0; i < model->cBins; ++i) {
    if ((short)model->pBinList[i].dwSource == source) return true;
  }
  return false;
}

// Many grid points contradict themselves, such as booklet with covers or a tray that is not
// fitted. The test does not say what each becomes; it asks that the result be stable and within
// the tables.
TEST(RulesGrid, ConversionsReachAFixedPointInsideTheTables) {
  RulesInstance instance;
  const ModelRecord* model = instance->pModel;
  // The three rows are a bare device, one with bank, large capacity tray and finisher, and one
  // with bank and booklet finisher, whose custom length limit is lower.
  struct Options {
    INT bank, lct, booklet, finisher1000;
  } options[] = {{0, 0, 0, 0}, {1, 1, 0, 1}, {1, 0, 1, 0}};
  int combinations = 0;
  // Papers 40 and -1 and source 9 lie outside the tables on purpose, to send the conversions
  // through their fallbacks.
  for (INT orientation : {0, 1})
    for (INT paper : {0, 6, 14, 40, -1})
      for (INT source : {0, 3, 5, 6, 9})
        for (INT duplex : {0, 1, 2, 3})
          for (INT paperMode : {0, 1, 2, 3, 4, 7})
            for (INT jobType : {0, 1, 3})
              for (const Options& o : options) {
                // New settings for each combination, so nothing settled in one round helps the
                // next.
                TestSettings s = instance.settings();
                s->iOrientation = orientation;
                s->iPaperSize = paper;
                s->iPaperSource = source;
                s->Duplex = duplex;
                s->iPaperMode = paperMode;
                s->JobType = jobType;
                s->iCollate = 1;
                s->iPaperDest = 6;
                DevmodeDeviceBlock* d = instance.device(s.get());
                d->OptBankTray = o.bank;
                d->OptLCT = o.lct;
                d->OptFinisherBooklet = o.booklet;
                d->OptFinisher1000 = o.finisher1000;

                // The first pass may correct the fields, so the input itself is no baseline. The
                // snapshot is taken after public, private and public again, and one more round
                // trip must leave it unchanged.
                CfgPrivateToPublic(instance.get(), s.get());
                CfgPublicToPrivate(instance.get(), s.get());
                CfgPrivateToPublic(instance.get(), s.get());
                std::vector<BYTE> first(s.bytes(), s.bytes() + s.size());
                CfgPublicToPrivate(instance.get(), s.get());
                CfgPrivateToPublic(instance.get(), s.get());
                std::vector<BYTE> second(s.bytes(), s.bytes() + s.size());

                SCOPED_TRACE(::testing::Message() << "orientation " << orientation << " paper " << paper << " source "
                                                  << source << " duplex " << duplex << " mode " << paperMode
                                                  << " job " << jobType << " bank " << o.bank);
                // The offset of the first differing byte, or the full size when there is none. It
                // points to the field that keeps changing.
                size_t at = std::mismatch(first.begin(), first.end(), second.begin()).first - first.begin();
                // ASSERT ends the whole test at the first unstable combination; the range checks
                // below carry on.
                ASSERT_EQ(at, first.size()) << "first difference at byte " << at;
                EXPECT_GE(s->iPaperSize, 0);
                EXPECT_LT(s->iPaperSize, (INT)model->cPapers);
                EXPECT_GE(s->iPaperSource, 0);
                EXPECT_LT(s->iPaperSource, (INT)model->cBins);
                EXPECT_GE(s->iDuplex, 0);
                EXPECT_LE(s->iDuplex, 2);
                EXPECT_TRUE(isBinValue(model, s->dm.dmDefaultSource)) << s->dm.dmDefaultSource;
                // The limit depends on the fitted finisher, so it is asked for with the same
                // settings.
                EXPECT_LE(s->iPaperHeight, CfgMaxCustomExtent(instance.get(), s.get()).cy);
                ++combinations;
              }
  // The product is 10800. A value added to a list above has to be counted here too.
  EXPECT_EQ(combinations, 2 * 5 * 5 * 4 * 6 * 3 * 3);
}

}  // namespace
