// Colour spaces, brush and pen sources, and raster patterns with their two-slot cache.
#include "encoder_internal.h"

#include <pclxl/config.h>
#include <pclxl/device.h>

#include <vector>

using xlenc::Out;

namespace {

// Bitmap patterns use ids 4 and 5, hatches 8 and 9. In macro mode the shift of 8 makes them 12 and
// 13, 16 and 17, so the four ranges do not overlap.
constexpr SHORT kFirstBitmapId = 4;
constexpr SHORT kFirstHatchId = 8;
constexpr SHORT kMacroIdShift = 8;
constexpr DWORD kLastHatch = 5;
constexpr DWORD kMaxUnpaddedRow = 8192;
// A gray palette from a colour table: matches no two-colour palette.
constexpr BYTE kGrayPaletteTable = 1;

enum class Source { Brush, Pen };

// Pointers to one source's fields in the graphics state, with its attribute and operator, so that
// setSource serves brush and pen with the same code. Writing through them changes the state
// itself.
struct SourceCache {
  BOOL* pfNull;
  BOOL* pfPattern;
  SHORT* psPatternId;
  DWORD* pdwRgb;
  BYTE* pbGray;
  BYTE nullAttr;
  BYTE op;
};

SourceCache cacheOf(XlGraphicsState& s, Source which) {
  if (which == Source::Brush)
    return {&s.fBrushNull, &s.fBrushPattern, &s.sBrushPatternId, &s.dwBrushRgb, &s.bBrushGray,
            XlAttr::NullBrush, XlOp::SetBrushSource};
  return {&s.fPenNull, &s.fPenPattern, &s.sPenPatternId, &s.dwPenRgb, &s.bPenGray, XlAttr::NullPen,
          XlOp::SetPenSource};
}

// Uses the low byte alone, so callers can pass a shifted colour without masking it.
BYTE tone(const XlEncoder* pEnc, ULONG v) { return pEnc->abTone[v & 0xFF]; }

// What the printer is sent for a colour on a gray device.
BYTE toneGray(const XlEncoder* pEnc, ULONG color) { return tone(pEnc, XlGrayOf(pEnc, color)); }

// The pattern scale factors: as set, else from the model's resolution data, else resolution / 150.
POINTL patternScale(const XlEncoder* pEnc) {
  // After XlEncoderInit both factors are at least 1 and the function returns at once; the rest
  // serves an encoder whose factors are not set. In the last step 600 dpi gives 4, and 72 dpi
  // gives 0, which is raised to 1.
  POINTL scale{pEnc->xPatternScale, pEnc->yPatternScale};
  if (scale.x >= 1 && scale.y >= 1) return scale;
  const XlDevice* pDevice = pEnc->pDevice;
  if (pDevice && pDevice->pInstance && pDevice->pSettings) {
    XlRasterUnits units = XlCfgRasterUnits(pDevice->pInstance, pDevice->pSettings);
    return POINTL{units.xPer150, units.yPer150};
  }
  LONG x = pEnc->xResolution / 150, y = pEnc->yResolution / 150;
  return POINTL{x > 0 ? x : 1, y > 0 ? y : 1};
}

// Must follow each SetColorSpace: the cached brush, pen, pattern slots and colour treatment no
// longer count afterwards and are sent again when next needed.
void colourSpaceWritten(XlEncoder* pEnc) {
  XlInvalidateSources(pEnc);
  pEnc->state.dwColorTreatment = 0;
}

// Bits per pixel of an engine format; 0 for one the pattern writer does not take.
DWORD bitsPerPixel(ULONG iFormat) {
  switch (iFormat) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

// ibColors counts from the start of the record, not from the end of its header.
const ULONG* colourTable(const XlRealizedBrush* pBrush) {
  return pBrush->cColors ? reinterpret_cast<const ULONG*>(reinterpret_cast<const BYTE*>(pBrush) + pBrush->ibColors)
                         : nullptr;
}

// The rows and the colour table lie inside the record.
bool brushIsSound(const XlRealizedBrush* pBrush) {
  if (pBrush->cbTotal < sizeof(XlRealizedBrush) || pBrush->cx <= 0 || pBrush->cy <= 0) return false;
  // Width and height are sent as 16-bit attributes, so larger values could not be expressed.
  if (pBrush->cx > 0xFFFF || pBrush->cy > 0xFFFF) return false;
  // 16 and 32 bits are refused here although bitsPerPixel knows them, because XlDefinePattern has
  // no colour depth for them.
  DWORD bpp = pBrush->iFormat == BMF_16BPP || pBrush->iFormat == BMF_32BPP ? 0 : bitsPerPixel(pBrush->iFormat);
  if (!bpp) return false;
  // Bytes per row, rounded up: 10 pixels at 1 bit give 1 + 1 = 2. The sizes are computed in 64
  // bits, so large strides and heights do not wrap around.
  unsigned long long rowBytes = (unsigned long long)(pBrush->cx) * bpp / 8 + ((pBrush->cx * bpp) % 8 ? 1 : 0);
  long long signedStride = pBrush->lStride;
  // A negative stride marks rows stored bottom-up, so its magnitude is what counts. It is negated
  // in 64 bits, where even the smallest LONG has a positive counterpart.
  unsigned long long stride = (unsigned long long)(signedStride < 0 ? -signedStride : signedStride);
  if (stride < rowBytes) return false;
  unsigned long long pixelsEnd = sizeof(XlRealizedBrush) + stride * (unsigned long long)pBrush->cy;
  if (pixelsEnd > pBrush->cbTotal) return false;
  if (pBrush->cColors) {
    unsigned long long tableEnd = (unsigned long long)pBrush->ibColors + 4ull * pBrush->cColors;
    // The table is read as ULONGs, so its offset must be a multiple of 4, and it may not overlap
    // the header.
    if (pBrush->ibColors < sizeof(XlRealizedBrush) || pBrush->ibColors % 4 || tableEnd > pBrush->cbTotal)
      return false;
  }
  return true;
}

const XlRealizedBrush* realizedBrush(BRUSHOBJ* pbo) {
  // A brush the engine has already realized is reused; otherwise the engine is asked to realize it
  // now, which can fail and give null.
  void* p = pbo->pvRbrush ? pbo->pvRbrush : BRUSHOBJ_pvGetRbrush(pbo);
  const XlRealizedBrush* pBrush = static_cast<const XlRealizedBrush*>(p);
  return pBrush && brushIsSound(pBrush) ? pBrush : nullptr;
}

// The pattern id for a realized brush, defining the pattern when the printer does not hold it yet.
SHORT patternId(XlEncoder* pEnc, const XlRealizedBrush* pBrush) {
  XlGraphicsState& s = pEnc->state;
  SHORT shift = pEnc->fMacro ? kMacroIdShift : 0;
  if (pBrush->iHatch <= kLastHatch) {
    // Hatches are not cached. Each use defines the pattern again under the other of the two ids,
    // and the changed id is what makes setSource select the new pattern.
    SHORT id = SHORT(kFirstHatchId + s.sHatchToggle + shift);
    s.sHatchToggle = SHORT(s.sHatchToggle ? 0 : 1);
    XlDefinePattern(pEnc, id, pBrush);
    return id;
  }
  // A slot holds the leading DWORDs of the record it was defined from, and a match is judged on
  // these, without a look at the pixels.
  const DWORD* pHeader = reinterpret_cast<const DWORD*>(pBrush);
  bool in0 = std::memcmp(s.adwBitmapSlots[0], pHeader, sizeof(s.adwBitmapSlots[0])) == 0;
  bool in1 = std::memcmp(s.adwBitmapSlots[1], pHeader, sizeof(s.adwBitmapSlots[1])) == 0;
  // A hit points the toggle at the other slot, so the pattern just used is not the next to be
  // replaced. With A in slot 0 and B in slot 1, using A again and then C replaces B.
  if (in1) {
    s.sBitmapToggle = 0;
    return SHORT(kFirstBitmapId + 1 + shift);
  }
  if (in0) {
    s.sBitmapToggle = 1;
    return SHORT(kFirstBitmapId + shift);
  }
  // On a miss the toggle names the slot to overwrite, and the new pattern takes over that slot's
  // id.
  SHORT slot = s.sBitmapToggle ? 1 : 0;
  SHORT id = SHORT(kFirstBitmapId + slot + shift);
  XlDefinePattern(pEnc, id, pBrush);
  std::memcpy(s.adwBitmapSlots[slot], pHeader, sizeof(s.adwBitmapSlots[slot]));
  s.sBitmapToggle = SHORT(slot ? 0 : 1);
  return id;
}

// Handles three cases: no brush, a solid colour and a pattern. Each compares with the cache and
// sends the source just when it differs. The cached colour counts only while neither the null flag
// nor the pattern flag is set, which is why both are tested with it.
BOOL setSource(XlEncoder* pEnc, BRUSHOBJ* pbo, Source which) {
  XlGraphicsState& s = pEnc->state;
  SourceCache c = cacheOf(s, which);
  if (!pbo) {
    if (!*c.pfNull) Out(pEnc).ubyteAttr(0, c.nullAttr).op(c.op);
    *c.pfNull = TRUE;
    *c.pfPattern = FALSE;
    return TRUE;
  }
  ULONG color = pbo->iSolidColor;
  // An iSolidColor of 0xFFFFFFFF means the brush is not solid and has to be realized as a pattern.
  if (color != 0xFFFFFFFF) {
    if (!pEnc->fColour) {
      // Compared after weighting and tone mapping, so two colours that end in the same gray cause
      // no output. The colour branch below compares the unmapped value.
      BYTE v = toneGray(pEnc, color);
      if (v != *c.pbGray || *c.pfNull || *c.pfPattern) Out(pEnc).ubyteAttr(v, XlAttr::GrayLevel).op(c.op);
      *c.pbGray = v;
    } else {
      if (color != *c.pdwRgb || *c.pfNull || *c.pfPattern) {
        Out o(pEnc);
        o.ubyteArray(3).raw(tone(pEnc, color)).raw(tone(pEnc, color >> 8)).raw(tone(pEnc, color >> 16));
        o.attr(XlAttr::RGBColor).op(c.op);
      }
      *c.pdwRgb = color;
    }
    *c.pfNull = FALSE;
    *c.pfPattern = FALSE;
    return TRUE;
  }
  const XlRealizedBrush* pBrush = realizedBrush(pbo);
  if (!pBrush) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ULONG* pTable = colourTable(pBrush);
  if (which == Source::Pen && pTable) {
    // Only a brush chooses the colour space; an indexed pen pattern would have no palette.
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (which == Source::Brush) {
    // Saved before the colour space is set, because that clears the cached treatment. One that was
    // set for this call is then sent again with the saved value.
    DWORD treatment = s.dwColorTreatment;
    if (pEnc->fColour)
      pTable ? XlSetColorSpaceRGBTable(pEnc, pTable, pBrush->cColors) : XlSetColorSpaceRGB(pEnc);
    else
      pTable ? XlSetColorSpaceGrayTable(pEnc, pTable, pBrush->cColors) : XlSetColorSpaceGray(pEnc);
    if (pEnc->dwCallFlags & XL_CALL_TREATMENT_SET) {
      pEnc->dwCallFlags &= ~DWORD(XL_CALL_TREATMENT_SET);
      XlSetColorTreatment(pEnc, treatment);
    }
  }
  // Must follow the colour space, since a newly written one empties the pattern slots. With a
  // colour table the space is written each time, so an indexed pattern is also defined each time.
  SHORT id = patternId(pEnc, pBrush);
  // After XlInvalidateSources the cached id is -1, which no pattern uses, so the source is sent.
  if (!*c.pfPattern || *c.psPatternId != id) Out(pEnc).sint16Attr(id, XlAttr::PatternSelectID).op(c.op);
  *c.psPatternId = id;
  *c.pfPattern = TRUE;
  *c.pfNull = FALSE;
  return TRUE;
}

// The palette entries of a colour table, tone-mapped, as gray bytes or as three bytes each.
void putPalette(XlEncoder* pEnc, BYTE space, const ULONG* pColors, ULONG cColors) {
  Out o(pEnc);
  o.ubyteAttr(space, XlAttr::ColorSpace).ubyteAttr(XlEnum::e8BitPalette, XlAttr::PaletteDepth);
  // Three colours take 3 bytes in gray and 9 in RGB.
  o.ubyteArray(space == XlEnum::eGray ? cColors : 3 * cColors);
  for (ULONG i = 0; i < cColors; ++i) {
    if (space == XlEnum::eGray)
      o.raw(toneGray(pEnc, pColors[i]));
    else
      o.raw(tone(pEnc, pColors[i])).raw(tone(pEnc, pColors[i] >> 8)).raw(tone(pEnc, pColors[i] >> 16));
  }
  o.attr(XlAttr::PaletteData).op(XlOp::SetColorSpace);
}

}  // namespace

// The weights count in 256ths, red in the lowest byte of the colour, and the 128 rounds to the
// nearest. With weights that add up to 256, white gives (65280 + 128) >> 8 = 255. The tone table
// is not applied here; toneGray does that.
BYTE XlGrayOf(const XlEncoder* pEnc, ULONG color) {
  ULONG r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  ULONG gray = (r * ULONG(pEnc->aiGrayWeights[0]) + g * ULONG(pEnc->aiGrayWeights[1]) +
                b * ULONG(pEnc->aiGrayWeights[2]) + 128) >> 8;
  return BYTE(gray);
}

// Fills the cache with values that force the next source to be sent: the null flag is off for a
// null source, the pattern flag is on for a solid colour, and the id is -1 for a pattern. Sends
// nothing itself. The zeroed slots also make bitmap patterns be defined again.
void XlInvalidateSources(XlEncoder* pEnc) {
  XlGraphicsState& s = pEnc->state;
  s.fBrushNull = FALSE;
  s.fPenNull = FALSE;
  s.fBrushPattern = TRUE;
  s.fPenPattern = TRUE;
  s.sBrushPatternId = -1;
  s.sPenPatternId = -1;
  s.wPenWidth = 0xFFFF;
  std::memset(s.adwBitmapSlots, 0, sizeof(s.adwBitmapSlots));
}

void XlSetColorSpaceGray(XlEncoder* pEnc) {
  XlGraphicsState& s = pEnc->state;
  if (s.bColorSpace == XL_CS_GRAY) return;
  Out(pEnc).ubyteAttr(XlEnum::eGray, XlAttr::ColorSpace).op(XlOp::SetColorSpace);
  s.bColorSpace = XL_CS_GRAY;
  s.bGrayPaletteKind = XL_GRAY_PALETTE_NONE;
  colourSpaceWritten(pEnc);
}

void XlSetColorSpaceRGB(XlEncoder* pEnc) {
  XlGraphicsState& s = pEnc->state;
  if (s.bColorSpace == XL_CS_RGB) return;
  Out(pEnc).ubyteAttr(XlEnum::eRGB, XlAttr::ColorSpace).op(XlOp::SetColorSpace);
  s.bColorSpace = XL_CS_RGB;
  s.abPalette[0] = 0;
  colourSpaceWritten(pEnc);
}

// Compares the two entries after tone mapping and returns when the same two-colour palette is
// already in force.
void XlSetColorSpaceGray2(XlEncoder* pEnc, ULONG fg, ULONG bg) {
  XlGraphicsState& s = pEnc->state;
  BYTE entries[2] = {toneGray(pEnc, fg), toneGray(pEnc, bg)};
  if (s.bColorSpace == XL_CS_GRAY && s.bGrayPaletteKind == XL_GRAY_PALETTE_TWO && s.abPalette[0] == entries[0] &&
      s.abPalette[1] == entries[1])
    return;
  Out o(pEnc);
  o.ubyteAttr(XlEnum::eGray, XlAttr::ColorSpace).ubyteAttr(XlEnum::e8BitPalette, XlAttr::PaletteDepth);
  o.ubyteArray(2).raw(entries[0]).raw(entries[1]).attr(XlAttr::PaletteData).op(XlOp::SetColorSpace);
  o.send();
  s.bColorSpace = XL_CS_GRAY;
  s.bGrayPaletteKind = XL_GRAY_PALETTE_TWO;
  s.abPalette[0] = entries[0];
  s.abPalette[1] = entries[1];
  colourSpaceWritten(pEnc);
}

// Sent on each call without a comparison. The 1 in abPalette[0] marks a palette in force, where
// XlSetColorSpaceRGB writes 0.
void XlSetColorSpaceRGB2(XlEncoder* pEnc, ULONG fg, ULONG bg) {
  ULONG colors[2] = {fg, bg};
  putPalette(pEnc, XlEnum::eRGB, colors, 2);
  pEnc->state.bColorSpace = XL_CS_RGB;
  pEnc->state.abPalette[0] = 1;
  colourSpaceWritten(pEnc);
}

// A null table is sent as a palette without entries. The palette kind stored here differs from the
// two-colour one, so XlSetColorSpaceGray2 cannot take this table for its own palette.
void XlSetColorSpaceGrayTable(XlEncoder* pEnc, const ULONG* pTable, ULONG cEntries) {
  putPalette(pEnc, XlEnum::eGray, pTable, pTable ? cEntries : 0);
  pEnc->state.bColorSpace = XL_CS_GRAY;
  pEnc->state.bGrayPaletteKind = kGrayPaletteTable;
  colourSpaceWritten(pEnc);
}

void XlSetColorSpaceRGBTable(XlEncoder* pEnc, const ULONG* pTable, ULONG cEntries) {
  putPalette(pEnc, XlEnum::eRGB, pTable, pTable ? cEntries : 0);
  pEnc->state.bColorSpace = XL_CS_RGB;
  pEnc->state.abPalette[0] = 1;
  colourSpaceWritten(pEnc);
}

BOOL XlSetBrushSource(XlEncoder* pEnc, BRUSHOBJ* pbo) { return setSource(pEnc, pbo, Source::Brush); }

BOOL XlSetPenSource(XlEncoder* pEnc, BRUSHOBJ* pbo) { return setSource(pEnc, pbo, Source::Pen); }

// True just when leaving out the padding shortens the rows. At 8 bits, 10 pixels make 10 bytes and
// qualify; 8 pixels already end on a multiple of 4. At 1 bit, 10 pixels do not fill whole bytes
// and stay padded.
BOOL XlRowsUnpadded(const XlEncoder* pEnc, ULONG iFormat, LONG cx) {
  DWORD bpp = bitsPerPixel(iFormat);
  if (!pEnc->fUnpaddedRows || !bpp || cx <= 0) return FALSE;
  unsigned long long bits = (unsigned long long)cx * bpp;
  if (bits % 8) return FALSE;
  unsigned long long bytes = bits / 8;
  return bytes % 4 != 0 && bytes < kMaxUnpaddedRow;
}

// Sends the pattern's header, its rows from top to bottom and the end operator. It does not record
// the id; patternId keeps the slots.
BOOL XlDefinePattern(XlEncoder* pEnc, SHORT id, const XlRealizedBrush* pBrush) {
  if (!pBrush || !brushIsSound(pBrush)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LONG w = pBrush->cx, h = pBrush->cy;
  const ULONG* pTable = colourTable(pBrush);
  // The depth counts bits per colour component, so 24-bit pixels are sent as e8Bit.
  BYTE depth = pBrush->iFormat == BMF_4BPP                                       ? XlEnum::e4Bit
               : pBrush->iFormat == BMF_8BPP || pBrush->iFormat == BMF_24BPP ? XlEnum::e8Bit
                                                                                  : XlEnum::e1Bit;
  DWORD bpp = bitsPerPixel(pBrush->iFormat);
  DWORD stored = DWORD((unsigned long long)w * bpp / 8 + ((w * bpp) % 8 ? 1 : 0));
  // On a gray device each 24-bit pixel shrinks to one byte, so the row length is then the width in
  // pixels.
  bool toGray = pBrush->iFormat == BMF_24BPP && !pEnc->fColour;
  bool toneMapped = pBrush->iFormat == BMF_24BPP;
  BOOL unpadded = XlRowsUnpadded(pEnc, pBrush->iFormat, w);
  DWORD natural = toGray ? DWORD(w) : stored;
  // Padded rows end on a multiple of 4: a gray row of 10 pixels takes 12 bytes.
  DWORD rowLength = unpadded ? natural : (natural + 3) & ~3u;

  Out o(pEnc);
  o.ubyteAttr(pTable ? XlEnum::eIndexedPixel : XlEnum::eDirectPixel, XlAttr::ColorMapping);
  o.ubyteAttr(depth, XlAttr::ColorDepth);
  o.uint16Attr(DWORD(w), XlAttr::SourceWidth).uint16Attr(DWORD(h), XlAttr::SourceHeight);
  POINTL scale = patternScale(pEnc);
  o.raw(XlTag::UInt16XY).le16(DWORD(w * scale.x)).le16(DWORD(h * scale.y));
  o.attr(XlAttr::DestinationSize);
  o.sint16Attr(id, XlAttr::PatternDefineID).ubyteAttr(XlEnum::ePatternPersistence, XlAttr::PatternPersistence);
  o.op(XlOp::BeginRastPattern);
  if (unpadded) o.ubyteAttr(1, XlAttr::PadBytesMultiple);
  o.uint16Attr(0, XlAttr::StartLine).uint16Attr(DWORD(h), XlAttr::BlockHeight);
  o.ubyteAttr(XlEnum::eNoCompression, XlAttr::CompressMode).op(XlOp::ReadRastPattern);
  // One length covers all rows, so the loop below must send exactly rowLength * h bytes; 8 rows of
  // 12 bytes make 96.
  o.dataLength(rowLength * DWORD(h));
  o.send();

  // Zeroed once and reused. The loop writes just the pixel bytes, so the padding at the end of
  // each row stays zero.
  std::vector<BYTE> row(rowLength, 0);
  const BYTE* pPixels = reinterpret_cast<const BYTE*>(pBrush) + sizeof(XlRealizedBrush);
  long long signedStride = pBrush->lStride;
  size_t stride = size_t(signedStride < 0 ? -signedStride : signedStride);
  bool bottomUp = pBrush->lStride < 0;
  for (LONG y = 0; y < h; ++y) {
    // For bottom-up storage the last stored row is the top one, so it is read first.
    const BYTE* pSrc = pPixels + stride * size_t(bottomUp ? h - 1 - y : y);
    if (toGray) {
      for (LONG x = 0; x < w; ++x)
        row[x] = toneGray(pEnc, ULONG(pSrc[3 * x]) | ULONG(pSrc[3 * x + 1]) << 8 | ULONG(pSrc[3 * x + 2]) << 16);
    } else if (toneMapped) {
      // Each component goes through the tone table. Lower depths are copied unchanged, since the
      // tones of indexed pixels were applied to the palette in putPalette.
      for (DWORD i = 0; i < stored; ++i) row[i] = pEnc->abTone[pSrc[i]];
    } else {
      std::memcpy(row.data(), pSrc, stored);
    }
    XlPutData(pEnc, row.data(), rowLength);
  }
  XlPutOp(pEnc, XlOp::EndRastPattern);
  return TRUE;
}
