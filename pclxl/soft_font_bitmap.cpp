// Bitmap soft fonts: the font header (a format 0 header with a "BR" segment giving the glyphs'
// resolution) and one bitmap character per glyph from the engine's glyph bits.
#include "soft_font_internal.h"

#include <pclxl/config.h>
#include <pclxl/encoder.h>

#include <algorithm>

namespace {

constexpr LONG kChargePerGlyph = 40;
constexpr DWORD kHeaderSize = 24;

void be16(BYTE* p, DWORD v) {
  p[0] = BYTE(v >> 8);
  p[1] = BYTE(v);
}

}  // namespace

INT XlSoftBitmapHeader(XlDevice* pDevice, XlSoftFont* pFont) {
  const LONG charge = kChargePerGlyph * LONG(pFont->cGlyphs) + LONG(kHeaderSize);
  XlSoftFontCheckMemory(pDevice, charge, charge);
  pFont->cbCharged = charge;
  INT x = XlCfgResolutionX(pDevice->pInstance, pDevice->pSettings);
  INT y = XlCfgResolutionY(pDevice->pInstance, pDevice->pSettings);
  // Format 0, orientation 0, mapping 0, bitmap scaling, variety 0, glyph count; "BR" with the x and y
  // resolution; the end segment.
  BYTE h[kHeaderSize] = {0, 0, 0, 0, 254, 0, 0, 0, 'B', 'R', 0, 0, 0, 4, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
  be16(h + 6, std::min<ULONG>(pFont->cGlyphs, 0xFFFF));
  be16(h + 14, DWORD(x));
  be16(h + 16, DWORD(y));
  XlEncoder* pEnc = &pDevice->core.encoder;
  XlBeginFontHeader(pEnc, pFont);
  XlReadFontHeader(pEnc, h, kHeaderSize);
  XlEndFontHeader(pEnc);
  pFont->fHeaderSent = TRUE;
  return 1;
}

INT XlSoftBitmapGlyphs(XlDevice* pDevice, XlSoftFont* pFont, FONTOBJ* pfo, const HGLYPH* phg, ULONG c) {
  for (ULONG i = 0; i < c; ++i) {
    HGLYPH hg = phg[i];
    WORD code = WORD(hg);
    if (hg > 0xFFFF || XlSoftFontTestAndMark(pFont, code)) continue;
    GLYPHDATA* pgd = nullptr;
    HGLYPH query = hg;
    GLYPHBITS* pgb = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &query, reinterpret_cast<PVOID*>(&pgd)) == 1 && pgd)
      pgb = pgd->gdf.pgb;
    LONG cx = pgb ? pgb->sizlBitmap.cx : 0, cy = pgb ? pgb->sizlBitmap.cy : 0;
    if (!pgb || cx <= 0 || cy <= 0 || cx > 0xFFFF || cy > 0xFFFF) {
      XlSoftFontUnmark(pFont, code);
      XlSoftFontEndChar(pDevice);
      return 0;
    }
    const DWORD cbRows = DWORD((cx + 7) / 8) * DWORD(cy);
    BYTE head[10] = {0, 0};
    be16(head + 2, DWORD(pgb->ptlOrigin.x));
    be16(head + 4, DWORD(-pgb->ptlOrigin.y));
    be16(head + 6, DWORD(cx));
    be16(head + 8, DWORD(cy));
    XlSoftFontCheckMemory(pDevice, LONG(sizeof(head) + cbRows), pFont->cbCharged);
    pFont->cbCharged += LONG(sizeof(head) + cbRows);
    XlSendChar(pDevice, pFont, code, head, sizeof(head), pgb->aj, cbRows);
  }
  XlSoftFontEndChar(pDevice);
  return 1;
}
