// CreateFontIndirectW and CreateFontW, and the fonts realized for DCs (one per DC, font object
// and transform, made again when any of them changes).
#include "fonts/gdi_fonts.h"

#include "kernel/handles.h"
#include "kernel/unicode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

using namespace qv::gdi;

namespace qv::fonts {

namespace {

// Realizes the font a DC draws with and keeps the result for later calls. dcFont combines the
// selected font's LOGFONTW, fontMatrix and the DC's resolution, and hands back the cached
// realization while they all match. The cache is one map shared by all DCs under one non-recursive
// mutex, which ~FontObject also takes to drop its entries, so no FontObject may be destroyed while
// that mutex is held. The pointer dcFont returns is borrowed from the map and dies when its entry
// is remade or erased. CreateFontW funnels into CreateFontIndirectW, which stores the FontObject
// that dcLogFont later finds.
struct DcFontEntry {
  std::weak_ptr<DcObject> dc;
  HGDIOBJ font = nullptr;
  LOGFONTW lf{};
  Matrix matrix;
  int dpiX = 0, dpiY = 0;
  std::unique_ptr<FontRealization> realization;
};

std::mutex& cacheLock() {
  static std::mutex lock;
  return lock;
}

std::map<const DcObject*, DcFontEntry>& cache() {
  static std::map<const DcObject*, DcFontEntry> map;
  return map;
}

// The transform fonts follow: the page transform, and the world transform in the advanced mode;
// in the compatible mode glyphs stay upright whatever the axes' directions.
Matrix fontMatrix(const DcState& state) {
  DcState s = state;
  if (s.graphicsMode != GM_ADVANCED) s.world = XFORM{1, 0, 0, 1, 0, 0};
  Matrix m = toDevice(s);
  // Flipped axes lose their sign here: an m22 of -2 becomes 2, and the off-diagonal terms are
  // dropped.
  if (state.graphicsMode != GM_ADVANCED) m = Matrix{std::fabs(m.m11), 0, 0, std::fabs(m.m22), 0, 0};
  return m;
}

// The translation is left out because a realization request carries just these four terms, so
// moving the origin keeps the cached font.
bool sameMatrix(const Matrix& a, const Matrix& b) {
  return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22;
}

// Compares raw bytes, including what follows the face name's terminator; a difference there merely
// causes a new realization.
bool sameLogFont(const LOGFONTW& a, const LOGFONTW& b) { return memcmp(&a, &b, sizeof(LOGFONTW)) == 0; }

}  // namespace

FontObject::~FontObject() {
  std::lock_guard<std::mutex> guard(cacheLock());
  for (auto it = cache().begin(); it != cache().end();)
    it = it->second.font == handle ? cache().erase(it) : std::next(it);
}

LOGFONTW dcLogFont(DcObject& dc) {
  if (auto font = lookupAs<FontObject>(dc.state.font, OBJ_FONT)) return font->lf;
  LOGFONTW lf{};
  // A negative height asks for the em height rather than the cell height: 8 points at 96 dpi give
  // -11.
  lf.lfHeight = -MulDiv(8, dc.dpiY, 72);
  lf.lfWeight = 400;
  lf.lfCharSet = 1;  // DEFAULT_CHARSET
  std::u16string(u"MS Shell Dlg").copy(lf.lfFaceName, LF_FACESIZE - 1);
  return lf;
}

FontRealization* dcFont(DcObject& dc) {
  const LOGFONTW lf = dcLogFont(dc);
  const Matrix m = fontMatrix(dc.state);
  std::lock_guard<std::mutex> guard(cacheLock());
  // Entries of dead DCs are swept here, except one under this DC's own address: a new DC can reuse
  // a freed address, and the expired() test below then forces a fresh realization.
  for (auto it = cache().begin(); it != cache().end();)
    it = it->second.dc.expired() && it->first != &dc ? cache().erase(it) : std::next(it);
  DcFontEntry& entry = cache()[&dc];
  auto self = lookupDc(dc.handle ? static_cast<HDC>(dc.handle) : nullptr);
  if (entry.realization && entry.font == dc.state.font && sameLogFont(entry.lf, lf) && sameMatrix(entry.matrix, m) &&
      entry.dpiX == dc.dpiX && entry.dpiY == dc.dpiY && !entry.dc.expired())
    return entry.realization.get();
  RealizeRequest request;
  request.lf = lf;
  request.m11 = m.m11, request.m12 = m.m12, request.m21 = m.m21, request.m22 = m.m22;
  request.dpiX = dc.dpiX, request.dpiY = dc.dpiY;
  // Frees the previous realization. If creation fails the null pointer is stored, and the next
  // call tries again.
  entry.realization = FontRealization::create(request);
  entry.dc = self;
  entry.font = dc.state.font;
  entry.lf = lf;
  entry.matrix = m;
  entry.dpiX = dc.dpiX, entry.dpiY = dc.dpiY;
  return entry.realization.get();
}

int fontObjectInfo(HGDIOBJ handle, int cb, LPVOID pv) {
  auto font = lookupAs<FontObject>(handle, OBJ_FONT);
  if (!font) return 0;
  if (!pv) return int(sizeof(LOGFONTW));
  int n = std::min(cb, int(sizeof(LOGFONTW)));
  // A negative cb must stop here, since the cast to size_t would make it huge.
  if (n <= 0) return 0;
  memcpy(pv, &font->lf, size_t(n));
  return n;
}

// An index missing from the table, such as 15, returns false and leaves lf untouched.
bool stockLogFont(int index, LOGFONTW& lf) {
  struct Stock {
    int index;
    LONG height;
    LONG weight;
    BYTE pitchAndFamily;
    const char16_t* face;
  };
  // The fixed fonts are Courier New, the others the dialog font; the system fonts are bold.
  static const Stock kStock[] = {
      {10, 12, 400, 0x31, u"Courier New"},   {11, 12, 400, 0x31, u"Courier New"}, {12, 12, 400, 0x22, u"MS Sans Serif"},
      {13, 16, 700, 0x22, u"MS Shell Dlg"},  {14, 16, 700, 0x22, u"MS Shell Dlg"}, {16, 15, 400, 0x31, u"Courier New"},
      {17, -11, 400, 0x22, u"MS Shell Dlg"},
  };
  for (const Stock& st : kStock) {
    if (st.index != index) continue;
    lf = LOGFONTW{};
    lf.lfHeight = st.height;
    lf.lfWeight = st.weight;
    lf.lfCharSet = kDefaultCharset;
    lf.lfPitchAndFamily = st.pitchAndFamily;
    std::u16string(st.face).copy(lf.lfFaceName, LF_FACESIZE - 1);
    return true;
  }
  return false;
}

// The shares add up to justExtra exactly: 7 over 3 breaks gives 3, 2, 2, and -7 gives -3, -2, -2.
// Breaks beyond the count get nothing.
LONG justificationExtra(const DcState& state, int breakIndex) {
  if (state.justCount <= 0 || breakIndex >= state.justCount) return 0;
  LONG share = state.justExtra / state.justCount, rest = state.justExtra % state.justCount;
  return share + (breakIndex < std::abs(rest) ? (rest > 0 ? 1 : -1) : 0);
}

void dcLogicalScale(DcObject& dc, double& perDeviceX, double& perDeviceY) {
  Matrix m = fontMatrix(dc.state);
  double sx = std::hypot(m.m11, m.m12), sy = std::hypot(m.m21, m.m22);
  // A collapsed axis falls back to 1 instead of dividing by zero; a scale of 2 pixels per unit
  // gives 0.5.
  perDeviceX = sx > 0 ? 1 / sx : 1;
  perDeviceY = sy > 0 ? 1 / sy : 1;
}

}  // namespace qv::fonts

using namespace qv::fonts;

extern "C" {

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
  if (!lplf) return qv::fail(ERROR_INVALID_PARAMETER, HFONT(nullptr));
  auto font = std::make_shared<FontObject>();
  font->lf = *lplf;
  // The caller's name may fill all 32 characters without a terminator, so the last one is forced
  // to zero.
  font->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(insertObject(font));
}

HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                         DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
  LOGFONTW lf{};
  lf.lfHeight = cHeight, lf.lfWidth = cWidth, lf.lfEscapement = cEscapement, lf.lfOrientation = cOrientation;
  lf.lfWeight = cWeight;
  lf.lfItalic = BYTE(bItalic), lf.lfUnderline = BYTE(bUnderline), lf.lfStrikeOut = BYTE(bStrikeOut);
  lf.lfCharSet = BYTE(iCharSet), lf.lfOutPrecision = BYTE(iOutPrecision);
  lf.lfClipPrecision = BYTE(iClipPrecision), lf.lfQuality = BYTE(iQuality);
  lf.lfPitchAndFamily = BYTE(iPitchAndFamily);
  // copy writes no terminator; the zeroed lf supplies it after at most 31 characters.
  if (pszFaceName) qv::wideView(pszFaceName).substr(0, LF_FACESIZE - 1).copy(lf.lfFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

}  // extern "C"
