// Soft-font data checks: the font header gathered over its ReadFontHeader blocks (descriptor, segments
// and their sizes, the "GT" table directory) and each character's head against its CharDataSize.
#include <string>
#include <vector>

#include "decoder.h"

namespace pxldump::detail {

namespace {

uint32_t be16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) << 8 | b[at + 1]; }
uint32_t be32(const std::vector<uint8_t>& b, size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }

// The stream offset of a header position.
size_t streamOffset(const CheckState::FontHeader& header, size_t at) {
  size_t offset = 0;
  for (const auto& [start, streamStart] : header.blocks)
    if (start <= at) offset = streamStart + (at - start);
  return offset;
}

void report(std::vector<Diagnostic>& out, size_t afterItem, const char* op, size_t offset, const std::string& m) {
  out.push_back({offset, std::string(op) + ": " + m, afterItem});
}

void checkHeader(const CheckState::FontHeader& header, std::vector<Diagnostic>& out, size_t afterItem) {
  const std::vector<uint8_t>& h = header.bytes;
  auto bad = [&](size_t at, const std::string& m) {
    report(out, afterItem, "EndFontHeader", streamOffset(header, at), m);
  };
  if (h.size() < 8) return;  // no soft-font descriptor to read
  if (h[0] != 0) bad(0, "header format " + std::to_string(h[0]));
  uint8_t scaling = h[4];
  if (scaling != 1 && scaling != 254) bad(4, "scaling technology " + std::to_string(scaling));
  size_t at = 8;
  for (;;) {
    if (h.size() - at < 6) return bad(at, "segment head past the end of the header");
    uint32_t id = be16(h, at), size = be32(h, at + 2);
    if (id == 0xFFFF) {
      if (size != 0) bad(at + 2, "end segment of size " + std::to_string(size));
      if (at + 6 != h.size()) bad(at + 6, std::to_string(h.size() - at - 6) + " bytes after the end segment");
      return;
    }
    if (size > h.size() - at - 6) return bad(at + 2, "segment size " + std::to_string(size) + " past the header");
    size_t body = at + 6;
    if (id == 0x4754) {  // "GT": an sfnt offset table and directory inside the segment
      if (size < 12) {
        bad(at + 2, "GT segment of " + std::to_string(size) + " bytes");
      } else {
        uint32_t entries = be16(h, body + 4);
        if (12 + 16ull * entries > size) {
          bad(body + 4, std::to_string(entries) + " directory entries past the segment");
        } else {
          for (uint32_t i = 0; i < entries; ++i) {
            size_t e = body + 12 + 16 * i;
            uint64_t off = be32(h, e + 8), len = be32(h, e + 12);
            if (off + len > size)
              bad(e + 8, "table " + std::string(h.begin() + e, h.begin() + e + 4) + " past the segment");
          }
        }
      }
    } else if (id == 0x4252 && size != 4) {  // "BR": two resolutions
      bad(at + 2, "BR segment of " + std::to_string(size) + " bytes");
    }
    at = body + size;
  }
}

// Characters whose data holds a whole head of a known format and class; a data length that differs
// from CharDataSize is reported by the operator check already.
void checkChar(const Item& op, std::vector<Diagnostic>& out, size_t afterItem) {
  const std::vector<uint8_t>& c = op.data.bytes;
  auto bad = [&](size_t at, const std::string& m) { report(out, afterItem, "ReadChar", op.data.offset + 5 + at, m); };
  const Attribute* declared = nullptr;
  for (const Attribute& a : op.attributes)
    if (a.name() == "CharDataSize") declared = &a;
  if (!declared || declared->value.integer() != int64_t(c.size()) || c.size() < 2) return;
  uint8_t format = c[0], cls = c[1];
  if (format == 0) {
    if (cls != 0 || c.size() < 10) return;
    uint64_t rows = uint64_t((be16(c, 6) + 7) / 8) * be16(c, 8);
    if (10 + rows != c.size())
      bad(6, "bitmap of " + std::to_string(be16(c, 6)) + " x " + std::to_string(be16(c, 8)) + " in " +
                 std::to_string(c.size()) + " bytes");
    return;
  }
  static const size_t kHead[] = {6, 10, 12};
  if (format != 1 || cls > 2 || c.size() < kHead[cls]) return;
  uint32_t size = be16(c, 2);
  if (size + 2 != c.size())
    bad(2, "character size " + std::to_string(size) + ", CharDataSize " + std::to_string(c.size()));
}

}  // namespace

void checkFontData(const Item& op, CheckState::FontHeader& header, std::vector<Diagnostic>& out, size_t afterItem) {
  switch (op.op) {
    case 0x4F:  // BeginFontHeader starts a new header
      header.bytes.clear();
      header.blocks.clear();
      header.open = true;
      break;
    case 0x50:  // ReadFontHeader
      if (!header.open || !op.hasData) break;
      header.blocks.emplace_back(header.bytes.size(), op.data.offset + 5);
      header.bytes.insert(header.bytes.end(), op.data.bytes.begin(), op.data.bytes.end());
      break;
    case 0x51:  // EndFontHeader
      if (header.open) checkHeader(header, out, afterItem);
      header.open = false;
      break;
    case 0x53:  // ReadChar
      if (op.hasData) checkChar(op, out, afterItem);
      break;
    default:
      break;
  }
}

}  // namespace pxldump::detail
