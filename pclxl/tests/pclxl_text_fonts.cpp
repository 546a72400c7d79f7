// SetFont for a run: soft fonts and named device fonts by name (blank padding and the symbol-set suffix,
// the character size in pixels, the symbol set as uint16), device fonts by PCL selection string (as it
// stands, filled with the pitch or the height, the symbol-set escape), each selection written once until
// it changes or the page ends, and a device-font string that crosses symbol sets.
#include "pclxl_text_fixture.h"

namespace txtest {
namespace {

using Fonts = TextTest;

// The SetFont by name the text code writes: name, CharSize real32, SymbolSet uint16.
Bytes setFontByName(const std::string& name, float size, WORD symbolSet) {
  // In the stream a value stands before its attribute. 0xC8 0xC1 opens a byte array with a 16-bit
  // length, whose high byte is fixed at 0, so names must stay under 256 characters. 0xF8
  // introduces an attribute id: 168 is the font name, 166 the character size, 170 the symbol set;
  // 0x6F is SetFont. Symbol set 277 is written low byte first, as 15 01.
  Bytes b = {0xC8, 0xC1, BYTE(name.size()), 0};
  b.insert(b.end(), name.begin(), name.end());
  b.insert(b.end(), {0xF8, 168, 0xC5});
  BYTE f[4];
  // The float's bytes are taken in the host's order, which matches the stream on a little-endian
  // machine.
  std::memcpy(f, &size, 4);
  b.insert(b.end(), f, f + 4);
  b.insert(b.end(), {0xF8, 166, 0xC1, BYTE(symbolSet), BYTE(symbolSet >> 8), 0xF8, 170, 0x6F});
  return b;
}
Bytes setFontByString(const std::string& text) {
  // A selection string has the same array layout but one attribute, 141, and neither size nor
  // symbol set, because the string itself holds them.
  Bytes b = {0xC8, 0xC1, BYTE(text.size()), 0};
  b.insert(b.end(), text.begin(), text.end());
  b.insert(b.end(), {0xF8, 141, 0x6F});
  return b;
}
bool contains(const Bytes& haystack, const Bytes& needle) {
  // The cursor, the text and other operators surround the SetFont, so the bytes are searched for
  // rather than compared as a whole.
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST_F(Fonts, SoftFontIsSelectedByItsDownloadName) {
  FONTOBJ* pfo = font(40);
  ASSERT_TRUE(textOut(string(row({36, 37}, 10, 50, 20)), pfo));
  Bytes written = take();
  // The size is the em in pixels, 40 for this font.
  EXPECT_TRUE(contains(written, setFontByName("MLiberation Sans:0", 40.0f, 590))) << hexOf(written);
  // take() has already emptied the sink, so dump() would find nothing. The bytes are decoded here
  // behind a stream header of their own, which the decoder needs.
  Bytes stream = pxltest::Stream().xlStart().bytes;
  stream.insert(stream.end(), written.begin(), written.end());
  pxldump::Dump d = pxldump::decode(stream);
  const pxldump::Item* setFont = d.firstOperator("SetFont");
  ASSERT_NE(setFont, nullptr);
  EXPECT_EQ(setFont->value("SymbolSet")->type, 0xC1) << "the protocol's type for SymbolSet";
}

TEST_F(Fonts, DeviceFontSelectionsMatchTheirBytes) {
  const std::string esc = "\x1b";
  // The sizes follow from the em of 1000 units, the width of 500 and 600 dpi. Scale 0.05 gives 50
  // pixels, which is 6 points; scale 0.1 gives 100 pixels, or 12 points. For the pitch, 500 x 0.1
  // = 50 pixels per character, so 600 / 50 = 12 per inch. A symbol set is its number times 32 plus
  // its letter's place in the alphabet: 10U is 320 + 21 = 341 and 8U is 277. The padded name has
  // seven blanks, so that the suffix ends at 16 characters.
  const struct {
    const char* name;
    DeviceFontRecord record;
    double scale;  // of the font transform: em 1000 units
    Bytes expected;
  } cases[] = {
      {"a plain name", DeviceFontRecord("Courier", nullptr), 0.05, setFontByName("Courier", 50.0f, 277)},
      {"a padded name with its symbol set", DeviceFontRecord("Courier", nullptr, 0, TRUE, 277), 0.05,
       setFontByName("Courier       8U", 50.0f, 277)},
      {"a string as it stands", DeviceFontRecord(nullptr, "\x1b(s0p12h0s0b4099T", XL_SELECT_AS_IS), 0.05,
       setFontByString(esc + "(s0p12h0s0b4099T")},
      {"a string filled with the pitch", DeviceFontRecord(nullptr, "\x1b(s0p%d.%d%dh0s0b4099T", XL_SELECT_BY_PITCH),
       0.1, setFontByString(esc + "(s0p12.00h0s0b4099T")},
      {"a string filled with the height", DeviceFontRecord(nullptr, "\x1b(s1p%d.%d%dv0s0b4148T"), 0.1,
       setFontByString(esc + "(s1p12.00v0s0b4148T")},
      {"a string as it stands with the symbol-set escape",
       DeviceFontRecord(nullptr, "\x1b(s0p12h0s0b4099T", XL_SELECT_AS_IS, FALSE, 341, 0x2), 0.05,
       setFontByString(esc + "(s0p12h0s0b4099T" + esc + "(10U")},
      {"a string with the symbol-set escape",
       DeviceFontRecord(nullptr, "\x1b(s1p%d.%d%dv0s0b4148T", 0, FALSE, 341, 0x2), 0.05,
       setFontByString(esc + "(s1p6.00v0s0b4148T" + esc + "(10U")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The table keeps a pointer into the record, so the record has to outlive the text call.
    useDeviceFont(c.record);
    FONTOBJ* pfo = deviceFont(c.scale);
    // Ending the page makes the text code forget its selection, so that a case does not rely on
    // differing from the one before.
    XlTextPageEnd(dev());
    ASSERT_TRUE(textOut(string(row({65, 66}, 10, 50, 30), 0, u"AB"), pfo));
    Bytes written = take();
    EXPECT_TRUE(contains(written, c.expected)) << hexOf(written) << "\nexpected within:\n" << hexOf(c.expected);
  }
}

TEST_F(Fonts, ASelectionIsWrittenOnceUntilThePageEnds) {
  FONTOBJ* pfo = font(40);
  // dump() takes the bytes written since the last call, so each count covers one text call.
  auto setFonts = [&] {
    EXPECT_TRUE(textOut(string(row({36, 37}, 10, 50, 20)), pfo));
    return dump().countOperators("SetFont");
  };
  EXPECT_EQ(setFonts(), 1u);
  EXPECT_EQ(setFonts(), 0u) << "the same font again";
  XlTextPageEnd(dev());
  EXPECT_EQ(setFonts(), 1u) << "the printer forgot it with the page";
  FONTOBJ* larger = font(60);
  // Creating another font does not disturb the selection; only drawing with it does.
  EXPECT_EQ(setFonts(), 0u);
  EXPECT_TRUE(textOut(string(row({36}, 10, 50, 0)), larger));
  EXPECT_EQ(dump().countOperators("SetFont"), 1u) << "another size";
}

TEST_F(Fonts, ASelectionStringIsWrittenAgainForAnotherSize) {
  // The string stands as it is, so only the size tells the two selections apart.
  DeviceFontRecord record(nullptr, "\x1b(s0p12h0s0b4099T", XL_SELECT_AS_IS);
  useDeviceFont(record);
  FONTOBJ* small = deviceFont(0.05);
  FONTOBJ* large = deviceFont(0.1);
  // The scales give 50 and 100 pixels. The repeated small font shows that an unchanged selection
  // is still left out.
  const struct {
    FONTOBJ* pfo;
    size_t setFonts;
  } calls[] = {{small, 1}, {small, 0}, {large, 1}};
  for (const auto& call : calls) {
    ASSERT_TRUE(textOut(string(row({65, 66}, 10, 50, 30), 0, u"AB"), call.pfo));
    EXPECT_EQ(dump().countOperators("SetFont"), call.setFonts);
  }
}

TEST_F(Fonts, ADeviceFontStringCrossingSymbolSetsBecomesTwoRuns) {
  // The record names no symbol set of its own; its mask 0x3 admits both sets of the glyph table,
  // so each glyph's set comes from the table.
  DeviceFontRecord record("Courier", nullptr, 0, FALSE, 0, 0x3);
  TwoSymbolSets glyphs;
  useDeviceFont(record, &glyphs.set);
  FONTOBJ* pfo = deviceFont();
  ASSERT_TRUE(textOut(string(row({65, 66}, 10, 50, 30), 0, u"AB"), pfo));
  pxldump::Dump d = dump();
  // Only the three operators that make up a run are kept, so other state changes between them do
  // not matter.
  std::vector<std::string> names;
  for (const pxldump::Item* it : d.operators())
    if (it->name() == "SetFont" || it->name() == "SetCursor" || it->name() == "Text") names.push_back(it->name());
  EXPECT_EQ(names, (std::vector<std::string>{"SetFont", "SetCursor", "Text", "SetFont", "SetCursor", "Text"}));
  std::vector<const pxldump::Item*> fonts = d.operators("SetFont");
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(fonts[0]->number("SymbolSet"), 277);
  EXPECT_EQ(fonts[1]->number("SymbolSet"), 341);
  std::vector<const pxldump::Item*> cursors = d.operators("SetCursor");
  // The second glyph stands one advance on, at 10 + 30.
  EXPECT_EQ(cursors[1]->value("Point")->number(0), 40) << "the second run starts at its own glyph";
}

}  // namespace
}  // namespace txtest
