// TranslateCharsetInfo over a table of the code pages the system knows: each row a character set,
// its ANSI code page and the bit of its code page in a font signature's fsCsb[0].
#include <windows.h>
#include <wingdi_charset.h>

namespace {

struct CharsetRow {
  UINT charset;
  UINT codePage;
  DWORD csbBit;
};

const CharsetRow kCharsets[] = {
    {0, 1252, 0},     // ANSI_CHARSET, Latin 1
    {128, 932, 17},   // SHIFTJIS_CHARSET
    {134, 936, 18},   // GB2312_CHARSET
    {129, 949, 19},   // HANGUL_CHARSET
    {136, 950, 20},   // CHINESEBIG5_CHARSET
};

}  // namespace

extern "C" BOOL WINAPI TranslateCharsetInfo(DWORD* lpSrc, LPCHARSETINFO lpCs, DWORD dwFlags) {
  if (!lpCs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UINT_PTR value = reinterpret_cast<UINT_PTR>(lpSrc);
  for (const CharsetRow& row : kCharsets) {
    bool match = false;
    switch (dwFlags) {
      case TCI_SRCCHARSET: match = value == row.charset; break;
      case TCI_SRCCODEPAGE: match = value == row.codePage; break;
      case TCI_SRCFONTSIG: match = lpSrc && (lpSrc[0] & (1u << row.csbBit)) != 0; break;
      default: break;
    }
    if (!match) continue;
    lpCs->ciCharset = row.charset;
    lpCs->ciACP = row.codePage;
    lpCs->fs = {};
    lpCs->fs.fsCsb[0] = 1u << row.csbBit;
    return TRUE;
  }
  return FALSE;
}
