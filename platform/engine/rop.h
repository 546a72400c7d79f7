// Raster operations: a ROP3 combines pattern (P), source (S) and destination (D) bit by bit; a ROP4
// holds the ROP3 for mask bits 1 in its low byte and for mask bits 0 in its high byte.
#pragma once

#include <windows.h>

namespace qv::engine {

// Bit i of a ROP3 is the result for P = bit 2 of i, S = bit 1, D = bit 0 (P = 0xF0, S = 0xCC, D = 0xAA).
ULONG applyRop3(ULONG rop3, ULONG p, ULONG s, ULONG d);

inline bool rop3UsesPattern(ULONG rop3) { return ((rop3 >> 4) ^ rop3) & 0x0F; }
inline bool rop3UsesSource(ULONG rop3) { return ((rop3 >> 2) ^ rop3) & 0x33; }
inline bool rop3UsesDest(ULONG rop3) { return ((rop3 >> 1) ^ rop3) & 0x55; }

inline ULONG rop4Foreground(ULONG rop4) { return rop4 & 0xFF; }
inline ULONG rop4Background(ULONG rop4) { return (rop4 >> 8) & 0xFF; }
// Whether the two ROP3s differ, so that the mask decides between them.
inline bool rop4UsesMask(ULONG rop4) { return rop4Foreground(rop4) != rop4Background(rop4); }

}  // namespace qv::engine
