// The core's device object: the fixed PDEV header that the graphics DLL and the recorder read, and the
// private state of output streams, spooler binding and command scripts.
//
// The object is one zero-filled pool block of XL_DEVICE_FIELDS_SIZE bytes followed by two copies of the
// settings record (the working copy and the last-sent copy). Its first dword is the table of virtual
// operations; the PDEV is the object address plus 4.
#pragma once

#include <pclxl/stream.h>
#include <settings/instance.h>

#include <cstddef>

#define PDEV_SIGNATURE 0x00565158
#define PDEV_MODE_DIRECT 0
#define PDEV_MODE_JOURNAL 1
#define PDEV_MODE_REPLAY 2
#define XL_DEVICE_FIELDS_SIZE 3916
#define XL_PDEV_SETTINGS_OFFSET 3912
#define XL_DOCUMENT_NAME_CHARS 159

struct SettingsSnapshot;
struct XlDevice;

typedef BOOL (*PFN_XL_WRITE_CALLBACK)(void* pPdev, DWORD code, const void* pData, DWORD cb);
// Removes every downloaded soft font of the device (installed by the soft-font code).
typedef void (*PFN_XL_REMOVE_SOFT_FONTS)(XlDevice* pDevice);

// Page geometry in device pixels; the printable size is the surface size.
struct XlPageGeometry {
  INT cxPaper;
  INT cyPaper;
  INT cxPrintable;
  INT cyPrintable;
  INT xOffset;
  INT yOffset;
};

// The core's private state used by streams and scripts; the rest of the private area follows it.
struct XlDevicePrivate {
  XlPageGeometry geometry;
  BOOL fOutputAbort;          // a failed write or escape 15003
  BOOL fFramed;               // output is written as command-stream records
  INT aiFontResetCodes[3];    // codes used by the records of type 1, 2 and 4
  BOOL fCopySnapshot;         // type 4 records copy their snapshot into the last-sent copy
  INT iRecord14;              // kept for the spooler record of type 14
  XlStream mainStream;
  XlStream jpegStream;
  XlStream overlayStream;
  XlStream savedStream;
  SplBinding binding;
  SettingsSnapshot* pSnapshots;     // list of every snapshot, newest first
  SettingsSnapshot** ppSnapshotStack;  // entry 1 is the bottom; entry 0 unused
  INT cSnapshotStack;
  INT cSnapshotCapacity;
  PFN_XL_REMOVE_SOFT_FONTS pfnRemoveSoftFonts;
};

struct XlDevice {
  const void* pOps;                       // table of virtual operations
  // PDEV header (offsets relative to the PDEV, which starts here).
  DWORD dwSignature;                      // 0x000
  DWORD adwReserved04[2];                 // 0x004
  const DriverInstance* pInstance;        // 0x00c
  const void* pDispatch;                  // 0x010
  DWORD cbSettingsOffset;                 // 0x014
  DWORD cbDeviceBlockOffset;              // 0x018
  DWORD cbSettings;                       // 0x01c
  DWORD cbLastSentOffset;                 // 0x020
  DWORD adwReserved24[7];                 // 0x024
  PFN_XL_WRITE_CALLBACK pfnWrite;         // 0x040
  DWORD dwReserved44;                     // 0x044
  INT cPagesStarted;                      // 0x048
  BOOL fCancelled;                        // 0x04c
  BYTE abReserved50[0xEC - 0x50];         // 0x050
  char szDocumentName[XL_DOCUMENT_NAME_CHARS];  // 0x0ec
  BYTE bReserved18B;                      // 0x18b
  HANDLE hPrinter;                        // 0x18c
  DWORD dwReserved190;                    // 0x190
  const void* pRecorderTable;             // 0x194
  DWORD dwMode;                           // 0x198
  DriverDevmode* pSettings;               // 0x19c
  void* pDocumentSurface;                 // 0x1a0
  BOOL fSettingsChanged;                  // 0x1a4
  BYTE abReserved1A8[0x240 - 0x1A8];      // 0x1a8 (page offset of escape 15020 at 0x214)
  HANDLE hEngineDevice;                   // 0x240
  XlDevicePrivate core;                   // 0x244
  BYTE abPrivate[3904 - 0x244 - sizeof(XlDevicePrivate)];
  DWORD dwSignature2;                     // 3904
  HANDLE hSurface;                        // 3908
};

#define XL_PDEV_OFFSET(field) (offsetof(XlDevice, field) - offsetof(XlDevice, dwSignature))
static_assert(sizeof(XlDevice) == XL_DEVICE_FIELDS_SIZE);
static_assert(offsetof(XlDevice, dwSignature) == 4);
static_assert(XL_PDEV_OFFSET(pInstance) == 0x0c && XL_PDEV_OFFSET(pDispatch) == 0x10);
static_assert(XL_PDEV_OFFSET(cbSettingsOffset) == 0x14 && XL_PDEV_OFFSET(cbDeviceBlockOffset) == 0x18);
static_assert(XL_PDEV_OFFSET(cbSettings) == 0x1c && XL_PDEV_OFFSET(cbLastSentOffset) == 0x20);
static_assert(XL_PDEV_OFFSET(pfnWrite) == 0x40 && XL_PDEV_OFFSET(cPagesStarted) == 0x48);
static_assert(XL_PDEV_OFFSET(fCancelled) == 0x4c && XL_PDEV_OFFSET(szDocumentName) == 0xec);
static_assert(XL_PDEV_OFFSET(hPrinter) == 0x18c && XL_PDEV_OFFSET(pRecorderTable) == 0x194);
static_assert(XL_PDEV_OFFSET(dwMode) == 0x198 && XL_PDEV_OFFSET(pSettings) == 0x19c);
static_assert(XL_PDEV_OFFSET(pDocumentSurface) == 0x1a0 && XL_PDEV_OFFSET(fSettingsChanged) == 0x1a4);
static_assert(XL_PDEV_OFFSET(hEngineDevice) == 0x240 && XL_PDEV_OFFSET(dwSignature2) == 3904);
static_assert(XL_PDEV_OFFSET(hSurface) + sizeof(HANDLE) == XL_PDEV_SETTINGS_OFFSET);

inline void* XlPdevOf(XlDevice* pDevice) { return &pDevice->dwSignature; }
inline XlDevice* XlDeviceFromPdev(void* pPdev) {
  return reinterpret_cast<XlDevice*>(static_cast<BYTE*>(pPdev) - offsetof(XlDevice, dwSignature));
}
inline DriverDevmode* XlLastSentSettings(XlDevice* pDevice) {
  return reinterpret_cast<DriverDevmode*>(reinterpret_cast<BYTE*>(XlPdevOf(pDevice)) + pDevice->cbLastSentOffset);
}

// The byte size of a device object for an instance (fields and both settings copies).
DWORD XlDeviceBlockSize(const DriverInstance* pInstance);
// Fills the header of a zeroed device block: signatures, instance, settings offsets and copies of the
// instance's default settings, printer handle, write callback, streams and binding.
void XlDeviceInitHeader(XlDevice* pDevice, const DriverInstance* pInstance, HANDLE hPrinter);
// TRUE when both signature words hold PDEV_SIGNATURE.
BOOL XlDeviceIsValid(const XlDevice* pDevice);
