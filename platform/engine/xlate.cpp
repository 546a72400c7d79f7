// XLATEOBJ_iXlate, XLATEOBJ_cGetPalette and XLATEOBJ_piVector over the engine's translations.
#include "engine/xlate.h"

#include "engine/pixel.h"
#include "kernel/handles.h"

#include <mutex>
#include <unordered_map>

namespace qv::engine {

// Turns pixel values of one format into those of another. createXlate and createTableXlate build
// the public XLATEOBJ together with its palettes, rules and table, and enter lists it by address
// until deleteXlate removes it. flXlate selects the path: trivial returns the value, a table looks
// it up, and otherwise the value is decoded to a colour and encoded for the destination or reduced
// to mono. The mutex covers only the list, so a translation must not be deleted while in use.
struct XlateData {
  XLATEOBJ xo{};
  std::shared_ptr<const Palette> src;
  std::shared_ptr<const Palette> dst;
  XlateRules rules;
  bool hasRules = false;
  std::vector<ULONG> sourceColors;  // the colours of an indexed source, after the mono rule
  std::vector<ULONG> table;
};

namespace {

std::mutex& xlateLock() {
  static std::mutex lock;
  return lock;
}

// Every translation the engine made, by the address of its XLATEOBJ.
std::unordered_map<const XLATEOBJ*, XlateData*>& live() {
  static std::unordered_map<const XLATEOBJ*, XlateData*> map;
  return map;
}

// Gives null for an XLATEOBJ that is not listed; callers then fall back to default palettes or the
// public fields.
XlateData* engineXlate(XLATEOBJ* pxlo) {
  if (!pxlo) return nullptr;
  std::lock_guard<std::mutex> guard(xlateLock());
  auto it = live().find(pxlo);
  return it == live().end() ? nullptr : it->second;
}

bool samePalette(const Palette& a, const Palette& b) {
  if (&a == &b) return true;
  if (a.mode != b.mode) return false;
  // Order matters: the same colours at other indexes make a different palette.
  if (a.mode == PAL_INDEXED) return a.entries == b.entries;
  if (a.mode == PAL_BITFIELDS) return a.masks[0] == b.masks[0] && a.masks[1] == b.masks[1] && a.masks[2] == b.masks[2];
  return true;
}

ULONG translateColor(const XlateData& x, COLORREF color) {
  // Background colour becomes 1 and everything else 0. Only the low 24 bits count, so 0x02FFFFFF
  // matches a background of 0xFFFFFF.
  if (x.hasRules && x.rules.toMono) return (color & 0xFFFFFF) == (x.rules.backColor & 0xFFFFFF) ? 1 : 0;
  return x.dst->encode(color);
}

// Takes ownership: from here on the object is freed only through deleteXlate.
XLATEOBJ* enter(std::unique_ptr<XlateData> x) {
  x->xo.iUniq = nextUniq();
  if (!x->table.empty()) {
    x->xo.cEntries = static_cast<ULONG>(x->table.size());
    // Points into the vector's own buffer, so table must not grow or be replaced after this.
    x->xo.pulXlate = x->table.data();
  }
  XlateData* object = x.release();
  std::lock_guard<std::mutex> guard(xlateLock());
  live()[&object->xo] = object;
  return &object->xo;
}

ULONG copyOut(const ULONG* values, ULONG count, ULONG cPal, ULONG* pPal) {
  // A null pPal asks for the size. Otherwise the result is the number copied: 16 values with cPal
  // 4 give 4.
  if (!pPal) return count;
  ULONG n = cPal < count ? cPal : count;
  for (ULONG i = 0; i < n; ++i) pPal[i] = values[i];
  return n;
}

}  // namespace

XLATEOBJ* createXlate(ULONG srcFormat, HPALETTE hpalSrc, ULONG dstFormat, HPALETTE hpalDst, const XlateRules* rules) {
  auto x = std::make_unique<XlateData>();
  x->src = paletteOrDefault(hpalSrc, srcFormat);
  x->dst = paletteOrDefault(hpalDst, dstFormat);
  // Rules with neither flag set count as no rules, so the translation can still be trivial.
  if (rules) x->rules = *rules, x->hasRules = rules->fromMono || rules->toMono;
  x->xo.iSrcType = static_cast<USHORT>(x->src->mode);
  x->xo.iDstType = static_cast<USHORT>(x->dst->mode);

  // A mono source takes its colours from the rules instead of its palette: value 0 is the text
  // colour, 1 the background.
  if (x->hasRules && x->rules.fromMono)
    x->sourceColors = {x->rules.textColor & 0xFFFFFF, x->rules.backColor & 0xFFFFFF};
  else if (x->src->mode == PAL_INDEXED)
    x->sourceColors = x->src->entries;
  if (x->hasRules && x->rules.fromMono) x->xo.iSrcType = PAL_INDEXED;

  if (x->hasRules && x->rules.toMono) x->xo.flXlate |= XO_TO_MONO;
  bool trivial = !x->hasRules && samePalette(*x->src, *x->dst);
  // An indexed source has few values, so all are translated in advance; other sources go colour by
  // colour. A trivial translation gets the identity table 0, 1, 2... but not XO_TABLE.
  if (!x->sourceColors.empty()) {
    for (ULONG i = 0; i < x->sourceColors.size(); ++i)
      x->table.push_back(trivial ? i : translateColor(*x, x->sourceColors[i]));
    if (!trivial) x->xo.flXlate |= XO_TABLE;
  }
  if (trivial) x->xo.flXlate |= XO_TRIVIAL;
  return enter(std::move(x));
}

// The values are already destination pixels. Source colours are found by decoding them with the
// destination palette, so each index reports the colour it will turn into.
XLATEOBJ* createTableXlate(const ULONG* values, ULONG count, ULONG dstFormat, HPALETTE hpalDst) {
  auto x = std::make_unique<XlateData>();
  x->dst = paletteOrDefault(hpalDst, dstFormat);
  // Picks the smallest indexed format that holds the count: 2 gives 1 bpp, 16 gives 4 bpp, 17
  // gives 8 bpp.
  x->src = defaultPalette(count <= 2 ? BMF_1BPP : count <= 16 ? BMF_4BPP : BMF_8BPP);
  x->table.assign(values, values + count);
  for (ULONG v : x->table) x->sourceColors.push_back(x->dst->decode(v));
  x->xo.iSrcType = PAL_INDEXED;
  x->xo.iDstType = static_cast<USHORT>(x->dst->mode);
  x->xo.flXlate = XO_TABLE;
  return enter(std::move(x));
}

void deleteXlate(XLATEOBJ* pxlo) {
  if (!pxlo) return;
  XlateData* object;
  {
    std::lock_guard<std::mutex> guard(xlateLock());
    auto it = live().find(pxlo);
    // Null or unlisted pointers are ignored. A listed one is erased first, so no new lookup can
    // find it once it is deleted.
    if (it == live().end()) return;
    object = it->second;
    live().erase(it);
  }
  delete object;
}

COLORREF xlateSourceColor(XLATEOBJ* pxlo, ULONG srcFormat, ULONG value) {
  XlateData* x = engineXlate(pxlo);
  if (!x) return defaultPalette(srcFormat)->decode(value);
  // An index past the end reads as colour 0.
  if (!x->sourceColors.empty()) return value < x->sourceColors.size() ? x->sourceColors[value] : 0;
  return x->src->decode(value);
}

std::shared_ptr<const Palette> xlateTargetPalette(XLATEOBJ* pxlo, ULONG dstFormat) {
  XlateData* x = engineXlate(pxlo);
  // Mono results are not encoded with dst, so the format's default palette describes them instead.
  if (x && !(x->hasRules && x->rules.toMono)) return x->dst;
  return defaultPalette(dstFormat);
}

bool xlateToMono(XLATEOBJ* pxlo, COLORREF* backColor) {
  XlateData* x = engineXlate(pxlo);
  if (!x || !x->hasRules || !x->rules.toMono) return false;
  if (backColor) *backColor = x->rules.backColor & 0xFFFFFF;
  return true;
}

// Looks the translation up once, so target and source take no lock for each pixel. The mapping
// must not outlive the translation.
ColorMapping::ColorMapping(XLATEOBJ* pxlo, ULONG srcFormat)
    : xlo_(pxlo), data_(engineXlate(pxlo)), fallback_(defaultPalette(srcFormat)) {}

ULONG ColorMapping::target(ULONG value) const {
  if (!xlo_ || (xlo_->flXlate & XO_TRIVIAL)) return value;
  if (xlo_->flXlate & XO_TABLE) return xlo_->pulXlate && value < xlo_->cEntries ? xlo_->pulXlate[value] : 0;
  return data_ ? translateColor(*data_, data_->src->decode(value)) : value;
}

COLORREF ColorMapping::source(ULONG value) const {
  if (!data_) return fallback_->decode(value);
  if (!data_->sourceColors.empty()) return value < data_->sourceColors.size() ? data_->sourceColors[value] : 0;
  return data_->src->decode(value);
}

}  // namespace qv::engine

using namespace qv::engine;

extern "C" {

ULONG APIENTRY XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
  if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) return iColor;
  // This and the trivial case use only public fields, so they also work for an XLATEOBJ the engine
  // did not list.
  if (pxlo->flXlate & XO_TABLE) return pxlo->pulXlate && iColor < pxlo->cEntries ? pxlo->pulXlate[iColor] : 0;
  XlateData* x = engineXlate(pxlo);
  if (!x) return iColor;
  return translateColor(*x, x->src->decode(iColor));
}

ULONG APIENTRY XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal) {
  XlateData* x = engineXlate(pxlo);
  if (!x) return qv::fail(ERROR_INVALID_PARAMETER, ULONG(0));
  ULONG masks[3];
  static const ULONG kMono[2] = {0x000000, 0xFFFFFF};
  switch (iPal) {
    // A source that is neither indexed nor mono has no colour list, so this returns 0.
    case XO_SRCPALETTE: return copyOut(x->sourceColors.data(), static_cast<ULONG>(x->sourceColors.size()), cPal, pPal);
    case XO_DESTPALETTE:
    case XO_DESTDCPALETTE:
      if (x->hasRules && x->rules.toMono) return copyOut(kMono, 2, cPal, pPal);
      return copyOut(x->dst->entries.data(), static_cast<ULONG>(x->dst->entries.size()), cPal, pPal);
    case XO_SRCBITFIELDS:
    case XO_DESTBITFIELDS: {
      const Palette& palette = iPal == XO_SRCBITFIELDS ? *x->src : *x->dst;
      if (!palette.channelMasks(masks)) return 0;
      // Masks are all or nothing, unlike palettes, which may be copied in part.
      if (pPal && cPal < 3) return qv::fail(ERROR_INSUFFICIENT_BUFFER, ULONG(0));
      return copyOut(masks, 3, cPal, pPal);
    }
    default: return qv::fail(ERROR_INVALID_PARAMETER, ULONG(0));
  }
}

PULONG APIENTRY XLATEOBJ_piVector(XLATEOBJ* pxlo) {
  // Null for a trivial translation even when it holds an identity table.
  return pxlo && (pxlo->flXlate & XO_TABLE) ? pxlo->pulXlate : nullptr;
}

}  // extern "C"
