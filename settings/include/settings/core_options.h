// The core options record of the model data (model item 59): how the PCL XL core renders, and the
// option records its fields point to.
#pragma once

#include <settings/devmode.h>

#define CORE_OPTIONS_TYPE 6
#define CORE_OPTIONS_SIZE 136
#define OPTION_RECORD_KIND 1

// A word whose bits 14-15 are both clear is the value itself; otherwise it is a SettingLocator of an int
// setting of the working settings record.
typedef DWORD OptionValueRef;

#define OPTION_VALUE_IS_LOCATOR(ref) (((ref) & 0xC000) != 0)

// {kind 1, size 20, value, count, map}: the value, looked up in the map when there is one.
struct OptionRecord {
  DWORD dwKind;
  DWORD cbSize;
  OptionValueRef value;
  INT cEntries;
  const INT* pMap;
};
static_assert(sizeof(OptionRecord) == 20);

// {count, megabytes[]} indexed by iPrinterMemory.
struct MemorySizeTable {
  DWORD cEntries;
  const DWORD* pMegabytes;
};

// Brightness and contrast: with a NULL map the word is the value; otherwise a locator of the setting,
// looked up in the map unless the map is -1.
struct ToneOptions {
  DWORD dwReserved0;
  DWORD dwReserved4;
  DWORD dwBrightness;
  const INT* pBrightnessMap;
  DWORD dwContrast;
  const INT* pContrastMap;
};

#define TONE_MAP_DIRECT ((const INT*)(INT_PTR)-1)

// Colour treatment: an enable word, three component words and an optional byte table.
struct ColourTreatment {
  DWORD dwReserved0;
  DWORD dwReserved4;
  OptionValueRef enable;
  OptionValueRef aComponents[3];
  const BYTE* pTable;  // 4-byte stride
};

struct CoreOptions {
  DWORD dwType;                         // 0: CORE_OPTIONS_TYPE
  DWORD cbSize;                         // 4: CORE_OPTIONS_SIZE
  DWORD dwReserved8;                    // 8
  const MemorySizeTable* pMemorySizes;  // 12
  const INT* pRenderModes;              // 16: by iGraphicsMode, entries 0 and 1
  const void* pReserved20;              // 20
  INT iTextToBlackLimit;                // 24
  const INT* pTextToBlack;              // 28: by fAllTextToBlack
  DWORD fColourCapable;                 // 32
  const OptionRecord* pDeviceFonts;     // 36: kind 1: the entry for fUseDeviceFonts must be 1
  DWORD dwReserved40;                   // 40
  INT iUnitDivisor;                     // 44
  OptionValueRef bandMemory;            // 48
  const INT* pBandMemoryMap;            // 52
  INT iItalicAngle;                     // 56
  INT iBoldStroke;                      // 60
  OptionValueRef grayWeights;           // 64: or three packed bytes
  const INT* pGrayWeightsMap;           // 68
  const OptionRecord* pPassThrough;     // 72
  const OptionRecord* pFontDownload;    // 76
  OptionValueRef compressionIndex;      // 80
  INT cCompressionTables;               // 84
  const void* pCompressionTables;       // 88
  OptionValueRef jpegIndex;             // 92
  INT cJpegOptionSets;                  // 96
  const void* pJpegOptionSets;          // 100
  OptionValueRef imageBlockKb;          // 104
  OptionValueRef fontLimitKb;           // 108
  const ToneOptions* pTone;             // 112
  OptionValueRef unpaddedRows;          // 116
  OptionValueRef wrapPassThrough;       // 120
  OptionValueRef deviceFontOption;      // 124
  const ColourTreatment* pColour;       // 128
  OptionValueRef complexPaths;          // 132
};
static_assert(sizeof(CoreOptions) == CORE_OPTIONS_SIZE);
static_assert(offsetof(CoreOptions, pMemorySizes) == 12 && offsetof(CoreOptions, pRenderModes) == 16);
static_assert(offsetof(CoreOptions, iTextToBlackLimit) == 24 && offsetof(CoreOptions, fColourCapable) == 32);
static_assert(offsetof(CoreOptions, pDeviceFonts) == 36 && offsetof(CoreOptions, iUnitDivisor) == 44);
static_assert(offsetof(CoreOptions, bandMemory) == 48 && offsetof(CoreOptions, iItalicAngle) == 56);
static_assert(offsetof(CoreOptions, grayWeights) == 64 && offsetof(CoreOptions, pPassThrough) == 72);
static_assert(offsetof(CoreOptions, pFontDownload) == 76 && offsetof(CoreOptions, compressionIndex) == 80);
static_assert(offsetof(CoreOptions, jpegIndex) == 92 && offsetof(CoreOptions, imageBlockKb) == 104);
static_assert(offsetof(CoreOptions, pTone) == 112 && offsetof(CoreOptions, wrapPassThrough) == 120);
static_assert(offsetof(CoreOptions, pColour) == 128 && offsetof(CoreOptions, complexPaths) == 132);

// The shipped record, model item 59 of both models.
extern const CoreOptions ModelCoreOptions;
