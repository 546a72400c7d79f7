// GDI's font objects over the font mapper, and the font realized for a DC.
#pragma once

#include <windows.h>
#include <winddi.h>
#include <winddi_font.h>

#include "fonts/font_realization.h"
#include "gdi/dc.h"

namespace qv::fonts {

// The record behind an HFONT.
struct FontObject : qv::gdi::GdiObject {
  FontObject() : GdiObject(OBJ_FONT) {}
  ~FontObject() override;
  LOGFONTW lf{};
};

// What GetObjectW answers for a font: the LOGFONTW (92 bytes; its size when pv is NULL), cut to
// cb bytes; 0 when the handle is no font.
int fontObjectInfo(HGDIOBJ font, int cb, LPVOID pv);
// The logical font of a stock font (OEM_FIXED_FONT .. DEFAULT_GUI_FONT); false for another index.
bool stockLogFont(int index, LOGFONTW& lf);

// The logical font a DC draws with: its selected font's, or the default (MS Shell Dlg, 8 points).
LOGFONTW dcLogFont(qv::gdi::DcObject& dc);
// The font realized for the DC's font, transform and resolution, kept while they stay; nullptr
// with the last error set when there is no face.
FontRealization* dcFont(qv::gdi::DcObject& dc);
// The extra of SetTextJustification that the break character number `breakIndex` (from 0) of a
// string gets: the extra shared out over the count, the remainder to the first breaks.
LONG justificationExtra(const qv::gdi::DcState& state, int breakIndex);
// The scales from device pixels back to logical units along x and y.
void dcLogicalScale(qv::gdi::DcObject& dc, double& perDeviceX, double& perDeviceY);
// A realized font's text metrics in logical units (perDevice: logical units per device pixel).
TEXTMETRICW textMetrics(FontRealization& font, const LOGFONTW& lf, double perDeviceX, double perDeviceY, int dpiX,
                        int dpiY);

}  // namespace qv::fonts
