// PATHOBJ services: enumeration in PATHDATA records, bounds, and the driver-side path building.
//
// A figure is handed out as records of one kind each (lines or Béziers): the first record of a
// figure carries its start point (PD_BEGINSUBPATH), the last one PD_ENDSUBPATH and, for a closed
// figure, PD_CLOSEFIGURE. A test hook limits the points of a record, so drivers meet split figures.
#include "engine/path_builder.h"

#include "kernel/handles.h"

#include <atomic>

namespace qv {

namespace {

std::atomic<ULONG> g_splitPoints{0};

}  // namespace

size_t EnginePath::nextDrawn(size_t figure) const {
  while (figure < figures_.size() && figures_[figure].count < 2) ++figure;
  return figure;
}

bool EnginePath::enumNext(PATHDATA* pd) {
  enumFigure_ = nextDrawn(enumFigure_);
  if (enumFigure_ >= figures_.size()) {
    *pd = PATHDATA{0, 0, nullptr};
    return false;
  }
  const Figure& f = figures_[enumFigure_];
  bool begin = enumPoint_ == 0;
  size_t firstSegment = begin ? 1 : enumPoint_;
  bool bezier = bezier_[f.first + firstSegment] != 0;
  size_t run = 0;
  while (firstSegment + run < f.count && (bezier_[f.first + firstSegment + run] != 0) == bezier) ++run;

  // The split hook caps the points of a record; the start point counts, curves stay whole.
  if (ULONG cap = g_splitPoints.load(); cap != 0) {
    size_t room = cap > (begin ? 1u : 0u) ? cap - (begin ? 1 : 0) : 0;
    if (bezier)
      room = room < 3 ? 3 : room - room % 3;
    else if (room < 1)
      room = 1;
    if (run > room) run = room;
  }

  size_t from = begin ? 0 : enumPoint_;
  size_t to = firstSegment + run;
  FLONG flags = 0;
  if (begin) flags |= PD_BEGINSUBPATH | (f.resetStyle ? PD_RESETSTYLE : 0);
  if (bezier) flags |= PD_BEZIERS;
  if (to == f.count) flags |= PD_ENDSUBPATH | (f.closed ? PD_CLOSEFIGURE : 0);
  pd->flags = flags;
  pd->count = static_cast<ULONG>(to - from);
  pd->pptfx = points_.data() + f.first + from;

  if (to == f.count) {
    enumFigure_ = nextDrawn(enumFigure_ + 1);
    enumPoint_ = 0;
  } else {
    enumPoint_ = to;
  }
  return enumFigure_ < figures_.size();
}

}  // namespace qv

using qv::EnginePath;

extern "C" {

PATHOBJ* APIENTRY EngCreatePath(VOID) {
  EnginePath* path = EnginePath::create();
  if (!path) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, static_cast<PATHOBJ*>(nullptr));
  return path->pathObj();
}

VOID APIENTRY EngDeletePath(PATHOBJ* ppo) {
  if (!EnginePath::destroy(ppo)) SetLastError(ERROR_INVALID_PARAMETER);
}

VOID APIENTRY PATHOBJ_vEnumStart(PATHOBJ* ppo) {
  if (EnginePath* path = EnginePath::from(ppo))
    path->enumStart();
  else
    SetLastError(ERROR_INVALID_PARAMETER);
}

BOOL APIENTRY PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
  EnginePath* path = EnginePath::from(ppo);
  if (!ppd) return qv::fail(ERROR_INVALID_PARAMETER);
  if (!path) {
    *ppd = PATHDATA{0, 0, nullptr};
    return qv::fail(ERROR_INVALID_PARAMETER);
  }
  return path->enumNext(ppd);
}

VOID APIENTRY PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx) {
  if (!prectfx) return;
  EnginePath* path = EnginePath::from(ppo);
  *prectfx = path ? path->bounds() : RECTFX{0, 0, 0, 0};
  if (!path) SetLastError(ERROR_INVALID_PARAMETER);
}

BOOL APIENTRY PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx) {
  EnginePath* path = EnginePath::from(ppo);
  return path ? path->moveTo(ptfx) : qv::fail(ERROR_INVALID_PARAMETER);
}

BOOL APIENTRY PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx) {
  EnginePath* path = EnginePath::from(ppo);
  return path ? path->polyLineTo(pptfx, cptfx) : qv::fail(ERROR_INVALID_PARAMETER);
}

BOOL APIENTRY PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx) {
  EnginePath* path = EnginePath::from(ppo);
  return path ? path->polyBezierTo(pptfx, cptfx) : qv::fail(ERROR_INVALID_PARAMETER);
}

BOOL APIENTRY PATHOBJ_bCloseFigure(PATHOBJ* ppo) {
  EnginePath* path = EnginePath::from(ppo);
  return path ? path->closeFigure() : qv::fail(ERROR_INVALID_PARAMETER);
}

VOID QvPathSetSplitPoints(ULONG cPoints) { qv::g_splitPoints.store(cPoints); }

}  // extern "C"
