// The device-font table built at enable from the test font-resource module: the fonts kept and left out,
// private rescaled copies, the glyph sets chosen and merged, the process-wide cache of merged sets, and
// the code of a character in a font's glyph set.
#include "device_fonts_fixture.h"

#include "../device_fonts_internal.h"
#include <pclxl/drawing.h>

#include <cstring>
#include <string>
#include <thread>

namespace xltest {
namespace {

using DeviceFonts = DeviceFontTest;

// Builds the string from the returned byte count, so it does not rely on a terminator. A font
// without a name gives "", which the table test uses to mark fonts selected by their PCL string.
std::string nameOf(const XlDeviceFontEntry* e) {
  ULONG cb = 0;
  const char* name = XlDeviceFontName(e, &cb);
  return name ? std::string(name, cb) : std::string();
}

// Walks the expected fonts by resource id. A name and a selection format exclude each other, so
// the format must be present exactly when the name is empty. Entries that are not private copies
// must point at the resource itself.
TEST_F(DeviceFonts, TableKeepsUsableFontsInResourceOrder) {
  EnabledDevice& device = enable();
  ASSERT_EQ(XlDeviceFontCount(device.get()), std::size(kKeptFontIds));
  const struct {
    int id;
    const char* name;        // "" for a font selected by its PCL string
    DWORD setMaskLow;        // 0: no glyph set
    BOOL fPrivate;
  } cases[] = {
      {101, "Courier", 0x05803816, FALSE},  {102, "Univers", 0x101, FALSE},   {103, "", 0x9, TRUE},
      {106, "Symbolic", 0, FALSE},          {111, "Bearings", 0, TRUE},       {112, "Entries", 0x200, FALSE},
      {113, "Legacy Unit", 0x1, FALSE},     {114, "Merged Again", 0x101, FALSE}, {116, "High Bit", 0x05803816, FALSE},
      {117, "", 0x1, FALSE},
  };
  for (const auto& c : cases) {
    const XlDeviceFontEntry* e = XlDeviceFontEntryOf(device.get(), faceOf(c.id));
    ASSERT_NE(e, nullptr) << c.id;
    EXPECT_EQ(nameOf(e), c.name) << c.id;
    EXPECT_EQ(XlDeviceFontSelectFormat(e, nullptr) != nullptr, *c.name == 0) << c.id;
    EXPECT_EQ(e->pGlyphSet ? e->pGlyphSet->dwMaskLow : 0u, c.setMaskLow) << c.id;
    EXPECT_EQ(e->fPrivateCopy, c.fPrivate) << c.id;
    if (!c.fPrivate) {
      EXPECT_EQ(e->pMetrics, resource(c.id)) << c.id;
    }
  }
  // Face indexes beyond the table have no entry; the device reports them to the engine.
  EXPECT_EQ(XlDeviceFontEntryOf(device.get(), 0), nullptr);
  // Faces count from 1, so the first index past the table is the number of fonts plus one.
  EXPECT_EQ(XlDeviceFontEntryOf(device.get(), std::size(kKeptFontIds) + 1), nullptr);
  // Both fonts ask for the combination 0x101, so they must share one merged set; the pointers are
  // compared, not the contents.
  EXPECT_EQ(XlDeviceFontEntryOf(device.get(), faceOf(102))->pGlyphSet,
            XlDeviceFontEntryOf(device.get(), faceOf(114))->pGlyphSet);
}

TEST_F(DeviceFonts, OtherDesignResolutionGetsARescaledCopyRoundedHalvesAwayFromZero) {
  EnabledDevice& device = enable();
  // Font 103 is designed at 1200 dpi with a width table: everything halves, halves rounding outward.
  const XlFontMetrics* raw = resource(103);
  const XlDeviceFontEntry* e = XlDeviceFontEntryOf(device.get(), faceOf(103));
  ASSERT_TRUE(raw && e);
  // Halves with ties going away from zero: 3 gives 2 and -3 gives -2. Plain integer division would
  // give 1 and -1.
  auto half = [](LONG v) { return v < 0 ? -((-v + 1) / 2) : (v + 1) / 2; };
  const WORD* rawWidths = XlFontWidths(raw);
  const WORD* widths = XlFontWidths(e->pMetrics);
  int odd = 0;
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(widths[c], half(rawWidths[c])) << c;
    odd += rawWidths[c] % 2;
  }
  // At least one odd width is needed, or the rounding of halves would go untested.
  EXPECT_GT(odd, 0);
  const IFIMETRICS* a = XlFontIfi(raw);
  const IFIMETRICS* b = XlDeviceFontIfi(e);
  const std::pair<FWORD, FWORD> fields[] = {
      {a->fwdWinAscender, b->fwdWinAscender},       {a->fwdMacDescender, b->fwdMacDescender},
      {a->fwdAveCharWidth, b->fwdAveCharWidth},     {a->fwdCapHeight, b->fwdCapHeight},
      {a->fwdUnderscorePosition, b->fwdUnderscorePosition}, {a->fwdStrikeoutSize, b->fwdStrikeoutSize}};
  for (const auto& [before, after] : fields) EXPECT_EQ(after, half(before)) << before;
  EXPECT_EQ(b->rclFontBox.bottom, half(a->rclFontBox.bottom));
  EXPECT_EQ(b->fwdUnitsPerEm, a->fwdUnitsPerEm);
  EXPECT_EQ(b->fwdLowestPPEm, a->fwdLowestPPEm);

  // Font 111 (300 dpi, no width table flag): only the lowest readable size doubles.
  const XlFontMetrics* raw111 = resource(111);
  const XlDeviceFontEntry* e111 = XlDeviceFontEntryOf(device.get(), faceOf(111));
  EXPECT_EQ(XlDeviceFontIfi(e111)->fwdLowestPPEm, 2 * XlFontIfi(raw111)->fwdLowestPPEm);
  EXPECT_EQ(XlDeviceFontIfi(e111)->fwdWinAscender, XlFontIfi(raw111)->fwdWinAscender);
  // 512 bytes are the 256 WORD widths, which must be unchanged for a font without the width table
  // flag.
  EXPECT_EQ(std::memcmp(XlFontWidths(e111->pMetrics), XlFontWidths(raw111), 512), 0);
}

TEST_F(DeviceFonts, AtTheDesignResolutionOfAFontItsResourceIsUsed) {
  // At 1200 dpi font 103 is used as it stands and the 600-dpi fonts become copies.
  EnabledDevice& device = enable(1);
  ASSERT_EQ(XlDeviceFontCount(device.get()), std::size(kKeptFontIds));
  for (int id : kKeptFontIds) {
    const XlDeviceFontEntry* e = XlDeviceFontEntryOf(device.get(), faceOf(id));
    // A font is either a private copy or the resource itself, and at 1200 dpi only font 103 may be
    // the latter.
    EXPECT_EQ(e->fPrivateCopy, id != 103) << id;
    EXPECT_EQ(e->pMetrics == resource(id), id == 103) << id;
  }
}

TEST_F(DeviceFonts, NoTableWhenForbiddenOrWithoutTheModule) {
  // The second argument of 0 forbids device fonts in the settings, while the resource module is
  // still there.
  EnabledDevice& forbidden = enable(0, 0);
  EXPECT_EQ(XlDeviceFontCount(forbidden.get()), 0u);
  EXPECT_EQ(forbidden.info.cFonts, 0u);
  // The module handle is cleared before the second enable, because the table is built at that
  // moment.
  instance_->hFontResourceDll = nullptr;
  EnabledDevice& without = enable();
  EXPECT_EQ(XlDeviceFontCount(without.get()), 0u);
  EXPECT_EQ(without.info.cFonts, 0u);
  EXPECT_EQ(XlDeviceFontEntryOf(without.get(), 1), nullptr);
}

// The model's device-font list in place of the shipped one.
DeviceFontList g_fontList = {};
// Returns the address of a static pointer to the list, since the caller dereferences the item
// after this function has returned. Other items still come from the model.
const void* itemWithFontList(const DriverInstance* pInstance, const ModelRecord* pModel, INT item) {
  static const void* list = &g_fontList;
  return item == MODEL_ITEM_DEVICE_FONTS ? &list : CfgGetModelItemService(pInstance, pModel, item);
}

// A list holds a count, a first id and flags, so {3, 102, ...} covers 102 to 104 and {17, 101,
// ...} covers 101 to 117. The kept fonts have to appear in id order with no gaps in the face
// numbers, even where ids are missing or left out.
TEST_F(DeviceFonts, TheModelListGivesTheIdsAndThePermissionToSelectByString) {
  instance_->pfnGetModelItem = itemWithFontList;
  const struct {
    DeviceFontList list;
    std::vector<int> kept;
  } cases[] = {
      // Ids 102-104: 104 is missing.
      {{3, 102, DEVICE_FONTS_BY_SELECTION}, {102, 103}},
      // Without the permission the fonts without a name (103, 117) are left out.
      {{17, 101, 0}, {101, 102, 106, 111, 112, 113, 114, 116}},
      {{0, 101, DEVICE_FONTS_BY_SELECTION}, {}},
  };
  for (const auto& c : cases) {
    // Must be set before enable(), which reads the list while building the table.
    g_fontList = c.list;
    EnabledDevice& device = enable();
    ASSERT_EQ(XlDeviceFontCount(device.get()), c.kept.size()) << c.list.cFonts;
    EXPECT_EQ(device.info.cFonts, c.kept.size());
    for (size_t i = 0; i < c.kept.size(); ++i) {
      const XlDeviceFontEntry* e = XlDeviceFontEntryOf(device.get(), ULONG(i + 1));
      ASSERT_NE(e, nullptr);
      // The first byte of a test font's extended metrics holds the low byte of its resource id,
      // which tells which font landed on this face.
      EXPECT_EQ(XlDeviceFontEtm(e)[0], BYTE(c.kept[i])) << c.kept[i];
    }
  }
}

// The merge count only grows over the life of the process, so it is compared with its value at the
// start. The cached count is the current number and has to begin at 0, which means that earlier
// tests must have released their devices.
TEST_F(DeviceFonts, MergedSetsAreBuiltOnceSharedAndFreedWithTheLastDevice) {
  XlGlyphSetCacheStats before = XlGlyphSetCacheStatistics();
  EXPECT_EQ(before.cCached, 0);
  EnabledDevice& first = enable();
  XlGlyphSetCacheStats afterFirst = XlGlyphSetCacheStatistics();
  // Two combinations: 0x101 (fonts 102 and 114) and 0x9 (font 103).
  EXPECT_EQ(afterFirst.cMerged - before.cMerged, 2);
  EXPECT_EQ(afterFirst.cCached, 2);

  EnabledDevice& second = enable();
  XlGlyphSetCacheStats afterSecond = XlGlyphSetCacheStatistics();
  // The second device finds both combinations in the cache, so nothing is merged again.
  EXPECT_EQ(afterSecond.cMerged, afterFirst.cMerged);
  EXPECT_EQ(afterSecond.cCached, 2);
  for (int id : {102, 103, 114})
    EXPECT_EQ(XlDeviceFontEntryOf(first.get(), faceOf(id))->pGlyphSet,
              XlDeviceFontEntryOf(second.get(), faceOf(id))->pGlyphSet)
        << id;

  first.disable();
  // The sets stay while the second device still uses them; only its release empties the cache.
  EXPECT_EQ(XlGlyphSetCacheStatistics().cCached, 2);
  second.disable();
  XlGlyphSetCacheStats end = XlGlyphSetCacheStatistics();
  EXPECT_EQ(end.cCached, 0);
  EXPECT_GT(end.cAccesses, before.cAccesses);
  // The total number of accesses has grown while the unlocked ones have not, so every cache access
  // made here held the lock.
  EXPECT_EQ(end.cUnlockedAccesses, before.cUnlockedAccesses);
}

// Works on bare tables without a device. Each thread has its own table and result slot, so what
// they compete for is the process-wide cache.
TEST_F(DeviceFonts, TwoThreadsAskingForOneCombinationShareOneCachedSet) {
  XlDeviceFontTable tables[2] = {};
  for (XlDeviceFontTable& t : tables) {
    t.hModule = module_;
    ASSERT_TRUE(XlLoadGlyphSets(&t));
  }
  // Read after the tables are loaded, so that only merges made by the two lookups are counted.
  const LONG merged = XlGlyphSetCacheStatistics().cMerged;
  const XlGlyphSet* found[2] = {nullptr, nullptr};
  std::thread a([&] { found[0] = XlFindGlyphSet(&tables[0], 0x101, 0); });
  std::thread b([&] { found[1] = XlFindGlyphSet(&tables[1], 0x101, 0); });
  // Both joins come before the results are read; without them the reads would race with the
  // threads.
  a.join();
  b.join();
  ASSERT_NE(found[0], nullptr);
  EXPECT_EQ(found[0], found[1]);
  XlGlyphSetCacheStats stats = XlGlyphSetCacheStatistics();
  // One merge for two lookups: whichever thread came second received the first one's set, not a
  // duplicate.
  EXPECT_EQ(stats.cMerged, merged + 1);
  EXPECT_EQ(stats.cCached, 1);
  // Only each table's array of pointers is freed here. The merged set belongs to the cache and
  // goes with the release that follows.
  for (XlDeviceFontTable& t : tables) PoolFree(const_cast<XlGlyphSet**>(t.ppGlyphSets));
  XlDeviceFontCacheRelease();
  EXPECT_EQ(XlGlyphSetCacheStatistics().cCached, 0);
}

// A hand-made run-mapped glyph set.
struct HandSet {
  // Lays out one block: the header, the runs, one descriptor, then one symbol byte per glyph, with
  // each position stored as an offset from the start of the block. Runs include both ends, so 0x41
  // to 0x43 counts 3 glyphs. The size is rounded up to a multiple of 4, and all symbol bytes get
  // the same bit number.
  HandSet(DWORD mask, std::vector<XlGlyphRun> runs, BYTE bit, XlSymbolSetDescriptor d) {
    DWORD glyphs = 0;
    for (const XlGlyphRun& r : runs) glyphs += DWORD(r.wcLast - r.wcFirst + 1);
    DWORD dpRuns = sizeof(XlGlyphSet), dpDesc = dpRuns + DWORD(runs.size() * sizeof(XlGlyphRun));
    DWORD dpBytes = dpDesc + sizeof(XlSymbolSetDescriptor);
    bytes.resize((dpBytes + glyphs + 3) & ~3u);
    XlGlyphSet head = {1, DWORD(bytes.size()), 1, mask, 0, DWORD(runs.size()), dpRuns, 0, 0, glyphs, dpBytes, 1,
                       dpDesc};
    std::memcpy(bytes.data(), &head, sizeof head);
    std::memcpy(bytes.data() + dpRuns, runs.data(), runs.size() * sizeof(XlGlyphRun));
    std::memcpy(bytes.data() + dpDesc, &d, sizeof d);
    std::memset(bytes.data() + dpBytes, bit, glyphs);
  }
  // Points into the vector, so the set is usable only as long as this object lives.
  const XlGlyphSet* get() const { return reinterpret_cast<const XlGlyphSet*>(bytes.data()); }
  std::vector<BYTE> bytes;
};

// Set a maps 0x41 to 0x43 to codes 1 to 3, and set b maps 0x43 to 0x45 to 10 to 12 and 0x50 to 20.
// Character 0x43 is in both and keeps code 3 from a, while b supplies 11, 12 and 20, which makes 6
// glyphs.
TEST_F(DeviceFonts, MergeMarksEveryCodeAndTheFirstSetWins) {
  HandSet a(0x1, {{0x41, 0x43, 1}}, 0, {0x1, 0, 1, 'A'});
  HandSet b(0x20, {{0x43, 0x45, 10}, {0x50, 0x50, 20}}, 5, {0x20, 0, 2, 'B'});
  // Both hand-made inputs have to pass the checker first, so that a failure further down points at
  // the merge and not at bad input.
  ASSERT_TRUE(XlCheckGlyphSet(a.get(), ULONG(a.bytes.size())));
  ASSERT_TRUE(XlCheckGlyphSet(b.get(), ULONG(b.bytes.size())));
  XlGlyphSet* m = XlMergeGlyphSets(a.get(), b.get());
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(XlCheckGlyphSet(m, m->cjThis));
  EXPECT_EQ(m->dwMaskLow, 0x21u);
  EXPECT_EQ(m->dwMaskHigh, 0u);
  ASSERT_EQ(m->cRuns, 2u);
  EXPECT_EQ(m->cGlyphs, 6u);
  // Overlapping runs are joined into one. In the merged set the third field is the index of the
  // run's first entry, so the second run starts at 5, after the five glyphs of the first; the
  // codes themselves are in the entries.
  const XlGlyphRun runs[] = {{0x41, 0x45, 0}, {0x50, 0x50, 5}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(XlSetRuns(m)[i].wcFirst, runs[i].wcFirst);
    EXPECT_EQ(XlSetRuns(m)[i].wcLast, runs[i].wcLast);
    EXPECT_EQ(XlSetRuns(m)[i].iFirstGlyph, runs[i].iFirstGlyph);
  }
  const DWORD codes[] = {1, 2, 3, 11, 12, 20};
  const BYTE bits[] = {0, 0, 0, 5, 5, 5};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(XlSetEntries(m)[i].dwCode, codes[i]) << i;
    EXPECT_EQ(XlSetSymbolBytes(m)[i], bits[i]) << i;
  }
  // Descriptors in mask-bit order from bit 63 down: bit 5 before bit 0.
  ASSERT_EQ(m->cDescriptors, 2u);
  EXPECT_EQ(XlSetDescriptors(m)[0].dwLetter, DWORD('B'));
  EXPECT_EQ(XlSetDescriptors(m)[1].dwLetter, DWORD('A'));
  // The merge was called directly and not through the cache, so the result is the test's to free.
  PoolFree(m);
}

// The symbol set is encoded as number x 32 + letter - 64: 8U gives 8 x 32 + 21 = 277 and 0N gives
// 14. Where two sets share a character, the set merged first decides both the code and the symbol
// set.
TEST_F(DeviceFonts, CharactersMapToPrinterCodesAndSymbolSets) {
  EnabledDevice& device = enable();
  const struct {
    int id;
    WCHAR wc;
    BOOL found;
    WORD code;
    WORD symbolSet;
  } cases[] = {
      {103, u'A', TRUE, 0x41, 21},        // ASCII (0U) wins over the capitals set
      {103, 0x2022, TRUE, 0x80, 8 * 32 + 13},  // only the second set has the bullet (8M)
      {103, 0xE9, FALSE, 0, 0},
      {102, 0xE9, TRUE, 0xE9, 14},        // ISO Latin-1 (0N)
      {112, u'B', TRUE, 0x62, 10 * 32 + 21},   // through the code entries (10U)
      {106, u'x', TRUE, u'x', 0},         // no glyph set: the code itself
      {106, 0x100, FALSE, 0, 0},
      {101, u'~', TRUE, u'~', 8 * 32 + 21},    // the default set (8U)
  };
  for (const auto& c : cases) {
    const XlDeviceFontEntry* e = XlDeviceFontEntryOf(device.get(), faceOf(c.id));
    WORD code = 0, symbolSet = 0;
    EXPECT_EQ(XlDeviceFontCode(e, c.wc, &code, &symbolSet), c.found) << c.id << " " << int(c.wc);
    // For a character that is not found only the return value counts; the outputs are not checked.
    if (!c.found) continue;
    EXPECT_EQ(code, c.code) << c.id << " " << int(c.wc);
    EXPECT_EQ(symbolSet, c.symbolSet) << c.id << " " << int(c.wc);
  }
  EXPECT_EQ(XlDeviceFontSymbolSet(XlDeviceFontEntryOf(device.get(), faceOf(102))), 14);
  // A font without a glyph set reports symbol set 0.
  EXPECT_EQ(XlDeviceFontSymbolSet(XlDeviceFontEntryOf(device.get(), faceOf(106))), 0);
  // The extended text metrics come from the resource.
  const BYTE* etm = XlDeviceFontEtm(XlDeviceFontEntryOf(device.get(), faceOf(101)));
  ASSERT_NE(etm, nullptr);
  EXPECT_EQ(std::memcmp(etm, resource(101)->abEtm, XL_ETM_SIZE), 0);
}

// The string must hold exactly cFields "%d" fields. "%%" is a literal and does not count; another
// conversion such as "%s", or a lone "%" at the end, rejects the string. With 0 fields expected, a
// single "%d" is already too many. The last case has its three fields and is still rejected; it is
// 54 bytes long.
TEST_F(DeviceFonts, SelectionFormatsNeedThreeNumericFields) {
  const struct {
    const char* format;
    ULONG cFields;
    BOOL ok;
  } cases[] = {
      {"\x1B(s1p%d.%d%dv0s0b4101T", 3, TRUE}, {"%d%d%d", 3, TRUE},   {"\x1B(s1p%d.%dv4101T", 3, FALSE},
      {"%d%d%d%d", 3, FALSE},                  {"%d%d%s", 3, FALSE},  {"100%%%d%d%d", 3, TRUE},
      {"%d%d%d%", 3, FALSE},                   {"", 3, FALSE},        {"\x1B(s1p12v4101T", 0, TRUE},
      {"\x1B(s1p%dv4101T", 0, FALSE},          {"\x1B(s0p%d.%d%dh0s0b4099T01234567890123456789012345678901", 3, FALSE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(XlCheckSelectFormat(c.format, ULONG(std::strlen(c.format)), c.cFields), c.ok) << c.format;
}

}  // namespace
}  // namespace xltest
