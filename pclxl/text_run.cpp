// The run of a string: its set-up from the call's font, the font transform, the collection of glyph
// codes and advances, and the writing of a run as TextData, spacing arrays and Text.
#include <common/pool.h>
#include <pclxl/device_fonts.h>
#include <pclxl/device_internal.h>
#include <pclxl/encoder.h>
#include <pclxl/soft_fonts.h>
#include <pclxl/text.h>
#include <pclxl/xl_tags.h>

#include <cmath>
#include <cstring>

#include "text_internal.h"

namespace {

BOOL growBuffers(XlTextState* t, ULONG cGlyphs);
void resetRun(XlTextState* t);
POINTL transformVector(const XlTextState* t, double x, double y);
bool claimsFixedAdvance(const XlTextState* t);
// Bytes gathered into a small buffer and handed to the encoder a buffer at a time.
class Chunks {
 public:
  explicit Chunks(XlEncoder* pEnc) : pEnc_(pEnc) {}
  // Sends whatever is still buffered when the object goes out of scope. A copy would hold the same
  // pending bytes and send them twice, so the object is passed by reference, as putArrayHead takes
  // it.
  ~Chunks() { flush(); }
  void put(BYTE b) {
    if (n_ == sizeof(buffer_)) flush();
    buffer_[n_++] = b;
  }
  void flush() {
    if (n_) XlPutData(pEnc_, buffer_, n_);
    n_ = 0;
  }

 private:
  XlEncoder* pEnc_;
  BYTE buffer_[4096];
  DWORD n_ = 0;
};

void putArrayHead(Chunks& out, BYTE type, ULONG count);

}  // namespace

// Fills the text state from the string and its font and leaves an empty run. It has to come before
// XlTextRunTransform, which reads lEm and pifi, and before XlTextRunCollect, which reads flAccel
// and the symbol set.
BOOL XlTextRunBegin(XlDevice* pDevice, STROBJ* pstro, FONTOBJ* pfo) {
  XlTextState* t = XlTextStateOf(pDevice);
  if (!t) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  t->flAccel = pstro->flAccel;
  t->dwCodePage = STROBJ_dwGetCodePage(pstro);
  t->flFontType = pfo->flFontType;
  t->iFace = pfo->iFace;
  t->iUniq = pfo->iUniq;
  t->fDeviceFont = XlTextIsDeviceFont(pfo);
  t->pEntry = nullptr;
  t->pMetrics = nullptr;
  t->pszSelectFormat = nullptr;
  t->cchSelectFormat = 0;
  // The soft font fields are cleared for each string, so a soft font has to be put back before
  // XlTextRunCollect passes pSoftFont to XlSoftGlyphCode.
  t->pSoftFont = nullptr;
  t->fTrueTypeSoftFont = FALSE;
  if (t->fDeviceFont) {
    t->pEntry = XlDeviceFontEntryOf(pDevice, pfo->iFace);
    if (!t->pEntry) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
    t->pMetrics = t->pEntry->pMetrics;
    t->pszSelectFormat = XlDeviceFontSelectFormat(t->pEntry, &t->cchSelectFormat);
    t->wSymbolSet = XlDeviceFontSymbolSet(t->pEntry);
    t->pifi = XlDeviceFontIfi(t->pEntry);
  } else {
    t->wSymbolSet = XL_SOFT_FONT_SYMBOL_SET;
    t->pifi = FONTOBJ_pifi(pfo);
  }
  if (!t->pifi) return FALSE;
  // A font without a positive em size counts as 2048 units, so the vectors built from lEm do not
  // collapse to zero or flip.
  t->lEm = t->pifi->fwdUnitsPerEm > 0 ? t->pifi->fwdUnitsPerEm : 2048;
  if (!growBuffers(t, pstro->cGlyphs)) return FALSE;
  resetRun(t);
  const WCHAR* face = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(t->pifi) + t->pifi->dpwszFaceName);
  // dpwszFaceName is a byte offset from the start of the metrics. A leading 0x40, the at sign, is
  // how Windows marks the vertical variant of a face; XlTextRunSetFont turns the flag into writing
  // mode 1.
  t->fVertical = t->pifi->dpwszFaceName > 0 && face[0] == 0x40;
  return TRUE;
}

// Measures the font by sending em-long vectors through its transform, so height and width come out
// in sixteenths of a pixel. With lEm 1000 and eM22 0.05 the height is 50 pixels, and lCharHeight
// is 800.
BOOL XlTextRunTransform(XlDevice* pDevice, FONTOBJ* pfo) {
  XlTextState* t = XlTextStateOf(pDevice);
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
  if (!t || !pxo) return FALSE;
  t->pxo = pxo;
  XFORMOBJ_iGetXform(pxo, &t->xform);
  const double em = double(t->lEm);
  POINTL up = transformVector(t, 0, em);
  POINTL across = transformVector(t, em, 0);
  // A transform that mirrors turns (1000, 0) and (1000, 1000) the other way round.
  POINTL a = transformVector(t, 1000, 0), b = transformVector(t, 1000, 1000);
  // The product has the sign of the transform's determinant. The identity gives a = (16000, 0) and
  // b = (16000, 16000), hence a positive value; with eM22 at -1, b.y is -16000 and the value is
  // negative. The height then turns negative, which writeScale sends as a y scale of -1. The
  // factors are widened because large vectors would overflow 32 bits.
  long long cross = (long long)a.x * b.y - (long long)a.y * b.x;
  t->lCharHeight = XlHypot(up.x, up.y);
  if (cross < 0) t->lCharHeight = -t->lCharHeight;
  t->lCharWidth = XlHypot(across.x, across.y);
  t->lAngle = XlAngleOfVector(across.x, across.y);
  t->lPitch = 0;
  if (t->fDeviceFont) {
    POINTL average = transformVector(t, t->pifi->fwdAveCharWidth, 0);
    LONG length = XlHypot(average.x, average.y);
    // The pitch is in hundredths of a character per resolution unit: at 600 dots, an average width
    // of 60 pixels is a length of 960, and 600 * 1600 / 960 gives 1000, that is 10.00.
    t->lPitch = length > 0 ? MulDiv(t->iResolution, 1600, length) : 0;
  }
  return TRUE;
}

// Turns each glyph into a code and a position for XlTextRunAdd. The last run is still pending on
// return, so the caller has to finish with XlTextRunFlush.
BOOL XlTextRunCollect(XlDevice* pDevice, STROBJ* pstro, FONTOBJ* pfo) {
  XlTextState* t = XlTextStateOf(pDevice);
  if (!t) return FALSE;
  const bool defaultPlacement = (t->flAccel & SO_FLAG_DEFAULT_PLACEMENT) != 0;
  const bool carry = defaultPlacement && claimsFixedAdvance(t);
  const WCHAR* text = pstro->pwszOrg;
  ULONG index = 0;  // of the glyph in the whole string
  POINTL carried = {0, 0};

  auto batch = [&](const GLYPHPOS* pgp, ULONG count) -> BOOL {
    for (ULONG i = 0; i < count; ++i, ++index) {
      const GLYPHPOS& gp = pgp[i];
      // The first glyph of a batch takes the engine's position even when advances are carried, so
      // rounding errors do not build up from one batch to the next.
      POINTL at = (i == 0 || !carry) ? gp.ptl : carried;
      LONG wc = text ? LONG(text[index]) : -1;
      WORD code;
      if (t->fDeviceFont) {
        WORD symbolSet = t->wSymbolSet;
        // Without the string's text the glyph handle stands in for the character. When the font
        // has no code for it, the handle itself becomes the code and the symbol set stays as it
        // was.
        if (!XlDeviceFontCode(t->pEntry, WCHAR(wc >= 0 ? wc : LONG(gp.hg)), &code, &symbolSet)) {
          code = WORD(gp.hg);
          symbolSet = t->wSymbolSet;
        }
        if (symbolSet != t->wSymbolSet) {
          // Another symbol set needs its own SetFont: what is pending goes out first.
          if (!XlTextRunFlush(pDevice, pfo)) return FALSE;
          // This must follow the flush: XlTextRunFlush selects the font by wSymbolSet, and the
          // pending codes belong to the old set.
          t->wSymbolSet = symbolSet;
        }
        if (!XlTextRunAdd(pDevice, pfo, code, at.x, at.y)) return FALSE;
        if (defaultPlacement) {
          LONG w7200 = XlDeviceFontWidth7200(t->pEntry, gp.hg);
          // The width is in 7200ths of an em: 3600 with lEm 1000 is 500 font units.
          POINTL advance = transformVector(t, double(w7200) * double(t->lEm) / 7200.0, 0);
          // The advance comes in 28.4 units; positions are pixels.
          carried = {at.x + (advance.x + 8) / 16, at.y + (advance.y + 8) / 16};
        }
      } else {
        code = XlSoftGlyphCode(t->pSoftFont, gp.hg, wc);
        if (!XlTextRunAdd(pDevice, pfo, code, at.x, at.y)) return FALSE;
        if (defaultPlacement) {
          if (pstro->ulCharInc)
            carried = {at.x + LONG(pstro->ulCharInc), at.y};
          else if (i + 1 < count)
            carried = pgp[i + 1].ptl;
        }
      }
    }
    return TRUE;
  };

  return XlTextForEachBatch(pstro, batch);
}

// Appends a glyph and completes the spacing of the one before it. Glyphs at x 100, 130 and 165
// give the X spacings 30, 35 and 0.
BOOL XlTextRunAdd(XlDevice* pDevice, FONTOBJ* pfo, WORD code, LONG x, LONG y) {
  XlTextState* t = XlTextStateOf(pDevice);
  if (t->cCodes == XL_TEXT_RUN_MAX) {
    // The arrays' counts are 16-bit: the run goes out and a new one starts at this glyph.
    if (!XlTextRunFlush(pDevice, pfo)) return FALSE;
  }
  if (t->cCodes >= t->cCapacity && !growBuffers(t, t->cCodes + 1)) return FALSE;
  ULONG n = t->cCodes;
  if (n == 0) {
    t->ptStart = {x, y};
  } else {
    // The previous glyph's advance reaches this one.
    LONG* prev = t->pSpacing + 2 * (n - 1);
    prev[0] = x - t->ptLast.x;
    prev[1] = y - t->ptLast.y;
    XlTextNoteSpacing(t, prev[0], prev[1]);
  }
  t->pCodes[n] = code;
  // The advance of the newest glyph is not known yet. The last glyph of a run keeps the zero, so
  // the spacing arrays have as many entries as there are codes.
  t->pSpacing[2 * n] = 0;
  t->pSpacing[2 * n + 1] = 0;
  if (code > 0xFF) t->fByteCodes = FALSE;
  t->cCodes = n + 1;
  t->ptLast = {x, y};
  return TRUE;
}

// An empty run succeeds without writing anything. When the font cannot be selected the run stays
// pending, because resetRun is not reached.
BOOL XlTextRunFlush(XlDevice* pDevice, FONTOBJ* pfo) {
  XlTextState* t = XlTextStateOf(pDevice);
  if (!t || t->cCodes == 0) return TRUE;
  if (!XlTextRunSetFont(pDevice, pfo)) return FALSE;
  XlEncoder* pEnc = &pDevice->core.encoder;
  if (t->fCursor) {
    XlSetCursor(pEnc, t->ptStart.x, t->ptStart.y);
    t->fCursor = FALSE;
  }
  const ULONG n = t->cCodes;
  Chunks out(pEnc);
  // One code above 0xFF widens the whole array to two bytes per code, low byte first: 0x0141 goes
  // out as 41 01.
  putArrayHead(out, t->fByteCodes ? XlTag::UByteArray : XlTag::UInt16Array, n);
  for (ULONG i = 0; i < n; ++i) {
    out.put(BYTE(t->pCodes[i]));
    if (!t->fByteCodes) out.put(BYTE(t->pCodes[i] >> 8));
  }
  out.put(XlTag::AttrUByte);
  out.put(XL_ATTR_TEXT_DATA);
  const struct {
    bool zero;
    bool bytes;
    int axis;
    BYTE attr;
  } arrays[2] = {{t->fXZero != FALSE, t->fXNonNegative && t->fXByte, 0, XL_ATTR_X_SPACING_DATA},
                 {t->fYZero != FALSE, t->fYNonNegative && t->fYByte, 1, XL_ATTR_Y_SPACING_DATA}};
  for (const auto& a : arrays) {
    // An axis without movement needs no array, so plain horizontal text writes X spacing alone.
    if (a.zero) continue;
    putArrayHead(out, a.bytes ? XlTag::UByteArray : XlTag::SInt16Array, n);
    for (ULONG i = 0; i < n; ++i) {
      LONG v = t->pSpacing[2 * i + size_t(a.axis)];
      if (a.bytes) {
        out.put(BYTE(v));
      } else {
        // Spacing is a signed 16-bit value here; a larger jump is held at the limit instead of
        // wrapping to the opposite direction.
        SHORT sv = SHORT(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
        out.put(BYTE(WORD(sv)));
        out.put(BYTE(WORD(sv) >> 8));
      }
    }
    out.put(XlTag::AttrUByte);
    out.put(a.attr);
  }
  if (t->fOutline) {
    out.put(XlOp::TextPath);
    out.put(XlOp::PaintPath);
  } else {
    out.put(XlOp::Text);
  }
  out.flush();
  resetRun(t);
  return TRUE;
}

// The flags are only ever cleared here. A dx of -5 leaves fXByte set and a dx of 300 leaves
// fXNonNegative set, so byte spacing needs both flags.
void XlTextNoteSpacing(XlTextState* t, LONG dx, LONG dy) {
  if (dx) t->fXZero = FALSE;
  if (dx < 0) t->fXNonNegative = FALSE;
  if (dx > 255) t->fXByte = FALSE;
  if (dy) t->fYZero = FALSE;
  if (dy < 0) t->fYNonNegative = FALSE;
  if (dy > 255) t->fYByte = FALSE;
}

void XlTextFreeBuffers(XlTextState* t) {
  PoolFree(t->pCodes);
  PoolFree(t->pSpacing);
  t->pCodes = nullptr;
  t->pSpacing = nullptr;
  t->cCapacity = 0;
  t->cCodes = 0;
}

namespace {

BOOL growBuffers(XlTextState* t, ULONG cGlyphs) {
  if (cGlyphs > XL_TEXT_RUN_MAX) cGlyphs = XL_TEXT_RUN_MAX;
  if (cGlyphs == 0) cGlyphs = 1;
  if (cGlyphs <= t->cCapacity) return TRUE;
  // Each new block is stored at once, while cCapacity is raised only after both succeed. If the
  // second call fails, the state still owns valid blocks and the old capacity holds for both.
  WORD* codes = static_cast<WORD*>(PoolRealloc(t->pCodes, SIZE_T(cGlyphs) * sizeof(WORD)));
  if (!codes) return XlFail(ERROR_NOT_ENOUGH_MEMORY, FALSE);
  t->pCodes = codes;
  LONG* spacing = static_cast<LONG*>(PoolRealloc(t->pSpacing, SIZE_T(cGlyphs) * 2 * sizeof(LONG)));
  if (!spacing) return XlFail(ERROR_NOT_ENOUGH_MEMORY, FALSE);
  t->pSpacing = spacing;
  t->cCapacity = cGlyphs;
  return TRUE;
}

void resetRun(XlTextState* t) {
  t->cCodes = 0;
  t->fCursor = TRUE;
  // The flags start set, as for a run without spacing; XlTextNoteSpacing and XlTextRunAdd clear
  // them as values arrive.
  t->fXZero = t->fXNonNegative = t->fXByte = TRUE;
  t->fYZero = t->fYNonNegative = t->fYByte = TRUE;
  t->fByteCodes = TRUE;
}

// A vector of font units through the font transform without its translation, in 28.4 units.
POINTL transformVector(const XlTextState* t, double x, double y) {
  const XFORML& m = t->xform;
  double dx = (x * m.eM11 + y * m.eM21) * 16.0;
  double dy = (x * m.eM12 + y * m.eM22) * 16.0;
  // Results are held within 2e9 so that they fit a LONG whatever the transform.
  auto clamp = [](double v) { return LONG(v > 2e9 ? 2e9 : v < -2e9 ? -2e9 : std::lround(v)); };
  return {clamp(dx), clamp(dy)};
}

// Whether the font gives every glyph the same advance, so default-placed positions can be carried.
bool claimsFixedAdvance(const XlTextState* t) {
  if (t->fDeviceFont) return t->pMetrics && (t->pMetrics->bFlags & XL_FONT_FLAG_WIDTHS) != 0;
  return t->pifi && (t->pifi->jWinPitchAndFamily & 1) != 0;
}

void putArrayHead(Chunks& out, BYTE type, ULONG count) {
  out.put(type);
  out.put(XlTag::UInt16);
  // The count goes out low byte first in 16 bits: 300 becomes 2C 01. XL_TEXT_RUN_MAX keeps runs
  // within that width.
  out.put(BYTE(count));
  out.put(BYTE(count >> 8));
}

}  // namespace
