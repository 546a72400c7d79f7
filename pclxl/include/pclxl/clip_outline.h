// A clip region painted as outlines: the region's rectangles inside a fill rectangle are joined into
// stacked polygons, and each polygon is written as its own filled path through a path sink. The vector
// device uses it for rectangle fills under a complex clip, which it does not send as a clip.
#pragma once

#include <pclxl/device.h>

// Words of a point list besides the points.
#define XL_POINT_SUBPATH 0x80000000u
#define XL_POINT_END 0x80000002u
// The point list grows in steps of this many bytes.
#define XL_POINT_LIST_STEP 8192
// First rectangle capacity of a group, doubled when full; the rectangles a group holds before it stops
// taking more.
#define XL_RECT_GROUP_CAPACITY 100
#define XL_RECT_GROUP_LIMIT 450

// A growable array of 32-bit words from the pool: points (x, y in device pixels), subpath and end markers.
struct XlPointList {
  DWORD* pWords;
  DWORD cbCapacity;
  DWORD cbUsed;
};

// FALSE when the list cannot grow (nothing is added then).
BOOL XlPointListAdd(XlPointList* pList, DWORD word);
BOOL XlPointListAddPair(XlPointList* pList, LONG x, LONG y);
void XlPointListFree(XlPointList* pList);

// Subpaths collected as points and written as one path.
struct XlOutlineBuilder {
  XlPointList list;
  LONG xLast;         // the last point added; both XL_POINT_SUBPATH when none
  LONG yLast;
  BOOL fOffset;       // the offset is added to every point written
  POINTL offset;
  BOOL fClose;        // CloseSubPath after each subpath
  BOOL fPaint;        // PaintPath after the last subpath
  RECTL rclBounds;    // of the points added
  BOOL fFailed;       // a point could not be stored: the outline is incomplete
};

void XlOutlineInit(XlOutlineBuilder* pBuilder, BOOL fClose, BOOL fPaint);
// Starts a subpath at the point; FALSE when the list cannot grow.
BOOL XlOutlineMoveTo(XlOutlineBuilder* pBuilder, LONG x, LONG y);
// Adds a point unless it repeats the last one; FALSE when the list cannot grow.
BOOL XlOutlineLineTo(XlOutlineBuilder* pBuilder, LONG x, LONG y);
// Writes the subpaths collected (NewPath, each subpath, CloseSubPath and PaintPath as the flags say)
// and empties the list. An outline that lost points is dropped whole: FALSE, nothing written.
BOOL XlOutlineFlush(XlOutlineBuilder* pBuilder, XlDevice* pDevice);

// One polygon in the making: rectangles stacked top to bottom.
struct XlRectGroup {
  LONG top;           // of the first rectangle
  LONG bottom;        // of the last rectangle
  LONG leftFirst;
  LONG rightFirst;
  LONG leftLast;
  LONG rightLast;
  RECTL* pRects;
  DWORD cRects;
  DWORD cCapacity;
  DWORD cLimit;
};

struct XlRectGroupList {
  XlRectGroup** ppGroups;
  DWORD cGroups;
  DWORD cLimit;       // handed to every group
  BOOL fFailed;       // a group or a rectangle could not be stored
};

// Receives polygons as MoveTo/LineTo figures between Begin and End.
class XlPathSink {
 public:
  virtual ~XlPathSink() = default;
  virtual void Begin() {}
  virtual BOOL MoveTo(LONG, LONG) { return TRUE; }
  virtual BOOL LineTo(LONG, LONG) { return TRUE; }
  virtual BOOL End() { return TRUE; }
};

// Paints each polygon as a filled even-odd path with the printer's clip reset to the page.
class XlClipOutlineSink : public XlPathSink {
 public:
  explicit XlClipOutlineSink(XlDevice* pDevice);
  ~XlClipOutlineSink() override;
  void Begin() override;
  BOOL MoveTo(LONG x, LONG y) override;
  BOOL LineTo(LONG x, LONG y) override;
  BOOL End() override;

 private:
  XlDevice* pDevice_;
  XlOutlineBuilder builder_;
};

// The intersection of two rectangles into *pOut; NULL when they share no pixel.
RECTL* XlIntersectRect(const RECTL* pA, const RECTL* pB, RECTL* pOut);
// Paints the part of the clip region inside the rectangle through the sink. FALSE when a rectangle,
// a group or a point could not be stored: what was not yet painted is left out.
BOOL XlClipRegionToOutline(XlPathSink* pSink, const RECTL* prcl, CLIPOBJ* pco);

// Test hooks: a cap on the bytes a point list may hold (0: none), and the nth allocation of a group or
// a rectangle array from now on fails (0: none).
extern "C" void QvXlPointListSetCap(DWORD cbMax);
extern "C" void QvXlRectGroupFailAllocation(DWORD nth);
