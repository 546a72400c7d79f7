// JPEG images: one block that libjpeg decodes to the image's size and components close to the source,
// and a staging stream that refuses its bytes.
#include "pclxl_images_fixture.h"

#include <cmath>

namespace {

using imgtest::Picture;

// A smooth photo-like picture: gradients with a soft disc.
Picture photo(LONG cx, LONG cy) {
  Picture p(BMF_24BPP, cx, cy);
  for (LONG y = 0; y < cy; ++y)
    for (LONG x = 0; x < cx; ++x) {
      BYTE* px = p.row(y) + 3 * x;
      double d = std::hypot(x - cx / 2.0, y - cy / 2.0) / cx;
      px[0] = BYTE(255 * x / cx);
      px[1] = BYTE(255 * y / cy);
      px[2] = BYTE(d < 0.3 ? 200 : 60);
    }
  return p;
}

class Jpeg : public imgtest::ImageTest {
 protected:
  void SetUp() override {
    useOptions([](CoreOptions& o) { o.compressionIndex = XL_METHOD_JPEG; });
  }
  void startWithCompressor(BOOL fColour) {
    start(fColour);
    ASSERT_TRUE(XlJpegSetup(device()));
    ASSERT_NE(device()->core.pImages, nullptr);
  }
};

TEST_F(Jpeg, OneBlockDecodesCloseToTheSource) {
  for (BOOL fColour : {TRUE, FALSE}) {
    SCOPED_TRACE(fColour ? "colour" : "gray");
    startWithCompressor(fColour);
    Picture p = photo(70, 45);
    if (fColour) XlSetColorSpaceRGB(enc()); else XlSetColorSpaceGray(enc());
    ASSERT_TRUE(write(p, {0, 0, 70, 45}, FALSE, !fColour));
    auto images = this->images();
    ASSERT_EQ(images.size(), 1u);
    ASSERT_EQ(images[0].blocks.size(), 1u);
    const pxldump::ImageBlock& block = images[0].blocks[0];
    EXPECT_EQ(block.compression, 2u);
    EXPECT_EQ(block.blockHeight, 45u);
    EXPECT_EQ(block.startLine, 0u);
    EXPECT_EQ(block.jpegWidth, 70u);
    EXPECT_EQ(block.jpegHeight, 45u);
    EXPECT_EQ(block.jpegComponents, fColour ? 3 : 1);
    ASSERT_EQ(images[0].rows.size(), 45u);

    double error = 0;
    size_t samples = 0;
    for (LONG y = 0; y < p.cy; ++y)
      for (LONG x = 0; x < p.cx; ++x) {
        const BYTE* s = p.row(y) + 3 * x;
        const auto& row = images[0].rows[size_t(y)];
        if (fColour) {
          for (int k = 0; k < 3; ++k) error += std::abs(int(row[size_t(3 * x + k)]) - int(s[k]));
          samples += 3;
        } else {
          int gray = (s[0] * 77 + s[1] * 151 + s[2] * 28 + 128) / 256;
          error += std::abs(int(row[size_t(x)]) - gray);
          ++samples;
        }
      }
    EXPECT_LT(error / double(samples), 4.0);
    TearDown();
    SetUp();
  }
}

BOOL WINAPI refuse(HANDLE, LPVOID, DWORD, LPDWORD pcb) {
  *pcb = 0;
  return FALSE;
}

TEST_F(Jpeg, RefusedStagingWriteFailsTheImage) {
  startWithCompressor(TRUE);
  // A staging stream without an open frame and with little room writes its chunks out at once.
  XlStream* js = &device()->core.jpegStream;
  XlStreamFreeBuffer(js);
  XlStreamSetCapacity(js, 1024);
  ASSERT_TRUE(XlStreamOpen(js, device(), FALSE, 1));
  xltest::attachSink(js);
  js->binding.pfnWritePrinter = refuse;
  Picture p = photo(200, 200);
  XlSetColorSpaceRGB(enc());
  EXPECT_FALSE(write(p, {0, 0, 200, 200}));
  EXPECT_TRUE(device()->core.fOutputAbort);
  // The compressor is usable again once the failure is cleared.
  XlClearOutputError();
  device()->core.fOutputAbort = FALSE;
  js->binding.pfnWritePrinter = xltest::sinkWrite;
  ASSERT_TRUE(XlStreamOpenFrame(js, 0));
  xltest::g_sink.clear();
  EXPECT_TRUE(write(photo(16, 16), {0, 0, 16, 16}));
}

TEST_F(Jpeg, ReleaseFreesTheCompressor) {
  startWithCompressor(TRUE);
  XlJpegRelease(device());
  EXPECT_EQ(device()->core.pImages, nullptr);
  XlJpegRelease(device());
}

}  // namespace
