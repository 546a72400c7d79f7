// Halftoning: colour adjustment and the ordered 8x8 dither cell for 1-bpp destinations.
#pragma once

#include <windows.h>
#include <winddi.h>

namespace qv::engine {

// The cell's threshold (0-63) at a position relative to the halftone origin.
int ditherThreshold(LONG x, LONG y);
// How many of a cell's 64 pixels a colour lights (0-64), from its luminance.
int ditherLevel(COLORREF color);
// Applies brightness, contrast and CA_NEGATIVE of a COLORADJUSTMENT (NULL: none).
COLORREF adjustColor(COLORREF color, const COLORADJUSTMENT* pca);

}  // namespace qv::engine
