// UTF-16 <-> UTF-8 for the platform's own use (host paths, environment, diagnostics).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace qv {

std::string toUtf8(std::u16string_view text);
// Appends the UTF-8 form of text to out; false when it held a lone surrogate (written as U+FFFD).
bool encodeUtf8(std::u16string_view text, std::string& out);
std::u16string fromUtf8(std::string_view text);
// Length of a NUL-ended UTF-16 string; 0 for NULL.
size_t wideLength(const WCHAR* text);
inline std::u16string_view wideView(const WCHAR* text) {
  return text ? std::u16string_view(text, wideLength(text)) : std::u16string_view();
}
// Simple case folding used for Windows' case-insensitive names.
char16_t foldCase(char16_t c);
bool equalsNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace qv
