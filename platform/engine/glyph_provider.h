// Fonts and strings as the engine hands them to drivers: FONTOBJ glyph data comes from a glyph
// provider (the font rasteriser, or a fake in tests), STROBJ positions from the string GDI built.
#pragma once

#include <winddi.h>
#include <windows.h>

#include <vector>

namespace qv::engine {

// What FONTOBJ_cGetGlyphs reads: one glyph's data in the mode asked (FO_GLYPHBITS: gdf.pgb with
// 1-bpp rows padded to bytes, most significant bit leftmost; FO_PATHOBJ: gdf.ppo). The data stays
// valid until the provider is asked for another glyph of the same font or detached.
class GlyphProvider {
 public:
  virtual ~GlyphProvider() = default;
  // nullptr when the font has no such glyph or cannot give it in that mode.
  virtual GLYPHDATA* glyph(FONTOBJ* pfo, HGLYPH hg, ULONG mode) = 0;
};

// Attaches a provider to a font object for as long as GDI uses it; nullptr detaches it.
void attachGlyphProvider(FONTOBJ* pfo, GlyphProvider* provider);
GlyphProvider* glyphProviderOf(FONTOBJ* pfo);

// A string of glyphs behind a STROBJ: its positions, enumerated in one batch.
class EngineString {
 public:
  // `glyphs` are copied; `text` (may be NULL) must outlive the string.
  EngineString(const GLYPHPOS* glyphs, ULONG count, LPWSTR text = nullptr, ULONG codePage = 1252);
  ~EngineString();
  EngineString(const EngineString&) = delete;
  EngineString& operator=(const EngineString&) = delete;

  STROBJ* strObj() { return &so_; }
  ULONG codePage() const { return codePage_; }
  void enumStart() { next_ = 0; }
  // Hands out the next batch of positions (all at once unless a test set a batch size); true
  // while more batches follow.
  bool enumNext(ULONG* count, GLYPHPOS** glyphs);

  static EngineString* from(STROBJ* pstro);

 private:
  STROBJ so_{};
  std::vector<GLYPHPOS> glyphs_;
  ULONG codePage_;
  ULONG batch_;      // positions per batch, 0 for all at once
  size_t next_ = 0;  // the first position of the next batch
};

// The glyph positions of any STROBJ: the engine's own through enumeration, a foreign one's pgp.
// Bounded by cGlyphs.
std::vector<GLYPHPOS> stringGlyphs(STROBJ* pstro);

}  // namespace qv::engine

