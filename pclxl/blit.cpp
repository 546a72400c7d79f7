// The blit and gradient entries of the function table and the two device classes' forms.
#include <pclxl/core_table.h>
#include <pclxl/drawing.h>

void XlFillImageSlots(void**) {}

BOOL XlBandBitBlt(XlDevice*, SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                  POINTL*, ROP4) {
  return FALSE;
}
BOOL XlVectorBitBlt(XlDevice*, SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                    BRUSHOBJ*, POINTL*, ROP4) {
  return FALSE;
}
BOOL XlBandCopyBits(XlDevice*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) { return FALSE; }
BOOL XlVectorCopyBits(XlDevice*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) { return FALSE; }
BOOL XlBandStretchBlt(XlDevice*, SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                      RECTL*, RECTL*, POINTL*, ULONG) {
  return FALSE;
}
BOOL XlVectorStretchBlt(XlDevice*, SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                        RECTL*, RECTL*, POINTL*, ULONG) {
  return FALSE;
}
BOOL XlBandStretchBltROP(XlDevice*, SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                         RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD) {
  return FALSE;
}
BOOL XlVectorStretchBltROP(XlDevice*, SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                           POINTL*, RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD) {
  return FALSE;
}
BOOL XlDeviceGradientFill(XlDevice*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, PVOID, ULONG, RECTL*, POINTL*,
                          ULONG) {
  return FALSE;
}
BOOL XlBandGradientFill(XlDevice*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, PVOID, ULONG, RECTL*, POINTL*,
                        ULONG) {
  return FALSE;
}
BOOL XlVectorGradientFill(XlDevice*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, PVOID, ULONG, RECTL*,
                          POINTL*, ULONG) {
  return FALSE;
}
