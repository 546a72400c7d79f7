// The device's operations shared between the class tables and the entries of the function table.
#pragma once

#include <pclxl/config.h>
#include <pclxl/core_table.h>
#include <pclxl/device.h>

// Shared operations of every class.
BOOL XlDeviceResetPDEV(XlDevice* pDevice, XlDevice* pOldDevice);
BOOL XlDeviceStartDoc(XlDevice* pDevice, SURFOBJ* pso, const WCHAR* pwszDocName, DWORD dwJobId);
BOOL XlDeviceEndDoc(XlDevice* pDevice, SURFOBJ* pso, FLONG fl);
BOOL XlDeviceStartPage(XlDevice* pDevice, SURFOBJ* pso);
BOOL XlDeviceSendPage(XlDevice* pDevice, SURFOBJ* pso);
ULONG XlDeviceEscape(XlDevice* pDevice, SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
BOOL XlDeviceFillDevInfo(XlDevice* pDevice, ULONG cjDevInfo, DEVINFO* pdi, ULONG ulHTPatternSize);

// Banded raster class.
HSURF XlBandEnableSurface(XlDevice* pDevice);
BOOL XlBandStartPage(XlDevice* pDevice, SURFOBJ* pso);
BOOL XlBandSendPage(XlDevice* pDevice, SURFOBJ* pso);
BOOL XlBandStartBanding(XlDevice* pDevice, SURFOBJ* pso, POINTL* pptl);
BOOL XlBandNextBand(XlDevice* pDevice, SURFOBJ* pso, POINTL* pptl);
BOOL XlBandFillDevInfo(XlDevice* pDevice, ULONG cjDevInfo, DEVINFO* pdi, ULONG ulHTPatternSize);

// Vector class.
HSURF XlVectorEnableSurface(XlDevice* pDevice);
BOOL XlVectorFillDevInfo(XlDevice* pDevice, ULONG cjDevInfo, DEVINFO* pdi, ULONG ulHTPatternSize);

// The device block of a settings record of the device's instance.
DevmodeDeviceBlock* XlDeviceBlock(XlDevice* pDevice, DriverDevmode* pSettings);
// Writes an int setting of the working settings (nothing when it has no place in the record).
void XlSetIntSetting(XlDevice* pDevice, SettingId id, INT value);
// Page counters (with reset, or a step), written into the working settings.
void XlUpdateCounters(XlDevice* pDevice, INT step, BOOL fReset);
void XlUseBandOverlay(XlDevice* pDevice);
void XlUseMainStream(XlDevice* pDevice);
// The output surface's pixels are 24-bit.
BOOL XlDeviceIs24Bit(const XlDevice* pDevice);
// Fills the CRC-32 table (polynomial 0x04C11DB7, most significant bit first).
void XlBuildCrcTable(DWORD aTable[256]);

// Sets the last error and returns the failure value.
template <typename T>
T XlFail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

// Escape 15020: moves the page origin to (x, y) relative to the page, undoing an earlier offset.
BOOL XlPageOffset(void* pPdev, LONG x, LONG y);
void XlApplyPageShift(void* pPdev, LONG dx, LONG dy);

// The band search of the banded device: the first band height the creation callback accepts.
struct XlBandSearchInput {
  LONG cx;                  // printable width and height in pixels
  LONG cy;
  LONG cell;                // halftone cell size: band heights of several bands are multiples of it
  ULONGLONG budget;         // bytes a band bitmap may take
  INT previousDivisor;      // band divisor of the device this one replaces (0: none)
  BOOL f24;                 // 24-bit rows, else 1-bit
};
typedef BOOL (*PFN_XL_TRY_BAND)(void* pContext, LONG cyBand, LONG lStride);
// The band divisor (bands per page) with *pHeight the band height, or 0 when no height was accepted.
INT XlBandSearch(const XlBandSearchInput& in, PFN_XL_TRY_BAND pfnTry, void* pContext, LONG* pHeight);
