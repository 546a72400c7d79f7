// Hand-built PCL XL streams and spooler command records for the dump's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pxltest {

using Bytes = std::vector<uint8_t>;

// Tags as the published protocol numbers them, written out here so that the tests do not lean on
// the dump's own tables.
namespace A {
constexpr uint8_t ColorSpace = 3, NullBrush = 4, NullPen = 5, PatternSelectID = 8, GrayLevel = 9, RGBColor = 11;
constexpr uint8_t MediaSize = 37, MediaSource = 38, MediaType = 39, Orientation = 40, PageOrigin = 42,
                  PageScale = 43, ROP3 = 44, TxMode = 45, CustomMediaSize = 47, CustomMediaSizeUnits = 48,
                  PageCopies = 49;
constexpr uint8_t BoundingBox = 66, EndPoint = 69, FillMode = 70, LineCapStyle = 71, LineJoinStyle = 72,
                  MiterLength = 73, LineDashStyle = 74, PenWidth = 75, Point = 76, NumberOfPoints = 77,
                  SolidLine = 78, PointType = 80, ClipRegion = 83, ClipMode = 84;
constexpr uint8_t ColorDepth = 98, BlockHeight = 99, ColorMapping = 100, CompressMode = 101,
                  DestinationSize = 103, PatternPersistence = 104, PatternDefineID = 105, SourceHeight = 107,
                  SourceWidth = 108, StartLine = 109, PadBytesMultiple = 110, ColorTreatment = 120;
constexpr uint8_t CommentData = 129, DataOrg = 130, Measure = 134, SourceType = 136, UnitsPerMeasure = 137,
                  StreamName = 139, StreamDataLength = 140, PCLSelectFont = 141, ErrorReport = 143;
constexpr uint8_t CharAngle = 161, CharCode = 162, CharDataSize = 163, CharScale = 164, CharShear = 165,
                  CharSize = 166, FontHeaderLength = 167, FontName = 168, FontFormat = 169, SymbolSet = 170,
                  TextData = 171, WritingMode = 173, XSpacingData = 175, YSpacingData = 176, CharBoldValue = 177;
// Attribute ids are one byte each. Stream::attr writes them after the value they name.
constexpr uint8_t PaletteDepth = 2, PaletteData = 6;
}  // namespace A

namespace Op {
// Operator tags are single bytes. Stream::op writes them after the attribute list they act on.
constexpr uint8_t BeginSession = 0x41, EndSession = 0x42, BeginPage = 0x43, EndPage = 0x44, Comment = 0x47,
                  OpenDataSource = 0x48, CloseDataSource = 0x49, BeginFontHeader = 0x4F, ReadFontHeader = 0x50,
                  EndFontHeader = 0x51, BeginChar = 0x52, ReadChar = 0x53, EndChar = 0x54, RemoveFont = 0x55,
                  SetCharAttributes = 0x56, SetColorTreatment = 0x58, BeginStream = 0x5B, ReadStream = 0x5C,
                  EndStream = 0x5D, ExecStream = 0x5E, SetClipReplace = 0x62, SetBrushSource = 0x63,
                  SetCharAngle = 0x64, SetCharScale = 0x65, SetCharShear = 0x66, SetClipRectangle = 0x68,
                  SetClipToPage = 0x69, SetColorSpace = 0x6A, SetCursor = 0x6B, SetFillMode = 0x6E, SetFont = 0x6F,
                  SetLineDash = 0x70, SetLineCap = 0x71, SetLineJoin = 0x72, SetMiterLimit = 0x73,
                  SetPageOrigin = 0x75, SetPageScale = 0x77, SetPaintTxMode = 0x78, SetPenSource = 0x79,
                  SetPenWidth = 0x7A, SetROP = 0x7B, SetSourceTxMode = 0x7C, SetCharBoldValue = 0x7D,
                  SetClipMode = 0x7F, CloseSubPath = 0x84, NewPath = 0x85, PaintPath = 0x86, BezierRelPath = 0x95,
                  LineRelPath = 0x9D, Rectangle = 0xA0, Text = 0xA8, TextPath = 0xA9, BeginImage = 0xB0,
                  ReadImage = 0xB1, EndImage = 0xB2, BeginRastPattern = 0xB3, ReadRastPattern = 0xB4,
                  EndRastPattern = 0xB5, PassThrough = 0xBF;
}  // namespace Op

// Appends PCL XL tokens to one byte vector, each call returning the stream so that calls chain.
// The order of calls is the order on the wire: a value, attr() to name it, further pairs, op(),
// then data() where the operator takes some. Neither order nor value type is checked, so a test
// can also build a stream the decoder must complain about.
class Stream {
 public:
  Stream& raw(std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  Stream& put(std::initializer_list<uint8_t> list) {
    bytes.insert(bytes.end(), list);
    return *this;
  }
  // The argument must not be this stream's own bytes, because vector::insert may not read from the
  // vector it is growing.
  Stream& append(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  Stream& uel() { return raw("\x1b%-12345X"); }
  Stream& pjl(std::string_view line) { return raw(line).raw("\r\n"); }
  Stream& enterXl() { return raw("@PJL ENTER LANGUAGE=PCLXL\n"); }
  // The opening ")" declares little-endian binary, which le() must match for every number that
  // follows. The newline ends the header, so the comment must not contain one.
  Stream& header(std::string_view comment = "Comment test") {
    return raw(") HP-PCL XL;2;0;").raw(comment).raw("\n");
  }
  // UEL, ENTER LANGUAGE and the binding header: what comes before the first PCL XL token.
  Stream& xlStart() { return uel().enterXl().header(); }

  // The low bits of a value tag choose the type (0 ubyte, 1 uint16, 2 uint32, 3 sint16, 5 real32).
  // The base chooses the shape: 0xC0 single, 0xC8 array, 0xD0 pair, 0xE0 box.
  Stream& ub(uint8_t v) { return put({0xC0, v}); }
  Stream& u16(uint16_t v) { return put({0xC1}).le(v, 2); }
  Stream& u32(uint32_t v) { return put({0xC2}).le(v, 4); }
  // The cast keeps the two's complement bits: -10 becomes 0xFFF6 and goes out as C3 F6 FF.
  Stream& s16(int16_t v) { return put({0xC3}).le(uint16_t(v), 2); }
  Stream& r32(float v) { return put({0xC5}).real(v); }
  Stream& ubxy(uint8_t x, uint8_t y) { return put({0xD0, x, y}); }
  Stream& u16xy(uint16_t x, uint16_t y) { return put({0xD1}).le(x, 2).le(y, 2); }
  Stream& s16xy(int16_t x, int16_t y) { return put({0xD3}).le(uint16_t(x), 2).le(uint16_t(y), 2); }
  Stream& r32xy(float x, float y) { return put({0xD5}).real(x).real(y); }
  // One tag covers all four corners, in the order left, top, right, bottom, for nine bytes in
  // total.
  Stream& s16box(int16_t l, int16_t t, int16_t r, int16_t b) {
    return put({0xE3}).le(uint16_t(l), 2).le(uint16_t(t), 2).le(uint16_t(r), 2).le(uint16_t(b), 2);
  }
  // The element count is itself a tagged uint16, so "MF:1" becomes C8 C1 04 00 and then the four
  // characters. At most 65535 elements fit.
  Stream& ubArray(std::string_view text) {
    put({0xC8, 0xC1}).le(uint16_t(text.size()), 2);
    return raw(text);
  }
  Stream& ubArray(const Bytes& values) {
    put({0xC8, 0xC1}).le(uint16_t(values.size()), 2);
    return append(values);
  }
  // The count is in elements, not bytes: {1, 2} gives C9 C1 02 00 01 00 02 00.
  Stream& u16Array(std::initializer_list<uint16_t> values) {
    put({0xC9, 0xC1}).le(uint16_t(values.size()), 2);
    for (uint16_t v : values) le(v, 2);
    return *this;
  }
  // Here the count is a tagged ubyte instead, which limits the array to 255 elements.
  Stream& s16Array(std::initializer_list<int16_t> values) {
    put({0xCB, 0xC0, uint8_t(values.size())});
    for (int16_t v : values) le(uint16_t(v), 2);
    return *this;
  }
  Stream& attr(uint8_t id) { return put({0xF8, id}); }
  Stream& op(uint8_t tag) { return put({tag}); }
  // The length takes four untagged bytes and is written even for an empty payload.
  Stream& data(const Bytes& payload) {
    put({0xFA}).le(uint32_t(payload.size()), 4);
    return append(payload);
  }
  // The short form has a one-byte length, so the payload may hold at most 255 bytes.
  Stream& dataByte(const Bytes& payload) {
    put({0xFB, uint8_t(payload.size())});
    return append(payload);
  }

  // Writes the low n bytes of v, lowest first: le(590, 2) gives 4E 02. n may be at most 4, as a
  // shift by 32 is undefined.
  Stream& le(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  // Copies the IEEE bit pattern rather than converting the number: 40 is 0x42200000 and goes out
  // as 00 00 20 42.
  Stream& real(float v) {
    uint32_t b;
    memcpy(&b, &v, 4);
    return le(b, 4);
  }

  size_t size() const { return bytes.size(); }
  Bytes bytes;
};

// UTF-16LE text with its terminator.
inline Bytes wide(std::u16string_view text) {
  // Surrogate pairs pass through as two units, and empty text still yields the two-byte
  // terminator.
  Bytes out;
  for (char16_t c : text) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// One spooler command record: {opcode, parameter, 0xADD1} and the payload.
inline Bytes record(uint32_t opcode, uint32_t parameter, const Bytes& payload = {}) {
  // Only the untagged le() is used, giving a 12-byte header. The parameter is not checked against
  // the payload size.
  Stream s;
  s.le(opcode, 4).le(parameter, 4).le(0xADD1, 4).append(payload);
  return s.bytes;
}

// Wraps the half-open range [from, to) of a stream, with its length as the parameter. Ranges 0 to
// 10 and 10 to 25 give adjoining records with parameters 10 and 15. It needs from <= to <=
// stream.size().
inline Bytes dataRecord(const Bytes& stream, size_t from, size_t to) {
  return record(15, uint32_t(to - from), Bytes(stream.begin() + from, stream.begin() + to));
}

}  // namespace pxltest
