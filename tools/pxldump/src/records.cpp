// Framed input: a sequence of 12-byte-headed spooler command records. Print data records are joined
// into one print stream; the other records become command items placed where they stand in it.
#include <cstring>
#include <string>

#include "decoder.h"

namespace pxldump::detail {

namespace {

// Put together byte by byte, low byte first, so neither alignment nor the host's byte order
// matters: 01 02 00 00 gives 513. The casts keep the top byte from being shifted into an int's
// sign.
uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Bytes of payload that follow the header of a record with this opcode and parameter.
size_t payloadLength(uint32_t opcode, uint32_t parameter) {
  switch (opcode) {
    case Spl::SetCaptureName:
      // The parameter is signed here: zero or a negative value means that no name follows.
      return static_cast<int32_t>(parameter) > 0 ? parameter : 0;
    case Spl::PlayFile: case Spl::FileSizeText: case Spl::FileSizeTextAdj: case Spl::FileSizeBinary:
    case Spl::Data: case Spl::DataDirect: case Spl::SetPrinterData: case Spl::CopyFile:
      // Taken as unsigned, so a negative parameter turns into a huge length, which the length
      // check in splitRecords compares with what is left.
      return parameter;
    default:
      return 0;  // commands without payload, and unknown opcodes: the bare header
  }
}

// Length in bytes of the UTF-16 text at p up to and including its terminator (or to the end).
size_t wideLengthWithTerminator(const uint8_t* p, size_t bytes) {
  // Steps by whole UTF-16 units, so two zero bytes belonging to different characters don't count
  // as the end. 41 00 00 00 gives 4.
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    if (p[i] == 0 && p[i + 1] == 0) return i + 2;
  }
  return bytes;
}

// Fills the fields that depend on the opcode from command.payload, which must be set before; the
// raw bytes stay in place.
void decodePayload(SpoolerCommand& command) {
  const uint8_t* p = command.payload.data();
  size_t n = command.payload.size();
  switch (command.opcode) {
    case Spl::SetCaptureName: case Spl::PlayFile: case Spl::FileSizeText: case Spl::FileSizeBinary:
    case Spl::CopyFile:
      command.fileName = utf16ToUtf8(p, n);
      break;
    case Spl::FileSizeTextAdj:
      // The last 4 bytes are the addend and what stands before them is the name; with exactly 4
      // bytes the name is empty.
      if (n >= 4) {
        command.addend = static_cast<int32_t>(readU32(p + n - 4));
        command.fileName = utf16ToUtf8(p, n - 4);
      } else {
        command.fileName = utf16ToUtf8(p, n);
      }
      break;
    case Spl::SetPrinterData: {
      // Two terminated texts stand one after the other, then data of which just the size is kept.
      // If the first has no terminator it takes the whole payload, and the other two come out
      // empty.
      size_t first = wideLengthWithTerminator(p, n);
      size_t second = wideLengthWithTerminator(p + first, n - first);
      command.fileName = utf16ToUtf8(p, first);
      command.printerName = utf16ToUtf8(p + first, second);
      command.dataSize = static_cast<uint32_t>(n - first - second);
      break;
    }
    default:
      break;
  }
}

}  // namespace

// Goes from header to header. Data payloads are joined in stream.bytes, with a segment each to
// lead back to the input; other records go to commands with their place in the stream. On an
// error, what was gathered before it stays.
void splitRecords(const uint8_t* data, size_t size, PrintStream& stream, std::vector<PendingCommand>& commands,
                  DecodeError& error) {
  size_t pos = 0;
  while (pos < size) {
    if (size - pos < 12) {
      // The last argument is true where the input ends too soon and false where its content is
      // wrong, as with the magic below.
      error.raise(pos, "truncated record header (" + std::to_string(size - pos) + " of 12 bytes)", true);
      return;
    }
    uint32_t opcode = readU32(data + pos);
    uint32_t parameter = readU32(data + pos + 4);
    uint32_t magic = readU32(data + pos + 8);
    // Each header is checked, so a wrong length in one record shows up at the next, where pos no
    // longer meets a header.
    if (magic != SPL_STREAM_MAGIC) {
      char text[64];
      snprintf(text, sizeof text, "bad record magic 0x%X", magic);
      error.raise(pos + 8, text, false);
      return;
    }
    size_t length = payloadLength(opcode, parameter);
    // Compared by subtraction, which cannot wrap after the header check above; adding length to
    // pos might.
    if (length > size - pos - 12) {
      error.raise(pos, "record payload of " + std::to_string(length) + " bytes runs past the end", true);
      return;
    }
    const uint8_t* payload = data + pos + 12;
    if (opcode == Spl::Data || opcode == Spl::DataDirect) {
      // An empty record adds no segment, so the segment starts keep rising strictly, as the search
      // in toInput needs.
      if (length > 0) {
        // The segment is noted before the bytes are added, because the size at this moment is its
        // start in the stream.
        stream.segments.push_back({stream.bytes.size(), pos + 12, length, false});
        stream.bytes.insert(stream.bytes.end(), payload, payload + length);
      }
    } else {
      // The current stream size marks where the command stands among the tokens; Decoder::emit
      // uses it to merge the two lists.
      PendingCommand pending{stream.bytes.size(), Item{}};
      Item& item = pending.item;
      item.kind = ItemKind::Command;
      item.offset = pos;
      item.command.opcode = opcode;
      item.command.parameter = static_cast<int32_t>(parameter);
      item.command.payload.assign(payload, payload + length);
      decodePayload(item.command);
      commands.push_back(std::move(pending));
      // The spooler writes a binary file size into the stream here: keep the tokens in step by
      // standing in 4 zero bytes for it.
      if (opcode == Spl::FileSizeBinary) {
        // The zeros are not in the input, so their segment leads back to the header of the command
        // itself.
        stream.segments.push_back({stream.bytes.size(), pos, 4, true});
        stream.bytes.insert(stream.bytes.end(), 4, 0);
      }
    }
    pos += 12 + length;
  }
}

size_t PrintStream::toInput(size_t pos) const {
  // Without segments the stream positions are used as input offsets unchanged.
  if (segments.empty()) return pos;
  size_t lo = 0, hi = segments.size();
  // Finds the last segment that starts at or before pos. With segments at 0 and 100 whose payloads
  // lie at 12 and 124 of the input, position 105 gives 124 + 5 = 129.
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    if (segments[mid].streamStart <= pos) lo = mid; else hi = mid;
  }
  const Segment& s = segments[lo];
  if (s.placeholder) return s.inputStart;
  size_t within = pos - s.streamStart;
  // A position at the very end of the stream lies past the last segment and is drawn back to its
  // final byte.
  if (within >= s.length) within = s.length ? s.length - 1 : 0;
  return s.inputStart + within;
}

std::string utf16ToUtf8(const uint8_t* data, size_t bytes) {
  std::string out;
  // Adds one code point as one to four bytes, by its size: 0xE9 becomes C3 A9.
  auto put = [&out](uint32_t c) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18);
      out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  };
  // Ends at the first zero unit or at the end of the bytes; an odd last byte is ignored.
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    uint32_t c = data[i] | data[i + 1] << 8;
    if (c == 0) break;
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes) {
      uint32_t low = data[i + 2] | data[i + 3] << 8;
      if (low >= 0xDC00 && low < 0xE000) {
        // Joins a surrogate pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
        // step below passes over the second unit.
        put(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A surrogate without its partner cannot be written in UTF-8 and becomes the replacement
    // character.
    put(c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
  }
  return out;
}

}  // namespace pxldump::detail
