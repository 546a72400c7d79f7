// The table of open key handles and the path walk shared by the key functions.
#include "registry/key_table.h"

#include <unordered_map>

namespace qv::reg {
namespace {

// Handle values are multiples of 4 from a base far from the predefined keys, never reused, so a
// closed handle stays invalid.
constexpr uintptr_t kFirstHandle = 0x0A000000;

// Owns a copy of what each open handle refers to. Predefined keys have no entry here; they are
// recognised by value.
std::unordered_map<uintptr_t, OpenKey>& table() {
  static std::unordered_map<uintptr_t, OpenKey> t;
  return t;
}

uintptr_t nextHandle = kFirstHandle;

// Leaves id untouched when it returns false.
bool predefinedId(HKEY handle, uint32_t& id) {
  if (handle == HKEY_CLASSES_ROOT) id = kClassesRootId;
  else if (handle == HKEY_CURRENT_USER) id = kCurrentUserId;
  else if (handle == HKEY_LOCAL_MACHINE) id = kLocalMachineId;
  else if (handle == HKEY_USERS) id = kUsersId;
  else return false;
  return true;
}

}  // namespace

// Stores the access as given, so callers map generic rights first.
HKEY insertKey(const OpenKey& key) {
  uintptr_t value = nextHandle;
  nextHandle += 4;
  if (nextHandle >= 0x70000000) nextHandle = kFirstHandle;
  table()[value] = key;
  return reinterpret_cast<HKEY>(value);
}

bool removeKey(HKEY handle) { return table().erase(reinterpret_cast<uintptr_t>(handle)) != 0; }

bool isPredefinedKey(HKEY handle) {
  uint32_t id;
  return predefinedId(handle, id);
}

LONG resolveKey(Transaction& t, HKEY handle, REGSAM need, Key*& key, REGSAM* granted) {
  uint32_t id;
  // Predefined keys need no opening and carry full access.
  REGSAM access = KEY_ALL_ACCESS;
  if (!predefinedId(handle, id)) {
    auto it = table().find(reinterpret_cast<uintptr_t>(handle));
    if (it == table().end() || it->second.root != t.root()) return ERROR_INVALID_HANDLE;
    id = it->second.id;
    access = it->second.access;
    // Ids below kFirstKeyId are root keys, present in every store. Any other id means something
    // only in the store it was read from.
    if (id >= kFirstKeyId && it->second.storeId != t.storeId()) return ERROR_KEY_DELETED;
  }
  // The key is looked up anew on each call, so a handle to a key deleted meanwhile is noticed
  // here.
  key = t.model().find(id);
  if (!key) return ERROR_KEY_DELETED;
  // A need of 0 passes for any handle, leaving the caller to judge by granted.
  if ((access & need) != need) return ERROR_ACCESS_DENIED;
  if (granted) *granted = access;
  return ERROR_SUCCESS;
}

REGSAM mapAccess(REGSAM desired) {
  // Generic bits are removed and replaced by the specific rights they stand for; specific rights
  // already present stay.
  REGSAM access = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
  if (desired & GENERIC_READ) access |= KEY_READ;
  if (desired & GENERIC_WRITE) access |= KEY_WRITE;
  if (desired & GENERIC_EXECUTE) access |= KEY_EXECUTE;
  if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED)) access |= KEY_ALL_ACCESS;
  return access;
}

// The names are views into path, so its text must outlive them. An empty path gives no names,
// which means the key itself.
LONG splitPath(std::u16string_view path, std::vector<std::u16string_view>& names) {
  names.clear();
  if (!path.empty() && path[0] == u'\\') return ERROR_BAD_PATHNAME;
  size_t start = 0;
  // The last pass may start at the very end: "A\B\" yields A, B and an empty name that is dropped.
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    std::u16string_view name = path.substr(start, end - start);
    if (name.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

size_t walkPath(Model& model, Key* from, const std::vector<std::u16string_view>& names, Key*& last) {
  last = from;
  size_t found = 0;
  for (std::u16string_view name : names) {
    // Children are looked up by folded name, so a name has to be folded before the search.
    auto it = last->children.find(foldName(name));
    if (it == last->children.end()) break;
    last = model.find(it->second);
    ++found;
  }
  // When this is less than the number of names, names[found] is the first missing one below last.
  return found;
}

}  // namespace qv::reg
