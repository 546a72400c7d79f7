// Character attributes of a run: CharScale from the font transform (a mirror's sign), CharShear for
// simulated italic, CharBoldValue for simulated bold, CharAngle as sint16 for right angles and real32
// otherwise, the writing mode only in download mode 2; each written once per change, and the neutral
// set for bitmap soft fonts.
#include "pclxl_text_fixture.h"

#include <cmath>

namespace txtest {
namespace {

using Attributes = TextTest;

// Prints short glyph runs with different font transforms, simulation flags and download modes, and
// reads the character attributes back from the operators written. Each test sets a matrix on a
// font, calls textOut and looks the operators up by name in a dump. A dump holds what was written
// since the one before, and attributes already set in the printer are not written again. A test
// must therefore take the first output before it can count what a later call adds.
constexpr double kS = 40.0 / 2048;  // the em of the Liberation fonts to 40 pixels

// The default value stands for an attribute that must not be written: type 0 and no numbers, just
// what valueOf returns when it finds nothing.
struct Written {
  BYTE type = 0;
  std::vector<double> numbers;
};
// The value of the named attribute on the first operator of that name, type 0 when there is none.
Written valueOf(const pxldump::Dump& d, const char* op, const char* attribute) {
  const pxldump::Item* it = d.firstOperator(op);
  const pxldump::Value* v = it ? it->value(attribute) : nullptr;
  return v ? Written{v->type, v->numbers} : Written{};
}

// Scale is the length of the matrix rows relative to kS, apart from the angle. At 45 degrees each
// row holds two entries of 0.707 * kS, whose length is kS again, so the scale is {1, 1} and the
// turn shows only in CharAngle. Doubling m11 gives {2, 1}.
TEST_F(Attributes, FontTransformsAndSimulationsGiveTheirAttributes) {
  const double c45 = std::cos(3.14159265358979 / 4) * kS;
  // Simulated italic leans by 12 degrees, a shear of about 0.2126, in float because the attribute
  // is a real32.
  const float tan12 = float(std::tan(12 * 3.14159265358979 / 180));
  const struct {
    const char* name;
    double m11, m12, m21, m22;
    FLONG fl;
    INT downloadMode;
    Written scale, shear, bold, angle, writingMode;
  } cases[] = {
      {"upright", kS, 0, 0, kS, 0, 0, {0xD5, {1, 1}}, {0xD0, {0, 0}}, {0xC5, {0}}, {0xC3, {0}}, {}},
      {"turned 90 degrees", 0, -kS, kS, 0, 0, 0, {0xD5, {1, 1}}, {0xD0, {0, 0}}, {0xC5, {0}}, {0xC3, {90}}, {}},
      {"turned 45 degrees", c45, -c45, c45, c45, 0, 0, {0xD5, {1, 1}}, {0xD0, {0, 0}}, {0xC5, {0}}, {0xC5, {45}}, {}},
      {"mirrored", kS, 0, 0, -kS, 0, 0, {0xD5, {1, -1}}, {0xD0, {0, 0}}, {0xC5, {0}}, {0xC3, {0}}, {}},
      {"twice as wide", 2 * kS, 0, 0, kS, 0, 0, {0xD5, {2, 1}}, {0xD0, {0, 0}}, {0xC5, {0}}, {0xC3, {0}}, {}},
      {"italic", kS, 0, 0, kS, FO_SIM_ITALIC, 0, {0xD5, {1, 1}}, {0xD5, {tan12, 0}}, {0xC5, {0}}, {0xC3, {0}}, {}},
      {"bold", kS, 0, 0, kS, FO_SIM_BOLD, 0, {0xD5, {1, 1}}, {0xD0, {0, 0}}, {0xC5, {0.01f}}, {0xC3, {0}}, {}},
      {"download mode 1", kS, 0, 0, kS, 0, 1, {0xD5, {1, 1}}, {0xD0, {0, 0}}, {0xC5, {0}}, {0xC3, {0}}, {}},
      {"download mode 2", kS, 0, 0, kS, 0, 2, {0xD5, {1, 1}}, {0xD0, {0, 0}}, {0xC5, {0}}, {0xC3, {0}},
       {0xC0, {0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device->core.iFontDownloadMode = c.downloadMode;
    // Each case expects its full set of operators, even values the case before has already set,
    // such as the scale {1, 1} of the first two. The remembered state must therefore be dropped
    // here.
    XlTextPageEnd(dev());
    FONTOBJ* pfo = font(40, c.fl);
    ASSERT_NE(pfo, nullptr);
    setMatrix(pfo, c.m11, c.m12, c.m21, c.m22);
    ASSERT_TRUE(textOut(string(row({36, 37}, 100, 100, 20)), pfo));
    pxldump::Dump d = dump();
    const struct {
      const char* op;
      const char* attribute;
      const Written& expected;
    } checks[] = {{"SetCharScale", "CharScale", c.scale},          {"SetCharShear", "CharShear", c.shear},
                  {"SetCharBoldValue", "CharBoldValue", c.bold},   {"SetCharAngle", "CharAngle", c.angle},
                  {"SetCharAttributes", "WritingMode", c.writingMode}};
    for (const auto& k : checks) {
      Written got = valueOf(d, k.op, k.attribute);
      EXPECT_EQ(got.type, k.expected.type) << k.op;
      // Must stop the test on a mismatch, since the loop below indexes both lists by the size of
      // one.
      ASSERT_EQ(got.numbers.size(), k.expected.numbers.size()) << k.op;
      for (size_t i = 0; i < got.numbers.size(); ++i) EXPECT_NEAR(got.numbers[i], k.expected.numbers[i], 1e-3) << k.op;
    }
    // The same font again changes nothing in the printer.
    ASSERT_TRUE(textOut(string(row({36, 37}, 100, 200, 20)), pfo));
    pxldump::Dump again = dump();
    for (const char* op : {"SetCharScale", "SetCharShear", "SetCharBoldValue", "SetCharAngle", "SetCharAttributes"})
      EXPECT_EQ(again.countOperators(op), 0u) << op;
  }
}

// The scale goes from {1, 1} to {2, 1} while the angle stays 0, yet the angle is written with it.
// The shear is unchanged and stays out.
TEST_F(Attributes, AChangedScaleWritesTheAngleAgain) {
  FONTOBJ* pfo = font(40);
  ASSERT_TRUE(textOut(string(row({36}, 100, 100, 0)), pfo));
  // Called only to take the first run's operators out of the counts below.
  dump();
  setMatrix(pfo, 2 * kS, 0, 0, kS);
  ASSERT_TRUE(textOut(string(row({36}, 100, 100, 0)), pfo));
  pxldump::Dump d = dump();
  EXPECT_EQ(d.countOperators("SetCharScale"), 1u);
  EXPECT_EQ(d.countOperators("SetCharAngle"), 1u);
  EXPECT_EQ(d.countOperators("SetCharShear"), 0u);
}

// For an outline font this matrix and flag would give an angle of 90 and a slant, as in the table
// above. Glyph bitmaps are already drawn turned and slanted, so the printer must not apply either
// again.
TEST_F(Attributes, BitmapSoftFontGetsTheNeutralSet) {
  FONTOBJ* pfo = font(40, FO_TYPE_RASTER | FO_SIM_ITALIC);
  setMatrix(pfo, 0, -kS, kS, 0);
  ASSERT_TRUE(textOut(string(row({36, 37}, 100, 100, 20)), pfo));
  pxldump::Dump d = dump();
  ASSERT_GT(d.countOperators("BeginChar"), 0u) << "the font went as bitmaps";
  Written scale = valueOf(d, "SetCharScale", "CharScale"), shear = valueOf(d, "SetCharShear", "CharShear");
  Written bold = valueOf(d, "SetCharBoldValue", "CharBoldValue"), angle = valueOf(d, "SetCharAngle", "CharAngle");
  Written mode = valueOf(d, "SetCharAttributes", "WritingMode");
  // The type tells this set from an outline font's, whose scale of {1, 1} goes out as 0xD5.
  EXPECT_EQ(scale.type, 0xD0);
  EXPECT_EQ(scale.numbers, (std::vector<double>{1, 1}));
  EXPECT_EQ(shear.numbers, (std::vector<double>{0, 0}));
  EXPECT_EQ(bold.numbers, (std::vector<double>{0}));
  EXPECT_EQ(angle.type, 0xC3);
  EXPECT_EQ(angle.numbers, (std::vector<double>{0}));
  EXPECT_EQ(mode.numbers, (std::vector<double>{0}));
}

}  // namespace
}  // namespace txtest
