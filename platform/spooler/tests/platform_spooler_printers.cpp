// Printers: adding, opening, reading, changing and deleting them, the access rules, printer data
// in the registry, and what the spooler does not provide.
#include <string.h>

#include "spooler_test.h"

using namespace spltest;
using qvtest::narrow;

namespace {

// Drives the spooler's printer calls on a fresh test machine and checks both the returned result
// and the error code left behind. SetUp installs a driver and adds "Office Printer" on LPT1:, then
// closes that all-access handle, so each test opens the printer with the rights it wants to show.
// Changes are made through one route and checked through another where possible: a second read,
// the registry, the spool folder or a child process. PrinterData adds an administering handle and
// an open registry key on the same printer's data.
class Printers : public SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    ASSERT_TRUE(addDriver());
    HANDLE h = addPrinter(u"Office Printer");
    ASSERT_NE(h, nullptr) << GetLastError();
    ClosePrinter(h);
  }
};

// Turns a null string into visible text, because building a std::u16string from a null pointer is
// undefined and would end the run instead of failing one comparison.
std::u16string text(const WCHAR* s) { return s ? std::u16string(s) : u"(null)"; }

TEST_F(Printers, OpenedByAnyCaseAndReadAtEveryLevel) {
  HANDLE h = open(u"OFFICE printer");
  ASSERT_NE(h, nullptr);
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  // The strings are packed behind the fixed record, so the size asked for must exceed the record
  // alone.
  EXPECT_GT(needed, sizeof(PRINTER_INFO_2W));
  // One byte too few must be refused as a whole, with no partly filled record counted as success.
  std::vector<BYTE> small(needed - 1);
  EXPECT_FALSE(GetPrinterW(h, 2, small.data(), needed - 1, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);

  // info2 returns a copy of the record, but its pointers lead into the fixture's buffer_, so they
  // are valid only until the next info2 call.
  PRINTER_INFO_2W i2 = info2(h);
  EXPECT_EQ(text(i2.pPrinterName), u"Office Printer");
  EXPECT_EQ(text(i2.pPortName), u"LPT1:");
  EXPECT_EQ(text(i2.pDriverName), kDriverName);
  EXPECT_EQ(text(i2.pDatatype), u"RAW");
  EXPECT_EQ(text(i2.pPrintProcessor), u"WinPrint");
  EXPECT_EQ(i2.pServerName, nullptr);
  EXPECT_EQ(i2.pDevMode, nullptr);  // the driver has no configuration module to ask
  EXPECT_EQ(i2.Status, 0u);
  EXPECT_EQ(i2.cJobs, 0u);

  auto b1 = info(h, 1);
  ASSERT_FALSE(b1.empty());
  auto* i1 = reinterpret_cast<PRINTER_INFO_1W*>(b1.data());
  EXPECT_EQ(text(i1->pName), u"Office Printer");
  // Name and driver are joined by commas; nothing follows the last comma because addPrinter gave
  // no comment.
  EXPECT_EQ(text(i1->pDescription), u"Office Printer,Test Driver,");
  auto b4 = info(h, 4);
  ASSERT_FALSE(b4.empty());
  auto* i4 = reinterpret_cast<PRINTER_INFO_4W*>(b4.data());
  EXPECT_EQ(text(i4->pPrinterName), u"Office Printer");
  EXPECT_EQ(i4->pServerName, nullptr);
  EXPECT_TRUE(i4->Attributes & PRINTER_ATTRIBUTE_LOCAL);
  auto b7 = info(h, 7);
  ASSERT_FALSE(b7.empty());
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_7W*>(b7.data())->dwAction, DSPRINT_UNPUBLISH);

  // A level that cannot be read is reported as such even though the buffer is also missing, so
  // callers do not retry with a larger one.
  for (DWORD level : {0u, 3u, 5u, 8u}) {
    EXPECT_FALSE(GetPrinterW(h, level, nullptr, 0, &needed)) << level;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_LEVEL) << level;
  }
  EXPECT_TRUE(ClosePrinter(h));
  // No handle is opened between the two closes, so the old value cannot have been handed out
  // again.
  EXPECT_FALSE(ClosePrinter(h));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

TEST_F(Printers, DevmodeGivenAtAddIsPackedBehindTheRecord) {
  // The private part is 40 bytes counting up from 7, so it holds 7 to 46 and a lost or shifted
  // byte shows in the memcmp below.
  auto devmode = makeDevmode(u"With Settings", 40, 7);
  HANDLE h = addPrinter(u"With Settings", u"LPT2:", kDriverName, reinterpret_cast<DEVMODEW*>(devmode.data()));
  ASSERT_NE(h, nullptr);
  PRINTER_INFO_2W i2 = info2(h);
  ASSERT_NE(i2.pDevMode, nullptr);
  EXPECT_EQ(0, memcmp(i2.pDevMode, devmode.data(), devmode.size()));
  // Strings in the buffer are made of 2-byte units and can end at an offset that is not a multiple
  // of 4, so the DEVMODE needs its own alignment.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(i2.pDevMode) % 4, 0u);
  ClosePrinter(h);
}

TEST_F(Printers, AddRefusesWhatCannotBeAdded) {
  // The two names sit on either side of the length limit: 220 characters are accepted below, 221
  // are refused.
  std::u16string longest(220, u'n'), tooLong(221, u'n');
  // Each row is wrong in a single respect, so the error can be tied to it. The first name differs
  // from the existing printer only in case, and "LPT1:,LPT2:" shows that a list of two known ports
  // is not accepted as a port.
  struct Case {
    std::u16string name, port, driver;
    DWORD error;
  } cases[] = {
      {u"office PRINTER", u"LPT2:", kDriverName, ERROR_PRINTER_ALREADY_EXISTS},
      {u"New", u"LPT2:", u"No Such Driver", ERROR_UNKNOWN_PRINTER_DRIVER},
      {u"New", u"LPT9:", kDriverName, ERROR_UNKNOWN_PORT},
      {u"New", u"LPT1:,LPT2:", kDriverName, ERROR_UNKNOWN_PORT},
      {u"", u"LPT1:", kDriverName, ERROR_INVALID_PRINTER_NAME},
      {u"a\\b", u"LPT1:", kDriverName, ERROR_INVALID_PRINTER_NAME},
      {u"a,b", u"LPT1:", kDriverName, ERROR_INVALID_PRINTER_NAME},
      {tooLong, u"LPT1:", kDriverName, ERROR_INVALID_PRINTER_NAME},
  };
  for (const auto& c : cases) {
    // Several rows expect the same error, so the value left by the row before must not be able to
    // satisfy the check.
    SetLastError(0);
    EXPECT_EQ(addPrinter(c.name, c.port, c.driver), nullptr) << narrow(c.name);
    EXPECT_EQ(GetLastError(), c.error) << narrow(c.name);
  }
  // Also shows that two printers may share LPT1:, which "Office Printer" already uses.
  HANDLE h = addPrinter(longest);
  EXPECT_NE(h, nullptr);
  ClosePrinter(h);
  // The array serves only as a non-null pointer here; level 1 is what gets refused.
  EXPECT_EQ(AddPrinterW(nullptr, 1, reinterpret_cast<LPBYTE>(&cases)), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_LEVEL);
}

TEST_F(Printers, OpenRefusesUnknownNamesAndDatatypes) {
  // Starts as a non-null value so that the first failed open shows the handle being cleared, not
  // merely left alone.
  HANDLE h = reinterpret_cast<HANDLE>(1);
  for (const char16_t* name : {u"Nobody", u"Office Printer,Job 1", u""}) {
    std::u16string n = name;
    EXPECT_FALSE(OpenPrinterW(n.data(), &h, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(h, nullptr);
  }
  // The printer name is valid here, so the refusal comes from the datatype alone.
  std::u16string name = u"Office Printer", emf = u"NT EMF 1.008";
  PRINTER_DEFAULTSW defaults = {emf.data(), nullptr, 0};
  EXPECT_FALSE(OpenPrinterW(name.data(), &h, &defaults));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATATYPE);
  EXPECT_FALSE(OpenPrinterW(name.data(), nullptr, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST_F(Printers, AdministeringNeedsTheRightAndAnAdministrator) {
  HANDLE user = open(u"Office Printer");  // default access: use
  ASSERT_NE(user, nullptr);
  DWORD one = 1;
  EXPECT_FALSE(SetPrinterW(user, 0, nullptr, PRINTER_CONTROL_PAUSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // The printer data calls return the error code itself, unlike the BOOL calls around them that
  // leave it in GetLastError.
  EXPECT_EQ(SetPrinterDataW(user, const_cast<LPWSTR>(u"X"), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4),
            (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeletePrinter(user));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  ClosePrinter(user);

  QvSetUserIsAdmin(FALSE);
  // Without administrator rights the refusal comes at open time, for each of these masks, while
  // plain use is still granted below.
  for (DWORD access : {PRINTER_ACCESS_ADMINISTER, PRINTER_ALL_ACCESS, (DWORD)DELETE, (DWORD)GENERIC_ALL}) {
    EXPECT_EQ(open(u"Office Printer", access), nullptr) << access;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED) << access;
  }
  HANDLE h = open(u"Office Printer", PRINTER_ACCESS_USE);
  EXPECT_NE(h, nullptr);
  ClosePrinter(h);
  EXPECT_EQ(addPrinter(u"Another"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_EQ(runChild("/admin \"Office Printer\""), (DWORD)ERROR_ACCESS_DENIED);  // the child sees the setting
  QvSetUserIsAdmin(TRUE);
  EXPECT_EQ(runChild("/admin \"Office Printer\""), 0u);
}

TEST_F(Printers, SetPrinterPausesResumesAndChangesFields) {
  HANDLE h = open(u"Office Printer", PRINTER_ALL_ACCESS);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_PAUSE));
  EXPECT_EQ(info2(h).Status, PRINTER_STATUS_PAUSED);
  ASSERT_TRUE(SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_RESUME));
  EXPECT_EQ(info2(h).Status, 0u);
  EXPECT_FALSE(SetPrinterW(h, 0, nullptr, 99));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);

  auto devmode = makeDevmode(u"Office Printer", 8, 1);
  // The port is given in lower case and must read back as COM1:, so the stored name is the port's
  // own spelling.
  std::u16string comment = u"Second floor", port = u"com1:";
  // Starts zeroed because a null pointer in a level 2 change means "keep the current value"; only
  // the fields set below are meant to change.
  PRINTER_INFO_2W change = {};
  change.pComment = comment.data();
  change.pPortName = port.data();
  change.pDevMode = reinterpret_cast<DEVMODEW*>(devmode.data());
  change.Priority = 5;
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&change), 0));
  PRINTER_INFO_2W now = info2(h);
  EXPECT_EQ(text(now.pComment), comment);
  EXPECT_EQ(text(now.pPortName), u"COM1:");
  EXPECT_EQ(text(now.pDriverName), kDriverName);  // not given: kept
  EXPECT_EQ(now.Priority, 5u);
  ASSERT_NE(now.pDevMode, nullptr);
  EXPECT_EQ(0, memcmp(now.pDevMode, devmode.data(), devmode.size()));

  std::u16string badPort = u"LPT7:", otherName = u"Renamed";
  // Each record is empty except for one field, so the error belongs to that field: an unknown
  // port, or a new name, since renaming is not supported.
  struct Case {
    PRINTER_INFO_2W info;
    DWORD error;
  } cases[] = {{{}, ERROR_UNKNOWN_PORT}, {{}, ERROR_NOT_SUPPORTED}};
  cases[0].info.pPortName = badPort.data();
  cases[1].info.pPrinterName = otherName.data();
  for (auto& c : cases) {
    EXPECT_FALSE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&c.info), 0));
    EXPECT_EQ(GetLastError(), c.error);
  }

  PRINTER_INFO_7W publish = {nullptr, DSPRINT_PUBLISH};
  ASSERT_TRUE(SetPrinterW(h, 7, reinterpret_cast<LPBYTE>(&publish), 0));
  auto b7 = info(h, 7);
  ASSERT_FALSE(b7.empty());
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_7W*>(b7.data())->dwAction, DSPRINT_PUBLISH);
  // Level 4 can be read but not set; the record passed is only a non-null pointer.
  EXPECT_FALSE(SetPrinterW(h, 4, reinterpret_cast<LPBYTE>(&publish), 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_LEVEL);
  ClosePrinter(h);
}

TEST_F(Printers, DeleteTakesKeyDataAndJobs) {
  HANDLE admin = open(u"Office Printer", PRINTER_ALL_ACCESS);
  HANDLE other = open(u"Office Printer");
  ASSERT_NE(admin, nullptr);
  DWORD one = 1;
  ASSERT_EQ(SetPrinterDataW(admin, const_cast<LPWSTR>(u"Value"), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4), 0u);
  // Pausing before the document starts keeps the job in the queue. Otherwise it could print and
  // remove its spool file by itself, and the checks after the delete would prove nothing.
  ASSERT_TRUE(SetPrinterW(admin, 0, nullptr, PRINTER_CONTROL_PAUSE));
  DOC_INFO_1W doc = {const_cast<LPWSTR>(u"held"), nullptr, nullptr};
  DWORD job = StartDocPrinterW(other, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(EndDocPrinter(other));  // held by the pause

  ASSERT_TRUE(DeletePrinter(admin));
  HKEY key;
  // The whole printer key must be gone, including the value stored above.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office Printer", 0,
                          KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(exists("C:\\WINDOWS\\system32\\spool\\PRINTERS\\" + std::to_string(job) + ".SPL"));
  DWORD needed = 0;
  // A handle opened before the delete gets ERROR_PRINTER_DELETED, while a new open just finds no
  // such name. Both old handles must still be closed.
  EXPECT_FALSE(GetPrinterW(other, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRINTER_DELETED);
  EXPECT_EQ(open(u"Office Printer"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_NAME);
  EXPECT_TRUE(ClosePrinter(admin));
  EXPECT_TRUE(ClosePrinter(other));
  // The held job must be dropped, not sent to the port on deletion; output would have created this
  // port file.
  EXPECT_FALSE(portExists("LPT1"));
}

// Gives each test two views of one store: h_ goes through the spooler and key_ straight to the
// registry. The key is opened, not created, so SetUp also requires that adding a printer makes its
// PrinterDriverData key.
class PrinterData : public Printers {
 protected:
  void SetUp() override {
    Printers::SetUp();
    // A failed ASSERT in Printers::SetUp returns only from that function, so this one still runs
    // and the check below has to stop it.
    h_ = open(u"Office Printer", PRINTER_ALL_ACCESS);
    ASSERT_NE(h_, nullptr);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office Printer\\PrinterDriverData",
                            0, KEY_ALL_ACCESS, &key_),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(key_);
    ClosePrinter(h_);
    Printers::TearDown();
  }
  // Both start null because gtest calls TearDown even after SetUp has failed.
  HANDLE h_ = nullptr;
  HKEY key_ = nullptr;
};

TEST_F(PrinterData, RoundTripsWithTheRegistryBothWays) {
  // The zero inside the data shows that the given size, not a terminator, decides how much is
  // stored.
  const BYTE binary[] = {1, 2, 3, 0, 5};
  const char16_t sz[] = u"text";
  // The literal adds its own terminator, giving a, 0, b, c, 0, 0: six units or 12 bytes, with the
  // double zero that ends a REG_MULTI_SZ.
  const char16_t multi[] = u"a\0bc\0";
  DWORD number = 0x12345678;
  struct Case {
    const char16_t* name;
    DWORD type;
    const void* data;
    DWORD size;
  } cases[] = {
      {u"Binary", REG_BINARY, binary, sizeof(binary)},
      {u"Text", REG_SZ, sz, sizeof(sz)},
      {u"Multi", REG_MULTI_SZ, multi, sizeof(multi)},
      {u"Number", REG_DWORD, &number, 4},
  };
  // Each value is first written through the spooler and read from the registry, then written to
  // the registry under the name plus "2" and read through the spooler.
  for (const auto& c : cases) {
    std::u16string name = c.name;
    ASSERT_EQ(SetPrinterDataW(h_, name.data(), c.type, (LPBYTE)c.data, c.size), 0u) << narrow(name);
    BYTE read[64];
    DWORD type = 0, size = sizeof(read);
    ASSERT_EQ(RegQueryValueExW(key_, name.c_str(), nullptr, &type, read, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    ASSERT_EQ(size, c.size);
    EXPECT_EQ(0, memcmp(read, c.data, size));

    std::u16string other = name + u"2";
    ASSERT_EQ(RegSetValueExW(key_, other.c_str(), 0, c.type, (const BYTE*)c.data, c.size), ERROR_SUCCESS);
    DWORD needed = 0;
    EXPECT_EQ(GetPrinterDataW(h_, other.data(), &type, nullptr, 0, &needed), (DWORD)ERROR_MORE_DATA);
    EXPECT_EQ(needed, c.size);
    // The buffer still holds the same bytes from the registry read, so without clearing it a call
    // that wrote nothing would pass the comparison.
    memset(read, 0, sizeof(read));
    EXPECT_EQ(GetPrinterDataW(h_, other.data(), &type, read, sizeof(read), &needed), 0u);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(0, memcmp(read, c.data, c.size));
  }
  DWORD type = 0, needed = 0;
  BYTE read[8];
  EXPECT_EQ(GetPrinterDataW(h_, const_cast<LPWSTR>(u"Missing"), &type, read, 8, &needed), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetPrinterDataW(nullptr, const_cast<LPWSTR>(u"Text"), &type, read, 8, &needed), (DWORD)ERROR_INVALID_HANDLE);
  // REG_EXPAND_SZ is refused although its data is the same string that was accepted as REG_SZ.
  EXPECT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"Odd"), REG_EXPAND_SZ, (LPBYTE)sz, sizeof(sz)),
            (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DeletePrinterDataW(h_, const_cast<LPWSTR>(u"Text")), 0u);
  EXPECT_EQ(RegQueryValueExW(key_, u"Text", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DeletePrinterDataW(h_, const_cast<LPWSTR>(u"Text")), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST_F(PrinterData, EnumeratedByIndexWithTheLargestSizesFirst) {
  std::vector<BYTE> big(300, 9);
  ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"Short"), REG_BINARY, big.data(), 3), 0u);
  ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"A longer name"), REG_BINARY, big.data(), 300), 0u);
  DWORD nameSize = 0, dataSize = 0, type = 0;
  // With both buffer sizes zero the call reports the largest sizes over all values instead of an
  // entry. "A longer name" has 13 characters, so with its terminator the name needs 28 bytes; the
  // largest data is 300.
  ASSERT_EQ(EnumPrinterDataW(h_, 0, nullptr, 0, &nameSize, &type, nullptr, 0, &dataSize), 0u);
  EXPECT_EQ(nameSize, (13u + 1) * 2);
  EXPECT_EQ(dataSize, 300u);

  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    // Name sizes are in bytes, hence the halving for WCHARs. Buffers of the largest sizes fit
    // every entry, so the loop ends only at ERROR_NO_MORE_ITEMS.
    std::vector<WCHAR> name(nameSize / 2);
    std::vector<BYTE> data(dataSize);
    DWORD n = 0, d = 0;
    DWORD rc = EnumPrinterDataW(h_, i, name.data(), nameSize, &n, &type, data.data(), dataSize, &d);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, 0u);
    names.emplace_back(name.data());
    // Matched by name because the order of the entries is not promised.
    EXPECT_EQ(d, names.back() == u"Short" ? 3u : 300u);
  }
  EXPECT_EQ(names.size(), 2u);
  // Four bytes hold neither name, whichever comes first: "Short" alone needs 12. The 300-byte data
  // buffer fits both values, so only the name can cause ERROR_MORE_DATA.
  WCHAR tiny[2];
  DWORD n = 0, d = 0;
  EXPECT_EQ(EnumPrinterDataW(h_, 0, tiny, sizeof(tiny), &n, &type, big.data(), 300, &d), (DWORD)ERROR_MORE_DATA);
  EXPECT_GT(n, sizeof(tiny));
}

TEST_F(PrinterData, AChildProcessSeesIt) {
  DWORD value = 77;
  ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"Shared"), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4), 0u);
  // The child exits with the value itself, or with 1000 plus the error, so the missing value below
  // gives 1002 and cannot be taken for data.
  EXPECT_EQ(runChild("/getdata \"Office Printer\" Shared"), 77u);
  EXPECT_EQ(runChild("/getdata \"Office Printer\" Absent"), 1000u + ERROR_FILE_NOT_FOUND);
}

TEST_F(Printers, ResetPrinterChecksTheDatatype) {
  HANDLE h = open(u"Office Printer");
  // Lower case "raw" must pass, so datatypes are compared without regard to case.
  std::u16string emf = u"NT EMF 1.008", raw = u"raw";
  PRINTER_DEFAULTSW bad = {emf.data(), nullptr, 0}, good = {raw.data(), nullptr, 0};
  EXPECT_FALSE(ResetPrinterW(h, &bad));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATATYPE);
  EXPECT_TRUE(ResetPrinterW(h, &good));
  EXPECT_TRUE(ResetPrinterW(h, nullptr));
  ClosePrinter(h);
}

TEST_F(Printers, FormsReadingAndChangeWaitsAreNotSupported) {
  HANDLE h = open(u"Office Printer", PRINTER_ALL_ACCESS);
  BYTE buffer[64];
  DWORD n = 0, r = 0;
  std::u16string form = u"A4";
  // The calls run while this array is built, and the loop below only looks at their results. They
  // check nothing but the handle, so the unfilled buffer is never read.
  const std::pair<const char*, BOOL> calls[] = {
      {"AddFormW", AddFormW(h, 1, buffer)},
      {"DeleteFormW", DeleteFormW(h, form.data())},
      {"GetFormW", GetFormW(h, form.data(), 1, buffer, sizeof(buffer), &n)},
      {"SetFormW", SetFormW(h, form.data(), 1, buffer)},
      {"EnumFormsW", EnumFormsW(h, 1, buffer, sizeof(buffer), &n, &r)},
      {"ReadPrinter", ReadPrinter(h, buffer, sizeof(buffer), &n)},
  };
  for (const auto& [name, result] : calls) EXPECT_FALSE(result) << name;
  // One call is repeated on its own, from a cleared error, because GetLastError tells only about
  // the latest failure.
  SetLastError(0);
  EXPECT_FALSE(ReadPrinter(h, buffer, sizeof(buffer), &n));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
  EXPECT_EQ(WaitForPrinterChange(h, PRINTER_CHANGE_ALL), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
  ClosePrinter(h);
}

TEST_F(Printers, InjectedFailuresHitTheNthCallWithTheChosenError) {
  EXPECT_FALSE(QvSpoolerFailCall("NoSuchFunction", 1, 5));
  EXPECT_FALSE(QvSpoolerFailCall("OpenPrinterW", 0, 5));
  // The count starts at 1, which is why 0 was refused above. With 2, the first open succeeds, the
  // second fails and the third succeeds again, so a fault fires once.
  ASSERT_TRUE(QvSpoolerFailCall("OpenPrinterW", 2, 0));
  ASSERT_TRUE(QvSpoolerFailCall("GetPrinterDataW", 1, ERROR_NOT_ENOUGH_MEMORY));
  HANDLE first = open(u"Office Printer");
  EXPECT_NE(first, nullptr);
  // A marker value, so that the 0 read afterwards must have been written by the injected failure.
  SetLastError(1234);
  EXPECT_EQ(open(u"Office Printer"), nullptr);
  EXPECT_EQ(GetLastError(), 0u);  // error 0 too
  HANDLE third = open(u"Office Printer");
  EXPECT_NE(third, nullptr);
  DWORD type = 0, needed = 0;
  BYTE data[4];
  EXPECT_EQ(GetPrinterDataW(first, const_cast<LPWSTR>(u"X"), &type, data, 4, &needed), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  // The fault is used up, so the same call now gives its ordinary answer for a value that does not
  // exist.
  EXPECT_EQ(GetPrinterDataW(first, const_cast<LPWSTR>(u"X"), &type, data, 4, &needed), (DWORD)ERROR_FILE_NOT_FOUND);

  // Armed and then reset before any close, so both closes below succeed only if the reset drops
  // pending faults.
  ASSERT_TRUE(QvSpoolerFailCall("ClosePrinter", 1, ERROR_INVALID_HANDLE));
  QvSpoolerResetFaults();
  EXPECT_TRUE(ClosePrinter(first));
  EXPECT_TRUE(ClosePrinter(third));
}

}  // namespace
