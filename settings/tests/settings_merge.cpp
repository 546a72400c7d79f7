// Merging a DEVMODE from outside into a settings record.
#include <settings/rules.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "rules_fixture.h"

namespace {

using settings_test::RulesInstance;
using settings_test::TestSettings;

class Merge : public ::testing::Test {
 protected:
  RulesInstance instance_;
  TestSettings target_ = instance_.settings();
  DriverDevmode& t() { return *target_.get(); }

  void merge(const void* input) {
    CfgMergeDevmode(instance_.get(), target_.get(), static_cast<const DEVMODEW*>(input));
  }
};

TEST_F(Merge, ThisDriversRecordBringsItsPrivatePart) {
  TestSettings input = instance_.settings();
  input->iStaple = 2;
  input->iPunch = 1;
  input->dm.dmOrientation = DMORIENT_LANDSCAPE;
  input->dm.dmCopies = 4;
  input->dm.dmFields = DM_ORIENTATION | DM_COPIES;
  input->dm.dmPaperWidth = 1234;
  input->dm.dmPaperLength = 2345;
  merge(input.get());
  EXPECT_EQ(t().iStaple, 2);
  EXPECT_EQ(t().iPunch, 1);
  EXPECT_EQ(t().dm.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(t().dm.dmCopies, 4);
  EXPECT_EQ(t().iPageCountCustomWidth, 1234);
  EXPECT_EQ(t().iPageCountCustomLength, 2345);
}

// The older form: dmSpecVersion 0x030A, a 100-byte public part, the private part 120 bytes larger.
TEST_F(Merge, TheHundredByteFormIsTakenWithoutCollation) {
  DriverDevmode* def = instance_.defaults();
  size_t extra = def->dm.dmDriverExtra + 120;
  std::vector<BYTE> bytes(100 + extra, 0);
  std::memcpy(bytes.data(), def, sizeof(DriverDevmode));
  DEVMODEW* input = reinterpret_cast<DEVMODEW*>(bytes.data());
  input->dmSpecVersion = 0x030A;
  input->dmSize = 100;
  input->dmDriverExtra = (WORD)extra;
  input->dmFields = DM_ORIENTATION | DM_COLLATE | DM_COPIES;
  input->dmOrientation = DMORIENT_LANDSCAPE;
  input->dmCopies = 2;
  reinterpret_cast<DriverDevmode*>(bytes.data())->iStaple = 3;

  t().dm.dmFields &= ~DM_COLLATE;
  merge(bytes.data());
  EXPECT_EQ(t().iStaple, 3);
  EXPECT_EQ(t().dm.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(t().dm.dmCopies, 2);
  EXPECT_FALSE(t().dm.dmFields & DM_COLLATE);

  // The same with another printer index is not this driver's record: only public fields come over.
  reinterpret_cast<DriverDevmode*>(bytes.data())->iPrinterIndex = 7;
  reinterpret_cast<DriverDevmode*>(bytes.data())->iStaple = 1;
  merge(bytes.data());
  EXPECT_EQ(t().iStaple, 3);
}

TEST_F(Merge, AnotherDriversDevmodeKeepsThePrivatePartAndMergesValidFields) {
  DEVMODEW input{};
  input.dmSpecVersion = DM_SPECVERSION;
  input.dmDriverVersion = 0x500;
  input.dmSize = sizeof(DEVMODEW);
  input.dmDriverExtra = 0;
  input.dmFields = DM_ORIENTATION | DM_COPIES | DM_COLOR | DM_PAPERSIZE | DM_DEFAULTSOURCE | DM_DUPLEX | DM_COLLATE;
  input.dmOrientation = DMORIENT_LANDSCAPE;
  input.dmCopies = 3;
  input.dmColor = 77;             // no such colour: not taken
  input.dmPaperSize = DMPAPER_A5;
  input.dmDefaultSource = 99;     // no such bin: the target keeps its own
  input.dmDuplex = DMDUP_VERTICAL;
  input.dmCollate = DMCOLLATE_TRUE;
  t().iStaple = 2;
  short colour = t().dm.dmColor;
  short source = t().dm.dmDefaultSource;
  merge(&input);
  EXPECT_EQ(t().iStaple, 2);
  EXPECT_EQ(t().dm.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(t().dm.dmCopies, 3);
  EXPECT_EQ(t().dm.dmColor, colour);
  EXPECT_EQ(t().dm.dmPaperSize, DMPAPER_A5);
  EXPECT_EQ(std::u16string(t().dm.dmFormName), u"A5");
  EXPECT_EQ(t().dm.dmDefaultSource, source);
  EXPECT_EQ(t().dm.dmDuplex, DMDUP_VERTICAL);
  EXPECT_EQ(t().dm.dmCollate, DMCOLLATE_TRUE);

  // Copies above the limit are not taken; none or fewer give one copy.
  input.dmFields = DM_COPIES;
  input.dmCopies = 5000;
  merge(&input);
  EXPECT_EQ(t().dm.dmCopies, 3);
  input.dmCopies = 0;
  merge(&input);
  EXPECT_EQ(t().dm.dmCopies, 1);
}

TEST_F(Merge, ATargetOfAnotherSpecVersionStartsFromTheDefaults) {
  t().dm.dmSpecVersion = 0x0300;
  t().iStaple = 9;
  t().dm.dmCopies = 42;
  DEVMODEW input{};
  input.dmSpecVersion = DM_SPECVERSION;
  input.dmSize = sizeof(DEVMODEW);
  merge(&input);
  EXPECT_EQ(t().dm.dmSpecVersion, instance_.defaults()->dm.dmSpecVersion);
  EXPECT_EQ(t().iStaple, instance_.defaults()->iStaple);
  EXPECT_EQ(t().dm.dmCopies, instance_.defaults()->dm.dmCopies);
}

// A 100-byte DEVMODE without a private part, at the very end of its allocation: its collation and form
// name lie beyond it and are never read.
TEST_F(Merge, AHundredByteDevmodeIsReadNoFurtherThanItsEnd) {
  std::unique_ptr<BYTE[]> bytes(new BYTE[100]());
  DEVMODEW* input = reinterpret_cast<DEVMODEW*>(bytes.get());
  input->dmSpecVersion = 0x030A;
  input->dmSize = 100;
  input->dmDriverExtra = 0;
  input->dmFields = DM_ORIENTATION | DM_COPIES | DM_COLLATE | DM_FORMNAME | DM_TTOPTION;
  input->dmOrientation = DMORIENT_LANDSCAPE;
  input->dmCopies = 6;
  input->dmTTOption = DMTT_BITMAP;
  short collate = t().dm.dmCollate;
  merge(bytes.get());
  EXPECT_EQ(t().dm.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(t().dm.dmCopies, 6);
  EXPECT_EQ(t().dm.dmTTOption, DMTT_BITMAP);
  EXPECT_EQ(t().dm.dmCollate, collate);
}

}  // namespace
