// The core's function table (the DDI calls it implements and two services), the table entries and the
// module services behind GetFuncTable and DisableDriver.
#pragma once

#include <pclxl/device.h>
#include <winddi.h>

#define CORE_FUNC_COUNT 62

// Slot numbers of the core's function table.
#define CORE_SLOT_ENABLE_PDEV 0
#define CORE_SLOT_RESET_PDEV 1
#define CORE_SLOT_COMPLETE_PDEV 2
#define CORE_SLOT_DISABLE_PDEV 3
#define CORE_SLOT_ENABLE_SURFACE 4
#define CORE_SLOT_DISABLE_SURFACE 5
#define CORE_SLOT_TEXT_OUT 6
#define CORE_SLOT_QUERY_FONT 7
#define CORE_SLOT_QUERY_FONT_TREE 8
#define CORE_SLOT_QUERY_FONT_DATA 9
#define CORE_SLOT_GET_GLYPH_MODE 10
#define CORE_SLOT_QUERY_ADVANCE_WIDTHS 11
#define CORE_SLOT_START_DOC 12
#define CORE_SLOT_START_PAGE 13
#define CORE_SLOT_SEND_PAGE 14
#define CORE_SLOT_END_DOC 15
#define CORE_SLOT_START_BANDING 16
#define CORE_SLOT_NEXT_BAND 17
#define CORE_SLOT_ESCAPE 18
#define CORE_SLOT_DRAW_ESCAPE 19
#define CORE_SLOT_REALIZE_BRUSH 20
#define CORE_SLOT_DITHER_COLOR 21
#define CORE_SLOT_BITBLT 22
#define CORE_SLOT_STRETCHBLT 23
#define CORE_SLOT_COPYBITS 24
#define CORE_SLOT_PAINT 25
#define CORE_SLOT_STROKE_PATH 26
#define CORE_SLOT_FILL_PATH 27
#define CORE_SLOT_STROKE_AND_FILL_PATH 28
#define CORE_SLOT_EVALUATE_EXPRESSION 29
#define CORE_SLOT_FONT_MANAGEMENT 30
#define CORE_SLOT_QUERY_SPOOL_TYPE 31
#define CORE_SLOT_QUERY_MACRO_MODE 49
#define CORE_SLOT_DISABLE_DRIVER 50
#define CORE_SLOT_ALPHA_BLEND 51
#define CORE_SLOT_GRADIENT_FILL 52
#define CORE_SLOT_PLGBLT 56
#define CORE_SLOT_STRETCHBLT_ROP 59
#define CORE_SLOT_TRANSPARENT_BLT 60

typedef void* CoreFuncTable[CORE_FUNC_COUNT];

// GetFuncTable: records the module, sets up the pool and the engine semaphore on the first call.
void** XlGetFuncTable(HMODULE hModule);
// The engine semaphore created by the first GetFuncTable (NULL before it and after DisableDriver).
HSEMAPHORE XlEngineSemaphore(void);
// Devices enabled and not yet disabled in this process.
LONG XlLiveDeviceCount(void);
void XlCountDevice(LONG delta);

void* XlEnablePDEV(const DriverInstance* pInstance, DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat,
                   HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                   LPWSTR pwszDeviceName, HANDLE hDriver);
BOOL XlResetPDEV(void* pOldPdev, void* pNewPdev);
void XlCompletePDEV(void* pPdev, HDEV hdev);
void XlDisablePDEV(void* pPdev);
HSURF XlEnableSurface(void* pPdev);
void XlDisableSurface(void* pPdev);
BOOL XlStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
BOOL XlStartPage(SURFOBJ* pso);
BOOL XlSendPage(SURFOBJ* pso);
BOOL XlEndDoc(SURFOBJ* pso, FLONG fl);
BOOL XlStartBanding(SURFOBJ* pso, POINTL* pptl);
BOOL XlNextBand(SURFOBJ* pso, POINTL* pptl);
ULONG XlEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
INT XlQueryMacroMode(const DriverInstance* pInstance, DriverDevmode* pSettings, INT_PTR unused, INT* pOut);
void XlDisableDriver(void);

// The GDIINFO the device reports (built into pGdiInfo).
void XlBuildGdiInfo(XlDevice* pDevice, GDIINFO* pGdiInfo);
// The halftone cell size of a GDIINFO halftone pattern size.
INT XlHalftoneCellSize(ULONG ulPatternSize);
