// The row coders of the image writer: PackBits run length and delta row against a seed row.
#include <pclxl/images.h>

namespace {

constexpr DWORD kMaxRepeat = 128;
constexpr DWORD kMaxLiteral = 127;

// Where the coder is in its output and what the last run was, so that padding can extend it.
struct PackWriter {
  BYTE* pOut;
  DWORD cb = 0;
  DWORD ibLastCount = 0;  // offset of the last run's count byte
  DWORD cLastRepeat = 0;  // length of the last run when it was a repeat run, else 0

  void repeat(BYTE b, DWORD n) {
    ibLastCount = cb;
    pOut[cb++] = BYTE(1 - INT(n));
    pOut[cb++] = b;
    cLastRepeat = n;
  }
  void literal(const BYTE* p, DWORD n, BOOL fInvert) {
    ibLastCount = cb;
    pOut[cb++] = BYTE(n - 1);
    for (DWORD i = 0; i < n; ++i) pOut[cb++] = fInvert ? BYTE(~p[i]) : p[i];
    cLastRepeat = 0;
  }
};

// The length of the run of equal bytes at i, at most kMaxRepeat.
DWORD runAt(const BYTE* p, DWORD i, DWORD n) {
  DWORD j = i + 1;
  while (j < n && j - i < kMaxRepeat && p[j] == p[i]) ++j;
  return j - i;
}

// Appends the offset of a delta command beyond the command byte's 31.
BOOL putOffsetTail(BYTE* pOut, DWORD& cb, DWORD cbRoom, DWORD rest) {
  for (;;) {
    if (cb >= cbRoom) return FALSE;
    BYTE b = rest >= 255 ? 255 : BYTE(rest);
    pOut[cb++] = b;
    if (b < 255) return TRUE;
    rest -= 255;
  }
}

}  // namespace

DWORD XlPackBits(const BYTE* pRow, DWORD n, BOOL fInvert, BYTE* pOut, BOOL fUnpadded) {
  PackWriter w{pOut};
  DWORD i = 0;
  while (i < n) {
    DWORD run = runAt(pRow, i, n);
    if (run >= 2) {
      w.repeat(fInvert ? BYTE(~pRow[i]) : pRow[i], run);
      i += run;
      continue;
    }
    // A literal run ends where two equal bytes start a repeat run.
    DWORD j = i;
    while (j < n && j - i < kMaxLiteral && !(j + 1 < n && pRow[j] == pRow[j + 1])) ++j;
    w.literal(pRow + i, j - i, fInvert);
    i = j;
  }
  if (fUnpadded || n == 0 || n % 4 == 0) return w.cb;

  // Padding: copies of the last coded byte, in the last run when it is a repeat run with room.
  DWORD pad = 4 - n % 4;
  BYTE last = pOut[w.cb - 1];
  if (w.cLastRepeat && w.cLastRepeat + pad <= kMaxRepeat) {
    w.pOut[w.ibLastCount] = BYTE(1 - INT(w.cLastRepeat + pad));
  } else if (pad == 1) {
    w.literal(&last, 1, FALSE);
  } else {
    w.repeat(last, pad);
  }
  return w.cb;
}

DWORD XlDeltaRow(const BYTE* pSeed, const BYTE* pRow, DWORD n, BYTE* pOut, DWORD cbRoom, BYTE bFirstMask) {
  if (cbRoom < 2) return XL_DELTA_NO_ROOM;
  auto differs = [&](DWORD i) {
    return i == 0 ? ((pSeed[0] ^ pRow[0]) & bFirstMask) != 0 : pSeed[i] != pRow[i];
  };
  DWORD cb = 2;
  DWORD next = 0;  // the byte after the previous replacement
  DWORD i = 0;
  while (i < n) {
    if (!differs(i)) {
      ++i;
      continue;
    }
    DWORD j = i;
    while (j < n && j - i < 8 && differs(j)) ++j;
    DWORD offset = i - next;
    if (cb >= cbRoom) return XL_DELTA_NO_ROOM;
    pOut[cb++] = BYTE((j - i - 1) << 5 | (offset < 31 ? offset : 31));
    if (offset >= 31 && !putOffsetTail(pOut, cb, cbRoom, offset - 31)) return XL_DELTA_NO_ROOM;
    if (cbRoom - cb < j - i) return XL_DELTA_NO_ROOM;
    for (DWORD k = i; k < j; ++k) pOut[cb++] = pRow[k];
    next = i = j;
  }
  DWORD cbCommands = cb - 2;
  if (cbCommands > 0xFFFF) return XL_DELTA_NO_ROOM;
  pOut[0] = BYTE(cbCommands);
  pOut[1] = BYTE(cbCommands >> 8);
  return cb;
}
