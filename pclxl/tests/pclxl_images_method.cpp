// The model's choice of compression: without tables, by key, by size and row limits, through maps, and
// JPEG refused for 1-bit images.
#include "pclxl_images_fixture.h"

namespace {

// Builds compression tables in memory and checks which method number the lookup returns for a
// depth, a row size and a row count. value(), mapped() and entry() make the records; method()
// installs them in the instance's core options and asks. The entry whose key equals the depth is
// used, or else the last entry with key 0. Its size limit is tried first, then its row limit, then
// the general method applies.
XlMethodRef value(INT v) { return {0, v, 0, nullptr}; }
const INT kMap[3] = {4, 6, 7};
// The 3 is the length of kMap: index 1 gives 6, while 3 and -1 fall outside and give 0.
XlMethodRef mapped(INT index) { return {0, index, 3, kMap}; }

// Limits left at 0 never apply, since no size is below zero, and the general method is used.
XlCompressionEntry entry(DWORD key, XlMethodRef general, INT sizeLimit = 0, XlMethodRef small = value(0),
                         INT rowLimit = 0, XlMethodRef narrow = value(0)) {
  return {key, sizeLimit, rowLimit, general, small, narrow};
}

class Method : public imgtest::ImageTest {
 protected:
  INT method(INT selector, const std::vector<XlCompressionEntry>& entries, INT depth, LONG cbRow, LONG rows) {
    // Only pointers are stored, so the entries must outlive the lookup; the table and its list are
    // members because the options still point to them after the return.
    table_ = {DWORD(entries.size()), entries.data()};
    tables_[0] = &table_;
    useOptions([&](CoreOptions& o) {
      o.compressionIndex = OptionValueRef(selector);
      // There is at most one table, so selector 0 picks it and 1 is already past the end. Without
      // tables the selector is itself the method.
      o.cCompressionTables = entries.empty() ? 0 : 1;
      o.pCompressionTables = entries.empty() ? nullptr : tables_;
    });
    return XlCfgCompressionMethod(instance_.get(), instance_.get()->pDefaultDevmode, depth, cbRow, rows);
  }
  XlCompressionTable table_{};
  const XlCompressionTable* tables_[1] = {};
};

TEST_F(Method, ChosenMethods) {
  const std::vector<XlCompressionEntry> byKey = {entry(1, value(4)), entry(24, value(7)), entry(0, value(6))};
  const std::vector<XlCompressionEntry> defaults = {entry(0, value(4)), entry(8, value(6)), entry(0, value(7))};
  const std::vector<XlCompressionEntry> noDefault = {entry(8, value(6))};
  // 100 * 9 = 900 is under 1000 and gives 4. 50 * 20 = 1000 is not, but 50 is under 64 and gives
  // 6. A row of exactly 64 gives 7.
  const std::vector<XlCompressionEntry> limits = {entry(8, value(7), 1000, value(4), 64, value(6))};
  const std::vector<XlCompressionEntry> maps = {entry(8, mapped(1)), entry(4, mapped(3)), entry(1, mapped(-1)),
                                                entry(24, {0, 2, 3, nullptr})};
  const std::vector<XlCompressionEntry> jpeg = {entry(0, value(1))};
  struct Case {
    const char* name;
    INT selector;
    const std::vector<XlCompressionEntry>* entries;
    INT depth;
    LONG cbRow;
    LONG rows;
    INT expected;
  } cases[] = {
      {"no tables: the selector", 7, nullptr, 8, 100, 100, 7},
      {"no tables: an unknown selector stays", 9, nullptr, 8, 100, 100, 9},
      {"key 1", 0, &byKey, 1, 100, 100, 4},
      {"key 24", 0, &byKey, 24, 100, 100, 7},
      {"no key: the default entry", 0, &byKey, 8, 100, 100, 6},
      {"the last default entry", 0, &defaults, 4, 100, 100, 7},
      {"no key and no default entry", 0, &noDefault, 1, 100, 100, 0},
      {"selector past the tables", 1, &byKey, 1, 100, 100, 0},
      {"under the size limit", 0, &limits, 8, 100, 9, 4},
      {"at the size limit, under the row limit", 0, &limits, 8, 50, 20, 6},
      {"over both limits", 0, &limits, 8, 100, 100, 7},
      {"at the row limit", 0, &limits, 8, 64, 100, 7},
      {"map index 1", 0, &maps, 8, 100, 100, 6},
      {"map index past the map", 0, &maps, 4, 100, 100, 0},
      {"map index below zero", 0, &maps, 1, 100, 100, 0},
      {"a count without a map: the value", 0, &maps, 24, 100, 100, 2},
      {"JPEG for 24-bit", 0, &jpeg, 24, 100, 100, 1},
      {"JPEG for 8-bit stays", 0, &jpeg, 8, 100, 100, 1},
      {"JPEG for 1-bit becomes PackBits", 0, &jpeg, 1, 100, 100, 0},
      {"JPEG selector for 1-bit without tables", 1, nullptr, 1, 100, 100, 0},
  };
  static const std::vector<XlCompressionEntry> none;
  // Each call starts from a new copy of the shipped options, so no case inherits another's tables.
  for (const Case& c : cases)
    EXPECT_EQ(method(c.selector, c.entries ? *c.entries : none, c.depth, c.cbRow, c.rows), c.expected) << c.name;
}

TEST_F(Method, ShippedModelsUsePackBits) {
  for (INT depth : {1, 4, 8, 24})
    EXPECT_EQ(XlCfgCompressionMethod(instance_.get(), instance_.get()->pDefaultDevmode, depth, 1000, 1000), 0);
}

TEST_F(Method, JpegOptions) {
  // Read before useOptions(), after which the instance answers with the replaced options.
  XlJpegOptions shipped = XlCfgJpegOptions(instance_.get(), instance_.get()->pDefaultDevmode);
  EXPECT_EQ(shipped.iQuality, 80);
  EXPECT_FALSE(shipped.fFastDct);
  EXPECT_EQ(shipped.iSmoothing, 20);
  // Being static, the sets can be named in a lambda without captures and stay valid while the
  // options point to them.
  static const XlJpegOptionSet sets[2] = {{{0, 50}, {0, 0}, {0, 0}}, {{0, 95}, {0, 1}, {0, 10}}};
  useOptions([](CoreOptions& o) {
    o.jpegIndex = 1;
    o.cJpegOptionSets = 2;
    o.pJpegOptionSets = sets;
  });
  XlJpegOptions chosen = XlCfgJpegOptions(instance_.get(), instance_.get()->pDefaultDevmode);
  EXPECT_EQ(chosen.iQuality, 95);
  EXPECT_TRUE(chosen.fFastDct);
  EXPECT_EQ(chosen.iSmoothing, 10);
}

}  // namespace
