// Brush realization: the record built for hatches and bitmap patterns, byte for byte, and the requests
// it refuses.
#include "xl_paths_fixture.h"

#include "engine/brush.h"
#include "engine/xlate.h"

#include <cstring>

namespace {

using namespace pathtest;

// Little-endian words and bytes of an expected record.
class Record {
 public:
  // Appends the value low byte first, so 76 becomes 4C 00 00 00 and DWORD(-4) becomes FC FF FF FF.
  // Returning the record allows a whole header to be chained.
  Record& word(DWORD v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(BYTE(v >> (8 * i)));
    return *this;
  }
  Record& row(std::initializer_list<BYTE> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
  std::vector<BYTE> bytes;
};

// Builds brushes, pattern surfaces and translations for the tests and keeps them in lists, so a
// test that stops early still has them released in TearDown.
class Realize : public PathsTest {
 protected:
  // The objects are released before the base class tears down its part.
  void TearDown() override {
    for (BRUSHOBJ* b : brushes_) qv::engine::deleteBrush(b);
    for (SURFOBJ* s : surfaces_) {
      // The handle is read first because the surface pointer must not be used after the unlock.
      HSURF h = s->hsurf;
      EngUnlockSurface(s);
      EngDeleteSurface(h);
    }
    for (XLATEOBJ* x : xlates_) qv::engine::deleteXlate(x);
    PathsTest::TearDown();
  }
  BRUSHOBJ* brush() {
    qv::engine::BrushDesc desc;
    desc.iSolidColor = 0;  // realized by hand below, never drawn
    brushes_.push_back(qv::engine::createBrush(desc));
    return brushes_.back();
  }
  // A pattern surface whose rows, top first, are given.
  SURFOBJ* pattern(LONG cx, ULONG format, bool topDown, const std::vector<std::vector<BYTE>>& rows) {
    HBITMAP h = EngCreateBitmap(SIZEL{cx, LONG(rows.size())}, 0, format, topDown ? BMF_TOPDOWN : 0, nullptr);
    EXPECT_NE(h, nullptr);
    SURFOBJ* pso = EngLockSurface(reinterpret_cast<HSURF>(h));
    // pvScan0 is the top row in both layouts, and lDelta is negative for a bottom-up bitmap.
    // Stepping by lDelta therefore places the first given row at the top either way.
    for (size_t y = 0; y < rows.size(); ++y)
      std::memcpy(static_cast<BYTE*>(pso->pvScan0) + LONG(y) * pso->lDelta, rows[y].data(), rows[y].size());
    surfaces_.push_back(pso);
    return pso;
  }
  XLATEOBJ* table(std::vector<ULONG> values) {
    xlates_.push_back(qv::engine::createTableXlate(values.data(), ULONG(values.size()), BMF_24BPP));
    return xlates_.back();
  }
  // A translation of 32-bit BGR pixels to RGB values.
  XLATEOBJ* swapRedBlue() {
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    xlates_.push_back(qv::engine::createXlate(BMF_32BPP, bgr, BMF_24BPP, rgb));
    // The palettes can go at once; the translation is used after they are deleted.
    EngDeletePalette(bgr);
    EngDeletePalette(rgb);
    return xlates_.back();
  }
  BOOL realize(BRUSHOBJ* pbo, SURFOBJ* pattern, XLATEOBJ* pxlo, ULONG iHatch) {
    return slot<PFN_Realize>(CORE_SLOT_REALIZE_BRUSH)(pbo, surface(), pattern, nullptr, pxlo, iHatch);
  }
  // The size stored in the record is compared before any bytes are copied, so the copy cannot run
  // past the end of a record that is too short.
  void expectRecord(BRUSHOBJ* pbo, const Record& expected, const char* what) {
    ASSERT_NE(pbo->pvRbrush, nullptr) << what;
    const XlRealizedBrush* r = static_cast<const XlRealizedBrush*>(pbo->pvRbrush);
    ASSERT_EQ(r->cbTotal, expected.bytes.size()) << what;
    std::vector<BYTE> got(static_cast<const BYTE*>(pbo->pvRbrush),
                          static_cast<const BYTE*>(pbo->pvRbrush) + expected.bytes.size());
    EXPECT_EQ(got, expected.bytes) << what;
  }

 private:
  std::vector<BRUSHOBJ*> brushes_;
  std::vector<SURFOBJ*> surfaces_;
  std::vector<XLATEOBJ*> xlates_;
};

TEST_F(Realize, RecordsAreBuiltByteForByte) {
  open();
  {
    BRUSHOBJ* pbo = brush();
    ASSERT_TRUE(realize(pbo, nullptr, nullptr, HS_DIAGCROSS));
    Record r;
    // The header is 11 words, 44 bytes; eight rows of 4 bytes bring the total to 76. The seventh
    // word counts the translation colours and the eighth is their offset, which equals the total
    // when there are none.
    r.word(76).word(8).word(8).word(BMF_1BPP).word(4).word(1).word(0).word(76).word(5).word(5).word(0);
    for (BYTE b : {0x01, 0x82, 0x44, 0x28, 0x10, 0x28, 0x44, 0x82}) r.row({b, 0, 0, 0});
    expectRecord(pbo, r, "hatch 5");
  }
  {
    // 32-bit pixels become three bytes of the translated value, top row first; the top byte is dropped.
    // The translation exchanges red and blue.
    SURFOBJ* pso = pattern(3, BMF_32BPP, true,
                           {{0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xCC, 0xBB, 0xAA, 0x99},
                            {0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05, 0x0C, 0x0B, 0x0A, 0x09}});
    BRUSHOBJ* pbo = brush();
    ASSERT_TRUE(realize(pbo, pso, swapRedBlue(), HS_DDI_MAX));
    Record r;
    // Three pixels of 3 bytes make 9, padded to a stride of 12, and 44 + 2 * 12 = 68. This
    // translation has no table, so the colour count is 0.
    r.word(68).word(3).word(2).word(BMF_24BPP).word(12).word(pso->fjBitmap | 1).word(0).word(68).word(HS_DDI_MAX);
    r.word(pso->iUniq).word(0);
    r.row({0x22, 0x33, 0x44, 0x66, 0x77, 0x88, 0xAA, 0xBB, 0xCC, 0, 0, 0});
    r.row({0x02, 0x03, 0x04, 0x06, 0x07, 0x08, 0x0A, 0x0B, 0x0C, 0, 0, 0});
    expectRecord(pbo, r, "32-bit");
  }
  {
    // Bottom-up 24-bit rows are stored top-down: the top row of the picture first, the stride positive.
    SURFOBJ* pso = pattern(2, BMF_24BPP, false, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
    // Makes sure the source really is bottom-up, or the reordering would go untested.
    ASSERT_LT(pso->lDelta, 0);
    BRUSHOBJ* pbo = brush();
    ASSERT_TRUE(realize(pbo, pso, nullptr, HS_DDI_MAX));
    Record r;
    // The top-down bit is set in the flags although the source lacks it, since the rows were
    // turned over. Each row of 6 bytes is padded to 8: 44 + 2 * 8 = 60.
    r.word(60).word(2).word(2).word(BMF_24BPP).word(8).word(pso->fjBitmap | 1).word(0).word(60).word(HS_DDI_MAX);
    r.word(pso->iUniq).word(0);
    r.row({1, 2, 3, 4, 5, 6, 0, 0}).row({7, 8, 9, 10, 11, 12, 0, 0});
    expectRecord(pbo, r, "bottom-up 24-bit");
  }
  {
    // 16-bit pixels through a table translation: the translated colours as three bytes, the table kept too.
    SURFOBJ* pso = pattern(2, BMF_16BPP, true, {{0x01, 0x00, 0x02, 0x00}});
    BRUSHOBJ* pbo = brush();
    ASSERT_TRUE(realize(pbo, pso, table({0x00111111, 0x00223344, 0x00556677}), HS_DDI_MAX));
    Record r;
    // The one row takes 8 bytes, so the table starts at 44 + 8 = 52 and its three colours end the
    // record at 64.
    r.word(64).word(2).word(1).word(BMF_24BPP).word(8).word(pso->fjBitmap | 1).word(3).word(52).word(HS_DDI_MAX);
    r.word(pso->iUniq).word(0);
    // Pixel values 1 and 2 select 0x00223344 and 0x00556677, stored low byte first. Entry 0 is
    // used by no pixel but stays in the table.
    r.row({0x44, 0x33, 0x22, 0x77, 0x66, 0x55, 0, 0}).word(0x00111111).word(0x00223344).word(0x00556677);
    expectRecord(pbo, r, "16-bit through a table");
  }
  {
    // Bottom-up rows are kept as they lie in memory, the bottom row first, with a negative stride.
    SURFOBJ* pso = pattern(10, BMF_1BPP, false, {{0xF0, 0xC0}, {0x0F, 0x00}, {0xAA, 0x80}});
    ASSERT_EQ(pso->lDelta, -4);
    BRUSHOBJ* pbo = brush();
    ASSERT_TRUE(realize(pbo, pso, nullptr, HS_DDI_MAX));
    Record r;
    // Ten pixels need 2 bytes, padded to 4, so 44 + 3 * 4 = 56. The flags are copied unchanged
    // here, because the rows keep their bottom-up order.
    r.word(56).word(10).word(3).word(BMF_1BPP).word(DWORD(-4)).word(pso->fjBitmap).word(0).word(56);
    r.word(HS_DDI_MAX).word(pso->iUniq).word(0);
    r.row({0xAA, 0x80, 0, 0}).row({0x0F, 0x00, 0, 0}).row({0xF0, 0xC0, 0, 0});
    expectRecord(pbo, r, "bottom-up 1-bit");
  }
  {
    // A table translation's colours follow the rows.
    SURFOBJ* pso = pattern(2, BMF_8BPP, true, {{0, 1}, {2, 1}});
    BRUSHOBJ* pbo = brush();
    ASSERT_TRUE(realize(pbo, pso, table({0x00112233, 0x00445566, 0x00778899}), HS_DDI_MAX));
    Record r;
    r.word(64).word(2).word(2).word(BMF_8BPP).word(4).word(pso->fjBitmap).word(3).word(52).word(HS_DDI_MAX);
    r.word(pso->iUniq).word(0);
    // Unlike the 16-bit pixels, 8-bit ones stay as indexes, and the reader looks them up in the
    // table that starts at 44 + 2 * 4 = 52.
    r.row({0, 1, 0, 0}).row({2, 1, 0, 0}).word(0x00112233).word(0x00445566).word(0x00778899);
    expectRecord(pbo, r, "table translation");
  }
}

TEST_F(Realize, RequestsThatCannotBeRealizedGiveNothing) {
  open();
  SURFOBJ* pso = pattern(8, BMF_1BPP, true, {{0xFF}});
  // The negative index is refused even with a valid pattern at hand. The last two rows make the
  // allocation fail once for a bitmap and once for a hatch.
  struct Case {
    const char* what;
    SURFOBJ* pattern;
    ULONG iHatch;
    bool failAllocation;
  } cases[] = {
      {"a negative hatch index", pso, ULONG(-1), false},
      {"a bitmap brush without a pattern", nullptr, HS_DDI_MAX, false},
      {"an index above the hatches without a pattern", nullptr, 9, false},
      {"the engine's memory refused", pso, HS_DDI_MAX, true},
      {"the engine's memory refused for a hatch", nullptr, HS_CROSS, true},
  };
  for (const Case& c : cases) {
    // A new brush per case makes sure that a record found afterwards could only come from this
    // request.
    BRUSHOBJ* pbo = brush();
    if (c.failAllocation) QvInjectFault("BRUSHOBJ_pvAllocRbrush", 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(realize(pbo, c.pattern, nullptr, c.iHatch)) << c.what;
    EXPECT_EQ(pbo->pvRbrush, nullptr) << c.what;
    // An injected fault that was not used up must not reach the next case.
    QvResetFaults();
  }
  EXPECT_TRUE(take().empty());
}

}  // namespace
