// A printer DC's document: events and DDI calls in order, the driver's bytes in the output file,
// the abort procedure, and escapes reaching the interface DLL before the driver.
#include <gtest/gtest.h>

#include <windows.h>
#include <winddiui_events.h>

#include <string>
#include <vector>

#include "fixtures/printdc/printdc_machine.h"
#include "gdi/printer_dc.h"
#include "qvtesting/fonts.h"

namespace {

using PrintDcRoute = PrintDcMachine;

// Gives a DC that the caller must release with DeleteDC. It is null when the printer cannot be
// opened, so each test asserts on it before going further.
HDC openPrinterDc() { return CreateDCW(nullptr, u"Caps Printer", nullptr, nullptr); }

// The structure keeps the output pointer as given, so the string must outlive the StartDocW call.
// A null output names no file and sends the job to the printer's port. The document name comes
// back in the driver's StartDoc line of the log.
DOCINFOW docInfo(LPCWSTR output) {
  DOCINFOW info = {};
  info.cbSize = sizeof(info);
  info.lpszDocName = u"Route";
  info.lpszOutput = output;
  return info;
}

TEST_F(PrintDcRoute, TwoPageJobLogsEventsAndCallsInOrderAndWritesTheBytes) {
  HDC hdc = openPrinterDc();
  ASSERT_NE(hdc, nullptr) << GetLastError();
  // Emptying the log after the DC is made drops whatever its creation wrote, so the comparison
  // below starts at StartDocW's first event.
  writeFile("C:\\printdc.log", "");
  DOCINFOW info = docInfo(u"C:\\route.prn");
  // The job number is kept because the driver is handed it, and the expected StartDoc line is
  // built from it.
  int job = StartDocW(hdc, &info);
  ASSERT_GT(job, 0) << GetLastError();
  for (int page = 0; page < 2; ++page) {
    EXPECT_GT(StartPage(hdc), 0);
    EXPECT_GT(EndPage(hdc), 0);
  }
  EXPECT_GT(EndDoc(hdc), 0);
  // Event 5 comes before the surface exists, the driver's StartDoc runs with the surface enabled,
  // and event 13 follows once the driver has accepted. At the end the driver's EndDoc precedes the
  // loss of the surface, and event 12 closes the job. The 0 after EndDoc marks a normal end; an
  // aborted job logs 1 there.
  EXPECT_EQ(log(), "event 5\n"
                   "ddi EnableSurface\n"
                   "ddi StartDoc Route " + std::to_string(job) + "\n"
                   "event 13\n"
                   "event 6\nddi StartPage\nevent 7\nddi SendPage\n"
                   "event 6\nddi StartPage\nevent 7\nddi SendPage\n"
                   "event 8\n"
                   "ddi EndDoc 0\n"
                   "ddi DisableSurface\n"
                   "event 12\n");
  EXPECT_EQ(readFile("C:\\route.prn"), "PAGE 1\nPAGE 2\n");
  EXPECT_TRUE(DeleteDC(hdc));
}

TEST_F(PrintDcRoute, AJobWithoutAnOutputFileReachesThePrintersPort) {
  // PRINTER_INFO_2W takes writable pointers, so the strings are named locals rather than literals,
  // and they stay alive until AddPrinterW has returned.
  std::u16string name = u"Port Printer", port = u"LPT1:", driver = u"Print DC Driver", processor = u"WinPrint";
  PRINTER_INFO_2W p = {};
  p.pPrinterName = name.data();
  p.pPortName = port.data();
  p.pDriverName = driver.data();
  p.pPrintProcessor = processor.data();
  HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  ASSERT_NE(added, nullptr) << GetLastError();
  // This gives up the handle, not the printer, which stays installed for CreateDCW to find by
  // name.
  ClosePrinter(added);

  HDC hdc = CreateDCW(nullptr, u"Port Printer", nullptr, nullptr);
  ASSERT_NE(hdc, nullptr) << GetLastError();
  DOCINFOW info = docInfo(nullptr);
  ASSERT_GT(StartDocW(hdc, &info), 0);
  for (int page = 0; page < 2; ++page) {
    ASSERT_GT(StartPage(hdc), 0);
    ASSERT_GT(EndPage(hdc), 0);
  }
  ASSERT_GT(EndDoc(hdc), 0);
  EXPECT_TRUE(DeleteDC(hdc));
  // The port is asked for without the colon that pPortName carries. The bytes are those the file
  // route produces for two pages.
  EXPECT_EQ(portData("LPT1"), "PAGE 1\nPAGE 2\n");
}

TEST_F(PrintDcRoute, StepsOutOfOrderOrOnAnInfoContextFail) {
  HDC hdc = openPrinterDc();
  ASSERT_NE(hdc, nullptr);
  // With no document open, both steps fail and leave the DC usable, as the successful StartDocW
  // below shows.
  EXPECT_EQ(StartPage(hdc), SP_ERROR);
  EXPECT_EQ(EndDoc(hdc), SP_ERROR);
  DOCINFOW info = docInfo(u"C:\\order.prn");
  ASSERT_GT(StartDocW(hdc, &info), 0);
  // A second StartDocW is refused without ending the first document: AbortDoc still finds one to
  // abort. EndPage fails in between because no page was started.
  EXPECT_EQ(StartDocW(hdc, &info), SP_ERROR);
  EXPECT_EQ(EndPage(hdc), SP_ERROR);
  EXPECT_GT(AbortDoc(hdc), 0);
  EXPECT_TRUE(DeleteDC(hdc));

  // An information context answers questions about the printer but cannot carry a document, so the
  // same DOCINFOW that worked above is refused here.
  HDC ic = CreateICW(nullptr, u"Caps Printer", nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  EXPECT_EQ(StartDocW(ic, &info), SP_ERROR);
  EXPECT_TRUE(DeleteDC(ic));
}

TEST_F(PrintDcRoute, StartDocRefusedByTheHandlerFails) {
  // A line of this file pairs an event number with the handler's answer, so event 5 is answered
  // with -1.
  writeFile("C:\\printdc_answers.txt", "5 -1\n");
  HDC hdc = openPrinterDc();
  ASSERT_NE(hdc, nullptr);
  writeFile("C:\\printdc.log", "");
  DOCINFOW info = docInfo(u"C:\\refused.prn");
  EXPECT_EQ(StartDocW(hdc, &info), SP_ERROR);
  // The handler's -1 ends StartDocW at once: the driver gets neither EnableSurface nor StartDoc,
  // and no later event is sent.
  EXPECT_EQ(log(), "event 5\n");
  EXPECT_TRUE(DeleteDC(hdc));
}

TEST_F(PrintDcRoute, ADriversRefusalFailsTheStep) {
  // The four numbers are the outcomes of the steps in calling order, with 1 for success. A refused
  // StartDoc makes the later steps fail too, since no document is open. A refused StartPage fails
  // EndPage as well, but the document stays open and EndDoc succeeds.
  struct Case {
    const char* mode;
    int startDoc, startPage, endPage, endDoc;
  } cases[] = {
      {"refuse:startdoc", SP_ERROR, SP_ERROR, SP_ERROR, SP_ERROR},
      {"refuse:startpage", 1, SP_ERROR, SP_ERROR, 1},
      {"refuse:sendpage", 1, 1, SP_ERROR, 1},
      {"refuse:enddoc", 1, 1, 1, SP_ERROR},
  };
  for (const Case& c : cases) {
    // The mode is written before the DC is opened, and every case opens its own DC, so one case's
    // refusal cannot leak into the next.
    writeFile("C:\\printdc_mode.txt", c.mode);
    HDC hdc = openPrinterDc();
    ASSERT_NE(hdc, nullptr) << c.mode;
    DOCINFOW info = docInfo(u"C:\\refused.prn");
    // Success is any positive number, such as a job number, so the result is folded to 1 or
    // SP_ERROR before the comparison. A return of 0 would count as a failure.
    EXPECT_EQ(StartDocW(hdc, &info) > 0 ? 1 : SP_ERROR, c.startDoc) << c.mode;
    EXPECT_EQ(StartPage(hdc) > 0 ? 1 : SP_ERROR, c.startPage) << c.mode;
    EXPECT_EQ(EndPage(hdc) > 0 ? 1 : SP_ERROR, c.endPage) << c.mode;
    EXPECT_EQ(EndDoc(hdc) > 0 ? 1 : SP_ERROR, c.endDoc) << c.mode;
    EXPECT_TRUE(DeleteDC(hdc)) << c.mode;
  }
}

TEST_F(PrintDcRoute, DrawEscapeGoesStraightToTheDriver) {
  HDC hdc = openPrinterDc();
  ASSERT_NE(hdc, nullptr);
  writeFile("C:\\printdc.log", "");
  char in[4] = {};
  // The 5 is the driver's own return value handed back unchanged. The log shows 0x3000 in decimal,
  // 12288, followed by the input size, and has no event line.
  EXPECT_EQ(DrawEscape(hdc, 0x3000, sizeof(in), in), 5);
  // A negative size is rejected before the driver is called, which is why the log holds a single
  // line for the two calls.
  EXPECT_EQ(DrawEscape(hdc, 0x3000, -1, in), -1);
  EXPECT_EQ(log(), "ddi DrawEscape 12288 4 none 0,0,4700,6200\n");
  DOCINFOW info = docInfo(u"C:\\draw.prn");
  ASSERT_GT(StartDocW(hdc, &info), 0);
  writeFile("C:\\printdc.log", "");
  // Within a document the driver gets a clip covering the whole page, even before StartPage;
  // outside one the log says none. A size of 0 with a null buffer is valid input.
  EXPECT_EQ(DrawEscape(hdc, 0x3000, 0, nullptr), 5);
  EXPECT_EQ(log(), "ddi DrawEscape 12288 0 clip 1 0,0,4700,6200 0,0,4700,6200\n");
  EXPECT_GT(AbortDoc(hdc), 0);
  EXPECT_TRUE(DeleteDC(hdc));
}

TEST_F(PrintDcRoute, ResetDcBetweenPagesMakesANewPdevOnTheSameDc) {
  HDC hdc = openPrinterDc();
  ASSERT_NE(hdc, nullptr);
  DOCINFOW info = docInfo(u"C:\\reset.prn");
  ASSERT_GT(StartDocW(hdc, &info), 0);
  ASSERT_GT(StartPage(hdc), 0);
  DEVMODEW dm = {};
  dm.dmSize = sizeof(dm);
  dm.dmFields = DM_ORIENTATION;
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  // The refusal leaves the page open, so the EndPage that follows still succeeds.
  EXPECT_EQ(ResetDCW(hdc, &dm), nullptr);  // not within a page
  ASSERT_GT(EndPage(hdc), 0);
  writeFile("C:\\printdc.log", "");
  // Success returns the same handle, so callers keep their DC while the PDEV behind it is
  // replaced.
  EXPECT_EQ(ResetDCW(hdc, &dm), hdc);
  // The new PDEV is enabled and completed before the old one is disabled, because ResetPDEV needs
  // both alive to carry state across. A document is open, so a new surface is enabled as well
  // before the old one goes. Landscape turns 4700x6200 into 6200x4700.
  EXPECT_EQ(log(), "event 3\n"
                   "ddi EnablePDEV Caps Printer Caps Printer\n"
                   "ddi CompletePDEV\n"
                   "ddi ResetPDEV 6200x4700\n"
                   "ddi EnableSurface\n"
                   "ddi DisableSurface\n"
                   "ddi DisablePDEV\n"
                   "event 4\n");
  EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 6200);
  EXPECT_EQ(GetDeviceCaps(hdc, VERTRES), 4700);
  ASSERT_GT(StartPage(hdc), 0);
  EXPECT_TRUE(PatBlt(hdc, 6000, 100, 100, 100, BLACKNESS));  // beyond the portrait page's width
  ASSERT_GT(EndPage(hdc), 0);
  ASSERT_GT(EndDoc(hdc), 0);
  // The page count survives the change of PDEV: the page printed after the reset is PAGE 2, not a
  // second PAGE 1.
  EXPECT_EQ(readFile("C:\\reset.prn"), "PAGE 1\nPAGE 2\n");
  EXPECT_TRUE(DeleteDC(hdc));

  // A handler's refusal leaves the DC as it was.
  HDC other = openPrinterDc();
  ASSERT_NE(other, nullptr);
  writeFile("C:\\printdc_answers.txt", "3 -1\n");
  EXPECT_EQ(ResetDCW(other, &dm), nullptr);
  EXPECT_EQ(GetDeviceCaps(other, HORZRES), 4700);
  EXPECT_TRUE(DeleteDC(other));

  // A DEVMODE the handler hands back is the one the new PDEV is made with.
  HDC swapped = openPrinterDc();
  ASSERT_NE(swapped, nullptr);
  writeFile("C:\\printdc_answers.txt", "3 2\n");
  writeFile("C:\\printdc.log", "");
  // No DEVMODE is passed, so the landscape result can come only from the handler's answer.
  EXPECT_EQ(ResetDCW(swapped, nullptr), swapped);
  // Unlike the reset inside a document, this one has no EnableSurface or DisableSurface line,
  // since the surface is first enabled by StartDocW.
  EXPECT_EQ(log(), "event 3\n"
                   "ddi EnablePDEV Caps Printer Caps Printer\n"
                   "ddi CompletePDEV\n"
                   "ddi ResetPDEV 6200x4700\n"
                   "ddi DisablePDEV\n"
                   "event 4\n");
  EXPECT_EQ(GetDeviceCaps(swapped, HORZRES), 6200);
  EXPECT_TRUE(DeleteDC(swapped));
}

// Returning FALSE from an abort procedure asks for the document to be cancelled.
BOOL CALLBACK stopPrinting(HDC, int) { return FALSE; }

TEST_F(PrintDcRoute, AbortProcedureStopsTheDocument) {
  HDC hdc = openPrinterDc();
  ASSERT_NE(hdc, nullptr);
  DOCINFOW info = docInfo(u"C:\\aborted.prn");
  ASSERT_GT(StartDocW(hdc, &info), 0);
  ASSERT_GT(SetAbortProc(hdc, &stopPrinting), 0);
  writeFile("C:\\printdc.log", "");
  // StartPage consults the procedure first and, on FALSE, aborts the document itself: event 9, the
  // driver's EndDoc with 1, then the surface. The driver is never asked to start the page.
  EXPECT_EQ(StartPage(hdc), SP_ERROR);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
  EXPECT_EQ(log(), "event 9\nddi EndDoc 1\nddi DisableSurface\n");
  // The error is cleared so that the check after EndDoc proves EndDoc set it, rather than finding
  // the value StartPage left.
  SetLastError(0);
  EXPECT_EQ(EndDoc(hdc), SP_ERROR);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
  EXPECT_TRUE(DeleteDC(hdc));
}

TEST_F(PrintDcRoute, ExtEscapeReachesTheEventHandlerBeforeTheDriver) {
  HDC hdc = openPrinterDc();
  ASSERT_NE(hdc, nullptr);
  writeFile("C:\\printdc.log", "");
  char in[2] = {};
  // The handler sees the escape number with event 11 first, and the 1 returned is the result once
  // the driver's Escape has run.
  EXPECT_EQ(ExtEscape(hdc, 4122, sizeof(in), in, 0, nullptr), 1);
  EXPECT_EQ(log(), "event 11 4122\nddi Escape 4122\n");

  // Without a font to realise, a font escape fails before the driver is asked.
  writeFile("C:\\printdc.log", "");
  SetLastError(0);
  EXPECT_EQ(ExtEscape(hdc, 0x101, sizeof(in), in, 0, nullptr), -1);
  EXPECT_NE(GetLastError(), DWORD(0));
  EXPECT_EQ(log(), "event 11 257\n");

  // The font escapes and their queries go to DrvFontManagement, after the event all the same.
  ASSERT_TRUE(qvtest::installFonts(machine(), {"LiberationSans-Regular.ttf"}));
  writeFile("C:\\printdc.log", "");
  // The same call on the same DC now succeeds, so the earlier failure to realise a font was not
  // remembered.
  EXPECT_EQ(ExtEscape(hdc, 0x101, sizeof(in), in, 0, nullptr), 7);
  DWORD asked = 0x101;
  // The query is routed by the escape it asks about: 0x101 is a font escape, so FontManagement
  // gets it, logged as 8 with 257 as the number asked for. It needs no font, hence none in the
  // log.
  EXPECT_EQ(ExtEscape(hdc, QUERYESCSUPPORT, sizeof(asked), reinterpret_cast<LPCSTR>(&asked), 0, nullptr), 1);
  EXPECT_EQ(log(), "event 11 257\nddi FontManagement 257 font 4\nevent 11 8\nddi FontManagement 8 none 257\n");

  writeFile("C:\\printdc_answers.txt", "11 -1\n");
  writeFile("C:\\printdc.log", "");
  // An answer of -1 to event 11 makes the escape fail before the driver's Escape is called.
  EXPECT_EQ(ExtEscape(hdc, 4122, sizeof(in), in, 0, nullptr), -1);
  EXPECT_EQ(log(), "event 11 4122\n");
  EXPECT_EQ(ExtEscape(hdc, 4122, -1, in, 0, nullptr), -1);
  EXPECT_TRUE(DeleteDC(hdc));
}

}  // namespace

namespace {

// A page of drawing through each kind of call, on a printer DC whose driver hooks them.
class PrintDcDrawing : public PrintDcMachine {
 protected:
  // Leaves a document with its first page open. The fonts and the mode are in place before the DC
  // is made, and the log is emptied last, so a test's expected text starts at its first drawing
  // call. gtest's ASSERT macros need a void function, so this uses EXPECT and returns null for the
  // caller to assert on.
  HDC startJob(const char* mode) {
    EXPECT_TRUE(qvtest::installFonts(machine(), {"LiberationSans-Regular.ttf"}));
    writeFile("C:\\printdc_mode.txt", mode);
    HDC hdc = CreateDCW(nullptr, u"Caps Printer", nullptr, nullptr);
    EXPECT_NE(hdc, nullptr) << GetLastError();
    if (!hdc) return nullptr;
    DOCINFOW info = docInfo(u"C:\\drawing.prn");
    EXPECT_GT(StartDocW(hdc, &info), 0);
    EXPECT_GT(StartPage(hdc), 0);
    writeFile("C:\\printdc.log", "");
    return hdc;
  }
  // Ends the page and document that startJob opened and deletes the DC, so fonts, brushes and
  // bitmaps should be deselected before it is called.
  void endJob(HDC hdc) {
    EXPECT_GT(EndPage(hdc), 0);
    EXPECT_GT(EndDoc(hdc), 0);
    EXPECT_TRUE(DeleteDC(hdc));
  }
};

// A negative height sets the em rather than the cell, so the em is 100 units. The caller owns the
// font and must select it out before deleting it.
HFONT textFont(bool underline, bool strikeOut) {
  LOGFONTW lf = {};
  lf.lfHeight = -100;
  lf.lfUnderline = underline;
  lf.lfStrikeOut = strikeOut;
  // copy writes no terminator; the zeroed structure supplies it, and stopping at LF_FACESIZE - 1
  // keeps the last element free for it.
  std::u16string(u"Liberation Sans").copy(lf.lfFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

TEST_F(PrintDcDrawing, LinesFillsBlitsAndGradientsReachTheHookedFunctions) {
  HDC hdc = startJob("hooks");
  ASSERT_NE(hdc, nullptr);
  MoveToEx(hdc, 100, 200, nullptr);
  EXPECT_TRUE(LineTo(hdc, 900, 200));
  // A rectangle becomes two calls, fill first and outline over it. Its right and bottom edges are
  // exclusive, so 500,700 reaches the driver as 499,699.
  EXPECT_TRUE(Rectangle(hdc, 100, 300, 500, 700));
  EXPECT_TRUE(PatBlt(hdc, 1000, 1000, 200, 100, BLACKNESS));
  HDC memory = CreateCompatibleDC(hdc);
  HBITMAP bitmap = CreateBitmap(16, 8, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  EXPECT_TRUE(BitBlt(hdc, 2000, 100, 16, 8, memory, 0, 0, SRCCOPY));
  // A copying stretch reaches DrvStretchBlt, which the driver hooks rather than DrvStretchBltROP.
  EXPECT_TRUE(StretchBlt(hdc, 2100, 100, 64, 32, memory, 0, 0, 16, 8, SRCCOPY));
  // The second vertex is at 110,220, while the bounds in the log end at 111,221, one past it,
  // because those are exclusive.
  TRIVERTEX v[2] = {{10, 20, 0, 0, 0, 0}, {110, 220, 0xFF00, 0xFF00, 0xFF00, 0}};
  GRADIENT_RECT r = {0, 1};
  EXPECT_TRUE(GradientFill(hdc, v, 2, &r, 1, GRADIENT_FILL_RECT_H));
  // The mix and rop numbers hold the operation twice, once per byte: 3341 is 0x0D0D, the copy pen
  // mix, and 52428 is 0xCCCC, from SRCCOPY.
  EXPECT_EQ(log(), "ddi StrokePath 100,200,900,200 clip 1 0,0,4700,6200 brush 0 width 1 mix 3341\n"
                   "ddi FillPath 100,300,499,699 clip 1 0,0,4700,6200 brush 1 mix 3341 1\n"
                   "ddi StrokePath 100,300,499,699 clip 1 0,0,4700,6200 brush 0 width 1 mix 3341\n"
                   "ddi BitBlt 1000,1000,1200,1100 clip 1 0,0,4700,6200 rop 0\n"
                   "ddi BitBlt 2000,100,2016,108 clip 1 0,0,4700,6200 rop 52428 source 16x8 at 0,0 xlate 01\n"
                   "ddi StretchBlt 2100,100,2164,132 from 0,0,16,8 clip 1 0,0,4700,6200 source 16 mode 1\n"
                   "ddi GradientFill 2 1 mode 0 10,20,111,221 clip 1 0,0,4700,6200 10,20 110,220\n");
  // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  endJob(hdc);
}

TEST_F(PrintDcDrawing, TextReachesDrvTextOutWithTheFontGlyphsAndRectangles) {
  HDC hdc = startJob("hooks");
  ASSERT_NE(hdc, nullptr);
  // The text's top is at 2010 and the log's baseline at 2101, an ascent of 91. Natural widths end
  // the box at 288; five widths of 50 end it at 60 + 250 = 310. Placement shows in accel, which
  // drops from 3 to 2 when the caller gives widths.
  struct Case {
    bool underline, strikeOut, opaqueRect, widths;
    const char* expected;
  } cases[] = {
      // ETO_OPAQUE's rectangle, the underline as an extra rectangle, default placement.
      {true, false, true, false,
       "ddi GetGlyphMode 4\n"
       "ddi TextOut 5 glyphs at 60,2101 first 43 accel 3 font 4 clip 1 0,0,4700,6200 opaque 50,2000,1500,2200 "
       "fore 0 back 1 mix 3341 extra 60,2104,288,2111\n"},
      // The opaque background mode fills the text's box; underline and strike-out both go.
      {true, true, false, false,
       "ddi GetGlyphMode 4\n"
       "ddi TextOut 5 glyphs at 60,2101 first 43 accel 3 font 4 clip 1 0,0,4700,6200 opaque 60,2010,288,2122 "
       "fore 0 back 1 mix 3341 extra 60,2104,288,2111 extra 60,2075,288,2080\n"},
      // The caller's widths: no default placement.
      {false, false, false, true,
       "ddi GetGlyphMode 4\n"
       "ddi TextOut 5 glyphs at 60,2101 first 43 accel 2 font 4 clip 1 0,0,4700,6200 opaque 60,2010,310,2122 "
       "fore 0 back 1 mix 3341\n"},
  };
  for (const Case& c : cases) {
    HFONT font = textFont(c.underline, c.strikeOut);
    HGDIOBJ old = SelectObject(hdc, font);
    // The log is emptied after the font is selected, yet GetGlyphMode still appears, so the font
    // is realised by the text call and not by SelectObject.
    writeFile("C:\\printdc.log", "");
    RECT box = {50, 2000, 1500, 2200};
    INT dx[5] = {50, 50, 50, 50, 50};
    EXPECT_TRUE(ExtTextOutW(hdc, 60, 2010, c.opaqueRect ? ETO_OPAQUE : 0, c.opaqueRect ? &box : nullptr, u"Hello", 5,
                            c.widths ? dx : nullptr));
    EXPECT_EQ(log(), c.expected);
    SelectObject(hdc, old);
    DeleteObject(font);
  }
  endJob(hdc);
}

TEST_F(PrintDcDrawing, ThePrintersOwnFontsReachDrvTextOutAsDeviceFonts) {
  HDC hdc = startJob("hooks devicefont");
  ASSERT_NE(hdc, nullptr);
  LOGFONTW lf = {};
  lf.lfHeight = -100;
  lf.lfUnderline = TRUE;
  std::u16string(u"printer mono").copy(lf.lfFaceName, LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(hdc, font);
  EXPECT_TRUE(TextOutW(hdc, 100, 200, u"AB?", 3));
  // From here y is the baseline, not the top. The first text, at 200, has its baseline at 200 + 80
  // = 280; the next, at 500, has it at 500 and its box from 420 to 520.
  SetTextAlign(hdc, TA_BASELINE);
  // ETO_GLYPH_INDEX makes the character a glyph number, so glyph 5 reaches the driver unmapped.
  EXPECT_TRUE(ExtTextOutW(hdc, 100, 500, ETO_GLYPH_INDEX, nullptr, u"\x0005", 1, nullptr));
  // The faces are read once; the em is 100 pixels, the ascent 80 and the descent 20.
  EXPECT_EQ(log(), "ddi QueryFont 1\n"
                   "ddi QueryFontTree 1 3\n"
                   "ddi GetGlyphMode 2\n"
                   "ddi QueryAdvanceWidths 0 1 face 1\n"
                   "ddi QueryAdvanceWidths 0 1 face 1\n"
                   "ddi QueryAdvanceWidths 0 1 face 1\n"
                   "ddi TextOut 3 glyphs at 100,280 first 34 accel 3 font 2 face 1 clip 1 0,0,4700,6200 "
                   "opaque 100,200,190,300 fore 0 back 1 mix 3341 extra 100,290,190,295\n"
                   "ddi QueryAdvanceWidths 0 1 face 1\n"
                   "ddi TextOut 1 glyphs at 100,500 first 5 accel 259 font 2 face 1 clip 1 0,0,4700,6200 "
                   "opaque 100,420,130,520 fore 0 back 1 mix 3341 extra 100,510,130,515\n");
  // The device font answers for its metrics and its transform of design units to pixels.
  qv::gdi::PrinterDc* pdc = qv::gdi::printerDc(hdc);
  ASSERT_NE(pdc, nullptr);
  // Two text calls with one font leave one entry, so the realised device font is reused. The
  // assertion also guards the index below.
  ASSERT_EQ(pdc->deviceFonts.size(), 1u);
  FONTOBJ* pfo = &pdc->deviceFonts[0]->fo;
  ASSERT_NE(FONTOBJ_pifi(pfo), nullptr);
  EXPECT_EQ(FONTOBJ_pifi(pfo)->fwdWinAscender, 800);
  // The transform scales by 100/1000, so 1000,500 design units become 100,50 pixels. The same
  // scale turns the ascender of 800 into the 80 pixels seen in the log.
  POINTL em = {1000, 500}, pixels = {};
  EXPECT_TRUE(XFORMOBJ_bApplyXform(FONTOBJ_pxoGetXform(pfo), XF_LTOL, 1, &em, &pixels));
  EXPECT_EQ(pixels.x, 100);
  EXPECT_EQ(pixels.y, 50);
  // A FONTOBJ that belongs to no device font must give null from all three lookups, not data read
  // from beyond it.
  FONTOBJ other = {};
  EXPECT_EQ(qv::gdi::deviceFontMetrics(&other), nullptr);
  EXPECT_EQ(qv::gdi::deviceFontXform(&other), nullptr);
  EXPECT_EQ(FONTOBJ_pifi(&other), nullptr);

  // The font escapes get the device font too.
  writeFile("C:\\printdc.log", "");
  EXPECT_EQ(ExtEscape(hdc, 0x101, 0, nullptr, 0, nullptr), 7);
  EXPECT_EQ(log(), "event 11 257\nddi FontManagement 257 font 2\n");
  SelectObject(hdc, old);
  DeleteObject(font);
  endJob(hdc);
}

TEST_F(PrintDcDrawing, AnAbortedBandedPageIsNeverPlayed) {
  HDC hdc = startJob("hooks banding");
  ASSERT_NE(hdc, nullptr);
  // While banding, this is recorded rather than sent to the driver, and AbortDoc drops the
  // recording: the log has no FillPath or StrokePath.
  EXPECT_TRUE(Rectangle(hdc, 100, 1500, 500, 1700));
  EXPECT_GT(AbortDoc(hdc), 0);
  EXPECT_EQ(log(), "event 9\nddi EndDoc 1\nddi DisableSurface\n");
  // The next document starts with an empty page.
  DOCINFOW info = docInfo(u"C:\\again.prn");
  ASSERT_GT(StartDocW(hdc, &info), 0);
  ASSERT_GT(StartPage(hdc), 0);
  writeFile("C:\\printdc.log", "");
  ASSERT_GT(EndPage(hdc), 0);
  // An empty page still goes through all its bands. Tops of 0, 1600, 3200 and 4800 cover the 6200
  // rows, and -1 says there are no more; a leftover rectangle would show up between these lines.
  EXPECT_EQ(log(), "event 7\nddi StartBanding\nddi NextBand 1600\nddi NextBand 3200\nddi NextBand 4800\n"
                   "ddi NextBand -1\n");
  ASSERT_GT(EndDoc(hdc), 0);
  EXPECT_TRUE(DeleteDC(hdc));
  EXPECT_EQ(readFile("C:\\again.prn"), "PAGE 1\n");
}

TEST_F(PrintDcDrawing, CurvesAreFlattenedForDriversWithoutBeziers) {
  struct Case {
    const char* mode;
    const char* expected;
  } cases[] = {
      // Flattened, the figure reaches only as far as the curve does, not its control points.
      {"hooks", "ddi FillPath 100,300,400,700 clip 1 0,0,4700,6200 brush 1 mix 3341 1\n"},
      {"hooks beziers", "ddi FillPath 100,300,500,700 clip 1 0,0,4700,6200 brush 1 mix 3341 1 curves\n"},
  };
  for (const Case& c : cases) {
    HDC hdc = startJob(c.mode);
    ASSERT_NE(hdc, nullptr);
    SelectObject(hdc, GetStockObject(NULL_PEN));
    // The curve's rightmost point is at its middle, (100 + 3*500 + 3*500 + 100) / 8 = 400. The
    // flattened path therefore ends at 400, while the unflattened one is bounded by the control
    // points at 500.
    POINT curve[4] = {{100, 300}, {500, 300}, {500, 700}, {100, 700}};
    ASSERT_TRUE(BeginPath(hdc));
    EXPECT_TRUE(PolyBezier(hdc, curve, 4));
    ASSERT_TRUE(EndPath(hdc));
    EXPECT_TRUE(FillPath(hdc));
    EXPECT_EQ(log(), c.expected) << c.mode;
    endJob(hdc);
  }
}

TEST_F(PrintDcDrawing, DeclinedCallsFallBackToTheEngine) {
  HDC hdc = startJob("hooks decline");
  ASSERT_NE(hdc, nullptr);
  // A fresh 1-bpp page is all zero bits, black; the white brush's fill lands on it all the same.
  EXPECT_EQ(GetPixel(hdc, 300, 500), RGB(0, 0, 0));
  SelectObject(hdc, GetStockObject(NULL_PEN));
  EXPECT_TRUE(Rectangle(hdc, 100, 300, 500, 700));
  EXPECT_EQ(log(), "ddi FillPath 100,300,499,699 clip 1 0,0,4700,6200 brush 1 mix 3341 1\n");
  // The log shows the driver was asked, and the pixel shows that the engine then did the fill
  // itself.
  EXPECT_EQ(GetPixel(hdc, 300, 500), RGB(255, 255, 255));
  endJob(hdc);
}

TEST_F(PrintDcDrawing, SolidBrushesTakeTheDriversDitherOrTheDitherFormatsPalette) {
  struct Case {
    const char* mode;
    const char* expected;
  } cases[] = {
      // Without dithering the white brush is the 1-bpp surface's index 1.
      {"hooks", "ddi Paint clip 1 100,300,500,700 brush 1 mix 3341\n"},
      // A driver that dithers is asked for the colour and its index is the brush's.
      {"hooks dither", "ddi DitherColor 2 16777215\nddi Paint clip 1 100,300,500,700 brush 0 mix 3341\n"},
      // An 8-bit dither format without a palette of the driver's: the gray ramp's index of white.
      {"hooks gray8", "ddi Paint clip 1 100,300,500,700 brush 255 mix 3341\n"},
  };
  for (const Case& c : cases) {
    HDC hdc = startJob(c.mode);
    ASSERT_NE(hdc, nullptr);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    HRGN area = CreateRectRgn(100, 300, 500, 700);
    // FillRgn passes the region as the clip of a Paint call, which is why the log shows
    // 100,300,500,700 there instead of the page.
    EXPECT_TRUE(FillRgn(hdc, area, white)) << c.mode;
    EXPECT_EQ(log(), c.expected) << c.mode;
    DeleteObject(area);
    DeleteObject(white);
    endJob(hdc);
  }
}

TEST_F(PrintDcDrawing, BandsReplayThePageAtTheirOrigins) {
  HDC hdc = startJob("hooks banding");
  ASSERT_NE(hdc, nullptr);
  // Coordinates are replayed relative to the band's top. For the band at 1600, the rectangle's
  // 1500 and 1699 become -100 and 99; the part outside is left to the clip.
  EXPECT_TRUE(Rectangle(hdc, 100, 1500, 500, 1700));  // across the first two bands
  HFONT font = textFont(false, false);
  HGDIOBJ oldFont = SelectObject(hdc, font);
  EXPECT_TRUE(TextOutW(hdc, 60, 3250, u"Hi", 2));
  // A blit's source is copied: the bitmap may go before the page ends.
  HDC memory = CreateCompatibleDC(hdc);
  HBITMAP bitmap = CreateBitmap(16, 8, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  EXPECT_TRUE(BitBlt(hdc, 2000, 5000, 16, 8, memory, 0, 0, SRCCOPY));
  // Rows 3100 to 3300 cross the boundary at 3200. Both bands get the full stretch from the whole
  // 16x8 source, so the scaling does not change at the seam.
  EXPECT_TRUE(StretchBlt(hdc, 1000, 3100, 64, 200, memory, 0, 0, 16, 8, SRCCOPY));  // across two bands
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  SelectObject(hdc, oldFont);
  DeleteObject(font);
  // A hatch and a pattern brush are copied too: the pattern's bitmap and brush go at once.
  HBITMAP patternBits = CreateBitmap(8, 8, 1, 1, nullptr);
  // SetBitmapBits takes rows padded to 16 bits, so each 8-pixel row needs one data byte and one
  // filler. 0xA5 is the row 165 in the log.
  BYTE rows[16] = {0xA5, 0, 0xA5, 0, 0xA5, 0, 0xA5, 0, 0xA5, 0, 0xA5, 0, 0xA5, 0, 0xA5, 0};
  SetBitmapBits(patternBits, sizeof(rows), rows);
  HBRUSH pattern = CreatePatternBrush(patternBits);
  DeleteObject(patternBits);
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
  for (HBRUSH brush : {hatch, pattern}) {
    HGDIOBJ oldBrush = SelectObject(hdc, brush);
    EXPECT_TRUE(PatBlt(hdc, 3000, 5500, 64, 64, PATCOPY));
    SelectObject(hdc, oldBrush);
    DeleteObject(brush);
  }
  // Nothing is drawn before the page ends; realising the font (and the copy the page keeps of it)
  // asks how the driver wants glyphs.
  EXPECT_EQ(log(), "ddi GetGlyphMode 4\nddi GetGlyphMode 4\n");

  // EndPage replays the recording band by band. The last band has 6200 - 4800 = 1400 rows, so its
  // clip is shorter. Hatch and pattern brushes have no solid colour, shown as 4294967295, and the
  // driver realises them after the blit arrives.
  EXPECT_GT(EndPage(hdc), 0);
  EXPECT_EQ(log(),
            "ddi GetGlyphMode 4\n"
            "ddi GetGlyphMode 4\n"
            "event 7\n"
            "ddi StartBanding\n"
            "ddi FillPath 100,1500,499,1699 clip 1 0,0,4700,1600 brush 1 mix 3341 1\n"
            "ddi StrokePath 100,1500,499,1699 clip 1 0,0,4700,1600 brush 0 width 1 mix 3341\n"
            "ddi NextBand 1600\n"
            "ddi FillPath 100,-100,499,99 clip 1 0,0,4700,1600 brush 1 mix 3341 1\n"
            "ddi StrokePath 100,-100,499,99 clip 1 0,0,4700,1600 brush 0 width 1 mix 3341\n"
            "ddi TextOut 2 glyphs at 60,1741 first 43 accel 3 font 4 clip 1 0,0,4700,1600 opaque 60,1650,154,1762 "
            "fore 0 back 1 mix 3341\n"
            "ddi StretchBlt 1000,1500,1064,1700 from 0,0,16,8 clip 1 0,0,4700,1600 source 16 mode 1\n"
            "ddi NextBand 3200\n"
            "ddi TextOut 2 glyphs at 60,141 first 43 accel 3 font 4 clip 1 0,0,4700,1600 opaque 60,50,154,162 "
            "fore 0 back 1 mix 3341\n"
            "ddi StretchBlt 1000,-100,1064,100 from 0,0,16,8 clip 1 0,0,4700,1600 source 16 mode 1\n"
            "ddi NextBand 4800\n"
            "ddi BitBlt 2000,200,2016,208 clip 1 0,0,4700,1400 rop 52428 source 16x8 at 0,0 xlate 01\n"
            "ddi BitBlt 3000,700,3064,764 clip 1 0,0,4700,1400 rop 61680 brush 4294967295\n"
            "ddi RealizeBrush hatch 4 pattern 8x8 row 1 xlate 10\n"
            "ddi BitBlt 3000,700,3064,764 clip 1 0,0,4700,1400 rop 61680 brush 4294967295\n"
            "ddi RealizeBrush hatch 6 pattern 8x8 row 165 xlate 01\n"
            "ddi NextBand -1\n");
  EXPECT_GT(EndDoc(hdc), 0);
  EXPECT_TRUE(DeleteDC(hdc));
  // Four bands still make one page in the output.
  EXPECT_EQ(readFile("C:\\drawing.prn"), "PAGE 1\n");
}

}  // namespace
