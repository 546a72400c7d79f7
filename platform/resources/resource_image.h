// Reading the compiled resource image (.res) a module carries.
#pragma once

#include <windows.h>

#include <functional>
#include <string_view>

namespace qv {

// One resource of an image. Type and name are either an ordinal (id) or a string.
struct ResourceKey {
  WORD id = 0;                  // ordinal, when text is empty
  std::u16string_view text;     // string name, as stored (compared without case)
  bool isOrdinal() const { return text.empty(); }
};

struct ResourceEntry {
  const BYTE* header;  // the entry's header inside the image: the HRSRC
  ResourceKey type;
  ResourceKey name;
  WORD language;
  const BYTE* data;
  DWORD size;
};

// Walks every resource of an image; stops early when visit returns false. A malformed image
// ends the walk at the first entry that does not fit.
void forEachResource(const BYTE* image, DWORD imageSize, const std::function<bool(const ResourceEntry&)>& visit);

// Reads the entry whose header starts at `header`; false when it is not a valid entry of the image.
bool readResourceEntry(const BYTE* image, DWORD imageSize, const BYTE* header, ResourceEntry& entry);

// The resource image of a loaded module (NULL: the main program); false when it has none.
bool moduleResourceImage(HMODULE module, const BYTE** image, DWORD* size);

}  // namespace qv
