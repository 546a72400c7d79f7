// Internal pieces of the decoder: the joined print stream, the record splitter, the token decoder and
// the protocol check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pxldump/dump.h"

namespace pxldump::detail {

// The print stream as the token decoder sees it, with the input offset of every byte.
struct PrintStream {
  struct Segment {
    size_t streamStart;
    size_t inputStart;
    size_t length;
    bool placeholder;  // bytes the spooler fills in (a file size); they map to the record's header
  };
  std::vector<uint8_t> bytes;
  std::vector<Segment> segments;  // empty: the stream is the input itself
  const uint8_t* data = nullptr;
  size_t size = 0;

  size_t toInput(size_t pos) const;
};

// A command record waiting to be listed before the first print item that starts at or after it.
struct PendingCommand {
  size_t streamPos;
  Item item;
};

struct DecodeError {
  bool set = false;
  size_t offset = 0;  // input offset
  std::string what;
  bool atEnd = false;  // the input ran out (truncation or a length past the end)

  void raise(size_t at, std::string message, bool ranOut) {
    set = true;
    offset = at;
    what = std::move(message);
    atEnd = ranOut;
  }
};

// Splits framed input into the print stream and the command records; stops at the first bad record.
void splitRecords(const uint8_t* data, size_t size, PrintStream& stream, std::vector<PendingCommand>& commands,
                  DecodeError& error);

// Decodes the print stream into out.items (merging the commands in) and out.diagnostics.
void decodeStream(const PrintStream& stream, std::vector<PendingCommand>& commands, Dump& out, DecodeError& error);

// Protocol check of one finished operator; keeps the colour space and image state it needs.
struct CheckState {
  uint8_t colorSpace = 1;  // eGray until SetColorSpace says otherwise
  struct Raster {
    bool valid = false;
    uint32_t width = 0;
    uint32_t bitsPerPixel = 0;
  } image, pattern;
  // The soft-font header being read: its bytes so far, and where each ReadFontHeader block's bytes
  // start in the header and in the stream.
  struct FontHeader {
    bool open = false;
    std::vector<uint8_t> bytes;
    std::vector<std::pair<size_t, size_t>> blocks;  // (position in the header, stream offset)
  } fontHeader;
};
void checkOperator(Item& op, CheckState& state, std::vector<Diagnostic>& out, size_t afterItem);

std::string utf16ToUtf8(const uint8_t* data, size_t bytes);

// A double as an integer, clamped; NaN gives 0.
inline int64_t toInteger(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}

}  // namespace pxldump::detail
