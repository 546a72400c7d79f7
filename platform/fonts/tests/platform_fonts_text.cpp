// GDI's font objects and text metrics on a memory DC: the mapped face, its metrics in logical
// units with the TMPF bits, the face name and text extents.
#include "fonts/gdi_fonts.h"

#include <qvtesting/fonts.h>
#include <qvtesting/machine_fixture.h>

#include FT_TRUETYPE_TABLES_H

using namespace qv::fonts;

namespace {

class FontText : public qvtest::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    ASSERT_TRUE(qvtest::installFonts(machine()));
    dc_ = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(dc_);
  }
  void TearDown() override {
    DeleteDC(dc_);
    for (HFONT f : fonts_) DeleteObject(f);
    MachineTest::TearDown();
  }
  void select(const char* face, int height, int weight = 400, DWORD italic = 0, DWORD charset = 1) {
    HFONT font = CreateFontW(height, 0, 0, 0, weight, italic, 0, 0, charset, 0, 0, 0, 0,
                             qvtest::wide(face).c_str());
    ASSERT_TRUE(font);
    fonts_.push_back(font);
    SelectObject(dc_, font);
  }
  std::string face() {
    WCHAR name[LF_FACESIZE];
    return GetTextFaceW(dc_, LF_FACESIZE, name) > 0 ? qvtest::narrow(name) : "";
  }

  HDC dc_ = nullptr;
  std::vector<HFONT> fonts_;
};

TEST_F(FontText, ArialIsLiberationSansWithItsMetricsAndPitchBits) {
  select("Arial", -2048);
  EXPECT_EQ(face(), "Liberation Sans");
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  // At an em of 2048 pixels the metrics are the font's design units.
  EXPECT_EQ(tm.tmAscent, 1854);
  EXPECT_EQ(tm.tmDescent, 434);
  EXPECT_EQ(tm.tmHeight, 2288);
  EXPECT_EQ(tm.tmInternalLeading, 240);
  EXPECT_EQ(tm.tmExternalLeading, 67);
  EXPECT_EQ(tm.tmAveCharWidth, 1187);
  EXPECT_EQ(tm.tmMaxCharWidth, 2740);
  EXPECT_EQ(tm.tmWeight, 400);
  EXPECT_EQ(tm.tmFirstChar, 0x20);
  EXPECT_EQ(tm.tmLastChar, 0xFFFC);
  EXPECT_EQ(tm.tmPitchAndFamily, 0x20 | TMPF_TRUETYPE | TMPF_VECTOR | TMPF_FIXED_PITCH) << "variable pitch";
  EXPECT_EQ(tm.tmCharSet, kAnsiCharset);
  EXPECT_EQ(tm.tmItalic, 0);

  select("Courier New", -2048);
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  EXPECT_EQ(face(), "Liberation Mono");
  EXPECT_EQ(tm.tmPitchAndFamily, 0x30 | TMPF_TRUETYPE | TMPF_VECTOR) << "fixed pitch clears TMPF_FIXED_PITCH";
  EXPECT_EQ(tm.tmAveCharWidth, tm.tmMaxCharWidth);
}

TEST_F(FontText, HeightsAreTheEmWhenNegativeAndTheCellWhenPositive) {
  struct Case {
    int height;
    LONG tmHeight, internalLeading;
  } cases[] = {{-16, 17, 1}, {40, 40, 4}, {-100, 112, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    select("Arial", c.height);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
    EXPECT_EQ(tm.tmHeight, c.tmHeight);
    EXPECT_EQ(tm.tmInternalLeading, c.internalLeading);
  }
}

TEST_F(FontText, MetricsAreInLogicalUnits) {
  select("Arial", -1024);
  TEXTMETRICW unscaled{};
  ASSERT_TRUE(GetTextMetricsW(dc_, &unscaled));
  SIZE plain{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"Hello", 5, &plain));
  SetMapMode(dc_, MM_ANISOTROPIC);
  SetWindowExtEx(dc_, 1, 1, nullptr);
  SetViewportExtEx(dc_, 2, 2, nullptr);
  TEXTMETRICW scaled{};
  ASSERT_TRUE(GetTextMetricsW(dc_, &scaled));
  EXPECT_NEAR(scaled.tmHeight, unscaled.tmHeight, 1);
  EXPECT_NEAR(scaled.tmAveCharWidth, unscaled.tmAveCharWidth, 1);
  SIZE doubled{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"Hello", 5, &doubled));
  EXPECT_NEAR(doubled.cx, plain.cx, 2);
}

TEST_F(FontText, ExtentsAreHintedAdvancesWithCharacterExtra) {
  select("Courier New", -2048);
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"abc", 3, &size));
  EXPECT_EQ(size.cx, 3 * 1229);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc_, &tm);
  EXPECT_EQ(size.cy, tm.tmHeight);
  SetTextCharacterExtra(dc_, 10);
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"abc", 3, &size));
  EXPECT_EQ(size.cx, 3 * 1229 + 30);
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"", 0, &size));
  EXPECT_EQ(size.cx, 0);
  SetLastError(0);
  EXPECT_FALSE(GetTextExtentPoint32W(dc_, nullptr, 2, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(GetTextExtentPoint32W(nullptr, u"a", 1, &size));
}

TEST_F(FontText, TheFaceNameIsCutToTheBuffer) {
  select("Times New Roman", -20);
  WCHAR name[8];
  EXPECT_EQ(GetTextFaceW(dc_, 8, name), 8);
  EXPECT_EQ(qvtest::narrow(name), "Liberat");
  EXPECT_EQ(GetTextFaceW(dc_, 0, nullptr), int(sizeof("Liberation Serif")));
}

TEST_F(FontText, TheDefaultFontIsLiberationSans) {
  EXPECT_EQ(face(), "Liberation Sans");
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  EXPECT_GT(tm.tmHeight, 10);
}

TEST_F(FontText, SimulatedBoldAndItalicShowInTheMetrics) {
  qvtest::removeTree(hostPath("C:\\WINDOWS\\Fonts"));
  ASSERT_TRUE(qvtest::installFonts(machine(), {"LiberationSans-Regular.ttf"}));
  select("Arial", -20, 700, 1);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  EXPECT_EQ(tm.tmWeight, 700);
  EXPECT_EQ(tm.tmItalic, 255);
}

TEST_F(FontText, WithoutFontsThereAreNoMetrics) {
  qvtest::removeTree(hostPath("C:\\WINDOWS\\Fonts"));
  TEXTMETRICW tm{};
  SetLastError(0);
  EXPECT_FALSE(GetTextMetricsW(dc_, &tm));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
}

}  // namespace
