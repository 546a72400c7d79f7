// DIBs: every depth, bitfields and RLE, in both row orders, draw the same picture through
// StretchDIBits and SetDIBitsToDevice; damaged DIBs are refused.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The picture every DIB below holds: '#' black, '.' white, top row first.
const std::vector<std::string> kPicture = {"#..#.", ".##.#"};
// Both must match kPicture, because makeDib and the tests index its strings with them. At width 5
// a 24-bpp row holds 15 bytes of pixels in 16 bytes, so the row padding matters.
constexpr LONG kWidth = 5, kHeight = 2;

// Header and bits are kept apart, so a test can damage one and leave the other whole. The pointer
// from bmi() holds only until info is resized.
struct Dib {
  std::vector<BYTE> info;  // BITMAPINFO with masks and colour table
  std::vector<BYTE> bits;
  const BITMAPINFO* bmi() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

// One pixel layout to build a DIB in. The masks are used with BI_BITFIELDS alone.
struct Format {
  const char* name;
  WORD bpp;
  DWORD compression;
  DWORD masks[3];
};

// Below 8 bpp the value is ORed in, so the row must start zeroed and each pixel may be written
// once.
void putBits(std::vector<BYTE>& row, int bpp, int x, ULONG value) {
  size_t bit = size_t(x) * bpp;
  if (bpp < 8) {
    // The leftmost pixel takes the highest bits. At 4 bpp, x = 1 starts at bit 4, so the shift is
    // 8 - 4 - 4 = 0 and the value lands in the low half of the byte.
    int shift = 8 - bpp - int(bit % 8);
    row[bit / 8] |= BYTE(value << shift);
  } else {
    // Low byte first: the 16-bit value 0x7FFF is stored as FF 7F.
    for (int i = 0; i < bpp / 8; ++i) row[bit / 8 + i] = BYTE(value >> (8 * i));
  }
}

// For indexed depths this gives the table index that makeDib fills with black (0) or white (1);
// deeper formats get the colour itself.
ULONG valueOf(const Format& f, bool black) {
  if (f.bpp <= 8) return black ? 0 : 1;
  if (black) return 0;
  // All mask bits set is white whatever the layout; the 5-6-5 masks join to 0xFFFF.
  if (f.compression == BI_BITFIELDS) return f.masks[0] | f.masks[1] | f.masks[2];
  // 16-bpp BI_RGB has five bits per channel and leaves the top bit unused, hence 0x7FFF.
  return f.bpp == 16 ? 0x7FFF : 0xFFFFFF;
}

// Builds the header, then the bits, then appends what follows the header in memory: masks or
// colour table. The RLE branch writes its own stream from kPicture and leaves the padded rows
// unused.
Dib makeDib(const Format& f, bool topDown) {
  Dib dib;
  // A negative height marks the rows as running from the top down.
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), kWidth, topDown ? -kHeight : kHeight, 1, f.bpp, f.compression, 0, 0, 0,
                     0, 0};
  std::vector<std::vector<BYTE>> rows;
  // Rows are padded to whole 32-bit units: 5 pixels at 1 bpp take 4 bytes, at 24 bpp (120 + 31) /
  // 32 * 4 = 16.
  size_t stride = ((kWidth * f.bpp + 31) / 32) * 4;
  for (const std::string& line : kPicture) {
    std::vector<BYTE> row(stride, 0);
    for (int x = 0; x < kWidth; ++x) putBits(row, f.bpp, x, valueOf(f, line[x] == '#'));
    rows.push_back(row);
  }
  if (f.compression == BI_RLE8 || f.compression == BI_RLE4) {
    // Bottom row first; each pixel its own run of one.
    for (int y = kHeight - 1; y >= 0; --y) {
      for (int x = 0; x < kWidth; ++x) {
        BYTE v = kPicture[y][x] == '#' ? 0 : 1;
        dib.bits.push_back(1);
        // An RLE4 run alternates between the two halves of its byte. Filling both with the same
        // index keeps the pixel right whichever half is read.
        dib.bits.push_back(f.compression == BI_RLE4 ? BYTE(v << 4 | v) : v);
      }
      dib.bits.push_back(0);
      // The pair 0 0 ends a row and 0 1 ends the bitmap, so the top row, written last, closes the
      // stream. Each row takes 5 * 2 + 2 = 12 bytes, 24 in all.
      dib.bits.push_back(y == 0 ? 1 : 0);
    }
    // Compressed data has no length that follows from width and depth, so the header has to state
    // it.
    h.biSizeImage = DWORD(dib.bits.size());
  } else {
    for (int i = 0; i < kHeight; ++i) {
      const auto& row = rows[topDown ? i : kHeight - 1 - i];
      dib.bits.insert(dib.bits.end(), row.begin(), row.end());
    }
  }
  dib.info.resize(sizeof h);
  memcpy(dib.info.data(), &h, sizeof h);
  if (f.compression == BI_BITFIELDS)
    dib.info.insert(dib.info.end(), reinterpret_cast<const BYTE*>(f.masks), reinterpret_cast<const BYTE*>(f.masks) + 12);
  if (f.bpp <= 8) {
    RGBQUAD colors[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    // With biClrUsed at 0 the table has its full 2^bpp entries. The spare ones are red (RGBQUAD
    // stores blue first), so a wrongly read index shows up as '?' in picture().
    std::vector<RGBQUAD> table(size_t(1) << f.bpp, RGBQUAD{0, 0, 255, 0});
    table[0] = colors[0], table[1] = colors[1];
    dib.info.insert(dib.info.end(), reinterpret_cast<BYTE*>(table.data()),
                    reinterpret_cast<BYTE*>(table.data() + table.size()));
  }
  return dib;
}

// Tests pick entries by position (0, 2, 5 and 8), so add new formats at the end.
const Format kFormats[] = {
    {"1bpp", 1, BI_RGB, {}},
    {"4bpp", 4, BI_RGB, {}},
    {"8bpp", 8, BI_RGB, {}},
    {"16bpp", 16, BI_RGB, {}},
    {"16bpp_565", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
    {"24bpp", 24, BI_RGB, {}},
    {"32bpp", 32, BI_RGB, {}},
    {"32bpp_rgb_fields", 32, BI_BITFIELDS, {0x0000FF, 0x00FF00, 0xFF0000}},
    {"rle8", 8, BI_RLE8, {}},
    {"rle4", 4, BI_RLE4, {}},
};

// Each test draws into a 24-bpp section of exactly the picture's size, and picture() reads it back
// through the DC.
class DibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    target_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old_ = SelectObject(dc_, target_);
  }
  void TearDown() override {
    // The bitmap has to leave the DC before it can be deleted.
    SelectObject(dc_, old_);
    DeleteObject(target_);
    DeleteDC(dc_);
  }
  std::vector<std::string> picture() {
    std::vector<std::string> rows;
    for (int y = 0; y < kHeight; ++y) {
      std::string row;
      for (int x = 0; x < kWidth; ++x) {
        COLORREF c = GetPixel(dc_, x, y);
        row += c == RGB(0, 0, 0) ? '#' : c == RGB(255, 255, 255) ? '.' : '?';
      }
      rows.push_back(row);
    }
    return rows;
  }
  // The near-black pixel reads as '?', so a call that reports success but draws nothing cannot
  // pass.
  void clear() { PatBlt(dc_, 0, 0, kWidth, kHeight, 0x00FF0062 /* WHITENESS */), SetPixel(dc_, 0, 0, RGB(9, 9, 9)); }
  HDC dc_ = nullptr;
  HBITMAP target_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

TEST_F(DibTest, EveryFormatAndRowOrderDrawsOnePicture) {
  for (const Format& f : kFormats) {
    bool rle = f.compression == BI_RLE8 || f.compression == BI_RLE4;
    for (bool topDown : {false, true}) {
      if (rle && topDown) continue;  // RLE DIBs are bottom-up only
      Dib dib = makeDib(f, topDown);
      std::string name = std::string(f.name) + (topDown ? " top-down" : " bottom-up");
      clear();
      // The return value counts scan lines, so success is kHeight in both row orders.
      EXPECT_EQ(StretchDIBits(dc_, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, dib.bits.data(), dib.bmi(),
                              DIB_RGB_COLORS, SRCCOPY),
                kHeight)
          << name;
      EXPECT_EQ(picture(), kPicture) << name << " StretchDIBits";
      clear();
      EXPECT_EQ(SetDIBitsToDevice(dc_, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, dib.bits.data(), dib.bmi(),
                                  DIB_RGB_COLORS),
                kHeight)
          << name;
      EXPECT_EQ(picture(), kPicture) << name << " SetDIBitsToDevice";
    }
  }
}

TEST_F(DibTest, PaletteIndexColourTablesReadTheDcsPalette) {
  // A 1-bpp DIB whose table names entries 0 (black) and 19 (white) of the default palette.
  Dib dib = makeDib(kFormats[0], false);
  // With DIB_PAL_COLORS the table holds 16-bit palette indices instead of RGBQUADs, so the header
  // is copied into a shorter block. The bits still hold 0 and 1 and can be reused.
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 2 * sizeof(WORD));
  memcpy(info.data(), dib.info.data(), sizeof(BITMAPINFOHEADER));
  WORD indices[2] = {0, 19};
  memcpy(info.data() + sizeof(BITMAPINFOHEADER), indices, sizeof indices);
  reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biClrUsed = 2;
  clear();
  EXPECT_EQ(StretchDIBits(dc_, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, dib.bits.data(),
                          reinterpret_cast<BITMAPINFO*>(info.data()), DIB_PAL_COLORS, SRCCOPY),
            kHeight);
  EXPECT_EQ(picture(), kPicture);
}

TEST_F(DibTest, StretchDibitsMirrorsAndDoubles) {
  Dib dib = makeDib(kFormats[5], false);
  HDC big = CreateCompatibleDC(nullptr);
  // Made from dc_, which has a 24-bpp bitmap selected; the new DC still holds its default mono
  // bitmap and would give a 1-bpp one.
  HBITMAP bitmap = CreateCompatibleBitmap(dc_, 2 * kWidth, 2 * kHeight);
  HGDIOBJ old = SelectObject(big, bitmap);
  // The result counts source lines: 2, although 4 are drawn. Target pixel (7, 3) then comes from
  // picture pixel (3, 1).
  ASSERT_EQ(StretchDIBits(big, 0, 0, 2 * kWidth, 2 * kHeight, 0, 0, kWidth, kHeight, dib.bits.data(), dib.bmi(),
                          DIB_RGB_COLORS, SRCCOPY),
            kHeight);
  for (int y = 0; y < 2 * kHeight; ++y)
    for (int x = 0; x < 2 * kWidth; ++x)
      EXPECT_EQ(GetPixel(big, x, y) == RGB(0, 0, 0), kPicture[y / 2][x / 2] == '#') << x << "," << y;
  SelectObject(big, old);
  DeleteObject(bitmap);
  DeleteDC(big);
}

TEST_F(DibTest, SetAndGetDibitsRoundTrip) {
  Dib dib = makeDib(kFormats[2], true);
  HBITMAP bitmap = CreateCompatibleBitmap(dc_, kWidth, kHeight);
  ASSERT_EQ(SetDIBits(dc_, bitmap, 0, kHeight, dib.bits.data(), dib.bmi(), DIB_RGB_COLORS), kHeight);
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[256];
  } info{};
  // The negative height asks for top-down rows, so y below indexes the buffer and kPicture alike.
  info.h = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<BYTE> bits(((kWidth * 24 + 31) / 32) * 4 * kHeight);
  ASSERT_EQ(GetDIBits(dc_, bitmap, 0, kHeight, bits.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS),
            kHeight);
  size_t stride = bits.size() / kHeight;
  // Pixels are pure black or white, so the blue byte at x * 3 is enough to tell them apart.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(bits[y * stride + x * 3] == 0, kPicture[y][x] == '#') << x << "," << y;
  // A header-only query answers the bitmap's format.
  info.h.biBitCount = 0;
  EXPECT_NE(GetDIBits(dc_, bitmap, 0, kHeight, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 0);
  EXPECT_EQ(info.h.biBitCount, 24);
  DeleteObject(bitmap);
}

TEST_F(DibTest, DamagedDibsAreRefused) {
  // An RLE stream without its end-of-bitmap mark.
  Dib rle = makeDib(kFormats[8], false);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(rle.info.data());
  // The stream shrinks from 24 to 22 bytes and loses its final 0 1. The vector still holds that
  // pair, so only the stated size shows the cut.
  h->biSizeImage -= 2;
  EXPECT_EQ(StretchDIBits(dc_, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, rle.bits.data(), rle.bmi(),
                          DIB_RGB_COLORS, SRCCOPY),
            int(GDI_ERROR));
  // An absolute run reaching past the stream.
  BYTE runaway[] = {0, 40, 1, 2};
  // A 0 followed by 40 announces 40 literal indices, but only two bytes remain within this size.
  h->biSizeImage = sizeof runaway;
  EXPECT_EQ(StretchDIBits(dc_, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, runaway, rle.bmi(), DIB_RGB_COLORS,
                          SRCCOPY),
            int(GDI_ERROR));

  struct Bad {
    const char* what;
    void (*damage)(BITMAPINFOHEADER&);
  } bad[] = {
      {"oversized header", [](BITMAPINFOHEADER& b) { b.biSize = 100000; }},
      {"header too small", [](BITMAPINFOHEADER& b) { b.biSize = 20; }},
      {"zero width", [](BITMAPINFOHEADER& b) { b.biWidth = 0; }},
      {"two planes", [](BITMAPINFOHEADER& b) { b.biPlanes = 2; }},
      {"odd depth", [](BITMAPINFOHEADER& b) { b.biBitCount = 3; }},
      {"unknown compression", [](BITMAPINFOHEADER& b) { b.biCompression = 9; }},
      {"huge width", [](BITMAPINFOHEADER& b) { b.biWidth = 0x7FFFFFFF; }},
  };
  for (const Bad& b : bad) {
    // A fresh DIB per case keeps each kind of damage on its own.
    Dib dib = makeDib(kFormats[5], false);
    b.damage(*reinterpret_cast<BITMAPINFOHEADER*>(dib.info.data()));
    EXPECT_EQ(StretchDIBits(dc_, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, dib.bits.data(), dib.bmi(),
                            DIB_RGB_COLORS, SRCCOPY),
              int(GDI_ERROR))
        << b.what;
    // The two calls report refusal differently: StretchDIBits with GDI_ERROR, this one with 0
    // lines.
    EXPECT_EQ(SetDIBitsToDevice(dc_, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, dib.bits.data(), dib.bmi(),
                                DIB_RGB_COLORS),
              0)
        << b.what;
  }
}

}  // namespace
