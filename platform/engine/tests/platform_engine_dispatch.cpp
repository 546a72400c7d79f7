// The dispatch of drawing calls: hooked calls reach the driver, a device surface's unhooked calls
// are broken into the calls it hooks (FillPath into Paint with the path's region, Paint into
// BitBlt, strokes into Paint of their pixels, blits through a temporary bitmap and DrvCopyBits),
// and unhooked calls on bitmaps draw directly.
#include <gtest/gtest.h>
#include <winddi.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/clip_object.h"
#include "engine/dispatch.h"
#include "engine/glyph_provider.h"
#include "engine/path_builder.h"
#include "engine/raster.h"
#include "engine/region.h"
#include "engine/surface.h"
#include "engine_core_support.h"

namespace {

using enginetest::Bitmap;
using qv::EngineClip;
using qv::EnginePath;
using qv::Region;
using namespace qv::engine;

// Side of the device surface and of the bitmap that stands behind it; sharing it keeps a
// coordinate on the same pixel in both, and makes the picture rows compared below sixteen
// characters long.
constexpr LONG kSize = 16;

std::string show(const Region& r) {
  std::string s;
  for (const RECTL& rc : r.rects())
    s += "(" + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
         std::to_string(rc.bottom) + ")";
  return s.empty() ? "(empty)" : s;
}

// The region a driver sees through a clip; "trivial" for none.
std::string clipShape(CLIPOBJ* pco) {
  // A null clip and a DC_TRIVIAL one both mean that nothing is cut off, so they read the same in
  // the log.
  if (!pco || pco->iDComplexity == DC_TRIVIAL) return "trivial";
  // For DC_RECT the bounds are the whole shape, so no enumeration is needed.
  if (pco->iDComplexity == DC_RECT) return show(Region(pco->rclBounds));
  std::vector<RECTL> rects;
  // Laid out as CLIPOBJ_bEnum fills it: a count, then the rectangles. A clip of more than eight
  // rectangles takes several rounds of the loop below.
  struct {
    ULONG c;
    RECTL arcl[8];
  } batch;
  CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  bool more = true;
  while (more) {
    // The answer says whether more rectangles remain after this batch. The batch just filled still
    // counts when it is FALSE, so it is appended before the loop tests the flag.
    more = CLIPOBJ_bEnum(pco, sizeof(batch), reinterpret_cast<ULONG*>(&batch));
    rects.insert(rects.end(), batch.arcl, batch.arcl + batch.c);
  }
  // Rebuilding through Region makes the text depend on the pixels covered, not on how the
  // enumeration cut them up, so it can be compared with setPixels.
  return show(Region::fromRects(rects.data(), rects.size()));
}

// The set pixels of a 1-bpp bitmap as a region.
std::string setPixels(const Bitmap& b) {
  // One 1 x 1 rectangle for each set pixel; fromRects joins them, so a filled block reads as a
  // single rectangle such as (2,2,6,5).
  std::vector<RECTL> rects;
  for (LONG y = 0; y < b.height(); ++y)
    for (LONG x = 0; x < b.width(); ++x)
      if (b.at(x, y)) rects.push_back(RECTL{x, y, x + 1, y + 1});
  return show(Region::fromRects(rects.data(), rects.size()));
}

// What the test driver was asked, in order, and how it answers. Its device keeps its pixels in
// a 1-bpp bitmap, so that what reaches it can be looked at.
struct Call {
  std::string name;
  std::string clip;
  // Set by TestBitBlt alone, as mix is by TestPaint alone; in the other calls they stay 0.
  ULONG rop4 = 0;
  MIX mix = 0;
  bool toDevice = false;  // DrvCopyBits: the device is the destination
  ULONG otherFormat = 0;  // DrvCopyBits: the format of the bitmap on the other side
  // The destination rectangle of BitBlt and CopyBits; Paint has none and leaves it zero.
  RECTL rect{};
};

// State shared by the test functions and the tests: the tests set the answers and read the log,
// the driver functions do the reverse. The pointers are borrowed from the fixture.
struct Driver {
  std::vector<Call> calls;
  BOOL paintAnswer = TRUE;
  BOOL bitBltAnswer = TRUE;
  Bitmap* pixels = nullptr;
  SURFOBJ* device = nullptr;
  // Replaces the device surface, which has no pixel memory of its own, by the bitmap that holds
  // its pixels. Other surfaces pass unchanged, so the Eng calls below can be handed either side of
  // a copy.
  SURFOBJ* mapped(SURFOBJ* pso) { return pso == device ? pixels->so() : pso; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.name);
    return out;
  }
};
// Global because the driver functions are plain function pointers with no parameter for test
// state; SetUp starts it afresh for each test.
Driver g_driver;

// Logs the call and draws nothing, even when it answers TRUE. Tests of Paint must therefore look
// at the logged clip and mix, not at the device's pixels.
BOOL TestPaint(SURFOBJ*, CLIPOBJ* pco, BRUSHOBJ*, POINTL*, MIX mix) {
  Call call{"Paint", clipShape(pco)};
  call.mix = mix;
  g_driver.calls.push_back(call);
  return g_driver.paintAnswer;
}

BOOL TestBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  Call call{"BitBlt", clipShape(pco)};
  call.rop4 = rop4;
  call.rect = *prclTrg;
  g_driver.calls.push_back(call);
  // The refusal comes after logging and before drawing, so a test sees that the driver was asked
  // while the pixels stay as they were.
  if (!g_driver.bitBltAnswer) return FALSE;
  // The engine does the real drawing on the backing bitmap. A blit of the pattern alone has no
  // source, hence the null test.
  return EngBitBlt(g_driver.mapped(psoTrg), psoSrc ? g_driver.mapped(psoSrc) : nullptr, psoMask, pco, pxlo, prclTrg,
                   pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL TestCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
  Call call{"CopyBits", clipShape(pco)};
  // The same function serves both directions, so comparing the destination with the device tells a
  // write to the device from a read back.
  call.toDevice = psoDest == g_driver.device;
  call.otherFormat = call.toDevice ? psoSrc->iBitmapFormat : psoDest->iBitmapFormat;
  call.rect = *prclDest;
  g_driver.calls.push_back(call);
  return EngCopyBits(g_driver.mapped(psoDest), g_driver.mapped(psoSrc), pco, pxlo, prclDest, pptlSrc);
}

// Each test starts with a device offering three driver functions, a backing bitmap and a surface
// with all three hooked. A test that needs other hooks calls hook() again, which replaces the
// surface but keeps the device, the bitmap and the log.
class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before hook(), which stores the new surface in g_driver.device; a reset afterwards
    // would lose it and mapped() would stop finding the device.
    g_driver = Driver();
    DRVFN functions[] = {{INDEX_DrvPaint, reinterpret_cast<PFN>(TestPaint)},
                         {INDEX_DrvBitBlt, reinterpret_cast<PFN>(TestBitBlt)},
                         {INDEX_DrvCopyBits, reinterpret_cast<PFN>(TestCopyBits)}};
    // The 3 is the number of entries in functions and has to grow with that table.
    DRVENABLEDATA table = {DDI_DRIVER_VERSION_NT5, 3, functions};
    hdev_ = createDevice(&table);
    // Just a distinct non-null handle; none of the test functions reads it.
    setDeviceInstance(hdev_, reinterpret_cast<DHPDEV>(this));
    pixels_ = std::make_unique<Bitmap>(BMF_1BPP, kSize, kSize);
    g_driver.pixels = pixels_.get();
    hook(HOOK_BITBLT | HOOK_PAINT | HOOK_COPYBITS);
  }
  void TearDown() override {
    // The surface is associated with hdev_, so it goes first, while the device still exists.
    release();
    deleteDevice(hdev_);
  }

  // A fresh device surface of the test driver with these hooks.
  void hook(FLONG hooks) {
    // Lets a test call hook() repeatedly; on the first call both handles are null and nothing
    // happens.
    release();
    hsurf_ = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(this), SIZEL{kSize, kSize}, BMF_1BPP);
    // The hooks are fixed here, before the lock. ASSERT leaves only this function when it fails,
    // with device_ still null, so the later release() skips the unlock and just deletes the
    // surface.
    ASSERT_TRUE(EngAssociateSurface(hsurf_, hdev_, hooks));
    device_ = EngLockSurface(hsurf_);
    g_driver.device = device_;
  }
  void release() {
    // Unlock before delete, since device_ belongs to the surface. Clearing both handles afterwards
    // makes a second release() harmless.
    if (device_) EngUnlockSurface(device_);
    if (hsurf_) EngDeleteSurface(hsurf_);
    device_ = nullptr, hsurf_ = nullptr;
  }

  HDEV hdev_ = nullptr;
  HSURF hsurf_ = nullptr;
  SURFOBJ* device_ = nullptr;
  // Owns the device's pixels; g_driver.pixels merely points here.
  std::unique_ptr<Bitmap> pixels_;
  // Colour index 1 in spite of its name, so whatever it paints is a set bit in the 1-bpp bitmaps.
  BRUSHOBJ black_{1, nullptr, 0};
};

// Takes whole pixels and multiplies by 16 for the path's 28.4 fixed point. Three lines are drawn
// from the top left corner; closing the figure adds the left side.
void rectangle(EnginePath& path, LONG l, LONG t, LONG r, LONG b) {
  POINTFIX pts[3] = {{r * 16, t * 16}, {r * 16, b * 16}, {l * 16, b * 16}};
  path.moveTo(POINTFIX{l * 16, t * 16});
  path.polyLineTo(pts, 3);
  path.closeFigure();
}

// The three cases walk the fallback: a hooked Paint that accepts ends the call, while one that
// refuses, or is not hooked, leads to BitBlt. Both calls must carry the same region, which is the
// path cut by the caller's clip.
TEST_F(Dispatch, FillPathArrivesAsPaintWithThePathsRegion) {
  struct Case {
    const char* name;
    FLONG hooks;
    BOOL paintAnswer;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"Paint hooked", HOOK_BITBLT | HOOK_PAINT | HOOK_COPYBITS, TRUE, {"Paint"}},
      {"Paint answers FALSE", HOOK_BITBLT | HOOK_PAINT | HOOK_COPYBITS, FALSE, {"Paint", "BitBlt"}},
      {"Paint not hooked", HOOK_BITBLT | HOOK_COPYBITS, TRUE, {"BitBlt"}},
  };
  // The first rectangle lies inside the clip and stays whole. The second spans x 8 to 10 but the
  // clip ends at 9, leaving (8,8,9,12).
  const std::string region = "(2,2,6,5)(8,8,9,12)";
  for (const Case& c : cases) {
    hook(c.hooks);
    // The log, the answer and the pixels survive hook(), so each case resets them itself.
    g_driver.calls.clear();
    g_driver.paintAnswer = c.paintAnswer;
    pixels_->fill(0);
    EnginePath path;
    rectangle(path, 2, 2, 6, 5);
    rectangle(path, 8, 8, 10, 12);
    EngineClip clip;
    clip.setRegion(Region(RECTL{0, 0, 9, kSize}));
    ASSERT_TRUE(ddiFillPath(device_, path.pathObj(), clip.clipObj(), &black_, nullptr, 0x0D0D, FP_ALTERNATEMODE))
        << c.name;
    EXPECT_EQ(g_driver.names(), c.calls) << c.name;
    for (const Call& call : g_driver.calls) {
      EXPECT_EQ(call.clip, region) << c.name << ": " << call.name;
      if (call.name == "Paint") {
        // 0x0D is R2_COPYPEN, here in both the foreground and background byte; Paint gets the mix
        // as the caller gave it.
        EXPECT_EQ(call.mix, 0x0D0Du) << c.name;
      } else {
        // For BitBlt the mix has become a raster operation: R2_COPYPEN turns into 0xF0, the
        // pattern copy, in both bytes of the ROP4.
        EXPECT_EQ(call.rop4, 0xF0F0u) << c.name;
        EXPECT_EQ(setPixels(*pixels_), region) << c.name << ": the blit reached the device's pixels";
      }
    }
  }
}

// After Paint refuses, BitBlt is the last resort: its FALSE goes back to the caller, and the log
// shows that no third call was tried.
TEST_F(Dispatch, FalseFromBitBltIsTheResult) {
  g_driver.paintAnswer = FALSE;
  g_driver.bitBltAnswer = FALSE;
  EngineClip clip;
  clip.setRegion(Region(RECTL{1, 1, 3, 3}));
  EXPECT_FALSE(ddiPaint(device_, clip.clipObj(), &black_, nullptr, 0x0D0D));
  EXPECT_EQ(g_driver.names(), (std::vector<std::string>{"Paint", "BitBlt"}));
}

// Each shape is drawn twice, by the Eng function on a plain bitmap and by the dispatch on the
// device. No stroke function is hooked, so the second must end in one Paint whose clip equals the
// pixels set by the first.
TEST_F(Dispatch, StrokesArriveAsPaintOfTheirPixels) {
  // What the engine draws on a bitmap is what the device is asked to paint.
  struct Case {
    const char* name;
    bool geometric;
    bool lineTo;
  };
  const Case cases[] = {{"cosmetic", false, false}, {"geometric", true, false}, {"LineTo", false, true}};
  for (const Case& c : cases) {
    g_driver.calls.clear();
    Bitmap reference(BMF_1BPP, kSize, kSize);
    EnginePath path;
    path.moveTo(POINTFIX{16, 16});
    // Together with the start at (1,1) this makes two segments, to (6,3) and to (12,12), and so
    // one join. The LineTo case ignores the path and passes its end points in whole pixels.
    POINTFIX pts[2] = {{6 * 16, 3 * 16}, {12 * 16, 12 * 16}};
    path.polyLineTo(pts, 2);
    LINEATTRS la{};
    if (c.geometric) {
      // elWidth is a union: a geometric line reads its width as the float e, a cosmetic one as the
      // integer l, so each branch sets the member that fits its kind.
      la.fl = LA_GEOMETRIC, la.iJoin = JOIN_MITER, la.iEndCap = ENDCAP_SQUARE, la.elWidth.e = 3.0f;
      la.eMiterLimit = 10.0f;
    } else {
      la.elWidth.l = 1;
    }
    if (c.lineTo) {
      ASSERT_TRUE(EngLineTo(reference.so(), nullptr, &black_, 1, 1, 6, 3, nullptr, 0x0D0D));
      ASSERT_TRUE(ddiLineTo(device_, nullptr, &black_, 1, 1, 6, 3, nullptr, 0x0D0D));
    } else {
      // The stroke functions take the attributes through a non-const pointer; the copy makes both
      // strokes start from identical ones.
      LINEATTRS first = la;
      ASSERT_TRUE(EngStrokePath(reference.so(), path.pathObj(), nullptr, nullptr, &black_, nullptr, &first, 0x0D0D));
      ASSERT_TRUE(ddiStrokePath(device_, path.pathObj(), nullptr, nullptr, &black_, nullptr, &la, 0x0D0D));
    }
    ASSERT_EQ(g_driver.names(), std::vector<std::string>{"Paint"}) << c.name;
    EXPECT_EQ(g_driver.calls[0].clip, setPixels(reference)) << c.name;
  }
}

// The low byte of the mix draws the dashes and the high byte the gaps. The gaps need a second
// Paint unless their operation is R2_NOP, which would change nothing.
TEST_F(Dispatch, StyleGapsArriveWithTheMixsBackground) {
  struct Case {
    const char* name;
    MIX mix;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"gaps drawn", 0x010D, {"Paint", "Paint"}},  // R2_COPYPEN dashes, R2_BLACK gaps
      {"gaps left alone", 0x0B0D, {"Paint"}},      // R2_NOP gaps
  };
  for (const Case& c : cases) {
    g_driver.calls.clear();
    EnginePath path;
    path.moveTo(POINTFIX{0, 16});
    path.lineTo(POINTFIX{10 * 16, 16});
    LINEATTRS la{};
    // Every other pixel is a dash. The line runs from x 0 to 10 with its end pixel left out, so
    // the dashes are 0, 2, 4, 6, 8 and the gaps 1, 3, 5, 7, 9.
    la.fl = LA_ALTERNATE;
    la.elWidth.l = 1;
    ASSERT_TRUE(ddiStrokePath(device_, path.pathObj(), nullptr, nullptr, &black_, nullptr, &la, c.mix)) << c.name;
    ASSERT_EQ(g_driver.names(), c.calls) << c.name;
    EXPECT_EQ(g_driver.calls[0].clip, "(0,1,1,2)(2,1,3,2)(4,1,5,2)(6,1,7,2)(8,1,9,2)") << c.name;
    EXPECT_EQ(g_driver.calls[0].mix, c.mix) << c.name;
    if (c.calls.size() == 2) {
      EXPECT_EQ(g_driver.calls[1].clip, "(1,1,2,2)(3,1,4,2)(5,1,6,2)(7,1,8,2)(9,1,10,2)") << c.name;
      // From 0x010D the high byte 0x01 is copied into both halves, giving 0x0101, so the gap
      // pixels are painted with R2_BLACK whichever byte the driver reads.
      EXPECT_EQ(g_driver.calls[1].mix, 0x0101u) << c.name << ": the background byte draws the gaps";
    }
  }
}

// The order matters because the outline shares pixels with the filled area, such as its left
// column and top row; a fill coming second would paint over them.
TEST_F(Dispatch, StrokeAndFillPathFillsThenStrokes) {
  EnginePath path;
  rectangle(path, 2, 2, 8, 6);
  LINEATTRS la{};
  la.elWidth.l = 1;
  BRUSHOBJ white{0, nullptr, 0};
  ASSERT_TRUE(ddiStrokeAndFillPath(device_, path.pathObj(), nullptr, nullptr, &black_, &la, &white, nullptr, 0x0D0D,
                                   FP_WINDINGMODE));
  ASSERT_EQ(g_driver.names(), (std::vector<std::string>{"Paint", "Paint"}));
  EXPECT_EQ(g_driver.calls[0].clip, "(2,2,8,6)") << "the fill first";
  Bitmap reference(BMF_1BPP, kSize, kSize);
  ASSERT_TRUE(EngStrokePath(reference.so(), path.pathObj(), nullptr, nullptr, &black_, nullptr, &la, 0x0D0D));
  EXPECT_EQ(g_driver.calls[1].clip, setPixels(reference)) << "then the outline";
}

// StretchBlt is not hooked, so the picture is composed in a temporary bitmap and copied over once.
// COLORONCOLOR without a mask does not depend on the old pixels, so unlike the blends below there
// is no first copy back.
TEST_F(Dispatch, StretchBltArrivesAsOneCopyBitsOfAOneBitBitmap) {
  struct Case {
    const char* name;
    std::vector<RECTL> clip;  // empty: none
    std::string pixels;
  };
  // The 2 x 2 checker doubles in size at (4,4), so its set pixels become the blocks (4,4,6,6) and
  // (6,6,8,8). The clip's first rectangle leaves (5,4,6,5) of the first block and its second
  // leaves (6,7,8,8) of the other.
  const Case cases[] = {
      {"unclipped", {}, "(4,4,6,6)(6,6,8,8)"},
      {"clipped", {RECTL{5, 0, 16, 5}, RECTL{0, 7, 16, 16}}, "(5,4,6,5)(6,7,8,8)"},
  };
  // The engine's own EngStretchBlt on the device surface takes the same route as the dispatch.
  for (bool direct : {false, true}) {
    for (const Case& c : cases) {
      g_driver.calls.clear();
      pixels_->fill(0);
      Bitmap checker(BMF_1BPP, 2, 2);
      checker.draw({"#.", ".#"});
      // Declared outside the if so that the clip lives until the call. An empty list means a null
      // clip here; an empty region would let nothing through.
      std::unique_ptr<EngineClip> clip;
      if (!c.clip.empty()) {
        clip = std::make_unique<EngineClip>();
        clip->setRegion(Region::fromRects(c.clip.data(), c.clip.size()));
      }
      RECTL dst{4, 4, 8, 8}, src{0, 0, 2, 2};
      CLIPOBJ* pco = clip ? clip->clipObj() : nullptr;
      BOOL drawn = direct ? EngStretchBlt(device_, checker.so(), nullptr, pco, nullptr, nullptr, nullptr, &dst, &src,
                                          nullptr, COLORONCOLOR)
                          : ddiStretchBlt(device_, checker.so(), nullptr, pco, nullptr, nullptr, nullptr, &dst, &src,
                                          nullptr, COLORONCOLOR);
      ASSERT_TRUE(drawn) << c.name << (direct ? " (EngStretchBlt)" : "");
      ASSERT_EQ(g_driver.names(), std::vector<std::string>{"CopyBits"}) << c.name << ": D is not read back";
      EXPECT_TRUE(g_driver.calls[0].toDevice);
      EXPECT_EQ(g_driver.calls[0].otherFormat, ULONG(BMF_1BPP));
      EXPECT_EQ(setPixels(*pixels_), c.pixels) << c.name;
    }
  }
}

// Transparent pixels must keep what the device shows, so the engine first copies the device into a
// bitmap, blends there and copies the result back.
TEST_F(Dispatch, BlendsReadTheDeviceBackFirst) {
  pixels_->draw({"####", "####"});
  Bitmap source(BMF_1BPP, 2, 2);
  source.draw({"#.", "#."});
  RECTL dst{1, 0, 3, 2}, src{0, 0, 2, 2};
  // Black (0) where the source is 0, kept where it is the transparent 1.
  ASSERT_TRUE(ddiTransparentBlt(device_, source.so(), nullptr, nullptr, &dst, &src, 1, 0));
  ASSERT_EQ(g_driver.names(), (std::vector<std::string>{"CopyBits", "CopyBits"}));
  EXPECT_FALSE(g_driver.calls[0].toDevice) << "read back";
  EXPECT_TRUE(g_driver.calls[1].toDevice) << "written";
  // The source row "#." lands on x 1 and 2. Its 1 is the transparent colour, so x 1 keeps its set
  // pixel; its 0 clears x 2.
  EXPECT_EQ(pixels_->picture(1)[0], "##.#............");
  EXPECT_EQ(pixels_->picture(1)[1], "##.#............");
}

// A font whose every glyph is two pixels standing on the baseline.
class TwoPixelGlyphs : public GlyphProvider {
 public:
  TwoPixelGlyphs() {
    // The origin is relative to the baseline point, with y growing downwards: -1 puts the single
    // row just above it.
    bits_.ptlOrigin = POINTL{0, -1};
    bits_.sizlBitmap = SIZEL{2, 1};
    // The two highest bits, which are the two leftmost pixels of the row.
    bits_.aj[0] = 0xC0;
    // data_ points into this same object, so an instance must not be copied or moved while it is
    // in use.
    data_.gdf.pgb = &bits_;
  }
  GLYPHDATA* glyph(FONTOBJ*, HGLYPH, ULONG) override { return &data_; }

 private:
  GLYPHBITS bits_{};
  GLYPHDATA data_{};
};

// With CopyBits as the sole hook, neither Paint nor BitBlt can take the work. Every case must
// fetch the old pixels, draw in a bitmap and write it back, and its row shows which of the four
// set pixels survived.
TEST_F(Dispatch, DrawingsThatUseTheDestinationReadTheDeviceBackThroughABitmap) {
  hook(HOOK_COPYBITS);
  Bitmap source(BMF_1BPP, 2, 1);
  source.draw({"#."});
  TwoPixelGlyphs glyphs;
  FONTOBJ font{};
  attachGlyphProvider(&font, &glyphs);
  // The baseline point is (6,1); with the glyph's origin one row higher, its pixels fall on x 6
  // and 7 of row 0.
  GLYPHPOS pos[1] = {{1, nullptr, {6, 1}}};
  EngineString text(pos, 1);
  struct Case {
    const char* name;
    std::function<BOOL()> draw;
    std::string row;
  };
  const Case cases[] = {
      {"BitBlt inverting the destination",
       [&] {
         // 0x5555 inverts the destination. Over x 2 to 5 the row "####.." has two set and two
         // clear pixels, which swap to give "##..##".
         RECTL rc{2, 0, 6, 1};
         return ddiBitBlt(device_, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0x5555);
       },
       "##..##.........."},
      {"AlphaBlend",
       [&] {
         RECTL dst{0, 0, 2, 1}, src{0, 0, 2, 1};
         // A constant alpha of 255 with no per-pixel alpha lets the source replace the
         // destination, so "#." overwrites the first two pixels.
         BLENDOBJ blend{{AC_SRC_OVER, 0, 255, 0}};
         return ddiAlphaBlend(device_, source.so(), nullptr, nullptr, &dst, &src, &blend);
       },
       "#.##............"},
      {"GradientFill",
       [&] {
         // Both ends are black, so the gradient is a plain clear of x 1 and 2; the right edge 3 is
         // excluded.
         TRIVERTEX v[2] = {{1, 0, 0, 0, 0, 0}, {3, 1, 0, 0, 0, 0}};
         GRADIENT_RECT mesh{0, 1};
         return ddiGradientFill(device_, nullptr, nullptr, v, 2, &mesh, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H);
       },
       "#..#............"},
      {"PlgBlt",
       [&] {
         // The upper left, upper right and lower left corners in 28.4: (1,0), (3,0) and (1,1).
         // That is an unrotated 2 x 1 copy starting at x 1.
         POINTFIX points[3] = {{16, 0}, {48, 0}, {16, 16}};
         RECTL src{0, 0, 2, 1};
         return ddiPlgBlt(device_, source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, points, &src, nullptr,
                          COLORONCOLOR);
       },
       "##.#............"},
      {"TextOut",
       [&] {
         text.strObj()->rclBkGround = RECTL{6, 0, 8, 1};
         return ddiTextOut(device_, text.strObj(), &font, nullptr, nullptr, nullptr, &black_, nullptr, nullptr, 0x0D0D);
       },
       "####..##........"},
  };
  for (const Case& c : cases) {
    g_driver.calls.clear();
    pixels_->fill(0);
    pixels_->draw({"####"});
    ASSERT_TRUE(c.draw()) << c.name;
    ASSERT_EQ(g_driver.names(), (std::vector<std::string>{"CopyBits", "CopyBits"})) << c.name;
    EXPECT_FALSE(g_driver.calls[0].toDevice) << c.name << ": read back first";
    EXPECT_TRUE(g_driver.calls[1].toDevice) << c.name;
    EXPECT_EQ(g_driver.calls[1].otherFormat, ULONG(BMF_1BPP)) << c.name;
    EXPECT_EQ(pixels_->picture(1)[0], c.row) << c.name;
    EXPECT_EQ(pixels_->picture(1)[1], std::string(kSize, '.')) << c.name << ": nothing outside the bounds";
  }
  attachGlyphProvider(&font, nullptr);
}

// A bitmap has memory the engine can draw in, so it needs no detour through Paint or BitBlt. First
// nothing is hooked and the log must stay empty; then Paint is hooked and refuses.
TEST_F(Dispatch, HookedCallsOnBitmapsGoToTheDriverAndUnhookedOnesDrawDirectly) {
  HBITMAP hbm = EngCreateBitmap(SIZEL{8, 4}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  // Associated with the test device but with no hooks, so the empty log below comes from the flags
  // and not from a missing driver.
  ASSERT_TRUE(EngAssociateSurface(reinterpret_cast<HSURF>(hbm), hdev_, 0));
  ASSERT_TRUE(EngMarkBandingSurface(reinterpret_cast<HSURF>(hbm)));
  SURFOBJ* band = EngLockSurface(reinterpret_cast<HSURF>(hbm));

  EnginePath path;
  rectangle(path, 0, 0, 2, 2);
  EngineClip clip;
  clip.setRegion(Region(RECTL{4, 0, 6, 2}));
  ASSERT_TRUE(ddiFillPath(band, path.pathObj(), nullptr, &black_, nullptr, 0x0D0D, FP_ALTERNATEMODE));
  ASSERT_TRUE(ddiPaint(band, clip.clipObj(), &black_, nullptr, 0x0D0D));
  ASSERT_TRUE(ddiLineTo(band, nullptr, &black_, 0, 3, 8, 3, nullptr, 0x0D0D));
  TRIVERTEX v[2] = {{6, 0, 0xFF00, 0xFF00, 0xFF00, 0}, {8, 2, 0xFF00, 0xFF00, 0xFF00, 0}};
  GRADIENT_RECT mesh{0, 1};
  ASSERT_TRUE(ddiGradientFill(band, nullptr, nullptr, v, 2, &mesh, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
  EXPECT_TRUE(g_driver.calls.empty()) << "nothing hooked, nothing for the driver";
  std::vector<std::string> rows;
  for (LONG y = 0; y < 4; ++y) {
    std::string row;
    for (LONG x = 0; x < 8; ++x) row += readPixel(band, x, y) ? '#' : '.';
    rows.push_back(row);
  }
  // In rows 0 and 1 the path sets x 0 and 1, Paint x 4 and 5, and the white gradient x 6 and 7.
  // The line fills row 3 up to its excluded end at 8.
  EXPECT_EQ(rows, (std::vector<std::string>{"##..####", "##..####", "........", "########"}));

  // The same bitmap hooked for Paint: the driver is asked, and its FALSE draws directly.
  EngUnlockSurface(band);
  // Associating again replaces the hooks; the surface is unlocked before and locked afresh after,
  // so that band reflects them.
  ASSERT_TRUE(EngAssociateSurface(reinterpret_cast<HSURF>(hbm), hdev_, HOOK_PAINT));
  band = EngLockSurface(reinterpret_cast<HSURF>(hbm));
  g_driver.paintAnswer = FALSE;
  clip.setRegion(Region(RECTL{2, 2, 4, 3}));
  ASSERT_TRUE(ddiPaint(band, clip.clipObj(), &black_, nullptr, 0x0D0D));
  // No BitBlt follows the refusal, unlike on the device surface. TestPaint draws nothing and row 2
  // was blank before, so the two pixels read next can come only from the engine.
  EXPECT_EQ(g_driver.names(), std::vector<std::string>{"Paint"});
  EXPECT_EQ(readPixel(band, 2, 2), 1u);
  EXPECT_EQ(readPixel(band, 3, 2), 1u);
  EngUnlockSurface(band);
  EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
}

}  // namespace
