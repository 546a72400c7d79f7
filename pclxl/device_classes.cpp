// The three device classes: the base XlDevice, the banded raster XlBandDevice and the vector
// XlVectorDevice, each with its own table of virtual operations. The drawing forms of the image, path,
// brush and text code take their slots in these tables when that code is built in; until then the base
// forms answer 0.
#include <pclxl/device_internal.h>
#include <pclxl/drawing.h>
#include <pclxl/encoder.h>

#include <common/pool.h>

#include <initializer_list>

namespace {

// Releases what the device owns and then, if bit 0 of flags is set, the device block itself. With
// the bit clear the block stays allocated and the caller remains responsible for it.
void baseDestroy(XlDevice* pDevice, DWORD flags) {
  XlDevicePrivate& c = pDevice->core;
  if (c.hpalDefault) EngDeletePalette(c.hpalDefault);
  c.hpalDefault = nullptr;
  XlEncoderFree(&c.encoder);
  XlFontStateRelease(pDevice);
  XlDeviceFontRelease(pDevice);
  XlTextStateRelease(pDevice);
  XlJpegRelease(pDevice);
  for (XlStream* s : {&c.mainStream, &c.jpegStream, &c.overlayStream, &c.savedStream}) XlStreamFreeBuffer(s);
  // This must stay last, because c refers into the device and every release above still needs it.
  if (flags & 1) PoolFree(pDevice);
}

// The surface goes first, while the device is still intact, since baseDestroy may free the block.
// The call goes through the table, so it runs whatever DisableSurface the device's class has.
void surfaceDestroy(XlDevice* pDevice, DWORD flags) {
  XlOps(pDevice)->DisableSurface(pDevice);
  baseDestroy(pDevice, flags);
}

// The base class has no surface of its own, so enabling yields null and disabling has nothing to
// undo.
HSURF baseEnableSurface(XlDevice*) { return nullptr; }
void baseDisableSurface(XlDevice*) {}

// Clearing the handle lets this run again without a second delete, as happens when a surface is
// disabled and surfaceDestroy later calls the same slot.
void surfaceDisable(XlDevice* pDevice) {
  if (pDevice->hSurface) EngDeleteSurface(static_cast<HSURF>(pDevice->hSurface));
  pDevice->hSurface = nullptr;
}

// Fills both the start-banding and the next-band slot, which share one signature, in the two
// tables that do not band.
BOOL noBanding(XlDevice*, SURFOBJ*, POINTL*) { return FALSE; }

BOOL noBitBlt(XlDevice*, SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
              POINTL*, ROP4) {
  return FALSE;
}
BOOL noCopyBits(XlDevice*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) { return FALSE; }
// DCR_HALFTONE leaves the colour to GDI's own halftoning, so no pattern is written. The band table
// has its own form instead.
ULONG halftoneDither(XlDevice*, ULONG, ULONG, ULONG*) { return DCR_HALFTONE; }
// This form and noPaint also serve the band table, so that device declines path fills and paints.
BOOL noFillPath(XlDevice*, SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) { return FALSE; }
BOOL noPaint(XlDevice*, SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX) { return FALSE; }
BOOL noStretchBlt(XlDevice*, SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*,
                  RECTL*, POINTL*, ULONG) {
  return FALSE;
}
BOOL noStretchBltROP(XlDevice*, SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                     RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD) {
  return FALSE;
}
BOOL noStrokePath(XlDevice*, SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX) {
  return FALSE;
}
BOOL noStrokeAndFillPath(XlDevice*, SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*,
                         POINTL*, MIX, FLONG) {
  return FALSE;
}

}  // namespace

// The three tables are positional: each entry must stand at the place of its member in
// XlDeviceOps. A new slot has to be added at the same place in all three, and a swap of two
// entries with equal signatures would still compile.
const XlDeviceOps g_xlDeviceOps = {
    baseDestroy,      XlDeviceResetPDEV, baseEnableSurface, baseDisableSurface, XlDeviceStartDoc,
    XlDeviceEndDoc,   XlDeviceStartPage, XlDeviceSendPage,  noBanding,          noBanding,
    XlDeviceEscape,   noBitBlt,          noCopyBits,        halftoneDither,     noFillPath,
    noPaint,          XlDeviceRealizeBrush, noStretchBlt,      noStretchBltROP,    XlDeviceGradientFill,
    noStrokePath,     noStrokeAndFillPath, XlDeviceFillDevInfo,
};

// Replaces the page, banding, bitmap, dither and gradient slots, but keeps the base document,
// escape and brush forms and declines the path operations.
const XlDeviceOps g_xlBandDeviceOps = {
    surfaceDestroy,       XlDeviceResetPDEV,    XlBandEnableSurface,  surfaceDisable,
    XlDeviceStartDoc,     XlDeviceEndDoc,       XlBandStartPage,      XlBandSendPage,
    XlBandStartBanding,   XlBandNextBand,       XlDeviceEscape,       XlBandBitBlt,
    XlBandCopyBits,       XlBandDitherColor,    noFillPath,           noPaint,
    XlDeviceRealizeBrush, XlBandStretchBlt,     XlBandStretchBltROP,  XlBandGradientFill,
    noStrokePath,         noStrokeAndFillPath,  XlBandFillDevInfo,
};

// Keeps the base page slots and does not band; what differs from the base is the surface, the
// device information and the drawing operations, paths included.
const XlDeviceOps g_xlVectorDeviceOps = {
    surfaceDestroy,       XlDeviceResetPDEV,    XlVectorEnableSurface, surfaceDisable,
    XlDeviceStartDoc,     XlDeviceEndDoc,       XlDeviceStartPage,     XlDeviceSendPage,
    noBanding,            noBanding,            XlDeviceEscape,        XlVectorBitBlt,
    XlVectorCopyBits,     halftoneDither,       XlVectorFillPath,      XlVectorPaint,
    XlDeviceRealizeBrush, XlVectorStretchBlt,   XlVectorStretchBltROP, XlVectorGradientFill,
    XlVectorStrokePath,   XlVectorStrokeAndFillPath, XlVectorFillDevInfo,
};

// Gives null both for a null handle and for a device that fails the validity check, so callers
// need a single test.
XlDevice* XlCheckedDevice(void* pPdev) {
  if (!pPdev) return nullptr;
  XlDevice* pDevice = XlDeviceFromPdev(pPdev);
  return XlDeviceIsValid(pDevice) ? pDevice : nullptr;
}

// A null surface, a null device handle and an invalid device all end in the same error code. The
// last error is set only on failure.
XlDevice* XlSurfaceDevice(SURFOBJ* pso) {
  XlDevice* pDevice = pso ? XlCheckedDevice(pso->dhpdev) : nullptr;
  if (!pDevice) SetLastError(ERROR_INVALID_PARAMETER);
  return pDevice;
}
