// Runs of glyph codes and advances as the printer receives them: TextData as ubyte or uint16 arrays,
// X and Y spacing as ubyte or sint16 arrays or left out, one Text per run, and runs longer than the
// arrays' 16-bit counts split into several, each starting with SetCursor.
#include "pclxl_text_fixture.h"

namespace txtest {
namespace {

using Encoding = TextTest;

// The glyph string of a case: handles and positions.
struct RunCase {
  const char* name;
  std::vector<GLYPHPOS> glyphs;
  std::vector<std::pair<BYTE, size_t>> textData;  // per Text: array type and count
  BYTE xType;                                     // 0: no XSpacingData
  BYTE yType;                                     // 0: no YSpacingData
};

std::vector<GLYPHPOS> positions(const std::vector<std::pair<LONG, LONG>>& at, HGLYPH first = 40) {
  std::vector<GLYPHPOS> out;
  for (const auto& [x, y] : at) out.push_back(GLYPHPOS{first++, nullptr, POINTL{x, y}});
  return out;
}

TEST_F(Encoding, RunsChooseTheirArrayTypesAndCounts) {
  std::vector<GLYPHPOS> many = row(std::vector<HGLYPH>(70000, 36), 100, 300, 0);
  for (size_t i = 0; i < many.size(); ++i) many[i].hg = 36 + HGLYPH(i % 4);
  const RunCase cases[] = {
      {"codes below 256, steps in a byte", row({36, 37, 38}, 100, 200, 20), {{0xC8, 3}}, 0xC8, 0},
      {"codes above 255", row({36, 300, 1000}, 100, 200, 20), {{0xC9, 3}}, 0xC8, 0},
      {"all spacings zero", row({36, 37, 38}, 100, 200, 0), {{0xC8, 3}}, 0, 0},
      {"a negative step", positions({{100, 200}, {80, 200}, {120, 200}}), {{0xC8, 3}}, 0xCB, 0},
      {"a step above 255", positions({{100, 200}, {400, 200}}), {{0xC8, 2}}, 0xCB, 0},
      {"steps in y", positions({{100, 200}, {100, 230}, {100, 260}}), {{0xC8, 3}}, 0, 0xC8},
      {"one glyph", row({36}, 100, 200, 0), {{0xC8, 1}}, 0, 0},
      {"70000 glyphs", many, {{0xC8, 65535}, {0xC8, 70000 - 65535}}, 0, 0},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    FONTOBJ* pfo = font();
    ASSERT_TRUE(textOut(string(c.glyphs), pfo));
    pxldump::Dump d = dump();
    std::vector<const pxldump::Item*> texts = d.operators("Text");
    ASSERT_EQ(texts.size(), c.textData.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      const pxldump::Value* data = texts[i]->value("TextData");
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(data->type, c.textData[i].first);
      EXPECT_EQ(data->size(), c.textData[i].second);
      const pxldump::Value* xs = texts[i]->value("XSpacingData");
      const pxldump::Value* ys = texts[i]->value("YSpacingData");
      EXPECT_EQ(xs ? xs->type : 0, c.xType);
      EXPECT_EQ(ys ? ys->type : 0, c.yType);
      if (xs) {
        EXPECT_EQ(xs->size(), c.textData[i].second);
      }
    }
    // Every run starts at its first glyph with SetCursor.
    std::vector<std::string> names = d.operatorNames();
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == "Text") {
        ASSERT_GT(i, 0u);
        EXPECT_EQ(names[i - 1], "SetCursor");
      }
    const pxldump::Item* cursor = d.firstOperator("SetCursor");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->value("Point")->number(0), c.glyphs[0].ptl.x);
    EXPECT_EQ(cursor->value("Point")->number(1), c.glyphs[0].ptl.y);
    if (c.textData.size() == 2) {
      const pxldump::Item* second = d.operators("SetCursor")[1];
      EXPECT_EQ(second->value("Point")->number(0), c.glyphs[65535].ptl.x);
    }
  }
}

TEST_F(Encoding, ShortRunsMatchTheirBytes) {
  FONTOBJ* pfo = font();
  // The first call downloads the glyphs and selects the font; the second writes only its run.
  ASSERT_TRUE(textOut(string(row({36, 37, 299, 300}, 100, 200, 20)), pfo));
  take();
  ASSERT_TRUE(textOut(string(row({37, 36}, 50, 60, 30)), pfo));
  const Bytes ubyteRun = {0xD3, 50, 0, 60, 0, 0xF8, 76, 0x6B,          // SetCursor (50, 60)
                          0xC8, 0xC1, 2, 0, 37, 36, 0xF8, 171,          // TextData ubyte_array
                          0xC8, 0xC1, 2, 0, 30, 0, 0xF8, 175, 0xA8};    // XSpacingData, Text
  Bytes written = take();
  EXPECT_EQ(written, ubyteRun) << hexOf(written);

  ASSERT_TRUE(textOut(string(positions({{10, 20}, {5, 20}}, 299)), pfo));
  const Bytes wideRun = {0xD3, 10, 0, 20, 0, 0xF8, 76, 0x6B,
                         0xC9, 0xC1, 2, 0, 0x2B, 1, 0x2C, 1, 0xF8, 171,           // codes 299, 300
                         0xCB, 0xC1, 2, 0, 0xFB, 0xFF, 0, 0, 0xF8, 175, 0xA8};    // steps -5, 0
  written = take();
  EXPECT_EQ(written, wideRun) << hexOf(written);
}

TEST_F(Encoding, DefaultPlacementCarriesFixedAdvancesAcrossBatches) {
  // Positions after the first of each batch are not looked at: the fixed-pitch font advances them.
  std::vector<GLYPHPOS> glyphs = row({36, 37, 38, 39, 40}, 100, 200, 0);
  for (size_t i = 1; i < glyphs.size(); ++i) glyphs[i].ptl = {5000, 5000};
  glyphs[3].ptl = {190, 200};  // the first of the second batch
  const struct {
    const char* name;
    const char* file;
    ULONG batch;
    FLONG flAccel;
    std::vector<double> spacing;  // empty: no XSpacingData
  } cases[] = {
      {"fixed pitch in one array", "LiberationMono-Regular.ttf", 0, SO_FLAG_DEFAULT_PLACEMENT, {24, 24, 24, 24, 0}},
      {"fixed pitch in batches of 3", "LiberationMono-Regular.ttf", 3, SO_FLAG_DEFAULT_PLACEMENT, {24, 24, 42, 24, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QvEngineSetStringBatch(c.batch);
    ASSERT_TRUE(textOut(string(glyphs, c.flAccel, nullptr, 24), font(40, 0, c.file)));
    pxldump::Dump d = dump();
    ASSERT_EQ(d.countOperators("Text"), 1u);
    const pxldump::Value* xs = d.firstOperator("Text")->value("XSpacingData");
    ASSERT_NE(xs, nullptr);
    EXPECT_EQ(xs->numbers, c.spacing);
  }
  // Without default placement every position is the glyph's own.
  QvEngineSetStringBatch(2);
  ASSERT_TRUE(textOut(string(row({36, 37, 38}, 100, 200, 30), 0, nullptr, 24), font(40, 0, "LiberationMono-Regular.ttf")));
  EXPECT_EQ(dump().firstOperator("Text")->value("XSpacingData")->numbers, (std::vector<double>{30, 30, 0}));
}

}  // namespace
}  // namespace txtest
