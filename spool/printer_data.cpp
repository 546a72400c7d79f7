// SPLCMD_SET_PRINTER_DATA: a REG_BINARY printer data value set from the command stream. Only the
// job's own printer is written: any other name is skipped, as a printer that cannot be opened is.
#include <windows.h>
#include <winspool.h>

#include "job.h"

namespace {

// Characters of the terminated string at payload[offset...bytes), or -1 when it does not end there.
LONG terminatedLength(const BYTE* payload, DWORD offset, DWORD bytes) {
  for (DWORD at = offset, length = 0; at + sizeof(WCHAR) <= bytes; at += sizeof(WCHAR), ++length) {
    WCHAR c;
    CopyMemory(&c, payload + at, sizeof(c));
    if (c == 0) return static_cast<LONG>(length);
  }
  return -1;
}

// Whether `name` is the printer that the job's printer handle stands for.
bool isJobPrinter(SplJob* job, LPCWSTR name) {
  DWORD needed = 0;
  HANDLE printer = job->extra->hPrinter;
  if (GetPrinterW(printer, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  auto* info = static_cast<PRINTER_INFO_2W*>(HeapAlloc(job->heap, 0, needed));
  if (!info) return false;
  bool same = GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(info), needed, &needed) && info->pPrinterName &&
              lstrcmpiW(info->pPrinterName, name) == 0;
  HeapFree(job->heap, 0, info);
  return same;
}

}  // namespace

void SplSetPrinterData(SplJob* job, const BYTE* payload, DWORD bytes) {
  if (!payload) return;
  LONG valueLength = terminatedLength(payload, 0, bytes);
  if (valueLength < 0) return;
  DWORD printerAt = (valueLength + 1) * sizeof(WCHAR);
  LONG printerLength = terminatedLength(payload, printerAt, bytes);
  if (printerLength < 0) return;
  DWORD dataAt = printerAt + (printerLength + 1) * sizeof(WCHAR);

  LPWSTR valueName = SplCopyName(job, payload, printerAt);
  LPWSTR printerName = SplCopyName(job, payload + printerAt, dataAt - printerAt);
  if (valueName && printerName && isJobPrinter(job, printerName)) {
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    HANDLE printer = nullptr;
    if (OpenPrinterW(printerName, &printer, &defaults)) {
      // The value's bytes may sit at any alignment; SetPrinterDataW copies them.
      SetPrinterDataW(printer, valueName, REG_BINARY, const_cast<LPBYTE>(payload + dataAt), bytes - dataAt);
      ClosePrinter(printer);
    }
  }
  SplFree(job, printerName);
  SplFree(job, valueName);
}
