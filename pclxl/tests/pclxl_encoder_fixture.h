// The encoder's tests: a device of model 0 whose main stream goes to the sink, an encoder bound to it,
// and the written bytes decoded by the stream dump.
#pragma once

#include <gtest/gtest.h>

#include <pclxl/encoder.h>
#include <pclxl/xl_tags.h>
#include <pxldump/dump.h>

#include "stream_builder.h"
#include "xl_fixture.h"
#include "xl_dump_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace enctest {

using pxltest::Bytes;

// What comes before the first PCL XL token of a stream the dump reads.
inline Bytes xlPrefix() { return pxltest::Stream().xlStart().bytes; }

inline std::string hexOf(const Bytes& b) { return xltest::hex(std::string(b.begin(), b.end())); }

class EncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device.openToSink(FALSE);
    std::memset(&enc, 0, sizeof(enc));
    XlEncoderInit(&enc, device.get());
    XlEncoderStartDoc(&enc, 0);
  }
  void TearDown() override {
    XlEncoderFree(&enc);
    XlClearOutputError();
  }

  // The bytes written since the last call.
  Bytes take() { return xltest::takeSink(device.main()); }
  // The bytes written since the last call, decoded; a decoding error or a diagnostic fails the test.
  pxldump::Dump dump() { return xltest::decodeChecked(take()); }
  std::vector<std::string> ops() { return dump().operatorNames(); }
  // The written bytes equal the expected tokens; the listing shows where they differ.
  void expectBytes(const pxltest::Stream& expected) {
    Bytes actual = take();
    if (actual == expected.bytes) return;
    auto listing = [](const Bytes& body) {
      Bytes s = xlPrefix();
      s.insert(s.end(), body.begin(), body.end());
      return pxldump::format(pxldump::decode(s));
    };
    ADD_FAILURE() << "written:\n" << listing(actual) << hexOf(actual) << "\nexpected:\n"
                  << listing(expected.bytes) << hexOf(expected.bytes);
  }

  xltest::TestInstance instance;
  xltest::TestDevice device{instance.get()};
  XlEncoder enc;
};

// 28.4 points from whole pixels.
inline POINTFIX fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

}  // namespace enctest
