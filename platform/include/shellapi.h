// Shell services: splitting a command line.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Splits a command line by the shell's rules: white space (space, tab) separates arguments;
// quotes group; 2n backslashes before a quote give n backslashes and the quote groups, 2n+1
// give n backslashes and a literal quote; inside quotes "" is a literal quote that ends the
// quoted part; other backslashes are plain. The first argument (the program) is simpler: a
// quoted first argument runs to the next quote, otherwise to the first white space, and
// backslashes are plain. An empty line gives the program's own path. The result is one block
// (the pointer array, NULL-ended, then the strings) freed with LocalFree.
LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs);

#ifdef __cplusplus
}
#endif
