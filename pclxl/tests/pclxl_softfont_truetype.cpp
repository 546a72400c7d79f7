// TrueType soft fonts: real faces go out and read back as the same outlines; the header's table sets and
// the character heads of each download mode; composites with their components; a glyph is sent once; a
// collection member is found by its names.
#include "softfont_fixture.h"

#include <map>

namespace sftest {
namespace {

// The sfnt the printer could rebuild: the "GT" tables, with glyf and loca made from the characters.
Bytes rebuild(const pxldump::Dump& d) {
  // Joins the header blocks, copies out the tables they carry, places each character's data at its
  // glyph index, and builds glyf and loca from the result. Glyphs that were not sent stay empty.
  // It reads the 6-byte character head, so it works for download mode 0 only.
  Bytes header;
  for (const Bytes& b : dataOf(d, "ReadFontHeader")) header.insert(header.end(), b.begin(), b.end());
  EXPECT_GE(header.size(), 8u + 18u);
  // The smallest readable header is 8 bytes, 6 of segment tag and size, and a 12-byte offset
  // table: 26 in all. Anything shorter would be read past its end.
  if (header.size() < 26) return {};
  std::map<std::string, Bytes> t;
  const size_t seg = 8 + 6;  // the offset table inside the segment
  const WORD entries = rd16(header, seg + 4);
  // Entry 0 is the "gdir" placeholder and carries no table to copy, so the walk starts at 1.
  for (WORD i = 1; i < entries; ++i) {
    size_t e = seg + 12 + 16 * i;
    std::string tag(header.begin() + e, header.begin() + e + 4);
    DWORD off = rd32(header, e + 8), len = rd32(header, e + 12);
    // Table offsets count from the offset table at byte 14, not from the start of the header.
    t[tag] = Bytes(header.begin() + seg + off, header.begin() + seg + off + len);
  }
  const WORD cGlyphs = rd16(t["maxp"], 4);
  std::vector<Bytes> glyphs(cGlyphs);
  for (const Bytes& c : dataOf(d, "ReadChar")) {
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 0) << "class 0 in download mode 0";
    WORD index = rd16(c, 4);
    // The head is format, class, size and glyph index, so the glyph data starts at byte 6. at()
    // throws on an index beyond the count in maxp.
    glyphs.at(index) = Bytes(c.begin() + 6, c.end());
  }
  Bytes glyf, loca;
  for (const Bytes& g : glyphs) {
    // The offset is noted before the glyph is appended, so an empty glyph gets the same offset as
    // the next one, which is how loca marks a glyph without outline.
    be32(loca, DWORD(glyf.size()));
    glyf.insert(glyf.end(), g.begin(), g.end());
    // Rounds up to a multiple of 4: 31 bytes become 32.
    glyf.resize((glyf.size() + 3) & ~size_t(3), 0);
  }
  // loca has one entry more than there are glyphs; the last one gives the end of the final glyph.
  be32(loca, DWORD(glyf.size()));
  // Offset 50 of head is the loca format; 1 says that the offsets are 32-bit, as written above.
  put16(t["head"], 50, 1);
  t["glyf"] = glyf;
  t["loca"] = loca;
  return assemble(t);
}

// The glyph's bitmap rows as the engine renders them.
Bytes bitsOf(FONTOBJ* pfo, HGLYPH hg) {
  GLYPHDATA* pgd = nullptr;
  // An empty result stands for a glyph the engine did not give.
  if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&pgd)) != 1 || !pgd) return {};
  GLYPHBITS* gb = pgd->gdf.pgb;
  Bytes out;
  be32(out, DWORD(gb->ptlOrigin.x)), be32(out, DWORD(gb->ptlOrigin.y));
  be32(out, DWORD(gb->sizlBitmap.cx)), be32(out, DWORD(gb->sizlBitmap.cy));
  out.insert(out.end(), gb->aj, gb->aj + (gb->sizlBitmap.cx + 7) / 8 * gb->sizlBitmap.cy);
  return out;
}

// The glyph's outline (28.4 points with their record flags) as the engine gives it.
std::vector<LONG> outlineOf(FONTOBJ* pfo, HGLYPH hg) {
  GLYPHDATA* pgd = nullptr;
  if (FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID*>(&pgd)) != 1 || !pgd) return {};
  std::vector<LONG> out;
  PATHOBJ_vEnumStart(pgd->gdf.ppo);
  PATHDATA pd;
  BOOL more;
  // PATHOBJ_bEnum fills pd and returns whether more follows, so the last batch arrives together
  // with FALSE and still has to be stored.
  do {
    more = PATHOBJ_bEnum(pgd->gdf.ppo, &pd);
    // The flags go in ahead of the points, so paths with equal points but other segment kinds
    // compare as different.
    out.push_back(LONG(pd.flags));
    for (ULONG i = 0; i < pd.count; ++i) out.insert(out.end(), {pd.pptfx[i].x, pd.pptfx[i].y});
  } while (more);
  return out;
}

class SoftFontTrueType : public SoftFontTest {};

TEST_F(SoftFontTrueType, RealFacesGoOutAndRebuildToTheSameOutlines) {
  for (const char* file : {"DejaVuSans.ttf", "LiberationSerif-Regular.ttf"}) {
    SCOPED_TRACE(file);
    std::string path = hostFont(file);
    ASSERT_FALSE(path.empty());
    FONTOBJ* pfo = font(path, 60);
    std::vector<HGLYPH> glyphs;
    for (char16_t c : std::u16string(u"Hag&%")) glyphs.push_back(QvFontsGlyphIndex(pfo, c));
    XlSoftFont* f = nullptr;
    ASSERT_EQ(download(pfo, glyphs, &f), 1);
    pxldump::Dump d = dump();
    EXPECT_EQ(d.countOperators("BeginFontHeader"), 1u);
    EXPECT_EQ(d.countOperators("EndFontHeader"), 1u);
    EXPECT_EQ(d.countOperators("BeginChar"), 1u);
    // There may be more characters than glyphs asked for, because a composite brings its
    // components.
    EXPECT_GE(d.countOperators("ReadChar"), glyphs.size());
    EXPECT_EQ(d.countOperators("EndChar"), 1u);
    EXPECT_EQ(d.firstOperator("BeginFontHeader")->value("FontName")->text(), nameOf(f));

    Bytes sfnt = rebuild(d);
    // The rebuilt font is opened at the same size, and glyph indices are kept, so the same handles
    // can be compared in both.
    FONTOBJ* again = fontOf(sfnt, 60);
    ASSERT_NE(again, nullptr);
    for (HGLYPH hg : glyphs) {
      EXPECT_EQ(outlineOf(again, hg), outlineOf(pfo, hg)) << "glyph " << hg;
      EXPECT_EQ(bitsOf(again, hg), bitsOf(pfo, hg)) << "glyph " << hg;
      // Keeps two empty outlines from passing as equal: more than 4 values means the flags and at
      // least two points.
      EXPECT_GT(outlineOf(pfo, hg).size(), 4u);
    }
    XlSoftFontFreeAll(dev());
  }
}

// One row of the download mode test: the tables the header must carry, in order, and the exact
// head of glyph 1. The size field in the head counts everything from itself on. The 30-byte glyph
// thus gives 34 in mode 0 (size and index), 38 in mode 1 (left bearing and advance added) and 40
// in mode 2 (top bearing added).
struct ModeCase {
  INT mode;
  bool vertical;  // the font has vhea and vmtx
  std::vector<std::string> tables;
  Bytes headOfGlyph1;  // glyph 1: 30 bytes, advance 600, left bearing 10, top bearing 81
};

TEST_F(SoftFontTrueType, HeaderTablesAndCharacterHeadsFollowTheDownloadMode) {
  // The last two rows differ only in the vertical tables: without them mode 2 still writes the top
  // bearing field, with 0 instead of 81.
  const ModeCase cases[] = {
      {0, true, {"cvt ", "fpgm", "head", "hhea", "hmtx", "maxp", "prep"}, {1, 0, 0, 34, 0, 1}},
      {1, true, {"cvt ", "fpgm", "head", "maxp", "prep"}, {1, 1, 0, 38, 0, 10, 0x02, 0x58, 0, 1}},
      {2, true, {"cvt ", "fpgm", "head", "maxp", "prep"}, {1, 2, 0, 40, 0, 10, 0x02, 0x58, 0, 81, 0, 1}},
      {2, false, {"cvt ", "fpgm", "head", "maxp", "prep"}, {1, 2, 0, 40, 0, 10, 0x02, 0x58, 0, 0, 0, 1}},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << (c.vertical ? " vertical" : ""));
    TinyFont tiny;
    tiny.vertical = c.vertical;
    Bytes image = buildTtf(tiny);
    auto source = tables(tiny);
    device->core.iFontDownloadMode = c.mode;
    FONTOBJ* pfo = fontOf(image);
    ASSERT_EQ(download(pfo, {1}), 1);
    pxldump::Dump d = dump();
    std::vector<Bytes> blocks = dataOf(d, "ReadFontHeader");
    ASSERT_EQ(blocks.size(), 1u);
    const Bytes& h = blocks[0];
    EXPECT_EQ(Bytes(h.begin(), h.begin() + 8), (Bytes{0, 0, 0, 0, 1, 0, 0, 4}));
    EXPECT_EQ(h[8], 'G');
    EXPECT_EQ(h[9], 'T');
    // One more than the tables copied from the font, for the "gdir" entry that comes first.
    const DWORD entries = DWORD(c.tables.size()) + 1;
    EXPECT_EQ(rd16(h, 14 + 4), entries);
    EXPECT_EQ(std::string(h.begin() + 26, h.begin() + 30), "gdir");
    // Table data starts right after the directory: 12 + 16 * 8 = 140 in mode 0 with its seven
    // tables, 12 + 16 * 6 = 108 in the others.
    DWORD at = 12 + 16 * entries, padded = 0;
    for (size_t i = 0; i < c.tables.size(); ++i) {
      size_t e = 26 + 16 * (i + 1);
      EXPECT_EQ(std::string(h.begin() + e, h.begin() + e + 4), c.tables[i]);
      const Bytes& t = source[c.tables[i]];
      EXPECT_EQ(rd32(h, e + 4), checksum(t));
      EXPECT_EQ(rd32(h, e + 8), at);
      // The entry holds the true length, while the next table's offset moves on by the length
      // rounded up to 4.
      EXPECT_EQ(rd32(h, e + 12), t.size());
      EXPECT_EQ(Bytes(h.begin() + 14 + at, h.begin() + 14 + at + t.size()), t);
      at += DWORD((t.size() + 3) & ~size_t(3));
      padded += DWORD((t.size() + 3) & ~size_t(3));
    }
    EXPECT_EQ(rd32(h, 10), 12 + 16 * entries + padded) << "segment size";
    // In order: 8 bytes of header, 6 of segment tag and size, the directory, the padded tables and
    // 6 closing bytes.
    EXPECT_EQ(h.size(), 8 + 6 + 12 + 16 * entries + padded + 6);
    EXPECT_EQ(Bytes(h.end() - 6, h.end()), (Bytes{0xFF, 0xFF, 0, 0, 0, 0}));
    std::vector<Bytes> chars = dataOf(d, "ReadChar");
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(Bytes(chars[0].begin(), chars[0].begin() + c.headOfGlyph1.size()), c.headOfGlyph1);
    // Behind the head the glyph's bytes are those of the font file, unchanged.
    EXPECT_EQ(Bytes(chars[0].begin() + c.headOfGlyph1.size(), chars[0].end()), tiny.glyphs[1]);
    XlSoftFontFreeAll(dev());
  }
}

TEST_F(SoftFontTrueType, CompositesSendTheirComponents) {
  struct Case {
    bool symbol;
    std::vector<double> codes;
    std::vector<WORD> indices;
  };
  const Case cases[] = {
      {false, {3, 1, 2}, {3, 1, 2}},           // glyph handles: each component under its index
      {true, {3, 0xFFFF, 0xFFFF}, {3, 1, 2}},  // symbol cmap codes: components under 0xFFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    TinyFont tiny;
    tiny.symbol = c.symbol;
    // Under platform 3, encoding 0 marks a symbol cmap and 1 a Unicode one.
    tiny.cmapEncoding = c.symbol ? 0 : 1;
    FONTOBJ* pfo = fontOf(buildTtf(tiny));
    // Only glyph 3 is asked for; glyphs 1 and 2 must follow because its outline refers to them.
    ASSERT_EQ(download(pfo, {3}, nullptr, u"C"), 1);
    pxldump::Dump d = dump();
    std::vector<double> codes;
    std::vector<WORD> indices;
    for (const pxldump::Item* it : d.operators("ReadChar")) {
      codes.push_back(it->number("CharCode"));
      // In mode 0 the glyph index is at offset 4 of the character head, so it can be checked even
      // where the code is 0xFFFF.
      indices.push_back(rd16(it->data.bytes, 4));
    }
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(indices, c.indices);
    XlSoftFontFreeAll(dev());
  }
}

TEST_F(SoftFontTrueType, AGlyphIsSentOnce) {
  FONTOBJ* pfo = fontOf(buildTtf());
  ASSERT_EQ(download(pfo, {1, 2, 1}), 1);
  // Both glyphs are known by now, so this call succeeds without writing a header or a character.
  ASSERT_EQ(download(pfo, {2, 1}), 1);
  pxldump::Dump d = dump();
  EXPECT_EQ(d.countOperators("BeginFontHeader"), 1u);
  EXPECT_EQ(d.countOperators("ReadChar"), 2u);
  EXPECT_EQ(d.countOperators("EndChar"), 1u) << "only an open character download is closed";
}

TEST_F(SoftFontTrueType, CollectionMemberIsFoundByFamilyOrFullName) {
  TinyFont first, second;
  second.family = u"Second";
  second.full = u"Second Wide";
  // The fifth glyph makes the members tell apart: a count of 5 proves that the second one was
  // parsed, 4 the first.
  second.glyphs.push_back(triangle(300));
  Bytes ttc = buildTtc({first, second});
  struct Case {
    const WCHAR* face;
    XlTtResult result;
    ULONG cGlyphs;
  };
  const Case cases[] = {{u"Second", TT_OK, 5}, {u"Second Wide", TT_OK, 5}, {u"Tiny", TT_OK, 4},
                        {u"Other", TT_NO_MEMBER, 0}};
  for (const Case& c : cases) {
    XlTtFont tt;
    EXPECT_EQ(XlTtParse(ttc.data(), ULONG(ttc.size()), c.face, &tt), c.result);
    if (c.result == TT_OK) {
      EXPECT_EQ(tt.cGlyphs, c.cGlyphs);
    }
  }
  // Through the engine: the second member by its full name, the face name of its realization.
  FONTOBJ* pfo = fontOf(ttc, 40, 0, nullptr, 1);
  XlSoftFont* f = nullptr;
  // Glyph 4 exists only in the second member, so sending it would fail if the first had been
  // taken.
  ASSERT_EQ(download(pfo, {4}, &f), 1);
  EXPECT_EQ(f->tt.cGlyphs, 5u);
  EXPECT_EQ(dump().countOperators("ReadChar"), 1u);
}

}  // namespace
}  // namespace sftest

namespace sftest {
namespace {

TEST_F(SoftFontTrueType, SymbolFontCodesComeFromTheCmap) {
  TinyFont tiny;
  tiny.symbol = true;
  tiny.cmapEncoding = 0;
  tiny.glyphs.push_back(triangle(50));
  // 0x3F is "?" and is mapped on purpose: a conversion that fell back to the default character
  // would answer 3 where the handle is expected. 0xE0 and 0x5D0 go to different glyphs to show
  // which lookup wins for alef.
  tiny.cmap = {{0x3F, 3}, {0x41, 1}, {0xE0, 2}, {0x5D0, 4}};
  struct Case {
    USHORT codePage;
    HGLYPH hg;
    LONG wc;
    WORD code;
  };
  const Case cases[] = {
      {1252, 9, 0x41, 1},     // the character's glyph
      {1252, 9, 0x5D0, 4},    // a Hebrew letter as it stands
      {1255, 9, 0x5D0, 2},    // in code page 1255 first: alef is 0xE0
      {1255, 9, 0xE9, 9},     // no 1255 byte: the character as it stands, never the default "?"
      {1252, 0x41, -1, 1},    // no character: the handle through the cmap
      {1252, 0x41, 0x99, 1},  // a character without a glyph: the handle through the cmap
      {1252, 7, 0x99, 7},     // nothing maps: the handle
  };
  FONTOBJ* pfo = fontOf(buildTtf(tiny));
  XlSoftFont* f = XlSoftFontFind(dev(), pfo, FALSE, FALSE);
  ASSERT_NE(f, nullptr);
  // The table applies only while the font takes its codes from the cmap.
  ASSERT_FALSE(f->fUseGlyphHandles);
  for (const Case& c : cases) {
    // The code page is switched on the font itself, so one download entry serves every row.
    f->usCodePage = c.codePage;
    EXPECT_EQ(XlSoftGlyphCode(f, c.hg, c.wc), c.code) << c.codePage << " " << c.hg << " " << c.wc;
  }
  // Has to come last: finding the font for a glyph-index string turns the same entry over to
  // handles, and the next check then gets 9 where 0x41 gave 1 before.
  EXPECT_TRUE(XlSoftFontFind(dev(), pfo, FALSE, TRUE)->fUseGlyphHandles) << "glyph-index strings use handles";
  EXPECT_EQ(XlSoftGlyphCode(f, 9, 0x41), 9);
}

// A format 2 subtable: single bytes through subheader 0, lead byte 0x81 through subheader 1.
Bytes cmapFormat2() {
  // The result is 542 bytes: 6 of head, 256 two-byte keys, two 8-byte subheaders and two arrays of
  // two glyphs.
  Bytes s;
  // Format, length and language; the length is filled in once the size is known.
  be16(s, 2), be16(s, 0), be16(s, 0);
  // A key is eight times the subheader's number, so 8 makes 0x81 a lead byte and 0 leaves the
  // others as single bytes.
  for (int i = 0; i < 256; ++i) be16(s, i == 0x81 ? 8 : 0);
  // Subheader 0: codes 0x41-0x42; subheader 1: second bytes 0x40-0x41. Their arrays follow both.
  be16(s, 0x41), be16(s, 2), be16(s, 0), be16(s, 2 + 8);
  // The last field counts from its own position: 2 bytes for itself and 4 for the first array lead
  // to the second. The delta of 100 is added to the glyphs found there.
  be16(s, 0x40), be16(s, 2), be16(s, 100), be16(s, 2 + 4);
  // A 0 in the array means no glyph, and a delta is not applied to it.
  be16(s, 5), be16(s, 0);   // 0x41 -> 5, 0x42 -> none
  be16(s, 6), be16(s, 7);   // 0x8140 -> 106, 0x8141 -> 107
  put16(s, 2, DWORD(s.size()));
  return s;
}

TEST_F(SoftFontTrueType, Format2AndFormat4CmapsAreLookedUp) {
  TinyFont tiny;
  auto t = tables(tiny);
  Bytes cmap;
  // The table head is 4 bytes and its one encoding record 8, so the subtable begins at offset 12.
  be16(cmap, 0), be16(cmap, 1), be16(cmap, 3), be16(cmap, 0), be32(cmap, 12);
  Bytes sub = cmapFormat2();
  cmap.insert(cmap.end(), sub.begin(), sub.end());
  t["cmap"] = cmap;
  Bytes image = assemble(t);
  XlTtFont two;
  ASSERT_EQ(XlTtParse(image.data(), ULONG(image.size()), u"Tiny Regular", &two), TT_OK);
  Bytes four = buildTtf();
  XlTtFont f4;
  ASSERT_EQ(XlTtParse(four.data(), ULONG(four.size()), u"Tiny Regular", &f4), TT_OK);
  struct Case {
    const XlTtFont* font;
    ULONG ch;
    ULONG glyph;
  };
  // The zeros cover the limits: 0x43 and 0x8142 lie just past their ranges, 0x4141 starts with a
  // byte that is no lead byte, and 0x10041 must not be cut to 0x41, which would find glyph 1.
  const Case cases[] = {{&two, 0x41, 5},  {&two, 0x42, 0}, {&two, 0x43, 0},   {&two, 0x8140, 106},
                        {&two, 0x8141, 107}, {&two, 0x8142, 0}, {&two, 0x4141, 0}, {&f4, 0x41, 1},
                        {&f4, 0x43, 3},   {&f4, 0x44, 0},  {&f4, 0x10041, 0}};
  for (const Case& c : cases) EXPECT_EQ(XlTtCmapLookup(c.font, c.ch), c.glyph) << std::hex << c.ch;
}

}  // namespace
}  // namespace sftest

namespace sftest {
namespace {

TEST_F(SoftFontTrueType, AVerticalFaceGoesAsOutlinesOnlyInMode2WithVerticalMetrics) {
  struct Case {
    INT mode;
    bool verticalTables;
    bool bitmap;
    const char* name;
  };
  // The serials run on because the fonts are not freed between cases. The third row has the same
  // font data and face as the first, yet gets an entry of its own, since mode 1 sends it as a
  // bitmap.
  const Case cases[] = {
      {2, true, false, "MTiny:0"},  // outlines: the name without its leading @
      {2, false, true, "M@Tiny:1"},
      {1, true, true, "M@Tiny:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Set before the download, where the mode and the font's vertical tables together decide
    // between outlines and a bitmap.
    device->core.iFontDownloadMode = c.mode;
    TinyFont tiny;
    tiny.vertical = c.verticalTables;
    XlSoftFont* f = nullptr;
    ASSERT_EQ(download(fontOf(buildTtf(tiny), 40, 0, u"@Tiny"), {1}, &f), 1);
    EXPECT_EQ(XlSoftFontIsBitmap(f) != 0, c.bitmap);
    EXPECT_EQ(nameOf(f), c.name);
    take();
  }
}

}  // namespace
}  // namespace sftest
