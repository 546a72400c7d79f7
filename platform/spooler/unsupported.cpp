// What this spooler does not provide: forms, reading back from a printer and change
// notifications. Each fails with ERROR_NOT_SUPPORTED for a valid handle.
#include "spooler/spooler.h"

using namespace qv::spl;
using qv::fail;

namespace {

BOOL notSupported(HANDLE hPrinter) {
  if (!handleOf(hPrinter)) return FALSE;
  return fail(ERROR_NOT_SUPPORTED);
}

}  // namespace

extern "C" {

BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD, LPBYTE) {
  SPL_FAULT_BOOL("AddFormW");
  return notSupported(hPrinter);
}

BOOL WINAPI DeleteFormW(HANDLE hPrinter, LPWSTR) {
  SPL_FAULT_BOOL("DeleteFormW");
  return notSupported(hPrinter);
}

BOOL WINAPI GetFormW(HANDLE hPrinter, LPWSTR, DWORD, LPBYTE, DWORD, LPDWORD) {
  SPL_FAULT_BOOL("GetFormW");
  return notSupported(hPrinter);
}

BOOL WINAPI SetFormW(HANDLE hPrinter, LPWSTR, DWORD, LPBYTE) {
  SPL_FAULT_BOOL("SetFormW");
  return notSupported(hPrinter);
}

BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD pcReturned) {
  SPL_FAULT_BOOL("EnumFormsW");
  if (pcReturned) *pcReturned = 0;
  return notSupported(hPrinter);
}

BOOL WINAPI ReadPrinter(HANDLE hPrinter, LPVOID, DWORD, LPDWORD pNoBytesRead) {
  SPL_FAULT_BOOL("ReadPrinter");
  if (pNoBytesRead) *pNoBytesRead = 0;
  return notSupported(hPrinter);
}

DWORD WINAPI WaitForPrinterChange(HANDLE hPrinter, DWORD) {
  SPL_FAULT_VALUE("WaitForPrinterChange", (DWORD)0);
  notSupported(hPrinter);
  return 0;
}

}  // extern "C"
