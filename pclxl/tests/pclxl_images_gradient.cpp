// GradientFill: red and blue exchanged for the systems that need it, strips on the bilevel vector device
// that halve while their bitmap cannot be had, and a missing vertex list.
#include "pclxl_images_blit_fixture.h"

namespace {

using blittest::Bitmap;

// Draws gradients under a system version and a bitmap allocation cap chosen by each test. Both
// settings outlast the test that makes them, so SetUp records the version and TearDown puts it
// back and lifts the cap, even when an ASSERT ends the test early. In band mode the tests compare
// pixels drawn into a bitmap; in vector mode they look at the images that reach the page.
class Gradient : public blittest::BlitTest {
 protected:
  void SetUp() override {
    blittest::BlitTest::SetUp();
    OSVERSIONINFOEXW info = {};
    // GetVersionExW needs the size set beforehand, and the larger EX size is what makes it return
    // the service pack.
    info.dwOSVersionInfoSize = sizeof(info);
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
    saved_ = info;
  }
  void TearDown() override {
    QvSetVersion(saved_.dwMajorVersion, saved_.dwMinorVersion, saved_.dwBuildNumber, saved_.wServicePackMajor);
    QvEngineSetAllocationCap(0);
    blittest::BlitTest::TearDown();
  }
  OSVERSIONINFOEXW saved_ = {};
};

// A horizontal red-to-green gradient over a 16 x 2 bitmap, drawn by the device's gradient entry.
std::vector<BYTE> drawn(XlDevice* pDevice, bool exchangeByHand) {
  Bitmap target(BMF_24BPP, 16, 2);
  TRIVERTEX v[2] = {{0, 0, 0xFF00, 0x2000, 0x0000, 0}, {16, 2, 0x1000, 0xFF00, 0x8000, 0}};
  // Exchanging the vertices by hand gives the reference picture for a system where the device has
  // to do it.
  if (exchangeByHand)
    for (TRIVERTEX& t : v) std::swap(t.Red, t.Blue);
  GRADIENT_RECT mesh = {0, 1};
  RECTL extents = {0, 0, 16, 2};
  POINTL dither = {0, 0};
  EXPECT_TRUE(XlDeviceGradientFill(pDevice, target.get(), nullptr, nullptr, v, 2, &mesh, 1, &extents, &dither,
                                   GRADIENT_FILL_RECT_H));
  // Sixteen pixels of three bytes; colour varies only along x, so the first row is enough.
  return std::vector<BYTE>(target.row(0), target.row(0) + 48);
}

TEST_F(Gradient, RedAndBlueExchangedOnlyWhereTheSystemNeedsIt) {
  open(blittest::kBandMode);
  QvSetVersion(5, 1, 2600, 0);
  const std::vector<BYTE> plain = drawn(device(), false), exchanged = drawn(device(), true);
  // If the two references were equal, the comparisons below would prove nothing.
  ASSERT_NE(plain, exchanged);
  // Only version 5.0 below service pack 3 expects the exchange. 5.1 with service pack 2 stays
  // plain, so the service pack counts for 5.0 alone.
  struct Case {
    DWORD major, minor;
    WORD servicePack;
    bool exchange;
  } cases[] = {{5, 0, 0, true}, {5, 0, 1, true}, {5, 0, 2, true}, {5, 0, 3, false},
               {5, 0, 4, false}, {5, 1, 2, false}, {6, 0, 0, false}};
  for (const Case& c : cases) {
    QvSetVersion(c.major, c.minor, 2195, c.servicePack);
    EXPECT_EQ(drawn(device(), false), c.exchange ? exchanged : plain)
        << c.major << "." << c.minor << " service pack " << c.servicePack;
  }
}

TEST_F(Gradient, BilevelDeviceSendsStripsThatHalveUntilABitmapCanBeHad) {
  open(blittest::kVectorMode);
  ASSERT_EQ(surface()->iBitmapFormat, ULONG(BMF_1BPP));
  TRIVERTEX v[2] = {{100, 100, 0x0000, 0x0000, 0x0000, 0}, {164, 164, 0xFF00, 0xFF00, 0xFF00, 0}};
  GRADIENT_RECT mesh = {0, 1};
  RECTL extents = {100, 100, 164, 164};
  POINTL dither = {0, 0};
  auto gradient = blittest::slot<blittest::GradientFillFn>(CORE_SLOT_GRADIENT_FILL);
  struct Case {
    // A row takes 64 * 3 = 192 bytes. With a cap of 960, heights 64, 32, 16 and 8 are too big (8
    // rows need 1536), so strips settle at 4 rows although 5 would fit.
    ULONG cap;         // bytes a bitmap may have (0: any)
    size_t strips;     // images sent
    uint32_t height;   // rows of each
  } cases[] = {{0, 1, 64}, {64 * 3 * 32, 2, 32}, {64 * 3 * 16, 4, 16}, {64 * 3 * 5, 16, 4}, {64 * 3, 64, 1}};
  for (const Case& c : cases) {
    QvEngineSetAllocationCap(c.cap);
    ASSERT_TRUE(gradient(surface(), nullptr, nullptr, v, 2, &mesh, 1, &extents, &dither, GRADIENT_FILL_RECT_V))
        << c.cap;
    auto images = this->images();
    ASSERT_EQ(images.size(), c.strips) << c.cap;
    for (size_t i = 0; i < images.size(); ++i) {
      EXPECT_EQ(images[i].sourceHeight, c.height) << c.cap;
      // Measured from the first strip, so the strips must follow one another without gap or
      // overlap wherever the page origin lies.
      EXPECT_EQ(images[i].y - images[0].y, int32_t(i * c.height)) << c.cap;
    }
  }
  // Not even one row: the fill fails rather than trying forever.
  QvEngineSetAllocationCap(64 * 3 - 1);
  EXPECT_FALSE(gradient(surface(), nullptr, nullptr, v, 2, &mesh, 1, &extents, &dither, GRADIENT_FILL_RECT_V));
  EXPECT_TRUE(this->images().empty());
}

TEST_F(Gradient, MissingVerticesAreAnInvalidParameter) {
  open(blittest::kBandMode);
  GRADIENT_RECT mesh = {0, 1};
  RECTL extents = {0, 0, 10, 10};
  POINTL dither = {0, 0};
  auto gradient = blittest::slot<blittest::GradientFillFn>(CORE_SLOT_GRADIENT_FILL);
  // Cleared first, so that the code read afterwards must come from this call.
  SetLastError(0);
  EXPECT_FALSE(gradient(surface(), nullptr, nullptr, nullptr, 2, &mesh, 1, &extents, &dither, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace
