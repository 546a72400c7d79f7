// The ordered dither cell and colour adjustment the HALFTONE stretch mode applies.
#include "engine/halftone.h"

#include "engine/palette.h"

namespace qv::engine {
namespace {

// A recursive (Bayer) 8x8 order: the first k thresholds spread evenly over the cell.
const BYTE kCell[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// Applied after each step of adjustChannel, so an overshoot in brightness is lost before contrast
// is applied.
LONG clampChannel(LONG v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Contrast stretches the distance from 128: at -100 all values become 128, at +100 the distance
// doubles. With v = 100, brightness 20 and contrast 50, 100 + 51 = 151, then 23 * 150 / 100 = 34
// above 128 gives 162, or 93 when negated.
LONG adjustChannel(LONG v, LONG brightness, LONG contrast, bool negative) {
  v = clampChannel(v + brightness * 255 / 100);
  v = clampChannel((v - 128) * (100 + contrast) / 100 + 128);
  return negative ? 255 - v : v;
}

LONG clampPercent(SHORT value) { return value < -100 ? -100 : value > 100 ? 100 : value; }

}  // namespace

// The mask repeats the cell in both directions, negative positions included: x = -1 reads column
// 7.
int ditherThreshold(LONG x, LONG y) { return kCell[y & 7][x & 7]; }

int ditherLevel(COLORREF color) {
  // The weights add up to 100, and the 50 rounds to nearest. Pure red gives luminance 77 and,
  // below, level (77 * 64 + 127) / 255 = 19.
  LONG luminance = (redOf(color) * 30 + greenOf(color) * 59 + blueOf(color) * 11 + 50) / 100;
  return int((luminance * 64 + 127) / 255);
}

COLORREF adjustColor(COLORREF color, const COLORADJUSTMENT* pca) {
  if (!pca) return color;
  LONG brightness = clampPercent(pca->caBrightness), contrast = clampPercent(pca->caContrast);
  bool negative = (pca->caFlags & CA_NEGATIVE) != 0;
  // Nothing to change, so the colour goes back exactly as it came.
  if (brightness == 0 && contrast == 0 && !negative) return color;
  return makeColor(adjustChannel(redOf(color), brightness, contrast, negative),
                   adjustChannel(greenOf(color), brightness, contrast, negative),
                   adjustChannel(blueOf(color), brightness, contrast, negative));
}

}  // namespace qv::engine
