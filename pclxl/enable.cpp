// Enabling a device: the choice of the source DEVMODE, the working settings, the geometry and derived
// state, and the GDIINFO the engine is given; completing and disabling it.
#include <pclxl/device_internal.h>
#include <pclxl/drawing.h>
#include <pclxl/encoder.h>
#include <pclxl/script.h>

#include <common/pool.h>

#include <cstring>
#include <vector>

namespace {

// An instance with its own locator function replaces the common lookup entirely; the two are not
// combined.
SettingLocator locate(const DriverInstance* pInstance, SettingId id) {
  return pInstance->pfnLocateSetting ? pInstance->pfnLocateSetting(id) : CfgGetSettingLocator(id);
}

// The caller's DEVMODE when it is one of this driver and model, else the instance's default record.
const DEVMODEW* chooseSource(const DriverInstance* pInstance, const DEVMODEW* pdm) {
  const DriverDevmode* pDefault = pInstance->pDefaultDevmode;
  // Both sizes must equal those of the default record, since a record of another size has another
  // layout and could not be read through DriverDevmode.
  if (!pdm || pdm->dmSize != pDefault->dm.dmSize || pdm->dmDriverExtra != pDefault->dm.dmDriverExtra)
    return &pDefault->dm;
  // The private words are read only when the sizes say the record holds them.
  if ((DWORD)pdm->dmSize + pdm->dmDriverExtra < offsetof(DriverDevmode, iPrivateDevmodeSize) + sizeof(INT))
    return &pDefault->dm;
  const DriverDevmode* p = reinterpret_cast<const DriverDevmode*>(pdm);
  // Equal sizes do not prove the same model, so version, printer index and private size must match
  // as well before the caller's record is accepted.
  if (p->iVersion != pDefault->iVersion || p->iPrinterIndex != pDefault->iPrinterIndex ||
      p->iPrivateDevmodeSize != pDefault->iPrivateDevmodeSize)
    return &pDefault->dm;
  return pdm;
}

// Builds the working settings in layers over the default record that XlDeviceInitHeader copied in:
// stored printer data, the leading part of the defaults, the printer handle, then the caller's
// DEVMODE. Later layers overwrite earlier ones, so the order decides which value wins.
// pfnDevmodeToSettings comes last because it must see the merged result.
void fillSettings(XlDevice* pDevice, const DEVMODEW* pSource) {
  const DriverInstance* pInstance = pDevice->pInstance;
  BYTE* pWorking = reinterpret_cast<BYTE*>(pDevice->pSettings);
  // The stored data covers just the device part, from the end of the document part to the start of
  // the model block.
  DWORD cbDevice = pInstance->cbModelBlockOffset - pInstance->cbDocumentPart;
  if (pInstance->pfnReadPrinterData) {
    DWORD cbStored = 0;
    // The first call asks for the size alone. Data of another size belongs to another layout, so
    // it is skipped and the defaults stay.
    if (pInstance->pfnReadPrinterData(pDevice->hPrinter, &cbStored, nullptr) && cbStored == cbDevice) {
      // Read into a temporary buffer, so a failed or short read cannot leave the working settings
      // half overwritten.
      std::vector<BYTE> stored(cbDevice);
      DWORD cbRead = cbDevice;
      if (pInstance->pfnReadPrinterData(pDevice->hPrinter, &cbRead, stored.data()) && cbRead == cbDevice)
        std::memcpy(pWorking + pInstance->cbDocumentPart, stored.data(), cbDevice);
    }
  }
  // The cast turns a negative size into a huge one, so the test below catches it too and falls
  // back to the document part.
  DWORD cbLeading = (DWORD)pInstance->pDefaultDevmode->iPublicDevmodeSize;
  if (cbLeading > pInstance->cbDevmodeTotal) cbLeading = pInstance->cbDocumentPart;
  std::memcpy(pWorking, pInstance->pDefaultDevmode, cbLeading);
  if (LPBYTE p = XlCfgSettingAddress(pInstance, pDevice->pSettings, locate(pInstance, SET_PRINTER_HANDLE)))
    std::memcpy(p, &pDevice->hPrinter, sizeof(HANDLE));
  if (pInstance->pfnMergeDevmode) pInstance->pfnMergeDevmode(pInstance, pDevice->pSettings, pSource);
  if (pInstance->pfnDevmodeToSettings) pInstance->pfnDevmodeToSettings(pInstance, pDevice->pSettings);
}

// Computes what drawing needs from the finished settings. It must follow fillSettings, and
// iRenderMode must already be set because the choice of dither cell depends on it.
void deriveState(XlDevice* pDevice) {
  const DriverInstance* pInstance = pDevice->pInstance;
  DriverDevmode* s = pDevice->pSettings;
  XlDevicePrivate& c = pDevice->core;
  XlCfgPageGeometry(pInstance, s, &c.geometry);
  c.alClearedAtEnable[0] = c.alClearedAtEnable[1] = 0;
  // These stay zero for an orientation that is neither portrait nor landscape.
  c.cxLogical = c.cyLogical = 0;
  if (s->dm.dmOrientation == DMORIENT_PORTRAIT) {
    c.cxLogical = c.geometry.cxPrintable;
    c.cyLogical = c.geometry.cyPrintable;
  } else if (s->dm.dmOrientation == DMORIENT_LANDSCAPE) {
    // Landscape swaps the printable sides: 4800 x 6400 becomes a logical 6400 x 4800.
    c.cxLogical = c.geometry.cyPrintable;
    c.cyLogical = c.geometry.cxPrintable;
  }
  c.fColour = XlCfgIsColourOutput(pInstance, s);
  c.fDeviceHalftone = XlCfgIntSetting(pInstance, s, SET_DEVICE_HALFTONE) != 0;
  c.fDeclineComplexPaths = !XlCfgComplexPaths(pInstance, s);
  c.iUnitDivisor = XlCfgUnitDivisor(pInstance, XlCfgDeviceResolution(pInstance, s));
  c.iItalicAngle = XlCfgItalicAngle(pInstance);
  c.iBoldStroke = XlCfgBoldStroke(pInstance);
  const DWORD* pFlags = static_cast<const DWORD*>(XlCfgModelItem(pInstance, MODEL_ITEM_CORE_FLAGS));
  c.dwCoreFlags = pFlags ? *pFlags : 0;
  c.fBanding = FALSE;
  DWORD weights = XlCfgGrayWeights(pInstance, s);
  // One weight per byte, lowest byte first: 0x112233 gives 0x33, 0x22, 0x11. XlEncoderInit unpacks
  // its own copy the same way.
  for (int i = 0; i < 3; ++i) c.abGrayWeights[i] = (BYTE)(weights >> (8 * i));
  c.iBrightness = XlCfgBrightness(pInstance, s);
  c.iContrast = XlCfgContrast(pInstance, s);
  // The encoder takes its own configuration (colour, gray weights, tone table, treatment, resolutions).
  XlEncoderInit(&c.encoder, pDevice);
  c.iPassThroughMode = XlCfgPassThroughMode(pInstance, s);
  c.fWrapPassThrough = XlCfgWrapPassThrough(pInstance, s);
  c.iFontDownloadMode = XlCfgFontDownloadMode(pInstance, s);
  c.cbImageBlock = XlCfgImageLimit(pInstance, s);
  c.cbFontLimit = XlCfgFontLimit(pInstance, s);
  // Null for colour output and for the vector mode. XlBandFillDevInfo then takes the cell size
  // from the pattern size instead.
  c.pDitherCell = !c.fColour && c.iRenderMode != XL_RENDER_VECTOR
                      ? static_cast<const BYTE*>(XlCfgDitherCell(pInstance, s))
                      : nullptr;
  XlColourTreatment treatment = XlCfgColourTreatment(pInstance, s);
  c.fColourTreatment = treatment.fEnable;
  c.dwColourTreatment = treatment.dwPacked;
  // Must come after XlEncoderInit, which zeroes this flag along with nearly the whole encoder.
  c.encoder.fMacro = XlCfgIntSetting(pInstance, s, SET_MACRO_MODE) == 1;
  XlInitFramedMode(pDevice);
}

// Frees a counted device. The last device of the process takes the merged glyph-set cache with it;
// the count and the release go together under the engine semaphore, which font set-up takes too, so a
// device being enabled meanwhile either keeps the cache (it is counted first) or builds it anew.
void destroyDevice(XlDevice* pDevice) {
  // Runs before the semaphore is taken, and pDevice is not touched again after it.
  XlOps(pDevice)->Destroy(pDevice, 1);
  HSEMAPHORE hsem = XlEngineSemaphore();
  EngAcquireSemaphore(hsem);
  XlCountDevice(-1);
  if (XlLiveDeviceCount() == 0) XlDeviceFontCacheRelease();
  EngReleaseSemaphore(hsem);
}

}  // namespace

// Chooses the source record, builds the device, then reports its capabilities. Before the device
// is counted just the parameter check and the allocation can fail; each later failure goes through
// destroyDevice, which takes the count back. The result is the pointer from XlPdevOf, the form the
// other entry points check with XlCheckedDevice.
void* XlEnablePDEV(const DriverInstance* pInstance, DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* phsurfPatterns,
                   ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV, LPWSTR, HANDLE hDriver) {
  if (!pInstance || !pInstance->pDefaultDevmode) return XlFail(ERROR_INVALID_PARAMETER, nullptr);
  const DEVMODEW* pSource = chooseSource(pInstance, pdm);
  // Read from the source record because the working settings do not exist yet, while the choice of
  // the ops table and deriveState both need the mode.
  INT renderMode = XlCfgRenderMode(pInstance, reinterpret_cast<DriverDevmode*>(const_cast<DEVMODEW*>(pSource)));

  DWORD cb = XlDeviceBlockSize(pInstance);
  XlDevice* pDevice = static_cast<XlDevice*>(PoolAlloc(cb));
  if (!pDevice) return nullptr;
  // The zeroing matters beyond the header: XlEncoderInit keeps the scratch pointer it finds, and
  // fillCommon deletes a palette it finds, so both must start out null.
  std::memset(pDevice, 0, cb);
  pDevice->pOps = renderMode == XL_RENDER_VECTOR ? &g_xlVectorDeviceOps : &g_xlBandDeviceOps;
  XlDeviceInitHeader(pDevice, pInstance, hDriver);
  pDevice->core.iRenderMode = renderMode;

  fillSettings(pDevice, pSource);
  deriveState(pDevice);
  // Counted before its fonts are set up: a last device disabled meanwhile keeps the merged glyph sets.
  XlCountDevice(1);
  // The tests stop at the first failure, so Destroy can meet a device whose later parts were not
  // set up.
  if (!XlTextStateInit(pDevice, pSource) || !XlJpegSetup(pDevice) || !XlDeviceFontSetup(pDevice)) {
    destroyDevice(pDevice);
    return nullptr;
  }
  if (XlCfgIntSetting(pInstance, pDevice->pSettings, SET_MACRO_MODE) == 1) XlSoftFontMarkMacro(pDevice);

  if (phsurfPatterns)
    for (ULONG i = 0; i < cPat; ++i) phsurfPatterns[i] = nullptr;

  // Built in full in a temporary record, because the caller's buffer may be shorter or absent
  // while the pattern size is needed below in either case.
  GDIINFO* pGdiInfo = static_cast<GDIINFO*>(PoolAlloc(sizeof(GDIINFO)));
  if (!pGdiInfo) {
    destroyDevice(pDevice);
    return nullptr;
  }
  XlBuildGdiInfo(pDevice, pGdiInfo);
  if (pdevcaps) std::memcpy(pdevcaps, pGdiInfo, cjCaps < sizeof(GDIINFO) ? cjCaps : sizeof(GDIINFO));
  ULONG ulPatternSize = pGdiInfo->ulHTPatternSize;
  PoolFree(pGdiInfo);

  if (!XlOps(pDevice)->FillDevInfo(pDevice, cjDevInfo, pdi, ulPatternSize)) {
    destroyDevice(pDevice);
    return nullptr;
  }
  pDevice->core.ulHTPatternSize = ulPatternSize;
  return XlPdevOf(pDevice);
}

void XlCompletePDEV(void* pPdev, HDEV hdev) {
  if (XlDevice* pDevice = XlCheckedDevice(pPdev)) pDevice->hEngineDevice = hdev;
}

void XlDisablePDEV(void* pPdev) {
  XlDevice* pDevice = XlCheckedDevice(pPdev);
  if (!pDevice) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  // Snapshots are released while the device still exists, before Destroy runs.
  XlSnapshotReleaseAll(pDevice);
  destroyDevice(pDevice);
}

HSURF XlEnableSurface(void* pPdev) {
  XlDevice* pDevice = XlCheckedDevice(pPdev);
  if (!pDevice) return XlFail(ERROR_INVALID_PARAMETER, (HSURF) nullptr);
  return XlOps(pDevice)->EnableSurface(pDevice);
}

void XlDisableSurface(void* pPdev) {
  if (XlDevice* pDevice = XlCheckedDevice(pPdev)) XlOps(pDevice)->DisableSurface(pDevice);
}

// The new device's ops table does the work, and it takes the new device first, the reverse of the
// order here.
BOOL XlResetPDEV(void* pOldPdev, void* pNewPdev) {
  XlDevice* pOld = XlCheckedDevice(pOldPdev);
  XlDevice* pNew = XlCheckedDevice(pNewPdev);
  if (!pOld || !pNew) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  return XlOps(pNew)->ResetPDEV(pNew, pOld);
}

// Works on a settings record of this instance's layout, not just on the device's working one.
DevmodeDeviceBlock* XlDeviceBlock(XlDevice* pDevice, DriverDevmode* pSettings) {
  return reinterpret_cast<DevmodeDeviceBlock*>(reinterpret_cast<BYTE*>(pSettings) +
                                               pDevice->pInstance->cbDocumentPart);
}

// Does nothing when the setting has no address in this model. The value is copied as bytes, so the
// address need not be aligned.
void XlSetIntSetting(XlDevice* pDevice, SettingId id, INT value) {
  const DriverInstance* pInstance = pDevice->pInstance;
  if (LPBYTE p = XlCfgSettingAddress(pInstance, pDevice->pSettings, locate(pInstance, id))) std::memcpy(p, &value, sizeof(INT));
}

// CRC-32 table, highest bit first. Entry 1 shows the method: 0x01000000 reaches 0x80000000 after
// seven shifts, and the eighth pushes the bit out and leaves 0x04C11DB7.
void XlBuildCrcTable(DWORD aTable[256]) {
  for (DWORD i = 0; i < 256; ++i) {
    DWORD v = i << 24;
    for (int bit = 0; bit < 8; ++bit) v = (v & 0x80000000) ? (v << 1) ^ 0x04C11DB7 : v << 1;
    aTable[i] = v;
  }
}

// A one-colour device with fDeviceHalftone set counts as 24-bit too: it takes full-tone pixels,
// not pixels already dithered to one bit.
BOOL XlDeviceIs24Bit(const XlDevice* pDevice) { return pDevice->core.fColour || pDevice->core.fDeviceHalftone; }
