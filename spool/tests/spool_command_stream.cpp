// The command stream: the first buffer fixes pass-through or command mode, data records reach the
// output or the capture, a data record goes on across buffers, unknown records are skipped, and a
// stream out of step fails with what was parsed reported as written.
#include "spool_fixture.h"

using namespace spooltest;

namespace {

struct Call {
  std::string bytes;
  BOOL result;
  DWORD written;
};

struct StreamCase {
  const char* name;
  std::vector<Call> calls;
  std::string output;
  std::string capture;  // what C:\cap.prn holds afterwards ("" when it should not exist)
};

const std::string kCapture = "C:\\cap.prn";
const std::string kOpen = named(SPLCMD_SET_CAPTURE_NAME, kCapture) + header(SPLCMD_OPEN_CAPTURE, 0);
const std::string kClose = header(SPLCMD_CLOSE_CAPTURE, 0);

std::string badMagic(DWORD opcode, DWORD parameter) {
  SplCommandHeader h = {opcode, parameter, 0xADD2};
  return std::string(reinterpret_cast<const char*>(&h), sizeof(h));
}

DWORD size(const std::string& s) { return static_cast<DWORD>(s.size()); }

std::vector<StreamCase> cases() {
  std::string later = data("hello");
  std::string captured = kOpen + data("hello") + kClose;
  std::string direct = kOpen + data("abc", SPLCMD_DATA_DIRECT) + data("xy") + kClose;
  std::string first = header(SPLCMD_DATA, 10) + "abc", last = "hij" + data("k");
  std::string unknown = record(42, 7) + data("ok");
  std::string wrong = data("ab") + badMagic(SPLCMD_DATA, 2) + "cd";
  std::string cut = data("ab") + header(SPLCMD_DATA, 2).substr(0, 8);
  std::string overlong = data("ab") + record(SPLCMD_PLAY_FILE, 40, utf16("C:\\x"));
  return {
      {"an 8-byte first buffer passes the whole job through",
       {{"12345678", TRUE, 8}, {later, TRUE, size(later)}}, "12345678" + later, ""},
      {"a data record reaches the output", {{later, TRUE, size(later)}}, "hello", ""},
      {"a data record lands in the capture while capturing", {{captured, TRUE, size(captured)}}, "", "hello"},
      {"a direct data record reaches the output while capturing", {{direct, TRUE, size(direct)}}, "abc", "xy"},
      {"a header at a buffer's end takes its payload from the next",
       {{header(SPLCMD_DATA, 5), TRUE, 12}, {"hello", TRUE, 5}}, "hello", ""},
      {"a payload spread over three buffers", {{first, TRUE, 15}, {"defg", TRUE, 4}, {last, TRUE, size(last)}},
       "abcdefghijk", ""},
      {"an unknown opcode is skipped with its header", {{unknown, TRUE, size(unknown)}}, "ok", ""},
      {"a wrong magic stops the stream", {{wrong, FALSE, 14}, {later, FALSE, 0}}, "ab", ""},
      {"a cut header stops the stream", {{cut, FALSE, 14}}, "ab", ""},
      {"a name payload past the buffer stops the stream", {{overlong, FALSE, 14}}, "ab", ""},
  };
}

class CommandStream : public SpoolModuleTest {};

TEST_F(CommandStream, BuffersGiveTheirOutputCaptureResultsAndWrittenCounts) {
  for (const StreamCase& c : cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(startJob(), nullptr);
    for (size_t i = 0; i < c.calls.size(); ++i) {
      DWORD written = 0;
      EXPECT_EQ(write(c.calls[i].bytes, &written), c.calls[i].result) << "call " << i;
      EXPECT_EQ(written, c.calls[i].written) << "call " << i;
    }
    // The port keeps every job, so each case looks at what it added.
    std::string before = portData("LPT1");
    EXPECT_EQ(finishJob(), before + c.output);
    EXPECT_EQ(exists(kCapture) ? readFile(kCapture) : "", c.capture);
    DeleteFileW(u"C:\\cap.prn");
  }
}

}  // namespace
