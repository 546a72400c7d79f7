// The text listing of a decoded stream, in the line format `pxldump --help` documents.
#include <charconv>
#include <cstdio>
#include <string>

#include "decoder.h"

namespace pxldump {

namespace {

// Turns a finished Dump into text, either as a full listing or as bare operator names. The full
// listing walks the items in order and slips each protocol finding in at the position recorded
// with it; values go through one formatter that picks enumeration name, number, quoted text or
// bracketed list. Both forms end with the error line when the input was malformed. Nothing here
// changes the Dump, and the line shapes must stay in step with this help text, which describes
// them.
const char kHelp[] =
    "usage: pxldump [--ops] FILE     list a PCL XL print stream (FILE - reads standard input)\n"
    "       pxldump --help\n"
    "\n"
    "Each line starts with the input offset of what it shows (decimal, 8 places), a blank, then:\n"
    "  UEL                            universal exit (ESC %-12345X)\n"
    "  PJL <text>                     a PJL line up to LF, CR dropped\n"
    "  ENTER LANGUAGE=<name>          the PJL language switch\n"
    "  HEADER <text>                  the binding header line, from ')' to LF\n"
    "  OP <name>                      an operator, followed by its attributes and data:\n"
    "    ATTR <name> <type> <value>   enumerations by name, pairs (x, y), boxes (l, t, r, b),\n"
    "                                 arrays [a b ...], printable ubyte arrays \"text\"\n"
    "    DATA <n> bytes [points (x, y) ...]   embedded data; path points for point runs\n"
    "  SPL <name> <parameter> [...]   a spooler command record with its payload decoded\n"
    "  DIAG <text>                    a protocol check finding (the listing goes on)\n"
    "Input whose dword at byte 8 is 0xADD1 is a stream of spooler command records: SPLCMD_DATA and\n"
    "SPLCMD_DATA_DIRECT records form one print stream, other records are listed where they stand,\n"
    "and a SPLCMD_FILE_SIZE_BINARY record stands for 4 zero bytes of the print stream.\n"
    "Malformed input ends the listing with the line\n"
    "error at offset N: <what>\n"
    "\n"
    "--ops   operator names only, one per line\n"
    "Exit status: 0 decoded, 2 malformed input, 1 usage or I/O error.\n";

bool isReal(uint8_t type) { return type == Tag::Real32 || type == Tag::Real32Array || type == Tag::Real32XY || type == Tag::Real32Box; }

// Values are held as doubles whatever their type, so the type tag decides how they are written.
std::string numberText(double v, uint8_t type) {
  if (isReal(type)) {
    char text[32];
    // Narrowing to float first gives the shortest text that reads back as the same float: a stored
    // 0.1f prints as 0.1, not 0.10000000149. to_chars writes no terminating zero, hence the end
    // pointer below.
    auto result = std::to_chars(text, text + sizeof text, static_cast<float>(v));
    return std::string(text, result.ptr);
  }
  return std::to_string(detail::toInteger(v));
}

// Escapes quotes and backslashes so the end of the text stays recognizable: a"b becomes "a\"b".
// Other characters, control characters included, pass through unchanged.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// One byte outside 0x20 to 0x7E makes the whole array print as numbers: 72 105 shows as "Hi", but
// 72 10 as [72 10]. An empty array is refused here and prints as [].
bool printable(const Value& value) {
  if (value.type != Tag::UByteArray || value.numbers.empty()) return false;
  for (double v : value.numbers) {
    if (v < 0x20 || v > 0x7E) return false;
  }
  return true;
}

void line(std::string& out, size_t offset, const std::string& text) {
  char prefix[32];
  // The width is a minimum, so offsets of more than 8 digits are written in full and shift the
  // line.
  snprintf(prefix, sizeof prefix, "%8zu ", offset);
  out += prefix;
  out += text;
  out += '\n';
}

// Starts with the name and parameter common to these records; opcodes without a case add nothing
// more.
std::string commandText(const Item& item) {
  const SpoolerCommand& c = item.command;
  std::string text = "SPL " + item.name() + " " + std::to_string(c.parameter);
  switch (c.opcode) {
    case Spl::SetCaptureName:
      return text + (c.parameter > 0 ? " " + quoted(c.fileName) : " clear");
    case Spl::PlayFile: case Spl::FileSizeText: case Spl::FileSizeBinary: case Spl::CopyFile:
      return text + " " + quoted(c.fileName);
    case Spl::FileSizeTextAdj:
      return text + " " + quoted(c.fileName) + " addend " + std::to_string(c.addend);
    case Spl::SetPrinterData:
      // For this opcode the fileName field carries the value name.
      return text + " value " + quoted(c.fileName) + " printer " + quoted(c.printerName) + " data " +
             std::to_string(c.dataSize);
    default:
      return text;
  }
}

// Every kind but Operator returns from the switch with a single line; an operator goes on to its
// attribute and data lines.
void itemLines(std::string& out, const Item& item) {
  switch (item.kind) {
    case ItemKind::Uel: return line(out, item.offset, "UEL");
    case ItemKind::Pjl: return line(out, item.offset, "PJL " + item.text);
    case ItemKind::EnterLanguage: return line(out, item.offset, "ENTER LANGUAGE=" + item.text);
    case ItemKind::Header: return line(out, item.offset, "HEADER " + item.text);
    case ItemKind::Command: return line(out, item.offset, commandText(item));
    case ItemKind::Operator: break;
  }
  line(out, item.offset, "OP " + item.name());
  for (const Attribute& a : item.attributes) {
    line(out, a.offset, "  ATTR " + a.name() + " " + dataTypeName(a.value.type) + " " + formatValue(a.value, a.id));
  }
  if (item.hasData) {
    std::string text = "  DATA " + std::to_string(item.data.length) + " bytes";
    // Points are present only if the protocol check decoded a point run, so other data shows just
    // its length.
    if (!item.data.points.empty()) {
      text += " points";
      for (const Point& p : item.data.points) text += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    }
    line(out, item.data.offset, text);
  }
}

std::string errorLine(const Dump& dump) {
  return "error at offset " + std::to_string(dump.errorOffset) + ": " + dump.error + "\n";
}

}  // namespace

// Scalars are settled first, as a name or a number. Then come printable byte arrays as text, and
// the rest as lists: an array gives [3 4], a pair (3, 4).
std::string formatValue(const Value& value, uint16_t attribute) {
  if (fixedCount(value.type) == 1) {
    double v = value.number();
    // Reals have no enumeration lookup, and the range test keeps the cast to uint32_t well
    // defined; a negative value falls through to plain number text.
    if (!isReal(value.type) && v >= 0 && v <= 0xFFFFFFFF) {
      if (const char* name = enumerationName(attribute, static_cast<uint32_t>(v))) return name;
    }
    return numberText(v, value.type);
  }
  if (printable(value)) return quoted(value.text());
  bool array = value.isArray();
  std::string out = array ? "[" : "(";
  for (size_t i = 0; i < value.numbers.size(); ++i) {
    if (i) out += array ? " " : ", ";
    out += numberText(value.numbers[i], value.type);
  }
  return out + (array ? "]" : ")");
}

// Merges two sequences in one pass, which needs the diagnostics in ascending afterItem order: one
// with a large value would hold back those behind it.
std::string format(const Dump& dump) {
  std::string out;
  size_t next = 0;
  auto diagnosticsUpTo = [&](size_t items) {
    // afterItem counts the items listed before the finding. A value of 3 is printed when i reaches
    // 3, after items 0 to 2.
    while (next < dump.diagnostics.size() && dump.diagnostics[next].afterItem <= items) {
      line(out, dump.diagnostics[next].offset, "DIAG " + dump.diagnostics[next].message);
      ++next;
    }
  };
  for (size_t i = 0; i < dump.items.size(); ++i) {
    diagnosticsUpTo(i);
    itemLines(out, dump.items[i]);
  }
  // Flushes findings that belong after the last item, which the loop cannot reach.
  diagnosticsUpTo(SIZE_MAX);
  if (dump.malformed) out += errorLine(dump);
  return out;
}

// Leaves out diagnostics, but still ends with the error line so that a cut-off list can be told
// from a complete one.
std::string formatOperators(const Dump& dump) {
  std::string out;
  for (const Item* item : dump.operators()) out += item->name() + "\n";
  if (dump.malformed) out += errorLine(dump);
  return out;
}

// The text contains a percent sign, so print it as plain text and not as a printf format.
const char* helpText() { return kHelp; }

}  // namespace pxldump
