// Settings records in printer data: chunked values, the whole record and the administrator's defaults.
#include <settings/printer_data.h>

#include <windows.h>
#include <winspool.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Splits a block of bytes into numbered binary values in a printer's data, with a separate DWORD
// holding the total size, and puts it together again on reading. Writing stores the chunks first
// and the size last; reading starts from the size, which fixes how many chunks must exist and how
// long each one is. The whole settings record takes this path with its password range zeroed. The
// stored defaults come back as two parts, document and device, which lie next to each other in a
// settings record and are checked before they reach the caller's memory.
const WCHAR kPrinterData[] = u"PrinterData";
const WCHAR kDefaultDocument[] = u"DefaultDSData";
const WCHAR kDefaultDevice[] = u"DefaultPSData";

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

std::u16string sizeName(const WCHAR* base) { return std::u16string(base) + u"Size"; }

// "B" for chunk 0, "B_1" .. "B_9", then "B_10" .. "B_99".
std::u16string chunkName(const WCHAR* base, DWORD chunk) {
  // The index must stay below 100, because only two digits are produced: chunk 37 gives '3' from
  // 37 / 10 and '7' from 37 % 10.
  std::u16string name(base);
  if (chunk == 0) return name;
  name += u'_';
  if (chunk >= 10) name += static_cast<WCHAR>(u'0' + chunk / 10);
  name += static_cast<WCHAR>(u'0' + chunk % 10);
  return name;
}

// Rounds up, so one byte more than a full chunk needs a second one, and 0 bytes need none. The sum
// must not overflow a DWORD, so callers check the size against PRINTER_DATA_MAX_SIZE first.
DWORD chunkCount(DWORD cb) { return (cb + PRINTER_DATA_CHUNK_SIZE - 1) / PRINTER_DATA_CHUNK_SIZE; }

// The stored size value; FALSE with the error when it is missing or not a DWORD.
BOOL readSize(HANDLE hPrinter, const WCHAR* base, DWORD* pcb) {
  std::u16string name = sizeName(base);
  DWORD type = 0, cb = 0, needed = 0;
  DWORD error = GetPrinterDataW(hPrinter, name.data(), &type, reinterpret_cast<LPBYTE>(&cb), sizeof(cb), &needed);
  // More data than a DWORD means the value has the wrong shape, so it is reported as damaged.
  // Other errors pass through, which lets a caller tell a value that was never stored from a
  // broken one.
  if (error != ERROR_SUCCESS) return fail(error == ERROR_MORE_DATA ? ERROR_INVALID_DATA : error);
  if (type != REG_DWORD || needed != sizeof(cb)) return fail(ERROR_INVALID_DATA);
  *pcb = cb;
  return TRUE;
}

// Opens the printer the stored defaults belong to when the caller has no handle.
class PrinterHandle {
 public:
  PrinterHandle(const DriverInstance* pInstance, HANDLE hPrinter, const WCHAR* pszPrinterName) : handle_(hPrinter) {
    if (handle_) return;
    // Falls back to the model name, so pInstance must not be null when both the handle and the
    // printer name are. With no name at all the handle stays null, and users of get() have to
    // check for that.
    const WCHAR* name = pszPrinterName ? pszPrinterName : pInstance->pszModelName;
    if (!name) return;
    std::u16string copy(name);
    if (OpenPrinterW(copy.data(), &handle_, nullptr)) owned_ = true;
    else handle_ = nullptr;
  }
  ~PrinterHandle() {
    // Closes just the handle opened here; one passed in by the caller stays open. Copying is
    // disabled because two copies would close the same handle twice.
    if (owned_) ClosePrinter(handle_);
  }
  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
  bool owned_ = false;
};

// Reads a stored default of exactly cbPart bytes into the destination; anything else counts as absent.
BOOL readDefaultPart(HANDLE hPrinter, INT which, DWORD cbPart, void* pDestination) {
  if (!hPrinter || !pDestination || cbPart == 0) return fail(ERROR_INVALID_PARAMETER);
  // Reads into a temporary buffer so that a missing, damaged or wrongly sized default leaves the
  // destination untouched.
  std::vector<BYTE> part(cbPart);
  DWORD cb = cbPart;
  if (!CfgReadChunkedValue(hPrinter, &cb, part.data(), which)) return FALSE;
  if (cb != cbPart) return fail(ERROR_INVALID_DATA);
  // The cast needs at least a whole DEVMODEW in the buffer, which holds because layoutKnown has
  // checked cbDocumentPart before this point.
  if (which == CHUNKED_DEFAULT_DOCUMENT && reinterpret_cast<const DEVMODEW*>(part.data())->dmSize != sizeof(DEVMODEW))
    return fail(ERROR_INVALID_DATA);
  std::memcpy(pDestination, part.data(), cbPart);
  return TRUE;
}

// Requires the document, device and model blocks to follow one another in strictly rising order.
// The device size, cbModelBlockOffset - cbDocumentPart, therefore can't wrap around or be 0.
bool layoutKnown(const DriverInstance* p) {
  return p && p->cbDocumentPart >= sizeof(DEVMODEW) && p->cbModelBlockOffset > p->cbDocumentPart &&
         p->cbDevmodeTotal > p->cbModelBlockOffset;
}

}  // namespace

BOOL CfgWriteChunkedValue(HANDLE hPrinter, const WCHAR* pszBase, const void* pData, DWORD cbData) {
  if (!pszBase || (!pData && cbData)) return fail(ERROR_INVALID_PARAMETER);
  // Must come before chunkCount, whose rounding relies on a bounded size.
  if (cbData > PRINTER_DATA_MAX_SIZE) return fail(ERROR_INVALID_DATA);
  std::u16string size = sizeName(pszBase);
  const BYTE* bytes = static_cast<const BYTE*>(pData);
  // Zero bytes skip the loop and store just a size of 0. Chunks left from an earlier, longer value
  // are not deleted; they do no harm because the reader stops at the count given by the new size.
  for (DWORD chunk = 0; chunk < chunkCount(cbData); ++chunk) {
    DWORD offset = chunk * PRINTER_DATA_CHUNK_SIZE;
    DWORD cb = cbData - offset < PRINTER_DATA_CHUNK_SIZE ? cbData - offset : PRINTER_DATA_CHUNK_SIZE;
    std::u16string name = chunkName(pszBase, chunk);
    DWORD error = SetPrinterDataW(hPrinter, name.data(), REG_BINARY, const_cast<LPBYTE>(bytes + offset), cb);
    if (error != ERROR_SUCCESS) {
      // Some chunks may already be new while others are old. Without the size value the reader
      // reports the whole value as missing instead of joining the two.
      DeletePrinterDataW(hPrinter, size.data());
      return fail(error);
    }
  }
  DWORD error = SetPrinterDataW(hPrinter, size.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&cbData), sizeof(cbData));
  if (error != ERROR_SUCCESS) {
    DeletePrinterDataW(hPrinter, size.data());
    return fail(error);
  }
  return TRUE;
}

BOOL CfgReadChunkedValueNamed(HANDLE hPrinter, const WCHAR* pszBase, DWORD* pcbStored, void* pBuffer) {
  if (!pszBase || (pBuffer && !pcbStored)) return fail(ERROR_INVALID_PARAMETER);
  // The same variable carries the capacity in and the stored size out, so the capacity has to be
  // saved before it is overwritten below.
  DWORD capacity = pBuffer ? *pcbStored : 0;
  DWORD cbStored = 0;
  if (!readSize(hPrinter, pszBase, &cbStored)) return FALSE;
  // Set before the capacity check, so a caller that gets ERROR_INSUFFICIENT_BUFFER knows how much
  // to allocate. A null buffer asks for the size alone.
  if (pcbStored) *pcbStored = cbStored;
  if (!pBuffer) return TRUE;
  if (cbStored > PRINTER_DATA_MAX_SIZE) return fail(ERROR_INVALID_DATA);
  if (cbStored > capacity) return fail(ERROR_INSUFFICIENT_BUFFER);

  BYTE* bytes = static_cast<BYTE*>(pBuffer);
  for (DWORD chunk = 0; chunk < chunkCount(cbStored); ++chunk) {
    DWORD offset = chunk * PRINTER_DATA_CHUNK_SIZE;
    DWORD expected = cbStored - offset < PRINTER_DATA_CHUNK_SIZE ? cbStored - offset : PRINTER_DATA_CHUNK_SIZE;
    std::u16string name = chunkName(pszBase, chunk);
    DWORD type = 0, needed = 0;
    DWORD error = GetPrinterDataW(hPrinter, name.data(), &type, bytes + offset, expected, &needed);
    // The chunk is longer than the size value allows for, so the two don't belong together.
    if (error == ERROR_MORE_DATA) return fail(ERROR_INVALID_DATA);
    // The size value exists, so a chunk that can't be found means damage. Passing
    // ERROR_FILE_NOT_FOUND on would look as if nothing had been stored. On failure here the buffer
    // may already hold earlier chunks.
    if (error != ERROR_SUCCESS) return fail(error == ERROR_FILE_NOT_FOUND ? ERROR_INVALID_DATA : error);
    if (needed != expected || type != REG_BINARY) return fail(ERROR_INVALID_DATA);
  }
  return TRUE;
}

BOOL CfgWritePrinterData(HANDLE hPrinter, const void* pData, DWORD cbData) {
  if (!pData && cbData) return fail(ERROR_INVALID_PARAMETER);
  if (cbData > PRINTER_DATA_MAX_SIZE) return fail(ERROR_INVALID_DATA);
  // Works on a copy, so the caller's record keeps its passwords. The argument checks above must
  // run first, since the iterator range needs a valid pointer and a bounded length.
  std::vector<BYTE> copy(static_cast<const BYTE*>(pData), static_cast<const BYTE*>(pData) + cbData);
  // The locked-print passwords never go into printer data.
  constexpr size_t first = offsetof(DriverDevmode, SecurePassword);
  constexpr size_t end = offsetof(DriverDevmode, SecurePassword2) + sizeof(INT);
  // Clears everything from the first password field to the end of the second, including what lies
  // between them. A record that ends inside the range is cleared up to its own end, and one that
  // ends before it is left alone.
  if (copy.size() > first) std::memset(copy.data() + first, 0, (copy.size() < end ? copy.size() : end) - first);
  return CfgWriteChunkedValue(hPrinter, kPrinterData, copy.data(), cbData);
}

BOOL CfgReadPrinterData(HANDLE hPrinter, DWORD* pcbStored, void* pBuffer) {
  return CfgReadChunkedValueNamed(hPrinter, kPrinterData, pcbStored, pBuffer);
}

BOOL CfgReadChunkedValue(HANDLE hPrinter, DWORD* pcbStored, void* pBuffer, INT iWhich) {
  if (iWhich != CHUNKED_DEFAULT_DEVICE && iWhich != CHUNKED_DEFAULT_DOCUMENT) return fail(ERROR_INVALID_PARAMETER);
  return CfgReadChunkedValueNamed(hPrinter, iWhich == CHUNKED_DEFAULT_DOCUMENT ? kDefaultDocument : kDefaultDevice,
                                  pcbStored, pBuffer);
}

BOOL CfgReadDefaultDocument(const DriverInstance* pInstance, HANDLE hPrinter, const WCHAR* pszPrinterName,
                            void* pDestination) {
  if (!layoutKnown(pInstance)) return fail(ERROR_INVALID_PARAMETER);
  PrinterHandle printer(pInstance, hPrinter, pszPrinterName);
  return readDefaultPart(printer.get(), CHUNKED_DEFAULT_DOCUMENT, pInstance->cbDocumentPart, pDestination);
}

BOOL CfgReadDefaultDevice(const DriverInstance* pInstance, HANDLE hPrinter, const WCHAR* pszPrinterName,
                          void* pDestination) {
  if (!layoutKnown(pInstance)) return fail(ERROR_INVALID_PARAMETER);
  PrinterHandle printer(pInstance, hPrinter, pszPrinterName);
  return readDefaultPart(printer.get(), CHUNKED_DEFAULT_DEVICE,
                         pInstance->cbModelBlockOffset - pInstance->cbDocumentPart, pDestination);
}

BOOL CfgReadStoredDefaults(const DriverInstance* pInstance, const WCHAR* pszPrinterName, DriverDevmode* pSettings) {
  if (!layoutKnown(pInstance) || !pSettings) return fail(ERROR_INVALID_PARAMETER);
  PrinterHandle printer(pInstance, nullptr, pszPrinterName);
  // Returns before the readers run, since they would replace the error from OpenPrinterW with
  // ERROR_INVALID_PARAMETER.
  if (!printer.get()) return FALSE;

  // A stored record keeps its own settings, never its own layout.
  DriverDevmode header = *pSettings;
  BOOL document = CfgReadDefaultDocument(pInstance, printer.get(), nullptr, pSettings);
  if (document) {
    pSettings->dm.dmDriverExtra = header.dm.dmDriverExtra;
    pSettings->iPublicDevmodeSize = header.iPublicDevmodeSize;
    pSettings->iPrivateDevmodeSize = header.iPrivateDevmodeSize;
    pSettings->iOffsetPS = header.iOffsetPS;
    pSettings->iOffsetSS = header.iOffsetSS;
  }
  // Tried even when the document part failed, so a FALSE result can still leave one of the two
  // parts replaced in pSettings.
  BOOL device = CfgReadDefaultDevice(pInstance, printer.get(), nullptr,
                                     reinterpret_cast<BYTE*>(pSettings) + pInstance->cbDocumentPart);
  if (!document || !device) return FALSE;
  return TRUE;
}

BOOL CfgGetDriverDirectory(WCHAR* pszBuffer) {
  if (!pszBuffer) return fail(ERROR_INVALID_PARAMETER);
  // The size is passed to the spooler in bytes, hence sizeof and not the number of characters.
  WCHAR directory[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory), sizeof(directory), &needed))
    return FALSE;
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  const WCHAR* tail = u"\\";
  if (GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT)
    tail = version.dwMajorVersion >= 5 ? u"\\3\\" : u"\\2\\";
  std::u16string path = std::u16string(directory) + tail;
  // The caller's buffer size isn't passed in, so it must hold MAX_PATH characters. The longest
  // path accepted has MAX_PATH - 1, leaving room for the terminator copied below.
  if (path.size() >= MAX_PATH) return fail(ERROR_FILENAME_EXCED_RANGE);
  std::memcpy(pszBuffer, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return TRUE;
}
