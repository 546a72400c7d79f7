// The protocol check of one operator: its attributes (missing, repeated, foreign, mistyped), its
// embedded data (expected or not, length against the attributes) and the path points it carries.
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "decoder.h"

namespace pxldump::detail {

namespace {

// Judges one decoded print operator at a time against a table of what it takes and appends
// findings to the caller's list. The text table is turned once into attribute ids keyed by
// operator tag; a Checker made for the single call looks up its rule, judges the attributes, then
// the embedded data, then records state. Operators affect one another only through CheckState: a
// colour space shapes the next raster begun, and that raster gives the row size its data blocks
// are measured against. Operators must therefore arrive in stream order with the same CheckState.
// Path points are also decoded here, into the operator itself.
enum class DataRule { None, Required, Path, Any };

// Attributes by name; "|" separates alternatives of which one must be complete.
struct OperatorRule {
  // Must be spelled as operatorTag knows it, because the name is the only link between a row and
  // its tag.
  const char* op;
  const char* required;
  const char* optional;
  // None reports data that is present and Required reports data that is absent. Path wants data
  // exactly when NumberOfPoints is present, and Any accepts both cases without a length check.
  DataRule data;
};

// Row order does not matter for lookup, but the order of alternatives within a row does: on a tie
// the earlier one is used for the "missing attribute" findings.
const OperatorRule kRules[] = {
    {"BeginSession", "Measure UnitsPerMeasure", "ErrorReport", DataRule::None},
    {"EndSession", "", "", DataRule::None},
    {"BeginPage", "",
     "Orientation MediaSize MediaSource MediaType MediaDestination CustomMediaSize CustomMediaSizeUnits "
     "SimplexPageMode DuplexPageMode DuplexPageSide",
     DataRule::None},
    {"EndPage", "", "PageCopies", DataRule::None},
    {"Comment", "", "CommentData", DataRule::None},
    {"OpenDataSource", "SourceType DataOrg", "", DataRule::None},
    {"CloseDataSource", "", "", DataRule::None},
    {"EchoComment", "", "CommentData", DataRule::None},
    {"BeginFontHeader", "FontName FontFormat", "", DataRule::None},
    {"ReadFontHeader", "FontHeaderLength", "", DataRule::Required},
    {"EndFontHeader", "", "", DataRule::None},
    {"BeginChar", "FontName", "", DataRule::None},
    {"ReadChar", "CharCode CharDataSize", "", DataRule::Required},
    {"EndChar", "", "", DataRule::None},
    {"RemoveFont", "FontName", "", DataRule::None},
    {"SetCharAttributes", "WritingMode | BitmapCharScaling", "", DataRule::None},
    {"SetDefaultGS", "", "", DataRule::None},
    {"SetColorTreatment", "", "ColorTreatment AllObjectTypes TextObjects VectorObjects RasterObjects",
     DataRule::None},
    {"BeginStream", "StreamName", "", DataRule::None},
    {"ReadStream", "StreamDataLength", "", DataRule::Required},
    {"EndStream", "", "", DataRule::None},
    {"ExecStream", "StreamName", "", DataRule::None},
    {"RemoveStream", "StreamName", "", DataRule::None},
    {"PopGS", "", "", DataRule::None},
    {"PushGS", "", "", DataRule::None},
    {"SetClipReplace", "ClipRegion", "", DataRule::None},
    {"SetBrushSource", "RGBColor | GrayLevel | NullBrush | PatternSelectID | PrimaryArray",
     "PatternOrigin NewDestinationSize PrimaryDepth", DataRule::None},
    {"SetCharAngle", "CharAngle", "", DataRule::None},
    {"SetCharScale", "CharScale", "", DataRule::None},
    {"SetCharShear", "CharShear", "", DataRule::None},
    {"SetClipIntersect", "ClipRegion", "", DataRule::None},
    {"SetClipRectangle", "ClipRegion BoundingBox", "", DataRule::None},
    {"SetClipToPage", "", "", DataRule::None},
    {"SetColorSpace", "ColorSpace | ColorimetricColorSpace",
     "PaletteDepth PaletteData XYChromaticities WhiteReferencePoint CRGBMinMax GammaGain", DataRule::None},
    {"SetCursor", "Point", "", DataRule::None},
    {"SetCursorRel", "Point", "", DataRule::None},
    {"SetHalftoneMethod", "",
     "DitherOrigin DeviceMatrix DitherMatrixDataType DitherMatrixSize DitherMatrixDepth", DataRule::Any},
    {"SetFillMode", "FillMode", "", DataRule::None},
    {"SetFont", "FontName CharSize SymbolSet | PCLSelectFont", "", DataRule::None},
    {"SetLineDash", "LineDashStyle | SolidLine", "DashOffset", DataRule::None},
    {"SetLineCap", "LineCapStyle", "", DataRule::None},
    {"SetLineJoin", "LineJoinStyle", "", DataRule::None},
    {"SetMiterLimit", "MiterLength", "", DataRule::None},
    {"SetPageDefaultCTM", "", "", DataRule::None},
    {"SetPageOrigin", "PageOrigin", "", DataRule::None},
    {"SetPageRotation", "PageAngle", "", DataRule::None},
    {"SetPageScale", "PageScale | Measure UnitsPerMeasure", "", DataRule::None},
    {"SetPaintTxMode", "TxMode", "", DataRule::None},
    {"SetPenSource", "RGBColor | GrayLevel | NullPen | PatternSelectID | PrimaryArray",
     "PatternOrigin NewDestinationSize PrimaryDepth", DataRule::None},
    {"SetPenWidth", "PenWidth", "", DataRule::None},
    {"SetROP", "ROP3", "", DataRule::None},
    {"SetSourceTxMode", "TxMode", "", DataRule::None},
    {"SetCharBoldValue", "CharBoldValue", "", DataRule::None},
    {"SetClipMode", "ClipMode", "", DataRule::None},
    {"SetPathToClip", "", "", DataRule::None},
    {"SetCharSubMode", "CharSubModeArray", "", DataRule::None},
    {"CloseSubPath", "", "", DataRule::None},
    {"NewPath", "", "", DataRule::None},
    {"PaintPath", "", "", DataRule::None},
    {"ArcPath", "BoundingBox StartPoint EndPoint", "ArcDirection", DataRule::None},
    {"BezierPath", "ControlPoint1 ControlPoint2 EndPoint | NumberOfPoints PointType", "", DataRule::Path},
    {"BezierRelPath", "ControlPoint1 ControlPoint2 EndPoint | NumberOfPoints PointType", "", DataRule::Path},
    {"Chord", "BoundingBox StartPoint EndPoint", "", DataRule::None},
    {"ChordPath", "BoundingBox StartPoint EndPoint", "", DataRule::None},
    {"Ellipse", "BoundingBox", "", DataRule::None},
    {"EllipsePath", "BoundingBox", "", DataRule::None},
    {"LinePath", "EndPoint | NumberOfPoints PointType", "", DataRule::Path},
    {"LineRelPath", "EndPoint | NumberOfPoints PointType", "", DataRule::Path},
    {"Pie", "BoundingBox StartPoint EndPoint", "", DataRule::None},
    {"PiePath", "BoundingBox StartPoint EndPoint", "", DataRule::None},
    {"Rectangle", "BoundingBox", "", DataRule::None},
    {"RectanglePath", "BoundingBox", "", DataRule::None},
    {"RoundRectangle", "BoundingBox EllipseDimension", "", DataRule::None},
    {"RoundRectanglePath", "BoundingBox EllipseDimension", "", DataRule::None},
    {"Text", "TextData", "XSpacingData YSpacingData", DataRule::None},
    {"TextPath", "TextData", "XSpacingData YSpacingData", DataRule::None},
    {"BeginImage", "ColorMapping ColorDepth SourceWidth SourceHeight DestinationSize", "", DataRule::None},
    {"ReadImage", "StartLine BlockHeight CompressMode", "PadBytesMultiple BlockByteLength", DataRule::Required},
    {"EndImage", "", "", DataRule::None},
    {"BeginRastPattern",
     "ColorMapping ColorDepth SourceWidth SourceHeight DestinationSize PatternDefineID PatternPersistence", "",
     DataRule::None},
    {"ReadRastPattern", "StartLine BlockHeight CompressMode", "PadBytesMultiple BlockByteLength",
     DataRule::Required},
    {"EndRastPattern", "", "", DataRule::None},
    {"BeginScan", "", "", DataRule::None},
    {"EndScan", "", "", DataRule::None},
    {"ScanLineRel", "", "NumberOfScanLines", DataRule::Required},
    {"PassThrough", "", "", DataRule::Required},
};

// The id form of an OperatorRule, so that checking an operator compares numbers and parses no
// text.
struct Rule {
  std::vector<std::vector<uint16_t>> alternatives;  // empty: nothing required
  std::vector<uint16_t> allowed;                    // every attribute the operator takes
  DataRule data;
};

// Splits on white space, so the caller has to cut the text at '|' first. A word that attributeId
// does not know is dropped without notice, which would make the rule ask for less than its text
// says.
std::vector<uint16_t> parseNames(std::string_view text) {
  std::vector<uint16_t> ids;
  std::istringstream words{std::string(text)};
  std::string word;
  while (words >> word) {
    int id = attributeId(word);
    if (id >= 0) ids.push_back(static_cast<uint16_t>(id));
  }
  return ids;
}

// Built on the first call and shared read-only afterwards; the function-local static makes that
// one-time setup thread-safe.
const std::map<uint8_t, Rule>& rules() {
  static const std::map<uint8_t, Rule> table = [] {
    std::map<uint8_t, Rule> map;
    for (const OperatorRule& r : kRules) {
      Rule rule;
      rule.data = r.data;
      std::string_view required = r.required;
      // Takes one alternative per pass. "WritingMode | BitmapCharScaling" gives the group
      // {WritingMode}, then {BitmapCharScaling}. Without a bar, find returns npos, substr(0, npos)
      // takes the whole rest, and the emptied view ends the loop.
      while (!required.empty()) {
        size_t bar = required.find('|');
        std::vector<uint16_t> group = parseNames(required.substr(0, bar));
        if (!group.empty()) rule.alternatives.push_back(group);
        // Attributes of all alternatives are allowed together, so an operator that mixes two
        // alternatives gets no "foreign attribute" finding for it.
        rule.allowed.insert(rule.allowed.end(), group.begin(), group.end());
        required = bar == std::string_view::npos ? std::string_view() : required.substr(bar + 1);
      }
      std::vector<uint16_t> optional = parseNames(r.optional);
      rule.allowed.insert(rule.allowed.end(), optional.begin(), optional.end());
      // emplace keeps the first entry for a tag, so a second row for the same operator would have
      // no effect.
      map.emplace(static_cast<uint8_t>(operatorTag(r.op)), std::move(rule));
    }
    return map;
  }();
  return table;
}

// Falls back to the number, as in "attribute 999", so that a message can be built for an id
// without a name.
std::string label(uint16_t id) {
  const char* name = attributeName(id);
  return name ? name : "attribute " + std::to_string(id);
}

// Returns the first match, so when an attribute is repeated its first value is the one that counts
// in the checks. The pointer is into op.attributes and holds only while that vector is unchanged.
const Attribute* find(const Item& op, uint16_t id) {
  for (const Attribute& a : op.attributes) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

// Reads only the first number of the value, so a pair or array yields its first element; fractions
// are cut off toward zero. The fallback covers both an absent attribute and one without numbers.
int64_t integer(const Item& op, const char* name, int64_t fallback) {
  const Attribute* a = find(op, static_cast<uint16_t>(attributeId(name)));
  return a && !a->value.numbers.empty() ? toInteger(a->value.numbers[0]) : fallback;
}

bool has(const Item& op, const char* name) { return find(op, static_cast<uint16_t>(attributeId(name))) != nullptr; }

// Lives for one checkOperator call and holds references to the caller's operator, state and
// findings, so it must not outlive them.
class Checker {
 public:
  // The operator tag must have a name: operatorName gives nullptr for an unknown one, and a
  // std::string cannot be built from that.
  Checker(Item& op, CheckState& state, std::vector<Diagnostic>& out, size_t afterItem)
      : op_(op), state_(state), out_(out), after_(afterItem), name_(operatorName(op.op)) {}

  // State is recorded whether or not the operator has a rule and whatever the checks found, so a
  // faulty image start still replaces the raster of the previous one.
  void run() {
    auto found = rules().find(op_.op);
    if (found != rules().end()) {
      checkAttributes(found->second);
      checkData(found->second.data);
    }
    track();
  }

 private:
  // The offset says where in the input the finding lies, while after_ says where the listing shows
  // it; the two are independent.
  void report(size_t offset, const std::string& message) { out_.push_back({offset, name_ + ": " + message, after_}); }

  // Gives each attribute at most one finding, in the order repeated, unknown, foreign, mistyped,
  // and then looks for missing ones.
  void checkAttributes(const Rule& rule) {
    for (size_t i = 0; i < op_.attributes.size(); ++i) {
      const Attribute& a = op_.attributes[i];
      bool repeated = false;
      // Compares with earlier attributes only, so the first occurrence is judged normally and each
      // later one is reported: three equal ids give two findings.
      for (size_t j = 0; j < i; ++j) repeated = repeated || op_.attributes[j].id == a.id;
      if (repeated) {
        report(a.offset, "repeated attribute " + label(a.id));
        continue;
      }
      if (!attributeName(a.id)) {
        report(a.offset, "unknown attribute " + std::to_string(a.id));
        continue;
      }
      bool allowed = false;
      for (uint16_t id : rule.allowed) allowed = allowed || id == a.id;
      if (!allowed) {
        report(a.offset, "foreign attribute " + label(a.id));
        continue;
      }
      // Both sides are masks with bit n for tag 0xC0 + n: a UByte (0xC0) is bit 0, a UInt16XY
      // (0xD1) is bit 17. No common bit means the type is not accepted.
      if (!(attributeTypes(a.id) & typeBit(a.value.type))) {
        report(a.offset, "attribute " + label(a.id) + " is " + dataTypeName(a.value.type));
      }
    }
    // This return also guarantees that the loop below runs at least once, so that best is set
    // before it is dereferenced.
    if (rule.alternatives.empty()) return;
    // The alternative with the most attributes present decides which ones are reported missing.
    const std::vector<uint16_t>* best = nullptr;
    size_t bestPresent = 0;
    for (const std::vector<uint16_t>& group : rule.alternatives) {
      size_t present = 0;
      for (uint16_t id : group) present += find(op_, id) ? 1 : 0;
      // One complete alternative is enough; partly present others are then not reported.
      if (present == group.size()) return;
      // The strict comparison keeps the earlier group on a tie. SetFont with only CharSize has 1
      // of 3 against 0 of 1, so FontName and SymbolSet are reported missing; with no attributes at
      // all the first group still wins, and its three names are reported.
      if (!best || present > bestPresent) {
        best = &group;
        bestPresent = present;
      }
    }
    for (uint16_t id : *best) {
      if (!find(op_, id)) report(op_.offset, "missing attribute " + label(id));
    }
  }

  // Settles first whether data may or must be there, and only then compares its length with the
  // attributes.
  void checkData(DataRule rule) {
    // A path operator given by a single EndPoint has no point run, so data attached to it is
    // reported as unexpected.
    bool pathData = rule == DataRule::Path && has(op_, "NumberOfPoints");
    bool wanted = rule == DataRule::Required || pathData;
    if (!op_.hasData) {
      if (wanted) report(op_.offset, "data missing");
      return;
    }
    if (rule == DataRule::Any) return;
    if (!wanted) return report(op_.data.offset, "takes no data");
    uint32_t length = op_.data.length;
    // Dispatches on the tag to the attribute or raster that predicts the length. Operators that
    // reach the default, such as PassThrough, have their data accepted at whatever length, apart
    // from the point runs handled below.
    switch (op_.op) {
      case 0x50: return expectLength("FontHeaderLength");
      case 0x53: return expectLength("CharDataSize");
      case 0x5C: return expectLength("StreamDataLength");
      case 0xB1: return expectRows(state_.image);
      case 0xB4: return expectRows(state_.pattern);
      default: break;
    }
    if (pathData) decodePoints(length);
  }

  void expectLength(const char* what) {
    // An absent length attribute counts as 0, so non-empty data then gets a length finding in
    // addition to the missing attribute.
    int64_t expected = integer(op_, what, 0);
    if (int64_t(op_.data.length) != expected) {
      report(op_.data.offset,
             "data length " + std::to_string(op_.data.length) + ", " + what + " " + std::to_string(expected));
    }
  }

  // Uncompressed rows: BlockHeight rows of the raster's width, padded to PadBytesMultiple (4 unless given).
  void expectRows(const CheckState::Raster& raster) {
    // The length of compressed rows does not follow from the dimensions, and without a valid
    // raster the row size is unknown; both cases are left unchecked. An absent CompressMode counts
    // as uncompressed.
    if (integer(op_, "CompressMode", 0) != 0 || !raster.valid) return;
    int64_t pad = integer(op_, "PadBytesMultiple", 4);
    // Keeps the rounding below from dividing by zero.
    if (pad <= 0) pad = 1;
    // Rounds bits up to whole bytes, then bytes up to the padding. Width 10 at 24 bits is 240 bits
    // or 30 bytes, padded to 32 with a multiple of 4; a BlockHeight of 5 then expects 160 bytes.
    // The 64-bit product holds even the largest 32-bit width.
    uint64_t row = (uint64_t(raster.width) * raster.bitsPerPixel + 7) / 8;
    row = (row + uint64_t(pad) - 1) / uint64_t(pad) * uint64_t(pad);
    uint64_t rows = static_cast<uint64_t>(std::max<int64_t>(0, integer(op_, "BlockHeight", 0)));
    if (op_.data.length != row * rows) {
      report(op_.data.offset, "data length " + std::to_string(op_.data.length) + ", " + std::to_string(rows) +
                                  " rows of " + std::to_string(row) + " bytes");
    }
  }

  // Checks the point run and fills op_.data.points. A wrong length is reported but does not stop
  // the decoding, so the listing still shows the points that are there.
  void decodePoints(uint32_t length) {
    int64_t count = std::max<int64_t>(0, integer(op_, "NumberOfPoints", 0));
    int64_t type = integer(op_, "PointType", 1);
    if (type < 0 || type > 3) {
      report(op_.data.offset, "PointType " + std::to_string(type) + " has no size");
      return;
    }
    // A point is two coordinates: one byte each for types 0 and 1, two bytes each for types 2 and
    // 3.
    size_t size = type <= 1 ? 2 : 4;
    if (length != uint64_t(count) * size) {
      report(op_.data.offset, "data length " + std::to_string(length) + ", " + std::to_string(count) + " points of " +
                                  std::to_string(size) + " bytes");
    }
    // Each curve segment uses three points, two controls and an end, so 7 points leave a remainder
    // of 1 and are reported.
    if ((op_.op == 0x93 || op_.op == 0x95) && count % 3 != 0) {
      report(op_.offset, std::to_string(count) + " points, not whole Bezier segments");
    }
    const std::vector<uint8_t>& b = op_.data.bytes;
    // Limits the count to whole points in the bytes actually held, so the reads below stay inside
    // the buffer. With 4 points announced at 4 bytes each and 14 bytes held, 3 are decoded.
    size_t n = static_cast<size_t>(std::min<uint64_t>(uint64_t(count), b.size() / size));
    op_.data.points.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = b.data() + i * size;
      Point pt;
      // Even types are unsigned and odd ones signed, low byte first. The bytes FE FF give 65534
      // for type 2 and -2 for type 3, where the int16_t cast restores the sign.
      switch (type) {
        case 0: pt = {p[0], p[1]}; break;
        case 1: pt = {int8_t(p[0]), int8_t(p[1])}; break;
        case 2: pt = {p[0] | p[1] << 8, p[2] | p[3] << 8}; break;
        default: pt = {int16_t(p[0] | p[1] << 8), int16_t(p[2] | p[3] << 8)}; break;
      }
      op_.data.points.push_back(pt);
    }
  }

  // State later checks need: the colour space and the raster being defined.
  void track() {
    if (op_.op == 0x6A) {
      // Without a ColorSpace attribute the current value is passed as the fallback and so stays in
      // force.
      state_.colorSpace = static_cast<uint8_t>(integer(op_, "ColorSpace", state_.colorSpace));
    } else if (op_.op == 0xB0 || op_.op == 0xB3) {
      CheckState::Raster& raster = op_.op == 0xB0 ? state_.image : state_.pattern;
      static const uint32_t kBits[] = {1, 4, 8};
      int64_t depth = integer(op_, "ColorDepth", -1);
      // With direct mapping a sample is one colour component, so the three-component spaces take
      // three per pixel; otherwise a pixel is one sample. ColorDepth 2 gives 8 bits, and 24 with
      // direct mapping in colour space 2.
      bool direct = integer(op_, "ColorMapping", 0) == 0;
      bool rgb = state_.colorSpace == 2 || state_.colorSpace == 6;
      raster.valid = depth >= 0 && depth <= 2 && has(op_, "SourceWidth");
      // Clamping first makes the cast to 32 bits exact: a negative width becomes 0.
      raster.width = static_cast<uint32_t>(std::clamp<int64_t>(integer(op_, "SourceWidth", 0), 0, 0xFFFFFFFF));
      // The validity test must come first, since it is what keeps depth within the three entries
      // of kBits.
      raster.bitsPerPixel = raster.valid ? kBits[depth] * (direct && rgb ? 3 : 1) : 0;
    }
  }

  Item& op_;
  CheckState& state_;
  std::vector<Diagnostic>& out_;
  size_t after_;
  std::string name_;
};

}  // namespace

// The soft-font data checks (fonts_check.cpp).
void checkFontData(const Item& op, CheckState::FontHeader& header, std::vector<Diagnostic>& out, size_t afterItem);

// The operator check goes first, so its findings precede the font findings for the same operator.
// The font check skips a character whose size disagrees with CharDataSize, relying on the first
// check to have reported it.
void checkOperator(Item& op, CheckState& state, std::vector<Diagnostic>& out, size_t afterItem) {
  Checker(op, state, out, afterItem).run();
  checkFontData(op, state.fontHeader, out, afterItem);
}

}  // namespace pxldump::detail
