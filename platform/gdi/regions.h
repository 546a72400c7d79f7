// Helpers region objects, clipping and drawing share.
#pragma once

#include "engine/region.h"
#include "gdi/gdi_object.h"

#include <windows.h>
#include <winddi.h>

#include <memory>

namespace qv::gdi {

// NULLREGION, SIMPLEREGION or COMPLEXREGION.
int complexityOf(const Region& region);
RECTL orderedRect(LONG left, LONG top, LONG right, LONG bottom);
std::shared_ptr<RegionObject> lookupRegion(HRGN hrgn);
// A new region object; NULL with the error set when memory runs out.
HRGN newRegion(Region region);
// The pixels inside polygons of device 28.4 points (ALTERNATE or WINDING); false with the error set.
bool polygonRegion(const POINTFIX* points, const INT* counts, int polygons, int mode, Region& out);

}  // namespace qv::gdi
