// EngCreatePalette and EngDeletePalette, and colour decoding and encoding through a palette.
#include "engine/palette.h"

#include "engine/pixel.h"
#include "kernel/faults.h"
#include "kernel/handles.h"

#include <mutex>
#include <unordered_map>

namespace qv::engine {
namespace {

// Converts between colours and pixel values through indexed, bit-field, RGB and BGR palettes, and
// keeps a process-wide table of the palettes created by handle. EngCreatePalette fills a Palette
// completely before publishing it in the table, and EngDeletePalette drops the table's reference.
// The lock guards the table and the handle counter, while decoding and encoding work on const
// palettes without it. Lookups hand out shared ownership, so a palette in use outlives its
// deletion. paletteOrDefault turns to a built-in palette for the surface format when a handle
// finds nothing.
std::mutex& paletteLock() {
  static std::mutex lock;
  return lock;
}

// Created on first use. Callers hold paletteLock for as long as they use the returned reference or
// an iterator into it.
std::unordered_map<HPALETTE, std::shared_ptr<const Palette>>& palettes() {
  static std::unordered_map<HPALETTE, std::shared_ptr<const Palette>> table;
  return table;
}

// The counter has no protection of its own, so the caller must hold paletteLock. The first handle
// is 0x00B00004, and deleted values are not handed out again unless the counter wraps.
HPALETTE newHandle() {
  static ULONG next = 0x00B00000;
  next += 4;
  return reinterpret_cast<HPALETTE>(static_cast<ULONG_PTR>(next));
}

// The lowest set bit of a mask and its width; a channel scales to 8 bits over that width.
void maskShape(ULONG mask, int& shift, int& width) {
  // A zero mask has to leave early, because the search for the lowest set bit would find none.
  // Mask 0x03E0 gives shift 5 and width 5.
  shift = 0;
  width = 0;
  if (mask == 0) return;
  while (!(mask & (1u << shift))) ++shift;
  while (shift + width < 32 && (mask & (1u << (shift + width)))) ++width;
}

// Adding max / 2 rounds to nearest. A 5-bit value of 16 becomes (16 * 255 + 15) / 31 = 132, and 31
// becomes 255. The product is 64-bit because a wide mask would overflow 32 bits.
ULONG extractChannel(ULONG value, ULONG mask) {
  int shift, width;
  maskShape(mask, shift, width);
  if (width == 0) return 0;
  ULONG max = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  ULONG v = (value & mask) >> shift;
  return static_cast<ULONG>((static_cast<unsigned long long>(v) * 255 + max / 2) / max);
}

// The reverse scaling, rounded too: 132 becomes (132 * 31 + 127) / 255 = 16 in a 5-bit channel,
// the value it was decoded from.
ULONG placeChannel(ULONG channel, ULONG mask) {
  int shift, width;
  maskShape(mask, shift, width);
  if (width == 0) return 0;
  ULONG max = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  ULONG v = static_cast<ULONG>((static_cast<unsigned long long>(channel) * max + 127) / 255);
  return (v << shift) & mask;
}

// Written as 0xRRGGBB, the reverse of a COLORREF's byte order; defaultPalette converts the entries
// as it copies them.
const ULONG kVgaColors[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

}  // namespace

COLORREF Palette::decode(ULONG value) const {
  switch (mode) {
    // An index past the end decodes to black, and the entry's top byte is dropped.
    case PAL_INDEXED: return value < entries.size() ? entries[value] & 0xFFFFFF : 0;
    case PAL_BITFIELDS:
      return makeColor(extractChannel(value, masks[0]), extractChannel(value, masks[1]),
                       extractChannel(value, masks[2]));
    case PAL_BGR: return makeColor(value >> 16, value >> 8, value);
    default: return value & 0xFFFFFF;
  }
}

ULONG Palette::encode(COLORREF color) const {
  switch (mode) {
    // Indexed palettes may lack the colour, so this direction can lose it: decoding the result
    // gives the closest entry.
    case PAL_INDEXED: return nearestIndex(entries, color);
    case PAL_BITFIELDS:
      return placeChannel(redOf(color), masks[0]) | placeChannel(greenOf(color), masks[1]) |
             placeChannel(blueOf(color), masks[2]);
    case PAL_BGR: return (ULONG(redOf(color)) << 16) | (ULONG(greenOf(color)) << 8) | blueOf(color);
    default: return color & 0xFFFFFF;
  }
}

// The masks are listed red, green, blue. An indexed palette has none, so the result is false and
// out is left untouched.
bool Palette::channelMasks(ULONG out[3]) const {
  switch (mode) {
    case PAL_BITFIELDS: out[0] = masks[0], out[1] = masks[1], out[2] = masks[2]; return true;
    case PAL_BGR: out[0] = 0xFF0000, out[1] = 0x00FF00, out[2] = 0x0000FF; return true;
    case PAL_RGB: out[0] = 0x0000FF, out[1] = 0x00FF00, out[2] = 0xFF0000; return true;
    default: return false;
  }
}

// Compares squared RGB distances. The first of equally close entries wins, an exact match ends the
// search, and an empty list gives 0. Against black and white, gray 127 picks black and gray 128
// picks white.
ULONG nearestIndex(const std::vector<ULONG>& entries, COLORREF color) {
  ULONG best = 0;
  long bestDistance = -1;
  for (ULONG i = 0; i < entries.size(); ++i) {
    long dr = long(redOf(entries[i])) - redOf(color);
    long dg = long(greenOf(entries[i])) - greenOf(color);
    long db = long(blueOf(entries[i])) - blueOf(color);
    long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
      if (distance == 0) break;
    }
  }
  return best;
}

std::shared_ptr<const Palette> lookupPalette(HPALETTE hpal) {
  std::lock_guard<std::mutex> guard(paletteLock());
  auto it = palettes().find(hpal);
  return it == palettes().end() ? nullptr : it->second;
}

std::shared_ptr<const Palette> defaultPalette(ULONG format) {
  // Built once, on the first call, then shared by later ones. The list is indexed directly by the
  // BMF_ value, hence its extra slot.
  static const auto defaults = [] {
    std::vector<std::shared_ptr<const Palette>> list(BMF_32BPP + 1);
    auto mono = std::make_shared<Palette>();
    mono->mode = PAL_INDEXED;
    mono->entries = {0x000000, 0xFFFFFF};
    list[BMF_1BPP] = mono;
    auto vga = std::make_shared<Palette>();
    vga->mode = PAL_INDEXED;
    for (ULONG rgb : kVgaColors) vga->entries.push_back(makeColor(rgb >> 16, rgb >> 8, rgb));
    list[BMF_4BPP] = vga;
    auto gray = std::make_shared<Palette>();
    gray->mode = PAL_INDEXED;
    for (ULONG i = 0; i < 256; ++i) gray->entries.push_back(makeColor(i, i, i));
    list[BMF_8BPP] = gray;
    auto bits555 = std::make_shared<Palette>();
    bits555->mode = PAL_BITFIELDS;
    bits555->masks[0] = 0x7C00, bits555->masks[1] = 0x03E0, bits555->masks[2] = 0x001F;
    list[BMF_16BPP] = bits555;
    auto bgr = std::make_shared<Palette>();
    bgr->mode = PAL_BGR;
    list[BMF_24BPP] = bgr;
    list[BMF_32BPP] = bgr;
    return list;
  }();
  // A format outside the table is treated as 24 bpp.
  return format >= BMF_1BPP && format <= BMF_32BPP ? defaults[format] : defaults[BMF_24BPP];
}

std::shared_ptr<const Palette> paletteOrDefault(HPALETTE hpal, ULONG format) {
  if (hpal) {
    if (auto palette = lookupPalette(hpal)) return palette;
  }
  return defaultPalette(format);
}

}  // namespace qv::engine

using namespace qv::engine;

extern "C" {

HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                   FLONG flBlue) {
  DWORD injected;
  // An injected fault fails the call before anything is allocated or registered.
  if (qv::injectedFault("EngCreatePalette", &injected)) return qv::fail(injected, HPALETTE(nullptr));
  auto palette = std::make_shared<Palette>();
  palette->mode = iMode;
  switch (iMode) {
    case PAL_INDEXED:
      if (cColors == 0 || cColors > 65536 || !pulColors) return qv::fail(ERROR_INVALID_PARAMETER, HPALETTE(nullptr));
      // The colours are copied, so the caller's array need not outlive the call.
      palette->entries.assign(pulColors, pulColors + cColors);
      break;
    case PAL_BITFIELDS:
      if (!flRed || !flGreen || !flBlue) return qv::fail(ERROR_INVALID_PARAMETER, HPALETTE(nullptr));
      palette->masks[0] = flRed, palette->masks[1] = flGreen, palette->masks[2] = flBlue;
      break;
    case PAL_RGB:
    case PAL_BGR: break;
    default: return qv::fail(ERROR_INVALID_PARAMETER, HPALETTE(nullptr));
  }
  palette->uniq = nextUniq();
  // One lock spans taking the number and inserting the palette, so two threads cannot get the same
  // handle.
  std::lock_guard<std::mutex> guard(paletteLock());
  HPALETTE hpal = newHandle();
  palettes()[hpal] = std::move(palette);
  return hpal;
}

BOOL APIENTRY EngDeletePalette(HPALETTE hpal) {
  std::lock_guard<std::mutex> guard(paletteLock());
  // erase reports how many entries went, so deleting an unknown handle, or the same one twice,
  // fails.
  return palettes().erase(hpal) ? TRUE : qv::fail(ERROR_INVALID_HANDLE);
}

}  // extern "C"
