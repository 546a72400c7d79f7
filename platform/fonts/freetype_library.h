// The process's FreeType library. FreeType objects are not safe to share between threads, so
// every use of a face or of the library holds freetypeLock().
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

namespace qv::fonts {

std::recursive_mutex& freetypeLock();
// The library, created at the first use; nullptr when FreeType cannot start.
FT_Library freetypeLibrary();

}  // namespace qv::fonts
