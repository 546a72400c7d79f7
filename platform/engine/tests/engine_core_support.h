// What the engine's surface, blit and colour tests share: locked bitmaps made by the engine,
// pictures of their pixels for readable comparisons, and PNGs of failures.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <winddi.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/pixel.h"

namespace enginetest {

// A bitmap made by EngCreateBitmap and locked while the object lives.
class Bitmap {
 public:
  Bitmap(ULONG format, LONG cx, LONG cy, bool topDown = true) {
    hsurf_ = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, cy}, 0, format, topDown ? BMF_TOPDOWN : 0, nullptr));
    so_ = hsurf_ ? EngLockSurface(hsurf_) : nullptr;
  }
  ~Bitmap() {
    if (so_) EngUnlockSurface(so_);
    if (hsurf_) EngDeleteSurface(hsurf_);
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  SURFOBJ* so() const { return so_; }
  LONG width() const { return so_->sizlBitmap.cx; }
  LONG height() const { return so_->sizlBitmap.cy; }
  ULONG at(LONG x, LONG y) const { return qv::engine::readPixel(so_, x, y); }
  void set(LONG x, LONG y, ULONG value) { qv::engine::writePixel(so_, x, y, value); }
  void fill(ULONG value) {
    RECTL all{0, 0, width(), height()};
    EngEraseSurface(so_, &all, value);
  }
  // Sets pixels from a picture: one string a row, '#' = `on`, anything else = `off`.
  void draw(const std::vector<std::string>& rows, ULONG on = 1, ULONG off = 0) {
    for (size_t y = 0; y < rows.size(); ++y)
      for (size_t x = 0; x < rows[y].size(); ++x) set(LONG(x), LONG(y), rows[y][x] == '#' ? on : off);
  }
  // The picture of the bitmap: '#' where a pixel equals `on`, '.' elsewhere.
  std::vector<std::string> picture(ULONG on = 1) const {
    std::vector<std::string> rows;
    for (LONG y = 0; y < height(); ++y) {
      std::string row;
      for (LONG x = 0; x < width(); ++x) row += at(x, y) == on ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }

 private:
  HSURF hsurf_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

// Writes the surface to the build's test-output folder as <name>.png; the path, for messages.
inline std::string savePng(SURFOBJ* pso, const std::string& name, HPALETTE hpal = nullptr) {
  const char* folder = getenv("QV_TEST_OUTPUT");
  std::string dir = folder && *folder ? folder : ".";
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  std::string path = dir + "/" + name + ".png";
  return SaveSurfacePng(pso, hpal, path.c_str()) ? path : "(not saved)";
}

// Compares a bitmap's picture with the expected one, saving a PNG when they differ.
inline void expectPicture(const Bitmap& bitmap, const std::vector<std::string>& expected, const std::string& name,
                          ULONG on = 1) {
  std::vector<std::string> actual = bitmap.picture(on);
  if (actual == expected) return;
  std::string shown;
  for (size_t i = 0; i < actual.size() || i < expected.size(); ++i)
    shown += (i < actual.size() ? actual[i] : "") + "   " + (i < expected.size() ? expected[i] : "") + "\n";
  ADD_FAILURE() << name << ": actual (left) and expected (right) differ; saved " << savePng(bitmap.so(), name)
                << "\n" << shown;
}

}  // namespace enginetest
