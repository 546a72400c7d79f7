// The first printed job: the sample through GDI on both models, as a vector job and as a banded raster job,
// arrives at the port as PJL around PCL XL that the stream dump reads.
#include "stack_support.h"

#include <pxldump/images.h>

#include <filesystem>

namespace {

using stacktest::StackTest;

class FirstJob : public StackTest {};

TEST_F(FirstJob, SampleOnBothModelsAndBothModes) {
  struct Case {
    int model;
    bool raster;
  } cases[] = {{0, false}, {1, false}, {0, true}, {1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << (c.raster ? ", banded raster" : ", vector"));
    std::vector<BYTE> devmode;
    if (c.raster) devmode = stacktest::modelDevmode(c.model, [](DriverDevmode& dm) { dm.iGraphicsMode = 0; });
    std::filesystem::remove(machine() + "/ports/" + stacktest::portOf(c.model));
    printSample(c.model, devmode);
    std::vector<uint8_t> data = received(c.model);
    ASSERT_FALSE(data.empty());
    pxldump::Dump dump = pxldump::decode(data);
    EXPECT_FALSE(dump.malformed) << dump.error << " at " << dump.errorOffset;
    stacktest::expectPjlFrame(data, dump);
    EXPECT_EQ(dump.countOperators("BeginSession"), 1u);
    EXPECT_EQ(dump.countOperators("BeginPage"), size_t(qvdemo::kSamplePages));
    EXPECT_EQ(dump.countOperators("EndPage"), size_t(qvdemo::kSamplePages));
    stacktest::expectFontHeadersFirst(dump);
    std::vector<pxldump::Image> images = pxldump::images(dump);
    if (c.raster) {
      EXPECT_GE(images.size(), size_t(qvdemo::kSamplePages));  // the bands of every page
    } else {
      EXPECT_GE(dump.countOperators("BeginFontHeader"), 1u);
      bool photo = false, mono = false;
      for (const pxldump::Image& image : images) {
        if (image.colorDepth == 0) mono = true;
        if (image.colorDepth == 2) photo = true;
      }
      EXPECT_TRUE(photo) << "no 8-bit image for the photo";
      EXPECT_TRUE(mono) << "no 1-bit image";
    }
  }
}

}  // namespace
