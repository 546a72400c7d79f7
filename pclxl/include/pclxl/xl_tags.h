// PCL XL protocol tags (class 2.0/2.1, little-endian binding): data types, operators, attribute ids and
// enumerations, one named constant per tag.
#pragma once

#include <windows.h>

// Data type tags and the attribute and embedded-data prefixes.
namespace XlTag {
// 0xC0 row: scalars and arrays.
constexpr BYTE UByte = 0xC0, UInt16 = 0xC1, UInt32 = 0xC2, SInt16 = 0xC3, SInt32 = 0xC4, Real32 = 0xC5;
constexpr BYTE UByteArray = 0xC8, UInt16Array = 0xC9, UInt32Array = 0xCA, SInt16Array = 0xCB;
// 0xD0 row: pairs.
constexpr BYTE UByteXY = 0xD0, UInt16XY = 0xD1, UInt32XY = 0xD2, SInt16XY = 0xD3, SInt32XY = 0xD4,
               Real32XY = 0xD5;
// 0xE0 row: boxes.
constexpr BYTE UByteBox = 0xE0, UInt16Box = 0xE1, SInt16Box = 0xE3;
// 0xF8 row: attribute ids and embedded data lengths.
constexpr BYTE AttrUByte = 0xF8, AttrUInt16 = 0xF9, DataLength = 0xFA, DataLengthByte = 0xFB;
}  // namespace XlTag

namespace XlOp {
// 0x40 row: session, page, comments and data sources.
constexpr BYTE BeginSession = 0x41, EndSession = 0x42, BeginPage = 0x43, EndPage = 0x44, Comment = 0x47,
               OpenDataSource = 0x48, CloseDataSource = 0x49, BeginFontHeader = 0x4F;
// 0x50 row: fonts, characters, colour treatment and streams.
constexpr BYTE ReadFontHeader = 0x50, EndFontHeader = 0x51, BeginChar = 0x52, ReadChar = 0x53, EndChar = 0x54,
               RemoveFont = 0x55, SetCharAttributes = 0x56, SetColorTreatment = 0x58, BeginStream = 0x5B,
               ReadStream = 0x5C, EndStream = 0x5D, ExecStream = 0x5E;
// 0x60 row: graphics state.
constexpr BYTE SetClipReplace = 0x62, SetBrushSource = 0x63, SetCharAngle = 0x64, SetCharScale = 0x65,
               SetCharShear = 0x66, SetClipRectangle = 0x68, SetClipToPage = 0x69, SetColorSpace = 0x6A,
               SetCursor = 0x6B, SetFillMode = 0x6E, SetFont = 0x6F;
// 0x70 row: graphics state.
constexpr BYTE SetLineDash = 0x70, SetLineCap = 0x71, SetLineJoin = 0x72, SetMiterLimit = 0x73,
               SetPageOrigin = 0x75, SetPageScale = 0x77, SetPaintTxMode = 0x78, SetPenSource = 0x79,
               SetPenWidth = 0x7A, SetROP = 0x7B, SetSourceTxMode = 0x7C, SetCharBoldValue = 0x7D,
               SetClipMode = 0x7F;
// 0x80 row: paths.
constexpr BYTE CloseSubPath = 0x84, NewPath = 0x85, PaintPath = 0x86;
// 0x90 row: relative path segments.
constexpr BYTE BezierRelPath = 0x95, LineRelPath = 0x9D;
// 0xA0 row: shapes and text.
constexpr BYTE Rectangle = 0xA0, Text = 0xA8, TextPath = 0xA9;
// 0xB0 row: images and raster patterns.
constexpr BYTE BeginImage = 0xB0, ReadImage = 0xB1, EndImage = 0xB2, BeginRastPattern = 0xB3,
               ReadRastPattern = 0xB4, EndRastPattern = 0xB5, PassThrough = 0xBF;
}  // namespace XlOp

namespace XlAttr {
// 0x00 row: colour.
constexpr BYTE PaletteDepth = 2, ColorSpace = 3, NullBrush = 4, NullPen = 5, PaletteData = 6,
               PatternSelectID = 8, GrayLevel = 9, RGBColor = 11;
// 0x20 row: page.
constexpr BYTE MediaSize = 37, MediaSource = 38, MediaType = 39, Orientation = 40, PageOrigin = 42,
               PageScale = 43, ROP3 = 44, TxMode = 45, CustomMediaSize = 47;
// 0x40 row: paths and lines.
constexpr BYTE BoundingBox = 66, EndPoint = 69, FillMode = 70, LineCapStyle = 71, LineJoinStyle = 72,
               MiterLength = 73, LineDashStyle = 74, PenWidth = 75, Point = 76, NumberOfPoints = 77,
               SolidLine = 78, PointType = 80;
// 0x50 row: clip.
constexpr BYTE ClipRegion = 83, ClipMode = 84;
// 0x60 row: images and raster patterns.
constexpr BYTE ColorDepth = 98, BlockHeight = 99, ColorMapping = 100, CompressMode = 101, DestinationSize = 103,
               PatternPersistence = 104, PatternDefineID = 105, SourceHeight = 107, SourceWidth = 108,
               StartLine = 109, PadBytesMultiple = 110;
// 0x70 row.
constexpr BYTE ColorTreatment = 120;
}  // namespace XlAttr

namespace XlEnum {
// ColorSpace, PaletteDepth, ColorDepth, ColorMapping, CompressMode.
constexpr BYTE eGray = 1, eRGB = 2;
constexpr BYTE e8BitPalette = 2;
constexpr BYTE e1Bit = 0, e4Bit = 1, e8Bit = 2;
constexpr BYTE eDirectPixel = 0, eIndexedPixel = 1;
constexpr BYTE eNoCompression = 0;
// PatternPersistence: the byte the core writes for its raster patterns.
constexpr BYTE ePatternPersistence = 2;
// PointType.
constexpr BYTE eSByte = 1, eSInt16 = 3;
// FillMode and ClipMode; ClipRegion.
constexpr BYTE eNonZeroWinding = 0, eEvenOdd = 1;
constexpr BYTE eInterior = 0;
// LineJoinStyle, LineCapStyle.
constexpr BYTE eMiterJoin = 0, eRoundJoin = 1, eBevelJoin = 2, eNoJoin = 3;
constexpr BYTE eButtCap = 0, eRoundCap = 1, eSquareCap = 2;
// TxMode.
constexpr BYTE eOpaque = 0, eTransparent = 1;
}  // namespace XlEnum
