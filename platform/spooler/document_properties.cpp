// DocumentPropertiesW: the printer driver's interface DLL answers through DrvDocumentPropertySheets,
// called without a property sheet and with the document property header as its parameter.
#include "gdi/printer_dc.h"
#include "kernel/handles.h"
#include "kernel/unicode.h"

#include <windows.h>
#include <winddiui.h>
#include <winspool.h>

#include <string>
#include <vector>

namespace {

// Calls the interface DLL of an open printer; -1 with the error set when it cannot be asked.
LONG askDriver(HANDLE printer, DOCUMENTPROPERTYHEADER& header) {
  HMODULE ui = qv::gdi::loadInterfaceDll(printer);
  if (!ui) return -1;
  LONG answer = -1;
  auto sheets = reinterpret_cast<PFN_DrvDocumentPropertySheets>(GetProcAddress(ui, "DrvDocumentPropertySheets"));
  SetLastError(0);
  if (!sheets) {
    SetLastError(ERROR_NOT_SUPPORTED);
  } else {
    answer = sheets(nullptr, reinterpret_cast<LPARAM>(&header));
    if (answer <= 0 && GetLastError() == 0) SetLastError(ERROR_INVALID_PARAMETER);
  }
  DWORD error = GetLastError();
  FreeLibrary(ui);
  SetLastError(error);
  return answer;
}

// The name of an open printer, for a caller that gave only the handle; empty when it cannot be read.
std::u16string printerName(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return {};
  std::vector<BYTE> info(needed, 0);
  if (!GetPrinterW(printer, 2, info.data(), needed, &needed)) return {};
  LPCWSTR name = reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPrinterName;
  return name ? std::u16string(qv::wideView(name)) : std::u16string();
}

}  // namespace

extern "C" {

// fMode 0 answers the size of the printer's DEVMODE; DM_OUT_BUFFER fills pDevModeOutput (from
// pDevModeInput with DM_IN_BUFFER) and answers IDOK. There is no window system to show the sheets
// in, so DM_IN_PROMPT is answered as a host without a user interface does: the header goes to the
// driver with the mode as given and the settings stay as the buffers make them.
LONG WINAPI DocumentPropertiesW(HWND, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                PDEVMODEW pDevModeInput, DWORD fMode) {
  if ((fMode & DM_OUT_BUFFER) && !pDevModeOutput) return qv::fail(ERROR_INVALID_PARAMETER, LONG(-1));
  if ((fMode & DM_IN_BUFFER) && !pDevModeInput) return qv::fail(ERROR_INVALID_PARAMETER, LONG(-1));
  HANDLE printer = hPrinter;
  std::u16string name = pDeviceName ? std::u16string(qv::wideView(pDeviceName)) : std::u16string();
  if (!printer) {
    if (name.empty()) return qv::fail(ERROR_INVALID_PARAMETER, LONG(-1));
    if (!OpenPrinterW(name.data(), &printer, nullptr)) return qv::fail(ERROR_INVALID_PRINTER_NAME, LONG(-1));
  }
  // The driver is always told which printer it answers for.
  if (name.empty()) name = printerName(printer);

  // First the size of the driver's DEVMODE, which the output buffer is taken to hold.
  DOCUMENTPROPERTYHEADER header = {};
  header.cbSize = sizeof(header);
  header.hPrinter = printer;
  header.pszPrinterName = name.empty() ? nullptr : name.data();
  LONG answer = askDriver(printer, header);
  LONG result = -1;
  if (answer > 0) {
    DWORD size = header.cbOut ? header.cbOut : static_cast<DWORD>(answer);
    if (fMode == 0) {
      result = static_cast<LONG>(size);
    } else {
      header.pdmIn = (fMode & DM_IN_BUFFER) ? pDevModeInput : nullptr;
      header.pdmOut = (fMode & DM_OUT_BUFFER) ? pDevModeOutput : nullptr;
      header.cbOut = size;
      header.fMode = fMode;
      answer = askDriver(printer, header);
      result = answer > 0 ? answer : -1;
    }
  }
  DWORD error = GetLastError();
  if (!hPrinter) ClosePrinter(printer);
  SetLastError(error);
  return result;
}

}  // extern "C"
