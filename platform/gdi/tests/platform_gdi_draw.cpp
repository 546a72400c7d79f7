// Drawing through GDI on memory DCs: rectangles in both graphics modes, lines, hatch and DIB
// pattern brushes at a brush origin, mono blits, MaskBlt, clipping, pixels and paths.
#include <gtest/gtest.h>
#include <windows.h>
#include <winddi.h>

#include "engine/pixel.h"
#include "gdi/dc.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A memory DC with a bitmap of the depth selected (1 bpp: a device bitmap; else a DIB section),
// erased to white.
class Canvas {
 public:
  Canvas(int bpp, int cx, int cy) : cx_(cx), cy_(cy) {
    dc_ = CreateCompatibleDC(nullptr);
    if (bpp == 1) {
      bitmap_ = CreateBitmap(cx, cy, 1, 1, nullptr);
    } else {
      BITMAPINFO info{};
      info.bmiHeader = {sizeof(BITMAPINFOHEADER), cx, cy, 1, WORD(bpp), BI_RGB, 0, 0, 0, 0, 0};
      void* bits = nullptr;
      bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    }
    // The DC's original bitmap is kept so that the destructor can put it back.
    old_ = SelectObject(dc_, bitmap_);
    PatBlt(dc_, 0, 0, cx, cy, WHITENESS);
  }
  ~Canvas() {
    // Order matters: the bitmap must be out of the DC before it is deleted. Tests likewise select
    // a stock pen or brush before deleting their own.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  HDC dc() const { return dc_; }
  // '#' where the pixel is black, '.' where white, '?' elsewhere.
  std::vector<std::string> picture() const {
    std::vector<std::string> rows;
    for (int y = 0; y < cy_; ++y) {
      std::string row;
      for (int x = 0; x < cx_; ++x) {
        COLORREF c = GetPixel(dc_, x, y);
        row += c == RGB(0, 0, 0) ? '#' : c == RGB(255, 255, 255) ? '.' : '?';
      }
      rows.push_back(row);
    }
    return rows;
  }
  // Does nothing when the pictures match. Otherwise it prints both side by side and saves the
  // canvas as a PNG in the QV_TEST_OUTPUT folder, or in the current one when that is unset or
  // empty. The failure is not fatal, so the test goes on.
  void expect(const std::vector<std::string>& expected, const std::string& name) const {
    std::vector<std::string> actual = picture();
    if (actual == expected) return;
    std::string shown;
    // Runs to the longer of the two, so a wrong number of rows is shown as well.
    for (size_t i = 0; i < actual.size() || i < expected.size(); ++i)
      shown += (i < actual.size() ? actual[i] : "") + "   " + (i < expected.size() ? expected[i] : "") + "\n";
    const char* folder = getenv("QV_TEST_OUTPUT");
    std::string dir = folder && *folder ? folder : ".";
    std::error_code error;
    // The error_code overload does not throw, so a folder that cannot be made still leaves the
    // text report.
    std::filesystem::create_directories(dir, error);
    QvSaveDcPng(dc_, (dir + "/" + name + ".png").c_str());
    ADD_FAILURE() << name << ": actual (left) and expected (right)\n" << shown;
  }

 private:
  int cx_, cy_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

TEST(GdiDraw, RectanglesLeaveOutRightAndBottomEdgesOnlyInCompatibleMode) {
  for (int bpp : {1, 24}) {
    Canvas canvas(bpp, 7, 6);
    HDC dc = canvas.dc();
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    // The box spans x 1 to 4 and y 1 to 3 without its right and bottom edges; the null pen takes
    // off one more, leaving x 1 to 3 and y 1 to 2.
    Rectangle(dc, 1, 1, 5, 4);  // a null pen: the fill alone, one pixel short each way
    canvas.expect({".......", ".###...", ".###...", ".......", ".......", "......."},
                  "rect_fill_" + std::to_string(bpp));
    PatBlt(dc, 0, 0, 7, 6, WHITENESS);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    // Now the pen draws the border on x 1 and 4 and y 1 and 3, and the white brush fills what is
    // left inside.
    Rectangle(dc, 1, 1, 5, 4);
    canvas.expect({".......", ".####..", ".#..#..", ".####..", ".......", "......."},
                  "rect_frame_" + std::to_string(bpp));
    PatBlt(dc, 0, 0, 7, 6, WHITENESS);
    // Advanced mode includes the right and bottom edges, so the same call reaches x 5 and y 4. The
    // mode stays set on the DC, which is why this case comes last.
    SetGraphicsMode(dc, GM_ADVANCED);
    Rectangle(dc, 1, 1, 5, 4);
    canvas.expect({".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."},
                  "rect_advanced_" + std::to_string(bpp));
  }
}

TEST(GdiDraw, LinesLeaveOutTheirLastPixelAndMoveTheCurrentPosition) {
  Canvas canvas(24, 6, 4);
  HDC dc = canvas.dc();
  MoveToEx(dc, 0, 1, nullptr);
  LineTo(dc, 4, 1);
  LineTo(dc, 4, 3);
  POINT current{};
  // The current position is the end point given to LineTo, even though that pixel was not drawn.
  GetCurrentPositionEx(dc, &current);
  EXPECT_EQ(current.x, 4);
  EXPECT_EQ(current.y, 3);
  // Each line leaves out its last pixel, which the next one then draws.
  canvas.expect({"......", "#####.", "....#.", "......"}, "lines");
  // R2_NOT inverts what is there.
  SetROP2(dc, R2_NOT);
  MoveToEx(dc, 0, 1, nullptr);
  // Covers x 0 and 1, both black, and turns them white; x 2 is the left-out end and stays black.
  LineTo(dc, 2, 1);
  canvas.expect({"......", "..###.", "....#.", "......"}, "lines_not");
}

TEST(GdiDraw, HatchBrushesFollowTheBrushOriginAndTheBackgroundMode) {
  for (int bpp : {1, 24}) {
    Canvas canvas(bpp, 8, 4);
    HDC dc = canvas.dc();
    HBRUSH hatch = CreateHatchBrush(HS_VERTICAL, RGB(0, 0, 0));
    SelectObject(dc, hatch);
    SetBrushOrgEx(dc, 2, 0, nullptr);
    // Column x shows cell column (x - 2) mod 8, so the line in column 7 appears at x = 1. The
    // default opaque background paints the rest white.
    PatBlt(dc, 0, 0, 8, 4, PATCOPY);
    // The vertical hatch has its line in the last column of the 8x8 cell; the origin moves it by 2.
    std::vector<std::string> expected(4, ".#......");
    canvas.expect(expected, "hatch_" + std::to_string(bpp));
    // A transparent background leaves the gaps alone.
    PatBlt(dc, 0, 0, 8, 4, BLACKNESS);
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(NULL_PEN));
    HBRUSH white = CreateHatchBrush(HS_VERTICAL, RGB(255, 255, 255));
    SelectObject(dc, white);
    // With a null pen the fill stops one pixel short, so 9 by 5 is needed to cover the 8 by 4
    // canvas. The brush origin is still 2, which puts the white line at x = 1 again.
    Rectangle(dc, 0, 0, 9, 5);
    canvas.expect(std::vector<std::string>(4, "#.######"), "hatch_transparent_" + std::to_string(bpp));
    // Takes the white hatch out of the DC so that it can be deleted; the black one already left
    // when the white one was selected.
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(hatch);
    DeleteObject(white);
  }
}

TEST(GdiDraw, DibPatternBrushesTileFromTheBrushOrigin) {
  // A 2x2 top-down 1-bpp pattern: black at (0, 0) only.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[2];
    DWORD rows[2];
  } packed{};
  packed.h = {sizeof(BITMAPINFOHEADER), 2, -2, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
  // Entry 0 stays black through the zero initialisation.
  packed.colors[1] = RGBQUAD{255, 255, 255, 0};
  packed.rows[0] = 0x40;  // bits 01...: (0, 0) black, (1, 0) white
  // Bits 11: both pixels of the second row are white.
  packed.rows[1] = 0xC0;
  HBRUSH brush = CreateDIBPatternBrushPt(&packed, DIB_RGB_COLORS);
  ASSERT_NE(brush, nullptr);
  for (int bpp : {1, 24}) {
    Canvas canvas(bpp, 5, 3);
    HDC dc = canvas.dc();
    SelectObject(dc, brush);
    SetBrushOrgEx(dc, 1, 0, nullptr);
    // The origin moves pattern column 0 to x = 1, so black falls on x 1 and 3. Row 2 repeats row 0
    // because the pattern is two rows high.
    PatBlt(dc, 0, 0, 5, 3, PATCOPY);
    canvas.expect({".#.#.", ".....", ".#.#."}, "dib_brush_" + std::to_string(bpp));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
  }
  DeleteObject(brush);
  // From a global block, whose size bounds what is read: one byte short is refused.
  for (SIZE_T size : {sizeof packed, sizeof packed - 1}) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    // A movable block is only a handle until it is locked, so the copy needs the pointer from
    // GlobalLock.
    memcpy(GlobalLock(block), &packed, size);
    GlobalUnlock(block);
    HBRUSH fromBlock = CreateDIBPatternBrush(block, DIB_RGB_COLORS);
    EXPECT_EQ(fromBlock != nullptr, size == sizeof packed) << size;
    if (fromBlock) DeleteObject(fromBlock);
    // The block still belongs to the caller after the brush is made, so it is freed whether or not
    // the call succeeded.
    GlobalFree(block);
  }
}

TEST(GdiDraw, MonoBlitsUseTheTextAndBackgroundColours) {
  // A mono source: 1 bits (white) on the left half, 0 bits (black) on the right.
  HDC monoDc = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateBitmap(4, 1, 1, 1, nullptr);
  HGDIOBJ oldMono = SelectObject(monoDc, mono);
  PatBlt(monoDc, 0, 0, 2, 1, WHITENESS);
  PatBlt(monoDc, 2, 0, 2, 1, BLACKNESS);

  Canvas colour(24, 4, 1);
  SetTextColor(colour.dc(), RGB(255, 0, 0));
  SetBkColor(colour.dc(), RGB(0, 0, 255));
  ASSERT_TRUE(BitBlt(colour.dc(), 0, 0, 4, 1, monoDc, 0, 0, SRCCOPY));
  // 0 bits take the text colour, 1 bits the background colour.
  EXPECT_EQ(GetPixel(colour.dc(), 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(colour.dc(), 3, 0), RGB(255, 0, 0));

  // Colour to mono: the source's background colour becomes white, every other colour black.
  SetPixel(colour.dc(), 1, 0, RGB(0, 255, 0));
  SetBkColor(colour.dc(), RGB(255, 0, 0));
  // The colour row is now blue, green, red, red. Only red equals the background colour just set,
  // so the last two pixels turn white.
  ASSERT_TRUE(BitBlt(monoDc, 0, 0, 4, 1, colour.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(monoDc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(monoDc, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(monoDc, 2, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(monoDc, 3, 0), RGB(255, 255, 255));
  SelectObject(monoDc, oldMono);
  DeleteObject(mono);
  DeleteDC(monoDc);
}

TEST(GdiDraw, MaskBltTakesTheForegroundRopWhereTheMaskIsSet) {
  Canvas source(24, 4, 2), target(24, 4, 2);
  PatBlt(source.dc(), 0, 0, 4, 2, BLACKNESS);
  // Mask rows (1 = foreground): 1100 and 1010.
  BYTE maskBits[4] = {0xC0, 0, 0xA0, 0};
  HBITMAP mask = CreateBitmap(4, 2, 1, 1, maskBits);
  // MAKEROP4 takes the foreground operation first. The second code leaves the target as it is, so
  // the black source shows only under mask bits of 1 and the white target stays elsewhere.
  ASSERT_TRUE(MaskBlt(target.dc(), 0, 0, 4, 2, source.dc(), 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029)));
  target.expect({"##..", "#.#."}, "maskblt");
  // Without a mask the foreground ROP applies everywhere.
  PatBlt(target.dc(), 0, 0, 4, 2, WHITENESS);
  ASSERT_TRUE(MaskBlt(target.dc(), 0, 0, 4, 2, source.dc(), 0, 0, nullptr, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029)));
  target.expect({"####", "####"}, "maskblt_nomask");
  // Compatible with a 24-bpp DC and therefore not monochrome; a mask of that depth makes the call
  // fail.
  HBITMAP deep = CreateCompatibleBitmap(target.dc(), 4, 2);
  EXPECT_FALSE(MaskBlt(target.dc(), 0, 0, 4, 2, source.dc(), 0, 0, deep, 0, 0, SRCCOPY));
  DeleteObject(deep);
  DeleteObject(mask);
}

TEST(GdiDraw, ATwoRectangleClipLimitsEveryDrawing) {
  for (int bpp : {1, 24}) {
    Canvas canvas(bpp, 8, 4);
    HDC dc = canvas.dc();
    HRGN left = CreateRectRgn(0, 0, 2, 4), right = CreateRectRgn(5, 1, 7, 3);
    // The union is stored back into left, so from here on left is the whole two-part clip.
    CombineRgn(left, left, right, RGN_OR);
    SelectClipRgn(dc, left);
    PatBlt(dc, 0, 0, 8, 4, BLACKNESS);
    // A pixel that the clip rejects is reported as CLR_INVALID rather than as a colour.
    EXPECT_EQ(SetPixel(dc, 3, 2, RGB(0, 0, 0)), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, 3, 2), CLR_INVALID);  // outside the clip
    // The clip is lifted before the picture is read, since GetPixel answers CLR_INVALID outside
    // it.
    SelectClipRgn(dc, nullptr);
    canvas.expect({"##......", "##...##.", "##...##.", "##......"}, "clip_patblt_" + std::to_string(bpp));
    PatBlt(dc, 0, 0, 8, 4, WHITENESS);
    // The DC works with a copy of the region, so the same handle can be selected again.
    SelectClipRgn(dc, left);
    MoveToEx(dc, 0, 2, nullptr);
    // Unclipped, the line would cover x 0 to 7; the clip leaves 0 and 1 from the first rectangle
    // and 5 and 6 from the second.
    LineTo(dc, 8, 2);
    SelectClipRgn(dc, nullptr);
    canvas.expect({"........", "........", "##...##.", "........"}, "clip_line_" + std::to_string(bpp));
    DeleteObject(left);
    DeleteObject(right);
  }
}

TEST(GdiDraw, PolygonsFillByTheFillMode) {
  Canvas canvas(24, 6, 6);
  HDC dc = canvas.dc();
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  // Two overlapping squares as one polygon list: the overlap is a hole under ALTERNATE.
  POINT points[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {6, 2}, {6, 6}, {2, 6}};
  INT counts[] = {4, 4};
  // The squares cover 0 to 3 and 2 to 5 both ways. A pixel in the overlap crosses two edges, an
  // even number, so ALTERNATE leaves it empty.
  PolyPolygon(dc, points, counts, 2);
  canvas.expect({"####..", "####..", "##..##", "##..##", "..####", "..####"}, "polypolygon_alternate");
  SetPolyFillMode(dc, WINDING);
  // Both squares run in the same direction, so the overlap has winding number 2 and is filled. No
  // erase is needed first, because this fill covers everything the earlier one drew.
  PolyPolygon(dc, points, counts, 2);
  canvas.expect({"####..", "####..", "######", "######", "..####", "..####"}, "polypolygon_winding");
}

TEST(GdiDraw, PathPointsKeepTheirDevicePlaceWhenTheTransformChanges) {
  Canvas canvas(24, 6, 4);
  HDC dc = canvas.dc();
  ASSERT_TRUE(BeginPath(dc));
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 3, 0);
  SetViewportOrgEx(dc, 0, 2, nullptr);  // later points move; earlier ones stay
  // Recorded at device (3, 3), because the viewport origin adds 2 to y.
  LineTo(dc, 3, 1);
  ASSERT_TRUE(EndPath(dc));
  POINT pts[3];
  BYTE types[3];
  // A size of 0 only asks for the number of points: one move and two lines.
  ASSERT_EQ(GetPath(dc, nullptr, nullptr, 0), 3);
  ASSERT_EQ(GetPath(dc, pts, types, 3), 3);
  EXPECT_EQ(types[0], PT_MOVETO);
  EXPECT_EQ(types[1], PT_LINETO);
  // Answered in the current logical space: (3, 0) lies at device (3, 0), logical (3, -2).
  EXPECT_EQ(pts[1].x, 3);
  EXPECT_EQ(pts[1].y, -2);
  EXPECT_EQ(pts[2].y, 1);
  // Strokes the recorded device points (0, 0), (3, 0) and (3, 3); the last pixel at (3, 3) is left
  // out as with LineTo.
  ASSERT_TRUE(StrokePath(dc));
  // GetPixel takes logical coordinates, so the origin must be back at 0 before the picture is
  // read.
  SetViewportOrgEx(dc, 0, 0, nullptr);
  canvas.expect({"####..", "...#..", "...#..", "......"}, "path_stroke");
  EXPECT_EQ(GetPath(dc, pts, types, 3), -1);  // the path is gone once drawn
  EXPECT_FALSE(StrokePath(dc));
}

TEST(GdiDraw, PathsBecomeRegionsAndClips) {
  Canvas canvas(24, 6, 4);
  HDC dc = canvas.dc();
  BeginPath(dc);
  Rectangle(dc, 1, 1, 5, 3);
  EndPath(dc);
  HRGN rgn = PathToRegion(dc);
  ASSERT_NE(rgn, nullptr);
  RECT box{};
  EXPECT_EQ(GetRgnBox(rgn, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 1);
  // In compatible mode the rectangle enters the path without its right and bottom edges, so the
  // region ends at 4 and 2 instead of 5 and 3.
  EXPECT_EQ(box.right, 4);
  EXPECT_EQ(box.bottom, 2);
  DeleteObject(rgn);
  // Converting the path used it up, so a second call has nothing to convert.
  EXPECT_EQ(PathToRegion(dc), nullptr);

  POINT triangle[] = {{0, 0}, {6, 0}, {0, 4}};
  BeginPath(dc);
  Polygon(dc, triangle, 3);
  EndPath(dc);
  ASSERT_TRUE(SelectClipPath(dc, RGN_COPY));
  // The slanted edge lies at x = 6 - 1.5y: 6, 4.5, 3 and 1.5 for the four rows. Pixels left of it
  // number 6, 5, 3 and 2; in row 2 the pixel exactly on the edge at x = 3 is outside.
  PatBlt(dc, 0, 0, 6, 4, BLACKNESS);
  SelectClipRgn(dc, nullptr);
  // Pixel centres sit on whole coordinates; left and top edges are inside, right and bottom outside.
  canvas.expect({"######", "#####.", "###...", "##...."}, "clip_path");

  // FlattenPath turns curves into lines.
  POINT curve[] = {{0, 0}, {0, 3}, {5, 3}, {5, 0}};
  BeginPath(dc);
  PolyBezier(dc, curve, 4);
  EndPath(dc);
  ASSERT_TRUE(FlattenPath(dc));
  // How many lines the curve turns into is not known beforehand, so the count is asked for first
  // and sizes the arrays.
  int n = GetPath(dc, nullptr, nullptr, 0);
  // More than two points means the curve became several lines and not just its chord.
  ASSERT_GT(n, 2);
  std::vector<POINT> pts(n);
  std::vector<BYTE> types(n);
  ASSERT_EQ(GetPath(dc, pts.data(), types.data(), n), n);
  // Starts at 1 because point 0 is the move that opens the figure.
  for (int i = 1; i < n; ++i) EXPECT_EQ(types[i], PT_LINETO);
  EXPECT_EQ(pts[n - 1].x, 5);
  // GetPath leaves the path in place, so it is dropped here.
  AbortPath(dc);
}

TEST(GdiDraw, PolyDrawChecksItsTypesBeforeDrawing) {
  Canvas canvas(24, 5, 3);
  HDC dc = canvas.dc();
  POINT pts[] = {{0, 1}, {4, 1}, {1, 1}};
  // Bezier points must come in threes, so the single one at the end is an error. The valid move
  // and line before it must not be drawn either.
  BYTE bad[] = {PT_MOVETO, PT_LINETO, PT_BEZIERTO};
  EXPECT_FALSE(PolyDraw(dc, pts, bad, 3));
  canvas.expect({".....", ".....", "....."}, "polydraw_bad");
  BYTE good[] = {PT_MOVETO, PT_LINETO, PT_MOVETO};
  // The line covers x 0 to 3 without its end at 4; the closing move then leaves the current
  // position at (1, 1).
  EXPECT_TRUE(PolyDraw(dc, pts, good, 3));
  canvas.expect({".....", "####.", "....."}, "polydraw");
  POINT current{};
  GetCurrentPositionEx(dc, &current);
  EXPECT_EQ(current.x, 1);
}

TEST(GdiDraw, StretchBltDoublesAndTheCallLogShowsLogicalArguments) {
  Canvas source(24, 2, 1), target(24, 4, 2);
  // The source row is now black, white.
  SetPixel(source.dc(), 0, 0, RGB(0, 0, 0));
  QvGdiEnableDcLog(target.dc(), TRUE);
  ASSERT_TRUE(StretchBlt(target.dc(), 0, 0, 4, 2, source.dc(), 0, 0, 2, 1, SRCCOPY));
  target.expect({"##..", "##.."}, "stretch");
  // A negative width mirrors.
  PatBlt(target.dc(), 0, 0, 4, 2, WHITENESS);
  // Starting at x = 2 with width -2 the target is x 1 and 0, so the black source pixel lands on x
  // = 1.
  ASSERT_TRUE(StretchBlt(target.dc(), 2, 0, -2, 1, source.dc(), 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(GetPixel(target.dc(), 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(target.dc(), 1, 0), RGB(0, 0, 0));
  // PlgBlt onto a parallelogram that is the source's own rectangle, moved down by one.
  PatBlt(target.dc(), 0, 0, 4, 2, WHITENESS);
  // The three points are the upper left, upper right and lower left corners; the fourth follows
  // from them as (2, 2).
  POINT corners[3] = {{0, 1}, {2, 1}, {0, 2}};
  ASSERT_TRUE(PlgBlt(target.dc(), corners, source.dc(), 0, 0, 2, 1, nullptr, 0, 0));
  EXPECT_EQ(GetPixel(target.dc(), 0, 1), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(target.dc(), 1, 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(target.dc(), 0, 0), RGB(255, 255, 255));
  char log[512];
  QvGdiDcLog(target.dc(), log, sizeof log);
  // The log is searched rather than compared whole, since the later calls on this DC may add to
  // it. The numbers are the target's x, y, width and height, then the source's.
  EXPECT_NE(std::string(log).find("StretchBlt 0 0 4 2 0 0 2 1"), std::string::npos) << log;
}

}  // namespace

namespace {

TEST(GdiDraw, MonoPatternBrushesTakeTheDcColours) {
  // A 2x1 mono pattern: bit 0 on the left, bit 1 on the right.
  BYTE bits[2] = {0x40, 0};
  HBITMAP pattern = CreateBitmap(2, 1, 1, 1, bits);
  HBRUSH brush = CreatePatternBrush(pattern);
  DeleteObject(pattern);  // the brush keeps its own copy
  Canvas canvas(24, 4, 1);
  HDC dc = canvas.dc();
  SetTextColor(dc, RGB(255, 0, 0));
  SetBkColor(dc, RGB(0, 0, 255));
  SelectObject(dc, brush);
  // A 0 bit takes the text colour and a 1 bit the background colour, which gives red, blue, and
  // red again at x = 2 where the pattern repeats.
  PatBlt(dc, 0, 0, 4, 1, PATCOPY);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(255, 0, 0));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
}

TEST(GdiDraw, GradientsBlendsAndTransparentBlits) {
  Canvas canvas(24, 4, 1);
  HDC dc = canvas.dc();
  // Vertex colours have 16 bits per channel with the visible part in the high byte, so 0xFF00 is
  // full intensity. The second vertex lies just past the last pixel, at (4, 1).
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {4, 1, 0xFF00, 0xFF00, 0xFF00, 0}};
  // Indices into the vertex array: upper left corner first, then lower right.
  GRADIENT_RECT mesh{0, 1};
  ASSERT_TRUE(GradientFill(dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_H));
  BYTE last = 0;
  for (int x = 0; x < 4; ++x) {
    BYTE red = GetRValue(GetPixel(dc, x, 0));
    EXPECT_GE(red, last) << x;
    last = red;
  }
  // The limits are wide because the exact steps depend on rounding; the loop has already shown
  // that red never falls.
  EXPECT_LT(GetRValue(GetPixel(dc, 0, 0)), 64);
  EXPECT_GT(GetRValue(GetPixel(dc, 3, 0)), 160);
  EXPECT_FALSE(GradientFill(dc, v, 2, &mesh, 1, 7));

  // Half-transparent black over white is mid gray.
  Canvas black(24, 4, 1);
  PatBlt(black.dc(), 0, 0, 4, 1, BLACKNESS);
  PatBlt(dc, 0, 0, 4, 1, WHITENESS);
  // A constant alpha of 128 with no per-pixel alpha. Black over white gives 255 * (255 - 128) /
  // 255 = 127, inside the 120 to 135 accepted below.
  BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  ASSERT_TRUE(AlphaBlend(dc, 0, 0, 4, 1, black.dc(), 0, 0, 4, 1, half));
  BYTE gray = GetRValue(GetPixel(dc, 1, 0));
  EXPECT_GE(gray, 120);
  EXPECT_LE(gray, 135);
  EXPECT_FALSE(AlphaBlend(dc, 0, 0, 4, 1, black.dc(), 0, 0, 5, 1, half));  // past the source

  // TransparentBlt leaves the key colour's pixels alone.
  SetPixel(black.dc(), 1, 0, RGB(255, 0, 255));
  PatBlt(dc, 0, 0, 4, 1, WHITENESS);
  ASSERT_TRUE(TransparentBlt(dc, 0, 0, 4, 1, black.dc(), 0, 0, 4, 1, RGB(255, 0, 255)));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 255));
}

TEST(GdiDraw, SurfaceDcsDrawAtTheirOriginInsideTheirVisibleRegion) {
  HBITMAP hbm = EngCreateBitmap(SIZEL{6, 4}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(hbm));
  RECTL all{0, 0, 6, 4};
  // Written straight to the surface, so it also whitens the part that the DC cannot reach.
  EngEraseSurface(so, &all, 0xFFFFFF);
  // Given in surface coordinates: 3 by 2 pixels from (2, 1).
  RECTL visibleRects[] = {{2, 1, 5, 3}};
  qv::Region visible = qv::Region::fromRects(visibleRects, 1);
  // The origin puts the DC's (0, 0) at surface pixel (2, 1), the corner of the visible rectangle.
  HDC dc = qv::gdi::createSurfaceDc(so, nullptr, POINT{2, 1}, &visible);
  ASSERT_NE(dc, nullptr);
  RECT box{};
  // The box comes back in the DC's coordinates, so surface x 2 to 5 reads as 0 to 3 and y 1 to 3
  // as 0 to 2.
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 3);
  EXPECT_EQ(box.bottom, 2);
  // Far larger than the visible part; only its 3 by 2 pixels may turn black.
  PatBlt(dc, 0, 0, 10, 10, BLACKNESS);
  // Lands on surface pixel (2, 1), which leaves row 1 as "...##.".
  SetPixel(dc, 0, 0, RGB(255, 255, 255));
  std::vector<std::string> expected = {"......", "...##.", "..###.", "......"};
  for (LONG y = 0; y < 4; ++y) {
    std::string row;
    // Reads the surface directly, so pixels outside the visible region are checked too; GetPixel
    // on the DC could not see them.
    for (LONG x = 0; x < 6; ++x) row += qv::engine::readPixel(so, x, y) == 0 ? '#' : '.';
    EXPECT_EQ(row, expected[y]) << y;
  }
  // The DC draws on the locked surface, so it goes first, then the lock, then the surface itself.
  DeleteDC(dc);
  EngUnlockSurface(so);
  EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
}

}  // namespace

namespace {

TEST(GdiDraw, OneClipObjectPerDistinctClip) {
  Canvas canvas(24, 8, 8);
  auto dc = qv::gdi::lookupDc(canvas.dc());
  ASSERT_TRUE(dc);
  RECTL bounds{0, 0, 8, 8};
  // The number is kept instead of the pointer, so it can be compared with what later calls return.
  ULONG first = qv::gdi::dcClipObject(*dc, bounds)->iUniq;
  PatBlt(canvas.dc(), 0, 0, 2, 2, BLACKNESS);
  EXPECT_EQ(qv::gdi::dcClipObject(*dc, bounds)->iUniq, first);  // the same clip keeps its identity
  IntersectClipRect(canvas.dc(), 1, 1, 6, 6);
  // The clip is now x 1 to 5, smaller than the bounds asked for, so rclBounds ends at 6 and not at
  // 8.
  CLIPOBJ* co = qv::gdi::dcClipObject(*dc, bounds);
  EXPECT_NE(co->iUniq, first);
  EXPECT_EQ(co->iDComplexity, DC_RECT);
  EXPECT_EQ(co->rclBounds.right, 6);
  // A hole inside the rectangle can no longer be described by one rectangle, so the complexity
  // changes.
  ExcludeClipRect(canvas.dc(), 2, 2, 3, 3);
  co = qv::gdi::dcClipObject(*dc, bounds);
  EXPECT_EQ(co->iDComplexity, DC_COMPLEX);
  // The clip ends at 6 both ways, so this pixel at (7, 7) shares nothing with it.
  RECTL outside{7, 7, 8, 8};
  EXPECT_EQ(qv::gdi::dcClipObject(*dc, outside), nullptr);  // nothing to draw there
}

TEST(GdiDraw, CosmeticStylesAndWidePens) {
  Canvas canvas(24, 12, 5);
  HDC dc = canvas.dc();
  HPEN dot = CreatePen(PS_DOT, 0, RGB(0, 0, 0));
  SelectObject(dc, dot);
  MoveToEx(dc, 0, 0, nullptr);
  // Draws x 0 to 11, exactly two periods of the six-pixel pattern.
  LineTo(dc, 12, 0);
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
  SelectObject(dc, wide);
  MoveToEx(dc, 2, 3, nullptr);
  // Three pixels around y = 3 cover rows 2 to 4 and leave row 1 white.
  LineTo(dc, 9, 3);
  // Takes the wide pen out of the DC before it is deleted; the dotted one left when the wide one
  // was selected.
  SelectObject(dc, GetStockObject(BLACK_PEN));
  // Dots of three pixels on, three off; a three-pixel pen centred on its line with round ends.
  std::vector<std::string> picture = canvas.picture();
  EXPECT_EQ(picture[0], "###...###...");
  // The round ends make the outer rows shorter than the middle one, so here only x 3 to 7 is
  // checked, while the middle row must reach from 2 to 9.
  EXPECT_EQ(picture[2].substr(3, 5), "#####");
  EXPECT_EQ(picture[3].substr(2, 8), "########");
  EXPECT_EQ(picture[4].substr(3, 5), "#####");
  EXPECT_EQ(picture[1], "............");
  DeleteObject(dot);
  DeleteObject(wide);
}

}  // namespace

namespace {

TEST(GdiDraw, InsideFramePensStayInsideTheRectangle) {
  Canvas canvas(24, 10, 10);
  HDC dc = canvas.dc();
  HPEN frame = CreatePen(PS_INSIDEFRAME, 3, RGB(0, 0, 0));
  SelectObject(dc, frame);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  // The rectangle covers pixels 1 to 8. An ordinary three-pixel pen would be centred on the edge
  // and reach pixel 0; this one lies wholly inside.
  Rectangle(dc, 1, 1, 9, 9);
  std::vector<std::string> picture = canvas.picture();
  EXPECT_EQ(picture[0], "..........");
  EXPECT_EQ(picture[9], "..........");
  for (const std::string& row : picture) {
    EXPECT_EQ(row[0], '.');
    EXPECT_EQ(row[9], '.');
  }
  EXPECT_EQ(picture[1].substr(1, 8), "########");
  // The frame takes 1 to 3 and 6 to 8, so pixels 4 and 5 stay white under the null brush.
  EXPECT_EQ(picture[4].substr(4, 2), "..");
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(frame);
}

TEST(GdiDraw, ConsecutiveMovesInAPathLeaveOneMove) {
  Canvas canvas(24, 4, 4);
  HDC dc = canvas.dc();
  BeginPath(dc);
  MoveToEx(dc, 0, 0, nullptr);
  MoveToEx(dc, 1, 1, nullptr);
  LineTo(dc, 3, 1);
  EndPath(dc);
  POINT pts[4];
  BYTE types[4];
  // The second move replaces the first, leaving the move to (1, 1) and one line. The arrays have
  // room for four points, so an extra move would show in the count.
  ASSERT_EQ(GetPath(dc, pts, types, 4), 2);
  EXPECT_EQ(pts[0].x, 1);
  AbortPath(dc);
}

TEST(GdiDraw, CreateDibitmapIsCompatibleWithTheDcsDevice) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // One 24-bpp row: a black pixel, a white one, and two bytes of padding up to 8.
  BYTE bits[8] = {0, 0, 0, 255, 255, 255, 0, 0};
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  HDC memory = CreateCompatibleDC(screen);
  struct Case {
    HDC dc;
    WORD bpp;
  } cases[] = {{screen, 32}, {memory, 1}};  // a fresh memory DC holds a mono bitmap
  for (const Case& c : cases) {
    // CBM_INIT fills the new bitmap from the bits. Its depth follows the DC and not the 24 bpp of
    // the DIB; black and white survive even at 1 bpp.
    HBITMAP bitmap = CreateDIBitmap(c.dc, &info.bmiHeader, CBM_INIT, bits, &info, DIB_RGB_COLORS);
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    GetObjectW(bitmap, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, c.bpp);
    // Pixels can only be read through a DC that has the bitmap selected, so each case gets a fresh
    // one and takes the bitmap out before deleting it.
    HDC probe = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(probe, bitmap);
    EXPECT_EQ(GetPixel(probe, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(probe, 1, 0), RGB(255, 255, 255));
    SelectObject(probe, old);
    DeleteDC(probe);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  DeleteDC(screen);
}

}  // namespace
