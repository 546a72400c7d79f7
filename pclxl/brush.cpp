// Brush realization, hatches and the band device's dithering.
#include <pclxl/drawing.h>

BOOL XlDeviceRealizeBrush(XlDevice*, BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) { return FALSE; }
ULONG XlBandDitherColor(XlDevice*, ULONG, ULONG, ULONG*) { return DCR_HALFTONE; }
