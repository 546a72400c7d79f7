// Geometry records and the small helpers of the Windows headers.
#pragma once

#include <winnt.h>

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT, *NPRECT;
typedef const RECT* LPCRECT;
// Same layout as RECT but a distinct type, so passing one for the other takes a cast.
typedef struct _RECTL {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECTL, *PRECTL, *LPRECTL;
typedef const RECTL* LPCRECTL;
typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT, *NPPOINT;
typedef struct _POINTL {
  LONG x;
  LONG y;
} POINTL, *PPOINTL;
// SIZEL is another name for this very type, unlike POINTL and RECTL, which are separate structs.
typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *PSIZE, *LPSIZE, SIZEL, *PSIZEL, *LPSIZEL;
typedef struct tagPOINTS {
  SHORT x;
  SHORT y;
} POINTS, *PPOINTS, *LPPOINTS;

// Counts the terminating NUL, leaving 259 characters for the path.
#define MAX_PATH 260
#define CCHDEVICENAME 32
#define CCHFORMNAME 32

#ifdef __cplusplus
static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8 && sizeof(SIZE) == 8, "geometry records");
// Record layouts in the other headers rely on these sizes, so a 64-bit build stops here.
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(WCHAR) == 2 && sizeof(void*) == 4,
              "32-bit Windows type sizes");
static_assert(sizeof(LARGE_INTEGER) == 8 && sizeof(GUID) == 16, "64-bit records");
#endif
