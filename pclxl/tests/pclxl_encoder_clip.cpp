// The clip: none, rectangles and complex regions, recognised by unique id or by bounds and outline hash,
// and sent again after a page start.
#include "pclxl_encoder_fixture.h"

#include "engine/clip_object.h"

namespace {

using enctest::EncoderTest;

class Clip : public EncoderTest {
 protected:
  void TearDown() override {
    // The batch cap belongs to no clip object, so it would carry over into the next test.
    // Resetting it here also covers a test that stopped at a failed assertion.
    QvClipSetBatchCap(0);
    EncoderTest::TearDown();
  }
  // A clip of the given rectangles with the given unique id.
  void set(qv::EngineClip& clip, std::vector<RECTL> rects, ULONG uniq) {
    clip.setRegion(qv::Region::fromRects(rects.data(), rects.size()));
    // The id is written after the region, so the encoder sees the test's id whatever setRegion
    // left there.
    clip.clipObj()->iUniq = uniq;
  }
};

// Two separate rectangles: a complex clip.
const std::vector<RECTL> kTwo = {{10, 10, 50, 30}, {60, 40, 90, 80}};
// Same bounds, another shape.
const std::vector<RECTL> kTwoOther = {{10, 10, 40, 30}, {60, 40, 90, 80}};

// A null clip and a trivial one count as the same state. While the page is already the clip
// neither writes anything, and after the rectangle a single SetClipToPage serves both.
TEST_F(Clip, NoClipIsTheWholePage) {
  qv::EngineClip trivial, rect;
  trivial.setTrivial(RECTL{0, 0, 100, 100});
  set(rect, {{1, 2, 3, 4}}, 5);
  ASSERT_TRUE(XlSetClip(&enc, nullptr));
  ASSERT_TRUE(XlSetClip(&enc, trivial.clipObj()));
  EXPECT_TRUE(take().empty());
  ASSERT_TRUE(XlSetClip(&enc, rect.clipObj()));
  ASSERT_TRUE(XlSetClip(&enc, trivial.clipObj()));
  ASSERT_TRUE(XlSetClip(&enc, nullptr));
  EXPECT_EQ(ops(), (std::vector<std::string>{"SetClipRectangle", "SetClipToPage"}));
}

TEST_F(Clip, ARectangleIsItsBoundsWithThePageOffset) {
  qv::EngineClip clip;
  set(clip, {{10, 20, 110, 220}}, 0);
  enc.xPageOffset = 3;
  enc.yPageOffset = 4;
  ASSERT_TRUE(XlSetClip(&enc, clip.clipObj()));
  pxltest::Stream s;
  // The offsets are added to both corners: 10+3=13 and 20+4=24, then 110+3=113 and 220+4=224.
  s.ub(0).attr(83).s16box(13, 24, 113, 224).attr(66).op(0x68);
  expectBytes(s);
  // Unique id 0: compared by bounds.
  ASSERT_TRUE(XlSetClip(&enc, clip.clipObj()));
  EXPECT_TRUE(take().empty());
  set(clip, {{10, 20, 111, 220}}, 0);
  // Moving the right edge from 110 to 111 is enough for the rectangle to be sent again.
  ASSERT_TRUE(XlSetClip(&enc, clip.clipObj()));
  EXPECT_EQ(ops(), (std::vector<std::string>{"SetClipRectangle"}));
}

TEST_F(Clip, AComplexClipIsItsOutlineInEvenOddMode) {
  qv::EngineClip clip;
  set(clip, kTwo, 7);
  ASSERT_TRUE(XlSetClip(&enc, clip.clipObj()));
  pxldump::Dump d = dump();
  std::vector<std::string> names = d.operatorNames();
  // This guards the accesses to the first, second and last names below.
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names.front(), "SetClipMode");
  EXPECT_EQ(names[1], "NewPath");
  EXPECT_EQ(names.back(), "SetClipReplace");
  // One subpath is drawn per rectangle, so kTwo needs two of them.
  EXPECT_EQ(d.countOperators("SetCursor"), 2u);
  EXPECT_EQ(d.countOperators("CloseSubPath"), 2u);
  EXPECT_EQ(d.firstOperator("SetClipMode")->number("ClipMode"), 1);
  EXPECT_EQ(d.firstOperator("SetClipReplace")->number("ClipRegion", -1), 0);
  // The union of (10,10)-(50,30) and (60,40)-(90,80).
  const LONG expected[4] = {10, 10, 90, 80};
  EXPECT_EQ(std::memcmp(enc.state.alClipBounds, expected, sizeof(expected)), 0);
}

TEST_F(Clip, AComplexClipIsRecognisedByIdOrByItsOutline) {
  qv::EngineClip clip;
  // The order matters, since each step is compared with the clip the steps before it left behind.
  // The last one is written because the encoder remembers one clip, not every shape it has sent.
  struct Step {
    const char* what;
    const std::vector<RECTL>* rects;
    ULONG uniq;
    bool written;
  } steps[] = {
      {"first", &kTwo, 7, true},
      {"same id", &kTwo, 7, false},
      {"new id, same outline", &kTwo, 8, false},
      {"id 0, same outline", &kTwo, 0, false},
      {"id 0 again", &kTwo, 0, false},
      {"id 0, another shape within the same bounds", &kTwoOther, 0, true},
      {"a new id, the first shape again", &kTwo, 9, true},
  };
  for (const Step& step : steps) {
    set(clip, *step.rects, step.uniq);
    ASSERT_TRUE(XlSetClip(&enc, clip.clipObj())) << step.what;
    pxldump::Dump d = dump();
    EXPECT_EQ(d.countOperators("SetClipReplace"), step.written ? 1u : 0u) << step.what;
  }
}

// The hash as a bitwise register: the first four bytes inverted, then each byte shifted in bit by bit.
class BitwiseHash {
 public:
  // The first four bytes fill the register, highest byte first, and are inverted together at the
  // fourth. Feeding 01 02 03 04 gives ~0x01020304, which value() turns back into 0x01020304. From
  // the fifth byte on, the bits are shifted in with the CRC-32 polynomial.
  void feed(uint8_t b) {
    if (n_ < 4) {
      reg_ = reg_ << 8 | b;
      if (++n_ == 4) reg_ = ~reg_;
      return;
    }
    for (int bit = 7; bit >= 0; --bit) {
      // The top bit is saved before the shift drops it, because it decides whether the polynomial
      // is applied.
      bool top = (reg_ >> 31) != 0;
      reg_ = reg_ << 1 | ((b >> bit) & 1u);
      if (top) reg_ ^= 0x04C11DB7u;
    }
    ++n_;
  }
  // Feeds the low byte first whatever the host's byte order: 0x01020304 goes in as 04 03 02 01.
  void feed32(uint32_t v) {
    for (int i = 0; i < 4; ++i) feed(uint8_t(v >> (8 * i)));
  }
  uint32_t value() const { return ~reg_; }
  uint32_t count() const { return n_; }

 private:
  uint32_t reg_ = 0;
  uint32_t n_ = 0;
};

TEST_F(Clip, TheOutlineHashIsABitwiseCrc) {
  qv::EngineClip clip;
  set(clip, {{0, 0, 10, 10}, {20, 5, 30, 40}, {5, 50, 7, 52}}, 0);
  ASSERT_TRUE(XlSetClip(&enc, clip.clipObj()));
  // The path is a separate object that the caller owns, hence the EngDeletePath after the
  // enumeration.
  PATHOBJ* ppo = CLIPOBJ_ppoGetPath(clip.clipObj());
  ASSERT_NE(ppo, nullptr);
  BitwiseHash h;
  PATHDATA pd;
  PATHOBJ_vEnumStart(ppo);
  BOOL more;
  do {
    // PATHOBJ_bEnum may return FALSE together with a last batch of points, so the batch is hashed
    // before the result ends the loop. The continue for an empty batch still reaches that test.
    more = PATHOBJ_bEnum(ppo, &pd);
    if (!pd.count) continue;
    // Flags and count come first, then x and y of each point: a batch of four points feeds 8 + 4 *
    // 8 = 40 bytes. Another order would give another hash.
    h.feed32(pd.flags);
    h.feed32(pd.count);
    for (ULONG i = 0; i < pd.count; ++i) {
      h.feed32(uint32_t(pd.pptfx[i].x));
      h.feed32(uint32_t(pd.pptfx[i].y));
    }
  } while (more);
  EngDeletePath(ppo);
  EXPECT_EQ(enc.state.dwClipHash, h.value());
  EXPECT_EQ(enc.state.cbClipHash, h.count());
  // A batch header alone is 8 bytes, so more than 8 proves that points were hashed too.
  EXPECT_GT(h.count(), 8u);
  take();
}

TEST_F(Clip, ComplexBoundsAreTheUnionOverEveryBatch) {
  // A cap of 1 spreads the rectangles over many batches, so bounds taken from the first batch
  // alone would be wrong.
  QvClipSetBatchCap(1);
  std::vector<RECTL> rects;
  // The last rectangle, i = 39, starts at (390, 117) and ends at (395, 119). With the first one at
  // (0, 0) this gives the expected union.
  for (LONG i = 0; i < 40; ++i) rects.push_back(RECTL{i * 10, i * 3, i * 10 + 5, i * 3 + 2});
  qv::EngineClip clip;
  set(clip, rects, 3);
  ASSERT_TRUE(XlSetClip(&enc, clip.clipObj()));
  const LONG expected[4] = {0, 0, 395, 119};
  EXPECT_EQ(std::memcmp(enc.state.alClipBounds, expected, sizeof(expected)), 0);
  EXPECT_EQ(enc.state.bClipComplexity, XL_CLIP_COMPLEX);
  take();
}

TEST_F(Clip, AfterAPageStartTheLastPagesClipIsSentAgain) {
  qv::EngineClip rect, complex;
  set(rect, {{1, 1, 9, 9}}, 4);
  set(complex, kTwo, 5);
  for (qv::EngineClip* clip : {&rect, &complex}) {
    ASSERT_TRUE(XlSetClip(&enc, clip->clipObj()));
    take();
    // The clip is unchanged, yet it must be written again: after a page start the cached one no
    // longer describes the printer's state.
    XlEncoderStartPage(&enc, FALSE, 600, 0, 0);
    ASSERT_TRUE(XlSetClip(&enc, clip->clipObj()));
    pxldump::Dump d = dump();
    // A rectangle and a complex clip end in different operators, so the sum lets one check serve
    // both.
    EXPECT_EQ(d.countOperators("SetClipRectangle") + d.countOperators("SetClipReplace"), 1u);
    // BeginPage also reset the clip mode, so the complex clip sets even-odd again.
    if (clip == &complex) {
      EXPECT_EQ(d.countOperators("SetClipMode"), 1u);
    }
  }
  XlEncoderStartPage(&enc, FALSE, 600, 0, 0);
  ASSERT_TRUE(XlSetClip(&enc, nullptr));  // the printer clips to the page after BeginPage
  EXPECT_TRUE(take().empty());
}

}  // namespace
