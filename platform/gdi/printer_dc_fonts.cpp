// The printer's own fonts: read from the driver through DrvQueryFont and DrvQueryFontTree, checked
// and copied, and realised as FO_TYPE_DEVICE fonts whose widths DrvQueryAdvanceWidths gives.
#include "gdi/printer_dc.h"
#include "kernel/unicode.h"

#include <windows.h>
#include <winddi.h>
#include <winddi_font.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>
#include <unordered_map>

namespace qv::gdi {
namespace {

using QueryFontProc = PIFIMETRICS(APIENTRY*)(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR*);
using QueryFontTreeProc = PVOID(APIENTRY*)(DHPDEV, ULONG_PTR, ULONG, ULONG, ULONG_PTR*);
using QueryAdvanceWidthsProc = BOOL(APIENTRY*)(DHPDEV, FONTOBJ*, ULONG, HGLYPH*, PVOID, ULONG);
using FreeProc = void(APIENTRY*)(PVOID, ULONG_PTR);

// Records larger than these are not believed.
constexpr ULONG kMaxIfiBytes = 1u << 16;
constexpr ULONG kMaxFaces = 1024;
constexpr ULONG kMaxRuns = 0x10000;

// Shared by all printer DCs, hence atomic: each new device font takes the next value as its iUniq.
std::atomic<ULONG> nextUniq{0x70000000};

// A copy of the driver's IFIMETRICS with its family name; false when the record does not hold up.
bool readMetrics(const IFIMETRICS* ifi, DeviceFace& face) {
  // The size is checked before the copy, since cjThis decides how many bytes are read from the
  // driver's memory.
  if (!ifi || ifi->cjThis < sizeof(IFIMETRICS) || ifi->cjThis > kMaxIfiBytes) return false;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(ifi);
  face.ifi.assign(bytes, bytes + ifi->cjThis);
  const IFIMETRICS& m = *face.metrics();
  if (m.fwdUnitsPerEm <= 0) return false;
  // The name's offset must lie past the fixed part of the record and before its end; the loop
  // below relies on both.
  if (m.dpwszFamilyName < static_cast<PTRDIFF>(sizeof(IFIMETRICS)) ||
      m.dpwszFamilyName >= static_cast<PTRDIFF>(m.cjThis))
    return false;
  // The name must end inside the record.
  const BYTE* at = face.ifi.data() + m.dpwszFamilyName;
  const BYTE* end = face.ifi.data() + m.cjThis;
  for (; at + 1 < end; at += 2) {
    // The name is put together bytewise, low byte first, so its offset need not be even: 0x41,
    // 0x00 gives 'A'.
    WCHAR wc = static_cast<WCHAR>(at[0] | (at[1] << 8));
    if (wc == 0) return !face.family.empty();
    face.family += wc;
  }
  return false;
}

// The character runs of a glyph set, each glyph handle its own or the character itself.
bool readGlyphSet(const FD_GLYPHSET* set, DeviceFace& face) {
  if (!set || set->cRuns > kMaxRuns) return false;
  // A cjThis of 0 skips this check; any other value must cover all cRuns run records.
  if (set->cjThis && set->cjThis < offsetof(FD_GLYPHSET, awcrun) + set->cRuns * sizeof(WCRUN)) return false;
  for (ULONG r = 0; r < set->cRuns; ++r) {
    const WCRUN& run = set->awcrun[r];
    // A run must stay within 16-bit characters: wcLow 0xFFF0 with 0x10 glyphs just fits, with 0x11
    // it would wrap round to 0.
    if (ULONG(run.wcLow) + run.cGlyphs > 0x10000) return false;
    for (USHORT i = 0; i < run.cGlyphs; ++i)
      face.glyphs.emplace_back(static_cast<WCHAR>(run.wcLow + i), run.phg ? run.phg[i] : HGLYPH(run.wcLow + i));
  }
  // DeviceFace::glyph searches by bisection and needs this order. For a character listed twice,
  // the lowest handle comes first and wins.
  std::sort(face.glyphs.begin(), face.glyphs.end());
  return true;
}

// Fills pdc.faces with the faces that pass both checks; a bad one is skipped and the rest are
// still read. The flag is set first, so a driver without the query functions is not asked again
// until ResetDCW clears it.
void readFaces(PrinterDc& pdc) {
  pdc.facesRead = true;
  auto queryFont = reinterpret_cast<QueryFontProc>(pdc.function(INDEX_DrvQueryFont));
  auto queryTree = reinterpret_cast<QueryFontTreeProc>(pdc.function(INDEX_DrvQueryFontTree));
  auto release = reinterpret_cast<FreeProc>(pdc.function(INDEX_DrvFree));
  if (!queryFont || !queryTree) return;
  ULONG count = std::min<ULONG>(pdc.devInfo.cFonts, kMaxFaces);
  // Driver face numbers start at 1, and 0 is not a face.
  for (ULONG iFace = 1; iFace <= count; ++iFace) {
    DeviceFace face;
    face.iFace = iFace;
    ULONG_PTR id = 0;
    bool ok = readMetrics(queryFont(pdc.dhpdev, 0, iFace, &id), face);
    // The face holds its own copy by now, so the driver's record can go, accepted or not.
    if (release) release(nullptr, id);
    if (!ok) continue;
    id = 0;
    PVOID tree = queryTree(pdc.dhpdev, 0, iFace, QFT_GLYPHSET, &id);
    ok = readGlyphSet(static_cast<const FD_GLYPHSET*>(tree), face);
    if (release && tree) release(tree, id);
    if (ok) pdc.faces.push_back(std::move(face));
  }
}

std::mutex& fontsLock() {
  static std::mutex lock;
  return lock;
}

// Every live device font, by its FONTOBJ.
std::unordered_map<const FONTOBJ*, DeviceFont*>& liveFonts() {
  // Allocated once and never deleted, so a font destroyed during program exit still finds the map
  // to remove itself from.
  static auto* fonts = new std::unordered_map<const FONTOBJ*, DeviceFont*>;
  return *fonts;
}

// Looks the pointer up by address without reading through it; a FONTOBJ that is not a live device
// font gives nullptr.
DeviceFont* liveFont(FONTOBJ* pfo) {
  std::lock_guard<std::mutex> guard(fontsLock());
  auto it = liveFonts().find(pfo);
  return it == liveFonts().end() ? nullptr : it->second;
}

}  // namespace

// Registers the address of the member fo, so a DeviceFont must not move in memory while it lives;
// PrinterDc holds it by unique_ptr for that reason.
DeviceFont::DeviceFont() {
  std::lock_guard<std::mutex> guard(fontsLock());
  liveFonts()[&fo] = this;
}

DeviceFont::~DeviceFont() {
  std::lock_guard<std::mutex> guard(fontsLock());
  liveFonts().erase(&fo);
}

// The result points into the face's own copy of the record and lasts only as long as that face.
const IFIMETRICS* deviceFontMetrics(FONTOBJ* pfo) {
  DeviceFont* font = liveFont(pfo);
  return font ? font->face->metrics() : nullptr;
}

XFORMOBJ* deviceFontXform(FONTOBJ* pfo) {
  DeviceFont* font = liveFont(pfo);
  return font ? font->xform.xformObj() : nullptr;
}

// Falls back to the face's default character when wc has no glyph, and to handle 0 when that has
// none either.
HGLYPH DeviceFace::glyph(WCHAR wc) const {
  auto find = [&](WCHAR c) -> const std::pair<WCHAR, HGLYPH>* {
    auto it = std::lower_bound(glyphs.begin(), glyphs.end(), std::pair<WCHAR, HGLYPH>(c, 0),
                               [](const auto& a, const auto& b) { return a.first < b.first; });
    return it != glyphs.end() && it->first == c ? &*it : nullptr;
  };
  if (auto* own = find(wc)) return own->second;
  if (auto* fallback = find(metrics()->wcDefaultChar)) return fallback->second;
  return 0;
}

// Reads the faces on first use. The pointer returned is into pdc.faces and goes stale when
// ResetDCW clears that list. Running out of memory looks like no match.
const DeviceFace* deviceFaceFor(PrinterDc& pdc, const LOGFONTW& lf) {
  if (pdc.devInfo.cFonts == 0 || !lf.lfFaceName[0]) return nullptr;
  try {
    if (!pdc.facesRead) readFaces(pdc);
    // The name may fill all LF_FACESIZE characters with no terminator, so the scan is bounded.
    size_t length = 0;
    while (length < LF_FACESIZE && lf.lfFaceName[length]) ++length;
    std::u16string_view name(lf.lfFaceName, length);
    for (const DeviceFace& face : pdc.faces)
      if (equalsNoCase(face.family, name)) return &face;
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

// Returns the cached font for this face and em or makes one. The PrinterDc owns it, so callers
// must not free it; it also points at the face, which is why ResetDCW drops fonts and faces
// together.
DeviceFont* deviceFont(PrinterDc& pdc, const DeviceFace& face, LONG em, int dpiX, int dpiY) {
  for (auto& font : pdc.deviceFonts)
    if (font->face == &face && font->em == em) return font.get();
  try {
    auto font = std::make_unique<DeviceFont>();
    font->face = &face;
    font->em = em;
    FONTOBJ& fo = font->fo;
    fo.iUniq = nextUniq++;
    fo.iFace = face.iFace;
    fo.flFontType = FO_TYPE_DEVICE;
    fo.sizLogResPpi = SIZE{dpiX, dpiY};
    // Pixels to points: an em of 100 at 600 dpi gives 12.
    fo.ulStyleSize = static_cast<ULONG>(std::lround(em * 72.0 / (dpiY > 0 ? dpiY : 72)));
    const IFIMETRICS& m = *face.metrics();
    // Device pixels per design unit: em 100 over 2000 units is 0.05, so a widest advance of 3000
    // units gives a cxMax of 150.
    const double scale = double(em) / m.fwdUnitsPerEm;
    fo.cxMax = static_cast<ULONG>(std::lround(double(std::max<FWORD>(m.fwdMaxCharInc, 0)) * scale));
    font->xform.set(scale, 0, 0, scale, 0, 0);
    pdc.deviceFonts.push_back(std::move(font));
    return pdc.deviceFonts.back().get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The em of a device face in device pixels for a logical font: a negative height is the em, a
// positive one the cell (ascender and descender), 0 twelve points.
LONG deviceEmFor(DcObject& dc, const LOGFONTW& lf, const DeviceFace& face) {
  const IFIMETRICS& m = *face.metrics();
  const Matrix t = toDevice(dc.state);
  // The length of the transformed vertical unit vector scales the height, so a rotation alone
  // leaves the size unchanged.
  double h = std::abs(double(lf.lfHeight)) * std::hypot(t.m21, t.m22);
  if (lf.lfHeight == 0)
    h = dc.dpiY * 12.0 / 72;
  else if (lf.lfHeight > 0 && m.fwdWinAscender + m.fwdWinDescender > 0)
    h = h * m.fwdUnitsPerEm / (m.fwdWinAscender + m.fwdWinDescender);
  // The bounds keep the em from 1 to 1,000,000, so the rounding fits a LONG and no font gets a
  // zero scale.
  return std::max(1L, LONG(std::lround(std::min(h, 1e6))));
}

// Asks the driver for a single glyph's width. If it has no such function or refuses, the face's
// average width scaled to the em stands in: 500 of 1000 units at em 100 gives 50. Adding 8 before
// the shift rounds to nearest, so 100 sixteenths become 6 pixels and 104 become 7.
LONG deviceAdvance(PrinterDc& pdc, DeviceFont& font, HGLYPH hg) {
  auto widths = reinterpret_cast<QueryAdvanceWidthsProc>(pdc.function(INDEX_DrvQueryAdvanceWidths));
  USHORT width = 0;
  // The driver answers widths in sixteenths of a device pixel.
  if (widths && widths(pdc.dhpdev, &font.fo, QAW_GETWIDTHS, &hg, &width, 1)) return (width + 8) >> 4;
  const IFIMETRICS& m = *font.face->metrics();
  return static_cast<LONG>(std::lround(double(std::max<FWORD>(m.fwdAveCharWidth, 0)) * font.em / m.fwdUnitsPerEm));
}

}  // namespace qv::gdi
