// A printer DC's documents and pages: each step raises its document event, then calls the driver,
// and the spooler job takes what the driver writes.
#include "gdi/page_journal.h"
#include "gdi/printer_dc.h"
#include "engine/palette.h"
#include "kernel/handles.h"

#include <windows.h>
#include <winddi.h>
#include <winspool.h>

#include <memory>
#include <vector>

namespace qv::gdi {
namespace {

using EnableSurfaceProc = HSURF(APIENTRY*)(DHPDEV);
using StartDocProc = BOOL(APIENTRY*)(SURFOBJ*, LPWSTR, DWORD);
using EndDocProc = BOOL(APIENTRY*)(SURFOBJ*, FLONG);
using PageProc = BOOL(APIENTRY*)(SURFOBJ*);
using BandProc = BOOL(APIENTRY*)(SURFOBJ*, POINTL*);

// More bands than this on one page is a driver that never says the page is done.
constexpr int kMaxBands = 1 << 16;

// The printer DC of `hdc` that may print; nullptr with the error set otherwise.
PrinterDc* documentDc(HDC hdc, std::shared_ptr<DcObject>& keep) {
  PrinterDc* pdc = printerDc(hdc, &keep);
  if (!pdc) return fail(ERROR_INVALID_HANDLE, static_cast<PrinterDc*>(nullptr));
  if (keep->kind != DcObject::Kind::Printer) return fail(ERROR_INVALID_PARAMETER, static_cast<PrinterDc*>(nullptr));
  return pdc;
}

// Ends the document without printing it: the driver is told, the job is dropped.
void abortDocument(PrinterDc& pdc, DcObject& dc) {
  if (!pdc.inDoc) return;
  pdc.event(DOCUMENTEVENT_ABORTDOC, 0, nullptr, 0, nullptr);
  if (auto end = reinterpret_cast<EndDocProc>(pdc.function(INDEX_DrvEndDoc)); end && pdc.surface)
    end(pdc.surface, ED_ABORTDOC);
  AbortPrinter(pdc.printer);
  pdc.endSurface();
  dc.surface = nullptr;
  dc.surfacePalette = nullptr;
  pdc.inDoc = pdc.inPage = false;
}

// Runs the abort procedure; false (the document aborted, ERROR_PRINT_CANCELLED set) when it says stop.
bool keepPrinting(PrinterDc& pdc, DcObject& dc) {
  if (pdc.cancelled) return fail(ERROR_PRINT_CANCELLED, false);
  if (!pdc.abortProc || pdc.abortProc(pdc.hdc, 0)) return true;
  abortDocument(pdc, dc);
  pdc.cancelled = true;
  return fail(ERROR_PRINT_CANCELLED, false);
}

// Plays the page's journal once per band, from DrvStartBanding until DrvNextBand answers (-1, -1).
bool sendBands(PrinterDc& pdc) {
  std::unique_ptr<PageJournal> journal = closeJournal(pdc.surface);
  auto startBanding = reinterpret_cast<BandProc>(pdc.function(INDEX_DrvStartBanding));
  auto nextBand = reinterpret_cast<BandProc>(pdc.function(INDEX_DrvNextBand));
  if (!startBanding || !nextBand) return fail(ERROR_BAD_DRIVER, false);
  POINTL origin{0, 0};
  if (!startBanding(pdc.surface, &origin)) return fail(ERROR_GEN_FAILURE, false);
  bool ok = true;
  for (int bands = 0; origin.x != -1 || origin.y != -1; ++bands) {
    if (bands == kMaxBands) return fail(ERROR_GEN_FAILURE, false);
    if (journal && !journal->replay(origin)) ok = false;
    if (!nextBand(pdc.surface, &origin)) return fail(ERROR_GEN_FAILURE, false);
  }
  return ok ? true : fail(ERROR_GEN_FAILURE, false);
}

// Sends the open page to the driver: band by band on a banding surface, else in one DrvSendPage.
bool sendPage(PrinterDc& pdc) {
  pdc.inPage = false;
  if (engine::isBandingSurface(pdc.hsurf)) return sendBands(pdc);
  auto send = reinterpret_cast<PageProc>(pdc.function(INDEX_DrvSendPage));
  if (send && !send(pdc.surface)) return fail(ERROR_GEN_FAILURE, false);
  return true;
}

}  // namespace

// The palette of the document's surface: the driver's own, or without one the default palette of
// its dither format (NULL when that is the surface format's own default anyway).
HPALETTE devicePalette(PrinterDc& pdc) {
  if (pdc.devInfo.hpalDefault) return static_cast<HPALETTE>(pdc.devInfo.hpalDefault);
  ULONG format = pdc.devInfo.iDitherFormat;
  if (!format || !pdc.surface || format == pdc.surface->iBitmapFormat) return nullptr;
  auto palette = qv::engine::defaultPalette(format);
  if (!palette) return nullptr;
  std::vector<ULONG> entries(palette->entries);
  ULONG masks[3] = {};
  if (palette->mode == PAL_INDEXED)
    pdc.ownPalette = EngCreatePalette(PAL_INDEXED, static_cast<ULONG>(entries.size()), entries.data(), 0, 0, 0);
  else if (palette->channelMasks(masks))
    pdc.ownPalette = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, masks[0], masks[1], masks[2]);
  return pdc.ownPalette;
}

}  // namespace qv::gdi

using namespace qv::gdi;

extern "C" {

int WINAPI SetAbortProc(HDC hdc, ABORTPROC proc) {
  PrinterDc* pdc = printerDc(hdc);
  if (!pdc) return qv::fail(ERROR_INVALID_HANDLE, SP_ERROR);
  pdc->abortProc = proc;
  return 1;
}

int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi) {
  std::shared_ptr<DcObject> dc;
  PrinterDc* pdc = documentDc(hdc, dc);
  if (!pdc) return SP_ERROR;
  if (!lpdi || lpdi->cbSize < static_cast<int>(sizeof(DOCINFOW))) return qv::fail(ERROR_INVALID_PARAMETER, SP_ERROR);
  if (pdc->inDoc) return qv::fail(ERROR_INVALID_PARAMETER, SP_ERROR);
  pdc->cancelled = false;

  // The handler may change the DOCINFO it is given (its output file, for one).
  DOCINFOW info = *lpdi;
  DOCINFOW* shown = &info;
  SetLastError(0);
  if (pdc->event(DOCUMENTEVENT_STARTDOC, sizeof(shown), &shown, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
    DWORD error = GetLastError();
    return qv::fail(error ? error : ERROR_PRINT_CANCELLED, SP_ERROR);
  }
  if (shown) info = *shown;

  DOC_INFO_1W job = {const_cast<LPWSTR>(info.lpszDocName), const_cast<LPWSTR>(info.lpszOutput),
                     const_cast<LPWSTR>(info.lpszDatatype)};
  DWORD id = StartDocPrinterW(pdc->printer, 1, reinterpret_cast<LPBYTE>(&job));
  if (!id) return SP_ERROR;
  auto enable = reinterpret_cast<EnableSurfaceProc>(pdc->function(INDEX_DrvEnableSurface));
  pdc->hsurf = enable ? enable(pdc->dhpdev) : nullptr;
  pdc->surface = pdc->hsurf ? EngLockSurface(pdc->hsurf) : nullptr;
  auto start = reinterpret_cast<StartDocProc>(pdc->function(INDEX_DrvStartDoc));
  if (!pdc->surface || (start && !start(pdc->surface, const_cast<LPWSTR>(info.lpszDocName), id))) {
    pdc->endSurface();
    AbortPrinter(pdc->printer);
    return qv::fail(ERROR_GEN_FAILURE, SP_ERROR);
  }
  pdc->job = id;
  pdc->inDoc = true;
  dc->surface = pdc->surface;
  dc->surfacePalette = devicePalette(*pdc);
  LONG jobId = static_cast<LONG>(id);
  pdc->event(DOCUMENTEVENT_STARTDOCPOST, sizeof(jobId), &jobId, 0, nullptr);
  return static_cast<int>(id);
}

int WINAPI StartPage(HDC hdc) {
  std::shared_ptr<DcObject> dc;
  PrinterDc* pdc = documentDc(hdc, dc);
  if (!pdc) return SP_ERROR;
  if (!keepPrinting(*pdc, *dc)) return SP_ERROR;
  if (!pdc->inDoc || pdc->inPage) return qv::fail(ERROR_INVALID_PARAMETER, SP_ERROR);
  if (pdc->event(DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr) == DOCUMENTEVENT_FAILURE) return SP_ERROR;
  auto start = reinterpret_cast<PageProc>(pdc->function(INDEX_DrvStartPage));
  if (start && !start(pdc->surface)) return qv::fail(ERROR_GEN_FAILURE, SP_ERROR);
  // On a banding surface the page's drawing is kept and played per band at EndPage.
  if (qv::engine::isBandingSurface(pdc->hsurf)) {
    SIZEL page = {static_cast<LONG>(pdc->gdiInfo.ulHorzRes), static_cast<LONG>(pdc->gdiInfo.ulVertRes)};
    if (!openJournal(pdc->surface, page, dc->surfacePalette)) return SP_ERROR;
  }
  pdc->inPage = true;
  return 1;
}

int WINAPI EndPage(HDC hdc) {
  std::shared_ptr<DcObject> dc;
  PrinterDc* pdc = documentDc(hdc, dc);
  if (!pdc) return SP_ERROR;
  if (!keepPrinting(*pdc, *dc)) return SP_ERROR;
  if (!pdc->inDoc || !pdc->inPage) return qv::fail(ERROR_INVALID_PARAMETER, SP_ERROR);
  if (pdc->event(DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr) == DOCUMENTEVENT_FAILURE) return SP_ERROR;
  return sendPage(*pdc) ? 1 : SP_ERROR;
}

int WINAPI EndDoc(HDC hdc) {
  std::shared_ptr<DcObject> dc;
  PrinterDc* pdc = documentDc(hdc, dc);
  if (!pdc) return SP_ERROR;
  if (!keepPrinting(*pdc, *dc)) return SP_ERROR;
  if (!pdc->inDoc) return qv::fail(ERROR_INVALID_PARAMETER, SP_ERROR);
  // A page still open is sent: its drawing is not lost.
  bool ok = !pdc->inPage || sendPage(*pdc);
  if (pdc->event(DOCUMENTEVENT_ENDDOC, 0, nullptr, 0, nullptr) == DOCUMENTEVENT_FAILURE) ok = false;
  auto end = reinterpret_cast<EndDocProc>(pdc->function(INDEX_DrvEndDoc));
  if (end && !end(pdc->surface, 0)) ok = false;
  if (!EndDocPrinter(pdc->printer)) ok = false;
  pdc->endSurface();
  dc->surface = nullptr;
  dc->surfacePalette = nullptr;
  pdc->inDoc = false;
  pdc->event(DOCUMENTEVENT_ENDDOCPOST, 0, nullptr, 0, nullptr);
  return ok ? 1 : qv::fail(ERROR_GEN_FAILURE, SP_ERROR);
}

int WINAPI AbortDoc(HDC hdc) {
  std::shared_ptr<DcObject> dc;
  PrinterDc* pdc = documentDc(hdc, dc);
  if (!pdc) return SP_ERROR;
  if (!pdc->inDoc) return qv::fail(ERROR_INVALID_PARAMETER, SP_ERROR);
  abortDocument(*pdc, *dc);
  return 1;
}

}  // extern "C"
