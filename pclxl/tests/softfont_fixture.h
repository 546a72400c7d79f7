// The soft-font tests: a device of model 0 whose main stream goes to the sink with its encoder bound,
// fonts realized from chosen files, downloads of glyph lists and the written stream decoded.
#pragma once

#include <gtest/gtest.h>

// The dump's tables first: the core's stream header defines a macro of the same name.
#include <pxldump/dump.h>

#include <pclxl/drawing.h>
#include <pclxl/encoder.h>
#include <pclxl/soft_fonts.h>
#include <qvtesting/fonts.h>

#include "../soft_font_internal.h"
#include "softfont_ttf_builder.h"
#include "stream_builder.h"
#include "xl_fixture.h"
#include "xl_dump_fixture.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace sftest {

inline std::string hostFont(const std::string& name) { return qvtest::hostFontFile(name); }

// A ReadFontHeader's or ReadChar's data, in stream order.
inline std::vector<Bytes> dataOf(const pxldump::Dump& d, std::string_view op) {
  std::vector<Bytes> out;
  for (const pxldump::Item* it : d.operators(op)) out.push_back(it->data.bytes);
  return out;
}

class SoftFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device.openToSink(FALSE);
    XlEncoderInit(&device->core.encoder, device.get());
    XlEncoderStartDoc(&device->core.encoder, 0);
    device->core.iFontDownloadMode = 0;
    device->core.cbFontLimit = 64;
    device->core.iBoldStroke = 100;
    device->core.iItalicAngle = 120;
    instance->dwOsVersion = 0x501;
  }
  void TearDown() override {
    XlFontStateRelease(device.get());
    XlEncoderFree(&device->core.encoder);
    for (FONTOBJ* pfo : fonts_) QvFontsDeleteFont(pfo);
    for (const std::string& f : files_) std::remove(f.c_str());
    QvFontsFailQuery(QV_FONTQUERY_ALL, FALSE);
    QvFontsEmptyBlankGlyphs(FALSE);
    XlClearOutputError();
    QvSetAnsiCodePage(1252);
  }

  XlDevice* dev() { return device.get(); }
  XlSoftFontState* state() { return XlSoftFontStateOf(device.get()); }

  FONTOBJ* font(const std::string& path, LONG em = 40, FLONG fl = 0, const WCHAR* face = nullptr, LONG index = 0) {
    FONTOBJ* pfo = QvFontsCreateFont(path.c_str(), index, em, fl, face);
    EXPECT_NE(pfo, nullptr) << path;
    if (pfo) fonts_.push_back(pfo);
    return pfo;
  }
  // A font from image bytes written to a temporary file.
  FONTOBJ* fontOf(const Bytes& image, LONG em = 40, FLONG fl = 0, const WCHAR* face = nullptr, LONG index = 0) {
    char name[] = "/tmp/qv_softfont_XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, image.data(), image.size()), ssize_t(image.size()));
    close(fd);
    files_.push_back(name);
    return font(name, em, fl, face, index);
  }

  // Finds or creates the font's record and sends the glyphs; the record or NULL and the answer.
  INT download(FONTOBJ* pfo, const std::vector<HGLYPH>& glyphs, XlSoftFont** ppFont = nullptr,
               const std::u16string& chars = {}, BOOL fSubstitute = FALSE, BOOL fGlyphIndices = FALSE) {
    XlSoftFont* f = XlSoftFontFind(dev(), pfo, fSubstitute, fGlyphIndices);
    if (ppFont) *ppFont = f;
    if (!f) return 0;
    return XlSoftFontSendGlyphs(dev(), f, pfo, glyphs.data(), chars.empty() ? nullptr : chars.data(),
                                ULONG(glyphs.size()));
  }

  Bytes take() { return xltest::takeSink(device.main()); }
  pxldump::Dump dump() { return xltest::decodeChecked(take()); }

  xltest::TestInstance instance;
  xltest::TestDevice device{instance.get()};

 private:
  std::vector<FONTOBJ*> fonts_;
  std::vector<std::string> files_;
};

// The font name of a record as a string.
inline std::string nameOf(const XlSoftFont* f) {
  ULONG cb = 0;
  const BYTE* p = XlSoftFontName(f, &cb);
  return std::string(reinterpret_cast<const char*>(p), cb);
}

}  // namespace sftest
