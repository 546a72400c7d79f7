// Basic integer, character and handle types with their Windows sizes (32-bit x86 build).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifndef __i386__
#error "the driver package is a 32-bit x86 build: compile with -m32"
#endif

// Calling conventions: every module is built by this one compiler with these headers, so the
// platform keeps one (cdecl) convention for API calls, callbacks and exports alike.
#define WINAPI
#define APIENTRY
#define CALLBACK
#define STDMETHODCALLTYPE
#define __stdcall
#define __cdecl
#define _stdcall
#define PASCAL
#define FAR
#define NEAR
#define CONST const
#define VOID void
#define IN
#define OUT
#define OPTIONAL
#define UNALIGNED

// __declspec(dllexport) marks a module's exports.
#define __declspec(x) __qv_declspec_##x
// The argument of __declspec is pasted without being expanded, so each specifier in use needs its
// own __qv_declspec_ macro here; an unlisted one leaves an undeclared identifier.
#define __qv_declspec_dllexport __attribute__((visibility("default")))
#define __qv_declspec_dllimport
#define __qv_declspec_noinline __attribute__((noinline))
// One instance per thread.
#define __qv_declspec_thread __thread
#define DECLSPEC_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define EXTERN_C extern "C"
#else
#define EXTERN_C extern
#endif

// BOOLEAN is one byte while BOOL below is a four-byte int, so a pointer to one must not stand in
// for a pointer to the other.
typedef unsigned char BYTE, UCHAR, BOOLEAN;
typedef unsigned short WORD, USHORT;
// long is four bytes only because of -m32; a 64-bit Linux build would make it eight and change the
// record layouts, hence the #error above.
typedef unsigned long DWORD, ULONG;
typedef unsigned int UINT;
typedef int INT, BOOL;
typedef long LONG;
typedef short SHORT;
typedef char CHAR, CCHAR;
typedef signed char INT8;
typedef unsigned char UINT8;
typedef short INT16;
typedef unsigned short UINT16;
typedef int INT32;
typedef unsigned int UINT32;
typedef long long INT64, LONGLONG, LONG64;
typedef unsigned long long UINT64, ULONGLONG, DWORD64, DWORDLONG, ULONG64;
typedef float FLOAT;
typedef double DOUBLE;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;

// Same size as LONG_PTR but a different C++ type (int against long), so pointers to the two do not
// convert.
typedef int INT_PTR, *PINT_PTR;
typedef unsigned int UINT_PTR, *PUINT_PTR;
typedef long LONG_PTR, *PLONG_PTR;
typedef unsigned long ULONG_PTR, *PULONG_PTR, DWORD_PTR, *PDWORD_PTR, SIZE_T, *PSIZE_T;
typedef long SSIZE_T;
typedef ULONG_PTR WPARAM;
typedef LONG_PTR LPARAM, LRESULT;
typedef WORD ATOM, LANGID;
typedef DWORD LCID, LCTYPE, COLORREF, *LPCOLORREF;

// Two bytes whatever the size of wchar_t, so wide strings are written as u"..." literals, not
// L"...".
typedef char16_t WCHAR;
typedef WCHAR *PWCHAR, *LPWCH, *PWCH, *LPWSTR, *PWSTR, *NWPSTR;
typedef const WCHAR *LPCWCH, *PCWCH, *LPCWSTR, *PCWSTR;
typedef CHAR *PCHAR, *LPCH, *PCH, *LPSTR, *PSTR, *NPSTR;
typedef const CHAR *LPCCH, *PCCH, *LPCSTR, *PCSTR;
typedef WCHAR TCHAR, *LPTSTR;
typedef const WCHAR* LPCTSTR;

typedef BYTE *PBYTE, *LPBYTE;
typedef const BYTE* LPCBYTE;
typedef WORD *PWORD, *LPWORD;
typedef DWORD *PDWORD, *LPDWORD;
typedef LONG *PLONG, *LPLONG;
typedef ULONG* PULONG;
typedef USHORT* PUSHORT;
typedef SHORT* PSHORT;
typedef UINT *PUINT, *LPUINT;
typedef INT *PINT, *LPINT;
typedef BOOL *PBOOL, *LPBOOL;
typedef BOOLEAN* PBOOLEAN;
typedef FLOAT* PFLOAT;
typedef UCHAR* PUCHAR;
typedef LONGLONG* PLONGLONG;
typedef ULONGLONG* PULONGLONG;

#define TRUE 1
#define FALSE 0
#ifndef NULL
#define NULL 0
#endif
#define MAXDWORD 0xffffffffUL
#define MAXLONG 0x7fffffffL
#define MAXWORD 0xffff
#define MAXBYTE 0xff
#define MAXUINT ((UINT)~((UINT)0))
#define MAXINT ((INT)(MAXUINT >> 1))
#define MAXULONG_PTR ((ULONG_PTR)~((ULONG_PTR)0))
#define ANYSIZE_ARRAY 1

// Takes a literal only: TEXT("a") gives u"a", but a macro name is pasted unexpanded, so TEXT(NAME)
// gives uNAME.
#define TEXT(s) u##s
#define __TEXT(s) u##s
#define L_(s) u##s

// Opaque handle types: each is its own pointer type, as in the Windows headers.
#define DECLARE_HANDLE(name) \
  struct name##__ {          \
    int unused;              \
  };                         \
  typedef struct name##__* name
// Typed handles convert to this implicitly; in C++ the way back needs a cast.
typedef void* HANDLE;
typedef HANDLE* PHANDLE, *LPHANDLE;
DECLARE_HANDLE(HINSTANCE);
typedef HINSTANCE HMODULE;
typedef HANDLE HGLOBAL, HLOCAL;
DECLARE_HANDLE(HKEY);
typedef HKEY* PHKEY;
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HRSRC);
// Untyped so that bitmaps, brushes, pens and fonts can all be passed without a cast.
typedef void* HGDIOBJ;
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HRGN);
DECLARE_HANDLE(HPALETTE);
DECLARE_HANDLE(HICON);
typedef HICON HCURSOR;
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HACCEL);
DECLARE_HANDLE(HMETAFILE);
DECLARE_HANDLE(HENHMETAFILE);
DECLARE_HANDLE(HDESK);
DECLARE_HANDLE(HKL);
DECLARE_HANDLE(HMONITOR);
DECLARE_HANDLE(HWINSTA);
DECLARE_HANDLE(HHOOK);
DECLARE_HANDLE(HCOLORSPACE);
DECLARE_HANDLE(HGLRC);
DECLARE_HANDLE(HTASK);
typedef int HFILE;
// Failure is -1, so 0 must not be tested for as an error.
#define HFILE_ERROR ((HFILE)-1)

// In C++ the empty list means no parameters, so cast to the real signature before calling with
// arguments.
typedef INT_PTR(WINAPI* FARPROC)();
typedef INT_PTR(WINAPI* NEARPROC)();
typedef INT_PTR(WINAPI* PROC)();

// The halves overlay QuadPart in little-endian order: LowPart 1 and HighPart 2 read as
// 0x200000001. HighPart is signed because it carries the sign.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  };
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// Sixteen bytes with no padding (4 + 2 + 2 + 8).
typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID, IID, CLSID, *LPGUID;

// The first argument is the low byte: MAKEWORD(0x34, 0x12) is 0x1234.
#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
// The high half is widened to DWORD before the shift, so a set top bit does not overflow an int.
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
// The result is unsigned; a signed half must be cast to SHORT.
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8))
// Primary language in the low 10 bits, sublanguage above: MAKELANGID(0x09, 0x01) is 0x0409.
// Neither part is range-checked.
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
// The sort order fills the high word, so with SORT_DEFAULT the LCID equals the LANGID.
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))
#define SORT_DEFAULT 0x0
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_JAPANESE 0x11
#define LANG_CHINESE 0x04
#define LANG_KOREAN 0x12
#define LANG_GERMAN 0x07
#define LANG_FRENCH 0x0c
// Sublanguage values repeat and mean something only beside their primary language.
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_CHINESE_TRADITIONAL 0x01
#define SUBLANG_CHINESE_SIMPLIFIED 0x02
#define LANG_SYSTEM_DEFAULT (MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT))
#define LANG_USER_DEFAULT (MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT))

#define UNREFERENCED_PARAMETER(p) ((void)(p))
// Needs a real array: for an LPCWSTR it yields 4 / 2 = 2, whatever the text's length.
#define ARRAYSIZE(a) (sizeof(a) / sizeof((a)[0]))
#define FIELD_OFFSET(type, field) ((LONG)offsetof(type, field))
// Steps back from a member to its record: a field at offset 0x10 found at 0x1010 gives 0x1000.
#define CONTAINING_RECORD(address, type, field) ((type*)((PCHAR)(address) - (ULONG_PTR)(&((type*)0)->field)))

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

#define GENERIC_READ 0x80000000UL
#define GENERIC_WRITE 0x40000000UL
#define GENERIC_EXECUTE 0x20000000UL
#define GENERIC_ALL 0x10000000UL
#define DELETE 0x00010000UL
#define READ_CONTROL 0x00020000UL
#define SYNCHRONIZE 0x00100000UL
#define STANDARD_RIGHTS_REQUIRED 0x000F0000UL
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
// Unlike STANDARD_RIGHTS_REQUIRED this includes SYNCHRONIZE, which KEY_ALL_ACCESS masks out again.
#define STANDARD_RIGHTS_ALL 0x001F0000UL
#define MAXIMUM_ALLOWED 0x02000000UL
