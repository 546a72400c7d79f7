// Decoding of PCL XL print streams with their PJL wrapping, plain or framed as spooler command records.
//
// decode() turns the bytes into a list of items in stream order. Every offset in the result is an
// offset in the input, also for framed input whose print data is spread over records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pxldump/tables.h"

namespace pxldump {

// One typed value: a scalar, a pair, a box or an array. Every element is held as a double, which
// represents each 8-, 16- and 32-bit integer and each real32 exactly.
struct Value {
  uint8_t type = 0;             // data type tag, 0xC0-0xE5
  std::vector<double> numbers;  // the elements in stream order (x, y; left, top, right, bottom)
  size_t offset = 0;            // of the type tag

  bool isArray() const { return type >= Tag::UByteArray && type <= Tag::Real32Array; }
  size_t size() const { return numbers.size(); }
  double number(size_t i = 0) const { return i < numbers.size() ? numbers[i] : 0; }
  int64_t integer(size_t i = 0) const;
  std::string text() const;  // the elements as bytes (a name in a ubyte_array)
};

struct Attribute {
  uint16_t id = 0;
  Value value;
  size_t offset = 0;  // of the attribute id tag
  std::string name() const;
};

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

// Data embedded after an operator (0xFA uint32 or 0xFB ubyte length).
struct EmbeddedData {
  size_t offset = 0;  // of the length tag
  uint32_t length = 0;
  std::vector<uint8_t> bytes;
  std::vector<Point> points;  // path points of LinePath, LineRelPath, BezierPath, BezierRelPath
};

// One record of the spooler command stream other than print data.
struct SpoolerCommand {
  uint32_t opcode = 0;
  int32_t parameter = 0;
  std::vector<uint8_t> payload;
  std::string fileName;     // opcodes 0, 5, 6, 7, 8, 18; value name for 17 (UTF-8)
  std::string printerName;  // opcode 17
  int32_t addend = 0;       // opcode 7
  uint32_t dataSize = 0;    // opcode 17: bytes of binary data after the two names
};

enum class ItemKind { Uel, Pjl, EnterLanguage, Header, Operator, Command };

struct Item {
  ItemKind kind = ItemKind::Pjl;
  size_t offset = 0;  // of the operator byte, of the line, of the record header
  std::string text;   // PJL line (CR dropped), language name, header line (without LF)
  uint8_t op = 0;     // operator tag
  std::vector<Attribute> attributes;
  bool hasData = false;
  EmbeddedData data;
  SpoolerCommand command;

  std::string name() const;  // operator name, SPLCMD_ name, or the kind ("UEL", "PJL", ...)
  const Attribute* attribute(std::string_view name) const;
  const Value* value(std::string_view name) const;
  // The first element of the named attribute's value, or fallback when the attribute is absent.
  double number(std::string_view name, double fallback = 0) const;
};

struct Diagnostic {
  size_t offset = 0;
  std::string message;
  size_t afterItem = 0;  // number of items listed before it
};

struct Dump {
  bool framed = false;
  std::vector<Item> items;
  std::vector<Diagnostic> diagnostics;  // protocol check findings; decoding went on
  bool malformed = false;               // decoding ended at error
  size_t errorOffset = 0;
  std::string error;

  // Operators, all or those of one name, in stream order.
  std::vector<const Item*> operators(std::string_view name = {}) const;
  const Item* firstOperator(std::string_view name) const;
  size_t countOperators(std::string_view name) const;
  std::vector<std::string> operatorNames() const;
  std::vector<const Item*> commands() const;
  std::vector<const Item*> ofKind(ItemKind kind) const;
  // Diagnostics whose message contains the text (all when empty).
  size_t countDiagnostics(std::string_view containing = {}) const;
};

Dump decode(const uint8_t* data, size_t size);
inline Dump decode(const std::vector<uint8_t>& bytes) { return decode(bytes.data(), bytes.size()); }

// The listing: one line per item, attribute, data block and diagnostic, then the error line
// "error at offset N: <what>" when the input is malformed. The format is the one `pxldump --help` shows.
std::string format(const Dump& dump);
std::string formatValue(const Value& value, uint16_t attribute);
// Operator names only, one per line, then the error line.
std::string formatOperators(const Dump& dump);
// The text `pxldump --help` prints: usage and the line format.
const char* helpText();

}  // namespace pxldump
