// Buffered output streams of the core, the spooler output module binding and the two text formatters.
//
// A stream collects bytes in a growable pool buffer and writes them out to the spooler (WritePrinter) or to
// the bound spooler output module. Framed streams write everything as command-stream records
// {u32 type, u32 parameter, u32 0xADD1, payload}: plain data in type 15 records, commands in their own.
#pragma once

#include <windows.h>

#include <cstddef>

struct XlDevice;

#define SPL_STREAM_MAGIC 0xADD1
#define SPLCMD_DATA 15
#define XL_STREAM_MAX_FRAMES 5
#define XL_STREAM_DEFAULT_CAPACITY 8192
#define XL_STREAM_GRID 0x1FFF
#define XL_FRAME_HEADER_SIZE 12

// Language codes of XlStreamSetLanguage.
#define XL_LANG_NONE 0
#define XL_LANG_PJL 1
#define XL_LANG_FLUSH 7
#define XL_LANG_PCLXL 8

typedef BOOL(WINAPI* PFN_DRV_SPL_ABORT)(HANDLE hJob);
typedef void(WINAPI* PFN_DRV_SPL_CLOSE)(HANDLE hJob);
typedef BOOL(WINAPI* PFN_DRV_SPL_END_DOC)(HANDLE hJob);
typedef BOOL(WINAPI* PFN_DRV_SPL_END_PAGE)(HANDLE hJob);
typedef HANDLE(WINAPI* PFN_DRV_SPL_START_DOC)(HANDLE hPrinter, DWORD jobId);
typedef BOOL(WINAPI* PFN_DRV_SPL_START_PAGE)(HANDLE hJob);
typedef BOOL(WINAPI* PFN_DRV_SPL_WRITE_PRINTER)(HANDLE hJob, LPVOID pBuf, DWORD cbBuf, LPDWORD pcbWritten);

#define SPL_STATE_READY 1  // not yet attempted, or a module is bound
#define SPL_STATE_NONE 0   // attempted, output goes to WritePrinter

// The spooler output module binding: one in the device and a copy in each open stream.
struct SplBinding {
  DWORD dwState;  // low byte: SPL_STATE_*
  HMODULE hModule;
  PFN_DRV_SPL_ABORT pfnAbort;
  PFN_DRV_SPL_CLOSE pfnClose;
  PFN_DRV_SPL_END_DOC pfnEndDoc;
  PFN_DRV_SPL_END_PAGE pfnEndPage;
  PFN_DRV_SPL_START_DOC pfnStartDoc;
  PFN_DRV_SPL_START_PAGE pfnStartPage;
  PFN_DRV_SPL_WRITE_PRINTER pfnWritePrinter;
  HANDLE hJob;
};
static_assert(sizeof(SplBinding) == 40);
static_assert(offsetof(SplBinding, hModule) == 4 && offsetof(SplBinding, pfnAbort) == 8);
static_assert(offsetof(SplBinding, pfnWritePrinter) == 32 && offsetof(SplBinding, hJob) == 36);

struct XlStreamFrame {
  DWORD cbReserved;  // size of the reserved header
  DWORD ibData;      // buffer offset just past the reserved bytes
};

struct XlStream {
  HANDLE hPrinter;
  BOOL fFramed;
  BOOL fDiscard;
  BOOL fGrowWhileFramed;
  BYTE* pBuffer;
  DWORD cbCapacity;
  DWORD cbHeld;
  DWORD cbSent;  // including discarded bytes
  DWORD cbDefaultCapacity;
  DWORD dwRecordType;
  XlStreamFrame aFrames[XL_STREAM_MAX_FRAMES];
  DWORD cFrames;
  DWORD dwLanguage;
  SplBinding binding;
};
static_assert(sizeof(XlStream) == 128);

// The process-wide output error flag.
BOOL XlOutputError(void);
void XlSetOutputError(void);
void XlClearOutputError(void);

void XlStreamInit(XlStream* pStream);
BOOL XlStreamOpen(XlStream* pStream, XlDevice* pDevice, BOOL fFramed, DWORD jobId);
void XlStreamClose(XlStream* pStream, BOOL fAbort);
void XlStreamFreeBuffer(XlStream* pStream);
void XlStreamMove(XlStream* pTarget, XlStream* pSource);
BOOL XlStreamSetCapacity(XlStream* pStream, INT cb);
BOOL XlStreamWrite(XlStream* pStream, const void* pData, DWORD cb);
BOOL XlStreamSetLanguage(XlStream* pStream, DWORD code);
BOOL XlStreamWriteLang(XlStream* pStream, DWORD code, const void* pData, DWORD cb);
BOOL XlStreamFlush(XlStream* pStream, BOOL fReopen);
BOOL XlStreamOpenFrame(XlStream* pStream, DWORD cb);
BOOL XlStreamCloseFrame(XlStream* pStream, const void* pHeader);
BOOL XlStreamEmitCommand(XlStream* pStream, DWORD type, DWORD parameter, const void* pPayload);
BOOL XlStreamWriteDecimal(XlStream* pStream, UINT value);
BOOL XlStreamWriteSigned(XlStream* pStream, BOOL fPlus, INT value);
// The PJL formatter: exactly cchFormat characters of the format are processed.
BOOL XlStreamPrintf(XlStream* pStream, DWORD cchFormat, const char* pszFormat, ...);
// The device's write callback (PDEV +0x40).
BOOL XlStreamWriteCallback(void* pPdev, DWORD code, const void* pData, DWORD cb);

// The general formatter: writes into the buffer, terminates it and returns the length.
INT XlFormat(char* pBuffer, const char* pszFormat, ...);
// UTF-16 to the ANSI code page into cb bytes (cb < 1: the text's length + 1), always terminated.
INT XlWideToAnsi(char* pBuffer, const WCHAR* pszText, INT cb);

// The spooler output module binding.
void XlSplBindingInit(SplBinding* pBinding);
BOOL XlSplBind(SplBinding* pBinding, const WCHAR* pszFile, HANDLE hPrinter, DWORD jobId);
void XlSplUnbind(SplBinding* pBinding, BOOL fAbort);
void XlSplBindingCopy(SplBinding* pTarget, const SplBinding* pSource);
BOOL XlSplIsBound(const SplBinding* pBinding);

// The core module's handle and folder (ending in a backslash), set by the DLL entry; tests set them too.
void XlSetCoreModule(HMODULE hModule, const WCHAR* pszFolder);
HMODULE XlCoreModule(void);
const WCHAR* XlCoreFolder(void);
