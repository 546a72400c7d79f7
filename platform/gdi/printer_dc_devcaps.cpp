// DeviceCapabilitiesW: the printer driver's interface DLL answers through DrvDeviceCapabilities.
#include "gdi/printer_dc.h"
#include "kernel/handles.h"
#include "kernel/unicode.h"

#include <windows.h>
#include <winspool.h>

#include <string>

extern "C" {

// Opens the named printer, loads its interface DLL and hands the query on, returning the DLL's
// answer as it comes. The answer stays -1 when the DLL does not load or lacks the export. The port
// argument is ignored.
int WINAPI DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR, WORD fwCapability, LPWSTR pOutput,
                               const DEVMODEW* pDevMode) {
  if (!pDevice || !*pDevice) return qv::fail(ERROR_INVALID_PARAMETER, -1);
  std::u16string device(qv::wideView(pDevice));
  HANDLE printer = nullptr;
  if (!OpenPrinterW(device.data(), &printer, nullptr)) return qv::fail(ERROR_INVALID_PRINTER_NAME, -1);
  int answer = -1;
  if (HMODULE ui = qv::gdi::loadInterfaceDll(printer)) {
    using Proc = DWORD(WINAPI*)(HANDLE, PWSTR, WORD, VOID*, DEVMODEW*);
    if (auto capabilities = reinterpret_cast<Proc>(GetProcAddress(ui, "DrvDeviceCapabilities")))
      answer = static_cast<int>(
          capabilities(printer, device.data(), fwCapability, pOutput, const_cast<DEVMODEW*>(pDevMode)));
    else
      SetLastError(ERROR_NOT_SUPPORTED);
    // FreeLibrary, and ClosePrinter further down, may overwrite the last error, so it is saved and
    // put back around each.
    DWORD error = GetLastError();
    FreeLibrary(ui);
    SetLastError(error);
  }
  DWORD error = GetLastError();
  ClosePrinter(printer);
  SetLastError(error);
  return answer;
}

}  // extern "C"
