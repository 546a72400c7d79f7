// The general formatter into a memory buffer, and the conversion of wide text to the ANSI code page.
#include <pclxl/stream.h>
#include <winbase_rtl.h>

#include <cstdarg>

namespace {

// Builds text in a caller's buffer through a moving pointer: each put helper writes at p and
// returns the position after its last character, so XlFormat can chain them and take the length as
// a pointer difference. The caller provides room for the whole result and its terminating zero.
// The wide-text conversion stands apart and takes a capacity.
char* putUnsigned(char* p, UINT value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = (char)('0' + value % 10);
    value /= 10;
  } while (value);
  while (n) *p++ = digits[--n];
  return p;
}

char* putSigned(char* p, INT value) {
  UINT magnitude = (UINT)value;
  if (value < 0) {
    *p++ = '-';
    // Negating as unsigned also covers the smallest INT, whose magnitude 2147483648 does not fit
    // an INT.
    magnitude = 0u - magnitude;
  }
  return putUnsigned(p, magnitude);
}

// Upper-case hexadecimal, leading zero digits dropped but at least two digits.
char* putHex(char* p, UINT value) {
  static const char kDigits[] = "0123456789ABCDEF";
  int first = 7;
  while (first > 1 && ((value >> (first * 4)) & 0xF) == 0) --first;
  for (int d = first; d >= 0; --d) *p++ = kDigits[(value >> (d * 4)) & 0xF];
  return p;
}

// 24.8 fixed point: the integer part, then the fraction in thousandths without trailing zeros.
char* putFixed(char* p, INT value) {
  UINT magnitude = (UINT)value;
  if (value < 0) {
    *p++ = '-';
    magnitude = 0u - magnitude;
  }
  p = putUnsigned(p, magnitude >> 8);
  UINT low = magnitude & 0xFF;
  if (low == 0) return p;
  *p++ = '.';
  // Rounds in two steps: low 128 gives 50000, then 500; low 255 gives 99609, then 996, so rounding
  // never carries into the integer part.
  UINT thousandths = (((low * 100000) >> 8) + 50) / 100;
  for (UINT unit = 100; unit > 0; unit /= 10) {
    *p++ = (char)('0' + (thousandths / unit) % 10);
    if (thousandths % unit == 0) break;
  }
  return p;
}

}  // namespace

INT XlFormat(char* pBuffer, const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  char* p = pBuffer;
  for (const char* f = pszFormat; *f; ++f) {
    if (*f != '%') {
      *p++ = *f;
      continue;
    }
    char c = *++f;
    if (!c) break;
    switch (c) {
      case 'x':
      case 'X':
        p = putHex(p, va_arg(args, unsigned));
        break;
      case 'b':
        for (const char* s = va_arg(args, int) ? "true" : "false"; *s; ++s) *p++ = *s;
        break;
      case 'c':
        *p++ = (char)va_arg(args, int);
        break;
      case 'd':
      // The l is a conversion of its own, not a length prefix: %ld prints the number and then a
      // literal d.
      case 'l':
        p = putSigned(p, va_arg(args, int));
        break;
      case 'u':
        p = putUnsigned(p, va_arg(args, unsigned));
        break;
      case 's':
        for (const char* s = va_arg(args, const char*); s && *s; ++s) *p++ = *s;
        break;
      case 'f':
        p = putFixed(p, va_arg(args, int));
        break;
      // Takes no argument, so %% gives one percent sign.
      default:
        *p++ = c;
        break;
    }
  }
  va_end(args);
  *p = 0;
  return (INT)(p - pBuffer);
}

INT XlWideToAnsi(char* pBuffer, const WCHAR* pszText, INT cb) {
  ULONG cchText = 0;
  while (pszText && pszText[cchText]) ++cchText;
  // A capacity below 1 is replaced by one byte a character plus the terminator: three characters
  // give 4.
  if (cb < 1) cb = (INT)cchText + 1;
  ULONG written = 0;
  if (cchText) RtlUnicodeToMultiByteN(pBuffer, (ULONG)cb - 1, &written, pszText, cchText * sizeof(WCHAR));
  pBuffer[written] = 0;
  pBuffer[cb - 1] = 0;
  return (INT)written;
}
