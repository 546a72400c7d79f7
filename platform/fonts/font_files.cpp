// AddFontResource, RemoveFontResource and CreateScalableFontResource over the machine's files.
// Bare names are looked for in C:\WINDOWS\Fonts; every path is mapped into the machine, so a
// font file never comes from outside it.
#include "fonts/font_files.h"

#include "fonts/font_catalog.h"
#include "kernel/codepages.h"
#include "kernel/handles.h"
#include "kernel/machine.h"
#include "kernel/unicode.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

using namespace qv::fonts;

namespace {

// Resolves the names given to the font resource calls to host files and passes them to the font
// catalog. AddFontResourceW accepts either a TrueType file or a small text file, written by
// CreateScalableFontResourceW, that names one; writer and reader share the marker line below. The
// host path of the file the caller named is the catalog's key, so a remove has to name the same
// file as the add. The ANSI calls convert their strings and hand over to the wide ones.
constexpr char kMagic[] = "QVFONTRES 1";
// A resource file is a few lines; anything longer is not one of ours.
constexpr std::streamsize kMaxResourceFile = 4096;

bool isFile(const std::string& host) {
  struct stat st{};
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A colon also counts, so a drive-relative name such as C:a.ttf is not bare.
bool isBareName(std::u16string_view name) { return name.find_first_of(u"\\/:") == std::u16string_view::npos; }

// The host file a font file name stands for; false with the error in *error.
bool fontHostPath(std::u16string_view name, std::string& host, DWORD* error) {
  if (name.empty()) return *error = ERROR_INVALID_PARAMETER, false;
  std::u16string path = isBareName(name) ? u"C:\\WINDOWS\\Fonts\\" + std::u16string(name) : std::u16string(name);
  return qv::mapPath(path, host, error);
}

// The TrueType file a resource file names (its Windows path), or false when it is not one.
bool readResourceFile(const std::string& host, std::u16string& trueType) {
  std::ifstream in(host, std::ios::binary);
  if (!in) return false;
  // One byte more than the limit is asked for: a count of 4096 passes, while 4097 shows the file
  // is too long. Larger font files are turned away here without being read whole.
  std::string text(size_t(kMaxResourceFile) + 1, '\0');
  in.read(text.data(), kMaxResourceFile + 1);
  if (in.gcount() > kMaxResourceFile) return false;
  text.resize(size_t(in.gcount()));
  std::istringstream lines(text);
  std::string magic, file;
  if (!std::getline(lines, magic) || !std::getline(lines, file)) return false;
  // The lines are written with CR LF, and getline strips only the LF.
  if (!magic.empty() && magic.back() == '\r') magic.pop_back();
  if (!file.empty() && file.back() == '\r') file.pop_back();
  if (magic != kMagic || file.empty()) return false;
  trueType = qv::fromUtf8(file);
  return true;
}

std::u16string fromAnsi(LPCSTR text) { return qv::multiByteToWide(CP_ACP, text); }

}  // namespace

extern "C" {

int WINAPI AddFontResourceW(LPCWSTR lpFileName) {
  if (!lpFileName) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  std::string host;
  DWORD error = 0;
  if (!fontHostPath(qv::wideView(lpFileName), host, &error)) return qv::fail(error, 0);
  if (!isFile(host)) return qv::fail(ERROR_FILE_NOT_FOUND, 0);
  std::u16string trueType;
  std::string trueTypeHost = host;
  // False here is no error: the named file is then taken as the font itself.
  if (readResourceFile(host, trueType)) {
    if (!qv::mapPath(trueType, trueTypeHost, &error)) return qv::fail(error, 0);
    if (!isFile(trueTypeHost)) return qv::fail(ERROR_FILE_NOT_FOUND, 0);
  }
  return addFontFile(trueTypeHost, host);
}

int WINAPI AddFontResourceA(LPCSTR lpFileName) {
  if (!lpFileName) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  std::u16string name = fromAnsi(lpFileName);
  return AddFontResourceW(reinterpret_cast<LPCWSTR>(name.c_str()));
}

// Only paths are compared, so an added font can be removed even after its file is gone.
BOOL WINAPI RemoveFontResourceW(LPCWSTR lpFileName) {
  if (!lpFileName) return qv::fail(ERROR_INVALID_PARAMETER);
  std::string host;
  DWORD error = 0;
  if (!fontHostPath(qv::wideView(lpFileName), host, &error)) return qv::fail(error);
  if (!removeFontFile(host)) return qv::fail(ERROR_FILE_NOT_FOUND);
  return TRUE;
}

BOOL WINAPI RemoveFontResourceA(LPCSTR lpFileName) {
  if (!lpFileName) return qv::fail(ERROR_INVALID_PARAMETER);
  std::u16string name = fromAnsi(lpFileName);
  return RemoveFontResourceW(reinterpret_cast<LPCWSTR>(name.c_str()));
}

BOOL WINAPI CreateScalableFontResourceW(DWORD fdwHidden, LPCWSTR lpszFontRes, LPCWSTR lpszFontFile,
                                        LPCWSTR lpszCurrentPath) {
  if (!lpszFontRes || !lpszFontFile || !*lpszFontRes || !*lpszFontFile) return qv::fail(ERROR_INVALID_PARAMETER);
  // The TrueType file: relative to the current path when one is given.
  std::u16string file(qv::wideView(lpszFontFile));
  // The current path applies to bare names only: C:\TMP and a.ttf give C:\TMP\a.ttf, but a file
  // given with its own folder is used as it is.
  if (lpszCurrentPath && *lpszCurrentPath && isBareName(file)) {
    std::u16string folder(qv::wideView(lpszCurrentPath));
    if (folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
    file = folder + file;
  }
  std::u16string fullFile;
  DWORD error = 0;
  // The full path is what gets stored, so adding the resource later does not depend on the path
  // passed here.
  if (!qv::fullWindowsPath(file, fullFile, &error)) return qv::fail(error);
  std::string fileHost, resourceHost;
  if (!qv::mapPath(fullFile, fileHost, &error) || !qv::mapPath(qv::wideView(lpszFontRes), resourceHost, &error))
    return qv::fail(error);
  if (!isFile(fileHost)) return qv::fail(ERROR_FILE_NOT_FOUND);
  std::vector<FontFace> faces;
  // The font is read before the resource file is created, so a bad font leaves nothing behind.
  if (!readFontFile(fileHost, faces)) return qv::fail(ERROR_INVALID_DATA);
  struct stat st{};
  // An existing file is refused, as the truncating open below would wipe it. lstat does not follow
  // links, so a dangling link counts as existing too.
  if (lstat(resourceHost.c_str(), &st) == 0) return qv::fail(ERROR_FILE_EXISTS);
  std::ofstream out(resourceHost, std::ios::binary | std::ios::trunc);
  if (!out) return qv::fail(ERROR_PATH_NOT_FOUND);
  out << kMagic << "\r\n" << qv::toUtf8(fullFile) << "\r\n" << (fdwHidden ? 1 : 0) << "\r\n";
  // The stream buffers its output, so a failed write may show only at the flush.
  if (!out.flush()) return qv::fail(ERROR_WRITE_FAULT);
  return TRUE;
}

// A null current path stays null, and the converted strings live until the wide call returns.
BOOL WINAPI CreateScalableFontResourceA(DWORD fdwHidden, LPCSTR lpszFontRes, LPCSTR lpszFontFile,
                                        LPCSTR lpszCurrentPath) {
  if (!lpszFontRes || !lpszFontFile) return qv::fail(ERROR_INVALID_PARAMETER);
  std::u16string res = fromAnsi(lpszFontRes), file = fromAnsi(lpszFontFile);
  std::u16string current = lpszCurrentPath ? fromAnsi(lpszCurrentPath) : std::u16string();
  return CreateScalableFontResourceW(fdwHidden, reinterpret_cast<LPCWSTR>(res.c_str()),
                                     reinterpret_cast<LPCWSTR>(file.c_str()),
                                     lpszCurrentPath ? reinterpret_cast<LPCWSTR>(current.c_str()) : nullptr);
}

}  // extern "C"
