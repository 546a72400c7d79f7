// The process's FreeType library, made once and kept for the life of the process.
#include "fonts/freetype_library.h"

namespace qv::fonts {

std::recursive_mutex& freetypeLock() {
  static std::recursive_mutex lock;
  return lock;
}

FT_Library freetypeLibrary() {
  std::lock_guard<std::recursive_mutex> guard(freetypeLock());
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    return FT_Init_FreeType(&lib) == 0 ? lib : nullptr;
  }();
  return library;
}

}  // namespace qv::fonts
