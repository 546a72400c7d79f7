// HKEY values: handles of this process to keys of the store, and the predefined root keys.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "registry/store.h"

namespace qv::reg {

// What an HKEY refers to: a key of one machine's store, opened with some access.
struct OpenKey {
  std::string root;       // the machine the key belongs to
  uint64_t storeId = 0;   // the store the key was read from (root keys belong to every store)
  uint32_t id = 0;
  REGSAM access = 0;
};

// The table functions are called with registryMutex() held (inside a Transaction, or directly).
HKEY insertKey(const OpenKey& key);
bool removeKey(HKEY handle);
bool isPredefinedKey(HKEY handle);

// The key behind a handle, checked for the access asked: ERROR_INVALID_HANDLE for a handle that is
// not open (or belongs to another machine), ERROR_KEY_DELETED for a key deleted since it was
// opened, ERROR_ACCESS_DENIED when the handle lacks the access.
LONG resolveKey(Transaction& t, HKEY handle, REGSAM need, Key*& key, REGSAM* granted = nullptr);

// Generic and maximum access mapped to key rights.
REGSAM mapAccess(REGSAM desired);

// Splits a key path relative to a key into its names ("A\B\C"): ERROR_BAD_PATHNAME for a path
// starting with a backslash, ERROR_INVALID_PARAMETER for a name over 255 characters. Empty names
// (doubled or trailing backslashes) are skipped.
LONG splitPath(std::u16string_view path, std::vector<std::u16string_view>& names);

// Walks names from a key as far as they exist; returns how many were found, *last the deepest key.
size_t walkPath(Model& model, Key* from, const std::vector<std::u16string_view>& names, Key*& last);

}  // namespace qv::reg
