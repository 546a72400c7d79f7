// Stored files and named files: temporary captures kept and played by index, sizes written as
// text or binary, whole files of any length played or copied, and indexes out of range ignored.
#include "spool_fixture.h"

using namespace spooltest;

namespace {

// Drives the capture, stored-file and named-file commands by building one command stream per job
// and comparing what reaches the printer port. A closed temporary capture joins a list counted
// from 1, where -1 means the last entry and, for dropping, -2 means all of them. Named captures
// are instead read back from their files. Commands that cannot be carried out must add nothing to
// the output, so the expected strings also prove what was ignored.
class StoredFiles : public SpoolModuleTest {
 protected:
  // A temporary capture of `bytes`, closed so that it becomes the next stored file.
  static std::string store(const std::string& bytes) {
    // With no capture name set, opening a capture makes a temporary file, so this must not follow
    // a SET_CAPTURE_NAME that is still in force.
    return header(SPLCMD_OPEN_CAPTURE, 0) + data(bytes) + header(SPLCMD_CLOSE_CAPTURE, 0);
  }
  // Runs the buffer as one job: what the printer received.
  std::string run(const std::string& bytes) {
    EXPECT_NE(startJob(), nullptr);
    DWORD written = 0;
    EXPECT_TRUE(write(bytes, &written));
    EXPECT_EQ(written, bytes.size());
    // The port keeps the output of earlier jobs, and a test may call run several times, so the old
    // length is cut off the front. Reading it here, after the write, relies on the job's bytes
    // reaching the port only when the job finishes.
    std::string before = portData("LPT1");
    return finishJob().substr(before.size());
  }
  static std::string pattern(size_t n) {
    std::string bytes(n, '\0');
    // The i / 251 term breaks the 256-byte period of i * 31: bytes 0, 256 and 4096 become 0, 1 and
    // 16, so a repeated or swapped block shows.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 31 + i / 251);
    return bytes;
  }
};

TEST_F(StoredFiles, TheLastOfTwoCapturesPlaysAndDroppingAllClosesThem) {
  // The last capture plays as "second!" and has size 7; after the bar, file 1 gives size 5 and
  // "first". The drop with -2 empties the list, so the two commands after it write nothing.
  std::string stream = store("first") + store("second!") + header(SPLCMD_PLAY_STORED, DWORD(-1)) +
                       header(SPLCMD_STORED_SIZE_TEXT, DWORD(-1)) + data("|") + header(SPLCMD_STORED_SIZE_TEXT, 1) +
                       header(SPLCMD_PLAY_STORED, 1) + header(SPLCMD_DROP_STORED, DWORD(-2)) +
                       header(SPLCMD_PLAY_STORED, 1) + header(SPLCMD_STORED_SIZE_TEXT, DWORD(-1));
  EXPECT_EQ(run(stream), "second!7|5first");
}

TEST_F(StoredFiles, DroppingOneMovesTheLaterOnesDown) {
  // Dropping "bb" leaves a, ccc, so index 2 now plays "ccc". Dropping the last then leaves "a" for
  // the final -1.
  std::string stream = store("a") + store("bb") + store("ccc") + header(SPLCMD_DROP_STORED, 2) +
                       header(SPLCMD_PLAY_STORED, 2) + header(SPLCMD_DROP_STORED, DWORD(-1)) +
                       header(SPLCMD_PLAY_STORED, DWORD(-1));
  EXPECT_EQ(run(stream), "ccca");
}

TEST_F(StoredFiles, FileSizesAreWrittenAsTextAdjustedTextOrFourLittleEndianBytes) {
  writeFile("C:\\macro.prn", std::string(300, 'm'));
  // The adjustment is a signed 32-bit number right behind the name's terminator: 300 + 12 gives
  // 312, and 300 - 400 gives -100.
  std::string adjusted = utf16("C:\\macro.prn") + le32(12);
  std::string negative = utf16("C:\\macro.prn") + le32(-400);
  std::string stream = named(SPLCMD_FILE_SIZE_TEXT, "C:\\macro.prn") + data(",") +
                       record(SPLCMD_FILE_SIZE_TEXT_ADJ, DWORD(adjusted.size()), adjusted) + data(",") +
                       record(SPLCMD_FILE_SIZE_TEXT_ADJ, DWORD(negative.size()), negative) + data(",") +
                       named(SPLCMD_FILE_SIZE_BINARY, "C:\\macro.prn") + data(",") +
                       named(SPLCMD_FILE_SIZE_TEXT, "C:\\missing.prn") + named(SPLCMD_FILE_SIZE_BINARY, "C:\\missing.prn") +
                       header(SPLCMD_FILE_SIZE_TEXT, DWORD(-8)) + header(SPLCMD_FILE_SIZE_BINARY, 0);
  // 300 is 0x012C, stored as 2C 01 00 00. The explicit length 18 is needed because the zero bytes
  // would otherwise end the literal; the missing files and bad lengths add nothing after the last
  // comma.
  EXPECT_EQ(run(stream), std::string("300,312,-100,\x2c\x01\0\0,", 18));
}

TEST_F(StoredFiles, FilesOfAnyLengthPlayWhole) {
  // The lengths sit on and around multiples of 4096, where a block-wise copy could drop or repeat
  // a piece; 10000 is two such blocks and 1808 bytes.
  for (size_t n : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(8192), size_t(10000)}) {
    SCOPED_TRACE(n);
    std::string bytes = pattern(n);
    writeFile("C:\\page.prn", bytes);
    EXPECT_EQ(run(named(SPLCMD_PLAY_FILE, "C:\\page.prn")), bytes);
    // Playing the same stored file twice shows that each play starts from its beginning and leaves
    // the file usable.
    EXPECT_EQ(run(store(bytes) + header(SPLCMD_PLAY_STORED, 1) + header(SPLCMD_PLAY_STORED, 1)), bytes + bytes);
  }
}

TEST_F(StoredFiles, CopyFileGoesToTheCaptureWhilePlayFileEndsCapturing) {
  writeFile("C:\\src.prn", "SOURCE");
  // The copy and "+" go into cap.prn. Playing the file writes to the output and ends capturing, so
  // "-" follows it there, and the last copy, with no capture open, goes to the output too.
  std::string stream = named(SPLCMD_SET_CAPTURE_NAME, "C:\\cap.prn") + header(SPLCMD_OPEN_CAPTURE, 0) +
                       named(SPLCMD_COPY_FILE, "C:\\src.prn") + data("+") + named(SPLCMD_PLAY_FILE, "C:\\src.prn") +
                       data("-") + header(SPLCMD_CLOSE_CAPTURE, 0) + named(SPLCMD_COPY_FILE, "C:\\src.prn");
  EXPECT_EQ(run(stream), "SOURCE-SOURCE");
  EXPECT_EQ(readFile("C:\\cap.prn"), "SOURCE+");
}

TEST_F(StoredFiles, NamesAreBoundedByTheirPayloadAndStayInTheMachine) {
  writeFile("C:\\src.prn", "SOURCE");
  std::string bare = utf16("C:\\src.prn", false);
  // An unterminated name is accepted when the payload length ends it; two bytes less cuts off one
  // 16-bit character.
  std::string stream = record(SPLCMD_PLAY_FILE, DWORD(bare.size()), bare) + data("|") +
                       record(SPLCMD_PLAY_FILE, DWORD(bare.size() - 2), bare.substr(0, bare.size() - 2)) +
                       header(SPLCMD_PLAY_FILE, 0) + header(SPLCMD_COPY_FILE, DWORD(-1)) +
                       named(SPLCMD_PLAY_FILE, "C:\\..\\..\\..\\..\\..\\..\\etc\\passwd") +
                       named(SPLCMD_FILE_SIZE_TEXT, "Z:\\etc\\passwd");
  EXPECT_EQ(run(stream), "SOURCE|");  // the cut name "C:\src.pr" names no file; host files are out of reach
}

TEST_F(StoredFiles, OpeningACaptureAgainClosesTheOpenOneFirst) {
  // The second open turns "a" into stored file 1 before "b" is captured. Setting the name two.prn
  // while one.prn is open leaves the open capture alone; the next open uses it.
  std::string stream = header(SPLCMD_OPEN_CAPTURE, 0) + data("a") + header(SPLCMD_OPEN_CAPTURE, 0) + data("b") +
                       header(SPLCMD_CLOSE_CAPTURE, 0) + header(SPLCMD_PLAY_STORED, 1) + header(SPLCMD_PLAY_STORED, 2) +
                       named(SPLCMD_SET_CAPTURE_NAME, "C:\\one.prn") + header(SPLCMD_OPEN_CAPTURE, 0) + data("1") +
                       named(SPLCMD_SET_CAPTURE_NAME, "C:\\two.prn") + header(SPLCMD_OPEN_CAPTURE, 0) + data("2") +
                       header(SPLCMD_CLOSE_CAPTURE, 0);
  EXPECT_EQ(run(stream), "ab");
  EXPECT_EQ(readFile("C:\\one.prn"), "1");
  EXPECT_EQ(readFile("C:\\two.prn"), "2");
}

TEST_F(StoredFiles, ANamedCaptureThatCannotBeCreatedLeavesTheDataInTheOutput) {
  std::string stream = named(SPLCMD_SET_CAPTURE_NAME, "C:\\no folder\\cap.prn") + header(SPLCMD_OPEN_CAPTURE, 0) +
                       data("kept") + header(SPLCMD_CLOSE_CAPTURE, 0) + header(SPLCMD_SET_CAPTURE_NAME, 0) +
                       header(SPLCMD_OPEN_CAPTURE, 0) + data("-temp") + header(SPLCMD_CLOSE_CAPTURE, 0) +
                       header(SPLCMD_PLAY_STORED, DWORD(-1));
  EXPECT_EQ(run(stream), "kept-temp");  // a cleared name captures into a temporary file again
}

TEST_F(StoredFiles, IndexesOutOfRangeDoNothing) {
  // With one file stored, 1 and -1 are valid. -2 is left out because it drops everything.
  const DWORD none[] = {0, 2, DWORD(-3), 0x7FFFFFFF};
  for (DWORD opcode : {DWORD(SPLCMD_PLAY_STORED), DWORD(SPLCMD_STORED_SIZE_TEXT), DWORD(SPLCMD_DROP_STORED)}) {
    SCOPED_TRACE(opcode);
    EXPECT_EQ(run(header(opcode, DWORD(-1)) + data("-")), "-");  // -1 with nothing stored
    std::string stream = store("kept");
    for (DWORD index : none) stream += header(opcode, index);
    // The final play proves that no index dropped the file, and a size or an extra play would show
    // as additional output.
    EXPECT_EQ(run(stream + header(SPLCMD_PLAY_STORED, 1)), "kept");
  }
}

}  // namespace
