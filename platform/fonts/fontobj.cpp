// The FONTOBJ queries drivers make of a realized font, and the test hooks that make them fail.
#include "fonts/font_queries.h"
#include "fonts/font_realization.h"
#include "gdi/printer_dc.h"
#include "kernel/handles.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace qv::fonts {

namespace {

// Answers the queries a driver makes of a FONTOBJ and lets tests bend those answers. The driver
// queries turn the pointer into its FontRealization through realizationFor, which is also where a
// query switched off by a test fails; metrics and transform ask the printer DC's device fonts
// first. The switches are process-wide atomics, while the fonts made by tests and the replaced
// file images sit in two maps keyed by FONTOBJ address under one lock. A test font lives from
// QvFontsCreateFont until QvFontsDeleteFont, which also drops its replaced image.
std::atomic<ULONG> failingQueries{0};
// Zero means no override, so a count of zero glyphs cannot be forced.
std::atomic<ULONG> glyphCountOverride{0};
std::atomic<bool> emptyBlanks{false};

// Fonts the tests made from a chosen file, owned here until deleted.
std::mutex& madeLock() {
  // Guards replacedFiles() as well as madeFonts(), so deleting a font can take both entries out in
  // one step.
  static std::mutex lock;
  return lock;
}
// The key is the address of the FONTOBJ inside the owned realization; moving the unique_ptr into
// the map does not move that object, so the key stays valid.
std::map<FONTOBJ*, std::unique_ptr<FontRealization>>& madeFonts() {
  static std::map<FONTOBJ*, std::unique_ptr<FontRealization>> fonts;
  return fonts;
}

// Query n owns bit n: 3 gives 8. Zero and anything above 31 give no bit, which keeps the shift
// defined and means such a query never counts as failing.
ULONG queryBit(ULONG query) { return query >= 1 && query <= 31 ? 1u << query : 0; }

// The realization behind a FONTOBJ for a query that may be made to fail.
FontRealization* realizationFor(FONTOBJ* pfo, ULONG query) {
  FontRealization* font = pfo ? FontRealization::from(pfo) : nullptr;
  // The pointer is checked before the switch, so a bad FONTOBJ reports an invalid parameter even
  // while its query is set to fail.
  if (!font) return qv::fail(ERROR_INVALID_PARAMETER, static_cast<FontRealization*>(nullptr));
  if (queryFails(query)) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, static_cast<FontRealization*>(nullptr));
  return font;
}

// Images the tests hand out in place of a font's file (exactly sized, so a read past them is caught).
struct ReplacedFile {
  std::unique_ptr<BYTE[]> bytes;
  ULONG cb = 0;
};
std::map<FONTOBJ*, ReplacedFile>& replacedFiles() {
  static std::map<FONTOBJ*, ReplacedFile> files;
  return files;
}

}  // namespace

bool queryFails(ULONG query) { return (failingQueries.load() & queryBit(query)) != 0; }

ULONG forcedGlyphCount() { return glyphCountOverride.load(); }

bool emptyBlankGlyphs() { return emptyBlanks.load(); }

}  // namespace qv::fonts

using namespace qv::fonts;

extern "C" {

PIFIMETRICS APIENTRY FONTOBJ_pifi(FONTOBJ* pfo) {
  // A device font is answered here, before realizationFor, so the failure switch does not touch
  // it.
  if (const IFIMETRICS* device = qv::gdi::deviceFontMetrics(pfo)) return const_cast<PIFIMETRICS>(device);
  FontRealization* font = realizationFor(pfo, QV_FONTQUERY_PIFI);
  return font ? font->ifiMetrics() : nullptr;
}

XFORMOBJ* APIENTRY FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
  if (XFORMOBJ* device = qv::gdi::deviceFontXform(pfo)) return device;
  FontRealization* font = realizationFor(pfo, QV_FONTQUERY_XFORM);
  return font ? font->xformObj() : nullptr;
}

PVOID APIENTRY FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile) {
  // Cleared first, so each failing path leaves a size of 0 beside the null pointer.
  if (pcjFile) *pcjFile = 0;
  FontRealization* font = realizationFor(pfo, QV_FONTQUERY_TRUETYPEFILE);
  if (!font) return nullptr;
  {
    std::lock_guard<std::mutex> guard(madeLock());
    auto it = replacedFiles().find(pfo);
    if (it != replacedFiles().end()) {
      if (pcjFile) *pcjFile = it->second.cb;
      return it->second.bytes.get();
    }
  }
  const std::vector<BYTE>& file = font->fileImage();
  if (pcjFile) *pcjFile = ULONG(file.size());
  return const_cast<BYTE*>(file.data());
}

ULONG APIENTRY FONTOBJ_cGetAllGlyphHandles(FONTOBJ* pfo, HGLYPH* phg) {
  FontRealization* font = realizationFor(pfo, QV_FONTQUERY_ALLGLYPHHANDLES);
  if (!font) return 0;
  // With a null phg only the count comes back; a caller must size its array by that count, forced
  // or not. Handles are glyph indices, so the list is simply 0 to count - 1.
  ULONG count = forcedGlyphCount() ? forcedGlyphCount() : font->glyphCount();
  if (phg)
    for (ULONG i = 0; i < count; ++i) phg[i] = i;
  return count;
}

VOID APIENTRY QvFontsFailQuery(ULONG iQuery, BOOL fail) {
  ULONG bits = iQuery == QV_FONTQUERY_ALL ? ~0u : queryBit(iQuery);
  if (fail)
    failingQueries.fetch_or(bits);
  else
    failingQueries.fetch_and(~bits);
}

VOID APIENTRY QvFontsSetGlyphCount(ULONG cGlyphs) { glyphCountOverride.store(cGlyphs); }

VOID APIENTRY QvFontsEmptyBlankGlyphs(BOOL fEmpty) { emptyBlanks.store(fEmpty != FALSE); }

FONTOBJ* APIENTRY QvFontsCreateFont(LPCSTR pszHostPath, LONG iFace, LONG lEmPixels, FLONG flFontType,
                                    LPCWSTR pwszFaceName) {
  if (!pszHostPath || lEmPixels <= 0) return qv::fail(ERROR_INVALID_PARAMETER, static_cast<FONTOBJ*>(nullptr));
  std::vector<FontFace> faces;
  if (!readFontFile(pszHostPath, faces)) return nullptr;
  FontFace* chosen = nullptr;
  for (FontFace& f : faces)
    if (f.index == iFace) chosen = &f;
  if (!chosen) return qv::fail(ERROR_FILE_NOT_FOUND, static_cast<FONTOBJ*>(nullptr));
  FontMatch match;
  // The match gets its own copy of the face, because the faces vector ends with this call.
  match.face = std::make_shared<const FontFace>(*chosen);
  match.simulateBold = (flFontType & FO_SIM_BOLD) != 0;
  match.simulateItalic = (flFontType & FO_SIM_ITALIC) != 0;
  RealizeRequest request;
  // A negative height asks for the em height rather than the cell height, so 100 becomes -100.
  request.lf.lfHeight = -lEmPixels;
  std::u16string face = pwszFaceName ? std::u16string(pwszFaceName) : std::u16string();
  std::unique_ptr<FontRealization> font = FontRealization::createFromFace(match, request, face);
  if (!font) return nullptr;
  FONTOBJ* pfo = font->fontObj();
  const FLONG types = FO_TYPE_RASTER | FO_TYPE_DEVICE | FO_TYPE_TRUETYPE | FO_TYPE_OPENTYPE;
  // The type bits are replaced as a group, and only when the caller names at least one; passing
  // just FO_SIM_BOLD keeps the types the realization set itself.
  if (flFontType & types) pfo->flFontType = (pfo->flFontType & ~types) | (flFontType & types);
  std::lock_guard<std::mutex> guard(madeLock());
  madeFonts()[pfo] = std::move(font);
  return pfo;
}

VOID APIENTRY QvFontsDeleteFont(FONTOBJ* pfo) {
  // Declared outside the locked block so that the realization is destroyed after madeLock() is
  // released.
  std::unique_ptr<FontRealization> font;
  {
    std::lock_guard<std::mutex> guard(madeLock());
    auto it = madeFonts().find(pfo);
    if (it == madeFonts().end()) return;
    font = std::move(it->second);
    madeFonts().erase(it);
    replacedFiles().erase(pfo);
  }
}

ULONG APIENTRY QvFontsGlyphIndex(FONTOBJ* pfo, ULONG ch) {
  // Looks the font up directly, so failing queries do not affect it.
  FontRealization* font = pfo ? FontRealization::from(pfo) : nullptr;
  return font ? ULONG(font->glyphIndex(ch)) : 0;
}

VOID APIENTRY QvFontsReplaceFile(FONTOBJ* pfo, const VOID* pvFile, ULONG cjFile) {
  std::lock_guard<std::mutex> guard(madeLock());
  if (!pvFile) {
    replacedFiles().erase(pfo);
    return;
  }
  ReplacedFile& file = replacedFiles()[pfo];
  // At least one byte is allocated, so an empty image still yields a non-null pointer with size 0.
  // The previous image is freed here, ending pointers handed out for it.
  file.bytes.reset(new BYTE[cjFile ? cjFile : 1]);
  if (cjFile) std::memcpy(file.bytes.get(), pvFile, cjFile);
  file.cb = cjFile;
}

}  // extern "C"
