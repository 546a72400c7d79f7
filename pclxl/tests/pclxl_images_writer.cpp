// The image writer: its bytes, its blocks under the image limit, white-row trimming, padding, the
// PackBits-or-none method, 24-bit conversion, and every method decoding back to its source.
#include "pclxl_images_fixture.h"

#include <pclxl/xl_tags.h>

namespace {

using imgtest::Bytes;
using imgtest::Picture;

class Writer : public imgtest::ImageTest {
 protected:
  // The clip cache settled, so that an image's bytes start at its cursor.
  void settle() {
    // Setting the clip writes whatever it needs now, and the bytes taken are thrown away. Tests
    // that compare exact bytes or expect no output at all depend on this.
    XlSetClip(enc(), nullptr);
    take();
  }
};

// Just the bytes the pixels need are copied, without the extra bytes the stride may add, which
// matches how the decoded rows are compared.
std::vector<uint8_t> rowOf(Picture& p, LONG y) { return std::vector<uint8_t>(p.row(y), p.row(y) + p.rowBytes()); }

// A band bitmap over the picture's rows.
SURFOBJ bandSurface(Picture& p) {
  // The surface borrows the picture's bits, so the picture must outlive it. Fields not set here
  // stay zero.
  SURFOBJ so = {};
  so.iBitmapFormat = p.iFormat;
  so.pvScan0 = p.bits.data();
  so.lDelta = p.stride;
  so.sizlBitmap = SIZEL{p.cx, p.cy};
  return so;
}

// The rows are drawn in order from the caller's generator, so a fixed seed gives the same picture
// on each run.
void fillRandom(Picture& p, std::mt19937& rng, double runs) {
  for (LONG y = 0; y < p.cy; ++y) {
    std::vector<BYTE> bytes = imgtest::randomBytes(rng, p.rowBytes(), runs);
    std::copy(bytes.begin(), bytes.end(), p.row(y));
  }
}

TEST_F(Writer, TwoRowOneBitImageBytes) {
  start();
  settle();
  Picture p(BMF_1BPP, 16, 2);
  p.row(0)[0] = 0x0F, p.row(0)[1] = 0xF0;
  p.row(1)[0] = 0xAA, p.row(1)[1] = 0x55;
  ASSERT_TRUE(write(p, {10, 20, 26, 22}));
  // Rows are two bytes wide and padded to four by repeating the last byte. Each row packs to five
  // bytes: control 0x01 announces two literals, and 0xFF a run of two. Two rows make the data
  // length of 10.
  const Bytes expected = {
      0xD3, 10, 0, 20, 0, 0xF8, 0x4C, 0x6B,            // SetCursor (10, 20)
      0xC0, 0, 0xF8, 100, 0xC0, 0, 0xF8, 98,           // ColorMapping direct, ColorDepth 1 bit
      0xC1, 16, 0, 0xF8, 108, 0xC1, 2, 0, 0xF8, 107,   // SourceWidth 16, SourceHeight 2
      0xD1, 16, 0, 2, 0, 0xF8, 103, 0xB0,              // DestinationSize, BeginImage
      0xC1, 0, 0, 0xF8, 109, 0xC1, 2, 0, 0xF8, 99,     // StartLine 0, BlockHeight 2
      0xC0, 1, 0xF8, 101, 0xB1,                        // CompressMode RLE, ReadImage
      0xFA, 10, 0, 0, 0,                               // data length
      0x01, 0x0F, 0xF0, 0xFF, 0xF0,                    // two literals, padding as a run of 2
      0x01, 0xAA, 0x55, 0xFF, 0x55,
      0xB2};                                           // EndImage
  Bytes actual = take();
  EXPECT_EQ(actual, expected) << xltest::hex(std::string(actual.begin(), actual.end()));
}

// The limit is 1024 bytes per block. A 2000-pixel row takes 250 bytes, 252 with padding, so four
// raw rows make 1008 and a fifth would not fit. Sixty rows of random data therefore need at least
// 15 blocks.
TEST_F(Writer, BlocksStayWithinTheImageLimit) {
  useOptions([](CoreOptions& o) { o.imageBlockKb = 1; });
  start();
  std::mt19937 rng(7);
  Picture p(BMF_1BPP, 2000, 60);
  fillRandom(p, rng, 0);
  ASSERT_TRUE(write(p, {0, 0, 2000, 60}));
  auto images = this->images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_GE(images[0].blocks.size(), 15u);
  // Each block must start where the one before it ended; with the final sum of 60 this shows that
  // no row is dropped or sent twice.
  uint32_t next = 0;
  for (const auto& block : images[0].blocks) {
    EXPECT_LE(block.dataLength, 1024u);
    EXPECT_EQ(block.startLine, next);
    next += block.blockHeight;
  }
  EXPECT_EQ(next, 60u);
  for (LONG y = 0; y < p.cy; ++y) ASSERT_EQ(images[0].row(size_t(y)), rowOf(p, y)) << y;
}

// Leading and trailing white rows are dropped, and the destination has to shrink with them or the
// rest would be drawn in the wrong place. Rows 3 to 7 hold ink, so the top moves from 200 to 203
// and the height falls from 10 to 5.
TEST_F(Writer, TrimmingMovesTheDestination) {
  start();
  Picture p(BMF_1BPP, 32, 10);
  for (LONG y = 3; y < 8; ++y) p.row(y)[1] = BYTE(y);
  ASSERT_TRUE(write(p, {100, 200, 132, 210}, TRUE));
  auto images = this->images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].x, 100);
  EXPECT_EQ(images[0].y, 203);
  EXPECT_EQ(images[0].sourceHeight, 5u);
  EXPECT_EQ(images[0].destHeight, 5u);
  for (LONG y = 3; y < 8; ++y) EXPECT_EQ(images[0].row(size_t(y - 3)), rowOf(p, y));

  // Without the flag every row goes.
  ASSERT_TRUE(write(p, {100, 200, 132, 210}));
  images = this->images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].sourceHeight, 10u);
}

TEST_F(Writer, TrimmingInvertedBitsTakesZeroRowsAsWhite) {
  start();
  // {white, black} data: 0x00 rows are white, 0xFF rows black.
  Picture p(BMF_1BPP, 8, 6, 0x00);
  p.row(2)[0] = 0xFF;
  p.row(3)[0] = 0x0F;
  // White is judged by the meaning of the source bits, while the output is inverted. Rows 2 and 3
  // survive, the top becomes 10 + 2, and 0xFF and 0x0F go out as 0x00 and 0xF0. Testing for 0xFF
  // as white would trim the wrong rows.
  ASSERT_TRUE(write(p, {0, 10, 8, 16}, TRUE, FALSE, TRUE));
  auto images = this->images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].y, 12);
  ASSERT_EQ(images[0].sourceHeight, 2u);
  EXPECT_EQ(images[0].row(0), std::vector<uint8_t>{0x00});
  EXPECT_EQ(images[0].row(1), std::vector<uint8_t>{0xF0});
}

// An image that trims away completely counts as success and leaves the stream untouched, without
// even a cursor move.
TEST_F(Writer, WhiteImagesWriteNothing) {
  start();
  settle();
  Picture band(BMF_1BPP, 64, 16);
  EXPECT_TRUE(write(band, {0, 0, 64, 16}, TRUE));
  Picture colour(BMF_24BPP, 20, 5);
  EXPECT_TRUE(write(colour, {0, 0, 20, 5}, TRUE));
  // Bits past the width do not count.
  Picture odd(BMF_1BPP, 13, 4);
  // Thirteen pixels use the top five bits of the second byte. 0xF8 sets those to white and leaves
  // three zero bits that would look black if they were counted.
  for (LONG y = 0; y < 4; ++y) odd.row(y)[1] = 0xF8;
  EXPECT_TRUE(write(odd, {0, 0, 13, 4}, TRUE));
  EXPECT_TRUE(take().empty());
}

// Forty one-bit pixels take five bytes, which is not a multiple of four, so the padding shows:
// eight bytes per row by default, five when the option allows unpadded rows.
TEST_F(Writer, FortyPixelRowsArePaddedUnlessTheModelAllowsOtherwise) {
  std::mt19937 rng(3);
  for (BOOL fAllowed : {FALSE, TRUE}) {
    SCOPED_TRACE(fAllowed ? "unpadded rows allowed" : "padded rows");
    if (fAllowed) useOptions([](CoreOptions& o) { o.unpaddedRows = 1; });
    start();
    Picture p(BMF_1BPP, 40, 6);
    fillRandom(p, rng, 0.3);
    ASSERT_TRUE(write(p, {0, 0, 40, 6}));
    auto images = this->images();
    ASSERT_EQ(images.size(), 1u);
    ASSERT_EQ(images[0].blocks.size(), 1u);
    EXPECT_EQ(images[0].blocks[0].padMultiple, fAllowed ? 1u : 4u);
    ASSERT_EQ(images[0].rows.size(), 6u);
    // The rows member keeps the padding, while row() gives just the image's own bytes and can be
    // compared with the source in both passes.
    EXPECT_EQ(images[0].rows[0].size(), fAllowed ? 5u : 8u);
    for (LONG y = 0; y < p.cy; ++y) EXPECT_EQ(images[0].row(size_t(y)), rowOf(p, y));
    // Calling this by hand lets the next pass start a device with other options. The framework
    // calls it once more at the end of the test, so it has to tolerate a second call.
    TearDown();
  }
}

// A block has one compression mode, so rows that pack well and rows that do not cannot share one.
// Random rows 0, 1 and 4 go out raw, and the zero rows 2 and 3 go out packed, which splits five
// rows into three blocks.
TEST_F(Writer, PackBitsOrNoneSplitsBlocksByKind) {
  useOptions([](CoreOptions& o) { o.compressionIndex = XL_METHOD_PACKBITS_OR_NONE; });
  start();
  std::mt19937 rng(11);
  Picture p(BMF_8BPP, 200, 5, 0x00);
  for (LONG y : {0, 1, 4}) {
    std::vector<BYTE> bytes = imgtest::randomBytes(rng, 200, 0);
    std::copy(bytes.begin(), bytes.end(), p.row(y));
  }
  ASSERT_TRUE(write(p, {0, 0, 200, 5}));
  auto images = this->images();
  ASSERT_EQ(images.size(), 1u);
  struct Expected {
    uint32_t start, height, compression;
  } expected[] = {{0, 2, 0}, {2, 2, 1}, {4, 1, 0}};
  ASSERT_EQ(images[0].blocks.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(images[0].blocks[i].startLine, expected[i].start) << i;
    EXPECT_EQ(images[0].blocks[i].blockHeight, expected[i].height) << i;
    EXPECT_EQ(images[0].blocks[i].compression, expected[i].compression) << i;
  }
  for (LONG y = 0; y < p.cy; ++y) EXPECT_EQ(images[0].row(size_t(y)), rowOf(p, y));
}

TEST_F(Writer, TwentyFourBitConversions) {
  start();
  Picture p(BMF_24BPP, 4, 1);
  const BYTE pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
  std::copy(pixels, pixels + 12, p.row(0));
  // The weights add up to 256 and the 128 rounds to nearest, so white stays 255 and pure red gives
  // (255 * 77 + 128) / 256 = 77. With the exchange flag the first byte counts as blue, so the
  // first pixel becomes 28 instead.
  auto gray = [](int r, int g, int b) { return BYTE((r * 77 + g * 151 + b * 28 + 128) / 256); };
  BYTE inverse[256];
  for (int i = 0; i < 256; ++i) inverse[i] = BYTE(255 - i);
  struct Case {
    const char* name;
    BOOL fGray, fSwap, fInverseTone;
    std::vector<uint8_t> row;
  } cases[] = {
      {"gray", TRUE, FALSE, FALSE, {gray(255, 0, 0), gray(0, 255, 0), gray(0, 0, 255), gray(10, 20, 30)}},
      {"gray of B, G, R", TRUE, TRUE, FALSE, {gray(0, 0, 255), gray(0, 255, 0), gray(255, 0, 0), gray(30, 20, 10)}},
      {"gray through the tone table", TRUE, FALSE, TRUE,
       {BYTE(255 - gray(255, 0, 0)), BYTE(255 - gray(0, 255, 0)), BYTE(255 - gray(0, 0, 255)),
        BYTE(255 - gray(10, 20, 30))}},
      {"colour", FALSE, FALSE, FALSE, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30}},
      {"colour exchanged", FALSE, TRUE, FALSE, {0, 0, 255, 0, 255, 0, 255, 0, 0, 30, 20, 10}},
      {"colour through the tone table", FALSE, FALSE, TRUE, {0, 255, 255, 255, 0, 255, 255, 255, 0, 245, 235, 225}},
  };
  // The encoder's table is overwritten by the cases, so its starting contents are kept here and
  // copied back for those that do not want the inverse.
  BYTE identity[256];
  std::copy(enc()->abTone, enc()->abTone + 256, identity);
  for (const Case& c : cases) {
    std::copy(c.fInverseTone ? inverse : identity, (c.fInverseTone ? inverse : identity) + 256, enc()->abTone);
    // Each case's stream names its colour space for the dump.
    enc()->state.bColorSpace = 0;
    if (c.fGray) XlSetColorSpaceGray(enc()); else XlSetColorSpaceRGB(enc());
    ASSERT_TRUE(write(p, {0, 0, 4, 1}, FALSE, c.fGray, FALSE, c.fSwap)) << c.name;
    auto images = this->images();
    ASSERT_EQ(images.size(), 1u) << c.name;
    // The depth is per component, which is why gray and RGB output share the same value.
    EXPECT_EQ(images[0].colorDepth, 2u) << c.name;
    EXPECT_EQ(images[0].row(0), c.row) << c.name;
  }
}

// A round trip for each method and pixel format: whatever the method does to the bytes, decoding
// has to give back the source pixels.
TEST_F(Writer, EveryMethodDecodesToItsSource) {
  std::mt19937 rng(2024);
  for (INT method : {0, 1, 4, 6, 7, 9}) {
    useOptions([&](CoreOptions& o) { o.compressionIndex = OptionValueRef(method); });
    start();
    for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_24BPP}) {
      if (method == 1 && format == BMF_24BPP) continue;  // lossy: the JPEG test covers it
      SCOPED_TRACE("method " + std::to_string(method) + " format " + std::to_string(format));
      // Widths run from 37 to 236, so many rows end inside a byte or need padding.
      Picture p(format, 37 + LONG(rng() % 200), 23);
      fillRandom(p, rng, 0.6);
      enc()->state.bColorSpace = 0;
      if (format == BMF_24BPP) XlSetColorSpaceRGB(enc()); else XlSetColorSpaceGray(enc());
      ASSERT_TRUE(write(p, {5, 6, 5 + p.cx, 6 + p.cy}));
      auto images = this->images();
      ASSERT_EQ(images.size(), 1u);
      ASSERT_EQ(images[0].rows.size(), size_t(p.cy));
      for (LONG y = 0; y < p.cy; ++y) {
        std::vector<uint8_t> row = images[0].row(size_t(y)), source = rowOf(p, y);
        // The bits past a 1-bit or 4-bit width are not part of the image.
        BYTE lastMask = format == BMF_1BPP && p.cx % 8 ? BYTE(0xFF << (8 - p.cx % 8))
                        : format == BMF_4BPP && p.cx % 2 ? BYTE(0xF0) : BYTE(0xFF);
        // Both sides are masked, because the source's spare bits are random too. A 1-bit row of 37
        // pixels uses five bits of its last byte, so the mask is 0xF8.
        row.back() &= lastMask;
        source.back() &= lastMask;
        ASSERT_EQ(row, source) << "row " << y;
      }
    }
    // The method is an option set before the device starts, so each one gets a fresh device.
    TearDown();
  }
}

TEST_F(Writer, DirectWhiteOneBitIsInverted) {
  start();
  Picture p(BMF_1BPP, 8, 2, 0x00);
  p.row(1)[0] = 0x81;
  // Trimming is off, so the white first row is still sent, and both rows are flipped: 0x00 to 0xFF
  // and 0x81 to 0x7E.
  ASSERT_TRUE(write(p, {0, 0, 8, 2}, FALSE, FALSE, TRUE));
  auto images = this->images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].row(0), std::vector<uint8_t>{0xFF});
  EXPECT_EQ(images[0].row(1), std::vector<uint8_t>{0x7E});
}

// A row of 12000 pixels is 36000 bytes, and each row is expected in a block of its own. The nearly
// random data gives packing little to gain, so the methods also have to cope with rows that hardly
// shrink.
TEST_F(Writer, WideColourRowsFitTheirBlocks) {
  for (INT method : {0, 4, 6, 7}) {
    useOptions([&](CoreOptions& o) { o.compressionIndex = OptionValueRef(method); });
    start(TRUE);
    std::mt19937 rng(8);
    Picture p(BMF_24BPP, 12000, 3);
    fillRandom(p, rng, 0.1);
    XlSetColorSpaceRGB(enc());
    ASSERT_TRUE(write(p, {0, 0, 12000, 3})) << method;
    auto images = this->images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].blocks.size(), 3u) << method;
    for (LONG y = 0; y < p.cy; ++y) EXPECT_EQ(images[0].row(size_t(y)), rowOf(p, y)) << method;
    TearDown();
  }
}

// The rectangle is put in order first, giving a top left of (10, 35). Without stretching, the ten
// source rows are cut to the five that fit.
TEST_F(Writer, CutToTheDestinationUnlessStretching) {
  start();
  Picture p(BMF_8BPP, 20, 10, 0x40);
  XlImageSource s = p.source();
  RECTL dest = {30, 40, 10, 35};  // corners in any order: 20 x 5
  ASSERT_TRUE(XlWriteImage(device(), &s, nullptr, &dest, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE));
  auto images = this->images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].x, 10);
  EXPECT_EQ(images[0].y, 35);
  EXPECT_EQ(images[0].sourceHeight, 5u);
  // The same rectangle with stretching on: all ten rows are sent and the printer scales them to a
  // height of five. The other flag set here selects indexed mapping.
  ASSERT_TRUE(XlWriteImage(device(), &s, nullptr, &dest, FALSE, TRUE, FALSE, TRUE, FALSE, FALSE));
  images = this->images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].colorMapping, 1u);
  EXPECT_EQ(images[0].sourceHeight, 10u);
  EXPECT_EQ(images[0].destHeight, 5u);
}

// The band's rows 4 to 9 hold ink, so a band placed at 1000 starts its image at 1004 with six
// rows.
TEST_F(Writer, BandImagesGoOutAtTheirBandWithoutTheirWhiteRows) {
  start();
  Picture band(BMF_1BPP, 64, 16);
  for (LONG y = 4; y < 10; ++y) band.row(y)[2] = 0x0F;
  SURFOBJ so = bandSurface(band);
  ASSERT_TRUE(XlSendBandImage(device(), &so, 1000, 16));
  auto images = this->images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].x, 0);
  EXPECT_EQ(images[0].y, 1004);
  EXPECT_EQ(images[0].sourceWidth, 64u);
  EXPECT_EQ(images[0].sourceHeight, 6u);
  EXPECT_EQ(images[0].row(0), rowOf(band, 4));

  // Only the band's rows on the page are sent; a white band sends nothing.
  ASSERT_TRUE(XlSendBandImage(device(), &so, 2000, 6));
  images = this->images();
  ASSERT_EQ(images.size(), 1u);
  // Just rows 0 to 5 of the band lie on the page, and of those rows 4 and 5 are not white.
  EXPECT_EQ(images[0].sourceHeight, 2u);
  Picture white(BMF_1BPP, 64, 16);
  // The white picture has the same size and format as the band, so replacing the bits pointer is
  // enough to reuse the surface.
  so.pvScan0 = white.bits.data();
  ASSERT_TRUE(XlSendBandImage(device(), &so, 3000, 16));
  EXPECT_TRUE(take().empty());
}

TEST_F(Writer, ColourBandOnAGrayDeviceIsSentAsGray) {
  start();
  Picture band(BMF_24BPP, 4, 2);
  const BYTE pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
  std::copy(pixels, pixels + 12, band.row(1));
  SURFOBJ so = bandSurface(band);
  ASSERT_TRUE(XlSendBandImage(device(), &so, 0, 2));
  auto images = this->images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].components, 1);
  // The band's first row is white and is trimmed, so the first row sent is row 1. Its red, green,
  // blue and black pixels become 77, 150, 28 and 0.
  EXPECT_EQ(images[0].row(0),
            (std::vector<uint8_t>{(255 * 77 + 128) / 256, (255 * 151 + 128) / 256, (255 * 28 + 128) / 256, 0}));
}

// Sizes are written as 16-bit attributes, so 65535 is the largest. The source width is tested with
// 70000 and the destination width with 0x10000, one past the limit.
TEST_F(Writer, SizesBeyondTheStreamsAttributesAreRefused) {
  start();
  settle();
  Picture wide(BMF_1BPP, 70000, 1, 0x00);
  SetLastError(0);
  EXPECT_FALSE(write(wide, {0, 0, 70000, 1}));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // A small source stretched over a destination that is too wide.
  Picture small(BMF_1BPP, 8, 1, 0x00);
  XlImageSource s = small.source();
  RECTL dest = {0, 0, 0x10000, 1};
  SetLastError(0);
  EXPECT_FALSE(XlWriteImage(device(), &s, nullptr, &dest, FALSE, FALSE, FALSE, TRUE, FALSE, FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // Both refusals happen before anything is written, so no half-finished image is left in the
  // stream.
  EXPECT_TRUE(take().empty());
}

TEST_F(Writer, TheMethodFollowsTheSourceRowBytes) {
  // 24-bit images with rows under 20 bytes are sent uncompressed, the others packed.
  static const XlCompressionEntry entry = {24, 0, 20, {0, XL_METHOD_PACKBITS, 0, nullptr}, {},
                                           {0, XL_METHOD_NONE, 0, nullptr}};
  static const XlCompressionTable table = {1, &entry};
  // The options store a pointer to this array, so it has to be static to outlive the lambda, which
  // can also name it without a capture.
  static const XlCompressionTable* tables[1] = {&table};
  useOptions([](CoreOptions& o) {
    o.cCompressionTables = 1;
    o.pCompressionTables = tables;
  });
  start();
  // Six pixels are 18 source bytes, below 20, and seven are 21. The gray image of seven pixels
  // sends just seven bytes per row but is still packed, which shows that the choice is made on the
  // source row, not the converted one.
  struct Case {
    LONG cx;
    BOOL fGray;
    uint32_t compression;
  } cases[] = {{6, FALSE, 0}, {6, TRUE, 0}, {7, TRUE, 1}, {7, FALSE, 1}};
  for (const Case& c : cases) {
    Picture p(BMF_24BPP, c.cx, 2, 0x20);
    enc()->state.bColorSpace = 0;
    if (c.fGray) XlSetColorSpaceGray(enc()); else XlSetColorSpaceRGB(enc());
    ASSERT_TRUE(write(p, {0, 0, c.cx, 2}, FALSE, c.fGray));
    auto images = this->images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].blocks[0].compression, c.compression) << c.cx << (c.fGray ? " gray" : " colour");
  }
}

}  // namespace
