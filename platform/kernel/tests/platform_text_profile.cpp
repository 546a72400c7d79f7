// Initialization files through the profile functions, following the Windows rules.
#include <dirent.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <qvtesting/machine_fixture.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// The bytes of a literal, NULs included.
#define BYTES(literal) std::string(literal, sizeof(literal) - 1)

// The same file appears as a narrow literal where tests use readFile or writeFile; the two
// spellings must stay in step.
constexpr const char16_t* kIni = u"C:\\WINDOWS\\qvtest.ini";

// Tests prepare or inspect the raw bytes with writeFile and readFile and use the profile functions
// for the other half. Reading and writing are thus each held against fixed bytes, and a mistake
// shared by both cannot cancel itself out.
class Profile : public qvtest::MachineTest {
 protected:
  // One test switches to code page 950, while the others rely on 0xE9 being an accented e, so the
  // default must come back after each test.
  void TearDown() override {
    QvSetAnsiCodePage(0);
    MachineTest::TearDown();
  }

  // GetPrivateProfileStringW into a buffer of `size`, returning what it wrote (up to the count
  // plus one NUL, so lists show their separators) and the count in *count.
  static std::u16string get(const char16_t* section, const char16_t* key, const char16_t* fallback, DWORD size,
                            DWORD* count = nullptr, const char16_t* file = kIni) {
    // The extra element gives a valid buffer even for a size of 0, and the fill makes unwritten
    // places visible.
    std::vector<WCHAR> buffer(size + 1, u'#');
    DWORD n = GetPrivateProfileStringW(section, key, fallback, buffer.data(), size, file);
    if (count) *count = n;
    // Building from the count keeps the NULs inside a list; building from the pointer alone would
    // stop after the first item.
    return std::u16string(buffer.data(), n);
  }

  // A double-NUL list as its items joined by '|'.
  static std::u16string list(const std::u16string& flat) {
    // Every item ends in a NUL, so the result ends in a bar: two sections give "Paper
    // Setup|Second|".
    std::u16string out;
    for (char16_t c : flat) out += c ? c : u'|';
    return out;
  }

  // Names of the regular files in the host folder behind C:\WINDOWS, in whatever order readdir
  // gives them. A comparison with more than one name would have to sort them first.
  std::vector<std::string> windowsFolder() const {
    std::vector<std::string> names;
    DIR* dir = opendir(hostPath("C:\\WINDOWS").c_str());
    // If the folder could not be opened, the loop ends at once and the list is empty.
    while (dirent* e = dir ? readdir(dir) : nullptr)
      if (e->d_type == DT_REG) names.push_back(e->d_name);
    if (dir) closedir(dir);
    return names;
  }
};

TEST_F(Profile, WriteThenReadInTheAnsiCodePage) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"Printer", u"Model", u"Caf\u00E9 450", kIni));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Printer", u"Tray", u"2", kIni));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Paper", u"Size", u"A4", kIni));
  // A new key goes to the end of its own section and a new section to the end of the file.
  EXPECT_EQ(readFile("C:\\WINDOWS\\qvtest.ini"), "[Printer]\r\nModel=Caf\xE9 450\r\nTray=2\r\n[Paper]\r\nSize=A4\r\n");
  DWORD count;
  EXPECT_EQ(get(u"Printer", u"Model", u"", 64, &count), u"Caf\u00E9 450");
  EXPECT_EQ(count, 8u);
  // Replacing a value keeps the line in its place, so Model still stands before Tray.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Printer", u"Model", u"Other", kIni));
  EXPECT_EQ(get(u"Printer", u"Model", u"", 64), u"Other");
  EXPECT_EQ(readFile("C:\\WINDOWS\\qvtest.ini"), "[Printer]\r\nModel=Other\r\nTray=2\r\n[Paper]\r\nSize=A4\r\n");
}

TEST_F(Profile, LookupRulesInATable) {
  // The file mixes CRLF and LF endings, and stray spaces surround names and values. The unmatched
  // quote in Half has to survive, since only a pair is removed.
  writeFile("C:\\WINDOWS\\qvtest.ini",
            "; a comment line\r\n"
            "  [ Paper Setup ]  \r\n"
            "  Size  =   A4   \r\n"
            "Quoted=\"  spaced  \"\r\n"
            "Single='x'\r\n"
            "Half=\"open\r\n"
            ";Hidden=yes\r\n"
            "Empty=\r\n"
            "\r\n"
            "[Second]\n"
            "Size=Letter\n");
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* fallback;
    const char16_t* expected;
  } cases[] = {
      {u"Paper Setup", u"Size", u"none", u"A4"},        // whitespace around names and values
      {u"PAPER SETUP", u"size", u"none", u"A4"},        // case-insensitive
      {u"Paper Setup", u"Quoted", u"none", u"  spaced  "},  // quotes removed, inside kept
      {u"Paper Setup", u"Single", u"none", u"x"},
      {u"Paper Setup", u"Half", u"none", u"\"open"},
      {u"Paper Setup", u"Hidden", u"none", u"none"},    // comments are not keys
      {u"Paper Setup", u"Empty", u"none", u""},
      {u"Paper Setup", u"Missing", u"fallback   ", u"fallback"},  // default loses trailing spaces
      {u"Paper Setup", u"Missing", nullptr, u""},
      {u"second", u"SIZE", u"none", u"Letter"},        // LF-only lines
      {u"Nowhere", u"Size", u"none", u"none"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(get(c.section, c.key, c.fallback, 64), c.expected)
        << qvtest::narrow(c.section) << "/" << qvtest::narrow(c.key);
  // A null section asks for the section names, and a null key for the key names of one section.
  // Both come in file order and in the file's own spelling; the commented-out Hidden is left out,
  // but Empty is listed although it has no value.
  EXPECT_EQ(list(get(nullptr, nullptr, u"", 64)), u"Paper Setup|Second|");
  EXPECT_EQ(list(get(u"paper setup", nullptr, u"", 64)), u"Size|Quoted|Single|Half|Empty|");
  EXPECT_EQ(list(get(u"Nowhere", nullptr, u"", 64)), u"");
}

TEST_F(Profile, MissingFileGivesTheDefault) {
  SetLastError(0);
  DWORD count;
  // The default is copied and counted like a found value, so only the last error shows that there
  // was no file.
  EXPECT_EQ(get(u"A", u"B", u"dflt", 64, &count), u"dflt");
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(list(get(nullptr, nullptr, u"", 64)), u"");
  EXPECT_EQ(GetPrivateProfileIntW(u"A", u"B", 17, kIni), 17u);
}

TEST_F(Profile, TruncationReturnsSizeMinusOneOrTwo) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"Alpha", u"Key", u"abcdef", kIni));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Beta", u"Other", u"x", kIni));
  std::vector<WCHAR> buffer(16, u'#');
  // A single string cut to 4 characters returns 3, the size minus one, because one NUL ends it.
  EXPECT_EQ(GetPrivateProfileStringW(u"Alpha", u"Key", u"", buffer.data(), 4, kIni), 3u);
  EXPECT_EQ(std::u16string(buffer.data()), u"abc");
  EXPECT_EQ(buffer[4], u'#');
  // "Alpha\0Beta\0\0" in 8 characters: cut at 6 and ended by two NULs.
  std::fill(buffer.begin(), buffer.end(), u'#');
  // A list needs two NULs at its end, so a cut one returns the size minus two. Here the six
  // characters are "Alpha" with its own NUL, and Beta is lost entirely.
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"", buffer.data(), 8, kIni), 6u);
  EXPECT_EQ(std::u16string(buffer.data(), 8), std::u16string(u"Alpha\0\0\0", 8));
  EXPECT_EQ(buffer[8], u'#');
  std::fill(buffer.begin(), buffer.end(), u'#');
  // The two names with their NULs take 11 characters and the final NUL makes 12, so nothing is cut
  // and the result is the size minus one.
  EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer.data(), 12, kIni), 11u);  // fits exactly
  EXPECT_EQ(std::u16string(buffer.data(), 12), std::u16string(u"Alpha\0Beta\0\0", 12));
  // One character less cuts Beta to "Bet". A result of the size minus two is how a caller notices
  // the cut.
  EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer.data(), 11, kIni), 9u);
  EXPECT_EQ(std::u16string(buffer.data(), 11), std::u16string(u"Alpha\0Bet\0\0", 11));
  EXPECT_EQ(GetPrivateProfileStringW(u"Alpha", u"Key", u"", buffer.data(), 0, kIni), 0u);
}

TEST_F(Profile, DeleteKeyAndSection) {
  writeFile("C:\\WINDOWS\\qvtest.ini", "[One]\r\n;keep me\r\nA=1\r\nB=2\r\n[Two]\r\nC=3\r\n[one]\r\nD=4\r\n");
  // Names match without regard to case, and only the line of the key goes; the comment beside it
  // stays.
  ASSERT_TRUE(WritePrivateProfileStringW(u"ONE", u"a", nullptr, kIni));
  EXPECT_EQ(readFile("C:\\WINDOWS\\qvtest.ini"), "[One]\r\n;keep me\r\nB=2\r\n[Two]\r\nC=3\r\n[one]\r\nD=4\r\n");
  EXPECT_TRUE(WritePrivateProfileStringW(u"One", u"Absent", nullptr, kIni));  // nothing to delete is fine
  // A null key removes the whole section, with the comment that the key deletion above had kept.
  ASSERT_TRUE(WritePrivateProfileStringW(u"one", nullptr, nullptr, kIni));    // every section of that name goes
  EXPECT_EQ(readFile("C:\\WINDOWS\\qvtest.ini"), "[Two]\r\nC=3\r\n");
  EXPECT_EQ(get(u"One", u"B", u"gone", 16), u"gone");
  EXPECT_EQ(list(get(nullptr, nullptr, u"", 64)), u"Two|");
}

TEST_F(Profile, NewKeysJoinTheirSectionBeforeTheBlankLine) {
  writeFile("C:\\WINDOWS\\qvtest.ini", "[One]\r\nA=1\r\n\r\n[Two]\r\nC=3\r\n");
  // The new key goes after the last line with text, so the blank line still separates the two
  // sections.
  ASSERT_TRUE(WritePrivateProfileStringW(u"One", u"B", u"2", kIni));
  // The section name is written with its spaces inside the brackets, whereas the key is trimmed.
  // Reading trims both, so the lookup below finds the entry as "Key" and "X".
  ASSERT_TRUE(WritePrivateProfileStringW(u"  Key  ", u"  X  ", u"y", kIni));
  EXPECT_EQ(readFile("C:\\WINDOWS\\qvtest.ini"), "[One]\r\nA=1\r\nB=2\r\n\r\n[Two]\r\nC=3\r\n[  Key  ]\r\nX=y\r\n");
  EXPECT_EQ(get(u"Key", u"X", u"", 8), u"y");
}

TEST_F(Profile, IntegersParseALeadingNumber) {
  // Parsing stops at the first character that does not fit: "12abc" gives 12. Text without a
  // number and an empty value give 0; the default of 99 is used only when the key is missing. A
  // negative number comes back wrapped into the unsigned result.
  writeFile("C:\\WINDOWS\\qvtest.ini", "[N]\r\nA=42\r\nB=0x1F\r\nC=12abc\r\nD=abc\r\nE=-5\r\nF= 7 \r\nG=\r\n");
  struct Case {
    const char16_t* key;
    UINT expected;
  } cases[] = {{u"A", 42}, {u"B", 31}, {u"C", 12}, {u"D", 0}, {u"E", static_cast<UINT>(-5)},
               {u"F", 7},  {u"G", 0},  {u"Missing", 99}};
  for (const Case& c : cases)
    EXPECT_EQ(GetPrivateProfileIntW(u"N", c.key, 99, kIni), c.expected) << qvtest::narrow(c.key);
}

TEST_F(Profile, SectionsReadAndReplacedWhole) {
  writeFile("C:\\WINDOWS\\qvtest.ini", "[S]\r\n  a = 1 \r\n;note\r\nb=2\r\n[T]\r\nc=3\r\n");
  std::vector<WCHAR> buffer(64);
  // A section is read as whole lines: outer spaces and comments are dropped, but the spaces around
  // the equals sign stay, unlike in a lookup of a single value.
  DWORD n = GetPrivateProfileSectionW(u"s", buffer.data(), 64, kIni);
  EXPECT_EQ(list(std::u16string(buffer.data(), n)), u"a = 1|b=2|");
  // The list must end in two NULs; the literal writes one, and its own terminator is the second.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"S", u"x=9\0y=8\0", kIni));
  // The old keys are gone and the new ones stand right after the header, while the comment
  // survives and moves behind them.
  EXPECT_EQ(readFile("C:\\WINDOWS\\qvtest.ini"), "[S]\r\nx=9\r\ny=8\r\n;note\r\n[T]\r\nc=3\r\n");
  ASSERT_TRUE(WritePrivateProfileSectionW(u"New", u"k=v\0", kIni));
  EXPECT_EQ(get(u"new", u"K", u"", 8), u"v");
  // Null instead of a list removes the section with its header.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"T", nullptr, kIni));
  EXPECT_EQ(list(get(nullptr, nullptr, u"", 64)), u"S|New|");
  EXPECT_EQ(GetPrivateProfileSectionW(u"Absent", buffer.data(), 64, kIni), 0u);
}

TEST_F(Profile, BareNamesLiveInTheWindowsFolderAndWinIni) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"bare", u"bare.ini"));
  EXPECT_TRUE(exists("C:\\WINDOWS\\bare.ini"));
  // Reading by full path in another case shows where the bare name went, and that file names
  // ignore case too.
  EXPECT_EQ(get(u"S", u"K", u"", 16, nullptr, u"C:\\windows\\BARE.INI"), u"bare");

  ASSERT_TRUE(WriteProfileStringW(u"windows", u"device", u"QV Printer,winspool,LPT1:"));
  EXPECT_EQ(readFile("C:\\WINDOWS\\win.ini"), "[windows]\r\ndevice=QV Printer,winspool,LPT1:\r\n");
  WCHAR buffer[64];
  EXPECT_EQ(GetProfileStringW(u"Windows", u"Device", u"", buffer, 64), 25u);
  EXPECT_EQ(std::u16string(buffer), u"QV Printer,winspool,LPT1:");
  // The private functions reach the same file when given the bare name win.ini.
  EXPECT_EQ(get(u"windows", u"device", u"", 64, nullptr, u"win.ini"), u"QV Printer,winspool,LPT1:");
  ASSERT_TRUE(WriteProfileStringW(u"windows", u"Count", u"3"));
  EXPECT_EQ(GetProfileIntW(u"windows", u"count", 0), 3u);

  // A path with a folder is taken as it stands; a missing folder is not created.
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"v", u"C:\\NoSuchFolder\\x.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Writing this file makes sure that the folder exists, which is the difference from the refused
  // path above.
  writeFile("C:\\Data\\keep.txt", "");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"v", u"C:\\Data\\x.ini"));
  EXPECT_TRUE(exists("C:\\Data\\x.ini"));
}

TEST_F(Profile, EncodingIsKeptAndUnicodeIsNeverLost) {
  // A UTF-16LE file with its mark stays UTF-16LE.
  writeFile("C:\\WINDOWS\\wide.ini", BYTES("\xFF\xFE[\0S\0]\0\r\0\n\0K\0=\0\x2D\x4E\r\0\n\0"));
  // The bytes 2D 4E are in little-endian order and give U+4E2D.
  EXPECT_EQ(get(u"S", u"K", u"", 8, nullptr, u"wide.ini"), u"\u4E2D");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"L", u"x", u"wide.ini"));
  // The added line must have two bytes per character as well. BYTES is needed because the text
  // contains NULs, at which a plain literal would end.
  EXPECT_EQ(readFile("C:\\WINDOWS\\wide.ini"),
            BYTES("\xFF\xFE[\0S\0]\0\r\0\n\0K\0=\0\x2D\x4E\r\0\n\0L\0=\0x\0\r\0\n\0"));

  // A new file whose text the ANSI code page cannot hold is written as UTF-16LE with a mark.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"\u65E5\u672C", u"new.ini"));
  // The first four bytes are the mark FF FE and the bracket as a two-byte character.
  EXPECT_EQ(readFile("C:\\WINDOWS\\new.ini").substr(0, 4), BYTES("\xFF\xFE[\0"));
  EXPECT_EQ(get(u"S", u"K", u"", 8, nullptr, u"new.ini"), u"\u65E5\u672C");

  // So is an ANSI file that receives such text; what it held before is kept.
  writeFile("C:\\WINDOWS\\ansi.ini", "[S]\r\nOld=caf\xE9\r\n");
  // The whole file changes its encoding, so the old byte 0xE9 has to be decoded first, or the
  // check of Old below would fail.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"New", u"\u0416", u"ansi.ini"));
  EXPECT_EQ(get(u"S", u"Old", u"", 8, nullptr, u"ansi.ini"), u"caf\u00E9");
  EXPECT_EQ(get(u"S", u"New", u"", 8, nullptr, u"ansi.ini"), u"\u0416");

  // A file in another ANSI code page reads and writes in it.
  QvSetAnsiCodePage(950);
  writeFile("C:\\WINDOWS\\big5.ini", "[S]\r\nK=\xA4\xA4\r\n");
  // In code page 950 the pair A4 A4 is one character; read byte by byte it would give two.
  EXPECT_EQ(get(u"S", u"K", u"", 8, nullptr, u"big5.ini"), u"\u4E2D");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"L", u"\u6587", u"big5.ini"));
  EXPECT_EQ(readFile("C:\\WINDOWS\\big5.ini"), "[S]\r\nK=\xA4\xA4\r\nL=\xA4\xE5\r\n");
}

TEST_F(Profile, RefusesTextThatWouldChangeTheFileStructure) {
  // Each text would be read back as something else: a line break in the value starts a new line
  // that looks like a section, "K=" would be read as key K with the value "=v", and "S]" would
  // close its bracket early.
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  } cases[] = {
      {u"S", u"K", u"a\r\n[Injected]"}, {u"S", u"K=", u"v"}, {u"S]", u"K", u"v"}, {u"S\n", u"K", u"v"},
      {nullptr, u"K", u"v"},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(c.section, c.key, c.value, kIni));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // A refused call must not even create an empty file.
  EXPECT_FALSE(exists("C:\\WINDOWS\\qvtest.ini"));
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, kIni));  // a cache flush answers FALSE
}

TEST_F(Profile, ReadOnlyFilesAreNotRewritten) {
  writeFile("C:\\WINDOWS\\qvtest.ini", "[S]\r\nK=old\r\n");
  // Removes write permission on the host file; reading still works, which the last check relies
  // on.
  chmod(hostPath("C:\\WINDOWS\\qvtest.ini").c_str(), 0444);
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"new", kIni));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(get(u"S", u"K", u"", 8), u"old");
}

TEST_F(Profile, WritesLeaveNoTemporaryFilesAndLoseNoUpdates) {
  // Both threads update one file, each in its own section. An update has to read and rewrite the
  // file as one step, or a thread would write back an older state and drop the other's keys. The
  // results are ignored here, because a lost write shows in the count below.
  auto writer = [](const char16_t* section) {
    for (int i = 0; i < 50; ++i) {
      std::u16string key = u"K" + qvtest::wide(std::to_string(i));
      WritePrivateProfileStringW(section, key.c_str(), u"v", kIni);
    }
  };
  std::thread a(writer, u"A"), b(writer, u"B");
  a.join();
  b.join();
  std::vector<WCHAR> buffer(4096);
  DWORD n = GetPrivateProfileStringW(u"A", nullptr, u"", buffer.data(), 4096, kIni);
  int keys = 0;
  // Each key name in the list ends in a NUL, so counting NULs counts keys. The 50 names take 190
  // characters, far below the buffer size, so none is cut off.
  for (DWORD i = 0; i < n; ++i) keys += buffer[i] == 0;
  EXPECT_EQ(keys, 50);
  EXPECT_EQ(GetPrivateProfileIntW(u"B", u"K49", 0, kIni), 0u);  // "v" is no number
  EXPECT_EQ(get(u"B", u"K49", u"", 8), u"v");
  // The folder must hold this one file and nothing else, so any helper file left behind by a write
  // fails the test.
  EXPECT_EQ(windowsFolder(), std::vector<std::string>{"qvtest.ini"});
}

}  // namespace
