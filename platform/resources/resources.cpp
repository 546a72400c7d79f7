// Finding, loading and enumerating the resources of a module, and the string loader.
#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "kernel/handles.h"
#include "kernel/unicode.h"
#include "resources/resource_image.h"

namespace qv {
namespace {

// A type or name argument: an ordinal (MAKEINTRESOURCE), "#123", or a string.
struct Wanted {
  bool ordinal;
  WORD id;
  std::u16string text;
};

Wanted wanted(LPCWSTR arg) {
  if (IS_INTRESOURCE(arg)) return {true, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(arg)), {}};
  std::u16string_view text = wideView(arg);
  if (text.size() > 1 && text[0] == u'#') {
    DWORD value = 0;
    bool digits = true;
    for (char16_t c : text.substr(1)) {
      if (c < u'0' || c > u'9') {
        digits = false;
        break;
      }
      value = value * 10 + (c - u'0');
      if (value > 0xFFFF) digits = false;
    }
    if (digits) return {true, static_cast<WORD>(value), {}};
  }
  return {false, 0, std::u16string(text)};
}

bool matches(const ResourceKey& key, const Wanted& w) {
  if (w.ordinal) return key.isOrdinal() && key.id == w.id;
  return !key.isOrdinal() && equalsNoCase(key.text, w.text);
}

// Rank of a language for a lookup with no language given: lower is better.
int languageRank(WORD language) {
  WORD user = GetUserDefaultLangID();
  if (language == LANG_NEUTRAL) return 0;
  if (language == user) return 1;
  if (PRIMARYLANGID(language) == PRIMARYLANGID(user)) return 2;
  if (language == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)) return 3;
  if (PRIMARYLANGID(language) == LANG_ENGLISH) return 4;
  return 5;
}

// Finds a resource; language -1 takes the best language available.
HRSRC findResource(HMODULE module, LPCWSTR type, LPCWSTR name, int language) {
  if (!type || !name) return fail(ERROR_INVALID_PARAMETER, (HRSRC) nullptr);
  const BYTE* image;
  DWORD size;
  if (!moduleResourceImage(module, &image, &size)) return fail(ERROR_RESOURCE_DATA_NOT_FOUND, (HRSRC) nullptr);
  Wanted wantedType = wanted(type);
  Wanted wantedName = wanted(name);
  const BYTE* best = nullptr;
  int bestRank = 100;
  bool typeSeen = false, nameSeen = false;
  forEachResource(image, size, [&](const ResourceEntry& entry) {
    if (!matches(entry.type, wantedType)) return true;
    typeSeen = true;
    if (!matches(entry.name, wantedName)) return true;
    nameSeen = true;
    int rank;
    if (language >= 0) {
      rank = entry.language == language ? 0 : 100;
    } else {
      rank = languageRank(entry.language);
    }
    if (rank < bestRank) {
      bestRank = rank;
      best = entry.header;
    }
    return bestRank != 0;
  });
  if (!best) {
    DWORD error = !typeSeen ? ERROR_RESOURCE_TYPE_NOT_FOUND
                  : !nameSeen ? ERROR_RESOURCE_NAME_NOT_FOUND
                              : ERROR_RESOURCE_LANG_NOT_FOUND;
    return fail(error, (HRSRC) nullptr);
  }
  return reinterpret_cast<HRSRC>(const_cast<BYTE*>(best));
}

bool entryOf(HMODULE module, HRSRC resource, ResourceEntry& entry) {
  const BYTE* image;
  DWORD size;
  if (!resource || !moduleResourceImage(module, &image, &size)) return false;
  return readResourceEntry(image, size, reinterpret_cast<const BYTE*>(resource), entry);
}

// The key as the enumeration callbacks receive it: an ordinal or a NUL-ended copy.
LPWSTR keyArgument(const ResourceKey& key, std::u16string& storage) {
  if (key.isOrdinal()) return MAKEINTRESOURCEW(key.id);
  storage.assign(key.text);
  return storage.data();
}

// Locates string `id` in its block of sixteen counted strings.
bool findString(HINSTANCE module, UINT id, const WCHAR** text, int* length) {
  HRSRC block = findResource(module, RT_STRING, MAKEINTRESOURCEW((id >> 4) + 1), -1);
  ResourceEntry entry;
  if (!block || !entryOf(module, block, entry)) return false;
  const BYTE* p = entry.data;
  const BYTE* end = entry.data + entry.size;
  for (UINT i = 0; i < 16; ++i) {
    if (end - p < 2) return false;
    WORD count;
    memcpy(&count, p, 2);
    p += 2;
    if (static_cast<size_t>(end - p) < count * 2u) return false;
    if (i == (id & 15)) {
      if (count == 0) return false;
      *text = reinterpret_cast<const WCHAR*>(p);
      *length = count;
      return true;
    }
    p += count * 2;
  }
  return false;
}

}  // namespace
}  // namespace qv

extern "C" {

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  return qv::findResource(hModule, lpType, lpName, -1);
}

HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  return qv::findResource(hModule, lpType, lpName, wLanguage);
}

HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
  qv::ResourceEntry entry;
  if (!qv::entryOf(hModule, hResInfo, entry)) return qv::fail(ERROR_RESOURCE_DATA_NOT_FOUND, (HGLOBAL) nullptr);
  return const_cast<BYTE*>(entry.data);
}

LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  qv::ResourceEntry entry;
  if (!qv::entryOf(hModule, hResInfo, entry)) return qv::fail(ERROR_RESOURCE_DATA_NOT_FOUND, (DWORD)0);
  return entry.size;
}

BOOL WINAPI EnumResourceTypesW(HMODULE hModule, ENUMRESTYPEPROCW lpEnumFunc, LONG_PTR lParam) {
  const BYTE* image;
  DWORD size;
  if (!lpEnumFunc) return qv::fail(ERROR_INVALID_PARAMETER);
  if (!qv::moduleResourceImage(hModule, &image, &size)) return qv::fail(ERROR_RESOURCE_DATA_NOT_FOUND);
  std::vector<qv::ResourceKey> seen;
  bool any = false;
  qv::forEachResource(image, size, [&](const qv::ResourceEntry& entry) {
    for (auto& key : seen)
      if (key.id == entry.type.id && qv::equalsNoCase(key.text, entry.type.text)) return true;
    seen.push_back(entry.type);
    any = true;
    std::u16string storage;
    return lpEnumFunc(hModule, qv::keyArgument(entry.type, storage), lParam) != FALSE;
  });
  if (!any) return qv::fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return TRUE;
}

BOOL WINAPI EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc, LONG_PTR lParam) {
  const BYTE* image;
  DWORD size;
  if (!lpEnumFunc || !lpType) return qv::fail(ERROR_INVALID_PARAMETER);
  if (!qv::moduleResourceImage(hModule, &image, &size)) return qv::fail(ERROR_RESOURCE_DATA_NOT_FOUND);
  qv::Wanted type = qv::wanted(lpType);
  std::vector<qv::ResourceKey> seen;
  bool any = false;
  qv::forEachResource(image, size, [&](const qv::ResourceEntry& entry) {
    if (!qv::matches(entry.type, type)) return true;
    for (auto& key : seen)
      if (key.id == entry.name.id && qv::equalsNoCase(key.text, entry.name.text)) return true;
    seen.push_back(entry.name);
    any = true;
    std::u16string storage;
    return lpEnumFunc(hModule, lpType, qv::keyArgument(entry.name, storage), lParam) != FALSE;
  });
  if (!any) return qv::fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return TRUE;
}

BOOL WINAPI EnumResourceLanguagesW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, ENUMRESLANGPROCW lpEnumFunc,
                                   LONG_PTR lParam) {
  const BYTE* image;
  DWORD size;
  if (!lpEnumFunc || !lpType || !lpName) return qv::fail(ERROR_INVALID_PARAMETER);
  if (!qv::moduleResourceImage(hModule, &image, &size)) return qv::fail(ERROR_RESOURCE_DATA_NOT_FOUND);
  qv::Wanted type = qv::wanted(lpType), name = qv::wanted(lpName);
  bool any = false;
  qv::forEachResource(image, size, [&](const qv::ResourceEntry& entry) {
    if (!qv::matches(entry.type, type) || !qv::matches(entry.name, name)) return true;
    any = true;
    return lpEnumFunc(hModule, lpType, lpName, entry.language, lParam) != FALSE;
  });
  if (!any) return qv::fail(ERROR_RESOURCE_NAME_NOT_FOUND);
  return TRUE;
}

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  const WCHAR* text = nullptr;
  int length = 0;
  bool found = qv::findString(hInstance, uID, &text, &length);
  if (cchBufferMax == 0) {
    // The caller receives a read-only pointer to the string inside the module.
    *reinterpret_cast<const WCHAR**>(lpBuffer) = found ? text : nullptr;
    return found ? length : 0;
  }
  if (!found) {
    if (cchBufferMax > 0) lpBuffer[0] = 0;
    return 0;
  }
  int copied = length < cchBufferMax - 1 ? length : cchBufferMax - 1;
  memcpy(lpBuffer, text, copied * sizeof(WCHAR));
  lpBuffer[copied] = 0;
  return copied;
}

int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax <= 0) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  const WCHAR* text = nullptr;
  int length = 0;
  lpBuffer[0] = 0;
  if (!qv::findString(hInstance, uID, &text, &length)) return 0;
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, length, lpBuffer, cchBufferMax - 1, nullptr, nullptr);
  if (bytes == 0) {
    // Too long for the buffer: keep the longest whole-character prefix that fits.
    for (int n = length - 1; n > 0 && bytes == 0; --n)
      bytes = WideCharToMultiByte(CP_ACP, 0, text, n, lpBuffer, cchBufferMax - 1, nullptr, nullptr);
  }
  lpBuffer[bytes] = 0;
  return bytes;
}

}  // extern "C"
