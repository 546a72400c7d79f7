// The shipped model data: item addresses, values, and the invariants of the papers, bins and module list.
#include <gtest/gtest.h>

#include <settings/addon.h>
#include <settings/model.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The index is not checked, so callers must stay below MODEL_COUNT.
const ModelRecord* model(int i) { return ModelTableData.aEntries[i].pRecord; }

// CfgGetModelItem returns the address of the item, not its value, so this helper dereferences it
// without a null check. It must not be called for items 6, 7 or 69, which have no address.
DWORD u32(const ModelRecord* m, int item) { return *static_cast<const DWORD*>(CfgGetModelItem(m, item)); }
// This goes one level further than u32: the item's slot holds a pointer, and that stored pointer
// is returned. A null result therefore means an empty slot, while an item number without any slot
// would crash here.
const void* ptr(const ModelRecord* m, int item) { return *static_cast<const void* const*>(CfgGetModelItem(m, item)); }

// The byte width of an item.
size_t itemWidth(int item) {
  // These two items are PaperExtent values stored inline, cx and cy at four bytes each. That is
  // why the map below moves on by 8 after each of them, from 156 to 164 and then to 172.
  if (item == 41 || item == 42) return 8;
  // Items 48 and 49 are WORDs that share one four-byte slot, at offsets 192 and 194.
  if (item == 48 || item == 49) return 2;
  return 4;
}

// Pins the offset of each item inside the record. Callers reach the data by item number, so a
// field that is added, removed or resized in ModelRecord must show up here.
TEST(ModelItems, AddressesFollowTheItemMap) {
  const ModelRecord* m = model(0);
  const BYTE* base = reinterpret_cast<const BYTE*>(m);
  // The loop starts one below the first item and ends one past the last, so both bounds of the
  // lookup are tested.
  for (int item = -1; item <= 81; ++item) {
    const void* p = CfgGetModelItem(m, item);
    // Items 6, 7 and 69 are gaps within the numbering: they take no room in the record and the
    // lookup must return null for them.
    if (item < 0 || item == 6 || item == 7 || item == 69 || item > 80) {
      EXPECT_EQ(p, nullptr) << item;
      continue;
    }
    // The gaps make offsets fall behind the item numbers. Item 5 is at 20 and item 8 follows
    // directly at 4 * (8 - 2) = 24. Likewise item 68 is at 196 + 4 * 18 = 268 and item 70 at 272.
    // Pointer items also take four bytes here, so the map holds for a build with 32-bit pointers.
    ptrdiff_t expected = item <= 5    ? 4 * item
                         : item <= 41 ? 4 * (item - 2)
                         : item == 42 ? 164
                         : item == 43 ? 172
                         : item <= 48 ? 176 + 4 * (item - 44)
                         : item == 49 ? 194
                         : item <= 68 ? 196 + 4 * (item - 50)
                                      : 272 + 4 * (item - 70);
    EXPECT_EQ(static_cast<const BYTE*>(p) - base, expected) << item;
  }
  // A null record gives null even for an item number that is valid.
  EXPECT_EQ(CfgGetModelItem(nullptr, 1), nullptr);
  // The service variant must accept a null first argument and still find the same address.
  EXPECT_EQ(CfgGetModelItemService(nullptr, m, 41), CfgGetModelItem(m, 41));
}

TEST(ModelItems, ShippedValues) {
  struct Case {
    int item;
    DWORD value;
  };
  // Each entry is checked against both models, so an item that differs between them does not
  // belong in this table. Items 57 and 58 hold -1, which reads as 0xFFFFFFFF through u32.
  const Case cases[] = {{0, 1},    {1, 0x13C}, {2, 2212}, {3, 2936},  {4, 4080}, {9, 34},     {37, 0},
                        {38, 300}, {39, 15},   {43, 7},   {45, 2},    {52, 0x103}, {53, 1},   {54, 2},
                        {57, (DWORD)-1}, {58, (DWORD)-1}, {60, 3}, {61, 0}, {62, 0}, {63, 0}, {64, 28},
                        {65, 75},  {68, 33},   {70, 1},   {71, 1},    {72, 6},   {74, 1},     {76, 0},  {80, 0}};
  for (int m = 0; m < MODEL_COUNT; ++m) {
    for (const Case& c : cases) EXPECT_EQ(u32(model(m), c.item), c.value) << "model " << m << " item " << c.item;
  }
  const ModelRecord* m = model(0);
  // The extents lie inside the record itself, so the item address is cast directly; going through
  // ptr would take the width for a pointer.
  auto extent = [&](int item) { return static_cast<const PaperExtent*>(CfgGetModelItem(m, item)); };
  EXPECT_EQ(extent(41)->cx, 3507);
  EXPECT_EQ(extent(41)->cy, 7087);
  EXPECT_EQ(extent(42)->cx, 1182);
  EXPECT_EQ(extent(42)->cy, 1749);
  // Must be read as a WORD: a DWORD read at item 48 would also pick up item 49 in its upper half
  // and give 90 * 65536 + 11.
  EXPECT_EQ(*static_cast<const WORD*>(CfgGetModelItem(m, 48)), 11);
  EXPECT_EQ(*static_cast<const WORD*>(CfgGetModelItem(m, 49)), 90);
  // Offset 316 lies just behind item 80, which sits at 312. No item number leads to these four
  // bytes, so they are read through the record's base address.
  EXPECT_EQ(*reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(m) + 316), 0u);
}

TEST(ModelItems, ItemsOfOtherFormatsAreAbsentOrPresent) {
  // These items do have a slot in the record, but the pointer stored in it is null. That differs
  // from items 6, 7 and 69, where the lookup itself returns null.
  const int absent[] = {17, 18, 19, 20, 21, 22, 47, 67, 79};
  const int present[] = {5,  8,  10, 11, 12, 13, 14, 15, 16, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                         32, 33, 34, 35, 36, 40, 44, 46, 50, 51, 55, 56, 59, 66, 73, 75, 77, 78};
  for (int m = 0; m < MODEL_COUNT; ++m) {
    for (int item : absent) EXPECT_EQ(ptr(model(m), item), nullptr) << item;
    for (int item : present) EXPECT_NE(ptr(model(m), item), nullptr) << item;
  }
  // Compares addresses, not contents: the record must point at the shared tables themselves, and
  // an equal copy would fail.
  EXPECT_EQ(ptr(model(0), MODEL_ITEM_KEY_TABLE), SettingsKeyTable);
  EXPECT_EQ(ptr(model(0), MODEL_ITEM_SETTINGS_SCHEMA), SettingsSchema);
}

TEST(ModelItems, TheTwoModelsDifferOnlyInPrintSpeed) {
  for (int item = 0; item <= 80; ++item) {
    const void* a = CfgGetModelItem(model(0), item);
    const void* b = CfgGetModelItem(model(1), item);
    // A null address means the item number has no slot, so there is nothing to compare.
    if (!a) continue;
    // Compares the raw slot bytes. For pointer items this means both models must share the very
    // same table; two separate tables with equal contents would count as different.
    bool same = std::memcmp(a, b, itemWidth(item)) == 0;
    EXPECT_EQ(same, item != MODEL_ITEM_PRINT_SPEED) << item;
  }
  const INT* speed0 = static_cast<const INT*>(ptr(model(0), MODEL_ITEM_PRINT_SPEED));
  const INT* speed1 = static_cast<const INT*>(ptr(model(1), MODEL_ITEM_PRINT_SPEED));
  // The slots differ, so the lists behind them are compared by value. Both have four numbers and
  // differ in the middle pair, 35 against 45.
  EXPECT_EQ(std::vector<INT>(speed0, speed0 + 4), (std::vector<INT>{1, 35, 35, 1}));
  EXPECT_EQ(std::vector<INT>(speed1, speed1 + 4), (std::vector<INT>{1, 45, 45, 1}));
}

// Reads a pair list up to its end mark.
std::vector<ValuePair> pairs(const ModelRecord* m, int item, INT end) {
  std::vector<ValuePair> out;
  // The list carries no count, so the loop relies on the end value in iPublic. Each list has to be
  // read with its own end mark, or the loop runs past the table.
  for (const ValuePair* p = static_cast<const ValuePair*>(ptr(m, item)); p->iPublic != end; ++p) out.push_back(*p);
  return out;
}

std::string show(const std::vector<ValuePair>& list) {
  std::string s;
  // A blank follows each pair, the last one too, so the expected strings below also end in a
  // blank.
  for (const ValuePair& p : list) s += std::to_string(p.iPublic) + ">" + std::to_string(p.iPrivate) + " ";
  return s;
}

TEST(ModelItems, PairListsAndTheirEnds) {
  struct Case {
    int item;
    INT end;
    const char* pairs;
  };
  // Order counts as well as content, since the whole list is compared as one string. Items 31 to
  // 34 end with 0x08000000 where the others use 0x8000. In item 25 the private values match the
  // positions of 600 and 1200 dpi in the resolution list, and -4 to -1 are the DMRES_ quality
  // constants: DMRES_HIGH gets the value of 1200, the other three that of 600.
  const Case cases[] = {
      {24, 0x8000, "7>999 1>999 3>999 2>999 257>999 11>999 4>999 "},
      {25, 0x8000, "600>0 1200>1 -4>1 -3>0 -2>0 -1>0 "},
      {26, 0x8000, "4>0 2>1 1>2 "},
      {27, 0x8000, "1>0 2>1 "},
      {28, 0x8000, "1>0 2>1 3>2 "},
      {29, 0x8000, "0>0 1>1 "},
      {30, 0x8000, "1>0 2>1 "},
      {31, 0x08000000, "1>0 "},
      {32, 0x08000000, "1>0 4>1 3>2 "},
      {33, 0x08000000, "1>0 "},
      {34, 0x08000000, "1>0 "},
  };
  for (const Case& c : cases) EXPECT_EQ(show(pairs(model(0), c.item, c.end)), c.pairs) << c.item;

  // The first rule has no condition and allows 999 copies. The list then ends with 0x8000 in
  // iMaxCopies, the same end value that items 24 to 30 use.
  const CopyLimitRule* rules = static_cast<const CopyLimitRule*>(ptr(model(0), MODEL_ITEM_COPY_LIMIT_RULES));
  EXPECT_EQ(rules[0].iMaxCopies, 999);
  EXPECT_EQ(rules[0].pCondition, nullptr);
  EXPECT_EQ(rules[1].iMaxCopies, 0x8000);
}

TEST(ModelItems, SourceGroupsAcceptEveryPaper) {
  const INT* p = static_cast<const INT*>(ptr(model(0), MODEL_ITEM_SOURCE_PAPERS));
  std::vector<INT> sources;
  // Each group takes three INTs: the source, the mark for any paper and the group end. The cursor
  // moves on by three even when an expectation fails, so seven sources use 21 values before the
  // list end.
  while (*p != MODEL_LIST_END) {
    sources.push_back(*p++);
    EXPECT_EQ(*p++, MODEL_EVERY_PAPER);
    EXPECT_EQ(*p++, MODEL_GROUP_END);
  }
  // The same sources in the same order as the public values of item 24 and the bin list.
  EXPECT_EQ(sources, (std::vector<INT>{7, 1, 3, 2, 257, 11, 4}));
}

TEST(ModelPapers, GeometryAndKeys) {
  const ModelRecord* m = model(0);
  const PaperRecord* papers = static_cast<const PaperRecord*>(ptr(m, MODEL_ITEM_PAPER_LIST));
  // The loop below reads 15 records, so a shorter list has to stop the test here.
  ASSERT_EQ(u32(m, MODEL_ITEM_PAPER_COUNT), 15u);
  // The model stores the record size as data, so it must be kept in step whenever PaperRecord
  // changes.
  ASSERT_EQ(u32(m, MODEL_ITEM_PAPER_RECORD_SIZE), sizeof(PaperRecord));
  struct Case {
    DWORD key, name;
    INT cx, cy;
    DWORD flags;
  };
  // Sizes are in 1/300 inch. Letter, key 1, is 8.5 by 11 inches, which gives 2550 by 3300; A4, key
  // 9, is 210 by 297 mm, which gives 2480 by 3507. The flag is 0x200 for the inch sizes and 0x100
  // for the metric ones and the custom entry. Rows are matched by position, so the order of the
  // list is fixed too.
  const Case cases[] = {{3, 7251, 3300, 5100, 0x200},  {5, 7252, 2550, 4200, 0x200},  {1, 7253, 2550, 3300, 0x200},
                        {7, 7254, 2175, 3150, 0x200},  {6, 7255, 1650, 2550, 0x200},  {8, 7256, 3507, 4960, 0x100},
                        {9, 7257, 2480, 3507, 0x100},  {11, 7258, 1748, 2480, 0x100}, {70, 7259, 1240, 1748, 0x100},
                        {12, 7260, 3035, 4299, 0x100}, {13, 7261, 2149, 3035, 0x100}, {257, 7262, 2400, 3900, 0x200},
                        {258, 7263, 2475, 3900, 0x200}, {14, 7264, 2550, 3900, 0x200}, {256, 7301, -1, -1, 0x100}};
  for (int i = 0; i < 15; ++i) {
    const PaperRecord& p = papers[i];
    const Case& c = cases[i];
    EXPECT_EQ(p.dwKey, c.key) << i;
    EXPECT_EQ(p.idName, c.name) << i;
    EXPECT_EQ(p.dwFlags, c.flags) << i;
    EXPECT_EQ(p.pCondition, nullptr) << i;
    EXPECT_EQ(p.dwMediaReady, 1u) << i;
    const PaperGeometry& po = *p.pPortrait;
    const PaperGeometry& la = *p.pLandscape;
    EXPECT_EQ(po.xOffset, 50) << i;
    EXPECT_EQ(po.yOffset, 50) << i;
    EXPECT_EQ(la.xOffset, 50) << i;
    EXPECT_EQ(la.yOffset, 50) << i;
    // The custom paper has no size of its own and holds -1 in all its extents. The arithmetic
    // below would expect -101 for the printable width, so this entry is checked apart.
    if (c.key == PAPER_KEY_CUSTOM) {
      for (const PaperGeometry* g : {&po, &la}) {
        EXPECT_EQ(g->cxPaper, -1);
        EXPECT_EQ(g->cyPaper, -1);
        EXPECT_EQ(g->cxPrintable, -1);
        EXPECT_EQ(g->cyPrintable, -1);
      }
      continue;
    }
    EXPECT_EQ(po.cxPaper, c.cx) << i;
    EXPECT_EQ(po.cyPaper, c.cy) << i;
    // The offset of 50 applies on both sides, so the printable area is 100 smaller in each
    // direction: 2450 by 3200 for Letter.
    EXPECT_EQ(po.cxPrintable, c.cx - 100) << i;
    EXPECT_EQ(po.cyPrintable, c.cy - 100) << i;
    // Landscape swaps width and height, while the offsets stay at 50 on both axes.
    EXPECT_EQ(la.cxPaper, c.cy) << i;
    EXPECT_EQ(la.cyPaper, c.cx) << i;
    EXPECT_EQ(la.cxPrintable, c.cy - 100) << i;
    EXPECT_EQ(la.cyPrintable, c.cx - 100) << i;
  }
}

TEST(ModelBins, SourcesNamesAndAvailability) {
  const ModelRecord* m = model(0);
  const BinRecord* bins = static_cast<const BinRecord*>(ptr(m, MODEL_ITEM_BIN_LIST));
  ASSERT_EQ(u32(m, MODEL_ITEM_BIN_COUNT), 7u);
  // A condition is a list of words in postfix order: a locator, a constant and the operator,
  // closed by EXPR_END. This one holds when the value at the locator equals 1.
  const EXPRWORD bank[] = {0x42A4, 1, EXPR_EQ, EXPR_END};
  const EXPRWORD lct[] = {LOCATOR_OF_DEVICE(OptLCT), 1, EXPR_EQ, EXPR_END};
  struct Case {
    DWORD source, name;
    const EXPRWORD* available;
  };
  const Case cases[] = {{7, 7216, nullptr}, {1, 7217, nullptr}, {3, 7218, nullptr}, {2, 7219, bank},
                        {257, 7220, bank},  {11, 7221, lct},    {4, 7222, nullptr}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(bins[i].dwSource, cases[i].source) << i;
    EXPECT_EQ(bins[i].idName, cases[i].name) << i;
    // A null condition means the availability of the bin depends on nothing.
    if (!cases[i].available) {
      EXPECT_EQ(bins[i].pAvailable, nullptr) << i;
    } else {
      ASSERT_NE(bins[i].pAvailable, nullptr) << i;
      // All four words are compared, so a missing EXPR_END is noticed as well.
      for (int w = 0; w < 4; ++w) EXPECT_EQ(bins[i].pAvailable[w], cases[i].available[w]) << i;
    }
  }
}

TEST(ModelItems, SmallRecords) {
  const ModelRecord* m = model(0);
  const ResolutionRecord* res = static_cast<const ResolutionRecord*>(ptr(m, MODEL_ITEM_RESOLUTION_LIST));
  EXPECT_EQ(res[0].xDpi, 600);
  EXPECT_EQ(res[0].yDpi, 600);
  EXPECT_EQ(res[1].xDpi, 1200);
  EXPECT_EQ(res[1].yDpi, 1200);

  const FeatureSwitch* duplex = static_cast<const FeatureSwitch*>(ptr(m, MODEL_ITEM_DUPLEX_FEATURE));
  EXPECT_EQ(duplex->dwEnabled, 1u);
  EXPECT_EQ(duplex->pCondition, nullptr);
  const FeatureSwitch* collate = static_cast<const FeatureSwitch*>(ptr(m, MODEL_ITEM_COLLATE_FEATURE));
  EXPECT_EQ(collate->dwEnabled, 1u);
  ASSERT_NE(collate->pCondition, nullptr);
  EXPECT_EQ(collate->pCondition[0], LOCATOR_OF_DEVICE(HWCollator));
  // The literal pins the locator's number. The macro alone would compare against whatever value it
  // currently yields.
  EXPECT_EQ(collate->pCondition[0], 0x42D0);

  const NameEntry* types = static_cast<const NameEntry*>(ptr(m, 55));
  EXPECT_EQ(std::u16string(types[0].pszName), u"RAW");
  EXPECT_EQ(std::u16string(types[1].pszName), u"EMF");

  const FramedOutputRecord* framed = static_cast<const FramedOutputRecord*>(ptr(m, MODEL_ITEM_FRAMED_OUTPUT));
  // The expression consists of the constant 1 alone, with no locator to look up.
  EXPECT_EQ(framed->pCondition[0], 1);
  EXPECT_EQ(framed->pCondition[1], EXPR_END);

  const NupEntry* nup = static_cast<const NupEntry*>(ptr(m, MODEL_ITEM_NUP_LIST));
  const INT pages[] = {1, 2, 4, 6, 9, 16};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(nup[i].cPagesPerSheet, pages[i]);
    EXPECT_EQ(nup[i].pCondition, nullptr);
  }
  const PersonalityRecord* pers = static_cast<const PersonalityRecord*>(ptr(m, MODEL_ITEM_PERSONALITIES));
  EXPECT_EQ(std::u16string(pers[0].szName), u"PCL XL");
}

TEST(ModelItems, BothModelsListFortySixDeviceFontsFromId101) {
  for (int i = 0; i < 2; ++i) {
    const DeviceFontList* fonts = static_cast<const DeviceFontList*>(ptr(model(i), MODEL_ITEM_DEVICE_FONTS));
    ASSERT_NE(fonts, nullptr) << i;
    EXPECT_EQ(fonts->cFonts, 46u) << i;
    EXPECT_EQ(fonts->idFirst, 101u) << i;
    EXPECT_EQ(fonts->dwFlags, DWORD(DEVICE_FONTS_BY_SELECTION)) << i;
  }
}

TEST(ModelModules, ListEntries) {
  const ModelRecord* m = model(0);
  // Guards the reads below, which go up to entry 33.
  ASSERT_EQ(u32(m, MODEL_ITEM_MODULE_COUNT), 34u);
  const ModuleListEntry* list = static_cast<const ModuleListEntry*>(ptr(m, MODEL_ITEM_MODULE_LIST));
  struct Case {
    int entry;
    const char16_t* file;
    DWORD id;
    INT string;
  };
  // Lists the 16 entries in use. The number in entry 0 is not an id like the others but the index
  // of the first add-on entry, and each add-on pair shares one id and one name string.
  const Case named[] = {{0, u"", 30, 760},           {1, u"QVT418L.DLL", 1, 764},       {2, u"QVT418X.DLL", 2, 765},
                        {3, u"QVT418C.DLL", 3, 762}, {4, u"", 4, 763},              {5, u"QVT418P.DLL", 5, 761},
                        {6, u"QVT418.HLP", 0, -1},   {8, u"QVT418J.DLL", 8, 768},       {9, u"", 9, 766},
                        {12, u"", 12, 767},          {13, u"QVT418Q.EXE", 13, 771},     {14, u"QVT418S.DLL", 14, 770},
                        {30, u"QVT418ZK.DLL", 5151, 20100}, {31, u"QVT418ZU.DLL", 5151, 20100},
                        {32, u"QVT418WK.DLL", 6969, 10100}, {33, u"QVT418WU.DLL", 6969, 10100}};
  bool seen[34] = {};
  for (const Case& c : named) {
    const ModuleListEntry& e = list[c.entry];
    seen[c.entry] = true;
    // A std::u16string must not be built from a null pointer, so this has to stop the test.
    ASSERT_NE(e.pszFile, nullptr) << c.entry;
    EXPECT_EQ(std::u16string(e.pszFile), c.file) << c.entry;
    EXPECT_EQ(e.dwId, c.id) << c.entry;
    EXPECT_EQ(e.idNameString, c.string) << c.entry;
  }
  // The 18 entries not named above must be blank: no file, id 0, string -1 and no descriptors. An
  // entry that comes into use therefore needs a row in the table.
  for (int i = 0; i < 34; ++i) {
    if (seen[i]) continue;
    EXPECT_EQ(list[i].pszFile, nullptr) << i;
    EXPECT_EQ(list[i].dwId, 0u) << i;
    EXPECT_EQ(list[i].idNameString, -1) << i;
    EXPECT_EQ(list[i].ppDescriptors, nullptr) << i;
  }
  // The finishing descriptor of entry 8 is filled in with the recorder.
  EXPECT_EQ(list[MODENTRY_JOB_FINISHING].ppDescriptors, nullptr);
}

// From entry 0's id to the end the list holds add-on pairs: rendering side, then interface side.
TEST(ModelModules, AddOnPairsFromTheFirstAddOnEntry) {
  const ModuleListEntry* list = static_cast<const ModuleListEntry*>(ptr(model(0), MODEL_ITEM_MODULE_LIST));
  DWORD first = list[MODENTRY_FIRST_ADDON].dwId;
  ASSERT_EQ(first, 30u);
  // Steps by two from index 30 to the end of the list, so i is the rendering side and i + 1 the
  // interface side. An odd number of add-on entries would make i + 1 read past the list.
  for (DWORD i = first; i < MODENTRY_COUNT; i += 2) {
    EXPECT_EQ(list[i].dwId, list[i + 1].dwId) << i;
    EXPECT_EQ(list[i].idNameString, list[i + 1].idNameString) << i;
    std::u16string k = list[i].pszFile, u = list[i + 1].pszFile;
    // Takes the last five characters, so QVT418ZK.DLL gives K.DLL. For a shorter name the
    // subtraction wraps around and substr throws.
    EXPECT_EQ(k.substr(k.size() - 5), u"K.DLL") << i;
    EXPECT_EQ(u.substr(u.size() - 5), u"U.DLL") << i;
  }
  // The watermark pair is enabled when the value at locator 0xC0A4 equals 0; the job add-on pair
  // has no condition at all.
  const EXPRWORD plainJob[] = {0xC0A4, 0, EXPR_EQ, EXPR_END};
  for (int i : {MODENTRY_WATERMARK_K, MODENTRY_WATERMARK_U}) {
    ASSERT_NE(list[i].pEnable, nullptr);
    for (int w = 0; w < 4; ++w) EXPECT_EQ(list[i].pEnable[w], plainJob[w]);
  }
  EXPECT_EQ(list[MODENTRY_JOB_ADDON_K].pEnable, nullptr);
  EXPECT_EQ(list[MODENTRY_JOB_ADDON_U].pEnable, nullptr);
}

TEST(ModelModules, WatermarkFeatureOfBothModels) {
  const ModuleListEntry* list = static_cast<const ModuleListEntry*>(ptr(model(0), MODEL_ITEM_MODULE_LIST));
  for (int entry : {MODENTRY_WATERMARK_K, MODENTRY_WATERMARK_U}) {
    ASSERT_NE(list[entry].ppDescriptors, nullptr);
    // ppDescriptors is an array with one descriptor per model, in the order of the model table.
    for (int m = 0; m < MODEL_COUNT; ++m) {
      const ModuleDescriptor* d = list[entry].ppDescriptors[m];
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->dwKind, 5u);
      EXPECT_EQ(d->cbSize, 36u);
      // The descriptor's kind and size form the head of the larger record, so the same address is
      // read again as a WatermarkFeature. The two values checked just above tell which record it
      // is.
      const WatermarkFeature* f = reinterpret_cast<const WatermarkFeature*>(d);
      for (const FeatureValue* v : {f->pPrintMethod, f->pCellMethod}) {
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->dwKind, 2u);
        EXPECT_EQ(v->cbSize, 20u);
        EXPECT_EQ(v->iValue, 0x8768);
        // Has to stop the test when it fails, because cTable is the bound for the two reads that
        // follow.
        ASSERT_EQ(v->cTable, 2u);
        EXPECT_EQ(v->pTable[0], 10);
        EXPECT_EQ(v->pTable[1], 11);
      }
      EXPECT_EQ(f->pForceTransparent, nullptr);
      EXPECT_EQ(f->pForceOutline, nullptr);
      EXPECT_EQ(f->pForceFirstPageOnly, nullptr);
      EXPECT_EQ(f->cchMaxText, 0u);
      EXPECT_EQ(f->cMaxFontSize, 0u);
    }
  }
}

TEST(ModelTable, EntriesAndNames) {
  EXPECT_EQ(ModelTableData.cEntries, 2u);
  EXPECT_EQ(std::u16string(ModelTableData.aEntries[0].szName), u"MAROV Corvex 7100x PCL 6");
  EXPECT_EQ(std::u16string(ModelTableData.aEntries[1].szName), u"MAROV Corvex 7200x PCL 6");
  struct Case {
    const char16_t* name;
    INT index;
  };
  // A null name selects the first model. Otherwise the whole name must match exactly: different
  // case, a trailing blank or a shortened name gives -1.
  const Case cases[] = {{nullptr, 0},
                        {u"MAROV Corvex 7100x PCL 6", 0},
                        {u"MAROV Corvex 7200x PCL 6", 1},
                        {u"marov corvex 7200x pcl 6", -1},
                        {u"MAROV Corvex 7200x PCL 6 ", -1},
                        {u"MAROV Corvex 7200x", -1},
                        {u"", -1}};
  for (const Case& c : cases) EXPECT_EQ(CfgModelIndexFromName(c.name), c.index);
}

}  // namespace
