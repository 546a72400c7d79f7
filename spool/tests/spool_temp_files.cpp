// Temporary capture files: kept open while stored, gone once dropped or when the job closes.
#include "spool_fixture.h"

using namespace spooltest;

namespace {

class TempFiles : public SpoolModuleTest {};

const std::string kStore = header(SPLCMD_OPEN_CAPTURE, 0) + data("page") + header(SPLCMD_CLOSE_CAPTURE, 0);

TEST_F(TempFiles, NoCaptureFileOfTheJobIsLeftAfterClose) {
  ASSERT_NE(startJob(), nullptr);
  ASSERT_TRUE(write(kStore + kStore + header(SPLCMD_OPEN_CAPTURE, 0) + data("open")));
  EXPECT_EQ(tempFiles().size(), 3u);  // two stored and the capture still open
  finishJob();
  EXPECT_TRUE(tempFiles().empty());
}

TEST_F(TempFiles, ADroppedTemporaryFileIsGoneAtOnce) {
  ASSERT_NE(startJob(), nullptr);
  ASSERT_TRUE(write(kStore + kStore));
  std::vector<std::string> both = tempFiles();
  ASSERT_EQ(both.size(), 2u);
  ASSERT_TRUE(write(header(SPLCMD_DROP_STORED, 1)));
  std::vector<std::string> left = tempFiles();
  ASSERT_EQ(left.size(), 1u);
  ASSERT_TRUE(write(header(SPLCMD_PLAY_STORED, 1) + header(SPLCMD_DROP_STORED, DWORD(-1))));
  EXPECT_TRUE(tempFiles().empty());
  EXPECT_EQ(finishJob(), "page");
}

TEST_F(TempFiles, AnAbortedJobLeavesNoneEither) {
  ASSERT_NE(startJob(), nullptr);
  ASSERT_TRUE(write(kStore + header(SPLCMD_OPEN_CAPTURE, 0)));
  EXPECT_TRUE(abort(job_));
  close(job_);
  job_ = nullptr;
  EXPECT_TRUE(tempFiles().empty());
}

}  // namespace
