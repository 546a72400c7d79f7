// Character set information: the translation between code pages, character sets and font signatures.
#pragma once

#include <windef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tagFONTSIGNATURE {
  DWORD fsUsb[4];
  DWORD fsCsb[2];
} FONTSIGNATURE, *PFONTSIGNATURE, *LPFONTSIGNATURE;

typedef struct tagCHARSETINFO {
  UINT ciCharset;
  UINT ciACP;
  FONTSIGNATURE fs;
} CHARSETINFO, *PCHARSETINFO, *LPCHARSETINFO;

// Character sets of fonts.
#ifndef ANSI_CHARSET
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#endif

#define TCI_SRCCHARSET 1
#define TCI_SRCCODEPAGE 2
#define TCI_SRCFONTSIG 3
#define TCI_SRCLOCALE 0x1000

// lpSrc holds the value itself for TCI_SRCCHARSET and TCI_SRCCODEPAGE (cast to a pointer) and points at
// the code-page bitfield (fsCsb) for TCI_SRCFONTSIG. FALSE for a value the table does not know.
BOOL WINAPI TranslateCharsetInfo(DWORD* lpSrc, LPCHARSETINFO lpCs, DWORD dwFlags);

#ifdef __cplusplus
}
#endif
