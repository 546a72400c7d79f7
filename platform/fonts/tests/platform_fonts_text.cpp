// GDI's font objects and text metrics on a memory DC: the mapped face, its metrics in logical
// units with the TMPF bits, the face name and text extents.
#include "fonts/gdi_fonts.h"

#include <qvtesting/fonts.h>
#include <qvtesting/machine_fixture.h>

#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace qv::fonts;

namespace {

// Fixture for the font tests: fonts are installed into the test machine before the DC exists, and
// a test then selects a face and reads its metrics back through that DC. Fonts made by select stay
// in fonts_ until TearDown, because the DC may still be using them.
class FontText : public qvtest::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    ASSERT_TRUE(qvtest::installFonts(machine()));
    dc_ = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(dc_);
  }
  void TearDown() override {
    // The DC goes before the fonts, since GDI does not free a font properly while it is selected
    // into a DC. A derived fixture that has already deleted the DC must leave null here.
    DeleteDC(dc_);
    for (HFONT f : fonts_) DeleteObject(f);
    MachineTest::TearDown();
  }
  // A negative height asks for an em size and a positive one for a cell height. An assertion that
  // fails in here returns from this helper only, so the calling test still runs on with the
  // earlier font.
  void select(const char* face, int height, int weight = 400, DWORD italic = 0, DWORD charset = 1) {
    HFONT font = CreateFontW(height, 0, 0, 0, weight, italic, 0, 0, charset, 0, 0, 0, 0,
                             qvtest::wide(face).c_str());
    ASSERT_TRUE(font);
    // The newest font stays at the back, which is where a test finds the handle of the font it has
    // just selected.
    fonts_.push_back(font);
    SelectObject(dc_, font);
  }
  std::string face() {
    WCHAR name[LF_FACESIZE];
    // The count that comes back includes the terminator, so zero can only mean failure, which is
    // answered as an empty name.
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
  // Height is ascent plus descent: 1854 + 434 = 2288.
  EXPECT_EQ(tm.tmHeight, 2288);
  // Internal leading is the part of the height beyond the em: 2288 - 2048 = 240.
  EXPECT_EQ(tm.tmInternalLeading, 240);
  EXPECT_EQ(tm.tmExternalLeading, 67);
  EXPECT_EQ(tm.tmAveCharWidth, 1187);
  EXPECT_EQ(tm.tmMaxCharWidth, 2740);
  EXPECT_EQ(tm.tmWeight, 400);
  EXPECT_EQ(tm.tmFirstChar, 0x20);
  EXPECT_EQ(tm.tmLastChar, 0xFFFC);
  // TMPF_FIXED_PITCH means the reverse of its name: GDI sets the bit for a variable-pitch font and
  // leaves it clear for a monospaced one.
  EXPECT_EQ(tm.tmPitchAndFamily, 0x20 | TMPF_TRUETYPE | TMPF_VECTOR | TMPF_FIXED_PITCH) << "variable pitch";
  EXPECT_EQ(tm.tmCharSet, kAnsiCharset);
  EXPECT_EQ(tm.tmItalic, 0);

  select("Courier New", -2048);
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  EXPECT_EQ(face(), "Liberation Mono");
  EXPECT_EQ(tm.tmPitchAndFamily, 0x30 | TMPF_TRUETYPE | TMPF_VECTOR) << "fixed pitch clears TMPF_FIXED_PITCH";
  EXPECT_EQ(tm.tmAveCharWidth, tm.tmMaxCharWidth);
}

// For -16 the em is 16: ascent 14.48 rounds to 14 and descent 3.39 to 3, giving height 17 and
// leading 1. For 40 the cell is fixed, so the em is 40 * 2048 / 2288 = 35.8, rounded to 36, which
// leaves a leading of 4.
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
  // The anisotropic mode has to come first, because GDI ignores extent changes in the default text
  // mode. Window 1 over viewport 2 then makes a logical unit two device pixels.
  SetMapMode(dc_, MM_ANISOTROPIC);
  SetWindowExtEx(dc_, 1, 1, nullptr);
  SetViewportExtEx(dc_, 2, 2, nullptr);
  TEXTMETRICW scaled{};
  // The font is not selected again, so the metrics have to follow a mapping that changed after the
  // selection.
  ASSERT_TRUE(GetTextMetricsW(dc_, &scaled));
  // Measuring at the doubled device size and dividing back can round differently, hence the
  // tolerance of one unit.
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
  // Every glyph of the monospaced face advances 1229 units at this em, so three make 3687.
  EXPECT_EQ(size.cx, 3 * 1229);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc_, &tm);
  EXPECT_EQ(size.cy, tm.tmHeight);
  SetTextCharacterExtra(dc_, 10);
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"abc", 3, &size));
  // The extra is added after each character, the last one included: 3687 + 3 * 10 = 3717.
  EXPECT_EQ(size.cx, 3 * 1229 + 30);
  // An empty string is valid and measures zero, even with a character extra of 10 still set.
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"", 0, &size));
  EXPECT_EQ(size.cx, 0);
  // Cleared first, so that the error code checked below must come from the failing call and not
  // from an earlier one.
  SetLastError(0);
  EXPECT_FALSE(GetTextExtentPoint32W(dc_, nullptr, 2, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(GetTextExtentPoint32W(nullptr, u"a", 1, &size));
}

TEST_F(FontText, JustificationSharesTheExtraOverTheBreaks) {
  select("Courier New", -2048);
  SIZE plain{}, justified{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"a b c d", 7, &plain));
  // The string has three spaces, so the 10 extra units are meant for exactly three breaks.
  SetTextJustification(dc_, 10, 3);
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"a b c d", 7, &justified));
  EXPECT_EQ(justified.cx, plain.cx + 10);
  // The justification stays set on the DC. Ten over three is 3 with 1 left over, and the single
  // break here gets 3 + 1 = 4, which leaves 6 for the two breaks that this string does not reach.
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"a b", 3, &justified));
  EXPECT_EQ(justified.cx, 3 * 1229 + 4) << "the first break takes 3 and the remainder 1";
}

TEST_F(FontText, TheFaceNameIsCutToTheBuffer) {
  select("Times New Roman", -20);
  WCHAR name[8];
  // The buffer size and the result both count the terminator: seven letters and a null fill all 8
  // places.
  EXPECT_EQ(GetTextFaceW(dc_, 8, name), 8);
  EXPECT_EQ(qvtest::narrow(name), "Liberat");
  // A null buffer asks for the length needed, 16 letters plus the terminator, so 17.
  EXPECT_EQ(GetTextFaceW(dc_, 0, nullptr), int(sizeof("Liberation Serif")));
}

// Nothing is selected here, so this reads the font that a new DC starts with.
TEST_F(FontText, TheDefaultFontIsLiberationSans) {
  EXPECT_EQ(face(), "Liberation Sans");
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  EXPECT_GT(tm.tmHeight, 10);
}

TEST_F(FontText, SimulatedBoldAndItalicShowInTheMetrics) {
  // With only the regular file put back, there is no bold or italic face to match, so weight and
  // slant have to be simulated. The font is selected after the swap, so that it is matched against
  // the reduced set.
  qvtest::removeTree(hostPath("C:\\WINDOWS\\Fonts"));
  ASSERT_TRUE(qvtest::installFonts(machine(), {"LiberationSans-Regular.ttf"}));
  select("Arial", -20, 700, 1);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  EXPECT_EQ(tm.tmWeight, 700);
  EXPECT_EQ(tm.tmItalic, 255);
}

// Builds a diagonal matrix for glyph outlines: x scales the width and y the height. The fractions
// stay zero, so only whole-number scales can be expressed.
MAT2 scaleMat(short x, short y) {
  MAT2 m{};
  m.eM11.value = x;
  m.eM22.value = y;
  return m;
}

// Joins the signed whole part and the 16-bit fraction into one 16.16 number: value 1 with fract
// 0x8000 gives 0x18000, which is 1.5.
LONG fixedOf(const FIXED& f) { return (LONG(f.value) << 16) | f.fract; }

// FreeType's own glyph at an em of `em` pixels, with an optional transform.
struct ReferenceGlyph {
  // Loads the glyph straight from the host's font file, so the expected values do not pass through
  // the GDI code under test. A null matrix means no transform.
  ReferenceGlyph(const char* file, int em, FT_UInt charCode, const FT_Matrix* m = nullptr) {
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, qvtest::hostFontFile(file).c_str(), 0, &face);
    // Sizes are in 64ths of a point, and at 72 dpi a point is one pixel, so em * 64 gives an em of
    // exactly that many pixels.
    FT_Set_Char_Size(face, em * 64, em * 64, 72, 72);
    // FreeType applies the transform while loading a glyph, so it must be set before the load
    // below.
    FT_Set_Transform(face, const_cast<FT_Matrix*>(m), nullptr);
    // The mono target picks hinting for black-and-white output, and skipping embedded bitmaps
    // makes sure that the slot holds an outline.
    FT_Load_Glyph(face, FT_Get_Char_Index(face, charCode), FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO);
  }
  // The face is released before the library that owns it; closing the library first would destroy
  // the face and leave a dangling handle.
  ~ReferenceGlyph() {
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
};

TEST_F(FontText, GlyphOutlinesAreFreeTypesOutlines) {
  select("Arial", -32);
  const MAT2 identity = scaleMat(1, 1);
  // Each case states one transform twice, as GDI's MAT2 and as FreeType's 16.16 matrix, where
  // 0x20000 is 2.0. The two must agree for the comparison to mean anything.
  struct Case {
    char c;
    MAT2 mat;
    FT_Matrix ft;
  } cases[] = {{'I', identity, {0x10000, 0, 0, 0x10000}}, {'L', scaleMat(2, 1), {0x20000, 0, 0, 0x10000}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.c));
    ReferenceGlyph ref("LiberationSans-Regular.ttf", 32, FT_UInt(c.c), &c.ft);
    const FT_Outline& outline = ref.face->glyph->outline;
    GLYPHMETRICS gm{};
    // A call without a buffer only asks for the byte count; the second call must then report the
    // same size when it fills the buffer.
    DWORD size = GetGlyphOutlineW(dc_, UINT(c.c), GGO_NATIVE, &gm, 0, nullptr, &c.mat);
    ASSERT_NE(size, DWORD(GDI_ERROR));
    std::vector<BYTE> buffer(size);
    EXPECT_EQ(GetGlyphOutlineW(dc_, UINT(c.c), GGO_NATIVE, &gm, size, buffer.data(), &c.mat), size);
    // One polygon: the start point, then one line record through every other point.
    auto* header = reinterpret_cast<const TTPOLYGONHEADER*>(buffer.data());
    ASSERT_EQ(outline.n_contours, 1);
    EXPECT_EQ(header->dwType, DWORD(TT_POLYGON_TYPE));
    // cb covers the polygon's header and its curve records, so with a single polygon it equals the
    // whole size.
    EXPECT_EQ(header->cb, size);
    // FreeType's outline points are in 64ths of a pixel and FIXED is in 65536ths, so the factor is
    // 1024: one pixel is 64 on one side and 65536 on the other.
    EXPECT_EQ(fixedOf(header->pfxStart.x), outline.points[0].x * 1024);
    EXPECT_EQ(fixedOf(header->pfxStart.y), outline.points[0].y * 1024);
    auto* curve = reinterpret_cast<const TTPOLYCURVE*>(header + 1);
    EXPECT_EQ(curve->wType, TT_PRIM_LINE);
    // The closing line back to the start point is implied and not stored. The count is asserted
    // because the loop below indexes both arrays by it.
    ASSERT_EQ(curve->cpfx, outline.n_points - 1);
    for (int i = 1; i < outline.n_points; ++i) {
      EXPECT_EQ(fixedOf(curve->apfx[i - 1].x), outline.points[i].x * 1024);
      EXPECT_EQ(fixedOf(curve->apfx[i - 1].y), outline.points[i].y * 1024);
    }
    EXPECT_EQ(gm.gmCellIncX, short(std::lround(ref.face->glyph->advance.x / 64.0)));
    // Rendering turns the glyph slot from an outline into a bitmap, so it has to wait until the
    // outline checks are done.
    FT_Render_Glyph(ref.face->glyph, FT_RENDER_MODE_MONO);
    EXPECT_EQ(gm.gmptGlyphOrigin.x, ref.face->glyph->bitmap_left);
    EXPECT_EQ(gm.gmptGlyphOrigin.y, ref.face->glyph->bitmap_top);
    EXPECT_EQ(gm.gmBlackBoxX, ref.face->glyph->bitmap.width);
    EXPECT_EQ(gm.gmBlackBoxY, ref.face->glyph->bitmap.rows);
  }
}

TEST_F(FontText, CurvedOutlinesAreQuadraticSplinesAndBitmapsAreDwordRows) {
  select("Arial", -32);
  const MAT2 identity = scaleMat(1, 1);
  GLYPHMETRICS gm{};
  DWORD size = GetGlyphOutlineW(dc_, 'O', GGO_NATIVE, &gm, 0, nullptr, &identity);
  ASSERT_NE(size, DWORD(GDI_ERROR));
  std::vector<BYTE> buffer(size);
  ASSERT_EQ(GetGlyphOutlineW(dc_, 'O', GGO_NATIVE, &gm, size, buffer.data(), &identity), size);
  int polygons = 0, splines = 0;
  // The outer loop steps from polygon to polygon by cb and the inner one from curve to curve by
  // computed record size. Both records vary in length, so neither can be indexed as an array.
  for (size_t at = 0; at < size; ++polygons) {
    auto* header = reinterpret_cast<const TTPOLYGONHEADER*>(buffer.data() + at);
    for (size_t c = at + sizeof(TTPOLYGONHEADER); c < at + header->cb;) {
      auto* curve = reinterpret_cast<const TTPOLYCURVE*>(buffer.data() + c);
      splines += curve->wType == TT_PRIM_QSPLINE;
      // TTPOLYCURVE already declares one point, so its sizeof would count that one twice. A record
      // with 3 points takes 4 + 3 * 8 = 28 bytes.
      c += offsetof(TTPOLYCURVE, apfx) + curve->cpfx * sizeof(POINTFX);
    }
    at += header->cb;
  }
  // The letter has an outer and an inner contour, and each becomes its own polygon.
  EXPECT_EQ(polygons, 2);
  EXPECT_GT(splines, 4);

  ReferenceGlyph ref("LiberationSans-Regular.ttf", 32, 'O');
  FT_Render_Glyph(ref.face->glyph, FT_RENDER_MODE_MONO);
  const FT_Bitmap& bm = ref.face->glyph->bitmap;
  size = GetGlyphOutlineW(dc_, 'O', GGO_BITMAP, &gm, 0, nullptr, &identity);
  // GDI pads each row to a multiple of 32 bits: a width of 25 gives 4 bytes and a width of 33
  // gives 8.
  const size_t stride = (bm.width + 31) / 32 * 4;
  ASSERT_EQ(size, stride * bm.rows);
  buffer.assign(size, 0);
  ASSERT_EQ(GetGlyphOutlineW(dc_, 'O', GGO_BITMAP, &gm, size, buffer.data(), &identity), size);
  EXPECT_EQ(gm.gmBlackBoxX, bm.width);
  EXPECT_EQ(gm.gmBlackBoxY, bm.rows);
  // Rows are compared one at a time because the two row strides may differ, and only over the
  // bytes that hold pixels, so padding is ignored.
  for (unsigned y = 0; y < bm.rows; ++y)
    EXPECT_EQ(memcmp(buffer.data() + y * stride, bm.buffer + y * bm.pitch, (bm.width + 7) / 8), 0) << y;

  // By glyph index, and the errors.
  GLYPHMETRICS byIndex{};
  // With GGO_GLYPH_INDEX the character map is bypassed, so the index is looked up in the same font
  // file through FreeType.
  UINT index = FT_Get_Char_Index(ref.face, 'O');
  EXPECT_EQ(GetGlyphOutlineW(dc_, index, GGO_METRICS | GGO_GLYPH_INDEX, &byIndex, 0, nullptr, &identity), 1u);
  EXPECT_EQ(byIndex.gmBlackBoxX, gm.gmBlackBoxX);
  // A buffer one byte short is an error and not a partial copy.
  EXPECT_EQ(GetGlyphOutlineW(dc_, 'O', GGO_BITMAP, &gm, size - 1, buffer.data(), &identity), DWORD(GDI_ERROR));
  EXPECT_EQ(GetGlyphOutlineW(dc_, 'O', GGO_NATIVE, &gm, 0, nullptr, nullptr), DWORD(GDI_ERROR));
  EXPECT_EQ(GetGlyphOutlineW(dc_, 'O', 7, &gm, 0, nullptr, &identity), DWORD(GDI_ERROR));
  EXPECT_EQ(GetGlyphOutlineW(dc_, 0xFFFF, GGO_METRICS | GGO_GLYPH_INDEX, &gm, 0, nullptr, &identity), DWORD(GDI_ERROR));
  EXPECT_EQ(GetGlyphOutlineW(dc_, ' ', GGO_NATIVE, &gm, 0, nullptr, &identity), 0u) << "a space has no outline";
}

TEST_F(FontText, CharacterPlacementGivesCmapGlyphsAdvancesAndCarets) {
  select("Courier New", -2048);
  UINT order[4];
  int dx[4], caret[4];
  WCHAR glyphs[4], out[4];
  char classes[4];
  // The glyph count is the arrays' capacity on entry and the number of glyphs written on return.
  GCP_RESULTSW r{sizeof(r), out, order, dx, caret, classes, glyphs, 4, 0};
  DWORD size = GetCharacterPlacementW(dc_, u"Abc", 3, 0, &r, 0);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc_, &tm);
  // The result packs the width into the low word and the height into the high word.
  EXPECT_EQ(LOWORD(size), 3 * 1229 & 0xFFFF);
  EXPECT_EQ(HIWORD(size), tm.tmHeight);
  EXPECT_EQ(r.nGlyphs, 3u);
  EXPECT_EQ(r.nMaxFit, 3);
  // Only the character map of this face is used, so the size given here does not matter.
  ReferenceGlyph ref("LiberationMono-Regular.ttf", 20, 'A');
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(glyphs[i], FT_Get_Char_Index(ref.face, u"Abc"[i]));
    EXPECT_EQ(order[i], UINT(i));
    EXPECT_EQ(dx[i], 1229);
    EXPECT_EQ(caret[i], 1229 * i);
    EXPECT_EQ(out[i], u"Abc"[i]);
  }
  // A maximum extent fits what fits.
  r.nGlyphs = 4;
  // The limit is 2463: two glyphs take 2458 and a third would need 3687. The capacity was set back
  // to 4 because the first call had overwritten it with 3.
  GetCharacterPlacementW(dc_, u"Abcd", 4, 2 * 1229 + 5, &r, GCP_MAXEXTENT);
  EXPECT_EQ(r.nMaxFit, 2);
  EXPECT_EQ(GetFontLanguageInfo(dc_), 0u);
  EXPECT_EQ(GetCharacterPlacementW(dc_, nullptr, 2, 0, &r, 0), 0u);
}

TEST_F(FontText, OutlineMetricsAreTheFontTablesAtTheFontSize) {
  select("Arial", -2048);
  UINT size = GetOutlineTextMetricsW(dc_, 0, nullptr);
  ASSERT_GT(size, sizeof(OUTLINETEXTMETRICW));
  // The names are stored behind the structure in the same block, so the buffer is sized in bytes
  // by the query and not by sizeof.
  std::vector<BYTE> buffer(size);
  auto* otm = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
  ASSERT_EQ(GetOutlineTextMetricsW(dc_, size, otm), size);
  ReferenceGlyph ref("LiberationSans-Regular.ttf", 20, 'A');
  // FreeType gives these tables in design units. At an em of 2048 pixels a design unit is one
  // pixel, so they compare directly with GDI's values.
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ref.face, FT_SFNT_OS2));
  auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(ref.face, FT_SFNT_POST));
  EXPECT_EQ(otm->otmSize, size);
  EXPECT_EQ(otm->otmEMSquare, 2048u);
  EXPECT_EQ(otm->otmAscent, os2->sTypoAscender);
  EXPECT_EQ(otm->otmDescent, os2->sTypoDescender);
  EXPECT_EQ(otm->otmsXHeight, UINT(os2->sxHeight));
  EXPECT_EQ(otm->otmsUnderscorePosition, post->underlinePosition);
  EXPECT_EQ(otm->otmTextMetrics.tmAscent, 1854);
  EXPECT_EQ(otm->otmPanoseNumber.bFamilyType, os2->panose[0]);
  // The name members are typed as pointers but hold byte offsets from the start of the structure,
  // so each is added to the buffer's address.
  auto name = [&](PSTR field) { return qvtest::narrow(reinterpret_cast<const char16_t*>(buffer.data() + size_t(field))); };
  EXPECT_EQ(name(otm->otmpFamilyName), "Liberation Sans");
  EXPECT_EQ(name(otm->otmpStyleName), "Regular");
  EXPECT_EQ(name(otm->otmpFullName), "Liberation Sans");
  SetLastError(0);
  EXPECT_EQ(GetOutlineTextMetricsW(dc_, 10, otm), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(FontText, FontObjectsAnswerTheirLogicalFont) {
  select("Times New Roman", -20, 700);
  HFONT font = fonts_.back();
  LOGFONTW lf{};
  EXPECT_EQ(fontObjectInfo(font, 0, nullptr), int(sizeof(LOGFONTW)));
  EXPECT_EQ(fontObjectInfo(font, sizeof(lf), &lf), int(sizeof(LOGFONTW)));
  EXPECT_EQ(lf.lfHeight, -20);
  EXPECT_EQ(lf.lfWeight, 700);
  // The object keeps the face name that was asked for; the substitution by a Liberation font does
  // not show here.
  EXPECT_EQ(qvtest::narrow(lf.lfFaceName), "Times New Roman");
  EXPECT_EQ(fontObjectInfo(dc_, sizeof(lf), &lf), 0) << "a DC is no font";
  EXPECT_EQ(GetObjectType(font), DWORD(OBJ_FONT));
  ASSERT_TRUE(stockLogFont(17, lf));
  EXPECT_EQ(qvtest::narrow(lf.lfFaceName), "MS Shell Dlg");
  EXPECT_FALSE(stockLogFont(15, lf));
}

TEST_F(FontText, WithoutFontsThereAreNoMetrics) {
  // The files go before this test first uses a font, so the metrics call has nothing to match.
  qvtest::removeTree(hostPath("C:\\WINDOWS\\Fonts"));
  TEXTMETRICW tm{};
  SetLastError(0);
  EXPECT_FALSE(GetTextMetricsW(dc_, &tm));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
}

// Text drawn on a white 32-bpp DIB section, read back as ink (black) pixels.
class TextDrawing : public FontText {
 protected:
  static constexpr int kWidth = 200, kHeight = 60;
  void SetUp() override {
    FontText::SetUp();
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = kWidth;
    // A negative height makes the bitmap top-down, so row 0 is the top line and a pixel is simply
    // bits_[y * kWidth + x]. At 32 bits per pixel the rows need no padding.
    bmi.bmiHeader.biHeight = -kHeight;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    bitmap_ = CreateDIBSection(dc_, &bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    ASSERT_TRUE(bitmap_ && bits_);
    SelectObject(dc_, bitmap_);
    clear();
    SetBkMode(dc_, TRANSPARENT);
  }
  void TearDown() override {
    // Deleting the DC releases the bitmap selected into it, so the bitmap can be deleted next. The
    // handle is then cleared because the base TearDown passes it to DeleteDC again.
    DeleteDC(dc_);
    dc_ = nullptr;
    DeleteObject(bitmap_);
    FontText::TearDown();
  }
  void clear() { std::fill(bits_, bits_ + kWidth * kHeight, 0xFFFFFFu); }
  // Only pure black counts as ink, and the unused top byte is masked off. Coordinates are not
  // checked, so callers must stay inside the bitmap.
  bool ink(int x, int y) const { return (bits_[y * kWidth + x] & 0xFFFFFF) == 0; }
  std::vector<bool> inkMap() const {
    std::vector<bool> out(kWidth * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i) out[size_t(i)] = (bits_[i] & 0xFFFFFF) == 0;
    return out;
  }
  // The first column with ink at or after x; -1 when none.
  int firstInkColumn(int from = 0) const {
    for (int x = from; x < kWidth; ++x)
      for (int y = 0; y < kHeight; ++y)
        if (ink(x, y)) return x;
    return -1;
  }
  int lastInkColumn() const {
    for (int x = kWidth - 1; x >= 0; --x)
      for (int y = 0; y < kHeight; ++y)
        if (ink(x, y)) return x;
    return -1;
  }
  HBITMAP bitmap_ = nullptr;
  uint32_t* bits_ = nullptr;
};

TEST_F(TextDrawing, GlyphsLandAsFreeTypeRendersThemBelowTheTopLine) {
  select("Arial", -20);
  ASSERT_TRUE(TextOutW(dc_, 10, 5, u"H", 1));
  FT_Library lib;
  FT_Face face;
  FT_Init_FreeType(&lib);
  FT_New_Face(lib, qvtest::hostFontFile("LiberationSans-Regular.ttf").c_str(), 0, &face);
  FT_Set_Char_Size(face, 20 * 64, 20 * 64, 72, 72);
  FT_Load_Glyph(face, FT_Get_Char_Index(face, 'H'), FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO);
  FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
  const FT_Bitmap& bm = face->glyph->bitmap;
  const int ascent = 18;  // 1854 / 2048 of 20 pixels, rounded
  // bitmap_top counts upward from the baseline, so it is subtracted: with a baseline at row 5 + 18
  // = 23, a glyph reaching 14 rows up starts at row 9.
  const int left = 10 + face->glyph->bitmap_left, top = 5 + ascent - face->glyph->bitmap_top;
  int expectedInk = 0, actualInk = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) actualInk += ink(x, y);
  for (unsigned y = 0; y < bm.rows; ++y)
    for (unsigned x = 0; x < bm.width; ++x) {
      // FreeType packs mono pixels with the leftmost in the highest bit: x = 10 is in byte 1,
      // shifted right by 5.
      bool on = (bm.buffer[y * bm.pitch + x / 8] >> (7 - x % 8)) & 1;
      expectedInk += on;
      EXPECT_EQ(ink(left + int(x), top + int(y)), on) << x << "," << y;
    }
  // The loop above checks only the glyph's box; equal totals show that nothing was drawn outside
  // it.
  EXPECT_EQ(actualInk, expectedInk);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

TEST_F(TextDrawing, LpDxPlacesEachGlyph) {
  select("Arial", -20);
  ASSERT_TRUE(TextOutW(dc_, 10, 5, u"I", 1));
  int single = firstInkColumn();
  clear();
  // The first entry is the distance to the second glyph's origin; the last one has no glyph after
  // it to place.
  const INT dx[2] = {30, 0};
  ASSERT_TRUE(ExtTextOutW(dc_, 10, 5, 0, nullptr, u"II", 2, dx));
  int first = firstInkColumn();
  EXPECT_EQ(first, single);
  // Steps over the inked columns of the first letter, so that the next search finds the second
  // one.
  int gapEnd = first;
  while (gapEnd < kWidth && firstInkColumn(gapEnd) == gapEnd) ++gapEnd;
  EXPECT_EQ(firstInkColumn(gapEnd), first + 30);
}

TEST_F(TextDrawing, GlyphIndicesDrawAsTheirCharacters) {
  select("Times New Roman", -24);
  ASSERT_TRUE(TextOutW(dc_, 5, 5, u"Hig", 3));
  std::vector<bool> byCharacter = inkMap();
  clear();
  auto font = dcFont(*qv::gdi::lookupDc(dc_));
  ASSERT_TRUE(font);
  std::u16string indices;
  // The indices come from the font the DC itself uses, since a glyph index means nothing in
  // another font.
  for (char16_t ch : std::u16string(u"Hig")) indices += char16_t(font->glyphIndex(ch));
  ASSERT_TRUE(ExtTextOutW(dc_, 5, 5, ETO_GLYPH_INDEX, nullptr, indices.c_str(), 3, nullptr));
  EXPECT_EQ(inkMap(), byCharacter);
  // Without this, two blank bitmaps would also compare as equal.
  EXPECT_NE(std::count(byCharacter.begin(), byCharacter.end(), true), 0);
}

TEST_F(TextDrawing, AlignmentAndTheCurrentPosition) {
  select("Arial", -20);
  SIZE extent{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"abc", 3, &extent));
  // With TA_UPDATECP the text is placed at the current position and the coordinates passed to
  // TextOutW are ignored. Right alignment ends the text there and moves the position left by its
  // width.
  SetTextAlign(dc_, TA_RIGHT | TA_UPDATECP);
  MoveToEx(dc_, 150, 5, nullptr);
  ASSERT_TRUE(TextOutW(dc_, 0, 0, u"abc", 3));
  POINT cp{};
  GetCurrentPositionEx(dc_, &cp);
  EXPECT_EQ(cp.x, 150 - extent.cx);
  EXPECT_EQ(cp.y, 5);
  EXPECT_LE(lastInkColumn(), 150);
  EXPECT_GE(firstInkColumn(), 150 - extent.cx - 1);

  clear();
  SetTextAlign(dc_, TA_LEFT | TA_BASELINE);
  ASSERT_TRUE(TextOutW(dc_, 10, 30, u"x", 1));
  int lowest = -1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (ink(x, y)) lowest = y;
  // The baseline coordinate 30 is the edge under the letter, so the last inked row is the one
  // above it.
  EXPECT_EQ(lowest, 29) << "'x' sits on the baseline";
}

TEST_F(TextDrawing, OpaqueAndClippedRectangles) {
  select("Arial", -20);
  // A black background makes the filled rectangle count as ink.
  SetBkColor(dc_, RGB(0, 0, 0));
  RECT rc{20, 10, 40, 30};
  ASSERT_TRUE(ExtTextOutW(dc_, 0, 0, ETO_OPAQUE, &rc, u"", 0, nullptr));
  EXPECT_TRUE(ink(20, 10));
  EXPECT_TRUE(ink(39, 29));
  // The right and bottom edges are exclusive, so column 40 stays white while column 39 is filled.
  EXPECT_FALSE(ink(40, 29));
  EXPECT_FALSE(ink(19, 10));

  clear();
  SetBkColor(dc_, RGB(255, 255, 255));
  RECT clip{0, 0, 20, kHeight};
  // Three wide letters from x = 10 would run well past column 20, so the clip has something to
  // cut.
  ASSERT_TRUE(ExtTextOutW(dc_, 10, 5, ETO_CLIPPED, &clip, u"WWW", 3, nullptr));
  EXPECT_GE(firstInkColumn(), 10);
  EXPECT_LT(lastInkColumn(), 20);
}

TEST_F(TextDrawing, UnderlineRunsUnderTheWholeText) {
  // Created directly because select has no way to ask for underlining; it is still added to fonts_
  // so that TearDown deletes it.
  HFONT font = CreateFontW(-20, 0, 0, 0, 400, 0, TRUE, 0, 1, 0, 0, 0, 0, u"Arial");
  fonts_.push_back(font);
  SelectObject(dc_, font);
  SIZE extent{};
  GetTextExtentPoint32W(dc_, u"a b", 3, &extent);
  ASSERT_TRUE(TextOutW(dc_, 10, 5, u"a b", 3));
  // Liberation Sans puts its underline 0.1 em below the baseline (row 5 + 18 + 2).
  int row = -1;
  // The middle probe falls in the gap between the letters, so a row inked at all three points can
  // only be the underline. The search starts at the baseline row, 5 + 18 = 23.
  for (int y = 23; y < kHeight && row < 0; ++y)
    if (ink(10, y) && ink(10 + extent.cx - 1, y) && ink(10 + extent.cx / 2, y)) row = y;
  EXPECT_GE(row, 24);
  EXPECT_LE(row, 26);
  EXPECT_FALSE(ink(10 + extent.cx, row));
}

TEST_F(TextDrawing, TextInAPathFillsWhereTextIsDrawn) {
  select("Times New Roman", -32);
  ASSERT_TRUE(TextOutW(dc_, 10, 5, u"Sag", 3));
  std::vector<bool> drawn = inkMap();
  clear();
  ASSERT_TRUE(BeginPath(dc_));
  ASSERT_TRUE(TextOutW(dc_, 10, 5, u"Sag", 3));
  ASSERT_TRUE(EndPath(dc_));
  EXPECT_EQ(firstInkColumn(), -1) << "text in a path draws nothing";
  // FillPath paints with the selected brush, which must be black for the result to count as ink.
  SelectObject(dc_, GetStockObject(BLACK_BRUSH));
  SetPolyFillMode(dc_, WINDING);
  ASSERT_TRUE(FillPath(dc_));
  std::vector<bool> filled = inkMap();
  // The fill and the glyph bitmaps come from the same outlines; they may differ only at a few
  // edge pixels, where the two scan conversions round differently.
  int both = 0, differ = 0;
  for (size_t i = 0; i < drawn.size(); ++i) both += drawn[i] && filled[i], differ += drawn[i] != filled[i];
  // A minimum of shared ink keeps the ratio below meaningful: with 400 shared pixels, fewer than
  // 20 may differ.
  EXPECT_GT(both, 200);
  EXPECT_LT(differ, both / 20);
}

TEST_F(TextDrawing, BadArgumentsAreRefused) {
  SetLastError(0);
  EXPECT_FALSE(ExtTextOutW(dc_, 0, 0, 0, nullptr, nullptr, 3, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(TextOutW(nullptr, 0, 0, u"a", 1));
  EXPECT_FALSE(TextOutW(dc_, 0, 0, u"a", -1));
  // An empty string is accepted, unlike a negative length or a null string with a nonzero count.
  EXPECT_TRUE(TextOutW(dc_, 0, 0, u"", 0));
}

}  // namespace
