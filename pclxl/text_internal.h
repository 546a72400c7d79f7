// What the text code's files share: the text state of a device, the font kinds, the attribute ids of
// the text operators and the run's small helpers.
#pragma once

#include <pclxl/device.h>
#include <pclxl/text.h>

// Attribute ids of fonts and text.
#define XL_ATTR_PCL_SELECT_FONT 141
#define XL_ATTR_CHAR_ANGLE 161
#define XL_ATTR_CHAR_SCALE 164
#define XL_ATTR_CHAR_SHEAR 165
#define XL_ATTR_CHAR_SIZE 166
#define XL_ATTR_FONT_NAME 168
#define XL_ATTR_SYMBOL_SET 170
#define XL_ATTR_TEXT_DATA 171
#define XL_ATTR_WRITING_MODE 173
#define XL_ATTR_X_SPACING_DATA 175
#define XL_ATTR_Y_SPACING_DATA 176
#define XL_ATTR_CHAR_BOLD_VALUE 177

// Soft fonts are selected in the Unicode symbol set (18N).
#define XL_SOFT_FONT_SYMBOL_SET 590

// Watermark text mode 10 outlines text when a pen width is given.
#define XL_WATERMARK_OUTLINE_MODE 10
#define XL_R2_MASKPEN 9

inline XlTextState* XlTextStateOf(XlDevice* pDevice) { return pDevice ? pDevice->core.pText : nullptr; }
inline BOOL XlTextIsDeviceFont(const FONTOBJ* pfo) { return (pfo->flFontType & FO_TYPE_DEVICE) != 0; }

// Clears the run's all-zero, never-negative and never-above-255 flags a spacing breaks.
void XlTextNoteSpacing(XlTextState* t, LONG dx, LONG dy);
void XlTextFreeBuffers(XlTextState* t);

// Hands the string's glyph positions to fn (const GLYPHPOS*, ULONG count) -> BOOL: the whole array when
// the string has one, else each batch the enumeration gives. FALSE when fn or the enumeration fails.
template <typename Fn>
BOOL XlTextForEachBatch(STROBJ* pstro, Fn&& fn) {
  if (pstro->pgp) return fn(pstro->pgp, pstro->cGlyphs);
  STROBJ_vEnumStart(pstro);
  BOOL more;
  do {
    ULONG count = 0;
    GLYPHPOS* pgp = nullptr;
    more = STROBJ_bEnum(pstro, &count, &pgp);
    if (more == BOOL(DDI_ERROR)) return FALSE;
    if (count && pgp && !fn(pgp, count)) return FALSE;
  } while (more);
  return TRUE;
}
