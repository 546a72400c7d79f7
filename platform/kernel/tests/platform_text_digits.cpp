// The decimal-digit class of GetStringTypeW covers every decimal digit (Unicode Nd) of the BMP.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

// First digit (zero) of each run of ten decimal digits in the Basic Multilingual Plane.
constexpr WCHAR kZeros[] = {0x0030, 0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0BE6,
                            0x0C66, 0x0CE6, 0x0D66, 0x0DE6, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x1090, 0x17E0,
                            0x1810, 0x1946, 0x19D0, 0x1A80, 0x1A90, 0x1B50, 0x1BB0, 0x1C40, 0x1C50, 0xA620,
                            0xA8D0, 0xA900, 0xA9D0, 0xA9F0, 0xAA50, 0xABF0, 0xFF10};

bool isDigit(WCHAR c) {
  WORD type = 0;
  EXPECT_TRUE(GetStringTypeW(CT_CTYPE1, &c, 1, &type));
  return (type & C1_DIGIT) != 0;
}

TEST(DecimalDigits, EveryRunIsDigitsFromZeroToNineAndItsNeighboursAreNot) {
  for (WCHAR zero : kZeros) {
    for (WCHAR c = zero; c < zero + 10; ++c) EXPECT_TRUE(isDigit(c)) << std::hex << static_cast<int>(c);
    EXPECT_FALSE(isDigit(static_cast<WCHAR>(zero - 1))) << std::hex << static_cast<int>(zero);
    EXPECT_FALSE(isDigit(static_cast<WCHAR>(zero + 10))) << std::hex << static_cast<int>(zero);
  }
}

TEST(DecimalDigits, NothingElseInThePlaneIsADigitButTheLatinSuperscripts) {
  int count = 0;
  for (UINT c = 1; c <= 0xFFFF; ++c) {
    WCHAR w = static_cast<WCHAR>(c);
    if (w == 0xB2 || w == 0xB3 || w == 0xB9) continue;  // superscript two, three and one
    if (isDigit(w)) ++count;
  }
  EXPECT_EQ(count, 10 * static_cast<int>(ARRAYSIZE(kZeros)));
  EXPECT_FALSE(isDigit(0x2155));  // a vulgar fraction is a number, not a decimal digit
  EXPECT_FALSE(isDigit(0x2460));  // circled one
  EXPECT_FALSE(isDigit(0x4E00));  // a CJK numeral
}

}  // namespace
