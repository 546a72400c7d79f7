// Text drawn without a printer font: TrueType as graphics on the banded device goes to the engine, which
// draws the glyphs and the opaque rectangle into the band; on the vector device a refused download is
// drawn glyph by glyph, as mask images (complemented rows padded to four bytes, ROP 0xB8, blanks left
// out) or, for simulated bold, as outlines.
#include "pclxl_text_fixture.h"

namespace txtest {
namespace {

using Fallback = TextTest;

constexpr HGLYPH kSpace = 3;  // the space of the Liberation fonts

// An engine bitmap standing for the band, owned for the test's scope.
class Band {
 public:
  // If creation or locking fails, pso_ stays null; the test asserts on get() before it calls
  // pixel(), which does not check. The device handle is put on the surface by hand, because the
  // text call gets its device from the surface it draws on.
  Band(ULONG iFormat, LONG cx, LONG cy, DHPDEV dhpdev) {
    hbm_ = EngCreateBitmap(SIZEL{cx, cy}, 0, iFormat, BMF_TOPDOWN, nullptr);
    pso_ = hbm_ ? EngLockSurface(reinterpret_cast<HSURF>(hbm_)) : nullptr;
    if (pso_) pso_->dhpdev = dhpdev;
  }
  ~Band() {
    // The lock is given back first, since a surface has to be unlocked before it is deleted.
    if (pso_) EngUnlockSurface(pso_);
    if (hbm_) EngDeleteSurface(reinterpret_cast<HSURF>(hbm_));
  }
  SURFOBJ* get() { return pso_; }
  // 1 for set pixels of a 1-bpp band; the 0x00RRGGBB-ordered bytes of a 24-bpp one.
  ULONG pixel(LONG x, LONG y) const {
    // lDelta is the byte step from one row to the next. At 1 bpp the leftmost pixel is the top
    // bit, so x = 10 reads byte 1 shifted right by 5. At 24 bpp the first byte is the lowest, so
    // the bytes 00 00 FF give 0xFF0000.
    const BYTE* row = static_cast<const BYTE*>(pso_->pvScan0) + y * pso_->lDelta;
    if (pso_->iBitmapFormat == BMF_1BPP) return (row[x / 8] >> (7 - x % 8)) & 1;
    const BYTE* p = row + 3 * x;
    return ULONG(p[0]) | ULONG(p[1]) << 8 | ULONG(p[2]) << 16;
  }

 private:
  HBITMAP hbm_ = nullptr;
  SURFOBJ* pso_ = nullptr;
};

TEST_F(Fallback, TrueTypeAsGraphicsOnTheBandGoesToTheEngine) {
  // SetUp built the text state without a DEVMODE, so it is released and built again from one that
  // asks for TrueType as graphics. The change is made to a copy, which leaves the device's own
  // settings as they were.
  XlTextStateRelease(dev());
  DEVMODEW dm = device->pSettings->dm;
  dm.dmTTOption = DMTT_BITMAP;
  ASSERT_TRUE(XlTextStateInit(dev(), &dm));
  device->core.iRenderMode = XL_RENDER_RASTER;
  // On the 24-bpp band the brush colours are expected back as pixel values unchanged. On the 1-bpp
  // band they are the pixel indexes themselves: ink 0 on paper 1.
  const struct {
    ULONG iFormat;
    ULONG fore, back;   // brush colours the call gets
    ULONG ink, paper;   // the band's pixels under a glyph and in the rest of the opaque rectangle
  } cases[] = {{BMF_24BPP, 0x000000, 0xFF0000, 0x000000, 0xFF0000}, {BMF_1BPP, 0, 1, 0, 1}};
  FONTOBJ* pfo = font(40);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iFormat);
    Band band(c.iFormat, 200, 80, so.dhpdev);
    ASSERT_NE(band.get(), nullptr);
    fore.iSolidColor = c.fore;
    back.iSolidColor = c.back;
    RECTL opaque = {0, 0, 200, 80};
    STROBJ* pstro = string(row({36, 37, 38}, 20, 50, 30));
    // The fixture's textOut() draws on its own surface, so the call is made directly with the
    // band.
    ASSERT_TRUE(XlTextOut(band.get(), pstro, pfo, &clip, nullptr, &opaque, &fore, &back, nullptr, 0x0D0D));
    pxldump::Dump d = dump();
    EXPECT_EQ(d.countOperators("Text"), 0u);
    EXPECT_EQ(d.countOperators("Rectangle"), 0u) << "the engine fills the opaque rectangle";
    EXPECT_EQ(d.countOperators("BeginFontHeader"), 0u);
    // This point is inside the opaque rectangle but clear of the glyphs, which start at x 20, 50
    // and 80 on a baseline at y 50.
    EXPECT_EQ(band.pixel(195, 5), c.paper);
    // The window around the glyphs holds 105 x 50 = 5250 pixels. A threshold of 50 shows that
    // something was drawn without tying the test to the exact shapes.
    int ink = 0;
    for (LONG y = 10; y < 60; ++y)
      for (LONG x = 15; x < 120; ++x) ink += band.pixel(x, y) == c.ink;
    EXPECT_GT(ink, 50) << "the glyphs are drawn";
    EXPECT_EQ(fore.iSolidColor, c.fore);
    EXPECT_EQ(back.iSolidColor, c.back);
  }
}

TEST_F(Fallback, RefusedDownloadDrawsMaskImagesOnTheVectorDevice) {
  FONTOBJ* pfo = font(40);
  // Without the font file there is nothing to download, which forces the glyph images. The failure
  // stays set until TearDown clears it.
  QvFontsFailQuery(QV_FONTQUERY_TRUETYPEFILE, TRUE);
  const std::vector<HGLYPH> glyphs = {36, kSpace, 37};
  ASSERT_TRUE(textOut(string(row(glyphs, 20, 50, 30)), pfo));
  pxldump::Dump d = dump();
  EXPECT_EQ(d.countOperators("Text"), 0u);
  EXPECT_EQ(d.countOperators("BeginFontHeader"), 0u);
  std::vector<const pxldump::Item*> begins = d.operators("BeginImage");
  std::vector<const pxldump::Item*> reads = d.operators("ReadImage");
  std::vector<const pxldump::Item*> cursors = d.operators("SetCursor");
  ASSERT_EQ(begins.size(), 2u) << "the space has no pixels and is left out";
  ASSERT_EQ(reads.size(), 2u);
  ASSERT_EQ(cursors.size(), 2u);
  EXPECT_EQ(d.countOperators("EndImage"), 2u);
  const pxldump::Item* space = d.firstOperator("SetColorSpace");
  ASSERT_NE(space, nullptr);
  // ROP 0xB8 paints the brush where the source is 0 and keeps the page where it is 1. With the
  // palette 0, 255 a complemented row therefore turns glyph pixels into 0, which take the text
  // colour, and the background into 1, which stays untouched.
  EXPECT_EQ(space->value("PaletteData")->numbers, (std::vector<double>{0, 255}));
  // Each SetROP overwrites the value until the first BeginImage ends the loop, leaving the ROP in
  // effect for the first image.
  double rop = -1;
  for (const pxldump::Item* it : d.operators())
    if (it->name() == "SetROP") rop = it->number("ROP3");
    else if (it->name() == "BeginImage") break;
  EXPECT_EQ(rop, 0xB8);

  const HGLYPH drawn[] = {36, 37};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(drawn[i]);
    HGLYPH hg = drawn[i];
    GLYPHDATA* data = nullptr;
    // The expected image comes from the same engine font, so the comparison does not depend on how
    // the glyph is rasterized.
    ASSERT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&data)), 1u);
    const GLYPHBITS& bits = *data->gdf.pgb;
    // The left-out space still takes its advance: the glyphs stand at 20, 50 and 80, so the second
    // drawn one is at 20 + 60.
    const LONG x = 20 + 60 * LONG(i);
    EXPECT_EQ(cursors[i]->value("Point")->numbers,
              (std::vector<double>{double(x + bits.ptlOrigin.x), double(50 + bits.ptlOrigin.y)}));
    EXPECT_EQ(begins[i]->number("SourceWidth"), bits.sizlBitmap.cx);
    EXPECT_EQ(begins[i]->number("SourceHeight"), bits.sizlBitmap.cy);
    // The engine's rows end on a byte, the image's on four: a width of 33 gives 5 bytes, padded to
    // 8.
    const size_t cbRow = size_t(bits.sizlBitmap.cx + 7) / 8, cbPadded = (cbRow + 3) & ~size_t(3);
    // The padding stays 0; only the glyph's own bytes are complemented.
    Bytes expected(cbPadded * size_t(bits.sizlBitmap.cy), 0);
    for (LONG y = 0; y < bits.sizlBitmap.cy; ++y)
      for (size_t b = 0; b < cbRow; ++b) expected[size_t(y) * cbPadded + b] = BYTE(~bits.aj[size_t(y) * cbRow + b]);
    EXPECT_EQ(reads[i]->data.bytes, expected);
  }
}

// Glyph bits a test chooses: handle 1 has no width, handle 2 is 8 x 2 pixels.
class HandGlyphs : public qv::engine::GlyphProvider {
 public:
  // Each answer is built in the same storage, so it holds only until the next call. Null is
  // returned for outlines and for unknown handles.
  GLYPHDATA* glyph(FONTOBJ*, HGLYPH hg, ULONG mode) override {
    if (mode != FO_GLYPHBITS || hg < 1 || hg > 2) return nullptr;
    auto* bits = reinterpret_cast<GLYPHBITS*>(storage_);
    bits->sizlBitmap = hg == 1 ? SIZEL{0, 5} : SIZEL{8, 2};
    bits->ptlOrigin = {1, -2};
    BYTE* rows = storage_ + offsetof(GLYPHBITS, aj);
    // Complemented, these two rows are 0x7E and 0xC3, the bytes the image test expects.
    rows[0] = 0x81;
    rows[1] = 0x3C;
    data_.gdf.pgb = bits;
    data_.hg = hg;
    return &data_;
  }

 private:
  // The eight spare bytes leave room for the rows behind the header, and the alignment allows the
  // cast to GLYPHBITS.
  alignas(GLYPHBITS) BYTE storage_[sizeof(GLYPHBITS) + 8] = {};
  GLYPHDATA data_ = {};
};

TEST_F(Fallback, GlyphImagesLeaveOutEmptyGlyphsAndPadTheirRows) {
  const struct {
    const char* name;
    BOOL fUnpadded;
    Bytes rows;
    double padBytes;  // -1: not written
  } cases[] = {{"rows padded to four bytes", FALSE, {0x7E, 0, 0, 0, 0xC3, 0, 0, 0}, -1},
               {"unpadded rows", TRUE, {0x7E, 0xC3}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FONTOBJ* pfo = font(40);
    HandGlyphs glyphs;
    qv::engine::attachGlyphProvider(pfo, &glyphs);
    QvFontsFailQuery(QV_FONTQUERY_TRUETYPEFILE, TRUE);
    device->core.encoder.fUnpaddedRows = c.fUnpadded;
    // The result is kept and checked only after the provider is detached. An assertion leaving the
    // test here would destroy glyphs while the font, which lives until TearDown, still points to
    // it.
    BOOL ok = textOut(string(row({1, 2}, 20, 50, 30)), pfo);
    qv::engine::attachGlyphProvider(pfo, nullptr);
    ASSERT_TRUE(ok);
    pxldump::Dump d = dump();
    ASSERT_EQ(d.countOperators("BeginImage"), 1u) << "the glyph without width is left out";
    const pxldump::Item* cursor = d.firstOperator("SetCursor");
    // Handle 2 stands at (50, 50) and its origin is (1, -2).
    EXPECT_EQ(cursor->value("Point")->numbers, (std::vector<double>{51, 48}));
    const pxldump::Item* read = d.firstOperator("ReadImage");
    EXPECT_EQ(read->data.bytes, c.rows);
    EXPECT_EQ(read->number("PadBytesMultiple", -1), c.padBytes);
  }
}

TEST_F(Fallback, SimulatedBoldIsDrawnAsOutlines) {
  FONTOBJ* pfo = font(40, FO_SIM_BOLD);
  QvFontsFailQuery(QV_FONTQUERY_TRUETYPEFILE, TRUE);
  device->core.encoder.state.bLineJoin = XlEnum::eRoundJoin;  // so that the join is written
  ASSERT_TRUE(textOut(string(row({36, 37}, 20, 50, 30)), pfo));
  pxldump::Dump d = dump();
  EXPECT_EQ(d.countOperators("BeginImage"), 0u);
  EXPECT_EQ(d.countOperators("NewPath"), 2u);
  EXPECT_EQ(d.countOperators("PaintPath"), 2u);
  const pxldump::Item* join = d.firstOperator("SetLineJoin");
  const pxldump::Item* cap = d.firstOperator("SetLineCap");
  const pxldump::Item* miter = d.firstOperator("SetMiterLimit");
  ASSERT_TRUE(join && cap && miter);
  EXPECT_EQ(join->number("LineJoinStyle"), 0) << "miter";
  EXPECT_EQ(cap->number("LineCapStyle"), 2) << "square";
  EXPECT_EQ(miter->number("MiterLength"), 5);
  // The sources in effect for the first glyph.
  const pxldump::Item *brush = nullptr, *pen = nullptr;
  // The loop stops at the first PaintPath. Brush and pen must both have the text's black, because
  // the bold shape is the filled outline widened by its stroke.
  for (const pxldump::Item* it : d.operators()) {
    if (it->name() == "PaintPath") break;
    if (it->name() == "SetBrushSource") brush = it;
    if (it->name() == "SetPenSource") pen = it;
  }
  ASSERT_TRUE(brush && pen);
  EXPECT_EQ(brush->number("GrayLevel", -1), 0);
  EXPECT_EQ(pen->number("GrayLevel", -1), 0);
}

TEST_F(Fallback, UnderlinesFollowTheGlyphImagesWithTheTextRop) {
  FONTOBJ* pfo = font(40);
  QvFontsFailQuery(QV_FONTQUERY_TRUETYPEFILE, TRUE);
  // The empty rectangle ends the list, so one underline is drawn.
  RECTL extra[] = {{20, 60, 140, 62}, {0, 0, 0, 0}};
  ASSERT_TRUE(textOut(string(row({36, 37}, 20, 50, 60)), pfo, extra));
  pxldump::Dump d = dump();
  std::vector<const pxldump::Item*> rects = d.operators("Rectangle");
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0]->value("BoundingBox")->numbers, (std::vector<double>{20, 60, 140, 62}));
  EXPECT_GT(rects[0]->offset, d.operators("EndImage").back()->offset);
  // The images leave 0xB8 in force, so the text ROP has to be set again between the last image and
  // the rectangle.
  double rop = -1;
  for (const pxldump::Item* it : d.operators())
    if (it->name() == "SetROP") rop = it->number("ROP3");
    else if (it->name() == "Rectangle") break;
  EXPECT_EQ(rop, 0xFC) << "not the images' ROP";
}

TEST_F(Fallback, AFailingGlyphQueryFailsTheCall) {
  FONTOBJ* pfo = font(40);
  QvFontsFailQuery(QV_FONTQUERY_TRUETYPEFILE, TRUE);
  // A first call that succeeds shows that the download refusal alone is no error; only the glyph
  // query added afterwards makes the second call fail.
  ASSERT_TRUE(textOut(string(row({36}, 20, 50, 0)), pfo));
  take();
  QvFontsFailQuery(QV_FONTQUERY_GLYPHS, TRUE);
  // Glyph 37 was not drawn by the first call, so its bits have to be queried now.
  EXPECT_FALSE(textOut(string(row({37}, 20, 50, 0)), pfo));
}

}  // namespace
}  // namespace txtest
