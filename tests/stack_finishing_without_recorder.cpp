// Without the recorder a job asking for a page layout prints as a plain job: the n-up and booklet settings
// reach the printer as ordinary pages, and the job's journal mode stays 0.
#include "stack_support.h"

#include <settings/locator.h>
#include <wingdi_print.h>

#include <filesystem>

namespace {

using stacktest::StackTest;

class FinishingWithoutRecorder : public StackTest {};

TEST_F(FinishingWithoutRecorder, LayoutJobsPrintPlain) {
  struct Case {
    const char* name;
    std::function<void(DriverDevmode&)> change;
  } cases[] = {
      {"2-up", [](DriverDevmode& dm) { dm.iMultiImage = 1; }},
      {"booklet", [](DriverDevmode& dm) { dm.Duplex = 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(machine() + "/ports/LPT1");
    std::vector<BYTE> devmode = stacktest::modelDevmode(0, c.change);
    HDC hdc = CreateDCW(nullptr, stacktest::printerOf(0).c_str(), nullptr,
                        reinterpret_cast<const DEVMODEW*>(devmode.data()));
    ASSERT_NE(hdc, nullptr) << "error " << GetLastError();

    // The job's settings as the device keeps them: iJobFinishType is 0.
    std::vector<BYTE> settings(DEVMODE_TOTAL_SIZE, 0xEE);
    ASSERT_GT(ExtEscape(hdc, 15000, 0, nullptr, int(settings.size()), reinterpret_cast<LPSTR>(settings.data())), 0);
    const auto* record = reinterpret_cast<const DriverDevmode*>(settings.data());
    ASSERT_GT(record->iOffsetSS, 0);
    ASSERT_LT(size_t(record->iOffsetSS) + sizeof(DevmodeModelBlock), settings.size() + 1);
    const auto* model = reinterpret_cast<const DevmodeModelBlock*>(settings.data() + record->iOffsetSS);
    EXPECT_EQ(model->iJobFinishType, 0);

    std::string error;
    EXPECT_TRUE(qvdemo::PrintSample(hdc, u"Layout job", error)) << error;
    EXPECT_TRUE(DeleteDC(hdc));
    std::vector<uint8_t> data = received(0);
    ASSERT_FALSE(data.empty());
    pxldump::Dump dump = pxldump::decode(data);
    EXPECT_FALSE(dump.malformed) << dump.error << " at " << dump.errorOffset;
    stacktest::expectPjlFrame(data, dump);
    EXPECT_EQ(dump.countOperators("BeginPage"), size_t(qvdemo::kSamplePages));
  }
}

}  // namespace
