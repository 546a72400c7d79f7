// The JPEG compressor of the image writer.
#include <pclxl/drawing.h>

BOOL XlJpegSetup(XlDevice*) { return TRUE; }
void XlJpegRelease(XlDevice*) {}
