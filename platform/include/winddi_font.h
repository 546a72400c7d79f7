// The engine's font queries drivers make: IFIMETRICS and the FONTOBJ functions beyond glyph
// data (FONTOBJ_cGetGlyphs and the STROBJ functions are declared by the engine).
#pragma once

#include <windows.h>
#include <winddi.h>
#include <winddi_geometry.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef SHORT FWORD;


// A font's metrics in design units as the engine describes it; the names are UTF-16 strings at
// the dpwsz offsets from the start of the record.
typedef struct _IFIMETRICS {
  ULONG cjThis;
  ULONG cjIfiExtra;
  PTRDIFF dpwszFamilyName;
  PTRDIFF dpwszStyleName;
  PTRDIFF dpwszFaceName;
  PTRDIFF dpwszUniqueName;
  PTRDIFF dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;
  LONG lCharBias;
  PTRDIFF dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  ULONG flInfo;
  USHORT fsSelection;
  USHORT fsType;
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
} IFIMETRICS, *PIFIMETRICS;

// IFIMETRICS.flInfo
#define FM_INFO_TECH_TRUETYPE 0x00000001
#define FM_INFO_TECH_BITMAP 0x00000002
#define FM_INFO_TECH_STROKE 0x00000004
#define FM_INFO_TECH_OUTLINE_NOT_TRUETYPE 0x00000008
#define FM_INFO_ARB_XFORMS 0x00000010
#define FM_INFO_1BPP 0x00000020
#define FM_INFO_4BPP 0x00000040
#define FM_INFO_8BPP 0x00000080
#define FM_INFO_16BPP 0x00000100
#define FM_INFO_24BPP 0x00000200
#define FM_INFO_32BPP 0x00000400
#define FM_INFO_INTEGER_WIDTH 0x00000800
#define FM_INFO_CONSTANT_WIDTH 0x00001000
#define FM_INFO_NOT_CONTIGUOUS 0x00002000
#define FM_INFO_TECH_MM 0x00004000
#define FM_INFO_RETURNS_OUTLINES 0x00008000
#define FM_INFO_RETURNS_STROKES 0x00010000
#define FM_INFO_RETURNS_BITMAPS 0x00020000
#define FM_INFO_DSIG 0x00040000
#define FM_INFO_RIGHT_HANDED 0x00080000
#define FM_INFO_INTEGRAL_SCALING 0x00100000
#define FM_INFO_90DEGREE_ROTATIONS 0x00200000
#define FM_INFO_OPTICALLY_FIXED_PITCH 0x00400000
#define FM_INFO_DO_NOT_ENUMERATE 0x00800000
#define FM_INFO_ISOTROPIC_SCALING_ONLY 0x01000000
#define FM_INFO_ANISOTROPIC_SCALING_ONLY 0x02000000
#define FM_INFO_TECH_CFF 0x04000000
#define FM_INFO_FAMILY_EQUIV 0x08000000
#define FM_INFO_DBCS_FIXED_PITCH 0x10000000
#define FM_INFO_NONNEGATIVE_AC 0x20000000
#define FM_INFO_IGNORE_TC_RA_ABLE 0x40000000
#define FM_INFO_TECH_TYPE1 0x80000000

// IFIMETRICS.fsSelection
#define FM_SEL_ITALIC 0x0001
#define FM_SEL_UNDERSCORE 0x0002
#define FM_SEL_NEGATIVE 0x0004
#define FM_SEL_OUTLINED 0x0008
#define FM_SEL_STRIKEOUT 0x0010
#define FM_SEL_BOLD 0x0020
#define FM_SEL_REGULAR 0x0040

// The font's metrics; NULL when the font object is not the engine's.
PIFIMETRICS APIENTRY FONTOBJ_pifi(FONTOBJ* pfo);
// The transform from the font's design units (y down) to device pixels.
XFORMOBJ* APIENTRY FONTOBJ_pxoGetXform(FONTOBJ* pfo);
// The whole font file as mapped in memory (for a member of a collection, the collection) and its size.
PVOID APIENTRY FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile);
// The number of glyphs of the font; with phg, the handles 0 .. count - 1 written there.
ULONG APIENTRY FONTOBJ_cGetAllGlyphHandles(FONTOBJ* pfo, HGLYPH* phg);

// Test hooks. Makes one FONTOBJ query fail (fail TRUE) or answer again (FALSE); the queries are
// the QV_FONTQUERY_* values; QV_FONTQUERY_ALL covers them all.
#define QV_FONTQUERY_PIFI 1
#define QV_FONTQUERY_XFORM 2
#define QV_FONTQUERY_GLYPHS 3
#define QV_FONTQUERY_TRUETYPEFILE 4
#define QV_FONTQUERY_ALLGLYPHHANDLES 5
#define QV_FONTQUERY_ALL 0xFFFFFFFF
VOID APIENTRY QvFontsFailQuery(ULONG iQuery, BOOL fail);
// The glyph count FONTOBJ_cGetAllGlyphHandles answers for every font (0: each font's own).
VOID APIENTRY QvFontsSetGlyphCount(ULONG cGlyphs);
// Makes FO_GLYPHBITS of a glyph without ink give bits of 0 x 0 pixels (TRUE) rather than one blank
// pixel at the origin (FALSE, the default).
VOID APIENTRY QvFontsEmptyBlankGlyphs(BOOL fEmpty);
// A font realized from face iFace of a host font file with an em of lEmPixels device pixels (96 dpi
// request). FO_SIM_BOLD and FO_SIM_ITALIC in flFontType are simulated; FO_TYPE_* bits, when given,
// replace the font's own type. A pwszFaceName replaces the IFIMETRICS face name. NULL when the file or
// face cannot be read. QvFontsDeleteFont frees it.
FONTOBJ* APIENTRY QvFontsCreateFont(LPCSTR pszHostPath, LONG iFace, LONG lEmPixels, FLONG flFontType,
                                    LPCWSTR pwszFaceName);
VOID APIENTRY QvFontsDeleteFont(FONTOBJ* pfo);
// The glyph handle of a character in the font (0 when it has none).
ULONG APIENTRY QvFontsGlyphIndex(FONTOBJ* pfo, ULONG ch);
// Makes FONTOBJ_pvTrueTypeFontFile of a font QvFontsCreateFont made answer a copy of these bytes
// (NULL: its own file again).
VOID APIENTRY QvFontsReplaceFile(FONTOBJ* pfo, const VOID* pvFile, ULONG cjFile);

#ifdef __cplusplus
}

static_assert(sizeof(PANOSE) == 10, "PANOSE is 10 bytes");
static_assert(offsetof(IFIMETRICS, jWinCharSet) == 44 && offsetof(IFIMETRICS, fwdUnitsPerEm) == 56,
              "IFIMETRICS header");
static_assert(offsetof(IFIMETRICS, chFirstChar) == 108 && offsetof(IFIMETRICS, ptlBaseline) == 120,
              "IFIMETRICS characters");
static_assert(offsetof(IFIMETRICS, rclFontBox) == 144 && offsetof(IFIMETRICS, panose) == 172, "IFIMETRICS box");
static_assert(sizeof(IFIMETRICS) == 184, "IFIMETRICS is 184 bytes");
#endif
