// The font of a run: SetFont by name or by PCL selection string, and the character attributes (scale,
// shear, bold, angle, writing mode), each written only when it differs from what the printer has.
#include <pclxl/device_fonts.h>
#include <pclxl/device_internal.h>
#include <pclxl/encoder.h>
#include <pclxl/soft_fonts.h>
#include <pclxl/text.h>
#include <pclxl/xl_tags.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text_internal.h"

namespace {

constexpr ULONG kPaddedNameLength = 16;

struct Selection {
  BOOL fPclString = FALSE;
  BYTE abBytes[XL_FONT_SELECTION_MAX] = {};
  ULONG cb = 0;
  // The pitch or height number that filled the PCL format. It is part of the comparison in
  // XlSelectFont; name selections leave it 0.
  LONG lExtra = 0;
};

bool nameSelection(XlTextState* t, Selection* s);
bool pclSelection(XlTextState* t, Selection* s);
void writeScale(XlEncoder* pEnc, XlCharAttributes& a, LONG w, LONG h, bool neutral);
void writeShear(XlEncoder* pEnc, XlCharAttributes& a, bool shear, INT italicAngle);
void writeBold(XlEncoder* pEnc, XlCharAttributes& a, FLOAT value);
void writeAngle(XlEncoder* pEnc, XlCharAttributes& a, LONG tenths);
void writeWritingMode(XlEncoder* pEnc, XlCharAttributes& a, LONG mode);
void putFloat(BYTE* p, FLOAT v);

}  // namespace

// Selects the font, then brings the character attributes in line with it. XlTextRunFlush calls
// this before it writes any text, since text is drawn with the state in force at that point.
BOOL XlTextRunSetFont(XlDevice* pDevice, FONTOBJ*) {
  XlTextState* t = XlTextStateOf(pDevice);
  if (!XlSelectFont(pDevice)) return FALSE;
  XlEncoder* pEnc = &pDevice->core.encoder;
  XlCharAttributes& a = t->attributes;
  if (t->fDeviceFont || t->fTrueTypeSoftFont) {
    // Scale and shear have to come before the angle: writing either one marks the cached angle
    // unknown, so writeAngle sends it again even when its value has not changed.
    writeScale(pEnc, a, t->lCharWidth, t->lCharHeight, false);
    writeShear(pEnc, a, (t->flFontType & FO_SIM_ITALIC) != 0, pDevice->core.iItalicAngle);
    // iBoldStroke counts ten-thousandths: 150 gives a bold value of 0.015.
    FLOAT bold = (t->flFontType & FO_SIM_BOLD) ? FLOAT(pDevice->core.iBoldStroke * 0.0001) : 0.0f;
    writeBold(pEnc, a, bold);
    writeAngle(pEnc, a, t->lAngle);
    if (pDevice->core.iFontDownloadMode > 1) writeWritingMode(pEnc, a, t->fVertical ? 1 : 0);
  } else {
    // Bitmap characters are drawn as they were sent.
    writeScale(pEnc, a, 0, 0, true);
    writeShear(pEnc, a, false, 0);
    writeBold(pEnc, a, 0.0f);
    writeAngle(pEnc, a, 0);
    writeWritingMode(pEnc, a, 0);
  }
  return TRUE;
}

// Prefers selection by name and falls back to the PCL string. It fails when the font offers
// neither, which for a soft font means that it has no name.
BOOL XlSelectFont(XlDevice* pDevice) {
  XlTextState* t = XlTextStateOf(pDevice);
  if (!t) return FALSE;
  Selection s;
  bool byName = nameSelection(t, &s);
  if (!byName && !pclSelection(t, &s)) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  // lCharHeight is in sixteenths of a pixel and negative for mirrored text. The size takes its
  // magnitude, 800 giving 50.0, and the mirroring travels in the character scale.
  FLOAT size = FLOAT(std::fabs(double(t->lCharHeight)) / 16.0);
  XlFontSelection& c = t->selection;
  // The byte comparison runs only after the lengths agree. Size and symbol set count for PCL
  // strings too, so a change in either sends the selection again.
  bool same = c.fValid && c.fPclString == s.fPclString && c.cb == s.cb &&
              std::memcmp(c.abBytes, s.abBytes, s.cb) == 0 && c.eCharSize == size &&
              c.wSymbolSet == t->wSymbolSet && c.lExtra == s.lExtra;
  if (same) return TRUE;

  // The bytes around the name or string come to 19 at most: 4 for the array head, 14 for the
  // attributes and 1 for the operator.
  BYTE out[XL_FONT_SELECTION_MAX + 32];
  ULONG n = 0;
  out[n++] = XlTag::UByteArray;
  out[n++] = XlTag::UInt16;
  out[n++] = BYTE(s.cb);
  out[n++] = BYTE(s.cb >> 8);
  std::memcpy(out + n, s.abBytes, s.cb);
  n += s.cb;
  out[n++] = XlTag::AttrUByte;
  if (s.fPclString) {
    out[n++] = XL_ATTR_PCL_SELECT_FONT;
  } else {
    out[n++] = XL_ATTR_FONT_NAME;
    out[n++] = XlTag::Real32;
    putFloat(out + n, size);
    n += 4;
    out[n++] = XlTag::AttrUByte;
    out[n++] = XL_ATTR_CHAR_SIZE;
    // The protocol types SymbolSet as uint16.
    out[n++] = XlTag::UInt16;
    out[n++] = BYTE(t->wSymbolSet);
    out[n++] = BYTE(t->wSymbolSet >> 8);
    out[n++] = XlTag::AttrUByte;
    out[n++] = XL_ATTR_SYMBOL_SET;
  }
  out[n++] = XlOp::SetFont;
  XlPutData(&pDevice->core.encoder, out, n);

  // The cache must mirror what was just written, since the next call trusts it to decide whether
  // SetFont can be left out.
  c.fValid = TRUE;
  c.fPclString = s.fPclString;
  std::memcpy(c.abBytes, s.abBytes, sizeof(c.abBytes));
  c.cb = s.cb;
  c.eCharSize = size;
  c.wSymbolSet = t->wSymbolSet;
  c.lExtra = s.lExtra;
  c.iFace = t->iFace;
  return TRUE;
}

// Forgets what the printer was last told, so the next run writes its font and attributes in full.
// Needed whenever the printer's state may no longer match the cache.
void XlTextResetCaches(XlTextState* t) {
  if (!t) return;
  std::memset(&t->selection, 0, sizeof(t->selection));
  std::memset(&t->attributes, 0, sizeof(t->attributes));
  // Angle and writing mode have no valid flag, and 0 is a real value for both. They need values
  // that writeAngle and writeWritingMode are never asked for.
  t->attributes.lAngle = XL_ANGLE_NONE;
  t->attributes.lWritingMode = -1;
}

namespace {

// The font's name, for soft fonts and device fonts that have one; a device font may ask for blank
// padding and its symbol set as a suffix, to 16 bytes.
bool nameSelection(XlTextState* t, Selection* s) {
  const BYTE* name = nullptr;
  ULONG cb = 0;
  if (t->fDeviceFont)
    name = reinterpret_cast<const BYTE*>(XlDeviceFontName(t->pEntry, &cb));
  else if (t->pSoftFont)
    name = XlSoftFontName(t->pSoftFont, &cb);
  // Without a name XlSelectFont goes on to the PCL string.
  if (!name) return false;
  if (cb > XL_FONT_SELECTION_MAX) cb = XL_FONT_SELECTION_MAX;
  s->fPclString = FALSE;
  if (t->fDeviceFont && t->pMetrics && t->pMetrics->fAppendSymbolSet) {
    char suffix[16];
    // A symbol set number is 32 times its numeric part plus the letter's place in the alphabet:
    // 590 is 18 * 32 + 14, which prints as 18N.
    int cs = std::snprintf(suffix, sizeof(suffix), "%d%c", t->wSymbolSet / 32, char(t->wSymbolSet % 32 + 64));
    ULONG room = kPaddedNameLength > ULONG(cs) ? kPaddedNameLength - ULONG(cs) : 0;
    // The suffix keeps its place at the end and the name gives way. With 18N there is room for 13
    // bytes: Courier keeps its 7 and gets 6 blanks, while a longer name is cut at 13.
    ULONG keep = cb < room ? cb : room;
    std::memcpy(s->abBytes, name, keep);
    std::memset(s->abBytes + keep, ' ', room - keep);
    std::memcpy(s->abBytes + room, suffix, size_t(cs));
    s->cb = room + ULONG(cs);
  } else {
    std::memcpy(s->abBytes, name, cb);
    s->cb = cb;
  }
  return true;
}

// The device font's PCL selection string: its format as it stands or filled with three digits of the
// pitch or the height, and the symbol set's escape when the font lists symbol sets.
bool pclSelection(XlTextState* t, Selection* s) {
  if (!t->fDeviceFont || !t->pszSelectFormat || !t->pMetrics) return false;
  const XlFontMetrics* m = t->pMetrics;
  char buffer[XL_FONT_SELECTION_MAX + 1] = {};
  int n;
  if (m->wSelectFlags & XL_SELECT_AS_IS) {
    n = int(t->cchSelectFormat < XL_FONT_SELECTION_MAX ? t->cchSelectFormat : XL_FONT_SELECTION_MAX);
    std::memcpy(buffer, t->pszSelectFormat, size_t(n));
  } else {
    LONG v;
    if (m->wSelectFlags & XL_SELECT_BY_PITCH)
      v = t->lPitch;
    else
      v = t->iResolution > 0 ? MulDiv(std::abs(t->lCharHeight), m->wDesignUnit, 16 * t->iResolution) : 0;
    // MulDiv answers -1 when the result overflows, and a negative number would put minus signs
    // into the escape sequence.
    if (v < 0) v = 0;
    s->lExtra = v;
    // The format was checked to hold exactly three numeric fields.
    n = std::snprintf(buffer, sizeof(buffer), t->pszSelectFormat, int(v / 100), int(v % 100 / 10), int(v % 10));
    if (n < 0) return false;
    // snprintf returns the length the full text would have had, which can exceed the buffer; the
    // copy below relies on this limit.
    if (n > XL_FONT_SELECTION_MAX) n = XL_FONT_SELECTION_MAX;
  }
  if ((m->dwMaskLow || m->dwMaskHigh) && n < XL_FONT_SELECTION_MAX) {
    // Appends the escape that designates the symbol set, for example ESC ( 18N for 590, when the
    // selection still has room.
    int more = std::snprintf(buffer + n, sizeof(buffer) - size_t(n), "\x1b(%d%c", t->wSymbolSet / 32,
                             char(t->wSymbolSet % 32 + 64));
    if (more > 0) n += more;
    if (n > XL_FONT_SELECTION_MAX) n = XL_FONT_SELECTION_MAX;
  }
  s->fPclString = TRUE;
  std::memcpy(s->abBytes, buffer, size_t(n));
  s->cb = ULONG(n);
  return true;
}

// p can be at any offset in the command, so the value is copied rather than stored through a FLOAT
// pointer. A little-endian host gives the same low-byte-first order as the integers written by
// hand.
void putFloat(BYTE* p, FLOAT v) { std::memcpy(p, &v, 4); }

void send(XlEncoder* pEnc, const BYTE* p, ULONG n) { XlPutData(pEnc, p, n); }

void writeScale(XlEncoder* pEnc, XlCharAttributes& a, LONG w, LONG h, bool neutral) {
  FLOAT x = 1.0f, y = 1.0f;
  bool unit = neutral || h == 0;
  if (!unit) {
    // The character size already carries the height, so x holds only the width relative to it. A
    // width of 800 with a height of -1600 gives the scale (0.5, -1).
    x = FLOAT(double(std::labs(w)) / double(std::labs(h)));
    y = h < 0 ? -1.0f : 1.0f;
  }
  if (a.fScaleValid && a.xScale == x && a.yScale == y) return;
  BYTE out[16];
  ULONG n = 0;
  if (unit) {
    out[n++] = XlTag::UByteXY, out[n++] = 1, out[n++] = 1;
  } else {
    out[n++] = XlTag::Real32XY;
    putFloat(out + n, x), n += 4;
    putFloat(out + n, y), n += 4;
  }
  out[n++] = XlTag::AttrUByte, out[n++] = XL_ATTR_CHAR_SCALE, out[n++] = XlOp::SetCharScale;
  send(pEnc, out, n);
  a.fScaleValid = TRUE, a.xScale = x, a.yScale = y;
  a.lAngle = XL_ANGLE_NONE;
}

void writeShear(XlEncoder* pEnc, XlCharAttributes& a, bool shear, INT italicAngle) {
  if (a.fShearValid && (a.fShear != FALSE) == shear) return;
  BYTE out[16];
  ULONG n = 0;
  if (shear) {
    out[n++] = XlTag::Real32XY;
    // italicAngle is in tenths of a degree; the shear is its tangent, so 150 gives about 0.27.
    putFloat(out + n, FLOAT(XlTanDeg(italicAngle / 10.0))), n += 4;
    putFloat(out + n, 0.0f), n += 4;
  } else {
    out[n++] = XlTag::UByteXY, out[n++] = 0, out[n++] = 0;
  }
  out[n++] = XlTag::AttrUByte, out[n++] = XL_ATTR_CHAR_SHEAR, out[n++] = XlOp::SetCharShear;
  send(pEnc, out, n);
  a.fShearValid = TRUE, a.fShear = shear;
  a.lAngle = XL_ANGLE_NONE;
}

void writeBold(XlEncoder* pEnc, XlCharAttributes& a, FLOAT value) {
  if (a.fBoldValid && a.eBold == value) return;
  // Exactly filled: one type byte, four of the value and three for attribute and operator.
  BYTE out[8];
  ULONG n = 0;
  out[n++] = XlTag::Real32;
  putFloat(out + n, value), n += 4;
  out[n++] = XlTag::AttrUByte, out[n++] = XL_ATTR_CHAR_BOLD_VALUE, out[n++] = XlOp::SetCharBoldValue;
  send(pEnc, out, n);
  a.fBoldValid = TRUE, a.eBold = value;
}

void writeAngle(XlEncoder* pEnc, XlCharAttributes& a, LONG tenths) {
  // The remainder keeps the sign of the angle, so negative ones are lifted into 0 to 3599. That
  // way -900 and 2700 count as the same angle in the cache.
  LONG t = tenths % 3600;
  if (t < 0) t += 3600;
  if (a.lAngle == t) return;
  BYTE out[8];
  ULONG n = 0;
  // Quarter turns go out as whole degrees, 2700 as the integer 270; other angles go out as a real,
  // 3150 as 315.0.
  if (t % 900 == 0) {
    SHORT degrees = SHORT(t / 10);
    out[n++] = XlTag::SInt16, out[n++] = BYTE(WORD(degrees)), out[n++] = BYTE(WORD(degrees) >> 8);
  } else {
    out[n++] = XlTag::Real32;
    putFloat(out + n, FLOAT(t * 0.1)), n += 4;
  }
  out[n++] = XlTag::AttrUByte, out[n++] = XL_ATTR_CHAR_ANGLE, out[n++] = XlOp::SetCharAngle;
  send(pEnc, out, n);
  a.lAngle = t;
}

void writeWritingMode(XlEncoder* pEnc, XlCharAttributes& a, LONG mode) {
  if (a.lWritingMode == mode) return;
  BYTE out[] = {XlTag::UByte, BYTE(mode), XlTag::AttrUByte, XL_ATTR_WRITING_MODE, XlOp::SetCharAttributes};
  send(pEnc, out, sizeof(out));
  a.lWritingMode = mode;
}

}  // namespace
