// Realizing a matched face over FreeType: the font transform, the FONTOBJ and IFIMETRICS, and
// glyph bitmaps (1 bpp, hinted for monochrome) and outlines (28.4, y down) for the engine.
#include "fonts/font_realization.h"

#include "fonts/font_queries.h"
#include "kernel/handles.h"

#include FT_OUTLINE_H
#include FT_GLYPH_H
#include FT_TRUETYPE_TABLES_H

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace qv::fonts {

namespace {

// Simulated italic leans by this much (x per unit of height).
constexpr double kItalicShear = 0.2;
// Simulated bold widens strokes by one pixel (26.6).
constexpr FT_Pos kBoldStrength = 64;
constexpr BYTE kFixedPitch = 1, kVariablePitch = 2;
constexpr BYTE kFamilyRoman = 0x10, kFamilySwiss = 0x20, kFamilyModern = 0x30;

std::mutex& registryLock() {
  static std::mutex lock;
  return lock;
}

// Finds the realization behind a FONTOBJ by the address of its fo_ member. The pointers do not
// own: the destructor takes its entry out.
std::unordered_map<const FONTOBJ*, FontRealization*>& registry() {
  static std::unordered_map<const FONTOBJ*, FontRealization*> map;
  return map;
}

std::atomic<ULONG> nextUniq{1};

std::shared_ptr<const std::vector<BYTE>> readFile(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  if (!in) return nullptr;
  auto data = std::make_shared<std::vector<BYTE>>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return data->empty() ? nullptr : data;
}

// Brings a value into the signed 16-bit range. The OS/2 Windows ascent is unsigned, so 40000
// becomes 32767, where a bare cast would turn it negative.
FWORD clampWord(long v) { return FWORD(std::max(-32768L, std::min(32767L, v))); }

// Appends a terminated UTF-16 string and answers its offset.
PTRDIFF appendString(std::vector<BYTE>& block, const std::u16string& s) {
  // The offset counts from the start of the block, where the IFIMETRICS sits, and stays right when
  // resize moves the memory.
  PTRDIFF at = PTRDIFF(block.size());
  block.resize(block.size() + (s.size() + 1) * sizeof(WCHAR));
  memcpy(block.data() + at, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  return at;
}

// Outline decomposition into an engine path: 26.6 y up becomes 28.4 y down. A line back to the
// start of a contour is held back and dropped, as closing the figure draws it.
struct PathSink {
  EnginePath* path;
  FT_Vector start{}, last{};
  bool open = false, lineHeld = false;

  void flushLine() {
    if (lineHeld) path->lineTo(toFix(&last));
    lineHeld = false;
  }
  // Ends the open contour. A held line that returns to start is dropped; one that ends elsewhere
  // is drawn before the figure is closed. For corners 0, 1, 2 and back to 0 the path gets two
  // lines, and closeFigure draws the third.
  void close() {
    if (lineHeld && (last.x != start.x || last.y != start.y)) flushLine();
    lineHeld = false;
    if (open) path->closeFigure();
    open = false;
  }
  // 26.6 has 64 units to the pixel and 28.4 has 16, hence the division by 4: the point (64, 128)
  // becomes (16, -32).
  static POINTFIX toFix(const FT_Vector* v) { return POINTFIX{FIX(v->x / 4), FIX(-v->y / 4)}; }
};

// FreeType reports a new contour but no end of the old one, so the move closes it. Returning 0
// lets the decomposition go on.
int sinkMove(const FT_Vector* to, void* user) {
  auto* s = static_cast<PathSink*>(user);
  s->close();
  s->path->moveTo(PathSink::toFix(to));
  s->open = true, s->start = s->last = *to;
  return 0;
}

int sinkLine(const FT_Vector* to, void* user) {
  auto* s = static_cast<PathSink*>(user);
  s->flushLine();
  s->last = *to, s->lineHeld = true;
  return 0;
}

int sinkConic(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* s = static_cast<PathSink*>(user);
  s->flushLine();
  // The quadratic as a cubic: controls two thirds of the way from each end to the control point.
  FT_Vector c1{s->last.x + 2 * (control->x - s->last.x) / 3, s->last.y + 2 * (control->y - s->last.y) / 3};
  // Along x, ends 0 and 90 with the control at 30 give c1 = 20 and c2 = 90 - 40 = 50.
  FT_Vector c2{to->x + 2 * (control->x - to->x) / 3, to->y + 2 * (control->y - to->y) / 3};
  POINTFIX pts[3] = {PathSink::toFix(&c1), PathSink::toFix(&c2), PathSink::toFix(to)};
  s->path->polyBezierTo(pts, 3);
  s->last = *to;
  return 0;
}

int sinkCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* s = static_cast<PathSink*>(user);
  s->flushLine();
  POINTFIX pts[3] = {PathSink::toFix(c1), PathSink::toFix(c2), PathSink::toFix(to)};
  s->path->polyBezierTo(pts, 3);
  s->last = *to;
  return 0;
}

}  // namespace

// Registers the object only once setUp has succeeded, so from does not find a half-built one. On
// failure the unique_ptr runs the destructor, which frees a face that was opened.
std::unique_ptr<FontRealization> FontRealization::create(const RealizeRequest& request) {
  std::unique_ptr<FontRealization> font(new FontRealization());
  if (!font->setUp(request)) return nullptr;
  std::lock_guard<std::mutex> guard(registryLock());
  registry()[&font->fo_] = font.get();
  return font;
}

// Takes a face already chosen, so matchFont is not run. match_ and the name must be set before
// setUpMatched, which copies the name into the metrics; an empty name keeps the face's full name.
std::unique_ptr<FontRealization> FontRealization::createFromFace(const FontMatch& match, const RealizeRequest& request,
                                                                const std::u16string& faceName) {
  std::unique_ptr<FontRealization> font(new FontRealization());
  font->match_ = match;
  font->faceNameOverride_ = faceName;
  if (!font->setUpMatched(request)) return nullptr;
  std::lock_guard<std::mutex> guard(registryLock());
  registry()[&font->fo_] = font.get();
  return font;
}

FontRealization::~FontRealization() {
  {
    // Unregistered before anything is released, so from cannot find an object that is being torn
    // down.
    std::lock_guard<std::mutex> guard(registryLock());
    registry().erase(&fo_);
  }
  qv::engine::attachGlyphProvider(&fo_, nullptr);
  std::lock_guard<std::recursive_mutex> guard(freetypeLock());
  if (face_) FT_Done_Face(face_);
}

FontRealization* FontRealization::from(FONTOBJ* pfo) {
  std::lock_guard<std::mutex> guard(registryLock());
  auto it = registry().find(pfo);
  return it == registry().end() ? nullptr : it->second;
}

bool FontRealization::setUp(const RealizeRequest& request) {
  if (!matchFont(request.lf, match_)) return false;
  return setUpMatched(request);
}

// Opens the face, works out the transform, then fills the metrics and the FONTOBJ. The order
// matters: buildIfiMetrics needs face_, and cxMax needs both the metrics and the scale.
bool FontRealization::setUpMatched(const RealizeRequest& request) {
  // FT_New_Memory_Face does not copy the bytes, so file_ must live as long as face_. The
  // destructor frees the face in its body, before the members go.
  file_ = readFile(match_.face->hostPath);
  if (!file_) return qv::fail(ERROR_FILE_NOT_FOUND);
  std::lock_guard<std::recursive_mutex> guard(freetypeLock());
  FT_Library lib = freetypeLibrary();
  if (!lib || FT_New_Memory_Face(lib, file_->data(), FT_Long(file_->size()), match_.face->index, &face_) != 0) {
    face_ = nullptr;
    return qv::fail(ERROR_INVALID_DATA);
  }
  const double upem = face_->units_per_EM ? face_->units_per_EM : 2048;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
  const double cell = os2 && (os2->usWinAscent + os2->usWinDescent) ? os2->usWinAscent + os2->usWinDescent : upem;
  const double avgWidth = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;

  // The em in logical units: a negative height is the em, a positive one the cell.
  const LOGFONTW& lf = request.lf;
  // Height 0 asks for 12 points: at 96 dpi 12 * 96 / 72 = 16.
  double height = lf.lfHeight ? std::fabs(double(lf.lfHeight)) : 12.0 * request.dpiY / 72.0;
  // With upem 2048 and a cell of 2560, height 20 gives an em of 20 * 2048 / 2560 = 16, while -20
  // gives 20. The default height counts as a cell height.
  double em = lf.lfHeight < 0 ? height : height * upem / cell;
  const double sy = em / upem;
  // Width 0 keeps the face's proportions; otherwise the average character is stretched or squeezed
  // to lfWidth.
  const double sx = lf.lfWidth ? std::fabs(double(lf.lfWidth)) / avgWidth : sy;
  // Escapement is in tenths of a degree. At 900 the design x axis becomes (0, -sx), which points
  // up because y grows downwards.
  const double angle = lf.lfEscapement * M_PI / 1800.0;
  const double c = std::cos(angle), s = std::sin(angle);
  // Design units (y down) to logical units, then logical to device.
  const double a11 = sx * c, a12 = -sx * s, a21 = sy * s, a22 = sy * c;
  xform_.set(a11 * request.m11 + a12 * request.m21, a11 * request.m12 + a12 * request.m22,
             a21 * request.m11 + a22 * request.m21, a21 * request.m12 + a22 * request.m22, 0, 0);

  // FreeType: the scale by the lengths of the transformed axes, the rest (and the italic lean)
  // as its transform, in its y-up convention.
  const double n1 = std::hypot(xform_.m11, xform_.m12), n2 = std::hypot(xform_.m21, xform_.m22);
  // A flattened axis would make the divisions below divide by zero, and a length that is not
  // finite cannot be rounded to an integer.
  if (n1 <= 0 || n2 <= 0 || !std::isfinite(n1) || !std::isfinite(n2)) return qv::fail(ERROR_INVALID_PARAMETER);
  double t11 = xform_.m11, t12 = xform_.m12, t21 = xform_.m21, t22 = xform_.m22;
  // The lean moves the y axis along the direction of the x axis, so it follows rotated text.
  // Unrotated, m.xy becomes 0.2 * 65536 = 13107.
  if (match_.simulateItalic) t21 -= kItalicShear * t11 * n2 / n1, t22 -= kItalicShear * t12 * n2 / n1;
  // At 72 dpi a point is a pixel, so the size is pixels in 26.6: an em of 16 pixels gives 1024.
  FT_Set_Char_Size(face_, FT_F26Dot6(std::lround(n1 * upem * 64)), FT_F26Dot6(std::lround(n2 * upem * 64)), 72, 72);
  FT_Matrix m;
  // What is left after scaling, in 16.16. Turning y up flips the sign of the two mixed terms,
  // while in yy the two flips cancel.
  m.xx = FT_Fixed(std::lround(t11 / n1 * 65536));
  m.xy = FT_Fixed(std::lround(-t21 / n2 * 65536));
  m.yx = FT_Fixed(std::lround(-t12 / n1 * 65536));
  m.yy = FT_Fixed(std::lround(t22 / n2 * 65536));
  FT_Set_Transform(face_, &m, nullptr);
  matrix_ = m;

  buildIfiMetrics(request.dpiX, request.dpiY);
  // iUniq is new for each realization; iTTUniq and iFile belong to the face and are shared by its
  // realizations.
  fo_.iUniq = nextUniq++;
  fo_.iFace = ULONG(match_.face->index + 1);
  fo_.iTTUniq = match_.face->ttUniq;
  fo_.iFile = match_.face->ttUniq;
  // Outlines in glyf are TrueType; other sfnt outlines (CFF) are not.
  FT_ULong cbGlyf = 0;
  // A null buffer with length 0 asks only for the table's size; success means the table exists.
  const bool glyf = FT_Load_Sfnt_Table(face_, FT_MAKE_TAG('g', 'l', 'y', 'f'), 0, nullptr, &cbGlyf) == 0;
  fo_.flFontType = (glyf ? FO_TYPE_TRUETYPE : FO_TYPE_OPENTYPE) | (match_.simulateBold ? FO_SIM_BOLD : 0) |
                   (match_.simulateItalic ? FO_SIM_ITALIC : 0);
  fo_.cxMax = ULONG(std::ceil(ifiMetrics()->fwdMaxCharInc * n1)) + (match_.simulateBold ? 1 : 0);
  fo_.sizLogResPpi = SIZE{request.dpiX, request.dpiY};
  fo_.pvProducer = this;
  qv::engine::attachGlyphProvider(&fo_, this);
  return true;
}

void FontRealization::buildIfiMetrics(LONG dpiX, LONG dpiY) {
  (void)dpiX, (void)dpiY;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
  auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HEAD));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
  auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face_, FT_SFNT_POST));
  const FontFace& f = *match_.face;

  // The block is zeroed header space followed by the strings. The fields are gathered in a local
  // copy, since appending can move the block, and written over the header at the end.
  ifi_.assign(sizeof(IFIMETRICS), 0);
  IFIMETRICS ifi{};
  ifi.dpwszFamilyName = appendString(ifi_, f.family);
  ifi.dpwszStyleName = appendString(ifi_, f.style);
  ifi.dpwszFaceName = appendString(ifi_, faceNameOverride_.empty() ? f.fullName : faceNameOverride_);
  ifi.dpwszUniqueName = appendString(ifi_, f.fullName + u";" + f.style);
  ifi_.resize((ifi_.size() + 3) & ~size_t(3));
  ifi.cjThis = ULONG(ifi_.size());

  // italicAngle is in 16.16 degrees and lItalicAngle in tenths: -12 degrees is stored as -786432
  // and gives -120.
  ifi.lItalicAngle = post ? LONG(std::lround(post->italicAngle / 65536.0 * 10)) : 0;
  ifi.jWinCharSet = f.charset;
  ifi.jWinPitchAndFamily = BYTE((f.fixedPitch ? kFixedPitch : kVariablePitch) |
                                (f.kind == FaceKind::Serif ? kFamilyRoman
                                 : f.kind == FaceKind::Mono ? kFamilyModern
                                                            : kFamilySwiss));
  ifi.usWinWeight = match_.simulateBold ? 700 : f.weight;
  ifi.flInfo = FM_INFO_TECH_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_1BPP | FM_INFO_RETURNS_OUTLINES |
               FM_INFO_RETURNS_BITMAPS | FM_INFO_RIGHT_HANDED | (f.fixedPitch ? FM_INFO_OPTICALLY_FIXED_PITCH : 0);
  if (os2) {
    if (os2->fsSelection & 0x0001) ifi.fsSelection |= FM_SEL_ITALIC;
    if (os2->fsSelection & 0x0020) ifi.fsSelection |= FM_SEL_BOLD;
    if (os2->fsSelection & 0x0040) ifi.fsSelection |= FM_SEL_REGULAR;
    ifi.fsType = os2->fsType;
  }
  if (match_.simulateItalic) ifi.fsSelection = USHORT((ifi.fsSelection & ~FM_SEL_REGULAR) | FM_SEL_ITALIC);
  if (match_.simulateBold) ifi.fsSelection = USHORT((ifi.fsSelection & ~FM_SEL_REGULAR) | FM_SEL_BOLD);

  ifi.fwdUnitsPerEm = clampWord(face_->units_per_EM);
  ifi.fwdLowestPPEm = head ? clampWord(head->Lowest_Rec_PPEM) : 0;
  if (hhea) {
    ifi.fwdMacAscender = hhea->Ascender;
    ifi.fwdMacDescender = hhea->Descender;
    ifi.fwdMacLineGap = hhea->Line_Gap;
    ifi.fwdMaxCharInc = clampWord(hhea->advance_Width_Max);
    ifi.ptlCaret = POINTL{hhea->caret_Slope_Run, hhea->caret_Slope_Rise};
  }
  if (ifi.ptlCaret.y == 0) ifi.ptlCaret = POINTL{0, 1};
  // 2 across for 10 up is the same 0.2 lean as kItalicShear.
  if (match_.simulateItalic) ifi.ptlCaret = POINTL{2, 10};
  if (os2) {
    ifi.fwdWinAscender = clampWord(os2->usWinAscent);
    ifi.fwdWinDescender = clampWord(os2->usWinDescent);
    ifi.fwdTypoAscender = os2->sTypoAscender;
    ifi.fwdTypoDescender = os2->sTypoDescender;
    ifi.fwdTypoLineGap = os2->sTypoLineGap;
    ifi.fwdAveCharWidth = os2->xAvgCharWidth;
    // Cap height, x-height and the default and break characters are present only from OS/2 version
    // 2 on.
    ifi.fwdCapHeight = os2->version >= 2 ? os2->sCapHeight : 0;
    ifi.fwdXHeight = os2->version >= 2 ? os2->sxHeight : 0;
    ifi.fwdSubscriptXSize = os2->ySubscriptXSize;
    ifi.fwdSubscriptYSize = os2->ySubscriptYSize;
    ifi.fwdSubscriptXOffset = os2->ySubscriptXOffset;
    ifi.fwdSubscriptYOffset = os2->ySubscriptYOffset;
    ifi.fwdSuperscriptXSize = os2->ySuperscriptXSize;
    ifi.fwdSuperscriptYSize = os2->ySuperscriptYSize;
    ifi.fwdSuperscriptXOffset = os2->ySuperscriptXOffset;
    ifi.fwdSuperscriptYOffset = os2->ySuperscriptYOffset;
    ifi.fwdStrikeoutSize = os2->yStrikeoutSize;
    ifi.fwdStrikeoutPosition = os2->yStrikeoutPosition;
    ifi.wcFirstChar = os2->usFirstCharIndex;
    ifi.wcLastChar = os2->usLastCharIndex;
    ifi.wcDefaultChar = os2->version >= 2 && os2->usDefaultChar ? os2->usDefaultChar : 0x1F;
    ifi.wcBreakChar = os2->version >= 2 && os2->usBreakChar ? os2->usBreakChar : 0x20;
    memcpy(ifi.achVendId, os2->achVendID, 4);
    memcpy(&ifi.panose, os2->panose, sizeof(ifi.panose));
  } else {
    ifi.fwdWinAscender = clampWord(face_->ascender);
    ifi.fwdWinDescender = clampWord(-face_->descender);
    ifi.wcFirstChar = 0x20, ifi.wcLastChar = 0xFFFC, ifi.wcDefaultChar = 0x1F, ifi.wcBreakChar = 0x20;
  }
  if (post) {
    ifi.fwdUnderscoreSize = post->underlineThickness;
    ifi.fwdUnderscorePosition = post->underlinePosition;
  }
  // Only the low byte of a symbol font's first character counts: 0xF021 gives 0x21, capped to
  // 0x20, and 0xF000 gives 0, for which the default character below also stays 0.
  ifi.chFirstChar = BYTE(f.charset == kSymbolCharset ? std::min<int>(ifi.wcFirstChar & 0xFF, 0x20) : 0x20);
  ifi.chLastChar = 0xFF;
  ifi.chDefaultChar = BYTE(ifi.chFirstChar ? ifi.chFirstChar - 1 : 0);
  ifi.chBreakChar = 0x20;
  ifi.ptlBaseline = POINTL{1, 0};
  ifi.ptlAspect = POINTL{1, 1};
  if (head) ifi.rclFontBox = RECTL{head->xMin, head->yMax, head->xMax, head->yMin};
  memcpy(ifi_.data(), &ifi, sizeof(ifi));
}

ULONG FontRealization::glyphCount() const { return face_ ? ULONG(face_->num_glyphs) : 0; }

HGLYPH FontRealization::glyphIndex(ULONG character) const {
  std::lock_guard<std::recursive_mutex> guard(freetypeLock());
  return face_ ? FT_Get_Char_Index(face_, character) : 0;
}

double FontRealization::emPixels() const { return std::hypot(xform_.m21, xform_.m22) * face_->units_per_EM; }

// Applies extra after the font's own transform: FT_Matrix_Multiply leaves extra times matrix_ in
// combined. matrix_ is put back whether or not the load worked, as the other glyph calls rely on
// it. The slot belongs to face_ and is overwritten by the next load.
FT_GlyphSlot FontRealization::loadTransformed(HGLYPH hg, const FT_Matrix& extra) {
  std::lock_guard<std::recursive_mutex> guard(freetypeLock());
  if (hg >= glyphCount()) return nullptr;
  FT_Matrix combined = matrix_;
  FT_Matrix_Multiply(&extra, &combined);
  FT_Set_Transform(face_, &combined, nullptr);
  bool loaded = loadGlyph(hg);
  FT_Set_Transform(face_, &matrix_, nullptr);
  return loaded ? face_->glyph : nullptr;
}

LONG FontRealization::advancePixels(HGLYPH hg) {
  std::lock_guard<std::recursive_mutex> guard(freetypeLock());
  if (hg >= glyphCount() || !loadGlyph(hg)) return -1;
  const FT_Vector& a = face_->glyph->advance;
  return LONG(std::lround(std::hypot(double(a.x), double(a.y)) / 64.0));
}

// Null for a foreign FONTOBJ, a query made to fail, a glyph out of range or an unknown mode. The
// result points into data_, bits_ and path_, so the next call for this font overwrites it.
GLYPHDATA* FontRealization::glyph(FONTOBJ* pfo, HGLYPH hg, ULONG mode) {
  if (pfo != &fo_ || queryFails(QV_FONTQUERY_GLYPHS) || hg >= glyphCount()) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(freetypeLock());
  if (mode == FO_GLYPHBITS) return bitsOf(hg);
  if (mode == FO_PATHOBJ) return pathOf(hg);
  return nullptr;
}

bool FontRealization::loadGlyph(HGLYPH hg) {
  // Embedded bitmaps are passed over because the metrics, paths and simulated bold need an
  // outline.
  if (FT_Load_Glyph(face_, hg, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return false;
  FT_GlyphSlot slot = face_->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  if (match_.simulateBold) {
    FT_Outline_EmboldenXY(&slot->outline, kBoldStrength, 0);
    slot->advance.x += kBoldStrength;
  }
  return true;
}

void FontRealization::fillMetrics(HGLYPH hg) {
  FT_GlyphSlot slot = face_->glyph;
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  data_ = GLYPHDATA{};
  data_.hg = hg;
  // Advances: the hinted advance vector, y down.
  const double ax = slot->advance.x / 64.0, ay = -slot->advance.y / 64.0;
  // An advance of 640 is 10 pixels, which is 160 in 28.4 here and 10 * 2^32 in the 32.32 fields
  // below.
  data_.fxD = FIX(std::lround(std::hypot(ax, ay) * 16));
  data_.ptqD.x.QuadPart = LONGLONG(std::llround(ax * 4294967296.0));
  data_.ptqD.y.QuadPart = LONGLONG(std::llround(ay * 4294967296.0));
  data_.fxA = FIX(box.xMin / 4);
  data_.fxAB = FIX(box.xMax / 4);
  data_.fxInkTop = FIX(box.yMax / 4);
  data_.fxInkBottom = FIX(box.yMin / 4);
}

GLYPHDATA* FontRealization::bitsOf(HGLYPH hg) {
  if (!loadGlyph(hg)) return nullptr;
  fillMetrics(hg);
  FT_GlyphSlot slot = face_->glyph;
  const bool noOutline = slot->outline.n_points == 0;
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return nullptr;
  const FT_Bitmap& bm = slot->bitmap;
  // A glyph without ink (the space) is one blank pixel at the origin; the tests may ask for no pixels.
  const bool blank = bm.width == 0 || bm.rows == 0 || (noOutline && emptyBlankGlyphs());
  const LONG cBlank = emptyBlankGlyphs() ? 0 : 1;
  const LONG cx = blank ? cBlank : LONG(bm.width), cy = blank ? cBlank : LONG(bm.rows);
  const size_t stride = size_t(cx + 7) / 8;
  // At least 4 bytes of pixel data are kept, even for a bitmap of no pixels, and the zero fill
  // leaves a blank glyph without ink.
  bits_.assign(offsetof(GLYPHBITS, aj) + std::max<size_t>(stride * size_t(cy), 4), 0);
  auto* gb = reinterpret_cast<GLYPHBITS*>(bits_.data());
  gb->ptlOrigin = blank ? POINTL{0, 0} : POINTL{slot->bitmap_left, -slot->bitmap_top};
  gb->sizlBitmap = SIZEL{cx, cy};
  if (!blank)
    for (LONG y = 0; y < cy; ++y) {
      // A negative pitch means the buffer starts with the bottom row: with 3 rows and pitch -2,
      // row 0 is at offset 4. Only stride bytes are copied, since FreeType may pad its rows.
      const BYTE* row = bm.buffer + (bm.pitch >= 0 ? y * bm.pitch : (cy - 1 - y) * -bm.pitch);
      memcpy(gb->aj + size_t(y) * stride, row, stride);
    }
  data_.rclInk = RECTL{gb->ptlOrigin.x, gb->ptlOrigin.y, gb->ptlOrigin.x + cx, gb->ptlOrigin.y + cy};
  data_.gdf.pgb = gb;
  return &data_;
}

GLYPHDATA* FontRealization::pathOf(HGLYPH hg) {
  if (!loadGlyph(hg)) return nullptr;
  fillMetrics(hg);
  path_.clear();
  PathSink sink{&path_};
  FT_Outline_Funcs funcs{sinkMove, sinkLine, sinkConic, sinkCubic, 0, 0};
  if (FT_Outline_Decompose(&face_->glyph->outline, &funcs, &sink) != 0) return nullptr;
  // The decomposition makes no call after the last contour, so it is closed here, before the
  // bounds are taken.
  sink.close();
  RECTFX box = path_.bounds();
  // From 28.4 to pixels, rounded outwards: a left edge of 5 gives 0 and a right edge of 17 gives
  // 32 >> 4 = 2.
  data_.rclInk = RECTL{box.xLeft >> 4, box.yTop >> 4, (box.xRight + 15) >> 4, (box.yBottom + 15) >> 4};
  data_.gdf.ppo = path_.pathObj();
  return &data_;
}

}  // namespace qv::fonts
