// The outline of a clip region as a path (CLIPOBJ_ppoGetPath).
//
// The region's boundary is cut into unit pieces: the left and right edges of every rectangle and,
// at every band boundary, the spans covered on one side only. Each piece is directed so that the
// region lies on its right (top edges run rightwards, right edges downwards, and so on); pieces
// are then chained end to start into loops. Where two loops touch at a corner, a loop turns right
// first, so loops never cross and each stays on its own side.
#include "engine/clip_object.h"

#include "engine/path_builder.h"
#include "kernel/handles.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <unordered_map>

namespace qv {

namespace {

struct Piece {
  LONG x0, y0, x1, y1;
  size_t next = SIZE_MAX;
  bool used = false;
};

int sign(LONG v) { return (v > 0) - (v < 0); }

// The spans covered by one band and not by the other, as [x0, x1) pairs.
void spansOnlyIn(const RECTL* a, size_t na, const RECTL* b, size_t nb, std::vector<LONG>& out) {
  out.clear();
  size_t ib = 0;
  for (size_t i = 0; i < na; ++i) {
    LONG x = a[i].left;
    while (x < a[i].right) {
      while (ib < nb && b[ib].right <= x) ++ib;
      if (ib < nb && b[ib].left <= x) {
        x = std::min(b[ib].right, a[i].right);  // covered by b: skip
        continue;
      }
      LONG end = ib < nb ? std::min(b[ib].left, a[i].right) : a[i].right;
      out.push_back(x);
      out.push_back(end);
      x = end;
    }
  }
}

uint64_t pointKey(LONG x, LONG y) { return (uint64_t{static_cast<uint32_t>(x)} << 32) | static_cast<uint32_t>(y); }

// Where a loop goes on after a piece: right turn first, then straight on, then left.
int turnRank(const Piece& in, const Piece& out) {
  int dx = sign(in.x1 - in.x0), dy = sign(in.y1 - in.y0);
  int ox = sign(out.x1 - out.x0), oy = sign(out.y1 - out.y0);
  if (ox == -dy && oy == dx) return 0;  // right turn (y grows downwards)
  if (ox == dx && oy == dy) return 1;
  return 2;
}

constexpr LONG kMaxFixable = 0x7FFFFFF;  // largest pixel coordinate with a 28.4 value

}  // namespace

bool regionOutline(const Region& region, EnginePath& path) {
  path.clear();
  if (region.empty()) return true;
  RECTL b = region.bounds();
  if (b.left < -kMaxFixable || b.top < -kMaxFixable || b.right > kMaxFixable || b.bottom > kMaxFixable)
    return fail(ERROR_ARITHMETIC_OVERFLOW);

  try {
    std::vector<Piece> pieces;
    const std::vector<RECTL>& rects = region.rects();
    std::vector<RegionBand> bands = regionBands(region);
    std::vector<LONG> spans;
    for (size_t k = 0; k <= bands.size(); ++k) {
      // The boundary above band k: spans below only are top edges, above only bottom edges.
      const RegionBand* above = k > 0 ? &bands[k - 1] : nullptr;
      const RegionBand* below = k < bands.size() ? &bands[k] : nullptr;
      bool touching = above && below && rects[above->first].bottom == rects[below->first].top;
      if (below) {
        LONG y = rects[below->first].top;
        spansOnlyIn(rects.data() + below->first, below->count, touching ? rects.data() + above->first : nullptr,
                    touching ? above->count : 0, spans);
        for (size_t i = 0; i < spans.size(); i += 2) pieces.push_back(Piece{spans[i], y, spans[i + 1], y});
      }
      if (above) {
        LONG y = rects[above->first].bottom;
        spansOnlyIn(rects.data() + above->first, above->count, touching ? rects.data() + below->first : nullptr,
                    touching ? below->count : 0, spans);
        for (size_t i = 0; i < spans.size(); i += 2) pieces.push_back(Piece{spans[i + 1], y, spans[i], y});
      }
      if (below) {
        for (size_t i = below->first; i < below->first + below->count; ++i) {
          const RECTL& r = rects[i];
          pieces.push_back(Piece{r.left, r.bottom, r.left, r.top});
          pieces.push_back(Piece{r.right, r.top, r.right, r.bottom});
        }
      }
    }

    // Chain every piece to the piece its loop continues with.
    std::unordered_map<uint64_t, std::vector<size_t>> starts;
    for (size_t i = 0; i < pieces.size(); ++i) starts[pointKey(pieces[i].x0, pieces[i].y0)].push_back(i);
    for (Piece& p : pieces) {
      const std::vector<size_t>& outs = starts[pointKey(p.x1, p.y1)];
      for (size_t o : outs)
        if (p.next == SIZE_MAX || turnRank(p, pieces[o]) < turnRank(p, pieces[p.next])) p.next = o;
    }
    // A piece at a corner two loops share may not be taken by both: the right-turn choice pairs
    // each incoming piece with a distinct outgoing one, since at such a corner the two incoming
    // pieces arrive from opposite sides.

    std::vector<size_t> order(pieces.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t c) {
      return pieces[a].y0 != pieces[c].y0 ? pieces[a].y0 < pieces[c].y0 : pieces[a].x0 < pieces[c].x0;
    });

    std::vector<POINTFIX> loop;
    for (size_t startPiece : order) {
      if (pieces[startPiece].used) continue;
      loop.clear();
      size_t i = startPiece;
      do {
        Piece& p = pieces[i];
        p.used = true;
        const Piece& n = pieces[p.next];
        // Keep the corner between this piece and the next unless the loop goes straight on.
        if (turnRank(p, n) != 1) loop.push_back(POINTFIX{p.x1 * 16, p.y1 * 16});
        i = p.next;
      } while (i != startPiece && i != SIZE_MAX && !pieces[i].used);
      if (loop.empty()) continue;
      // Start the figure at the loop's first corner, the start of the first piece.
      std::rotate(loop.begin(), loop.end() - 1, loop.end());
      if (!path.moveTo(loop[0]) || !path.polyLineTo(loop.data() + 1, loop.size() - 1) || !path.closeFigure()) {
        path.clear();
        return false;
      }
    }
  } catch (const std::bad_alloc&) {
    path.clear();
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  return true;
}

}  // namespace qv

extern "C" PATHOBJ* APIENTRY CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
  qv::EngineClip* clip = qv::EngineClip::from(pco);
  if (!clip) return qv::fail(ERROR_INVALID_PARAMETER, static_cast<PATHOBJ*>(nullptr));
  qv::EnginePath* path = qv::EnginePath::create();
  if (!path) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, static_cast<PATHOBJ*>(nullptr));
  bool ok;
  try {
    ok = qv::regionOutline(clip->region(), *path);
  } catch (const std::bad_alloc&) {
    ok = qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (!ok) {
    qv::EnginePath::destroy(path->pathObj());
    return nullptr;
  }
  return path->pathObj();
}
