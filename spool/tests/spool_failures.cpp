// Failures: a failed output write stops the job, short writes lose nothing, a failed capture write
// deletes the named capture, a temporary file that cannot be made shows the error box and the job
// goes on, a job without its heap is not made, and foreign handles are refused.
#include "spool_fixture.h"

using namespace spooltest;

namespace {

class Failures : public SpoolModuleTest {};

TEST_F(Failures, AFailedWriteStopsTheStreamAndLaterCallsWriteNothing) {
  std::string stream = data("a") + data("b") + data("c") + data("d");
  ASSERT_NE(startJob(), nullptr);
  ASSERT_TRUE(QvSpoolerFailCall("WritePrinter", 3, ERROR_DISK_FULL));
  DWORD written = 0;
  EXPECT_FALSE(write(stream, &written));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
  EXPECT_EQ(written, 2 * 13u + 12u);  // the third record's header was parsed, its byte not written
  EXPECT_FALSE(write(data("e"), &written));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(finishJob(), "ab");
}

TEST_F(Failures, ShortWritesLoseNothing) {
  ASSERT_NE(startJob(), nullptr);
  ASSERT_TRUE(QvSpoolerShortWrite(1, 2));
  ASSERT_TRUE(QvSpoolerShortWrite(2, 1));
  writeFile("C:\\src.prn", "played");
  ASSERT_TRUE(QvSpoolerShortWrite(4, 3));
  EXPECT_TRUE(write(data("hello") + named(SPLCMD_PLAY_FILE, "C:\\src.prn")));
  EXPECT_EQ(finishJob(), "helloplayed");
}

TEST_F(Failures, AFailedCaptureWriteDeletesTheNamedCapture) {
  // The name record after the open names the next capture; the file to delete is the open one.
  writeFile("C:\\next.prn", "keep");
  std::string stream = named(SPLCMD_SET_CAPTURE_NAME, "C:\\cap.prn") + header(SPLCMD_OPEN_CAPTURE, 0) +
                       named(SPLCMD_SET_CAPTURE_NAME, "C:\\next.prn") + data("abc") + data("xyz");
  ASSERT_NE(startJob(), nullptr);
  QvInjectFault("WriteFile", 2, ERROR_DISK_FULL);
  DWORD written = 0;
  EXPECT_FALSE(write(stream, &written));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
  EXPECT_EQ(written, stream.size() - 3);
  EXPECT_FALSE(exists("C:\\cap.prn"));
  EXPECT_EQ(readFile("C:\\next.prn"), "keep");
  EXPECT_EQ(finishJob(), "");
}

TEST_F(Failures, ATemporaryFileThatCannotBeMadeShowsTheSystemTextAndTheJobGoesOn) {
  ASSERT_NE(startJob(), nullptr);
  QvInjectFault("GetTempFileNameW", 1, ERROR_DISK_FULL);
  std::string stream = header(SPLCMD_OPEN_CAPTURE, 0) + data("ok") + header(SPLCMD_CLOSE_CAPTURE, 0) +
                       header(SPLCMD_PLAY_STORED, DWORD(-1));
  EXPECT_TRUE(write(stream));
  UINT count = 0;
  const QvMessageBoxRecord* boxes = QvMessageBoxRecords(&count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(boxes[0].hwndOwner, nullptr);
  EXPECT_EQ(std::u16string(boxes[0].pszCaption), u"GetLastError");
  EXPECT_EQ(std::u16string(boxes[0].pszText), u"There is not enough space on the disk.\r\n");
  EXPECT_EQ(boxes[0].uType, (UINT)MB_ICONINFORMATION);
  EXPECT_EQ(finishJob(), "ok");
  EXPECT_TRUE(tempFiles().empty());
}

TEST_F(Failures, AReadFailureWhilePlayingShowsTheBox) {
  writeFile("C:\\src.prn", "never");
  ASSERT_NE(startJob(), nullptr);
  QvInjectFault("ReadFile", 1, ERROR_READ_FAULT);
  EXPECT_TRUE(write(named(SPLCMD_PLAY_FILE, "C:\\src.prn") + data("next")));
  UINT count = 0;
  const QvMessageBoxRecord* boxes = QvMessageBoxRecords(&count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::u16string(boxes[0].pszText), u"The system cannot read from the specified device.\r\n");
  EXPECT_EQ(finishJob(), "next");
}

TEST_F(Failures, AJobWithoutItsHeapIsNotMade) {
  ASSERT_NE(startJob(), nullptr);
  close(job_);
  QvInjectFault("HeapCreate", 1, ERROR_NOT_ENOUGH_MEMORY);
  job_ = startDoc(printer_, jobId_);
  EXPECT_EQ(job_, nullptr);
  job_ = startDoc(printer_, jobId_);
  EXPECT_NE(job_, nullptr);  // the next one is made
}

TEST_F(Failures, NullAndForeignHandlesAreRefused) {
  HGLOBAL foreign = GlobalAlloc(GPTR, 72);
  for (HANDLE h : {HANDLE(nullptr), HANDLE(foreign)}) {
    DWORD written = 7;
    char byte = 'x';
    const std::pair<const char*, BOOL> results[] = {
        {"StartPage", startPage(h)}, {"WritePrinter", writePrinter(h, &byte, 1, &written)}, {"EndPage", endPage(h)},
        {"EndDoc", endDoc(h)},       {"Abort", abort(h)},
    };
    for (auto [name, result] : results) EXPECT_FALSE(result) << name;
    SetLastError(0);
    EXPECT_FALSE(endDoc(h));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    close(h);  // ignored
  }
  GlobalFree(foreign);
}

}  // namespace
