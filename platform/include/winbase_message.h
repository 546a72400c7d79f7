// Kernel services: message texts (FormatMessageW).
#pragma once

#include <winbase.h>

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100UL
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200UL
#define FORMAT_MESSAGE_FROM_STRING 0x00000400UL
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800UL
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000UL
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000UL
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FFUL

#ifndef ERROR_MR_MID_NOT_FOUND
#define ERROR_MR_MID_NOT_FOUND 317L
#endif

// The system's texts are English: language 0 (any), the neutral and default ids (0x400, 0x800)
// and English find them; another language fails with ERROR_RESOURCE_LANG_NOT_FOUND, an unknown
// code with ERROR_MR_MID_NOT_FOUND. Modules carry no message tables, so FROM_HMODULE finds a text
// only together with FROM_SYSTEM. Inserts %1..%99 take !s! (string) by default and the types s, S,
// c, d, i, u, x, X and o with width, precision, '-' and '0'; arguments are pointer-sized. A width
// of FORMAT_MESSAGE_MAX_WIDTH_MASK turns the text's own line breaks into spaces; other widths
// break lines at the last space before the width. With FORMAT_MESSAGE_ALLOCATE_BUFFER the text is
// LocalAlloc'ed and its address stored at lpBuffer (free it with LocalFree).
DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                            DWORD nSize, va_list* Arguments);
#define FormatMessage FormatMessageW

#ifdef __cplusplus
}
#endif
