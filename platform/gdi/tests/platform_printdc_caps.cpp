// A printer DC answers GetDeviceCaps from its driver's GDIINFO, raises its creation and deletion
// events, and refuses printers it cannot bind.
#include <gtest/gtest.h>

#include <windows.h>
#include <winddiui_events.h>
#include <winspool.h>
#include <winuser.h>

#include <string>
#include <vector>

#include "fixtures/printdc/printdc_machine.h"
#include "gdi/printer_dc.h"
#include "qvtesting/printers.h"

namespace {

using PrintDcCaps = PrintDcMachine;

// The figures hang together at 600 dots to the inch. The width of 4700 dots is 4700 / 600 * 25.4 =
// 199 mm, the 5100 dot sheet keeps 200 dots of margin on the left, and ASPECTXY is the diagonal of
// 600 by 600, 848.5 rounded to 849.
TEST_F(PrintDcCaps, DeviceCapsFollowTheDriversGdiInfo) {
  HDC hdc = CreateDCW(nullptr, u"Caps Printer", nullptr, nullptr);
  ASSERT_NE(hdc, nullptr) << GetLastError();
  struct Case {
    int index, expected;
  } cases[] = {
      {TECHNOLOGY, DT_RASPRINTER}, {HORZSIZE, 199},      {VERTSIZE, 262},         {HORZRES, 4700},
      {VERTRES, 6200},            {BITSPIXEL, 1},        {PLANES, 1},             {NUMCOLORS, 2},
      {LOGPIXELSX, 600},          {LOGPIXELSY, 600},     {PHYSICALWIDTH, 5100},   {PHYSICALHEIGHT, 6600},
      {PHYSICALOFFSETX, 200},     {PHYSICALOFFSETY, 150}, {ASPECTXY, 849},        {DRIVERVERSION, 0x4000},
  };
  for (const Case& c : cases) EXPECT_EQ(GetDeviceCaps(hdc, c.index), c.expected) << "index " << c.index;
  EXPECT_TRUE(DeleteDC(hdc));
}

// The log is compared as a whole, so an extra, missing or misplaced call fails the test. Event 1
// comes before the driver is enabled, event 2 once the PDEV is complete, and event 10 while the
// PDEV still exists. A DC and an IC differ only in the word logged with event 1.
TEST_F(PrintDcCaps, CreationAndDeletionRaiseEventsAroundTheDriver) {
  struct Case {
    bool info;
    const char* kind;
  } cases[] = {{false, "dc"}, {true, "ic"}};
  for (const Case& c : cases) {
    // The log is emptied for each case, since it would otherwise still hold the lines of the
    // previous one.
    writeFile("C:\\printdc.log", "");
    HDC hdc = c.info ? CreateICW(nullptr, u"Caps Printer", nullptr, nullptr)
                     : CreateDCW(nullptr, u"Caps Printer", nullptr, nullptr);
    ASSERT_NE(hdc, nullptr) << GetLastError();
    EXPECT_TRUE(DeleteDC(hdc));
    EXPECT_EQ(log(), std::string("event 1 Caps Printer ") + c.kind + "\n" +
                         "ddi EnableDriver " + std::to_string(0x00030100) + "\n"
                         "ddi EnablePDEV Caps Printer Caps Printer\n"
                         "ddi CompletePDEV\n"
                         "event 2\n"
                         "event 10\n"
                         "ddi DisablePDEV\n"
                         "ddi DisableDriver\n");
  }
}

TEST_F(PrintDcCaps, CreateDcPreFailureOrSilenceIsHonoured) {
  // A line pairs an event with the handler's answer, here -1 for event 1. Creation stops there,
  // and the log shows that the driver was not even enabled.
  writeFile("C:\\printdc_answers.txt", "1 -1\n");
  writeFile("C:\\printdc.log", "");
  EXPECT_EQ(CreateDCW(nullptr, u"Caps Printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(log(), "event 1 Caps Printer dc\n");

  // An answer of 0 ends the events for that DC: no CREATEDCPOST, no DELETEDC.
  writeFile("C:\\printdc_answers.txt", "1 0\n");
  writeFile("C:\\printdc.log", "");
  HDC hdc = CreateDCW(nullptr, u"Caps Printer", nullptr, nullptr);
  ASSERT_NE(hdc, nullptr);
  EXPECT_TRUE(DeleteDC(hdc));
  // Driver calls are still logged in this case, so the test searches for the two events instead of
  // comparing the whole log.
  EXPECT_EQ(log().find("event 2"), std::string::npos);
  EXPECT_EQ(log().find("event 10"), std::string::npos);

  // A driver that cannot make the PDEV fails the creation; the handler still hears CREATEDCPOST, without a DC.
  writeFile("C:\\printdc_answers.txt", "");
  writeFile("C:\\printdc_mode.txt", "refuse:pdev");
  writeFile("C:\\printdc.log", "");
  EXPECT_EQ(CreateDCW(nullptr, u"Caps Printer", nullptr, nullptr), nullptr);
  // No PDEV was made, so there is no DisablePDEV line, but the driver itself was enabled and has
  // to be disabled again.
  EXPECT_EQ(log(), "event 1 Caps Printer dc\n"
                   "ddi EnableDriver " + std::to_string(0x00030100) + "\n"
                   "ddi EnablePDEV Caps Printer Caps Printer\n"
                   "event 2 nodc\n"
                   "ddi DisableDriver\n");
  // The refusal would also hit the next creation, so it is lifted first.
  writeFile("C:\\printdc_mode.txt", "");

  // A DEVMODE the handler hands back is the one the PDEV is made with.
  writeFile("C:\\printdc_answers.txt", "1 2\n");
  hdc = CreateDCW(nullptr, u"Caps Printer", nullptr, nullptr);
  ASSERT_NE(hdc, nullptr);
  // The resolutions are the usual 4700 by 6200 swapped, which shows that the handler's DEVMODE
  // reached the driver although the caller passed none.
  EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 6200);
  EXPECT_EQ(GetDeviceCaps(hdc, VERTRES), 4700);
  EXPECT_TRUE(DeleteDC(hdc));
}

TEST_F(PrintDcCaps, UnknownPrintersAndStrayDriverFilesAreRefused) {
  // Clearing the error first keeps a code left by an earlier call from passing the check.
  SetLastError(0);
  EXPECT_EQ(CreateDCW(nullptr, u"No Such Printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));

  // A driver record whose graphics DLL is missing from the driver directory binds nothing.
  ASSERT_TRUE(qvtest::addTestDriver());
  HANDLE printer = qvtest::addTestPrinter(u"Stand-in Printer", u"FILE:");
  ASSERT_NE(printer, nullptr);
  // Closing the handle does not remove the printer, so its name can still be looked up below.
  ClosePrinter(printer);
  SetLastError(0);
  EXPECT_EQ(CreateDCW(nullptr, u"Stand-in Printer", nullptr, nullptr), nullptr);
  // The exact code is left open; the test asks only that the failure sets one.
  EXPECT_NE(GetLastError(), 0u);
}

}  // namespace

namespace {

// With a buffer the call fills in the values and answers their number; with a null buffer it
// answers only the number, so a caller can size the array first. Both calls show up in the log, so
// the second is not answered from a stored result.
TEST_F(PrintDcCaps, DeviceCapabilitiesReachTheInterfaceDll) {
  writeFile("C:\\printdc.log", "");
  WORD papers[2] = {};
  EXPECT_EQ(DeviceCapabilitiesW(u"Caps Printer", nullptr, 2, reinterpret_cast<LPWSTR>(papers), nullptr), 2);
  EXPECT_EQ(papers[0], 1);
  EXPECT_EQ(papers[1], 9);
  EXPECT_EQ(DeviceCapabilitiesW(u"Caps Printer", nullptr, 2, nullptr, nullptr), 2);
  EXPECT_EQ(log(), "devcaps 2 Caps Printer\ndevcaps 2 Caps Printer\n");
  EXPECT_EQ(DeviceCapabilitiesW(u"No Such Printer", nullptr, 2, nullptr, nullptr), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
}

}  // namespace

namespace {

// The escapes must agree with GetDeviceCaps: the same 5100 by 6600 sheet and the same 200 by 150
// offset, each returned as one POINT.
TEST_F(PrintDcCaps, EscapeAnswersPageGeometryFromGdiInfo) {
  HDC hdc = CreateDCW(nullptr, u"Caps Printer", nullptr, nullptr);
  ASSERT_NE(hdc, nullptr);
  POINT size = {}, offset = {};
  EXPECT_EQ(Escape(hdc, GETPHYSPAGESIZE, 0, nullptr, &size), 1);
  EXPECT_EQ(size.x, 5100);
  EXPECT_EQ(size.y, 6600);
  EXPECT_EQ(Escape(hdc, GETPRINTINGOFFSET, 0, nullptr, &offset), 1);
  EXPECT_EQ(offset.x, 200);
  EXPECT_EQ(offset.y, 150);
  // QUERYESCSUPPORT takes the number of the escape in question as its input data, so it needs a
  // variable whose address can be passed.
  WORD asked = GETPHYSPAGESIZE;
  EXPECT_EQ(Escape(hdc, QUERYESCSUPPORT, sizeof(asked), reinterpret_cast<LPCSTR>(&asked), nullptr), 1);
  // The page size has nowhere to go without an output buffer, so the answer is an error and not
  // the 1 of a supported escape.
  EXPECT_EQ(Escape(hdc, GETPHYSPAGESIZE, 0, nullptr, nullptr), -1);
  EXPECT_TRUE(DeleteDC(hdc));
}

}  // namespace

namespace {

TEST_F(PrintDcCaps, DocumentPropertiesReachTheInterfaceDll) {
  writeFile("C:\\printdc.log", "");
  LPWSTR name = const_cast<LPWSTR>(u"Caps Printer");
  // Mode 0 asks only for the size. The answer includes 8 bytes of the driver's own data behind the
  // public DEVMODEW, so a buffer of sizeof(DEVMODEW) would be too small.
  const LONG size = DocumentPropertiesW(nullptr, nullptr, name, nullptr, nullptr, 0);
  EXPECT_EQ(size, LONG(sizeof(DEVMODEW) + 8));
  EXPECT_EQ(log(), "sheets 0 - - Caps Printer\n");

  struct Case {
    DWORD mode;
    bool input;
    short paper;
    const char* second;
  } cases[] = {
      {DM_OUT_BUFFER, false, 9, "sheets 2 - out Caps Printer\n"},
      {DM_OUT_BUFFER | DM_IN_BUFFER, true, 1, "sheets 10 in out Caps Printer\n"},
      // No window system shows the sheets: the driver hears the mode as it is and answers alone.
      {DM_OUT_BUFFER | DM_IN_BUFFER | DM_IN_PROMPT, true, 1, "sheets 14 in out Caps Printer\n"},
  };
  // One call reaches the driver twice: first with mode 0 for the size, then with the caller's
  // mode. The logged numbers are the flags added up: 2 for output, 8 for input and 4 for the
  // prompt, giving 10 and 14.
  for (const Case& c : cases) {
    std::vector<BYTE> out(size, 0), in(sizeof(DEVMODEW), 0);
    auto* input = reinterpret_cast<DEVMODEW*>(in.data());
    input->dmSize = sizeof(DEVMODEW);
    // dmFields tells which members count, so paper 1 is the only setting handed in.
    input->dmFields = DM_PAPERSIZE;
    input->dmPaperSize = 1;
    writeFile("C:\\printdc.log", "");
    EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, name, reinterpret_cast<DEVMODEW*>(out.data()),
                                  c.input ? input : nullptr, c.mode),
              IDOK)
        << c.mode;
    EXPECT_EQ(log(), std::string("sheets 0 - - Caps Printer\n") + c.second);
    auto* result = reinterpret_cast<DEVMODEW*>(out.data());
    EXPECT_EQ(result->dmPaperSize, c.paper);
    // The input did not set the copies, so 3 comes from the driver's defaults. Without any input
    // the paper is the default 9 as well.
    EXPECT_EQ(result->dmCopies, 3);
    // The last byte lies in the driver's own 8 bytes, so finding it set shows that more than the
    // public part was copied out.
    EXPECT_EQ(out.back(), 0x5A);
  }

  // An open printer handle serves as well; missing buffers and printers are refused.
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(name, &printer, nullptr));
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, name, nullptr, nullptr, 0), size);
  // Given only the handle, the driver still hears the printer's name.
  writeFile("C:\\printdc.log", "");
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, nullptr, nullptr, nullptr, 0), size);
  EXPECT_EQ(log(), "sheets 0 - - Caps Printer\n");
  // The mode promises an output buffer but none is given, so the call is refused even though the
  // printer is valid.
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, name, nullptr, nullptr, DM_OUT_BUFFER), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  ClosePrinter(printer);
  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, const_cast<LPWSTR>(u"No Such Printer"), nullptr, nullptr, 0), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
}

}  // namespace
