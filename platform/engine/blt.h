// The blit core shared by EngBitBlt, EngCopyBits and the stretching blits: each clipped
// destination pixel gets ROP4(P, S, D) with S and the mask bit from a source of rows.
#pragma once

#include "engine/brush.h"
#include "engine/xlate.h"

#include <windows.h>
#include <winddi.h>

#include <vector>

namespace qv::engine {

// The rectangles of a clip inside `bounds` (DC_TRIVIAL or no clip: bounds itself).
std::vector<RECTL> clipRectangles(CLIPOBJ* pco, const RECTL& bounds);

// Supplies S (in the destination's format) and the mask bit (1: the ROP4's low byte) for n
// destination pixels of row y from column x.
class SourceRows {
 public:
  virtual ~SourceRows() = default;
  virtual void row(LONG x, LONG y, LONG n, ULONG* source, BYTE* mask) const = 0;
};

// Draws `area` (already inside the destination's bits and the source's reach) of psoDst
// through the clip. pattern may be NULL when the ROP4 does not use P, source when it uses
// neither S nor the mask.
void drawRop4(SURFOBJ* psoDst, const RECTL& area, CLIPOBJ* pco, ULONG rop4, const SourceRows* source,
              const BrushPattern* pattern);

// Translates source values to destination values, with a table where the XLATEOBJ has one.
class ColorTranslator {
 public:
  ColorTranslator(XLATEOBJ* pxlo, ULONG dstFormat);
  ULONG operator()(ULONG value) const;
  void apply(ULONG* values, LONG n) const;

 private:
  XLATEOBJ* xlo_;
  ColorMapping mapping_;
  ULONG mask_;
  bool trivial_;
};

// A private copy of part of a surface, for blits whose source and destination share bits.
struct SurfaceCopy {
  SURFOBJ so{};
  std::vector<BYTE> bits;
  POINTL origin{};  // where the copy's (0, 0) sits in the original surface
};
bool sharesBits(const SURFOBJ* a, const SURFOBJ* b);
void copySurfaceArea(const SURFOBJ* pso, const RECTL& area, SurfaceCopy& copy);

}  // namespace qv::engine
