// Run-time library string conversions of the kind drivers call in place of the Win32 ones.
#pragma once

#include <windef.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef NTSTATUS_DEFINED
#define NTSTATUS_DEFINED
typedef LONG NTSTATUS;
#endif
#ifndef STATUS_SUCCESS
#define STATUS_SUCCESS ((NTSTATUS)0x00000000L)
#endif

// Converts cbUnicode bytes of UTF-16 to the ANSI code page, writing at most cbMultiByteMax bytes; a
// character whose bytes do not all fit is not written. No terminator is added. *pcbResult (when given)
// receives the number of bytes written. Characters the code page lacks become its default character.
NTSTATUS WINAPI RtlUnicodeToMultiByteN(PCHAR pMultiByte, ULONG cbMultiByteMax, PULONG pcbResult, PCWCH pUnicode,
                                       ULONG cbUnicode);

#ifdef __cplusplus
}
#endif
