// Starting programs: the program search, the command line as the child sees it, exit codes,
// what the child inherits, and waiting on the process handle.
#include <gtest/gtest.h>
#include <shellapi.h>
#include <windows.h>

#include <string>
#include <vector>

#include "qvtesting/machine_fixture.h"

namespace {

using qvtest::narrow;
using qvtest::wide;

const char kSystem[] = "C:\\WINDOWS\\system32";

// Most tests start a small program through run(), which returns only after the child has ended or
// the wait has run out. ARGS.EXE leaves what it saw in C:\args.report, so report() and
// reportedArguments() are to be called after run() and describe that child. Tests that need the
// start error or a running child call CreateProcessW directly.
class ProcessTest : public qvtest::MachineTest {
 protected:
  // Starts a program and waits for it; returns its exit code (or the start's error as a failure).
  ::testing::AssertionResult run(const std::u16string& line, DWORD* exitCode, LPCWSTR application = nullptr,
                                 LPCWSTR folder = nullptr, LPVOID environment = nullptr, DWORD flags = 0) {
    // CreateProcessW may write into the command line, so it gets a copy and the caller's string
    // stays as it was.
    std::u16string writable = line;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    // Without this flag wShowWindow is ignored.
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = 0;  // hidden
    PROCESS_INFORMATION pi = {};
    // A null folder or environment lets the child take over those of the test program.
    if (!CreateProcessW(application, writable.data(), nullptr, nullptr, FALSE, flags, environment, folder, &si, &pi))
      return ::testing::AssertionFailure() << "CreateProcessW failed with " << GetLastError();
    DWORD wait = WaitForSingleObject(pi.hProcess, 60000);
    BOOL got = GetExitCodeProcess(pi.hProcess, exitCode);
    // Both handles are closed before the results are looked at, so each return below leaves
    // nothing open.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (wait != WAIT_OBJECT_0) return ::testing::AssertionFailure() << "the child did not end";
    if (!got) return ::testing::AssertionFailure() << "GetExitCodeProcess failed";
    return ::testing::AssertionSuccess();
  }

  // The fields ARGS.EXE wrote: command line, machine, current directory, own file name,
  // start-up variables removed, QV_TEST_VALUE, argc, arguments.
  std::vector<std::string> report() const {
    std::vector<std::string> fields;
    std::string text = readFile("C:\\args.report");
    size_t start = 0;
    // Every field ends with a zero character, and text after the last one is dropped. Empty fields
    // are kept: "a", zero, zero, "b", zero gives "a", "" and "b", so the positions of later fields
    // never shift.
    for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
      fields.push_back(text.substr(start, end - start));
    return fields;
  }
  std::vector<std::string> reportedArguments() const {
    auto fields = report();
    // Fields 0 to 6 are fixed, with argc at index 6, and the arguments start at index 7 with the
    // program name. A shorter report gives an empty list instead of an iterator past the end.
    return fields.size() > 7 ? std::vector<std::string>(fields.begin() + 7, fields.end()) : std::vector<std::string>();
  }

  static std::vector<std::string> shellSplit(const std::u16string& line) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::string> args;
    // A failed split comes back as an empty list, which can't equal an expected list, since those
    // contain at least the program name.
    if (!argv) return args;
    for (int i = 0; i < count; ++i) args.push_back(narrow(argv[i]));
    // The pointer array has one more entry after the last argument, and it must be null.
    EXPECT_EQ(argv[count], nullptr);
    // The array and its strings are one allocation, so a single LocalFree releases them all.
    LocalFree(argv);
    return args;
  }
};

// Both members hold UTF-8 text. The expected list leaves out the program name, which the test puts
// in front.
struct SplitCase {
  const char* arguments;  // what follows the program name
  std::vector<std::string> expected;
};

// The literals carry C++ escapes on top of the quoting under test. The source text "\\\"a" is the
// three characters \"a on the command line: one backslash before a quote, so n is 0 and the result
// is a literal quote followed by a.
const SplitCase kSplitCases[] = {
    {"a b c", {"a", "b", "c"}},
    {"  a \t b  ", {"a", "b"}},
    {"\"a b\" c", {"a b", "c"}},
    {"a\"b c\"d", {"ab cd"}},
    {"\"\" a \"\"", {"", "a", ""}},
    {"a\\b c\\\\d", {"a\\b", "c\\\\d"}},          // backslashes not before a quote are plain
    {"\\\"a", {"\"a"}},                          // 2n+1 backslashes: n and a literal quote
    {"a\\\\\\\"b", {"a\\\"b"}},                  // a\\\"b -> a\"b
    {"\"a\\\\\" b", {"a\\", "b"}},               // 2n backslashes: n, and the quote closes
    {"\"a\\\\\\\\\"b c", {"a\\\\b", "c"}},       // "a\\\\"b -> a\\b
    {"\"a\"\"b c\"", {"a\"b", "c"}},             // "" inside quotes: a quote, and the quotes end
    {"\"C:\\Program Files\\\" x", {"C:\\Program Files\" x"}},  // a path ending in \ before a quote
    {"h\xC3\xA9llo w\xC3\xB6rld", {"h\xC3\xA9llo", "w\xC3\xB6rld"}},
};

TEST_F(ProcessTest, CommandLineReachesTheChildIntactAndSplitsByTheWindowsRules) {
  installBuilt("ARGS.EXE", kSystem);
  for (const SplitCase& c : kSplitCases) {
    std::u16string line = u"ARGS.EXE " + wide(c.arguments);
    // The first argument is the name as typed in the line, not the full path of the file that was
    // found.
    std::vector<std::string> expected = {"ARGS.EXE"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    DWORD code = 1;
    ASSERT_TRUE(run(line, &code)) << c.arguments;
    EXPECT_EQ(code, 0u);
    auto fields = report();
    ASSERT_GT(fields.size(), 7u) << c.arguments;
    EXPECT_EQ(fields[0], narrow(line)) << "GetCommandLineW in the child";
    // The same expectation is used for the child's argv and for CommandLineToArgvW in this
    // process, so the two splitters can't drift apart.
    EXPECT_EQ(reportedArguments(), expected) << "argv in the child for: " << c.arguments;
    EXPECT_EQ(shellSplit(line), expected) << "CommandLineToArgvW for: " << c.arguments;
  }
}

// In the program name a quote only opens or closes, and the closing quote ends the argument even
// when no space follows. That is why "...ARGS.EXE"x y gives x as a separate argument, whereas a"b
// c"d in a later position stays a single one.
TEST_F(ProcessTest, TheFirstArgumentFollowsTheSimplerRule) {
  installBuilt("ARGS.EXE", "C:\\Program Files\\Qv Test");
  struct Case {
    const char* line;
    std::vector<std::string> expected;
  } cases[] = {
      {"\"C:\\Program Files\\Qv Test\\ARGS.EXE\" x", {"C:\\Program Files\\Qv Test\\ARGS.EXE", "x"}},
      {"\"C:\\Program Files\\Qv Test\\ARGS.EXE\"x y", {"C:\\Program Files\\Qv Test\\ARGS.EXE", "x", "y"}},
      {"\"C:\\Program Files\\Qv Test\\ARGS\" \\\"q", {"C:\\Program Files\\Qv Test\\ARGS", "\"q"}},
      // Unquoted with spaces: "C:\Program" and "C:\Program Files\Qv" are tried before the file is found.
      {"C:\\Program Files\\Qv Test\\ARGS.EXE x", {"C:\\Program", "Files\\Qv", "Test\\ARGS.EXE", "x"}},
  };
  for (const Case& c : cases) {
    DWORD code = 1;
    // For the unquoted path the search and the split disagree by design: the program is found at
    // the full path, but its first argument still ends at the first space, as C:\Program.
    ASSERT_TRUE(run(wide(c.line), &code)) << c.line;
    EXPECT_EQ(report()[0], c.line);
    EXPECT_EQ(reportedArguments(), c.expected) << c.line;
    EXPECT_EQ(shellSplit(wide(c.line)), c.expected) << c.line;
  }
}

TEST_F(ProcessTest, CommandLineToArgvWOfAnEmptyLineIsTheProgram) {
  int count = 0;
  // An empty line does not give zero arguments; it gives one, the full path of the running
  // program.
  LPWSTR* argv = CommandLineToArgvW(u"", &count);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(count, 1);
  WCHAR self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  EXPECT_EQ(std::u16string(argv[0]), std::u16string(self, n));
  LocalFree(argv);
  SetLastError(0);
  // The count pointer is required, and a null one is reported as an error without a result.
  EXPECT_EQ(CommandLineToArgvW(u"a b", nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(ProcessTest, ProgramsAreFoundInTheSearchFoldersWithTheDefaultExtension) {
  installBuilt("ARGS.EXE", "C:\\Tools");
  DWORD code = 1;
  // Not in system32 yet, and the current directory is C:\.
  std::u16string line = u"ARGS x";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  SetLastError(0);
  // The call is made directly because run() turns a failed start into an assertion failure, while
  // here the failure and its error code are the expected result.
  EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Tools"));
  // Neither the case nor the extension matches the file, and the child must still report the
  // file's own spelling, ARGS.EXE.
  ASSERT_TRUE(run(u"args x", &code));
  EXPECT_EQ(narrow(std::u16string(u"C:\\Tools\\ARGS.EXE")), report()[3]) << "found in the current directory";
  EXPECT_EQ(report()[2], "C:\\Tools") << "and the child starts there";
  // Leaving C:\Tools takes its copy out of the search, so the next run can succeed only through
  // system32.
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));

  installBuilt("ARGS.EXE", kSystem);
  ASSERT_TRUE(run(u"Args.exe x", &code));
  EXPECT_EQ(report()[3], "C:\\WINDOWS\\system32\\ARGS.EXE") << "found in system32, named by its own spelling";

  // The application is given by its full path, so nothing is searched, and the copy in C:\Tools
  // runs although system32 has one too.
  ASSERT_TRUE(run(u"anything at all", &code, u"C:\\Tools\\ARGS.EXE"));
  EXPECT_EQ(report()[0], "anything at all") << "lpApplicationName names the program, the line is passed as it is";
  EXPECT_EQ(report()[3], "C:\\Tools\\ARGS.EXE");
}

TEST_F(ProcessTest, TheChildInheritsTheMachineAndTheGivenFolderAndEnvironment) {
  installBuilt("ARGS.EXE", kSystem);
  // The empty file is there for the sake of its folder, which the child needs as its start folder.
  writeFile("C:\\Work\\Sub\\keep", "");
  DWORD code = 1;
  // The folder is given in another case than it was created with. The child sees the caller's
  // spelling here, unlike its own file name, which follows the file.
  ASSERT_TRUE(run(u"ARGS.EXE", &code, nullptr, u"C:\\work\\sub"));
  EXPECT_EQ(code, 0u);
  auto fields = report();
  ASSERT_GT(fields.size(), 7u);
  EXPECT_EQ(fields[1], machine());
  EXPECT_EQ(fields[2], "C:\\work\\sub") << "the current directory as given";
  EXPECT_EQ(fields[3], "C:\\WINDOWS\\system32\\ARGS.EXE");
  EXPECT_EQ(fields[4], "removed") << "the start-up variables are gone before main";
  EXPECT_EQ(fields[5], "");

  // An environment block is a row of NAME=value strings, each ended by a zero, with one more zero
  // to end the block. The zeros are appended one at a time because a zero inside a literal would
  // cut the text short.
  std::u16string block = u"QV_TEST_VALUE=v\u00e4lue";
  block += u'\0';
  block += u"OTHER=1";
  block += u'\0';
  block += u'\0';
  // The flag says that the block is UTF-16; without it the block would be read as ANSI text.
  ASSERT_TRUE(run(u"ARGS.EXE", &code, nullptr, nullptr, block.data(), CREATE_UNICODE_ENVIRONMENT));
  fields = report();
  ASSERT_GT(fields.size(), 7u);
  // U+00E4 arrives as the two UTF-8 bytes C3 A4, so the value survived the conversion.
  EXPECT_EQ(fields[5], "v\xC3\xA4lue");
  EXPECT_EQ(fields[1], machine()) << "QV_MACHINE is added to a given environment";
}

// The larger codes catch truncation: 1000 cut to 8 bits would be 232, and 70000 cut to 16 bits
// would be 4464.
TEST_F(ProcessTest, ExitCodesKeepAllTheirBits) {
  installBuilt("CHILD.EXE", kSystem);
  struct Case {
    const char16_t* line;
    DWORD code;
  } cases[] = {
      {u"CHILD /exit 0", 0},
      {u"CHILD /exit 3", 3},
      {u"CHILD /exit 1000", 1000},
      {u"CHILD /exitprocess 70000", 70000},
      {u"CHILD /exitprocess 4294967295", 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    // No case expects 12345, so a code that was never written can't pass.
    DWORD code = 12345;
    ASSERT_TRUE(run(c.line, &code)) << narrow(c.line);
    EXPECT_EQ(code, c.code) << narrow(c.line);
  }
}

TEST_F(ProcessTest, TheProcessHandleIsSignaledWhenTheChildEnds) {
  installBuilt("CHILD.EXE", kSystem);
  // The child keeps running until C:\go exists, which lets the test look at a live process before
  // it creates the file.
  std::u16string line = u"CHILD /waitfor go";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_NE(pi.dwProcessId, 0u);
  EXPECT_NE(pi.dwProcessId, GetCurrentProcessId());
  EXPECT_EQ(GetProcessId(pi.hProcess), pi.dwProcessId);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  // STILL_ACTIVE stands in for the exit code while the process runs, so the real code can be read
  // only after the wait below.
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  // A timeout of 0 only polls the handle and returns at once.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), DWORD(WAIT_TIMEOUT));

  writeFile("C:\\go", "");
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0) << "the thread handle ends with it";
  // Waiting doesn't use up the signal, so the handle can be waited on any number of times after
  // the end.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0) << "and stays signaled";
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 5u);
  SetLastError(0);
  EXPECT_FALSE(GetExitCodeProcess(pi.hThread, &code)) << "a thread handle is not a process handle";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
}

TEST_F(ProcessTest, TerminateProcessEndsTheChildWithTheGivenCode) {
  installBuilt("CHILD.EXE", kSystem);
  // This test never creates the file the child waits for, so the child can't end by itself with
  // another code first.
  std::u16string line = u"CHILD /waitfor never";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 77));
  // TerminateProcess doesn't wait for the end, so the exit code is read only after the handle is
  // signaled.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 77u);
  SetLastError(0);
  // The handle is still open and valid, so the error is ERROR_ACCESS_DENIED and not the one for a
  // bad handle.
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 1)) << "it has ended already";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST_F(ProcessTest, StartFailuresReportTheWindowsErrors) {
  // The text begins with the MZ signature of Windows programs, so a check of those two letters
  // alone would accept it.
  writeFile("C:\\Tools\\TEXT.EXE", "MZ but not really a program\n");
  installBuilt("TESTMOD.DLL", "C:\\Tools");
  // A shared library is not a program, whatever its name says.
  std::string library = readFile("C:\\Tools\\TESTMOD.DLL");
  writeFile("C:\\Tools\\LIBRARY.EXE", library);
  // CHILD.EXE is a working program, which leaves the missing start folder as the only cause of the
  // ERROR_DIRECTORY case.
  installBuilt("CHILD.EXE", kSystem);
  struct Case {
    const char16_t* application;
    const char16_t* line;
    const char16_t* folder;
    DWORD error;
  } cases[] = {
      {nullptr, u"NOSUCH.EXE a", nullptr, ERROR_FILE_NOT_FOUND},
      {nullptr, u"\"C:\\Tools\\NOSUCH.EXE\"", nullptr, ERROR_FILE_NOT_FOUND},
      {u"C:\\Tools\\NOSUCH.EXE", u"x", nullptr, ERROR_FILE_NOT_FOUND},
      {nullptr, u"C:\\Tools\\TEXT.EXE", nullptr, ERROR_BAD_EXE_FORMAT},
      {nullptr, u"C:\\Tools\\LIBRARY.EXE", nullptr, ERROR_BAD_EXE_FORMAT},
      {nullptr, u"CHILD /exit 0", u"C:\\No Such Folder", ERROR_DIRECTORY},
  };
  for (const Case& c : cases) {
    // Each case needs its own writable copy, because the table holds pointers to literals. As
    // every start has to fail, there are no handles to close.
    std::u16string line = c.line;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    SetLastError(0);
    EXPECT_FALSE(CreateProcessW(c.application, line.data(), nullptr, nullptr, FALSE, 0, nullptr, c.folder, &si, &pi))
        << narrow(line);
    EXPECT_EQ(GetLastError(), c.error) << narrow(line);
  }
}

TEST_F(ProcessTest, TheCurrentProcessHasAPseudoHandleAndACommandLine) {
  // The pseudo handle is the constant -1, not an entry that was opened, so nothing closes it.
  EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  EXPECT_EQ(GetProcessId(GetCurrentProcess()), GetCurrentProcessId());
  // Started by the test runner: the line is made from the arguments Linux gave.
  std::u16string line = GetCommandLineW();
  // Only the program name is looked for, since the rest of the line depends on how the test was
  // started.
  EXPECT_NE(line.find(u"platform_process"), std::u16string::npos) << narrow(line);
  // This compares the two pointers and not the text, so a fresh copy for each call would fail.
  EXPECT_EQ(GetCommandLineW(), GetCommandLineW()) << "one buffer for the process";
  EXPECT_EQ(std::string(GetCommandLineA()), narrow(line));
}

}  // namespace
