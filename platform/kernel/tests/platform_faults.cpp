// Failure injection: the nth call fails with the chosen error, once; short counts; inheritance
// through the environment.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include "kernel/faults.h"

namespace {

// Arms failures and short counts by function name, makes the calls and checks which one is hit and
// with what error. Armed entries outlast the call that sets them, and a pending fault is also
// written to the QV_FAULTS environment variable, so both fixtures here clear them in TearDown. The
// first tests use HeapCreate and invented names; the later fixture adds a machine folder and sends
// injected results through real file calls.
class Faults : public ::testing::Test {
 protected:
  void TearDown() override { QvResetFaults(); }
};

TEST_F(Faults, NthCallFailsOnceWithTheChosenError) {
  struct Case {
    UINT nth;
    DWORD error;
  } cases[] = {{1, ERROR_NOT_ENOUGH_MEMORY}, {3, ERROR_DISK_FULL}, {2, 0}};
  for (const Case& c : cases) {
    QvInjectFault("HeapCreate", c.nth, c.error);
    // Runs two calls past the failing one, so a fault that stayed armed would show: for nth 3 that
    // is calls 1 to 5, with call 3 alone failing.
    for (UINT call = 1; call <= c.nth + 2; ++call) {
      // The sentinel shows that the chosen error is really stored, even when that error is 0.
      SetLastError(12345);
      HANDLE heap = HeapCreate(0, 0, 0);
      if (call == c.nth) {
        EXPECT_EQ(heap, nullptr) << "call " << call;
        EXPECT_EQ(GetLastError(), c.error);
      } else {
        ASSERT_NE(heap, nullptr) << "call " << call << " of fault at " << c.nth;
        HeapDestroy(heap);
      }
    }
  }
}

TEST_F(Faults, ZeroRemovesAndResetClears) {
  QvInjectFault("HeapCreate", 1, ERROR_OUTOFMEMORY);
  QvInjectFault("HeapCreate", 0, 0);
  HANDLE heap = HeapCreate(0, 0, 0);
  EXPECT_NE(heap, nullptr);
  HeapDestroy(heap);
  QvInjectFault("HeapCreate", 1, ERROR_OUTOFMEMORY);
  QvResetFaults();
  heap = HeapCreate(0, 0, 0);
  EXPECT_NE(heap, nullptr);
  HeapDestroy(heap);
  EXPECT_EQ(getenv("QV_FAULTS"), nullptr);
}

TEST_F(Faults, ShortCountsAndEnvironmentForChildren) {
  QvInjectShortCount("WriteSomething", 2, 5);
  DWORD limit = 0;
  // The count is armed for the second call, so the first and third answer false.
  EXPECT_FALSE(qv::injectedShortCount("WriteSomething", &limit));
  EXPECT_TRUE(qv::injectedShortCount("WriteSomething", &limit));
  EXPECT_EQ(limit, 5u);
  EXPECT_FALSE(qv::injectedShortCount("WriteSomething", &limit));
  // A pending fault is written where a child process reads it.
  QvInjectFault("OpenSomething", 4, ERROR_ACCESS_DENIED);
  ASSERT_NE(getenv("QV_FAULTS"), nullptr);
  EXPECT_STREQ(getenv("QV_FAULTS"), "OpenSomething:4:5");
}

}  // namespace

#include "qvtesting/machine_fixture.h"

namespace {

class FileFaults : public qvtest::MachineTest {
 protected:
  void TearDown() override {
    // Faults go first, so that the base teardown does not run with one still armed.
    QvResetFaults();
    qvtest::MachineTest::TearDown();
  }
};

// File functions answer injected failures and short counts as a full disk or a failing device would.
TEST_F(FileFaults, WriteReadCreateAndTempNames) {
  HANDLE file = CreateFileW(u"C:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  QvInjectFault("WriteFile", 2, ERROR_DISK_FULL);
  EXPECT_TRUE(WriteFile(file, "abcd", 4, &n, nullptr));
  EXPECT_FALSE(WriteFile(file, "efgh", 4, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
  EXPECT_EQ(n, 0u);
  // Counting starts when the entry is armed: two writes were made before, yet 1 hits the next one.
  QvInjectShortCount("WriteFile", 1, 3);
  EXPECT_TRUE(WriteFile(file, "ijkl", 4, &n, nullptr));
  EXPECT_EQ(n, 3u);
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char buffer[16] = {};
  QvInjectShortCount("ReadFile", 1, 2);
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "ab");
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &n, nullptr));
  // The file holds abcd and the shortened ijk; the failed write added nothing, and the short read
  // left the position at 2.
  EXPECT_EQ(std::string(buffer, n), "cdijk");
  CloseHandle(file);

  QvInjectFault("CreateFileW", 1, ERROR_SHARING_VIOLATION);
  EXPECT_EQ(CreateFileW(u"C:\\data.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  WCHAR name[MAX_PATH];
  QvInjectFault("GetTempFileNameW", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetTempFileNameW(u"C:\\", u"SPL", 0, name), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_NE(GetTempFileNameW(u"C:\\", u"SPL", 0, name), 0u);
}

}  // namespace
