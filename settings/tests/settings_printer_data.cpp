// Settings records in printer data: the chunk layout, reads that must be whole, writes that never leave a
// partial record behind, the zeroed passwords and the stored defaults behind the default settings.
#include <settings/defaults.h>
#include <settings/printer_data.h>

#include <gtest/gtest.h>

#include <cstring>

#include "instance_fixture.h"
#include "printer_fixture.h"

namespace {

using settings_test::pattern;
using settings_test::TestInstance;
using settings_test::TestSettings;

class PrinterDataTest : public settings_test::PrinterTest {};

// The two vectors run in parallel: sizes[i] is the length of the value called names[i].
struct ChunkCase {
  DWORD cb;
  std::vector<std::u16string> names;
  std::vector<DWORD> sizes;
};

TEST_F(PrinterDataTest, RecordIsStoredInChunksOf1024WithTheSizeValue) {
  // 4080 bytes make three full chunks and a rest of 4080 - 3072 = 1008. Exactly 1024 bytes fit in
  // one chunk without an empty second one. 10241 bytes leave a single byte for chunk 10, whose
  // number is written without padding.
  const ChunkCase cases[] = {
      {4080, {u"PrinterData", u"PrinterData_1", u"PrinterData_2", u"PrinterData_3"}, {1024, 1024, 1024, 1008}},
      {1024, {u"PrinterData"}, {1024}},
      {10241,
       {u"PrinterData", u"PrinterData_1", u"PrinterData_2", u"PrinterData_3", u"PrinterData_4", u"PrinterData_5",
        u"PrinterData_6", u"PrinterData_7", u"PrinterData_8", u"PrinterData_9", u"PrinterData_10"},
       {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1}},
  };
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.cb);
    std::vector<BYTE> data = pattern(c.cb);
    // Writes through the general function because CfgWritePrinterData zeroes the passwords of a
    // settings record, and the bytes must come back unchanged here.
    ASSERT_TRUE(CfgWriteChunkedValue(printer(), u"PrinterData", data.data(), c.cb));
    DWORD type = 0;
    value(u"PrinterDataSize", &type);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    EXPECT_EQ(dword(u"PrinterDataSize"), c.cb);
    DWORD offset = 0;
    for (size_t i = 0; i < c.names.size(); ++i) {
      std::vector<BYTE> chunk = value(c.names[i], &type);
      EXPECT_EQ(type, (DWORD)REG_BINARY);
      // The comparison below reads chunk.size() bytes from the source, so a wrong size must end
      // the test first.
      ASSERT_EQ(chunk.size(), c.sizes[i]) << qvtest::narrow(c.names[i]);
      EXPECT_EQ(0, memcmp(chunk.data(), data.data() + offset, chunk.size()));
      offset += c.sizes[i];
    }
    std::vector<BYTE> back(c.cb);
    // An in and out value: the capacity of the buffer going in, the size of the record coming out.
    // The 1024-byte case follows the longer one on the same printer, so the read must go by the
    // stored size and not by the chunks it finds.
    DWORD cb = c.cb;
    ASSERT_TRUE(CfgReadPrinterData(printer(), &cb, back.data()));
    EXPECT_EQ(cb, c.cb);
    EXPECT_EQ(back, data);
  }
}

TEST_F(PrinterDataTest, ReadWithoutBufferReportsWhetherASizeIsStored) {
  DWORD cb = 77;
  // Nothing has been written yet, so there is no size to report.
  EXPECT_FALSE(CfgReadPrinterData(printer(), &cb, nullptr));
  std::vector<BYTE> data = pattern(3000);
  ASSERT_TRUE(CfgWritePrinterData(printer(), data.data(), 3000));
  // With a stored size, a null buffer turns the call into a size query that succeeds.
  EXPECT_TRUE(CfgReadPrinterData(printer(), &cb, nullptr));
  EXPECT_EQ(cb, 3000u);
  // Both pointers may be null; the result then just tells whether a size is stored.
  EXPECT_TRUE(CfgReadPrinterData(printer(), nullptr, nullptr));
}

TEST_F(PrinterDataTest, ReadFailsUnlessTheBufferHoldsTheWholeRecord) {
  std::vector<BYTE> data = pattern(3000), back(4096);
  ASSERT_TRUE(CfgWritePrinterData(printer(), data.data(), 3000));
  // One byte too few. The buffer really has 4096 bytes, so the refusal rests on the count alone,
  // and the needed size of 3000 is returned in cb for a second try.
  DWORD cb = 2999;
  EXPECT_FALSE(CfgReadPrinterData(printer(), &cb, back.data()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(cb, 3000u);
  // A buffer without a count cannot be checked, so this is a parameter error, unlike the call with
  // two null pointers.
  EXPECT_FALSE(CfgReadPrinterData(printer(), nullptr, back.data()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST_F(PrinterDataTest, ReadFailsOnAMissingShortOrLongChunk) {
  // A record of 4080 bytes expects 1024 bytes in chunks 0 to 2. 1000 is too short and 1025 too
  // long by one; both must be refused instead of padded or cut.
  std::vector<BYTE> data = pattern(4080), shortChunk = pattern(1000), longChunk = pattern(1025);
  struct Damage {
    const char* what;
    std::function<void()> apply;
  } damages[] = {
      {"short chunk 2", [&] { setValue(u"PrinterData_2", REG_BINARY, shortChunk.data(), 1000); }},
      {"long chunk 1", [&] { setValue(u"PrinterData_1", REG_BINARY, longChunk.data(), 1025); }},
      {"missing chunk 3", [&] { DeletePrinterDataW(printer(), const_cast<LPWSTR>(u"PrinterData_3")); }},
      {"chunk 0 of another type", [&] { setValue(u"PrinterData", REG_SZ, longChunk.data(), 1024); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // Writing the whole record again repairs the damage of the previous round, so each kind of
    // damage is tested alone.
    ASSERT_TRUE(CfgWritePrinterData(printer(), data.data(), 4080));
    d.apply();
    std::vector<BYTE> back(4080);
    DWORD cb = 4080;
    EXPECT_FALSE(CfgReadPrinterData(printer(), &cb, back.data()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
  }
}

TEST_F(PrinterDataTest, FailedWriteLeavesNoRecordToRead) {
  std::vector<BYTE> first = pattern(4080, 1), second = pattern(4080, 9);
  ASSERT_TRUE(CfgWritePrinterData(printer(), first.data(), 4080));
  // Chunks 0 and 1 are written, chunk 2 fails.
  ASSERT_TRUE(QvSpoolerFailCall("SetPrinterDataW", 3, ERROR_DISK_FULL));
  EXPECT_FALSE(CfgWritePrinterData(printer(), second.data(), 4080));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
  // The chunks may now mix both records. The missing size value keeps them from being read, so a
  // failed write must not leave the old size in place.
  DWORD cb = 0;
  EXPECT_FALSE(CfgReadPrinterData(printer(), &cb, nullptr));
  EXPECT_FALSE(hasValue(u"PrinterDataSize"));

  // A failing size value is not left behind either.
  ASSERT_TRUE(CfgWritePrinterData(printer(), first.data(), 4080));
  // Calls 1 to 4 store the chunks and call 5 the size. The test depends on this order: the size is
  // written last, once all chunks are stored.
  ASSERT_TRUE(QvSpoolerFailCall("SetPrinterDataW", 5, ERROR_DISK_FULL));
  EXPECT_FALSE(CfgWritePrinterData(printer(), second.data(), 4080));
  EXPECT_FALSE(hasValue(u"PrinterDataSize"));
}

TEST_F(PrinterDataTest, MoreThanAHundredChunksAreRefusedBeforeWriting) {
  // The limit is 100 chunks of 1024 bytes, 102400 in all. One byte more would need chunk 100, and
  // the call must refuse it before storing even the first chunk.
  std::vector<BYTE> data = pattern(PRINTER_DATA_MAX_SIZE + 1);
  EXPECT_FALSE(CfgWritePrinterData(printer(), data.data(), (DWORD)data.size()));
  EXPECT_FALSE(hasValue(u"PrinterData"));
  EXPECT_FALSE(hasValue(u"PrinterDataSize"));
  EXPECT_TRUE(CfgWritePrinterData(printer(), data.data(), PRINTER_DATA_MAX_SIZE));
  // The largest record fills its last chunk, number 99, completely.
  EXPECT_EQ(value(u"PrinterData_99").size(), 1024u);
}

TEST_F(PrinterDataTest, StoredRecordHasThePasswordsZeroed) {
  TestSettings settings;
  std::vector<BYTE> data = pattern(settings.size());
  // Fills the whole record first, so the passwords have to be set afterwards or the pattern would
  // overwrite them.
  memcpy(settings.bytes(), data.data(), data.size());
  settings->SecurePassword = 1234;
  settings->SecurePassword1 = 5678;
  settings->SecurePassword2 = 9012;
  ASSERT_TRUE(CfgWritePrinterData(printer(), settings.bytes(), (DWORD)settings.size()));
  EXPECT_EQ(settings->SecurePassword, 1234);  // the caller's record is left alone

  TestSettings back;
  DWORD cb = (DWORD)back.size();
  ASSERT_TRUE(CfgReadPrinterData(printer(), &cb, back.bytes()));
  EXPECT_EQ(back->SecurePassword, 0);
  EXPECT_EQ(back->SecurePassword1, 0);
  EXPECT_EQ(back->SecurePassword2, 0);
  // Fields beside the passwords must survive the write unchanged.
  EXPECT_EQ(back->FileName, settings->FileName);
  EXPECT_EQ(back->JobType, settings->JobType);
}

// Default settings built for a printer, with or without stored defaults.
class StoredDefaultsTest : public PrinterDataTest {
 protected:
  // Builds the default settings into record_ and replaces what a test put there before. The ASSERT
  // leaves just this helper when it fails, and the test itself runs on.
  void build(HANDLE h, const WCHAR* name = nullptr) {
    instance_->pDefaultDevmode = record_.get();
    instance_->dwOsVersion = 0x501;
    ASSERT_TRUE(CfgBuildDefaultDevmode(instance_.get(), 0, name, h));
  }
  // Finds the block through the record's own iOffsetPS, so it works only while that field is
  // intact.
  DevmodeDeviceBlock& device() { return record_.at<DevmodeDeviceBlock>(record_->iOffsetPS); }

  // Stores the current record's document and device parts as the printer's defaults.
  void storeDefaults(HANDLE h, DWORD cbDocument = DEVMODE_DOCUMENT_END, DWORD cbDevice = DEVMODE_DEVICE_BLOCK_SIZE) {
    // Copies the full part first and then resizes it, so a smaller size cuts it and a larger one
    // adds zeros without reading beyond the part.
    std::vector<BYTE> document(record_.bytes(), record_.bytes() + DEVMODE_DOCUMENT_END);
    document.resize(cbDocument);
    // The device part is what lies between the end of the document part and the start of the model
    // block.
    std::vector<BYTE> block(record_.bytes() + DEVMODE_DOCUMENT_END, record_.bytes() + DEVMODE_MODEL_BLOCK_OFFSET);
    block.resize(cbDevice);
    ASSERT_TRUE(CfgWriteChunkedValue(h, u"DefaultDSData", document.data(), cbDocument));
    ASSERT_TRUE(CfgWriteChunkedValue(h, u"DefaultPSData", block.data(), cbDevice));
  }

  // After build() the instance holds a plain pointer into record_, so both must live equally long.
  TestInstance instance_;
  TestSettings record_;
};

TEST_F(StoredDefaultsTest, StoredDefaultsReplaceTheModelTemplate) {
  build(printer());
  // The template's value, taken as a baseline: a 64 after the second build can come just from the
  // stored defaults.
  EXPECT_EQ(device().iPrinterMemory, 12);
  record_->dm.dmPaperSize = DMPAPER_A3;
  record_->dm.dmCopies = 3;
  // Must come before iOffsetPS is changed, because device() follows that field.
  device().iPrinterMemory = 64;
  record_->iOffsetPS = 999;  // a stored layout field never moves the blocks
  storeDefaults(printer());

  // Writes the record anew, so the values checked below come from the printer and the layout
  // fields from the build.
  build(printer());
  EXPECT_EQ(record_->dm.dmPaperSize, DMPAPER_A3);
  EXPECT_EQ(record_->dm.dmCopies, 3);
  EXPECT_EQ(record_->iOffsetPS, DEVMODE_DOCUMENT_END);
  EXPECT_EQ(device().iPrinterMemory, 64);
  EXPECT_EQ(record_->dm.dmDriverExtra, DEVMODE_DOCUMENT_END - sizeof(DEVMODEW));
}

TEST_F(StoredDefaultsTest, WithoutAHandleThePrinterOfTheModelNameIsOpened) {
  // Adds a printer that carries the model's own name; this is the one looked up when neither a
  // handle nor a name is given.
  HANDLE model = addPrinter(ModelTableData.aEntries[0].szName);
  ASSERT_NE(model, nullptr);
  build(model);
  record_->dm.dmCopies = 7;
  device().iPrinterMemory = 32;
  storeDefaults(model);

  build(nullptr);
  EXPECT_EQ(record_->dm.dmCopies, 7);
  EXPECT_EQ(device().iPrinterMemory, 32);
  build(nullptr, u"Office");  // a named printer without stored defaults
  EXPECT_EQ(record_->dm.dmCopies, 1);
  EXPECT_EQ(device().iPrinterMemory, 12);
}

TEST_F(StoredDefaultsTest, StoredDefaultOfAnotherSizeIsIgnored) {
  const struct {
    // Both parts are too small in the first round and too large in the second. A size that does
    // not match exactly is ignored, neither cut nor padded, and the template values 1 and 12
    // remain.
    DWORD cbDocument, cbDevice;
  } sizes[] = {{2000, DEVMODE_DEVICE_BLOCK_SIZE - 4}, {DEVMODE_DOCUMENT_END + 4, DEVMODE_DEVICE_BLOCK_SIZE + 4}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.cbDocument);
    build(printer());
    record_->dm.dmCopies = 5;
    device().iPrinterMemory = 99;
    storeDefaults(printer(), s.cbDocument, s.cbDevice);
    build(printer());
    EXPECT_EQ(record_->dm.dmCopies, 1);
    EXPECT_EQ(device().iPrinterMemory, 12);
  }
}

TEST_F(StoredDefaultsTest, PartlyStoredDefaultIsIgnored) {
  build(printer());
  record_->dm.dmCopies = 5;
  device().iPrinterMemory = 99;
  storeDefaults(printer());
  // Removes a middle chunk of the document and the first chunk of the device part. Both size
  // values stay behind and still match, so the loss shows only when the chunks are read.
  DeletePrinterDataW(printer(), const_cast<LPWSTR>(u"DefaultDSData_2"));
  DeletePrinterDataW(printer(), const_cast<LPWSTR>(u"DefaultPSData"));
  build(printer());
  EXPECT_EQ(record_->dm.dmCopies, 1);
  EXPECT_EQ(device().iPrinterMemory, 12);

  TestSettings target;
  // A fill value that makes it visible if a failed read has already copied something to the
  // target.
  memset(target.bytes(), 0xAB, target.size());
  EXPECT_FALSE(CfgReadDefaultDocument(instance_.get(), printer(), nullptr, target.bytes()));
  EXPECT_EQ(target.bytes()[0], 0xAB);  // untouched
}

TEST_F(StoredDefaultsTest, ReadStoredDefaultsNeedsBothAndKeepsTheLayout) {
  build(printer());
  record_->dm.dmCopies = 4;
  record_->iOffsetSS = 1;
  device().iPrinterMemory = 48;
  storeDefaults(printer());

  TestSettings target;
  // Redirects the instance to the second record, which build() would not do as it uses record_.
  instance_->pDefaultDevmode = target.get();
  // The printer cannot be opened, yet the build succeeds with the template values. The 4 copies
  // seen later must then come from CfgReadStoredDefaults.
  ASSERT_TRUE(CfgBuildDefaultDevmode(instance_.get(), 0, u"NoSuchPrinter", nullptr));
  EXPECT_EQ(target->dm.dmCopies, 1);
  ASSERT_TRUE(CfgReadStoredDefaults(instance_.get(), u"Office", target.get()));
  EXPECT_EQ(target->dm.dmCopies, 4);
  // The stored record held 1 here; the target keeps its own layout.
  EXPECT_EQ(target->iOffsetSS, DEVMODE_MODEL_BLOCK_OFFSET);
  EXPECT_EQ(target.at<DevmodeDeviceBlock>(DEVMODE_DOCUMENT_END).iPrinterMemory, 48);

  // The document part is still complete. The read must fail all the same, because it needs both
  // parts.
  DeletePrinterDataW(printer(), const_cast<LPWSTR>(u"DefaultPSDataSize"));
  EXPECT_FALSE(CfgReadStoredDefaults(instance_.get(), u"Office", target.get()));
  EXPECT_FALSE(CfgReadStoredDefaults(instance_.get(), u"NoSuchPrinter", target.get()));
}

TEST_F(PrinterDataTest, ChunkedValueSelectsTheStoredDefault) {
  // Different lengths and seeds, so a mix-up of the two values cannot go unnoticed.
  std::vector<BYTE> document = pattern(1500, 3), device = pattern(700, 5);
  ASSERT_TRUE(CfgWriteChunkedValue(printer(), u"DefaultDSData", document.data(), 1500));
  ASSERT_TRUE(CfgWriteChunkedValue(printer(), u"DefaultPSData", device.data(), 700));
  std::vector<BYTE> back(2000);
  DWORD cb = 2000;
  ASSERT_TRUE(CfgReadChunkedValue(printer(), &cb, back.data(), CHUNKED_DEFAULT_DOCUMENT));
  EXPECT_EQ(cb, 1500u);
  EXPECT_EQ(0, memcmp(back.data(), document.data(), 1500));
  // The call before has set cb to 1500, so the capacity is given anew.
  cb = 2000;
  ASSERT_TRUE(CfgReadChunkedValue(printer(), &cb, back.data(), CHUNKED_DEFAULT_DEVICE));
  EXPECT_EQ(cb, 700u);
  EXPECT_EQ(0, memcmp(back.data(), device.data(), 700));
  // 2 selects neither of the two stored defaults and is refused.
  EXPECT_FALSE(CfgReadChunkedValue(printer(), &cb, back.data(), 2));
}

TEST_F(PrinterDataTest, DriverDirectoryEndsWithTheVersionFolder) {
  const struct {
    // Windows 2000 and XP, versions 5.0 and 5.1, use driver folder 3, and NT 4.0 uses folder 2.
    // The path must end in a backslash so that a file name can be appended.
    DWORD major, minor;
    const char16_t* tail;
  } cases[] = {{5, 1, u"\\w32x86\\3\\"}, {5, 0, u"\\w32x86\\3\\"}, {4, 0, u"\\w32x86\\2\\"}};
  for (const auto& c : cases) {
    QvSetVersion(c.major, c.minor, 1000, 0);
    WCHAR buffer[MAX_PATH] = {};
    ASSERT_TRUE(CfgGetDriverDirectory(buffer));
    std::u16string path(buffer), tail(c.tail);
    // Keeps the subtraction in the next line from wrapping around for a short path.
    ASSERT_GE(path.size(), tail.size());
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail) << qvtest::narrow(path);
  }
  QvSetVersion(5, 1, 2600, 2);
  WCHAR buffer[MAX_PATH] = {};
  ASSERT_TRUE(CfgGetDriverDirectory(buffer));
  EXPECT_EQ(qvtest::narrow(buffer), "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\");
}

}  // namespace
