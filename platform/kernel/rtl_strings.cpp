// RtlUnicodeToMultiByteN: UTF-16 to the ANSI code page with an exact byte limit.
#include <windows.h>
#include <winbase_rtl.h>

#include <cstring>

#include "codepages.h"

NTSTATUS WINAPI RtlUnicodeToMultiByteN(PCHAR pMultiByte, ULONG cbMultiByteMax, PULONG pcbResult, PCWCH pUnicode,
                                       ULONG cbUnicode) {
  ULONG cchUnicode = cbUnicode / sizeof(WCHAR);
  ULONG written = 0;
  for (ULONG i = 0; i < cchUnicode && pMultiByte; ++i) {
    // A surrogate pair converts as one character.
    ULONG cch = 1;
    if (pUnicode[i] >= 0xD800 && pUnicode[i] < 0xDC00 && i + 1 < cchUnicode && pUnicode[i + 1] >= 0xDC00 &&
        pUnicode[i + 1] < 0xE000)
      cch = 2;
    std::string bytes = qv::wideToMultiByte(CP_ACP, std::u16string_view(pUnicode + i, cch));
    if (bytes.size() > cbMultiByteMax - written) break;
    std::memcpy(pMultiByte + written, bytes.data(), bytes.size());
    written += (ULONG)bytes.size();
    i += cch - 1;
  }
  if (pcbResult) *pcbResult = written;
  return STATUS_SUCCESS;
}
