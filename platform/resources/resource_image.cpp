// The .res image format: a sequence of entries, each a header (data size, header size, type,
// name, version, flags, language, ...) and its data, both aligned to 4 bytes.
#include "resources/resource_image.h"

#include <string.h>

namespace qv {
namespace {

DWORD readDword(const BYTE* p) {
  DWORD v;
  memcpy(&v, p, 4);
  return v;
}

WORD readWord(const BYTE* p) {
  WORD v;
  memcpy(&v, p, 2);
  return v;
}

// Reads an ordinal-or-string field at p, not past end; returns the position after it.
const BYTE* readKey(const BYTE* p, const BYTE* end, ResourceKey& key) {
  if (end - p < 2) return nullptr;
  if (readWord(p) == 0xFFFF) {
    if (end - p < 4) return nullptr;
    key.id = readWord(p + 2);
    key.text = {};
    return p + 4;
  }
  const BYTE* start = p;
  while (true) {
    if (end - p < 2) return nullptr;
    if (readWord(p) == 0) break;
    p += 2;
  }
  key.id = 0;
  key.text = std::u16string_view(reinterpret_cast<const char16_t*>(start), (p - start) / 2);
  return p + 2;
}

}  // namespace

bool readResourceEntry(const BYTE* image, DWORD imageSize, const BYTE* header, ResourceEntry& entry) {
  const BYTE* end = image + imageSize;
  if (header < image || end - header < 8 || ((header - image) & 3) != 0) return false;
  DWORD dataSize = readDword(header);
  DWORD headerSize = readDword(header + 4);
  if (headerSize < 24 || headerSize > static_cast<DWORD>(end - header)) return false;
  if (dataSize > static_cast<DWORD>(end - header) - headerSize) return false;
  const BYTE* headerEnd = header + headerSize;
  const BYTE* p = readKey(header + 8, headerEnd, entry.type);
  if (!p) return false;
  p = readKey(p, headerEnd, entry.name);
  if (!p) return false;
  p = image + ((p - image + 3) & ~3);
  if (headerEnd - p < 16) return false;
  entry.header = header;
  entry.language = readWord(p + 6);
  entry.data = headerEnd;
  entry.size = dataSize;
  return true;
}

void forEachResource(const BYTE* image, DWORD imageSize, const std::function<bool(const ResourceEntry&)>& visit) {
  if (!image) return;
  const BYTE* p = image;
  const BYTE* end = image + imageSize;
  while (end - p >= 32) {
    ResourceEntry entry;
    if (!readResourceEntry(image, imageSize, p, entry)) return;
    // The image starts with an empty entry of type 0; it names nothing.
    bool placeholder = entry.type.isOrdinal() && entry.type.id == 0;
    if (!placeholder && !visit(entry)) return;
    DWORD advance = readDword(p + 4) + ((entry.size + 3) & ~3u);
    if (advance > static_cast<DWORD>(end - p)) return;
    p += advance;
  }
}

}  // namespace qv
