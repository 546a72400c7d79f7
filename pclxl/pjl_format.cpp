// The PJL formatter: a printf-like writer into a stream with conversions for PJL and binary fields.
#include <pclxl/stream.h>

#include <cstdarg>

// The format is measured by cchFormat and not by a terminator, so it may contain zero bytes.
// Arguments are taken strictly in the order of the conversions, and output stops at the first
// stream error.
BOOL XlStreamPrintf(XlStream* pStream, DWORD cchFormat, const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  for (DWORD i = 0; i < cchFormat && !XlOutputError(); ++i) {
    char c = pszFormat[i];
    // A percent sign in the last position has no conversion after it and is written as it stands.
    if (c != '%' || i + 1 == cchFormat) {
      XlStreamWrite(pStream, &c, 1);
      continue;
    }
    BOOL fPlus = FALSE;
    char conversion = pszFormat[++i];
    if (conversion == '+') {
      fPlus = TRUE;
      if (i + 1 == cchFormat) {
        XlStreamWrite(pStream, "%+", 2);
        continue;
      }
      conversion = pszFormat[++i];
    }
    switch (conversion) {
      case '%':
        XlStreamWrite(pStream, "%", 1);
        break;
      case 'B': {
        int v = va_arg(args, int);
        // High byte first: 0x1234 is written as 12 34.
        BYTE bytes[2] = {(BYTE)((v >> 8) & 0xFF), (BYTE)(v & 0xFF)};
        XlStreamWrite(pStream, bytes, 2);
        break;
      }
      case 'b': {
        int v = va_arg(args, int);
        // Low byte first: 0x1234 is written as 34 12, the order of binary PCL XL fields.
        BYTE bytes[2] = {(BYTE)(v & 0xFF), (BYTE)((v >> 8) & 0xFF)};
        XlStreamWrite(pStream, bytes, 2);
        break;
      }
      case 'c': {
        BYTE b = (BYTE)(va_arg(args, int) & 0xFF);
        XlStreamWrite(pStream, &b, 1);
        break;
      }
      case 'd':
      case 'i':
        XlStreamWriteSigned(pStream, fPlus, va_arg(args, int));
        break;
      case 'u':
        XlStreamWriteDecimal(pStream, va_arg(args, unsigned));
        break;
      case 'R': {
        // Takes two arguments, the count and then the byte, in separate statements so that their
        // order is fixed. A count of zero or less writes nothing but still uses up both.
        int n = va_arg(args, int);
        BYTE b = (BYTE)(va_arg(args, int) & 0xFF);
        for (int k = 0; k < n && !XlOutputError(); ++k) XlStreamWrite(pStream, &b, 1);
        break;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        // A null string writes nothing.
        for (; s && *s && !XlOutputError(); ++s) XlStreamWrite(pStream, s, 1);
        break;
      }
      case 'z':
        XlStreamWrite(pStream, "", 1);
        break;
      // An unknown conversion is copied to the output and takes no argument, so later conversions
      // still match theirs.
      default: {
        char unknown[2] = {'%', conversion};
        XlStreamWrite(pStream, unknown, 2);
        break;
      }
    }
  }
  va_end(args);
  return !XlOutputError();
}
