// The interface of the spooler output module's optional extension DLL, named by the module's
// string 1000 and loaded from the module's own folder.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <stddef.h>

// The spooler functions handed to the extension's SPLStartDoc.
struct SplPrinterApiTable {
  WORD cbSize;  // 112
  WORD wReserved;
  decltype(&AbortPrinter) pAbortPrinter;
  decltype(&AddFormW) pAddFormW;
  decltype(&AddJobW) pAddJobW;
  decltype(&ClosePrinter) pClosePrinter;
  decltype(&DeleteFormW) pDeleteFormW;
  decltype(&DeletePrinter) pDeletePrinter;
  decltype(&DeletePrinterDataW) pDeletePrinterDataW;
  decltype(&EndDocPrinter) pEndDocPrinter;
  decltype(&EndPagePrinter) pEndPagePrinter;
  decltype(&EnumFormsW) pEnumFormsW;
  decltype(&EnumJobsW) pEnumJobsW;
  decltype(&EnumPrinterDataW) pEnumPrinterDataW;
  decltype(&GetFormW) pGetFormW;
  decltype(&GetJobW) pGetJobW;
  decltype(&GetPrinterW) pGetPrinterW;
  decltype(&GetPrinterDataW) pGetPrinterDataW;
  decltype(&GetPrinterDriverW) pGetPrinterDriverW;
  decltype(&ReadPrinter) pReadPrinter;
  decltype(&ResetPrinterW) pResetPrinterW;
  decltype(&ScheduleJob) pScheduleJob;
  decltype(&SetFormW) pSetFormW;
  decltype(&SetJobW) pSetJobW;
  decltype(&SetPrinterDataW) pSetPrinterDataW;
  decltype(&StartDocPrinterW) pStartDocPrinterW;
  decltype(&StartPagePrinter) pStartPagePrinter;
  decltype(&WaitForPrinterChange) pWaitForPrinterChange;
  decltype(&WritePrinter) pWritePrinter;
};
inline constexpr WORD SPL_PRINTER_API_TABLE_SIZE = 112;
inline constexpr int SPL_PRINTER_API_COUNT = 27;
static_assert(sizeof(SplPrinterApiTable) == SPL_PRINTER_API_TABLE_SIZE, "SplPrinterApiTable");
static_assert(offsetof(SplPrinterApiTable, pAbortPrinter) == 4 && offsetof(SplPrinterApiTable, pWritePrinter) == 108,
              "SplPrinterApiTable slots");

// The extension's entry points, looked up by these names. SPLStartDoc's result is the handle that
// the other entries and SPLWritePrinter receive; SPLWritePrinter behaves as WritePrinter.
typedef HANDLE(WINAPI* PFN_SPLStartDoc)(HANDLE hPrinter, DWORD JobId, SplPrinterApiTable* pApi);
typedef BOOL(WINAPI* PFN_SPLEndDoc)(HANDLE hOutput);
typedef BOOL(WINAPI* PFN_SPLAbortDoc)(HANDLE hOutput);
typedef BOOL(WINAPI* PFN_SPLStartPage)(HANDLE hOutput);
typedef BOOL(WINAPI* PFN_SPLEndPage)(HANDLE hOutput);
typedef BOOL(WINAPI* PFN_SPLWritePrinter)(HANDLE hOutput, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
// Looked up with the others; the module itself never calls it.
typedef BOOL(WINAPI* PFN_SPLGetPrinter)(HANDLE hOutput, DWORD Level, LPBYTE pPrinter, DWORD cbBuf,
                                        LPDWORD pcbNeeded);

// String 1000 of the shipped module: no extension.
#define SPL_EXTENSION_NONE u"XXXXXXXX.XXX"
