// The core's device object: the fixed PDEV header that the graphics DLL and the recorder read, and the
// private state of output streams, spooler binding and command scripts.
//
// The object is one zero-filled pool block of XL_DEVICE_FIELDS_SIZE bytes followed by two copies of the
// settings record (the working copy and the last-sent copy). Its first dword is the table of virtual
// operations; the PDEV is the object address plus 4.
#pragma once

#include <pclxl/graphics_state.h>
#include <pclxl/stream.h>
#include <settings/instance.h>
#include <winddi.h>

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
// State blocks of the drawing code, each owned and laid out by its own code (NULL until set up).
struct XlPathState;
struct XlImageState;
struct XlDeviceFontState;
struct XlSoftFontState;
struct XlTextState;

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

  // Page extent and derived state set at enable.
  INT alClearedAtEnable[2];
  INT cxLogical;               // printable width and height, swapped for landscape
  INT cyLogical;
  HPALETTE hpalDefault;
  BOOL fColour;
  BOOL fDeviceHalftone;
  BOOL fDeclineComplexPaths;
  INT iRenderMode;             // XL_RENDER_RASTER or XL_RENDER_VECTOR
  DWORD dwCoreFlags;           // model item 37
  ULONG ulHTPatternSize;       // reported in GDIINFO
  BOOL fBanding;
  INT cBandDivisor;            // bands the page height was cut into (0: no surface yet)
  INT iUnitDivisor;
  INT iItalicAngle;
  INT iBoldStroke;
  INT iPassThroughMode;
  BOOL fWrapPassThrough;
  INT iFontDownloadMode;
  BYTE abGrayWeights[3];
  INT iBrightness;
  INT iContrast;
  INT cbImageBlock;
  INT cbFontLimit;
  const BYTE* pDitherCell;     // 20-byte record, NULL when none applies
  BOOL fColourTreatment;
  DWORD dwColourTreatment;
  DWORD dwStateFlags;

  // Document and page state.
  BOOL fDocumentStarted;
  BOOL fJobStartRun;
  BOOL fPageOpen;
  BOOL fMacroFirstPage;
  INT xResolution;             // of the current iResolution, swapped for landscape
  INT yResolution;
  INT xBand;
  INT yBand;

  // Page counters, in the order the escapes and the recorder know them.
  INT iCopyNumber;
  INT iInsertedBlankPage;
  INT iPhysicalPageNumber;
  INT iJobPageNumber;
  INT iInstructionPageNumber;
  INT iSavedJobPageNumber;     // the spare word: the job page number kept by escape 15203
  INT iTotalJobPages;
  INT iTotalPhysicalPages;

  // Watermark text mode of escape 15005.
  DWORD dwWatermarkMode;
  DWORD dwWatermarkPenWidth;
  DWORD dwWatermarkRop2;       // rop2 | rop2 << 8

  // The encoder's fields (the current cached printer state among them) and the band overlay stream's state.
  XlEncoder encoder;
  XlGraphicsState overlayState;

  // The drawing code's own state.
  XlPathState* pPaths;
  XlImageState* pImages;
  XlDeviceFontState* pDeviceFonts;
  XlSoftFontState* pSoftFonts;
  XlTextState* pText;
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
  BYTE abReserved1A8[0x214 - 0x1A8];      // 0x1a8
  LONG xPageOffset;                       // 0x214 page offset of escape 15020
  LONG yPageOffset;                       // 0x218
  BOOL fPageOffsetApplied;                // 0x21c
  BYTE abReserved220[0x240 - 0x220];      // 0x220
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
static_assert(XL_PDEV_OFFSET(xPageOffset) == 0x214 && XL_PDEV_OFFSET(fPageOffsetApplied) == 0x21c);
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

// The class's table of virtual operations, one explicit table per class. The drawing operations take the
// device followed by the DDI arguments of the call.
struct XlDeviceOps {
  void (*Destroy)(XlDevice* pDevice, DWORD flags);  // bit 0: free the block
  BOOL (*ResetPDEV)(XlDevice* pDevice, XlDevice* pOldDevice);
  HSURF (*EnableSurface)(XlDevice* pDevice);
  void (*DisableSurface)(XlDevice* pDevice);
  BOOL (*StartDoc)(XlDevice* pDevice, SURFOBJ* pso, const WCHAR* pwszDocName, DWORD dwJobId);
  BOOL (*EndDoc)(XlDevice* pDevice, SURFOBJ* pso, FLONG fl);
  BOOL (*StartPage)(XlDevice* pDevice, SURFOBJ* pso);
  BOOL (*SendPage)(XlDevice* pDevice, SURFOBJ* pso);
  BOOL (*StartBanding)(XlDevice* pDevice, SURFOBJ* pso, POINTL* pptl);
  BOOL (*NextBand)(XlDevice* pDevice, SURFOBJ* pso, POINTL* pptl);
  ULONG (*Escape)(XlDevice* pDevice, SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
  BOOL (*BitBlt)(XlDevice* pDevice, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                 XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                 POINTL* pptlBrush, ROP4 rop4);
  BOOL (*CopyBits)(XlDevice* pDevice, SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   RECTL* prclDest, POINTL* pptlSrc);
  ULONG (*DitherColor)(XlDevice* pDevice, ULONG iMode, ULONG rgb, ULONG* pul);
  BOOL (*FillPath)(XlDevice* pDevice, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   MIX mix, FLONG flOptions);
  BOOL (*Paint)(XlDevice* pDevice, SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
  BOOL (*RealizeBrush)(XlDevice* pDevice, BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                       XLATEOBJ* pxlo, ULONG iHatch);
  BOOL (*StretchBlt)(XlDevice* pDevice, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                     XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                     POINTL* pptlMask, ULONG iMode);
  BOOL (*StretchBltROP)(XlDevice* pDevice, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                        XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                        POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
  BOOL (*GradientFill)(XlDevice* pDevice, SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                       ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg,
                       ULONG ulMode);
  BOOL (*StrokePath)(XlDevice* pDevice, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                     POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
  BOOL (*StrokeAndFillPath)(XlDevice* pDevice, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                            BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg,
                            MIX mixFill, FLONG flOptions);
  BOOL (*FillDevInfo)(XlDevice* pDevice, ULONG cjDevInfo, DEVINFO* pdi, ULONG ulHTPatternSize);
};
static_assert(sizeof(XlDeviceOps) == 23 * sizeof(void*));
static_assert(offsetof(XlDeviceOps, Escape) == 10 * sizeof(void*));
static_assert(offsetof(XlDeviceOps, DitherColor) == 13 * sizeof(void*));
static_assert(offsetof(XlDeviceOps, FillDevInfo) == 22 * sizeof(void*));

// The three classes' tables.
extern const XlDeviceOps g_xlDeviceOps;
extern const XlDeviceOps g_xlBandDeviceOps;
extern const XlDeviceOps g_xlVectorDeviceOps;

inline const XlDeviceOps* XlOps(const XlDevice* pDevice) { return static_cast<const XlDeviceOps*>(pDevice->pOps); }
// The device of a PDEV when both signature words hold; NULL otherwise.
XlDevice* XlCheckedDevice(void* pPdev);
// The device behind a surface's dhpdev, checked; sets ERROR_INVALID_PARAMETER and answers NULL when bad.
XlDevice* XlSurfaceDevice(SURFOBJ* pso);
