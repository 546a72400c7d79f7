// The device-font code's own pieces: checking the resources of the font-resource module, the glyph sets
// and their merge, and the process-wide cache of merged sets.
#pragma once

#include <pclxl/device_fonts.h>

// A metrics resource whose every offset, count and string lies inside its cb bytes.
BOOL XlCheckFontMetrics(const XlFontMetrics* pMetrics, ULONG cb);
// A glyph-set resource whose size field is cb and whose tables lie inside it.
BOOL XlCheckGlyphSet(const XlGlyphSet* pSet, ULONG cb);
// Whether a PCL selection format of cch bytes holds literal text ("%%" for a percent sign) and exactly
// cFields numeric fields ("%d"): three when it is filled in, none when it is sent as it stands.
BOOL XlCheckSelectFormat(const char* pszFormat, ULONG cch, ULONG cFields);

// The number of width entries (cWidths, 0 meaning 256).
ULONG XlFontWidthCount(const XlFontMetrics* pMetrics);
inline const BYTE* XlFontBytes(const XlFontMetrics* pMetrics) { return reinterpret_cast<const BYTE*>(pMetrics); }
inline const WORD* XlFontWidths(const XlFontMetrics* p) {
  return reinterpret_cast<const WORD*>(XlFontBytes(p) + p->dpWidths);
}
inline const IFIMETRICS* XlFontIfi(const XlFontMetrics* p) {
  return reinterpret_cast<const IFIMETRICS*>(XlFontBytes(p) + p->dpIfiMetrics);
}

// A pool copy of a metrics resource rescaled from its design resolution to iResolution; NULL when out of
// memory. With the width-table flag every width and the IFIMETRICS design metrics are scaled, else only the
// lowest readable pixel size.
XlFontMetrics* XlRescaleFontMetrics(const XlFontMetrics* pMetrics, ULONG cb, LONG iResolution);
// value x num / den rounded to nearest, halves away from zero.
LONG XlScaleRound(LONG value, LONG num, LONG den);

// Glyph-set tables.
inline const BYTE* XlSetBytes(const XlGlyphSet* p) { return reinterpret_cast<const BYTE*>(p); }
inline const XlGlyphRun* XlSetRuns(const XlGlyphSet* p) {
  return reinterpret_cast<const XlGlyphRun*>(XlSetBytes(p) + p->dpRuns);
}
inline const XlGlyphEntry* XlSetEntries(const XlGlyphSet* p) {
  return p->cGlyphEntries ? reinterpret_cast<const XlGlyphEntry*>(XlSetBytes(p) + p->dpGlyphEntries) : nullptr;
}
inline const BYTE* XlSetSymbolBytes(const XlGlyphSet* p) { return XlSetBytes(p) + p->dpSymbolSetBytes; }
inline const XlSymbolSetDescriptor* XlSetDescriptors(const XlGlyphSet* p) {
  return reinterpret_cast<const XlSymbolSetDescriptor*>(XlSetBytes(p) + p->dpDescriptors);
}

// Loads the module's glyph sets (ids from 1 to the first missing one) and the cached merged sets into the
// device's list and picks the default set. FALSE when out of memory.
BOOL XlLoadGlyphSets(XlDeviceFontTable* pTable);
// The glyph set for a symbol-set mask: a known set of exactly that mask, or a merge of every mergeable set
// meeting it (entered in the process-wide cache and the device's list); NULL when none fits.
const XlGlyphSet* XlFindGlyphSet(XlDeviceFontTable* pTable, DWORD dwMaskLow, DWORD dwMaskHigh);
// Merges two mapping-type-1 sets into a new pool block; NULL when out of memory or the result is too large.
XlGlyphSet* XlMergeGlyphSets(const XlGlyphSet* pFirst, const XlGlyphSet* pSecond);
// The position of a character in a set (its glyph number in run order) and its glyph index; FALSE when
// the set does not cover it.
BOOL XlGlyphSetLookup(const XlGlyphSet* pSet, WCHAR wc, ULONG* piGlyph, ULONG* piIndex);
// The symbol-set value (number * 32 + letter - 64) of a mask bit in a set, 0 when it has no descriptor.
WORD XlGlyphSetSymbolSet(const XlGlyphSet* pSet, ULONG iBit);

// The process-wide cache; every call takes the engine semaphore. Adding takes a merged set over: the answer
// is the cached set of its mask (the one given, or one entered before, in which case the given one is freed),
// NULL when out of memory (the given one freed).
const XlGlyphSet* XlCacheAddGlyphSet(XlGlyphSet* pSet);
// Appends every cached set to the device's list.
BOOL XlCacheListGlyphSets(XlDeviceFontTable* pTable);
// Appends a set to the device's list, growing it by 10; FALSE when out of memory.
BOOL XlAddKnownGlyphSet(XlDeviceFontTable* pTable, const XlGlyphSet* pSet);
