// Engine palettes: how pixel values of a surface stand for colours. Colours are COLORREF
// values (0x00BBGGRR), as indexed palette entries hold them.
#pragma once

#include <windows.h>
#include <winddi.h>

#include <memory>
#include <vector>

namespace qv::engine {

struct Palette {
  ULONG mode = PAL_RGB;          // PAL_INDEXED, PAL_BITFIELDS, PAL_RGB or PAL_BGR
  std::vector<ULONG> entries;    // PAL_INDEXED: the colours
  ULONG masks[3] = {0, 0, 0};    // PAL_BITFIELDS: red, green, blue
  ULONG uniq = 0;                // changes when the palette is created

  COLORREF decode(ULONG value) const;
  // The value of a colour: exact where the palette has it, else the nearest entry.
  ULONG encode(COLORREF color) const;
  // The three channel masks of a direct palette (bitfields, RGB or BGR); false for indexed.
  bool channelMasks(ULONG out[3]) const;
};

// The palette behind a handle; nullptr when the handle is not an engine palette.
std::shared_ptr<const Palette> lookupPalette(HPALETTE hpal);
// The palette a format stands for without one: black and white, the 16 VGA colours, a gray
// ramp, 5-5-5, BGR.
std::shared_ptr<const Palette> defaultPalette(ULONG format);
// The given palette, or the format's default when hpal is NULL or unknown.
std::shared_ptr<const Palette> paletteOrDefault(HPALETTE hpal, ULONG format);

// Index of the entry nearest (squared RGB distance, first wins) to a colour.
ULONG nearestIndex(const std::vector<ULONG>& entries, COLORREF color);

inline BYTE redOf(COLORREF c) { return BYTE(c); }
inline BYTE greenOf(COLORREF c) { return BYTE(c >> 8); }
inline BYTE blueOf(COLORREF c) { return BYTE(c >> 16); }
inline COLORREF makeColor(ULONG r, ULONG g, ULONG b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

}  // namespace qv::engine
