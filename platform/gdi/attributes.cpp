// DC attributes: raster op, colours, modes, brush origin, miter limit, text layout and position.
#include "gdi/dc.h"

#include "kernel/handles.h"

#include <cstdio>

using namespace qv::gdi;

namespace {

// Sets one integer attribute in [low, high] and answers the old value (0 on failure).
int setInt(HDC hdc, int DcState::*field, int value, int low, int high, const char* name) {
  auto dc = lookupDc(hdc);
  // Zero works as the failure value because the attributes set through here have ranges that start
  // at 1, so no old value can be mistaken for it.
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, 0);
  // Both limits are allowed values. The check comes before the store, so a refused value changes
  // nothing and is not recorded.
  if (value < low || value > high) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  int old = dc->state.*field;
  dc->state.*field = value;
  dc->record(std::string(name) + " " + std::to_string(value));
  return old;
}

// The member pointer picks the attribute, so one lookup and one error path serve the integer
// getters. Reading leaves no record, unlike setting.
int getInt(HDC hdc, int DcState::*field) {
  auto dc = lookupDc(hdc);
  return dc ? dc->state.*field : qv::fail(ERROR_INVALID_HANDLE, 0);
}

// Swaps one colour attribute and answers the old one. CLR_INVALID is refused as a colour because
// it is also the failure result, and a later call could not tell the two apart.
COLORREF setColor(HDC hdc, COLORREF DcState::*field, COLORREF value, const char* name) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, COLORREF(CLR_INVALID));
  if (value == CLR_INVALID) return qv::fail(ERROR_INVALID_PARAMETER, COLORREF(CLR_INVALID));
  COLORREF old = dc->state.*field;
  dc->state.*field = value;
  char line[48];
  // A COLORREF keeps red in its lowest byte, so RGB(255, 0, 0) is recorded as 0000FF.
  snprintf(line, sizeof line, "%s %06X", name, static_cast<unsigned>(value));
  dc->record(line);
  return old;
}

COLORREF getColor(HDC hdc, COLORREF DcState::*field) {
  auto dc = lookupDc(hdc);
  return dc ? dc->state.*field : qv::fail(ERROR_INVALID_HANDLE, COLORREF(CLR_INVALID));
}

}  // namespace

extern "C" {

// The named wrappers supply the field, its limits and the name to record; checking and storing
// happen in setInt, so a new mode of this kind needs only another pair of wrappers.
int WINAPI SetROP2(HDC hdc, int rop2) { return setInt(hdc, &DcState::rop2, rop2, R2_BLACK, R2_LAST, "SetROP2"); }
int WINAPI GetROP2(HDC hdc) { return getInt(hdc, &DcState::rop2); }
int WINAPI SetBkMode(HDC hdc, int mode) { return setInt(hdc, &DcState::bkMode, mode, TRANSPARENT, OPAQUE, "SetBkMode"); }
int WINAPI GetBkMode(HDC hdc) { return getInt(hdc, &DcState::bkMode); }
int WINAPI SetPolyFillMode(HDC hdc, int mode) {
  return setInt(hdc, &DcState::polyFillMode, mode, ALTERNATE, WINDING, "SetPolyFillMode");
}
int WINAPI GetPolyFillMode(HDC hdc) { return getInt(hdc, &DcState::polyFillMode); }
int WINAPI SetStretchBltMode(HDC hdc, int mode) {
  return setInt(hdc, &DcState::stretchMode, mode, BLACKONWHITE, HALFTONE, "SetStretchBltMode");
}
int WINAPI GetStretchBltMode(HDC hdc) { return getInt(hdc, &DcState::stretchMode); }
int WINAPI SetArcDirection(HDC hdc, int dir) {
  return setInt(hdc, &DcState::arcDirection, dir, AD_COUNTERCLOCKWISE, AD_CLOCKWISE, "SetArcDirection");
}
int WINAPI GetArcDirection(HDC hdc) { return getInt(hdc, &DcState::arcDirection); }

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) { return setColor(hdc, &DcState::bkColor, color, "SetBkColor"); }
COLORREF WINAPI GetBkColor(HDC hdc) { return getColor(hdc, &DcState::bkColor); }
COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
  return setColor(hdc, &DcState::textColor, color, "SetTextColor");
}
COLORREF WINAPI GetTextColor(HDC hdc) { return getColor(hdc, &DcState::textColor); }
COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color) {
  return setColor(hdc, &DcState::dcBrushColor, color, "SetDCBrushColor");
}
COLORREF WINAPI GetDCBrushColor(HDC hdc) { return getColor(hdc, &DcState::dcBrushColor); }
COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color) {
  return setColor(hdc, &DcState::dcPenColor, color, "SetDCPenColor");
}
COLORREF WINAPI GetDCPenColor(HDC hdc) { return getColor(hdc, &DcState::dcPenColor); }

BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE);
  // The old origin is copied out before it is overwritten. The pointer is optional here, while the
  // getter below requires it.
  if (lppt) *lppt = dc->state.brushOrg;
  dc->state.brushOrg = POINT{x, y};
  dc->record("SetBrushOrgEx " + std::to_string(x) + " " + std::to_string(y));
  return TRUE;
}

BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT lppt) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE);
  if (!lppt) return qv::fail(ERROR_INVALID_PARAMETER);
  *lppt = dc->state.brushOrg;
  return TRUE;
}

BOOL WINAPI SetMiterLimit(HDC hdc, FLOAT limit, PFLOAT old) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE);
  // Written as a negated comparison so that NaN is refused too; a plain limit < 1.0f is false for
  // NaN and would let it through.
  if (!(limit >= 1.0f)) return qv::fail(ERROR_INVALID_PARAMETER);
  if (old) *old = dc->state.miterLimit;
  dc->state.miterLimit = limit;
  return TRUE;
}

BOOL WINAPI GetMiterLimit(HDC hdc, PFLOAT plimit) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE);
  if (!plimit) return qv::fail(ERROR_INVALID_PARAMETER);
  *plimit = dc->state.miterLimit;
  return TRUE;
}

UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, UINT(GDI_ERROR));
  UINT old = dc->state.textAlign;
  // Only the bits in TA_MASK are kept, so reading the alignment back can give less than was
  // passed. The record shows the value as the caller gave it.
  dc->state.textAlign = align & TA_MASK;
  dc->record("SetTextAlign " + std::to_string(align));
  return old;
}

UINT WINAPI GetTextAlign(HDC hdc) {
  auto dc = lookupDc(hdc);
  return dc ? dc->state.textAlign : qv::fail(ERROR_INVALID_HANDLE, UINT(GDI_ERROR));
}

int WINAPI SetTextCharacterExtra(HDC hdc, int extra) {
  auto dc = lookupDc(hdc);
  // Zero and small negative numbers are ordinary spacings, so failure is reported as the lowest
  // int instead.
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, int(0x80000000));
  int old = dc->state.charExtra;
  dc->state.charExtra = extra;
  return old;
}

int WINAPI GetTextCharacterExtra(HDC hdc) {
  auto dc = lookupDc(hdc);
  return dc ? dc->state.charExtra : qv::fail(ERROR_INVALID_HANDLE, int(0x80000000));
}

BOOL WINAPI SetTextJustification(HDC hdc, int extra, int count) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE);
  // A count of zero is accepted, and extra may have either sign. The two values are stored
  // together because they describe one share-out, such as 10 units over 3 breaks.
  if (count < 0) return qv::fail(ERROR_INVALID_PARAMETER);
  dc->state.justExtra = extra;
  dc->state.justCount = count;
  return TRUE;
}

BOOL WINAPI SetColorAdjustment(HDC hdc, const COLORADJUSTMENT* pca) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE);
  // The null test comes first so that the later terms can read the structure. One value out of
  // range refuses the whole structure, and the stored adjustment stays as it was.
  if (!pca || pca->caSize != sizeof(COLORADJUSTMENT) || pca->caIlluminantIndex > ILLUMINANT_MAX_INDEX ||
      pca->caRedGamma < RGB_GAMMA_MIN || pca->caRedGamma > RGB_GAMMA_MAX || pca->caGreenGamma < RGB_GAMMA_MIN ||
      pca->caGreenGamma > RGB_GAMMA_MAX || pca->caBlueGamma < RGB_GAMMA_MIN || pca->caBlueGamma > RGB_GAMMA_MAX ||
      pca->caReferenceBlack > REFERENCE_BLACK_MAX || pca->caReferenceWhite < REFERENCE_WHITE_MIN ||
      pca->caReferenceWhite > REFERENCE_WHITE_MAX || pca->caContrast < COLOR_ADJ_MIN ||
      pca->caContrast > COLOR_ADJ_MAX || pca->caBrightness < COLOR_ADJ_MIN || pca->caBrightness > COLOR_ADJ_MAX ||
      pca->caColorfulness < COLOR_ADJ_MIN || pca->caColorfulness > COLOR_ADJ_MAX ||
      pca->caRedGreenTint < COLOR_ADJ_MIN || pca->caRedGreenTint > COLOR_ADJ_MAX)
    return qv::fail(ERROR_INVALID_PARAMETER);
  dc->state.colorAdjustment = *pca;
  return TRUE;
}

BOOL WINAPI GetColorAdjustment(HDC hdc, LPCOLORADJUSTMENT pca) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE);
  if (!pca) return qv::fail(ERROR_INVALID_PARAMETER);
  *pca = dc->state.colorAdjustment;
  return TRUE;
}

// ICM is recorded only: colours are never matched.
int WINAPI SetICMMode(HDC hdc, int mode) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, 0);
  // A query answers the current mode and changes nothing, so it must be handled before the list of
  // settable modes, which would refuse it.
  if (mode == ICM_QUERY) return dc->state.icmMode;
  if (mode != ICM_ON && mode != ICM_OFF && mode != ICM_DONE_OUTSIDEDC) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  dc->state.icmMode = mode;
  // The answer is the mode just set and not the previous one, unlike the setters that go through
  // setInt.
  return mode;
}

DWORD WINAPI SetMapperFlags(HDC hdc, DWORD flags) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE, DWORD(GDI_ERROR));
  DWORD old = dc->state.mapperFlags;
  dc->state.mapperFlags = flags;
  return old;
}

// The current position is kept in logical units, and an open path also gets the point in device
// units. Points and types are parallel arrays, so each push to one needs a push to the other.
BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE);
  if (lppt) *lppt = dc->state.current;
  dc->state.current = POINT{x, y};
  dc->record("MoveToEx " + std::to_string(x) + " " + std::to_string(y));
  if (dc->path.state == DcPath::State::Open) {
    // A move right after a move replaces it: a figure starts only where something is drawn.
    if (!dc->path.types.empty() && dc->path.types.back() == PT_MOVETO) {
      // Only the point changes, as the type is already a move. Moving to (1, 1) and then (5, 5)
      // before drawing leaves one PT_MOVETO at (5, 5).
      dc->path.points.back() = toDeviceFix(dc->state, x, y);
    } else {
      // The point is converted with the mapping in force now, so a later mapping change does not
      // shift what the path already holds.
      dc->path.points.push_back(toDeviceFix(dc->state, x, y));
      dc->path.types.push_back(PT_MOVETO);
    }
    dc->path.figureOpen = true;
  }
  return TRUE;
}

BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE);
  if (!lppt) return qv::fail(ERROR_INVALID_PARAMETER);
  *lppt = dc->state.current;
  return TRUE;
}

BOOL WINAPI GetDCOrgEx(HDC hdc, LPPOINT lppt) {
  auto dc = lookupDc(hdc);
  if (!dc) return qv::fail(ERROR_INVALID_HANDLE);
  // Unlike the attributes above, the origin is read from the DC itself and not from its state, and
  // no function here sets it.
  if (!lppt) return qv::fail(ERROR_INVALID_PARAMETER);
  *lppt = dc->origin;
  return TRUE;
}

}  // extern "C"
