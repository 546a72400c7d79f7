// The printer's resident fonts: the device-font table built at enable from the font-resource module and
// the model's list, its release with the device, and the lookups the text code makes in it.
#include "device_fonts_internal.h"

#include <common/pool.h>
#include <pclxl/config.h>
#include <pclxl/core_table.h>
#include <pclxl/drawing.h>
#include <settings/model.h>

#include <cstring>

namespace {

// The model's device-font list (model item 56), or NULL.
const DeviceFontList* modelFonts(const DriverInstance* pInstance) {
  const void* item = pInstance->pfnGetModelItem
                         ? pInstance->pfnGetModelItem(pInstance, pInstance->pModel, MODEL_ITEM_DEVICE_FONTS)
                         : nullptr;
  // The model item is the address of a pointer to the list, hence the second dereference.
  return item ? static_cast<const DeviceFontList*>(*static_cast<const void* const*>(item)) : nullptr;
}

// The selection format of a checked metrics resource, when it is kept.
const char* selectFormat(const XlFontMetrics* p, ULONG* pcch) {
  if (!p->dpSelectFormat) return nullptr;
  const char* text = reinterpret_cast<const char*>(XlFontBytes(p) + p->dpSelectFormat);
  // The scan is bounded only because XlCheckFontMetrics has found the terminator inside the
  // resource; call this on checked metrics only.
  ULONG cch = ULONG(std::strlen(text));
  // A format sent as it stands may have no numeric field, any other needs exactly three. A refused
  // format leaves the length untouched.
  if (!XlCheckSelectFormat(text, cch, (p->wSelectFlags & XL_SELECT_AS_IS) ? 0 : 3)) return nullptr;
  if (pcch) *pcch = cch;
  return text;
}

// The name of a checked metrics resource; an empty name counts as none.
const char* nameOf(const XlFontMetrics* p) {
  const char* name = p->dpName ? reinterpret_cast<const char*>(XlFontBytes(p) + p->dpName) : nullptr;
  return name && *name ? name : nullptr;
}

// Adds the font of one resource id to the table; missing or unusable fonts are left out.
BOOL addFont(XlDeviceFontTable* pTable, int id, BOOL fBySelection) {
  ULONG cb = 0;
  auto* pMetrics = static_cast<const XlFontMetrics*>(EngFindResource(pTable->hModule, id, XL_RT_FONT_METRICS, &cb));
  // Every way out answers TRUE, so one bad resource never stops the loop in XlDeviceFontSetup.
  if (!pMetrics || !XlCheckFontMetrics(pMetrics, cb)) return TRUE;
  BOOL hasName = nameOf(pMetrics) != nullptr;
  BOOL hasFormat = fBySelection && selectFormat(pMetrics, nullptr) != nullptr;
  // With neither a name nor a usable format there is no way to select the font.
  if (!hasName && !hasFormat) return TRUE;

  const XlGlyphSet* pSet = XlFindGlyphSet(pTable, pMetrics->dwMaskLow, pMetrics->dwMaskHigh);
  BOOL emptyMask = pMetrics->dwMaskLow == 0 && pMetrics->dwMaskHigh == 0;
  // A font that names symbol sets but finds no glyph set is dropped, except a symbol font. That
  // one, like a font with an empty mask, stays without a set and uses codes 0 to 255 directly.
  if (!pSet && !emptyMask && XlFontIfi(pMetrics)->jWinCharSet != SYMBOL_CHARSET) return TRUE;

  XlDeviceFontEntry entry = {pMetrics, nullptr, pSet, FALSE, nullptr};
  // At the device's own resolution the entry points straight at the module's resource; otherwise
  // it owns a rescaled pool copy, and fPrivateCopy records which.
  if (pMetrics->wDesignResolution != pTable->iResolution) {
    XlFontMetrics* copy = XlRescaleFontMetrics(pMetrics, cb, pTable->iResolution);
    if (!copy) return TRUE;
    entry.pMetrics = copy;
    entry.fPrivateCopy = TRUE;
  }
  if (pSet && pSet->dwMappingType == XL_GLYPHSET_MAP_ENTRIES) entry.pCodes = XlSetEntries(pSet);
  // The count advances only for kept fonts, so face numbers have no gaps. With ids 100 to 102 and
  // 101 unusable, faces 1 and 2 are ids 100 and 102.
  pTable->pEntries[pTable->cFonts++] = entry;
  return TRUE;
}

void releaseTable(XlDeviceFontTable* pTable) {
  for (ULONG i = 0; i < pTable->cFonts; ++i) {
    XlDeviceFontEntry& e = pTable->pEntries[i];
    // Metrics without the flag belong to the font module and must not go to the pool.
    if (e.fPrivateCopy) PoolFree(const_cast<XlFontMetrics*>(e.pMetrics));
    PoolFree(e.pFdGlyphSet);
  }
  PoolFree(pTable->pEntries);
  // Frees only the list of pointers, not the sets: those belong to the module or to the
  // process-wide cache.
  PoolFree(const_cast<XlGlyphSet**>(pTable->ppGlyphSets));
  // Zeroing the count makes later lookups find no faces instead of freed entries.
  std::memset(pTable, 0, sizeof *pTable);
}

}  // namespace

// FALSE means only that the state block could not be allocated. In all other cases the device gets
// a state, possibly with an empty table, and the caller continues.
BOOL XlDeviceFontSetup(XlDevice* pDevice) {
  XlDeviceFontState* pState = static_cast<XlDeviceFontState*>(PoolAlloc(sizeof(XlDeviceFontState)));
  if (!pState) return FALSE;
  std::memset(pState, 0, sizeof *pState);
  pDevice->core.pDeviceFonts = pState;
  XlDeviceFontTable* pTable = &pState->table;
  const DriverInstance* pInstance = pDevice->pInstance;
  DriverDevmode* pSettings = pDevice->pSettings;
  LONG x = XlCfgResolutionX(pInstance, pSettings), y = XlCfgResolutionY(pInstance, pSettings);
  // One resolution serves both axes, and the smaller is taken: 1200 by 600 gives 600.
  pTable->iResolution = x < y ? x : y;
  pTable->lSoftFontBudget = LONG(XlCfgMemoryBudget(pInstance, pSettings));
  pTable->hModule = pInstance->hFontResourceDll;
  const DeviceFontList* pList = modelFonts(pInstance);
  if (pList) {
    pTable->cModelFonts = pList->cFonts;
    pTable->idFirst = pList->idFirst;
  }
  // The state was zeroed, so leaving here reports zero fonts while the resolution and budget stay
  // filled in.
  if (!pTable->hModule || !XlCfgDeviceFontsAllowed(pInstance, pSettings) || pTable->cModelFonts == 0 ||
      pTable->iResolution <= 0)
    return TRUE;

  // Without memory for the lists the device simply has no device fonts.
  pTable->pEntries = static_cast<XlDeviceFontEntry*>(PoolAlloc(pTable->cModelFonts * sizeof(XlDeviceFontEntry)));
  // Glyph sets must be loaded before the first addFont, which searches them by mask.
  if (!pTable->pEntries || !XlLoadGlyphSets(pTable)) {
    releaseTable(pTable);
    return TRUE;
  }
  // The list cannot be null here, because a null list leaves cModelFonts at 0 and returns above.
  BOOL fBySelection = (pList->dwFlags & DEVICE_FONTS_BY_SELECTION) != 0;
  for (ULONG i = 0; i < pTable->cModelFonts; ++i) addFont(pTable, int(pTable->idFirst + i), fBySelection);
  return TRUE;
}

// Clearing the pointer makes a second call harmless, and a device without font state is accepted.
void XlDeviceFontRelease(XlDevice* pDevice) {
  XlDeviceFontState* pState = pDevice ? pDevice->core.pDeviceFonts : nullptr;
  if (!pState) return;
  releaseTable(&pState->table);
  PoolFree(pState);
  pDevice->core.pDeviceFonts = nullptr;
}

ULONG XlDeviceFontCount(XlDevice* pDevice) {
  return pDevice && pDevice->core.pDeviceFonts ? pDevice->core.pDeviceFonts->table.cFonts : 0;
}

// Same face numbering as the engine queries, but a bad number gives NULL without setting an error.
const XlDeviceFontEntry* XlDeviceFontEntryOf(XlDevice* pDevice, ULONG iFace) {
  if (iFace == 0 || iFace > XlDeviceFontCount(pDevice)) return nullptr;
  return &pDevice->core.pDeviceFonts->table.pEntries[iFace - 1];
}

// Finds the code to send for a character and the symbol set it belongs to. The outputs are written
// only on success.
BOOL XlDeviceFontCode(const XlDeviceFontEntry* pEntry, WCHAR wc, WORD* pCode, WORD* pSymbolSet) {
  if (!pEntry) return FALSE;
  const XlGlyphSet* pSet = pEntry->pGlyphSet;
  if (!pSet) {
    if (wc > 0xFF) return FALSE;
    *pCode = wc;
    *pSymbolSet = XlDeviceFontSymbolSet(pEntry);
    return TRUE;
  }
  ULONG glyph, index;
  // The two results differ: glyph is the position in run order and selects the symbol-set byte,
  // while index selects the code entry or is itself the code.
  if (!XlGlyphSetLookup(pSet, wc, &glyph, &index)) return FALSE;
  *pCode = WORD(pEntry->pCodes ? pEntry->pCodes[index].dwCode : index);
  // A symbol set named by the font's own metrics overrides the one recorded for the glyph.
  WORD own = pEntry->pMetrics->wSymbolSet;
  WORD glyphSet = XlGlyphSetSymbolSet(pSet, XlSetSymbolBytes(pSet)[glyph]);
  *pSymbolSet = own ? own : glyphSet;
  return TRUE;
}

WORD XlDeviceFontSymbolSet(const XlDeviceFontEntry* pEntry) {
  if (!pEntry) return 0;
  if (pEntry->pMetrics->wSymbolSet) return pEntry->pMetrics->wSymbolSet;
  const XlGlyphSet* pSet = pEntry->pGlyphSet;
  if (!pSet || !pSet->cDescriptors) return 0;
  const XlSymbolSetDescriptor& d = XlSetDescriptors(pSet)[0];
  // Number 8 with letter U (85) gives 8 * 32 + 21 = 277. Only the first descriptor is used, as the
  // font-wide answer.
  return WORD(d.dwNumber * 32 + (d.dwLetter - 64));
}

// The length leaves out the terminator and is not written when there is no name.
const char* XlDeviceFontName(const XlDeviceFontEntry* pEntry, ULONG* pcb) {
  const char* name = pEntry ? nameOf(pEntry->pMetrics) : nullptr;
  if (name && pcb) *pcb = ULONG(std::strlen(name));
  return name;
}

// The format is checked again on each call, so a font kept for its name alone gives NULL here if
// its format is unusable.
const char* XlDeviceFontSelectFormat(const XlDeviceFontEntry* pEntry, ULONG* pcb) {
  return pEntry ? selectFormat(pEntry->pMetrics, pcb) : nullptr;
}

const BYTE* XlDeviceFontEtm(const XlDeviceFontEntry* pEntry) { return pEntry ? pEntry->pMetrics->abEtm : nullptr; }

const IFIMETRICS* XlDeviceFontIfi(const XlDeviceFontEntry* pEntry) {
  return pEntry ? XlFontIfi(pEntry->pMetrics) : nullptr;
}
