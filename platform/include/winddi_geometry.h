// Graphics engine (DDI) geometry objects: clip regions, paths, transforms and engine floats.
// Included by winddi.h after the basic DDI types.
#pragma once

#include <windef.h>

#ifdef __cplusplus
#include <cstddef>
extern "C" {
#endif

#ifndef QV_DDI_FLONG_DEFINED
#define QV_DDI_FLONG_DEFINED
// The guard macro lets another header supply FLONG first: whichever comes first sets the macro,
// and the typedef is given once.
typedef ULONG FLONG;
#endif

#ifndef DDI_ERROR
// All 32 bits set, so it is an unsigned constant: test a ULONG result against it for equality,
// since a "less than zero" test on an unsigned value never succeeds.
#define DDI_ERROR 0xFFFFFFFF
#endif

// 28.4 fixed point: 16 units per device pixel.
typedef LONG FIX;
typedef FIX* PFIX;

// Both coordinates are 28.4, so x = 88 means pixel 5.5 (88 / 16). An arithmetic shift right by 4
// rounds down, also below zero: -1 becomes pixel -1, not 0.
typedef struct _POINTFIX {
  FIX x;
  FIX y;
} POINTFIX, *PPOINTFIX;

typedef struct _RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
} RECTFX, *PRECTFX;

// Engine floats. FLOATL is an IEEE single; FLOATOBJ is the engine's opaque 8-byte float.
typedef FLOAT FLOATL;
// The two words have no meaning as a FLOAT or an integer on their own; values go in and out
// through the FLOATOBJ_ functions below.
typedef struct _FLOATOBJ {
  ULONG ul1;
  ULONG ul2;
} FLOATOBJ, *PFLOATOBJ;

// Same member order as XFORML, but 8 bytes a member instead of 4 (48 bytes against 24), so a
// pointer to one must not be cast to the other.
typedef struct _FLOATOBJ_XFORM {
  FLOATOBJ eM11;
  FLOATOBJ eM12;
  FLOATOBJ eM21;
  FLOATOBJ eM22;
  FLOATOBJ eDx;
  FLOATOBJ eDy;
} FLOATOBJ_XFORM, *PFLOATOBJ_XFORM, *LPFLOATOBJ_XFORM;

// ---- CLIPOBJ ----

typedef struct _CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;
  // Decides how a driver clips: with DC_RECT, rclBounds is the whole clip, while DC_COMPLEX means
  // the rectangles must be enumerated and rclBounds merely encloses them.
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
} CLIPOBJ;

// Variable length: arcl is declared with one element but c rectangles follow. A buffer for n takes
// 4 + 16 * n bytes, so 10 rectangles need 164, not sizeof.
typedef struct _ENUMRECTS {
  ULONG c;
  RECTL arcl[1];
} ENUMRECTS;

// iDComplexity
#define DC_TRIVIAL 0
#define DC_RECT 1
#define DC_COMPLEX 3

// iFComplexity
#define FC_RECT 1
#define FC_RECT4 2
#define FC_COMPLEX 3

// iMode
#define TC_RECTANGLES 0
#define TC_PATHOBJ 2

// fjOptions
#define OC_BANK_CLIP 1

// CLIPOBJ_cEnumStart iType and iDirection
#define CT_RECTANGLES 0L
#define CD_RIGHTDOWN 0x00000000
#define CD_LEFTDOWN 0x00000001
#define CD_LEFTWARDS 0x00000001
#define CD_RIGHTUP 0x00000002
#define CD_UPWARDS 0x00000002
// Bit 0 means leftwards and bit 1 upwards, so this is CD_LEFTWARDS | CD_UPWARDS (1 | 2 = 3).
// CD_ANY is a separate bit, not a mask of the directions.
#define CD_LEFTUP 0x00000003
#define CD_ANY 0x00000004

// ---- PATHOBJ ----

typedef struct _PATHOBJ {
  FLONG fl;
  ULONG cCurves;
} PATHOBJ;

// One piece of a path: count points at pptfx. A subpath may span several records, so
// PD_BEGINSUBPATH and PD_ENDSUBPATH mark its limits, not the record's own edges.
typedef struct _PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX* pptfx;
} PATHDATA, *PPATHDATA;

// PATHOBJ.fl
#define PO_BEZIERS 0x00000001
#define PO_ELLIPSE 0x00000002
#define PO_ALL_INTEGERS 0x00000004
#define PO_ENUM_AS_INTEGERS 0x00000008
#define PO_WIDENED 0x00000010

// PATHDATA.flags
#define PD_BEGINSUBPATH 0x00000001
#define PD_ENDSUBPATH 0x00000002
#define PD_RESETSTYLE 0x00000004
#define PD_CLOSEFIGURE 0x00000008
#define PD_BEZIERS 0x00000010
#define PD_ALL (PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_RESETSTYLE | PD_CLOSEFIGURE | PD_BEZIERS)

// Fill modes of path fills
#define FP_ALTERNATEMODE 1L
// The two fill modes have the same numbers as ALTERNATE and WINDING in wingdi.h, so a GDI fill
// mode carries over unchanged.
#define FP_WINDINGMODE 2L

// ---- XFORMOBJ ----

typedef struct _XFORMOBJ {
  ULONG ulReserved;
} XFORMOBJ;

// Points are row vectors: x' = x * eM11 + y * eM21 + eDx. With eM11 = 2, eM21 = 0 and eDx = 10, x
// = 3 gives 16.
typedef struct _XFORML {
  FLOATL eM11;
  FLOATL eM12;
  FLOATL eM21;
  FLOATL eM22;
  FLOATL eDx;
  FLOATL eDy;
} XFORML, *PXFORML;

// XFORMOBJ_iGetXform complexity
#define GX_IDENTITY 0L
#define GX_OFFSET 1L
#define GX_SCALE 2L
#define GX_GENERAL 3L

// XFORMOBJ_bApplyXform modes
#define XF_LTOL 0L
#define XF_INV_LTOL 1L
#define XF_LTOFX 2L
#define XF_INV_FXTOL 3L

// ---- Functions ----

ULONG APIENTRY CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
// Needs CLIPOBJ_cEnumStart first. cj is the byte size of the ENUMRECTS buffer at pul. FALSE means
// nothing follows this batch, yet the batch itself can hold rectangles, so handle them before
// testing the result.
BOOL APIENTRY CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);
PATHOBJ* APIENTRY CLIPOBJ_ppoGetPath(CLIPOBJ* pco);
CLIPOBJ* APIENTRY EngCreateClip(VOID);
VOID APIENTRY EngDeleteClip(CLIPOBJ* pco);

PATHOBJ* APIENTRY EngCreatePath(VOID);
VOID APIENTRY EngDeletePath(PATHOBJ* ppo);
VOID APIENTRY PATHOBJ_vEnumStart(PATHOBJ* ppo);
// As with CLIPOBJ_bEnum, a FALSE result still comes with a last record to draw; a loop that stops
// before using it loses the end of the path.
BOOL APIENTRY PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
VOID APIENTRY PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx);
BOOL APIENTRY PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx);
BOOL APIENTRY PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
BOOL APIENTRY PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
BOOL APIENTRY PATHOBJ_bCloseFigure(PATHOBJ* ppo);

ULONG APIENTRY XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);
ULONG APIENTRY XFORMOBJ_iGetFloatObjXform(XFORMOBJ* pxo, FLOATOBJ_XFORM* pxfo);
// iMode fixes the point types behind the untyped pointers: XF_LTOFX reads POINTL and writes
// POINTFIX, and XF_INV_FXTOL does the reverse.
BOOL APIENTRY XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut);

VOID APIENTRY FLOATOBJ_SetFloat(PFLOATOBJ pf, FLOATL f);
VOID APIENTRY FLOATOBJ_SetLong(PFLOATOBJ pf, LONG l);
// The LONG carries the bits of an IEEE single, not a rounded number: 1.0 comes back as 0x3F800000,
// whereas FLOATOBJ_GetLong gives 1.
LONG APIENTRY FLOATOBJ_GetFloat(PFLOATOBJ pf);
LONG APIENTRY FLOATOBJ_GetLong(PFLOATOBJ pf);
VOID APIENTRY FLOATOBJ_AddFloat(PFLOATOBJ pf, FLOATL f);
VOID APIENTRY FLOATOBJ_AddLong(PFLOATOBJ pf, LONG l);
// The arithmetic functions return nothing and leave the result in *pf, so copy the first operand
// beforehand if it is needed again.
VOID APIENTRY FLOATOBJ_Add(PFLOATOBJ pf, PFLOATOBJ pf1);
VOID APIENTRY FLOATOBJ_SubFloat(PFLOATOBJ pf, FLOATL f);
VOID APIENTRY FLOATOBJ_SubLong(PFLOATOBJ pf, LONG l);
VOID APIENTRY FLOATOBJ_Sub(PFLOATOBJ pf, PFLOATOBJ pf1);
VOID APIENTRY FLOATOBJ_MulFloat(PFLOATOBJ pf, FLOATL f);
VOID APIENTRY FLOATOBJ_MulLong(PFLOATOBJ pf, LONG l);
VOID APIENTRY FLOATOBJ_Mul(PFLOATOBJ pf, PFLOATOBJ pf1);
VOID APIENTRY FLOATOBJ_DivFloat(PFLOATOBJ pf, FLOATL f);
VOID APIENTRY FLOATOBJ_DivLong(PFLOATOBJ pf, LONG l);
VOID APIENTRY FLOATOBJ_Div(PFLOATOBJ pf, PFLOATOBJ pf1);
VOID APIENTRY FLOATOBJ_Neg(PFLOATOBJ pf);
BOOL APIENTRY FLOATOBJ_EqualLong(PFLOATOBJ pf, LONG l);
BOOL APIENTRY FLOATOBJ_GreaterThanLong(PFLOATOBJ pf, LONG l);
BOOL APIENTRY FLOATOBJ_LessThanLong(PFLOATOBJ pf, LONG l);
BOOL APIENTRY FLOATOBJ_Equal(PFLOATOBJ pf, PFLOATOBJ pf1);
BOOL APIENTRY FLOATOBJ_GreaterThan(PFLOATOBJ pf, PFLOATOBJ pf1);
BOOL APIENTRY FLOATOBJ_LessThan(PFLOATOBJ pf, PFLOATOBJ pf1);

// ---- Test hooks ----

// Caps the rectangles one CLIPOBJ_bEnum call returns (0 lifts the cap).
VOID QvClipSetBatchCap(ULONG cMax);
// Splits every enumerated subpath into PATHDATA records of at most n points (0 lifts the split).
VOID QvPathSetSplitPoints(ULONG cPoints);

#ifdef __cplusplus
}

static_assert(sizeof(POINTFIX) == 8 && sizeof(RECTFX) == 16, "POINTFIX is 8 bytes, RECTFX 16");
static_assert(sizeof(CLIPOBJ) == 24 && offsetof(CLIPOBJ, rclBounds) == 4 && offsetof(CLIPOBJ, iDComplexity) == 20 &&
                  offsetof(CLIPOBJ, fjOptions) == 23,
              "CLIPOBJ is 24 bytes");
static_assert(sizeof(ENUMRECTS) == 20 && offsetof(ENUMRECTS, arcl) == 4, "ENUMRECTS is 20 bytes");
static_assert(sizeof(PATHOBJ) == 8 && offsetof(PATHOBJ, cCurves) == 4, "PATHOBJ is 8 bytes");
// 12 bytes holds only with 4-byte pointers (4 + 4 + 4).
static_assert(sizeof(PATHDATA) == 12 && offsetof(PATHDATA, pptfx) == 8, "PATHDATA is 12 bytes");
static_assert(sizeof(XFORMOBJ) == 4, "XFORMOBJ is 4 bytes");
static_assert(sizeof(XFORML) == 24 && offsetof(XFORML, eDy) == 20, "XFORML is 24 bytes");
static_assert(sizeof(FLOATOBJ) == 8 && sizeof(FLOATOBJ_XFORM) == 48, "FLOATOBJ is 8 bytes");
#endif
