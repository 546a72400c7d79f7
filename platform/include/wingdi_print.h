// GDI's printing calls: documents and pages, escapes, device capabilities.
#pragma once

#include <wingdi.h>

// Returning FALSE from the callback cancels the print job, and TRUE lets it go on.
typedef BOOL(CALLBACK* ABORTPROC)(HDC, int);
typedef struct _DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;
  DWORD fwType;
} DOCINFOW, *LPDOCINFOW;
#define SP_ERROR (-1)
#define QUERYESCSUPPORT 8
#define GETPHYSPAGESIZE 12
#define GETPRINTINGOFFSET 13
#ifdef __cplusplus
extern "C" {
#endif
// A job runs StartDocW, then StartPage and EndPage around each page, then EndDoc, or AbortDoc to
// drop it.
int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi);
int WINAPI EndDoc(HDC hdc);
int WINAPI AbortDoc(HDC hdc);
int WINAPI StartPage(HDC hdc);
int WINAPI EndPage(HDC hdc);
int WINAPI SetAbortProc(HDC hdc, ABORTPROC proc);
int WINAPI DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                               const DEVMODEW* pDevMode);
// Escape is given no size for pvOut, so the caller must know how much the escape writes; ExtEscape
// takes cjOutput as the bound.
int WINAPI Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut);
int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData);
int WINAPI DrawEscape(HDC hdc, int iEscape, int cjIn, LPCSTR lpIn);
HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* lpdm);
#ifdef __cplusplus
}
#endif
