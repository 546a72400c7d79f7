// The glyph provider over FreeType and the FONTOBJ queries, checked against FreeType's own
// reading of the same files.
#include "fonts/font_realization.h"

#include <qvtesting/fonts.h>
#include <qvtesting/machine_fixture.h>

#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>

using namespace qv::fonts;

namespace {

// Realizes fonts by their Windows names and compares metrics, transforms, bitmaps, outlines and
// file images with what FreeType or the raw file gives for the same face. A test builds a
// LOGFONTW, turns it into a FontRealization and hands that object's FONTOBJ to the queries, while
// ReferenceFace opens the matching host file at the same em. FreeType measures in 1/64 pixel with
// y up and the engine in 1/16 pixel with y down, so most glyph comparisons divide by 4 and negate
// y. The failing queries and the glyph count override are settings outside the fonts, so the
// fixture resets them after each test.
LOGFONTW logFont(const char* face, LONG height, LONG weight = 400, bool italic = false, LONG escapement = 0) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfEscapement = escapement;
  lf.lfCharSet = kDefaultCharset;
  std::u16string name = qvtest::wide(face);
  // copy adds no terminator. The zeroed structure supplies it, because at most LF_FACESIZE - 1
  // characters are written.
  name.copy(lf.lfFaceName, LF_FACESIZE - 1);
  return lf;
}

// Gives null when no font can be realized, so tests check the pointer before asking for its
// FONTOBJ. The FONTOBJ is reached through the realization, which the tests keep alive while they
// query.
std::unique_ptr<FontRealization> realize(const LOGFONTW& lf) {
  RealizeRequest request;
  request.lf = lf;
  return FontRealization::create(request);
}

// The offset is in bytes from the start of the IFIMETRICS, not in characters.
std::string ifiString(IFIMETRICS* ifi, PTRDIFF at) {
  return qvtest::narrow(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + at));
}

// FreeType's own face of a host font file at an em of `em` pixels.
class ReferenceFace {
 public:
  ReferenceFace(const std::string& file, int em) {
    FT_Init_FreeType(&lib_);
    FT_New_Face(lib_, qvtest::hostFontFile(file).c_str(), 0, &face_);
    // FT_Set_Char_Size takes 1/64 points, and at 72 dpi a point is a pixel. An em of 32 is passed
    // as 2048 and gives 32 pixels.
    FT_Set_Char_Size(face_, em * 64, em * 64, 72, 72);
  }
  ~ReferenceFace() {
    // The face must go first: FT_Done_FreeType also destroys the faces of its library, and
    // FT_Done_Face would then touch freed memory.
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  FT_Face face() { return face_; }
  // The result is the face's single glyph slot, so the next load overwrites it. Finish with one
  // glyph before loading another.
  FT_GlyphSlot load(FT_UInt glyph) {
    // Embedded bitmaps are skipped so that an outline is loaded, and the hinting is the one meant
    // for monochrome rendering.
    FT_Load_Glyph(face_, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO);
    return face_->glyph;
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

class FontGlyphs : public qvtest::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    ASSERT_TRUE(qvtest::installFonts(machine()));
  }
  // A failed ASSERT leaves a test early, so the settings are reset here and not only at the end of
  // the tests that change them.
  void TearDown() override {
    QvFontsFailQuery(QV_FONTQUERY_ALL, FALSE);
    QvFontsSetGlyphCount(0);
    MachineTest::TearDown();
  }

  // Asks for exactly one glyph and turns any other count into null, so a refused glyph and a
  // failing query look the same to the caller.
  GLYPHDATA* glyphOf(FONTOBJ* pfo, HGLYPH hg, ULONG mode) {
    PVOID data = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, mode, 1, &hg, &data) != 1) return nullptr;
    return static_cast<GLYPHDATA*>(data);
  }
};

TEST_F(FontGlyphs, TheFontObjectNamesItsFaceAndSimulations) {
  auto regular = realize(logFont("Arial", -32));
  auto again = realize(logFont("Arial", -20));
  auto mono = realize(logFont("Courier New", -20));
  ASSERT_TRUE(regular && again && mono);
  FONTOBJ* fo = regular->fontObj();
  EXPECT_EQ(fo->flFontType, ULONG(FO_TYPE_TRUETYPE));
  EXPECT_EQ(fo->iTTUniq, again->fontObj()->iTTUniq) << "one TrueType id per face";
  EXPECT_NE(fo->iTTUniq, mono->fontObj()->iTTUniq);
  EXPECT_NE(fo->iUniq, again->fontObj()->iUniq) << "one id per realization";
  EXPECT_EQ(fo->sizLogResPpi.cx, 96);

  // With only the regular file left in the folder, weight 700 and italic can be met by simulation
  // alone.
  qvtest::removeTree(hostPath("C:\\WINDOWS\\Fonts"));
  ASSERT_TRUE(qvtest::installFonts(machine(), {"LiberationSans-Regular.ttf"}));
  auto simulated = realize(logFont("Arial", -32, 700, true));
  ASSERT_TRUE(simulated);
  EXPECT_EQ(simulated->fontObj()->flFontType, ULONG(FO_TYPE_TRUETYPE | FO_SIM_BOLD | FO_SIM_ITALIC));
  IFIMETRICS* ifi = FONTOBJ_pifi(simulated->fontObj());
  ASSERT_TRUE(ifi);
  // The metrics report the simulated style, not the one in the file: the weight is 700 and the
  // regular bit must be clear.
  EXPECT_EQ(ifi->usWinWeight, 700);
  EXPECT_EQ(ifi->fsSelection & (FM_SEL_BOLD | FM_SEL_ITALIC | FM_SEL_REGULAR), FM_SEL_BOLD | FM_SEL_ITALIC);
}

TEST_F(FontGlyphs, IfiMetricsComeFromTheFontTables) {
  struct Case {
    const char* face;
    const char* file;
    const char* family;
    const char* fullName;
    BYTE pitchAndFamily;
  } cases[] = {
      {"Arial", "LiberationSans-Regular.ttf", "Liberation Sans", "Liberation Sans", 0x22},
      {"Times New Roman", "LiberationSerif-Regular.ttf", "Liberation Serif", "Liberation Serif", 0x12},
      {"Courier New", "LiberationMono-Regular.ttf", "Liberation Mono", "Liberation Mono", 0x31},
      {"DejaVu Sans", "DejaVuSans.ttf", "DejaVu Sans", "DejaVu Sans", 0x22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    // The request uses the Windows name, but the metrics carry the file's own names: Arial is
    // answered as Liberation Sans.
    auto font = realize(logFont(c.face, -40));
    ASSERT_TRUE(font);
    IFIMETRICS* ifi = FONTOBJ_pifi(font->fontObj());
    ASSERT_TRUE(ifi);
    // The em of 40 does not affect these comparisons, since the tables hold design units. The
    // table pointers belong to the face, so ref must outlive them.
    ReferenceFace ref(c.file, 40);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ref.face(), FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ref.face(), FT_SFNT_HHEA));
    auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(ref.face(), FT_SFNT_HEAD));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(ref.face(), FT_SFNT_POST));
    ASSERT_TRUE(os2 && hhea && head && post);
    EXPECT_GE(ifi->cjThis, sizeof(IFIMETRICS));
    EXPECT_EQ(ifiString(ifi, ifi->dpwszFamilyName), c.family);
    EXPECT_EQ(ifiString(ifi, ifi->dpwszFaceName), c.fullName);
    EXPECT_EQ(ifi->jWinPitchAndFamily, c.pitchAndFamily);
    EXPECT_EQ(ifi->jWinCharSet, kAnsiCharset);
    EXPECT_EQ(ifi->usWinWeight, os2->usWeightClass);
    EXPECT_EQ(ifi->fwdUnitsPerEm, FWORD(head->Units_Per_EM));
    EXPECT_EQ(ifi->fwdWinAscender, FWORD(os2->usWinAscent));
    // The OS/2 descent is unsigned and counts downwards as a positive number, while the hhea
    // descender compared below is signed.
    EXPECT_EQ(ifi->fwdWinDescender, FWORD(os2->usWinDescent));
    EXPECT_EQ(ifi->fwdMacAscender, hhea->Ascender);
    EXPECT_EQ(ifi->fwdMacDescender, hhea->Descender);
    EXPECT_EQ(ifi->fwdMacLineGap, hhea->Line_Gap);
    EXPECT_EQ(ifi->fwdTypoAscender, os2->sTypoAscender);
    EXPECT_EQ(ifi->fwdAveCharWidth, os2->xAvgCharWidth);
    EXPECT_EQ(ifi->fwdMaxCharInc, FWORD(hhea->advance_Width_Max));
    EXPECT_EQ(ifi->fwdStrikeoutPosition, os2->yStrikeoutPosition);
    EXPECT_EQ(ifi->fwdUnderscorePosition, post->underlinePosition);
    EXPECT_EQ(ifi->fwdUnderscoreSize, post->underlineThickness);
    EXPECT_EQ(ifi->rclFontBox.left, head->xMin);
    // The font box keeps y up, so its top is yMax, unlike the device coordinates of glyph bitmaps
    // and paths.
    EXPECT_EQ(ifi->rclFontBox.top, head->yMax);
    EXPECT_EQ(ifi->rclFontBox.bottom, head->yMin);
    // The vendor id is four characters without a terminator, so it is compared as bytes.
    EXPECT_EQ(memcmp(ifi->achVendId, os2->achVendID, 4), 0);
    EXPECT_EQ(ifi->panose.bFamilyType, os2->panose[0]);
    EXPECT_TRUE(ifi->flInfo & FM_INFO_TECH_TRUETYPE);
    EXPECT_TRUE(ifi->fsSelection & FM_SEL_REGULAR);
  }
}

TEST_F(FontGlyphs, TheTransformTakesDesignUnitsToDevicePixels) {
  // Liberation Sans has 2048 units to the em, so a height of -2048 gives a scale of 1 and -32
  // gives 32 / 2048 = 1/64. An escapement of 900 is 90 degrees in tenths: the unit vector along x
  // goes to (0, -1/64), which is up when y grows downwards.
  struct Case {
    LONG height, escapement;
    double m11, m12, m21, m22;
  } cases[] = {
      {-2048, 0, 1, 0, 0, 1},
      {-32, 0, 32.0 / 2048, 0, 0, 32.0 / 2048},
      {-32, 900, 0, -32.0 / 2048, 32.0 / 2048, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escapement);
    auto font = realize(logFont("Arial", c.height, 400, false, c.escapement));
    ASSERT_TRUE(font);
    XFORMOBJ* pxo = FONTOBJ_pxoGetXform(font->fontObj());
    ASSERT_TRUE(pxo);
    FLOATOBJ_XFORM m;
    XFORMOBJ_iGetFloatObjXform(pxo, &m);
    EXPECT_NEAR(qv::floatObjValue(m.eM11), c.m11, 1e-9);
    EXPECT_NEAR(qv::floatObjValue(m.eM12), c.m12, 1e-9);
    EXPECT_NEAR(qv::floatObjValue(m.eM21), c.m21, 1e-9);
    EXPECT_NEAR(qv::floatObjValue(m.eM22), c.m22, 1e-9);
  }
  // A positive height is the cell: ascent and descent together.
  auto cell = realize(logFont("Arial", 40));
  ASSERT_TRUE(cell);
  IFIMETRICS* ifi = FONTOBJ_pifi(cell->fontObj());
  // The em is the cell height scaled by units per em over ascent plus descent. If those two added
  // up to 2560, a cell of 40 pixels would give an em of 32.
  EXPECT_NEAR(cell->emPixels(), 40.0 * 2048 / (ifi->fwdWinAscender + ifi->fwdWinDescender), 1e-6);
}

TEST_F(FontGlyphs, GlyphBitsAreFreeTypesMonochromeRowsWithTheirOrigin) {
  auto font = realize(logFont("Arial", -32));
  ASSERT_TRUE(font);
  ReferenceFace ref("LiberationSans-Regular.ttf", 32);
  for (char c : std::string("AgQ%j")) {
    SCOPED_TRACE(std::string(1, c));
    HGLYPH hg = font->glyphIndex(ULONG(c));
    ASSERT_EQ(hg, FT_Get_Char_Index(ref.face(), ULONG(c)));
    GLYPHDATA* gd = glyphOf(font->fontObj(), hg, FO_GLYPHBITS);
    ASSERT_TRUE(gd && gd->gdf.pgb);
    FT_GlyphSlot slot = ref.load(hg);
    FT_Render_Glyph(slot, FT_RENDER_MODE_MONO);
    const GLYPHBITS* gb = gd->gdf.pgb;
    EXPECT_EQ(gd->hg, hg);
    EXPECT_EQ(gb->ptlOrigin.x, slot->bitmap_left);
    // FreeType gives the height of the top row above the baseline. With y down the same row is
    // negative, so 23 becomes -23.
    EXPECT_EQ(gb->ptlOrigin.y, -slot->bitmap_top);
    ASSERT_EQ(gb->sizlBitmap.cx, LONG(slot->bitmap.width));
    ASSERT_EQ(gb->sizlBitmap.cy, LONG(slot->bitmap.rows));
    // Rows are packed to whole bytes: 9 pixels take (9 + 7) / 8 = 2. FreeType's pitch may be
    // wider, so each side steps by its own row length and only the packed bytes are compared.
    const size_t stride = (size_t(gb->sizlBitmap.cx) + 7) / 8;
    for (LONG y = 0; y < gb->sizlBitmap.cy; ++y)
      EXPECT_EQ(memcmp(gb->aj + y * stride, slot->bitmap.buffer + y * slot->bitmap.pitch, stride), 0) << "row " << y;
    // From 1/64 to 1/16 pixel: an advance of 21 pixels is 1344 in FreeType and 336 here, and the
    // high part of ptqD holds the whole 21.
    EXPECT_EQ(gd->fxD, FIX(slot->advance.x / 4));
    EXPECT_EQ(gd->ptqD.x.HighPart, LONG(slot->advance.x / 64));
  }
  // The space has no ink: one blank pixel.
  GLYPHDATA* space = glyphOf(font->fontObj(), font->glyphIndex(' '), FO_GLYPHBITS);
  ASSERT_TRUE(space);
  EXPECT_EQ(space->gdf.pgb->sizlBitmap.cx, 1);
  EXPECT_EQ(space->gdf.pgb->aj[0], 0);
  // The blank pixel must not cost the space its advance, or words would run together.
  EXPECT_GT(space->fxD, 0);
}

TEST_F(FontGlyphs, GlyphPathsAreFreeTypesOutlinesIn28Point4) {
  auto font = realize(logFont("Arial", -32));
  ASSERT_TRUE(font);
  ReferenceFace ref("LiberationSans-Regular.ttf", 32);
  // 'I' and 'L' are straight lines only: every outline point, in order, y down.
  for (char c : std::string("ILO")) {
    SCOPED_TRACE(std::string(1, c));
    HGLYPH hg = font->glyphIndex(ULONG(c));
    GLYPHDATA* gd = glyphOf(font->fontObj(), hg, FO_PATHOBJ);
    ASSERT_TRUE(gd && gd->gdf.ppo);
    FT_Outline& outline = ref.load(hg)->outline;
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    qv::EnginePath* path = qv::EnginePath::from(gd->gdf.ppo);
    ASSERT_TRUE(path);
    RECTFX bounds = path->bounds();
    EXPECT_EQ(bounds.xLeft, box.xMin / 4);
    EXPECT_EQ(bounds.xRight, box.xMax / 4);
    // Negating y swaps the ends: the largest FreeType y becomes the top, the smallest the bottom.
    EXPECT_EQ(bounds.yTop, -box.yMax / 4);
    EXPECT_EQ(bounds.yBottom, -box.yMin / 4);
    ASSERT_EQ(path->figures().size(), size_t(outline.n_contours));
    // TrueType curves are quadratic and path curves are cubic, so the points of O do not pair up
    // with the outline's. Its bounds, figure count and curve flag are checked instead.
    if (c == 'O') {
      EXPECT_TRUE(gd->gdf.ppo->fl & PO_BEZIERS);
      continue;
    }
    ASSERT_EQ(path->points().size(), size_t(outline.n_points));
    for (int i = 0; i < outline.n_points; ++i) {
      EXPECT_EQ(path->points()[i].x, outline.points[i].x / 4);
      EXPECT_EQ(path->points()[i].y, -outline.points[i].y / 4);
    }
    EXPECT_TRUE(path->figures()[0].closed);
  }
}

TEST_F(FontGlyphs, SimulatedBoldIsWiderAndSimulatedItalicLeans) {
  qvtest::removeTree(hostPath("C:\\WINDOWS\\Fonts"));
  ASSERT_TRUE(qvtest::installFonts(machine(), {"LiberationSans-Regular.ttf"}));
  auto regular = realize(logFont("Arial", -32));
  auto bold = realize(logFont("Arial", -32, 700));
  auto italic = realize(logFont("Arial", -32, 400, true));
  ASSERT_TRUE(regular && bold && italic);
  HGLYPH hg = regular->glyphIndex('I');
  GLYPHDATA* r = glyphOf(regular->fontObj(), hg, FO_GLYPHBITS);
  // Width and advance are copied out before the next glyph query, so the comparison does not rely
  // on the earlier data staying in place.
  LONG regularWidth = r->gdf.pgb->sizlBitmap.cx;
  FIX regularAdvance = r->fxD;
  GLYPHDATA* b = glyphOf(bold->fontObj(), hg, FO_GLYPHBITS);
  EXPECT_EQ(b->gdf.pgb->sizlBitmap.cx, regularWidth + 1);
  // One pixel in 1/16 units, matching the one column that bold adds to the bitmap.
  EXPECT_EQ(b->fxD, regularAdvance + 16);
  GLYPHDATA* i = glyphOf(italic->fontObj(), hg, FO_PATHOBJ);
  ASSERT_TRUE(i);
  // The top of the stem stands right of its foot.
  const auto& pts = qv::EnginePath::from(i->gdf.ppo)->points();
  LONG topX = pts[0].x, bottomX = pts[0].x, topY = pts[0].y, bottomY = pts[0].y;
  for (const POINTFIX& p : pts) {
    // With y down the smallest y is the top. The strict comparison keeps the first of several
    // points at one height.
    if (p.y < topY) topY = p.y, topX = p.x;
    if (p.y > bottomY) bottomY = p.y, bottomX = p.x;
  }
  // 16 * 3 is three pixels, so a slight difference between top and foot is not enough.
  EXPECT_GT(topX, bottomX + 16 * 3);
}

TEST_F(FontGlyphs, TheTrueTypeFileIsTheWholeFile) {
  auto font = realize(logFont("Times New Roman", -20));
  ASSERT_TRUE(font);
  std::ifstream in(qvtest::hostFontFile("LiberationSerif-Regular.ttf"), std::ios::binary);
  std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ULONG size = 0;
  PVOID file = FONTOBJ_pvTrueTypeFontFile(font->fontObj(), &size);
  ASSERT_TRUE(file);
  // Sizes must agree before memcmp, which would otherwise read past the shorter image.
  ASSERT_EQ(size, expected.size());
  EXPECT_EQ(memcmp(file, expected.data(), size), 0);
}

TEST_F(FontGlyphs, AllGlyphHandlesAreTheGlyphIndices) {
  auto font = realize(logFont("Arial", -20));
  ASSERT_TRUE(font);
  ReferenceFace ref("LiberationSans-Regular.ttf", 20);
  ULONG count = FONTOBJ_cGetAllGlyphHandles(font->fontObj(), nullptr);
  ASSERT_EQ(count, ULONG(ref.face()->num_glyphs));
  // Filled with a value that neither end should hold, so a handle left unwritten shows up below.
  std::vector<HGLYPH> handles(count, 0xFFFF);
  EXPECT_EQ(FONTOBJ_cGetAllGlyphHandles(font->fontObj(), handles.data()), count);
  EXPECT_EQ(handles.front(), 0u);
  EXPECT_EQ(handles.back(), count - 1);
  // The override changes the count that is answered, not the font itself, and lasts until it is
  // set back to 0.
  QvFontsSetGlyphCount(7);
  EXPECT_EQ(FONTOBJ_cGetAllGlyphHandles(font->fontObj(), nullptr), 7u);
  // A glyph beyond the font is no glyph.
  EXPECT_EQ(glyphOf(font->fontObj(), count, FO_GLYPHBITS), nullptr);
}

TEST_F(FontGlyphs, EveryQueryCanBeMadeToFail) {
  auto font = realize(logFont("Arial", -20));
  ASSERT_TRUE(font);
  FONTOBJ* fo = font->fontObj();
  HGLYPH hg = font->glyphIndex('A');
  ULONG size = 0;
  struct Case {
    ULONG query;
    std::function<bool()> answers;
  } cases[] = {
      {QV_FONTQUERY_PIFI, [&] { return FONTOBJ_pifi(fo) != nullptr; }},
      {QV_FONTQUERY_XFORM, [&] { return FONTOBJ_pxoGetXform(fo) != nullptr; }},
      {QV_FONTQUERY_GLYPHS,
       [&] { return glyphOf(fo, hg, FO_GLYPHBITS) != nullptr && glyphOf(fo, hg, FO_PATHOBJ) != nullptr; }},
      {QV_FONTQUERY_TRUETYPEFILE, [&] { return FONTOBJ_pvTrueTypeFontFile(fo, &size) != nullptr && size > 0; }},
      {QV_FONTQUERY_ALLGLYPHHANDLES, [&] { return FONTOBJ_cGetAllGlyphHandles(fo, nullptr) != 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_TRUE(c.answers());
    QvFontsFailQuery(c.query, TRUE);
    EXPECT_FALSE(c.answers());
    // The other queries must go on answering, which shows that the switch reaches only the query
    // it names.
    for (const Case& other : cases) {
      if (other.query != c.query) {
        EXPECT_TRUE(other.answers()) << "query " << other.query;
      }
    }
    // Must be cleared before the next round, which expects this query to answer again.
    QvFontsFailQuery(c.query, FALSE);
    EXPECT_TRUE(c.answers());
  }
  // The last round runs the file query once more as one of the others, so size holds its
  // successful answer.
  EXPECT_EQ(size, ULONG(font->fileImage().size()));
}

TEST_F(FontGlyphs, AForeignFontObjectIsRefused) {
  FONTOBJ stranger{};
  ULONG size = 5;
  SetLastError(0);
  EXPECT_EQ(FONTOBJ_pifi(&stranger), nullptr);
  // Read directly after the first refusal, before a later call can set the error again.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(FONTOBJ_pxoGetXform(nullptr), nullptr);
  EXPECT_EQ(FONTOBJ_pvTrueTypeFontFile(&stranger, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(FONTOBJ_cGetAllGlyphHandles(&stranger, nullptr), 0u);
  EXPECT_EQ(glyphOf(&stranger, 1, FO_GLYPHBITS), nullptr);
}

TEST_F(FontGlyphs, NoFaceNoFont) {
  qvtest::removeTree(hostPath("C:\\WINDOWS\\Fonts"));
  SetLastError(0);
  EXPECT_EQ(realize(logFont("Arial", -20)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

}  // namespace
