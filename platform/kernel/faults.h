// Failure injection: tests make the nth call of a named platform function fail.
#pragma once

#include <windows.h>

namespace qv {

// Counts a call of `function` and answers whether it must fail now; *error then holds the
// error the test chose (0 is a valid choice). Cheap when no fault is set.
bool injectedFault(const char* function, DWORD* error);

// The byte limit set for the nth call of `function` (a short write), or false when none.
bool injectedShortCount(const char* function, DWORD* limit);

}  // namespace qv
