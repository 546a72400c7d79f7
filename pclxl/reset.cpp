// ResetPDEV: the new device of a reset takes over the old one's document, so that a job that changes its
// settings between pages goes on in the same streams.
#include <pclxl/device_internal.h>
#include <pclxl/drawing.h>
#include <pclxl/script.h>

#include <common/pool.h>

#include <cstring>

namespace {

// Moves everything a started document keeps from the old device to the new one.
void moveDocument(XlDevice* pNew, XlDevice* pOld) {
  XlDevicePrivate& n = pNew->core;
  XlDevicePrivate& o = pOld->core;
  XlStreamMove(&n.mainStream, &o.mainStream);
  XlStreamMove(&n.jpegStream, &o.jpegStream);
  XlStreamMove(&n.overlayStream, &o.overlayStream);
  XlStreamMove(&n.savedStream, &o.savedStream);
  n.encoder.state = o.encoder.state;
  n.overlayState = o.overlayState;
  // The binding is copied first and the old one reset afterwards, so that only one device is left
  // bound to the job.
  XlSplBindingCopy(&n.binding, &o.binding);
  XlSplBindingInit(&o.binding);  // the job is the new device's now

  n.iCopyNumber = o.iCopyNumber;
  n.iInsertedBlankPage = o.iInsertedBlankPage;
  n.iPhysicalPageNumber = o.iPhysicalPageNumber;
  n.iJobPageNumber = o.iJobPageNumber;
  n.iInstructionPageNumber = o.iInstructionPageNumber;
  n.iSavedJobPageNumber = o.iSavedJobPageNumber;
  n.iTotalJobPages = o.iTotalJobPages;
  n.iTotalPhysicalPages = o.iTotalPhysicalPages;
  n.cBandDivisor = o.cBandDivisor;
  // The counters exist twice, as fields and as settings. Scripts read the settings, so these must
  // follow the fields just taken over.
  XlSetIntSetting(pNew, SET_COPY_NUMBER, n.iCopyNumber);
  XlSetIntSetting(pNew, SET_INSERTED_BLANK_PAGE, n.iInsertedBlankPage);
  XlSetIntSetting(pNew, SET_INSTRUCTION_PAGE_NUMBER, n.iInstructionPageNumber);
  XlSetIntSetting(pNew, SET_TOTAL_JOB_PAGES, n.iTotalJobPages);
  XlSetIntSetting(pNew, SET_TOTAL_PHYSICAL_PAGES, n.iTotalPhysicalPages);
  XlSetIntSetting(pNew, SET_PHYSICAL_PAGE_NUMBER, n.iPhysicalPageNumber);
  XlSetIntSetting(pNew, SET_JOB_PAGE_NUMBER, n.iJobPageNumber);
  XlSetIntSetting(pNew, SET_REPEAT_NUMBER, 1);
  // The length is the new device's cbSettings, so both devices need settings records of the same
  // size.
  std::memcpy(XlLastSentSettings(pNew), XlLastSentSettings(pOld), pNew->cbSettings);

  // The scratch buffer changes owner. The new device's own buffer is freed first unless it is the
  // same one, and the old pointer is cleared so that the buffer is not freed twice.
  if (n.encoder.pScratch && n.encoder.pScratch != o.encoder.pScratch) PoolFree(n.encoder.pScratch);
  n.encoder.pScratch = o.encoder.pScratch;
  n.encoder.cbScratch = o.encoder.cbScratch;
  o.encoder.pScratch = nullptr;
  o.encoder.cbScratch = 0;
  XlSoftFontMove(pNew, pOld);

  std::memcpy(pNew->szDocumentName, pOld->szDocumentName, sizeof(pNew->szDocumentName));
  pNew->cPagesStarted = pOld->cPagesStarted;
  n.fDocumentStarted = o.fDocumentStarted;
  n.fJobStartRun = o.fJobStartRun;
  n.fPageOpen = o.fPageOpen;
  n.fMacroFirstPage = o.fMacroFirstPage;
  // Device and encoder each keep a resolution; both take the old document's value so that they
  // agree.
  n.xResolution = n.encoder.xResolution = o.xResolution;
  n.yResolution = n.encoder.yResolution = o.yResolution;
  n.encoder.fMacro = o.encoder.fMacro;
  n.xBand = o.xBand;
  n.yBand = o.yBand;
  n.fFramed = o.fFramed;
  // The bits are merged, so flags the new device has already set survive.
  n.dwStateFlags |= o.dwStateFlags;
  XlSnapshotMove(pNew, pOld);
  // Cleared last, since the value was copied above; from here on the old device no longer counts
  // as having a document.
  o.fDocumentStarted = FALSE;
}

}  // namespace

BOOL XlDeviceResetPDEV(XlDevice* pNew, XlDevice* pOld) {
  // Once output has failed on either device, the reset is refused before anything is moved.
  if (pNew->core.fOutputAbort || pOld->core.fOutputAbort) return FALSE;
  if (pOld->core.fDocumentStarted) {
    // Checked ahead of the move, so a refused reset leaves the old document where it was.
    if (pNew->dwMode != pOld->dwMode) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
    moveDocument(pNew, pOld);
  }
  // The finish type and the CRC table are carried over even when no document had started.
  XlSetIntSetting(pNew, SET_JOB_FINISH_TYPE, XlCfgIntSetting(pOld->pInstance, pOld->pSettings, SET_JOB_FINISH_TYPE));
  std::memcpy(pNew->core.encoder.adwCrcTable, pOld->core.encoder.adwCrcTable, sizeof(pNew->core.encoder.adwCrcTable));
  // The flag is read again because the steps above may have set it.
  return !pNew->core.fOutputAbort;
}
