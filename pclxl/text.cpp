// Text output.
#include <pclxl/core_table.h>
#include <pclxl/drawing.h>

void XlFillTextSlots(void**) {}

BOOL XlTextStateInit(XlDevice*, const DEVMODEW*) { return TRUE; }
void XlTextPageEnd(XlDevice*) {}
void XlTextStateRelease(XlDevice*) {}
