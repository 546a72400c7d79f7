// Configuration accessors over the core options record, the model items and the settings.
#include <pclxl/config.h>

#include <settings/model.h>

#include <cstring>

namespace {

// The resolution data of one resolution (model item 47): protected kilobytes by iPageProtection, dither
// cells by iDitherType and the raster units {x, y}.
struct ResolutionData {
  const INT* pProtectedKb;
  const BYTE* pDitherCells;  // 20-byte records
  const INT* pRasterUnits;
};

// Cells are reached through a BYTE pointer, so the stride is applied by hand: type 2 starts at
// byte 40.
constexpr size_t kDitherCellSize = 20;

// Index shared by the resolution list and the resolution data. A missing count, a negative setting
// or one at or past the count gives 0, so with two resolutions the settings 0 and 1 stand and 2
// becomes 0.
INT currentResolutionIndex(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const DWORD* pCount = static_cast<const DWORD*>(XlCfgModelItem(pInstance, MODEL_ITEM_RESOLUTION_COUNT));
  INT index = XlCfgIntSetting(pInstance, pSettings, SET_RESOLUTION);
  if (!pCount || index < 0 || (DWORD)index >= *pCount) return 0;
  return index;
}

const ResolutionRecord* currentResolution(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const ResolutionRecord* pList = XlCfgResolutionList(pInstance);
  return pList ? &pList[currentResolutionIndex(pInstance, pSettings)] : nullptr;
}

// The model item holds the address of a pointer, so both levels are tested before the index steps
// over whole ResolutionData records. Callers must still test each table inside the record for
// null.
const ResolutionData* currentResolutionData(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const void* const* pItem = static_cast<const void* const*>(XlCfgModelItem(pInstance, MODEL_ITEM_RESOLUTION_DATA));
  if (!pItem || !*pItem) return nullptr;
  return static_cast<const ResolutionData*>(*pItem) + currentResolutionIndex(pInstance, pSettings);
}

// The member pointer lets one body serve several option fields. Without an options record the flag
// is FALSE, and any nonzero option value becomes TRUE.
BOOL optionFlag(const DriverInstance* pInstance, DriverDevmode* pSettings, OptionValueRef CoreOptions::*field) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  return pOptions && XlCfgOptionValue(pInstance, pSettings, pOptions->*field) != 0;
}

// Zero and negative values mean that nothing usable was configured and take the fallback, while
// 256 is the ceiling: with a fallback of 32, 0 gives 32, 100 stays and 300 gives 256.
INT clampKb(INT value, INT fallback) {
  if (value <= 0) return fallback;
  return value > 256 ? 256 : value;
}

// A tone value: the word itself, or the setting it locates, looked up in the map unless the map is -1.
INT toneValue(const DriverInstance* pInstance, DriverDevmode* pSettings, DWORD word, const INT* pMap) {
  // Three kinds of map are told apart: a null map makes the word a plain number, TONE_MAP_DIRECT
  // returns the located setting unchanged, and any other map is indexed by it. The null case must
  // come first because the word is then not a locator.
  if (!pMap) return (INT)word;
  LPBYTE p = XlCfgSettingAddress(pInstance, pSettings, (SettingLocator)word);
  INT value = 0;
  if (p) std::memcpy(&value, p, sizeof(value));
  if (pMap == TONE_MAP_DIRECT) return value;
  return value >= 0 ? pMap[value] : pMap[0];
}

}  // namespace

// The instance's own lookup function takes precedence over CfgGetModelItem. The item is returned
// untyped and callers differ in how they read it: the resolution count is a DWORD at that address,
// while the options record and the resolution list are reached through a pointer stored there.
const void* XlCfgModelItem(const DriverInstance* pInstance, INT item) {
  if (!pInstance || !pInstance->pModel) return nullptr;
  if (pInstance->pfnGetModelItem) return pInstance->pfnGetModelItem(pInstance, pInstance->pModel, item);
  return CfgGetModelItem(pInstance->pModel, item);
}

const CoreOptions* XlCfgCoreOptions(const DriverInstance* pInstance) {
  const void* const* pItem = static_cast<const void* const*>(XlCfgModelItem(pInstance, MODEL_ITEM_CORE_OPTIONS));
  return pItem ? static_cast<const CoreOptions*>(*pItem) : nullptr;
}

// Turns a locator into an address inside the settings block. The tag picks the base that the
// offset counts from: the device part, the model block or, for other tags, the start of the block.
// The instance supplies the two bases, with the DEVMODE constants used when there is no instance.
LPBYTE XlCfgSettingAddress(const DriverInstance* pInstance, DriverDevmode* pSettings, SettingLocator locator) {
  if (!pSettings) return nullptr;
  LONG offset = locator & LOCATOR_OFFSET_MASK;
  switch (LOCATOR_TAG(locator)) {
    case LOCATOR_TAG_DEVICE: offset += (LONG)(pInstance ? pInstance->cbDocumentPart : DEVMODE_DOCUMENT_END); break;
    case LOCATOR_TAG_MODEL: offset += (LONG)(pInstance ? pInstance->cbModelBlockOffset : DEVMODE_MODEL_BLOCK_OFFSET); break;
    default: break;
  }
  // The whole INT has to fit, since callers copy sizeof(INT) bytes from the result. An offset four
  // bytes before the end is accepted, and one three bytes before it gives null.
  if (offset + (LONG)sizeof(INT) > (LONG)CfgSettingsSize(pInstance)) return nullptr;
  return reinterpret_cast<LPBYTE>(pSettings) + offset;
}

// Reads 0 both for a setting without a locator and for one whose address falls outside the block,
// so a caller cannot tell these from a stored 0. The copy through memcpy puts no alignment demand
// on the offset.
INT XlCfgIntSetting(const DriverInstance* pInstance, DriverDevmode* pSettings, SettingId id) {
  SettingLocator locator = CfgGetSettingLocator(id);
  if (!locator) return 0;
  LPBYTE p = XlCfgSettingAddress(pInstance, pSettings, locator);
  INT value = 0;
  if (p) std::memcpy(&value, p, sizeof(value));
  return value;
}

// An option reference is either the value itself or, when marked as a locator, a place in the
// settings given by its low 16 bits. An address that cannot be resolved yields 0.
INT XlCfgOptionValue(const DriverInstance* pInstance, DriverDevmode* pSettings, OptionValueRef ref) {
  if (!OPTION_VALUE_IS_LOCATOR(ref)) return (INT)ref;
  LPBYTE p = XlCfgSettingAddress(pInstance, pSettings, (SettingLocator)(ref & 0xFFFF));
  INT value = 0;
  if (p) std::memcpy(&value, p, sizeof(value));
  return value;
}

// The value of the record's reference is an index only when the record has a map with entries;
// otherwise it is the result itself. With three entries, value 2 reads the last one and value 5
// reads entry 0.
INT XlCfgOptionRecordValue(const DriverInstance* pInstance, DriverDevmode* pSettings, const OptionRecord* pRecord) {
  if (!pRecord) return 0;
  INT value = XlCfgOptionValue(pInstance, pSettings, pRecord->value);
  if (pRecord->cEntries <= 0 || !pRecord->pMap) return value;
  // Any index outside the map selects entry 0.
  return value >= 0 && value < pRecord->cEntries ? pRecord->pMap[value] : pRecord->pMap[0];
}

const ResolutionRecord* XlCfgResolutionList(const DriverInstance* pInstance) {
  const void* const* pItem = static_cast<const void* const*>(XlCfgModelItem(pInstance, MODEL_ITEM_RESOLUTION_LIST));
  return pItem ? static_cast<const ResolutionRecord*>(*pItem) : nullptr;
}

INT XlCfgResolutionX(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const ResolutionRecord* p = currentResolution(pInstance, pSettings);
  return p ? p->xDpi : 0;
}

INT XlCfgResolutionY(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const ResolutionRecord* p = currentResolution(pInstance, pSettings);
  return p ? p->yDpi : 0;
}

// The lower of the two axes, so 1200 by 600 gives 600. Without a resolution list both axes are 0
// and so is the result.
INT XlCfgDeviceResolution(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  INT x = XlCfgResolutionX(pInstance, pSettings), y = XlCfgResolutionY(pInstance, pSettings);
  return x < y ? x : y;
}

// The table is read at entries 0 and 1 only, so any other graphics mode setting counts as 0.
// Without options or a table the mode is raster.
INT XlCfgRenderMode(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  if (!pOptions || !pOptions->pRenderModes) return XL_RENDER_RASTER;
  INT mode = XlCfgIntSetting(pInstance, pSettings, SET_GRAPHICS_MODE);
  return pOptions->pRenderModes[mode == 0 || mode == 1 ? mode : 0];
}

BOOL XlCfgIsColourOutput(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  return pOptions && pOptions->fColourCapable && pSettings && pSettings->dm.dmColor == DMCOLOR_COLOR;
}

// Device fonts are allowed unless a record of the expected kind says otherwise. The index comes
// from SET_USE_DEVICE_FONTS and not from the record's own value reference, which is why
// XlCfgOptionRecordValue is not used here. Only a result of exactly 1 allows them.
BOOL XlCfgDeviceFontsAllowed(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  const OptionRecord* pRecord = pOptions ? pOptions->pDeviceFonts : nullptr;
  if (!pRecord || pRecord->dwKind != OPTION_RECORD_KIND) return TRUE;
  INT value = XlCfgIntSetting(pInstance, pSettings, SET_USE_DEVICE_FONTS);
  if (pRecord->cEntries <= 0 || !pRecord->pMap) return value == 1;
  INT entry = value >= 0 && value < pRecord->cEntries ? pRecord->pMap[value] : pRecord->pMap[0];
  return entry == 1;
}

// Bytes left for use once page protection is taken off. With 8 megabytes and 1024 protected
// kilobytes this is (8192 - 1024) * 1024 = 7340032.
DWORD XlCfgMemoryBudget(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  INT index = XlCfgIntSetting(pInstance, pSettings, SET_PRINTER_MEMORY);
  // Without a size table the setting is itself the number of megabytes; with one it is an index,
  // and an index out of range selects entry 0.
  DWORD megabytes = (DWORD)index;
  if (pOptions && pOptions->pMemorySizes && pOptions->pMemorySizes->cEntries > 0) {
    const MemorySizeTable* t = pOptions->pMemorySizes;
    megabytes = index >= 0 && (DWORD)index < t->cEntries ? t->pMegabytes[index] : t->pMegabytes[0];
  }
  DWORD protectedKb = 0;
  const ResolutionData* pData = currentResolutionData(pInstance, pSettings);
  if (pData && pData->pProtectedKb) {
    INT protection = XlCfgIntSetting(pInstance, pSettings, SET_PAGE_PROTECTION);
    // The protected amount belongs to the current resolution, so changing the resolution can
    // change the budget. A negative setting deducts nothing.
    if (protection >= 0) protectedKb = (DWORD)pData->pProtectedKb[protection];
  }
  return (megabytes * 1024 - protectedKb) * 1024;
}

// Without a table the setting alone decides and the size is ignored. With one, the entry must be
// nonzero and the size no larger than the limit, the limit itself included; settings other than 0
// and 1 count as off.
BOOL XlCfgTextToBlack(const DriverInstance* pInstance, DriverDevmode* pSettings, INT size) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  INT value = XlCfgIntSetting(pInstance, pSettings, SET_ALL_TEXT_TO_BLACK);
  if (!pOptions || !pOptions->pTextToBlack) return value;
  INT entry = value == 0 || value == 1 ? pOptions->pTextToBlack[value] : 0;
  return entry != 0 && size <= pOptions->iTextToBlackLimit;
}

// The result is at least 1, so it can be divided by: a divisor of 300 gives 2 for 600 and 1 for
// 150, where the quotient would be 0.
INT XlCfgUnitDivisor(const DriverInstance* pInstance, INT resolution) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  if (!pOptions || pOptions->iUnitDivisor == 0) return 1;
  INT quotient = resolution / pOptions->iUnitDivisor;
  return quotient ? quotient : 1;
}

// The default of 6 applies after the map, so a map entry of 0 also ends up as 6.
INT XlCfgBandMemory(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  if (!pOptions) return 6;
  INT value = XlCfgOptionValue(pInstance, pSettings, pOptions->bandMemory);
  if (pOptions->pBandMemoryMap && value >= 0) value = pOptions->pBandMemoryMap[value];
  return value ? value : 6;
}

// A stored 0 selects the default of 120, so -1 is the way to ask for an angle of 0. Values above
// 850 also take the default, while 850 itself is kept.
INT XlCfgItalicAngle(const DriverInstance* pInstance) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  INT angle = pOptions ? pOptions->iItalicAngle : 0;
  if (angle == -1) return 0;
  return angle == 0 || angle > 850 ? 120 : angle;
}

// Follows the scheme of XlCfgItalicAngle: -1 asks for 0, and 0 or anything above 10000 gives 100.
INT XlCfgBoldStroke(const DriverInstance* pInstance) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  INT stroke = pOptions ? pOptions->iBoldStroke : 0;
  if (stroke == -1) return 0;
  return stroke == 0 || stroke > 10000 ? 100 : stroke;
}

DWORD XlCfgGrayWeights(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  if (!pOptions) return XL_DEFAULT_GRAY_WEIGHTS;
  DWORD word = pOptions->grayWeights;
  // The field has two forms. If each of the three low bytes is nonzero, the word already holds the
  // weights; otherwise it is an option reference to be resolved.
  bool packed = (word & 0xFF) && (word & 0xFF00) && (word & 0xFF0000);
  DWORD value = packed ? word : (DWORD)XlCfgOptionValue(pInstance, pSettings, word);
  if (pOptions->pGrayWeightsMap && (INT)value >= 0) value = (DWORD)pOptions->pGrayWeightsMap[value];
  // The three weights must add up to 256 or the default replaces them: 64, 128 and 64 are
  // accepted, while 64, 128 and 63 are not.
  DWORD sum = (value & 0xFF) + ((value >> 8) & 0xFF) + ((value >> 16) & 0xFF);
  return value != 0 && sum == 256 ? value : XL_DEFAULT_GRAY_WEIGHTS;
}

INT XlCfgPassThroughMode(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  return pOptions ? XlCfgOptionRecordValue(pInstance, pSettings, pOptions->pPassThrough) : 0;
}

INT XlCfgFontDownloadMode(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  return pOptions ? XlCfgOptionRecordValue(pInstance, pSettings, pOptions->pFontDownload) : 0;
}

BOOL XlCfgWrapPassThrough(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  return optionFlag(pInstance, pSettings, &CoreOptions::wrapPassThrough);
}

BOOL XlCfgFontOption(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  return optionFlag(pInstance, pSettings, &CoreOptions::deviceFontOption);
}

BOOL XlCfgComplexPaths(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  return optionFlag(pInstance, pSettings, &CoreOptions::complexPaths);
}

BOOL XlCfgUnpaddedRows(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  return optionFlag(pInstance, pSettings, &CoreOptions::unpaddedRows);
}

// A missing options record is passed on as 0, which clampKb turns into the fallback of 32.
INT XlCfgImageLimit(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  return clampKb(pOptions ? XlCfgOptionValue(pInstance, pSettings, pOptions->imageBlockKb) : 0, 32);
}

INT XlCfgFontLimit(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  return clampKb(pOptions ? XlCfgOptionValue(pInstance, pSettings, pOptions->fontLimitKb) : 0, 64);
}

// The cell is taken from the current resolution's data, so the same dither type can give another
// cell after a resolution change. Null means no cell is available, and a negative type counts as
// that.
const void* XlCfgDitherCell(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const ResolutionData* pData = currentResolutionData(pInstance, pSettings);
  if (!pData || !pData->pDitherCells) return nullptr;
  INT type = XlCfgIntSetting(pInstance, pSettings, SET_DITHER_TYPE);
  return type >= 0 ? pData->pDitherCells + type * kDitherCellSize : nullptr;
}

// Without a tone record the answer is 0, which adds no shift in XlCfgBuildToneTable.
INT XlCfgBrightness(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  if (!pOptions || !pOptions->pTone) return 0;
  return toneValue(pInstance, pSettings, pOptions->pTone->dwBrightness, pOptions->pTone->pBrightnessMap);
}

INT XlCfgContrast(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  if (!pOptions || !pOptions->pTone) return 0;
  return toneValue(pInstance, pSettings, pOptions->pTone->dwContrast, pOptions->pTone->pContrastMap);
}

// The treatment is on only when the enable option is exactly 1; otherwise the packed value is 0
// and has no meaning.
XlColourTreatment XlCfgColourTreatment(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const CoreOptions* pOptions = XlCfgCoreOptions(pInstance);
  const ColourTreatment* pColour = pOptions ? pOptions->pColour : nullptr;
  if (!pColour || XlCfgOptionValue(pInstance, pSettings, pColour->enable) != 1) return {FALSE, 0};
  DWORD packed = 0;
  for (int i = 0; i < 3; ++i) {
    INT value = XlCfgOptionValue(pInstance, pSettings, pColour->aComponents[i]);
    // Table entries are four elements apart and only the first is used, so value 2 reads element
    // 8. Without a table, or for a negative value, the low byte of the value is the component.
    BYTE b = pColour->pTable && value >= 0 ? pColour->pTable[value * 4] : (BYTE)value;
    // Component 0 lands in the lowest byte: 0x10, 0x20 and 0x30 pack to 0x302010.
    packed |= (DWORD)b << (8 * i);
  }
  return {TRUE, packed};
}

// Both axes start from the lower device resolution, and a raster unit pair for the current
// resolution replaces them together. The last two results count whole 150s in each axis and are
// held at 1 or more: 600 gives 4 and 100 gives 1.
XlRasterUnits XlCfgRasterUnits(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  INT x = XlCfgDeviceResolution(pInstance, pSettings), y = x;
  const ResolutionData* pData = currentResolutionData(pInstance, pSettings);
  if (pData && pData->pRasterUnits) {
    x = pData->pRasterUnits[0];
    y = pData->pRasterUnits[1];
  }
  INT x150 = x / 150, y150 = y / 150;
  return {x, y, x150 > 0 ? x150 : 1, y150 > 0 ? y150 : 1};
}

// Works digit by digit in base 4 without multiplying or dividing until the final rounding. For 7
// the loop leaves r = 2 and a remainder of 3, which is above 2, so the result is 3; for 6 the
// remainder is 2 and the result stays 2.
UINT XlCfgIsqrt(UINT value) {
  // Integer square root, then rounded: r*r <= v < (r+1)^2, and r+1 when v - r*r > r.
  UINT r = 0, bit = 1u << 30;
  // The loop uses up v as the running remainder, so value is kept for the rounding. For 0 the bit
  // is shifted down to 0, the main loop is skipped and the result is 0.
  UINT v = value;
  while (bit > v) bit >>= 2;
  while (bit) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  // The midpoint squared is r*r + r + 1/4, so an integer remainder above r means that the root
  // lies past the midpoint.
  return value - r * r > r ? r + 1 : r;
}

// Contrast scales the distance from 128 in percent, and brightness shifts by a percentage of 255.
// With brightness 10 and contrast 50, entry 200 becomes 200 + 6150 / 100 = 261 and is held at 255,
// while entry 28 becomes 28 - 24 = 4. Both at 0 give the identity table.
void XlCfgBuildToneTable(BYTE aTable[256], INT brightness, INT contrast) {
  for (INT i = 0; i < 256; ++i) {
    INT t = i + ((i - 128) * contrast + brightness * 255) / 100;
    // The clamp has to come before the cast, which would otherwise wrap 261 to 5.
    aTable[i] = (BYTE)(t < 0 ? 0 : t > 255 ? 255 : t);
  }
}
