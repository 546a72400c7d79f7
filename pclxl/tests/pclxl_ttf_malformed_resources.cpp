// Broken font metrics and glyph-set resources are refused without reading outside them: each case is
// copied into a block of exactly its size, so that the address sanitizer sees any read past its end. The
// broken resources of the test module are left out of the device's table.
#include "device_fonts_fixture.h"

#include "../device_fonts_internal.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace xltest {
namespace {

// A resource in a heap block of exactly its size.
class ExactBlock {
 public:
  explicit ExactBlock(const std::vector<BYTE>& bytes) : size_(bytes.size()) {
    // An empty resource still gets one byte, so that block_ does not depend on what malloc(0)
    // returns.
    block_ = static_cast<BYTE*>(std::malloc(size_ ? size_ : 1));
    // The data pointer of an empty vector may be null, which memcpy must not be given.
    if (size_) std::memcpy(block_, bytes.data(), size_);
  }
  ~ExactBlock() { std::free(block_); }
  // The block is freed by its one owner; a copy would free it a second time.
  ExactBlock(const ExactBlock&) = delete;
  ExactBlock& operator=(const ExactBlock&) = delete;
  template <class T>
  const T* as() const {
    // The storage comes from malloc, which aligns it for ordinary structures, so a misaligned
    // piece can only come from the offsets in the resource.
    return reinterpret_cast<const T*>(block_);
  }
  ULONG size() const { return ULONG(size_); }

 private:
  BYTE* block_;
  size_t size_;
};

// Points into the vector, so it must be fetched again after anything that can reallocate it.
XlFontMetrics* head(std::vector<BYTE>& b) { return reinterpret_cast<XlFontMetrics*>(b.data()); }
// Follows the offset in the head, so it works only while dpIfiMetrics is still intact.
IFIMETRICS* ifiOf(std::vector<BYTE>& b) { return reinterpret_cast<IFIMETRICS*>(b.data() + head(b)->dpIfiMetrics); }

// A valid font with a name, kerning pairs, bearings and extents to break one piece at a time.
std::vector<BYTE> goodFont() {
  HandFont hand(0x22, 1000, 800, -200);
  std::vector<BYTE> b = hand.bytes;
  // Pads the image to a multiple of 4, adds the piece and returns the offset where it begins,
  // ready to be stored in the head.
  auto append = [&](const void* p, size_t n) {
    while (b.size() % 4) b.push_back(0);
    DWORD at = DWORD(b.size());
    b.insert(b.end(), static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
    return at;
  };
  // Five bytes, to take the terminator along.
  DWORD name = append("Name", 5);
  // The zero pair ends the list and is not part of cKerningPairs, which is 1. The case that sets
  // the count to 0 therefore finds A-V where the end should be, and a count of 0xFFFFFFFF wraps to
  // 0 once the end pair is added.
  const FD_KERNINGPAIR pairs[] = {{u'A', u'V', -10}, {0, 0, 0}};
  DWORD kern = append(pairs, sizeof pairs);
  std::vector<XlGlyphBearing> bearings(256, XlGlyphBearing{1, 2});
  DWORD bear = append(bearings.data(), bearings.size() * sizeof(XlGlyphBearing));
  const XlFontExtent extents[] = {{10, 8, 2, 0}};
  DWORD ext = append(extents, sizeof extents);
  while (b.size() % 4) b.push_back(0);
  // The head is located only now, because the appends above can move the vector's storage.
  XlFontMetrics* m = head(b);
  m->dwVersion = 3;
  m->dpName = name;
  m->dpKerningPairs = kern;
  m->cKerningPairs = 1;
  m->dpBearings = bear;
  m->dpExtents = ext;
  m->cExtents = 1;
  return b;
}

TEST(MalformedResources, BrokenFontMetricsAreRefused) {
  {
    // The undamaged font has to pass first; otherwise a refusal below could come from the base
    // font and not from the damage.
    std::vector<BYTE> b = goodFont();
    ExactBlock block(b);
    ASSERT_TRUE(XlCheckFontMetrics(block.as<XlFontMetrics>(), block.size()));
  }
  // Each case damages a fresh good font, mostly in a single field, so a refusal can be laid to
  // that one fault. Cases that resize the vector change the size passed to the check as well.
  // Cutting at dpName, for example, keeps the widths but leaves the name, kerning pairs, bearings
  // and extents outside the resource.
  const struct {
    const char* what;
    std::function<void(std::vector<BYTE>&)> breakIt;
  } cases[] = {
      {"shorter than its head", [](std::vector<BYTE>& b) { b.resize(sizeof(XlFontMetrics) - 4); }},
      {"IFIMETRICS past the end", [](std::vector<BYTE>& b) { head(b)->dpIfiMetrics = DWORD(b.size() - 8); }},
      {"no IFIMETRICS", [](std::vector<BYTE>& b) { head(b)->dpIfiMetrics = 0; }},
      {"IFIMETRICS misaligned", [](std::vector<BYTE>& b) { head(b)->dpIfiMetrics += 2; }},
      {"IFIMETRICS size past the end", [](std::vector<BYTE>& b) { ifiOf(b)->cjThis = DWORD(b.size()); }},
      {"IFIMETRICS size too small", [](std::vector<BYTE>& b) { ifiOf(b)->cjThis = 100; }},
      {"family name outside the IFIMETRICS", [](std::vector<BYTE>& b) { ifiOf(b)->dpwszFamilyName = 4000; }},
      {"family name not terminated",
       [](std::vector<BYTE>& b) {
         IFIMETRICS* ifi = ifiOf(b);
         // Writes over the second character, where the terminator has to go for the name to run
         // on.
         reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(ifi) + ifi->dpwszFamilyName)[1] = u'x';
       }},
      {"negative name offset", [](std::vector<BYTE>& b) { ifiOf(b)->dpwszFaceName = -8; }},
      {"an em of 0", [](std::vector<BYTE>& b) { ifiOf(b)->fwdUnitsPerEm = 0; }},
      {"name past the end", [](std::vector<BYTE>& b) { head(b)->dpName = DWORD(b.size()); }},
      {"name not terminated",
       [](std::vector<BYTE>& b) {
         // The offset itself is valid; the name fails because its four bytes reach the end of the
         // resource without a zero.
         head(b)->dpName = DWORD(b.size() - 4);
         std::memset(b.data() + b.size() - 4, 'a', 4);
       }},
      {"selection format past the end", [](std::vector<BYTE>& b) { head(b)->dpSelectFormat = DWORD(b.size()); }},
      {"selection format not terminated",
       [](std::vector<BYTE>& b) {
         // Again a valid offset whose text runs to the end without a zero.
         head(b)->dpSelectFormat = DWORD(b.size() - 4);
         std::memset(b.data() + b.size() - 4, '%', 4);
       }},
      {"no width table", [](std::vector<BYTE>& b) { head(b)->dpWidths = 0; }},
      {"widths past the end", [](std::vector<BYTE>& b) { head(b)->cWidths = 100000; }},
      {"width count overflowing", [](std::vector<BYTE>& b) { head(b)->cWidths = 0x80000001; }},
      {"kerning pairs past the end", [](std::vector<BYTE>& b) { head(b)->cKerningPairs = 5000; }},
      {"kerning pairs without their end", [](std::vector<BYTE>& b) { head(b)->cKerningPairs = 0; }},
      {"kerning count wrapping", [](std::vector<BYTE>& b) { head(b)->cKerningPairs = 0xFFFFFFFF; }},
      {"bearings past the end", [](std::vector<BYTE>& b) { head(b)->dpBearings = DWORD(b.size() - 16); }},
      {"extents past the end", [](std::vector<BYTE>& b) { head(b)->cExtents = 0x20000000; }},
      {"design resolution 0", [](std::vector<BYTE>& b) { head(b)->wDesignResolution = 0; }},
      {"design unit 0", [](std::vector<BYTE>& b) { head(b)->wDesignUnit = 0; }},
      {"cut after the widths", [](std::vector<BYTE>& b) { b.resize(head(b)->dpName); }},
  };
  for (const auto& c : cases) {
    std::vector<BYTE> b = goodFont();
    c.breakIt(b);
    // Copied after the damage, so the block has the size the case left behind.
    ExactBlock block(b);
    EXPECT_FALSE(XlCheckFontMetrics(block.as<XlFontMetrics>(), block.size())) << c.what;
  }
}

// A valid run-mapped set of two runs and a set with code entries.
std::vector<BYTE> goodSet(DWORD mapping) {
  // The first run covers 0x20 to 0x22 as glyphs 0 to 2 and the second 0x30 and 0x31 as glyphs 3
  // and 4, which gives the five glyphs stated in the head.
  const XlGlyphRun runs[] = {{0x20, 0x22, 0}, {0x30, 0x31, 3}};
  const XlGlyphEntry entries[] = {{0x20, 0, 1, 0}, {0x21, 0, 2, 0}, {0x22, 0, 3, 0}, {0x30, 0, 4, 0}, {0x31, 0, 5, 0}};
  const XlSymbolSetDescriptor d = {1, 0, 0, 'U'};
  // The pieces follow one another: head, runs, entries for mapping 2 only, descriptors, symbol-set
  // bytes. Each offset is the previous one plus that piece's size, so a new piece has to be added
  // to this chain.
  DWORD dpRuns = sizeof(XlGlyphSet);
  DWORD dpEntries = dpRuns + sizeof runs;
  DWORD dpDesc = dpEntries + (mapping == 2 ? sizeof entries : 0);
  DWORD dpBytes = dpDesc + sizeof d;
  // Eight zero bytes for five glyphs, so the symbol-set bytes fit with three to spare.
  std::vector<BYTE> b(dpBytes + 8, 0);
  // Filled by position, so the values must stay in the order of the structure's fields. With
  // mapping 1 both the entry count and the entry offset are 0.
  XlGlyphSet h = {1, DWORD(b.size()), mapping, 1, 0, 2, dpRuns, mapping == 2 ? 5u : 0u, mapping == 2 ? dpEntries : 0u,
                  5, dpBytes, 1, dpDesc};
  std::memcpy(b.data(), &h, sizeof h);
  std::memcpy(b.data() + dpRuns, runs, sizeof runs);
  if (mapping == 2) std::memcpy(b.data() + dpEntries, entries, sizeof entries);
  std::memcpy(b.data() + dpDesc, &d, sizeof d);
  return b;
}

XlGlyphSet* setHead(std::vector<BYTE>& b) { return reinterpret_cast<XlGlyphSet*>(b.data()); }
XlGlyphRun* runsOf(std::vector<BYTE>& b) { return reinterpret_cast<XlGlyphRun*>(b.data() + setHead(b)->dpRuns); }

TEST(MalformedResources, BrokenGlyphSetsAreRefused) {
  // Both mapping types must be accepted undamaged, since the cases below start from one or the
  // other.
  for (DWORD mapping : {1u, 2u}) {
    std::vector<BYTE> b = goodSet(mapping);
    ExactBlock block(b);
    ASSERT_TRUE(XlCheckGlyphSet(block.as<XlGlyphSet>(), block.size())) << mapping;
  }
  // The mapping says which good set a case starts from. Some limits are missed by one: a first
  // glyph of 0xFFFF in a run of two ends at 0x10000, and with mapping 2 a run of two starting at
  // entry 4 needs entry 5 when the last is 4. Moving the second run's start to 0x22 makes it share
  // that character with the first.
  const struct {
    const char* what;
    DWORD mapping;
    std::function<void(std::vector<BYTE>&)> breakIt;
  } cases[] = {
      {"shorter than its head", 1, [](std::vector<BYTE>& b) { b.resize(20); }},
      {"size field bigger than the resource", 1, [](std::vector<BYTE>& b) { setHead(b)->cjThis += 4; }},
      {"size field smaller than the resource", 1, [](std::vector<BYTE>& b) { b.resize(b.size() + 4); }},
      {"unknown mapping type", 1, [](std::vector<BYTE>& b) { setHead(b)->dwMappingType = 3; }},
      {"runs past the end", 1, [](std::vector<BYTE>& b) { setHead(b)->cRuns = 1000; }},
      {"run count overflowing", 1, [](std::vector<BYTE>& b) { setHead(b)->cRuns = 0x20000001; }},
      {"run offset past the end", 1, [](std::vector<BYTE>& b) { setHead(b)->dpRuns = 0xFFFFFFF0; }},
      {"a run backwards", 1, [](std::vector<BYTE>& b) { runsOf(b)[0] = {0x22, 0x20, 0}; }},
      {"runs overlapping", 1, [](std::vector<BYTE>& b) { runsOf(b)[1].wcFirst = 0x22; }},
      {"glyph count disagreeing", 1, [](std::vector<BYTE>& b) { setHead(b)->cGlyphs = 4; }},
      {"codes beyond 16 bits", 1, [](std::vector<BYTE>& b) { runsOf(b)[1].iFirstGlyph = 0xFFFF; }},
      {"symbol-set bytes past the end", 1,
       [](std::vector<BYTE>& b) { setHead(b)->dpSymbolSetBytes = DWORD(b.size() - 2); }},
      {"a symbol-set bit above 63", 1, [](std::vector<BYTE>& b) { b[setHead(b)->dpSymbolSetBytes + 1] = 64; }},
      {"descriptors past the end", 1, [](std::vector<BYTE>& b) { setHead(b)->cDescriptors = 3; }},
      {"entries past the end", 2, [](std::vector<BYTE>& b) { setHead(b)->cGlyphEntries = 50; }},
      {"a run past its entries", 2, [](std::vector<BYTE>& b) { runsOf(b)[1].iFirstGlyph = 4; }},
      {"an entry's code beyond 16 bits", 2,
       [](std::vector<BYTE>& b) {
         // The first value that no longer fits in 16 bits, put in the entry of character 0x22.
         reinterpret_cast<XlGlyphEntry*>(b.data() + setHead(b)->dpGlyphEntries)[2].dwCode = 0x10000;
       }},
  };
  for (const auto& c : cases) {
    std::vector<BYTE> b = goodSet(c.mapping);
    c.breakIt(b);
    ExactBlock block(b);
    EXPECT_FALSE(XlCheckGlyphSet(block.as<XlGlyphSet>(), block.size())) << c.what;
  }
}

using MalformedModuleResources = DeviceFontTest;

TEST_F(MalformedModuleResources, BrokenResourcesOfTheModuleAreLeftOut) {
  EnabledDevice& device = enable();
  // Fonts 108 (name past the end), 109 (two numeric fields), 110 (format cut short) and 118 (an empty name
  // and no format) are not in the table; glyph sets 7 (size disagreeing) and 8 (runs past the end) are not
  // known to the device.
  for (int id : {108, 109, 110, 118}) {
    // The resource is present in the module, so a face of 0 means the device left it out and not
    // that it was never there.
    ASSERT_NE(resource(id), nullptr) << id;
    EXPECT_EQ(faceOf(id), 0u) << id;
  }
  // Along with the four ids above, this shows that no other font was dropped or added.
  ASSERT_EQ(XlDeviceFontCount(device.get()), std::size(kKeptFontIds));
  const XlDeviceFontTable& table = device->core.pDeviceFonts->table;
  for (int id : {7, 8}) {
    ULONG cb = 0;
    const void* raw = EngFindResource(module_, id, XL_RT_GLYPH_SET, &cb);
    ASSERT_NE(raw, nullptr) << id;
    // Compared by address: the table must not point at the raw resource.
    for (ULONG i = 0; i < table.cGlyphSets; ++i) EXPECT_NE(table.ppGlyphSets[i], raw) << id;
  }
}

}  // namespace
}  // namespace xltest
