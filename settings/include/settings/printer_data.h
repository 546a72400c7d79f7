// Settings records in printer data: values too large for one printer-data value are stored in numbered
// chunks of 1024 bytes under a base name B ("B", "B_1" .. "B_99") with the total size in "BSize".
#pragma once

#include <settings/instance.h>

#define PRINTER_DATA_CHUNK_SIZE 1024
#define PRINTER_DATA_MAX_CHUNKS 100
#define PRINTER_DATA_MAX_SIZE (PRINTER_DATA_CHUNK_SIZE * PRINTER_DATA_MAX_CHUNKS)

// Which stored default CfgReadChunkedValue reads.
#define CHUNKED_DEFAULT_DEVICE 0    // "DefaultPSData": device block and add-on device parts
#define CHUNKED_DEFAULT_DOCUMENT 1  // "DefaultDSData": DEVMODEW, document block and add-on document parts

// Writes a chunked value: every chunk first, the size value last, so a partly written set never reads as
// a record; after a failure the size value is deleted. FALSE (last error set) for more than 100 chunks, a
// NULL buffer with a nonzero size, or a failed write.
BOOL CfgWriteChunkedValue(HANDLE hPrinter, const WCHAR* pszBase, const void* pData, DWORD cbData);

// Reads a chunked value. Without a buffer only the stored size is reported (*pcbStored) and the answer
// says whether a size is stored. With a buffer, *pcbStored is its capacity on entry and the stored size on
// return; the read fails unless the size fits and every chunk reads whole (ERROR_INSUFFICIENT_BUFFER,
// ERROR_INVALID_DATA, ERROR_FILE_NOT_FOUND). A buffer without a size word is refused.
BOOL CfgReadChunkedValueNamed(HANDLE hPrinter, const WCHAR* pszBase, DWORD* pcbStored, void* pBuffer);

// The instance services pfnWritePrinterData and pfnReadPrinterData: a whole settings record as
// "PrinterData". The locked-print passwords are zeroed in what is stored, because printer data can be read
// by every user.
BOOL CfgWritePrinterData(HANDLE hPrinter, const void* pData, DWORD cbData);
BOOL CfgReadPrinterData(HANDLE hPrinter, DWORD* pcbStored, void* pBuffer);

// Reads "DefaultDSData" (CHUNKED_DEFAULT_DOCUMENT) or "DefaultPSData" (CHUNKED_DEFAULT_DEVICE), as
// CfgReadChunkedValueNamed does.
BOOL CfgReadChunkedValue(HANDLE hPrinter, DWORD* pcbStored, void* pBuffer, INT iWhich);

// Read the administrator's stored default document part (cbDocumentPart bytes) or device part
// (cbModelBlockOffset - cbDocumentPart bytes) of the instance's record into pDestination. Without a
// handle the printer is opened by name (the instance's model name when no name is given) and closed
// again. A stored value of another size, or one that does not read whole, counts as absent (FALSE) and
// leaves the destination untouched.
BOOL CfgReadDefaultDocument(const DriverInstance* pInstance, HANDLE hPrinter, const WCHAR* pszPrinterName,
                            void* pDestination);
BOOL CfgReadDefaultDevice(const DriverInstance* pInstance, HANDLE hPrinter, const WCHAR* pszPrinterName,
                          void* pDestination);

// Reads both stored defaults of a printer into a settings record of the instance's layout (the device part
// at the instance's device base); the layout fields of the record stay those of the instance. TRUE when
// both were read.
BOOL CfgReadStoredDefaults(const DriverInstance* pInstance, const WCHAR* pszPrinterName, DriverDevmode* pSettings);

// The driver directory with the version folder: "<driver directory>\3\" on Windows NT 5.0 and later,
// "\2\" on earlier NT versions, "\" elsewhere. The buffer holds MAX_PATH characters. FALSE when the
// directory cannot be read or the result does not fit.
BOOL CfgGetDriverDirectory(WCHAR* pszBuffer);
