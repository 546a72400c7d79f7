// Fills a machine's Fonts folder from the TrueType fonts installed on the host.
#include "qvtesting/fonts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace qvtest {
namespace {

// Finds TrueType files in fixed host folders and places them in a machine's Fonts folder, by hard
// link if possible and by copy otherwise. installFonts looks up and places one name at a time and
// stops at the first failure, leaving earlier files in place.
const char* const kHostFolders[] = {"/usr/share/fonts/truetype/liberation2/", "/usr/share/fonts/truetype/dejavu/"};

bool isFile(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool placeFile(const std::string& from, const std::string& to) {
  // An existing file is kept without comparing contents, so repeated installs are harmless.
  if (isFile(to)) return true;
  // Hard links cannot cross file systems, hence the copy below. A linked font shares the host
  // file's data and must not be edited in place.
  if (link(from.c_str(), to.c_str()) == 0) return true;
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!in || !out) return false;
  out << in.rdbuf();
  // Flushing brings out write errors that buffering would hide.
  return bool(out.flush());
}

}  // namespace

const std::vector<std::string>& standardFontFiles() {
  static const std::vector<std::string> files = {
      "LiberationSans-Regular.ttf",  "LiberationSans-Bold.ttf",        "LiberationSans-Italic.ttf",
      "LiberationSans-BoldItalic.ttf", "LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf",
      "LiberationSerif-Italic.ttf",  "LiberationSerif-BoldItalic.ttf", "LiberationMono-Regular.ttf",
      "LiberationMono-Bold.ttf",     "LiberationMono-Italic.ttf",      "LiberationMono-BoldItalic.ttf",
      // fonts-dejavu-core: the upright faces only.
      "DejaVuSans.ttf",              "DejaVuSans-Bold.ttf",            "DejaVuSerif.ttf",
      "DejaVuSerif-Bold.ttf",        "DejaVuSansMono.ttf",             "DejaVuSansMono-Bold.ttf",
  };
  return files;
}

// The first folder that has the file wins; an empty result means none does.
std::string hostFontFile(const std::string& fileName) {
  for (const char* folder : kHostFolders) {
    std::string path = std::string(folder) + fileName;
    if (isFile(path)) return path;
  }
  return "";
}

bool installFonts(const std::string& machineFolder, const std::vector<std::string>& fileNames) {
  const std::vector<std::string>& names = fileNames.empty() ? standardFontFiles() : fileNames;
  std::string fonts = machineFolder + "/c/WINDOWS";
  // Results are ignored because the folder may already exist; a folder that could not be made
  // shows up when placeFile fails.
  mkdir(fonts.c_str(), 0755);
  fonts += "/Fonts";
  mkdir(fonts.c_str(), 0755);
  for (const std::string& name : names) {
    std::string from = hostFontFile(name);
    if (from.empty() || !placeFile(from, fonts + "/" + name)) return false;
  }
  return true;
}

}  // namespace qvtest
