// The engine's paths: built by GDI and the engine, handed to drivers as PATHOBJs.
//
// A path is a list of figures (subpaths) of 28.4 points. Each figure starts with its start point
// and continues with line points and Bézier points (three per curve: two controls and the end);
// a closed figure ends with an implied line back to its start. Drivers read it through
// PATHOBJ_vEnumStart/PATHOBJ_bEnum; the engine's own code reads figures() and points() directly.
#pragma once

#include <windows.h>
#include <winddi_geometry.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

class EnginePath {
 public:
  struct Figure {
    size_t first;  // index of the start point in points()
    size_t count;  // points of the figure, the start point included
    bool closed;
    bool resetStyle;  // the line style starts afresh at this figure
  };

  // Every path is entered in the table PATHOBJ pointers are checked against.
  EnginePath();
  ~EnginePath();
  EnginePath(const EnginePath&) = delete;
  EnginePath& operator=(const EnginePath&) = delete;

  // The PATHOBJ drivers see; its fl and cCurves follow every change.
  PATHOBJ* pathObj() { return &po_; }

  // Building. Each returns false with the last error set when it fails (memory, bad count),
  // leaving the path as it was. A line or curve without a preceding move starts at the current
  // point: the end of the last figure, the start of a closed one, or (0, 0) in an empty path.
  bool moveTo(POINTFIX pt, bool resetStyle = false);
  bool lineTo(POINTFIX pt) { return polyLineTo(&pt, 1); }
  bool polyLineTo(const POINTFIX* pts, size_t count);
  // count is a multiple of 3: control, control, end for each curve.
  bool polyBezierTo(const POINTFIX* pts, size_t count);
  // Closes the open figure; false when there is none.
  bool closeFigure();
  // Marks the path as an ellipse (PO_ELLIPSE) for drivers that draw ellipses natively.
  void markEllipse() { po_.fl |= PO_ELLIPSE; }
  void clear();

  // Reading. Figures with only a start point draw nothing and are skipped by enumeration.
  const std::vector<Figure>& figures() const { return figures_; }
  const std::vector<POINTFIX>& points() const { return points_; }
  // Whether the point at this index belongs to a Bézier curve (it is never a start point).
  bool isBezier(size_t index) const { return bezier_[index] != 0; }
  // The bounds of every point of the drawn figures, control points included; all 0 when empty.
  RECTFX bounds() const;

  // Enumeration for PATHOBJ_bEnum: restarts at the first figure, or fills the next record and
  // answers whether another follows.
  void enumStart() { enumFigure_ = 0, enumPoint_ = 0; }
  bool enumNext(PATHDATA* pd);

  // The path behind a PATHOBJ, or nullptr for a pointer that is no live path.
  static EnginePath* from(PATHOBJ* ppo);
  // A path EngDeletePath may delete (the engine's and EngCreatePath's).
  static EnginePath* create();
  // Deletes a path made by create(); false for any other pointer.
  static bool destroy(PATHOBJ* ppo);

 private:
  bool addPoints(const POINTFIX* pts, size_t count, bool bezier);
  void updateFlags();
  // The figure index of the next drawn figure at or after `figure`.
  size_t nextDrawn(size_t figure) const;

  PATHOBJ po_{};
  std::vector<POINTFIX> points_;
  std::vector<uint8_t> bezier_;
  std::vector<Figure> figures_;
  size_t fractionalPoints_ = 0;  // points with fraction bits, for PO_ALL_INTEGERS
  ULONG curves_ = 0;
  bool heap_ = false;
  size_t enumFigure_ = 0;
  size_t enumPoint_ = 0;  // index within the figure of the next point to hand out
};

}  // namespace qv
