// Image reassembly from hand-made streams: uncompressed, run-length and delta-row blocks with their
// padding, a seed row kept across blocks, and broken data reported rather than read past.
#include <gtest/gtest.h>

#include "pxldump/images.h"
#include "stream_builder.h"

namespace {

using pxltest::Bytes;
using pxltest::Stream;

// BeginImage of a gray 8-bit image, width x height.
Stream begin(uint16_t width, uint16_t height) {
  Stream s;
  s.xlStart();
  s.ub(1).attr(3).op(0x6A);  // ColorSpace eGray, SetColorSpace
  s.ub(0).attr(100).ub(2).attr(98).u16(width).attr(108).u16(height).attr(107);
  s.put({0xD1}).le(width, 2).le(height, 2).attr(103).op(0xB0);
  return s;
}

Stream& readImage(Stream& s, uint16_t start, uint16_t rows, uint8_t mode, const Bytes& data, int pad = -1) {
  if (pad >= 0) s.ub(uint8_t(pad)).attr(110);
  s.u16(start).attr(109).u16(rows).attr(99).ub(mode).attr(101).op(0xB1).data(data);
  return s;
}

TEST(PxlDumpImages, BlocksOfEachCompressionMakeTheRows) {
  Stream s = begin(3, 5);
  readImage(s, 0, 1, 0, {1, 2, 3, 0});                              // uncompressed, padded to 4
  readImage(s, 1, 2, 1, {0xFD, 7, 0x02, 4, 5, 6, 0x00, 6});       // run of 4; literal 3 and a pad byte
  readImage(s, 3, 2, 3, {3, 0, 0x20, 9, 8, 0, 0}, 1);              // delta row: 2 bytes at 0, then the same row
  s.op(0xB2);
  std::vector<pxldump::Image> images = pxldump::images(pxldump::decode(s.bytes));
  ASSERT_EQ(images.size(), 1u);
  const pxldump::Image& image = images[0];
  EXPECT_EQ(image.error, "");
  EXPECT_TRUE(image.ended);
  ASSERT_EQ(image.rows.size(), 5u);
  EXPECT_EQ(image.row(0), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(image.row(1), (std::vector<uint8_t>{7, 7, 7}));
  EXPECT_EQ(image.rows[1].size(), 4u);
  EXPECT_EQ(image.row(2), (std::vector<uint8_t>{4, 5, 6}));
  // The delta rows start from a zero seed and the second repeats the first.
  EXPECT_EQ(image.row(3), (std::vector<uint8_t>{9, 8, 0}));
  EXPECT_EQ(image.row(4), (std::vector<uint8_t>{9, 8, 0}));
  EXPECT_EQ(image.blocks[2].padMultiple, 1u);
}

TEST(PxlDumpImages, LongDeltaOffsets) {
  // One changed byte at offset 300 = 31 + 255 + 14 of a 320-byte row.
  Stream s = begin(320, 1);
  readImage(s, 0, 1, 3, {4, 0, 0x1F, 0xFF, 14, 0xAB});
  s.op(0xB2);
  std::vector<pxldump::Image> images = pxldump::images(pxldump::decode(s.bytes));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].error, "");
  std::vector<uint8_t> expected(320, 0);
  expected[300] = 0xAB;
  EXPECT_EQ(images[0].row(0), expected);
}

TEST(PxlDumpImages, BrokenDataIsReported) {
  struct Case {
    const char* name;
    uint8_t mode;
    Bytes data;
  } cases[] = {{"uncompressed too short", 0, {1, 2}},
               {"run-length too short", 1, {0x05, 1, 2}},
               {"run-length too long", 1, {0xF9, 1}},
               {"delta past the row", 3, {2, 0, 0x04, 1}},
               {"delta count past the data", 3, {9, 0, 0x00}},
               {"unknown compression", 7, {0}}};
  for (const Case& c : cases) {
    Stream s = begin(4, 1);
    readImage(s, 0, 1, c.mode, c.data);
    s.op(0xB2);
    std::vector<pxldump::Image> images = pxldump::images(pxldump::decode(s.bytes));
    ASSERT_EQ(images.size(), 1u) << c.name;
    EXPECT_NE(images[0].error, "") << c.name;
  }
}

}  // namespace
