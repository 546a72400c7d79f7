// Paths of a decoded stream replayed as polygons in device pixels, and a filler that samples them.
//
// replayPaths() follows NewPath, SetCursor, LineRelPath, BezierRelPath, CloseSubPath and PaintPath, and
// Rectangle, which paints its box at once (SetFillMode gives the rule each painted path is filled by);
// curves are flattened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pxldump/dump.h"

namespace pxldump {

struct PathPoint {
  double x = 0;
  double y = 0;
};

// One subpath; filling closes it whether or not CloseSubPath did.
struct Subpath {
  std::vector<PathPoint> points;
  bool closed = false;
};

// A path as PaintPath (or Rectangle) painted it.
struct PaintedPath {
  std::vector<Subpath> subpaths;
  bool evenOdd = true;    // the fill mode in force (SetFillMode: eEvenOdd 1, eNonZeroWinding 0)
  size_t item = 0;        // index of the PaintPath item in the dump
};

std::vector<PaintedPath> replayPaths(const Dump& dump);

// Whether the point lies inside the subpaths by the fill rule.
bool pathContains(const std::vector<Subpath>& subpaths, double x, double y, bool evenOdd);

// A pixel mask of width x height, row-major, 1 where the pixel's centre (x + 0.5, y + 0.5) lies inside.
std::vector<uint8_t> fillPixels(const std::vector<Subpath>& subpaths, int width, int height, bool evenOdd);
// The same over the pixels of a rectangle at (left, top).
std::vector<uint8_t> fillPixels(const std::vector<Subpath>& subpaths, int left, int top, int width, int height,
                                bool evenOdd);

}  // namespace pxldump
