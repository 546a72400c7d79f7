// Brushes (BRUSHOBJ): solid colours, hatches and patterns, realised by the device's driver or
// read by the engine's own drawing.
#pragma once

#include <windows.h>
#include <winddi.h>

#include <vector>

namespace qv::engine {

struct BrushDesc {
  ULONG iSolidColor = 0xFFFFFFFF;  // a solid brush's value in the target's format
  ULONG iHatch = 0;                // HS_HORIZONTAL..HS_DIAGCROSS, or HS_DDI_MAX and above for patterns
  SURFOBJ* pattern = nullptr;      // a pattern's bits; the caller keeps them alive with the brush
  XLATEOBJ* xlate = nullptr;       // pattern values to target values; for a hatch 0 = background, 1 = hatch
  SURFOBJ* target = nullptr;       // the surface drawn on; its device's DrvRealizeBrush realises the brush
  FLONG flColorType = 0;
  // A solid brush's colour as the application chose it; a device that dithers (setDeviceDithering) is
  // asked for its dither of it. 0xFFFFFFFF: not known.
  COLORREF rgb = 0xFFFFFFFF;
};

// What a device's DEVINFO says about dithering: the graphics caps, the dither size and format. The
// printer DC records it after DrvEnablePDEV; flGraphicsCaps 0 forgets the device.
void setDeviceDithering(HDEV hdev, FLONG flGraphicsCaps, ULONG cxDither, ULONG cyDither, ULONG iDitherFormat);

// Creates a brush; NULL (error set) for a hatch index out of range or a pattern without bits. A solid
// brush on a device that dithers is the device's DrvDitherColor answer: its tile as the brush's pattern
// (DCR_DRIVER), its colour index (DCR_SOLID), or the solid colour left to halftoning (DCR_HALFTONE).
BRUSHOBJ* createBrush(const BrushDesc& desc);
// Frees the brush, its hatch bits and whatever BRUSHOBJ_pvAllocRbrush gave out for it.
void deleteBrush(BRUSHOBJ* pbo);

// The 8x8 1-bpp bits of a hatch, top row first, most significant bit leftmost: 1 on the lines.
const BYTE* hatchBits(ULONG iHatch);

// The brush as the engine draws it: pixel values of the target's format, repeated from the origin.
class BrushPattern {
 public:
  BrushPattern(BRUSHOBJ* pbo, const POINTL& origin);
  bool valid() const { return valid_; }
  // n values of device row y from column x.
  void row(LONG x, LONG y, LONG n, ULONG* values) const;
  // Whether the brush is a hatch, whose pixels are either on its lines or background.
  bool isHatch() const { return !lines_.empty(); }
  // For a hatch: n flags of device row y from column x, true on the hatch lines.
  void lineRow(LONG x, LONG y, LONG n, bool* onLine) const;

 private:
  bool valid_ = false;
  bool solid_ = false;
  ULONG color_ = 0;
  LONG width_ = 0, height_ = 0;
  POINTL origin_{};
  std::vector<ULONG> cells_;
  std::vector<bool> lines_;  // a hatch's cells that lie on its lines
};

}  // namespace qv::engine
