// The PCL XL encoder: primitive writers, relative point runs and paths, and the cached graphics state
// (colour space, brush and pen, raster patterns, line attributes, ROP, fill and clip modes, clip, colour
// treatment, current point), written into the device's main stream only when the state changes.
//
// Every byte goes through the device's write (PCL XL language): with the device's output-failure flag
// set nothing is written and the process-wide output error is set; a refused write sets the device's
// flag. The encoder keeps its cache as if the bytes had gone out.
#pragma once

#include <pclxl/graphics_state.h>
#include <windows.h>
#include <winddi.h>

// Set-up and lifecycle.
// Binds the encoder to a device and takes its configuration from the device's instance and settings:
// colour output, gray weights, tone table, colour treatment, unpadded rows, resolutions, pattern scale;
// builds the CRC table. The minimum pen width starts at 1. The graphics state is zeroed.
void XlEncoderInit(XlEncoder* pEnc, XlDevice* pDevice);
// Frees the point scratch buffer.
void XlEncoderFree(XlEncoder* pEnc);
// StartDoc: zeroes the graphics state and sets the macro flag (iMacroMode 1).
void XlEncoderStartDoc(XlEncoder* pEnc, INT iMacroMode);
// Page start: resets the cache to the printer's state after BeginPage (ROP3 0xFC, fill and clip mode 0,
// join and cap 0, no clip, miter limit unknown, sources and colour treatment forgotten); with fPageSetup writes
// SetPageScale (units), SetPageOrigin, the device's colour space and the opaque paint and source modes.
void XlEncoderStartPage(XlEncoder* pEnc, BOOL fPageSetup, INT scaleUnits, LONG xOrigin, LONG yOrigin);
// The end of a drawing call: clears the per-call ROP and colour-treatment bits.
void XlEncoderEndCall(XlEncoder* pEnc);

// Primitive writers.
void XlPutAttrId(XlEncoder* pEnc, BYTE id);
void XlPutOp(XlEncoder* pEnc, BYTE op);
void XlPutUByte(XlEncoder* pEnc, BYTE value);
void XlPutUInt16(XlEncoder* pEnc, WORD value);
void XlPutSInt16(XlEncoder* pEnc, SHORT value);
void XlPutReal32(XlEncoder* pEnc, FLOAT value);
void XlPutReal32XY(XlEncoder* pEnc, FLOAT x, FLOAT y);
void XlPutUByteXY(XlEncoder* pEnc, BYTE x, BYTE y);
void XlPutSInt16XY(XlEncoder* pEnc, SHORT x, SHORT y);
void XlPutDataLength(XlEncoder* pEnc, DWORD cb);
// Raw bytes (embedded data after XlPutDataLength).
void XlPutData(XlEncoder* pEnc, const void* pData, DWORD cb);
// A sint16 box with the page offset added, then BoundingBox.
void XlPutBoundingBox(XlEncoder* pEnc, LONG left, LONG top, LONG right, LONG bottom);

// Page scale, origin and the current point.
void XlSetPageScale(XlEncoder* pEnc, INT units);
void XlSetPageOrigin(XlEncoder* pEnc, LONG x, LONG y);
// Always written (text moves the printer's cursor behind the cache's back); the page offset is added.
void XlSetCursor(XlEncoder* pEnc, LONG x, LONG y);
void XlSetCurrentPoint(XlEncoder* pEnc, LONG x, LONG y);

// Paths. Points are 28.4; with fOffset the offset (device pixels) is added to every converted point.
// BezierRelPath takes whole segments of three points; a count that is no multiple of 3 goes as lines.
void XlPutRelPoints(XlEncoder* pEnc, const POINTFIX* pPoints, ULONG cPoints, BYTE op, BOOL fOffset,
                    POINTL offset);
// NewPath, subpaths, segments and CloseSubPath; the painting operator is the caller's.
void XlEmitPath(XlEncoder* pEnc, PATHOBJ* ppo, BOOL fStroke, BOOL fOffset, POINTL offset);

// Colour spaces; every write forgets the sources (XlInvalidateSources) and the colour-treatment type.
void XlSetColorSpaceGray(XlEncoder* pEnc);
void XlSetColorSpaceRGB(XlEncoder* pEnc);
void XlSetColorSpaceGray2(XlEncoder* pEnc, ULONG fg, ULONG bg);
void XlSetColorSpaceRGB2(XlEncoder* pEnc, ULONG fg, ULONG bg);
void XlSetColorSpaceGrayTable(XlEncoder* pEnc, const ULONG* pTable, ULONG cEntries);
void XlSetColorSpaceRGBTable(XlEncoder* pEnc, const ULONG* pTable, ULONG cEntries);
void XlInvalidateSources(XlEncoder* pEnc);
// The gray of an engine colour 0x00BBGGRR by the device's weights, before the tone table.
BYTE XlGrayOf(const XlEncoder* pEnc, ULONG color);

// Brush and pen: NULL for none. 1, or 0 with ERROR_INVALID_PARAMETER when a pattern cannot be realized
// or its record is broken; a pen pattern with a colour table is refused (0, ERROR_NOT_SUPPORTED,
// nothing written): pens do not choose a colour space.
BOOL XlSetBrushSource(XlEncoder* pEnc, BRUSHOBJ* pbo);
BOOL XlSetPenSource(XlEncoder* pEnc, BRUSHOBJ* pbo);
// Defines a raster pattern from a realized brush; FALSE (ERROR_INVALID_PARAMETER, nothing written) for a
// record whose rows or colour table lie outside it.
BOOL XlDefinePattern(XlEncoder* pEnc, SHORT id, const XlRealizedBrush* pBrush);
// Whether raster rows of this engine format (BMF_*) and width may go unpadded.
BOOL XlRowsUnpadded(const XlEncoder* pEnc, ULONG iFormat, LONG cx);

// Line attributes, ROPs, fill and clip modes, colour treatment.
void XlSetLineAttrs(XlEncoder* pEnc, XFORMOBJ* pxo, const LINEATTRS* pla);
// The square root of a*a + b*b rounded up.
LONG XlHypot(LONG a, LONG b);
// The smaller resolution of the current iResolution: what cosmetic dashes and outline pens scale by.
LONG XlEncoderResolution(const XlEncoder* pEnc);
void XlSetROP3(XlEncoder* pEnc, BYTE rop);
void XlSetROP2(XlEncoder* pEnc, ULONG mix);
void XlSetROP2Source(XlEncoder* pEnc, ULONG mix);
BYTE XlRop3FromRop2(ULONG mix);
BYTE XlRop3FromRop2Source(ULONG mix);
void XlSetFillMode(XlEncoder* pEnc, BYTE mode);
void XlSetFillModeFromOptions(XlEncoder* pEnc, FLONG flOptions);
void XlSetClipMode(XlEncoder* pEnc, BYTE mode);
void XlSetColorTreatment(XlEncoder* pEnc, DWORD type);

// Clip: NULL or a trivial clip is none. FALSE (ERROR_NOT_ENOUGH_MEMORY, nothing written, cache kept)
// when a complex clip's outline cannot be had.
BOOL XlSetClip(XlEncoder* pEnc, CLIPOBJ* pco);
// Forgets the cached clip, so the next drawing writes its clip again (or SetClipToPage when it has none).
void XlEncoderClearClipCache(XlEncoder* pEnc);
// The hash of a path's records (flags, count, points) over the CRC table; *pcb takes the bytes fed.
DWORD XlPathHash(const XlEncoder* pEnc, PATHOBJ* ppo, DWORD* pcb);
