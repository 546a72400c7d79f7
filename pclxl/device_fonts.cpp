// The printer's resident fonts: the device-font table, its glyph sets and the font queries.
#include <pclxl/core_table.h>
#include <pclxl/drawing.h>

void XlFillFontSlots(void**) {}

BOOL XlDeviceFontSetup(XlDevice*) { return TRUE; }
void XlDeviceFontRelease(XlDevice*) {}
void XlDeviceFontCacheRelease(void) {}
