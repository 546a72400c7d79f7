// The vector device's blits: what each source and translation sends, what the engine converts first and
// hands back through CopyBits, shifted origins, and sources the engine cannot read.
#include "pclxl_images_blit_fixture.h"

namespace {

using blittest::Bitmap;

// The helper goes through the device's CORE_SLOT_COPYBITS slot rather than calling a driver
// function by name, so the tests take the route the engine would.
class VectorBlit : public blittest::BlitTest {
 protected:
  // The clip is null here, so a test that needs one calls the slot itself. The rectangle and point
  // arrive by value, which gives the call its own copies to point at.
  BOOL copyBits(SURFOBJ* psoSrc, XLATEOBJ* pxlo, RECTL dest, POINTL src = {0, 0}) {
    return blittest::slot<blittest::CopyBitsFn>(CORE_SLOT_COPYBITS)(surface(), psoSrc, nullptr, pxlo, &dest, &src);
  }
};

// The translation entries decide the form of a 1-bit image. {1, 0} goes out with direct mapping
// and flipped bits, so 0xF0 0x0F becomes 0x0F 0xF0. The other two pairs keep their bits and travel
// with an indexed palette; {0, 0} could not be expressed by direct mapping, since both bit values
// give one colour.
TEST_F(VectorBlit, WhiteBlackOneBitIsSentInvertedAndOtherPairsAsAPalette) {
  open(blittest::kVectorMode);
  Bitmap src(BMF_1BPP, 16, 2);
  src.row(0)[0] = 0xF0, src.row(0)[1] = 0x0F;
  src.row(1)[0] = 0x81, src.row(1)[1] = 0x00;
  struct Case {
    const char* name;
    ULONG entries[2];
    bool inverted;
  } cases[] = {{"white, black", {1, 0}, true}, {"black, white", {0, 1}, false}, {"black, black", {0, 0}, false}};
  for (const Case& c : cases) {
    XLATEOBJ* pxlo = qv::engine::createTableXlate(c.entries, 2, BMF_1BPP);
    ASSERT_TRUE(copyBits(src.get(), pxlo, {100, 50, 116, 52})) << c.name;
    qv::engine::deleteXlate(pxlo);
    pxldump::Dump d;
    // Each pass expects exactly one image, so this read has to cover just the output since the
    // previous read.
    auto images = this->images(&d);
    ASSERT_EQ(images.size(), 1u) << c.name;
    EXPECT_EQ(images[0].colorMapping, c.inverted ? 0u : 1u) << c.name;
    EXPECT_EQ(images[0].x, 100);
    EXPECT_EQ(images[0].y, 50);
    for (LONG y = 0; y < 2; ++y) {
      std::vector<uint8_t> expected(src.row(y), src.row(y) + 2);
      // The complement is taken over whole bytes; with 16 pixels per row there are no spare bits
      // at the end that would need masking.
      if (c.inverted)
        for (auto& b : expected) b = uint8_t(~b);
      EXPECT_EQ(images[0].row(size_t(y)), expected) << c.name;
    }
    // Direct mapping needs no palette, so the colour space is examined for the indexed pairs
    // alone.
    if (!c.inverted) {
      const pxldump::Item* cs = d.firstOperator("SetColorSpace");
      ASSERT_NE(cs, nullptr) << c.name;
      EXPECT_NE(cs->attribute("PaletteData"), nullptr) << c.name;
    }
  }
  // Sent as they are: the engine did not call back.
  EXPECT_EQ(blittest::g_copyBitsCalls, 0);
}

// The order matters to the printer: the clip and the palette have to be in force when the image
// begins, because the image is drawn with the state set before it.
TEST_F(VectorBlit, ClipAndColourSpaceComeBeforeTheImage) {
  open(blittest::kVectorMode);
  Bitmap src(BMF_1BPP, 16, 2);
  src.fill(0x00);
  CLIPOBJ* pco = EngCreateClip();
  ASSERT_NE(pco, nullptr);
  pco->iDComplexity = DC_RECT;
  pco->rclBounds = {100, 50, 110, 52};
  // Two equal entries force the palette form, which guarantees a SetColorSpace operator to compare
  // with the others.
  const ULONG entries[2] = {0, 0};
  XLATEOBJ* pxlo = qv::engine::createTableXlate(entries, 2, BMF_1BPP);
  RECTL dest = {100, 50, 116, 52};
  POINTL origin = {0, 0};
  ASSERT_TRUE(blittest::slot<blittest::CopyBitsFn>(CORE_SLOT_COPYBITS)(surface(), src.get(), pco, pxlo, &dest,
                                                                         &origin));
  qv::engine::deleteXlate(pxlo);
  EngDeleteClip(pco);
  std::vector<std::string> names = dump().operatorNames();
  // A name that is absent gives names.size(), a position after every real one. Once BeginImage is
  // known to be present, the two comparisons below therefore also prove that the clip and the
  // colour space were written.
  auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  ASSERT_LT(at("BeginImage"), std::ptrdiff_t(names.size()));
  EXPECT_LT(at("SetClipRectangle"), at("SetColorSpace"));
  EXPECT_LT(at("SetColorSpace"), at("BeginImage"));
}

// An indexed image keeps its pixel bytes as they are, and the translation table travels as the
// palette instead of being applied to the pixels.
TEST_F(VectorBlit, EightBitSourceOnAColourDeviceSendsItsPalette) {
  open(blittest::kVectorMode);
  makeColour();
  Bitmap src(BMF_8BPP, 8, 1);
  for (int i = 0; i < 8; ++i) src.row(0)[i] = BYTE(i * 30);
  std::vector<ULONG> table(256);
  // Red sits in the low byte and blue in bits 16 to 23, with green left at zero. Entry 7 is
  // 0x00F80007, so a palette written in the wrong component order would show up in the checks
  // below.
  for (ULONG i = 0; i < 256; ++i) table[i] = i | (255 - i) << 16;
  XLATEOBJ* pxlo = qv::engine::createTableXlate(table.data(), 256, BMF_24BPP);
  ASSERT_TRUE(copyBits(src.get(), pxlo, {0, 0, 8, 1}));
  qv::engine::deleteXlate(pxlo);
  pxldump::Dump d;
  auto images = this->images(&d);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].colorMapping, 1u);
  EXPECT_EQ(images[0].row(0), std::vector<uint8_t>(src.row(0), src.row(0) + 8));
  const pxldump::Item* cs = d.firstOperator("SetColorSpace");
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->number("ColorSpace"), 2);
  const pxldump::Value* palette = cs->value("PaletteData");
  ASSERT_NE(palette, nullptr);
  // 256 entries of three components each make 768 bytes, so entry n starts at 3 * n.
  ASSERT_EQ(palette->size(), 768u);
  EXPECT_EQ(palette->number(3 * 7), 7);       // entry 7: red 7
  EXPECT_EQ(palette->number(3 * 7 + 2), 248);  // blue 255 - 7
}

// With 24-bit sources on a colour device the driver does the translation itself. Only the source
// palette differs between the cases: RGB to RGB leaves the bytes alone, while BGR to RGB swaps the
// first and third byte of each pixel, turning 10, 20, 30 into 30, 20, 10.
TEST_F(VectorBlit, TwentyFourBitTranslations) {
  open(blittest::kVectorMode);
  makeColour();
  Bitmap src(BMF_24BPP, 2, 1);
  const BYTE pixels[6] = {10, 20, 30, 40, 50, 60};
  std::copy(pixels, pixels + 6, src.row(0));
  HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  struct Case {
    const char* name;
    HPALETTE hpalSrc;
    std::vector<uint8_t> row;
  } cases[] = {{"identity", rgb, {10, 20, 30, 40, 50, 60}}, {"red and blue exchanged", bgr, {30, 20, 10, 60, 50, 40}}};
  for (const Case& c : cases) {
    enc()->state.bColorSpace = 0;  // each case's stream names its colour space
    XLATEOBJ* pxlo = qv::engine::createXlate(BMF_24BPP, c.hpalSrc, BMF_24BPP, rgb);
    ASSERT_TRUE(copyBits(src.get(), pxlo, {0, 0, 2, 1})) << c.name;
    qv::engine::deleteXlate(pxlo);
    auto images = this->images();
    ASSERT_EQ(images.size(), 1u) << c.name;
    EXPECT_EQ(images[0].row(0), c.row) << c.name;
    // The counter is not reset between the cases, so zero here covers the earlier case as well.
    EXPECT_EQ(blittest::g_copyBitsCalls, 0) << "sent without the engine: " << c.name;
  }
  // The translations are made from these palettes inside the loop, so the palettes are released
  // after the last one is gone.
  EngDeletePalette(rgb);
  EngDeletePalette(bgr);
}

// Source and destination are both 16 by 8 in size, so no scaling is involved. What sends each case
// to the engine is the pixel format or, in the last one, a left edge of 26 beyond a right edge of
// 10.
TEST_F(VectorBlit, SourcesThePrinterCannotTakeComeBackThroughCopyBits) {
  open(blittest::kVectorMode);
  struct Case {
    const char* name;
    ULONG format;
    RECTL dest;
  } cases[] = {{"16 bpp", BMF_16BPP, {10, 10, 26, 18}},
               {"24 bpp on a bilevel device", BMF_24BPP, {10, 10, 26, 18}},
               {"mirrored destination", BMF_1BPP, {26, 10, 10, 18}}};
  for (const Case& c : cases) {
    // Clearing the count per case makes each one prove its own callback; otherwise the first would
    // satisfy the check for the rest.
    blittest::g_copyBitsCalls = 0;
    Bitmap src(c.format, 16, 8);
    src.fill(0x00);
    RECTL rclSrc = {0, 0, 16, 8}, dest = c.dest;
    auto stretchBlt = blittest::slot<blittest::StretchBltFn>(CORE_SLOT_STRETCHBLT);
    ASSERT_TRUE(stretchBlt(surface(), src.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &rclSrc, nullptr,
                           COLORONCOLOR))
        << c.name;
    // The engine's bitmap came back in the surface's format and went out as an image.
    EXPECT_GE(blittest::g_copyBitsCalls, 1) << c.name;
    // The format recorded in the callback shows that the engine converted the pixels to the
    // bilevel surface's one bit before handing them back.
    EXPECT_EQ(blittest::g_copyBitsFormat, ULONG(BMF_1BPP)) << c.name;
    auto images = this->images();
    ASSERT_GE(images.size(), 1u) << c.name;
    EXPECT_EQ(images[0].colorDepth, 0u) << c.name;
  }
}

// Image rows start on a byte boundary, so a source column inside a byte means shifting the whole
// row left. For column 3, the five bits left in the first byte are followed by the top three of
// the next, giving 0x9A, and the remaining five bits give 0xA8.
TEST_F(VectorBlit, SubByteOriginsAreShifted) {
  ULONG grays[16];
  // Multiplying by 0x111111 puts the same value in all three components, for example 5 becomes
  // 0x555555, so the table is a ramp of 16 grays.
  for (ULONG i = 0; i < 16; ++i) grays[i] = i * 0x111111;
  struct Case {
    const char* name;
    ULONG format;
    LONG cx, x;                     // pixels sent, source column
    std::vector<uint8_t> expected;  // the row sent, bits past the width masked
    uint8_t lastMask;
  } cases[] = {
      // Bits 3..15 of 10110011 01010101: 10011 01010101.
      {"1 bit at bit 3", BMF_1BPP, 13, 3, {0b10011010, 0b10101000}, 0xF8},
      // Pixels 1..5 of 1 2 3 4 5 6 7 8: 2 3 4 5 6, on a colour device with a gray palette.
      {"4 bits at an odd pixel", BMF_4BPP, 5, 1, {0x23, 0x45, 0x60}, 0xF0},
  };
  for (const Case& c : cases) {
    // The device is opened and closed within the pass because the 4-bit case turns it into a
    // colour device, which must not carry over to another case.
    open(blittest::kVectorMode);
    const BOOL f4 = c.format == BMF_4BPP;
    if (f4) makeColour();
    Bitmap src(c.format, 32, 1);
    const BYTE bits[2][4] = {{0b10110011, 0b01010101, 0xFF, 0xFF}, {0x12, 0x34, 0x56, 0x78}};
    // The comparison above yields 0 or 1, so it also picks the matching row of source bits.
    std::copy(bits[f4], bits[f4] + 4, src.row(0));
    XLATEOBJ* pxlo = f4 ? qv::engine::createTableXlate(grays, 16, BMF_4BPP) : nullptr;
    ASSERT_TRUE(copyBits(src.get(), pxlo, {0, 0, c.cx, 1}, {c.x, 0})) << c.name;
    if (pxlo) qv::engine::deleteXlate(pxlo);
    auto images = this->images();
    ASSERT_EQ(images.size(), 1u) << c.name;
    EXPECT_EQ(images[0].sourceWidth, uint32_t(c.cx)) << c.name;
    std::vector<uint8_t> row = images[0].row(0);
    ASSERT_EQ(row.size(), c.expected.size()) << c.name;
    // Bits after the last pixel are unspecified. 13 one-bit pixels use five bits of the second
    // byte, hence 0xF8; five 4-bit pixels use the high half of the third, hence 0xF0.
    row.back() &= c.lastMask;
    EXPECT_EQ(row, c.expected) << c.name;
    close();
  }
}

// A destination whose top, 13, lies below its bottom, 10, is handled by sending the rows in
// reverse order, without the engine. This differs from a left-to-right mirror, which does go
// through the engine. The height written is still a positive 3.
TEST_F(VectorBlit, UpsideDownDestinationSendsTheLastRowFirst) {
  open(blittest::kVectorMode);
  Bitmap src(BMF_1BPP, 8, 3);
  src.row(0)[0] = 0x01, src.row(1)[0] = 0x02, src.row(2)[0] = 0x03;
  RECTL dest = {10, 13, 18, 10}, rclSrc = {0, 0, 8, 3};
  auto stretchBlt = blittest::slot<blittest::StretchBltFn>(CORE_SLOT_STRETCHBLT);
  ASSERT_TRUE(stretchBlt(surface(), src.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &rclSrc, nullptr,
                         COLORONCOLOR));
  EXPECT_EQ(blittest::g_copyBitsCalls, 0);
  auto images = this->images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].destHeight, 3u);
  ASSERT_EQ(images[0].rows.size(), 3u);
  EXPECT_EQ(images[0].row(0), std::vector<uint8_t>{0x03});
  EXPECT_EQ(images[0].row(2), std::vector<uint8_t>{0x01});
}

// When source and destination are the same device surface there are no pixels to read back, so the
// blit turns into one filled rectangle and no image.
TEST_F(VectorBlit, SourceOfTheDeviceItselfErasesToWhite) {
  open(blittest::kVectorMode);
  RECTL dest = {5, 6, 50, 60};
  POINTL origin = {0, 0};
  auto copy = blittest::slot<blittest::CopyBitsFn>(CORE_SLOT_COPYBITS);
  ASSERT_TRUE(copy(surface(), surface(), nullptr, nullptr, &dest, &origin));
  pxldump::Dump d = dump();
  EXPECT_EQ(d.countOperators("BeginImage"), 0u);
  EXPECT_EQ(d.countOperators("Rectangle"), 1u);
  // Without a rectangle there is nothing to erase.
  SetLastError(0);
  // The erase needs the destination rectangle for its extent, so a null one fails with an error
  // code instead of filling some default area.
  EXPECT_FALSE(copy(surface(), surface(), nullptr, nullptr, nullptr, &origin));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// The ROP alone decides whether a missing source matters. 0xF0 depends on the pattern only and can
// be drawn; 0xCC is a plain source copy and cannot.
TEST_F(VectorBlit, SourcelessBitBlts) {
  open(blittest::kVectorMode);
  BRUSHOBJ brush = {};
  brush.iSolidColor = 0;
  RECTL dest = {10, 10, 40, 40};
  auto bitBlt = blittest::slot<blittest::BitBltFn>(CORE_SLOT_BITBLT);
  // A pattern fill becomes a rectangle.
  EXPECT_TRUE(bitBlt(surface(), nullptr, nullptr, nullptr, nullptr, &dest, nullptr, nullptr, &brush, nullptr, 0xF0F0));
  EXPECT_EQ(dump().countOperators("Rectangle"), 1u);
  // A ROP that reads a source it was not given is refused.
  SetLastError(0);
  EXPECT_FALSE(bitBlt(surface(), nullptr, nullptr, nullptr, nullptr, &dest, nullptr, nullptr, &brush, nullptr, 0xCCCC));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // Refusal has to come before any drawing. The zero also relies on the earlier dump having
  // consumed the first rectangle.
  EXPECT_EQ(dump().countOperators("Rectangle"), 0u);
}

TEST_F(VectorBlit, WatermarkRopIsTheWholeMixAndEndsWithItsCall) {
  open(blittest::kVectorMode);
  BRUSHOBJ brush = {};
  brush.iSolidColor = 0;
  RECTL dest = {10, 10, 40, 40};
  auto bitBlt = blittest::slot<blittest::BitBltFn>(CORE_SLOT_BITBLT);
  // The result is -1 when the output holds no SetROP, so a ROP left out because it was thought
  // unchanged cannot pass for a real value.
  auto firstRop = [&]() {
    pxldump::Dump d = dump();
    const pxldump::Item* rop = d.firstOperator("SetROP");
    return rop ? int(rop->number("ROP3")) : -1;
  };
  // A watermark fill that leaves the page as it is still sets the watermark's ROP: P or D.
  device()->core.dwWatermarkMode = 1;
  // The same mix is stored in both bytes. R2_MERGEPEN is pen OR destination: with P as 0xF0 and D
  // as 0xAA that is 0xFA, and with a source, S as 0xCC, it is 0xEE.
  device()->core.dwWatermarkRop2 = R2_MERGEPEN | R2_MERGEPEN << 8;
  EXPECT_TRUE(bitBlt(surface(), nullptr, nullptr, nullptr, nullptr, &dest, nullptr, nullptr, &brush, nullptr, 0xAAAA));
  EXPECT_EQ(firstRop(), 0xFA);
  // The next call's own ROP is written.
  device()->core.dwWatermarkMode = 0;
  EXPECT_TRUE(bitBlt(surface(), nullptr, nullptr, nullptr, nullptr, &dest, nullptr, nullptr, &brush, nullptr, 0xF0F0));
  // The watermark's 0xFA must not remain in the stream's state, or this fill would be merged with
  // the page.
  EXPECT_EQ(firstRop(), 0xF0);
  // An image in watermark mode: the source form of the mix, S or D.
  device()->core.dwWatermarkMode = 1;
  Bitmap src(BMF_1BPP, 8, 1);
  POINTL origin = {0, 0};
  RECTL small = {0, 0, 8, 1};
  EXPECT_TRUE(bitBlt(surface(), src.get(), nullptr, nullptr, nullptr, &small, &origin, nullptr, nullptr, nullptr,
                     0xCCCC));
  EXPECT_EQ(firstRop(), 0xEE);
}

// ROP 0xB8 keeps the page where the source bit is 1 and paints the brush where it is 0. The image
// therefore depends on the brush, which has to be set before the image begins.
TEST_F(VectorBlit, TransparentRopsKeepTheBrushColour) {
  open(blittest::kVectorMode);
  Bitmap src(BMF_1BPP, 8, 1);
  src.row(0)[0] = 0x3C;
  BRUSHOBJ brush = {};
  brush.iSolidColor = 0;
  RECTL dest = {0, 0, 8, 1};
  POINTL origin = {0, 0};
  auto bitBlt = blittest::slot<blittest::BitBltFn>(CORE_SLOT_BITBLT);
  ASSERT_TRUE(bitBlt(surface(), src.get(), nullptr, nullptr, nullptr, &dest, &origin, nullptr, &brush, nullptr, 0xB8B8));
  pxldump::Dump d = dump();
  std::vector<std::string> names = d.operatorNames();
  auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  ASSERT_LT(at("SetBrushSource"), at("BeginImage"));
  EXPECT_EQ(d.firstOperator("SetROP")->number("ROP3"), 0xB8);
}

// In this mode a pattern fill strokes the outline of the clip, so the output has a painted path
// and a pen width but no filled rectangle.
TEST_F(VectorBlit, WatermarkOutlineStrokesTheClipWithItsPen) {
  open(blittest::kVectorMode);
  device()->core.dwWatermarkMode = 10;
  device()->core.dwWatermarkPenWidth = 72;
  device()->core.dwWatermarkRop2 = R2_COPYPEN | R2_COPYPEN << 8;
  CLIPOBJ* pco = EngCreateClip();
  ASSERT_NE(pco, nullptr);
  pco->iDComplexity = DC_RECT;
  pco->rclBounds = {100, 100, 400, 300};
  BRUSHOBJ brush = {};
  brush.iSolidColor = 0;
  RECTL dest = {100, 100, 400, 300};
  auto bitBlt = blittest::slot<blittest::BitBltFn>(CORE_SLOT_BITBLT);
  EXPECT_TRUE(bitBlt(surface(), nullptr, nullptr, pco, nullptr, &dest, nullptr, nullptr, &brush, nullptr, 0xF0F0));
  EngDeleteClip(pco);
  pxldump::Dump d = dump();
  EXPECT_EQ(d.countOperators("Rectangle"), 0u);
  EXPECT_GE(d.countOperators("PaintPath"), 1u);
  const pxldump::Item* pen = d.firstOperator("SetPenWidth");
  ASSERT_NE(pen, nullptr);
  // The width is in 1/720 inch, so 72 is a tenth of an inch, or 60 units at 600 dpi. Multiplying
  // first matters in integer arithmetic, as 72 / 720 alone would be zero.
  EXPECT_EQ(pen->number("PenWidth"), device()->core.xResolution * 72 / 720);
}

TEST_F(VectorBlit, DestinationOtherThanTheDeviceIsRefused) {
  open(blittest::kVectorMode);
  Bitmap src(BMF_1BPP, 8, 8), other(BMF_1BPP, 8, 8);
  RECTL dest = {0, 0, 8, 8};
  POINTL origin = {0, 0};
  // The copy is a memory bitmap that carries the real device's dhpdev, so matching that handle
  // alone is not enough to be accepted as the destination.
  SURFOBJ fake = *other.get();
  fake.dhpdev = surface()->dhpdev;
  SetLastError(0);
  EXPECT_FALSE(XlVectorCopyBits(device(), &fake, src.get(), nullptr, nullptr, &dest, &origin));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace
