// Finding a device's instance from its printer or DEVMODE, and the graphics side's query service.
#include "gfx_test_support.h"

#include <qvtesting/printers.h>

namespace {

using gfxtest::GfxTest;

// Checks how a device is matched to a driver instance and how the query service turns settings
// into replies. Lookups go through GfxFindInstance with a printer handle or a DEVMODE, and a
// successful one builds and caches an instance, which is why this fixture installs the real core.
// The query tests further down need no machine: they pass a bare settings block and compare the
// reply structure, including the fields that must stay as they were.
class FindTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    installRealCore();
  }
};

// Instances are kept per model, not per printer: two printers of model 0 on different ports get
// the same pointer.
TEST_F(FindTest, PrintersOfAModelShareItsInstance) {
  HANDLE a = addModelPrinter(0, u"Office A");
  HANDLE b = addModelPrinter(0, u"Office B", u"LPT2:");
  HANDLE c = addModelPrinter(1, u"Office C");
  ASSERT_TRUE(a && b && c);
  DriverInstance* first = GfxFindInstance(nullptr, nullptr, a);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->iModel, 0u);
  EXPECT_EQ(GfxFindInstance(nullptr, nullptr, b), first);
  DriverInstance* other = GfxFindInstance(nullptr, nullptr, c);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);
  EXPECT_EQ(other->iModel, 1u);
  // Adding model 1's instance leaves model 0's at the head of the list.
  EXPECT_EQ(GfxFirstInstance(), first);
}

TEST_F(FindTest, NoModelNoInstance) {
  ASSERT_TRUE(qvtest::addTestDriver());
  HANDLE unknown = qvtest::addTestPrinter(u"Other", u"LPT1:");
  ASSERT_NE(unknown, nullptr);
  HANDLE closed = addModelPrinter(0, u"Gone");
  ASSERT_NE(closed, nullptr);
  // Takes the handle just added off the list, since TearDown would otherwise close it a second
  // time.
  handles_.pop_back();
  ClosePrinter(closed);  // GetPrinterW on it fails

  // One byte below the 556 that DevmodeOfAModel shows to be enough. The buffer itself keeps its
  // full size, so just the stated size is short.
  std::vector<BYTE> shortDm = gfxtest::modelDevmode(0, 555);
  std::vector<BYTE> wrongIndex = gfxtest::modelDevmode(0, 556);
  reinterpret_cast<DriverDevmode*>(wrongIndex.data())->iPrinterIndex = 1;  // with the name of model 0
  // The tests use models 0 and 1, so index 2 lies past the table and must be refused before it is
  // used to read an entry.
  std::vector<BYTE> badIndex = gfxtest::modelDevmode(0);
  reinterpret_cast<DriverDevmode*>(badIndex.data())->iPrinterIndex = 2;
  struct Case {
    const char* name;
    HANDLE printer;
    const std::vector<BYTE>* devmode;
  } cases[] = {
      {"printer of another driver", unknown, nullptr},
      {"GetPrinterW fails", closed, nullptr},
      {"555-byte DEVMODE", nullptr, &shortDm},
      {"index 1 with model 0's name", nullptr, &wrongIndex},
      {"index out of the table", nullptr, &badIndex},
      {"neither printer nor DEVMODE", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DEVMODEW* dm = c.devmode ? reinterpret_cast<const DEVMODEW*>(c.devmode->data()) : nullptr;
    EXPECT_EQ(GfxFindInstance(nullptr, dm, c.printer), nullptr);
    // A failed lookup must not leave an instance in the cache, where the next row would find it.
    EXPECT_EQ(GfxFirstInstance(), nullptr);
  }
  // This handle did not come from addModelPrinter, so TearDown does not know it.
  ClosePrinter(unknown);
}

TEST_F(FindTest, DevmodeOfAModel) {
  for (INT model : {0, 1}) {
    std::vector<BYTE> dm = gfxtest::modelDevmode(model, 556);
    // A device name filling all 32 characters, not terminated.
    auto* settings = reinterpret_cast<DriverDevmode*>(dm.data());
    // Overwrites the public device name, terminator included. The lookup still succeeds because
    // modelDevmode also put the model's name in szDeviceName, so dmDeviceName must not decide the
    // match.
    for (WCHAR& ch : settings->dm.dmDeviceName) ch = u'N';
    DriverInstance* p = GfxFindInstance(nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()), nullptr);
    ASSERT_NE(p, nullptr) << model;
    EXPECT_EQ(p->iModel, DWORD(model));
  }
}

// The query service.
struct QueryTest : ::testing::Test {
  // Must stay declared before settings, which is initialised from this buffer's address.
  std::vector<BYTE> bytes = std::vector<BYTE>(DEVMODE_TOTAL_SIZE, 0);
  DriverDevmode* settings = reinterpret_cast<DriverDevmode*>(bytes.data());
};

// Staple values 8 and 9 give mode 3, while 0 and the neighbouring 7 give mode 1. The 0x1234 placed
// in dwValue must come back unchanged.
TEST_F(QueryTest, SheetOrderFollowsStapling) {
  struct Case {
    INT iStaple;
    DWORD mode;
  } cases[] = {{0, 1}, {8, 3}, {9, 3}, {7, 1}};
  for (const Case& c : cases) {
    settings->iStaple = c.iStaple;
    SheetOrderReply reply = {0x1234, 0, 0};
    EXPECT_EQ(GfxQuery(nullptr, nullptr, settings, nullptr, QUERY_SHEET_ORDER, &reply), 1);
    EXPECT_EQ(reply.dwValue, 0x1234u);
    EXPECT_EQ(reply.dwMode, c.mode) << c.iStaple;
    EXPECT_EQ(reply.dwFlag, 1u);
  }
}

// Signature settings 0 to 3 give four times the setting plus one, so 2 gives 12. Setting 4 gives
// 0, and 7, beyond those, gives 8, the same as setting 1.
TEST_F(QueryTest, BookletLayout) {
  struct Case {
    INT iSignature;
    WORD code;
  } cases[] = {{0, 4}, {1, 8}, {2, 12}, {3, 16}, {4, 0}, {7, 8}};
  // These values have bits above the low 16 to show that the reply drops them: 0x12345 comes back
  // as 0x2345.
  settings->iGutter = 0x12345;
  settings->iCreep = 0x10007;
  settings->iFillSignature = 0x70003;
  for (const Case& c : cases) {
    settings->iSignature = c.iSignature;
    // The last field starts with its bits set, so a result of 3 proves that the whole DWORD is
    // written, upper half included. 0xBEEF must survive.
    BookletLayoutReply reply = {0, 0, 0, 0xBEEF, 0xFFFFFFFF};
    EXPECT_EQ(GfxQuery(nullptr, nullptr, settings, nullptr, QUERY_BOOKLET_LAYOUT, &reply), 1);
    EXPECT_EQ(reply.wSignatureCode, c.code) << c.iSignature;
    EXPECT_EQ(reply.wGutter, 0x2345);
    EXPECT_EQ(reply.wCreep, 7);
    EXPECT_EQ(reply.wUnchanged, 0xBEEF);
    EXPECT_EQ(reply.dwFillSignature, 3u);
  }
}

TEST_F(QueryTest, OutputPaperAndUnansweredRequests) {
  // The caller fills in the size and type, and the query replaces the four value bytes, here from
  // 9s to the DWORD 1.
  TypedValueRecord record = {12, QUERY_OUTPUT_PAPER, 0, {9, 9, 9, 9}};
  EXPECT_EQ(GfxQuery(nullptr, nullptr, settings, nullptr, QUERY_OUTPUT_PAPER, &record), 1);
  DWORD value;
  std::memcpy(&value, record.abValue, 4);
  EXPECT_EQ(value, 1u);
  // Requests without an answer return 0, which lets a caller tell them from an answered one, which
  // returns 1.
  for (INT request : {1, 2, 5, 6, 8, 9, 10, 11, 12, 13, 21, 22, 23, 25, 99}) {
    BYTE io[32] = {};
    EXPECT_EQ(GfxQuery(nullptr, nullptr, settings, nullptr, request, io), 0) << request;
  }
  SheetOrderReply reply = {};
  // Sheet order is normally answered, so these two zeros come from the missing settings and the
  // missing reply buffer.
  EXPECT_EQ(GfxQuery(nullptr, nullptr, nullptr, nullptr, QUERY_SHEET_ORDER, &reply), 0);
  EXPECT_EQ(GfxQuery(nullptr, nullptr, settings, nullptr, QUERY_SHEET_ORDER, nullptr), 0);
}

// A value is stored when the record's size word is 12, its type belongs to the id and the byte
// count fits that type. A repeat count takes 2 bytes, so offering 4 is refused.
TEST(TypedValue, SetterAcceptsOnlyMatchingRecords) {
  const DWORD four = 0x01020304;
  const WORD two = 0x0506;
  struct Case {
    const char* name;
    DWORD size;
    WORD type;
    DWORD id;
    const void* value;
    DWORD cbValue;
    BOOL ok;
  } cases[] = {
      {"suppress journal", 12, 22, 0x100, &four, 4, TRUE},
      {"repeat count", 12, 23, 0x300, &two, 2, TRUE},
      {"output paper", 12, 24, 0x400, &four, 4, TRUE},
      {"size word not 12", 16, 24, 0x400, &four, 4, FALSE},
      {"type of another id", 12, 22, 0x400, &four, 4, FALSE},
      {"value size differs", 12, 23, 0x300, &four, 4, FALSE},
      {"unknown id", 12, 24, 0x200, &four, 4, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 0xEE filling shows whether a refused call wrote part of the value before it gave up.
    TypedValueRecord record = {c.size, c.type, 0, {0xEE, 0xEE, 0xEE, 0xEE}};
    EXPECT_EQ(GfxSetTypedValue(&record, c.id, c.value, c.cbValue), c.ok);
    const BYTE untouched[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    if (c.ok)
      EXPECT_EQ(std::memcmp(record.abValue, c.value, c.cbValue), 0);
    else
      EXPECT_EQ(std::memcmp(record.abValue, untouched, 4), 0);
  }
  EXPECT_FALSE(GfxSetTypedValue(nullptr, 0x400, &four, 4));
}

}  // namespace
