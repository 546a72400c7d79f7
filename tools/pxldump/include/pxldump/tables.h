// Names of the PCL XL protocol (class 2.1, little-endian binding) and of the spooler command stream.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pxldump {

// Data type tags.
namespace Tag {
constexpr uint8_t UByte = 0xC0, UInt16 = 0xC1, UInt32 = 0xC2, SInt16 = 0xC3, SInt32 = 0xC4, Real32 = 0xC5;
constexpr uint8_t UByteArray = 0xC8, UInt16Array = 0xC9, UInt32Array = 0xCA, SInt16Array = 0xCB,
                  SInt32Array = 0xCC, Real32Array = 0xCD;
constexpr uint8_t UByteXY = 0xD0, UInt16XY = 0xD1, UInt32XY = 0xD2, SInt16XY = 0xD3, SInt32XY = 0xD4,
                  Real32XY = 0xD5;
constexpr uint8_t UByteBox = 0xE0, UInt16Box = 0xE1, UInt32Box = 0xE2, SInt16Box = 0xE3, SInt32Box = 0xE4,
                  Real32Box = 0xE5;
constexpr uint8_t AttrUByte = 0xF8, AttrUInt16 = 0xF9, DataLength = 0xFA, DataLengthByte = 0xFB;
}  // namespace Tag

// True for the tags of scalars, arrays, pairs and boxes.
bool isDataType(uint8_t tag);
// "ubyte", "uint16_array", "sint16_xy", ...; nullptr for a tag that is no data type.
const char* dataTypeName(uint8_t tag);
// Bytes of one element of the type (1, 2 or 4) and the number of elements of a scalar, pair or box.
int elementSize(uint8_t tag);
int fixedCount(uint8_t tag);  // 1, 2 or 4; 0 for arrays

// Operator tags: names in the published spelling ("BeginSession"); nullptr when unknown.
const char* operatorName(uint8_t tag);
int operatorTag(std::string_view name);  // -1 when unknown

// Attribute identifiers: names ("MediaSize"); nullptr when unknown.
const char* attributeName(uint16_t id);
int attributeId(std::string_view name);  // -1 when unknown
// Bit mask over data type tags that the attribute accepts (bit n = tag 0xC0 + n); 0 when unknown.
uint64_t attributeTypes(uint16_t id);
inline uint64_t typeBit(uint8_t tag) { return tag >= 0xC0 && tag < 0xF0 ? uint64_t(1) << (tag - 0xC0) : 0; }

// Published enumeration name of a scalar attribute value ("eInch"); nullptr when the attribute has no
// enumeration or the value has no name.
const char* enumerationName(uint16_t attribute, uint32_t value);

// Spooler command stream.
constexpr uint32_t SPL_STREAM_MAGIC = 0xADD1;
namespace Spl {
constexpr uint32_t SetCaptureName = 0, OpenCapture = 1, CloseCapture = 2, DropStored = 3, PlayStored = 4,
                   PlayFile = 5, FileSizeText = 6, FileSizeTextAdj = 7, FileSizeBinary = 8, StoredSizeText = 9,
                   Data = 15, DataDirect = 16, SetPrinterData = 17, CopyFile = 18;
}
// "SPLCMD_SET_CAPTURE_NAME", ...; nullptr for an unknown opcode.
const char* splCommandName(uint32_t opcode);

}  // namespace pxldump
