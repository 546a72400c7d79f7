// The image writer's tests: a device of model 0 (its core options replaceable) whose main and JPEG
// staging streams go to the sink, an encoder bound to it, and the written images reassembled by the dump.
#pragma once

#include <gtest/gtest.h>

#include <pxldump/dump.h>
#include <pxldump/images.h>

#include "stream_builder.h"

#include <pclxl/drawing.h>
#include <pclxl/encoder.h>
#include <pclxl/images.h>
#include <pclxl/config.h>
#include <settings/model.h>

#include "xl_fixture.h"
#include "xl_dump_fixture.h"

#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace imgtest {

using pxltest::Bytes;

inline const CoreOptions* g_options = nullptr;

// Model items with the core options replaced by g_options.
inline const void* itemWithOptions(const DriverInstance*, const ModelRecord* pModel, INT item) {
  static const CoreOptions* s_pointer;
  if (item != MODEL_ITEM_CORE_OPTIONS) return CfgGetModelItem(pModel, item);
  s_pointer = g_options;
  return &s_pointer;
}

// Seeded random bytes; `runs` makes about that share of them repeat the byte before.
inline std::vector<BYTE> randomBytes(std::mt19937& rng, size_t n, double runs = 0.5) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::bernoulli_distribution repeat(runs);
  std::vector<BYTE> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = i && repeat(rng) ? out[i - 1] : BYTE(byte(rng));
  return out;
}

// A source image held in a vector: rows of `stride` bytes, top-down.
struct Picture {
  ULONG iFormat = BMF_1BPP;
  LONG cx = 0;
  LONG cy = 0;
  LONG stride = 0;
  std::vector<BYTE> bits;

  Picture(ULONG format, LONG width, LONG height, BYTE fill = 0xFF) : iFormat(format), cx(width), cy(height) {
    LONG bits_ = format == BMF_1BPP ? 1 : format == BMF_4BPP ? 4 : format == BMF_8BPP ? 8 : 24;
    stride = ((width * bits_ + 31) / 32) * 4;
    bits.assign(size_t(stride) * size_t(height), fill);
  }
  BYTE* row(LONG y) { return bits.data() + size_t(y) * size_t(stride); }
  XlImageSource source() const { return {iFormat, bits.data(), stride, cx, cy}; }
  // The bytes a row of the image holds (without the stride's slack).
  size_t rowBytes() const {
    return iFormat == BMF_1BPP ? size_t(cx + 7) / 8 : iFormat == BMF_4BPP ? size_t(cx + 1) / 2
                                                    : iFormat == BMF_8BPP ? size_t(cx) : size_t(cx) * 3;
  }
};

class ImageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (device_) {
      XlJpegRelease(device_->get());
      XlEncoderFree(&device_->get()->core.encoder);
    }
    device_.reset();
    XlClearOutputError();
    QvResetFaults();
    g_options = nullptr;
  }

  // Changes a copy of the shipped core options; call before start().
  void useOptions(const std::function<void(CoreOptions&)>& edit) {
    options_ = ModelCoreOptions;
    edit(options_);
    g_options = &options_;
    instance_->pfnGetModelItem = itemWithOptions;
  }

  // Makes the device with its streams open to the sink and its encoder at the start of a document.
  void start(BOOL fColour = FALSE) {
    device_ = std::make_unique<xltest::TestDevice>(instance_.get());
    device_->openToSink(FALSE);
    XlDevice* d = device_->get();
    XlStream* js = &d->core.jpegStream;
    XlStreamSetCapacity(js, 32 * 1024);
    ASSERT_TRUE(XlStreamOpen(js, d, FALSE, 1));
    ASSERT_TRUE(XlStreamOpenFrame(js, 0));
    xltest::attachSink(js);
    XlEncoderInit(&d->core.encoder, d);
    XlEncoderStartDoc(&d->core.encoder, 0);
    d->core.fColour = fColour;
    d->core.encoder.fColour = fColour;
    xltest::g_sink.clear();
  }
  XlDevice* device() { return device_->get(); }
  XlEncoder* enc() { return &device_->get()->core.encoder; }

  BOOL write(const Picture& p, RECTL dest, BOOL fTrim = FALSE, BOOL fGray = FALSE, BOOL fDirectWhite = FALSE,
             BOOL fSwap = FALSE) {
    XlImageSource s = p.source();
    return XlWriteImage(device(), &s, nullptr, &dest, fDirectWhite, FALSE, fTrim, FALSE, fGray, fSwap);
  }

  // The bytes written since the last call.
  Bytes take() { return xltest::takeSink(device_->main()); }
  // The written bytes decoded; a decoding error or a diagnostic fails the test.
  pxldump::Dump dump() { return xltest::decodeChecked(take()); }
  // The images written since the last call; each must decode.
  std::vector<pxldump::Image> images() {
    std::vector<pxldump::Image> out = pxldump::images(dump());
    for (const auto& image : out) {
      EXPECT_TRUE(image.ended);
      EXPECT_EQ(image.error, "");
    }
    return out;
  }

  xltest::TestInstance instance_;
  std::unique_ptr<xltest::TestDevice> device_;
  CoreOptions options_{};
};

}  // namespace imgtest
