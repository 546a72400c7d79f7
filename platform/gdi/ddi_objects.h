// The DDI objects a drawing call builds from DC state: brushes, translations, line attributes,
// transforms and the mix.
#pragma once

#include "engine/brush.h"
#include "engine/path_builder.h"
#include "engine/xform_object.h"
#include "gdi/dc.h"

#include <windows.h>
#include <winddi.h>

#include <memory>
#include <vector>

namespace qv::gdi {

// A realised brush for one drawing; frees its engine objects when it goes.
struct DdiBrush {
  DdiBrush() = default;
  ~DdiBrush();
  DdiBrush(const DdiBrush&) = delete;
  DdiBrush& operator=(const DdiBrush&) = delete;
  BRUSHOBJ* bo = nullptr;
  XLATEOBJ* xlate = nullptr;
  bool null = false;  // BS_NULL: nothing to draw
};

// What a brush GDI realised was made from (nullptr for any other brush), so that a page journal
// can make its own copy.
const engine::BrushDesc* brushDescription(const BRUSHOBJ* pbo);

// The value of a colour on the DC's surface (PALETTEINDEX through the DC's palette).
ULONG surfaceValue(const DcObject& dc, COLORREF color);
// The colour a surface value stands for.
COLORREF surfaceColor(const DcObject& dc, ULONG value);

// The DC's brush (or the given one) for the DC's surface; false with the error set.
bool realizeBrush(DcObject& dc, HGDIOBJ brush, DdiBrush& out);
// A solid brush of one colour.
bool solidBrush(DcObject& dc, COLORREF color, DdiBrush& out);

// A pen ready for DrvStrokePath: its brush, line attributes and world-to-device transform.
struct DdiPen {
  DdiBrush brush;
  LINEATTRS la{};
  std::vector<FLOAT_LONG> style;
  EngineXform xform;
  bool null = false;
  LONG reach = 1;  // device pixels the stroke reaches beyond the path, for the clip's bounds
};
bool realizePen(DcObject& dc, DdiPen& out);

// mix = (OPAQUE ? ROP2 : R2_NOP) << 8 | ROP2.
MIX dcMix(const DcState& s);

// The colour translation from a source DC's surface to a destination DC's, with the mono rules.
XLATEOBJ* blitXlate(const DcObject& dst, const DcObject& src);
// The translation from a bitmap to a DC's surface.
XLATEOBJ* bitmapXlate(const DcObject& dst, const BitmapObject& src);

// The brush origin in surface coordinates.
POINTL brushOrigin(const DcObject& dc);

}  // namespace qv::gdi
