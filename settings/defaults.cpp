// Building the default settings of a model.
#include <settings/defaults.h>
#include <settings/instance.h>
#include <settings/model.h>
#include <settings/printer_data.h>

#include <windows.h>
#include <wingdi.h>

#include <cstring>

namespace {

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

template <size_t N>
void copyName(WCHAR (&target)[N], const WCHAR* name) {
  // The array length comes from the template, so a long name is cut to N - 1 characters. The rest
  // is filled with zeros, which also ends the text and leaves no old characters behind.
  size_t i = 0;
  for (; i + 1 < N && name[i]; ++i) target[i] = name[i];
  for (; i < N; ++i) target[i] = 0;
}

// Copies an add-on module's default part when it has one and it lies inside the record.
void copyPart(BYTE* record, DWORD cbRecord, DWORD offset, DWORD cbPart, const void* pDefault) {
  // The size is compared with the space left, because offset + cbPart could wrap. In a record of
  // 100 bytes, a part of 20 at offset 90 is skipped, since only 10 bytes remain.
  if (!pDefault || cbPart == 0 || offset > cbRecord || cbPart > cbRecord - offset) return;
  std::memcpy(record + offset, pDefault, cbPart);
}

}  // namespace

short CfgPaperForCountry(INT code) {
  bool letter = code == 1 || code == 2 || (code >= 50 && code <= 59) || (code >= 500 && code <= 599);
  return letter ? DMPAPER_LETTER : DMPAPER_A4;
}

short CfgDefaultPaperFromLocale() {
  WCHAR text[16] = {};
  // A failed query gives Letter, while text without leading digits leaves code 0, which
  // CfgPaperForCountry turns into A4.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, ARRAYSIZE(text)) <= 0) return DMPAPER_LETTER;
  INT code = 0;
  // The bound stops after six significant digits at the latest, well before an INT could overflow.
  for (const WCHAR* p = text; *p >= u'0' && *p <= u'9' && code < 100000; ++p) code = code * 10 + (*p - u'0');
  return CfgPaperForCountry(code);
}

// The caller must have allocated pDefaultDevmode with cbDevmodeTotal bytes and set the part sizes
// and offsets. Each later step relies on them.
BOOL CfgBuildDefaultDevmode(DriverInstance* pInstance, INT iModel, const WCHAR* pszPrinterName, HANDLE hPrinter) {
  if (!pInstance || !pInstance->pDefaultDevmode || iModel < 0 || iModel >= (INT)ModelTableData.cEntries)
    return fail(ERROR_INVALID_PARAMETER);
  const ModelTableEntry& entry = ModelTableData.aEntries[iModel];
  const ModelRecord* model = entry.pRecord;
  DWORD cbDocument = *static_cast<const DWORD*>(CfgGetModelItem(model, 2));
  // Item 3 counts from the start of the record, so the device part is the difference: 1400 less a
  // document part of 1000 gives 400 bytes.
  DWORD cbModelBlock = *static_cast<const DWORD*>(CfgGetModelItem(model, 3));
  // The order matters: the second test keeps the subtraction in the third from wrapping. Together
  // they make room for the copies below.
  if (pInstance->cbDocumentPart < cbDocument || pInstance->cbModelBlockOffset < pInstance->cbDocumentPart ||
      pInstance->cbModelBlockOffset - pInstance->cbDocumentPart < cbModelBlock - cbDocument ||
      pInstance->cbDevmodeTotal < pInstance->cbModelBlockOffset + sizeof(DevmodeModelBlock))
    return fail(ERROR_INVALID_PARAMETER);

  BYTE* record = reinterpret_cast<BYTE*>(pInstance->pDefaultDevmode);
  DriverDevmode* dm = pInstance->pDefaultDevmode;
  std::memset(record, 0, pInstance->cbDevmodeTotal);

  const void* pTemplate = *static_cast<const void* const*>(CfgGetModelItem(model, 5));
  // Settings stored for the printer win; the model's template is used only when they cannot be
  // read.
  if (!CfgReadDefaultDocument(pInstance, hPrinter, pszPrinterName, record)) std::memcpy(record, pTemplate, cbDocument);
  if (dm->dm.dmPaperSize == 0) dm->dm.dmPaperSize = CfgDefaultPaperFromLocale();

  // Names, sizes and offsets are set after the document is loaded, since the load would overwrite
  // them.
  copyName(dm->dm.dmDeviceName, entry.szName);
  copyName(dm->szDeviceName, entry.szName);
  dm->iPrinterIndex = iModel;
  dm->iPublicDevmodeSize = (INT)pInstance->cbDocumentPart;
  dm->iPrivateDevmodeSize = (INT)pInstance->cbDevmodeTotal;
  dm->iOffsetPS = (INT)pInstance->cbDocumentPart;
  dm->iOffsetSS = (INT)pInstance->cbModelBlockOffset;
  dm->dm.dmDriverVersion = (WORD)*static_cast<const DWORD*>(CfgGetModelItem(model, MODEL_ITEM_DRIVER_VERSION));
  // Counts only the document part beyond DEVMODEW; the device and model blocks are not included.
  dm->dm.dmDriverExtra = (WORD)(pInstance->cbDocumentPart - sizeof(DEVMODEW));

  const void* pDeviceBlock = *static_cast<const void* const*>(CfgGetModelItem(model, MODEL_ITEM_DEFAULT_DEVICE_BLOCK));
  // Needs iOffsetPS, which is set above.
  if (!CfgReadDefaultDevice(pInstance, hPrinter, pszPrinterName, record + dm->iOffsetPS))
    std::memcpy(record + dm->iOffsetPS, pDeviceBlock, cbModelBlock - cbDocument);

  // Starts zeroed, so fields not set here, such as hPrinter, are 0 in the record.
  DevmodeModelBlock modelBlock{};
  modelBlock.iPrinterClass = (INT)*static_cast<const DWORD*>(CfgGetModelItem(model, MODEL_ITEM_PRINTER_CLASS));
  modelBlock.iWinVersion = (INT)pInstance->dwOsVersion;
  std::memcpy(record + pInstance->cbModelBlockOffset, &modelBlock, sizeof(modelBlock));

  // Add-on parts are laid over the finished base record. An entry without a table adds nothing.
  const AddOnEntry* entries = CfgAddOnEntries(pInstance);
  for (DWORD i = 0; i < pInstance->cAddOns; ++i) {
    const AddOnModuleTable* table = entries[i].pTable;
    if (!table) continue;
    copyPart(record, pInstance->cbDevmodeTotal, entries[i].cbDocumentOffset, table->cbDocumentPart,
             table->pDefaultDocumentPart);
    copyPart(record, pInstance->cbDevmodeTotal, entries[i].cbDeviceOffset, table->cbDevicePart,
             table->pDefaultDevicePart);
    copyPart(record, pInstance->cbDevmodeTotal, entries[i].cbModelOffset, table->cbModelPart,
             table->pDefaultModelPart);
  }

  // Called last so that it sees the complete record.
  if (pInstance->pfnDevmodeToSettings) pInstance->pfnDevmodeToSettings(pInstance, dm);
  return TRUE;
}
