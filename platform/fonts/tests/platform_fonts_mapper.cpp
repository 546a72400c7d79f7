// The font mapper over the machine's Fonts folder: faces, aliases, the matching order,
// simulation, enumeration, and font resources added and removed.
#include "fonts/font_files.h"
#include "fonts/font_mapper.h"
#include "fonts/gdi_fonts.h"

#include <qvtesting/fonts.h>
#include <qvtesting/machine_fixture.h>

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace qv::fonts;

namespace {

// Checks which installed face a LOGFONTW is matched to, what enumeration lists, and how added and
// removed font resources change both. The mapper tests call matchFont and enumerateFaces directly,
// while the FontEnumeration tests reach the same fonts through the GDI calls and a callback that
// records each entry. State lives in the test machine: its Fonts folder, its files and the
// resources added to it. Tests therefore install, remove or write files first and match or
// enumerate afterwards.
LOGFONTW logFont(const char* face, LONG weight = 400, bool italic = false, BYTE charset = kDefaultCharset,
                 BYTE pitchAndFamily = 0) {
  LOGFONTW lf{};
  lf.lfHeight = -12;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfCharSet = charset;
  lf.lfPitchAndFamily = pitchAndFamily;
  std::u16string name = qvtest::wide(face);
  name.copy(lf.lfFaceName, LF_FACESIZE - 1);
  return lf;
}

// Keeps the order of the faces and does not merge repeats, so comparisons also check order and
// count.
std::vector<std::string> families(const std::vector<FacePtr>& faces) {
  std::vector<std::string> out;
  for (const FacePtr& f : faces) out.push_back(qvtest::narrow(f->family));
  return out;
}

class FontMapper : public qvtest::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    ASSERT_TRUE(qvtest::installFonts(machine()));
  }

  // A copy of Liberation Sans whose names say "Substitute" instead of "Liberation".
  void writeRenamedFont(const std::string& windowsPath) {
    std::ifstream in(qvtest::hostFontFile("LiberationSans-Regular.ttf"), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both words have ten letters, so nothing in the file moves and the offsets stored in its
    // tables still hold.
    const std::string from = "Liberation", to = "Substitute";
    std::string from16, to16;
    // Names in a font may be stored as single bytes or as big-endian UTF-16. The second form puts
    // a zero byte before each letter, so L is searched for as 00 4C.
    for (size_t i = 0; i < from.size(); ++i) from16 += std::string(1, '\0') + from[i], to16 += std::string(1, '\0') + to[i];
    for (auto [a, b] : {std::pair{from, to}, std::pair{from16, to16}})
      for (size_t at = data.find(a); at != std::string::npos; at = data.find(a, at + 1)) data.replace(at, a.size(), b);
    writeFile(windowsPath, data);
  }
};

TEST_F(FontMapper, FacesCarryTheirNamesWeightsStylesAndCharsets) {
  // The checks by index rely on the order of style names: Bold, Bold Italic, Italic, Regular.
  std::vector<FacePtr> faces = enumerateFaces(u"Liberation Sans", kDefaultCharset);
  ASSERT_EQ(faces.size(), 4u);
  EXPECT_EQ(qvtest::narrow(faces[0]->style), "Bold");
  EXPECT_EQ(faces[0]->weight, 700);
  EXPECT_FALSE(faces[0]->italic);
  EXPECT_EQ(qvtest::narrow(faces[1]->fullName), "Liberation Sans Bold Italic");
  EXPECT_TRUE(faces[1]->italic);
  EXPECT_EQ(faces[3]->weight, 400);
  EXPECT_EQ(faces[3]->kind, FaceKind::Sans);
  EXPECT_EQ(faces[3]->charset, kAnsiCharset);
  // charset is a single value, while supports also accepts the other character sets the face
  // covers.
  EXPECT_TRUE(faces[3]->supports(kRussianCharset));
  EXPECT_FALSE(faces[3]->supports(kArabicCharset));
  EXPECT_EQ(enumerateFaces(u"Liberation Mono", kDefaultCharset).at(0)->kind, FaceKind::Mono);
  EXPECT_EQ(enumerateFaces(u"DejaVu Serif", kDefaultCharset).at(0)->kind, FaceKind::Serif);
}

TEST_F(FontMapper, MatchesInTheOrderCharsetNameFamilyWeightItalic) {
  struct Case {
    LOGFONTW lf;
    const char* family;
    const char* style;
    bool simBold, simItalic;
  };
  // Names match without regard to case, and Windows names lead to installed families. When the
  // name finds nothing, the pitch and family byte decides: 0x10 leads to the serif face, 0x30 or
  // 0x01 to the fixed pitch one, and 0 to Liberation Sans. A real bold or italic face is preferred
  // to simulation, so DejaVu Serif at 600 takes its Bold file unchanged.
  const Case cases[] = {
      {logFont("Arial"), "Liberation Sans", "Regular", false, false},
      {logFont("aRIAL"), "Liberation Sans", "Regular", false, false},
      {logFont("MS Shell Dlg 2"), "Liberation Sans", "Regular", false, false},
      {logFont("Tahoma", 700), "Liberation Sans", "Bold", false, false},
      {logFont("Times New Roman", 700, true), "Liberation Serif", "Bold Italic", false, false},
      {logFont("Courier", 400, true), "Liberation Mono", "Italic", false, false},
      {logFont("DejaVu Serif", 600), "DejaVu Serif", "Bold", false, false},
      {logFont("", 400, false, kDefaultCharset, 0x10), "Liberation Serif", "Regular", false, false},
      {logFont("Nothing Like It", 400, false, kDefaultCharset, 0x30), "Liberation Mono", "Regular", false, false},
      {logFont("", 400, false, kDefaultCharset, 0x01), "Liberation Mono", "Regular", false, false},
      {logFont(""), "Liberation Sans", "Regular", false, false},
      {logFont("Unknown", 400, false, kSymbolCharset), "DejaVu Sans", "Book", false, false},
      // The character set outranks the face: Liberation has no Arabic code page.
      {logFont("Arial", 400, false, kArabicCharset), "DejaVu Sans", "Book", false, false},
      {logFont("Arial", 400, true, kArabicCharset), "DejaVu Sans", "Book", false, true},
      {logFont("Liberation Sans", 300, false, kRussianCharset), "Liberation Sans", "Regular", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qvtest::narrow(c.lf.lfFaceName) + " " + std::to_string(c.lf.lfWeight));
    FontMatch m;
    // An ASSERT, because the face is dereferenced below and is only known to be set after a match.
    ASSERT_TRUE(matchFont(c.lf, m));
    EXPECT_EQ(qvtest::narrow(m.face->family), c.family);
    EXPECT_EQ(qvtest::narrow(m.face->style), c.style);
    EXPECT_EQ(m.simulateBold, c.simBold);
    EXPECT_EQ(m.simulateItalic, c.simItalic);
  }
}

TEST_F(FontMapper, MissingBoldAndItalicFacesAreSimulated) {
  qvtest::removeTree(hostPath("C:\\WINDOWS\\Fonts"));
  // Only the regular face remains, so bold and italic have no file of their own to match.
  ASSERT_TRUE(qvtest::installFonts(machine(), {"LiberationSans-Regular.ttf"}));
  FontMatch m;
  ASSERT_TRUE(matchFont(logFont("Arial", 700, true), m));
  EXPECT_EQ(qvtest::narrow(m.face->style), "Regular");
  EXPECT_TRUE(m.simulateBold);
  EXPECT_TRUE(m.simulateItalic);
  // Just below the limit: the same 400 face answers for 599 but is left as it is.
  ASSERT_TRUE(matchFont(logFont("Arial", 599), m));
  EXPECT_FALSE(m.simulateBold) << "bold is simulated from 600 on";
  // Enumeration lists the real face only.
  ASSERT_EQ(enumerateFaces(u"Liberation Sans", kDefaultCharset).size(), 1u);
}

TEST_F(FontMapper, AMachineWithoutFontsMatchesNothing) {
  // The fixture has installed fonts by now, so the empty machine is made by removing the folder.
  qvtest::removeTree(hostPath("C:\\WINDOWS\\Fonts"));
  FontMatch m;
  SetLastError(0);
  EXPECT_FALSE(matchFont(logFont("Arial"), m));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(enumerateFaces(u"", kDefaultCharset).empty());
}

TEST_F(FontMapper, EnumeratesRealFamiliesInFixedOrder) {
  // An empty name gives one face for each family, in alphabetical order. A character set narrows
  // the list to the families that cover it.
  EXPECT_EQ(families(enumerateFaces(u"", kDefaultCharset)),
            (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "Liberation Mono",
                                      "Liberation Sans", "Liberation Serif"}));
  EXPECT_EQ(families(enumerateFaces(u"", kArabicCharset)), (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Mono"}));
  EXPECT_TRUE(enumerateFaces(u"Arial", kDefaultCharset).empty()) << "aliases are not enumerated";
  EXPECT_EQ(enumerateFaces(u"liberation serif", kDefaultCharset).size(), 4u);
}

TEST_F(FontMapper, AnAddedFontIsEnumeratedAndMatchedUntilRemoved) {
  writeRenamedFont("C:\\Temp\\renamed.ttf");
  // Shows that writing the file is not enough: the font appears only once it is added as a
  // resource.
  EXPECT_TRUE(enumerateFaces(u"Substitute Sans", kDefaultCharset).empty());
  ASSERT_EQ(AddFontResourceA("C:\\Temp\\renamed.ttf"), 1);
  ASSERT_EQ(families(enumerateFaces(u"Substitute Sans", kDefaultCharset)), std::vector<std::string>{"Substitute Sans"});
  EXPECT_EQ(families(enumerateFaces(u"", kDefaultCharset)).back(), "Substitute Sans") << "added faces come last";
  FontMatch m;
  ASSERT_TRUE(matchFont(logFont("SUBSTITUTE SANS"), m));
  EXPECT_EQ(qvtest::narrow(m.face->family), "Substitute Sans");

  // Added twice, removed twice.
  ASSERT_EQ(AddFontResourceW(u"c:\\temp\\RENAMED.TTF"), 1);
  // Takes the count from 2 to 1, so the face must still be listed. Only the second removal makes
  // it disappear.
  EXPECT_TRUE(RemoveFontResourceA("C:\\Temp\\renamed.ttf"));
  EXPECT_EQ(enumerateFaces(u"Substitute Sans", kDefaultCharset).size(), 1u);
  EXPECT_TRUE(RemoveFontResourceA("C:\\Temp\\renamed.ttf"));
  EXPECT_TRUE(enumerateFaces(u"Substitute Sans", kDefaultCharset).empty());
  // A match is still found after the removal, but the unknown name now falls back to Liberation
  // Sans.
  ASSERT_TRUE(matchFont(logFont("Substitute Sans"), m));
  EXPECT_EQ(qvtest::narrow(m.face->family), "Liberation Sans");
  SetLastError(0);
  // One removal more than there were additions is an error.
  EXPECT_FALSE(RemoveFontResourceA("C:\\Temp\\renamed.ttf"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(FontMapper, AFolderFontCanBeRemovedAndAddedAgainByItsBareName) {
  // A name without a path is looked up in the Fonts folder. Removal takes the face out of use but
  // leaves the file, or adding it again would fail.
  ASSERT_TRUE(RemoveFontResourceW(u"LiberationMono-Bold.ttf"));
  EXPECT_EQ(enumerateFaces(u"Liberation Mono", kDefaultCharset).size(), 3u);
  EXPECT_EQ(AddFontResourceW(u"LiberationMono-Bold.ttf"), 1);
  EXPECT_EQ(enumerateFaces(u"Liberation Mono", kDefaultCharset).size(), 4u);
}

TEST_F(FontMapper, BadFontFilesAreRefused) {
  writeFile("C:\\Temp\\text.ttf", "not a font at all");
  // Each kind of refusal has its own error: a missing file, a file that is no font, a drive that
  // is not there, a path climbing above the root, and an empty name.
  struct Case {
    const char16_t* name;
    DWORD error;
  } cases[] = {
      {u"C:\\Temp\\missing.ttf", ERROR_FILE_NOT_FOUND},
      {u"C:\\Temp\\text.ttf", ERROR_INVALID_DATA},
      {u"D:\\fonts\\a.ttf", ERROR_PATH_NOT_FOUND},
      {u"C:\\..\\..\\a.ttf", ERROR_ACCESS_DENIED},
      {u"", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qvtest::narrow(c.name));
    // Cleared for each case so that an error left by the previous one cannot pass for this one.
    SetLastError(0);
    EXPECT_EQ(AddFontResourceW(c.name), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(AddFontResourceW(nullptr), 0);
}

TEST_F(FontMapper, AScalableFontResourceNamesItsTrueTypeFile) {
  writeRenamedFont("C:\\Temp\\renamed.ttf");
  // The bare file name is joined to the folder in the last argument, and the full path is what the
  // resource stores.
  ASSERT_TRUE(CreateScalableFontResourceA(0, "C:\\Temp\\renamed.fot", "renamed.ttf", "C:\\Temp"));
  EXPECT_EQ(readFile("C:\\Temp\\renamed.fot"), "QVFONTRES 1\r\nC:\\Temp\\renamed.ttf\r\n0\r\n");
  SetLastError(0);
  // The resource exists from the call above, and an existing one is refused rather than
  // overwritten.
  EXPECT_FALSE(CreateScalableFontResourceA(0, "C:\\Temp\\renamed.fot", "renamed.ttf", "C:\\Temp"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));

  // Adding the resource loads the TrueType file it names. Removal must work through the same
  // resource name.
  ASSERT_EQ(AddFontResourceW(u"C:\\Temp\\renamed.fot"), 1);
  EXPECT_EQ(enumerateFaces(u"Substitute Sans", kDefaultCharset).size(), 1u);
  EXPECT_TRUE(RemoveFontResourceW(u"C:\\Temp\\renamed.fot"));
  EXPECT_TRUE(enumerateFaces(u"Substitute Sans", kDefaultCharset).empty());

  writeFile("C:\\Temp\\text.ttf", "not a font at all");
  SetLastError(0);
  // With no folder given, the font file argument carries the whole path.
  EXPECT_FALSE(CreateScalableFontResourceW(0, u"C:\\Temp\\text.fot", u"C:\\Temp\\text.ttf", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  // The font is checked before anything is written, or at least nothing stays behind after a
  // refusal.
  EXPECT_FALSE(exists("C:\\Temp\\text.fot"));
  EXPECT_FALSE(CreateScalableFontResourceW(0, u"C:\\Temp\\none.fot", u"C:\\Temp\\none.ttf", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  // A resource naming a file that has gone.
  writeFile("C:\\Temp\\gone.fot", "QVFONTRES 1\r\nC:\\Temp\\gone.ttf\r\n0\r\n");
  EXPECT_EQ(AddFontResourceW(u"C:\\Temp\\gone.fot"), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// What the enumeration callback has seen. The three lists grow together, so one index describes
// one font in all of them; a stopAfter of 0 means no limit.
struct Listed {
  std::vector<std::string> entries;  // "family|style|script"
  std::vector<DWORD> types;
  std::vector<BYTE> pitchBits;
  int stopAfter = 0;
};

// The caller passes its Listed through lParam, which must not be null. Returning 0 ends the
// enumeration: with stopAfter at 2 the first call answers 1 and the second 0.
int CALLBACK collect(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM lParam) {
  auto* listed = reinterpret_cast<Listed*>(lParam);
  // The LOGFONTW is the first member of the larger structure the enumeration passes, which also
  // holds the style and script names.
  auto* elf = reinterpret_cast<const ENUMLOGFONTEXW*>(lf);
  listed->entries.push_back(qvtest::narrow(lf->lfFaceName) + "|" + qvtest::narrow(elf->elfStyle) + "|" +
                            qvtest::narrow(elf->elfScript));
  listed->types.push_back(type);
  listed->pitchBits.push_back(tm->tmPitchAndFamily);
  return listed->stopAfter && int(listed->entries.size()) >= listed->stopAfter ? 0 : 1;
}

class FontEnumeration : public FontMapper {
 protected:
  void SetUp() override {
    FontMapper::SetUp();
    dc_ = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(dc_);
  }
  void TearDown() override {
    // The DC goes before the machine that the base fixture takes down.
    DeleteDC(dc_);
    FontMapper::TearDown();
  }
  // Inside this fixture the name hides the free function families. It goes through the Ex call
  // because that one filters by the character set in the LOGFONTW.
  Listed families(const char* face, BYTE charset) {
    LOGFONTW lf{};
    lf.lfCharSet = charset;
    qvtest::wide(face).copy(lf.lfFaceName, LF_FACESIZE - 1);
    Listed listed;
    EnumFontFamiliesExW(dc_, &lf, collect, reinterpret_cast<LPARAM>(&listed), 0);
    return listed;
  }
  HDC dc_ = nullptr;
};

TEST_F(FontEnumeration, FamiliesThenFacesOfTrueTypeFontsOnly) {
  Listed all;
  // No face name means one entry for each family. The result is the callback's last answer, here
  // 1.
  EXPECT_EQ(EnumFontFamiliesW(dc_, nullptr, collect, reinterpret_cast<LPARAM>(&all)), 1);
  ASSERT_EQ(all.entries.size(), 6u);
  EXPECT_EQ(all.entries[0], "DejaVu Sans|Book|Western");
  EXPECT_EQ(all.entries[4], "Liberation Sans|Regular|Western") << "the family's regular face";
  for (DWORD type : all.types) EXPECT_EQ(type, DWORD(TRUETYPE_FONTTYPE));
  // Despite its name, TMPF_FIXED_PITCH is set for variable pitch, so a fixed pitch font has it
  // clear.
  EXPECT_EQ(all.pitchBits[3] & TMPF_FIXED_PITCH, 0) << "Liberation Mono is fixed pitch";
  // The three flags are 1, 2 and 4, so 7 means that all are set.
  EXPECT_EQ(all.pitchBits[4] & (TMPF_FIXED_PITCH | TMPF_TRUETYPE | TMPF_VECTOR), 7);

  Listed faces;
  EnumFontsW(dc_, u"Liberation Serif", collect, reinterpret_cast<LPARAM>(&faces));
  EXPECT_EQ(faces.entries, (std::vector<std::string>{"Liberation Serif|Bold|Western", "Liberation Serif|Bold Italic|Western",
                                                     "Liberation Serif|Italic|Western", "Liberation Serif|Regular|Western"}));
  Listed alias;
  // An alias lists nothing, so the callback does not run, yet the result is 1 and not a failure.
  EXPECT_EQ(EnumFontFamiliesW(dc_, u"Arial", collect, reinterpret_cast<LPARAM>(&alias)), 1);
  EXPECT_TRUE(alias.entries.empty());
}

TEST_F(FontEnumeration, CharsetsFilterAndDefaultListsEachScript) {
  Listed arabic = families("", kArabicCharset);
  EXPECT_EQ(arabic.entries, (std::vector<std::string>{"DejaVu Sans|Book|Arabic", "DejaVu Sans Mono|Book|Arabic"}));
  // With the default character set a named family gives an entry for each script of a face, so
  // Bold comes twice in a row before other faces.
  Listed scripts = families("Liberation Mono", kDefaultCharset);
  ASSERT_FALSE(scripts.entries.empty());
  EXPECT_EQ(scripts.entries[0], "Liberation Mono|Bold|Western");
  EXPECT_EQ(scripts.entries[1], "Liberation Mono|Bold|Central European");
  EXPECT_EQ(std::count(scripts.entries.begin(), scripts.entries.end(), "Liberation Mono|Regular|Cyrillic"), 1);
}

TEST_F(FontEnumeration, AZeroAnswerStops) {
  Listed listed;
  listed.stopAfter = 2;
  EXPECT_EQ(EnumFontFamiliesW(dc_, nullptr, collect, reinterpret_cast<LPARAM>(&listed)), 0);
  EXPECT_EQ(listed.entries.size(), 2u);
  // The 0 passed as lParam would be dereferenced by collect, so a null DC must be refused before
  // the callback runs.
  EXPECT_EQ(EnumFontFamiliesW(nullptr, nullptr, collect, 0), 0);
  EXPECT_EQ(EnumFontsW(dc_, nullptr, nullptr, 0), 0);
}

TEST_F(FontEnumeration, ARenamedFontIsListedUntilRemoved) {
  writeRenamedFont("C:\\Temp\\renamed.ttf");
  ASSERT_EQ(AddFontResourceA("C:\\Temp\\renamed.ttf"), 1);
  Listed added;
  EnumFontFamiliesW(dc_, nullptr, collect, reinterpret_cast<LPARAM>(&added));
  // The added family has a single Regular face and is listed after the families of the Fonts
  // folder.
  EXPECT_EQ(added.entries.back(), "Substitute Sans|Regular|Western");
  ASSERT_TRUE(RemoveFontResourceA("C:\\Temp\\renamed.ttf"));
  Listed removed;
  EnumFontFamiliesW(dc_, u"Substitute Sans", collect, reinterpret_cast<LPARAM>(&removed));
  EXPECT_TRUE(removed.entries.empty());
}

}  // namespace
