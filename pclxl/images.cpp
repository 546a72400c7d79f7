// The raster image writer.
#include <pclxl/drawing.h>

BOOL XlSendBandImage(XlDevice*, SURFOBJ*, LONG, LONG) { return TRUE; }
