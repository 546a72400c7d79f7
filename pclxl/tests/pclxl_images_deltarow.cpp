// Delta-row coding: commands and their long offsets, rows that do not fit, sequences that decode back
// to every row, and an image of rows that do not compress under a small block limit.
#include "pclxl_images_fixture.h"

namespace {

// Checks XlDeltaRow against hand-worked bytes, then by decoding, then through the image writer. A
// coded row is a two-byte count, low byte first, followed by that many bytes of commands. Each
// command byte holds the number of replaced bytes less one in its top three bits and, in the low
// five, the offset from the end of the previous replacement. Rows are coded against a seed row, so
// coder and decoder must step through the same seeds in the same order.
std::vector<BYTE> delta(const std::vector<BYTE>& seed, const std::vector<BYTE>& row, DWORD room = 0x10000) {
  std::vector<BYTE> out(room);
  DWORD n = XlDeltaRow(seed.data(), row.data(), DWORD(row.size()), out.data(), room, 0xFF);
  // An empty result can only mean no room, since even an unchanged row gives the two count bytes.
  if (n == XL_DELTA_NO_ROOM) return {};
  out.resize(n);
  return out;
}

// Offsets up to 30 fit in the command byte. A 31 there means more bytes are added, and each 255
// among them means another follows: 540 is 31 + 255 + 254, while 286 is 31 + 255 and needs a
// closing 0.
TEST(DeltaRow, OneChangedByteAtLongOffsets) {
  struct Case {
    size_t at;
    std::vector<BYTE> commands;  // after the count word
  } cases[] = {
      {0, {0x00, 0xAB}},
      {30, {0x1E, 0xAB}},
      {31, {0x1F, 0x00, 0xAB}},
      {285, {0x1F, 0xFE, 0xAB}},
      {286, {0x1F, 0xFF, 0x00, 0xAB}},
      {540, {0x1F, 0xFF, 0xFE, 0xAB}},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> seed(600, 0), row(600, 0);
    row[c.at] = 0xAB;
    std::vector<BYTE> expected = {BYTE(c.commands.size()), 0};
    expected.insert(expected.end(), c.commands.begin(), c.commands.end());
    EXPECT_EQ(delta(seed, row), expected) << "offset " << c.at;
  }
}

TEST(DeltaRow, CommandsReplaceAtMostEightBytes) {
  std::vector<BYTE> seed(20, 0), row(20, 0);
  for (size_t i = 2; i < 12; ++i) row[i] = BYTE(i);
  row[15] = 0x77;
  // Eight bytes at offset 2, two more right after, then one at offset 3 from their end.
  std::vector<BYTE> expected = {14, 0, 0xE2, 2, 3, 4, 5, 6, 7, 8, 9, 0x20, 10, 11, 0x03, 0x77};
  // 0xE2 is 7 * 32 + 2: eight bytes at offset 2. The count of 14 is 9 + 3 + 2, leaving out the
  // count word itself.
  EXPECT_EQ(delta(seed, row), expected);
  EXPECT_EQ(delta(row, row), (std::vector<BYTE>{0, 0}));
}

TEST(DeltaRow, NoRoomGivesTheMarker) {
  std::vector<BYTE> seed(16, 0), row(16, 0x55);
  std::vector<BYTE> out(64);
  // Sixteen bytes need two commands: 2 + 2 * 9 = 20 bytes.
  EXPECT_EQ(XlDeltaRow(seed.data(), row.data(), 16, out.data(), 20, 0xFF), 20u);
  // 0 and 1 cannot hold the count word, 2 holds nothing else, 10 ends inside the first command and
  // 19 is one byte short.
  for (DWORD room : {0u, 1u, 2u, 10u, 19u})
    EXPECT_EQ(XlDeltaRow(seed.data(), row.data(), 16, out.data(), room, 0xFF), XL_DELTA_NO_ROOM) << room;
}

TEST(DeltaRow, SeededSequencesDecodeToEveryRow) {
  std::mt19937 rng(99);
  for (int sequence = 0; sequence < 20; ++sequence) {
    // At least one byte, so that the remainders by n below are defined.
    size_t n = 1 + rng() % 900;
    std::vector<BYTE> seed(n, 0), decoderSeed(n, 0);
    std::vector<BYTE> row = imgtest::randomBytes(rng, n);
    for (int r = 0; r < 30; ++r) {
      // Change a few spans of the previous row, some far apart.
      for (int k = int(rng() % 6); k > 0; --k) {
        size_t at = rng() % n, len = 1 + rng() % 20;
        for (size_t i = at; i < n && i < at + len; ++i) row[i] = BYTE(rng());
      }
      std::vector<BYTE> coded = delta(seed, row);
      ASSERT_FALSE(coded.empty());
      ASSERT_LE(coded.size(), XlDeltaRowBound(DWORD(n)));
      size_t used = 0;
      // Rebuilds the row in place, which makes decoderSeed the seed for the next round, as the
      // assignment to seed does for the coder.
      ASSERT_TRUE(pxldump::applyDeltaRow(coded.data(), coded.size(), decoderSeed, &used));
      EXPECT_EQ(used, coded.size());
      ASSERT_EQ(decoderSeed, row) << "sequence " << sequence << " row " << r;
      seed = row;
    }
  }
}

class DeltaRowImage : public imgtest::ImageTest {};

TEST_F(DeltaRowImage, IncompressibleRowsUnderASmallLimitAreAllKept) {
  useOptions([](CoreOptions& o) {
    o.compressionIndex = XL_METHOD_DELTA_ROW;
    o.imageBlockKb = 1;
  });
  start();
  std::mt19937 rng(5);
  imgtest::Picture p(BMF_8BPP, 300, 40);
  for (LONG y = 0; y < p.cy; ++y) {
    std::vector<BYTE> bytes = imgtest::randomBytes(rng, 300, 0);
    std::copy(bytes.begin(), bytes.end(), p.row(y));
  }
  ASSERT_TRUE(write(p, {0, 0, 300, 40}));
  auto images = this->images();
  ASSERT_EQ(images.size(), 1u);
  ASSERT_EQ(images[0].rows.size(), 40u);
  for (const auto& block : images[0].blocks) {
    EXPECT_EQ(block.compression, 3u);
    EXPECT_LE(block.dataLength, 1024u);
  }
  // A fully changed row takes at most 2 + 300 + 38 = 340 bytes, so three fit in 1024 and forty
  // rows need about fourteen blocks.
  EXPECT_GT(images[0].blocks.size(), 10u);
  for (LONG y = 0; y < p.cy; ++y)
    EXPECT_EQ(images[0].row(size_t(y)), std::vector<uint8_t>(p.row(y), p.row(y) + 300)) << "row " << y;
}

TEST_F(DeltaRowImage, RowsTooLongForTheCommandCountArePacked) {
  useOptions([](CoreOptions& o) { o.compressionIndex = XL_METHOD_DELTA_ROW; });
  start();
  std::mt19937 rng(17);
  // Fifty thousand changed bytes stay within the uint16 count; sixty thousand could pass it.
  struct Case {
    LONG cx;
    // At one command byte per eight changed bytes, 50000 grows to 56250, within 65535, but 60000
    // grows to 67500.
    uint32_t compression;
  } cases[] = {{50000, 3}, {60000, 1}};
  for (const Case& c : cases) {
    imgtest::Picture p(BMF_8BPP, c.cx, 2);
    for (LONG y = 0; y < p.cy; ++y) {
      std::vector<BYTE> bytes = imgtest::randomBytes(rng, size_t(c.cx), 0);
      std::copy(bytes.begin(), bytes.end(), p.row(y));
    }
    ASSERT_TRUE(write(p, {0, 0, c.cx, 2})) << c.cx;
    auto images = this->images();
    ASSERT_EQ(images.size(), 1u) << c.cx;
    for (const auto& block : images[0].blocks) EXPECT_EQ(block.compression, c.compression) << c.cx;
    ASSERT_EQ(images[0].rows.size(), 2u) << c.cx;
    for (LONG y = 0; y < p.cy; ++y)
      EXPECT_EQ(images[0].row(size_t(y)), std::vector<uint8_t>(p.row(y), p.row(y) + c.cx)) << c.cx << " row " << y;
  }
}

}  // namespace
