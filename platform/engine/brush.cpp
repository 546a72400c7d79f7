// BRUSHOBJ_pvGetRbrush, BRUSHOBJ_pvAllocRbrush and BRUSHOBJ_ulGetBrushColor, and the engine's brushes.
#include "engine/brush.h"

#include "engine/pixel.h"
#include "engine/surface.h"
#include "kernel/faults.h"
#include "kernel/handles.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace qv::engine {
namespace {

// Keeps the engine's brushes: a BRUSHOBJ from createBrush sits inside a Brush that also holds its
// pattern surface and the memory a driver allocated for it. createBrush registers the object's
// address, and engineBrush finds the Brush again from it, so other BRUSHOBJs are simply not found.
// Drawing then goes one of two ways: BrushPattern turns the pattern surface into translated cells,
// or BRUSHOBJ_pvGetRbrush has the driver realise the brush, at most once, with memory from
// BRUSHOBJ_pvAllocRbrush. One mutex guards the brush and dithering maps and is not held during
// driver calls.
enum class Realization { NotTried, Done, Failed };

struct Brush {
  BRUSHOBJ bo{};
  BrushDesc desc;
  HSURF hatchSurface = nullptr;
  SURFOBJ* hatch = nullptr;
  HSURF ditherSurface = nullptr;   // a driver's dither tile, the brush's pattern
  SURFOBJ* dither = nullptr;
  Realization realization = Realization::NotTried;
  // Blocks live until the brush is deleted; a later allocation does not free an earlier one.
  std::vector<std::unique_ptr<BYTE[]>> allocations;
};

std::mutex& brushLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<const BRUSHOBJ*, Brush*>& brushes() {
  static std::unordered_map<const BRUSHOBJ*, Brush*> map;
  return map;
}

// The lock covers only the lookup, so the brush must not be deleted while the result is in use.
Brush* engineBrush(const BRUSHOBJ* pbo) {
  if (!pbo) return nullptr;
  std::lock_guard<std::mutex> guard(brushLock());
  auto it = brushes().find(pbo);
  return it == brushes().end() ? nullptr : it->second;
}

// Rows of the six hatches; a row's bit 7 is its leftmost pixel.
const BYTE kHatches[HS_DDI_MAX][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF},  // HS_HORIZONTAL
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},  // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF},  // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS
};

// The pattern surface a brush shows: its hatch bits, the driver's dither tile or the caller's pattern.
SURFOBJ* patternSurface(const Brush& brush) {
  if (brush.hatch) return brush.hatch;
  return brush.dither ? brush.dither : brush.desc.pattern;
}

struct Dithering {
  FLONG caps;
  ULONG cx, cy, format;
};

std::unordered_map<HDEV, Dithering>& ditheringDevices() {
  static std::unordered_map<HDEV, Dithering> map;
  return map;
}

// Copies the record out so that it stays usable after the lock is released, even if
// setDeviceDithering changes or erases the entry.
bool deviceDithering(HDEV hdev, Dithering* out) {
  std::lock_guard<std::mutex> guard(brushLock());
  auto it = ditheringDevices().find(hdev);
  if (it == ditheringDevices().end()) return false;
  *out = it->second;
  return true;
}

// Asks the target's driver to dither a solid brush; false only when memory runs out.
bool ditherSolid(Brush& brush) {
  const BrushDesc& d = brush.desc;
  if (d.rgb == 0xFFFFFFFF || !d.target || !d.target->hdev) return true;
  Dithering dithering;
  if (!deviceDithering(d.target->hdev, &dithering)) return true;
  if (!(dithering.caps & (GCAPS_COLOR_DITHER | GCAPS_MONO_DITHER)) || !dithering.cx || !dithering.cy) return true;
  auto dither = reinterpret_cast<PFN_DrvDitherColor>(deviceFunction(d.target->hdev, INDEX_DrvDitherColor));
  if (!dither) return true;
  // The buffer holds cx x cy ULONGs, more than a tile of any format up to 32 bits a pixel takes.
  size_t cells = size_t(dithering.cx) * size_t(dithering.cy);
  std::unique_ptr<ULONG[]> buffer(new (std::nothrow) ULONG[cells]());
  if (!buffer) return false;
  ULONG mode = (dithering.caps & GCAPS_COLOR_DITHER) ? DM_DEFAULT : DM_MONOCHROME;
  ULONG answer = dither(d.target->dhpdev, mode, d.rgb & 0x00FFFFFF, buffer.get());
  if (answer == DCR_SOLID) {
    brush.bo.iSolidColor = buffer[0];
    return true;
  }
  // Answers other than DCR_SOLID and DCR_DRIVER leave the brush with the solid colour it already
  // has.
  if (answer != DCR_DRIVER) return true;
  SIZEL size{LONG(dithering.cx), LONG(dithering.cy)};
  HBITMAP bitmap = EngCreateBitmap(size, 0, dithering.format, BMF_TOPDOWN, nullptr);
  if (!bitmap) return false;
  brush.ditherSurface = reinterpret_cast<HSURF>(bitmap);
  brush.dither = EngLockSurface(brush.ditherSurface);
  // The tile's rows lie one after another at the surface's stride.
  size_t cb = std::min<size_t>(brush.dither->cjBits, cells * sizeof(ULONG));
  // Copying the smaller of the two sizes keeps both buffers in bounds: an 8 x 8 tile at 8 bpp has
  // 64 bytes of bits against 256 in the buffer.
  std::memcpy(brush.dither->pvBits, buffer.get(), cb);
  // Turns the solid brush into a pattern one: BrushPattern and BRUSHOBJ_pvGetRbrush both test
  // iSolidColor, and iHatch at HS_DDI_MAX keeps the tile from being taken for a hatch with lines.
  brush.bo.iSolidColor = 0xFFFFFFFF;
  brush.desc.iHatch = HS_DDI_MAX;
  return true;
}

}  // namespace

void setDeviceDithering(HDEV hdev, FLONG flGraphicsCaps, ULONG cxDither, ULONG cyDither, ULONG iDitherFormat) {
  std::lock_guard<std::mutex> guard(brushLock());
  if (!flGraphicsCaps) {
    ditheringDevices().erase(hdev);
    return;
  }
  ditheringDevices()[hdev] = Dithering{flGraphicsCaps, cxDither, cyDither, iDitherFormat};
}

const BYTE* hatchBits(ULONG iHatch) { return iHatch < HS_DDI_MAX ? kHatches[iHatch] : nullptr; }

BRUSHOBJ* createBrush(const BrushDesc& desc) {
  auto brush = std::make_unique<Brush>();
  brush->desc = desc;
  brush->bo.iSolidColor = desc.iSolidColor;
  brush->bo.flColorType = desc.flColorType;
  if (desc.iSolidColor == 0xFFFFFFFF) {
    if (desc.iHatch < HS_DDI_MAX) {
      SIZEL size{8, 8};
      HBITMAP bitmap = EngCreateBitmap(size, 4, BMF_1BPP, BMF_TOPDOWN, nullptr);
      if (!bitmap) return nullptr;
      brush->hatchSurface = reinterpret_cast<HSURF>(bitmap);
      brush->hatch = EngLockSurface(brush->hatchSurface);
      for (int row = 0; row < 8; ++row) rowAddress(brush->hatch, row)[0] = kHatches[desc.iHatch][row];
    } else if (!hasBits(desc.pattern)) {
      return fail(ERROR_INVALID_PARAMETER, static_cast<BRUSHOBJ*>(nullptr));
    }
  } else if (!ditherSolid(*brush)) {
    if (brush->dither) EngUnlockSurface(brush->dither);
    if (brush->ditherSurface) EngDeleteSurface(brush->ditherSurface);
    return fail(ERROR_NOT_ENOUGH_MEMORY, static_cast<BRUSHOBJ*>(nullptr));
  }
  Brush* object = brush.release();
  std::lock_guard<std::mutex> guard(brushLock());
  // The key is the address of the bo member, so the Brush must stay where it is until deleteBrush.
  brushes()[&object->bo] = object;
  return &object->bo;
}

void deleteBrush(BRUSHOBJ* pbo) {
  Brush* brush;
  {
    // Unregistered first, under the lock, so that lookups stop finding the brush before its
    // surfaces and memory go. A pointer that is not in the map is left alone.
    std::lock_guard<std::mutex> guard(brushLock());
    auto it = brushes().find(pbo);
    if (it == brushes().end()) return;
    brush = it->second;
    brushes().erase(it);
  }
  if (brush->hatch) {
    EngUnlockSurface(brush->hatch);
    EngDeleteSurface(brush->hatchSurface);
  }
  if (brush->dither) {
    EngUnlockSurface(brush->dither);
    EngDeleteSurface(brush->ditherSurface);
  }
  delete brush;
}

BrushPattern::BrushPattern(BRUSHOBJ* pbo, const POINTL& origin) : origin_(origin) {
  if (!pbo) return;
  // A solid colour needs no Brush, so this also works for a BRUSHOBJ that is not in the map.
  if (pbo->iSolidColor != 0xFFFFFFFF) {
    solid_ = valid_ = true;
    color_ = pbo->iSolidColor;
    return;
  }
  Brush* brush = engineBrush(pbo);
  SURFOBJ* pattern = brush ? patternSurface(*brush) : nullptr;
  if (!hasBits(pattern)) return;
  width_ = pattern->sizlBitmap.cx;
  height_ = pattern->sizlBitmap.cy;
  cells_.resize(size_t(width_) * size_t(height_));
  bool hatch = brush->desc.iHatch < HS_DDI_MAX;
  if (hatch) lines_.resize(cells_.size());
  for (LONG y = 0; y < height_; ++y) {
    ULONG* row = &cells_[size_t(y) * size_t(width_)];
    readRow(pattern, 0, y, width_, row);
    for (LONG x = 0; x < width_; ++x) {
      // The raw pattern value has to be tested before the next line overwrites it with a
      // translated colour: hatch bits 0 and 1 may both map to nonzero colours.
      if (hatch) lines_[size_t(y) * size_t(width_) + size_t(x)] = row[x] != 0;
      row[x] = XLATEOBJ_iXlate(brush->desc.xlate, row[x]);
    }
  }
  valid_ = true;
}

void BrushPattern::lineRow(LONG x, LONG y, LONG n, bool* onLine) const {
  if (lines_.empty()) {
    for (LONG i = 0; i < n; ++i) onLine[i] = true;
    return;
  }
  // % keeps the sign of the dividend, so a pixel left of or above the origin needs width_ or
  // height_ added: with width_ 8 and x - origin_.x = -3, the remainder -3 becomes column 5. row()
  // takes the same steps, so onLine[i] describes values[i].
  LONG py = (y - origin_.y) % height_;
  if (py < 0) py += height_;
  LONG px = (x - origin_.x) % width_;
  if (px < 0) px += width_;
  for (LONG i = 0; i < n; ++i) {
    onLine[i] = lines_[size_t(py) * size_t(width_) + size_t(px)];
    if (++px == width_) px = 0;
  }
}

void BrushPattern::row(LONG x, LONG y, LONG n, ULONG* values) const {
  if (solid_) {
    for (LONG i = 0; i < n; ++i) values[i] = color_;
    return;
  }
  LONG py = (y - origin_.y) % height_;
  if (py < 0) py += height_;
  const ULONG* cells = &cells_[size_t(py) * size_t(width_)];
  LONG px = (x - origin_.x) % width_;
  if (px < 0) px += width_;
  for (LONG i = 0; i < n; ++i) {
    values[i] = cells[px];
    if (++px == width_) px = 0;
  }
}

}  // namespace qv::engine

using namespace qv::engine;

extern "C" {

PVOID APIENTRY BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
  Brush* brush = engineBrush(pbo);
  if (!brush) return qv::fail(ERROR_INVALID_PARAMETER, PVOID(nullptr));
  DWORD injected;
  if (qv::injectedFault("BRUSHOBJ_pvAllocRbrush", &injected)) return qv::fail(injected, PVOID(nullptr));
  if (cj > 0x7FFFFFFF) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, PVOID(nullptr));
  // Zeroed, and at least one byte long, so a request for 0 bytes still gets a block of its own.
  std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[cj ? cj : 1]());
  if (!block) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, PVOID(nullptr));
  PVOID result = block.get();
  brush->allocations.push_back(std::move(block));
  // The latest block is the realisation once the driver's DrvRealizeBrush succeeds.
  pbo->pvRbrush = result;
  return result;
}

PVOID APIENTRY BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  Brush* brush = engineBrush(pbo);
  if (!brush) return pbo ? pbo->pvRbrush : nullptr;
  if (pbo->iSolidColor != 0xFFFFFFFF) return nullptr;  // solid brushes draw from iSolidColor
  if (brush->realization == Realization::Done) return pbo->pvRbrush;
  if (brush->realization == Realization::Failed) return nullptr;
  // Set before the driver runs: a nested request for this brush during DrvRealizeBrush gets null
  // instead of starting another realisation, and a failure is not tried again.
  brush->realization = Realization::Failed;
  SURFOBJ* target = brush->desc.target;
  auto realize = target ? reinterpret_cast<PFN_DrvRealizeBrush>(deviceFunction(target->hdev, INDEX_DrvRealizeBrush))
                        : nullptr;
  if (!realize) return nullptr;
  // Cleared so that the check after the call sees only what this realisation stored.
  pbo->pvRbrush = nullptr;
  // brushLock must not be held here: a driver calls BRUSHOBJ_pvAllocRbrush from its realisation,
  // which takes the lock through engineBrush, and std::mutex is not recursive.
  BOOL ok = realize(pbo, target, patternSurface(*brush), nullptr, brush->desc.xlate, brush->desc.iHatch);
  if (!ok || !pbo->pvRbrush) {
    pbo->pvRbrush = nullptr;
    return nullptr;
  }
  brush->realization = Realization::Done;
  return pbo->pvRbrush;
}

ULONG APIENTRY BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) { return pbo ? pbo->iSolidColor : 0xFFFFFFFF; }

}  // extern "C"
