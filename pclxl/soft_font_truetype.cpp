// TrueType soft fonts: the font header (a format 0 header with a "GT" segment holding the font's global
// tables) and one TrueType character per glyph, with the components of composite glyphs.
#include "soft_font_internal.h"

#include <pclxl/encoder.h>

#include <algorithm>
#include <vector>

namespace {

constexpr DWORD kBlockMax = 32768;       // a piece of an oversized header goes in blocks of this size
constexpr DWORD kHeaderLengthMax = 0xFFFF;  // FontHeaderLength is a uint16
constexpr LONG kChargePerGlyph = 40;
constexpr int kMaxDepth = 8;              // nesting of composite glyphs
constexpr int kMaxComponents = 256;       // components sent for one glyph, nested ones included

constexpr XlTtSlot kOutlineTables[] = {TT_CVT, TT_FPGM, TT_HEAD, TT_MAXP, TT_PREP};
constexpr XlTtSlot kMetricTables[] = {TT_CVT, TT_FPGM, TT_HEAD, TT_HHEA, TT_HMTX, TT_MAXP, TT_PREP};

void be16(std::vector<BYTE>& v, DWORD x) {
  v.push_back(BYTE(x >> 8));
  v.push_back(BYTE(x));
}
void be32(std::vector<BYTE>& v, DWORD x) {
  be16(v, x >> 16);
  be16(v, x & 0xFFFF);
}

struct Piece {
  DWORD offset;
  DWORD cb;
};

// Sends one piece of the header in ReadFontHeader blocks of at most cbBlock bytes.
void sendBlocks(XlEncoder* pEnc, const BYTE* p, DWORD cb, DWORD cbBlock) {
  while (cb) {
    DWORD n = std::min(cb, cbBlock);
    XlReadFontHeader(pEnc, p, WORD(n));
    p += n;
    cb -= n;
  }
}

struct GlyphSender {
  XlDevice* pDevice;
  XlSoftFont* pFont;
  int cComponents = 0;
  WORD aPath[kMaxDepth + 1] = {};
  std::vector<WORD> marked;  // codes marked as sent by this walk, cleared again when it fails

  // Sends glyph iGlyph under code; TRUE when sent or nothing was to be sent, FALSE when the image is
  // inconsistent.
  bool send(WORD code, ULONG iGlyph, int depth) {
    const XlTtFont* tt = &pFont->tt;
    if (iGlyph >= tt->cGlyphs) return true;
    DWORD off = 0, cb = 0;
    if (!XlTtGlyphExtent(tt, iGlyph, &off, &cb)) return false;
    if (cb == 0) return true;
    std::vector<BYTE> head;
    head.push_back(1);
    WORD advance = 0;
    SHORT left = 0;
    switch (pFont->iDownloadMode) {
      case 1:
        XlTtHMetrics(tt, iGlyph, &advance, &left);
        head.push_back(1);
        be16(head, cb + 8);
        be16(head, WORD(left));
        be16(head, advance);
        break;
      case 2:
        XlTtHMetrics(tt, iGlyph, &advance, &left);
        head.push_back(2);
        be16(head, cb + 10);
        be16(head, WORD(left));
        be16(head, advance);
        be16(head, WORD(XlTtTopBearing(tt, iGlyph)));
        break;
      default:
        head.push_back(0);
        be16(head, cb + 4);
        break;
    }
    be16(head, iGlyph);
    if (cb + head.size() - 2 > 0xFFFF) return false;  // the size word cannot hold it
    XlSoftFontCheckMemory(pDevice, LONG(cb), pFont->cbCharged);
    pFont->cbCharged += LONG(cb + head.size());
    const BYTE* pGlyph = tt->pFile + off;
    XlSendChar(pDevice, pFont, code, head.data(), DWORD(head.size()), pGlyph, cb);
    if (SHORT(XlBe16(pGlyph)) >= 0) return true;

    aPath[depth] = WORD(iGlyph);
    if (depth >= kMaxDepth) return false;
    WORD components[kMaxComponents];
    INT n = XlTtComponents(pGlyph, cb, components, kMaxComponents);
    if (n < 0) return false;
    for (INT i = 0; i < n; ++i) {
      WORD c = components[i];
      for (int d = 0; d <= depth; ++d)
        if (aPath[d] == c) return false;  // a glyph made of itself
      if (++cComponents > kMaxComponents) return false;
      if (pFont->fUseGlyphHandles) {
        if (XlSoftFontTestAndMark(pFont, c)) continue;
        marked.push_back(c);
        if (!send(c, c, depth + 1)) return false;
      } else if (!send(0xFFFF, c, depth + 1)) {
        return false;
      }
    }
    return true;
  }
};

}  // namespace

INT XlSoftTrueTypeHeader(XlDevice* pDevice, XlSoftFont* pFont) {
  const XlTtFont* tt = &pFont->tt;
  if (tt->iLocaFormat < 0 || !tt->pFile) return 0;
  std::vector<XlTtSlot> tables;
  if (pFont->iDownloadMode == 1 || pFont->iDownloadMode == 2)
    tables.assign(std::begin(kOutlineTables), std::end(kOutlineTables));
  else
    tables.assign(std::begin(kMetricTables), std::end(kMetricTables));
  tables.erase(std::remove_if(tables.begin(), tables.end(), [&](XlTtSlot s) { return !XlTtHas(tt, s); }),
               tables.end());
  const DWORD cEntries = DWORD(tables.size()) + 1;
  DWORD cbTables = 0;
  for (XlTtSlot s : tables) cbTables += (tt->aTables[s].cbLength + 3) & ~3u;

  std::vector<BYTE> h;
  std::vector<Piece> pieces;
  auto mark = [&](DWORD from) { pieces.push_back(Piece{from, DWORD(h.size()) - from}); };
  // Format 0, orientation 0, mapping 0, TrueType scaling, variety 0, glyph count.
  h = {0, 0, 0, 0, 1, 0};
  be16(h, std::min<ULONG>(pFont->cGlyphs, 0xFFFF));
  mark(0);
  DWORD from = DWORD(h.size());
  h.push_back('G');
  h.push_back('T');
  be32(h, 12 + 16 * cEntries + cbTables);
  be32(h, 0);  // the sfnt offset table: version 0, entries, zero search fields
  be16(h, cEntries);
  be16(h, 0);
  be16(h, 0);
  be16(h, 0);
  mark(from);
  from = DWORD(h.size());
  be32(h, 0x67646972);  // "gdir"
  be32(h, 0);
  be32(h, 0);
  be32(h, 0);
  DWORD at = 12 + 16 * cEntries;
  for (XlTtSlot s : tables) {
    const XlTtTable& t = tt->aTables[s];
    be32(h, t.dwTag);
    be32(h, t.dwChecksum);
    be32(h, at);
    be32(h, t.cbLength);
    at += (t.cbLength + 3) & ~3u;
  }
  mark(from);
  for (XlTtSlot s : tables) {
    const XlTtTable& t = tt->aTables[s];
    from = DWORD(h.size());
    h.insert(h.end(), tt->pFile + t.dwOffset, tt->pFile + t.dwOffset + t.cbLength);
    h.resize(from + ((t.cbLength + 3) & ~3u), 0);
    mark(from);
  }
  from = DWORD(h.size());
  h.insert(h.end(), {0xFF, 0xFF, 0, 0, 0, 0});
  mark(from);

  const LONG charge = LONG(h.size()) + kChargePerGlyph * LONG(pFont->cGlyphs);
  XlSoftFontCheckMemory(pDevice, charge, charge);
  pFont->cbCharged = charge;
  XlEncoder* pEnc = &pDevice->core.encoder;
  XlBeginFontHeader(pEnc, pFont);
  DWORD limit = DWORD(pDevice->core.cbFontLimit > 0 ? pDevice->core.cbFontLimit : 64) * 1024;
  if (h.size() <= limit && h.size() <= kHeaderLengthMax) {
    XlReadFontHeader(pEnc, h.data(), WORD(h.size()));
  } else {
    for (const Piece& p : pieces) sendBlocks(pEnc, h.data() + p.offset, p.cb, kBlockMax);
  }
  XlEndFontHeader(pEnc);
  pFont->fHeaderSent = TRUE;
  return 1;
}

INT XlSoftTrueTypeGlyphs(XlDevice* pDevice, XlSoftFont* pFont, const HGLYPH* phg, const WCHAR* pwc, ULONG c) {
  for (ULONG i = 0; i < c; ++i) {
    WORD code = XlSoftGlyphCode(pFont, phg[i], pwc ? LONG(pwc[i]) : -1);
    if (XlSoftFontTestAndMark(pFont, code)) continue;
    GlyphSender sender{pDevice, pFont, 0, {}, {code}};
    if (!sender.send(code, code, 0)) {
      for (WORD c : sender.marked) XlSoftFontUnmark(pFont, c);
      XlSoftFontEndChar(pDevice);
      return 0;
    }
  }
  XlSoftFontEndChar(pDevice);
  return 1;
}
