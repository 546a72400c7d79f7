// The page geometry: the paper record of dmPaperSize (or the custom size), edge to edge, and the scaling
// from model units to device pixels.
#include <pclxl/config.h>

#include <settings/model.h>

#include <cstring>
#include <initializer_list>

namespace {

// What the paper hook (code 2) is handed.
struct PaperHookData {
  DriverDevmode* pSettings;
  XlPageGeometry* pGeometry;
};

constexpr INT kPaperHookCode = 2;

// The product is formed in 64 bits because value times resolution can pass the INT range, and half
// a unit is added so the division rounds to nearest. For example, 101 units at 400 dpi with 300
// units per inch give (40400 + 150) / 300 = 135.
INT scale(INT value, INT resolution, INT unit) { return (INT)(((LONGLONG)value * resolution + unit / 2) / unit); }

}  // namespace

BOOL XlCfgPageGeometry(const DriverInstance* pInstance, DriverDevmode* pSettings, XlPageGeometry* pGeometry) {
  // Cleared before the argument test, so a FALSE return leaves all zeros and no stale sizes.
  std::memset(pGeometry, 0, sizeof(*pGeometry));
  if (!pInstance || !pSettings) return FALSE;
  const DWORD* pCount = static_cast<const DWORD*>(XlCfgModelItem(pInstance, MODEL_ITEM_PAPER_COUNT));
  const PaperRecord* const* ppList = static_cast<const PaperRecord* const*>(XlCfgModelItem(pInstance, MODEL_ITEM_PAPER_LIST));
  bool landscape = pSettings->dm.dmOrientation == DMORIENT_LANDSCAPE;
  const PaperRecord* pPaper = nullptr;
  // The first matching key wins. A missing count or list leaves pPaper null, which leads to the
  // hook below.
  for (DWORD i = 0; pCount && ppList && *ppList && i < *pCount && !pPaper; ++i)
    if ((*ppList)[i].dwKey == (DWORD)pSettings->dm.dmPaperSize) pPaper = &(*ppList)[i];

  if (pPaper) {
    const PaperGeometry& g = landscape ? *pPaper->pLandscape : *pPaper->pPortrait;
    *pGeometry = {g.cxPaper, g.cyPaper, g.cxPrintable, g.cyPrintable, g.xOffset, g.yOffset};
    // A custom paper keeps the margins of its record and takes only its size from the settings.
    // With a record of 2550 wide, 2450 printable and offset 50, the right margin is 50, so a width
    // of 3000 gives 2900 printable. A record with cxPaper -1 has no size to subtract from, and its
    // leading margins are repeated on the far sides.
    if (pPaper->dwKey == PAPER_KEY_CUSTOM) {
      INT right = g.cxPaper == -1 ? g.xOffset : g.cxPaper - g.cxPrintable - g.xOffset;
      INT bottom = g.cxPaper == -1 ? g.yOffset : g.cyPaper - g.cyPrintable - g.yOffset;
      INT width = XlCfgIntSetting(pInstance, pSettings, SET_PAPER_WIDTH);
      INT height = XlCfgIntSetting(pInstance, pSettings, SET_PAPER_HEIGHT);
      // The two settings describe the upright sheet, so landscape swaps them.
      pGeometry->cxPaper = landscape ? height : width;
      pGeometry->cyPaper = landscape ? width : height;
      pGeometry->cxPrintable = (SHORT)(pGeometry->cxPaper - g.xOffset - right);
      pGeometry->cyPrintable = (SHORT)(pGeometry->cyPaper - g.yOffset - bottom);
    }
  } else {
    // The hook writes straight into the zeroed geometry; if there is none, or it leaves a size at
    // zero, the paper counts as unknown.
    PaperHookData data{pSettings, pGeometry};
    if (pInstance->pfnHook) pInstance->pfnHook(pInstance, nullptr, 0, kPaperHookCode, &data, 0);
    if (pGeometry->cxPaper <= 0 || pGeometry->cyPaper <= 0) {
      std::memset(pGeometry, 0, sizeof(*pGeometry));
      return FALSE;
    }
  }

  // This works on the unscaled sizes and so must precede the scaling below.
  if (XlCfgIntSetting(pInstance, pSettings, SET_EDGE_TO_EDGE)) {
    pGeometry->cxPrintable = pGeometry->cxPaper;
    pGeometry->cyPrintable = pGeometry->cyPaper;
    pGeometry->xOffset = pGeometry->yOffset = 0;
  }

  const DWORD* pUnit = static_cast<const DWORD*>(XlCfgModelItem(pInstance, MODEL_ITEM_SIZE_UNIT));
  INT unit = pUnit && *pUnit ? (INT)*pUnit : 300;
  INT resolution = XlCfgDeviceResolution(pInstance, pSettings);
  // Scaling in place comes last, so records, custom sizes and hook results all have to be in model
  // units.
  for (INT* v : {&pGeometry->cxPaper, &pGeometry->cxPrintable, &pGeometry->xOffset, &pGeometry->cyPaper,
                 &pGeometry->cyPrintable, &pGeometry->yOffset})
    *v = scale(*v, resolution, unit);
  return TRUE;
}
