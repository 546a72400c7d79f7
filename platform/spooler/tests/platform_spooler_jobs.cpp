// Jobs: documents reach their port or output file whole, held jobs wait for a resume, aborted and
// cancelled jobs print nothing, two processes print two whole jobs, added jobs are scheduled, and
// injected failures and short writes show.
#include <string.h>

#include <algorithm>
#include <fstream>

#include "spooler_test.h"

using namespace spltest;

namespace {

// Drives print jobs through the spooler and compares the bytes that arrive at the port or output
// file. Each test starts with two printers, "Laser" on LPT1: and "To File" on FILE:, and a
// full-access handle to Laser in h_. A document runs from startDoc through write to EndDocPrinter,
// and its data appears at the destination only after that last call, or after a resume if the job
// is held. Other handles and child processes act on the same queue, which shows that jobs belong
// to the printer and not to the handle that made them.
class Jobs : public SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    ASSERT_TRUE(addDriver());
    for (auto [name, port] : {std::pair{u"Laser", u"LPT1:"}, std::pair{u"To File", u"FILE:"}}) {
      HANDLE h = addPrinter(name, port);
      ASSERT_NE(h, nullptr);
      ClosePrinter(h);
    }
    // Opened with full access because tests pause, resume and purge the printer through this
    // handle.
    h_ = open(u"Laser", PRINTER_ALL_ACCESS);
    ASSERT_NE(h_, nullptr);
  }
  void TearDown() override {
    ClosePrinter(h_);
    SpoolerTest::TearDown();
  }

  // Gives the job id, or 0 on failure. Without an output the job goes to the printer's port, and
  // without a datatype it is queued as RAW.
  DWORD startDoc(HANDLE h, const char16_t* name = u"Document", const char16_t* output = nullptr,
                 const char16_t* datatype = nullptr) {
    DOC_INFO_1W doc = {const_cast<LPWSTR>(name), const_cast<LPWSTR>(output), const_cast<LPWSTR>(datatype)};
    return StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  }
  // Without written, a short write counts as failure. With it, only the call's own result counts
  // and the caller checks the number: "three" cut to 2 bytes gives true and 2.
  bool write(HANDLE h, const std::string& data, DWORD* written = nullptr) {
    DWORD n = 0;
    BOOL ok = WritePrinter(h, const_cast<char*>(data.data()), static_cast<DWORD>(data.size()), &n);
    if (written) *written = n;
    return ok && (written || n == data.size());
  }
  // The string pointers in the returned records point into jobBuffer_, so they are good only until
  // the next call. The extra byte keeps the buffer from being empty when there are no jobs.
  std::vector<JOB_INFO_1W> jobs(HANDLE h) {
    DWORD needed = 0, count = 0;
    EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
    jobBuffer_.assign(needed + 1, 0);
    if (!EnumJobsW(h, 0, 100, 1, jobBuffer_.data(), needed, &needed, &count)) return {};
    auto* first = reinterpret_cast<JOB_INFO_1W*>(jobBuffer_.data());
    return std::vector<JOB_INFO_1W>(first, first + count);
  }
  std::string spoolFile(DWORD id) { return "C:\\WINDOWS\\system32\\spool\\PRINTERS\\" + std::to_string(id) + ".SPL"; }

  HANDLE h_ = nullptr;
  std::vector<BYTE> jobBuffer_;
};

TEST_F(Jobs, ATwoPageJobReachesThePortByteForByte) {
  std::string page1 = "\x1b%-12345X@PJL page one\n", page2(5000, '\0');
  // Multiplying by 7 and keeping the low byte runs through all 256 values before repeating, so
  // nulls, line ends and control bytes are all in the page and any text conversion would show.
  for (size_t i = 0; i < page2.size(); ++i) page2[i] = static_cast<char>(i * 7);
  DWORD id = startDoc(h_);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(exists(spoolFile(id)));
  for (const auto& page : {page1, page2}) {
    ASSERT_TRUE(StartPagePrinter(h_));
    ASSERT_TRUE(write(h_, page));
    ASSERT_TRUE(EndPagePrinter(h_));
  }
  // Taken before EndDocPrinter, while the job is still open: both pages are counted and the status
  // says spooling.
  auto queued = jobs(h_);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].JobId, id);
  EXPECT_EQ(queued[0].TotalPages, 2u);
  EXPECT_TRUE(queued[0].Status & JOB_STATUS_SPOOLING);
  EXPECT_EQ(std::u16string(queued[0].pDocument), u"Document");
  EXPECT_EQ(std::u16string(queued[0].pDatatype), u"RAW");
  EXPECT_FALSE(portExists("LPT1"));  // nothing before the document ends

  ASSERT_TRUE(EndDocPrinter(h_));
  // Read without waiting, because the job has been sent and removed by the time EndDocPrinter
  // returns.
  EXPECT_EQ(portData("LPT1"), page1 + page2);
  EXPECT_TRUE(jobs(h_).empty());
  EXPECT_FALSE(exists(spoolFile(id)));

  DWORD second = startDoc(h_);
  ASSERT_TRUE(write(h_, "next"));
  ASSERT_TRUE(EndDocPrinter(h_));
  // The first job is already gone, yet its number is not used again.
  EXPECT_GT(second, id);
  EXPECT_EQ(portData("LPT1"), page1 + page2 + "next");  // the port keeps what it received
}

TEST_F(Jobs, AnOutputFileTakesTheJobInsteadOfThePort) {
  std::string data = "to a file";
  ASSERT_NE(startDoc(h_, u"Doc", u"C:\\out.prn"), 0u);
  ASSERT_TRUE(write(h_, data));
  ASSERT_TRUE(EndDocPrinter(h_));
  EXPECT_EQ(readFile("C:\\out.prn"), data);
  EXPECT_FALSE(portExists("LPT1"));

  HANDLE file = open(u"To File");
  EXPECT_EQ(startDoc(file), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);  // FILE: needs an output file
  // The same handle starts a document right after the refused one, so a refusal must not leave a
  // document open on it.
  ASSERT_NE(startDoc(file, u"Doc", u"C:\\file-port.prn"), 0u);
  ASSERT_TRUE(write(file, "x"));
  ASSERT_TRUE(EndDocPrinter(file));
  EXPECT_EQ(readFile("C:\\file-port.prn"), "x");
  EXPECT_EQ(startDoc(file, u"Doc", u"D:\\elsewhere.prn"), 0u);  // outside the machine
  ClosePrinter(file);
}

TEST_F(Jobs, AbortedAndAbandonedJobsLeaveThePortAlone) {
  DWORD id = startDoc(h_);
  ASSERT_TRUE(write(h_, "dropped"));
  ASSERT_TRUE(AbortPrinter(h_));
  EXPECT_FALSE(exists(spoolFile(id)));
  // The first abort closed the document, so the second finds none to drop.
  EXPECT_FALSE(AbortPrinter(h_));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SPL_NO_STARTDOC);

  HANDLE other = open(u"Laser");
  ASSERT_NE(startDoc(other), 0u);
  ASSERT_TRUE(write(other, "abandoned"));
  // Closing a handle with an open document succeeds and drops the job, as an abort would.
  EXPECT_TRUE(ClosePrinter(other));
  EXPECT_TRUE(jobs(h_).empty());
  EXPECT_FALSE(portExists("LPT1"));
}

TEST_F(Jobs, APausedPrinterHoldsJobsUntilResumed) {
  ASSERT_TRUE(SetPrinterW(h_, 0, nullptr, PRINTER_CONTROL_PAUSE));
  DWORD a = startDoc(h_, u"first");
  ASSERT_TRUE(write(h_, "A"));
  ASSERT_TRUE(EndDocPrinter(h_));
  DWORD b = startDoc(h_, u"second");
  ASSERT_TRUE(write(h_, "B"));
  ASSERT_TRUE(EndDocPrinter(h_));
  auto held = jobs(h_);
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].JobId, a);
  EXPECT_EQ(held[1].JobId, b);
  EXPECT_EQ(held[1].Position, 2u);
  // All the data is in, so a held job no longer counts as spooling.
  EXPECT_FALSE(held[0].Status & JOB_STATUS_SPOOLING);
  EXPECT_EQ(info2(h_).cJobs, 2u);
  EXPECT_FALSE(portExists("LPT1"));

  // A paused job stays while the printer resumes; its own resume prints it.
  ASSERT_TRUE(SetJobW(h_, a, 0, nullptr, JOB_CONTROL_PAUSE));
  DWORD needed = 0;
  std::vector<BYTE> buffer(512);
  ASSERT_TRUE(GetJobW(h_, a, 1, buffer.data(), 512, &needed));
  EXPECT_TRUE(reinterpret_cast<JOB_INFO_1W*>(buffer.data())->Status & JOB_STATUS_PAUSED);
  ASSERT_TRUE(SetPrinterW(h_, 0, nullptr, PRINTER_CONTROL_RESUME));
  EXPECT_EQ(portData("LPT1"), "B");
  ASSERT_TRUE(SetJobW(h_, a, 0, nullptr, JOB_CONTROL_RESUME));
  // The order at the port follows the release of the jobs, not their submission: B left when the
  // printer resumed, A only at its own resume.
  EXPECT_EQ(portData("LPT1"), "BA");
  EXPECT_FALSE(GetJobW(h_, a, 1, buffer.data(), 512, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST_F(Jobs, CancelledAndPurgedJobsStopTheirWriter) {
  // The last value, 0, is no job command; it selects a purge of the whole printer instead, which
  // must stop the writer in the same way.
  for (DWORD command : {DWORD(JOB_CONTROL_CANCEL), DWORD(JOB_CONTROL_DELETE), DWORD(0)}) {
    HANDLE writer = open(u"Laser");
    DWORD id = startDoc(writer);
    ASSERT_TRUE(write(writer, "part"));
    if (command)
      ASSERT_TRUE(SetJobW(h_, id, 0, nullptr, command));
    else
      ASSERT_TRUE(SetPrinterW(h_, 0, nullptr, PRINTER_CONTROL_PURGE));
    DWORD n = 0;
    // The cancel came through another handle, so the writer learns of it from its own next calls.
    // Both the write and the end of the document report it.
    EXPECT_FALSE(WritePrinter(writer, const_cast<char*>("more"), 4, &n)) << command;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRINT_CANCELLED) << command;
    EXPECT_FALSE(EndDocPrinter(writer));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRINT_CANCELLED);
    ClosePrinter(writer);
  }
  EXPECT_FALSE(portExists("LPT1"));
  EXPECT_FALSE(SetJobW(h_, 999, 0, nullptr, JOB_CONTROL_CANCEL));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST_F(Jobs, TwoProcessesAtOnceGiveTwoWholeJobs) {
  HANDLE first = startChild("/print Laser A 400");
  HANDLE second = startChild("/print Laser B 400");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(waitChild(first), 0u);
  EXPECT_EQ(waitChild(second), 0u);
  // Each job is 400 * 512 = 204800 bytes of one letter, long enough for the two writers to
  // overlap. Either job may come first, but neither may be split.
  std::string a(400 * 512, 'A'), b(400 * 512, 'B');
  std::string data = portData("LPT1");
  EXPECT_TRUE(data == a + b || data == b + a) << "jobs interleaved or cut, " << data.size() << " bytes";
  // Each child leaves its job id in a file; the ids must differ although two processes drew them
  // at the same time.
  EXPECT_NE(readFile("C:\\A.id"), readFile("C:\\B.id"));
}

TEST_F(Jobs, AddedJobsPrintWhenScheduled) {
  DWORD needed = 0;
  EXPECT_FALSE(AddJobW(h_, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_TRUE(jobs(h_).empty());  // a size query makes no job
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(AddJobW(h_, 1, buffer.data(), needed, &needed));
  auto* added = reinterpret_cast<ADDJOB_INFO_1W*>(buffer.data());
  EXPECT_EQ(std::u16string(added->Path),
            u"C:\\WINDOWS\\system32\\spool\\PRINTERS\\" + qvtest::wide(std::to_string(added->JobId)) + u".SPL");
  HANDLE file = CreateFileW(added->Path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "added job", 9, &written, nullptr);
  CloseHandle(file);
  // The added job is listed as soon as AddJobW returns, but nothing is sent before ScheduleJob,
  // even with its file complete.
  EXPECT_EQ(jobs(h_).size(), 1u);
  EXPECT_FALSE(portExists("LPT1"));
  ASSERT_TRUE(ScheduleJob(h_, added->JobId));
  EXPECT_EQ(portData("LPT1"), "added job");

  DWORD plain = startDoc(h_);
  // A job begun with StartDocPrinterW exists but was not made by AddJobW, so it gets a different
  // error from the unknown id below.
  EXPECT_FALSE(ScheduleJob(h_, plain));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SPL_NO_ADDJOB);
  AbortPrinter(h_);
  EXPECT_FALSE(ScheduleJob(h_, 12345));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // The buffer is refilled in place, so added now describes the new job.
  ASSERT_TRUE(AddJobW(h_, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed));
  DeleteFileW(added->Path);
  EXPECT_FALSE(ScheduleJob(h_, added->JobId));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SPOOL_FILE_NOT_FOUND);
}

TEST_F(Jobs, DocumentCallsRefuseWhatTheyCannotDo) {
  DWORD n = 0;
  EXPECT_FALSE(WritePrinter(h_, const_cast<char*>("x"), 1, &n));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SPL_NO_STARTDOC);
  const std::pair<const char*, BOOL (*)(HANDLE)> calls[] = {
      {"StartPagePrinter", StartPagePrinter}, {"EndPagePrinter", EndPagePrinter}, {"EndDocPrinter", EndDocPrinter}};
  for (const auto& [name, call] : calls) {
    EXPECT_FALSE(call(h_)) << name;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SPL_NO_STARTDOC) << name;
  }
  EXPECT_EQ(startDoc(h_, u"Doc", nullptr, u"NT EMF 1.008"), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATATYPE);
  DOC_INFO_1W doc = {const_cast<LPWSTR>(u"Doc"), nullptr, nullptr};
  EXPECT_EQ(StartDocPrinterW(h_, 2, reinterpret_cast<LPBYTE>(&doc)), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_LEVEL);
  ASSERT_NE(startDoc(h_), 0u);
  // A handle holds one document at a time; the refusal leaves the first one open, which the abort
  // at the end confirms.
  EXPECT_EQ(startDoc(h_), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_STATE);
  EXPECT_FALSE(WritePrinter(h_, nullptr, 1, &n));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(WritePrinter(nullptr, const_cast<char*>("x"), 1, &n));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_TRUE(AbortPrinter(h_));
}

TEST_F(Jobs, InjectedFailuresAndShortWritesShow) {
  // The plan counts calls: the second WritePrinter fails outright and the third may write 2 bytes.
  // "one", nothing, "th" and "four" therefore reach the port as "onethfour".
  ASSERT_TRUE(QvSpoolerFailCall("WritePrinter", 2, ERROR_DISK_FULL));
  ASSERT_TRUE(QvSpoolerShortWrite(3, 2));
  ASSERT_NE(startDoc(h_), 0u);
  DWORD n = 99;
  EXPECT_TRUE(write(h_, "one"));
  EXPECT_FALSE(write(h_, "two", &n));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
  EXPECT_TRUE(write(h_, "three", &n));
  EXPECT_EQ(n, 2u);  // the short write reports what it wrote
  EXPECT_TRUE(write(h_, "four"));
  ASSERT_TRUE(EndDocPrinter(h_));
  EXPECT_EQ(portData("LPT1"), "onethfour");

  ASSERT_TRUE(QvSpoolerFailCall("StartDocPrinterW", 1, 0));
  // The injected error is 0, so a value set beforehand shows that the failing call really
  // overwrites the last error.
  SetLastError(77);
  EXPECT_EQ(startDoc(h_), 0u);
  EXPECT_EQ(GetLastError(), 0u);
  ASSERT_TRUE(QvSpoolerFailCall("EndDocPrinter", 1, ERROR_NOT_ENOUGH_MEMORY));
  ASSERT_NE(startDoc(h_), 0u);
  EXPECT_FALSE(EndDocPrinter(h_));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  // The injected failure is returned before the call does any work, so the document is still open
  // and can be ended by a second call.
  EXPECT_TRUE(EndDocPrinter(h_));

  // A child process inherits the plan.
  ASSERT_TRUE(QvSpoolerFailCall("StartDocPrinterW", 1, ERROR_ACCESS_DENIED));
  EXPECT_EQ(runChild("/print Laser C 2"), (DWORD)ERROR_ACCESS_DENIED);
  // The failure was planned for one call and the first child used it up, so the count carries over
  // between processes.
  EXPECT_EQ(runChild("/print Laser C 2"), 0u);
}

}  // namespace
