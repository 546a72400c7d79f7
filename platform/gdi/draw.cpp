// Lines, curves, shapes and paths: figures go to device space as they are added, into the open
// path or into one drawn at once through the engine's FillPath and StrokePath.
#include "gdi/ddi_objects.h"
#include "gdi/regions.h"

#include "engine/pixel.h"  // ahead of the dispatch header, whose templates use it
#include "engine/dispatch.h"
#include "gdi/page_journal.h"
#include "gdi/printer_dc.h"
#include "engine/raster.h"
#include "kernel/handles.h"

#include <cmath>
#include <new>

namespace qv::gdi {
namespace {

// The result is 28.4 fixed point in device space, without the DC's surface origin; stored paths
// keep this form, and render adds the origin when it draws.
POINTFIX dev(const DcObject& dc, LONG x, LONG y) { return toDeviceFix(dc.state, x, y); }

// Turns the stored points into an engine path, shifted by origin. The arrays hold a curve as three
// PT_BEZIERTO entries, so i advances by two extra and the close flag is read afterwards, from the
// curve's last point. Reading it earlier would miss it.
bool buildEnginePath(const DcPath& p, POINT origin, EnginePath& out) {
  LONG ox = origin.x * 16, oy = origin.y * 16;
  for (size_t i = 0; i < p.points.size(); ++i) {
    BYTE type = p.types[i] & ~PT_CLOSEFIGURE;
    POINTFIX pt{p.points[i].x + ox, p.points[i].y + oy};
    bool ok = true;
    if (type == PT_MOVETO) {
      ok = out.moveTo(pt);
    } else if (type == PT_LINETO) {
      ok = out.lineTo(pt);
    } else if (type == PT_BEZIERTO) {
      if (i + 2 >= p.points.size()) return qv::fail(ERROR_INVALID_PARAMETER), false;
      POINTFIX curve[3] = {pt, {p.points[i + 1].x + ox, p.points[i + 1].y + oy},
                           {p.points[i + 2].x + ox, p.points[i + 2].y + oy}};
      ok = out.polyBezierTo(curve, 3);
      i += 2;
    }
    if (!ok) return false;
    if (p.types[i] & PT_CLOSEFIGURE) out.closeFigure();
  }
  return true;
}

// A printer driver without GCAPS_BEZIERS in its DEVINFO gets its curves as lines.
bool flattenForDevice(const DcObject& dc, EnginePath& path) {
  auto* pdc = dynamic_cast<const PrinterDc*>(dc.extension.get());
  if (!pdc || (pdc->devInfo.flGraphicsCaps & GCAPS_BEZIERS) || !(path.pathObj()->fl & PO_BEZIERS)) return true;
  std::vector<engine::Polyline> lines;
  // The lines are collected in full before path is cleared, because flattening reads the same path
  // that is then rebuilt.
  if (!engine::flattenPath(path, lines)) return false;
  path.clear();
  for (const engine::Polyline& line : lines) {
    if (line.points.empty()) continue;
    if (!path.moveTo(line.points[0], line.resetStyle)) return false;
    if (line.points.size() > 1 && !path.polyLineTo(line.points.data() + 1, line.points.size() - 1)) return false;
    if (line.closed) path.closeFigure();
  }
  return true;
}

// Draws a figure list now: filled with the DC's brush and fill mode, then stroked with its pen.
BOOL render(DcObject& dc, const DcPath& shape, bool fill, bool stroke) {
  if (!dc.surface) return qv::fail(ERROR_INVALID_HANDLE);
  try {
    EnginePath path;
    if (!buildEnginePath(shape, dc.origin, path) || !flattenForDevice(dc, path)) return FALSE;
    RECTFX b = path.bounds();
    POINTL org = brushOrigin(dc);
    MIX mix = dcMix(dc.state);
    BOOL ok = TRUE;
    if (fill) {
      DdiBrush brush;
      if (!realizeBrush(dc, nullptr, brush)) return FALSE;
      // Fixed-point bounds become pixels by a shift, which rounds down, with a margin for edge
      // pixels: xLeft 163 gives 10 - 1 = 9, and xRight 325 gives 20 + 2 = 22.
      RECTL bounds{(b.xLeft >> 4) - 1, (b.yTop >> 4) - 1, (b.xRight >> 4) + 2, (b.yBottom >> 4) + 2};
      // A null brush leaves co null, so the fill is skipped and counts as done; the stroke still
      // follows.
      CLIPOBJ* co = brush.null ? nullptr : dcClipObject(dc, bounds);
      if (co)
        ok = qv::gdi::page::ddiFillPath(dc.surface, path.pathObj(), co, brush.bo, &org, mix,
                                 dc.state.polyFillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE);
    }
    if (stroke && ok) {
      DdiPen pen;
      if (!realizePen(dc, pen)) return FALSE;
      RECTL bounds{(b.xLeft >> 4) - pen.reach, (b.yTop >> 4) - pen.reach, (b.xRight >> 4) + pen.reach + 1,
                   (b.yBottom >> 4) + pen.reach + 1};
      CLIPOBJ* co = pen.null ? nullptr : dcClipObject(dc, bounds);
      bool styled = (pen.la.fl & (LA_STYLED | LA_ALTERNATE)) && !(pen.la.fl & LA_GEOMETRIC);
      if (co && styled && dc.state.bkMode == OPAQUE) {
        // Opaque style gaps show the background colour: a solid line of it goes first, and the
        // dashes then draw over it with the gaps left alone.
        DdiBrush back;
        if (!solidBrush(dc, dc.state.bkColor, back)) return FALSE;
        LINEATTRS solid = pen.la;
        solid.fl &= ~(LA_STYLED | LA_ALTERNATE);
        solid.cstyle = 0, solid.pstyle = nullptr;
        // The solid pass uses the ROP2 for foreground and background alike. With R2_COPYPEN, 0x0D,
        // `both` is 0x0D0D; the dashes then use 0x0B0D, whose R2_NOP high byte leaves the gaps
        // untouched.
        MIX both = (mix & 0xFF) | ((mix & 0xFF) << 8);
        ok = qv::gdi::page::ddiStrokePath(dc.surface, path.pathObj(), co, pen.xform.xformObj(), back.bo, &org, &solid, both);
        mix = (ULONG(R2_NOP) << 8) | (mix & 0xFF);
        co = dcClipObject(dc, bounds);
      }
      if (co && ok)
        ok = qv::gdi::page::ddiStrokePath(dc.surface, path.pathObj(), co, pen.xform.xformObj(), pen.brush.bo, &org, &pen.la,
                                   mix);
    }
    return ok;
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

// Half the device width of a wide PS_INSIDEFRAME pen, 0 for any other pen.
LONG insideFrameInset(const DcObject& dc) {
  auto pen = lookupAs<PenObject>(dc.state.pen, OBJ_PEN);
  if (!pen || (pen->style & PS_STYLE_MASK) != PS_INSIDEFRAME || pen->width <= 1) return 0;
  Matrix m = toDevice(dc.state);
  // The square root of the determinant is the mean scale of the transform, whatever its rotation.
  // A width of 10 under a scale of 2 in both directions has determinant 4, scale 2 and an inset of
  // 10 pixels.
  double scale = std::sqrt(std::fabs(m.m11 * m.m22 - m.m12 * m.m21));
  return static_cast<LONG>(pen->width * scale / 2);
}

void addPoint(DcPath& p, POINTFIX pt, BYTE type) {
  p.points.push_back(pt);
  p.types.push_back(type);
}

// Marks the last point added as the end of a closed figure. Clearing figureOpen makes the next
// line call in a path begin a new figure with its own move.
void closeLast(DcPath& p) {
  if (!p.types.empty()) p.types.back() |= PT_CLOSEFIGURE;
  p.figureOpen = false;
}

bool inPath(const DcObject& dc) { return dc.path.state == DcPath::State::Open; }

// Adds a shape to the open path, or draws it at once.
BOOL emit(DcObject& dc, DcPath& shape, bool fill, bool stroke) {
  // fill and stroke matter only for immediate drawing. In an open path just the points are kept,
  // and the later FillPath or StrokePath decides how they are drawn.
  if (!inPath(dc)) return render(dc, shape, fill, stroke);
  try {
    dc.path.points.insert(dc.path.points.end(), shape.points.begin(), shape.points.end());
    dc.path.types.insert(dc.path.types.end(), shape.types.begin(), shape.types.end());
    // The path takes over the shape's state, so a LineTo after an open shape continues it and one
    // after a closed shape starts afresh.
    dc.path.figureOpen = shape.figureOpen;
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  return TRUE;
}

// The figure a line call continues: the open path's own, or a fresh one starting at the current position.
DcPath lineShape(DcObject& dc) {
  DcPath shape;
  if (inPath(dc)) {
    // With a figure already open the shape starts without a move. Such a fragment is valid only
    // when emit appends it to that path, where the previous point serves as its start.
    if (!dc.path.figureOpen) {
      addPoint(shape, dev(dc, dc.state.current.x, dc.state.current.y), PT_MOVETO);
    }
  } else {
    addPoint(shape, dev(dc, dc.state.current.x, dc.state.current.y), PT_MOVETO);
  }
  shape.figureOpen = true;
  return shape;
}

std::shared_ptr<DcObject> dcFor(HDC hdc) {
  auto dc = lookupDc(hdc);
  if (!dc) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

std::string pointsText(const POINT* apt, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += " " + std::to_string(apt[i].x) + "," + std::to_string(apt[i].y);
  return s;
}

BOOL polygons(HDC hdc, const POINT* apt, const INT* counts, int polys, const char* name) {
  auto dc = dcFor(hdc);
  if (!dc) return FALSE;
  if (!apt || !counts || polys <= 0) return qv::fail(ERROR_INVALID_PARAMETER);
  DcPath shape;
  size_t at = 0;
  for (int p = 0; p < polys; ++p) {
    // Figures are gathered in a local shape, so a bad count halfway returns before anything is
    // recorded, drawn or added to the path.
    if (counts[p] < 2) return qv::fail(ERROR_INVALID_PARAMETER);
    // `at` runs on across polygons: counts 3 and 4 take points 0 to 2 and 3 to 6, and it ends at
    // 7, the total that pointsText needs.
    for (int i = 0; i < counts[p]; ++i, ++at) addPoint(shape, dev(*dc, apt[at].x, apt[at].y), i ? PT_LINETO : PT_MOVETO);
    closeLast(shape);
  }
  dc->record(std::string(name) + pointsText(apt, at));
  return emit(*dc, shape, true, true);
}

}  // namespace
}  // namespace qv::gdi

using namespace qv::gdi;

extern "C" {

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  auto dc = dcFor(hdc);
  if (!dc) return FALSE;
  // lineShape must read the current position before it is moved. The position changes only after
  // emit succeeds, so a failed line leaves the next one starting from the old point.
  DcPath shape = lineShape(*dc);
  addPoint(shape, dev(*dc, x, y), PT_LINETO);
  dc->record("LineTo " + std::to_string(x) + " " + std::to_string(y));
  BOOL ok = emit(*dc, shape, false, true);
  if (ok) dc->state.current = POINT{x, y};
  return ok;
}

BOOL WINAPI PolylineTo(HDC hdc, const POINT* apt, DWORD cpt) {
  auto dc = dcFor(hdc);
  if (!dc) return FALSE;
  if (!apt || cpt == 0) return qv::fail(ERROR_INVALID_PARAMETER);
  DcPath shape = lineShape(*dc);
  for (DWORD i = 0; i < cpt; ++i) addPoint(shape, dev(*dc, apt[i].x, apt[i].y), PT_LINETO);
  dc->record("PolylineTo" + pointsText(apt, cpt));
  BOOL ok = emit(*dc, shape, false, true);
  if (ok) dc->state.current = apt[cpt - 1];
  return ok;
}

BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) {
  // A negative count becomes 0, which PolyPolyline rejects, instead of wrapping to a huge DWORD.
  DWORD one = cpt < 0 ? 0 : DWORD(cpt);
  return PolyPolyline(hdc, apt, &one, 1);
}

BOOL WINAPI PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz) {
  auto dc = dcFor(hdc);
  if (!dc) return FALSE;
  if (!apt || !asz || csz == 0) return qv::fail(ERROR_INVALID_PARAMETER);
  DcPath shape;
  size_t at = 0;
  for (DWORD p = 0; p < csz; ++p) {
    if (asz[p] < 2) return qv::fail(ERROR_INVALID_PARAMETER);
    for (DWORD i = 0; i < asz[p]; ++i, ++at) addPoint(shape, dev(*dc, apt[at].x, apt[at].y), i ? PT_LINETO : PT_MOVETO);
  }
  // Leaving the last polyline open lets CloseFigure close it in a path bracket. The current
  // position is not moved.
  shape.figureOpen = true;
  dc->record("PolyPolyline" + pointsText(apt, at));
  return emit(*dc, shape, false, true);
}

BOOL WINAPI PolyBezier(HDC hdc, const POINT* apt, DWORD cpt) {
  auto dc = dcFor(hdc);
  if (!dc) return FALSE;
  if (!apt || cpt < 4 || (cpt - 1) % 3 != 0) return qv::fail(ERROR_INVALID_PARAMETER);
  DcPath shape;
  addPoint(shape, dev(*dc, apt[0].x, apt[0].y), PT_MOVETO);
  for (DWORD i = 1; i < cpt; ++i) addPoint(shape, dev(*dc, apt[i].x, apt[i].y), PT_BEZIERTO);
  shape.figureOpen = true;
  dc->record("PolyBezier" + pointsText(apt, cpt));
  return emit(*dc, shape, false, true);
}

BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt) {
  auto dc = dcFor(hdc);
  if (!dc) return FALSE;
  if (!apt || cpt == 0 || cpt % 3 != 0) return qv::fail(ERROR_INVALID_PARAMETER);
  DcPath shape = lineShape(*dc);
  for (DWORD i = 0; i < cpt; ++i) addPoint(shape, dev(*dc, apt[i].x, apt[i].y), PT_BEZIERTO);
  dc->record("PolyBezierTo" + pointsText(apt, cpt));
  BOOL ok = emit(*dc, shape, false, true);
  if (ok) dc->state.current = apt[cpt - 1];
  return ok;
}

BOOL WINAPI PolyDraw(HDC hdc, const POINT* apt, const BYTE* aj, int cpt) {
  auto dc = dcFor(hdc);
  if (!dc) return FALSE;
  if (!apt || !aj || cpt <= 0) return qv::fail(ERROR_INVALID_PARAMETER);
  // Checked first, so that a bad list draws nothing.
  for (int i = 0; i < cpt; ++i) {
    BYTE type = aj[i] & ~PT_CLOSEFIGURE;
    if (type == PT_BEZIERTO) {
      // A curve needs three entries in a row; the two after the first are checked here and then
      // skipped, so a later PT_BEZIERTO begins a new triple.
      if (i + 2 >= cpt || (aj[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO || (aj[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO)
        return qv::fail(ERROR_INVALID_PARAMETER);
      i += 2;
    } else if (type != PT_MOVETO && type != PT_LINETO) {
      return qv::fail(ERROR_INVALID_PARAMETER);
    }
  }
  DcPath shape = lineShape(*dc);
  // `start` follows the figure's first point for the closing case. Move to (10,10), line to
  // (50,10), then a closing line to (50,40): the current position ends at (10,10), not (50,40).
  POINT start = dc->state.current;
  for (int i = 0; i < cpt; ++i) {
    BYTE type = aj[i] & ~PT_CLOSEFIGURE;
    if (type == PT_MOVETO) start = apt[i];
    addPoint(shape, dev(*dc, apt[i].x, apt[i].y), type);
    shape.figureOpen = true;
    if (aj[i] & PT_CLOSEFIGURE) closeLast(shape);
  }
  dc->record("PolyDraw" + pointsText(apt, size_t(cpt)));
  BOOL ok = emit(*dc, shape, false, true);
  if (ok) dc->state.current = (aj[cpt - 1] & PT_CLOSEFIGURE) ? start : apt[cpt - 1];
  return ok;
}

BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
  INT count = cpt;
  return polygons(hdc, apt, &count, 1, "Polygon");
}

BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
  return polygons(hdc, apt, asz, csz, "PolyPolygon");
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = dcFor(hdc);
  if (!dc) return FALSE;
  DcPath shape;
  if (dc->state.graphicsMode == GM_COMPATIBLE) {
    // Compatible rectangles leave out their right and bottom edges.
    POINTFIX a = dev(*dc, left, top), c = dev(*dc, right, bottom);
    RECTL r = orderedRect(fixToInt(a.x), fixToInt(a.y), fixToInt(c.x), fixToInt(c.y));
    if (r.right - r.left < 1 || r.bottom - r.top < 1) return TRUE;
    r.right -= 1, r.bottom -= 1;
    // An inside-frame pen keeps the whole stroke within the rectangle.
    LONG inset = insideFrameInset(*dc);
    // Device edges 10 and 20 become 10 and 19; a 4-pixel inside-frame pen has inset 2 and gives 12
    // and 17. The size test skips the inset when it would turn the rectangle inside out.
    if (inset > 0 && r.right - r.left > 2 * inset && r.bottom - r.top > 2 * inset)
      r.left += inset, r.top += inset, r.right -= inset, r.bottom -= inset;
    addPoint(shape, POINTFIX{r.left * 16, r.top * 16}, PT_MOVETO);
    addPoint(shape, POINTFIX{r.right * 16, r.top * 16}, PT_LINETO);
    addPoint(shape, POINTFIX{r.right * 16, r.bottom * 16}, PT_LINETO);
    addPoint(shape, POINTFIX{r.left * 16, r.bottom * 16}, PT_LINETO);
  } else {
    // Each corner is transformed by itself, so a rotating or shearing transform gives a true
    // parallelogram, which two opposite corners could not describe.
    addPoint(shape, dev(*dc, left, top), PT_MOVETO);
    addPoint(shape, dev(*dc, right, top), PT_LINETO);
    addPoint(shape, dev(*dc, right, bottom), PT_LINETO);
    addPoint(shape, dev(*dc, left, bottom), PT_LINETO);
  }
  closeLast(shape);
  dc->record("Rectangle " + std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right) + " " +
             std::to_string(bottom));
  return emit(*dc, shape, true, true);
}

// ---- The path bracket ----

BOOL WINAPI BeginPath(HDC hdc) {
  auto dc = dcFor(hdc);
  if (!dc) return FALSE;
  dc->path = DcPath();
  dc->path.state = DcPath::State::Open;
  dc->record("BeginPath");
  return TRUE;
}

BOOL WINAPI EndPath(HDC hdc) {
  auto dc = dcFor(hdc);
  if (!dc) return FALSE;
  // Only Open turns to Closed, and the calls that draw or convert a path insist on Closed.
  if (!inPath(*dc)) return qv::fail(ERROR_CAN_NOT_COMPLETE);
  dc->path.state = DcPath::State::Closed;
  dc->record("EndPath");
  return TRUE;
}

BOOL WINAPI AbortPath(HDC hdc) {
  auto dc = dcFor(hdc);
  if (!dc) return FALSE;
  dc->path = DcPath();
  return TRUE;
}

BOOL WINAPI CloseFigure(HDC hdc) {
  auto dc = dcFor(hdc);
  if (!dc) return FALSE;
  // A figure that is closed already, or a path without points, is an error here. The current
  // position stays put, so the next LineTo starts its figure there and not at the closed figure's
  // start.
  if (!inPath(*dc) || dc->path.types.empty() || !dc->path.figureOpen) return qv::fail(ERROR_CAN_NOT_COMPLETE);
  closeLast(dc->path);
  return TRUE;
}

}  // extern "C"

namespace {

// The closed path, taken out of the DC: drawing and converting it discards it.
bool takePath(HDC hdc, std::shared_ptr<DcObject>& dc, DcPath& out) {
  dc = dcFor(hdc);
  if (!dc) return false;
  if (dc->path.state != DcPath::State::Closed) return qv::fail(ERROR_CAN_NOT_COMPLETE), false;
  // Moving hands over the point arrays but does not by itself clear a plain member such as the
  // state, so the path is reset explicitly. If the check above fails, the DC's path is untouched.
  out = std::move(dc->path);
  dc->path = DcPath();
  return true;
}

bool pathRegion(const DcObject& dc, const DcPath& p, qv::Region& out) {
  qv::EnginePath path;
  // A zero origin keeps the region in the DC's own device space; render adds dc.origin because it
  // draws on the surface.
  if (!buildEnginePath(p, POINT{0, 0}, path)) return false;
  return qv::engine::pathToRegion(path, dc.state.polyFillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE, out);
}

// The figures of an engine path as a path of PT_* points.
DcPath fromEnginePath(const qv::EnginePath& path) {
  DcPath out;
  for (const auto& figure : path.figures()) {
    for (size_t i = 0; i < figure.count; ++i) {
      size_t at = figure.first + i;
      // The engine path keeps its figures as ranges of points, so the first point of each range
      // becomes the move, and the close flag goes on the last one.
      BYTE type = i == 0 ? PT_MOVETO : path.isBezier(at) ? PT_BEZIERTO : PT_LINETO;
      addPoint(out, path.points()[at], type);
    }
    if (figure.closed && figure.count > 0) out.types.back() |= PT_CLOSEFIGURE;
  }
  return out;
}

}  // namespace

extern "C" {

BOOL WINAPI StrokePath(HDC hdc) {
  std::shared_ptr<DcObject> dc;
  DcPath p;
  if (!takePath(hdc, dc, p)) return FALSE;
  dc->record("StrokePath");
  // render is called directly, not through emit: the bracket is over and the path is already out
  // of the DC, so it is lost even if drawing fails.
  return render(*dc, p, false, true);
}

BOOL WINAPI FillPath(HDC hdc) {
  std::shared_ptr<DcObject> dc;
  DcPath p;
  if (!takePath(hdc, dc, p)) return FALSE;
  dc->record("FillPath");
  return render(*dc, p, true, false);
}

BOOL WINAPI StrokeAndFillPath(HDC hdc) {
  std::shared_ptr<DcObject> dc;
  DcPath p;
  if (!takePath(hdc, dc, p)) return FALSE;
  dc->record("StrokeAndFillPath");
  return render(*dc, p, true, true);
}

BOOL WINAPI SelectClipPath(HDC hdc, int mode) {
  std::shared_ptr<DcObject> dc;
  DcPath p;
  // Checked before takePath, so a bad mode does not cost the caller the path.
  if (mode < RGN_MIN || mode > RGN_MAX) return qv::fail(ERROR_INVALID_PARAMETER);
  if (!takePath(hdc, dc, p)) return FALSE;
  try {
    qv::Region region;
    if (!pathRegion(*dc, p, region)) return FALSE;
    dc->record("SelectClipPath " + std::to_string(mode));
    return combineDcClip(*dc, &region, mode) != ERROR;
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

HRGN WINAPI PathToRegion(HDC hdc) {
  std::shared_ptr<DcObject> dc;
  DcPath p;
  if (!takePath(hdc, dc, p)) return nullptr;
  try {
    qv::Region region;
    if (!pathRegion(*dc, p, region)) return nullptr;
    return newRegion(std::move(region));
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY, HRGN(nullptr));
  }
}

BOOL WINAPI FlattenPath(HDC hdc) {
  auto dc = dcFor(hdc);
  if (!dc) return FALSE;
  // The path is not taken out of the DC: it is replaced only when the flattened one is complete,
  // so a failure keeps the original.
  if (dc->path.state != DcPath::State::Closed) return qv::fail(ERROR_CAN_NOT_COMPLETE);
  try {
    qv::EnginePath path;
    if (!buildEnginePath(dc->path, POINT{0, 0}, path)) return FALSE;
    std::vector<qv::engine::Polyline> lines;
    if (!qv::engine::flattenPath(path, lines)) return FALSE;
    DcPath flat;
    flat.state = DcPath::State::Closed;
    for (const auto& line : lines) {
      for (size_t i = 0; i < line.points.size(); ++i) addPoint(flat, line.points[i], i ? PT_LINETO : PT_MOVETO);
      if (line.closed && !line.points.empty()) flat.types.back() |= PT_CLOSEFIGURE;
    }
    dc->path = std::move(flat);
    return TRUE;
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL WINAPI WidenPath(HDC hdc) {
  auto dc = dcFor(hdc);
  if (!dc) return FALSE;
  if (dc->path.state != DcPath::State::Closed) return qv::fail(ERROR_CAN_NOT_COMPLETE);
  try {
    DdiPen pen;
    if (!realizePen(*dc, pen) || pen.null) return qv::fail(ERROR_CAN_NOT_COMPLETE);
    qv::EnginePath path, outline;
    if (!buildEnginePath(dc->path, POINT{0, 0}, path)) return FALSE;
    LINEATTRS la = pen.la;
    // A cosmetic pen is widened as a geometric one of width 1; overwriting fl drops its style
    // flags as well. The change is made on a copy, so the realised pen keeps its own attributes.
    if (!(la.fl & LA_GEOMETRIC)) la.fl = LA_GEOMETRIC, la.elWidth.e = 1.0f;
    if (!qv::engine::widenPath(path, la, pen.xform.xformObj(), outline)) return FALSE;
    DcPath wide = fromEnginePath(outline);
    wide.state = DcPath::State::Closed;
    dc->path = std::move(wide);
    return TRUE;
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

int WINAPI GetPath(HDC hdc, LPPOINT apt, LPBYTE aj, int cpt) {
  auto dc = dcFor(hdc);
  if (!dc) return -1;
  if (dc->path.state != DcPath::State::Closed) return qv::fail(ERROR_CAN_NOT_COMPLETE, -1);
  int count = static_cast<int>(dc->path.points.size());
  // A count of 0 asks for the size needed and touches no buffer. Otherwise the whole path must
  // fit: nothing is copied in part.
  if (cpt == 0) return count;
  if (cpt < count || !apt || !aj) return qv::fail(ERROR_BUFFER_OVERFLOW, -1);
  for (int i = 0; i < count; ++i) {
    apt[i] = POINT{fixToInt(dc->path.points[i].x), fixToInt(dc->path.points[i].y)};
    aj[i] = dc->path.types[i];
  }
  // Paths are kept in device space, so the points are mapped back to logical coordinates under the
  // transform in force now, which may differ from the one they were added with.
  if (!DPtoLP(hdc, apt, count)) return -1;
  return count;
}

}  // extern "C"
