// GetGlyphOutlineW: one glyph's metrics, its 1-bpp bitmap or its native outline (polygons of
// lines and quadratic splines in 16.16, y up, relative to the glyph origin), through the DC's
// font and the caller's MAT2.
#include "fonts/gdi_fonts.h"

#include "kernel/handles.h"

#include FT_OUTLINE_H

#include <cmath>
#include <cstring>

using namespace qv::gdi;
using namespace qv::fonts;

namespace {

// Answers glyph queries by loading the glyph through FreeType with the caller's matrix added to
// the DC font's own transform. For the native format, FT_Outline_Decompose drives the four
// callbacks, which append polygon and curve records to a NativeSink; one last endPolygon closes
// the final polygon. The glyph is then rendered in mono for its black box, and that bitmap also
// supplies the GGO_BITMAP data. The metrics are filled in before the buffer is looked at, so a
// size query gets them too.
FT_Fixed fixedValue(const FIXED& f) { return FT_Fixed((LONG(f.value) << 16) | f.fract); }

// 26.6 has 6 fraction bits and 16.16 has 16, hence the factor 1024. 96 (1.5 pixels) gives value 1
// and fract 0x8000; -32 (-0.5) gives value -1 and fract 0x8000, as the fraction counts upwards.
FIXED toFixed(FT_Pos v26_6) {
  LONG v = LONG(v26_6) * 1024;  // 26.6 to 16.16
  FIXED f;
  f.value = short(v >> 16);
  f.fract = WORD(v & 0xFFFF);
  return f;
}

POINTFX toPointFx(const FT_Vector& v) { return POINTFX{toFixed(v.x), toFixed(v.y)}; }

// Native outline records built while FreeType walks the outline. A line back to the start of a
// polygon is dropped: polygons close by themselves.
struct NativeSink {
  std::vector<BYTE> out;
  // Offsets of the open records, SIZE_MAX for none. They are not pointers because out moves when
  // it grows.
  size_t polygon = SIZE_MAX, curve = SIZE_MAX;
  WORD curveType = 0;
  FT_Vector start{}, held{};
  bool lineHeld = false;

  // Needs a curve opened by beginCurve. The record's address is taken after the insert, which may
  // reallocate.
  void putPoint(const FT_Vector& v) {
    POINTFX p = toPointFx(v);
    const BYTE* b = reinterpret_cast<const BYTE*>(&p);
    out.insert(out.end(), b, b + sizeof(p));
    reinterpret_cast<TTPOLYCURVE*>(out.data() + curve)->cpfx++;
  }
  void beginCurve(WORD type) {
    // Consecutive lines share one polyline record; a spline starts a new one.
    if (curve != SIZE_MAX && curveType == type && type == TT_PRIM_LINE) return;
    curve = out.size();
    curveType = type;
    // Only the part before apfx is reserved, as putPoint appends the points.
    out.resize(out.size() + offsetof(TTPOLYCURVE, apfx));
    auto* c = reinterpret_cast<TTPOLYCURVE*>(out.data() + curve);
    c->wType = type, c->cpfx = 0;
  }
  // A line is held until the next callback, because only then is it known not to be the closing
  // one.
  void flushLine() {
    if (!lineHeld) return;
    lineHeld = false;
    beginCurve(TT_PRIM_LINE);
    putPoint(held);
  }
  // Drops a held line that ends at the start, then writes the polygon's byte count. A square
  // arrives as four lines but keeps three points: 16 + 4 + 3 * 8 = 44 bytes.
  void endPolygon() {
    if (lineHeld && (held.x != start.x || held.y != start.y)) flushLine();
    lineHeld = false;
    if (polygon != SIZE_MAX) reinterpret_cast<TTPOLYGONHEADER*>(out.data() + polygon)->cb = DWORD(out.size() - polygon);
    polygon = curve = SIZE_MAX;
  }
};

int nativeMove(const FT_Vector* to, void* user) {
  auto* s = static_cast<NativeSink*>(user);
  // Must come before polygon is overwritten, or the previous header would never get its size.
  s->endPolygon();
  s->polygon = s->out.size();
  s->out.resize(s->out.size() + sizeof(TTPOLYGONHEADER));
  auto* h = reinterpret_cast<TTPOLYGONHEADER*>(s->out.data() + s->polygon);
  h->dwType = TT_POLYGON_TYPE;
  h->pfxStart = toPointFx(*to);
  s->start = *to;
  return 0;
}

int nativeLine(const FT_Vector* to, void* user) {
  auto* s = static_cast<NativeSink*>(user);
  s->flushLine();
  s->held = *to, s->lineHeld = true;
  return 0;
}

int nativeConic(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* s = static_cast<NativeSink*>(user);
  s->flushLine();
  s->curve = SIZE_MAX;
  s->beginCurve(TT_PRIM_QSPLINE);
  s->putPoint(*control);
  s->putPoint(*to);
  return 0;
}

int nativeCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* s = static_cast<NativeSink*>(user);
  s->flushLine();
  s->curve = SIZE_MAX;
  s->beginCurve(TT_PRIM_CSPLINE);
  s->putPoint(*c1);
  s->putPoint(*c2);
  s->putPoint(*to);
  return 0;
}

}  // namespace

extern "C" {

DWORD WINAPI GetGlyphOutlineW(HDC hdc, UINT uChar, UINT fuFormat, LPGLYPHMETRICS lpgm, DWORD cjBuffer, LPVOID pvBuffer,
                              const MAT2* lpmat2) {
  if (!lpgm || !lpmat2) return qv::fail(ERROR_INVALID_PARAMETER, DWORD(GDI_ERROR));
  const UINT format = fuFormat & ~UINT(GGO_GLYPH_INDEX);
  if (format != GGO_METRICS && format != GGO_BITMAP && format != GGO_NATIVE)
    return qv::fail(ERROR_INVALID_PARAMETER, DWORD(GDI_ERROR));
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, DWORD(GDI_ERROR));
  FontRealization* font = dcFont(*dc);
  if (!font) return DWORD(GDI_ERROR);
  const HGLYPH hg = (fuFormat & GGO_GLYPH_INDEX) ? HGLYPH(uChar) : font->glyphIndex(uChar);

  // FT_Matrix is ordered xx, xy, yx, yy and multiplies column vectors, while MAT2 follows GDI's
  // row vectors, so eM21 comes before eM12.
  FT_Matrix extra{fixedValue(lpmat2->eM11), fixedValue(lpmat2->eM21), fixedValue(lpmat2->eM12),
                  fixedValue(lpmat2->eM22)};
  // Held to the end, since the slot's outline and bitmap are read until the rows have been copied.
  std::lock_guard<std::recursive_mutex> guard(freetypeLock());
  FT_GlyphSlot slot = font->loadTransformed(hg, extra);
  if (!slot) return qv::fail(ERROR_INVALID_PARAMETER, DWORD(GDI_ERROR));
  const FT_Vector advance = slot->advance;
  std::vector<BYTE> data;
  // The outline is read before FT_Render_Glyph turns the slot into a bitmap.
  if (format == GGO_NATIVE) {
    NativeSink sink;
    FT_Outline_Funcs funcs{nativeMove, nativeLine, nativeConic, nativeCubic, 0, 0};
    if (FT_Outline_Decompose(&slot->outline, &funcs, &sink) != 0) return qv::fail(ERROR_INVALID_DATA, DWORD(GDI_ERROR));
    sink.endPolygon();
    data = std::move(sink.out);
  }
  // The black box is the ink of the glyph's bitmap.
  const bool blank = slot->outline.n_points == 0 || FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0 ||
                     slot->bitmap.width == 0 || slot->bitmap.rows == 0;
  GLYPHMETRICS gm{};
  // A glyph without ink reports a 1 by 1 box at the origin but keeps its advance.
  gm.gmBlackBoxX = blank ? 1 : slot->bitmap.width;
  gm.gmBlackBoxY = blank ? 1 : slot->bitmap.rows;
  gm.gmptGlyphOrigin = blank ? POINT{0, 0} : POINT{slot->bitmap_left, slot->bitmap_top};
  gm.gmCellIncX = short(std::lround(advance.x / 64.0));
  gm.gmCellIncY = short(std::lround(advance.y / 64.0));
  *lpgm = gm;
  if (format == GGO_METRICS) return 1;
  if (format == GGO_BITMAP && !blank) {
    const FT_Bitmap& bm = slot->bitmap;
    // Rows are padded to 32 bits: a width of 33 gives a stride of 8 bytes, of which 5 are copied
    // and the rest stay zero.
    const size_t stride = (size_t(bm.width) + 31) / 32 * 4, rowBytes = (size_t(bm.width) + 7) / 8;
    data.assign(stride * bm.rows, 0);
    for (unsigned y = 0; y < bm.rows; ++y)
      memcpy(data.data() + y * stride, bm.buffer + LONG(y) * bm.pitch, rowBytes);
  }
  // A blank glyph has no data, so its size is 0, which is not an error.
  if (!pvBuffer || cjBuffer == 0) return DWORD(data.size());
  if (cjBuffer < data.size()) return qv::fail(ERROR_INSUFFICIENT_BUFFER, DWORD(GDI_ERROR));
  memcpy(pvBuffer, data.data(), data.size());
  return DWORD(data.size());
}

}  // extern "C"
