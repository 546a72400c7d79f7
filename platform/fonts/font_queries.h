// The test hooks that make FONTOBJ queries fail, and the forced glyph count.
#pragma once

#include <windows.h>

namespace qv::fonts {

bool queryFails(ULONG query);
// 0 when no count is forced.
ULONG forcedGlyphCount();

}  // namespace qv::fonts
