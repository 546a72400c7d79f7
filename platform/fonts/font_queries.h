// The test hooks that make FONTOBJ queries fail, the forced glyph count and empty blank glyphs.
#pragma once

#include <windows.h>

namespace qv::fonts {

bool queryFails(ULONG query);
// 0 when no count is forced.
ULONG forcedGlyphCount();
// True when a glyph without ink is to give bits of no pixels rather than one blank pixel.
bool emptyBlankGlyphs();

}  // namespace qv::fonts
