// A fresh machine folder per test.
#include "qvtesting/machine_fixture.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qvtest {
namespace {

// Builds a private folder tree that stands in for the machine's disk, and moves text and files in
// and out of it for tests. SetUp remembers the current QV_MACHINE, makes a tree under the temp
// folder and points the variable at it; TearDown undoes both. The file helpers go through
// hostPath, which needs the machine_ that SetUp fills, so they are of use only while a test runs.
// Writers call makeDirs first, which ignores mkdir errors so that folders already there do no
// harm.
void makeDirs(const std::string& path) {
  std::string current;
  std::stringstream parts(path);
  std::string part;
  if (!path.empty() && path[0] == '/') current = "/";
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    current += part;
    mkdir(current.c_str(), 0755);
    current += '/';
  }
}

// A nonzero result from remove ends the nftw walk, so the first entry that cannot be deleted
// leaves the rest in place.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

}  // namespace

std::string binDir() {
  const char* dir = getenv("QV_BIN_DIR");
  return dir ? dir : "";
}

std::string makeMachineFolder() {
  const char* tmp = getenv("TMPDIR");
  // An empty TMPDIR counts as unset, else the folder would land in the root directory.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvmachine.XXXXXX";
  // mkdtemp replaces the six X's inside the string itself, so from here on pattern is the real
  // folder name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  makeDirs(pattern + "/c/WINDOWS/system32/spool/drivers/w32x86/3");
  makeDirs(pattern + "/c/WINDOWS/Temp");
  return pattern;
}

void removeTree(const std::string& path) {
  // FTW_DEPTH visits contents before their folder, since remove fails on a folder that is not
  // empty; FTW_PHYS keeps the walk from following symbolic links out of the tree.
  if (!path.empty()) nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::u16string wide(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = utf8[i];
    char32_t c = b;
    size_t n = 0;
    // The lead byte gives its payload bits and the number of bytes to follow: C3 A9 starts as 3
    // with n = 1, then (3 << 6) | 0x29 makes U+00E9.
    if (b >= 0xF0) c = b & 7, n = 3;
    else if (b >= 0xE0) c = b & 15, n = 2;
    else if (b >= 0xC0) c = b & 31, n = 1;
    for (size_t k = 1; k <= n && i + k < utf8.size(); ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    i += n + 1;
    // Code points past 16 bits become a surrogate pair: U+1F600 leaves 0xF600, which gives D83D
    // and DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

std::string narrow(const std::u16string& utf16) {
  std::string out;
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400 +
    // 0x200 = U+1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < utf16.size()) c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void MachineTest::SetUp() {
  const char* previous = getenv("QV_MACHINE");
  hadPrevious_ = previous != nullptr;
  // Copied at once, because the setenv below may invalidate the pointer from getenv.
  if (previous) previous_ = previous;
  machine_ = makeMachineFolder();
  setenv("QV_MACHINE", machine_.c_str(), 1);
}

void MachineTest::TearDown() {
  const char* keep = getenv("QV_KEEP_MACHINE");
  if (!(keep && *keep == '1')) removeTree(machine_);
  if (hadPrevious_)
    setenv("QV_MACHINE", previous_.c_str(), 1);
  else
    unsetenv("QV_MACHINE");
}

std::string MachineTest::hostPath(const std::string& windowsPath) const {
  std::string path = windowsPath;
  // "C:\WINDOWS\Temp" loses its drive prefix here and ends as machine_ + "/c/WINDOWS/Temp".
  if (path.size() >= 2 && path[1] == ':') path = path.substr(2);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (!path.empty() && path[0] != '/') path = "/" + path;
  return machine_ + "/c" + path;
}

void MachineTest::installBuilt(const std::string& fileName, const std::string& windowsFolder) const {
  std::string folder = hostPath(windowsFolder);
  makeDirs(folder);
  std::ifstream in(binDir() + "/" + fileName, std::ios::binary);
  // A fatal assertion merely returns from this helper; the calling test goes on unless it checks
  // for the failure.
  ASSERT_TRUE(in) << "built file missing: " << binDir() << "/" << fileName;
  std::string target = folder + "/" + fileName;
  {
    std::ofstream out(target, std::ios::binary);
    out << in.rdbuf();
  }
  chmod(target.c_str(), 0755);
}

void MachineTest::writeFile(const std::string& windowsPath, const std::string& content) const {
  std::string path = hostPath(windowsPath);
  makeDirs(path.substr(0, path.rfind('/')));
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string MachineTest::readFile(const std::string& windowsPath) const {
  // A file that cannot be opened reads as "", the same as an empty one; exists() tells them apart.
  std::ifstream in(hostPath(windowsPath), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string MachineTest::portData(const std::string& port) const {
  // The ports folder lies beside c, not inside it, so hostPath is not used.
  std::ifstream in(machine_ + "/ports/" + port, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool MachineTest::exists(const std::string& windowsPath) const {
  struct stat st;
  return stat(hostPath(windowsPath).c_str(), &st) == 0;
}

}  // namespace qvtest
