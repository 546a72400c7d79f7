// The path tests' device: an enabled device of the chosen class with a page open whose output goes to the
// test sink, the bytes written since the last look decoded by the stream dump, and small builders of
// engine paths, clips and brushes.
#pragma once

#include <gtest/gtest.h>

// The dump's tables first: the core's stream header defines a macro of the same name.
#include <pxldump/dump.h>
#include <pxldump/paths.h>

#include <pclxl/clip_outline.h>
#include <pclxl/encoder.h>
#include <pclxl/paths.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/clip_object.h"
#include "engine/path_builder.h"
#include "stream_builder.h"
#include "xl_device_fixture.h"
#include "xl_dump_fixture.h"

namespace pathtest {

using pxltest::Bytes;

constexpr INT kVectorMode = 1;
constexpr INT kBandMode = 0;
constexpr MIX kCopyPen = 0x0D0D;

// 28.4 points from whole pixels.
inline POINTFIX fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// A closed polygon through whole-pixel points.
inline void polygon(qv::EnginePath& path, std::initializer_list<POINTL> points) {
  bool first = true;
  for (const POINTL& p : points) {
    if (first) path.moveTo(fx(p.x, p.y));
    else path.lineTo(fx(p.x, p.y));
    first = false;
  }
  path.closeFigure();
}

inline void complexClip(qv::EngineClip& clip, std::vector<RECTL> rects) {
  clip.setRegion(qv::Region::fromRects(rects.data(), rects.size()));
}

// A solid brush: the engine hands drivers the colour in iSolidColor.
inline BRUSHOBJ solid(ULONG color) {
  BRUSHOBJ bo = {};
  bo.iSolidColor = color;
  return bo;
}

// The entries of the core's function table.
typedef BOOL(APIENTRY* PFN_Realize)(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);
typedef ULONG(APIENTRY* PFN_Dither)(DHPDEV, ULONG, ULONG, ULONG*);
typedef BOOL(APIENTRY* PFN_Paint)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX);
typedef BOOL(APIENTRY* PFN_Stroke)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
typedef BOOL(APIENTRY* PFN_Fill)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
typedef BOOL(APIENTRY* PFN_StrokeFill)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*,
                                       POINTL*, MIX, FLONG);

template <typename F>
F slot(int index) {
  return reinterpret_cast<F>(XlGetFuncTable(nullptr)[index]);
}

class PathsTest : public xltest::DeviceTest {
 protected:
  void TearDown() override {
    device.reset();
    xltest::DeviceTest::TearDown();
  }

  // Enables a device of the graphics mode (the settings adjusted first) and opens a page; what the page
  // start wrote is dropped.
  xltest::EnabledDevice& open(INT graphicsMode = kVectorMode, const std::function<void(DriverDevmode*)>& adjust = {}) {
    std::vector<BYTE> dm = instance.devmode();
    DriverDevmode* p = reinterpret_cast<DriverDevmode*>(dm.data());
    p->iGraphicsMode = graphicsMode;
    p->iDeviceHalftone = 0;
    if (adjust) adjust(p);
    device = std::make_unique<xltest::EnabledDevice>(instance.get(), dm.data());
    EXPECT_NE(device->pdev(), nullptr);
    EXPECT_NE(XlEnableSurface(device->pdev()), nullptr);
    EXPECT_TRUE(xltest::startDocToSink(*device));
    EXPECT_TRUE(XlStartPage(device->surface()));
    take();
    return *device;
  }
  SURFOBJ* surface() { return device->surface(); }
  XlEncoder* encoder() { return &(*device)->core.encoder; }

  // The bytes written since the last call.
  Bytes take() { return xltest::takeSink(&(*device)->core.mainStream); }
  // The bytes written since the last call, decoded; a decoding error or a diagnostic fails the test.
  pxldump::Dump dump() {
    Bytes prefix = pxltest::Stream().xlStart().bytes;
    Bytes body = take();
    Bytes stream;
    if (body.size() >= 12 && body[8] == 0xD1 && body[9] == 0xAD) {
      // Framed output: the prefix goes in a data record of its own.
      std::string head = xltest::header(SPLCMD_DATA, DWORD(prefix.size()));
      stream.assign(head.begin(), head.end());
    }
    stream.insert(stream.end(), prefix.begin(), prefix.end());
    stream.insert(stream.end(), body.begin(), body.end());
    pxldump::Dump d = pxldump::decode(stream);
    EXPECT_FALSE(d.malformed) << d.error << "\n" << pxldump::format(d);
    EXPECT_EQ(d.countDiagnostics(), 0u) << pxldump::format(d);
    return d;
  }
  std::vector<std::string> ops() { return dump().operatorNames(); }

  xltest::EnableInstance instance;
  std::unique_ptr<xltest::EnabledDevice> device;
};

// The first element of an attribute of the first operator of the name; -1 when either is missing.
inline double firstValue(const pxldump::Dump& d, const char* op, const char* attribute) {
  const pxldump::Item* item = d.firstOperator(op);
  return item ? item->number(attribute, -1) : -1;
}

// The pixels of a region inside a rectangle, as a mask of the rectangle's size at its origin.
inline std::vector<uint8_t> regionMask(const qv::Region& region, const RECTL& area) {
  LONG w = area.right - area.left, h = area.bottom - area.top;
  std::vector<uint8_t> mask(size_t(w) * size_t(h), 0);
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) mask[size_t(y) * size_t(w) + size_t(x)] = region.contains(area.left + x, area.top + y);
  return mask;
}

// The union of every painted path of a dump, each filled by its own rule, over the rectangle.
inline std::vector<uint8_t> paintedMask(const pxldump::Dump& d, const RECTL& area) {
  LONG w = area.right - area.left, h = area.bottom - area.top;
  std::vector<uint8_t> mask(size_t(w) * size_t(h), 0);
  for (const pxldump::PaintedPath& p : pxldump::replayPaths(d)) {
    std::vector<uint8_t> one = pxldump::fillPixels(p.subpaths, area.left, area.top, w, h, p.evenOdd);
    for (size_t i = 0; i < mask.size(); ++i) mask[i] |= one[i];
  }
  return mask;
}

// A mask as rows of '#' and '.', for failure messages.
inline std::string picture(const std::vector<uint8_t>& mask, LONG w) {
  std::string s;
  for (size_t i = 0; i < mask.size(); ++i) {
    s += mask[i] ? '#' : '.';
    if ((i + 1) % size_t(w) == 0) s += '\n';
  }
  return s;
}

}  // namespace pathtest
