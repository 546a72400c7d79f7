// System information: the version, the computer name, debug output and the process environment.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "kernel/codepages.h"
#include "kernel/handles.h"
#include "kernel/unicode.h"

extern char** environ;

namespace {

struct Version {
  // The values reported until QvSetVersion is called: Windows XP, version 5.1 build 2600, with
  // Service Pack 2.
  DWORD major = 5, minor = 1, build = 2600;
  WORD servicePack = 2;
};

std::mutex g_versionLock;
Version g_version;

// Returns a copy taken under the lock, so a caller cannot see half of a change made by
// QvSetVersion.
Version currentVersion() {
  std::lock_guard<std::mutex> guard(g_versionLock);
  return g_version;
}

std::u16string servicePackName(WORD servicePack) {
  if (!servicePack) return {};
  return u"Service Pack " + qv::fromUtf8(std::to_string(servicePack));
}

constexpr char16_t kComputerName[] = u"QVHOST";

// The environment is shared by every thread; setenv and the reads here take this lock.
std::mutex g_environmentLock;

// The host entry whose name equals `name` ignoring case: its exact name and value.
bool findVariable(std::u16string_view name, std::string* hostName, std::u16string* value) {
  // Call with g_environmentLock held, as the scan walks the live environ array. Either output
  // pointer may be null if the caller does not need it.
  if (name.empty()) return false;
  std::string exact = qv::toUtf8(name);
  // An exact match is tried first, so it wins over another spelling of the same name that stands
  // earlier in environ.
  if (const char* direct = getenv(exact.c_str())) {
    if (hostName) *hostName = exact;
    if (value) *value = qv::fromUtf8(direct);
    return true;
  }
  for (char** entry = environ; entry && *entry; ++entry) {
    // The search starts at the second character, so "=C:=C:\dir" splits into the name "=C:" and
    // the value "C:\dir".
    const char* equals = strchr(*entry + 1, '=');  // a name may begin with '=' as on Windows
    if (!equals) continue;
    std::string candidate(*entry, equals - *entry);
    if (qv::equalsNoCase(qv::fromUtf8(candidate), name)) {
      // Returns the spelling found in the host environment, which SetEnvironmentVariableW needs
      // because unsetenv is case-sensitive.
      if (hostName) *hostName = candidate;
      if (value) *value = qv::fromUtf8(equals + 1);
      return true;
    }
  }
  return false;
}

// %NAME% references replaced by their values; unknown names and a lone '%' stay as they are.
std::u16string expand(std::u16string_view source) {
  // Call with g_environmentLock held, since each reference is looked up through findVariable.
  std::u16string out;
  size_t i = 0;
  while (i < source.size()) {
    size_t open = source.find(u'%', i);
    if (open == std::u16string_view::npos) {
      out.append(source.substr(i));
      break;
    }
    out.append(source.substr(i, open - i));
    size_t close = source.find(u'%', open + 1);
    if (close == std::u16string_view::npos) {
      out.append(source.substr(open));
      break;
    }
    std::u16string value;
    // The first test rejects "%%", which has no name between the signs. Its first '%' is copied
    // and the second is then tried as the start of a reference.
    if (close > open + 1 && findVariable(source.substr(open + 1, close - open - 1), nullptr, &value)) {
      // The value is appended as it is and scanning goes on after the reference, so any '%' inside
      // a value is not expanded again.
      out += value;
      i = close + 1;
    } else {
      out.append(source.substr(open, close - open));  // keep "%NAME"; the closing '%' may open the next one
      // With X unknown and TEMP set to /t, "%X%TEMP%" first yields "%X", then the middle '%' opens
      // "%TEMP%", and the result is "%X/t". The position still moves forward each time, so the
      // loop ends.
      i = close;
    }
  }
  return out;
}

// Copies a NUL-ended value into a buffer of nSize characters with the environment's size rule:
// the length on success, the size needed (with the NUL) when it does not fit.
template <class C>
DWORD deliverValue(const std::basic_string<C>& text, C* buffer, DWORD nSize) {
  // For "abc" a size of 3 returns 4 and copies nothing, while a size of 4 copies the text with its
  // NUL and returns 3. A result smaller than nSize therefore means success, and a null buffer asks
  // for the size.
  if (text.size() + 1 > nSize || !buffer) return static_cast<DWORD>(text.size() + 1);
  memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(C));
  return static_cast<DWORD>(text.size());
}

}  // namespace

extern "C" {

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) {
  if (!lpVersionInformation) return qv::fail(ERROR_INVALID_PARAMETER);
  DWORD size = lpVersionInformation->dwOSVersionInfoSize;
  // The caller's size field says which of the two layouts it allocated; any other size is refused
  // before anything is written.
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) return qv::fail(ERROR_INSUFFICIENT_BUFFER);
  Version v = currentVersion();
  lpVersionInformation->dwMajorVersion = v.major;
  lpVersionInformation->dwMinorVersion = v.minor;
  lpVersionInformation->dwBuildNumber = v.build;
  lpVersionInformation->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::u16string sp = servicePackName(v.servicePack);
  // Clearing the whole field first supplies the NUL, as the copy below takes only the characters.
  memset(lpVersionInformation->szCSDVersion, 0, sizeof(lpVersionInformation->szCSDVersion));
  memcpy(lpVersionInformation->szCSDVersion, sp.c_str(), sp.size() * sizeof(WCHAR));
  // The extra fields lie beyond the short structure, so they may be written only when the caller
  // announced the long one.
  if (size == sizeof(OSVERSIONINFOEXW)) {
    auto ex = reinterpret_cast<LPOSVERSIONINFOEXW>(lpVersionInformation);
    ex->wServicePackMajor = v.servicePack;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = VER_SUITE_SINGLEUSERTS;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
  }
  return TRUE;
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
  if (!lpVersionInformation) return qv::fail(ERROR_INVALID_PARAMETER);
  DWORD size = lpVersionInformation->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) return qv::fail(ERROR_INSUFFICIENT_BUFFER);
  // Asks for the long form whatever the caller passed, so the service pack numbers are at hand if
  // the caller's structure has room for them.
  OSVERSIONINFOEXW wide = {};
  wide.dwOSVersionInfoSize = sizeof(wide);
  GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&wide));
  lpVersionInformation->dwMajorVersion = wide.dwMajorVersion;
  lpVersionInformation->dwMinorVersion = wide.dwMinorVersion;
  lpVersionInformation->dwBuildNumber = wide.dwBuildNumber;
  lpVersionInformation->dwPlatformId = wide.dwPlatformId;
  std::string sp = qv::toUtf8(wide.szCSDVersion);  // ASCII text
  memset(lpVersionInformation->szCSDVersion, 0, sizeof(lpVersionInformation->szCSDVersion));
  memcpy(lpVersionInformation->szCSDVersion, sp.c_str(), sp.size());
  if (size == sizeof(OSVERSIONINFOEXA)) {
    auto ex = reinterpret_cast<LPOSVERSIONINFOEXA>(lpVersionInformation);
    ex->wServicePackMajor = wide.wServicePackMajor;
    ex->wServicePackMinor = wide.wServicePackMinor;
    ex->wSuiteMask = wide.wSuiteMask;
    ex->wProductType = wide.wProductType;
    ex->wReserved = 0;
  }
  return TRUE;
}

DWORD WINAPI GetVersion(void) {
  Version v = currentVersion();
  // Packs the major version in the lowest byte, the minor in the next and the build in the upper
  // half: 5, 1 and 2600 give 0x0A280105. The mask keeps the top bit clear, which on Windows marks
  // the NT family.
  return (v.build & 0x7FFF) << 16 | (v.minor & 0xFF) << 8 | (v.major & 0xFF);
}

void WINAPI QvSetVersion(DWORD major, DWORD minor, DWORD build, WORD servicePack) {
  std::lock_guard<std::mutex> guard(g_versionLock);
  // Replaces all four values under one lock; calls that ask for the version afterwards get the new
  // ones.
  g_version = {major, minor, build, servicePack};
}

void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
  const char* debug = getenv("QV_DEBUG");
  // Nothing is printed unless QV_DEBUG is set to a non-empty value. The variable is read on each
  // call.
  if (!debug || !*debug || !lpOutputString) return;
  std::string text = qv::toUtf8(qv::wideView(lpOutputString));
  fwrite(text.data(), 1, text.size(), stderr);
  fflush(stderr);
}

void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
  if (!lpOutputString) return;
  // Converted to UTF-16 first so that both variants share the QV_DEBUG check and the UTF-8 output.
  std::u16string text = qv::multiByteToWide(CP_ACP, lpOutputString);
  OutputDebugStringW(text.c_str());
}

BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize) {
  if (!nSize) return qv::fail(ERROR_INVALID_PARAMETER);
  // Counts the characters without the NUL, 6 for this name. A buffer of 7 is needed: a smaller one
  // fails and sets *nSize to 7, while success sets it to 6.
  constexpr DWORD length = sizeof(kComputerName) / sizeof(WCHAR) - 1;
  if (*nSize < length + 1 || !lpBuffer) {
    *nSize = length + 1;
    return qv::fail(ERROR_BUFFER_OVERFLOW);
  }
  memcpy(lpBuffer, kComputerName, sizeof(kComputerName));
  *nSize = length;
  return TRUE;
}

BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
  if (!nSize) return qv::fail(ERROR_INVALID_PARAMETER);
  std::string name = qv::toUtf8(kComputerName);  // ASCII
  if (*nSize < name.size() + 1 || !lpBuffer) {
    *nSize = name.size() + 1;
    return qv::fail(ERROR_BUFFER_OVERFLOW);
  }
  memcpy(lpBuffer, name.c_str(), name.size() + 1);
  *nSize = name.size();
  return TRUE;
}

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
  if (!lpName) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  std::u16string value;
  {
    std::lock_guard<std::mutex> guard(g_environmentLock);
    // The value is copied out under the lock, so the size check and the copy to the caller can run
    // after it is released.
    if (!findVariable(qv::wideView(lpName), nullptr, &value)) return qv::fail(ERROR_ENVVAR_NOT_FOUND, 0);
  }
  if (value.empty()) SetLastError(ERROR_SUCCESS);  // an empty value answers 0 with no error
  return deliverValue(value, lpBuffer, nSize);
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
  if (!lpName) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  std::u16string value;
  {
    std::lock_guard<std::mutex> guard(g_environmentLock);
    if (!findVariable(qv::multiByteToWide(CP_ACP, lpName), nullptr, &value))
      return qv::fail(ERROR_ENVVAR_NOT_FOUND, 0);
  }
  // The size rule applies to the converted text, so nSize and the result count bytes in the ANSI
  // code page, not UTF-16 units.
  std::string text = qv::wideToMultiByte(CP_ACP, value);
  if (text.empty()) SetLastError(ERROR_SUCCESS);
  return deliverValue(text, lpBuffer, nSize);
}

BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
  std::u16string_view name = qv::wideView(lpName);
  // An '=' is accepted only as the first character: "=C:" is a valid name, "A=B" is not, because
  // the entry could not be split correctly again.
  if (name.empty() || name.find(u'=', 1) != std::u16string_view::npos) return qv::fail(ERROR_INVALID_PARAMETER);
  // Held over both removal and setenv, so other callers that take this lock do not see the
  // variable missing in between.
  std::lock_guard<std::mutex> guard(g_environmentLock);
  // One variable per name ignoring case, as on Windows: drop every spelling first.
  std::string hostName;
  while (findVariable(name, &hostName, nullptr)) unsetenv(hostName.c_str());
  // A null value means delete, which the loop above has done. Deleting a name that does not exist
  // also succeeds.
  if (!lpValue) return TRUE;
  // setenv copies both strings, so the temporaries may end with this statement.
  if (setenv(qv::toUtf8(name).c_str(), qv::toUtf8(qv::wideView(lpValue)).c_str(), 1) != 0)
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  return TRUE;
}

BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue) {
  if (!lpName) return qv::fail(ERROR_INVALID_PARAMETER);
  std::u16string name = qv::multiByteToWide(CP_ACP, lpName);
  // Null is passed on as null, because an empty string would set the variable to empty and not
  // delete it.
  if (!lpValue) return SetEnvironmentVariableW(name.c_str(), nullptr);
  std::u16string value = qv::multiByteToWide(CP_ACP, lpValue);
  return SetEnvironmentVariableW(name.c_str(), value.c_str());
}

DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) {
  if (!lpSrc) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  std::u16string text;
  {
    std::lock_guard<std::mutex> guard(g_environmentLock);
    text = expand(qv::wideView(lpSrc));
  }
  DWORD needed = static_cast<DWORD>(text.size() + 1);  // this one always counts the NUL
  // A buffer that is too small is left untouched, and the caller sees this from a result larger
  // than nSize.
  if (lpDst && nSize >= needed) memcpy(lpDst, text.c_str(), needed * sizeof(WCHAR));
  return needed;
}

DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize) {
  if (!lpSrc) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  std::u16string text;
  {
    std::lock_guard<std::mutex> guard(g_environmentLock);
    text = expand(qv::multiByteToWide(CP_ACP, lpSrc));
  }
  // Expansion works on UTF-16, and the size is taken only after converting back, because one
  // character may need several bytes.
  std::string bytes = qv::wideToMultiByte(CP_ACP, text);
  DWORD needed = static_cast<DWORD>(bytes.size() + 1);
  if (lpDst && nSize >= needed) memcpy(lpDst, bytes.c_str(), needed);
  return needed;
}

}  // extern "C"
