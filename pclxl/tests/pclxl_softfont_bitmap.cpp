// Bitmap soft fonts: which fonts go as bitmaps, the 24-byte header and the 10-byte character heads, a
// failing glyph query, and simulated bold on older systems.
#include "softfont_fixture.h"

#include <pclxl/config.h>

namespace sftest {
namespace {

// Downloads small synthetic or host fonts to a test device, decodes the bytes written and compares
// them with bytes worked out here from the driver's resolution and the engine's own glyph bits.
// Each test first makes the font or the device state that leads to a bitmap download, a refusal or
// a failure, then checks the return value, the decoded operators and the font state together. The
// engine's failure switches stay on until turned off, so a test resets them before the call that
// has to succeed.
class SoftFontBitmap : public SoftFontTest {
 protected:
  Bytes expectedHeader(ULONG cGlyphs) {
    INT x = XlCfgResolutionX(dev()->pInstance, dev()->pSettings);
    INT y = XlCfgResolutionY(dev()->pInstance, dev()->pSettings);
    // The fifth byte is 254 here, where an outline header has 1; the font's glyph count follows at
    // offset 6.
    Bytes h = {0, 0, 0, 0, 254, 0};
    be16(h, cGlyphs);
    // The segment size of 4 counts only the two 16-bit resolutions after it, not its own tag and
    // size.
    h.insert(h.end(), {'B', 'R', 0, 0, 0, 4});
    be16(h, DWORD(x));
    be16(h, DWORD(y));
    h.insert(h.end(), {0xFF, 0xFF, 0, 0, 0, 0});
    return h;
  }
  // Head and rows of a glyph as the engine gives its bits.
  static Bytes expectedChar(FONTOBJ* pfo, HGLYPH hg) {
    GLYPHDATA* pgd = nullptr;
    EXPECT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&pgd)), 1u);
    GLYPHBITS* gb = pgd->gdf.pgb;
    Bytes c = {0, 0};
    // The engine's y grows downwards and the character head's upwards, so a bitmap whose top is at
    // -30 is written as 30.
    be16(c, DWORD(gb->ptlOrigin.x)), be16(c, DWORD(-gb->ptlOrigin.y));
    be16(c, DWORD(gb->sizlBitmap.cx)), be16(c, DWORD(gb->sizlBitmap.cy));
    // Rows are padded to whole bytes only: a glyph 9 pixels wide and 3 high takes 2 * 3 = 6 bytes.
    c.insert(c.end(), gb->aj, gb->aj + (gb->sizlBitmap.cx + 7) / 8 * gb->sizlBitmap.cy);
    return c;
  }
};

TEST_F(SoftFontBitmap, FontsThatCannotGoAsOutlinesGoAsBitmaps) {
  TinyFont noPlatform3;
  noPlatform3.cmap3 = false;
  auto noCmap = tables(TinyFont());
  noCmap.erase("cmap");
  struct Case {
    const char* what;
    Bytes image;
    FLONG fl;
    const WCHAR* face;
  };
  const Case cases[] = {
      {"not TrueType", buildTtf(), FO_TYPE_RASTER, nullptr},
      {"no platform 3 cmap", buildTtf(noPlatform3), 0, nullptr},
      {"no cmap at all", assemble(noCmap), 0, nullptr},
      {"vertical face in mode 0", buildTtf(), 0, u"@Tiny"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FONTOBJ* pfo = fontOf(c.image, 40, c.fl, c.face);
    XlSoftFont* f = nullptr;
    // Glyph 1 is asked for twice, yet the checks below expect two characters, since a glyph
    // already sent is skipped.
    ASSERT_EQ(download(pfo, {1, 2, 1}, &f), 1);
    EXPECT_TRUE(XlSoftFontIsBitmap(f));
    EXPECT_EQ(nameOf(f).substr(0, 2), c.face ? "M@" : "MT") << "a bitmap name keeps the leading @";
    pxldump::Dump d = dump();
    std::vector<Bytes> header = dataOf(d, "ReadFontHeader");
    ASSERT_EQ(header.size(), 1u);
    // The count is that of the whole font, 4 glyphs, not of the 2 glyphs downloaded.
    EXPECT_EQ(header[0], expectedHeader(4));
    std::vector<Bytes> chars = dataOf(d, "ReadChar");
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0], expectedChar(pfo, 1));
    EXPECT_EQ(chars[1], expectedChar(pfo, 2));
    EXPECT_EQ(d.operators("ReadChar")[1]->number("CharCode"), 2);
    EXPECT_EQ(d.countOperators("EndChar"), 1u);
    XlSoftFontFreeAll(dev());
  }
}

TEST_F(SoftFontBitmap, ALargeGlyphGivesItsSizeAsUint32) {
  FONTOBJ* pfo = font(hostFont("DejaVuSans.ttf"), 1200, FO_TYPE_RASTER);
  // At this size the rows of one W pass 65535 bytes, the most a 16-bit length can hold.
  ASSERT_EQ(download(pfo, {QvFontsGlyphIndex(pfo, u'W')}), 1);
  pxldump::Dump d = dump();
  const pxldump::Item* c = d.firstOperator("ReadChar");
  ASSERT_NE(c, nullptr);
  EXPECT_GT(c->data.bytes.size(), 65535u);
  // 0xC2 is the PCL XL tag of a single uint32 value.
  EXPECT_EQ(c->value("CharDataSize")->type, 0xC2);
  EXPECT_EQ(c->number("CharDataSize"), c->data.bytes.size());
}

TEST_F(SoftFontBitmap, AFailingGlyphQueryClosesTheCharactersAndAnswersZero) {
  FONTOBJ* pfo = fontOf(buildTtf(), 40, FO_TYPE_RASTER);
  XlSoftFont* f = XlSoftFontFind(dev(), pfo, FALSE, FALSE);
  ASSERT_NE(f, nullptr);
  HGLYPH first = 1;
  // Glyph 1 goes before the failure is switched on, so the failing call meets a font that already
  // has its header and one character.
  ASSERT_EQ(XlSoftFontSendGlyphs(dev(), f, pfo, &first, nullptr, 1), 1);
  QvFontsFailQuery(QV_FONTQUERY_GLYPHS, TRUE);
  // The unsent glyph comes first and meets the failure; glyph 1 needs no query, being sent
  // already.
  HGLYPH glyphs[] = {2, 1};
  EXPECT_EQ(XlSoftFontSendGlyphs(dev(), f, pfo, glyphs, nullptr, 2), 0);
  QvFontsFailQuery(QV_FONTQUERY_GLYPHS, FALSE);
  EXPECT_FALSE(state()->fCharOpen);
  EXPECT_EQ(XlSoftFontSendGlyphs(dev(), f, pfo, glyphs, nullptr, 2), 1) << "the failed glyph is sent later";
  pxldump::Dump d = dump();
  // Glyph 1 once and glyph 2 once: the failed call must neither write a character nor mark glyph 2
  // as sent.
  EXPECT_EQ(d.countOperators("ReadChar"), 2u);
  EXPECT_EQ(d.countOperators("BeginChar"), d.countOperators("EndChar"));
}

TEST_F(SoftFontBitmap, AZeroSizeGlyphClosesTheCharactersAndAnswersZero) {
  FONTOBJ* pfo = font(hostFont("DejaVuSans.ttf"), 40, FO_TYPE_RASTER);
  const HGLYPH a = QvFontsGlyphIndex(pfo, u'A'), space = QvFontsGlyphIndex(pfo, u' ');
  QvFontsEmptyBlankGlyphs(TRUE);
  EXPECT_EQ(download(pfo, {a, space}), 0);
  EXPECT_FALSE(state()->fCharOpen);
  pxldump::Dump d = dump();
  EXPECT_EQ(d.countOperators("ReadChar"), 1u) << "the glyph before it went";
  EXPECT_EQ(d.countOperators("BeginChar"), 1u);
  EXPECT_EQ(d.countOperators("EndChar"), 1u);
  QvFontsEmptyBlankGlyphs(FALSE);
  EXPECT_EQ(download(pfo, {a, space}), 1) << "a blank pixel goes";
  // Only the blank goes now; A was marked as sent although the call that sent it answered 0.
  EXPECT_EQ(dump().countOperators("ReadChar"), 1u);
}

TEST_F(SoftFontBitmap, AFontWithoutAGlyphCountIsRefused) {
  // The raster flag takes the bitmap path and 0 the outline path; both need the glyph count before
  // anything is written.
  for (FLONG fl : {FLONG(FO_TYPE_RASTER), FLONG(0)}) {
    SCOPED_TRACE(fl);
    FONTOBJ* pfo = fontOf(buildTtf(), 40, fl);
    QvFontsFailQuery(QV_FONTQUERY_ALLGLYPHHANDLES, TRUE);
    XlSoftFont* f = nullptr;
    EXPECT_EQ(download(pfo, {1}, &f), 0);
    EXPECT_EQ(f, nullptr);
    QvFontsFailQuery(QV_FONTQUERY_ALLGLYPHHANDLES, FALSE);
    // A refusal leaves no half-made entry in the list and no bytes in the stream.
    EXPECT_EQ(state()->cLive, 0);
    EXPECT_TRUE(take().empty());
  }
}

TEST_F(SoftFontBitmap, SimulatedBoldBitmapsAreRefusedOnWindows2000) {
  struct Case {
    DWORD os;
    FLONG fl;
    INT boldValue;
    bool accepted;
    bool bitmap;
  };
  const Case cases[] = {
      {0x500, FO_TYPE_RASTER | FO_SIM_BOLD, 100, false, true},
      {0x501, FO_TYPE_RASTER | FO_SIM_BOLD, 100, true, true},
      {0x500, FO_SIM_BOLD, 0, false, true},   // no printer bold: a bitmap, refused
      {0x500, FO_SIM_BOLD, 100, true, false},  // the printer emboldens the outline
      {0x501, FO_SIM_ITALIC, 100, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.os << " " << c.fl << " " << c.boldValue);
    // The system version and the bold value are set before the find, which is where a font is
    // accepted and its kind chosen.
    instance->dwOsVersion = c.os;
    device->core.iBoldStroke = c.boldValue;
    FONTOBJ* pfo = fontOf(buildTtf(), 40, c.fl);
    XlSoftFont* f = XlSoftFontFind(dev(), pfo, FALSE, FALSE);
    EXPECT_EQ(f != nullptr, c.accepted);
    // A refused font has no entry to ask, so the kind is compared for accepted rows only.
    if (f) {
      EXPECT_EQ(XlSoftFontIsBitmap(f) != 0, c.bitmap);
    }
    XlSoftFontFreeAll(dev());
  }
}

}  // namespace
}  // namespace sftest
