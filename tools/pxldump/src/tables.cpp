// The protocol's tables: data types, operators, attributes with their accepted types, enumerations,
// and the opcodes of the spooler command stream.
#include "pxldump/tables.h"

#include <iterator>

namespace pxldump {

namespace {

// One row of a value-to-name table. The value is 32 bits wide so that the same row type serves
// one-byte tags, enumeration values and the 32-bit spooler opcodes. The tables are scanned from
// the front, so rows may stand in any order and leave gaps; if a value were repeated, the first
// row would win.
struct Name {
  uint32_t value;
  const char* name;
};

// The array is taken by reference, so N comes from the table itself: a new row is found without a
// count or an end marker to maintain. The result points to a string literal and stays valid for
// the whole run; a value with no row gives null, as 0x45 does in kOperators.
template <size_t N>
const char* lookup(const Name (&table)[N], uint32_t value) {
  for (const Name& entry : table) {
    if (entry.value == value) return entry.name;
  }
  return nullptr;
}

// The comparison is by content, exact and case-sensitive. The result is an int so that -1 can mean
// "not found", which stays unambiguous as long as the table's values are below 2^31; the operator
// tags end at 0xBF.
template <size_t N>
int reverseLookup(const Name (&table)[N], std::string_view name) {
  for (const Name& entry : table) {
    if (name == entry.name) return static_cast<int>(entry.value);
  }
  return -1;
}

// ---- Data types ----------------------------------------------------------------------------------

const Name kDataTypes[] = {
    {0xC0, "ubyte"},        {0xC1, "uint16"},       {0xC2, "uint32"},       {0xC3, "sint16"},
    {0xC4, "sint32"},       {0xC5, "real32"},       {0xC8, "ubyte_array"},  {0xC9, "uint16_array"},
    {0xCA, "uint32_array"}, {0xCB, "sint16_array"}, {0xCC, "sint32_array"}, {0xCD, "real32_array"},
    {0xD0, "ubyte_xy"},     {0xD1, "uint16_xy"},    {0xD2, "uint32_xy"},    {0xD3, "sint16_xy"},
    {0xD4, "sint32_xy"},    {0xD5, "real32_xy"},    {0xE0, "ubyte_box"},    {0xE1, "uint16_box"},
    {0xE2, "uint32_box"},   {0xE3, "sint16_box"},   {0xE4, "sint32_box"},   {0xE5, "real32_box"},
};

// ---- Operators -----------------------------------------------------------------------------------

const Name kOperators[] = {
    // 0x4_: session, page, data source, fonts
    {0x41, "BeginSession"}, {0x42, "EndSession"}, {0x43, "BeginPage"}, {0x44, "EndPage"},
    {0x46, "VendorUnique"}, {0x47, "Comment"}, {0x48, "OpenDataSource"}, {0x49, "CloseDataSource"},
    {0x4A, "EchoComment"}, {0x4B, "Query"}, {0x4C, "Diagnostic3"}, {0x4F, "BeginFontHeader"},
    // 0x5_: fonts, characters, streams
    {0x50, "ReadFontHeader"}, {0x51, "EndFontHeader"}, {0x52, "BeginChar"}, {0x53, "ReadChar"},
    {0x54, "EndChar"}, {0x55, "RemoveFont"}, {0x56, "SetCharAttributes"}, {0x57, "SetDefaultGS"},
    {0x58, "SetColorTreatment"}, {0x5B, "BeginStream"}, {0x5C, "ReadStream"}, {0x5D, "EndStream"},
    {0x5E, "ExecStream"}, {0x5F, "RemoveStream"},
    // 0x6_: graphics state
    {0x60, "PopGS"}, {0x61, "PushGS"}, {0x62, "SetClipReplace"}, {0x63, "SetBrushSource"},
    {0x64, "SetCharAngle"}, {0x65, "SetCharScale"}, {0x66, "SetCharShear"}, {0x67, "SetClipIntersect"},
    {0x68, "SetClipRectangle"}, {0x69, "SetClipToPage"}, {0x6A, "SetColorSpace"}, {0x6B, "SetCursor"},
    {0x6C, "SetCursorRel"}, {0x6D, "SetHalftoneMethod"}, {0x6E, "SetFillMode"}, {0x6F, "SetFont"},
    // 0x7_: graphics state
    {0x70, "SetLineDash"}, {0x71, "SetLineCap"}, {0x72, "SetLineJoin"}, {0x73, "SetMiterLimit"},
    {0x74, "SetPageDefaultCTM"}, {0x75, "SetPageOrigin"}, {0x76, "SetPageRotation"}, {0x77, "SetPageScale"},
    {0x78, "SetPaintTxMode"}, {0x79, "SetPenSource"}, {0x7A, "SetPenWidth"}, {0x7B, "SetROP"},
    {0x7C, "SetSourceTxMode"}, {0x7D, "SetCharBoldValue"}, {0x7E, "SetNeutralAxis"}, {0x7F, "SetClipMode"},
    // 0x8_: paths
    {0x80, "SetPathToClip"}, {0x81, "SetCharSubMode"}, {0x84, "CloseSubPath"}, {0x85, "NewPath"},
    {0x86, "PaintPath"},
    // 0x9_: path construction and painting
    {0x91, "ArcPath"}, {0x93, "BezierPath"}, {0x95, "BezierRelPath"}, {0x96, "Chord"}, {0x97, "ChordPath"},
    {0x98, "Ellipse"}, {0x99, "EllipsePath"}, {0x9B, "LinePath"}, {0x9D, "LineRelPath"}, {0x9E, "Pie"},
    {0x9F, "PiePath"},
    // 0xA_: shapes and text
    {0xA0, "Rectangle"}, {0xA1, "RectanglePath"}, {0xA2, "RoundRectangle"}, {0xA3, "RoundRectanglePath"},
    {0xA8, "Text"}, {0xA9, "TextPath"},
    // 0xB_: images, raster patterns, scan lines, pass-through
    {0xB0, "BeginImage"}, {0xB1, "ReadImage"}, {0xB2, "EndImage"}, {0xB3, "BeginRastPattern"},
    {0xB4, "ReadRastPattern"}, {0xB5, "EndRastPattern"}, {0xB6, "BeginScan"}, {0xB8, "EndScan"},
    {0xB9, "ScanLineRel"}, {0xBF, "PassThrough"},
};

// ---- Enumerations --------------------------------------------------------------------------------

const Name kColorSpace[] = {{1, "eGray"}, {2, "eRGB"}, {6, "eSRGB"}};
// The value is a code, not a number of bits: 2 means eight bits. PaletteDepth, PrimaryDepth,
// DitherMatrixDepth and ColorDepth share this table, so a change here affects four attributes.
const Name kColorDepth[] = {{0, "e1Bit"}, {1, "e4Bit"}, {2, "e8Bit"}};
const Name kColorMapping[] = {{0, "eDirectPixel"}, {1, "eIndexedPixel"}};
const Name kCompressMode[] = {
    {0, "eNoCompression"}, {1, "eRLECompression"}, {2, "eJPEGCompression"}, {3, "eDeltaRowCompression"}};
const Name kPatternPersistence[] = {{0, "eTempPattern"}, {1, "ePagePattern"}, {2, "eSessionPattern"}};
const Name kPointType[] = {{0, "eUByte"}, {1, "eSByte"}, {2, "eUInt16"}, {3, "eSInt16"}};
// Serves both FillMode and ClipMode, so value 1 is eEvenOdd for either.
const Name kFillMode[] = {{0, "eNonZeroWinding"}, {1, "eEvenOdd"}};
const Name kClipRegion[] = {{0, "eInterior"}, {1, "eExterior"}};
const Name kLineJoin[] = {{0, "eMiterJoin"}, {1, "eRoundJoin"}, {2, "eBevelJoin"}, {3, "eNoJoin"}};
const Name kLineCap[] = {{0, "eButtCap"}, {1, "eRoundCap"}, {2, "eSquareCap"}, {3, "eTriangleCap"}};
const Name kArcDirection[] = {{0, "eClockWise"}, {1, "eCounterClockWise"}};
const Name kTxMode[] = {{0, "eOpaque"}, {1, "eTransparent"}};
const Name kMeasure[] = {{0, "eInch"}, {1, "eMillimeter"}, {2, "eTenthsOfAMillimeter"}};
const Name kErrorReport[] = {{0, "eNoReporting"},   {1, "eBackChannel"},  {2, "eErrorPage"},
                             {3, "eBackChAndErrPage"}, {4, "eNWBackChannel"}, {5, "eNWErrorPage"},
                             {6, "eNWBackChAndErrPage"}};
const Name kSourceType[] = {{0, "eDefaultDataSource"}};
const Name kDataOrg[] = {{0, "eBinaryHighByteFirst"}, {1, "eBinaryLowByteFirst"}};
const Name kOrientation[] = {
    {0, "ePortraitOrientation"}, {1, "eLandscapeOrientation"}, {2, "eReversePortrait"}, {3, "eReverseLandscape"}};
// MediaSize also accepts a ubyte_array, but these names apply only to a number: enumerationName
// takes a single integer, so an array value has to be shown by other means. The same holds for
// kMediaDestination below.
const Name kMediaSize[] = {
    {0, "eLetterPaper"},     {1, "eLegalPaper"},      {2, "eA4Paper"},         {3, "eExecPaper"},
    {4, "eLedgerPaper"},     {5, "eA3Paper"},         {6, "eCOM10Envelope"},   {7, "eMonarchEnvelope"},
    {8, "eC5Envelope"},      {9, "eDLEnvelope"},      {10, "eJB4Paper"},       {11, "eJB5Paper"},
    {12, "eB5Envelope"},     {13, "eB5Paper"},        {14, "eJPostcard"},      {15, "eJDoublePostcard"},
    {16, "eA5Paper"},        {17, "eA6Paper"},        {18, "eJB6Paper"},       {19, "eJIS8KPaper"},
    {20, "eJIS16KPaper"},    {21, "eJISExecPaper"}};
const Name kMediaSource[] = {{0, "eDefaultSource"},  {1, "eAutoSelect"},     {2, "eManualFeed"},
                             {3, "eMultiPurposeTray"}, {4, "eUpperCassette"}, {5, "eLowerCassette"},
                             {6, "eEnvelopeTray"},   {7, "eThirdCassette"}};
const Name kMediaDestination[] = {
    {0, "eDefaultDestination"}, {1, "eFaceDownBin"}, {2, "eFaceUpBin"}, {3, "eJobOffsetBin"}};
const Name kSimplexPageMode[] = {{0, "eSimplexFrontSide"}};
const Name kDuplexPageMode[] = {{0, "eDuplexHorizontalBinding"}, {1, "eDuplexVerticalBinding"}};
const Name kDuplexPageSide[] = {{0, "eFrontMediaSide"}, {1, "eBackMediaSide"}};
const Name kWritingMode[] = {{0, "eHorizontal"}, {1, "eVertical"}};
const Name kColorTreatment[] = {{0, "eNoTreatment"}, {1, "eScreenMatch"}, {2, "eVivid"}};
const Name kDeviceMatrix[] = {{0, "eDeviceBest"}};
const Name kDitherMatrixDataType[] = {{0, "eUByte"}};

// Arrays of different lengths have different types, so one field of an attribute row could not
// refer to them directly. This pairs a pointer with a row count and owns nothing; the arrays it
// points to have static storage.
struct EnumTable {
  const Name* entries;
  size_t count;
};
template <size_t N>
constexpr EnumTable E(const Name (&table)[N]) {
  return {table, N};
}
// Marks an attribute whose values have no names. With a count of 0 the loop in enumerationName
// does not run, so the null pointer is not read.
constexpr EnumTable kNoEnum = {nullptr, 0};

// ---- Attributes ----------------------------------------------------------------------------------

constexpr uint64_t bit(uint8_t tag) { return uint64_t(1) << (tag - 0xC0); }
// A set of accepted types is a mask in which bit n stands for tag 0xC0 + n: ubyte (0xC0) is bit 0,
// real32 (0xC5) is bit 5 and real32_box (0xE5) is bit 37. The last one shows why the masks need 64
// bits and why bit() widens the 1 before shifting.
constexpr uint64_t UB = bit(0xC0), U16 = bit(0xC1), U32 = bit(0xC2), S16 = bit(0xC3), S32 = bit(0xC4),
                   R32 = bit(0xC5);
constexpr uint64_t INT = UB | U16 | U32 | S16 | S32, NUM = INT | R32;
constexpr uint64_t AUB = bit(0xC8), AU16 = bit(0xC9), AS16 = bit(0xCB), AR32 = bit(0xCD);
constexpr uint64_t ARR = bit(0xC8) | bit(0xC9) | bit(0xCA) | bit(0xCB) | bit(0xCC) | bit(0xCD);
// XYI leaves out real32_xy, so a DestinationSize given as reals is outside its mask, while Point
// or PageScale, declared with XY, may use them.
constexpr uint64_t XYI = bit(0xD0) | bit(0xD1) | bit(0xD2) | bit(0xD3) | bit(0xD4), XY = XYI | bit(0xD5);
constexpr uint64_t BOXI = bit(0xE0) | bit(0xE1) | bit(0xE2) | bit(0xE3) | bit(0xE4), BOX = BOXI | bit(0xE5);
constexpr uint64_t NAME = AUB | AU16;

// One attribute as the lookups see it: what it is called, which data types its value may have, and
// what its numbers mean. Searches by id and by name scan the same rows, which keeps both
// directions in step.
struct AttributeInfo {
  uint16_t id;
  const char* name;
  // Must have at least one bit set, because attributeTypes returns 0 to mean that the id is
  // unknown. For example, UB | U16 is binary 11, which accepts ubyte and uint16.
  uint64_t types;
  EnumTable enumeration;
};

// Ids and names must both be unique, since either search stops at its first match. The searches do
// not rely on the ascending order. Ids with no row, such as 10 or 16, are treated as unknown.
const AttributeInfo kAttributes[] = {
    // 0x0_-0x1_: colour
    {2, "PaletteDepth", UB, E(kColorDepth)},
    {3, "ColorSpace", UB, E(kColorSpace)},
    {4, "NullBrush", UB, kNoEnum},
    {5, "NullPen", UB, kNoEnum},
    {6, "PaletteData", AUB | AU16 | AR32, kNoEnum},
    {7, "PaletteIndex", UB, kNoEnum},
    {8, "PatternSelectID", UB | U16 | S16, kNoEnum},
    {9, "GrayLevel", UB | R32, kNoEnum},
    {11, "RGBColor", AUB | AU16 | AR32, kNoEnum},
    {12, "PatternOrigin", XYI, kNoEnum},
    {13, "NewDestinationSize", XYI, kNoEnum},
    {14, "PrimaryArray", AUB | AU16 | AR32, kNoEnum},
    {15, "PrimaryDepth", UB, E(kColorDepth)},
    {17, "ColorimetricColorSpace", UB, kNoEnum},
    {18, "XYChromaticities", AR32, kNoEnum},
    {19, "WhiteReferencePoint", AR32, kNoEnum},
    {20, "CRGBMinMax", AR32, kNoEnum},
    {21, "GammaGain", AR32, kNoEnum},
    {29, "AllObjectTypes", UB, E(kColorTreatment)},
    {30, "TextObjects", UB, E(kColorTreatment)},
    {31, "VectorObjects", UB, E(kColorTreatment)},
    {32, "RasterObjects", UB, E(kColorTreatment)},
    // 0x2_-0x3_: page
    {33, "DeviceMatrix", UB, E(kDeviceMatrix)},
    {34, "DitherMatrixDataType", UB, E(kDitherMatrixDataType)},
    {35, "DitherOrigin", XYI, kNoEnum},
    {36, "MediaDestination", UB | AUB, E(kMediaDestination)},
    {37, "MediaSize", UB | AUB, E(kMediaSize)},
    {38, "MediaSource", UB, E(kMediaSource)},
    {39, "MediaType", AUB, kNoEnum},
    {40, "Orientation", UB, E(kOrientation)},
    {41, "PageAngle", NUM, kNoEnum},
    {42, "PageOrigin", XY, kNoEnum},
    {43, "PageScale", XY, kNoEnum},
    {44, "ROP3", UB, kNoEnum},
    {45, "TxMode", UB, E(kTxMode)},
    {47, "CustomMediaSize", XY, kNoEnum},
    {48, "CustomMediaSizeUnits", UB, E(kMeasure)},
    {49, "PageCopies", UB | U16, kNoEnum},
    {50, "DitherMatrixSize", XYI, kNoEnum},
    {51, "DitherMatrixDepth", UB, E(kColorDepth)},
    {52, "SimplexPageMode", UB, E(kSimplexPageMode)},
    {53, "DuplexPageMode", UB, E(kDuplexPageMode)},
    {54, "DuplexPageSide", UB, E(kDuplexPageSide)},
    // 0x4_-0x5_: paths and lines
    {65, "ArcDirection", UB, E(kArcDirection)},
    {66, "BoundingBox", BOX, kNoEnum},
    {67, "DashOffset", NUM, kNoEnum},
    {68, "EllipseDimension", XY, kNoEnum},
    {69, "EndPoint", XY, kNoEnum},
    {70, "FillMode", UB, E(kFillMode)},
    {71, "LineCapStyle", UB, E(kLineCap)},
    {72, "LineJoinStyle", UB, E(kLineJoin)},
    {73, "MiterLength", NUM, kNoEnum},
    {74, "LineDashStyle", AUB | AU16 | AS16 | AR32, kNoEnum},
    {75, "PenWidth", NUM, kNoEnum},
    {76, "Point", XY, kNoEnum},
    {77, "NumberOfPoints", UB | U16, kNoEnum},
    {78, "SolidLine", UB, kNoEnum},
    {79, "StartPoint", XY, kNoEnum},
    {80, "PointType", UB, E(kPointType)},
    {81, "ControlPoint1", XY, kNoEnum},
    {82, "ControlPoint2", XY, kNoEnum},
    {83, "ClipRegion", UB, E(kClipRegion)},
    {84, "ClipMode", UB, E(kFillMode)},
    // 0x6_-0x7_: images and patterns
    {98, "ColorDepth", UB, E(kColorDepth)},
    {99, "BlockHeight", UB | U16, kNoEnum},
    {100, "ColorMapping", UB, E(kColorMapping)},
    {101, "CompressMode", UB, E(kCompressMode)},
    {102, "DestinationBox", BOX, kNoEnum},
    {103, "DestinationSize", XYI, kNoEnum},
    {104, "PatternPersistence", UB, E(kPatternPersistence)},
    {105, "PatternDefineID", UB | U16 | S16, kNoEnum},
    {107, "SourceHeight", UB | U16, kNoEnum},
    {108, "SourceWidth", UB | U16, kNoEnum},
    {109, "StartLine", UB | U16, kNoEnum},
    {110, "PadBytesMultiple", UB, kNoEnum},
    {111, "BlockByteLength", UB | U16 | U32, kNoEnum},
    {115, "NumberOfScanLines", UB | U16, kNoEnum},
    {120, "ColorTreatment", UB, E(kColorTreatment)},
    // 0x8_-0x9_: session, data source, streams
    {129, "CommentData", NAME, kNoEnum},
    {130, "DataOrg", UB, E(kDataOrg)},
    {134, "Measure", UB, E(kMeasure)},
    {136, "SourceType", UB, E(kSourceType)},
    {137, "UnitsPerMeasure", XY, kNoEnum},
    {138, "QueryKey", NAME, kNoEnum},
    {139, "StreamName", NAME, kNoEnum},
    {140, "StreamDataLength", UB | U16 | U32, kNoEnum},
    {141, "PCLSelectFont", AUB, kNoEnum},
    {143, "ErrorReport", UB, E(kErrorReport)},
    // 0xA_-0xB_: fonts and text
    {161, "CharAngle", NUM, kNoEnum},
    {162, "CharCode", UB | U16, kNoEnum},
    {163, "CharDataSize", UB | U16 | U32, kNoEnum},
    {164, "CharScale", XY, kNoEnum},
    {165, "CharShear", XY, kNoEnum},
    {166, "CharSize", NUM, kNoEnum},
    {167, "FontHeaderLength", UB | U16 | U32, kNoEnum},
    {168, "FontName", NAME, kNoEnum},
    {169, "FontFormat", UB, kNoEnum},
    {170, "SymbolSet", U16, kNoEnum},
    {171, "TextData", NAME, kNoEnum},
    {172, "CharSubModeArray", AUB, kNoEnum},
    {173, "WritingMode", UB, E(kWritingMode)},
    {174, "BitmapCharScaling", UB, kNoEnum},
    {175, "XSpacingData", AUB | AU16 | AS16, kNoEnum},
    {176, "YSpacingData", AUB | AU16 | AS16, kNoEnum},
    {177, "CharBoldValue", R32, kNoEnum},
};

// The one search by id; attributeName, attributeTypes and enumerationName are built on it and turn
// its null into their own "unknown" result. The pointer leads into the static table, so the caller
// must not free it.
const AttributeInfo* findAttribute(uint16_t id) {
  for (const AttributeInfo& info : kAttributes) {
    if (info.id == id) return &info;
  }
  return nullptr;
}

// ---- Spooler command stream ----------------------------------------------------------------------

const Name kSplCommands[] = {
    {0, "SPLCMD_SET_CAPTURE_NAME"},   {1, "SPLCMD_OPEN_CAPTURE"},       {2, "SPLCMD_CLOSE_CAPTURE"},
    {3, "SPLCMD_DROP_STORED"},        {4, "SPLCMD_PLAY_STORED"},        {5, "SPLCMD_PLAY_FILE"},
    {6, "SPLCMD_FILE_SIZE_TEXT"},     {7, "SPLCMD_FILE_SIZE_TEXT_ADJ"}, {8, "SPLCMD_FILE_SIZE_BINARY"},
    {9, "SPLCMD_STORED_SIZE_TEXT"},   {15, "SPLCMD_DATA"},              {16, "SPLCMD_DATA_DIRECT"},
    {17, "SPLCMD_SET_PRINTER_DATA"},  {18, "SPLCMD_COPY_FILE"},
};

}  // namespace

// Asks the table instead of comparing ranges because the tag groups have holes: 0xC6, 0xC7, 0xCE
// and 0xD6, for instance, lie between valid tags but name no type.
bool isDataType(uint8_t tag) { return lookup(kDataTypes, tag) != nullptr; }
const char* dataTypeName(uint8_t tag) { return lookup(kDataTypes, tag); }

// Size in bytes of one element, not of the whole value. The groups start at 0xC0, 0xC8, 0xD0 and
// 0xE0, which are multiples of 8, so the low three bits give the element type whatever the group:
// sint16_xy (0xD3) gives 0x13 & 7 = 3, hence 2 bytes. The tag is not checked, so the result has
// meaning only where isDataType is true.
int elementSize(uint8_t tag) {
  switch ((tag - 0xC0) & 0x07) {
    case 0: return 1;
    case 1: case 3: return 2;
    default: return 4;
  }
}

// Number of elements the type itself implies. Multiplied by elementSize it gives the length of a
// value: sint16_box (0xE3) has 4 elements of 2 bytes, 8 bytes together.
int fixedCount(uint8_t tag) {
  if (tag >= 0xC0 && tag <= 0xC5) return 1;
  if (tag >= 0xD0 && tag <= 0xD5) return 2;
  if (tag >= 0xE0 && tag <= 0xE5) return 4;
  // Reached by the array types, whose length the tag does not imply, and also by bytes that are no
  // data type; 0 alone does not tell the two apart.
  return 0;
}

const char* operatorName(uint8_t tag) { return lookup(kOperators, tag); }
int operatorTag(std::string_view name) { return reverseLookup(kOperators, name); }

const char* attributeName(uint16_t id) {
  const AttributeInfo* info = findAttribute(id);
  return info ? info->name : nullptr;
}

// Returns int because ids are uint16_t: -1 lies outside their range, so it cannot be taken for an
// id. The name must match exactly, including case.
int attributeId(std::string_view name) {
  for (const AttributeInfo& info : kAttributes) {
    if (name == info.name) return info.id;
  }
  return -1;
}

// To test a type against the result, check bit tag - 0xC0: CharSize (166) allows real32 because
// bit 5 is set in NUM.
uint64_t attributeTypes(uint16_t id) {
  const AttributeInfo* info = findAttribute(id);
  return info ? info->types : 0;
}

// Null covers three cases: an unknown attribute, an attribute without an enumeration, and a number
// outside its enumeration. MediaSize (37) with 2 gives eA4Paper, with 99 null.
const char* enumerationName(uint16_t attribute, uint32_t value) {
  const AttributeInfo* info = findAttribute(attribute);
  if (!info) return nullptr;
  // The row count is known only at run time here, so lookup(), which needs it in the array type,
  // cannot be used.
  for (size_t i = 0; i < info->enumeration.count; ++i) {
    if (info->enumeration.entries[i].value == value) return info->enumeration.entries[i].name;
  }
  return nullptr;
}

// Null for opcodes with no row, such as 10 to 14 or 42.
const char* splCommandName(uint32_t opcode) { return lookup(kSplCommands, opcode); }

}  // namespace pxldump
