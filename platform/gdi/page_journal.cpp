// The page journal of a banding printer surface: the page's drawing calls kept with copies of their
// objects, played again per band.
#include "gdi/page_journal.h"

#include "engine/brush.h"
#include "engine/clip_object.h"
#include "engine/glyph_provider.h"
#include "engine/path_builder.h"
#include "engine/surface.h"
#include "engine/pixel.h"  // ahead of the dispatch header, whose templates use it
#include "engine/dispatch.h"
#include "engine/xform_object.h"
#include "engine/xlate.h"
#include "gdi/ddi_objects.h"
#include "kernel/handles.h"

#include <string.h>

#include <algorithm>

#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv::gdi {
namespace {

// Guards the map of open journals, not the journals themselves: recording into a journal and
// replaying it run without this lock.
std::mutex& journalLock() {
  static std::mutex lock;
  return lock;
}

// Keyed by surface address, so a surface has at most one open journal. The map owns it until
// closeJournal moves it out.
std::unordered_map<const SURFOBJ*, std::unique_ptr<PageJournal>>& journals() {
  static std::unordered_map<const SURFOBJ*, std::unique_ptr<PageJournal>> map;
  return map;
}

// The lock is released before the pointer is returned, so the journal must not be closed or
// replaced while a drawing call is still recording into it. A null surface counts as one without a
// journal, and its calls go on to the engine.
PageJournal* journalOf(const SURFOBJ* pso) {
  if (!pso) return nullptr;
  std::lock_guard<std::mutex> guard(journalLock());
  auto it = journals().find(pso);
  return it == journals().end() ? nullptr : it->second.get();
}

// An optional value copied from a pointer argument.
template <class T>
struct Held {
  // Keeps a null argument distinct from a zero value: get() gives back nullptr when the original
  // pointer was null, so the replayed call sees the same optional arguments as the recorded one.
  bool has = false;
  T value{};
  Held() = default;
  explicit Held(const T* p) : has(p != nullptr) {
    if (p) value = *p;
  }
  // The pointer aims into this object, which must outlive the call it is passed to. It is not
  // const, which is why the recorded lambdas are mutable.
  T* get() { return has ? &value : nullptr; }
};

// Turns page coordinates into band coordinates by subtracting the band's origin. With origin {0,
// 1000}, a rectangle from y 1100 to 1150 becomes 100 to 150; parts above the band get negative
// values and are left to the clip.
RECTL movedRect(const RECTL& r, POINTL o) { return RECTL{r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y}; }
POINTL movedPoint(const POINTL& p, POINTL o) { return POINTL{p.x - o.x, p.y - o.y}; }

// Takes its argument by value, so the recorded page coordinates stay unchanged for the next band.
// An absent rectangle stays absent.
Held<RECTL> moved(Held<RECTL> r, POINTL o) {
  if (r.has) r.value = movedRect(r.value, o);
  return r;
}
Held<POINTL> moved(Held<POINTL> p, POINTL o) {
  if (p.has) p.value = movedPoint(p.value, o);
  return p;
}

// A path's records as enumeration gives them, played back into a new path moved by the origin.
struct PathCopy {
  struct Run {
    FLONG flags;
    std::vector<POINTFIX> points;
  };
  std::vector<Run> runs;
  FLONG fl = 0;

  // Enumeration is restarted before the copy and again after it, so a later user of the caller's
  // path starts at its first record.
  explicit PathCopy(PATHOBJ* ppo) {
    if (!ppo) return;
    fl = ppo->fl;
    PATHOBJ_vEnumStart(ppo);
    PATHDATA pd{};
    for (bool more = true; more;) {
      // PATHOBJ_bEnum answers FALSE together with the last record, so that record is stored before
      // the loop ends. Empty records are skipped, which lets build read the first point of any
      // run.
      more = PATHOBJ_bEnum(ppo, &pd) != FALSE;
      if (pd.count && pd.pptfx) runs.push_back(Run{pd.flags, std::vector<POINTFIX>(pd.pptfx, pd.pptfx + pd.count)});
    }
    PATHOBJ_vEnumStart(ppo);
  }

  // Plays the runs in their recorded order into a path the caller supplies, leaving this copy
  // untouched so it can serve each band. False means the path could not take a point, and the path
  // is then incomplete.
  bool build(EnginePath& path, POINTL o) const {
    // Path points are 28.4 fixed point, 16 units to a pixel, so the pixel origin is scaled first.
    // A point at y 1600 (pixel 100) with origin y 60 becomes 1600 - 960 = 640, pixel 40.
    const FIX dx = o.x * 16, dy = o.y * 16;
    for (const Run& run : runs) {
      std::vector<POINTFIX> pts(run.points);
      for (POINTFIX& p : pts) p.x -= dx, p.y -= dy;
      // A run that begins a subpath spends its first point on the move, and the rest become lines
      // or curves. A run without that flag continues the figure left open by the one before, so
      // all its points are drawn to.
      size_t first = 0;
      if (run.flags & PD_BEGINSUBPATH) {
        if (!path.moveTo(pts[0], (run.flags & PD_RESETSTYLE) != 0)) return false;
        first = 1;
      }
      if (first < pts.size()) {
        bool ok = (run.flags & PD_BEZIERS) ? path.polyBezierTo(pts.data() + first, pts.size() - first)
                                           : path.polyLineTo(pts.data() + first, pts.size() - first);
        if (!ok) return false;
      }
      if (run.flags & PD_CLOSEFIGURE) path.closeFigure();
    }
    if (fl & PO_ELLIPSE) path.markEllipse();
    return true;
  }
};

// A pen's line attributes with their own copy of the style array.
struct LineCopy {
  LINEATTRS la{};
  std::vector<FLOAT_LONG> style;
  bool has = false;
  explicit LineCopy(const LINEATTRS* p) {
    if (!p) return;
    has = true;
    la = *p;
    if (p->pstyle && p->cstyle) style.assign(p->pstyle, p->pstyle + p->cstyle);
  }
  // Fills the caller's structure, but its style pointer leads into this object, so both must last
  // through the drawing call. Each call starts from the recorded attributes, style state included,
  // whatever an earlier band's call wrote to its own structure.
  LINEATTRS* get(LINEATTRS& out) const {
    if (!has) return nullptr;
    out = la;
    out.pstyle = style.empty() ? nullptr : const_cast<FLOAT_LONG*>(style.data());
    // The count comes from the copied array, so a pen that had a count but no array is passed on
    // with zero entries.
    out.cstyle = static_cast<ULONG>(style.size());
    return &out;
  }
};

// The region a clip lets a call draw in, in page coordinates.
Region clipRegion(CLIPOBJ* pco, SIZEL page) {
  Region whole(RECTL{0, 0, page.cx, page.cy});
  if (!pco || pco->iDComplexity == DC_TRIVIAL) return whole;
  Region bounds(pco->rclBounds);
  if (pco->iDComplexity == DC_RECT) return bounds.intersect(whole);
  // The engine's own clips hand over their region directly; other complex clips are read through
  // enumeration below, in batches of up to 16 rectangles.
  if (EngineClip* clip = EngineClip::from(pco)) return clip->region().intersect(bounds).intersect(whole);
  std::vector<RECTL> rects;
  CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_ANY, 0);
  struct {
    ULONG c;
    RECTL arcl[16];
  } batch;
  for (bool more = true; more;) {
    // FALSE marks the last batch, which may still hold rectangles, so the batch is read before the
    // loop tests the answer.
    more = CLIPOBJ_bEnum(pco, sizeof(batch), reinterpret_cast<ULONG*>(&batch)) != FALSE;
    for (ULONG i = 0; i < batch.c && i < 16; ++i) rects.push_back(batch.arcl[i]);
  }
  return Region::fromRects(rects.data(), rects.size()).intersect(bounds).intersect(whole);
}

}  // namespace

// The copies a journal owns: surfaces, palettes, translations, brushes and transforms, freed with it.
struct PageJournal::Resources {
  // The surface the page is drawn on. It is borrowed, not copied or freed here, and its format is
  // the destination of the translations built below.
  SURFOBJ* target;
  HPALETTE palette;
  std::vector<HSURF> surfaces;
  std::vector<SURFOBJ*> locked;
  std::vector<HPALETTE> palettes;
  std::vector<XLATEOBJ*> xlates;
  std::vector<BRUSHOBJ*> brushes;
  std::vector<std::unique_ptr<EngineXform>> xforms;
  // Shared owners handed in by text calls. They are held for their lifetime alone and released
  // with the journal.
  std::vector<std::shared_ptr<void>> kept;

  Resources(SURFOBJ* pso, HPALETTE hpal) : target(pso), palette(hpal) {}
  // Users go before what they use: brushes are created with pointers to copied patterns and
  // translations, and translations with palettes. A surface is unlocked before it is deleted.
  ~Resources() {
    for (BRUSHOBJ* bo : brushes) engine::deleteBrush(bo);
    for (XLATEOBJ* xo : xlates) engine::deleteXlate(xo);
    for (SURFOBJ* so : locked) EngUnlockSurface(so);
    for (HSURF hs : surfaces) EngDeleteSurface(hs);
    for (HPALETTE hp : palettes) EngDeletePalette(hp);
  }

  // A copy of a bitmap's bits; the target itself (and anything without bits) stays as it is.
  SURFOBJ* surface(SURFOBJ* so) {
    // Comparing with the target matters twice: the page must not be copied as it stood during
    // recording, and replay recognises a page-to-page copy by this same pointer.
    if (!so || so == target || !so->pvScan0 || so->iType != STYPE_BITMAP) return so;
    HBITMAP bitmap = EngCreateBitmap(so->sizlBitmap, 0, so->iBitmapFormat, BMF_TOPDOWN, nullptr);
    if (!bitmap) throw std::bad_alloc();
    // Listed before the lock is tried, so the bitmap is still deleted with the journal if locking
    // fails.
    surfaces.push_back(reinterpret_cast<HSURF>(bitmap));
    SURFOBJ* copy = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
    if (!copy) throw std::bad_alloc();
    locked.push_back(copy);
    // Strides are negative for bottom-up bitmaps and may differ between source and copy. The
    // smaller size is copied per row, so strides of -100 and 96 give 96 bytes and neither row is
    // overrun.
    LONG src = so->lDelta < 0 ? -so->lDelta : so->lDelta, dst = copy->lDelta < 0 ? -copy->lDelta : copy->lDelta;
    size_t row = static_cast<size_t>(src < dst ? src : dst);
    // Row y lies at pvScan0 + y * lDelta for either sign, so a bottom-up source lands in the
    // top-down copy with its rows in the right order.
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y)
      memcpy(static_cast<BYTE*>(copy->pvScan0) + y * copy->lDelta,
             static_cast<const BYTE*>(so->pvScan0) + y * so->lDelta, row);
    return copy;
  }

  // A null translation here is a failed creation, not an absent one, and is thrown as out of
  // memory for record to catch. Absent translations return earlier, in xlate.
  XLATEOBJ* keepXlate(XLATEOBJ* xo) {
    if (!xo) throw std::bad_alloc();
    xlates.push_back(xo);
    return xo;
  }

  // A translation giving the same values: a table for indexed sources, the source's palette and
  // the mono rule for the others.
  XLATEOBJ* xlate(XLATEOBJ* xo, ULONG srcFormat) {
    // A null translation stays null, so the replayed call gets the same "no translation" argument.
    if (!xo) return nullptr;
    ULONG dstFormat = target->iBitmapFormat;
    if ((xo->flXlate & XO_TABLE) && xo->pulXlate && xo->cEntries)
      return keepXlate(engine::createTableXlate(xo->pulXlate, xo->cEntries, dstFormat, palette));
    if (xo->iSrcType == PAL_INDEXED) {
      ULONG count = XLATEOBJ_cGetPalette(xo, XO_SRCPALETTE, 0, nullptr);
      // A palette that reports no entries, or more than 256, is sized by the source's depth
      // instead: 2 entries at 1 bpp, 16 at 4 bpp, otherwise 256. A 4 bpp source reporting 0 thus
      // gets indices 0 to 15 translated one by one.
      if (count == 0 || count > 256) count = srcFormat == BMF_1BPP ? 2 : srcFormat == BMF_4BPP ? 16 : 256;
      std::vector<ULONG> values(count);
      for (ULONG i = 0; i < count; ++i) values[i] = XLATEOBJ_iXlate(xo, i);
      return keepXlate(engine::createTableXlate(values.data(), count, dstFormat, palette));
    }
    HPALETTE source = nullptr;
    // Direct-colour sources have too many values to tabulate, so a palette of the same kind is
    // rebuilt. Bitfield sources need their three colour masks; RGB and BGR are described by the
    // type alone.
    if (xo->iSrcType == PAL_BITFIELDS) {
      ULONG masks[3] = {};
      XLATEOBJ_cGetPalette(xo, XO_SRCBITFIELDS, 3, masks);
      source = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, masks[0], masks[1], masks[2]);
    } else if (xo->iSrcType == PAL_RGB || xo->iSrcType == PAL_BGR) {
      source = EngCreatePalette(xo->iSrcType, 0, nullptr, 0, 0, 0);
    }
    if (source) palettes.push_back(source);
    engine::XlateRules rules;
    // The white start value is used only if the original is a translation to mono; otherwise the
    // rules keep their defaults.
    COLORREF back = 0xFFFFFF;
    if (engine::xlateToMono(xo, &back)) rules.toMono = true, rules.backColor = back;
    return keepXlate(engine::createXlate(srcFormat, source, dstFormat, palette, &rules));
  }

  // A brush of the same colour, hatch or pattern, realised afresh by the driver when it asks.
  BRUSHOBJ* brush(BRUSHOBJ* bo) {
    if (!bo) return nullptr;
    engine::BrushDesc desc;
    // The stored description is preferred to the solid colour because it also carries the pattern
    // and its translation. 0xFFFFFFFF in iSolidColor means the brush is not solid, so that value
    // cannot be copied as a colour.
    if (const engine::BrushDesc* known = brushDescription(bo)) {
      desc = *known;
    } else if (bo->iSolidColor != 0xFFFFFFFF) {
      desc.iSolidColor = bo->iSolidColor;
    } else {
      return bo;  // not one of GDI's: nothing to copy it from
    }
    desc.target = target;
    // The pattern is replaced before the translation is copied, since the translation's source
    // format is read from the new pattern. Without a pattern, 1 bpp is used.
    desc.pattern = surface(desc.pattern);
    desc.xlate = xlate(desc.xlate, desc.pattern ? desc.pattern->iBitmapFormat : BMF_1BPP);
    BRUSHOBJ* copy = engine::createBrush(desc);
    if (!copy) throw std::bad_alloc();
    brushes.push_back(copy);
    return copy;
  }

  XFORMOBJ* xform(XFORMOBJ* xo) {
    if (!xo) return nullptr;
    // Each copy has its own allocation, so the XFORMOBJ pointers already given to recorded calls
    // stay valid when the vector grows.
    auto copy = std::make_unique<EngineXform>();
    if (EngineXform* source = EngineXform::from(xo))
      copy->set(source->m11, source->m12, source->m21, source->m22, source->dx, source->dy);
    xforms.push_back(std::move(copy));
    return xforms.back()->xformObj();
  }
};

struct PageJournal::Entry {
  // Clip and reach are kept in page coordinates and shifted afresh for each band. An entry without
  // a reach is played in the bands its clip meets.
  Region clip;
  std::optional<RECTL> reach;
  Call call;
};

PageJournal::PageJournal(SURFOBJ* pso, SIZEL page, HPALETTE palette)
    : target_(pso), page_(page), resources_(std::make_unique<Resources>(pso, palette)) {}

PageJournal::~PageJournal() {
  // The recorded calls hold raw pointers into the resources, so they go first. Left to member
  // order the resources would be destroyed before the calls, as they are declared last.
  calls_.clear();
  resources_.reset();
}

// Drops calls that cannot mark the page: those whose reach misses the clip's bounds, and those
// with an empty clip. Dropping is not an error, and the copies already made for such a call stay
// with the journal until it is freed.
void PageJournal::add(CLIPOBJ* pco, Call call, const RECTL* reach) {
  auto entry = std::make_unique<Entry>();
  entry->clip = clipRegion(pco, page_);
  if (reach) {
    RECTL r = engine::orderedRect(*reach);
    // The whole reach is stored, not its overlap with the clip; the clip is applied separately on
    // replay.
    entry->reach = r;
    if (!engine::intersect(r, entry->clip.bounds())) return;
  }
  if (entry->clip.empty()) return;
  entry->call = std::move(call);
  calls_.push_back(std::move(entry));
}

// Calls run in recorded order, since later drawing may cover or combine with earlier drawing. A
// failed call makes the result false but does not stop the rest of the band. The entries are not
// changed, so this can be called once per band.
bool PageJournal::replay(POINTL origin) {
  // The target's bitmap is one band in size, with its own origin at 0,0. For a 3300-row page in
  // bands of 1000, origin {0, 3000} plays the last band, where the page-limited clips allow rows 0
  // to 299.
  const Region band(RECTL{0, 0, target_->sizlBitmap.cx, target_->sizlBitmap.cy});
  bool ok = true;
  for (const auto& entry : calls_) {
    try {
      if (entry->reach) {
        // A cheap rectangle test that skips the call before its region is copied and shifted. At
        // origin {0, 1000}, a reach from y 200 to 300 becomes -800 to -700 and misses the band.
        RECTL reach = movedRect(*entry->reach, origin), inside = band.bounds();
        if (!engine::intersect(inside, reach)) continue;
      }
      Region area = entry->clip;
      if (!area.offset(-origin.x, -origin.y)) continue;
      area = area.intersect(band);
      if (area.empty()) continue;
      // The clip object is rebuilt for each call and lives on the stack, so a recorded call must
      // not keep the pointer after it returns.
      EngineClip clip;
      clip.setRegion(area);
      if (!entry->call(origin, clip.clipObj())) ok = false;
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  return ok;
}

// A journal already open on the surface is replaced and freed with its calls.
bool openJournal(SURFOBJ* pso, SIZEL page, HPALETTE palette) {
  try {
    auto journal = std::make_unique<PageJournal>(pso, page, palette);
    std::lock_guard<std::mutex> guard(journalLock());
    journals()[pso] = std::move(journal);
    return true;
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY, false);
  }
}

// Ownership passes to the caller, who can then replay it. From here on, page:: calls for this
// surface go straight to the engine.
std::unique_ptr<PageJournal> closeJournal(SURFOBJ* pso) {
  std::lock_guard<std::mutex> guard(journalLock());
  auto it = journals().find(pso);
  if (it == journals().end()) return nullptr;
  std::unique_ptr<PageJournal> journal = std::move(it->second);
  journals().erase(it);
  return journal;
}

bool journaling(const SURFOBJ* pso) { return journalOf(pso) != nullptr; }

namespace page {
namespace {

// Records one call: `make` copies the call's objects and answers the call to play per band.
template <class Make>
BOOL record(PageJournal& journal, CLIPOBJ* pco, const std::optional<RECTL>& reach, Make make) {
  try {
    // The copies are made before add decides whether the call is worth keeping. TRUE tells the
    // caller that the call was accepted, not drawn; drawing failures show up later in replay's
    // result.
    journal.add(pco, make(journal.resources()), reach ? &*reach : nullptr);
    return TRUE;
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

// Without a rectangle the reach is unknown and the clip alone selects the bands. Edges are put in
// order first because a mirrored stretch may give them swapped.
std::optional<RECTL> reachOf(const RECTL* r) {
  if (!r) return std::nullopt;
  return engine::orderedRect(*r);
}

RECTL grown(RECTL r, LONG by) { return RECTL{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// The pixels a path's points cover, one more on each side for rounding.
std::optional<RECTL> pathReach(PATHOBJ* ppo, LONG margin) {
  if (!ppo) return std::nullopt;
  RECTFX b{};
  PATHOBJ_vGetBounds(ppo, &b);
  // The shift rounds down to whole pixels and the far edges get one more. With margin 0, x from 35
  // to 100 (2.19 to 6.25 pixels) gives 2 to 7, then 1 to 8 once grown.
  return grown(RECTL{b.xLeft >> 4, b.yTop >> 4, (b.xRight >> 4) + 1, (b.yBottom >> 4) + 1}, margin + 1);
}

// How far a stroke reaches beyond its path: half its width, stretched by mitred joins.
LONG strokeMargin(const LINEATTRS* la) {
  // Cosmetic lines, and calls without line attributes, get a fixed margin of 2 pixels.
  if (!la || !(la->fl & LA_GEOMETRIC)) return 2;
  double width = la->elWidth.e;
  double miter = la->eMiterLimit > 1 ? la->eMiterLimit : 1;
  // The negated test also catches NaN, which fails any comparison. Such widths, and those above a
  // million, get a margin of 1048576 pixels, so the stroke is tried in practically all bands its
  // clip meets.
  if (!(width >= 0) || width > 1e6) return 1 << 20;
  // The full width is used, not half of it: width 12 with a miter limit of 10 gives 122. A limit
  // of 1 or less counts as 1.
  return static_cast<LONG>(width * miter) + 2;
}

std::optional<RECTL> plgReach(const POINTFIX* p) {
  // Three corners are given and the fourth is B + C - A. In 28.4 units, (0,0), (160,0) and (32,80)
  // give (192,80), so the box is 0 to 13 by 0 to 6 pixels, and -1 to 14 by -1 to 7 once grown.
  FIX x[4] = {p[0].x, p[1].x, p[2].x, p[1].x + p[2].x - p[0].x}, y[4] = {p[0].y, p[1].y, p[2].y, p[1].y + p[2].y - p[0].y};
  RECTL r{x[0] >> 4, y[0] >> 4, (x[0] >> 4) + 1, (y[0] >> 4) + 1};
  for (int i = 1; i < 4; ++i) {
    r.left = std::min(r.left, x[i] >> 4), r.top = std::min(r.top, y[i] >> 4);
    r.right = std::max(r.right, (x[i] >> 4) + 1), r.bottom = std::max(r.bottom, (y[i] >> 4) + 1);
  }
  return grown(r, 1);
}

// The text's box, opaque rectangle and extra rectangles, grown by the box's height for glyphs that
// lean or overhang out of it.
std::optional<RECTL> textReach(STROBJ* pstro, const RECTL* extra, const RECTL* opaque) {
  RECTL r = engine::orderedRect(pstro->rclBkGround);
  auto unite = [&](const RECTL& add) {
    RECTL a = engine::orderedRect(add);
    r.left = std::min(r.left, a.left), r.top = std::min(r.top, a.top);
    r.right = std::max(r.right, a.right), r.bottom = std::max(r.bottom, a.bottom);
  };
  // The extra rectangles end at an all-zero one, and at most eight are read.
  for (int i = 0; extra && i < 8; ++i) {
    if (extra[i].left == 0 && extra[i].top == 0 && extra[i].right == 0 && extra[i].bottom == 0) break;
    unite(extra[i]);
  }
  if (opaque) unite(*opaque);
  LONG height = r.bottom - r.top;
  // The height is that of the united box: 40 rows grow it by 40 on each side. A flat or enormous
  // box says nothing useful about glyph size, so it gets a margin large enough to reach
  // practically any band.
  return grown(r, height > 0 && height < (1 << 20) ? height : 1 << 20);
}

// A source point moves with the band only when the source is the page itself.
Held<POINTL> sourcePoint(const POINTL* p, SURFOBJ* src, SURFOBJ* target, POINTL o) {
  Held<POINTL> held(p);
  // When the source is the page, its bits on replay are the current band, so the point shifts like
  // the destination. A copied bitmap keeps its own coordinates. The pointers can be compared
  // because Resources::surface returns the target unchanged.
  return src == target ? moved(held, o) : held;
}

}  // namespace

BOOL ddiBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  PageJournal* journal = journalOf(psoTrg);
  if (!journal)
    return engine::ddiBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  // The pattern for the calls below: the outer lambda runs now and copies what the pointers lead
  // to, while the inner one captures the copies by value and runs once per band. Nothing in the
  // inner one may refer to the caller's arguments, which may be gone by then.
  return record(*journal, pco, reachOf(prclTrg), [&](PageJournal::Resources& r) -> PageJournal::Call {
    SURFOBJ *src = r.surface(psoSrc), *mask = r.surface(psoMask);
    XLATEOBJ* xo = r.xlate(pxlo, psoSrc ? psoSrc->iBitmapFormat : BMF_24BPP);
    BRUSHOBJ* bo = r.brush(pbo);
    Held<RECTL> rc(prclTrg);
    Held<POINTL> ptSrc(pptlSrc), ptMask(pptlMask), ptBrush(pptlBrush);
    SURFOBJ* target = psoTrg;
    return [=](POINTL o, CLIPOBJ* c) mutable {
      Held<RECTL> t = moved(rc, o);
      // The brush origin shifts too, so patterns join across bands: at origin y 100 a brush origin
      // of 0 becomes -100, and band row 0 uses row 4 of an 8-row pattern, as page row 100 would.
      // The mask point stays in the mask's own coordinates.
      Held<POINTL> s = sourcePoint(ptSrc.get(), src, target, o), b = moved(ptBrush, o);
      return engine::ddiBitBlt(target, src, mask, c, xo, t.get(), s.get(), ptMask.get(), bo, b.get(), rop4);
    };
  });
}

BOOL ddiCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
  PageJournal* journal = journalOf(psoDest);
  if (!journal) return engine::ddiCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
  return record(*journal, pco, reachOf(prclDest), [&](PageJournal::Resources& r) -> PageJournal::Call {
    SURFOBJ* src = r.surface(psoSrc);
    XLATEOBJ* xo = r.xlate(pxlo, psoSrc ? psoSrc->iBitmapFormat : BMF_24BPP);
    Held<RECTL> rc(prclDest);
    Held<POINTL> ptSrc(pptlSrc);
    SURFOBJ* target = psoDest;
    return [=](POINTL o, CLIPOBJ* c) mutable {
      Held<RECTL> t = moved(rc, o);
      // Decided on each replay from the copied source pointer, so a copy within the page follows
      // the band while a bitmap's source point stays put.
      Held<POINTL> s = sourcePoint(ptSrc.get(), src, target, o);
      return engine::ddiCopyBits(target, src, c, xo, t.get(), s.get());
    };
  });
}

namespace {

// A plain copying stretch goes to a driver's DrvStretchBlt when it hooks that and not the ROP form.
BOOL stretchOnSurface(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  // Read when the stretch is drawn, which for a journal is during replay. The low 16 bits hold the
  // foreground and background raster operations; 0xCCCC is a source copy for both, which needs no
  // brush, so the simpler entry can leave out the brush and the operation.
  FLONG hooks = engine::surfaceHooks(psoDest);
  if ((rop4 & 0xFFFF) == 0xCCCC && (hooks & HOOK_STRETCHBLT) && !(hooks & HOOK_STRETCHBLTROP))
    return engine::ddiStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                                 iMode);
  return engine::ddiStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                                  iMode, pbo, rop4);
}

}  // namespace

BOOL ddiStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  PageJournal* journal = journalOf(psoDest);
  if (!journal)
    return stretchOnSurface(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                            pbo, rop4);
  return record(*journal, pco, reachOf(prclDest), [&](PageJournal::Resources& r) -> PageJournal::Call {
    SURFOBJ *src = r.surface(psoSrc), *mask = r.surface(psoMask);
    XLATEOBJ* xo = r.xlate(pxlo, psoSrc ? psoSrc->iBitmapFormat : BMF_24BPP);
    BRUSHOBJ* bo = r.brush(pbo);
    Held<COLORADJUSTMENT> ca(pca);
    Held<POINTL> ht(pptlHTOrg), ptMask(pptlMask);
    Held<RECTL> dst(prclDest), srcRect(prclSrc);
    SURFOBJ* target = psoDest;
    return [=](POINTL o, CLIPOBJ* c) mutable {
      Held<RECTL> d = moved(dst, o);
      // Moving the halftone origin with the destination keeps the dither pattern continuous from
      // one band to the next.
      Held<POINTL> h = moved(ht, o);
      return stretchOnSurface(target, src, mask, c, xo, ca.get(), h.get(), d.get(), srcRect.get(), ptMask.get(),
                              iMode, bo, rop4);
    };
  });
}

BOOL ddiPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
               POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode) {
  PageJournal* journal = journalOf(psoTrg);
  if (!journal)
    return engine::ddiPlgBlt(psoTrg, psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, iMode);
  // The reach and the corner copy both read three points, so a null array is refused before
  // recording starts.
  if (!pptfx) return qv::fail(ERROR_INVALID_PARAMETER);
  return record(*journal, pco, plgReach(pptfx), [&](PageJournal::Resources& r) -> PageJournal::Call {
    SURFOBJ *src = r.surface(psoSrc), *mask = r.surface(psoMsk);
    XLATEOBJ* xo = r.xlate(pxlo, psoSrc ? psoSrc->iBitmapFormat : BMF_24BPP);
    Held<COLORADJUSTMENT> ca(pca);
    Held<POINTL> brushOrg(pptlBrushOrg), ptMask(pptl);
    Held<RECTL> srcRect(prcl);
    // A local array, so the inner lambda's capture copies all three points rather than a pointer
    // to the caller's.
    POINTFIX corners[3] = {pptfx[0], pptfx[1], pptfx[2]};
    SURFOBJ* target = psoTrg;
    return [=](POINTL o, CLIPOBJ* c) mutable {
      POINTFIX at[3];
      // Corners are 28.4 fixed point, so the pixel origin is multiplied by 16 before it is
      // subtracted, as in PathCopy::build.
      for (int i = 0; i < 3; ++i) at[i] = POINTFIX{corners[i].x - o.x * 16, corners[i].y - o.y * 16};
      Held<POINTL> b = moved(brushOrg, o);
      return engine::ddiPlgBlt(target, src, mask, c, xo, ca.get(), b.get(), at, srcRect.get(), ptMask.get(), iMode);
    };
  });
}

BOOL ddiAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                   BLENDOBJ* pBlendObj) {
  PageJournal* journal = journalOf(psoDest);
  if (!journal) return engine::ddiAlphaBlend(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj);
  return record(*journal, pco, reachOf(prclDest), [&](PageJournal::Resources& r) -> PageJournal::Call {
    SURFOBJ* src = r.surface(psoSrc);
    XLATEOBJ* xo = r.xlate(pxlo, psoSrc ? psoSrc->iBitmapFormat : BMF_32BPP);
    Held<RECTL> dst(prclDest), srcRect(prclSrc);
    // The blend settings are copied whole, and a null pointer is passed on as null.
    Held<BLENDOBJ> blend(pBlendObj);
    SURFOBJ* target = psoDest;
    return [=](POINTL o, CLIPOBJ* c) mutable {
      Held<RECTL> d = moved(dst, o);
      return engine::ddiAlphaBlend(target, src, c, xo, d.get(), srcRect.get(), blend.get());
    };
  });
}

BOOL ddiTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst, RECTL* prclSrc,
                       ULONG iTransColor, ULONG ulReserved) {
  PageJournal* journal = journalOf(psoDst);
  if (!journal) return engine::ddiTransparentBlt(psoDst, psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved);
  return record(*journal, pco, reachOf(prclDst), [&](PageJournal::Resources& r) -> PageJournal::Call {
    // The copy keeps the source's pixel format, so iTransColor still matches the same pixel values
    // on replay.
    SURFOBJ* src = r.surface(psoSrc);
    XLATEOBJ* xo = r.xlate(pxlo, psoSrc ? psoSrc->iBitmapFormat : BMF_24BPP);
    Held<RECTL> dst(prclDst), srcRect(prclSrc);
    SURFOBJ* target = psoDst;
    return [=](POINTL o, CLIPOBJ* c) mutable {
      Held<RECTL> d = moved(dst, o);
      return engine::ddiTransparentBlt(target, src, c, xo, d.get(), srcRect.get(), iTransColor, ulReserved);
    };
  });
}

BOOL ddiGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh,
                     ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
  PageJournal* journal = journalOf(psoDest);
  if (!journal)
    return engine::ddiGradientFill(psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg,
                                   ulMode);
  if ((nVertex && !pVertex) || (nMesh && !pMesh)) return qv::fail(ERROR_INVALID_PARAMETER);
  // Every mesh entry must name vertices the call has.
  const ULONG* indices = static_cast<const ULONG*>(pMesh);
  // A triangle entry is three ULONG vertex indices and a rectangle entry two, so the mesh can be
  // read as one flat array: two triangles are six indices.
  const ULONG perEntry = ulMode == GRADIENT_FILL_TRIANGLE ? 3 : 2;
  for (ULONG i = 0; i < nMesh * perEntry; ++i)
    if (indices[i] >= nVertex) return qv::fail(ERROR_INVALID_PARAMETER);
  return record(*journal, pco, reachOf(prclExtents), [&](PageJournal::Resources& r) -> PageJournal::Call {
    XLATEOBJ* xo = r.xlate(pxlo, BMF_32BPP);
    std::vector<TRIVERTEX> vertices(pVertex, pVertex + nVertex);
    size_t meshSize = ulMode == GRADIENT_FILL_TRIANGLE ? sizeof(GRADIENT_TRIANGLE) : sizeof(GRADIENT_RECT);
    // Copied as raw bytes because the entry type depends on the mode: 12 bytes for a triangle, 8
    // for a rectangle.
    std::vector<BYTE> mesh(static_cast<BYTE*>(pMesh), static_cast<BYTE*>(pMesh) + meshSize * nMesh);
    Held<RECTL> extents(prclExtents);
    Held<POINTL> dither(pptlDitherOrg);
    SURFOBJ* target = psoDest;
    return [=](POINTL o, CLIPOBJ* c) mutable {
      // Vertices are moved in a fresh copy for each band, so shifts do not add up. Mesh entries
      // name vertices by index, not position, and need no shift.
      std::vector<TRIVERTEX> at(vertices);
      for (TRIVERTEX& v : at) v.x -= o.x, v.y -= o.y;
      std::vector<BYTE> meshCopy(mesh);
      Held<RECTL> e = moved(extents, o);
      Held<POINTL> d = moved(dither, o);
      return engine::ddiGradientFill(target, c, xo, at.data(), static_cast<ULONG>(at.size()),
                                     meshCopy.empty() ? nullptr : meshCopy.data(), nMesh, e.get(), d.get(), ulMode);
    };
  });
}

BOOL ddiTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix, std::shared_ptr<void> keep) {
  PageJournal* journal = journalOf(pso);
  if (!journal)
    return engine::ddiTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
  if (!pstro) return qv::fail(ERROR_INVALID_PARAMETER);
  return record(*journal, pco, textReach(pstro, prclExtra, prclOpaque), [&](PageJournal::Resources& r) -> PageJournal::Call {
    // The recorded call holds the FONTOBJ as a bare pointer; this shared owner, kept with the
    // journal, is what makes it last until replay.
    if (keep) r.kept.push_back(keep);
    BRUSHOBJ *fore = r.brush(pboFore), *opaque = r.brush(pboOpaque);
    std::vector<GLYPHPOS> glyphs = engine::stringGlyphs(pstro);
    // Only the glyph handles and positions are kept; the pointers to glyph data belong to the
    // caller's string and are not carried over to replay.
    for (GLYPHPOS& g : glyphs) g.pgdf = nullptr;
    std::u16string text;
    // Takes one UTF-16 unit per glyph. A string without text stays without it, and replay then
    // passes a null text pointer.
    if (pstro->pwszOrg) text.assign(pstro->pwszOrg, pstro->cGlyphs);
    engine::EngineString* engineString = engine::EngineString::from(pstro);
    ULONG codePage = engineString ? engineString->codePage() : 1252;
    RECTL background = pstro->rclBkGround;
    FLONG accel = pstro->flAccel;
    ULONG charInc = pstro->ulCharInc;
    std::vector<RECTL> extras;
    for (int i = 0; prclExtra && i < 8; ++i) {
      const RECTL& e = prclExtra[i];
      if (e.left == 0 && e.top == 0 && e.right == 0 && e.bottom == 0) break;
      extras.push_back(e);
    }
    Held<RECTL> opaqueRect(prclOpaque);
    Held<POINTL> org(pptlOrg);
    SURFOBJ* target = pso;
    return [=](POINTL o, CLIPOBJ* c) mutable {
      // Glyph positions are moved in a new array for each band. The string below is built on this
      // array and on the text copy, so both are declared before it and outlive it.
      std::vector<GLYPHPOS> at(glyphs);
      for (GLYPHPOS& g : at) g.ptl = movedPoint(g.ptl, o);
      std::u16string chars(text);
      engine::EngineString string(at.data(), static_cast<ULONG>(at.size()), text.empty() ? nullptr : chars.data(),
                                  codePage);
      STROBJ* so = string.strObj();
      so->rclBkGround = movedRect(background, o);
      so->flAccel = accel;
      so->ulCharInc = charInc;
      std::vector<RECTL> extra;
      for (const RECTL& e : extras) extra.push_back(movedRect(e, o));
      // The all-zero terminator was left out when the list was copied and is put back here, after
      // the shift, so that it stays zero. With no extra rectangles the call gets a null pointer
      // instead.
      if (!extra.empty()) extra.push_back(RECTL{0, 0, 0, 0});
      Held<RECTL> op = moved(opaqueRect, o);
      Held<POINTL> g = moved(org, o);
      return engine::ddiTextOut(target, so, pfo, c, extra.empty() ? nullptr : extra.data(), op.get(), fore, opaque,
                                g.get(), mix);
    };
  });
}

BOOL ddiFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
  PageJournal* journal = journalOf(pso);
  if (!journal) return engine::ddiFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
  return record(*journal, pco, pathReach(ppo, 0), [&](PageJournal::Resources& r) -> PageJournal::Call {
    BRUSHOBJ* bo = r.brush(pbo);
    // Shared so that copies of the recorded call use one set of points; build is const and leaves
    // them in page coordinates.
    auto path = std::make_shared<PathCopy>(ppo);
    Held<POINTL> org(pptlBrushOrg);
    SURFOBJ* target = pso;
    return [=](POINTL o, CLIPOBJ* c) mutable {
      EnginePath shifted;
      // A path that cannot be rebuilt fails this call alone: replay notes the failure and carries
      // on with the next one.
      if (!path->build(shifted, o)) return FALSE;
      Held<POINTL> b = moved(org, o);
      return engine::ddiFillPath(target, shifted.pathObj(), c, bo, b.get(), mix, flOptions);
    };
  });
}

BOOL ddiStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix) {
  PageJournal* journal = journalOf(pso);
  if (!journal) return engine::ddiStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
  // The path's bounds cover just its points, so the pen's margin is added; otherwise a thick line
  // lying just outside a band would lose the part that crosses into it.
  return record(*journal, pco, pathReach(ppo, strokeMargin(plineattrs)), [&](PageJournal::Resources& r) -> PageJournal::Call {
    BRUSHOBJ* bo = r.brush(pbo);
    XFORMOBJ* xo = r.xform(pxo);
    auto path = std::make_shared<PathCopy>(ppo);
    auto line = std::make_shared<LineCopy>(plineattrs);
    Held<POINTL> org(pptlBrushOrg);
    SURFOBJ* target = pso;
    return [=](POINTL o, CLIPOBJ* c) mutable {
      EnginePath shifted;
      if (!path->build(shifted, o)) return FALSE;
      Held<POINTL> b = moved(org, o);
      // Holds the attributes for the length of this call, while the style array they point to
      // stays in the shared copy.
      LINEATTRS la{};
      return engine::ddiStrokePath(target, shifted.pathObj(), c, xo, bo, b.get(), line->get(la), mix);
    };
  });
}

BOOL ddiPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  PageJournal* journal = journalOf(pso);
  if (!journal) return engine::ddiPaint(pso, pco, pbo, pptlBrushOrg, mix);
  // Painting fills the clip itself and has no rectangle of its own, so no reach is given and the
  // clip alone selects the bands.
  return record(*journal, pco, std::nullopt, [&](PageJournal::Resources& r) -> PageJournal::Call {
    BRUSHOBJ* bo = r.brush(pbo);
    Held<POINTL> org(pptlBrushOrg);
    SURFOBJ* target = pso;
    return [=](POINTL o, CLIPOBJ* c) mutable {
      Held<POINTL> b = moved(org, o);
      return engine::ddiPaint(target, c, bo, b.get(), mix);
    };
  });
}

}  // namespace page
}  // namespace qv::gdi
