// Broken TrueType images handed over by the engine are refused without reading outside them.
#include "softfont_fixture.h"

#include <functional>

namespace sftest {
namespace {

// The directory entry of a table in a single font's image.
size_t entryOf(const Bytes& image, const char* tag) {
  // The table count is at offset 4 and the 16-byte entries start at 12, so the third entry is at
  // 12 + 16 * 2 = 44. Within an entry the tag comes first, the offset at +8 and the length at +12.
  // A missing tag fails the test and yields 0.
  WORD n = rd16(image, 4);
  for (WORD i = 0; i < n; ++i)
    if (std::memcmp(image.data() + 12 + 16 * i, tag, 4) == 0) return 12 + 16 * i;
  ADD_FAILURE() << "no table " << tag;
  return 0;
}
// Fits single fonts only: in a collection the directory does not start at byte 12.
DWORD offsetOf(const Bytes& image, const char* tag) { return rd32(image, entryOf(image, tag) + 8); }
DWORD lengthOf(const Bytes& image, const char* tag) { return rd32(image, entryOf(image, tag) + 12); }

// The image is built when its case runs, not when the table is set up.
struct Broken {
  const char* what;
  std::function<Bytes()> image;
};

class TtfMalformed : public SoftFontTest {};

TEST_F(TtfMalformed, BrokenImagesAreRefused) {
  const Bytes good = buildTtf();
  const Broken cases[] = {
      {"truncated directory", [&] { return Bytes(good.begin(), good.begin() + 12 + 16 * 3); }},
      {"shorter than an offset table", [&] { return Bytes(good.begin(), good.begin() + 8); }},
      {"table past the end",
       [&] {
         // The length runs far past the file, yet adding it to the table's offset does not wrap 32
         // bits.
         Bytes b = good;
         put32(b, entryOf(b, "glyf") + 12, 0x7FFFFFF0);
         return b;
       }},
      {"table offset past the end",
       [&] {
         // Two bytes remain, while hmtx needs 14: three full metrics and one lone bearing.
         Bytes b = good;
         put32(b, entryOf(b, "hmtx") + 8, DWORD(b.size()) - 2);
         return b;
       }},
      {"loca past glyf",
       [&] {
         // Short loca entries hold half the offset, so entry 4 now points at byte 0x1FFFE.
         Bytes b = good;
         DWORD loca = offsetOf(b, "loca");
         put16(b, loca + 2 * 4, 0xFFFF);  // the end of the last glyph, short format
         return b;
       }},
      {"loca shorter than the glyph count",
       [&] {
         // Four bytes hold two short entries, but four glyphs need five.
         Bytes b = good;
         put32(b, entryOf(b, "loca") + 12, 4);
         return b;
       }},
      {"bad collection count",
       [&] {
         // Four bytes for each of 0x40000000 members make exactly 2^32, which is 0 in 32-bit
         // arithmetic.
         Bytes b = buildTtc({TinyFont{}});
         put32(b, 8, 0x40000000);
         return b;
       }},
      {"collection member past the end",
       [&] {
         Bytes b = buildTtc({TinyFont{}});
         put32(b, 12, DWORD(b.size()) + 100);
         return b;
       }},
      {"cmap subtable past its table",
       [&] {
         // The subtable offset of the only encoding record, after the 4-byte header and two ids.
         Bytes b = good;
         DWORD cmap = offsetOf(b, "cmap");
         put32(b, cmap + 8, lengthOf(b, "cmap") + 40);
         return b;
       }},
      {"cmap segments past the subtable",
       [&] {
         // Twice the segment count: 8 in the good font, now a claim of 16383 segments.
         Bytes b = good;
         DWORD sub = offsetOf(b, "cmap") + 12;
         put16(b, sub + 6, 0x7FFE);
         return b;
       }},
      {"cmap of another version",
       [&] {
         Bytes b = good;
         put16(b, offsetOf(b, "cmap"), 1);
         return b;
       }},
      {"hmtx shorter than its metrics count",
       [&] {
         // Room for two full metrics where hhea announces three.
         Bytes b = good;
         put32(b, entryOf(b, "hmtx") + 12, 8);
         return b;
       }},
      {"more metrics than glyphs",
       [&] {
         Bytes b = good;
         put16(b, offsetOf(b, "hhea") + 34, 9);
         return b;
       }},
      {"vmtx shorter than its metrics count",
       [&] {
         // The builder writes one full vertical metric; vhea is raised to three, which need 12
         // bytes, and vmtx is cut to 8.
         TinyFont tiny;
         tiny.vertical = true;
         Bytes b = buildTtf(tiny);
         put16(b, offsetOf(b, "vhea") + 34, 3);
         put32(b, entryOf(b, "vmtx") + 12, 8);
         return b;
       }},
      {"name record past its table",
       [&] {
         Bytes b = buildTtc({TinyFont{}});
         DWORD dir = rd32(b, 12), name = 0;
         // The member's directory is walked by hand, and the offset found needs no base added
         // because it counts from the start of the file.
         for (WORD i = 0; i < rd16(b, dir + 4); ++i)
           if (std::memcmp(b.data() + dir + 12 + 16 * i, "name", 4) == 0) name = rd32(b, dir + 12 + 16 * i + 8);
         put16(b, name + 6 + 12 * 2 + 10, 0x7000);  // the full name's string offset
         return b;
       }},
      {"self-referencing composite",
       [&] {
         TinyFont tiny;
         tiny.glyphs[3] = composite({3});
         return buildTtf(tiny);
       }},
      {"composites nested in a loop",
       [&] {
         // Glyph 3 uses 2 and 2 uses 3, so neither refers to itself directly.
         TinyFont tiny;
         tiny.glyphs[2] = composite({3});
         tiny.glyphs[3] = composite({1, 2});
         return buildTtf(tiny);
       }},
      {"component records past the glyph",
       [&] {
         TinyFont tiny;
         Bytes g = composite({1, 2});
         // A third record would begin at 10 + 2 * 8 = 26, which is exactly the glyph's length.
         put16(g, 10 + 8, 0x0021);  // the last one claims more
         tiny.glyphs[3] = g;
         return buildTtf(tiny);
       }},
      {"glyph shorter than its head",
       [&] {
         TinyFont tiny;
         // Four bytes, where a glyph's head of contour count and bounds takes ten.
         tiny.glyphs[3] = Bytes{0xFF, 0xFF, 0, 0};
         return buildTtf(tiny);
       }},
  };
  FONTOBJ* pfo = fontOf(good);
  // Without this success the refusals below would prove nothing about the damage.
  ASSERT_EQ(download(pfo, {1, 2, 3}), 1) << "the unbroken image goes";
  // Drops the font records, so that no glyph of the good image counts as sent when the first case
  // runs.
  XlSoftFontFreeAll(dev());
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes image = c.image();
    QvFontsReplaceFile(pfo, image.data(), ULONG(image.size()));
    EXPECT_EQ(download(pfo, {1, 2, 3}), 0);
    EXPECT_FALSE(state()->fCharOpen);
    EXPECT_EQ(download(pfo, {1, 2, 3}), 0) << "a refused glyph is not taken as sent";
    // Empties the sink, so output of this case does not run into the next.
    take();
    XlSoftFontFreeAll(dev());
  }
  QvFontsReplaceFile(pfo, nullptr, 0);
}

TEST_F(TtfMalformed, EveryTruncationOfAnImageIsReadSafely) {
  const Bytes good = buildTtf();
  FONTOBJ* pfo = fontOf(good);
  // The step is odd, so the cut lengths 0, 7, 14, 21 pass through every remainder modulo 4.
  for (size_t cb = 0; cb < good.size(); cb += 7) {
    QvFontsReplaceFile(pfo, good.data(), ULONG(cb));
    // The answer is left unchecked, since a cut may or may not hit data the download needs; what
    // counts is that no character stays open.
    download(pfo, {1, 2, 3}, nullptr, u"ABC");
    EXPECT_FALSE(state()->fCharOpen) << cb;
    take();
    XlSoftFontFreeAll(dev());
  }
  QvFontsReplaceFile(pfo, nullptr, 0);
}

}  // namespace
}  // namespace sftest
