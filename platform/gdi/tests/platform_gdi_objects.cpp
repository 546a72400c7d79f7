// GDI objects and DCs: stock objects, selection and deletion rules, SaveDC nesting, device caps,
// regions, clip and the object records GetObjectW answers.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include <vector>

namespace {

// DeleteObject reports success on a stock object but leaves it alone: the same index still answers
// the same handle, and the handle keeps its type. Code that deletes whatever it got back from a DC
// therefore does no harm to stock objects.
TEST(GdiObjects, StockObjectsHaveTheirTypesAndSurviveDeletion) {
  struct Case {
    int index;
    DWORD type;
  } cases[] = {{WHITE_BRUSH, OBJ_BRUSH}, {BLACK_BRUSH, OBJ_BRUSH}, {NULL_BRUSH, OBJ_BRUSH}, {DC_BRUSH, OBJ_BRUSH},
               {BLACK_PEN, OBJ_PEN},     {NULL_PEN, OBJ_PEN},      {DC_PEN, OBJ_PEN},       {DEFAULT_PALETTE, OBJ_PAL}};
  for (const Case& c : cases) {
    HGDIOBJ object = GetStockObject(c.index);
    ASSERT_NE(object, nullptr) << c.index;
    EXPECT_EQ(GetObjectType(object), c.type) << c.index;
    EXPECT_TRUE(DeleteObject(object)) << c.index;
    EXPECT_EQ(GetStockObject(c.index), object) << c.index;
    EXPECT_EQ(GetObjectType(object), c.type) << c.index;
  }
  LOGBRUSH lb{};
  // GetObjectW answers the number of bytes it wrote, so comparing with the record size proves that
  // the whole LOGBRUSH was filled.
  ASSERT_EQ(GetObjectW(GetStockObject(GRAY_BRUSH), sizeof lb, &lb), int(sizeof lb));
  EXPECT_EQ(lb.lbStyle, UINT(BS_SOLID));
  EXPECT_EQ(lb.lbColor, RGB(128, 128, 128));
  EXPECT_EQ(GetStockObject(99), nullptr);
}

// Stock fonts are fonts like any other, made once, and never deleted.
TEST(GdiObjects, StockFontsAreMadeOnceAndDescribeThemselves) {
  // The count is taken before the stock font is asked for, so the later comparison would catch a
  // font that was counted when made or dropped when deleted.
  UINT before = QvGdiLiveObjects(OBJ_FONT);
  HGDIOBJ gui = GetStockObject(DEFAULT_GUI_FONT);
  ASSERT_NE(gui, nullptr);
  EXPECT_EQ(GetStockObject(DEFAULT_GUI_FONT), gui);
  EXPECT_EQ(GetObjectType(gui), DWORD(OBJ_FONT));
  EXPECT_TRUE(DeleteObject(gui));
  EXPECT_EQ(GetObjectType(gui), DWORD(OBJ_FONT)) << "a stock font survives deletion";
  EXPECT_EQ(QvGdiLiveObjects(OBJ_FONT), before) << "stock fonts are not counted as live";
  LOGFONTW lf{};
  ASSERT_EQ(GetObjectW(gui, sizeof lf, &lf), int(sizeof lf));
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"MS Shell Dlg");
  // Without a buffer GetObjectW only tells how many bytes the record needs.
  EXPECT_EQ(GetObjectW(gui, 0, nullptr), int(sizeof lf));
  LOGFONTW fixed{};
  ASSERT_EQ(GetObjectW(GetStockObject(ANSI_FIXED_FONT), sizeof fixed, &fixed), int(sizeof fixed));
  EXPECT_EQ(std::u16string(fixed.lfFaceName), u"Courier New");
  EXPECT_EQ(GetStockObject(9), nullptr) << "9 is no stock object";
}

TEST(GdiObjects, SelectionAnswersThePreviousObjectAndDeletionRefusesSelectedOnes) {
  // Counts are compared with these starting values rather than with zero, so objects alive from
  // elsewhere do not disturb the test.
  UINT pens = QvGdiLiveObjects(OBJ_PEN), brushes = QvGdiLiveObjects(OBJ_BRUSH);
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_MEMDC));
  HPEN pen = CreatePen(PS_DASH, 1, RGB(1, 2, 3));
  HBRUSH brush = CreateSolidBrush(RGB(9, 8, 7));
  EXPECT_EQ(QvGdiLiveObjects(OBJ_PEN), pens + 1);
  EXPECT_EQ(QvGdiLiveObjects(OBJ_BRUSH), brushes + 1);

  // A fresh DC holds the black pen and the white brush. SelectObject hands back what it replaces,
  // which is how a caller can put the old object back.
  EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
  // The refused deletions leave both objects usable and selected, as the next SelectObject shows
  // by answering the pen.
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(brush));
  // Selecting a stock pen takes the test's pen out of the DC, and only then does its deletion
  // succeed.
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), pen);
  EXPECT_TRUE(DeleteObject(pen));
  // Type 0 means the handle is dead, so a second deletion fails with an invalid handle error.
  EXPECT_EQ(GetObjectType(pen), 0u);
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

  // Deleting the DC releases what it had selected.
  EXPECT_TRUE(DeleteDC(dc));
  // The brush was still selected when the DC went away. This deletion works only because DeleteDC
  // let go of it.
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_EQ(QvGdiLiveObjects(OBJ_PEN), pens);
  EXPECT_EQ(QvGdiLiveObjects(OBJ_BRUSH), brushes);
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), nullptr);
}

// The one-DC rule is checked from both sides: the second DC is refused while the first holds the
// bitmap, then accepted once the first has given it up.
TEST(GdiObjects, MemoryDcStartsWithAOnePixelMonoBitmapAndABitmapLivesInOneDcAtATime) {
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(nullptr);
  HGDIOBJ initial = GetCurrentObject(a, OBJ_BITMAP);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(initial, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmHeight, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // Both DCs start with the same bitmap handle, so the starting bitmap is exempt from the rule
  // that binds ordinary bitmaps.
  EXPECT_EQ(GetCurrentObject(b, OBJ_BITMAP), initial);

  HBITMAP bitmap = CreateBitmap(8, 4, 1, 1, nullptr);
  EXPECT_EQ(SelectObject(a, bitmap), initial);
  // A refused selection answers null and leaves the DC as it was, which is why b later answers the
  // starting bitmap as its previous one.
  EXPECT_EQ(SelectObject(b, bitmap), nullptr);
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(SelectObject(a, initial), bitmap);
  EXPECT_EQ(SelectObject(b, bitmap), initial);
  DeleteDC(b);
  EXPECT_TRUE(DeleteObject(bitmap));

  // A display DC takes no bitmap.
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(display, nullptr);
  // The selection below fails, so this bitmap belongs to no DC and can be deleted while the
  // display DC still exists.
  HBITMAP other = CreateCompatibleBitmap(display, 2, 2);
  EXPECT_EQ(SelectObject(display, other), nullptr);
  DeleteObject(other);
  DeleteDC(display);
  DeleteDC(a);
}

// SaveDC answers the new depth of the stack. Level 1 holds the defaults, level 2 the XOR mode with
// the red pen, and level 3 the NOT mode with MM_LOMETRIC.
TEST(GdiObjects, SaveDcNestsAndRestoreDcTakesAbsoluteAndRelativeLevels) {
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
  EXPECT_EQ(SaveDC(dc), 1);
  SetROP2(dc, R2_XORPEN);
  SelectObject(dc, pen);
  EXPECT_EQ(SaveDC(dc), 2);
  SetROP2(dc, R2_NOT);
  SetMapMode(dc, MM_LOMETRIC);
  EXPECT_EQ(SaveDC(dc), 3);
  SetROP2(dc, R2_BLACK);

  EXPECT_TRUE(RestoreDC(dc, -1));  // back to level 3's state, level 3 popped
  EXPECT_EQ(GetROP2(dc), R2_NOT);
  EXPECT_EQ(GetMapMode(dc), MM_LOMETRIC);
  // A pen held by a saved state stays selected.
  SelectObject(dc, GetStockObject(BLACK_PEN));
  // The DC now holds the black pen, but level 2 was saved with the red one and would need it
  // again, so deletion is still refused.
  EXPECT_FALSE(DeleteObject(pen));
  // A positive number names a level: going to 1 discards level 2 along with it and brings back the
  // defaults. No state refers to the red pen any more, so it can be deleted.
  EXPECT_TRUE(RestoreDC(dc, 1));
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_TRUE(DeleteObject(pen));
  // The stack is empty by now, so neither an absolute nor a relative level can be found. Zero
  // names no level at all.
  EXPECT_FALSE(RestoreDC(dc, 1));
  EXPECT_FALSE(RestoreDC(dc, -1));
  EXPECT_FALSE(RestoreDC(dc, 0));
  DeleteDC(dc);
}

// The setters answer the old value, so the first call on a fresh DC also reveals its default. A
// bad value gets a failure answer and leaves the attribute unchanged.
TEST(GdiObjects, StateAttributesAnswerTheirOldValuesAndRefuseBadOnes) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SetROP2(dc, R2_XORPEN), R2_COPYPEN);
  // The valid codes run from 1 to 16, so 0 and 17 are the nearest values outside on either side.
  EXPECT_EQ(SetROP2(dc, 0), 0);
  EXPECT_EQ(SetROP2(dc, 17), 0);
  EXPECT_EQ(GetROP2(dc), R2_XORPEN);
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetBkColor(dc, RGB(1, 2, 3)), RGB(255, 255, 255));
  EXPECT_EQ(SetTextColor(dc, RGB(4, 5, 6)), RGB(0, 0, 0));
  EXPECT_EQ(SetPolyFillMode(dc, WINDING), ALTERNATE);
  EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), BLACKONWHITE);
  POINT old{};
  EXPECT_TRUE(SetBrushOrgEx(dc, 3, 5, &old));
  EXPECT_EQ(old.x, 0);
  GetBrushOrgEx(dc, &old);
  EXPECT_EQ(old.y, 5);
  FLOAT limit = 0;
  // The default limit is 10. A limit below 1 is invalid, so 0.5 is refused.
  EXPECT_TRUE(SetMiterLimit(dc, 4.0f, &limit));
  EXPECT_EQ(limit, 10.0f);
  EXPECT_FALSE(SetMiterLimit(dc, 0.5f, nullptr));
  EXPECT_EQ(SetTextAlign(dc, TA_BASELINE | TA_CENTER | TA_UPDATECP), UINT(TA_LEFT | TA_TOP));
  EXPECT_EQ(GetTextAlign(dc), UINT(TA_BASELINE | TA_CENTER | TA_UPDATECP));
  COLORADJUSTMENT ca{};
  ASSERT_TRUE(GetColorAdjustment(dc, &ca));
  ca.caContrast = 50;
  EXPECT_TRUE(SetColorAdjustment(dc, &ca));
  // Contrast may run from -100 to 100, which makes 101 the first value too high. Reading the
  // record again overwrites the local 101, so the 50 checked below comes from the DC.
  ca.caContrast = 101;
  EXPECT_FALSE(SetColorAdjustment(dc, &ca));
  GetColorAdjustment(dc, &ca);
  EXPECT_EQ(ca.caContrast, 50);
  EXPECT_EQ(SetICMMode(dc, ICM_ON), ICM_ON);
  // ICM_QUERY reads the mode without setting it, so the answer is what the call before left.
  EXPECT_EQ(SetICMMode(dc, ICM_QUERY), ICM_ON);
  MoveToEx(dc, 7, 9, nullptr);
  POINT current{};
  GetCurrentPositionEx(dc, &current);
  EXPECT_EQ(current.x, 7);
  EXPECT_EQ(current.y, 9);
  DeleteDC(dc);
}

TEST(GdiObjects, DeviceCapsOfTheDisplayAndOfMemoryDcs) {
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  // The memory DC is made from the display DC and must answer the same capabilities, even though
  // the bitmap it starts with has 1 bit per pixel and not 32.
  HDC memory = CreateCompatibleDC(display);
  for (HDC dc : {display, memory}) {
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    EXPECT_GT(GetDeviceCaps(dc, HORZRES), 0);
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHDIB);
  }
  EXPECT_EQ(CreateDCW(u"NOSUCH", nullptr, nullptr, nullptr), nullptr);
  // A compatible bitmap of a fresh memory DC is monochrome, of the display 32 bpp.
  BITMAP bm{};
  // The format comes from what the DC draws on. The memory DC still has its starting bitmap
  // selected, so it yields 1 bit per pixel.
  HBITMAP mono = CreateCompatibleBitmap(memory, 4, 4), deep = CreateCompatibleBitmap(display, 4, 4);
  GetObjectW(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  GetObjectW(deep, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  DeleteObject(mono);
  DeleteObject(deep);
  DeleteDC(memory);
  DeleteDC(display);
}

TEST(GdiObjects, PensRecordWhatTheyWereMadeWith) {
  // The entries alternate between dash and gap: 4 on, 2 off, 1 on, 2 off.
  DWORD style[] = {4, 2, 1, 2};
  LOGBRUSH lb{BS_SOLID, RGB(10, 20, 30), 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER, 5, &lb, 4, style);
  ASSERT_NE(pen, nullptr);
  // The record grows with the number of style entries, so its size is asked for first and the
  // buffer made to fit.
  int size = GetObjectW(pen, 0, nullptr);
  // EXTLOGPEN already has room for one entry, so four entries need three more DWORDs. The check is
  // a lower bound because the answer may include padding.
  ASSERT_GE(size, int(sizeof(EXTLOGPEN) + 3 * sizeof(DWORD)));
  std::vector<BYTE> buffer(size);
  ASSERT_EQ(GetObjectW(pen, size, buffer.data()), size);
  auto* elp = reinterpret_cast<EXTLOGPEN*>(buffer.data());
  EXPECT_EQ(elp->elpPenStyle, DWORD(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER));
  EXPECT_EQ(elp->elpWidth, 5u);
  EXPECT_EQ(elp->elpColor, RGB(10, 20, 30));
  ASSERT_EQ(elp->elpNumEntries, 4u);
  EXPECT_EQ(elp->elpStyleEntry[2], 1u);
  DeleteObject(pen);

  LOGPEN lp{};
  HPEN simple = CreatePen(PS_DOT, 0, RGB(1, 1, 1));
  ASSERT_EQ(GetObjectW(simple, sizeof lp, &lp), int(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, UINT(PS_DOT));
  DeleteObject(simple);

  struct Bad {
    DWORD style, width;
    UINT brush;
    DWORD count;
  } bad[] = {
      {PS_COSMETIC | PS_SOLID, 2, BS_SOLID, 0},             // cosmetic pens are one unit wide
      {PS_COSMETIC | PS_SOLID, 1, BS_HATCHED, 0},           // and solid
      {PS_GEOMETRIC | PS_ALTERNATE, 3, BS_SOLID, 0},        // alternate is cosmetic only
      {PS_GEOMETRIC | PS_USERSTYLE, 3, BS_SOLID, 0},        // a user style needs entries
      {PS_GEOMETRIC | PS_SOLID, 3, BS_SOLID, 4},            // only a user style takes them
      {PS_GEOMETRIC | PS_SOLID | 0x00000F00, 3, BS_SOLID, 0},  // unknown cap
  };
  for (const Bad& b : bad) {
    // The hatch value matters only in the BS_HATCHED case; a solid brush ignores it.
    LOGBRUSH brush{b.brush, 0, HS_CROSS};
    // A case with a count passes a real array of four entries, so the refusal is due to the style
    // and not to a null pointer.
    EXPECT_EQ(ExtCreatePen(b.style, b.width, &brush, b.count, b.count ? style : nullptr), nullptr) << b.style;
  }
  // Hatch styles run from 0 to 5, so 6 is the first one past the end.
  EXPECT_EQ(CreateHatchBrush(6, 0), nullptr);
}

// The two squares overlap from 5 to 10 on both axes. The probe points tell the parts apart: (5, 5)
// lies in both, (12, 12) only in b and (2, 2) only in a.
TEST(GdiObjects, RegionsCombineAndAnswerTheirComplexity) {
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN b = CreateRectRgn(5, 5, 15, 15);
  // CombineRgn fills a region that already exists, so an empty one is made to receive the results.
  HRGN out = CreateRectRgn(0, 0, 0, 0);
  struct Case {
    int mode;
    int complexity;
    RECT box;
    bool has55, has1212, has22;
  } cases[] = {
      {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, true, false, false},
      {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, true, true, true},
      {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, false, true, true},
      {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, false, false, true},
      {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, true, false, true},
  };
  for (const Case& c : cases) {
    // RGN_DIFF cuts only the lower right corner from a, so the bounding box stays 0 to 10 while
    // the region becomes complex.
    EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.complexity) << c.mode;
    RECT box{};
    EXPECT_EQ(GetRgnBox(out, &box), c.complexity);
    EXPECT_EQ(box.left, c.box.left) << c.mode;
    EXPECT_EQ(box.bottom, c.box.bottom) << c.mode;
    EXPECT_EQ(PtInRegion(out, 5, 5), c.has55) << c.mode;
    EXPECT_EQ(PtInRegion(out, 12, 12), c.has1212) << c.mode;
    EXPECT_EQ(PtInRegion(out, 2, 2), c.has22) << c.mode;
  }
  // Left equals right, so the region has no pixels. Combining with it still succeeds, and
  // NULLREGION is a valid answer distinct from ERROR.
  HRGN empty = CreateRectRgn(3, 3, 3, 8);
  EXPECT_EQ(CombineRgn(out, a, empty, RGN_AND), NULLREGION);
  EXPECT_EQ(CombineRgn(out, a, b, 9), ERROR);

  // A polygon region of a triangle holds the pixels whose centres are inside.
  POINT triangle[] = {{0, 0}, {8, 0}, {0, 8}};
  // The slanted edge is x + y = 8. Pixel (6, 0) has its centre at (6.5, 0.5), sum 7, inside; pixel
  // (4, 4) has its centre at (4.5, 4.5), sum 9, outside.
  HRGN poly = CreatePolygonRgn(triangle, 3, ALTERNATE);
  ASSERT_NE(poly, nullptr);
  EXPECT_TRUE(PtInRegion(poly, 0, 0));
  EXPECT_TRUE(PtInRegion(poly, 6, 0));
  EXPECT_FALSE(PtInRegion(poly, 4, 4));
  RECT inside{1, 1, 2, 2}, outside{6, 6, 8, 8};
  EXPECT_TRUE(RectInRegion(poly, &inside));
  EXPECT_FALSE(RectInRegion(poly, &outside));

  // Region data round-trips through ExtCreateRegion.
  CombineRgn(out, a, b, RGN_XOR);
  DWORD size = GetRegionData(out, 0, nullptr);
  std::vector<BYTE> data(size);
  EXPECT_EQ(GetRegionData(out, size, reinterpret_cast<RGNDATA*>(data.data())), size);
  HRGN again = ExtCreateRegion(nullptr, size, reinterpret_cast<RGNDATA*>(data.data()));
  EXPECT_TRUE(EqualRgn(again, out));
  // One byte short of the full data is enough for a refusal.
  EXPECT_EQ(ExtCreateRegion(nullptr, size - 1, reinterpret_cast<RGNDATA*>(data.data())), nullptr);
  // OffsetRgn answers the complexity, which a move does not change. EqualRgn compares positions as
  // well as shapes, so the moved copy no longer matches.
  EXPECT_EQ(OffsetRgn(again, 100, 0), COMPLEXREGION);
  EXPECT_FALSE(EqualRgn(again, out));
  for (HRGN r : {a, b, out, empty, poly, again}) EXPECT_TRUE(DeleteObject(r));
}

TEST(GdiObjects, ClipCallsCombineInDeviceSpaceAndSelectingARegionCopiesIt) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(40, 30, 1, 1, nullptr);
  SelectObject(dc, bitmap);
  RECT box{};
  // Without a clip region the box is the whole surface, here the 40x30 bitmap selected just
  // before.
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 40);
  EXPECT_EQ(box.bottom, 30);
  HRGN probe = CreateRectRgn(0, 0, 0, 0);
  // An answer of 0 means the DC has no clip region; 1 means it was copied into the probe, which
  // must already exist.
  EXPECT_EQ(GetClipRgn(dc, probe), 0);

  HRGN rgn = CreateRectRgn(2, 2, 12, 12);
  // For a region SelectObject answers a complexity code cast to a handle, not the previous object,
  // so the result must not be selected back or deleted.
  EXPECT_EQ(SelectObject(dc, rgn), reinterpret_cast<HGDIOBJ>(SIMPLEREGION));
  SetRectRgn(rgn, 0, 0, 1, 1);  // the DC kept a copy
  EXPECT_EQ(GetClipRgn(dc, probe), 1);
  GetRgnBox(probe, &box);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.right, 12);
  EXPECT_TRUE(DeleteObject(rgn));

  // The hole lies inside the 2 to 12 square, so a single rectangle can no longer describe the
  // clip.
  EXPECT_EQ(ExcludeClipRect(dc, 4, 4, 6, 6), COMPLEXREGION);
  EXPECT_FALSE(PtVisible(dc, 5, 5));
  EXPECT_TRUE(PtVisible(dc, 3, 3));
  // Right edges are exclusive, so this keeps columns 2 and 3. The hole starts at column 4, which
  // leaves a plain rectangle.
  EXPECT_EQ(IntersectClipRect(dc, 0, 0, 4, 40), SIMPLEREGION);
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.right, 4);
  EXPECT_EQ(OffsetClipRgn(dc, 10, 0), SIMPLEREGION);
  GetClipBox(dc, &box);
  EXPECT_EQ(box.left, 12);

  // Clip rectangles are logical: under MM_ANISOTROPIC with a scale of 2 they double.
  SelectClipRgn(dc, nullptr);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetViewportExtEx(dc, 2, 2, nullptr);
  IntersectClipRect(dc, 1, 1, 5, 5);
  // GetClipBox answers in logical units, so the mode goes back to MM_TEXT first. Under the scale
  // of 2 it would give back 1 and 5 instead of the device values 2 and 10.
  SetMapMode(dc, MM_TEXT);
  GetClipBox(dc, &box);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.right, 10);

  // SaveDC keeps the clip.
  SaveDC(dc);
  SelectClipRgn(dc, nullptr);
  RestoreDC(dc, -1);
  // The clip was removed after the save, so an answer of 1 proves that RestoreDC brought it back.
  EXPECT_EQ(GetClipRgn(dc, probe), 1);
  // The DC goes first because the bitmap is still selected in it and could not be deleted before.
  DeleteDC(dc);
  DeleteObject(bitmap);
  DeleteObject(probe);
}

TEST(GdiObjects, DibSectionsDescribeThemselves) {
  // The header is followed by room for 256 colours, the full table of an 8 bpp bitmap, so the same
  // buffer can be reused for the cases below.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[256];
  } info{};
  // A negative height asks for rows stored from the top down. A row of 13 pixels at 1 bpp takes 2
  // bytes, padded to a multiple of 4, hence the width of 4 bytes.
  info.h = {sizeof(BITMAPINFOHEADER), 13, -7, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
  info.colors[1] = RGBQUAD{255, 255, 255, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(bits, nullptr);
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(dib, sizeof ds, &ds), int(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidth, 13);
  EXPECT_EQ(ds.dsBm.bmHeight, 7);
  EXPECT_EQ(ds.dsBm.bmWidthBytes, 4);
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  // The header keeps the sign and with it the row order, while the BITMAP part gives the plain
  // height of 7.
  EXPECT_EQ(ds.dsBmih.biHeight, -7);
  BITMAP bm{};
  // The buffer size selects the record: the same handle also answers the shorter BITMAP.
  EXPECT_EQ(GetObjectW(dib, sizeof bm, &bm), int(sizeof bm));
  DeleteObject(dib);

  struct Bad {
    LONG width, height;
    WORD planes, bpp;
    DWORD compression;
  } bad[] = {{0, 4, 1, 8, BI_RGB}, {4, 0, 1, 8, BI_RGB}, {4, 4, 2, 8, BI_RGB}, {4, 4, 1, 7, BI_RGB},
             {4, 4, 1, 24, BI_BITFIELDS}, {4, 4, 1, 8, BI_RLE8}, {4, 4, 1, 8, 77}};
  for (const Bad& b : bad) {
    info.h = {sizeof(BITMAPINFOHEADER), b.width, b.height, b.planes, b.bpp, b.compression, 0, 0, 0, 0, 0};
    EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0),
              nullptr)
        << b.width << " " << b.height << " " << b.bpp;
    // Before the loop this pointer still held the address from the deleted section, so the first
    // case shows that a failed creation clears it.
    EXPECT_EQ(bits, nullptr);
  }
}

}  // namespace
