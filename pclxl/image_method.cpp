// The model's choice of compression for an image and its JPEG options.
#include <pclxl/config.h>
#include <pclxl/images.h>

#include <cstring>

namespace {

// The int setting a locator names (0 when it lies outside the record).
INT settingAt(const DriverInstance* pInstance, DriverDevmode* pSettings, INT locator) {
  LPBYTE p = XlCfgSettingAddress(pInstance, pSettings, (SettingLocator)locator);
  INT value = 0;
  // Copied bytewise, so the setting need not be aligned for an INT.
  if (p) std::memcpy(&value, p, sizeof(value));
  return value;
}

// Takes the literal or the setting's value, then passes it through the optional map. With a map of
// three entries, 2 gives pMap[2] while 3 or -1 gives 0; without a map the value comes back
// unchanged.
INT resolve(const DriverInstance* pInstance, DriverDevmode* pSettings, const XlMethodRef& ref) {
  INT value = ref.fFromSetting ? settingAt(pInstance, pSettings, ref.iValue) : ref.iValue;
  if (ref.cMap <= 0 || !ref.pMap) return value;
  return value >= 0 && value < ref.cMap ? ref.pMap[value] : 0;
}

// The entry of a table for a bit depth: the first with its key, else the last default entry.
const XlCompressionEntry* entryFor(const XlCompressionTable* pTable, INT iDepth) {
  if (!pTable || !pTable->pEntries) return nullptr;
  const XlCompressionEntry* pDefault = nullptr;
  for (DWORD i = 0; i < pTable->cEntries; ++i) {
    const XlCompressionEntry& e = pTable->pEntries[i];
    if (e.dwKey == DWORD(iDepth)) return &e;
    // Key 0 marks a default; the search goes on because an exact key further down still wins.
    if (e.dwKey == 0) pDefault = &e;
  }
  return pDefault;
}

// The option's value has two meanings: with no tables it is the method itself, otherwise it picks
// the table whose entry for the depth decides by image size. A missing option record, table or
// entry, or a selector out of range, falls back to PackBits.
INT methodOf(const DriverInstance* pInstance, DriverDevmode* pSettings, INT iDepth, LONG cbRow, LONG cRows) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  if (!pOptions) return XL_METHOD_PACKBITS;
  INT selector = XlCfgOptionValue(pInstance, pSettings, pOptions->compressionIndex);
  INT count = pOptions->cCompressionTables;
  auto ppTables = static_cast<const XlCompressionTable* const*>(pOptions->pCompressionTables);
  if (!ppTables || count <= 0) return selector;
  if (selector < 0 || selector >= count) return XL_METHOD_PACKBITS;
  const XlCompressionEntry* pEntry = entryFor(ppTables[selector], iDepth);
  if (!pEntry) return XL_METHOD_PACKBITS;
  // Widened before multiplying, since 70000 bytes by 70000 rows would overflow a LONG.
  long long cbImage = (long long)cbRow * cRows;
  // The total size is tested before the row width. With limits of 1000 and 100, 90 bytes by 10
  // rows is small, 90 by 20 is narrow, and 200 by 20 is general.
  if (cbImage < pEntry->cbSizeLimit) return resolve(pInstance, pSettings, pEntry->small);
  if (cbRow < pEntry->cbRowLimit) return resolve(pInstance, pSettings, pEntry->narrow);
  return resolve(pInstance, pSettings, pEntry->general);
}

INT pairValue(const DriverInstance* pInstance, DriverDevmode* pSettings, const XlJpegOptionPair& pair) {
  return pair.fFromSetting ? settingAt(pInstance, pSettings, pair.iValue) : pair.iValue;
}

}  // namespace

// The result may be a number that names no method, as settings pass through unchecked;
// XlWriteImage turns those into PackBits.
INT XlCfgCompressionMethod(const DriverInstance* pInstance, DriverDevmode* pSettings, INT iDepth, LONG cbRow,
                           LONG cRows) {
  INT method = methodOf(pInstance, pSettings, iDepth, cbRow, cRows);
  // JPEG never codes 1-bit images.
  return method == XL_METHOD_JPEG && iDepth == 1 ? XL_METHOD_PACKBITS : method;
}

XlJpegOptions XlCfgJpegOptions(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  // These defaults are returned whole when there are no option sets or the selector is out of
  // range.
  XlJpegOptions options = {80, FALSE, 20};
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  if (!pOptions || !pOptions->pJpegOptionSets || pOptions->cJpegOptionSets <= 0) return options;
  INT selector = XlCfgOptionValue(pInstance, pSettings, pOptions->jpegIndex);
  if (selector < 0 || selector >= pOptions->cJpegOptionSets) return options;
  // The sets lie side by side in one array, unlike the compression tables, which are reached
  // through an array of pointers.
  const XlJpegOptionSet& set = static_cast<const XlJpegOptionSet*>(pOptions->pJpegOptionSets)[selector];
  options.iQuality = pairValue(pInstance, pSettings, set.quality);
  options.fFastDct = pairValue(pInstance, pSettings, set.fastDct) != 0;
  options.iSmoothing = pairValue(pInstance, pSettings, set.smoothing);
  return options;
}
