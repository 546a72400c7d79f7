// Registry values: set, query, enumerate, delete. Data is stored exactly as given (bytes and
// type); string data set without its terminator is returned without one, as Windows does.
#include <windows.h>

#include <stdlib.h>

#include <cstring>

#include "kernel/unicode.h"
#include "registry/key_table.h"
#include "registry/store.h"

using namespace qv::reg;

namespace {

// Copies data to a caller's buffer with the size rules of RegQueryValueExW: no buffer reports the
// size, a short one gives ERROR_MORE_DATA with the size needed.
LONG copyData(const BYTE* data, size_t size, LPBYTE buffer, LPDWORD bytes) {
  // Without a count there is nowhere to report a size, so nothing is written. The callers have
  // already rejected a buffer that comes without a count.
  if (!bytes) return ERROR_SUCCESS;
  // The count is both input and output, so the capacity must be read before the size overwrites
  // it. With a 4-byte buffer and 10 bytes of data, the count becomes 10, nothing is copied and
  // ERROR_MORE_DATA is returned.
  DWORD capacity = *bytes;
  *bytes = static_cast<DWORD>(size);
  if (!buffer) return ERROR_SUCCESS;
  if (capacity < size) return ERROR_MORE_DATA;
  // An empty vector may give a null data pointer, which memcpy must not receive even for zero
  // bytes.
  if (size) std::memcpy(buffer, data, size);
  return ERROR_SUCCESS;
}

bool isStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The filter bit of RegGetValueW for a type; 0 for types only RRF_RT_ANY admits.
DWORD typeFilter(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    // A zero bit fails every specific filter in getValue, so such a type passes only when the
    // filter is exactly RRF_RT_ANY.
    default: return 0;
  }
}

// String data as UTF-16 units, ending with the terminators its type needs.
std::u16string terminatedString(const std::vector<BYTE>& data, DWORD type) {
  std::u16string text(data.size() / 2, 0);
  if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
  // An odd last byte becomes a unit of its own: bytes 41 00 42 give the units 0041 and 0042.
  if (data.size() % 2) text.push_back(static_cast<char16_t>(data.back()));
  if (text.empty() || text.back() != 0) text.push_back(0);
  // Empty REG_MULTI_SZ data gets its first zero from the line above and its second here, so the
  // result holds at least two units.
  if (type == REG_MULTI_SZ && (text.size() < 2 || text[text.size() - 2] != 0)) text.push_back(0);
  return text;
}

// %NAME% replaced by the environment variable NAME; unknown names stay as written.
std::u16string expandEnvironment(const std::u16string& text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    // A percent sign with no partner also gives npos, and is then copied like an ordinary
    // character.
    size_t end = text[i] == u'%' ? text.find(u'%', i + 1) : std::u16string::npos;
    if (end == std::u16string::npos) {
      out += text[i++];
      continue;
    }
    std::u16string name = text.substr(i + 1, end - i - 1);
    const char* value = name.empty() ? nullptr : getenv(qv::toUtf8(name).c_str());
    if (value) {
      out += qv::fromUtf8(value);
      i = end + 1;
    } else {
      // The closing percent sign is not consumed, since it may open the next name. If only TEMP is
      // set, %NOPE%TEMP% yields %NOPE followed by the value of TEMP. An empty name, as in %%,
      // takes this path too.
      out += text.substr(i, end - i);
      i = end;
    }
  }
  return out;
}

LONG getValue(HKEY hKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData, LPDWORD pcbData) {
  DWORD filter = dwFlags & RRF_RT_ANY;
  std::vector<BYTE> data;
  DWORD type;
  {
    // The block ends the transaction before the conversion below, which therefore works on copies
    // of the type and data.
    Transaction t(false);
    if (t.status() != ERROR_SUCCESS) return t.status();
    Key* key;
    LONG error = resolveKey(t, hKey, KEY_QUERY_VALUE, key);
    if (error != ERROR_SUCCESS) return error;
    const Value* value = key->findValue(qv::wideView(lpValue));
    if (!value) return ERROR_FILE_NOT_FOUND;
    type = value->type;
    data = value->data;
  }
  if (isStringType(type)) {
    std::u16string text = terminatedString(data, type);
    if (type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
      // The text has at least one unit here, so the subtraction cannot wrap. The final terminator
      // is taken off before expansion and put back after it.
      text = expandEnvironment(text.substr(0, text.size() - 1));
      text.push_back(0);
      type = REG_SZ;
    }
    data.assign(reinterpret_cast<const BYTE*>(text.data()), reinterpret_cast<const BYTE*>(text.data() + text.size()));
  }
  // The filter is tested after expansion, so RRF_RT_REG_SZ admits a stored REG_EXPAND_SZ value
  // unless RRF_NOEXPAND is set.
  DWORD bit = typeFilter(type);
  if (filter != RRF_RT_ANY && !(filter & bit)) return ERROR_UNSUPPORTED_TYPE;
  // RRF_RT_DWORD and RRF_RT_QWORD also admit REG_BINARY, but only at the exact width: 3 binary
  // bytes fail under RRF_RT_DWORD and pass under RRF_RT_REG_BINARY.
  if ((type == REG_DWORD && data.size() != 4) || (type == REG_QWORD && data.size() != 8) ||
      (type == REG_BINARY && filter == RRF_RT_DWORD && data.size() != 4) ||
      (type == REG_BINARY && filter == RRF_RT_QWORD && data.size() != 8))
    return ERROR_DATATYPE_MISMATCH;
  if (pdwType) *pdwType = type;
  return copyData(data.data(), data.size(), static_cast<LPBYTE>(pvData), pcbData);
}

}  // namespace

extern "C" {

LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  // Null data with a zero size is accepted and stores an empty value.
  if (!lpData && cbData) return ERROR_NOACCESS;
  std::u16string_view name = qv::wideView(lpValueName);
  if (name.size() > kMaxValueNameLength || cbData > kMaxValueSize) return ERROR_INVALID_PARAMETER;
  Transaction t(true);
  if (t.status() != ERROR_SUCCESS) return t.status();
  Key* key;
  LONG error = resolveKey(t, hKey, KEY_SET_VALUE, key);
  if (error != ERROR_SUCCESS) return error;
  // The key is not changed here; the change is described in a record, and the result of commit is
  // the result of the call.
  Record r;
  r.op = Op::SetValue;
  r.time = fileTimeNow();
  r.key = key->id;
  r.name = std::u16string(name);
  r.type = dwType;
  if (cbData) r.data.assign(lpData, lpData + cbData);
  return t.commit({r});
}

LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  Transaction t(false);
  if (t.status() != ERROR_SUCCESS) return t.status();
  Key* key;
  LONG error = resolveKey(t, hKey, KEY_QUERY_VALUE, key);
  if (error != ERROR_SUCCESS) return error;
  const Value* value = key->findValue(qv::wideView(lpValueName));
  if (!value) return ERROR_FILE_NOT_FOUND;
  // The type is set before the copy, so a caller that gets ERROR_MORE_DATA still learns it.
  if (lpType) *lpType = value->type;
  return copyData(value->data.data(), value->data.size(), lpData, lpcbData);
}

LONG WINAPI RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                         LPDWORD pcbData) {
  DWORD filter = dwFlags & RRF_RT_ANY;
  // Expansion turns REG_EXPAND_SZ into REG_SZ, so asking for the former by name requires
  // RRF_NOEXPAND.
  if (!filter || (pvData && !pcbData) || ((filter & RRF_RT_REG_EXPAND_SZ) && !(dwFlags & RRF_NOEXPAND) &&
                                          filter != RRF_RT_ANY))
    return ERROR_INVALID_PARAMETER;
  // Saved now because copyData may replace the count with a larger needed size; zeroing by that
  // size would run past the caller's buffer.
  DWORD capacity = pcbData ? *pcbData : 0;
  LONG error;
  if (lpSubKey && *lpSubKey) {
    HKEY sub;
    error = RegOpenKeyExW(hkey, lpSubKey, 0, KEY_QUERY_VALUE, &sub);
    if (error == ERROR_SUCCESS) {
      error = getValue(sub, lpValue, dwFlags, pdwType, pvData, pcbData);
      // The close result is ignored so that the error from getValue survives.
      RegCloseKey(sub);
    }
  } else {
    error = getValue(hkey, lpValue, dwFlags, pdwType, pvData, pcbData);
  }
  if (error != ERROR_SUCCESS && (dwFlags & RRF_ZEROONFAILURE) && pvData && capacity)
    std::memset(pvData, 0, capacity);
  return error;
}

LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                          LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  Transaction t(false);
  if (t.status() != ERROR_SUCCESS) return t.status();
  Key* key;
  LONG error = resolveKey(t, hKey, KEY_QUERY_VALUE, key);
  if (error != ERROR_SUCCESS) return error;
  if (dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& value = key->values[dwIndex];
  // A name that does not fit leaves the name count as it was; RegQueryInfoKeyW gives the longest.
  if (*lpcchValueName <= value.name.size()) return ERROR_MORE_DATA;
  // The check above leaves room for the terminator: a 5-unit name needs a count of at least 6, and
  // 5 is reported back.
  std::memcpy(lpValueName, value.name.data(), value.name.size() * sizeof(WCHAR));
  lpValueName[value.name.size()] = 0;
  *lpcchValueName = static_cast<DWORD>(value.name.size());
  if (lpType) *lpType = value.type;
  // If the data does not fit, the name count has already been replaced by the length without
  // terminator, so the caller must reset it before retrying the same index.
  return copyData(value.data.data(), value.data.size(), lpData, lpcbData);
}

LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  Transaction t(true);
  if (t.status() != ERROR_SUCCESS) return t.status();
  Key* key;
  LONG error = resolveKey(t, hKey, KEY_SET_VALUE, key);
  if (error != ERROR_SUCCESS) return error;
  // The lookup comes first so that a missing value returns ERROR_FILE_NOT_FOUND with nothing
  // committed.
  const Value* value = key->findValue(qv::wideView(lpValueName));
  if (!value) return ERROR_FILE_NOT_FOUND;
  Record r;
  r.op = Op::DeleteValue;
  r.time = fileTimeNow();
  r.key = key->id;
  // The record carries the name held by the value found, not the caller's argument.
  r.name = value->name;
  return t.commit({r});
}

}  // extern "C"
