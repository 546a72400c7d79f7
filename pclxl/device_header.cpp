// The fixed header of the device object and the state streams and scripts start from.
#include <pclxl/device.h>

#include <cstring>

// Sizes the memory block of a device, fills its fixed header and starting values, and checks a
// device by its two signatures. The block has room for the device fields and two areas of
// cbDevmodeTotal bytes: the working settings and, directly behind them, the one cbLastSentOffset
// points to. XlDeviceInitHeader needs a block of at least XlDeviceBlockSize bytes.
DWORD XlDeviceBlockSize(const DriverInstance* pInstance) {
  return XL_DEVICE_FIELDS_SIZE + 2 * pInstance->cbDevmodeTotal;
}

void XlDeviceInitHeader(XlDevice* pDevice, const DriverInstance* pInstance, HANDLE hPrinter) {
  pDevice->dwSignature = PDEV_SIGNATURE;
  pDevice->dwSignature2 = PDEV_SIGNATURE;
  pDevice->pInstance = pInstance;
  pDevice->cbSettingsOffset = XL_PDEV_SETTINGS_OFFSET;
  // The device block begins where the document part of the settings ends, the same split
  // XlDeviceBlock uses.
  pDevice->cbDeviceBlockOffset = XL_PDEV_SETTINGS_OFFSET + pInstance->cbDocumentPart;
  pDevice->cbSettings = pInstance->cbDevmodeTotal;
  pDevice->cbLastSentOffset = XL_PDEV_SETTINGS_OFFSET + pInstance->cbDevmodeTotal;
  pDevice->pfnWrite = XlStreamWriteCallback;
  pDevice->hPrinter = hPrinter;
  BYTE* pPdev = static_cast<BYTE*>(XlPdevOf(pDevice));
  pDevice->pSettings = reinterpret_cast<DriverDevmode*>(pPdev + XL_PDEV_SETTINGS_OFFSET);
  if (pInstance->pDefaultDevmode)
    std::memcpy(pDevice->pSettings, pInstance->pDefaultDevmode, pInstance->cbDevmodeTotal);
  XlStreamInit(&pDevice->core.mainStream);
  XlStreamInit(&pDevice->core.jpegStream);
  XlStreamInit(&pDevice->core.overlayStream);
  XlStreamInit(&pDevice->core.savedStream);
  XlSplBindingInit(&pDevice->core.binding);
  for (INT& code : pDevice->core.aiFontResetCodes) code = 1;
  pDevice->core.fCopySnapshot = TRUE;
  pDevice->core.iRecord14 = 3;
}

// A null pointer gives FALSE, so callers need no check of their own.
BOOL XlDeviceIsValid(const XlDevice* pDevice) {
  return pDevice && pDevice->dwSignature == PDEV_SIGNATURE && pDevice->dwSignature2 == PDEV_SIGNATURE;
}
