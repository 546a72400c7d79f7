// The engine's clip objects: a CLIPOBJ with the region behind it and its enumeration state.
//
// GDI and the engine set a clip from a region or as trivial; drivers read the public fields and
// enumerate DC_COMPLEX clips with CLIPOBJ_cEnumStart/CLIPOBJ_bEnum. iUniq identifies the clip's
// shape: a clip set again to the same shape keeps it, any other shape gets a new one, so a driver
// may cache what it derives from a clip under iUniq. EngCreateClip's clips are filled in by the
// driver itself and have iUniq 0 (not to be cached).
#pragma once

#include "engine/region.h"

#include <windows.h>
#include <winddi_geometry.h>

#include <cstddef>

namespace qv {

class EnginePath;

class EngineClip {
 public:
  EngineClip();
  ~EngineClip();
  EngineClip(const EngineClip&) = delete;
  EngineClip& operator=(const EngineClip&) = delete;

  CLIPOBJ* clipObj() { return &co_; }

  // No clipping: DC_TRIVIAL, rclBounds the drawing's bounds.
  void setTrivial(const RECTL& drawBounds);
  // Clip to a region: DC_RECT and FC_RECT for one rectangle (or none: an empty rclBounds),
  // otherwise DC_COMPLEX with FC_RECT4 up to four rectangles, FC_COMPLEX above. rclBounds is the
  // region's bounds. Throws std::bad_alloc when the region cannot be copied.
  void setRegion(const Region& region);
  // Narrows rclBounds of a complex clip to the part that a drawing touches; enumeration without
  // bAll is limited to it. The shape (and iUniq) stays.
  void limitBounds(const RECTL& drawBounds);
  // The region the clip stands for, read from the public fields for DC_TRIVIAL and DC_RECT.
  Region region() const;

  // Enumeration (CLIPOBJ_cEnumStart, CLIPOBJ_bEnum).
  ULONG enumStart(bool all, ULONG direction, ULONG limit);
  // Fills up to `capacity` rectangles; answers whether more follow.
  bool enumNext(RECTL* out, ULONG capacity, ULONG* written);

  static EngineClip* from(CLIPOBJ* pco);
  // A clip EngDeleteClip may delete.
  static EngineClip* create();
  static bool destroy(CLIPOBJ* pco);

 private:
  // The rectangle to enumerate at position `index` of the order, clipped; false past the end.
  bool rectAt(size_t index, RECTL* out) const;
  void newShape();

  CLIPOBJ co_{};
  Region region_;
  bool heap_ = false;
  // Enumeration state: the rectangles in the chosen order, each clipped to `limit_` when set.
  std::vector<RECTL> order_;
  size_t next_ = 0;
  bool limited_ = false;
  RECTL limit_{};
  bool started_ = false;
};

// The outline of a region as closed figures of 28.4 points along the pixel edges: each loop keeps
// the region on its right, in screen coordinates, so filling it in either fill mode gives the
// region back. Figures come in a fixed order: by their top-left corner, top to bottom, left to
// right. False (path cleared) when memory runs out.
bool regionOutline(const Region& region, EnginePath& path);

}  // namespace qv
