// The path entries of the function table and the vector device's path drawing.
#include <pclxl/core_table.h>
#include <pclxl/drawing.h>
#include <pclxl/paths.h>

void XlFillPathSlots(void**) {}

BOOL XlVectorFillPath(XlDevice*, SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) { return FALSE; }
BOOL XlVectorPaint(XlDevice*, SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX) { return FALSE; }
BOOL XlVectorStrokePath(XlDevice*, SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX) {
  return FALSE;
}
BOOL XlVectorStrokeAndFillPath(XlDevice*, SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*,
                               POINTL*, MIX, FLONG) {
  return FALSE;
}

BOOL XlFillRectangle(XlDevice*, RECTL*, BRUSHOBJ*, CLIPOBJ*, BYTE) { return FALSE; }
