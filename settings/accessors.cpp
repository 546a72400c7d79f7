// Field accessors, block references, printer-data values and the instance's empty hooks.
#include <settings/accessors.h>

#include <windows.h>
#include <winspool.h>

#include <cstring>
#include <string>

namespace {

// Turns setting ids and block references into addresses inside a settings record, and reads and
// writes printer-data values. The field getters share one path: the instance's locator gives an
// offset, the chosen base is added, and the result is checked against the record's size before a
// pointer is handed out. Those pointers lead into the caller's record and live no longer than it
// does. The printer-data writers compare with the stored value first and skip the write when
// nothing changed.
enum class Base { Record, Device, Model };

// The setting's address: the locator's offset added to the chosen base of the record, inside the record.
template <typename T>
T* fieldAddress(const DriverInstance* pInstance, DriverDevmode* pSettings, SettingId id, Base base, size_t cb) {
  if (!pInstance || !pSettings || !pInstance->pfnLocateSetting) return nullptr;
  SettingLocator locator = pInstance->pfnLocateSetting(id);
  // A zero locator means the instance has no such setting, so callers must be ready for a null
  // pointer.
  if (locator == 0) return nullptr;
  LONGLONG offset = locator & LOCATOR_OFFSET_MASK;
  // The device and model blocks have no fixed place; the record itself says where they start.
  if (base == Base::Device) offset += pSettings->iOffsetPS;
  if (base == Base::Model) offset += pSettings->iOffsetSS;
  // The whole field must fit, not just its first byte: in a record of 1000 bytes a 4-byte field
  // may start at 996 but not at 997. The sum is 64-bit so it cannot wrap.
  if (offset < 0 || offset + (LONGLONG)cb > (LONGLONG)pInstance->cbDevmodeTotal) return nullptr;
  return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(pSettings) + offset);
}

}  // namespace

WCHAR* CfgGetMacroNameField(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  // sizeof does not evaluate its operand, so a null pSettings is still caught inside fieldAddress.
  return fieldAddress<WCHAR>(pInstance, pSettings, SET_MACRO_NAME, Base::Record, sizeof(pSettings->szMacro));
}
INT* CfgGetMacroIdField(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  return fieldAddress<INT>(pInstance, pSettings, SET_MACRO_ID, Base::Record, sizeof(INT));
}
INT* CfgGetMacroModeField(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  return fieldAddress<INT>(pInstance, pSettings, SET_MACRO_MODE, Base::Record, sizeof(INT));
}
INT* CfgGetMacroDestField(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  return fieldAddress<INT>(pInstance, pSettings, SET_MACRO_DEST, Base::Record, sizeof(INT));
}
BOOL* CfgGetMacroQueryField(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  return fieldAddress<BOOL>(pInstance, pSettings, SET_MACRO_QUERY, Base::Record, sizeof(BOOL));
}
BOOL* GfxEmfEnabledField(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  return fieldAddress<BOOL>(pInstance, pSettings, SET_EMF_ENABLED, Base::Record, sizeof(BOOL));
}
BOOL* CfgGetEnableMacroQueryField(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  return fieldAddress<BOOL>(pInstance, pSettings, SET_ENABLE_MACRO_QUERY, Base::Model, sizeof(BOOL));
}
WCHAR* CfgGetDefaultDirField(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  // Asks for room for the full MAX_PATH buffer, so a caller may fill it to that length.
  return fieldAddress<WCHAR>(pInstance, pSettings, SET_DEFAULT_DIR, Base::Device, MAX_PATH * sizeof(WCHAR));
}
INT* CfgGetOverlayCountField(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  return fieldAddress<INT>(pInstance, pSettings, SET_OVERLAY_COUNT, Base::Model, sizeof(INT));
}

INT* CfgBlockOffsetAddress(const BlockOffsetRef* pRef, DriverDevmode* pSettings) {
  if (!pRef || !pSettings) return nullptr;
  LONGLONG offset = pRef->dwOffset;
  switch (pRef->dwKind) {
    case BLOCK_OFFSET_RECORD: break;
    case BLOCK_OFFSET_DEVICE: offset += pSettings->iOffsetPS; break;
    case BLOCK_OFFSET_MODEL: offset += pSettings->iOffsetSS; break;
    default: return nullptr;
  }
  // With no instance at hand, the limit is the size that the record states about itself.
  if (offset < 0 || offset + (LONGLONG)sizeof(INT) > (LONGLONG)pSettings->iPrivateDevmodeSize) return nullptr;
  return reinterpret_cast<INT*>(reinterpret_cast<BYTE*>(pSettings) + offset);
}

// Answers 0 for an address that cannot be resolved, which a caller cannot tell from a stored 0.
INT CfgReadBlockOffsetValue(const BlockOffsetRef* pRef, DriverDevmode* pSettings) {
  const INT* p = CfgBlockOffsetAddress(pRef, pSettings);
  if (!p) return 0;
  INT value;
  // Copied bytewise because the offset need not be aligned for an INT.
  std::memcpy(&value, p, sizeof(value));
  return value;
}

// The caller owns the returned block and releases it with GlobalFree. Null stands for a missing
// value, an empty one and a failed read alike.
LPBYTE CfgReadPrinterDataValue(HANDLE hPrinter, const WCHAR* pszValueName, DWORD* pcbValue) {
  if (pcbValue) *pcbValue = 0;
  if (!pszValueName) return nullptr;
  std::u16string name(pszValueName);
  DWORD type = 0, needed = 0;
  DWORD error = GetPrinterDataW(hPrinter, name.data(), &type, nullptr, 0, &needed);
  // The value may grow between the size query and the read: ask again a few times.
  for (int attempt = 0; attempt < 4 && (error == ERROR_SUCCESS || error == ERROR_MORE_DATA) && needed; ++attempt) {
    LPBYTE buffer = static_cast<LPBYTE>(GlobalAlloc(GMEM_FIXED, needed));
    if (!buffer) return nullptr;
    // Keeps the allocated size apart, as the call overwrites needed. If a value grows from 10 to
    // 14 bytes, the read reports ERROR_MORE_DATA with needed = 14, and the next round allocates
    // 14.
    DWORD size = needed;
    error = GetPrinterDataW(hPrinter, name.data(), &type, buffer, size, &needed);
    if (error == ERROR_SUCCESS && needed) {
      if (pcbValue) *pcbValue = needed;
      return buffer;
    }
    GlobalFree(buffer);
  }
  return nullptr;
}

BOOL CfgWritePrinterDataIfChanged(HANDLE hPrinter, const WCHAR* pszValueName, DWORD dwType, const void* pData,
                                  DWORD cbData) {
  if (!pszValueName || (!pData && cbData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name(pszValueName);
  DWORD type = 0, needed = 0;
  DWORD error = GetPrinterDataW(hPrinter, name.data(), &type, nullptr, 0, &needed);
  // A value that does not exist already equals an empty one, so nothing is created.
  if (error == ERROR_FILE_NOT_FOUND && cbData == 0) return TRUE;
  // Type and size are compared first; the data is fetched only when both match.
  if ((error == ERROR_SUCCESS || error == ERROR_MORE_DATA) && type == dwType && needed == cbData) {
    DWORD cbStored = 0;
    LPBYTE stored = CfgReadPrinterDataValue(hPrinter, pszValueName, &cbStored);
    // Zero length is tested by itself because the reader returns null for an empty value.
    bool same = cbData == 0 || (stored && cbStored == cbData && std::memcmp(stored, pData, cbData) == 0);
    if (stored) GlobalFree(stored);
    if (same) return TRUE;
  }
  error = SetPrinterDataW(hPrinter, name.data(), dwType, static_cast<LPBYTE>(const_cast<void*>(pData)), cbData);
  if (error != ERROR_SUCCESS) {
    // SetPrinterDataW returns its error code, so it is passed on through the last error as this
    // function's callers expect.
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL CfgWriteBinaryIfChanged(HANDLE hPrinter, const WCHAR* pszValueName, const void* pData, DWORD cbData) {
  return CfgWritePrinterDataIfChanged(hPrinter, pszValueName, REG_BINARY, pData, cbData);
}

BOOL CfgWriteStringIfChanged(HANDLE hPrinter, const WCHAR* pszValueName, const WCHAR* pszValue) {
  if (!pszValue) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t cch = std::char_traits<WCHAR>::length(pszValue);
  // The length is in bytes and includes the terminator: "A4" is stored as (2 + 1) * 2 = 6 bytes.
  return CfgWritePrinterDataIfChanged(hPrinter, pszValueName, REG_SZ, pszValue, (DWORD)((cch + 1) * sizeof(WCHAR)));
}

INT CfgSheetStartHook(const DriverInstance*, SheetState*, DriverDevmode*) { return 1; }

void CfgSheetEndHook(const DriverInstance*, SheetState*, DriverDevmode*, INT) {}

INT CfgAnswerQueryNone(const DriverInstance*, LPVOID, INT_PTR, INT, LPVOID, INT_PTR) { return 0; }
