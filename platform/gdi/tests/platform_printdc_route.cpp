// A printer DC's document: events and DDI calls in order, the driver's bytes in the output file,
// the abort procedure, and escapes reaching the interface DLL before the driver.
#include <gtest/gtest.h>

#include <windows.h>
#include <winddiui_events.h>

#include <string>

#include "fixtures/printdc/printdc_machine.h"
#include "gdi/printer_dc.h"

namespace {

using PrintDcRoute = PrintDcMachine;

HDC openPrinterDc() { return CreateDCW(nullptr, u"Caps Printer", nullptr, nullptr); }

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
  writeFile("C:\\printdc.log", "");
  DOCINFOW info = docInfo(u"C:\\route.prn");
  int job = StartDocW(hdc, &info);
  ASSERT_GT(job, 0) << GetLastError();
  for (int page = 0; page < 2; ++page) {
    EXPECT_GT(StartPage(hdc), 0);
    EXPECT_GT(EndPage(hdc), 0);
  }
  EXPECT_GT(EndDoc(hdc), 0);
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

TEST_F(PrintDcRoute, StepsOutOfOrderOrOnAnInfoContextFail) {
  HDC hdc = openPrinterDc();
  ASSERT_NE(hdc, nullptr);
  EXPECT_EQ(StartPage(hdc), SP_ERROR);
  EXPECT_EQ(EndDoc(hdc), SP_ERROR);
  DOCINFOW info = docInfo(u"C:\\order.prn");
  ASSERT_GT(StartDocW(hdc, &info), 0);
  EXPECT_EQ(StartDocW(hdc, &info), SP_ERROR);
  EXPECT_EQ(EndPage(hdc), SP_ERROR);
  EXPECT_GT(AbortDoc(hdc), 0);
  EXPECT_TRUE(DeleteDC(hdc));

  HDC ic = CreateICW(nullptr, u"Caps Printer", nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  EXPECT_EQ(StartDocW(ic, &info), SP_ERROR);
  EXPECT_TRUE(DeleteDC(ic));
}

TEST_F(PrintDcRoute, StartDocRefusedByTheHandlerFails) {
  writeFile("C:\\printdc_answers.txt", "5 -1\n");
  HDC hdc = openPrinterDc();
  ASSERT_NE(hdc, nullptr);
  writeFile("C:\\printdc.log", "");
  DOCINFOW info = docInfo(u"C:\\refused.prn");
  EXPECT_EQ(StartDocW(hdc, &info), SP_ERROR);
  EXPECT_EQ(log(), "event 5\n");
  EXPECT_TRUE(DeleteDC(hdc));
}

BOOL CALLBACK stopPrinting(HDC, int) { return FALSE; }

TEST_F(PrintDcRoute, AbortProcedureStopsTheDocument) {
  HDC hdc = openPrinterDc();
  ASSERT_NE(hdc, nullptr);
  DOCINFOW info = docInfo(u"C:\\aborted.prn");
  ASSERT_GT(StartDocW(hdc, &info), 0);
  ASSERT_GT(SetAbortProc(hdc, &stopPrinting), 0);
  writeFile("C:\\printdc.log", "");
  EXPECT_EQ(StartPage(hdc), SP_ERROR);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
  EXPECT_EQ(log(), "event 9\nddi EndDoc 1\nddi DisableSurface\n");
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
  EXPECT_EQ(ExtEscape(hdc, 4122, sizeof(in), in, 0, nullptr), 1);
  EXPECT_EQ(log(), "event 11 4122\nddi Escape 4122\n");

  writeFile("C:\\printdc_answers.txt", "11 -1\n");
  writeFile("C:\\printdc.log", "");
  EXPECT_EQ(ExtEscape(hdc, 4122, sizeof(in), in, 0, nullptr), -1);
  EXPECT_EQ(log(), "event 11 4122\n");
  EXPECT_EQ(ExtEscape(hdc, 4122, -1, in, 0, nullptr), -1);
  EXPECT_TRUE(DeleteDC(hdc));
}

}  // namespace
