// Rectangle fills under seeded random clip regions: the polygons written, filled even-odd, cover exactly
// the region's pixels inside the rectangle.
#include "xl_paths_fixture.h"

#include <algorithm>
#include <random>

namespace {

using namespace pathtest;

class ClipOutlinePixels : public PathsTest {};

TEST_F(ClipOutlinePixels, PolygonsCoverTheRegionInsideTheRectangle) {
  open();
  // A fixed seed makes a failing case number repeatable with the same standard library; the
  // distribution's algorithm is left to the library, so the cases can differ between libraries.
  std::mt19937 random(20261221);
  auto between = [&](LONG lo, LONG hi) { return std::uniform_int_distribution<LONG>(lo, hi)(random); };
  // Spans the same range as the fill corners below, so no pixel that a fill may paint falls
  // outside the compared masks.
  const RECTL area = {-10, -10, 140, 140};
  qv::EngineClip pageRect;
  complexClip(pageRect, {{0, 0, 2000, 2000}});
  int tested = 0;
  for (int n = 0; n < 400; ++n) {
    std::vector<RECTL> rects;
    int count = int(between(2, 40));
    for (int i = 0; i < count; ++i) {
      LONG x = between(0, 120), y = between(0, 120);
      rects.push_back(RECTL{x, y, x + between(1, 30), y + between(1, 12)});
    }
    qv::Region region = qv::Region::fromRects(rects.data(), rects.size());
    qv::EngineClip clip;
    clip.setRegion(region);
    // Regions that do not come out complex are skipped; the count at the end makes sure that
    // enough cases were really compared.
    if (clip.clipObj()->iDComplexity != DC_COMPLEX) continue;
    // Corners in any order, sometimes beyond the region.
    RECTL fill = {between(-10, 130), between(-10, 130), between(-10, 140), between(-10, 140)};
    // Every fifth case first draws under another complex clip and discards that output with
    // take(). The fill under test then has to write SetClipToPage before its first NewPath, or the
    // earlier clip would still limit it.
    bool cached = n % 5 == 0;
    if (cached) {
      RECTL small = {0, 0, 1, 1};
      BRUSHOBJ brush = solid(0);
      ASSERT_TRUE(XlFillRectangle(device->get(), &small, &brush, pageRect.clipObj(), 0xF0));
      take();
    }
    BRUSHOBJ brush = solid(0);
    // The call gets a copy, so the corners used for the expected region stay as drawn.
    RECTL arg = fill;
    ASSERT_TRUE(XlFillRectangle(device->get(), &arg, &brush, clip.clipObj(), 0xF0)) << "case " << n;
    pxldump::Dump d = dump();
    if (cached) {
      std::vector<std::string> names = d.operatorNames();
      auto toPage = std::find(names.begin(), names.end(), "SetClipToPage");
      EXPECT_TRUE(toPage != names.end() && toPage < std::find(names.begin(), names.end(), "NewPath"))
          << "case " << n << "\n" << pxldump::format(d);
    }
    // Swapped corners must paint the same area as ordered ones, so the expectation is built from
    // the sorted rectangle.
    RECTL ordered = {std::min(fill.left, fill.right), std::min(fill.top, fill.bottom),
                     std::max(fill.left, fill.right), std::max(fill.top, fill.bottom)};
    qv::Region expected = region.intersect(qv::Region(ordered));
    std::vector<uint8_t> want = regionMask(expected, area), got = paintedMask(d, area);
    ASSERT_EQ(got, want) << "case " << n << "\npainted:\n"
                         << picture(got, area.right - area.left) << "expected:\n"
                         << picture(want, area.right - area.left);
    ++tested;
  }
  EXPECT_GT(tested, 300);
}

}  // namespace
