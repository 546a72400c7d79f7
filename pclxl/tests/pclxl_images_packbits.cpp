// PackBits rows: the worked examples, run-length limits, the padding rule, and random rows that decode
// back to the row and its padding.
#include "pclxl_images_fixture.h"

namespace {

// Codes single rows with XlPackBits and compares exact bytes, sizes or the decoded result. A
// control byte of n - 1 is followed by n literals, and one of 1 - n by a single byte to repeat n
// times. Unless fUnpadded is set, the row is extended to a multiple of four with copies of its
// last coded byte, which may lengthen a final run or need a run or literal of their own.
std::vector<BYTE> pack(const std::vector<BYTE>& row, BOOL fUnpadded, BOOL fInvert = FALSE) {
  // XlPackBits is not told the buffer's size, so the bound has to be allocated before the call.
  std::vector<BYTE> out(XlPackBitsBound(DWORD(row.size())));
  DWORD n = XlPackBits(row.data(), DWORD(row.size()), fInvert, out.data(), fUnpadded);
  EXPECT_LE(n, out.size());
  out.resize(n);
  return out;
}

std::vector<BYTE> repeated(size_t n, BYTE b) { return std::vector<BYTE>(n, b); }

std::vector<BYTE> concat(std::vector<BYTE> a, const std::vector<BYTE>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PackBits, CodedRows) {
  struct Case {
    const char* name;
    std::vector<BYTE> row;
    BOOL fUnpadded;
    // Ten bytes padded to twelve give 1 - 12 = 0xF5. A run of 129 is padded to 132 and splits into
    // 128 + 1 + 3, because the lone byte is already coded as a literal when the padding comes.
    std::vector<BYTE> coded;
  } cases[] = {
      {"four literals", {1, 2, 3, 4}, FALSE, {0x03, 1, 2, 3, 4}},
      {"ten equal bytes unpadded", repeated(10, 5), TRUE, {0xF7, 0x05}},
      {"ten equal bytes padded to twelve", repeated(10, 5), FALSE, {0xF5, 0x05}},
      {"three literals and one padding byte", {1, 2, 3}, FALSE, {0x02, 1, 2, 3, 0x00, 0x03}},
      {"two literals and two padding bytes", {1, 2}, FALSE, {0x01, 1, 2, 0xFF, 0x02}},
      {"one literal and three padding bytes", {7}, FALSE, {0x00, 7, 0xFE, 0x07}},
      {"run of 127", repeated(127, 9), TRUE, {BYTE(1 - 127), 9}},
      {"run of 128", repeated(128, 9), TRUE, {BYTE(1 - 128), 9}},
      {"run of 129", repeated(129, 9), TRUE, {BYTE(1 - 128), 9, 0x00, 9}},
      {"run of 127 padded into one run", repeated(127, 9), FALSE, {BYTE(1 - 128), 9}},
      {"run of 126 padded to 128", repeated(126, 9), FALSE, {BYTE(1 - 128), 9}},
      {"run of 129 padded: after a literal, a run of its own", repeated(129, 9), FALSE,
       {BYTE(1 - 128), 9, 0x00, 9, BYTE(1 - 3), 9}},
      {"padding grows a final run to 127", concat({1}, repeated(126, 9)), FALSE, {0x00, 1, BYTE(1 - 127), 9}},
      {"a full final run: three padding bytes as their own run", concat({1}, repeated(128, 9)), FALSE,
       {0x00, 1, BYTE(1 - 128), 9, BYTE(1 - 3), 9}},
      {"a full final run: one padding byte as a literal", concat({1, 2, 3}, repeated(128, 9)), FALSE,
       {0x02, 1, 2, 3, BYTE(1 - 128), 9, 0x00, 9}},
      {"two equal bytes end a literal run", {1, 2, 3, 3, 4, 5, 6, 7}, FALSE, {0x01, 1, 2, 0xFF, 3, 0x03, 4, 5, 6, 7}},
      {"empty row", {}, FALSE, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(pack(c.row, c.fUnpadded), c.coded) << c.name;
}

TEST(PackBits, LiteralRunsStopAt127) {
  std::vector<BYTE> row(300);
  // Neighbours differ by 7 modulo 256, so no run can form.
  for (size_t i = 0; i < row.size(); ++i) row[i] = BYTE(i * 7);
  std::vector<BYTE> coded = pack(row, TRUE);
  // 300 = 127 + 127 + 46, hence three control bytes, at 0, 128 and 256.
  ASSERT_EQ(coded.size(), 300u + 3u);
  EXPECT_EQ(coded[0], 126);
  EXPECT_EQ(coded[128], 126);
  EXPECT_EQ(coded[256], 300 - 254 - 1);
}

TEST(PackBits, SinglesBetweenPairsStayWithinTheBound) {
  std::vector<BYTE> row;
  // Each group of three costs four bytes, two for the single and two for the pair: 100 groups make
  // 400. The next group starts with another value, so no pair grows.
  for (BYTE b = 0; row.size() < 300; b += 2) row.insert(row.end(), {b, BYTE(b + 1), BYTE(b + 1)});
  std::vector<BYTE> coded = pack(row, FALSE);
  EXPECT_EQ(coded.size(), 400u);
  EXPECT_LE(coded.size(), XlPackBitsBound(300));
}

TEST(PackBits, InvertComplementsEveryByte) {
  EXPECT_EQ(pack({0x00, 0x0F, 0xFF, 0xFF}, FALSE, TRUE), (std::vector<BYTE>{0x01, 0xFF, 0xF0, 0xFF, 0x00}));
  // The padding copies the last coded (complemented) byte.
  EXPECT_EQ(pack({0x12, 0x34, 0x56}, FALSE, TRUE), (std::vector<BYTE>{0x02, 0xED, 0xCB, 0xA9, 0x00, 0xA9}));
}

TEST(PackBits, RandomRowsDecodeToTheRowAndItsPadding) {
  std::mt19937 rng(1234);
  for (int i = 0; i < 400; ++i) {
    size_t n = size_t(rng() % 700);
    // The share of repeats goes through 0, 0.25, 0.5, 0.75 and 1, from hardly any runs to one
    // single run.
    std::vector<BYTE> row = imgtest::randomBytes(rng, n, (i % 5) / 4.0);
    for (BOOL fUnpadded : {FALSE, TRUE}) {
      std::vector<BYTE> coded = pack(row, fUnpadded);
      ASSERT_LE(coded.size(), XlPackBitsBound(DWORD(n)));
      size_t padded = fUnpadded || n == 0 ? n : (n + 3) / 4 * 4;
      std::vector<BYTE> expected = row;
      // back() needs a non-empty row; for an empty one padded is 0 and the fill value is never
      // used.
      expected.resize(padded, n ? row.back() : 0);
      std::vector<uint8_t> decoded;
      ASSERT_TRUE(pxldump::unpackBits(coded.data(), coded.size(), padded, decoded)) << "row " << i;
      EXPECT_EQ(decoded, expected) << "row " << i << " unpadded " << fUnpadded;
    }
  }
}

}  // namespace
