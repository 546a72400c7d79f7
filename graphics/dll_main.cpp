// QVT418K.DLL's entry point.
#include "graphics.h"

#include <windows.h>

// Passes the module handle and reason on to GfxDllMain.
extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) { return GfxDllMain(hinstDLL, fdwReason); }
