// SPLCMD_SET_PRINTER_DATA sets a REG_BINARY value of the job's own printer and of no other.
#include "spool_fixture.h"

using namespace spooltest;

namespace {

// Sends set-data records through an open job, then reads the value back over a separate printer
// handle, so the effect is seen from outside the module. A record takes effect when it names the
// job's printer; a refused one must still count as fully written and leave the printers unchanged.
class PrinterData : public SpoolModuleTest {
 protected:
  static std::string setData(const std::string& value, const std::string& printer, const std::string& bytes,
                             bool terminated = true) {
    // The data has no length of its own: it is whatever the payload holds after the second
    // terminator, so both names need theirs.
    std::string payload = utf16(value, terminated) + utf16(printer, terminated) + bytes;
    return record(SPLCMD_SET_PRINTER_DATA, DWORD(payload.size()), payload);
  }
  // The value of a printer, or "<none>" when it has none.
  std::string value(const char16_t* printer, const char16_t* name, DWORD* type = nullptr) {
    std::u16string p = printer, n = name;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(p.data(), &h, &defaults)) return "<no printer>";
    BYTE buffer[256];
    DWORD needed = 0, t = 0;
    DWORD error = GetPrinterDataW(h, n.data(), &t, buffer, sizeof(buffer), &needed);
    ClosePrinter(h);
    if (type) *type = t;
    // A value of zero bytes gives an empty string, which stays distinct from an absent value.
    return error == ERROR_SUCCESS ? std::string(reinterpret_cast<char*>(buffer), needed) : "<none>";
  }
};

TEST_F(PrinterData, TheJobsPrinterGetsTheBinaryValueByteForByte) {
  const std::string bytes("\x01\x00\xFF\x7F\x80", 5);
  ASSERT_NE(startJob(), nullptr);
  // An odd-length data record first puts the payload at an odd address.
  ASSERT_TRUE(write(data("x") + setData("MacroData", "qv printer", bytes) + setData("Empty", "QV Printer", "")));
  DWORD type = 0;
  // The record spelled the printer "qv printer", so this also shows that the name is matched
  // without regard to case.
  EXPECT_EQ(value(kPrinter, u"MacroData", &type), bytes);
  EXPECT_EQ(type, (DWORD)REG_BINARY);
  EXPECT_EQ(value(kPrinter, u"Empty"), "");
  EXPECT_EQ(finishJob(), "x");
}

TEST_F(PrinterData, OtherOrUnknownPrintersAndUnterminatedNamesChangeNothing) {
  // In the third record the two names run together; the fifth ends inside the value name, three
  // 16-bit characters in 6 bytes.
  const std::string records[] = {
      setData("MacroData", "Other Printer", "abc"),
      setData("MacroData", "No Such Printer", "abc"),
      setData("MacroData", "QV Printer", "", false),
      setData("MacroData", "", "abc"),
      record(SPLCMD_SET_PRINTER_DATA, 6, utf16("Mac", false)),
      header(SPLCMD_SET_PRINTER_DATA, 0),
  };
  ASSERT_NE(startJob(), nullptr);
  for (const std::string& r : records) {
    DWORD written = 0;
    EXPECT_TRUE(write(r, &written));
    EXPECT_EQ(written, r.size());
  }
  EXPECT_EQ(value(kPrinter, u"MacroData"), "<none>");
  EXPECT_EQ(value(kOtherPrinter, u"MacroData"), "<none>");
}

}  // namespace
