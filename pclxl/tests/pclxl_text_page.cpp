// A two-page document on the vector device with text in two TrueType soft fonts and a device font of the
// test font module: the stream decodes cleanly, each soft font is downloaded once before its first
// SetFont, fonts are selected again on the second page and every run starts with SetCursor.
// The dump first: the core's stream header defines a macro of a name it uses.
#include "pclxl_text_fixture.h"

#include "device_fonts_fixture.h"

#include <pclxl/config.h>
#include <set>

namespace txtest {
namespace {

// Prints a two-page document with text through the driver's entry points and checks the PCL XL
// stream that reaches the sink. The fixture picks a graphics mode that gives a vector device and
// holds the fonts and strings until TearDown, because the driver is handed raw pointers to them.
// The test draws four runs on a page, then decodes the captured stream and walks its operators in
// order, keeping track of the fonts downloaded and selected so far.
class TextPage : public xltest::DeviceFontTest {
 protected:
  void TearDown() override {
    for (FONTOBJ* pfo : fonts_) QvFontsDeleteFont(pfo);
    strings_.clear();
    XlClearOutputError();
    xltest::DeviceFontTest::TearDown();
  }
  // A vector device: the graphics mode whose render mode is the vector one.
  xltest::EnabledDevice& enableVector() {
    std::vector<BYTE> dm = instance_.devmode();
    DriverDevmode* p = reinterpret_cast<DriverDevmode*>(dm.data());
    p->fUseDeviceFonts = 1;
    for (INT mode : {0, 1}) {
      // If neither mode maps to the vector renderer, the loop ends with mode 1 in place and the
      // test stops at its check of iRenderMode.
      p->iGraphicsMode = mode;
      if (XlCfgRenderMode(instance_.get(), p) == XL_RENDER_VECTOR) break;
    }
    devices_.push_back(std::make_unique<xltest::EnabledDevice>(instance_.get(), dm.data()));
    return *devices_.back();
  }
  FONTOBJ* font(const char* file, LONG em) {
    FONTOBJ* pfo = QvFontsCreateFont(qvtest::hostFontFile(file).c_str(), 0, em, 0, nullptr);
    // A null result is returned but not recorded, so TearDown deletes only fonts that exist.
    if (pfo) fonts_.push_back(pfo);
    return pfo;
  }
  STROBJ* string(const std::vector<GLYPHPOS>& glyphs, const char16_t* text = nullptr) {
    // Held by unique_ptr, so growth of the vector does not move the earlier strings whose STROBJ
    // is still in use.
    strings_.push_back(std::make_unique<qv::engine::EngineString>(glyphs.data(), ULONG(glyphs.size()),
                                                                   const_cast<LPWSTR>(text)));
    return strings_.back()->strObj();
  }

  std::vector<FONTOBJ*> fonts_;
  std::vector<std::unique_ptr<qv::engine::EngineString>> strings_;
};

TEST_F(TextPage, TwoPagesOfThreeFontsDecodeCleanly) {
  xltest::EnabledDevice& device = enableVector();
  ASSERT_NE(device.pdev(), nullptr);
  ASSERT_EQ(device->core.iRenderMode, XL_RENDER_VECTOR);
  ASSERT_NE(XlEnableSurface(device.pdev()), nullptr);
  SURFOBJ* pso = device.surface();
  ASSERT_TRUE(xltest::startDocToSink(device));

  FONTOBJ* sans = font("LiberationSans-Regular.ttf", 40);
  FONTOBJ* serif = font("LiberationSerif-Regular.ttf", 50);
  FONTOBJ* courier = font("LiberationMono-Regular.ttf", 40);
  ASSERT_TRUE(sans && serif && courier);
  // From here the object acts as a device font: its type is changed and its face is the one the
  // device gave to font resource 101.
  courier->flFontType = FO_TYPE_DEVICE;
  courier->iFace = xltest::faceOf(101);
  qv::EngineXform::from(FONTOBJ_pxoGetXform(courier))->set(0.05, 0, 0, 0.05, 0, 0);

  CLIPOBJ clip = {};
  clip.iDComplexity = DC_TRIVIAL;
  BRUSHOBJ fore = {}, back = {};
  back.iSolidColor = 0xFFFFFF;
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(XlStartPage(pso));
    LONG y = 200;
    // sans comes twice, so a page has four runs but three distinct fonts, at y 200, 300, 400 and
    // 500.
    for (FONTOBJ* pfo : {sans, serif, courier, sans}) {
      STROBJ* pstro = pfo == courier ? string(row({72, 105}, 100, y, 24), u"Hi")
                                     : string(row({43, 72, 79, 79, 82}, 100, y, 22));
      ASSERT_TRUE(XlTextOut(pso, pstro, pfo, &clip, nullptr, nullptr, &fore, &back, nullptr, 0x0D0D));
      y += 100;
    }
    ASSERT_TRUE(XlSendPage(pso));
  }
  ASSERT_TRUE(XlEndDoc(pso, 0));

  Bytes stream(xltest::g_sink.begin(), xltest::g_sink.end());
  pxldump::Dump d = pxldump::decode(stream);
  ASSERT_FALSE(d.malformed) << d.error << "\n" << pxldump::format(d);
  EXPECT_EQ(d.countDiagnostics(), 0u) << pxldump::format(d);

  std::vector<const pxldump::Item*> ops = d.operators();
  std::map<std::string, int> headers;
  std::set<std::string> selected;
  std::map<int, std::set<std::string>> selectedOnPage;
  // Starts at -1 so that the first BeginPage makes it page 0.
  int page = -1;
  for (size_t i = 0; i < ops.size(); ++i) {
    const pxldump::Item* it = ops[i];
    std::string name = it->name();
    if (name == "BeginPage") ++page;
    if (name == "BeginFontHeader") {
      std::string font = it->value("FontName")->text();
      ++headers[font];
      // The set spans the whole document, so a header sent again on the second page fails here as
      // well as in the count below.
      EXPECT_EQ(selected.count(font), 0u) << font << " is downloaded before it is selected";
    }
    if (name == "SetFont") {
      // A SetFont without a FontName names its font in PCLSelectFont, and that text becomes the
      // key instead.
      const pxldump::Value* fontName = it->value("FontName");
      std::string font = fontName ? fontName->text() : it->value("PCLSelectFont")->text();
      selected.insert(font);
      selectedOnPage[page].insert(font);
    }
    if (name == "Text") {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(ops[i - 1]->name(), "SetCursor");
    }
  }
  // The device font is selected without a download, so it adds no header.
  EXPECT_EQ(headers.size(), 2u) << "two soft fonts";
  for (const auto& [font, count] : headers) EXPECT_EQ(count, 1) << font;
  EXPECT_EQ(selectedOnPage[0].size(), 3u);
  EXPECT_EQ(selectedOnPage[1], selectedOnPage[0]) << "every font is selected again on the second page";
  // Two pages of four runs.
  EXPECT_EQ(d.countOperators("Text"), 8u);
}

}  // namespace
}  // namespace txtest
