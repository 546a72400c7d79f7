// Resources embedded in a program: lookup by ordinal and name, languages, strings, and images
// that do not parse.
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "resources/resource_image.h"

namespace {

std::u16string loadString(UINT id, int capacity) {
  std::vector<WCHAR> buffer(capacity + 1, u'#');
  int n = LoadStringW(nullptr, id, buffer.data(), capacity);
  EXPECT_EQ(buffer[n], 0) << "string " << id << " is not terminated";
  return std::u16string(buffer.data(), n);
}

std::string resourceText(LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(nullptr, name, type);
  if (!found) return "<missing>";
  const char* data = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
  return std::string(data, strnlen(data, SizeofResource(nullptr, found)));
}

TEST(LoadString, CopiesTruncatesAndMisses) {
  struct Case {
    UINT id;
    int capacity;
    std::u16string expected;
  } cases[] = {
      {1000, 64, u"XXXXXXXX.XXX"},
      {1000, 13, u"XXXXXXXX.XXX"},  // exactly the text and its terminator
      {1000, 5, u"XXXX"},           // truncated, terminator kept
      {1000, 1, u""},
      {1001, 64, u"Caf\u00e9"},
      {1007, 64, u"last"},
      {40000, 64, u"far away"},
      {1002, 64, u""},  // empty slot of a present block
      {999, 64, u""},   // absent block
  };
  for (const Case& c : cases) EXPECT_EQ(loadString(c.id, c.capacity), c.expected) << c.id << "/" << c.capacity;
}

TEST(LoadString, ZeroCapacityGivesPointerIntoTheModule) {
  const WCHAR* text = nullptr;
  int n = LoadStringW(nullptr, 1000, reinterpret_cast<LPWSTR>(&text), 0);
  ASSERT_EQ(n, 12);
  EXPECT_EQ(std::u16string(text, n), u"XXXXXXXX.XXX");
}

TEST(LoadString, AnsiForm) {
  char buffer[8];
  EXPECT_EQ(LoadStringA(nullptr, 1001, buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "Caf\xe9");
  EXPECT_EQ(LoadStringA(nullptr, 1000, buffer, 5), 4);
  EXPECT_STREQ(buffer, "XXXX");
}

TEST(FindResource, ByOrdinalNumberTextAndName) {
  EXPECT_EQ(resourceText(MAKEINTRESOURCEW(7), RT_RCDATA), "abc");
  EXPECT_EQ(resourceText(u"#7", RT_RCDATA), "abc");
  EXPECT_EQ(resourceText(u"papers", RT_RCDATA), "papers");
  EXPECT_EQ(resourceText(u"PAPERS", u"#10"), "papers");
  EXPECT_EQ(resourceText(MAKEINTRESOURCEW(300), MAKEINTRESOURCEW(256)), "custom");
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(7), RT_RCDATA);
  EXPECT_EQ(SizeofResource(nullptr, found), 6u);  // "abc\0" and a 16-bit word
}

TEST(FindResource, ErrorsSayWhatIsMissing) {
  struct Case {
    LPCWSTR name;
    LPCWSTR type;
    DWORD error;
  } cases[] = {
      {MAKEINTRESOURCEW(7), RT_BITMAP, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {MAKEINTRESOURCEW(8), RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {u"nothing", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(FindResourceW(nullptr, c.name, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0);
  EXPECT_EQ(FindResourceExW(nullptr, RT_RCDATA, MAKEINTRESOURCEW(20), MAKELANGID(LANG_FRENCH, SUBLANG_DEFAULT)),
            nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_LANG_NOT_FOUND);
}

TEST(FindResource, LanguageChoice) {
  auto text = [](HRSRC r) { return std::string(static_cast<const char*>(LockResource(LoadResource(nullptr, r)))); };
  EXPECT_EQ(text(FindResourceExW(nullptr, RT_RCDATA, MAKEINTRESOURCEW(20), MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT))),
            "de");
  // With no language asked the user's language wins (English by default).
  EXPECT_EQ(text(FindResourceW(nullptr, MAKEINTRESOURCEW(20), RT_RCDATA)), "en");
}

TEST(EnumResources, NamesOfAType) {
  std::vector<std::string> names;
  auto collect = [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
    auto* out = reinterpret_cast<std::vector<std::string>*>(param);
    if (IS_INTRESOURCE(name)) {
      out->push_back("#" + std::to_string(reinterpret_cast<ULONG_PTR>(name)));
    } else {
      std::string s;
      for (const WCHAR* p = name; *p; ++p) s += static_cast<char>(*p);
      out->push_back(s);
    }
    return TRUE;
  };
  ASSERT_TRUE(EnumResourceNamesW(nullptr, RT_RCDATA, collect, reinterpret_cast<LONG_PTR>(&names)));
  EXPECT_EQ(names, (std::vector<std::string>{"#7", "PAPERS", "#20"}));
}

// Images that end early or lie about their sizes are walked without reading past their end.
TEST(ResourceImage, MalformedImagesStopSafely) {
  const BYTE* image;
  DWORD size;
  ASSERT_TRUE(qv::moduleResourceImage(nullptr, &image, &size));
  int total = 0;
  qv::forEachResource(image, size, [&](const qv::ResourceEntry&) { return ++total, true; });
  ASSERT_GT(total, 3);
  // Every truncation of the real image, copied so the sanitizer sees its true end.
  for (DWORD cut = 0; cut < size; cut += 3) {
    std::vector<BYTE> copy(image, image + cut);
    int seen = 0;
    qv::forEachResource(copy.data(), cut, [&](const qv::ResourceEntry& e) {
      EXPECT_LE(e.data + e.size, copy.data() + cut);
      return ++seen, true;
    });
    EXPECT_LE(seen, total);
  }
  // Corrupted size words at every position.
  std::vector<BYTE> copy(image, image + size);
  for (DWORD at = 0; at + 4 <= size; at += 4) {
    std::vector<BYTE> bad = copy;
    DWORD huge = 0xFFFFFFF0;
    memcpy(bad.data() + at, &huge, 4);
    qv::forEachResource(bad.data(), size, [&](const qv::ResourceEntry& e) {
      EXPECT_LE(e.data + e.size, bad.data() + size);
      return true;
    });
  }
}

}  // namespace

#include "qvtesting/machine_fixture.h"

namespace {

class ModuleResources : public qvtest::MachineTest {};

// A module's strings come from its own image, not the program's.
TEST_F(ModuleResources, LoadedModuleHasItsOwnStrings) {
  installBuilt("RESMOD.DLL", "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3");
  HMODULE module = LoadLibraryW(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\RESMOD.DLL");
  ASSERT_NE(module, nullptr) << GetLastError();
  WCHAR buffer[32];
  EXPECT_EQ(LoadStringW(module, 1000, buffer, 32), 10);
  EXPECT_EQ(std::u16string(buffer), u"RESMOD.DLL");
  EXPECT_EQ(LoadStringW(module, 1001, buffer, 32), 2);
  EXPECT_EQ(LoadStringW(module, 1007, buffer, 32), 0);
  EXPECT_EQ(LoadStringW(nullptr, 1000, buffer, 32), 12);  // the program's own
  // A module without resources answers as a module with no such resource.
  SetLastError(0);
  EXPECT_EQ(FindResourceW(GetModuleHandleW(u"nothing.dll"), MAKEINTRESOURCEW(1), RT_STRING), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
