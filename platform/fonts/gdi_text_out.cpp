// ExtTextOutW and TextOutW: glyph positions from the font's hinted advances (or the caller's
// lpDx), the alignment and current position, the opaque box, underline and strike-out as extra
// rectangles, and one DDI text call with a FONTOBJ and STROBJ.
#include "fonts/gdi_fonts.h"

#include "engine/dispatch.h"
#include "gdi/page_journal.h"
#include "gdi/ddi_objects.h"
#include "gdi/printer_dc.h"
#include "kernel/handles.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <optional>

using namespace qv::gdi;
using namespace qv::fonts;

namespace {

// A string longer than this is refused as corrupt.
constexpr UINT kMaxGlyphs = 1u << 16;
constexpr FIX kHalfPixel = 8;

ULONG codePageOf(BYTE charset) {
  switch (charset) {
    case kEastEuropeCharset: return 1250;
    case kRussianCharset: return 1251;
    case kGreekCharset: return 1253;
    case kTurkishCharset: return 1254;
    case kHebrewCharset: return 1255;
    case kArabicCharset: return 1256;
    case kBalticCharset: return 1257;
    case kVietnameseCharset: return 1258;
    case kThaiCharset: return 874;
    case kShiftJisCharset: return 932;
    case kGb2312Charset: return 936;
    case kHangulCharset: return 949;
    case kChineseBig5Charset: return 950;
    case kSymbolCharset: return 42;
    default: return 1252;
  }
}

POINTL toSurface(const DcObject& dc, double x, double y) {
  POINTFIX p = toDeviceFix(dc.state, x, y);
  return POINTL{fixToInt(p.x) + dc.origin.x, fixToInt(p.y) + dc.origin.y};
}

// The bounds of a logical quadrilateral on the surface.
RECTL surfaceBox(const DcObject& dc, const POINT* corners, int n) {
  RECTL box{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
  for (int i = 0; i < n; ++i) {
    POINTL p = toSurface(dc, corners[i].x, corners[i].y);
    box.left = std::min(box.left, p.x), box.top = std::min(box.top, p.y);
    box.right = std::max(box.right, p.x), box.bottom = std::max(box.bottom, p.y);
  }
  return box;
}

RECTL unite(const RECTL& a, const RECTL& b) {
  return RECTL{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Text in an open path: each glyph's outline at its position, and the underline and strike-out
// as closed rectangles; nothing is drawn. A glyph bitmap's pixel covers the unit square right of
// and below its grid point, while a filled path lights the pixels whose centres (the grid points)
// are inside, so outlines move half a pixel up and left to fill where the text draws.
BOOL addToPath(DcObject& dc, FontRealization& font, const std::vector<HGLYPH>& glyphs,
               const std::vector<POINTFIX>& at, const std::vector<RECTL>& extras) {
  DcPath& path = dc.path;
  auto add = [&](POINTFIX p, BYTE type) {
    path.points.push_back(p);
    path.types.push_back(type);
  };
  try {
    for (size_t i = 0; i < glyphs.size(); ++i) {
      GLYPHDATA* data = font.glyph(font.fontObj(), glyphs[i], FO_PATHOBJ);
      qv::EnginePath* outline = data ? qv::EnginePath::from(data->gdf.ppo) : nullptr;
      if (!outline) continue;
      for (const qv::EnginePath::Figure& figure : outline->figures()) {
        if (figure.count < 2) continue;
        for (size_t k = 0; k < figure.count; ++k) {
          const POINTFIX& p = outline->points()[figure.first + k];
          BYTE type = k == 0 ? PT_MOVETO : outline->isBezier(figure.first + k) ? PT_BEZIERTO : PT_LINETO;
          if (k + 1 == figure.count && figure.closed) type |= PT_CLOSEFIGURE;
          add(POINTFIX{p.x + at[i].x - kHalfPixel, p.y + at[i].y - kHalfPixel}, type);
        }
      }
    }
    for (const RECTL& r : extras) {
      if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) break;
      const LONG ox = dc.origin.x, oy = dc.origin.y;
      add(POINTFIX{(r.left - ox) * 16, (r.top - oy) * 16}, PT_MOVETO);
      add(POINTFIX{(r.right - ox) * 16, (r.top - oy) * 16}, PT_LINETO);
      add(POINTFIX{(r.right - ox) * 16, (r.bottom - oy) * 16}, PT_LINETO);
      add(POINTFIX{(r.left - ox) * 16, (r.bottom - oy) * 16}, PT_LINETO | PT_CLOSEFIGURE);
    }
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  path.figureOpen = false;
  return TRUE;
}

// A realization of the DC's font of its own, for a page journal that plays the text after the
// DC's font may have changed: the same face at the same transform, so the same glyph handles.
std::shared_ptr<FontRealization> journalFont(DcObject& dc, const LOGFONTW& lf) {
  DcState s = dc.state;
  if (s.graphicsMode != GM_ADVANCED) s.world = XFORM{1, 0, 0, 1, 0, 0};
  Matrix m = toDevice(s);
  if (dc.state.graphicsMode != GM_ADVANCED) m = Matrix{std::fabs(m.m11), 0, 0, std::fabs(m.m22), 0, 0};
  RealizeRequest request;
  request.lf = lf;
  request.m11 = m.m11, request.m12 = m.m12, request.m21 = m.m21, request.m22 = m.m22;
  request.dpiX = dc.dpiX, request.dpiY = dc.dpiY;
  return std::shared_ptr<FontRealization>(FontRealization::create(request));
}

// The ascent, descent and character set of a device font, in logical units.
void deviceTextMetrics(const DeviceFont& font, double perY, TEXTMETRICW& tm) {
  const IFIMETRICS& m = *font.face->metrics();
  const double scale = double(font.em) / m.fwdUnitsPerEm;
  tm.tmAscent = LONG(std::lround(m.fwdWinAscender * scale * perY));
  tm.tmDescent = LONG(std::lround(m.fwdWinDescender * scale * perY));
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmCharSet = m.jWinCharSet;
}

}  // namespace

extern "C" {

BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                        const INT* lpDx) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE);
  if ((c > 0 && !lpString) || c > kMaxGlyphs) return qv::fail(ERROR_INVALID_PARAMETER);
  DcState& s = dc->state;
  const LOGFONTW lf = dcLogFont(*dc);
  double perX = 1, perY = 1;
  dcLogicalScale(*dc, perX, perY);
  // On a printer, a font the driver keeps itself takes the place of the host's faces.
  PrinterDc* pdc = printerDc(hdc);
  const DeviceFace* face = pdc ? deviceFaceFor(*pdc, lf) : nullptr;
  DeviceFont* device = nullptr;
  FontRealization* font = nullptr;
  TEXTMETRICW tm{};
  if (face) {
    device = deviceFont(*pdc, *face, deviceEmFor(*dc, lf, *face), dc->dpiX, dc->dpiY);
    if (!device) return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
    deviceTextMetrics(*device, perY, tm);
    noteRealizedFont(*pdc, &device->fo);
  } else {
    font = dcFont(*dc);
    if (!font) return FALSE;
    if (pdc) noteRealizedFont(*pdc, font->fontObj());
    if (!GetTextMetricsW(hdc, &tm)) return FALSE;
  }
  const IFIMETRICS& ifi = device ? *device->face->metrics() : *font->ifiMetrics();

  // Glyphs and their logical advances along the baseline (and across it with ETO_PDY).
  std::vector<HGLYPH> glyphs(c);
  std::vector<double> dx(c), dy(c);
  double width = 0;
  int breaks = 0;
  for (UINT i = 0; i < c; ++i) {
    glyphs[i] = (options & ETO_GLYPH_INDEX) ? HGLYPH(lpString[i])
                : device                    ? device->face->glyph(lpString[i])
                                            : font->glyphIndex(lpString[i]);
    if (lpDx) {
      dx[i] = (options & ETO_PDY) ? lpDx[2 * i] : lpDx[i];
      dy[i] = (options & ETO_PDY) ? lpDx[2 * i + 1] : 0;
    } else {
      LONG advance = device ? deviceAdvance(*pdc, *device, glyphs[i]) : font->advancePixels(glyphs[i]);
      dx[i] = std::lround(std::max(0L, advance) * perX) + s.charExtra;
      if (!(options & ETO_GLYPH_INDEX) && lpString[i] == ifi.wcBreakChar)
        dx[i] += justificationExtra(s, breaks++);
    }
    width += dx[i];
  }

  // The reference point, the alignment and the current position.
  const bool updateCp = (s.textAlign & TA_UPDATECP) != 0;
  double rx = updateCp ? s.current.x : x, ry = updateCp ? s.current.y : y;
  const double angle = lf.lfEscapement * M_PI / 1800.0;
  const double ax = std::cos(angle), ay = -std::sin(angle);  // along the baseline, logical y down
  const double bx = -ay, by = ax;                            // down across it
  const UINT horizontal = s.textAlign & TA_CENTER, vertical = s.textAlign & TA_BASELINE;
  double shift = horizontal == TA_CENTER ? -width / 2 : horizontal == TA_RIGHT ? -width : 0;
  double drop = vertical == TA_BASELINE ? 0 : vertical == TA_BOTTOM ? -tm.tmDescent : tm.tmAscent;
  const double ox = rx + ax * shift + bx * drop, oy = ry + ay * shift + by * drop;  // the first origin
  if (updateCp) {
    double move = horizontal == TA_CENTER ? 0 : horizontal == TA_RIGHT ? -width : width;
    s.current.x = LONG(std::lround(rx + ax * move)), s.current.y = LONG(std::lround(ry + ay * move));
  }

  std::vector<GLYPHPOS> positions(c);
  std::vector<POINTFIX> exact(c);  // device 28.4, for outlines into a path
  double px = ox, py = oy;
  for (UINT i = 0; i < c; ++i) {
    positions[i].hg = glyphs[i];
    positions[i].ptl = toSurface(*dc, px, py);
    exact[i] = toDeviceFix(s, px, py);
    px += ax * dx[i] + bx * dy[i], py += ay * dx[i] + by * dy[i];
  }

  // The text's box: from the ascent to the descent over the whole advance.
  auto corner = [&](double along, double down) {
    return POINT{LONG(std::lround(ox + ax * along + bx * down)), LONG(std::lround(oy + ay * along + by * down))};
  };
  POINT box[4] = {corner(0, -tm.tmAscent), corner(width, -tm.tmAscent), corner(width, tm.tmDescent),
                  corner(0, tm.tmDescent)};
  RECTL background = surfaceBox(*dc, box, 4);

  // Underline and strike-out, on unrotated text.
  const double sy = (device ? double(device->em) : font->emPixels()) / ifi.fwdUnitsPerEm;
  std::vector<RECTL> extras;
  if (lf.lfEscapement == 0 && c > 0) {
    POINTL base = toSurface(*dc, ox, oy), end = toSurface(*dc, ox + width, oy);
    auto line = [&](double position, double size) {
      LONG thick = std::max(1L, LONG(std::lround(size * sy)));
      LONG top = base.y - LONG(std::lround(position * sy));
      extras.push_back(RECTL{base.x, top, end.x, top + thick});
    };
    if (lf.lfUnderline) line(ifi.fwdUnderscorePosition, ifi.fwdUnderscoreSize);
    if (lf.lfStrikeOut) line(ifi.fwdStrikeoutPosition, ifi.fwdStrikeoutSize);
  }
  extras.push_back(RECTL{0, 0, 0, 0});

  // The opaque rectangle: the caller's with ETO_OPAQUE, else the text's box in the opaque mode.
  std::optional<RECTL> opaque;
  RECTL clipRect{};
  if (lprect) {
    POINT r[4] = {{lprect->left, lprect->top}, {lprect->right, lprect->top}, {lprect->right, lprect->bottom},
                  {lprect->left, lprect->bottom}};
    clipRect = surfaceBox(*dc, r, 4);
  }
  if ((options & ETO_OPAQUE) && lprect)
    opaque = clipRect;
  else if (s.bkMode == OPAQUE && c > 0)
    opaque = background;
  if (dc->path.state == DcPath::State::Open) {
    // The printer's own fonts have no outlines to add.
    if (device) return qv::fail(ERROR_NOT_SUPPORTED);
    return addToPath(*dc, *font, glyphs, exact, extras);
  }
  if (!dc->surface) return TRUE;

  RECTL bounds = opaque ? unite(background, *opaque) : background;
  for (const RECTL& e : extras) bounds = unite(bounds, e);
  const std::optional<qv::Region> savedClip = s.clip;
  if ((options & ETO_CLIPPED) && lprect) {
    RECTL device{clipRect.left - dc->origin.x, clipRect.top - dc->origin.y, clipRect.right - dc->origin.x,
                 clipRect.bottom - dc->origin.y};
    s.clip = s.clip ? s.clip->intersect(qv::Region(device)) : qv::Region(device);
  }
  BOOL ok = TRUE;
  if (CLIPOBJ* pco = dcClipObject(*dc, bounds)) {
    DdiBrush fore, back;
    if (!solidBrush(*dc, s.textColor, fore) || (opaque && !solidBrush(*dc, s.bkColor, back))) {
      ok = FALSE;
    } else {
      LPWSTR text = (options & ETO_GLYPH_INDEX) ? nullptr : const_cast<LPWSTR>(lpString);
      qv::engine::EngineString string(positions.data(), c, text, codePageOf(BYTE(tm.tmCharSet)));
      STROBJ* so = string.strObj();
      so->rclBkGround = background;
      so->flAccel = (lpDx ? 0 : SO_FLAG_DEFAULT_PLACEMENT) | (lf.lfEscapement == 0 ? SO_HORIZONTAL : 0) |
                    ((options & ETO_GLYPH_INDEX) ? SO_GLYPHINDEX_TEXTOUT : 0) | ((options & ETO_PDY) ? SO_DXDY : 0);
      POINTL origin = brushOrigin(*dc);
      RECTL opaqueRect = opaque ? *opaque : RECTL{};
      FONTOBJ* pfo = device ? &device->fo : font->fontObj();
      std::shared_ptr<void> kept;
      if (!device && pdc && journaling(dc->surface)) {
        // One copy serves the page's text for as long as the DC's font stays the same.
        FONTOBJ* source = font->fontObj();
        if (!pdc->journalFont || pdc->journalFontSource != source || pdc->journalFontUniq != source->iUniq) {
          std::shared_ptr<FontRealization> copy = journalFont(*dc, lf);
          pdc->journalFont = copy;
          pdc->journalFontObj = copy ? copy->fontObj() : nullptr;
          pdc->journalFontSource = source, pdc->journalFontUniq = source->iUniq;
          if (copy) noteRealizedFont(*pdc, copy->fontObj());
        }
        kept = pdc->journalFont;
        pfo = pdc->journalFontObj;
      }
      ok = pfo && qv::gdi::page::ddiTextOut(dc->surface, so, pfo, pco, extras.size() > 1 ? extras.data() : nullptr,
                                     opaque ? &opaqueRect : nullptr, fore.bo, opaque ? back.bo : nullptr, &origin,
                                     0x0D0D, kept);
    }
  }
  s.clip = savedClip;
  return ok;
}

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
  if (c < 0) return qv::fail(ERROR_INVALID_PARAMETER);
  return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, UINT(c), nullptr);
}

}  // extern "C"
