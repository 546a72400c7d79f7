// The "MacroData" list: ids, find, delete, add, the walks and their stop on records that are not whole, the
// printer-data round trip, and the names of overlay files.
#include <settings/macro_data.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "printer_fixture.h"

namespace {

// Checks the macro list by comparing whole byte images. listBytes builds the expected image
// without using the code under test, and List puts such an image into a heap buffer that the Cfg
// functions can walk, change and replace. The tests then compare the resulting bytes, the names
// visited and the return values, first for sound lists and then for lists with one damaged record.
// The printer tests store the same image as the printer's MacroData value and read it back, and
// finally take overlay names from files.
struct Macro {
  std::u16string name, path;
  DWORD id, flag;
};

// A list built record by record, each record packed behind the previous one, then the terminator.
std::vector<BYTE> listBytes(const std::vector<Macro>& macros) {
  std::vector<BYTE> bytes;
  for (const Macro& m : macros) {
    // Sizes are in bytes and include the terminating character: "Alpha" takes (5 + 1) * 2 = 12.
    DWORD cbName = (DWORD)(m.name.size() + 1) * 2, cbPath = (DWORD)(m.path.size() + 1) * 2;
    // The header is five DWORDs: record size, id, flag, name offset and path offset, with both
    // offsets counted from the start of the record. For A the name takes 12 bytes and the path 44,
    // so the size is 76 and the path begins at 32.
    DWORD header[5] = {20 + cbName + cbPath, m.id, m.flag, 20, 20 + cbName};
    const BYTE* h = reinterpret_cast<const BYTE*>(header);
    bytes.insert(bytes.end(), h, h + 20);
    const BYTE* n = reinterpret_cast<const BYTE*>(m.name.c_str());
    // c_str() ends in a terminator that cbName already counts, so the copy includes it.
    bytes.insert(bytes.end(), n, n + cbName);
    const BYTE* p = reinterpret_cast<const BYTE*>(m.path.c_str());
    bytes.insert(bytes.end(), p, p + cbPath);
  }
  // The list ends with a header of zeros, so an empty list built here is 20 bytes long and not 0.
  bytes.insert(bytes.end(), 20, 0);
  return bytes;
}

// A list that owns an exactly sized copy of the bytes, so the address sanitiser sees any read past them.
class List {
 public:
  explicit List(const std::vector<BYTE>& bytes) {
    list_.cbSize = (DWORD)bytes.size();
    // The buffer must come from GlobalAlloc because it passes to the Cfg functions, which may
    // replace or free it. GMEM_FIXED makes the returned handle usable as a pointer.
    list_.pBuffer = static_cast<LPBYTE>(GlobalAlloc(GMEM_FIXED, bytes.size()));
    memcpy(list_.pBuffer, bytes.data(), bytes.size());
  }
  explicit List(const std::vector<Macro>& macros) : List(listBytes(macros)) {}
  // A list with no buffer at all, unlike one built from no macros, which holds a terminator.
  List() = default;
  // Frees the buffer the list holds at that moment, which need not be the one the constructor
  // allocated.
  ~List() { CfgFreeMacroData(&list_); }
  // Lets the tests write &list wherever a MacroDataList pointer is wanted. The address of the List
  // object itself cannot be had with a plain & because of it.
  MacroDataList* operator&() { return &list_; }
  // Takes exactly cbSize bytes, so comparing with listBytes also catches a wrong size or bytes
  // left over at the end.
  std::vector<BYTE> bytes() const { return std::vector<BYTE>(list_.pBuffer, list_.pBuffer + list_.cbSize); }

  // The names the walk visits, in order.
  std::vector<std::u16string> names() {
    std::vector<std::u16string> out;
    // The callback captures nothing, so the output vector travels through the user pointer.
    // Returning 1 asks for the next record.
    CfgForEachMacroRecord(&list_, [](MacroDataList*, MacroRecord*, const WCHAR* name, const WCHAR*, LPVOID user) {
      static_cast<std::vector<std::u16string>*>(user)->push_back(name);
      return 1;
    }, &out);
    return out;
  }

 private:
  MacroDataList list_ = {};
};

const Macro A = {u"Alpha", u"C:\\PAGEOVER\\alpha.ovl", 1, 0};
// The only one of the three with flag 1, which the removal test below relies on.
const Macro B = {u"Beta", u"C:\\PAGEOVER\\beta.ovl", 2, 1};
const Macro C = {u"Gamma", u"C:\\PAGEOVER\\gamma.ovl", 3, 0};

TEST(MacroData, NewIdIsTheSmallestUnused) {
  const struct {
    std::vector<Macro> macros;
    // Ids 1 and 3 leave 2 free, and a list holding only id 3 starts again at 1: gaps are filled
    // before the numbers grow.
    DWORD id;
  } cases[] = {{{}, 1}, {{A, C}, 2}, {{A, B, C}, 4}, {{C}, 1}};
  for (const auto& c : cases) {
    List list(c.macros);
    EXPECT_EQ(CfgNewMacroId(&list), c.id);
  }
  // A zeroed list without a buffer must give the same answer as a list holding only the
  // terminator.
  MacroDataList empty = {};
  EXPECT_EQ(CfgNewMacroId(&empty), 1u);
}

TEST(MacroData, FindIsCaseSensitiveAndGivesThePath) {
  List list({A, B, C});
  MacroRecord* record = CfgFindMacroRecord(&list, u"Beta");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->dwId, 2u);
  EXPECT_EQ(record->dwFlag, 1u);
  // The path is found from the record alone, through the offset in its header.
  EXPECT_EQ(std::u16string(CfgGetMacroRecordPath(record)), B.path);
  EXPECT_EQ(CfgFindMacroRecord(&list, u"beta"), nullptr);
  EXPECT_EQ(CfgFindMacroRecord(&list, u"Delta"), nullptr);
}

TEST(MacroData, DeleteMovesTheLaterRecordsAndTheTerminatorDown) {
  const struct {
    const char16_t* name;
    std::vector<Macro> left;
  } cases[] = {{u"Alpha", {B, C}}, {u"Beta", {A, C}}, {u"Gamma", {A, B}}};
  // Removes the first, the middle and the last record. Each case starts from a fresh list, because
  // the delete changes the buffer.
  for (const auto& c : cases) {
    List list({A, B, C});
    ASSERT_TRUE(CfgDeleteMacroRecord(&list, c.name));
    EXPECT_EQ(list.bytes(), listBytes(c.left));
  }
  List list({A});
  // A name that is not in the list gives FALSE and leaves the bytes untouched.
  EXPECT_FALSE(CfgDeleteMacroRecord(&list, u"Beta"));
  EXPECT_EQ(list.bytes(), listBytes({A}));
}

TEST(MacroData, AddAppendsAndReplacesARecordOfTheSameName) {
  List list;
  // Starting from no buffer, the first add has to create both the record and the terminator.
  ASSERT_NE(CfgAddMacroRecord(&list, A.name.c_str(), A.path.c_str(), A.id, A.flag), nullptr);
  EXPECT_EQ(list.bytes(), listBytes({A}));
  ASSERT_NE(CfgAddMacroRecord(&list, B.name.c_str(), B.path.c_str(), B.id, B.flag), nullptr);
  ASSERT_NE(CfgAddMacroRecord(&list, C.name.c_str(), C.path.c_str(), C.id, C.flag), nullptr);
  EXPECT_EQ(list.bytes(), listBytes({A, B, C}));

  Macro newA = {u"Alpha", u"D:\\other.ovl", 7, 1};
  MacroRecord* record = CfgAddMacroRecord(&list, newA.name.c_str(), newA.path.c_str(), newA.id, newA.flag);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->dwId, 7u);
  // The replaced record does not keep its place: the old Alpha is gone from the front and the new
  // one stands behind Gamma. This also holds when the new path has another length.
  EXPECT_EQ(list.bytes(), listBytes({B, C, newA}));
  EXPECT_EQ(CfgAddMacroRecord(&list, nullptr, u"x", 1, 0), nullptr);
}

TEST(MacroData, WalksStopWhenTheCallbackSaysSo) {
  List list({A, B, C});
  int calls = 0;
  EXPECT_EQ(CfgForEachMacroRecord(&list, [](MacroDataList*, MacroRecord*, const WCHAR*, const WCHAR*, LPVOID user) {
    // Returns 1 on the first call and 0 on the second, so the walk ends with result 0 and Gamma is
    // not visited.
    return ++*static_cast<int*>(user) < 2 ? 1 : 0;
  }, &calls), 0);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(list.names(), (std::vector<std::u16string>{A.name, B.name, C.name}));
}

TEST(MacroData, ExtendedWalkLooksAgainAfterARemoval) {
  List list({A, B, C, {u"Beta2", u"b2", 4, 1}});
  // Removes every record with flag 1 and looks at the same place again.
  std::vector<std::u16string> seen;
  EXPECT_EQ(CfgForEachMacroRecordEx(&list, [](MacroDataList* l, MacroRecord* r, const WCHAR* name, const WCHAR*,
                                              LPVOID user) {
    static_cast<std::vector<std::u16string>*>(user)->push_back(name);
    if (r->dwFlag != 1) return 1;
    // The name belongs to the record about to be removed, so it is copied before the delete moves
    // the later records over it.
    std::u16string copy(name);
    CfgDeleteMacroRecord(l, copy.c_str());
    // 2 asks for another look at the same place, where the next record now stands. Going on as
    // after a 1 would skip Gamma once Beta is removed.
    return 2;
  }, &seen), 1);
  EXPECT_EQ(seen, (std::vector<std::u16string>{A.name, B.name, C.name, u"Beta2"}));
  EXPECT_EQ(list.bytes(), listBytes({A, C}));

  // Asking to look again without removing anything moves on instead of looping.
  int calls = 0;
  // The list now holds Alpha and Gamma, so two calls mean one for each record, although the
  // callback answers 2 both times.
  EXPECT_EQ(CfgForEachMacroRecordEx(&list, [](MacroDataList*, MacroRecord*, const WCHAR*, const WCHAR*, LPVOID user) {
    ++*static_cast<int*>(user);
    return 2;
  }, &calls), 1);
  EXPECT_EQ(calls, 2);
}

// One damage to the second record of {A, B, C}: every walk must stop before it.
struct Damage {
  const char* what;
  // Gets the whole image and the byte offset at which the second record begins.
  std::function<void(std::vector<BYTE>&, size_t second)> apply;
};

// Copies bytes instead of storing through a DWORD pointer, so the position needs no alignment. The
// caller must leave room for four bytes at that position.
void setDword(std::vector<BYTE>& bytes, size_t at, DWORD value) { memcpy(bytes.data() + at, &value, 4); }

TEST(MacroData, RecordsThatAreNotWholeEndEveryWalk) {
  // Offsets from s follow the header: size at 0, name offset at 12, path offset at 16. The
  // smallest whole record is 20 + 2 + 2 = 24 bytes, so 22 is too small, while 41 fits in the list
  // but is odd. The cut at s + 30 falls directly behind the name of Beta, 20 bytes of header and
  // 10 of name, so its path and the terminator of the list are gone.
  const Damage damages[] = {
      {"size past the end", [](auto& b, size_t s) { setDword(b, s, 0x7FFFFFF0); }},
      {"size zero", [](auto& b, size_t s) { setDword(b, s, 0); }},
      {"size below a header and two terminators", [](auto& b, size_t s) { setDword(b, s, 22); }},
      {"odd size", [](auto& b, size_t s) { setDword(b, s, 41); }},
      {"name offset not 20", [](auto& b, size_t s) { setDword(b, s + 12, 18); }},
      {"path offset past the record", [](auto& b, size_t s) { setDword(b, s + 16, 0x1000); }},
      {"path offset inside the header", [](auto& b, size_t s) { setDword(b, s + 16, 4); }},
      {"name without terminator", [](auto& b, size_t s) {
         DWORD path;
         memcpy(&path, b.data() + s + 16, 4);
         // The two bytes before the path are the terminator of the name. Changing one of them
         // makes the name run on into the path.
         b[s + path - 2] = 'x';
       }},
      {"path without terminator", [](auto& b, size_t s) {
         DWORD size;
         memcpy(&size, b.data() + s, 4);
         b[s + size - 2] = 'x';
       }},
      {"list cut inside the record", [](auto& b, size_t s) { b.resize(s + 30); }},
  };
  // The image of A alone is 96 bytes; without its 20-byte terminator that leaves 76, where the
  // second record begins.
  size_t second = listBytes({A}).size() - 20;
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::vector<BYTE> bytes = listBytes({A, B, C});
    d.apply(bytes, second);
    List list(bytes);
    EXPECT_EQ(list.names(), std::vector<std::u16string>{A.name});
    // Gamma's own bytes are intact in most of these cases, but it lies behind the damage and must
    // not be reached.
    EXPECT_EQ(CfgFindMacroRecord(&list, u"Gamma"), nullptr);
    // Only Alpha's id counts, so 2 is free again although the bytes of Beta may still hold it.
    EXPECT_EQ(CfgNewMacroId(&list), 2u);
    EXPECT_FALSE(CfgDeleteMacroRecord(&list, u"Gamma"));
    // A new record goes behind the last whole one; the damaged rest is dropped.
    ASSERT_NE(CfgAddMacroRecord(&list, u"Delta", u"d.ovl", 9, 0), nullptr);
    EXPECT_EQ(list.bytes(), listBytes({A, {u"Delta", u"d.ovl", 9, 0}}));
  }
}

// Adds nothing of its own: it gives these tests their own suite name, while printer(), value() and
// writeFile() come from the base.
class MacroDataPrinterTest : public settings_test::PrinterTest {};

TEST_F(MacroDataPrinterTest, ListRoundTripsAndIsNotRewrittenUnchanged) {
  List list({A, B});
  ASSERT_TRUE(CfgWriteMacroData(printer(), &list));
  DWORD type = 0;
  EXPECT_EQ(value(u"MacroData", &type), listBytes({A, B}));
  EXPECT_EQ(type, (DWORD)REG_BINARY);

  // Unchanged: no write at all (a write would fail here).
  ASSERT_TRUE(QvSpoolerFailCall("SetPrinterDataW", 1, ERROR_ACCESS_DENIED));
  // Can only succeed if the stored value is compared with the list first and the write is left out
  // when they are equal.
  EXPECT_TRUE(CfgWriteMacroData(printer(), &list));
  // The planned failure has to be cleared, or it would still wait for a later call.
  QvSpoolerResetFaults();

  MacroDataList read = {};
  read.pBuffer = static_cast<LPBYTE>(GlobalAlloc(GMEM_FIXED, 8));  // an old buffer, freed by the read
  read.cbSize = 8;
  ASSERT_TRUE(CfgReadMacroData(printer(), &read));
  EXPECT_EQ(std::vector<BYTE>(read.pBuffer, read.pBuffer + read.cbSize), listBytes({A, B}));

  DeletePrinterDataW(printer(), const_cast<LPWSTR>(u"MacroData"));
  // With the value gone the read fails and also empties the list, so no stale buffer from the
  // earlier read remains.
  EXPECT_FALSE(CfgReadMacroData(printer(), &read));
  EXPECT_EQ(read.pBuffer, nullptr);
  EXPECT_EQ(read.cbSize, 0u);
}

TEST_F(MacroDataPrinterTest, OverlayNameComesFromTheHeaderOrTheFileName) {
  const struct {
    const char* what;
    std::string content;
    // A null name marks the case whose expected text is built in the loop.
    const char16_t* name;
  } cases[] = {
      {"quoted name", "\x1b%0BCOM\"Letterhead\"rest of the macro", u"Letterhead"},
      {"no header", "PCL data without a name", u"form.ovl"},
      {"header without quote", "\x1b%0BCOMLetterhead\"", u"form.ovl"},
      {"unterminated name", "\x1b%0BCOM\"" + std::string(600, 'n') + "\"", u"form.ovl"},
      {"name ending at the last byte searched", "\x1b%0BCOM\"" + std::string(510, 'm') + "\"", nullptr},
      {"empty file", "", u"form.ovl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("C:\\PAGEOVER\\form.ovl", c.content);
    WCHAR* name = CfgReadOverlayName(u"C:\\PAGEOVER\\form.ovl");
    ASSERT_NE(name, nullptr);
    // A closing quote behind 510 characters is still found, while with 600 characters the search
    // ends before it and the file name without its folder is used, as it is when there is no
    // header.
    std::u16string expected = c.name ? std::u16string(c.name) : std::u16string(510, u'm');
    EXPECT_EQ(std::u16string(name), expected);
    // The returned name belongs to the caller and is released with GlobalFree.
    GlobalFree(name);
  }
  // The file name stands in only when the file can be read; a missing file gives no name at all.
  EXPECT_EQ(CfgReadOverlayName(u"C:\\PAGEOVER\\missing.ovl"), nullptr);
  // form.ovl still exists here from the loop above, so it is the kind that makes these calls
  // return nothing.
  for (INT kind : {0, 3}) EXPECT_EQ(CfgGetOverlayName(u"C:\\PAGEOVER\\form.ovl", kind), nullptr);
  WCHAR* name = CfgGetOverlayName(u"C:\\PAGEOVER\\form.ovl", 2);
  ASSERT_NE(name, nullptr);
  GlobalFree(name);
}

}  // namespace
