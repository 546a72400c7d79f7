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

TEST_F(TempFiles, ATemporaryFolderLongerThanMaxPathIsAskedForAgain) {
  // The folder fits no 260-character buffer, so the module asks again with the length it needs;
  // a temporary name in it is too long, which shows in the box, and the job goes on without it.
  std::string folder = "C:\\" + std::string(120, 'a') + "\\" + std::string(120, 'b') + "\\" + std::string(30, 'c');
  writeFile(folder + "\\keep", "");
  const char* previous = getenv("TMP");
  std::string saved = previous ? previous : "";
  setenv("TMP", folder.c_str(), 1);
  ASSERT_NE(startJob(), nullptr);
  EXPECT_TRUE(write(header(SPLCMD_OPEN_CAPTURE, 0) + data("ok") + header(SPLCMD_CLOSE_CAPTURE, 0)));
  if (previous) setenv("TMP", saved.c_str(), 1);
  else unsetenv("TMP");
  UINT count = 0;
  const QvMessageBoxRecord* boxes = QvMessageBoxRecords(&count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::u16string(boxes[0].pszText), u"The file name is too long.\r\n");
  EXPECT_EQ(finishJob(), "ok");
}

}  // namespace
