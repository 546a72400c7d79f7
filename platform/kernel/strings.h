// Character classes and case mapping shared by the string, locale and profile functions.
#pragma once

#include <windows.h>

#include <string_view>

namespace qv {

// The CT_CTYPE1 class bits (C1_*) of a UTF-16 code unit, as Windows reports them.
WORD charType1(WCHAR c);
WCHAR upperChar(WCHAR c);
WCHAR lowerChar(WCHAR c);
// Word-order comparison as lstrcmp does it: letters compare alphabetically, case decides only
// between strings otherwise equal (lower case first). Returns <0, 0 or >0.
int compareWords(std::u16string_view a, std::u16string_view b, bool ignoreCase);

}  // namespace qv
