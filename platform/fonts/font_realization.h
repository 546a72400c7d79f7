// A realized font: a matched face at a size and transform, as the engine hands it to drivers
// (the FONTOBJ, its IFIMETRICS and transform), and the glyph provider behind FONTOBJ_cGetGlyphs
// over FreeType. Glyph handles are the face's glyph indices.
#pragma once

#include "engine/glyph_provider.h"
#include "engine/path_builder.h"
#include "engine/xform_object.h"
#include "fonts/font_mapper.h"
#include "fonts/freetype_library.h"

#include <windows.h>
#include <winddi.h>
#include <winddi_font.h>

#include <memory>
#include <vector>

namespace qv::fonts {

// What GDI asks for: the logical font, the transform of logical vectors to device pixels (y down,
// no translation) and the device's resolution.
struct RealizeRequest {
  LOGFONTW lf{};
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1;
  LONG dpiX = 96, dpiY = 96;
};

class FontRealization : public qv::engine::GlyphProvider {
 public:
  // nullptr with the last error set when no face matches or its file cannot be read.
  static std::unique_ptr<FontRealization> create(const RealizeRequest& request);
  // A realization of a chosen face (tests): the simulations given, the face name replaced when
  // faceName is not empty.
  static std::unique_ptr<FontRealization> createFromFace(const FontMatch& match, const RealizeRequest& request,
                                                         const std::u16string& faceName);
  ~FontRealization() override;
  FontRealization(const FontRealization&) = delete;
  FontRealization& operator=(const FontRealization&) = delete;

  // The realization behind a FONTOBJ, or nullptr for any other pointer.
  static FontRealization* from(FONTOBJ* pfo);

  FONTOBJ* fontObj() { return &fo_; }
  const FontMatch& match() const { return match_; }
  IFIMETRICS* ifiMetrics() { return reinterpret_cast<IFIMETRICS*>(ifi_.data()); }
  // Design units (y down) to device pixels.
  XFORMOBJ* xformObj() { return xform_.xformObj(); }
  const EngineXform& xform() const { return xform_; }
  const std::vector<BYTE>& fileImage() const { return *file_; }
  ULONG glyphCount() const;
  // The glyph of a character through the face's cmap; 0 (the missing glyph) when it has none.
  HGLYPH glyphIndex(ULONG character) const;
  // The font's em in device pixels (the length of the transformed em-high vector).
  double emPixels() const;
  // The hinted advance of a glyph along the baseline in whole device pixels; -1 when the glyph
  // cannot be loaded.
  LONG advancePixels(HGLYPH hg);

  GLYPHDATA* glyph(FONTOBJ* pfo, HGLYPH hg, ULONG mode) override;

  // Loads a glyph's outline through the font's transform followed by `extra` (FreeType's y-up
  // convention), simulations included; the slot is valid while the caller holds freetypeLock().
  FT_GlyphSlot loadTransformed(HGLYPH hg, const FT_Matrix& extra);

 private:
  FontRealization() = default;
  bool setUp(const RealizeRequest& request);
  bool setUpMatched(const RealizeRequest& request);
  void buildIfiMetrics(LONG dpiX, LONG dpiY);
  // Loads the glyph through the transform (and the simulations) into the face's slot.
  bool loadGlyph(HGLYPH hg);
  GLYPHDATA* bitsOf(HGLYPH hg);
  GLYPHDATA* pathOf(HGLYPH hg);
  void fillMetrics(HGLYPH hg);

  FONTOBJ fo_{};
  FontMatch match_;
  std::shared_ptr<const std::vector<BYTE>> file_;
  FT_Face face_ = nullptr;
  EngineXform xform_;
  std::vector<BYTE> ifi_;
  std::u16string faceNameOverride_;
  std::vector<BYTE> bits_;
  EnginePath path_;
  GLYPHDATA data_{};
  FT_Matrix matrix_{};
};

}  // namespace qv::fonts
