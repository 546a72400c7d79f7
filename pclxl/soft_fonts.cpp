// Soft fonts downloaded to the printer: the choice between TrueType and bitmap download, the device's
// most-recently-used list of records, their names and glyph codes, the printer-memory check with its
// eviction, and the calls the device's life cycle makes (page end, reset, release).
#include "soft_font_internal.h"

#include <pclxl/drawing.h>
#include <pclxl/config.h>
#include <pclxl/encoder.h>

#include <common/pool.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::atomic<LONG> g_cLiveRecords{0};

bool isVertical(const IFIMETRICS* pifi) {
  const WCHAR* face = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(pifi) + pifi->dpwszFaceName);
  return pifi->dpwszFaceName && face[0] == u'@';
}

const WCHAR* faceOf(const IFIMETRICS* pifi) {
  if (!pifi->dpwszFaceName) return u"";
  return reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(pifi) + pifi->dpwszFaceName);
}

// "M", the face in the engine's code page, ":" and the serial; the face is shortened on a character
// boundary so that the whole name fits in 40 bytes with its serial.
void makeName(XlSoftFont* pFont, const WCHAR* pwszFace, WORD wSerial) {
  char szSerial[8];
  int cbSerial = std::snprintf(szSerial, sizeof(szSerial), ":%u", unsigned(wSerial));
  const int cbFaceMax = std::min(39, XL_SOFT_NAME_MAX - 1 - cbSerial);
  BYTE* p = pFont->abName;
  int cb = 0;
  p[cb++] = 'M';
  int cbFace = 0;
  for (const WCHAR* w = pwszFace; *w;) {
    int cch = (w[0] >= 0xD800 && w[0] < 0xDC00 && w[1] >= 0xDC00 && w[1] < 0xE000) ? 2 : 1;
    char ach[8];
    int n = WideCharToMultiByte(pFont->usCodePage, 0, reinterpret_cast<LPCWCH>(w), cch, ach, sizeof(ach), nullptr,
                                nullptr);
    if (n <= 0 || cbFace + n > cbFaceMax) break;
    std::memcpy(p + cb, ach, n);
    cb += n;
    cbFace += n;
    w += cch;
  }
  std::memcpy(p + cb, szSerial, cbSerial);
  pFont->cbName = WORD(cb + cbSerial);
}

void unlink(XlSoftFontState* s, XlSoftFont* f) {
  if (f->pLessRecent) f->pLessRecent->pMoreRecent = f->pMoreRecent;
  else s->pLeastRecent = f->pMoreRecent;
  if (f->pMoreRecent) f->pMoreRecent->pLessRecent = f->pLessRecent;
  else s->pMostRecent = f->pLessRecent;
  f->pLessRecent = f->pMoreRecent = nullptr;
}

void pushMostRecent(XlSoftFontState* s, XlSoftFont* f) {
  f->pLessRecent = s->pMostRecent;
  f->pMoreRecent = nullptr;
  if (s->pMostRecent) s->pMostRecent->pMoreRecent = f;
  s->pMostRecent = f;
  if (!s->pLeastRecent) s->pLeastRecent = f;
}

void freeRecord(XlSoftFontState* s, XlSoftFont* f) {
  if (f->pSent) PoolFree(f->pSent);
  PoolFree(f);
  if (s->cLive) s->cLive--;
  LONG n = g_cLiveRecords.load();
  while (n > 0 && !g_cLiveRecords.compare_exchange_weak(n, n - 1)) {
  }
}

// Unlinks, removes from the printer when anything was sent, and frees.
void evict(XlDevice* pDevice, XlSoftFontState* s, XlSoftFont* f, BOOL fOutput) {
  unlink(s, f);
  if (fOutput && f->fHeaderSent) XlRemoveFont(&pDevice->core.encoder, f);
  freeRecord(s, f);
}

void releaseAll(XlDevice* pDevice, BOOL fOutput) {
  XlSoftFontState* s = pDevice->core.pSoftFonts;
  if (!s) return;
  if (fOutput) XlSoftFontEndChar(pDevice);
  s->fCharOpen = FALSE;
  while (s->pLeastRecent) evict(pDevice, s, s->pLeastRecent, fOutput);
}

void removeAllCall(XlDevice* pDevice) { XlSoftFontRemoveAll(pDevice); }

// A character in code page 1255 (Hebrew); the character itself when the page has none for it.
ULONG toCodePage1255(WCHAR wc) {
  char b[4] = {0};
  BOOL fDefault = FALSE;
  if (WideCharToMultiByte(1255, 0, reinterpret_cast<LPCWCH>(&wc), 1, b, sizeof(b), nullptr, &fDefault) == 1 &&
      !fDefault)
    return BYTE(b[0]);
  return wc;
}

// What the checked image says about the TrueType way for the face; *pFont takes the parsed image.
XlTtResult parseFile(FONTOBJ* pfo, const IFIMETRICS* pifi, XlTtFont* pFont) {
  ULONG cb = 0;
  const BYTE* pFile = static_cast<const BYTE*>(FONTOBJ_pvTrueTypeFontFile(pfo, &cb));
  if (!pFile || !cb) {
    std::memset(pFont, 0, sizeof(*pFont));
    pFont->iLocaFormat = -1;
    return TT_BROKEN;
  }
  return XlTtParse(pFile, cb, faceOf(pifi), pFont);
}

XlSoftFont* findRecord(XlSoftFontState* s, BOOL fBitmap, ULONG_PTR id) {
  for (XlSoftFont* f = s->pMostRecent; f; f = f->pLessRecent)
    if (f->fBitmap == fBitmap && f->idFont == id) return f;
  return nullptr;
}

XlSoftFont* createRecord(XlDevice* pDevice, XlSoftFontState* s, FONTOBJ* pfo, const IFIMETRICS* pifi,
                         BOOL fBitmap, const XlTtFont* pTt) {
  // Without a glyph count every code would count as sent and the text would print empty.
  ULONG cGlyphs = FONTOBJ_cGetAllGlyphHandles(pfo, nullptr);
  if (!cGlyphs) return nullptr;
  XlSoftFont* f = static_cast<XlSoftFont*>(PoolAlloc(sizeof(XlSoftFont)));
  if (!f) return nullptr;
  std::memset(f, 0, sizeof(*f));
  f->iDownloadMode = pDevice->core.iFontDownloadMode;
  f->cGlyphs = cGlyphs;
  f->fBitmap = fBitmap;
  f->fUseGlyphHandles = fBitmap;
  f->idFont = fBitmap ? pfo->iUniq : pfo->iTTUniq;
  USHORT oem = 0, ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  f->usCodePage = ansi;
  std::memcpy(&f->ifi, pifi, sizeof(IFIMETRICS));
  if (pTt) {
    f->tt = *pTt;
    if (pTt->fNonzeroEncoding || pifi->jWinCharSet != SYMBOL_CHARSET) f->fUseGlyphHandles = TRUE;
  } else {
    f->tt.iLocaFormat = -1;
  }
  const WCHAR* face = faceOf(pifi);
  if (!fBitmap && face[0] == u'@') ++face;
  makeName(f, face, s->wSerial);
  ULONG cWords = (cGlyphs + 15) / 16;
  f->pSent = static_cast<WORD*>(PoolAlloc(cWords ? cWords * sizeof(WORD) : sizeof(WORD)));
  if (f->pSent) std::memset(f->pSent, 0, cWords ? cWords * sizeof(WORD) : sizeof(WORD));
  pushMostRecent(s, f);
  s->cLive++;
  s->wSerial++;
  g_cLiveRecords++;
  return f;
}

}  // namespace

XlSoftFontState* XlSoftFontStateOf(XlDevice* pDevice) {
  XlDevicePrivate& c = pDevice->core;
  if (c.pSoftFonts) return c.pSoftFonts;
  XlSoftFontState* s = static_cast<XlSoftFontState*>(PoolAlloc(sizeof(XlSoftFontState)));
  if (!s) return nullptr;
  std::memset(s, 0, sizeof(*s));
  s->iListKind = 1;
  // The budget is a signed count; memory beyond its range is more than fonts can use.
  const DWORD budget = XlCfgMemoryBudget(pDevice->pInstance, pDevice->pSettings);
  s->lBudget = budget > 0x7FFFFFFFu ? 0x7FFFFFFF : LONG(budget);
  c.pSoftFonts = s;
  c.pfnRemoveSoftFonts = removeAllCall;
  return s;
}

XlSoftFont* XlSoftFontFind(XlDevice* pDevice, FONTOBJ* pfo, BOOL fSubstitute, BOOL fGlyphIndices) {
  if (!pDevice || !pfo) return nullptr;
  XlSoftFontState* s = XlSoftFontStateOf(pDevice);
  const IFIMETRICS* pifi = FONTOBJ_pifi(pfo);
  if (!s || !pifi) return nullptr;
  XlDevicePrivate& c = pDevice->core;

  BOOL fBitmap = !fSubstitute && !(pfo->flFontType & FO_TYPE_TRUETYPE);
  XlTtFont tt;
  XlTtResult parsed = TT_BROKEN;
  if (!fBitmap) {
    parsed = parseFile(pfo, pifi, &tt);
    // A TrueType image without a platform 3 cmap goes as bitmaps (keyed by the realization, as its
    // glyph images depend on the size).
    if (parsed == TT_NO_CMAP) fBitmap = TRUE;
  }
  if (!fBitmap && isVertical(pifi) &&
      !(c.iFontDownloadMode == 2 && XlTtHas(&tt, TT_VHEA) && XlTtHas(&tt, TT_VMTX)))
    fBitmap = TRUE;
  if (!fBitmap && (((pfo->flFontType & FO_SIM_BOLD) && !c.iBoldStroke) ||
                   ((pfo->flFontType & FO_SIM_ITALIC) && !c.iItalicAngle)))
    fBitmap = TRUE;
  if (fBitmap && (pfo->flFontType & FO_SIM_BOLD) && pDevice->pInstance && pDevice->pInstance->dwOsVersion <= 0x500)
    return nullptr;
  // An image that cannot be read safely is never sent as outlines; the text is drawn another way.
  if (!fBitmap && parsed != TT_OK) return nullptr;

  XlSoftFont* f = findRecord(s, fBitmap, fBitmap ? pfo->iUniq : pfo->iTTUniq);
  if (f) {
    if (!fBitmap && (tt.pFile != f->tt.pFile || tt.cbFile != f->tt.cbFile)) f->tt = tt;
    unlink(s, f);
    pushMostRecent(s, f);
  } else {
    f = createRecord(pDevice, s, pfo, pifi, fBitmap, fBitmap ? nullptr : &tt);
    if (!f) return nullptr;
  }
  if (fGlyphIndices) f->fUseGlyphHandles = TRUE;
  return f;
}

INT XlSoftFontSendGlyphs(XlDevice* pDevice, XlSoftFont* pFont, FONTOBJ* pfo, const HGLYPH* phg, const WCHAR* pwc,
                         ULONG cGlyphs) {
  if (!pDevice || !pFont || !pFont->pSent) return 0;
  if (pFont->fBitmap) {
    if (!pFont->fHeaderSent && !XlSoftBitmapHeader(pDevice, pFont)) return 0;
    return XlSoftBitmapGlyphs(pDevice, pFont, pfo, phg, cGlyphs);
  }
  if (!pFont->fHeaderSent && !XlSoftTrueTypeHeader(pDevice, pFont)) return 0;
  return XlSoftTrueTypeGlyphs(pDevice, pFont, phg, pwc, cGlyphs);
}

INT XlSoftFontDownload(XlDevice* pDevice, FONTOBJ* pfo, STROBJ* pstro, BOOL fSubstitute, XlSoftFont** ppFont) {
  if (ppFont) *ppFont = nullptr;
  if (!pDevice || !pfo || !pstro) return 0;
  const BOOL fGlyphIndices = (pstro->flAccel & SO_GLYPHINDEX_TEXTOUT) != 0;
  XlSoftFont* f = XlSoftFontFind(pDevice, pfo, fSubstitute, fGlyphIndices);
  if (!f) return 0;

  // The string's glyphs, all at once or batch by batch, with their characters when known.
  std::vector<HGLYPH> glyphs;
  glyphs.reserve(pstro->cGlyphs);
  STROBJ_vEnumStart(pstro);
  if (pstro->pgp) {
    for (ULONG i = 0; i < pstro->cGlyphs; ++i) glyphs.push_back(pstro->pgp[i].hg);
  } else {
    BOOL more;
    do {
      ULONG c = 0;
      GLYPHPOS* pgp = nullptr;
      more = STROBJ_bEnum(pstro, &c, &pgp);
      for (ULONG i = 0; pgp && i < c; ++i) glyphs.push_back(pgp[i].hg);
    } while (more);
  }
  const WCHAR* pwc = !fGlyphIndices && pstro->pwszOrg && glyphs.size() == pstro->cGlyphs ? pstro->pwszOrg : nullptr;
  INT result = XlSoftFontSendGlyphs(pDevice, f, pfo, glyphs.data(), pwc, ULONG(glyphs.size()));
  if (result && ppFont) *ppFont = f;
  return result;
}

WORD XlSoftGlyphCode(const XlSoftFont* pFont, HGLYPH hg, LONG wc) {
  if (!pFont || pFont->fUseGlyphHandles || pFont->fBitmap) return WORD(hg);
  ULONG glyph = 0;
  if (wc >= 0) {
    ULONG ch = pFont->usCodePage == 1255 ? toCodePage1255(WCHAR(wc)) : ULONG(wc);
    glyph = XlTtCmapLookup(&pFont->tt, ch);
  }
  if (!glyph) glyph = XlTtCmapLookup(&pFont->tt, hg);
  return glyph ? WORD(glyph) : WORD(hg);
}

const BYTE* XlSoftFontName(const XlSoftFont* pFont, ULONG* pcb) {
  if (pcb) *pcb = pFont ? pFont->cbName : 0;
  return pFont ? pFont->abName : nullptr;
}

BOOL XlSoftFontIsBitmap(const XlSoftFont* pFont) { return pFont && pFont->fBitmap; }

BOOL XlSoftFontTestAndMark(XlSoftFont* pFont, ULONG code) {
  if (code >= pFont->cGlyphs) return TRUE;
  WORD bit = WORD(1u << (code & 15));
  if (pFont->pSent[code / 16] & bit) return TRUE;
  pFont->pSent[code / 16] |= bit;
  return FALSE;
}

void XlSoftFontUnmark(XlSoftFont* pFont, ULONG code) {
  if (code < pFont->cGlyphs) pFont->pSent[code / 16] &= WORD(~(1u << (code & 15)));
}

void XlSoftFontCheckMemory(XlDevice* pDevice, LONG cb, LONG cbTarget) {
  XlSoftFontState* s = pDevice->core.pSoftFonts;
  if (!s) return;
  const LONG before = s->lBudget;
  s->lBudget -= cb;
  if (s->cLive <= XL_SOFT_LIVE_LIMIT && before >= cb) return;
  XlSoftFontEndChar(pDevice);
  LONG sum = 0;
  while (s->pLeastRecent && s->pLeastRecent != s->pMostRecent && sum <= cbTarget) {
    XlSoftFont* f = s->pLeastRecent;
    sum += f->cbCharged;
    evict(pDevice, s, f, TRUE);
  }
  s->lBudget += sum;
}

void XlSoftFontRemoveAll(XlDevice* pDevice) {
  if (pDevice) releaseAll(pDevice, TRUE);
}

void XlSoftFontFreeAll(XlDevice* pDevice) {
  if (pDevice) releaseAll(pDevice, FALSE);
}

void XlSoftFontEndChar(XlDevice* pDevice) {
  XlSoftFontState* s = pDevice ? pDevice->core.pSoftFonts : nullptr;
  if (!s || !s->fCharOpen) return;
  XlPutOp(&pDevice->core.encoder, 0x54);
  s->fCharOpen = FALSE;
}

LONG XlSoftFontLiveCount(void) { return g_cLiveRecords.load(); }

// An overlay-macro document downloads as any other; its fonts go at the first page's end, where the page
// control removes them. The state is made now, as at any first use.
void XlSoftFontMarkMacro(XlDevice* pDevice) { XlSoftFontStateOf(pDevice); }

void XlSoftFontEndPage(XlDevice* pDevice) { XlSoftFontEndChar(pDevice); }

void XlSoftFontMove(XlDevice* pNew, XlDevice* pOld) {
  XlSoftFontState* s = pOld->core.pSoftFonts;
  if (!s || s == pNew->core.pSoftFonts) return;
  // The list goes over, in place of whatever state the new device made.
  XlFontStateRelease(pNew);
  pNew->core.pSoftFonts = s;
  pNew->core.pfnRemoveSoftFonts = removeAllCall;
  pOld->core.pSoftFonts = nullptr;
}

void XlFontStateRelease(XlDevice* pDevice) {
  XlSoftFontState* s = pDevice->core.pSoftFonts;
  if (!s) return;
  XlSoftFontFreeAll(pDevice);
  PoolFree(s);
  pDevice->core.pSoftFonts = nullptr;
}
