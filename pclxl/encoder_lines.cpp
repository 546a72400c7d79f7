// Line attributes, raster operations, fill and clip modes and colour treatment.
#include "encoder_internal.h"

#include <pclxl/config.h>
#include <pclxl/device.h>

using xlenc::Out;

namespace {

// ROP3 of the pattern for each R2 code 1-16, and of the source (glyph images draw the brush through it).
constexpr BYTE kPatternRop[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                  0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
// Entry 13, copy pen, breaks the 0x11 steps: 0xB8 keeps the destination where a source bit is 1
// and paints the brush where it is 0, so a glyph image works as a stencil.
constexpr BYTE kSourceRop[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                 0x88, 0x99, 0xAA, 0xBB, 0xB8, 0xDD, 0xEE, 0xFF};
constexpr ULONG kCopyPen = 13;

// Index of an R2 code in the tables; codes outside 1-16 are taken as R2_COPYPEN.
ULONG r2Index(ULONG code) { return (code >= 1 && code <= 16 ? code : kCopyPen) - 1; }

// The vector (0, v) through the transform; without one, or when it fails, v itself.
POINTL transformed(XFORMOBJ* pxo, LONG v) {
  POINTL in{0, v}, out{0, v};
  if (pxo && !XFORMOBJ_bApplyXform(pxo, XF_LTOL, 1, &in, &out)) out = in;
  return out;
}

}  // namespace

// A positive dash resolution on the encoder wins, then the configured device resolution; with no
// usable device the smaller of the two axes is taken.
LONG XlEncoderResolution(const XlEncoder* pEnc) {
  if (pEnc->iDashResolution > 0) return pEnc->iDashResolution;
  const XlDevice* pDevice = pEnc->pDevice;
  if (pDevice && pDevice->pInstance && pDevice->pSettings)
    return XlCfgDeviceResolution(pDevice->pInstance, pDevice->pSettings);
  return pEnc->xResolution < pEnc->yResolution ? pEnc->xResolution : pEnc->yResolution;
}

// Integer hypotenuse, rounded up. From the longer side g it adds the odd steps between consecutive
// squares until the sum reaches the square of the shorter side: 3 and 4 need one step of 9 and
// give 5, while 1 and 1 give 2.
LONG XlHypot(LONG a, LONG b) {
  long long aa = a < 0 ? -(long long)a : a, bb = b < 0 ? -(long long)b : b;
  if (aa == 0) return LONG(bb);
  if (bb == 0) return LONG(aa);
  long long g = aa > bb ? aa : bb, s = aa > bb ? bb : aa;
  long long r = g, sum = 0, target = s * s;
  while (sum < target) {
    sum += 2 * r + 1;
    ++r;
  }
  return LONG(r);
}

// Apart from dash patterns, only what differs from the cached state is sent, so each cache field
// must match what the printer was last told. The operators gather in one Out, which sends its
// remainder on return.
void XlSetLineAttrs(XlEncoder* pEnc, XFORMOBJ* pxo, const LINEATTRS* pla) {
  if (!pla) return;
  XlGraphicsState& s = pEnc->state;
  bool geometric = (pla->fl & LA_GEOMETRIC) != 0;
  LONG width;
  BYTE join, cap;
  if (geometric) {
    POINTL v = transformed(pxo, LONG(pla->elWidth.e));
    width = XlHypot(v.x, v.y);
    join = pla->iJoin == JOIN_ROUND ? XlEnum::eRoundJoin : pla->iJoin == JOIN_BEVEL ? XlEnum::eBevelJoin
                                                                                     : XlEnum::eMiterJoin;
    cap = pla->iEndCap == ENDCAP_ROUND ? XlEnum::eRoundCap : pla->iEndCap == ENDCAP_SQUARE ? XlEnum::eSquareCap
                                                                                           : XlEnum::eButtCap;
  } else {
    width = pla->elWidth.l < 0 ? -pla->elWidth.l : pla->elWidth.l;
    join = XlEnum::eNoJoin;
    cap = XlEnum::eButtCap;
  }
  Out o(pEnc);
  if (join != s.bLineJoin) o.ubyteAttr(join, XlAttr::LineJoinStyle).op(XlOp::SetLineJoin);
  s.bLineJoin = join;
  if (join == XlEnum::eMiterJoin) {
    WORD miter = WORD(LONG(pla->eMiterLimit));
    // Until a limit has been sent once, a cached value that happens to equal the new one proves
    // nothing, hence the known flag.
    if (!s.fMiterKnown || miter != s.wMiterLimit) o.uint16Attr(miter, XlAttr::MiterLength).op(XlOp::SetMiterLimit);
    s.wMiterLimit = miter;
    s.fMiterKnown = TRUE;
  }
  if (cap != s.bLineCap) o.ubyteAttr(cap, XlAttr::LineCapStyle).op(XlOp::SetLineCap);
  s.bLineCap = cap;
  WORD pen = WORD(width);
  if (pen < pEnc->wMinPenWidth) pen = pEnc->wMinPenWidth;
  if (pen != s.wPenWidth) o.uint16Attr(pen, XlAttr::PenWidth).op(XlOp::SetPenWidth);
  s.wPenWidth = pen;

  if (pla->pstyle && pla->cstyle) {
    // The state remembers that a dash is active but not its pattern, so a dashed line sends its
    // array again each time. The length is written as a uint16, which sets the cap on the count.
    s.fDashActive = TRUE;
    ULONG n = pla->cstyle > 0xFFFF ? 0xFFFF : pla->cstyle;
    o.raw(XlTag::UInt16Array).uint16(n);
    for (ULONG i = 0; i < n; ++i) {
      LONG dash;
      if (geometric) {
        LONG y = transformed(pxo, LONG(pla->pstyle[i].e)).y;
        dash = y < 0 ? -y : y;
      } else {
        // Scales by resolution / 25.4 in integers, with a 64-bit product: a style entry of 3 at
        // 600 dpi gives 18000 / 254 = 70.
        dash = LONG((long long)pla->pstyle[i].l * XlEncoderResolution(pEnc) * 10 / 254);
      }
      o.le16(DWORD(dash));
    }
    o.attr(XlAttr::LineDashStyle).op(XlOp::SetLineDash);
  } else if (s.fDashActive) {
    s.fDashActive = FALSE;
    o.ubyteAttr(0, XlAttr::SolidLine).op(XlOp::SetLineDash);
  }
}

BYTE XlRop3FromRop2(ULONG mix) { return kPatternRop[r2Index((mix >> 8) & 0xFF)] & kPatternRop[r2Index(mix & 0xFF)]; }

BYTE XlRop3FromRop2Source(ULONG mix) {
  // The high nibble of a ROP3 answers for pattern bits of 1 and the low nibble for bits of 0, so
  // each takes its own mix byte: 0x0B0D gives 0xB0 | 0x0A = 0xBA.
  return BYTE((kSourceRop[r2Index(mix & 0xFF)] & 0xF0) | (kSourceRop[r2Index((mix >> 8) & 0xFF)] & 0x0F));
}

// The first request wins for as long as the call flag is set, even if it matched the cached ROP
// and sent nothing; later requests are ignored.
void XlSetROP3(XlEncoder* pEnc, BYTE rop) {
  if (pEnc->dwCallFlags & XL_CALL_ROP_SET) return;
  pEnc->dwCallFlags |= XL_CALL_ROP_SET;
  if (rop == pEnc->state.bRop3) return;
  Out(pEnc).ubyteAttr(rop, XlAttr::ROP3).op(XlOp::SetROP);
  pEnc->state.bRop3 = rop;
}

void XlSetROP2(XlEncoder* pEnc, ULONG mix) { XlSetROP3(pEnc, XlRop3FromRop2(mix)); }

void XlSetROP2Source(XlEncoder* pEnc, ULONG mix) { XlSetROP3(pEnc, XlRop3FromRop2Source(mix)); }

void XlSetFillMode(XlEncoder* pEnc, BYTE mode) {
  if (mode == pEnc->state.bFillMode) return;
  Out(pEnc).ubyteAttr(mode, XlAttr::FillMode).op(XlOp::SetFillMode);
  pEnc->state.bFillMode = mode;
}

void XlSetFillModeFromOptions(XlEncoder* pEnc, FLONG flOptions) {
  XlSetFillMode(pEnc, (flOptions & FP_WINDINGMODE) ? XlEnum::eNonZeroWinding : XlEnum::eEvenOdd);
}

void XlSetClipMode(XlEncoder* pEnc, BYTE mode) {
  if (mode == pEnc->state.bClipMode) return;
  Out(pEnc).ubyteAttr(mode, XlAttr::ClipMode).op(XlOp::SetClipMode);
  pEnc->state.bClipMode = mode;
}

void XlSetColorTreatment(XlEncoder* pEnc, DWORD type) {
  if (pEnc->dwCallFlags & XL_CALL_TREATMENT_SET) return;
  pEnc->dwCallFlags |= XL_CALL_TREATMENT_SET;
  if (!pEnc->fColourTreatment || type == pEnc->state.dwColorTreatment) return;
  // Types 1 to 3 index the configured treatments and other types send 0; the cache keeps the type,
  // not this value.
  BYTE value = type >= 1 && type <= 3 ? pEnc->abTreatment[type - 1] : 0;
  Out(pEnc).ubyteAttr(value, XlAttr::ColorTreatment).op(XlOp::SetColorTreatment);
  pEnc->state.dwColorTreatment = type;
  XlInvalidateSources(pEnc);
}
