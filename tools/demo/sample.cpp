// Drawing the sample document. Coordinates are in device pixels scaled from 1/100 inch, so the pages look
// the same at every resolution.
#include "sample.h"

#include <wingdi.h>

#include <cmath>
#include <vector>

namespace qvdemo {
namespace {

// Draws a fixed set of pages through GDI and wraps them in a print job. PrintSample runs the job
// and calls DrawSamplePage between StartPage and EndPage; that picks a text, shapes or images page
// and hands it a Page, which carries the device context and the resolution used to scale
// positions. The page functions return false if a drawing call failed but carry on with the rest
// of the page. Each one puts back the pens, brushes and fonts it selected before deleting its own.
struct Page {
  HDC hdc;
  int dpi;
  // MulDiv rounds to the nearest pixel: 75 hundredths of an inch are 225 pixels at 300 dpi and 450
  // at 600 dpi.
  int at(int hundredths) const { return MulDiv(hundredths, dpi, 100); }
};

HFONT makeFont(const Page& p, const WCHAR* face, int points, int weight = FW_NORMAL, bool italic = false,
               bool underline = false, int escapement = 0) {
  LOGFONTW lf = {};
  // A negative height asks for the character height without internal leading, which is what a
  // point size means. 12 points at 600 dpi give -100.
  lf.lfHeight = -MulDiv(points, p.dpi, 72);
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  // Both angles are in tenths of a degree, so 450 turns the line by 45 degrees; they are kept
  // equal so that the letters turn with the baseline.
  lf.lfEscapement = lf.lfOrientation = escapement;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  // Copying stops one short of the array, so the zero from the initializer always ends the name; a
  // longer face name is cut.
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

bool text(const Page& p, int x, int y, const WCHAR* face, int points, const std::u16string& line,
          int weight = FW_NORMAL, bool italic = false, bool underline = false, int escapement = 0) {
  HFONT font = makeFont(p, face, points, weight, italic, underline, escapement);
  if (!font) return false;
  HGDIOBJ old = SelectObject(p.hdc, font);
  BOOL ok = TextOutW(p.hdc, p.at(x), p.at(y), line.c_str(), int(line.size()));
  // The old font goes back first, because a font must not be deleted while it is selected into a
  // device context.
  SelectObject(p.hdc, old);
  DeleteObject(font);
  return ok;
}

bool textPage(const Page& p) {
  SetBkMode(p.hdc, TRANSPARENT);
  SetTextColor(p.hdc, RGB(0, 0, 0));
  bool ok = text(p, 75, 75, u"Liberation Sans", 24, u"Sample document", FW_BOLD);
  // &= does not short-circuit, so the remaining lines are still drawn after one fails.
  ok &= text(p, 75, 130, u"Liberation Serif", 12, u"Liberation Serif 12 pt: The quick brown fox jumps over the lazy dog.");
  ok &= text(p, 75, 160, u"Liberation Serif", 12, u"Liberation Serif italic: printed through the whole stack.", FW_NORMAL,
             true);
  ok &= text(p, 75, 190, u"Liberation Mono", 10, u"Liberation Mono 10 pt: 0123456789 {}[]()<>");
  ok &= text(p, 75, 220, u"DejaVu Sans", 14, u"DejaVu Sans 14 pt, underlined", FW_NORMAL, false, true);
  ok &= text(p, 75, 260, u"Liberation Sans", 8, u"Liberation Sans 8 pt");
  ok &= text(p, 75, 280, u"Liberation Sans", 18, u"Liberation Sans 18 pt bold", FW_BOLD);
  ok &= text(p, 75, 320, u"Liberation Sans", 36, u"36 pt");
  ok &= text(p, 300, 700, u"DejaVu Sans", 16, u"Rotated 45 degrees", FW_NORMAL, false, false, 450);
  ok &= text(p, 600, 800, u"Liberation Serif", 14, u"Rotated 90", FW_BOLD, false, false, 900);
  return ok;
}

// A circle as four Bezier curves.
void circlePath(const Page& p, int cx, int cy, int r, std::vector<POINT>& pts) {
  // 0.5523 of the radius is the control point distance at which a cubic curve closely follows a
  // quarter circle. For r = 75 it gives 41.4, cut to 41 before scaling.
  const double k = 0.5523 * r;
  int x = p.at(cx), y = p.at(cy), rr = p.at(r), kk = p.at(int(k));
  // Thirteen points: the start on the right, then three for each quarter, two control points and
  // an end point. The last equals the first, so the outline meets itself.
  pts = {{x + rr, y},      {x + rr, y + kk}, {x + kk, y + rr}, {x, y + rr},      {x - kk, y + rr},
         {x - rr, y + kk}, {x - rr, y},      {x - rr, y - kk}, {x - kk, y - rr}, {x, y - rr},
         {x + kk, y - rr}, {x + rr, y - kk}, {x + rr, y}};
}

bool shapesPage(const Page& p) {
  bool ok = text(p, 75, 50, u"Liberation Sans", 16, u"Lines, pens, shapes and a gradient", FW_BOLD);
  // Lines in several pens.
  const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT};
  for (int i = 0; i < 4; ++i) {
    // Only the solid line is wide: CreatePen supports the dashed and dotted styles at a width of 1
    // alone, and a wider pen would come out solid.
    HPEN pen = CreatePen(styles[i], i == 0 ? p.at(3) : 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(p.hdc, pen);
    ok &= MoveToEx(p.hdc, p.at(75), p.at(110 + 20 * i), nullptr) && LineTo(p.hdc, p.at(400), p.at(110 + 20 * i));
    SelectObject(p.hdc, old);
    DeleteObject(pen);
  }
  HPEN thick = CreatePen(PS_SOLID, p.at(2), RGB(0, 0, 0));
  // This pen stays selected past the zigzag and also outlines the rectangle, the triangle and the
  // circle.
  HGDIOBJ oldPen = SelectObject(p.hdc, thick);
  POINT zigzag[6];
  for (int i = 0; i < 6; ++i) zigzag[i] = {p.at(450 + 60 * i), p.at(i % 2 ? 110 : 170)};
  ok &= Polyline(p.hdc, zigzag, 6);

  // Shapes with solid and hatch brushes.
  HBRUSH solid = CreateSolidBrush(RGB(128, 128, 128));
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
  HBRUSH cross = CreateHatchBrush(HS_HORIZONTAL, RGB(0, 0, 0));
  HGDIOBJ oldBrush = SelectObject(p.hdc, solid);
  ok &= Rectangle(p.hdc, p.at(75), p.at(220), p.at(275), p.at(370));
  SelectObject(p.hdc, hatch);
  POINT triangle[3] = {{p.at(325), p.at(370)}, {p.at(425), p.at(220)}, {p.at(525), p.at(370)}};
  ok &= Polygon(p.hdc, triangle, 3);
  SelectObject(p.hdc, cross);
  std::vector<POINT> circle;
  // Centre 295 and radius 75 span 220 to 370, the same height as the rectangle and the triangle.
  circlePath(p, 650, 295, 75, circle);
  // PolyBezierTo starts at the current position, so MoveToEx takes point 0 and the other 12 are
  // passed, a multiple of three as the call requires. The && chain stops at the first failure, so
  // an incomplete path is not painted.
  ok &= BeginPath(p.hdc) && MoveToEx(p.hdc, circle[0].x, circle[0].y, nullptr) &&
        PolyBezierTo(p.hdc, circle.data() + 1, DWORD(circle.size() - 1)) && CloseFigure(p.hdc) && EndPath(p.hdc) &&
        StrokeAndFillPath(p.hdc);
  // The original brush and pen must be back in the device context before the four objects are
  // deleted.
  SelectObject(p.hdc, oldBrush);
  SelectObject(p.hdc, oldPen);
  DeleteObject(solid);
  DeleteObject(hatch);
  DeleteObject(cross);
  DeleteObject(thick);

  // A horizontal gradient from black to white.
  TRIVERTEX v[2] = {{p.at(75), p.at(420), 0, 0, 0, 0}, {p.at(725), p.at(520), 0xFF00, 0xFF00, 0xFF00, 0}};
  // The two numbers are indexes into v, the upper-left and lower-right corners. Colour channels
  // there have 16 bits, so 0xFF00 stands for full intensity.
  GRADIENT_RECT r = {0, 1};
  ok &= GradientFill(p.hdc, v, 2, &r, 1, GRADIENT_FILL_RECT_H);
  return ok;
}

// The header of a bottom-up, uncompressed DIB.
BITMAPINFOHEADER dibHeader(int width, int height, WORD bitCount) {
  // The positive height makes row 0 of the pixel data the bottom row on paper. biSizeImage may
  // stay 0 for BI_RGB.
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bitCount;
  header.biCompression = BI_RGB;
  return header;
}

bool imagesPage(const Page& p) {
  bool ok = text(p, 75, 50, u"Liberation Sans", 16, u"A photo and a 1-bit image", FW_BOLD);
  // A generated 24-bit "photo": soft rings over a diagonal shade.
  const int w = 160, h = 120;
  // DIB rows are padded to a multiple of four bytes. 160 pixels need exactly 480; a width of 161
  // would need 483 and be padded to 484.
  const int stride = (w * 3 + 3) & ~3;
  std::vector<BYTE> photo(size_t(stride) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double d = std::sqrt(double((x - 80) * (x - 80) + (y - 60) * (y - 60)));
      BYTE* px = &photo[size_t(y) * stride + x * 3];
      // Bytes are in the order blue, green, red. The formulas stay within a byte: blue is at most
      // 254, green reaches 278 * 255 / 280 = 253, and red falls from 255 to 17.
      px[0] = BYTE(127 + 127 * std::cos(d / 6));
      px[1] = BYTE((x + y) * 255 / (w + h));
      px[2] = BYTE(255 - y * 2);
    }
  BITMAPINFO info = {};
  info.bmiHeader = dibHeader(w, h, 24);
  // The call returns a count of scan lines, so it is compared with 0 to give a bool. The 400 by
  // 300 target keeps the 4:3 shape of the source.
  ok &= StretchDIBits(p.hdc, p.at(75), p.at(100), p.at(400), p.at(300), 0, 0, w, h, photo.data(), &info, DIB_RGB_COLORS,
                      SRCCOPY) != 0;

  // A 1-bit checkerboard with a frame.
  const int mw = 64, mh = 64, mstride = ((mw + 31) / 32) * 4;
  // Each row takes 8 bytes, and the zero fill makes every pixel black until its bit is set.
  std::vector<BYTE> mono(size_t(mstride) * mh, 0);
  for (int y = 0; y < mh; ++y)
    for (int x = 0; x < mw; ++x) {
      bool black = ((x / 8) + (y / 8)) % 2 == 0 || x == 0 || y == 0 || x == mw - 1 || y == mh - 1;
      // The highest bit is the leftmost pixel: x = 10 is in byte 1 with mask 0x80 >> 2 = 0x20.
      if (!black) mono[size_t(y) * mstride + x / 8] |= BYTE(0x80 >> (x % 8));
    }
  // BITMAPINFO declares a single colour entry, while a 1-bit image needs two, so the header and
  // both colours are laid out together and cast at the call.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
  } monoInfo = {};
  monoInfo.header = dibHeader(mw, mh, 1);
  // Colour 0 stays black from the initializer; a set bit selects this white.
  monoInfo.colors[1] = {255, 255, 255, 0};
  ok &= StretchDIBits(p.hdc, p.at(525), p.at(100), p.at(200), p.at(200), 0, 0, mw, mh, mono.data(),
                      reinterpret_cast<BITMAPINFO*>(&monoInfo), DIB_RGB_COLORS, SRCCOPY) != 0;
  ok &= text(p, 75, 430, u"Liberation Serif", 11, u"The photo is made by the program; the checkerboard is one bit deep.");
  return ok;
}

}  // namespace

// Pages count from 0 and any number other than 0 or 1 draws the images page. The horizontal
// resolution scales both axes, with 300 as the fallback when the device reports none. error is
// written only on failure and names the page counted from 1.
bool DrawSamplePage(HDC hdc, int page, std::string& error) {
  int dpi = GetDeviceCaps(hdc, LOGPIXELSX);
  Page p = {hdc, dpi > 0 ? dpi : 300};
  bool ok = page == 0 ? textPage(p) : page == 1 ? shapesPage(p) : imagesPage(p);
  if (!ok) error = "drawing page " + std::to_string(page + 1) + " failed (error " + std::to_string(GetLastError()) + ")";
  return ok;
}

// A true result means that the job went through, not that everything was drawn: a failed drawing
// call leaves its message in error while the job continues. Callers should therefore look at both,
// and pass error in empty, since it is never cleared here.
bool PrintSample(HDC hdc, const WCHAR* documentName, std::string& error) {
  DOCINFOW doc = {};
  doc.cbSize = sizeof(doc);
  doc.lpszDocName = documentName;
  if (StartDocW(hdc, &doc) <= 0) {
    error = "StartDoc failed (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  bool ok = true;
  for (int page = 0; page < kSamplePages && ok; ++page) {
    if (StartPage(hdc) <= 0) {
      error = "StartPage failed (error " + std::to_string(GetLastError()) + ")";
      ok = false;
      break;
    }
    // A string per page lets the first drawing error be kept; a StartPage or EndPage failure
    // overwrites it, as that one ends the job.
    std::string drawError;
    // A drawing call the device cannot take is reported, the page still ends.
    if (!DrawSamplePage(hdc, page, drawError) && error.empty()) error = drawError;
    if (EndPage(hdc) <= 0) {
      error = "EndPage failed (error " + std::to_string(GetLastError()) + ")";
      ok = false;
    }
  }
  if (!ok) {
    // A started job must be ended or aborted. A failed StartDocW returns earlier because there is
    // no job to abort.
    AbortDoc(hdc);
    return false;
  }
  if (EndDoc(hdc) <= 0) {
    error = "EndDoc failed (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  return true;
}

}  // namespace qvdemo
