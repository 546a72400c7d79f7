// Conversions between the ANSI code page and UTF-16 for the platform's own use.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace qv {

// Converts text of a code page (CP_ACP, CP_OEMCP or a number); bytes that do not convert
// become the code page's default character.
std::u16string multiByteToWide(UINT codePage, std::string_view text);
// Converts to a code page; *lossless (when given) tells whether every character was held.
std::string wideToMultiByte(UINT codePage, std::u16string_view text, bool* lossless = nullptr);

}  // namespace qv
