// The FONTOBJ queries drivers make of a realized font, and the test hooks that make them fail.
#include "fonts/font_queries.h"
#include "fonts/font_realization.h"

#include "kernel/handles.h"

#include <atomic>

namespace qv::fonts {

namespace {

std::atomic<ULONG> failingQueries{0};
std::atomic<ULONG> glyphCountOverride{0};

ULONG queryBit(ULONG query) { return query >= 1 && query <= 31 ? 1u << query : 0; }

// The realization behind a FONTOBJ for a query that may be made to fail.
FontRealization* realizationFor(FONTOBJ* pfo, ULONG query) {
  FontRealization* font = pfo ? FontRealization::from(pfo) : nullptr;
  if (!font) return qv::fail(ERROR_INVALID_PARAMETER, static_cast<FontRealization*>(nullptr));
  if (queryFails(query)) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, static_cast<FontRealization*>(nullptr));
  return font;
}

}  // namespace

bool queryFails(ULONG query) { return (failingQueries.load() & queryBit(query)) != 0; }

ULONG forcedGlyphCount() { return glyphCountOverride.load(); }

}  // namespace qv::fonts

using namespace qv::fonts;

extern "C" {

PIFIMETRICS APIENTRY FONTOBJ_pifi(FONTOBJ* pfo) {
  FontRealization* font = realizationFor(pfo, QV_FONTQUERY_PIFI);
  return font ? font->ifiMetrics() : nullptr;
}

XFORMOBJ* APIENTRY FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
  FontRealization* font = realizationFor(pfo, QV_FONTQUERY_XFORM);
  return font ? font->xformObj() : nullptr;
}

PVOID APIENTRY FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile) {
  if (pcjFile) *pcjFile = 0;
  FontRealization* font = realizationFor(pfo, QV_FONTQUERY_TRUETYPEFILE);
  if (!font) return nullptr;
  const std::vector<BYTE>& file = font->fileImage();
  if (pcjFile) *pcjFile = ULONG(file.size());
  return const_cast<BYTE*>(file.data());
}

ULONG APIENTRY FONTOBJ_cGetAllGlyphHandles(FONTOBJ* pfo, HGLYPH* phg) {
  FontRealization* font = realizationFor(pfo, QV_FONTQUERY_ALLGLYPHHANDLES);
  if (!font) return 0;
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

}  // extern "C"
