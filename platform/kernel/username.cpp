// The name of the user the process runs for: "User" unless the machine's USERNAME says otherwise.
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "kernel/handles.h"
#include "kernel/unicode.h"

extern "C" BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
  if (!pcbBuffer) return qv::fail(ERROR_INVALID_PARAMETER);
  const char* env = getenv("USERNAME");
  std::u16string name = env && *env ? qv::fromUtf8(env) : u"User";
  DWORD needed = static_cast<DWORD>(name.size() + 1);  // characters, with the terminator
  if (!lpBuffer || *pcbBuffer < needed) {
    *pcbBuffer = needed;
    return qv::fail(ERROR_INSUFFICIENT_BUFFER);
  }
  memcpy(lpBuffer, name.c_str(), needed * sizeof(WCHAR));
  *pcbBuffer = needed;
  return TRUE;
}
