// What the device reports to the engine: the GDIINFO built at enable and the DEVINFO of each class, with
// the default palette the DEVINFO hands over.
#include <pclxl/device_fonts.h>
#include <pclxl/device_internal.h>

#include <wingdi_charset.h>

#include <cstring>

namespace {

// Cell edge in pixels by halftone pattern size. Neighbouring indexes share an edge, so 4 and 5
// both give 6.
const BYTE kCellSizes[16] = {2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 16, 16};

INT scaleOf(const DriverDevmode* pSettings) {
  // A scale of 0 or less is taken as 100 %, so no size divides by zero.
  return pSettings->dm.dmScale > 0 ? pSettings->dm.dmScale : 100;
}

// At least 1, because XlBuildGdiInfo divides by the result.
INT resolutionOf(XlDevice* pDevice) {
  INT r = XlCfgDeviceResolution(pDevice->pInstance, pDevice->pSettings);
  return r > 0 ? r : 1;
}

// The model item holds the address of a pointer, hence the second dereference. The result is null
// when the model has no such item.
const DevmodeDeviceBlock* defaultDeviceBlock(const DriverInstance* pInstance) {
  const void* const* pItem = static_cast<const void* const*>(XlCfgModelItem(pInstance, MODEL_ITEM_DEFAULT_DEVICE_BLOCK));
  return pItem ? static_cast<const DevmodeDeviceBlock*>(*pItem) : nullptr;
}

// Rounds up to a multiple of 32: 20 and 32 give 32, 33 gives 64.
DWORD roundUp32(DWORD v) { return (v + 31) & ~31u; }

// Writes no terminator and stops one short of LF_FACESIZE, so the face name must be zeroed
// beforehand, as the memset in fillCommon does.
void setFace(LOGFONTW* pFont, const char* pszFace) {
  for (int i = 0; pszFace[i] && i < LF_FACESIZE - 1; ++i) pFont->lfFaceName[i] = (WCHAR)pszFace[i];
}

// The common part; the class adds its capabilities, dither cell and palette.
BOOL fillCommon(XlDevice* pDevice, DEVINFO* pInfo, FLONG flCaps, ULONG iDitherFormat, USHORT cxDither,
                USHORT cyDither, BOOL fIndexedPalette) {
  const DriverInstance* pInstance = pDevice->pInstance;
  DriverDevmode* s = pDevice->pSettings;
  std::memset(pInfo, 0, sizeof(*pInfo));
  const DWORD* pNoEmf = static_cast<const DWORD*>(XlCfgModelItem(pInstance, MODEL_ITEM_NO_EMF));
  const void* const* ppMacroPage = static_cast<const void* const*>(XlCfgModelItem(pInstance, MODEL_ITEM_MACRO_PAGE));
  // One of three things is enough to refuse journalling: the setting is 0, the model's no-EMF flag
  // is set, or its macro page item holds a non-null pointer.
  BOOL fRefuseEmf = XlCfgIntSetting(pInstance, s, SET_EMF_ENABLED) == 0 || (pNoEmf && *pNoEmf) ||
                    (ppMacroPage && *ppMacroPage);
  pInfo->flGraphicsCaps = (fRefuseEmf ? GCAPS_DONTJOURNAL : 0) | flCaps;

  INT r = resolutionOf(pDevice);
  LOGFONTW& lf = pInfo->lfDefaultFont;
  // Ten points in device pixels, where the 36 rounds to the nearest: at 600 dpi, 6036 / -72 gives
  // -83. The negative sign asks for character height instead of cell height.
  lf.lfHeight = (r * 10 + 36) / -72;
  lf.lfWeight = 400;
  UINT acp = GetACP();
  CHARSETINFO csi{};
  // With TCI_SRCCODEPAGE the first argument is the code page number itself, carried in the
  // pointer. A code page without a known charset falls back to 0, ANSI_CHARSET.
  lf.lfCharSet = TranslateCharsetInfo(reinterpret_cast<DWORD*>((UINT_PTR)acp), &csi, TCI_SRCCODEPAGE)
                     ? (BYTE)csi.ciCharset
                     : 0;
  lf.lfPitchAndFamily = 0x31;  // FIXED_PITCH | FF_MODERN
  // Both fonts start as copies of the default font, so height, weight and charset must be final
  // before this point.
  pInfo->lfAnsiVarFont = lf;
  pInfo->lfAnsiFixFont = lf;
  setFace(&pInfo->lfAnsiVarFont, "Arial");
  pInfo->lfAnsiVarFont.lfPitchAndFamily = 0x22;  // VARIABLE_PITCH | FF_SWISS
  setFace(&pInfo->lfAnsiFixFont, "Courier");
  // On these East Asian code pages the two named Latin faces get the ANSI charset, while
  // lfDefaultFont, which names no face, keeps the charset of the code page.
  if (acp == 932 || acp == 936 || acp == 949 || acp == 950)
    pInfo->lfAnsiVarFont.lfCharSet = pInfo->lfAnsiFixFont.lfCharSet = 0;
  pInfo->cFonts = XlDeviceFontCount(pDevice);
  pInfo->iDitherFormat = iDitherFormat;
  pInfo->cxDither = cxDither;
  pInfo->cyDither = cyDither;

  XlDevicePrivate& c = pDevice->core;
  // A repeated call finds the palette of the earlier one. The field is cleared before the new
  // palette is made, so a failed creation leaves null and not a deleted handle.
  if (c.hpalDefault) EngDeletePalette(c.hpalDefault);
  c.hpalDefault = nullptr;
  ULONG aColours[2] = {0x000000, 0xFFFFFF};
  c.hpalDefault = fIndexedPalette ? EngCreatePalette(PAL_INDEXED, 2, aColours, 0, 0, 0)
                                  : EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  if (!c.hpalDefault) return FALSE;
  pInfo->hpalDefault = c.hpalDefault;
  return TRUE;
}

// Copies no more than the caller's buffer holds, so a shorter DEVINFO gets the leading part. A
// null pdi still counts as success.
BOOL copyOut(const DEVINFO& info, ULONG cjDevInfo, DEVINFO* pdi) {
  if (pdi) std::memcpy(pdi, &info, cjDevInfo < sizeof(DEVINFO) ? cjDevInfo : sizeof(DEVINFO));
  return TRUE;
}

}  // namespace

INT XlHalftoneCellSize(ULONG ulPatternSize) { return ulPatternSize < 16 ? kCellSizes[ulPatternSize] : 16; }

// Reads the geometry, colour flags and render mode, so it must run after deriveState.
void XlBuildGdiInfo(XlDevice* pDevice, GDIINFO* p) {
  const DriverInstance* pInstance = pDevice->pInstance;
  DriverDevmode* s = pDevice->pSettings;
  const XlPageGeometry& g = pDevice->core.geometry;
  const INT r = resolutionOf(pDevice), scale = scaleOf(s);
  const BOOL f24 = XlDeviceIs24Bit(pDevice);
  std::memset(p, 0, sizeof(*p));
  p->ulVersion = 0x400;
  p->ulTechnology = DT_RASPRINTER;
  // The negative sign marks micrometres instead of millimetres. 4800 pixels at 600 dpi and 100 %
  // give 4800 * 6350 / 600 = 50800, then * -400 / 100 = -203200, that is 203.2 mm. Dividing by r
  // between the two factors keeps the products smaller.
  p->ulHorzSize = (ULONG)(g.cxPrintable * 6350 / r * -400 / scale);
  p->ulVertSize = (ULONG)(g.cyPrintable * 6350 / r * -400 / scale);
  p->ulHorzRes = (ULONG)g.cxPrintable;
  p->ulVertRes = (ULONG)g.cyPrintable;
  p->cPlanes = 1;
  if (f24) {
    p->cBitsPixel = 24;
    p->ulNumColors = 8;
  } else {
    p->cBitsPixel = 1;
    p->ulNumColors = pDevice->core.iRenderMode == XL_RENDER_VECTOR ? 8 : 2;
  }
  // Scaling changes the reported resolution and not the pixel count: 600 dpi at 50 % reports 300,
  // which agrees with the doubled physical size above.
  p->ulLogPixelsX = p->ulLogPixelsY = (ULONG)(scale * r / 100);
  p->flTextCaps = 0x1E07;
  // Both are halved together until neither exceeds 1000, which keeps their ratio and keeps the
  // squares below small; 1200 becomes 600.
  ULONG ax = (ULONG)r, ay = (ULONG)r;
  while (ax > 1000 || ay > 1000) ax /= 2, ay /= 2;
  p->ulAspectX = ax;
  p->ulAspectY = ay;
  p->ulAspectXY = XlCfgIsqrt(ax * ax + ay * ay);
  p->xStyleStep = 1;
  p->yStyleStep = 1;
  p->denStyleStep = r / 25;
  p->ptlPhysOffset.x = g.xOffset;
  p->ptlPhysOffset.y = g.yOffset;
  p->szlPhysSize.cx = g.cxPaper;
  p->szlPhysSize.cy = g.cyPaper;
  const DevmodeDeviceBlock* pDefault = defaultDeviceBlock(pInstance);
  if (!f24) {
    const DEVHTINFO& ht = XlDeviceBlock(pDevice, s)->DevHTInfo;
    p->ciDevice = ht.ColorInfo;
    p->ulHTPatternSize = ht.HTPatternSize;
    // A size above 18 gives way to the model's default. The second test catches a default that is
    // itself out of range.
    if (p->ulHTPatternSize > 18) p->ulHTPatternSize = pDefault ? pDefault->DevHTInfo.HTPatternSize : HT_PATSIZE_8x8_M;
    if (p->ulHTPatternSize > 18) p->ulHTPatternSize = HT_PATSIZE_8x8_M;
  } else {
    // Without a default block ciDevice stays zero from the memset.
    if (pDefault) p->ciDevice = pDefault->DevHTInfo.ColorInfo;
    p->ulHTPatternSize = HT_PATSIZE_8x8_M;
  }
  p->ulDevicePelsDPI = p->ulLogPixelsX;
  p->ulPrimaryOrder = PRIMARY_ORDER_CBA;
  p->ulHTOutputFormat = f24 ? HT_FORMAT_24BPP : HT_FORMAT_1BPP;
  p->flHTFlags = HT_FLAG_HAS_BLACK_DYE;
}

BOOL XlDeviceFillDevInfo(XlDevice* pDevice, ULONG cjDevInfo, DEVINFO* pdi, ULONG) {
  DEVINFO info;
  if (!fillCommon(pDevice, &info, 0, BMF_24BPP, 0, 0, FALSE)) return FALSE;
  return copyOut(info, cjDevInfo, pdi);
}

BOOL XlBandFillDevInfo(XlDevice* pDevice, ULONG cjDevInfo, DEVINFO* pdi, ULONG ulHTPatternSize) {
  DEVINFO info;
  if (XlDeviceIs24Bit(pDevice)) {
    if (!fillCommon(pDevice, &info, 0x116, BMF_24BPP, 0, 0, FALSE)) return FALSE;
  } else {
    USHORT cx, cy;
    // Byte 1 of the cell is its width and byte 0 its height. Rounding up to 32 makes a one-bit row
    // fill whole DWORDs, so a width of 20 is reported as 32.
    if (const BYTE* pCell = pDevice->core.pDitherCell) {
      cx = (USHORT)roundUp32(pCell[1]);
      cy = (USHORT)roundUp32(pCell[0]);
    } else {
      cx = cy = (USHORT)XlHalftoneCellSize(ulHTPatternSize);
    }
    if (!fillCommon(pDevice, &info, 0x208536, BMF_1BPP, cx, cy, TRUE)) return FALSE;
  }
  return copyOut(info, cjDevInfo, pdi);
}

BOOL XlVectorFillDevInfo(XlDevice* pDevice, ULONG cjDevInfo, DEVINFO* pdi, ULONG) {
  DEVINFO info;
  if (!fillCommon(pDevice, &info, XlDeviceIs24Bit(pDevice) ? 0x11F : 0x20053F, BMF_24BPP, 0, 0, FALSE)) return FALSE;
  return copyOut(info, cjDevInfo, pdi);
}
