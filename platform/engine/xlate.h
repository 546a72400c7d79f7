// Colour translation objects (XLATEOBJ) from a source palette to a destination palette.
#pragma once

#include "engine/palette.h"

#include <windows.h>
#include <winddi.h>

namespace qv::engine {

// GDI's monochrome rules, passed in by the DC that draws.
struct XlateRules {
  bool fromMono = false;            // a 1-bpp source: index 0 is the text colour, 1 the background
  bool toMono = false;              // a monochrome destination: the background colour is 1, all else 0
  COLORREF textColor = 0x000000;
  COLORREF backColor = 0xFFFFFF;
};

// A translation from values of srcFormat (palette hpalSrc, NULL for the format's default) to
// values of dstFormat. Freed with deleteXlate.
XLATEOBJ* createXlate(ULONG srcFormat, HPALETTE hpalSrc, ULONG dstFormat, HPALETTE hpalDst,
                      const XlateRules* rules = nullptr);
// A translation given as a table of destination values (hatch brushes: {background, hatch colour}).
XLATEOBJ* createTableXlate(const ULONG* values, ULONG count, ULONG dstFormat, HPALETTE hpalDst = nullptr);
void deleteXlate(XLATEOBJ* pxlo);

// The colour a source value stands for under a translation (NULL: the format's default palette).
COLORREF xlateSourceColor(XLATEOBJ* pxlo, ULONG srcFormat, ULONG value);
// The destination palette of a translation (NULL or a foreign object: the format's default).
std::shared_ptr<const Palette> xlateTargetPalette(XLATEOBJ* pxlo, ULONG dstFormat);
// A translation resolved once, for blits that translate many values.
struct XlateData;
class ColorMapping {
 public:
  ColorMapping(XLATEOBJ* pxlo, ULONG srcFormat);
  // The destination value of a source value, as XLATEOBJ_iXlate answers.
  ULONG target(ULONG value) const;
  // The colour a source value stands for.
  COLORREF source(ULONG value) const;

 private:
  XLATEOBJ* xlo_;
  const XlateData* data_;
  std::shared_ptr<const Palette> fallback_;
};

// Whether the destination is monochrome by GDI's rule, and its background colour.
bool xlateToMono(XLATEOBJ* pxlo, COLORREF* backColor);

}  // namespace qv::engine
