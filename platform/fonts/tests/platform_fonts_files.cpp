// Fonts made from a chosen file for tests: the types and simulations asked for, the face name, the
// TrueType ids, the file image and glyph count the queries answer, a replaced image and failing queries.
#include <windows.h>
#include <winddi.h>
#include <winddi_font.h>

#include <gtest/gtest.h>
#include <qvtesting/fonts.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Exercises fonts built straight from a chosen host font file and compares what the FONTOBJ
// queries answer with the request or with the bytes of that file. Tests get their fonts through
// the fixture's make, which records them so that teardown can delete them. The helpers before the
// fixture read the same file on their own, so an expected image or glyph count does not come from
// the code being tested. Failing queries are a setting outside the font objects, so teardown also
// switches it off.
std::vector<BYTE> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The maxp glyph count of a single font image.
ULONG maxpGlyphs(const std::vector<BYTE>& f) {
  auto be16 = [&](size_t at) { return ULONG(f[at] << 8 | f[at + 1]); };
  auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
  // An sfnt file has a 12 byte header with the table count at byte 4, then 16 byte records with
  // the tag first and the table offset at byte 8. Record 2 starts at 12 + 32 = 44, so its offset
  // is at 52. The glyph count lies 4 bytes into maxp.
  for (ULONG i = 0; i < be16(4); ++i)
    if (std::string(f.begin() + 12 + 16 * i, f.begin() + 16 + 16 * i) == "maxp") return be16(be32(12 + 16 * i + 8) + 4);
  return 0;
}

class FontFiles : public ::testing::Test {
 protected:
  void TearDown() override {
    for (FONTOBJ* pfo : made_) QvFontsDeleteFont(pfo);
    QvFontsFailQuery(QV_FONTQUERY_ALL, FALSE);
  }
  // A null font is returned but not recorded, so teardown deletes only real fonts and the caller
  // must check the result.
  FONTOBJ* make(const char* file, LONG em, FLONG fl = 0, LPCWSTR face = nullptr) {
    FONTOBJ* pfo = QvFontsCreateFont(qvtest::hostFontFile(file).c_str(), 0, em, fl, face);
    if (pfo) made_.push_back(pfo);
    return pfo;
  }
  static LONG inkWidth(FONTOBJ* pfo, HGLYPH hg) {
    GLYPHDATA* pgd = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&pgd)) != 1) return -1;
    return pgd->gdf.pgb->sizlBitmap.cx;
  }

 private:
  std::vector<FONTOBJ*> made_;
};

TEST_F(FontFiles, TypesSimulationsAndFaceNameAreThoseAskedFor) {
  struct Case {
    FLONG asked;
    FLONG type;
  };
  const Case cases[] = {
      {0, FO_TYPE_TRUETYPE},
      {FO_SIM_BOLD, FO_TYPE_TRUETYPE | FO_SIM_BOLD},
      {FO_SIM_ITALIC, FO_TYPE_TRUETYPE | FO_SIM_ITALIC},
      {FO_TYPE_RASTER, FO_TYPE_RASTER},
  };
  // Simulation flags join the TrueType type, while asking for the raster type replaces it.
  for (const Case& c : cases) {
    FONTOBJ* pfo = make("DejaVuSans.ttf", 40, c.asked);
    ASSERT_NE(pfo, nullptr);
    EXPECT_EQ(pfo->flFontType, c.type);
  }
  FONTOBJ* plain = make("DejaVuSans.ttf", 40);
  FONTOBJ* bold = make("DejaVuSans.ttf", 40, FO_SIM_BOLD);
  HGLYPH l = QvFontsGlyphIndex(plain, u'l');
  ASSERT_NE(l, 0u);
  EXPECT_GT(inkWidth(bold, l), inkWidth(plain, l)) << "bold is simulated in the bits";

  FONTOBJ* named = make("DejaVuSans.ttf", 40, 0, u"@Vertical Name");
  IFIMETRICS* ifi = FONTOBJ_pifi(named);
  ASSERT_NE(ifi, nullptr);
  // dpwszFaceName counts bytes from the start of the structure, hence the cast to BYTE before
  // adding.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<BYTE*>(ifi) + ifi->dpwszFaceName)),
            u"@Vertical Name");
  EXPECT_EQ(QvFontsCreateFont("/nonexistent/font.ttf", 0, 40, 0, nullptr), nullptr);
  // This file exists, so the null answer comes from the 5, where make passes 0.
  EXPECT_EQ(QvFontsCreateFont(qvtest::hostFontFile("DejaVuSans.ttf").c_str(), 5, 40, 0, nullptr), nullptr);
}

TEST_F(FontFiles, SizesOfOneFaceShareTheTrueTypeIdAndNotTheRealizationId) {
  FONTOBJ* small = make("LiberationSerif-Regular.ttf", 20);
  FONTOBJ* large = make("LiberationSerif-Regular.ttf", 80);
  FONTOBJ* other = make("DejaVuSans.ttf", 20);
  EXPECT_EQ(small->iTTUniq, large->iTTUniq);
  EXPECT_NE(small->iUniq, large->iUniq);
  EXPECT_NE(small->iTTUniq, other->iTTUniq);
}

TEST_F(FontFiles, TheFileImageGlyphCountAndAReplacedImage) {
  FONTOBJ* pfo = make("DejaVuSans.ttf", 30);
  std::vector<BYTE> bytes = fileBytes(qvtest::hostFontFile("DejaVuSans.ttf"));
  ULONG cb = 0;
  const BYTE* image = static_cast<const BYTE*>(FONTOBJ_pvTrueTypeFontFile(pfo, &cb));
  ASSERT_EQ(cb, bytes.size());
  EXPECT_EQ(std::vector<BYTE>(image, image + cb), bytes);
  EXPECT_EQ(FONTOBJ_cGetAllGlyphHandles(pfo, nullptr), maxpGlyphs(bytes));

  const BYTE other[] = {1, 2, 3};
  QvFontsReplaceFile(pfo, other, sizeof(other));
  image = static_cast<const BYTE*>(FONTOBJ_pvTrueTypeFontFile(pfo, &cb));
  EXPECT_EQ(std::vector<BYTE>(image, image + cb), std::vector<BYTE>(other, other + 3));
  // A null image of size 0 takes the replacement away, and the file's own bytes count again.
  QvFontsReplaceFile(pfo, nullptr, 0);
  FONTOBJ_pvTrueTypeFontFile(pfo, &cb);
  EXPECT_EQ(cb, bytes.size());
}

TEST_F(FontFiles, FailingQueriesAnswerNothing) {
  FONTOBJ* pfo = make("DejaVuSans.ttf", 30);
  HGLYPH hg = QvFontsGlyphIndex(pfo, u'A');
  QvFontsFailQuery(QV_FONTQUERY_ALL, TRUE);
  // Starts nonzero so that the check for 0 proves the failing query writes the size.
  ULONG cb = 1;
  EXPECT_EQ(FONTOBJ_pifi(pfo), nullptr);
  EXPECT_EQ(FONTOBJ_pvTrueTypeFontFile(pfo, &cb), nullptr);
  EXPECT_EQ(cb, 0u);
  EXPECT_EQ(FONTOBJ_cGetAllGlyphHandles(pfo, nullptr), 0u);
  EXPECT_EQ(inkWidth(pfo, hg), -1);
  QvFontsFailQuery(QV_FONTQUERY_ALL, FALSE);
  EXPECT_GT(inkWidth(pfo, hg), 0);
}

}  // namespace
