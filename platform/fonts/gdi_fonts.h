// GDI's font objects and text metrics over the font mapper: the records and calls, and the
// font realized for a DC. (Declared here until the GDI header carries them.)
#pragma once

#include <windows.h>
#include <winddi.h>

#ifndef QV_TEXTMETRICW_DEFINED
#define QV_TEXTMETRICW_DEFINED
typedef struct tagTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;
#endif

#ifndef TMPF_FIXED_PITCH
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_DEVICE 0x08
#define TMPF_TRUETYPE 0x04
#endif

#ifdef __cplusplus
extern "C" {
#endif

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                         DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName);
BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR lpName);
BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);

#ifdef __cplusplus
}

static_assert(sizeof(TEXTMETRICW) == 60, "TEXTMETRICW is 60 bytes");

#include "fonts/font_realization.h"
#include "gdi/dc.h"

namespace qv::fonts {

// The record behind an HFONT.
struct FontObject : qv::gdi::GdiObject {
  FontObject() : GdiObject(OBJ_FONT) {}
  ~FontObject() override;
  LOGFONTW lf{};
};

// The logical font a DC draws with: its selected font's, or the default (MS Shell Dlg, 8 points).
LOGFONTW dcLogFont(qv::gdi::DcObject& dc);
// The font realized for the DC's font, transform and resolution, kept while they stay; nullptr
// with the last error set when there is no face.
FontRealization* dcFont(qv::gdi::DcObject& dc);
// The scales from device pixels back to logical units along x and y.
void dcLogicalScale(qv::gdi::DcObject& dc, double& perDeviceX, double& perDeviceY);

}  // namespace qv::fonts
#endif
