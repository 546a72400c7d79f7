// The 256 ROP3s as sums of the minterms of P, S and D.
#include "engine/rop.h"

namespace qv::engine {

// Evaluates a ROP3 on whole words: listed codes return directly, others OR one minterm per set
// bit.
ULONG applyRop3(ULONG rop3, ULONG p, ULONG s, ULONG d) {
  switch (rop3 & 0xFF) {
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFFu;
    case 0xCC: return s;
    case 0xF0: return p;
    case 0xAA: return d;
    case 0x33: return ~s;
    case 0x0F: return ~p;
    case 0x55: return ~d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x5A: return p ^ d;
    case 0xC0: return p & s;
    // S chooses bit by bit: where s is 1 the two p cancel and leave d, where it is 0 p remains.
    // 0xE2 swaps p and d.
    case 0xB8: return ((d ^ p) & s) ^ p;
    case 0xE2: return ((p ^ d) & s) ^ d;
    default: break;
  }
  ULONG result = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(rop3 & (1u << i))) continue;
    ULONG term = (i & 4) ? p : ~p;
    term &= (i & 2) ? s : ~s;
    term &= (i & 1) ? d : ~d;
    result |= term;
  }
  return result;
}

}  // namespace qv::engine
