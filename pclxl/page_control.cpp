// Document and page control: StartDoc, page start and end, EndDoc, the page counters and the
// exchange of the main and band overlay streams; the table entries that check the device first.
#include <pclxl/device_internal.h>
#include <pclxl/drawing.h>
#include <pclxl/encoder.h>
#include <pclxl/script.h>

#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

// The model item is the address of a script pointer, hence the double indirection. A missing item
// gives null, which runScript takes as nothing to run.
const CommandScript* script(XlDevice* pDevice, INT item) {
  const CommandScript* const* p = static_cast<const CommandScript* const*>(XlCfgModelItem(pDevice->pInstance, item));
  return p ? *p : nullptr;
}

void runScript(XlDevice* pDevice, INT item) {
  if (const CommandScript* pList = script(pDevice, item))
    XlRunScript(pList, pDevice, pDevice->pSettings, &pDevice->core.geometry);
}

INT macroMode(XlDevice* pDevice) { return XlCfgIntSetting(pDevice->pInstance, pDevice->pSettings, SET_MACRO_MODE); }

void removeSoftFonts(XlDevice* pDevice) {
  if (pDevice->core.pfnRemoveSoftFonts) pDevice->core.pfnRemoveSoftFonts(pDevice);
}

// Flushes the main stream; a failure marks the device's output aborted.
void flushMain(XlDevice* pDevice) {
  // Once output has failed nothing more is written; each later flush only raises the output error
  // again.
  if (pDevice->core.fOutputAbort) {
    XlSetOutputError();
    return;
  }
  if (!XlStreamFlush(&pDevice->core.mainStream, TRUE)) pDevice->core.fOutputAbort = TRUE;
}

// Called either from XlDeviceStartDoc or from the first startPage of the document. fJobStartRun
// keeps the page path from repeating it and tells XlDeviceEndDoc whether a job-end script is due.
void runJobStart(XlDevice* pDevice) {
  runScript(pDevice, MODEL_ITEM_JOB_START_SCRIPT);
  pDevice->core.fJobStartRun = TRUE;
  INT x = XlCfgResolutionX(pDevice->pInstance, pDevice->pSettings);
  INT y = XlCfgResolutionY(pDevice->pInstance, pDevice->pSettings);
  // Landscape exchanges the axes: settings of 1200 by 600 give an x resolution of 600 and a y
  // resolution of 1200. The core and the encoder must hold the same pair.
  if (pDevice->pSettings->dm.dmOrientation == DMORIENT_LANDSCAPE) std::swap(x, y);
  pDevice->core.xResolution = pDevice->core.encoder.xResolution = x;
  pDevice->core.yResolution = pDevice->core.encoder.yResolution = y;
}

// The page start every class shares; fBand adds the band images' state.
BOOL startPage(XlDevice* pDevice, BOOL fBand) {
  XlDevicePrivate& c = pDevice->core;
  if (c.fOutputAbort) return FALSE;
  // A page that is already open counts as success, so a repeated call neither runs the page script
  // nor counts the page twice.
  if (c.fPageOpen) return TRUE;
  if (!c.fJobStartRun) runJobStart(pDevice);
  if (XlSplIsBound(&c.binding) && c.binding.pfnStartPage) c.binding.pfnStartPage(c.binding.hJob);
  c.fPageOpen = TRUE;
  // The encoder's page start comes in two halves around the page-start script: this call passes
  // FALSE and zeros, and the one below passes TRUE with the real resolution and offsets, only in
  // the macro modes tested there.
  XlEncoderStartPage(&c.encoder, FALSE, 0, 0, 0);
  runScript(pDevice, MODEL_ITEM_PAGE_START_SCRIPT);
  pDevice->cPagesStarted++;
  INT mode = macroMode(pDevice);
  if (c.fMacroFirstPage || mode == 0 || mode == 255) {
    // Page scale, origin, colour space and the opaque transfer modes; band images paint with 0x88.
    XlEncoderStartPage(&c.encoder, TRUE, XlCfgDeviceResolution(pDevice->pInstance, pDevice->pSettings),
                       c.geometry.xOffset, c.geometry.yOffset);
    if (fBand) {
      XlSetROP3(&c.encoder, 0x88);
      XlSetColorTreatment(&c.encoder, 3);
    }
  }
  // Taken after the page-start script, this copy records the settings the open page was started
  // with.
  std::memcpy(XlLastSentSettings(pDevice), pDevice->pSettings, pDevice->cbSettings);
  if (fBand) {
    c.xBand = c.yBand = 0;
    if (SURFOBJ* pso = EngLockSurface(static_cast<HSURF>(pDevice->hSurface))) {
      // ROP 0x88 is destination AND source, so band pixels with all bits set leave the page as it
      // is. The surface therefore has to start each band filled with 0xFF.
      if (pso->pvBits) std::memset(pso->pvBits, 0xFF, pso->cjBits);
      EngUnlockSurface(pso);
    }
    // The overlay inherits the printer state just set up on the main stream. The copy has to come
    // before the exchange, which makes the overlay stream and this state current for the drawing
    // that follows.
    c.overlayState = c.encoder.state;
    XlUseBandOverlay(pDevice);
  }
  return !c.fOutputAbort;
}

// The end of a page after its last output: scripts, flush, the overlay macro's discard and the counters.
void finishPage(XlDevice* pDevice, BOOL fBand) {
  XlDevicePrivate& c = pDevice->core;
  // The page-end script runs before XlUpdateCounters, while the page number settings still name
  // the page being finished.
  runScript(pDevice, MODEL_ITEM_PAGE_END_SCRIPT);
  XlSoftFontEndPage(pDevice);
  XlTextPageEnd(pDevice);
  c.fPageOpen = FALSE;
  flushMain(pDevice);
  if (c.fMacroFirstPage) {
    // The soft font removal must be flushed before fDiscard is set on the streams, or it would be
    // dropped along with the output that follows.
    removeSoftFonts(pDevice);
    flushMain(pDevice);
    c.mainStream.fDiscard = TRUE;
    c.jpegStream.fDiscard = TRUE;
    if (fBand) c.overlayStream.fDiscard = TRUE;
  }
  if (XlSplIsBound(&c.binding) && c.binding.pfnEndPage) c.binding.pfnEndPage(c.binding.hJob);
  XlUpdateCounters(pDevice, 1, FALSE);
}

void swapStreams(XlDevice* pDevice) {
  XlDevicePrivate& c = pDevice->core;
  // savedStream is only the temporary of a three-way exchange, so the main stream has to be moved
  // into it first. The graphics states change places too, because a cached state is valid only for
  // the stream whose commands produced it.
  XlStreamMove(&c.savedStream, &c.mainStream);
  XlStreamMove(&c.mainStream, &c.overlayStream);
  XlStreamMove(&c.overlayStream, &c.savedStream);
  XlGraphicsState state = c.encoder.state;
  c.encoder.state = c.overlayState;
  c.overlayState = state;
}

}  // namespace

// A reset ignores step and puts the page numbers at 1; otherwise step is added to both. With
// finishPage passing 1, they read 3 after two finished pages, the number of the page to come.
void XlUpdateCounters(XlDevice* pDevice, INT step, BOOL fReset) {
  XlDevicePrivate& c = pDevice->core;
  if (fReset) {
    c.iCopyNumber = 1;
    c.iInsertedBlankPage = c.iInstructionPageNumber = c.iTotalJobPages = c.iTotalPhysicalPages = 0;
    c.iSavedJobPageNumber = -1;
    c.iPhysicalPageNumber = c.iJobPageNumber = 1;
    XlSetIntSetting(pDevice, SET_COPY_NUMBER, 1);
    XlSetIntSetting(pDevice, SET_INSERTED_BLANK_PAGE, 0);
    XlSetIntSetting(pDevice, SET_INSTRUCTION_PAGE_NUMBER, 0);
    XlSetIntSetting(pDevice, SET_TOTAL_JOB_PAGES, 0);
    XlSetIntSetting(pDevice, SET_TOTAL_PHYSICAL_PAGES, 0);
  } else {
    c.iPhysicalPageNumber += step;
    c.iJobPageNumber += step;
  }
  XlSetIntSetting(pDevice, SET_PHYSICAL_PAGE_NUMBER, c.iPhysicalPageNumber);
  XlSetIntSetting(pDevice, SET_JOB_PAGE_NUMBER, c.iJobPageNumber);
}

// Both exchanges swap the two streams and their cached printer states; the caller knows which one is
// current, so each is the other's undo.
void XlUseBandOverlay(XlDevice* pDevice) { swapStreams(pDevice); }
void XlUseMainStream(XlDevice* pDevice) { swapStreams(pDevice); }

BOOL XlDeviceStartDoc(XlDevice* pDevice, SURFOBJ*, const WCHAR* pwszDocName, DWORD dwJobId) {
  XlDevicePrivate& c = pDevice->core;
  if (c.fDocumentStarted) return TRUE;
  XlUpdateCounters(pDevice, 0, TRUE);
  // Bytes of 0xFF replace the previous job's record until startPage copies in the settings of the
  // first page.
  std::memset(XlLastSentSettings(pDevice), 0xFF, pDevice->cbSettings);
  XlEncoderStartDoc(&c.encoder, macroMode(pDevice));
  c.fMacroFirstPage = macroMode(pDevice) == 1;
  if (!XlStreamOpen(&c.mainStream, pDevice, c.fFramed, dwJobId)) return FALSE;
  c.mainStream.fGrowWhileFramed = FALSE;
  for (XlStream* s : {&c.jpegStream, &c.overlayStream}) {
    // The configured limit is in units of 1024 bytes: a limit of 4 gives a capacity of 4096.
    XlStreamSetCapacity(s, XlCfgImageLimit(pDevice->pInstance, pDevice->pSettings) * 1024);
    if (!XlStreamOpen(s, pDevice, c.fFramed, dwJobId)) return FALSE;
    // Without device framing these two streams get a frame of their own, since their data has to
    // wait for an explicit flush. The JPEG writer also measures its image data from the start of
    // the open frame.
    if (!c.fFramed && !XlStreamOpenFrame(s, 0)) return FALSE;
  }
  char szName[XL_DOCUMENT_NAME_CHARS] = {0};
  if (pwszDocName) XlWideToAnsi(szName, pwszDocName, sizeof(szName));
  std::memset(pDevice->szDocumentName, 0, sizeof(pDevice->szDocumentName));
  for (int i = 0; i < XL_DOCUMENT_NAME_CHARS - 1 && szName[i]; ++i) {
    // The byte is compared as unsigned: as a signed char, 0xE9 would be negative, fall below 0x20
    // and be replaced. As written 0xE9 and tab are kept, while a line feed becomes an asterisk.
    unsigned char ch = (unsigned char)szName[i];
    pDevice->szDocumentName[i] = ch < 0x20 && ch != '\t' ? '*' : (char)ch;
  }
  pDevice->cPagesStarted = 0;
  c.fDocumentStarted = TRUE;
  c.fJobStartRun = FALSE;
  c.fPageOpen = FALSE;
  // With bit 0 set the job-start script runs now; otherwise it waits for the first page.
  if (c.dwCoreFlags & 1) runJobStart(pDevice);
  return !c.fOutputAbort;
}

BOOL XlDeviceStartPage(XlDevice* pDevice, SURFOBJ*) { return startPage(pDevice, FALSE); }

BOOL XlDeviceSendPage(XlDevice* pDevice, SURFOBJ*) {
  finishPage(pDevice, FALSE);
  return !pDevice->core.fOutputAbort;
}

BOOL XlDeviceEndDoc(XlDevice* pDevice, SURFOBJ*, FLONG fl) {
  XlDevicePrivate& c = pDevice->core;
  const BOOL fAbortDoc = (fl & ED_ABORTDOC) != 0;
  removeSoftFonts(pDevice);
  // A document whose job start never ran, for example one without pages, gets no job-end script
  // either.
  if (!c.fOutputAbort && !fAbortDoc && c.fJobStartRun) runScript(pDevice, MODEL_ITEM_JOB_END_SCRIPT);
  c.fDocumentStarted = FALSE;
  c.fJobStartRun = FALSE;
  c.fPageOpen = FALSE;
  // After a failed write the job cannot be complete: it is abandoned rather than reported as printed.
  const BOOL fAbort = fAbortDoc || c.fOutputAbort;
  for (XlStream* s : {&c.mainStream, &c.jpegStream, &c.overlayStream}) XlStreamClose(s, fAbort);
  XlSplUnbind(&c.binding, fAbort);
  // Only failed output is reported as failure; a document the caller aborted with ED_ABORTDOC can
  // still return TRUE.
  return !c.fOutputAbort;
}

BOOL XlBandStartPage(XlDevice* pDevice, SURFOBJ*) { return startPage(pDevice, TRUE); }

BOOL XlBandStartBanding(XlDevice* pDevice, SURFOBJ* pso, POINTL* pptl) {
  if (pptl) pptl->x = pptl->y = 0;
  if (pDevice->core.fPageOpen) return TRUE;
  // The call goes through the operations table, so a device class with its own StartPage has it
  // used here.
  return XlOps(pDevice)->StartPage(pDevice, pso);
}

BOOL XlBandNextBand(XlDevice* pDevice, SURFOBJ* pso, POINTL* pptl) {
  XlDevicePrivate& c = pDevice->core;
  SURFOBJ* psoBand = pDevice->hSurface ? EngLockSurface(static_cast<HSURF>(pDevice->hSurface)) : nullptr;
  if (!psoBand) return FALSE;
  if (c.fOutputAbort) {
    EngUnlockSurface(psoBand);
    return FALSE;
  }
  // Drawing for the band was recorded with the overlay stream current, so the main stream is
  // brought back to take the band's image.
  XlUseMainStream(pDevice);
  LONG h = psoBand->sizlBitmap.cy;
  // For bands of 1000 rows and 2500 printable rows, the band at 2000 is the last and is cut to 500
  // rows. Because the test includes equality, 2000 printable rows end after two bands with no
  // empty third one.
  BOOL fLast = c.yBand + h >= c.geometry.cyPrintable;
  if (fLast) h = c.geometry.cyPrintable - c.yBand;
  INT mode = macroMode(pDevice);
  if (mode == 0 || mode == 255 || (mode == 1 && c.fMacroFirstPage)) {
    // The band's h rows go out as one image at (0, yBand).
    if (!XlSendBandImage(pDevice, psoBand, c.yBand, h)) c.fOutputAbort = TRUE;
  }
  if (!fLast) {
    // The bits are cleared only after the image was sent, ready for the next band's drawing.
    if (psoBand->pvBits) std::memset(psoBand->pvBits, 0xFF, psoBand->cjBits);
    c.yBand += h;
    if (pptl) {
      pptl->x = 0;
      pptl->y = c.yBand;
    }
    XlUseBandOverlay(pDevice);
  } else {
    flushMain(pDevice);
    // The overlay goes out after the images of all bands, so its commands paint on top of them.
    // The printer is then in the state the overlay left, which the encoder takes over before
    // finishPage writes more to the main stream.
    if (!c.fOutputAbort && !XlStreamFlush(&c.overlayStream, TRUE)) c.fOutputAbort = TRUE;
    c.encoder.state = c.overlayState;
    // A position of -1, -1 tells GDI that the page has no further band.
    if (pptl) pptl->x = pptl->y = -1;
    finishPage(pDevice, TRUE);
  }
  XlEncoderClearClipCache(&c.encoder);
  EngUnlockSurface(psoBand);
  (void)pso;
  return !c.fOutputAbort;
}

BOOL XlBandSendPage(XlDevice* pDevice, SURFOBJ* pso) {
  // With no page open there is nothing left to send, as when the caller has already stepped
  // through the last band.
  if (!pDevice->core.fPageOpen) return !pDevice->core.fOutputAbort;
  POINTL next = {0, 0};
  // Each successful pass either advances yBand or, on the last band, closes the page through
  // finishPage, which ends the loop.
  while (pDevice->core.fPageOpen)
    if (!XlBandNextBand(pDevice, pso, &next)) return FALSE;
  return TRUE;
}

// This entry and those below return FALSE for a surface without a device and otherwise dispatch
// through the device's operations table, where the page and band variants differ.
BOOL XlStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  XlDevice* pDevice = XlSurfaceDevice(pso);
  return pDevice ? XlOps(pDevice)->StartDoc(pDevice, pso, pwszDocName, dwJobId) : FALSE;
}

BOOL XlStartPage(SURFOBJ* pso) {
  XlDevice* pDevice = XlSurfaceDevice(pso);
  return pDevice ? XlOps(pDevice)->StartPage(pDevice, pso) : FALSE;
}

BOOL XlSendPage(SURFOBJ* pso) {
  XlDevice* pDevice = XlSurfaceDevice(pso);
  return pDevice ? XlOps(pDevice)->SendPage(pDevice, pso) : FALSE;
}

BOOL XlEndDoc(SURFOBJ* pso, FLONG fl) {
  XlDevice* pDevice = XlSurfaceDevice(pso);
  return pDevice ? XlOps(pDevice)->EndDoc(pDevice, pso, fl) : FALSE;
}

BOOL XlStartBanding(SURFOBJ* pso, POINTL* pptl) {
  XlDevice* pDevice = XlSurfaceDevice(pso);
  return pDevice ? XlOps(pDevice)->StartBanding(pDevice, pso, pptl) : FALSE;
}

BOOL XlNextBand(SURFOBJ* pso, POINTL* pptl) {
  XlDevice* pDevice = XlSurfaceDevice(pso);
  return pDevice ? XlOps(pDevice)->NextBand(pDevice, pso, pptl) : FALSE;
}
