// Soft fonts over a device's life: a string downloaded through its STROBJ, fonts removed at EndDoc, at the
// overlay macro's page end and by the reset codes of the spooler records, an open character download
// closed at page end, the list moved at ResetPDEV and freed silently with the device.
#include <pxldump/dump.h>

#include "xl_device_fixture.h"

#include <pclxl/drawing.h>
#include <pclxl/script.h>
#include <pclxl/soft_fonts.h>
#include <qvtesting/fonts.h>

#include "../soft_font_internal.h"
#include "engine/glyph_provider.h"

namespace {

using xltest::EnabledDevice;

// Runs whole enabled devices through document start, text, page end, reset and disable, and checks
// after each step what reached the output sink and how many fonts are still live. A test starts a
// page, which discards the output so far, sends a string, and then reads the sink through a
// decoder that needs a job start put back in front. Devices write to one shared sink, so each read
// also empties it. Fonts belong to the fixture and outlive the devices, which are locals of the
// test bodies.
class SoftFontLifecycle : public xltest::DeviceTest {
 protected:
  void TearDown() override {
    for (FONTOBJ* pfo : fonts_) QvFontsDeleteFont(pfo);
    // The batch size is an engine setting, not a member of the fixture, so it would carry over
    // into later tests.
    QvEngineSetStringBatch(0);
    DeviceTest::TearDown();
  }
  FONTOBJ* font(LONG em = 40) {
    FONTOBJ* pfo = QvFontsCreateFont(qvtest::hostFontFile("DejaVuSans.ttf").c_str(), 0, em, 0, nullptr);
    EXPECT_NE(pfo, nullptr);
    if (pfo) fonts_.push_back(pfo);
    return pfo;
  }
  // Sends "Hi" in the font; 1 when downloaded.
  static INT sendText(EnabledDevice& device, FONTOBJ* pfo, XlSoftFont** ppFont = nullptr) {
    LPWSTR text = const_cast<LPWSTR>(u"Hi");
    GLYPHPOS glyphs[2] = {};
    // Only the glyph handles are filled in; the positions stay zero.
    glyphs[0].hg = QvFontsGlyphIndex(pfo, u'H');
    glyphs[1].hg = QvFontsGlyphIndex(pfo, u'i');
    qv::engine::EngineString string(glyphs, 2, text);
    XlSoftFont* f = nullptr;
    INT result = XlSoftFontDownload(device.get(), pfo, string.strObj(), FALSE, &f);
    if (ppFont) *ppFont = f;
    return result;
  }
  // What the device wrote since the last call, as PCL XL after the job's start.
  static pxldump::Dump received(EnabledDevice& device) {
    // Both streams buffer, so they are flushed before the sink is read.
    for (XlStream* s : {&device->core.mainStream, &device->core.overlayStream}) XlStreamFlush(s, TRUE);
    // startPage dropped the real job start, and the decoder cannot read bare operators without the
    // stream header.
    std::string bytes = "\x1b%-12345X@PJL ENTER LANGUAGE=PCLXL\n) HP-PCL XL;2;0;Comment test\n";
    const std::string& sink = xltest::g_sink;
    if (device->core.fFramed) {
      // The print data of the command records (type 15), in order.
      auto le32 = [&](size_t at) {
        DWORD v;
        // Records may start at any byte offset, so the value is copied rather than read through a
        // cast pointer.
        std::memcpy(&v, sink.data() + at, 4);
        return v;
      };
      // A record has a 12-byte head with its type at 0 and its data size at 4. A size of 20 at
      // offset 0 puts the data at 12 to 31 and the next record at 32.
      for (size_t at = 0; at + 12 <= sink.size();) {
        DWORD type = le32(at), cb = le32(at + 4);
        if (type == 15) bytes += sink.substr(at + 12, cb);
        at += 12 + cb;
      }
    } else {
      bytes += sink;
    }
    xltest::g_sink.clear();
    pxldump::Dump d = pxldump::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_FALSE(d.malformed) << pxldump::format(d);
    return d;
  }
  // Starts the document and its page, dropping what they wrote.
  static void startPage(EnabledDevice& device) {
    ASSERT_EQ(device->core.iRenderMode, XL_RENDER_VECTOR);
    ASSERT_TRUE(xltest::startDocToSink(device));
    ASSERT_TRUE(XlStartPage(device.surface()));
    // Flushed before the sink is cleared; otherwise buffered page-start bytes would turn up in the
    // first received().
    for (XlStream* s : {&device->core.mainStream, &device->core.overlayStream}) XlStreamFlush(s, TRUE);
    xltest::g_sink.clear();
  }

  // The vector device: its page output goes straight to the main stream.
  std::vector<BYTE> vectorDevmode() {
    std::vector<BYTE> bytes = instance.devmode();
    reinterpret_cast<DriverDevmode*>(bytes.data())->iGraphicsMode = 1;
    return bytes;
  }

  // Declared before dm, whose initializer calls vectorDevmode() and reads this instance; members
  // are built in declaration order.
  xltest::EnableInstance instance;
  std::vector<BYTE> dm = vectorDevmode();

 private:
  std::vector<FONTOBJ*> fonts_;
};

TEST_F(SoftFontLifecycle, AStringIsDownloadedThroughItsStrobjInOneOrSeveralBatches) {
  // A batch of 1 makes the two-glyph string come in two rounds, and the output must not differ
  // from a single round: one header, two characters.
  for (ULONG batch : {0u, 1u}) {
    SCOPED_TRACE(batch);
    QvEngineSetStringBatch(batch);
    EnabledDevice device(instance.get(), dm.data());
    startPage(device);
    XlSoftFont* f = nullptr;
    ASSERT_EQ(sendText(device, font(), &f), 1);
    ASSERT_NE(f, nullptr);
    pxldump::Dump d = received(device);
    EXPECT_EQ(d.countOperators("BeginFontHeader"), 1u);
    EXPECT_EQ(d.countOperators("ReadChar"), 2u);
    ULONG cb = 0;
    const BYTE* name = XlSoftFontName(f, &cb);
    EXPECT_EQ(d.firstOperator("BeginChar")->value("FontName")->text(),
              std::string(reinterpret_cast<const char*>(name), cb));
  }
}

TEST_F(SoftFontLifecycle, EndDocMacroPagesAndResetCodesRemoveEveryFont) {
  enum class When { EndDoc, MacroPageEnd, ResetCode };
  struct Case {
    When when;
    INT code;
    size_t removals;
  };
  // Reset codes 1 and 4 remove the fonts; 0 and 5 leave them in the printer and in the list.
  const Case cases[] = {{When::EndDoc, 0, 1},       {When::MacroPageEnd, 0, 1}, {When::ResetCode, 1, 1},
                        {When::ResetCode, 4, 1},    {When::ResetCode, 0, 0},    {When::ResetCode, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.when) << " " << c.code);
    EnabledDevice device(instance.get(), dm.data());
    startPage(device);
    ASSERT_EQ(sendText(device, font()), 1);
    // Drops the download so that the count below covers only what the event writes.
    received(device);
    switch (c.when) {
      case When::EndDoc:
        ASSERT_TRUE(XlSendPage(device.surface()));
        ASSERT_TRUE(XlEndDoc(device.surface(), 0));
        break;
      case When::MacroPageEnd:
        // Set by hand so that the page end takes the overlay macro's path without a macro job.
        device->core.fMacroFirstPage = TRUE;
        XlSendPage(device.surface());
        break;
      case When::ResetCode:
        XlFontResetAction(device.get(), c.code);
        break;
    }
    EXPECT_EQ(received(device).countOperators("RemoveFont"), c.removals);
    // The list must agree with the printer: no live font after a removal, still one without.
    EXPECT_EQ(device->core.pSoftFonts->cLive, c.removals ? 0 : 1);
  }
}

TEST_F(SoftFontLifecycle, PageEndClosesAnOpenCharacterDownload) {
  EnabledDevice device(instance.get(), dm.data());
  startPage(device);
  ASSERT_EQ(sendText(device, font()), 1);
  // The download's own EndChar is dropped here, so the one counted below comes from the page end.
  received(device);
  device->core.pSoftFonts->fCharOpen = TRUE;  // as if a string stopped inside its characters
  ASSERT_TRUE(XlSendPage(device.surface()));
  EXPECT_EQ(received(device).countOperators("EndChar"), 1u);
  EXPECT_FALSE(device->core.pSoftFonts->fCharOpen);
}

TEST_F(SoftFontLifecycle, ResetMovesTheListAndDestructionFreesItSilently) {
  const LONG before = XlSoftFontLiveCount();
  EnabledDevice old(instance.get(), dm.data());
  startPage(old);
  FONTOBJ* pfo = font();
  XlSoftFont* f = nullptr;
  ASSERT_EQ(sendText(old, pfo, &f), 1);
  ASSERT_EQ(sendText(old, font(60)), 1);
  EXPECT_EQ(XlSoftFontLiveCount(), before + 1) << "two sizes of one face are one TrueType font";
  EnabledDevice next(instance.get(), dm.data());
  ASSERT_TRUE(XlResetPDEV(old.pdev(), next.pdev()));
  EXPECT_EQ(old->core.pSoftFonts, nullptr);
  ASSERT_NE(next->core.pSoftFonts, nullptr);
  EXPECT_EQ(next->core.pSoftFonts->pMostRecent, f);
  // The old device no longer owns the list, so disabling it must leave the count as it is.
  old.disable();
  EXPECT_EQ(XlSoftFontLiveCount(), before + 1);
  // Flushes the new device and empties the sink, so anything found there at the end was written by
  // the destruction.
  received(next);
  ASSERT_EQ(XlSoftFontFind(next.get(), pfo, FALSE, FALSE), f) << "the moved font is found again";
  next.disable();
  EXPECT_EQ(XlSoftFontLiveCount(), before);
  EXPECT_TRUE(xltest::g_sink.empty()) << "nothing written at destruction";
}

}  // namespace
