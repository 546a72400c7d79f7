// The banded device's blits: the engine draws into the band, ROPs on the band's own format, sources of
// another format through HALFTONE or a temporary halftone, and the StretchBltROP fallback.
#include "pclxl_images_blit_fixture.h"

namespace {

using blittest::Bitmap;

// The sizes are picked so that source halves of 16 pixels meet destination stripes of 8. That
// gives all four pairs of source and destination bits in every row, which the ROP test relies on.
// A new width should stay a multiple of 32.
constexpr LONG kW = 32, kH = 8;

// Opens the device in band mode, draws through the table's slots and reads the result straight
// from the band's memory. SetUp insists on a 1-bit surface with reachable bits because pixel() and
// the fills below address that memory directly.
class BandBlit : public blittest::BlitTest {
 protected:
  void SetUp() override {
    blittest::BlitTest::SetUp();
    open(blittest::kBandMode);
    ASSERT_EQ(surface()->iBitmapFormat, ULONG(BMF_1BPP));
    ASSERT_NE(surface()->pvScan0, nullptr);
  }
  // 1 = white, as the band's palette {black, white} has it.
  int pixel(LONG x, LONG y) {
    // The leftmost pixel is the highest bit of its byte: x = 10 lies in row[1], shifted right by
    // 5. Rows are stepped by lDelta, since a row may be longer than its visible pixels.
    const BYTE* row = static_cast<const BYTE*>(surface()->pvScan0) + y * surface()->lDelta;
    return (row[x / 8] >> (7 - x % 8)) & 1;
  }
  // The band's corner: eight white columns, eight black, repeated.
  void paintDestination() {
    // Must agree with destinationBit below, which predicts the same stripes: even bytes white, odd
    // bytes black.
    for (LONG y = 0; y < kH; ++y) {
      BYTE* row = static_cast<BYTE*>(surface()->pvScan0) + y * surface()->lDelta;
      for (LONG i = 0; i < kW / 8; ++i) row[i] = i % 2 ? 0x00 : 0xFF;
    }
  }
  static int destinationBit(LONG x) { return (x / 8) % 2 ? 0 : 1; }
};

// Source bits: black on the left half, white on the right, every other row inverted.
int sourceBit(LONG x, LONG y) { return ((x >= kW / 2) ^ (y % 2)) ? 1 : 0; }

TEST_F(BandBlit, RopsOnTheBandsOwnFormat) {
  Bitmap src(BMF_1BPP, kW, kH);
  // Starts out white, and the loop then clears the bits that sourceBit calls black.
  src.fill(0xFF);
  for (LONG y = 0; y < kH; ++y)
    for (LONG x = 0; x < kW; ++x)
      if (!sourceBit(x, y)) src.row(y)[x / 8] &= BYTE(~(0x80 >> (x % 8)));
  // Both bytes of each ROP4 are the same, so foreground and background follow one ROP3 and no mask
  // is needed. 0xB8 with a black brush draws black where the source is 0 and keeps the destination
  // where it is 1.
  struct Case {
    const char* name;
    ROP4 rop4;
    ULONG brush;  // palette index of the solid brush
  } cases[] = {{"SRCCOPY", 0xCCCC, 0},   {"SRCINVERT", 0x6666, 0}, {"SRCAND", 0x8888, 0}, {"NOTSRCCOPY", 0x3333, 0},
               {"DSTINVERT", 0x5555, 0}, {"PATCOPY black", 0xF0F0, 0}, {"PATCOPY white", 0xF0F0, 1},
               {"PATINVERT white", 0x5A5A, 1}, {"MERGECOPY black", 0xC0C0, 0}, {"transparent text", 0xB8B8, 0}};
  auto bitBlt = blittest::slot<blittest::BitBltFn>(CORE_SLOT_BITBLT);
  for (const Case& c : cases) {
    // Painted again for each case, as the previous blit has overwritten the stripes that the
    // prediction starts from.
    paintDestination();
    BRUSHOBJ brush = {};
    // A palette index, not a colour. With the palette {black, white} it is also the pattern bit
    // used in the prediction below.
    brush.iSolidColor = c.brush;
    RECTL dest = {0, 0, kW, kH};
    POINTL origin = {0, 0}, brushOrigin = {0, 0};
    ASSERT_TRUE(bitBlt(surface(), src.get(), nullptr, nullptr, nullptr, &dest, &origin, nullptr, &brush, &brushOrigin,
                       c.rop4))
        << c.name;
    BYTE rop3 = BYTE(c.rop4);
    for (LONG y = 0; y < kH; ++y)
      for (LONG x = 0; x < kW; ++x) {
        // A ROP3 code is its own truth table: bit number pattern x 4 + source x 2 + destination
        // holds the result. For SRCCOPY, 0xCC, source 1 over destination 0 is index 2, and bit 2
        // of 11001100 is 1. PATINVERT, 0x5A, with a white brush, source 0 and destination 1 is
        // index 5, whose bit is 0.
        int index = int(c.brush) << 2 | sourceBit(x, y) << 1 | destinationBit(x);
        ASSERT_EQ(pixel(x, y), (rop3 >> index) & 1) << c.name << " at " << x << "," << y;
      }
  }
}

// A 24-bit source: black on the left half, white on the right.
void paintHalves(Bitmap& src) {
  // All three bytes of a pixel are equal, so the order of the colour channels plays no part.
  for (LONG y = 0; y < kH; ++y)
    for (LONG x = 0; x < kW; ++x) std::memset(src.row(y) + 3 * x, x < kW / 2 ? 0x00 : 0xFF, 3);
}

// Pure black and pure white come through halftoning as solid areas, so exact pixels can be
// expected whatever the halftone pattern. The fill before each blit is chosen to let the source
// show: SRCAND over white and SRCPAINT over black both give the source, and NOTSRCERASE over black
// gives its inverse. The null brush is fine because none of these four ROPs uses the pattern.
TEST_F(BandBlit, OtherFormatsAreHalftoned) {
  Bitmap src(BMF_24BPP, kW, kH);
  paintHalves(src);
  auto bitBlt = blittest::slot<blittest::BitBltFn>(CORE_SLOT_BITBLT);
  struct Case {
    const char* name;
    ROP4 rop4;
    BYTE fill;      // the band before the blit
    int left, right;  // the pixels after it
  } cases[] = {{"SRCCOPY through HALFTONE", 0xCCCC, 0x00, 0, 1},
               {"SRCAND through a temporary halftone", 0x8888, 0xFF, 0, 1},
               {"SRCPAINT through a temporary halftone", 0xEEEE, 0x00, 0, 1},
               {"NOTSRCERASE through a temporary halftone", 0x1111, 0x00, 1, 0}};
  for (const Case& c : cases) {
    for (LONG y = 0; y < kH; ++y) std::memset(static_cast<BYTE*>(surface()->pvScan0) + y * surface()->lDelta, c.fill, 8);
    RECTL dest = {0, 0, kW, kH};
    POINTL origin = {0, 0};
    ASSERT_TRUE(bitBlt(surface(), src.get(), nullptr, nullptr, nullptr, &dest, &origin, nullptr, nullptr, nullptr,
                       c.rop4))
        << c.name;
    for (LONG y = 0; y < kH; ++y)
      for (LONG x = 0; x < kW; ++x)
        ASSERT_EQ(pixel(x, y), x < kW / 2 ? c.left : c.right) << c.name << " at " << x << "," << y;
  }
}

// Both rounds expect the same pixels, so the fallback must not be visible in the output. The
// undisturbed round runs first, before a fault is set. SRCAND over a white band leaves the source
// as it is.
TEST_F(BandBlit, StretchBltRopFallsBackToTheTemporaryHalftone) {
  Bitmap src(BMF_24BPP, kW, kH);
  paintHalves(src);
  auto stretchRop = blittest::slot<blittest::StretchBltROPFn>(CORE_SLOT_STRETCHBLT_ROP);
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "engine refuses" : "engine draws");
    for (LONG y = 0; y < kH; ++y) std::memset(static_cast<BYTE*>(surface()->pvScan0) + y * surface()->lDelta, 0xFF, 8);
    // Set right before the call under test, after the band is filled, so that the refusal meets
    // this blit.
    if (fail) QvInjectFault("EngStretchBltROP", 1, ERROR_NOT_SUPPORTED);
    RECTL dest = {0, 0, kW, kH}, rclSrc = {0, 0, kW, kH};
    ASSERT_TRUE(stretchRop(surface(), src.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &rclSrc, nullptr,
                           COLORONCOLOR, nullptr, 0x8888));
    for (LONG y = 0; y < kH; ++y)
      for (LONG x = 0; x < kW; ++x) ASSERT_EQ(pixel(x, y), x < kW / 2 ? 0 : 1) << x << "," << y;
  }
}

// The 16 x 4 source is doubled to fill 32 x 8, which moves its black and white border from x = 8
// to x = 16.
TEST_F(BandBlit, CopyBitsAndStretchBltScaleIntoTheBand) {
  Bitmap src(BMF_24BPP, kW / 2, kH / 2);
  for (LONG y = 0; y < kH / 2; ++y)
    for (LONG x = 0; x < kW / 2; ++x) std::memset(src.row(y) + 3 * x, x < kW / 4 ? 0x00 : 0xFF, 3);
  RECTL dest = {0, 0, kW, kH}, rclSrc = {0, 0, kW / 2, kH / 2};
  auto stretch = blittest::slot<blittest::StretchBltFn>(CORE_SLOT_STRETCHBLT);
  ASSERT_TRUE(stretch(surface(), src.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &rclSrc, nullptr,
                      COLORONCOLOR));
  for (LONG y = 0; y < kH; ++y)
    for (LONG x = 0; x < kW; ++x) ASSERT_EQ(pixel(x, y), x < kW / 2 ? 0 : 1) << x << "," << y;

  RECTL small = {0, 0, kW / 2, kH / 2};
  POINTL origin = {0, 0};
  // CopyBits does not scale, so the border is expected at x = 8 this time. The band is made black
  // first, which means that white pixels from 8 to 15 can come only from the copy.
  for (LONG y = 0; y < kH; ++y) std::memset(static_cast<BYTE*>(surface()->pvScan0) + y * surface()->lDelta, 0x00, 8);
  ASSERT_TRUE(blittest::slot<blittest::CopyBitsFn>(CORE_SLOT_COPYBITS)(surface(), src.get(), nullptr, nullptr, &small,
                                                                        &origin));
  for (LONG x = 0; x < kW / 2; ++x) EXPECT_EQ(pixel(x, 0), x < kW / 4 ? 0 : 1) << x;
}

}  // namespace
