// Graphics engine (DDI) records a printer driver exchanges with the engine.
#pragma once

#include <windef.h>
#include <wingdi.h>

#ifdef __cplusplus
extern "C" {
#endif

// Basic DDI types and handles.
#ifndef QV_DDI_FLONG_DEFINED
#define QV_DDI_FLONG_DEFINED
typedef ULONG FLONG;
#endif
// Sixteen bits matter: the low byte is the ternary raster operation where the mask bit is 1, and
// the next byte the one where it is 0. So 0xCCCC copies the source whatever the mask says, while
// 0xAACC copies it under set mask bits and leaves the destination alone elsewhere.
typedef ULONG ROP4;
// Packs two binary raster operations, the foreground one in the low byte and the background one in
// the next. R2_COPYPEN is 13, so plain painting with both is 0x0D0D.
typedef ULONG MIX;
typedef ULONG HGLYPH;
typedef ULONG IDENT;
typedef LONG PTRDIFF;
typedef SIZE SIZEL;
typedef SIZE* PSIZEL;
typedef POINTL* PPOINTL;
typedef RECTL* PRECTL;
// The empty parameter list means "no arguments" in C++, so a driver function has to be cast to PFN
// to go into a table, and cast back to its real signature before it is called. Calling it through
// PFN itself would pass no arguments.
typedef LONG_PTR (*PFN)();

// Gives a handle name its own struct pointer type, so that passing a DHSURF where an HSURF is
// wanted fails to compile in C++. The int member merely completes the struct; a handle is not
// meant to be dereferenced. The macro is undefined again once the handles below exist.
#define DDI_DECLARE_HANDLE(name) \
  struct name##__ {            \
    int unused;                \
  };                           \
  typedef struct name##__* name
DDI_DECLARE_HANDLE(HSURF);
DDI_DECLARE_HANDLE(DHSURF);
DDI_DECLARE_HANDLE(DHPDEV);
DDI_DECLARE_HANDLE(HDEV);
DDI_DECLARE_HANDLE(HSEMAPHORE);
DDI_DECLARE_HANDLE(HDRVOBJ);
// An alias rather than a new handle type, so HBM and HSURF mix freely. The HBITMAP that
// EngCreateBitmap returns is a different type and needs a cast before it goes to the surface calls
// that take an HSURF.
typedef HSURF HBM;
#undef DDI_DECLARE_HANDLE

#ifdef __cplusplus
}
#endif

#include <winddi_geometry.h>

#ifdef __cplusplus
extern "C" {
#endif

// A fixed-point number with four decimal places (10000 = 1.0).
typedef LONG LDECI4;

typedef struct _CIECHROMA {
  // Chromaticity coordinates and luminance, scaled by 10000: an x of 0.64 is stored as 6400. Note
  // that y and Y are separate members that differ by case alone.
  LDECI4 x;
  LDECI4 y;
  LDECI4 Y;
} CIECHROMA;

// Colour description of a device for the engine's halftoning.
typedef struct _COLORINFO {
  CIECHROMA Red;
  CIECHROMA Green;
  CIECHROMA Blue;
  CIECHROMA Cyan;
  CIECHROMA Magenta;
  CIECHROMA Yellow;
  CIECHROMA AlignmentWhite;
  // Gammas use the same scale, so 1.0 is 10000 and 2.2 is 22000. A plain 1 here would mean 0.0001.
  LDECI4 RedGamma;
  LDECI4 GreenGamma;
  LDECI4 BlueGamma;
  // The six dye members say how much of one ink's colour is present in another, again in
  // ten-thousandths: 500 stands for 5 percent.
  LDECI4 MagentaInCyanDye;
  LDECI4 YellowInCyanDye;
  LDECI4 CyanInMagentaDye;
  LDECI4 YellowInMagentaDye;
  LDECI4 CyanInYellowDye;
  LDECI4 MagentaInYellowDye;
} COLORINFO, *PCOLORINFO;

// Halftone information a driver keeps per device.
typedef struct _DEVHTINFO {
  // HTFlags takes HT_FLAG_* bits and HTPatternSize an HT_PATSIZE_* index, not a size in pels.
  // GDIINFO carries the same kinds of values in flHTFlags and ulHTPatternSize, so a driver that
  // fills both records has to keep them in step.
  DWORD HTFlags;
  DWORD HTPatternSize;
  DWORD DevPelsDPI;
  COLORINFO ColorInfo;
} DEVHTINFO, *PDEVHTINFO;

#define HT_FLAG_SQUARE_DEVICE_PEL 0x00000001
#define HT_FLAG_HAS_BLACK_DYE 0x00000002
#define HT_FLAG_ADDITIVE_PRIMS 0x00000004
#define HT_FLAG_USE_8BPP_BITMASK 0x00000008
#define HT_FLAG_OUTPUT_CMY 0x00000100

// Up to 16x16 an even index i names the pattern of i + 2 pels a side, and i + 1 names its _M
// variant: 6 is 8x8 and 7 is 8x8_M. The supercell and user entries at 16 to 18 do not follow that
// formula.
#define HT_PATSIZE_2x2 0
#define HT_PATSIZE_2x2_M 1
#define HT_PATSIZE_4x4 2
#define HT_PATSIZE_4x4_M 3
#define HT_PATSIZE_6x6 4
#define HT_PATSIZE_6x6_M 5
#define HT_PATSIZE_8x8 6
#define HT_PATSIZE_8x8_M 7
#define HT_PATSIZE_10x10 8
#define HT_PATSIZE_10x10_M 9
#define HT_PATSIZE_12x12 10
#define HT_PATSIZE_12x12_M 11
#define HT_PATSIZE_14x14 12
#define HT_PATSIZE_14x14_M 13
#define HT_PATSIZE_16x16 14
#define HT_PATSIZE_16x16_M 15
#define HT_PATSIZE_SUPERCELL 16
#define HT_PATSIZE_SUPERCELL_M 17
#define HT_PATSIZE_USER 18
#define HT_PATSIZE_MAX_INDEX HT_PATSIZE_USER
#define HT_PATSIZE_DEFAULT HT_PATSIZE_SUPERCELL_M

// Hatch styles below this are the engine's own 8x8 hatches (HS_* come from wingdi.h).
#define HS_DDI_MAX 6

// Driver entry table: DrvEnableDriver fills DRVENABLEDATA with {function index, function} pairs.
typedef struct _DRVFN {
  // One of the INDEX_Drv* numbers. The entry is found by this value and not by its position in the
  // table, so a driver can list its functions in whatever order it likes and leave out those it
  // does not implement.
  ULONG iFunc;
  PFN pfn;
} DRVFN, *PDRVFN;

typedef struct tagDRVENABLEDATA {
  ULONG iDriverVersion;
  // Number of DRVFN entries at pdrvfn. The array is the driver's own, so it has to outlive the
  // DrvEnableDriver call; a static table does, a local one does not. Deriving c from the array's
  // size keeps the two from drifting apart.
  ULONG c;
  DRVFN* pdrvfn;
} DRVENABLEDATA, *PDRVENABLEDATA;

// The major part is in the high word and the values rise with each interface level, so versions
// can be compared as numbers: 0x00030101 is later than 0x00030100, and both are later than
// 0x00020003.
#define DDI_DRIVER_VERSION_NT4 0x00020000
#define DDI_DRIVER_VERSION_SP3 0x00020003
#define DDI_DRIVER_VERSION_NT5 0x00030000
#define DDI_DRIVER_VERSION_NT5_01 0x00030100
#define DDI_DRIVER_VERSION_NT5_01_SP1 0x00030101
#define ENGINE_VERSION10 0x00010000
#define ENGINE_VERSION10A 0x00010001
#define ENGINE_VERSION10B 0x00010002
#define ENGINE_VERSIONSUR DDI_DRIVER_VERSION_NT4
#define ENGINE_VERSION DDI_DRIVER_VERSION_NT5_01

// These numbers are the binary contract between driver and engine, so they must not be renumbered.
// The sequence has holes, such as 9, 21, 36, 39 and 63, which is why a table position cannot stand
// in for an index.
#define INDEX_DrvEnablePDEV 0L
#define INDEX_DrvCompletePDEV 1L
#define INDEX_DrvDisablePDEV 2L
#define INDEX_DrvEnableSurface 3L
#define INDEX_DrvDisableSurface 4L
#define INDEX_DrvAssertMode 5L
#define INDEX_DrvOffset 6L
#define INDEX_DrvResetPDEV 7L
#define INDEX_DrvDisableDriver 8L
#define INDEX_DrvCreateDeviceBitmap 10L
#define INDEX_DrvDeleteDeviceBitmap 11L
#define INDEX_DrvRealizeBrush 12L
#define INDEX_DrvDitherColor 13L
#define INDEX_DrvStrokePath 14L
#define INDEX_DrvFillPath 15L
#define INDEX_DrvStrokeAndFillPath 16L
#define INDEX_DrvPaint 17L
#define INDEX_DrvBitBlt 18L
#define INDEX_DrvCopyBits 19L
#define INDEX_DrvStretchBlt 20L
#define INDEX_DrvSetPalette 22L
#define INDEX_DrvTextOut 23L
#define INDEX_DrvEscape 24L
#define INDEX_DrvDrawEscape 25L
#define INDEX_DrvQueryFont 26L
#define INDEX_DrvQueryFontTree 27L
#define INDEX_DrvQueryFontData 28L
#define INDEX_DrvSetPointerShape 29L
#define INDEX_DrvMovePointer 30L
#define INDEX_DrvLineTo 31L
#define INDEX_DrvSendPage 32L
#define INDEX_DrvStartPage 33L
#define INDEX_DrvEndDoc 34L
#define INDEX_DrvStartDoc 35L
#define INDEX_DrvGetGlyphMode 37L
#define INDEX_DrvSynchronize 38L
#define INDEX_DrvSaveScreenBits 40L
#define INDEX_DrvGetModes 41L
#define INDEX_DrvFree 42L
#define INDEX_DrvDestroyFont 43L
#define INDEX_DrvQueryFontCaps 44L
#define INDEX_DrvLoadFontFile 45L
#define INDEX_DrvUnloadFontFile 46L
#define INDEX_DrvFontManagement 47L
#define INDEX_DrvQueryTrueTypeTable 48L
#define INDEX_DrvQueryTrueTypeOutline 49L
#define INDEX_DrvGetTrueTypeFile 50L
#define INDEX_DrvQueryFontFile 51L
#define INDEX_DrvMovePanning 52L
#define INDEX_DrvQueryAdvanceWidths 53L
#define INDEX_DrvSetPixelFormat 54L
#define INDEX_DrvDescribePixelFormat 55L
#define INDEX_DrvSwapBuffers 56L
#define INDEX_DrvStartBanding 57L
#define INDEX_DrvNextBand 58L
#define INDEX_DrvGetDirectDrawInfo 59L
#define INDEX_DrvEnableDirectDraw 60L
#define INDEX_DrvDisableDirectDraw 61L
#define INDEX_DrvQuerySpoolType 62L
#define INDEX_DrvIcmCreateColorTransform 64L
#define INDEX_DrvIcmDeleteColorTransform 65L
#define INDEX_DrvIcmCheckBitmapBits 66L
#define INDEX_DrvIcmSetDeviceGammaRamp 67L
#define INDEX_DrvGradientFill 68L
#define INDEX_DrvStretchBltROP 69L
#define INDEX_DrvPlgBlt 70L
#define INDEX_DrvAlphaBlend 71L
#define INDEX_DrvSynthesizeFont 72L
#define INDEX_DrvGetSynthesizedFontFiles 73L
#define INDEX_DrvTransparentBlt 74L
#define INDEX_DrvQueryPerBandInfo 75L
#define INDEX_DrvQueryDeviceSupport 76L
#define INDEX_DrvDeriveSurface 85L
#define INDEX_DrvQueryGlyphAttrs 86L
#define INDEX_DrvNotify 87L
#define INDEX_DrvSynchronizeSurface 88L
#define INDEX_DrvResetDevice 89L
// An upper bound for the index values and not a count of the entries above: the highest function
// named here is 89.
#define INDEX_LAST 93L

// Device capabilities a driver reports at DrvEnablePDEV.
typedef struct _GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  // Relative pel width, height and diagonal. A device with square pels can report 36, 36 and 51,
  // as the square root of 36² + 36² is about 51.
  ULONG ulAspectX;
  ULONG ulAspectY;
  ULONG ulAspectXY;
  // Steps for styled cosmetic lines: moving one pel along x or y advances the style by xStyleStep
  // or yStyleStep, and denStyleStep of these make one style unit. With 1, 1 and 3, a dash of one
  // unit covers three pels. Unequal x and y steps even out dashes on pels that are not square.
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  // Offset and size of the whole physical page in device pels, for printers. The printable area is
  // given separately by ulHorzRes and ulVertRes, so the page size is normally at least as large as
  // those.
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  // Takes an HT_FORMAT_* value, not a BMF_* one. The two series diverge: 8 bits per pel is 4 here
  // but BMF_8BPP is 3, and 24 bits is 6 against BMF_24BPP at 5.
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  // Size of the driver's own halftone pattern and, in the three pointers after it, the pattern
  // data for the colour primaries. They come into play when ulHTPatternSize is HT_PATSIZE_USER.
  ULONG cxHTPat;
  ULONG cyHTPat;
  LPBYTE pHTPatA;
  LPBYTE pHTPatB;
  LPBYTE pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
} GDIINFO, *PGDIINFO;

#define GDI_DRIVER_VERSION 0x4000

#define PRIMARY_ORDER_ABC 0
#define PRIMARY_ORDER_ACB 1
#define PRIMARY_ORDER_BAC 2
#define PRIMARY_ORDER_BCA 3
#define PRIMARY_ORDER_CBA 4
#define PRIMARY_ORDER_CAB 5

#define HT_FORMAT_1BPP 0
#define HT_FORMAT_4BPP 2
#define HT_FORMAT_4BPP_IRGB 3
#define HT_FORMAT_8BPP 4
#define HT_FORMAT_16BPP 5
#define HT_FORMAT_24BPP 6
#define HT_FORMAT_32BPP 7

// Graphics capabilities of the device.
typedef struct tagDEVINFO {
  // Takes GCAPS_* bits. They reach up to bit 31, so later capabilities have their own word,
  // flGraphicsCaps2, with GCAPS2_* bits. The low values overlap, so a bit put into the wrong word
  // silently claims another capability: 0x00000020 is GCAPS_COLOR_DITHER here and
  // GCAPS2_ALPHACURSOR there.
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;
  // A BMF_* bitmap format: the one in which dithered brushes are made for this device.
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  // A palette the driver makes with EngCreatePalette. The driver remains its owner and deletes it
  // with EngDeletePalette when the device is disabled.
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
} DEVINFO, *PDEVINFO;

#define GCAPS_BEZIERS 0x00000001
#define GCAPS_GEOMETRICWIDE 0x00000002
#define GCAPS_ALTERNATEFILL 0x00000004
#define GCAPS_WINDINGFILL 0x00000008
#define GCAPS_HALFTONE 0x00000010
#define GCAPS_COLOR_DITHER 0x00000020
#define GCAPS_HORIZSTRIKE 0x00000040
#define GCAPS_VERTSTRIKE 0x00000080
#define GCAPS_OPAQUERECT 0x00000100
#define GCAPS_VECTORFONT 0x00000200
#define GCAPS_MONO_DITHER 0x00000400
#define GCAPS_ASYNCCHANGE 0x00000800
#define GCAPS_ASYNCMOVE 0x00001000
#define GCAPS_DONTJOURNAL 0x00002000
#define GCAPS_DIRECTDRAW 0x00004000
#define GCAPS_ARBRUSHOPAQUE 0x00008000
#define GCAPS_PANNING 0x00010000
#define GCAPS_HIGHRESTEXT 0x00040000
#define GCAPS_PALMANAGED 0x00080000
#define GCAPS_DITHERONREALIZE 0x00200000
#define GCAPS_NO64BITMEMACCESS 0x00400000
#define GCAPS_FORCEDITHER 0x00800000
#define GCAPS_GRAY16 0x01000000
#define GCAPS_ICM 0x02000000
#define GCAPS_CMYKCOLOR 0x04000000
#define GCAPS_LAYERED 0x08000000
#define GCAPS_ARBRUSHTEXT 0x10000000
#define GCAPS_SCREENPRECISION 0x20000000
#define GCAPS_FONT_RASTERIZER 0x40000000
#define GCAPS_NUIFONT 0x80000000

#define GCAPS2_JPEGSRC 0x00000001
#define GCAPS2_xxxx 0x00000002
#define GCAPS2_PNGSRC 0x00000008
#define GCAPS2_CHANGEGAMMARAMP 0x00000010
#define GCAPS2_ALPHACURSOR 0x00000020
#define GCAPS2_SYNCFLUSH 0x00000040
#define GCAPS2_SYNCTIMER 0x00000080
#define GCAPS2_ICD_MULTIMON 0x00000100
#define GCAPS2_MOUSETRAILS 0x00000200
#define GCAPS2_RESERVED1 0x00000400

// Surfaces.
typedef struct _SURFOBJ {
  // dhsurf and dhpdev are the driver's own values, handed back to it on drawing calls; hsurf and
  // hdev are the engine's handles. Mixing up the pairs is what the distinct handle types guard
  // against.
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;
  // Address of the top scan line, while pvBits is the lowest address of the buffer. Scan y starts
  // at pvScan0 + y * lDelta, and lDelta is negative for a bottom-up bitmap. A 24-bit bitmap 10
  // pels wide and 3 high has 32-byte scans: bottom-up, pvScan0 is pvBits + 64, lDelta is -32, and
  // scan 2 lands on pvBits.
  PVOID pvScan0;
  LONG lDelta;
  // Changes when the contents change, so a driver can key a cached copy of the surface on it.
  // BMF_DONTCACHE in fjBitmap says that no such copy may be kept.
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
} SURFOBJ, *PSURFOBJ;

// iBitmapFormat
#define BMF_1BPP 1L
#define BMF_4BPP 2L
#define BMF_8BPP 3L
#define BMF_16BPP 4L
#define BMF_24BPP 5L
#define BMF_32BPP 6L
#define BMF_4RLE 7L
#define BMF_8RLE 8L
#define BMF_JPEG 9L
#define BMF_PNG 10L

// EngCreateBitmap flags and fjBitmap
#define BMF_TOPDOWN 0x0001
// These share the BMF_ prefix with the pixel formats but are bits for another argument.
// BMF_TOPDOWN and BMF_1BPP are both 1, so swapping iFormat and fl in a call to EngCreateBitmap
// still compiles.
#define BMF_NOZEROINIT 0x0002
#define BMF_DONTCACHE 0x0004
#define BMF_USERMEM 0x0008
#define BMF_KMSECTION 0x0010
#define BMF_NOTSYSMEM 0x0020
#define BMF_WINDOW_BLT 0x0040
#define BMF_UMPDMEM 0x0080
#define BMF_RESERVED 0xFF00

// iType
#define STYPE_BITMAP 0L
// A surface of this type is managed by the driver and has no bits for others to read through
// pvScan0. Code that touches pels directly has to test iType first.
#define STYPE_DEVICE 1L
#define STYPE_DEVBITMAP 3L

// EngAssociateSurface hooks: the drawing calls the engine sends to the driver.
#define HOOK_BITBLT 0x00000001
#define HOOK_STRETCHBLT 0x00000002
#define HOOK_PLGBLT 0x00000004
#define HOOK_TEXTOUT 0x00000008
#define HOOK_PAINT 0x00000010
#define HOOK_STROKEPATH 0x00000020
#define HOOK_FILLPATH 0x00000040
#define HOOK_STROKEANDFILLPATH 0x00000080
#define HOOK_LINETO 0x00000100
#define HOOK_COPYBITS 0x00000400
#define HOOK_MOVEPANNING 0x00000800
#define HOOK_SYNCHRONIZE 0x00001000
#define HOOK_STRETCHBLTROP 0x00002000
#define HOOK_SYNCHRONIZEACCESS 0x00004000
#define HOOK_TRANSPARENTBLT 0x00008000
#define HOOK_ALPHABLEND 0x00010000
#define HOOK_GRADIENTFILL 0x00020000
// The drawing hooks combined, without HOOK_MOVEPANNING (0x800) and HOOK_SYNCHRONIZEACCESS
// (0x4000): the union of the bits above is 0x3FDFF, and taking those two away leaves 0x3B5FF. A
// new hook bit has to be added here by hand.
#define HOOK_FLAGS 0x0003B5FF

// Palettes.
#define PAL_INDEXED 0x00000001
// An indexed palette is described by its colour table, a bitfield palette by three masks. For
// 5-6-5 pels the masks are 0xF800, 0x07E0 and 0x001F, given to EngCreatePalette as flRed, flGreen
// and flBlue.
#define PAL_BITFIELDS 0x00000002
#define PAL_RGB 0x00000004
#define PAL_BGR 0x00000008
#define PAL_CMYK 0x00000010

// Colour translation between two palettes.
typedef struct _XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;
  USHORT iDstType;
  // Number of entries at pulXlate, which hold destination colours indexed by source colour. They
  // can be used directly when flXlate has XO_TABLE; otherwise colours go through XLATEOBJ_iXlate
  // one by one. XO_TRIVIAL means source values can be copied unchanged.
  ULONG cEntries;
  ULONG* pulXlate;
} XLATEOBJ, *PXLATEOBJ;

#define XO_TRIVIAL 0x00000001
#define XO_TABLE 0x00000002
#define XO_TO_MONO 0x00000004
#define XO_FROM_CMYK 0x00000008
#define XO_DEVICE_ICM 0x00000010
#define XO_HOST_ICM 0x00000020

// Selectors for the iPal argument of XLATEOBJ_cGetPalette: plain numbers, not bits. They overlap
// the flXlate flags in value, so they must not be combined or tested against flXlate.
#define XO_SRCPALETTE 1
#define XO_DESTPALETTE 2
#define XO_DESTDCPALETTE 3
#define XO_SRCBITFIELDS 4
#define XO_DESTBITFIELDS 5

// Brushes.
typedef struct _BRUSHOBJ {
  // The colour in the target surface's own format, or 0xFFFFFFFF when the brush is a pattern or
  // dither. In that second case the driver gets its realisation from BRUSHOBJ_pvGetRbrush, so this
  // test comes before any use of the value as a colour.
  ULONG iSolidColor;
  PVOID pvRbrush;
  FLONG flColorType;
} BRUSHOBJ, *PBRUSHOBJ;

#define BR_DEVICE_ICM 0x00000001
#define BR_HOST_ICM 0x00000002
#define BR_CMYKCOLOR 0x00000004
#define BR_ORIGCOLOR 0x00000008

// DrvDitherColor
#define DM_DEFAULT 0x00000001
#define DM_MONOCHROME 0x00000002
// Results of DrvDitherColor. DCR_SOLID means that one device colour is good enough, DCR_DRIVER
// that the driver has written a dither pattern to pul, and DCR_HALFTONE that the engine should do
// the dithering.
#define DCR_SOLID 0
#define DCR_DRIVER 1
#define DCR_HALFTONE 2

// Line attributes.
typedef union _FLOAT_LONG {
  // Nothing in the union records which member is live; LA_GEOMETRIC in LINEATTRS does. Reading the
  // wrong one gives nonsense rather than an error: the float 2.0 has the bits 0x40000000, which as
  // a LONG is 1073741824.
  FLOATL e;
  LONG l;
} FLOAT_LONG, *PFLOAT_LONG;

typedef struct _LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  // World-space width in e for a geometric line, device width in l for a cosmetic one. The
  // elements of pstyle and elStyleState follow the same split. Joins, end caps and the miter limit
  // matter for geometric lines.
  FLOAT_LONG elWidth;
  FLOATL eMiterLimit;
  // Number of entries at pstyle, alternately dash and gap lengths; with zero entries the line is
  // solid unless LA_ALTERNATE is set. LA_STARTGAP makes the first entry a gap, and LA_ALTERNATE
  // draws every other pel without using the array.
  ULONG cstyle;
  PFLOAT_LONG pstyle;
  FLOAT_LONG elStyleState;
} LINEATTRS, *PLINEATTRS;

#define LA_GEOMETRIC 0x00000001
#define LA_ALTERNATE 0x00000002
#define LA_STARTGAP 0x00000004
#define LA_STYLED 0x00000008

#define JOIN_ROUND 0L
#define JOIN_BEVEL 1L
#define JOIN_MITER 2L

#define ENDCAP_ROUND 0L
#define ENDCAP_SQUARE 1L
#define ENDCAP_BUTT 2L

// Fonts and strings of glyphs.
typedef struct _FONTOBJ {
  // Identifies this realisation of the font, so a driver can use it as the key for cached glyphs
  // or downloaded fonts.
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZE sizLogResPpi;
  ULONG ulStyleSize;
  // Free for the driver that draws with the font to keep its own data; pvProducer belongs to the
  // driver that supplied the font.
  PVOID pvConsumer;
  PVOID pvProducer;
} FONTOBJ, *PFONTOBJ;

#define FO_TYPE_RASTER 0x00000001
#define FO_TYPE_DEVICE 0x00000002
#define FO_TYPE_TRUETYPE 0x00000004
#define FO_TYPE_OPENTYPE 0x00000008
#define FO_SIM_BOLD 0x00002000
#define FO_SIM_ITALIC 0x00004000
#define FO_EM_HEIGHT 0x00008000
#define FO_GRAY16 0x00010000
#define FO_NOGRAY16 0x00020000
#define FO_NOHINTS 0x00040000
#define FO_NO_CHOICE 0x00080000
#define FO_CFF 0x00100000
#define FO_POSTSCRIPT 0x00200000
#define FO_MULTIPLEMASTER 0x00400000
#define FO_VERT_FACE 0x00800000
#define FO_DBCS_FONT 0x01000000
#define FO_NOCLEARTYPE 0x02000000
#define FO_CLEARTYPE_X 0x10000000
#define FO_CLEARTYPE_Y 0x20000000
#define FO_CLEARTYPENATURAL_X 0x40000000

// FONTOBJ_cGetGlyphs
#define FO_HGLYPHS 0L
#define FO_GLYPHBITS 1L
#define FO_PATHOBJ 2L

typedef struct _GLYPHBITS {
  POINTL ptlOrigin;
  SIZEL sizlBitmap;
  // First byte of a variable-length bitmap, so sizeof does not give the size of a glyph. Rows are
  // padded to a byte, not to four as in a surface: a monochrome glyph of 10 by 12 pels takes 2
  // bytes a row and 24 in all. With FO_GRAY16 the pels are 4 bits each.
  BYTE aj[1];
} GLYPHBITS;

typedef union _GLYPHDEF {
  // Which member is valid depends on how the glyph was asked for: pgb for FO_GLYPHBITS, ppo for
  // FO_PATHOBJ. The union carries no tag of its own.
  GLYPHBITS* pgb;
  PATHOBJ* ppo;
} GLYPHDEF;

typedef struct _GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;
  POINTL ptl;
} GLYPHPOS, *PGLYPHPOS;

// 32.32 fixed-point point; 8-byte aligned as on Windows.
typedef struct __attribute__((aligned(8))) _POINTQF {
  // The high 32 bits are the whole part and the low 32 the fraction, so 1.5 is 0x0000000180000000.
  // The forced alignment matters inside GLYPHDATA: its earlier members end at byte 44, and the 4
  // bytes of padding this adds put ptqD at 48.
  LARGE_INTEGER x;
  LARGE_INTEGER y;
} POINTQF, *PPOINTQF;

typedef struct _GLYPHDATA {
  GLYPHDEF gdf;
  HGLYPH hg;
  FIX fxD;
  FIX fxA;
  FIX fxAB;
  FIX fxInkTop;
  FIX fxInkBottom;
  RECTL rclInk;
  POINTQF ptqD;
} GLYPHDATA;

typedef struct _STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  // Constant advance of a fixed-pitch string in pels, or 0. When it is not 0 a driver takes the
  // position of the first glyph and adds this for each later one, rather than relying on the ptl
  // of every GLYPHPOS.
  ULONG ulCharInc;
  RECTL rclBkGround;
  // May be NULL, when the string is too long or otherwise built to be handed out in batches. A
  // driver then has to fetch the glyphs with STROBJ_bEnum; reading cGlyphs entries from here
  // without the test would follow a null pointer.
  GLYPHPOS* pgp;
  LPWSTR pwszOrg;
} STROBJ, *PSTROBJ;

#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001
#define SO_HORIZONTAL 0x00000002
#define SO_VERTICAL 0x00000004
#define SO_REVERSED 0x00000008
#define SO_ZERO_BEARINGS 0x00000010
#define SO_CHAR_INC_EQUAL_BM_BASE 0x00000020
#define SO_MAXEXT_EQUAL_BM_SIDE 0x00000040
#define SO_DO_NOT_SUBSTITUTE_DEVICE_FONT 0x00000080
#define SO_GLYPHINDEX_TEXTOUT 0x00000100
#define SO_ESC_NOT_ORIENT 0x00000200
#define SO_DXDY 0x00000400
#define SO_CHARACTER_EXTRA 0x00000800
#define SO_BREAK_EXTRA 0x00001000

// Glyph sets: runs of characters and their glyph handles.
typedef struct _WCRUN {
  // The run covers the characters from wcLow to wcLow + cGlyphs - 1, and the handle of character c
  // is phg[c - wcLow]. With wcLow 0x41 and 26 glyphs, 0x43 uses phg[2].
  WCHAR wcLow;
  USHORT cGlyphs;
  HGLYPH* phg;
} WCRUN, *PWCRUN;

typedef struct _FD_GLYPHSET {
  ULONG cjThis;
  FLONG flAccel;
  ULONG cGlyphsSupported;
  ULONG cRuns;
  // First of cRuns entries. The record already includes one run, so three runs need 24 + 2 * 8 =
  // 40 bytes, before any handle arrays stored in the same block. cjThis gives the size of the
  // whole.
  WCRUN awcrun[1];
} FD_GLYPHSET, *PFD_GLYPHSET;

#define GS_UNICODE_HANDLES 0x00000001
#define GS_8BIT_HANDLES 0x00000002
#define GS_16BIT_HANDLES 0x00000004

// DrvQueryFontData modes
#define QFD_GLYPHANDBITMAP 1L
#define QFD_GLYPHANDOUTLINE 2L
#define QFD_MAXEXTENTS 3L
#define QFD_TT_GLYPHANDBITMAP 4L
#define QFD_TT_GRAY1_BITMAP 5L
#define QFD_TT_GRAY2_BITMAP 6L
#define QFD_TT_GRAY4_BITMAP 8L
#define QFD_TT_GRAY8_BITMAP 9L

// DrvQueryFontTree modes
#define QFT_LIGATURES 1L
#define QFT_KERNPAIRS 2L
#define QFT_GLYPHSET 3L

// DrvQueryFontTree QFT_KERNPAIRS: pairs ending with a zeroed pair.
typedef struct _FD_KERNINGPAIR {
  WCHAR wcFirst;
  WCHAR wcSecond;
  SHORT fwdKern;
} FD_KERNINGPAIR;

// DrvQueryAdvanceWidths modes
#define QAW_GETWIDTHS 0
#define QAW_GETEASYWIDTHS 1

// DrvQueryFontData QFD_MAXEXTENTS: the extents of a realized font.
typedef struct _POINTE {
  FLOATL x;
  FLOATL y;
} POINTE, *PPOINTE;

typedef struct _FD_XFORM {
  FLOATL eXX;
  FLOATL eXY;
  FLOATL eYX;
  FLOATL eYY;
} FD_XFORM, *PFD_XFORM;

typedef struct _FD_DEVICEMETRICS {
  FLONG flRealizedType;
  // Unit vectors in device space, along the baseline and towards the ascent. They carry the
  // rotation of the font, so the ascender and descender are distances along pteSide rather than y
  // coordinates.
  POINTE pteBase;
  POINTE pteSide;
  LONG lD;
  // FIX is 28.4 fixed point, so the value 200 is 12.5 pels. cxMax and cyMax are whole pels, and
  // mixing the two is off by a factor of 16.
  FIX fxMaxAscender;
  FIX fxMaxDescender;
  POINTL ptlUnderline1;
  POINTL ptlStrikeOut;
  POINTL ptlULThickness;
  POINTL ptlSOThickness;
  ULONG cxMax;
  ULONG cyMax;
  // Bytes needed for the largest glyph's GLYPHBITS, so one buffer of this size can serve for any
  // glyph of the font.
  ULONG cjGlyphMax;
  FD_XFORM fdxQuantized;
  LONG lNonLinearExtLeading;
  LONG lNonLinearIntLeading;
  LONG lNonLinearMaxCharWidth;
  LONG lNonLinearAvgCharWidth;
  LONG lMinA;
  LONG lMinC;
  LONG lMinD;
  LONG alReserved[1];
} FD_DEVICEMETRICS, *PFD_DEVICEMETRICS;

// DrvFontManagement GETEXTENDEDTEXTMETRICS: the 52-byte extended text metrics of a device font.
#define GETEXTENDEDTEXTMETRICS 256
typedef struct _EXTTEXTMETRIC {
  // Size of the record in bytes, 52: 24 SHORTs and 2 WORDs of two bytes each, with no padding.
  SHORT emSize;
  SHORT emPointSize;
  SHORT emOrientation;
  SHORT emMasterHeight;
  SHORT emMinScale;
  SHORT emMaxScale;
  SHORT emMasterUnits;
  SHORT emCapHeight;
  SHORT emXHeight;
  SHORT emLowerCaseAscent;
  SHORT emLowerCaseDescent;
  SHORT emSlant;
  SHORT emSuperScript;
  SHORT emSubScript;
  SHORT emSuperScriptSize;
  SHORT emSubScriptSize;
  SHORT emUnderlineOffset;
  SHORT emUnderlineWidth;
  SHORT emDoubleUpperUnderlineOffset;
  SHORT emDoubleLowerUnderlineOffset;
  SHORT emDoubleUpperUnderlineWidth;
  SHORT emDoubleLowerUnderlineWidth;
  SHORT emStrikeOutOffset;
  SHORT emStrikeOutWidth;
  WORD emKernPairs;
  WORD emKernTracks;
} EXTTEXTMETRIC, *PEXTTEXTMETRIC;

// DrvQueryPerBandInfo
typedef struct _PERBANDINFO {
  // TRUE has the engine play the same band again before it moves on, which suits a device that
  // takes its colour planes in separate passes. It must turn FALSE on the last pass or the page
  // does not advance.
  BOOL bRepeatThisBand;
  SIZEL szlBand;
  ULONG ulHorzRes;
  ULONG ulVertRes;
} PERBANDINFO, *PPERBANDINFO;

// DrvQueryDriverInfo, DrvEndDoc and DrvQueryFontCaps values printer drivers use.
#define DRVQUERY_USERMODE 0x00000001
#define ED_ABORTDOC 0x00000001
#define QC_OUTLINES 1
#define QC_1BIT 2
#define QC_4BIT 4

// EngQueryLocalTime
typedef struct _ENG_TIME_FIELDS {
  // The weekday comes last here, whereas SYSTEMTIME has it third, so the two have the same size
  // but cannot be copied onto each other as a block.
  USHORT usYear;
  USHORT usMonth;
  USHORT usDay;
  USHORT usHour;
  USHORT usMinute;
  USHORT usSecond;
  USHORT usMilliseconds;
  USHORT usWeekday;
} ENG_TIME_FIELDS, *PENG_TIME_FIELDS;

// The driver's brush realisation, called back by BRUSHOBJ_pvGetRbrush.
typedef BOOL (*PFN_DrvRealizeBrush)(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                    XLATEOBJ* pxlo, ULONG iHatch);
// The driver's dithering of a solid colour, asked for by DEVINFO's GCAPS_COLOR_DITHER/GCAPS_MONO_DITHER.
typedef ULONG (*PFN_DrvDitherColor)(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);

// Surfaces.
HBITMAP APIENTRY EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
// Makes a surface without bits, whose pels the driver manages itself; dhsurf comes back in the
// SURFOBJ. iFormatCompat is the BMF_* format of a bitmap compatible with it.
HSURF APIENTRY EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
// Ties a surface to its device and selects, with HOOK_* bits, the calls the driver receives. It is
// called after the surface is created and before the surface is handed to the engine. A call that
// is not hooked is drawn by the engine.
BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
BOOL APIENTRY EngMarkBandingSurface(HSURF hsurf);
// Turns a handle into the SURFOBJ the drawing calls take. The pointer is valid until
// EngUnlockSurface, so a lock needs its matching unlock before EngDeleteSurface.
SURFOBJ* APIENTRY EngLockSurface(HSURF hsurf);
VOID APIENTRY EngUnlockSurface(SURFOBJ* pso);
BOOL APIENTRY EngDeleteSurface(HSURF hsurf);
BOOL APIENTRY EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);

// Palettes and colour translation.
HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                   FLONG flBlue);
BOOL APIENTRY EngDeletePalette(HPALETTE hpal);
ULONG APIENTRY XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
ULONG APIENTRY XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal);
PULONG APIENTRY XLATEOBJ_piVector(XLATEOBJ* pxlo);

// Brushes.
PVOID APIENTRY BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
// Returns the realisation already attached to the brush, or else calls the driver's
// DrvRealizeBrush. That function obtains its memory from BRUSHOBJ_pvAllocRbrush and fills it, and
// the engine keeps it with the brush. NULL means that the realisation failed, so a caller needs a
// fallback.
PVOID APIENTRY BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
ULONG APIENTRY BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);

// Blits.
BOOL APIENTRY EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                        ROP4 rop4);
// The plain case of EngBitBlt: no mask, no brush and no raster operation, as if rop4 were 0xCCCC.
// The source size is not passed; it is that of prclDest, starting at pptlSrc.
BOOL APIENTRY EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                          POINTL* pptlSrc);
BOOL APIENTRY EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                            POINTL* pptlMask, ULONG iMode);
BOOL APIENTRY EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                               POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);

// Paths, lines and areas.
BOOL APIENTRY EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                          FLONG flOptions);
// pxo is the world-to-device transform, needed for geometric lines because their width is in world
// units: under a scale of 3, a width of 2 becomes 6 pels.
BOOL APIENTRY EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
BOOL APIENTRY EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                   LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                   FLONG flOptions);
BOOL APIENTRY EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
// The end point is not drawn, so joined segments do not paint a shared pel twice. prclBounds
// bounds the line before clipping.
BOOL APIENTRY EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                        RECTL* prclBounds, MIX mix);

// Blends, gradients and text.
typedef struct _BLENDOBJ {
  // SourceConstantAlpha scales the whole source, 255 leaving it as it is. With AC_SRC_ALPHA in
  // AlphaFormat the source colours must already be multiplied by their alpha: half-transparent
  // pure red is 128, 0, 0 with alpha 128.
  BLENDFUNCTION BlendFunction;
} BLENDOBJ, *PBLENDOBJ;
BOOL APIENTRY EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                            RECTL* prclSrc, BLENDOBJ* pBlendObj);
// iTransColor is compared in the source surface's own format, before colour translation, so an RGB
// value is wrong for an indexed source.
BOOL APIENTRY EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                                RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
// pptfx gives three corners A, B and C in 28.4 fixed point, and the fourth is B + C - A: with
// (0,0), (160,0) and (0,160) it is (160,160), which is 10 pels each way.
BOOL APIENTRY EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
                        ULONG iMode);
// ulMode decides what pMesh points to: GRADIENT_RECT entries of two vertex indexes or
// GRADIENT_TRIANGLE entries of three. nMesh counts these entries, not bytes, and the indexes refer
// to pVertex.
BOOL APIENTRY EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                              PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode);
// With prclOpaque given, that rectangle is filled with pboOpaque before the glyphs are drawn in
// pboFore; NULL leaves the background untouched.
BOOL APIENTRY EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                         BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);

// Glyphs and strings.
ULONG APIENTRY FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);
VOID APIENTRY STROBJ_vEnumStart(STROBJ* pstro);
// Returns TRUE while more glyphs remain, so the batch that comes with FALSE still has to be drawn:
// loop with do and while, not with a plain while. STROBJ_vEnumStart goes back to the first glyph,
// for a second pass over the string.
BOOL APIENTRY STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos);
BOOL APIENTRY STROBJ_bEnumPositionsOnly(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos);
DWORD APIENTRY STROBJ_dwGetCodePage(STROBJ* pstro);

// Services.
HSEMAPHORE APIENTRY EngCreateSemaphore(VOID);
// Acquire and release have to be paired on every path, early returns included, or other threads
// wait for good. The semaphore must no longer be held when it is deleted.
VOID APIENTRY EngAcquireSemaphore(HSEMAPHORE hsem);
VOID APIENTRY EngReleaseSemaphore(HSEMAPHORE hsem);
VOID APIENTRY EngDeleteSemaphore(HSEMAPHORE hsem);
BOOL APIENTRY EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
HANDLE APIENTRY EngLoadModule(LPWSTR pwsz);
// The result points into the loaded module and pulSize receives its length. It is not freed by
// itself and is no longer valid after EngFreeModule.
PVOID APIENTRY EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize);
VOID APIENTRY EngFreeModule(HANDLE h);
VOID APIENTRY EngQueryLocalTime(PENG_TIME_FIELDS ptf);
VOID APIENTRY EngGetCurrentCodePage(PUSHORT OemCodePage, PUSHORT AnsiCodePage);

// Writes a bitmap surface as a PNG file at a host path (UTF-8); hpal gives the colours of indexed
// and bitfield formats (NULL: black and white, a gray ramp, 5-5-5, BGR).
BOOL APIENTRY SaveSurfacePng(SURFOBJ* pso, HPALETTE hpal, const char* pszHostPath);

// Test hooks. The most bytes EngCreateBitmap may allocate for bits (0: no cap).
VOID APIENTRY QvEngineSetAllocationCap(ULONG cjMax);
// Strings the engine builds from now on hand out their glyph positions in batches of this many
// (and have no pgp array); 0 hands them out at once.
VOID APIENTRY QvEngineSetStringBatch(ULONG cGlyphs);
// Whether any thread holds the engine semaphore.
BOOL APIENTRY QvEngineSemaphoreHeld(HSEMAPHORE hsem);
// Whether the calling thread holds the engine semaphore.
BOOL APIENTRY QvEngineSemaphoreHeldByThread(HSEMAPHORE hsem);
// The time EngQueryLocalTime answers from now on (NULL: the real local time).
VOID APIENTRY QvEngineSetLocalTime(const ENG_TIME_FIELDS* ptf);

#ifdef __cplusplus
}

// The checks from here on pin the binary layout for a target with 4-byte pointers and stop a C++
// build when a member is added, moved or resized. C translation units skip them.
static_assert(sizeof(CIECHROMA) == 12, "CIECHROMA is 12 bytes");
// Seven chromaticities of 12 bytes come first, which puts the gammas at 84; nine 4-byte values
// after them give 120.
static_assert(sizeof(COLORINFO) == 120 && offsetof(COLORINFO, RedGamma) == 84, "COLORINFO is 120 bytes");
static_assert(sizeof(DEVHTINFO) == 132 && offsetof(DEVHTINFO, ColorInfo) == 12, "DEVHTINFO is 132 bytes");
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW is 92 bytes");
// An index and a pointer of 4 bytes each. With 8-byte pointers DRVFN would be 16 bytes and this
// check would fail.
static_assert(sizeof(DRVFN) == 8 && sizeof(DRVENABLEDATA) == 12, "driver entry tables");
static_assert(sizeof(GDIINFO) == 304, "GDIINFO is 304 bytes");
static_assert(offsetof(GDIINFO, ptlPhysOffset) == 88 && offsetof(GDIINFO, ciDevice) == 108, "GDIINFO geometry");
static_assert(offsetof(GDIINFO, ulHTPatternSize) == 236 && offsetof(GDIINFO, cxHTPat) == 272, "GDIINFO halftone");
// One 4-byte flag word and three LOGFONTW of 92 bytes put cFonts at 4 + 276 = 280, so this depends
// on the LOGFONTW check above as well.
static_assert(sizeof(DEVINFO) == 300 && offsetof(DEVINFO, cFonts) == 280, "DEVINFO is 300 bytes");
static_assert(offsetof(DEVINFO, iDitherFormat) == 284 && offsetof(DEVINFO, hpalDefault) == 292, "DEVINFO dither");
static_assert(sizeof(SURFOBJ) == 52, "SURFOBJ is 52 bytes");
static_assert(offsetof(SURFOBJ, sizlBitmap) == 16 && offsetof(SURFOBJ, pvScan0) == 32, "SURFOBJ bits");
static_assert(offsetof(SURFOBJ, iUniq) == 40 && offsetof(SURFOBJ, iType) == 48, "SURFOBJ type");
static_assert(sizeof(XLATEOBJ) == 20 && offsetof(XLATEOBJ, pulXlate) == 16, "XLATEOBJ is 20 bytes");
static_assert(sizeof(BRUSHOBJ) == 12, "BRUSHOBJ is 12 bytes");
static_assert(sizeof(LINEATTRS) == 32 && offsetof(LINEATTRS, pstyle) == 24, "LINEATTRS is 32 bytes");
static_assert(sizeof(FONTOBJ) == 44 && offsetof(FONTOBJ, pvConsumer) == 36, "FONTOBJ is 44 bytes");
static_assert(sizeof(GLYPHPOS) == 16 && sizeof(STROBJ) == 36, "GLYPHPOS and STROBJ");
// Without the alignment on POINTQF, a target that aligns 64-bit members to 4 bytes would put ptqD
// at 44 and make the record 60 bytes.
static_assert(sizeof(GLYPHDATA) == 64 && offsetof(GLYPHDATA, ptqD) == 48, "GLYPHDATA is 64 bytes");
static_assert(sizeof(WCRUN) == 8 && sizeof(FD_GLYPHSET) == 24, "glyph sets");
static_assert(sizeof(FD_KERNINGPAIR) == 6 && sizeof(EXTTEXTMETRIC) == 52, "kerning pairs and extended metrics");
static_assert(sizeof(FD_DEVICEMETRICS) == 124 && offsetof(FD_DEVICEMETRICS, cxMax) == 64, "FD_DEVICEMETRICS is 124 bytes");
static_assert(offsetof(FD_DEVICEMETRICS, fdxQuantized) == 76 && offsetof(FD_DEVICEMETRICS, lMinD) == 116,
              "FD_DEVICEMETRICS leading and widths");
static_assert(sizeof(PERBANDINFO) == 20 && sizeof(ENG_TIME_FIELDS) == 16, "band info and time fields");
static_assert(sizeof(BLENDOBJ) == 4, "BLENDOBJ is 4 bytes");
#endif
