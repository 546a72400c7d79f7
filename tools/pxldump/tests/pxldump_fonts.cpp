// The dump's soft-font checks: headers and characters decode, and corrupted segment sizes, header
// lengths and character heads are reported at their offsets.
#include <gtest/gtest.h>

#include <pxldump/dump.h>

#include "stream_builder.h"

namespace {

using pxltest::Bytes;
using pxltest::Stream;
namespace A = pxltest::A;
namespace Op = pxltest::Op;

// Font data is big-endian. Only the low 16 bits of v are written, so be32 passes each half
// separately.
void be16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void be32(Bytes& b, uint32_t v) {
  be16(b, v >> 16);
  be16(b, v & 0xFFFF);
}

// A TrueType header with one table (4 bytes) in its "GT" segment.
Bytes trueTypeHeader() {
  // Eight fixed bytes come first, then the segment tag at 8, its size at 10 and its data from 14.
  // The size, 48, covers a 12-byte offset table, two 16-byte directory entries and 4 table bytes.
  // The corruption cases patch and expect these positions, so a byte inserted here would shift
  // them.
  Bytes h = {0, 0, 0, 0, 1, 0, 0, 3, 'G', 'T'};
  be32(h, 12 + 32 + 4);
  be32(h, 0x00010000), be16(h, 2), be16(h, 0), be16(h, 0), be16(h, 0);
  h.insert(h.end(), {'g', 'd', 'i', 'r'});
  be32(h, 0), be32(h, 0), be32(h, 0);
  h.insert(h.end(), {'h', 'e', 'a', 'd'});
  // The table offset counts from the start of the segment's data: 12 + 2 * 16 = 44, which is byte
  // 14 + 44 = 58 of the header.
  be32(h, 0x1234), be32(h, 44), be32(h, 4);
  h.insert(h.end(), {1, 2, 3, 4});
  h.insert(h.end(), {0xFF, 0xFF, 0, 0, 0, 0});
  return h;
}

// A class 0 character of glyph 1 with 4 bytes of outline.
Bytes trueTypeChar() { return {1, 0, 0, 8, 0, 1, 0xAA, 0xBB, 0xCC, 0xDD}; }
// A bitmap 9 pixels wide and 2 high: nine pixels need 2 bytes a row, so two rows take the 4 bytes
// at the end.
Bytes bitmapChar() { return {0, 0, 0, 1, 0, 2, 0, 9, 0, 2, 0xFF, 0x80, 0x7F, 0x00}; }

// headerLength is separate from the header so that a test can declare a length that disagrees with
// the bytes sent; the character's declared size is its real one.
Stream fontStream(const Bytes& header, uint16_t headerLength, const Bytes& character) {
  Stream s;
  s.xlStart();
  s.ubArray("MFont:0").attr(A::FontName).ub(0).attr(A::FontFormat).op(Op::BeginFontHeader);
  s.u16(headerLength).attr(A::FontHeaderLength).op(Op::ReadFontHeader).data(header);
  s.op(Op::EndFontHeader);
  s.ubArray("MFont:0").attr(A::FontName).op(Op::BeginChar);
  s.u16(1).attr(A::CharCode).u16(uint16_t(character.size())).attr(A::CharDataSize).op(Op::ReadChar).data(character);
  s.op(Op::EndChar);
  return s;
}

TEST(PxldumpFonts, SoftFontHeadersAndCharactersDecode) {
  for (const Bytes& c : {trueTypeChar(), bitmapChar()}) {
    Bytes h = trueTypeHeader();
    pxldump::Dump d = pxldump::decode(fontStream(h, uint16_t(h.size()), c).bytes);
    EXPECT_FALSE(d.malformed) << d.error;
    EXPECT_EQ(d.countDiagnostics(), 0u) << pxldump::format(d);
    EXPECT_EQ(d.operatorNames(), (std::vector<std::string>{"BeginFontHeader", "ReadFontHeader", "EndFontHeader",
                                                           "BeginChar", "ReadChar", "EndChar"}));
    EXPECT_EQ(d.firstOperator("ReadChar")->data.bytes, c);
  }
}

TEST(PxldumpFonts, CorruptedFontDataIsReportedAtItsOffset) {
  struct Case {
    const char* what;
    Bytes header;
    int headerLengthDelta;
    Bytes character;
    const char* message;
    size_t headerPosition;  // of the bad field in the header, or in the character when SIZE_MAX
    size_t charPosition;
  };
  Bytes badSegment = trueTypeHeader();
  badSegment[13] = 0xF0;  // the GT segment claims more than the header holds
  Bytes badTable = trueTypeHeader();
  // The head entry starts at 42 and its offset field at 50. Changing the low byte at 53 turns 44
  // into 128, past the 48-byte segment.
  badTable[8 + 6 + 12 + 16 + 11] = 0x80;  // the head table's offset
  Bytes noEnd = trueTypeHeader();
  // Drops the closing segment, so the next segment head would start exactly where the shortened
  // header ends.
  noEnd.resize(noEnd.size() - 6);
  Bytes badHead = trueTypeChar();
  // The size field counts itself, the glyph number and the outline, 2 + 2 + 4 = 8; 32 claims more
  // than the character holds.
  badHead[3] = 0x20;
  Bytes badBitmap = bitmapChar();
  badBitmap[9] = 7;  // height 7 in two rows' bytes
  // Marks a position that is not checked. The header length case sets both, so there only the
  // message counts.
  const size_t none = SIZE_MAX;
  const Case cases[] = {
      {"segment size", badSegment, 0, trueTypeChar(), "segment size", 10, none},
      {"table past the segment", badTable, 0, trueTypeChar(), "table head", 8 + 6 + 12 + 16 + 8, none},
      {"no end segment", noEnd, 0, trueTypeChar(), "segment head past", noEnd.size(), none},
      {"header length", trueTypeHeader(), -1, trueTypeChar(), "FontHeaderLength", none, none},
      {"TrueType head", trueTypeHeader(), 0, badHead, "character size 32", none, 2},
      {"bitmap head", trueTypeHeader(), 0, badBitmap, "bitmap of 9 x 7", none, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = fontStream(c.header, uint16_t(int(c.header.size()) + c.headerLengthDelta), c.character);
    pxldump::Dump d = pxldump::decode(s.bytes);
    ASSERT_EQ(d.countDiagnostics(c.message), 1u) << pxldump::format(d);
    const pxldump::Diagnostic* found = nullptr;
    for (const pxldump::Diagnostic& g : d.diagnostics)
      if (g.message.find(c.message) != std::string::npos) found = &g;
    const pxldump::Item* header = d.firstOperator("ReadFontHeader");
    const pxldump::Item* character = d.firstOperator("ReadChar");
    if (c.headerPosition != none) {
      // The data's offset is that of its tag, so 5 skips the tag byte and the four-byte length to
      // reach the payload.
      EXPECT_EQ(found->offset, header->data.offset + 5 + c.headerPosition);
    }
    if (c.charPosition != none) {
      EXPECT_EQ(found->offset, character->data.offset + 5 + c.charPosition);
    }
  }
}

}  // namespace
