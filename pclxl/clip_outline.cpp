// A clip region painted as outlines: rectangles merged within a batch, grouped into stacked polygons in
// creation order, and each polygon written down its left edges and up its right edges as a filled path.
#include <pclxl/clip_outline.h>

#include <pclxl/encoder.h>
#include <pclxl/xl_tags.h>

#include <common/pool.h>

namespace {

constexpr ULONG kEnumBatch = 32;

DWORD g_cbPointCap = 0;
DWORD g_groupFailAt = 0;

struct ClipBatch {
  ULONG c;
  RECTL arcl[kEnumBatch];
};

// The test hook's countdown: TRUE when this allocation is to fail.
bool groupAllocationFails() {
  if (g_groupFailAt == 0) return false;
  if (--g_groupFailAt == 0) return true;
  return false;
}

void* groupAlloc(SIZE_T cb) { return groupAllocationFails() ? nullptr : PoolAlloc(cb); }
void* groupRealloc(void* p, SIZE_T cb) { return groupAllocationFails() ? nullptr : PoolRealloc(p, cb); }

XlRectGroup* newGroup(const RECTL& r, DWORD cLimit) {
  XlRectGroup* pGroup = static_cast<XlRectGroup*>(groupAlloc(sizeof(XlRectGroup)));
  if (!pGroup) return nullptr;
  RECTL* pRects = static_cast<RECTL*>(groupAlloc(XL_RECT_GROUP_CAPACITY * sizeof(RECTL)));
  if (!pRects) {
    PoolFree(pGroup);
    return nullptr;
  }
  pGroup->top = r.top;
  pGroup->bottom = r.bottom;
  pGroup->leftFirst = pGroup->leftLast = r.left;
  pGroup->rightFirst = pGroup->rightLast = r.right;
  pGroup->pRects = pRects;
  pGroup->pRects[0] = r;
  pGroup->cRects = 1;
  pGroup->cCapacity = XL_RECT_GROUP_CAPACITY;
  pGroup->cLimit = cLimit;
  return pGroup;
}

void freeGroup(XlRectGroup* pGroup) {
  if (!pGroup) return;
  PoolFree(pGroup->pRects);
  PoolFree(pGroup);
}

// Whether the group takes the rectangle under its last one.
bool groupTakes(const XlRectGroup& g, const RECTL& r) {
  return g.cRects <= g.cLimit && g.bottom == r.top && r.left <= g.rightLast && r.right >= g.leftLast;
}

// FALSE when the rectangle array cannot grow.
BOOL groupAppend(XlRectGroup* pGroup, const RECTL& r) {
  if (pGroup->cRects == pGroup->cCapacity) {
    DWORD cNew = pGroup->cCapacity * 2;
    void* p = groupRealloc(pGroup->pRects, SIZE_T(cNew) * sizeof(RECTL));
    if (!p) return FALSE;
    pGroup->pRects = static_cast<RECTL*>(p);
    pGroup->cCapacity = cNew;
  }
  pGroup->pRects[pGroup->cRects++] = r;
  pGroup->bottom = r.bottom;
  pGroup->leftLast = r.left;
  pGroup->rightLast = r.right;
  return TRUE;
}

// Adds the rectangle to the first group that takes it, or starts a group with it.
void listAdd(XlRectGroupList* pList, const RECTL& r) {
  for (DWORD i = 0; i < pList->cGroups; ++i) {
    XlRectGroup* pGroup = pList->ppGroups[i];
    if (!groupTakes(*pGroup, r)) continue;
    if (!groupAppend(pGroup, r)) pList->fFailed = TRUE;
    return;
  }
  XlRectGroup* pGroup = newGroup(r, pList->cLimit);
  void* p = pGroup ? groupRealloc(pList->ppGroups, SIZE_T(pList->cGroups + 1) * sizeof(XlRectGroup*)) : nullptr;
  if (!p) {
    freeGroup(pGroup);
    pList->fFailed = TRUE;
    return;
  }
  pList->ppGroups = static_cast<XlRectGroup**>(p);
  pList->ppGroups[pList->cGroups++] = pGroup;
}

void listFree(XlRectGroupList* pList) {
  for (DWORD i = 0; i < pList->cGroups; ++i) freeGroup(pList->ppGroups[i]);
  PoolFree(pList->ppGroups);
  pList->ppGroups = nullptr;
  pList->cGroups = 0;
}

// The group's polygon: from the top-right corner down the left edges, then up the right edges.
BOOL paintGroup(XlPathSink* pSink, const XlRectGroup& g) {
  BOOL ok = pSink->MoveTo(g.pRects[0].right, g.pRects[0].top);
  for (DWORD i = 0; i < g.cRects && ok; ++i)
    ok = pSink->LineTo(g.pRects[i].left, g.pRects[i].top) && pSink->LineTo(g.pRects[i].left, g.pRects[i].bottom);
  for (DWORD i = g.cRects; i-- > 0 && ok;)
    ok = pSink->LineTo(g.pRects[i].right, g.pRects[i].bottom) && pSink->LineTo(g.pRects[i].right, g.pRects[i].top);
  // End runs even after a failure, so that the sink drops what it collected.
  return pSink->End() && ok;
}

}  // namespace

BOOL XlClipRegionToOutline(XlPathSink* pSink, const RECTL* prcl, CLIPOBJ* pco) {
  if (!pSink || !prcl || !pco) return FALSE;
  XlRectGroupList groups{nullptr, 0, XL_RECT_GROUP_LIMIT, FALSE};
  pSink->Begin();

  ClipBatch batch;
  CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  BOOL more;
  do {
    batch.c = 0;
    more = CLIPOBJ_bEnum(pco, sizeof(batch), reinterpret_cast<ULONG*>(&batch));
    ULONG n = batch.c < kEnumBatch ? batch.c : kEnumBatch;
    for (ULONG i = 0; i < n; ++i) {
      RECTL& cur = batch.arcl[i];
      if (i + 1 < n) {
        RECTL& next = batch.arcl[i + 1];
        if (next.left == cur.left && next.right == cur.right && next.top == cur.bottom) {
          next.top = cur.top;
          continue;
        }
      }
      RECTL part;
      if (XlIntersectRect(&cur, prcl, &part)) listAdd(&groups, part);
    }
  } while (more && !groups.fFailed);

  BOOL ok = !groups.fFailed;
  for (DWORD i = 0; i < groups.cGroups && ok; ++i) ok = paintGroup(pSink, *groups.ppGroups[i]);
  listFree(&groups);
  return ok;
}

RECTL* XlIntersectRect(const RECTL* pA, const RECTL* pB, RECTL* pOut) {
  LONG left = pA->left > pB->left ? pA->left : pB->left;
  LONG top = pA->top > pB->top ? pA->top : pB->top;
  LONG right = pA->right < pB->right ? pA->right : pB->right;
  LONG bottom = pA->bottom < pB->bottom ? pA->bottom : pB->bottom;
  // Rectangles that only touch share no pixel; a zero-width piece would cut across its group's polygon.
  if (left >= right || top >= bottom) return nullptr;
  *pOut = RECTL{left, top, right, bottom};
  return pOut;
}

// ---- Point lists ----

BOOL XlPointListAdd(XlPointList* pList, DWORD word) {
  if (pList->cbUsed + sizeof(DWORD) > pList->cbCapacity) {
    DWORD cbNew = pList->cbCapacity;
    while (cbNew < pList->cbUsed + sizeof(DWORD)) cbNew += XL_POINT_LIST_STEP;
    if (g_cbPointCap && cbNew > g_cbPointCap) return FALSE;
    void* p = PoolRealloc(pList->pWords, cbNew);
    if (!p) return FALSE;
    pList->pWords = static_cast<DWORD*>(p);
    pList->cbCapacity = cbNew;
  }
  pList->pWords[pList->cbUsed / sizeof(DWORD)] = word;
  pList->cbUsed += sizeof(DWORD);
  return TRUE;
}

BOOL XlPointListAddPair(XlPointList* pList, LONG x, LONG y) {
  DWORD cbBefore = pList->cbUsed;
  if (XlPointListAdd(pList, DWORD(x)) && XlPointListAdd(pList, DWORD(y))) return TRUE;
  pList->cbUsed = cbBefore;  // never half a point
  return FALSE;
}

void XlPointListFree(XlPointList* pList) {
  PoolFree(pList->pWords);
  *pList = XlPointList{nullptr, 0, 0};
}

// ---- The outline builder ----

void XlOutlineInit(XlOutlineBuilder* pBuilder, BOOL fClose, BOOL fPaint) {
  *pBuilder = XlOutlineBuilder{};
  pBuilder->xLast = pBuilder->yLast = LONG(XL_POINT_SUBPATH);
  pBuilder->fClose = fClose;
  pBuilder->fPaint = fPaint;
}

namespace {

// The point just stored becomes the last one and widens the bounds.
void remember(XlOutlineBuilder* pBuilder, LONG x, LONG y) {
  pBuilder->xLast = x;
  pBuilder->yLast = y;
  RECTL& b = pBuilder->rclBounds;
  bool first = pBuilder->list.cbUsed <= 3 * sizeof(DWORD);
  if (first || x < b.left) b.left = x;
  if (first || y < b.top) b.top = y;
  if (first || x > b.right) b.right = x;
  if (first || y > b.bottom) b.bottom = y;
}

}  // namespace

BOOL XlOutlineMoveTo(XlOutlineBuilder* pBuilder, LONG x, LONG y) {
  DWORD cbBefore = pBuilder->list.cbUsed;
  if (!XlPointListAdd(&pBuilder->list, XL_POINT_SUBPATH) || !XlPointListAddPair(&pBuilder->list, x, y)) {
    pBuilder->list.cbUsed = cbBefore;
    pBuilder->fFailed = TRUE;
    return FALSE;
  }
  remember(pBuilder, x, y);
  return TRUE;
}

BOOL XlOutlineLineTo(XlOutlineBuilder* pBuilder, LONG x, LONG y) {
  if (x == pBuilder->xLast && y == pBuilder->yLast) return TRUE;
  if (!XlPointListAddPair(&pBuilder->list, x, y)) {
    pBuilder->fFailed = TRUE;
    return FALSE;
  }
  remember(pBuilder, x, y);
  return TRUE;
}

BOOL XlOutlineFlush(XlOutlineBuilder* pBuilder, XlDevice* pDevice) {
  XlPointList& list = pBuilder->list;
  BOOL ok = !pBuilder->fFailed;
  // The end marker closes the list for readers; the walk below goes by the used length.
  if (ok && !XlPointListAdd(&list, XL_POINT_END)) ok = FALSE;
  if (ok && list.cbUsed > sizeof(DWORD)) {
    XlEncoder* pEnc = &pDevice->core.encoder;
    POINTL offset = pBuilder->fOffset ? pBuilder->offset : POINTL{0, 0};
    DWORD cWords = list.cbUsed / sizeof(DWORD);
    DWORD* w = list.pWords;
    XlPutOp(pEnc, XlOp::NewPath);
    DWORD i = 0;
    while (i < cWords && w[i] == XL_POINT_SUBPATH) {
      if (i + 2 >= cWords) break;
      LONG x0 = LONG(w[i + 1]) + offset.x, y0 = LONG(w[i + 2]) + offset.y;
      XlSetCursor(pEnc, x0, y0);
      DWORD first = i + 3, end = first;
      while (end + 1 < cWords && w[end] != XL_POINT_SUBPATH && w[end] != XL_POINT_END) end += 2;
      // The remaining points become 28.4 values in place: the list is emptied after this.
      POINTFIX* pts = reinterpret_cast<POINTFIX*>(w + first);
      ULONG cPoints = (end - first) / 2;
      for (ULONG k = 0; k < cPoints; ++k) pts[k] = POINTFIX{pts[k].x * 16, pts[k].y * 16};
      XlPutRelPoints(pEnc, pts, cPoints, XlOp::LineRelPath, pBuilder->fOffset, pBuilder->offset);
      if (pBuilder->fClose) XlPutOp(pEnc, XlOp::CloseSubPath);
      XlSetCurrentPoint(pEnc, x0, y0);
      i = end;
    }
    if (pBuilder->fPaint) XlPutOp(pEnc, XlOp::PaintPath);
  }
  list.cbUsed = 0;
  pBuilder->fFailed = FALSE;
  pBuilder->xLast = pBuilder->yLast = LONG(XL_POINT_SUBPATH);
  return ok;
}

// ---- The clip-outline sink ----

XlClipOutlineSink::XlClipOutlineSink(XlDevice* pDevice) : pDevice_(pDevice) { XlOutlineInit(&builder_, TRUE, TRUE); }

XlClipOutlineSink::~XlClipOutlineSink() { XlPointListFree(&builder_.list); }

void XlClipOutlineSink::Begin() { XlSetClip(&pDevice_->core.encoder, nullptr); }

BOOL XlClipOutlineSink::MoveTo(LONG x, LONG y) { return XlOutlineMoveTo(&builder_, x, y); }

BOOL XlClipOutlineSink::LineTo(LONG x, LONG y) { return XlOutlineLineTo(&builder_, x, y); }

BOOL XlClipOutlineSink::End() {
  if (builder_.fFailed) return XlOutlineFlush(&builder_, pDevice_);  // drops the incomplete polygon
  XlSetFillMode(&pDevice_->core.encoder, XlEnum::eEvenOdd);
  return XlOutlineFlush(&builder_, pDevice_);
}

extern "C" void QvXlPointListSetCap(DWORD cbMax) { g_cbPointCap = cbMax; }
extern "C" void QvXlRectGroupFailAllocation(DWORD nth) { g_groupFailAt = nth; }
