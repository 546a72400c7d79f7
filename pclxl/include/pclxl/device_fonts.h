// The printer's resident fonts: the records read from the font-resource module (font metrics, type 259;
// glyph sets, type 263), the device's table of device fonts built from them at enable, and the lookups the
// text code makes (the table entry of a face, the printer code of a character, the selection name or PCL
// string, the extended text metrics).
#pragma once

#include <pclxl/device.h>
#include <winddi.h>
#include <winddi_font.h>

#include <cstddef>

#define XL_RT_FONT_METRICS 259
#define XL_RT_GLYPH_SET 263

// XlFontMetrics.bFlags
#define XL_FONT_FLAG_WIDTHS 0x04      // widths in design units, rescaled with the font; the font claims its advances
// XlFontMetrics.wSelectFlags
#define XL_SELECT_AS_IS 0x04          // the PCL selection format is sent as it stands
#define XL_SELECT_BY_PITCH 0x08       // the format's three numbers are the pitch, else the height

#define XL_ETM_SIZE 52

// One bearing entry per width-table entry: the left bearing and the ink extent, in design units.
struct XlGlyphBearing {
  SHORT sLeft;
  SHORT sInk;
};

// The ascender and descender in pixels for one character height in pixels.
struct XlFontExtent {
  WORD wPixelHeight;
  SHORT sAscender;
  SHORT sDescender;
  WORD wReserved;
};

// The font metrics resource (type 259). Offsets are from the start of the resource, 0 for none.
struct XlFontMetrics {
  DWORD dwVersion;              // 0: above 1 with bearings, above 2 with extents
  BYTE bFlags;                  // 4: XL_FONT_FLAG_*
  BYTE fAppendSymbolSet;        // 5: the name is completed with the symbol set
  WORD wSelectFlags;            // 6: XL_SELECT_*
  DWORD dwMaskLow;              // 8: symbol sets the font supports
  DWORD dwMaskHigh;             // 12
  WORD wDesignResolution;       // 16: dots per inch of the metrics
  WORD wDesignUnit;             // 18: units per inch of the widths (7200: 1/7200 em)
  WORD wSymbolSet;              // 20: number * 32 + letter - 64; 0: the glyph set's own
  WORD wReserved;               // 22
  DWORD dpSelectFormat;         // 24: PCL selection format, NUL-terminated
  DWORD dpName;                 // 28: font name, NUL-terminated
  DWORD dpKerningPairs;         // 32: FD_KERNINGPAIR array, then a zero pair
  DWORD cKerningPairs;          // 36
  DWORD dpWidths;               // 40: WORD widths indexed by code
  DWORD cWidths;                // 44: 0: all 256 codes
  DWORD dpIfiMetrics;           // 48: IFIMETRICS (cjThis bytes, names inside)
  DWORD dpBearings;             // 52: XlGlyphBearing per width entry (version above 1)
  DWORD dpExtents;              // 56: XlFontExtent array (version above 2)
  DWORD cExtents;               // 60
  BYTE abEtm[XL_ETM_SIZE];      // 64: extended text metrics
};
static_assert(sizeof(XlFontMetrics) == 116 && offsetof(XlFontMetrics, abEtm) == 64);
static_assert(XL_ETM_SIZE == sizeof(EXTTEXTMETRIC));
static_assert(sizeof(XlGlyphBearing) == 4 && sizeof(XlFontExtent) == 8);

// XlGlyphSet.dwKind and dwMappingType
#define XL_GLYPHSET_KIND_PLAIN 1
#define XL_GLYPHSET_KIND_NO_MERGE 2
#define XL_GLYPHSET_MAP_RUNS 1       // the run's glyph index is the printer code
#define XL_GLYPHSET_MAP_ENTRIES 2    // the run's glyph index selects an XlGlyphEntry holding the code

// Codes wcFirst..wcLast map to glyphs iFirstGlyph, iFirstGlyph + 1, ...
struct XlGlyphRun {
  WORD wcFirst;
  WORD wcLast;
  DWORD iFirstGlyph;
};

struct XlGlyphEntry {
  DWORD wcUnicode;
  DWORD dwReserved;
  DWORD dwCode;                 // 8: the printer code
  DWORD dwReserved2;
};

// A symbol set of a glyph set: its mask bit, its number and letter (value number * 32 + letter - 64).
struct XlSymbolSetDescriptor {
  DWORD dwMaskLow;
  DWORD dwMaskHigh;
  DWORD dwNumber;
  DWORD dwLetter;
};

// The glyph-set resource (type 263). Offsets from the start; the per-glyph symbol-set bytes hold the mask
// bit (0-63) of each glyph's symbol set, one byte per glyph in run order.
struct XlGlyphSet {
  DWORD dwKind;                 // 0
  DWORD cjThis;                 // 4: total size
  DWORD dwMappingType;          // 8
  DWORD dwMaskLow;              // 12
  DWORD dwMaskHigh;             // 16
  DWORD cRuns;                  // 20
  DWORD dpRuns;                 // 24
  DWORD cGlyphEntries;          // 28
  DWORD dpGlyphEntries;         // 32
  DWORD cGlyphs;                // 36: glyphs of all runs
  DWORD dpSymbolSetBytes;       // 40
  DWORD cDescriptors;           // 44
  DWORD dpDescriptors;          // 48
};
static_assert(sizeof(XlGlyphSet) == 52 && sizeof(XlGlyphRun) == 8);
static_assert(sizeof(XlGlyphEntry) == 16 && offsetof(XlGlyphEntry, dwCode) == 8 && sizeof(XlSymbolSetDescriptor) == 16);

// One device font of the table.
struct XlDeviceFontEntry {
  const XlFontMetrics* pMetrics;     // the resource or the private rescaled copy
  FD_GLYPHSET* pFdGlyphSet;          // built for the engine on its first query
  const XlGlyphSet* pGlyphSet;       // NULL: codes 0-255
  BOOL fPrivateCopy;                 // pMetrics is the device's own block
  const XlGlyphEntry* pCodes;        // the glyph set's code table (NULL for run mapping)
};
static_assert(sizeof(XlDeviceFontEntry) == 20);

struct XlDeviceFontTable {
  ULONG cModelFonts;                 // fonts of the model and the first resource id (model item 56)
  ULONG idFirst;
  LONG iResolution;                  // the smaller resolution of iResolution
  HMODULE hModule;                   // the font-resource module
  LONG lSoftFontBudget;
  ULONG cFonts;                      // entries kept; face index = position + 1
  XlDeviceFontEntry* pEntries;
  const XlGlyphSet** ppGlyphSets;    // glyph sets the device knows (grown by 10)
  ULONG cGlyphSets;
  ULONG cGlyphSetCapacity;
  const XlGlyphSet* pDefaultGlyphSet;
};

// The device's device-font state.
struct XlDeviceFontState {
  XlDeviceFontTable table;
};

// The font queries of the core's function table (slots 7, 8, 9 and 11).
PIFIMETRICS XlQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
PVOID XlQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
LONG XlQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize);
BOOL XlQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs);

// The number of device fonts of the device (0 without a table); DEVINFO.cFonts.
ULONG XlDeviceFontCount(XlDevice* pDevice);
// The entry of face index iFace (1 .. count), or NULL.
const XlDeviceFontEntry* XlDeviceFontEntryOf(XlDevice* pDevice, ULONG iFace);

// The printer code and the symbol-set value of a Unicode character in the font's glyph set (without one:
// the character itself when below 256, in the font's symbol set). FALSE when the set lacks it.
BOOL XlDeviceFontCode(const XlDeviceFontEntry* pEntry, WCHAR wc, WORD* pCode, WORD* pSymbolSet);
// The symbol-set value the font is selected in: its own, or the first of its glyph set, or 0.
WORD XlDeviceFontSymbolSet(const XlDeviceFontEntry* pEntry);
// The font's name and its length in bytes, or NULL when it has none.
const char* XlDeviceFontName(const XlDeviceFontEntry* pEntry, ULONG* pcb);
// The font's PCL selection format (checked: literal text and exactly three numeric fields unless it is
// sent as it stands) and its length in bytes, or NULL.
const char* XlDeviceFontSelectFormat(const XlDeviceFontEntry* pEntry, ULONG* pcb);
// The 52-byte extended text metrics block, or NULL for no entry.
const BYTE* XlDeviceFontEtm(const XlDeviceFontEntry* pEntry);
// The font's IFIMETRICS.
const IFIMETRICS* XlDeviceFontIfi(const XlDeviceFontEntry* pEntry);
// The advance of a glyph handle in 1/7200 em: the table width, a zero width replaced by the default width.
LONG XlDeviceFontWidth7200(const XlDeviceFontEntry* pEntry, HGLYPH hg);

// Counts kept for tests since the process started: merged sets entered in the process-wide cache, cache
// accesses and those made without the engine semaphore held by the calling thread, and the sets cached now.
struct XlGlyphSetCacheStats {
  LONG cMerged;
  LONG cAccesses;
  LONG cUnlockedAccesses;
  LONG cCached;
};
XlGlyphSetCacheStats XlGlyphSetCacheStatistics(void);
