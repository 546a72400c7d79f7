// Paths as relative point runs: one-byte deltas wherever a stretch of points allows them, two-byte
// deltas elsewhere, and whole engine paths as subpaths of such runs.
#include "encoder_internal.h"

#include <common/pool.h>
#include <pclxl/device.h>

using xlenc::Out;

namespace {

// A NumberOfPoints is a uint16: longer runs are cut, on a multiple of 3 so Bézier segments stay whole.
constexpr DWORD kMaxRunPoints = 65535;

struct Delta {
  LONG dx;
  LONG dy;
};
static_assert(sizeof(Delta) == 8);

bool isSmall(const Delta& d) { return d.dx >= -128 && d.dx <= 127 && d.dy >= -128 && d.dy <= 127; }

POINTL toPixels(const POINTFIX& p, BOOL fOffset, POINTL offset) {
  POINTL q{p.x >> 4, p.y >> 4};
  if (fOffset) q.x += offset.x, q.y += offset.y;
  return q;
}

bool growScratch(XlEncoder* pEnc, ULONG cPoints) {
  if (cPoints > 0x0FFFFFFF) return false;
  DWORD cb = cPoints * DWORD(sizeof(Delta));
  if (cb <= pEnc->cbScratch && pEnc->pScratch) return true;
  void* p = PoolRealloc(pEnc->pScratch, cb);
  if (!p) return false;
  pEnc->pScratch = static_cast<BYTE*>(p);
  pEnc->cbScratch = cb;
  return true;
}

// One or more operators for n deltas of one point type.
void writeRun(XlEncoder* pEnc, BYTE op, const Delta* pDeltas, DWORD n, bool small) {
  while (n > 0) {
    DWORD chunk = n > kMaxRunPoints ? kMaxRunPoints : n;
    Out o(pEnc);
    o.count(chunk).attr(XlAttr::NumberOfPoints);
    o.ubyteAttr(small ? XlEnum::eSByte : XlEnum::eSInt16, XlAttr::PointType).op(op);
    o.dataLength(chunk * (small ? 2 : 4));
    for (DWORD i = 0; i < chunk; ++i) {
      if (small)
        o.raw(BYTE(pDeltas[i].dx)).raw(BYTE(pDeltas[i].dy));
      else
        o.le16(DWORD(pDeltas[i].dx)).le16(DWORD(pDeltas[i].dy));
    }
    pDeltas += chunk;
    n -= chunk;
  }
}

// Groups the deltas into sbyte and sint16 runs: short stretches of small deltas between or beside large
// ones join the sint16 run; a Bézier call stays one run.
void writeGrouped(XlEncoder* pEnc, BYTE op, const Delta* pDeltas, DWORD n) {
  bool bezier = op == XlOp::BezierRelPath;
  DWORD w = 0, s = 0, b = 0;  // first unwritten delta, sint16-bound count, small count after them
  auto flushBoth = [&] {
    if (s > 0) writeRun(pEnc, op, pDeltas + w, s, false);
    w += s;
    writeRun(pEnc, op, pDeltas + w, b, true);
    w += b;
    s = 0;
  };
  for (DWORD i = 0; i < n; ++i) {
    if (isSmall(pDeltas[i])) {
      ++b;
      continue;
    }
    if (b > 0) {
      if (bezier || (b <= 14 && s > 0) || (b <= 7 && s == 0))
        s += b;
      else
        flushBoth();
      b = 0;
    }
    ++s;
  }
  if (b > 0) {
    if (b <= 7 && s > 0) {
      s += b;
    } else if (bezier) {
      if (s > 0)
        s += b;
      else
        flushBoth();
    } else {
      flushBoth();
    }
    b = 0;
  }
  if (s > 0) writeRun(pEnc, op, pDeltas + w, s, false);
}

void putLineRel(XlEncoder* pEnc, const POINTFIX* pPoints, ULONG cPoints, BOOL fOffset, POINTL offset,
                Delta* pDeltas) {
  POINTL r{pEnc->xCurrent, pEnc->yCurrent};
  DWORD n = 0;
  for (ULONG i = 0; i < cPoints; ++i) {
    POINTL p = toPixels(pPoints[i], fOffset, offset);
    if (p.x == r.x && p.y == r.y) continue;
    pDeltas[n++] = {p.x - r.x, p.y - r.y};
    r = p;
  }
  writeGrouped(pEnc, XlOp::LineRelPath, pDeltas, n);
  XlSetCurrentPoint(pEnc, r.x, r.y);
}

void putBezierRel(XlEncoder* pEnc, const POINTFIX* pPoints, ULONG cSegments, BOOL fOffset, POINTL offset,
                  Delta* pDeltas) {
  POINTL r{pEnc->xCurrent, pEnc->yCurrent};
  DWORD n = 0;
  for (ULONG i = 0; i < cSegments; ++i) {
    POINTL p[3];
    for (int k = 0; k < 3; ++k) p[k] = toPixels(pPoints[3 * i + k], fOffset, offset);
    bool onStart = true;
    for (const POINTL& q : p) onStart = onStart && q.x == r.x && q.y == r.y;
    if (onStart) continue;
    for (const POINTL& q : p) pDeltas[n++] = {q.x - r.x, q.y - r.y};
    r = p[2];
  }
  writeGrouped(pEnc, XlOp::BezierRelPath, pDeltas, n);
  XlSetCurrentPoint(pEnc, r.x, r.y);
}

}  // namespace

void XlPutRelPoints(XlEncoder* pEnc, const POINTFIX* pPoints, ULONG cPoints, BYTE op, BOOL fOffset,
                    POINTL offset) {
  if (!pPoints || cPoints == 0) return;
  if (!growScratch(pEnc, cPoints)) {
    // Points that cannot be held are not silently dropped: the page fails.
    if (pEnc->pDevice) pEnc->pDevice->core.fOutputAbort = TRUE;
    return;
  }
  Delta* pDeltas = reinterpret_cast<Delta*>(pEnc->pScratch);
  if (op == XlOp::BezierRelPath && cPoints % 3 == 0) {
    putBezierRel(pEnc, pPoints, cPoints / 3, fOffset, offset, pDeltas);
  } else {
    putLineRel(pEnc, pPoints, cPoints, fOffset, offset, pDeltas);
  }
}

void XlEmitPath(XlEncoder* pEnc, PATHOBJ* ppo, BOOL fStroke, BOOL fOffset, POINTL offset) {
  if (!ppo) return;
  bool newPathWritten = false;
  POINTL start{pEnc->xCurrent, pEnc->yCurrent};
  PATHDATA pd;
  PATHOBJ_vEnumStart(ppo);
  BOOL more;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    if (pd.count == 0 || !pd.pptfx) continue;
    const POINTFIX* pts = pd.pptfx;
    ULONG rest = pd.count;
    if (pd.flags & PD_BEGINSUBPATH) {
      if (!newPathWritten) XlPutOp(pEnc, XlOp::NewPath);
      newPathWritten = true;
      start = toPixels(pts[0], fOffset, offset);
      XlSetCursor(pEnc, start.x, start.y);
      ++pts;
      --rest;
    }
    if (rest == 1) {
      POINTL p = toPixels(pts[0], fOffset, offset);
      Out(pEnc).sint16xy(p.x - pEnc->xCurrent, p.y - pEnc->yCurrent).attr(XlAttr::EndPoint).op(XlOp::LineRelPath);
      XlSetCurrentPoint(pEnc, p.x, p.y);
    } else if (rest > 1) {
      BYTE op = (pd.flags & PD_BEZIERS) && rest % 3 == 0 ? XlOp::BezierRelPath : XlOp::LineRelPath;
      XlPutRelPoints(pEnc, pts, rest, op, fOffset, offset);
    }
    if ((pd.flags & PD_CLOSEFIGURE) && ((pd.flags & PD_ENDSUBPATH) || !fStroke)) {
      XlPutOp(pEnc, XlOp::CloseSubPath);
      XlSetCurrentPoint(pEnc, start.x, start.y);
    }
  } while (more);
}
