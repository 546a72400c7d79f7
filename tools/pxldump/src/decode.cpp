// decode(): framed or plain input, the record layer, then the print stream.
#include "decoder.h"

namespace pxldump {

namespace {

bool isFramed(const uint8_t* data, size_t size) {
  if (size < 12) return false;
  uint32_t magic = uint32_t(data[8]) | uint32_t(data[9]) << 8 | uint32_t(data[10]) << 16 | uint32_t(data[11]) << 24;
  return magic == SPL_STREAM_MAGIC;
}

}  // namespace

Dump decode(const uint8_t* data, size_t size) {
  Dump dump;
  detail::PrintStream stream;
  std::vector<detail::PendingCommand> commands;
  detail::DecodeError recordError;
  dump.framed = isFramed(data, size);
  if (dump.framed) {
    detail::splitRecords(data, size, stream, commands, recordError);
    stream.data = stream.bytes.data();
    stream.size = stream.bytes.size();
  } else {
    stream.data = data;
    stream.size = size;
  }
  detail::DecodeError streamError;
  detail::decodeStream(stream, commands, dump, streamError);
  // A print stream that runs out because its records stop is reported as the records' fault.
  const detail::DecodeError* error = &streamError;
  if (recordError.set && (!streamError.set || streamError.atEnd)) error = &recordError;
  if (error->set) {
    dump.malformed = true;
    dump.errorOffset = error->offset;
    dump.error = error->what;
  }
  return dump;
}

}  // namespace pxldump
