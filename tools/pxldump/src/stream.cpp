// The print stream decoder: universal exits, PJL lines, language switches, the binding header and
// the PCL XL token grammar (values, attribute ids, operators, embedded data).
#include <cstring>
#include <optional>
#include <string>

#include "decoder.h"

namespace pxldump::detail {

namespace {

constexpr char kUel[] = "\x1b%-12345X";
// The length without the terminating zero of the literal: the escape character and eight more.
constexpr size_t kUelLength = 9;

bool isWhitespace(uint8_t b) { return b == 0 || (b >= 9 && b <= 13) || b == ' '; }

// Only text is turned to upper case, so prefix has to be given in capitals.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'a' && a <= 'z') a = char(a - 32);
    if (a != b) return false;
  }
  return true;
}

std::string trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return std::string(text.substr(b, e - b));
}

std::string hexByte(uint8_t b) {
  char text[8];
  snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

// The name for use in diagnostics, with the number in its place when the id is unknown.
std::string attributeLabel(uint16_t id) {
  const char* name = attributeName(id);
  return name ? name : "attribute " + std::to_string(id);
}

// Reads the joined stream in one pass, one step of the current mode at a time. Values wait in
// pending_ until their attribute id comes, attributes wait in attributes_ until their operator
// comes, and the operator is checked once the token after it shows that its data is complete.
// Errors end decoding; diagnostics are noted and decoding goes on.
class Decoder {
 public:
  Decoder(const PrintStream& stream, std::vector<PendingCommand>& commands, Dump& out, DecodeError& error)
      : s_(stream), p_(stream.data), n_(stream.size), commands_(commands), out_(out), error_(error) {}

  void run() {
    // Each step has to move pos_ forward or set the error, or this loop would not end.
    while (pos_ < n_ && !error_.set) {
      switch (mode_) {
        case Mode::Pjl: pjlStep(); break;
        case Mode::Header: headerStep(); break;
        case Mode::Xl: xlStep(); break;
      }
    }
    // The input may end without a universal exit, so what is still waiting is reported here as
    // well.
    if (!error_.set) endOfXl();
    // Commands that stand before the point where decoding ended are still listed; when the print
    // stream ran out, every record read is.
    size_t limit = error_.set && !error_.atEnd ? error_.offset : SIZE_MAX;
    while (next_ < commands_.size() && commands_[next_].item.offset < limit) {
      out_.items.push_back(std::move(commands_[next_++].item));
    }
  }

 private:
  enum class Mode { Pjl, Header, Xl };

  // Positions inside the decoder refer to the joined stream; offsets in the output refer to the
  // input, so they are converted here.
  size_t at(size_t pos) const { return s_.toInput(pos); }
  void fail(size_t pos, std::string what, bool ranOut) { error_.raise(at(pos), std::move(what), ranOut); }
  void diagnose(size_t pos, std::string message) {
    // The number of items so far records where among them the diagnostic arose.
    out_.diagnostics.push_back({at(pos), std::move(message), out_.items.size()});
  }

  // Lists the command records that stand before stream position pos, then the item.
  void emit(Item item, size_t streamPos) {
    // Commands were gathered in stream order, so a single index is enough. One at exactly the
    // item's position comes first.
    while (next_ < commands_.size() && commands_[next_].streamPos <= streamPos) {
      out_.items.push_back(std::move(commands_[next_++].item));
    }
    out_.items.push_back(std::move(item));
  }

  bool isUel(size_t pos) const { return n_ - pos >= kUelLength && memcmp(p_ + pos, kUel, kUelLength) == 0; }
  // True when fewer than nine bytes are left and all of them match, which tells a cut-off exit
  // from other bytes.
  bool isUelPrefix(size_t pos) const { return n_ - pos < kUelLength && memcmp(p_ + pos, kUel, n_ - pos) == 0; }

  // A line from pos to LF, CR dropped; false (and the error set) when no LF ends it.
  bool readLine(std::string& text, const char* what) {
    const void* lf = memchr(p_ + pos_, '\n', n_ - pos_);
    if (!lf) {
      // pos_ stays at the start of the line in this case.
      fail(pos_, std::string(what) + " not ended by LF", true);
      return false;
    }
    size_t end = static_cast<const uint8_t*>(lf) - p_;
    text.clear();
    for (size_t i = pos_; i < end; ++i) {
      if (p_[i] != '\r') text += char(p_[i]);
    }
    pos_ = end + 1;
    return true;
  }

  void emitUel() {
    Item item;
    item.kind = ItemKind::Uel;
    item.offset = at(pos_);
    emit(std::move(item), pos_);
    pos_ += kUelLength;
  }

  void pjlStep() {
    if (isUel(pos_)) return emitUel();
    // Comes after the test for a whole exit; otherwise the cut-off exit would be taken for a PJL
    // line.
    if (p_[pos_] == 0x1B && isUelPrefix(pos_)) return fail(pos_, "truncated universal exit", true);
    // A binding header is accepted here without an ENTER LANGUAGE line before it.
    if (p_[pos_] == ')') return readHeader();
    size_t start = pos_;
    Item item;
    item.offset = at(start);
    if (!readLine(item.text, "PJL line")) return;
    std::string_view line = item.text;
    if (startsWithNoCase(line, "@PJL ENTER LANGUAGE")) {
      size_t eq = line.find('=');
      // Copied to a string of its own, since line looks into item.text, which is overwritten
      // below. Without "=" the language is empty and is refused.
      std::string language = eq == std::string_view::npos ? std::string() : trim(line.substr(eq + 1));
      item.kind = ItemKind::EnterLanguage;
      item.text = language;
      emit(std::move(item), start);
      // The item is already listed, so the refused language still shows in the dump. This
      // comparison respects case, unlike the one for the command.
      if (language != "PCLXL") return fail(start, "unsupported language \"" + language + "\"", false);
      mode_ = Mode::Header;
      return;
    }
    item.kind = ItemKind::Pjl;
    emit(std::move(item), start);
  }

  // Straight after ENTER LANGUAGE only a header beginning with ")" is accepted; even whitespace is
  // an error.
  void headerStep() {
    uint8_t b = p_[pos_];
    if (b == ')') return readHeader();
    if (b == '(' || b == '`') return fail(pos_, std::string("unsupported binding '") + char(b) + "'", false);
    fail(pos_, "missing binding header", false);
  }

  void readHeader() {
    size_t start = pos_;
    Item item;
    item.kind = ItemKind::Header;
    item.offset = at(start);
    if (!readLine(item.text, "binding header")) return;
    emit(std::move(item), start);
    mode_ = Mode::Xl;
  }

  // ---- PCL XL tokens ----

  void xlStep() {
    // Tells the tokens apart by their first byte. Escape and the header are tested before the
    // tags, because they end the PCL XL part.
    uint8_t b = p_[pos_];
    if (isWhitespace(b)) {
      ++pos_;
      return;
    }
    if (b == 0x1B) {
      if (isUel(pos_)) {
        // Must run before the exit is listed: closeOperator checks the last item, which has to be
        // the operator still.
        endOfXl();
        mode_ = Mode::Pjl;
        return emitUel();
      }
      // An escape that begins no exit falls through to the tag tests.
      if (isUelPrefix(pos_)) return fail(pos_, "truncated universal exit", true);
    }
    // In the middle of the stream ")" alone is not enough; the 11 characters of the header's start
    // must match.
    if (b == ')' && n_ - pos_ >= 11 && memcmp(p_ + pos_, ") HP-PCL XL", 11) == 0) {
      endOfXl();
      return readHeader();
    }
    if (isDataType(b)) return readValue();
    if (b == Tag::AttrUByte || b == Tag::AttrUInt16) return readAttributeId();
    if (b == Tag::DataLength || b == Tag::DataLengthByte) return readData();
    if (operatorName(b)) return readOperator();
    fail(pos_, "unknown tag " + hexByte(b), false);
  }

  // Reads up to 4 bytes, low byte first. The callers have made sure that they lie within the
  // stream.
  uint32_t little(size_t pos, int bytes) const {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p_[pos + i];
    return v;
  }

  double element(uint8_t tag, size_t pos) const {
    // The low three bits give the element type, whatever the shape of the value: 0xC1 and 0xD1
    // both read two unsigned bytes.
    switch ((tag - 0xC0) & 0x07) {
      case 0: return p_[pos];
      case 1: return little(pos, 2);
      case 2: return little(pos, 4);
      case 3: return static_cast<int16_t>(little(pos, 2));
      case 4: return static_cast<int32_t>(little(pos, 4));
      default: {
        uint32_t bits = little(pos, 4);
        float f;
        // Takes over the bit pattern as it is: 0x3F800000 becomes 1.0.
        memcpy(&f, &bits, 4);
        return f;
      }
    }
  }

  void readValue() {
    closeOperator();
    size_t start = pos_;
    uint8_t tag = p_[pos_];
    const char* type = dataTypeName(tag);
    size_t size = elementSize(tag);
    size_t count = fixedCount(tag);
    size_t body = start + 1;
    // A fixed count of 0 marks an array that brings its own length, as a byte or a 16-bit number
    // with a tag. With 300 elements the length is 2C 01 and the elements begin at start + 4.
    if (count == 0) {
      if (n_ - start < 2) return fail(start, std::string("truncated ") + type + " length", true);
      uint8_t lengthTag = p_[start + 1];
      if (lengthTag != Tag::UByte && lengthTag != Tag::UInt16) {
        return fail(start + 1, std::string("bad ") + type + " length type " + hexByte(lengthTag), false);
      }
      size_t lengthBytes = lengthTag == Tag::UByte ? 1 : 2;
      if (n_ - start - 2 < lengthBytes) return fail(start, std::string("truncated ") + type + " length", true);
      count = little(start + 2, static_cast<int>(lengthBytes));
      body = start + 2 + lengthBytes;
      // body was checked against the end just above, so the subtraction cannot wrap, and a count
      // of at most 65535 keeps the product small.
      if (count * size > n_ - body) {
        return fail(start, std::string(type) + " of " + std::to_string(count) + " elements runs past the end", true);
      }
    } else if (count * size > n_ - body) {
      return fail(start, std::string("truncated ") + type, true);
    }
    // The earlier value was not claimed by an attribute id; it is reported and then replaced by
    // the new one.
    if (pending_) diagnose(pendingPos_, "value with no attribute id");
    // Remembers the first token of the list that leads up to an operator; readOperator places its
    // item there.
    if (!sequence_) sequenceStart_ = start;
    sequence_ = true;
    Value value;
    value.type = tag;
    value.offset = at(start);
    value.numbers.reserve(count);
    for (size_t i = 0; i < count; ++i) value.numbers.push_back(element(tag, body + i * size));
    pending_ = std::move(value);
    pendingPos_ = start;
    pos_ = body + count * size;
  }

  // The id follows its value, so it takes the one waiting in pending_.
  void readAttributeId() {
    closeOperator();
    size_t start = pos_;
    size_t bytes = p_[pos_] == Tag::AttrUByte ? 1 : 2;
    if (n_ - start - 1 < bytes) return fail(start, "truncated attribute id", true);
    uint16_t id = static_cast<uint16_t>(little(start + 1, static_cast<int>(bytes)));
    pos_ = start + 1 + bytes;
    if (!sequence_) sequenceStart_ = start;
    sequence_ = true;
    // pos_ is already past the id, so decoding goes on without this attribute.
    if (!pending_) return diagnose(start, attributeLabel(id) + " with no value");
    attributes_.push_back({id, std::move(*pending_), at(start)});
    // Moving out of an optional leaves it engaged, so it is emptied explicitly; otherwise the next
    // value would be reported as unclaimed.
    pending_.reset();
  }

  void readOperator() {
    // The previous operator is checked first, while it is still the last item.
    closeOperator();
    size_t start = pos_;
    if (pending_) {
      diagnose(pendingPos_, "value with no attribute id");
      pending_.reset();
    }
    Item item;
    item.kind = ItemKind::Operator;
    item.offset = at(start);
    item.op = p_[start];
    item.attributes = std::move(attributes_);
    // A moved-from vector has no guaranteed content, so it is cleared before the next list.
    attributes_.clear();
    // Placed at its first attribute, not its tag, so a command record that falls between the two
    // is listed after the operator.
    emit(std::move(item), sequence_ ? sequenceStart_ : start);
    sequence_ = false;
    open_ = true;
    pos_ = start + 1;
  }

  void readData() {
    size_t start = pos_;
    size_t bytes = p_[pos_] == Tag::DataLength ? 4 : 1;
    if (n_ - start - 1 < bytes) return fail(start, "truncated data length", true);
    uint32_t length = little(start + 1, static_cast<int>(bytes));
    size_t body = start + 1 + bytes;
    if (length > n_ - body) return fail(start, "data of " + std::to_string(length) + " bytes runs past the end", true);
    // Set before the test below, so that data which belongs to no operator is skipped as a whole.
    pos_ = body + length;
    // open_ holds only while the operator is the last item, which makes back() the right one. A
    // second data block for the same operator gets the same diagnostic.
    if (!open_ || out_.items.back().hasData) return diagnose(start, "data with no operator");
    Item& op = out_.items.back();
    op.hasData = true;
    op.data.offset = at(start);
    op.data.length = length;
    op.data.bytes.assign(p_ + body, p_ + body + length);
  }

  // The operator's data (if any) is complete once another token comes: check it.
  void closeOperator() {
    if (!open_) return;
    // Cleared at once, so each operator is checked one time however many tokens follow.
    open_ = false;
    // state_ is handed to each check in turn and lasts across headers and universal exits.
    checkOperator(out_.items.back(), state_, out_.diagnostics, out_.items.size());
  }

  // End of the PCL XL part: by a universal exit, a new header or the end of the input.
  void endOfXl() {
    // The last operator is checked before the leftovers are reported, so its diagnostics come
    // first.
    closeOperator();
    if (pending_) {
      diagnose(pendingPos_, "value with no attribute id");
      pending_.reset();
    }
    if (!attributes_.empty()) {
      diagnose(sequenceStart_, "attributes with no operator");
      attributes_.clear();
    }
    sequence_ = false;
  }

  const PrintStream& s_;
  const uint8_t* p_;
  size_t n_;
  std::vector<PendingCommand>& commands_;
  // Index of the first command record not yet listed.
  size_t next_ = 0;
  Dump& out_;
  DecodeError& error_;
  Mode mode_ = Mode::Pjl;
  size_t pos_ = 0;
  std::optional<Value> pending_;
  size_t pendingPos_ = 0;
  std::vector<Attribute> attributes_;
  bool sequence_ = false;  // values or attribute ids seen since the last operator
  size_t sequenceStart_ = 0;
  bool open_ = false;  // the last item is an operator that may still take data
  CheckState state_;
};

}  // namespace

// The command items are moved into out, so commands must not be used for its items afterwards.
void decodeStream(const PrintStream& stream, std::vector<PendingCommand>& commands, Dump& out, DecodeError& error) {
  Decoder(stream, commands, out, error).run();
}

}  // namespace pxldump::detail
