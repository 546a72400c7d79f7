// The text tests: a vector device of model 0 whose main stream goes to the sink, with its encoder and
// text state; engine fonts realized from the Liberation files; strings of chosen glyph positions; device
// fonts from hand-made metrics records; the written stream decoded by the stream dump.
#pragma once

#include <gtest/gtest.h>

// The dump's tables first: the core's stream header defines a macro of the same name.
#include <pxldump/dump.h>

#include <pclxl/config.h>
#include <pclxl/device_fonts.h>
#include <pclxl/drawing.h>
#include <pclxl/encoder.h>
#include <pclxl/soft_fonts.h>
#include <pclxl/text.h>
#include <pclxl/xl_tags.h>
#include <qvtesting/fonts.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/glyph_provider.h"
#include "engine/xform_object.h"
#include "stream_builder.h"
#include "xl_fixture.h"
#include "xl_dump_fixture.h"

namespace txtest {

using pxltest::Bytes;

inline std::string hexOf(const Bytes& b) { return xltest::hex(std::string(b.begin(), b.end())); }

// Glyph positions: handles from `first` with a step of `advance` pixels along x from (x, y).
inline std::vector<GLYPHPOS> row(std::vector<HGLYPH> glyphs, LONG x, LONG y, LONG advance) {
  std::vector<GLYPHPOS> out;
  for (HGLYPH hg : glyphs) {
    out.push_back(GLYPHPOS{hg, nullptr, POINTL{x, y}});
    x += advance;
  }
  return out;
}

// A device-font metrics record made by hand: an IFIMETRICS (em 1000, fixed pitch, average width 500),
// widths of 500 for codes 32-126, and the optional name and selection format.
struct DeviceFontRecord {
  DeviceFontRecord(const char* name, const char* format, WORD selectFlags = 0, BOOL fAppend = FALSE,
                   WORD symbolSet = 277, DWORD maskLow = 0) {
    const size_t ifiAt = sizeof(XlFontMetrics), widthsAt = ifiAt + sizeof(IFIMETRICS) + 4;
    const size_t textAt = widthsAt + 256 * 2;
    bytes.resize(textAt + 2 * XL_FONT_SELECTION_MAX + 2, 0);
    auto* m = reinterpret_cast<XlFontMetrics*>(bytes.data());
    m->dwVersion = 1;
    m->bFlags = XL_FONT_FLAG_WIDTHS;
    m->fAppendSymbolSet = BYTE(fAppend);
    m->wSelectFlags = selectFlags;
    m->dwMaskLow = maskLow;
    m->wDesignResolution = 600;
    m->wDesignUnit = 7200;
    m->wSymbolSet = symbolSet;
    m->dpIfiMetrics = ifiAt;
    m->dpWidths = widthsAt;
    auto* ifi = reinterpret_cast<IFIMETRICS*>(bytes.data() + ifiAt);
    ifi->cjThis = sizeof(IFIMETRICS) + 4;
    ifi->dpwszFamilyName = sizeof(IFIMETRICS);
    ifi->dpwszFaceName = sizeof(IFIMETRICS);
    ifi->jWinPitchAndFamily = 1;
    ifi->fwdUnitsPerEm = 1000;
    ifi->fwdAveCharWidth = 500;
    ifi->fwdMaxCharInc = 1000;
    reinterpret_cast<WCHAR*>(bytes.data() + ifiAt + sizeof(IFIMETRICS))[0] = u'H';
    WORD* widths = reinterpret_cast<WORD*>(bytes.data() + widthsAt);
    for (int c = 32; c < 127; ++c) widths[c] = 500;
    for (int i = 0; i < 52; ++i) m->abEtm[i] = BYTE(i + 1);
    if (name) {
      m->dpName = DWORD(textAt);
      std::strcpy(reinterpret_cast<char*>(bytes.data() + textAt), name);
    }
    if (format) {
      m->dpSelectFormat = DWORD(textAt + XL_FONT_SELECTION_MAX + 1);
      std::strcpy(reinterpret_cast<char*>(bytes.data() + m->dpSelectFormat), format);
    }
  }
  const XlFontMetrics* metrics() const { return reinterpret_cast<const XlFontMetrics*>(bytes.data()); }
  std::vector<BYTE> bytes;
};

// A glyph set of 'A' and 'B' (codes 65 and 66) in two symbol sets: 'A' in 8U (277), 'B' in 10U (341).
struct TwoSymbolSets {
  TwoSymbolSets() {
    set.dwKind = XL_GLYPHSET_KIND_PLAIN;
    set.cjThis = sizeof(*this);
    set.dwMappingType = XL_GLYPHSET_MAP_RUNS;
    set.dwMaskLow = 3;
    set.cRuns = 1;
    set.dpRuns = offsetof(TwoSymbolSets, run);
    set.cGlyphs = 2;
    set.dpSymbolSetBytes = offsetof(TwoSymbolSets, bits);
    set.cDescriptors = 2;
    set.dpDescriptors = offsetof(TwoSymbolSets, descriptors);
  }
  XlGlyphSet set = {};
  XlGlyphRun run = {u'A', u'B', 65};
  BYTE bits[4] = {0, 1, 0, 0};
  XlSymbolSetDescriptor descriptors[2] = {{1, 0, 8, 'U'}, {2, 0, 10, 'U'}};
};

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device.openToSink(FALSE);
    XlDevicePrivate& c = device->core;
    XlEncoderInit(&c.encoder, device.get());
    XlEncoderStartDoc(&c.encoder, 0);
    XlEncoderStartPage(&c.encoder, FALSE, 600, 0, 0);
    c.iRenderMode = XL_RENDER_VECTOR;
    c.iFontDownloadMode = 0;
    c.cbFontLimit = 64;
    c.iBoldStroke = 100;
    c.iItalicAngle = 120;
    instance->dwOsVersion = 0x501;
    ASSERT_TRUE(XlTextStateInit(device.get(), nullptr));
    so.dhpdev = static_cast<DHPDEV>(XlPdevOf(device.get()));
    clip.iDComplexity = DC_TRIVIAL;
    fore.iSolidColor = 0x000000;
    back.iSolidColor = 0xFFFFFF;
    take();
  }
  void TearDown() override {
    device->core.pDeviceFonts = nullptr;
    XlTextStateRelease(device.get());
    XlFontStateRelease(device.get());
    XlEncoderFree(&device->core.encoder);
    strings_.clear();
    for (FONTOBJ* pfo : fonts_) QvFontsDeleteFont(pfo);
    QvEngineSetStringBatch(0);
    QvFontsFailQuery(QV_FONTQUERY_ALL, FALSE);
    XlClearOutputError();
  }

  XlDevice* dev() { return device.get(); }
  XlTextState* text() { return device->core.pText; }

  // An engine font of the Liberation family with an em of `em` pixels.
  FONTOBJ* font(LONG em = 40, FLONG fl = 0, const char* file = "LiberationSans-Regular.ttf") {
    FONTOBJ* pfo = QvFontsCreateFont(qvtest::hostFontFile(file).c_str(), 0, em, fl, nullptr);
    EXPECT_NE(pfo, nullptr) << file;
    if (pfo) fonts_.push_back(pfo);
    return pfo;
  }
  // Sets the font's transform (notional units to pixels) to the matrix.
  static void setMatrix(FONTOBJ* pfo, double m11, double m12, double m21, double m22) {
    qv::EngineXform::from(FONTOBJ_pxoGetXform(pfo))->set(m11, m12, m21, m22, 0, 0);
  }
  // A string of the positions (one array unless a batch size was set), with its acceleration flags.
  STROBJ* string(const std::vector<GLYPHPOS>& glyphs, FLONG flAccel = 0, const char16_t* text = nullptr,
                 ULONG ulCharInc = 0) {
    strings_.push_back(std::make_unique<qv::engine::EngineString>(glyphs.data(), ULONG(glyphs.size()),
                                                                   const_cast<LPWSTR>(text)));
    STROBJ* pstro = strings_.back()->strObj();
    pstro->flAccel = flAccel;
    pstro->ulCharInc = ulCharInc;
    return pstro;
  }
  // Puts a one-font device-font table of the record on the device.
  void useDeviceFont(const DeviceFontRecord& record, const XlGlyphSet* pGlyphSet = nullptr) {
    entry_ = {record.metrics(), nullptr, pGlyphSet, FALSE, nullptr};
    table_ = {};
    table_.table.iResolution = 600;
    table_.table.cFonts = 1;
    table_.table.pEntries = &entry_;
    device->core.pDeviceFonts = &table_;
  }
  // An engine font object standing for device font 1 with a transform of s times the identity.
  FONTOBJ* deviceFont(double s = 0.05, ULONG iFace = 1) {
    FONTOBJ* pfo = font();
    if (!pfo) return nullptr;
    pfo->flFontType = FO_TYPE_DEVICE;
    pfo->iFace = iFace;
    setMatrix(pfo, s, 0, 0, s);
    return pfo;
  }

  BOOL textOut(STROBJ* pstro, FONTOBJ* pfo, RECTL* prclExtra = nullptr, RECTL* prclOpaque = nullptr) {
    return XlTextOut(&so, pstro, pfo, &clip, prclExtra, prclOpaque, &fore, &back, nullptr, 0x0D0D);
  }

  Bytes take() { return xltest::takeSink(device.main()); }
  // The bytes written since the last call, decoded; a decoding error or a diagnostic fails the test.
  pxldump::Dump dump() { return xltest::decodeChecked(take()); }

  xltest::TestInstance instance;
  xltest::TestDevice device{instance.get()};
  SURFOBJ so = {};
  CLIPOBJ clip = {};
  BRUSHOBJ fore = {};
  BRUSHOBJ back = {};

 private:
  std::vector<FONTOBJ*> fonts_;
  std::vector<std::unique_ptr<qv::engine::EngineString>> strings_;
  XlDeviceFontEntry entry_ = {};
  XlDeviceFontState table_ = {};
};

}  // namespace txtest
