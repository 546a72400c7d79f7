// Registry keys: create, open, close, enumerate, delete, describe.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "kernel/unicode.h"
#include "registry/key_table.h"
#include "registry/store.h"

using namespace qv::reg;

namespace {

// Implements the registry key calls over a shared store. A typical call splits the path, opens a
// transaction (writable when it will commit), resolves the handle to a key and walks the names
// from there. Changes are not made to the model directly but described as records and committed
// together; handles are added to the table only once the key is known to exist. Later calls go by
// the access stored in the handle when it was opened.
void toFileTime(uint64_t ticks, PFILETIME ft) {
  if (!ft) return;
  ft->dwLowDateTime = static_cast<DWORD>(ticks);
  ft->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

// Copies a name with its terminator into a buffer of *chars characters; ERROR_MORE_DATA when it
// does not fit. *chars receives the length without the terminator.
LONG copyName(const std::u16string& name, LPWSTR buffer, LPDWORD chars) {
  // The comparison includes equality because the terminator needs a place: a 5-character name
  // needs a buffer of 6. On failure neither the buffer nor *chars is changed.
  if (*chars <= name.size()) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.data(), name.size() * sizeof(WCHAR));
  buffer[name.size()] = 0;
  *chars = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Records deleting every subkey and value of a key, leaving the key.
void emptyKeyRecords(const Key& key, uint64_t now, std::vector<Record>& records) {
  // Makes one record for each direct subkey and does not descend, so deeper keys depend on how the
  // store applies the deletion of their parent.
  for (const auto& child : key.children) {
    Record r;
    r.op = Op::DeleteKey;
    r.time = now;
    r.key = child.second;
    records.push_back(r);
  }
  for (const Value& v : key.values) {
    Record r;
    r.op = Op::DeleteValue;
    r.time = now;
    // Here the key is the parent itself and the name picks the value; a subkey is picked by its
    // own id alone.
    r.key = key.id;
    r.name = v.name;
    records.push_back(r);
  }
}

}  // namespace

extern "C" {

LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD dwOptions, REGSAM samDesired,
                            const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  if (dwOptions & REG_OPTION_CREATE_LINK) return ERROR_NOT_SUPPORTED;
  std::vector<std::u16string_view> names;
  // The path is checked before the transaction starts, so a malformed one costs no access to the
  // store.
  LONG error = splitPath(qv::wideView(lpSubKey), names);
  if (error != ERROR_SUCCESS) return error;

  Transaction t(true);
  if (t.status() != ERROR_SUCCESS) return t.status();
  Key* start;
  REGSAM granted;
  // No right is demanded yet, because opening an existing key this way needs none; the rights come
  // back in granted for the check below.
  if ((error = resolveKey(t, hKey, 0, start, &granted)) != ERROR_SUCCESS) return error;
  Key* key;
  size_t found = walkPath(t.model(), start, names, key);
  DWORD disposition = REG_OPENED_EXISTING_KEY;
  uint32_t id = key->id;
  // Some names are missing, so they have to be created below the deepest key found.
  if (found < names.size()) {
    if (!(granted & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    std::vector<Record> records;
    uint64_t now = fileTimeNow();
    uint32_t parent = key->id;
    for (size_t i = found; i < names.size(); ++i) {
      Record r;
      r.op = Op::CreateKey;
      r.time = now;
      // Ids are worked out ahead so that each record can name its parent. If A exists, nextKeyId
      // is 50 and the path is "A\B\C", then B gets 50 with A as its parent, and C gets 51 with
      // parent 50. This relies on the commit handing out ids in the same order.
      r.key = t.model().nextKeyId + static_cast<uint32_t>(i - found);
      r.parent = parent;
      r.name = std::u16string(names[i]);
      parent = r.key;
      records.push_back(r);
    }
    // All levels go in one commit. If it fails, the result handle is still null.
    if ((error = t.commit(records)) != ERROR_SUCCESS) return error;
    // After the loop parent holds the id of the last key created, the one the caller asked for.
    id = parent;
    disposition = REG_CREATED_NEW_KEY;
  }
  *phkResult = insertKey(OpenKey{t.root(), t.storeId(), id, mapAccess(samDesired)});
  if (lpdwDisposition) *lpdwDisposition = disposition;
  return ERROR_SUCCESS;
}

// Without a subkey the caller gets hKey itself, not a second handle, so closing the result closes
// hKey too.
LONG WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!lpSubKey) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, phkResult,
                         nullptr);
}

LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::vector<std::u16string_view> names;
  LONG error = splitPath(qv::wideView(lpSubKey), names);
  if (error != ERROR_SUCCESS) return error;

  Transaction t(false);
  if (t.status() != ERROR_SUCCESS) return t.status();
  Key* start;
  // The access asked for is mapped and stored in the new handle, without being compared with the
  // rights of hKey. An empty path gives a new handle to the same key.
  if ((error = resolveKey(t, hKey, 0, start)) != ERROR_SUCCESS) return error;
  Key* key;
  // Opening requires every name to exist; the number found tells this without a separate lookup.
  if (walkPath(t.model(), start, names, key) < names.size()) return ERROR_FILE_NOT_FOUND;
  *phkResult = insertKey(OpenKey{t.root(), t.storeId(), key->id, mapAccess(samDesired)});
  return ERROR_SUCCESS;
}

LONG WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  // An empty subkey is treated like a null one here: the same handle comes back and no table entry
  // is made.
  if (!lpSubKey || !*lpSubKey) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return RegOpenKeyExW(hKey, lpSubKey, 0, MAXIMUM_ALLOWED, phkResult);
}

LONG WINAPI RegCloseKey(HKEY hKey) {
  // Predefined keys have no table entry, so closing one succeeds without effect and it stays
  // usable.
  if (isPredefinedKey(hKey)) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(registryMutex());
  // Only the handle goes; the key in the store is untouched. A second close of the same handle
  // finds no entry and fails.
  return removeKey(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG WINAPI RegFlushKey(HKEY hKey) {
  Transaction t(false);
  if (t.status() != ERROR_SUCCESS) return t.status();
  Key* key;
  // Resolved just to validate the handle; the flush itself belongs to the transaction, not to this
  // key.
  LONG error = resolveKey(t, hKey, 0, key);
  return error != ERROR_SUCCESS ? error : t.flush();
}

LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string_view> names;
  LONG error = splitPath(qv::wideView(lpSubKey), names);
  if (error != ERROR_SUCCESS) return error;

  Transaction t(true);
  if (t.status() != ERROR_SUCCESS) return t.status();
  Key* start;
  // No particular right on hKey is demanded for the deletion.
  if ((error = resolveKey(t, hKey, 0, start)) != ERROR_SUCCESS) return error;
  Key* key;
  // An empty path leaves key at the start key, so the key behind hKey itself is then the one to
  // delete.
  if (walkPath(t.model(), start, names, key) < names.size()) return ERROR_FILE_NOT_FOUND;
  // Root keys cannot go, and a key with subkeys is refused as Windows NT refuses it.
  if (key->id < kFirstKeyId || !key->children.empty()) return ERROR_ACCESS_DENIED;
  Record r;
  r.op = Op::DeleteKey;
  r.time = fileTimeNow();
  r.key = key->id;
  // Handles still open to this key stay in the table; resolveKey finds no key for them and reports
  // ERROR_KEY_DELETED.
  return t.commit({r});
}

LONG WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  std::vector<std::u16string_view> names;
  LONG error = splitPath(qv::wideView(lpSubKey), names);
  if (error != ERROR_SUCCESS) return error;

  Transaction t(true);
  if (t.status() != ERROR_SUCCESS) return t.status();
  Key* start;
  // Checked once on the starting handle, not again for each key below it.
  REGSAM need = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
  if ((error = resolveKey(t, hKey, need, start)) != ERROR_SUCCESS) return error;
  std::vector<Record> records;
  if (names.empty()) {
    // Without a subkey the key stays and loses its subkeys and values.
    if (!start->values.empty() && (error = resolveKey(t, hKey, KEY_SET_VALUE, start)) != ERROR_SUCCESS)
      return error;
    // When the key is already empty the list stays empty, and the commit is made with no records.
    emptyKeyRecords(*start, fileTimeNow(), records);
  } else {
    Key* key;
    // Unlike RegDeleteKeyW, this accepts a key that has subkeys and names only the top one in its
    // record.
    if (walkPath(t.model(), start, names, key) < names.size()) return ERROR_FILE_NOT_FOUND;
    if (key->id < kFirstKeyId) return ERROR_ACCESS_DENIED;
    Record r;
    r.op = Op::DeleteKey;
    r.time = fileTimeNow();
    r.key = key->id;
    records.push_back(r);
  }
  return t.commit(records);
}

LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                          LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  // A class buffer is useless without its length, so the pair must come together.
  if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  Transaction t(false);
  if (t.status() != ERROR_SUCCESS) return t.status();
  Key* key;
  LONG error = resolveKey(t, hKey, KEY_ENUMERATE_SUB_KEYS, key);
  if (error != ERROR_SUCCESS) return error;
  // An index equal to the count is already past the end; this result is how a caller's loop stops.
  if (dwIndex >= key->children.size()) return ERROR_NO_MORE_ITEMS;
  // The index is a position in the current set of subkeys, and each call has its own transaction.
  // If a caller deletes the subkey at index 0, the next one moves there, so going on with index 1
  // would skip it.
  auto it = std::next(key->children.begin(), static_cast<ptrdiff_t>(dwIndex));
  const Key* child = t.model().find(it->second);
  // The name is copied first. If it does not fit, the class and the time are left alone.
  if ((error = copyName(child->name, lpName, lpcchName)) != ERROR_SUCCESS) return error;
  if (lpClass) {
    // Keys carry no class: an empty one.
    if (*lpcchClass < 1) return ERROR_MORE_DATA;
    lpClass[0] = 0;
    *lpcchClass = 0;
  }
  toFileTime(child->lastWrite, lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LONG WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
  // cchName is a local copy, so the length of the name does not get back to the caller.
  return RegEnumKeyExW(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LONG WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                             LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                             LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                             PFILETIME lpftLastWriteTime) {
  if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  Transaction t(false);
  if (t.status() != ERROR_SUCCESS) return t.status();
  Key* key;
  LONG error = resolveKey(t, hKey, KEY_QUERY_VALUE, key);
  if (error != ERROR_SUCCESS) return error;
  if (lpClass) {
    if (*lpcchClass < 1) return ERROR_MORE_DATA;
    lpClass[0] = 0;
  }
  // The length is set to 0 even without a class buffer, since callers may ask for the length
  // alone.
  if (lpcchClass) *lpcchClass = 0;
  // Name lengths are in characters without the terminator. With subkeys "Ab" and "Wxyz" the
  // longest is 4, so enumerating needs a buffer of 5. A key without subkeys or values reports
  // zeros.
  size_t maxSubKey = 0, maxName = 0, maxData = 0;
  for (const auto& child : key->children) maxSubKey = std::max(maxSubKey, t.model().find(child.second)->name.size());
  for (const Value& v : key->values) {
    maxName = std::max(maxName, v.name.size());
    maxData = std::max(maxData, v.data.size());
  }
  // Each output is optional and is skipped when its pointer is null.
  if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(key->children.size());
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(maxSubKey);
  if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
  if (lpcValues) *lpcValues = static_cast<DWORD>(key->values.size());
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(maxName);
  if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(maxData);
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  toFileTime(key->lastWrite, lpftLastWriteTime);
  return ERROR_SUCCESS;
}

}  // extern "C"
