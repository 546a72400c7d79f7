// The machine's faces: read with FreeType from c/WINDOWS/Fonts (kept per machine until the
// folder changes) and from the font resources added in this process.
#include "fonts/font_catalog.h"

#include "fonts/freetype_library.h"
#include "kernel/handles.h"
#include "kernel/machine.h"
#include "kernel/unicode.h"

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_IDS_H

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace qv::fonts {

namespace {

// Keeps, for each machine root, the faces of its fonts folder and the font files added on top, and
// answers them in one fixed order. Queries, adds and removes take the catalog lock and go through
// currentMachine, which lists the folder again and rereads it with FreeType when a name, size or
// time differs. readFontFile builds the FontFace records through describe under the FreeType lock,
// which comes second when both locks are held. Removing a folder font only hides its path, so a
// later add can bring it back.
struct FolderEntry {
  std::string name;
  off_t size;
  long long mtime;
  bool operator==(const FolderEntry&) const = default;
};

struct AddedFile {
  std::string resourcePath;  // what AddFontResource named (the resource file or the TrueType file)
  int references = 0;
  std::vector<FacePtr> faces;
};

struct MachineFonts {
  std::vector<FolderEntry> listing;
  std::vector<FacePtr> folderFaces;
  std::vector<AddedFile> added;
  std::set<std::string> removedFolderFiles;  // folder files taken out with RemoveFontResource
};

// Guards the machines map and the records in it. The mutex is not recursive, so code that holds it
// must not call machineFaces, addFontFile or removeFontFile.
std::mutex& catalogLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, MachineFonts>& machines() {
  static std::map<std::string, MachineFonts> map;
  return map;
}

// Ids count up from 1 in order of first sight and are kept, so rereading a file after a folder
// change gives its faces the same ids as before. The statics have no lock of their own;
// readFontFile calls this under the FreeType lock.
ULONG faceUniq(const std::string& hostPath, LONG index) {
  static std::map<std::pair<std::string, LONG>, ULONG> ids;
  static ULONG next = 1;
  auto [it, inserted] = ids.try_emplace({hostPath, index}, next);
  if (inserted) ++next;
  return it->second;
}

bool endsWithNoCase(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  return true;
}

std::string lowerAscii(std::string s) {
  for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

// A name of the face from its name table: the Windows platform's US English record first, then
// any Windows record, then FreeType's own reading.
std::u16string faceName(FT_Face face, FT_UShort nameId, const char* fallback) {
  FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  int best = -1, bestRank = 0;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != nameId) continue;
    if (name.platform_id != TT_PLATFORM_MICROSOFT) continue;
    if (name.encoding_id != TT_MS_ID_UNICODE_CS && name.encoding_id != TT_MS_ID_SYMBOL_CS) continue;
    int rank = name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 2 : 1;
    if (rank > bestRank) best = int(i), bestRank = rank;
  }
  if (best >= 0) {
    FT_SfntName name;
    FT_Get_Sfnt_Name(face, FT_UInt(best), &name);
    std::u16string out;
    // The bytes are big-endian UTF-16: 04 10 becomes 0x0410. The k + 1 test drops a lone last
    // byte.
    for (FT_UInt k = 0; k + 1 < name.string_len; k += 2) out += char16_t((name.string[k] << 8) | name.string[k + 1]);
    return out;
  }
  return fromUtf8(fallback ? fallback : "");
}

// Code-page range bits and the character sets they stand for.
constexpr std::pair<int, BYTE> kCodePageBits[] = {
    {0, kAnsiCharset},      {1, kEastEuropeCharset}, {2, kRussianCharset},     {3, kGreekCharset},
    {4, kTurkishCharset},   {5, kHebrewCharset},     {6, kArabicCharset},      {7, kBalticCharset},
    {8, kVietnameseCharset}, {16, kThaiCharset},     {17, kShiftJisCharset},   {18, kGb2312Charset},
    {19, kHangulCharset},   {20, kChineseBig5Charset}, {21, kJohabCharset},    {29, kMacCharset},
    {31, kSymbolCharset},
};

void describe(FT_Face face, FontFace& out) {
  out.family = faceName(face, TT_NAME_ID_FONT_FAMILY, face->family_name);
  out.style = faceName(face, TT_NAME_ID_FONT_SUBFAMILY, face->style_name);
  out.fullName = faceName(face, TT_NAME_ID_FULL_NAME, face->family_name);
  out.fixedPitch = FT_IS_FIXED_WIDTH(face);
  out.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  out.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  ULONG range = 1;  // without OS/2 the face is taken as Latin 1
  int familyClass = 0, serifStyle = 0;
  if (os2) {
    if (os2->usWeightClass) out.weight = os2->usWeightClass;
    out.italic = out.italic || (os2->fsSelection & 0x0201) != 0;  // italic or oblique
    // The code-page range fields exist from OS/2 version 1 on; a version 0 table keeps the Latin 1
    // default.
    if (os2->version >= 1) range = os2->ulCodePageRange1;
    familyClass = os2->sFamilyClass >> 8;
    if (os2->panose[3] == 9) out.fixedPitch = true;  // PANOSE proportion: monospaced
    if (os2->panose[0] == 2) serifStyle = os2->panose[1];  // PANOSE serif style of a Latin text face
  }
  for (auto [bit, charset] : kCodePageBits)
    if (range & (1u << bit)) out.charsets.push_back(charset);
  // front() below needs an entry, and a face may set only bits that the table does not list.
  if (out.charsets.empty()) out.charsets.push_back(kAnsiCharset);
  // The symbol bit wins over the order: 0x80000001 lists ANSI first and symbol last, yet charset
  // becomes kSymbolCharset.
  out.charset = (range & 0x80000000u) ? BYTE(kSymbolCharset) : out.charsets.front();
  // Fixed pitch is tested first, so a monospaced face with serifs is Mono. The PANOSE serif style
  // decides only when the family class is 0.
  if (out.fixedPitch)
    out.kind = FaceKind::Mono;
  else if ((familyClass >= 1 && familyClass <= 7) || (familyClass == 0 && serifStyle >= 2 && serifStyle <= 10))
    out.kind = FaceKind::Serif;
  else
    out.kind = FaceKind::Sans;
}

std::vector<FolderEntry> listFolder(const std::string& folder) {
  std::vector<FolderEntry> out;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (!endsWithNoCase(name, ".ttf") && !endsWithNoCase(name, ".ttc")) continue;
    struct stat st{};
    if (stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    out.push_back({name, st.st_size, (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec});
  }
  closedir(dir);
  // readdir promises no order. The lowered name sorts first and the exact name breaks ties, so
  // Arial.ttf and arial.ttf keep steady places and an unchanged folder compares equal.
  std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) {
    return std::make_pair(lowerAscii(a.name), a.name) < std::make_pair(lowerAscii(b.name), b.name);
  });
  return out;
}

std::vector<FacePtr> toShared(std::vector<FontFace>& faces) {
  std::vector<FacePtr> out;
  for (FontFace& f : faces) out.push_back(std::make_shared<const FontFace>(std::move(f)));
  return out;
}

// The machine's record with its folder faces brought up to date; the catalog lock is held.
MachineFonts& currentMachine() {
  MachineFonts& m = machines()[machineRoot()];
  std::string folder;
  DWORD error = 0;
  // A path that cannot be mapped counts as an empty folder, which drops the folder faces but keeps
  // the added ones.
  if (!mapPath(std::u16string(u"C:\\WINDOWS\\Fonts"), folder, &error)) folder.clear();
  std::vector<FolderEntry> listing = folder.empty() ? std::vector<FolderEntry>{} : listFolder(folder);
  if (listing == m.listing && !(listing.empty() && !m.folderFaces.empty())) return m;
  m.listing = listing;
  m.folderFaces.clear();
  for (const FolderEntry& e : listing) {
    std::vector<FontFace> faces;
    // A file that cannot be read gives no faces and is not tried again until the listing changes.
    if (readFontFile(folder + "/" + e.name, faces))
      for (FacePtr& f : toShared(faces)) m.folderFaces.push_back(std::move(f));
  }
  return m;
}

}  // namespace

bool FontFace::supports(BYTE cs) const { return std::find(charsets.begin(), charsets.end(), cs) != charsets.end(); }

// Faces are appended and the last test looks at the whole vector, so pass an empty one. Faces that
// fail to open or are not scalable sfnt are skipped without failing the file.
bool readFontFile(const std::string& hostPath, std::vector<FontFace>& faces) {
  std::lock_guard<std::recursive_mutex> guard(freetypeLock());
  FT_Library lib = freetypeLibrary();
  if (!lib) return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  FT_Face probe = nullptr;
  // Index -1 opens the file only to learn how many faces it holds, which is more than one for a
  // collection.
  if (FT_New_Face(lib, hostPath.c_str(), -1, &probe) != 0) return qv::fail(ERROR_INVALID_DATA);
  FT_Long count = probe->num_faces;
  FT_Done_Face(probe);
  std::u16string windows;
  hostToWindows(hostPath, windows);
  for (FT_Long i = 0; i < count; ++i) {
    FT_Face face = nullptr;
    if (FT_New_Face(lib, hostPath.c_str(), i, &face) != 0) continue;
    if (FT_IS_SFNT(face) && FT_IS_SCALABLE(face)) {
      FontFace f;
      f.hostPath = hostPath;
      f.windowsPath = windows;
      f.index = LONG(i);
      describe(face, f);
      f.ttUniq = faceUniq(hostPath, LONG(i));
      faces.push_back(std::move(f));
    }
    FT_Done_Face(face);
  }
  if (faces.empty()) return qv::fail(ERROR_INVALID_DATA);
  return true;
}

std::vector<FacePtr> machineFaces() {
  std::lock_guard<std::mutex> guard(catalogLock());
  MachineFonts& m = currentMachine();
  std::vector<FacePtr> out;
  for (const FacePtr& f : m.folderFaces)
    if (!m.removedFolderFiles.count(f->hostPath)) out.push_back(f);
  for (const AddedFile& a : m.added)
    for (const FacePtr& f : a.faces) out.push_back(f);
  return out;
}

// resourceHostPath is the key for a later remove, while the faces are read from hostTrueTypePath;
// the two differ when a resource file names the font.
int addFontFile(const std::string& hostTrueTypePath, const std::string& resourceHostPath) {
  std::lock_guard<std::mutex> guard(catalogLock());
  MachineFonts& m = currentMachine();
  for (AddedFile& a : m.added)
    if (a.resourcePath == resourceHostPath) return ++a.references, int(a.faces.size());
  // Adding a folder font that was removed only lifts the removal. If the file has since left the
  // folder, n stays 0 and the add goes on as for any other file.
  if (m.removedFolderFiles.erase(resourceHostPath)) {
    int n = 0;
    for (const FacePtr& f : m.folderFaces) n += f->hostPath == resourceHostPath;
    if (n) return n;
  }
  for (const FacePtr& f : m.folderFaces)
    if (f->hostPath == resourceHostPath && resourceHostPath == hostTrueTypePath) {
      // A folder font is already there; adding it again only counts.
      AddedFile a{resourceHostPath, 1, {}};
      // The entry holds no faces because machineFaces already lists them from the folder. Its
      // count lets a later remove take back this add and leave the folder font in place.
      m.added.push_back(a);
      int n = 0;
      for (const FacePtr& g : m.folderFaces) n += g->hostPath == resourceHostPath;
      return n;
    }
  std::vector<FontFace> faces;
  if (!readFontFile(hostTrueTypePath, faces)) return 0;
  m.added.push_back({resourceHostPath, 1, toShared(faces)});
  return int(m.added.back().faces.size());
}

// Added entries are tried before the folder, so a folder font that was also added needs its adds
// undone before it can be hidden. Removing a hidden file again answers false, as the set already
// has it.
bool removeFontFile(const std::string& resourceHostPath) {
  std::lock_guard<std::mutex> guard(catalogLock());
  MachineFonts& m = currentMachine();
  for (auto it = m.added.begin(); it != m.added.end(); ++it) {
    if (it->resourcePath != resourceHostPath) continue;
    if (--it->references == 0) m.added.erase(it);
    return true;
  }
  for (const FacePtr& f : m.folderFaces)
    if (f->hostPath == resourceHostPath) return m.removedFolderFiles.insert(resourceHostPath).second;
  return false;
}

}  // namespace qv::fonts
