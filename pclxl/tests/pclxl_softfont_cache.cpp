// The soft-font cache: eviction by count and by printer memory, the font in use kept, serials in names,
// names that keep their serial, and headers cut into blocks.
#include "softfont_fixture.h"

#include <thread>

namespace sftest {
namespace {

// Fills the device's font list with distinct faces and reads from the decoded stream which fonts
// were announced and removed, and in what order. The tests steer the list through its own state: a
// large budget leaves only the count limit at work, a tiny one makes printer memory decide.
// Serials rise with each new font and are not given back, so the number after the colon in a name
// tells which download it came from. Output is dropped between the filling and the step under
// test, so that a dump holds that step alone.
class SoftFontCache : public SoftFontTest {
 protected:
  // A distinct tiny face (its own file, so its own TrueType id).
  FONTOBJ* face(int i, const WCHAR* name = nullptr) {
    TinyFont tiny;
    // The letter follows the index, so face(1) is FaceB and face(9) is FaceJ in the expected
    // names.
    tiny.family = u"Face" + std::u16string(1, char16_t(u'A' + i));
    tiny.full = tiny.family;
    return fontOf(buildTtf(tiny), 40, 0, name);
  }
  // The names in the order of BeginFontHeader and RemoveFont, marked "+" and "-".
  static std::vector<std::string> headersAndRemovals(const pxldump::Dump& d) {
    std::vector<std::string> out;
    for (const pxldump::Item* it : d.operators()) {
      if (it->name() == "BeginFontHeader") out.push_back("+" + it->value("FontName")->text());
      if (it->name() == "RemoveFont") out.push_back("-" + it->value("FontName")->text());
    }
    return out;
  }
};

TEST_F(SoftFontCache, TheTenthFontEvictsTheLeastRecentlyUsedBeforeItsHeader) {
  state()->lBudget = 100000000;
  std::vector<FONTOBJ*> faces;
  for (int i = 0; i < 10; ++i) faces.push_back(face(i));
  for (int i = 0; i < 9; ++i) ASSERT_EQ(download(faces[i], {1}), 1);
  // Sending one more glyph moves face 0 to the front, which leaves face 1 as the least recently
  // used.
  ASSERT_EQ(download(faces[0], {2}), 1) << "the first face is now the most recent";
  take();
  XlSoftFont* tenth = nullptr;
  ASSERT_EQ(download(faces[9], {1}, &tenth), 1);
  // The removal has to precede the new header, or the printer would hold ten fonts for a moment.
  EXPECT_EQ(headersAndRemovals(dump()), (std::vector<std::string>{"-MFaceB:1", "+MFaceJ:9"}));
  EXPECT_EQ(state()->cLive, 9);
  EXPECT_EQ(state()->pMostRecent, tenth);
}

TEST_F(SoftFontCache, ASmallBudgetEvictsButNeverTheFontInUse) {
  FONTOBJ* a = face(0);
  FONTOBJ* b = face(1);
  FONTOBJ* c = face(2);
  // Each of these fonts is larger than this budget, so every new face pushes out the one before
  // it, but a font is never removed to make room for itself.
  state()->lBudget = 100;
  ASSERT_EQ(download(a, {1, 2}), 1) << "alone, the font in use is not evicted";
  ASSERT_EQ(download(b, {1}), 1);
  ASSERT_EQ(download(c, {1}), 1);
  EXPECT_EQ(headersAndRemovals(dump()),
            (std::vector<std::string>{"+MFaceA:0", "-MFaceA:0", "+MFaceB:1", "-MFaceB:1", "+MFaceC:2"}));
  EXPECT_EQ(state()->cLive, 1);
}

TEST_F(SoftFontCache, AnEvictedFontComesBackUnderANewSerial) {
  state()->lBudget = 100000000;
  std::vector<FONTOBJ*> faces;
  for (int i = 0; i < 11; ++i) faces.push_back(face(i));
  for (int i = 0; i < 11; ++i) ASSERT_EQ(download(faces[i], {1}), 1);
  take();
  ASSERT_EQ(download(faces[0], {1, 2}), 1);
  pxldump::Dump d = dump();
  // Faces 9 and 10 pushed out faces 0 and 1, leaving 2 to 10. Bringing face 0 back therefore
  // removes face 2, and serials 0 to 10 are used up, so it becomes 11.
  EXPECT_EQ(headersAndRemovals(d), (std::vector<std::string>{"-MFaceC:2", "+MFaceA:11"}));
  EXPECT_EQ(d.countOperators("ReadChar"), 2u) << "every glyph is sent again";
}

TEST_F(SoftFontCache, LongAndDoubleByteFaceNamesKeepTheirSerial) {
  struct Case {
    UINT codePage;
    std::u16string face;
  };
  const Case cases[] = {
      {1252, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklm"},                  // 39 bytes
      {1252, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},     // more
      {932, u"\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051\u3053\u3055\u3057\u3059\u305B\u305D"
            u"\u305F\u3061\u3064\u3066\u3068"},                              // 40 bytes in code page 932
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    // The face name is converted in this code page while the font is created, so it is set before
    // the downloads.
    QvSetAnsiCodePage(c.codePage);
    XlSoftFont* f1 = nullptr;
    XlSoftFont* f2 = nullptr;
    ASSERT_EQ(download(face(0, c.face.c_str()), {1}, &f1), 1);
    // A second file with the same long face name: after cutting, only the serial keeps the two
    // names apart.
    ASSERT_EQ(download(face(1, c.face.c_str()), {1}, &f2), 1);
    std::string n1 = nameOf(f1), n2 = nameOf(f2);
    EXPECT_NE(n1, n2);
    EXPECT_LE(n1.size(), 40u);
    EXPECT_LE(n2.size(), 40u);
    // wSerial holds the next number to give, so after two new fonts the first has wSerial - 2.
    EXPECT_EQ(n1.substr(n1.rfind(':')), ":" + std::to_string(state()->wSerial - 2)) << n1;
    EXPECT_EQ(n2.substr(n2.rfind(':')), ":" + std::to_string(state()->wSerial - 1)) << n2;
    // The face part ends on a character boundary: it converts back without a broken character.
    std::string facePart = n1.substr(1, n1.rfind(':') - 1);
    WCHAR wide[64];
    // With this flag the conversion returns 0 if the cut split a two-byte character. Within 40
    // bytes, "M", the colon and a one-digit serial leave 37 for the face, so at most 18 such
    // characters, 36 bytes, fit.
    int n = MultiByteToWideChar(c.codePage, MB_ERR_INVALID_CHARS, facePart.data(), int(facePart.size()),
                                reinterpret_cast<LPWSTR>(wide), 64);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::u16string(wide, wide + n), c.face.substr(0, n));
    XlSoftFontFreeAll(dev());
  }
}

TEST_F(SoftFontCache, ALargeHeaderGoesInBlocksOfAtMost32768) {
  struct Case {
    INT limitKb;
    size_t cvt;
    size_t blocksAtLeast;  // 1: one block
  };
  const Case cases[] = {
      {64, 1000, 1},     // within the limit
      {1, 3000, 3},      // above a small limit: pieces
      {64, 70000, 4},    // above the limit: the big table cut in three
      {256, 70000, 4},   // within the limit, but too large for one FontHeaderLength
  };
  state()->lBudget = 100000000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cvt);
    device->core.cbFontLimit = c.limitKb;
    TinyFont tiny;
    // Limit and table size both enter the name so that each case is a new font: 70000 wraps to
    // 4464 in 16 bits, and the letters m and w for limits 64 and 256 tell those two cases apart.
    tiny.family = u"Big" + std::u16string(1, char16_t(u'a' + c.limitKb % 26)) + std::u16string(1, char16_t(c.cvt));
    Bytes cvt(c.cvt, 7);
    auto t = tables(tiny);
    t["cvt "] = cvt;
    FONTOBJ* pfo = fontOf(assemble(t));
    ASSERT_EQ(download(pfo, {1}), 1);
    pxldump::Dump d = dump();
    std::vector<Bytes> blocks = dataOf(d, "ReadFontHeader");
    Bytes whole;
    for (const Bytes& b : blocks) {
      // A header sent whole may fill a 16-bit length; once it is cut, no piece may pass 32768.
      EXPECT_LE(b.size(), blocks.size() == 1 ? 65535u : 32768u);
      whole.insert(whole.end(), b.begin(), b.end());
    }
    if (c.blocksAtLeast == 1) {
      EXPECT_EQ(blocks.size(), 1u);
    } else {
      EXPECT_GE(blocks.size(), c.blocksAtLeast);
    }
    for (const pxldump::Item* it : d.operators("ReadFontHeader"))
      EXPECT_EQ(it->number("FontHeaderLength"), it->data.bytes.size());
    // The size at offset 10 counts from offset 14 and leaves out the 6 closing bytes.
    EXPECT_EQ(rd32(whole, 10) + 14 + 6, whole.size()) << "the blocks make one header";
    XlSoftFontFreeAll(dev());
  }
}

TEST_F(SoftFontCache, TheLiveCountStaysExactWithSeveralDevicesAtOnce) {
  FONTOBJ* pfo = face(0);
  const LONG before = XlSoftFontLiveCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      // Each thread has its own device and encoder, so the live count is what the threads change
      // in common.
      xltest::TestDevice other(instance.get());
      XlEncoderInit(&other->core.encoder, other.get());
      for (int i = 0; i < 200; ++i) {
        XlSoftFontFind(other.get(), pfo, FALSE, FALSE);
        XlSoftFontFreeAll(other.get());
      }
      // This last font is left in the list so that releasing the state, not XlSoftFontFreeAll, has
      // to take it off the count.
      XlSoftFontFind(other.get(), pfo, FALSE, FALSE);
      XlFontStateRelease(other.get());
      XlEncoderFree(&other->core.encoder);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(XlSoftFontLiveCount(), before);
  XlSoftFontFind(dev(), pfo, FALSE, FALSE);
  EXPECT_EQ(XlSoftFontLiveCount(), before + 1);
  XlSoftFontFreeAll(dev());
  // Freeing an empty list again must not lower the count a second time.
  XlSoftFontFreeAll(dev());
  EXPECT_EQ(XlSoftFontLiveCount(), before) << "never below what is live";
}

}  // namespace
}  // namespace sftest
