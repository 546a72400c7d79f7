// The font mapper: which installed face a LOGFONT gets, and what the engine simulates for it.
#pragma once

#include "fonts/font_catalog.h"

#include <windows.h>
#include <winddi.h>

#include <string>
#include <string_view>
#include <vector>

namespace qv::fonts {

struct FontMatch {
  FacePtr face;
  bool simulateBold = false;    // asked for 600 or more, the face is lighter
  bool simulateItalic = false;  // asked for italic, the face is upright
};

// The family an alias stands for ("" when the name is no alias); any case.
std::u16string_view aliasFamily(std::u16string_view name);

// Matches in this order: the character set (DEFAULT_CHARSET takes any), the face name or its
// alias, the pitch and family (roman: serif, modern or fixed pitch: mono, else sans; the symbol
// set: DejaVu Sans), the weight, then italic. False (ERROR_FILE_NOT_FOUND) without any face.
bool matchFont(const LOGFONTW& lf, FontMatch& match);

// Enumeration of real faces only: with an empty family one face of every family (the upright
// face nearest the normal weight), else
// every face of that family (an alias does not enumerate); DEFAULT_CHARSET takes any set.
std::vector<FacePtr> enumerateFaces(std::u16string_view family, BYTE charset);

}  // namespace qv::fonts
