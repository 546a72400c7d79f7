// Soft fonts downloaded to the printer.
#include <pclxl/drawing.h>

void XlSoftFontMarkMacro(XlDevice*) {}
void XlSoftFontEndPage(XlDevice*) {}
void XlSoftFontMove(XlDevice*, XlDevice*) {}
void XlFontStateRelease(XlDevice*) {}
