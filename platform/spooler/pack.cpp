// Answer records: fixed records first, then the strings and blocks they point to, each on a
// 4-byte boundary.
#include <string.h>

#include "spooler/spooler.h"

namespace qv::spl {

// Collects a record array and the variable-length data its pointer fields refer to, then lays both
// out in one caller buffer. text, multiText and block queue each piece under the byte offset of
// its field within records_, so the field must lie inside that array. size and answer walk the
// pieces with the same rounding, and answer writes the final addresses only into the caller's
// copy.
Packer::Packer(size_t recordSize, size_t count) : records_(recordSize * count), recordSize_(recordSize) {}

void Packer::text(LPWSTR* field, std::u16string_view value) {
  std::vector<BYTE> bytes((value.size() + 1) * sizeof(WCHAR), 0);
  memcpy(bytes.data(), value.data(), value.size() * sizeof(WCHAR));
  pieces_.push_back({static_cast<size_t>(reinterpret_cast<BYTE*>(field) - records_.data()), std::move(bytes)});
}

void Packer::multiText(LPWSTR* field, const std::vector<std::u16string>& values) {
  std::u16string joined;
  for (const auto& v : values) joined += v + u'\0';
  text(field, joined);  // the text's own terminator ends the list
}

void Packer::block(void* field, const std::vector<BYTE>& data) {
  if (data.empty()) return;
  pieces_.push_back({static_cast<size_t>(static_cast<BYTE*>(field) - records_.data()), data});
}

DWORD Packer::size() const {
  size_t total = records_.size();
  // Rounds up to a multiple of 4 before each piece: after 10 bytes the next one starts at 12.
  for (const auto& piece : pieces_) total = ((total + 3) & ~size_t(3)) + piece.bytes.size();
  return static_cast<DWORD>(total);
}

BOOL Packer::answer(LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (!pcbNeeded) return fail(ERROR_INVALID_PARAMETER);
  DWORD needed = size();
  *pcbNeeded = needed;
  // The needed size is already stored, so the caller can retry.
  if (cbBuf < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
  if (!buffer) return needed == 0 ? TRUE : fail(ERROR_INVALID_USER_BUFFER);
  if (!records_.empty()) memcpy(buffer, records_.data(), records_.size());
  size_t offset = records_.size();
  for (const auto& piece : pieces_) {
    offset = (offset + 3) & ~size_t(3);
    memcpy(buffer + offset, piece.bytes.data(), piece.bytes.size());
    BYTE* address = buffer + offset;
    memcpy(buffer + piece.fieldOffset, &address, sizeof(address));
    offset += piece.bytes.size();
  }
  return TRUE;
}

}  // namespace qv::spl
