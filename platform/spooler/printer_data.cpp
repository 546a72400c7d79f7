// Printer data: the values of the printer's "PrinterDriverData" key, read and written through
// printer handles. The functions answer with an error code, as the registry does.
#include <string.h>

#include "spooler/spooler.h"

using namespace qv::spl;

namespace {

// The printer's data key, or the error code to answer with.
DWORD openData(HANDLE hPrinter, REGSAM access, bool administer, Key& key) {
  auto handle = handleOf(hPrinter);
  if (!handle) return ERROR_INVALID_HANDLE;
  // Only the set and delete calls ask for this check; reading needs no more than a valid handle.
  if (administer && !(handle->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  // A key that cannot be opened, for instance because the printer is gone, is reported as a bad
  // handle.
  if (openPrinterDataKey(handle->printer, access, key) != ERROR_SUCCESS) return ERROR_INVALID_HANDLE;
  return ERROR_SUCCESS;
}

// Stores the code as the last error too, so both ways of asking agree; success resets it to
// ERROR_SUCCESS.
DWORD answer(DWORD code) {
  SetLastError(code);
  return code;
}

}  // namespace

extern "C" {

DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                             LPDWORD pcbNeeded) {
  SPL_FAULT_CODE("GetPrinterDataW");
  Key key;
  if (DWORD error = openData(hPrinter, KEY_READ, false, key)) return answer(error);
  if (!pcbNeeded) return answer(ERROR_INVALID_PARAMETER);
  DWORD type = 0, size = 0;
  // Asks for type and size alone, so both can be reported even when the caller's buffer turns out
  // too short.
  LONG status = RegQueryValueExW(key.get(), pValueName, nullptr, &type, nullptr, &size);
  if (status != ERROR_SUCCESS) return answer(static_cast<DWORD>(status));
  *pcbNeeded = size;
  if (pType) *pType = type;
  // A 12-byte value with nSize 8 ends here with *pcbNeeded at 12; an empty value needs no buffer.
  if (nSize < size || (size && !pData)) return answer(ERROR_MORE_DATA);
  // size still holds the length found above, which is at most nSize, so a value that grew in
  // between cannot overrun pData.
  status = RegQueryValueExW(key.get(), pValueName, nullptr, &type, pData, &size);
  if (status == ERROR_SUCCESS) *pcbNeeded = size;
  return answer(static_cast<DWORD>(status));
}

DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  SPL_FAULT_CODE("SetPrinterDataW");
  Key key;
  if (DWORD error = openData(hPrinter, KEY_ALL_ACCESS, true, key)) return answer(error);
  if (!pValueName || (cbData && !pData)) return answer(ERROR_INVALID_PARAMETER);
  if (Type != REG_SZ && Type != REG_DWORD && Type != REG_BINARY && Type != REG_MULTI_SZ)
    return answer(ERROR_INVALID_PARAMETER);
  if (Type == REG_DWORD && cbData != sizeof(DWORD)) return answer(ERROR_INVALID_PARAMETER);
  return answer(static_cast<DWORD>(RegSetValueExW(key.get(), pValueName, 0, Type, pData, cbData)));
}

DWORD WINAPI EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                              LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData, LPDWORD pcbData) {
  SPL_FAULT_CODE("EnumPrinterDataW");
  Key key;
  if (DWORD error = openData(hPrinter, KEY_READ, false, key)) return answer(error);
  if (!pcbValueName || !pcbData) return answer(ERROR_INVALID_PARAMETER);
  if (cbValueName == 0 && cbData == 0) {
    // The sizes that hold every value's name and data.
    DWORD values = 0, longestName = 0, longestData = 0;
    // longestName counts characters without the terminator: a longest name of 7 characters gives
    // (7 + 1) * 2 = 16 bytes.
    LONG status = RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                   &longestName, &longestData, nullptr, nullptr);
    if (status != ERROR_SUCCESS) return answer(static_cast<DWORD>(status));
    if (values == 0) return answer(ERROR_NO_MORE_ITEMS);
    *pcbValueName = (longestName + 1) * sizeof(WCHAR);
    *pcbData = longestData;
    return answer(ERROR_SUCCESS);
  }
  // Room for the longest value name the registry allows, 16,383 characters, and its terminator.
  std::vector<WCHAR> name(16384);
  DWORD length = static_cast<DWORD>(name.size()), type = 0, size = 0;
  LONG status = RegEnumValueW(key.get(), dwIndex, name.data(), &length, nullptr, &type, nullptr, &size);
  if (status != ERROR_SUCCESS) return answer(status == ERROR_NO_MORE_ITEMS ? ERROR_NO_MORE_ITEMS : status);
  DWORD nameBytes = (length + 1) * sizeof(WCHAR);
  *pcbValueName = nameBytes;
  *pcbData = size;
  if (pType) *pType = type;
  // Both sizes are stored by now, and nothing is copied until name and data both fit.
  if (cbValueName < nameBytes || cbData < size || !pValueName || (size && !pData)) return answer(ERROR_MORE_DATA);
  memcpy(pValueName, name.data(), nameBytes);
  // Reads by name, not by index, so the data belongs to the name just copied even if the values
  // were renumbered since.
  status = RegQueryValueExW(key.get(), name.data(), nullptr, &type, pData, &size);
  if (status == ERROR_SUCCESS) *pcbData = size;
  return answer(static_cast<DWORD>(status));
}

DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
  SPL_FAULT_CODE("DeletePrinterDataW");
  Key key;
  if (DWORD error = openData(hPrinter, KEY_ALL_ACCESS, true, key)) return answer(error);
  if (!pValueName) return answer(ERROR_INVALID_PARAMETER);
  return answer(static_cast<DWORD>(RegDeleteValueW(key.get(), pValueName)));
}

}  // extern "C"
