// Files in the machine folder: the path map, CreateFileW with dispositions and share modes,
// delete-on-close, file I/O, delete/move/copy, folders, attributes, Find* and path queries.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel/machine.h"
#include "qvtesting/machine_fixture.h"

namespace {

using qvtest::narrow;
using qvtest::wide;

const DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
const DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SD = FILE_SHARE_DELETE;
const DWORD SRW = SR | SW, SRWD = SR | SW | SD;

// A handle closed at the end of its scope.
struct Handle {
  // INVALID_HANDLE_VALUE marks an empty owner. CreateFileW returns the same value on failure, so a
  // failed open can be wrapped like a good one.
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle) {}
  // Empties the source, so that the handle is closed once. Declaring this constructor also removes
  // copying and assignment, which keeps two owners from holding the same handle.
  Handle(Handle&& other) noexcept : h(other.h) { other.h = INVALID_HANDLE_VALUE; }
  ~Handle() { reset(); }
  // Lets a test release the file at a chosen point. The field is invalid afterwards, so a second
  // reset or the destructor does nothing. A failed open makes no CloseHandle call, which leaves
  // the error from CreateFileW in place for a check after the temporary is gone.
  void reset() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
  }
  bool valid() const { return h != INVALID_HANDLE_VALUE; }
};

// The caller owns the result. Used as a temporary, it closes the file at the end of the full
// expression, so a test that needs the file to stay open must keep the Handle in a variable.
Handle openFile(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
  return Handle(CreateFileW(wide(path).c_str(), access, share, nullptr, disposition, flags, nullptr));
}

// Rewinds first, so the result does not depend on the handle's position, and leaves the position
// at the end. A read at the end succeeds with a count of 0, which is why the loop tests the count
// too; a failed read returns what was gathered so far.
std::string readAll(HANDLE h) {
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  std::string out;
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got) out.append(buffer, got);
  return out;
}

// Writes at the current position in a single call. A short count gives false even if WriteFile
// itself reports success.
bool writeAll(HANDLE h, const std::string& text) {
  DWORD wrote = 0;
  return WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) && wrote == text.size();
}

// Builds the access half of a trace label. Letters are added in the order R, W, D, and an access
// of 0 becomes a dash, so opens without data access stay visible in the label.
std::string accessName(DWORD access) {
  std::string name;
  if (access & GENERIC_READ) name += "R";
  if (access & GENERIC_WRITE) name += "W";
  if (access & DELETE) name += "D";
  return name.empty() ? "-" : name;
}

// Uses lower case to keep share letters apart from the access letters they stand beside.
std::string shareName(DWORD share) {
  std::string name;
  if (share & SR) name += "r";
  if (share & SW) name += "w";
  if (share & SD) name += "d";
  return name.empty() ? "-" : name;
}

class Files : public qvtest::MachineTest {
 protected:
  // A folder outside the machine that no file function may reach.
  std::string outside() {
    // The folder is made on first use and later calls return the same one, so a test can link to
    // it and inspect it afterwards. mkdtemp replaces the Xs in place, which is why the pattern is
    // a writable array.
    if (outside_.empty()) {
      char pattern[] = "/tmp/qvoutside.XXXXXX";
      outside_ = mkdtemp(pattern);
    }
    return outside_;
  }
  void TearDown() override {
    // The name stays empty unless a test called outside(), and then there is nothing to remove.
    if (!outside_.empty()) qvtest::removeTree(outside_);
    MachineTest::TearDown();
  }
  // Host path of drive C:, for checks that use stat or symlink directly and so do not rely on the
  // path functions being tested.
  std::string c() const { return machine() + "/c"; }

 private:
  std::string outside_;
};

// --- the path map ---

TEST_F(Files, PathsMapIntoTheMachineOrAreRefused) {
  // The mixed case matters: parts that exist take their spelling from the disk, while new parts
  // keep the one given. So C:\data\new\deeper.txt becomes Data/new/deeper.txt.
  writeFile("C:\\Data\\Report.txt", "x");
  struct Case {
    const char* path;
    const char* host;  // below the machine folder; nullptr when refused
    DWORD error;
  } cases[] = {
      {"C:\\WINDOWS\\system32", "/c/WINDOWS/system32", 0},
      {"c:/windows/SYSTEM32", "/c/WINDOWS/system32", 0},
      {"C:\\data\\REPORT.TXT", "/c/Data/Report.txt", 0},
      {"C:\\Data\\New File.txt", "/c/Data/New File.txt", 0},
      {"C:\\data\\new\\deeper.txt", "/c/Data/new/deeper.txt", 0},
      {"\\Data\\Report.txt", "/c/Data/Report.txt", 0},
      {"Data\\Report.txt", "/c/Data/Report.txt", 0},
      {"C:Data", "/c/Data", 0},
      {"C:\\", "/c", 0},
      {"C:\\Data\\..\\WINDOWS\\.\\Temp", "/c/WINDOWS/Temp", 0},
      {"C:\\Data\\Report.txt. . ", "/c/Data/Report.txt", 0},
      {"C:\\Data.\\Report.txt", "/c/Data/Report.txt", 0},
      {"C:\\Data\\\\\\Report.txt", "/c/Data/Report.txt", 0},
      {"\\\\?\\C:\\Data\\Report.txt", "/c/Data/Report.txt", 0},
      {"C:\\..", nullptr, ERROR_ACCESS_DENIED},
      {"C:\\..\\etc\\passwd", nullptr, ERROR_ACCESS_DENIED},
      {"C:\\Data\\..\\..\\x", nullptr, ERROR_ACCESS_DENIED},
      {"..\\x", nullptr, ERROR_ACCESS_DENIED},
      {"\\\\?\\C:\\..\\x", nullptr, ERROR_ACCESS_DENIED},
      {"D:\\x", nullptr, ERROR_PATH_NOT_FOUND},
      {"\\\\server\\share\\x", nullptr, ERROR_PATH_NOT_FOUND},
      {"//server/share/x", nullptr, ERROR_PATH_NOT_FOUND},
      {"\\\\.\\C:\\x", nullptr, ERROR_PATH_NOT_FOUND},
      {"\\\\.\\PhysicalDrive0", nullptr, ERROR_PATH_NOT_FOUND},
      {"\\\\?\\UNC\\server\\share", nullptr, ERROR_PATH_NOT_FOUND},
      {"\\\\?\\D:\\x", nullptr, ERROR_PATH_NOT_FOUND},
      {"\\\\?\\Volume{0}\\x", nullptr, ERROR_PATH_NOT_FOUND},
      {"", nullptr, ERROR_PATH_NOT_FOUND},
      {"C:\\a<b", nullptr, ERROR_INVALID_NAME},
      {"C:\\Data\\file:stream", nullptr, ERROR_INVALID_NAME},
      {"C:\\Data\\a\x01", nullptr, ERROR_INVALID_NAME},
  };
  // Dot-dot is resolved within the drive, so C:\Data\..\WINDOWS is fine, but C:\Data\..\..\x
  // climbs above the root and is refused. Refusals differ by error: access denied for climbing
  // out, path not found for an empty path or another drive, server or device, and invalid name for
  // a forbidden character.
  for (const Case& t : cases) {
    SCOPED_TRACE(t.path);
    std::string host;
    DWORD error = 0;
    bool mapped = qv::mapPath(wide(t.path), host, &error);
    if (t.host) {
      EXPECT_TRUE(mapped) << error;
      EXPECT_EQ(host, machine() + t.host);
    } else {
      EXPECT_FALSE(mapped) << host;
      EXPECT_EQ(error, t.error);
    }
  }
}

TEST_F(Files, PathsOfMaxPathCharactersNeedTheLongPrefix) {
  std::string name(MAX_PATH - 3, 'a');  // "C:\" + name is exactly MAX_PATH characters
  std::string host;
  DWORD error = 0;
  EXPECT_FALSE(qv::mapPath(wide("C:\\" + name), host, &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // One letter less gives 259 characters, which fill MAX_PATH once the NUL is added.
  EXPECT_TRUE(qv::mapPath(wide("C:\\" + name.substr(1)), host, &error));
  // With the prefix even 266 characters are accepted: 9 in front of the name and 257 in it.
  EXPECT_TRUE(qv::mapPath(wide("\\\\?\\C:\\x\\" + name), host, &error));
}

TEST_F(Files, LinksLeadingOutOfTheMachineAreRefused) {
  std::string out = outside();
  ASSERT_EQ(symlink(out.c_str(), (c() + "/out").c_str()), 0);
  ASSERT_EQ(symlink("/etc/passwd", (c() + "/passwd").c_str()), 0);
  // The target does not exist, so a create that followed this link would make a file outside. The
  // stat after the loop checks that none appeared.
  ASSERT_EQ(symlink((out + "/made-by-link").c_str(), (c() + "/dangling").c_str()), 0);
  // A relative target counts from the folder holding the link. The same text therefore ends at the
  // machine folder when the link is in c/WINDOWS, but one level higher when it is in c.
  ASSERT_EQ(symlink("../..", (c() + "/WINDOWS/up").c_str()), 0);  // the machine folder: inside
  ASSERT_EQ(symlink("../..", (c() + "/esc").c_str()), 0);          // the machine's parent: outside
  ASSERT_EQ(symlink((c() + "/WINDOWS").c_str(), (c() + "/win").c_str()), 0);

  // Covers the links themselves, new names below them, a different case and a missing subfolder,
  // since the refusal must not depend on whether the last part exists.
  const char* refused[] = {"C:\\out", "C:\\out\\new.txt", "C:\\OUT\\sub\\new.txt", "C:\\passwd", "C:\\dangling",
                           "C:\\esc\\x", "C:\\esc"};
  for (const char* path : refused) {
    SCOPED_TRACE(path);
    std::string host;
    DWORD error = 0;
    EXPECT_FALSE(qv::mapPath(wide(path), host, &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SetLastError(0);
    // CREATE_ALWAYS would create or empty the target if the link were followed, so a wrong answer
    // here would leave a trace outside.
    EXPECT_FALSE(openFile(path, RW, 0, CREATE_ALWAYS).valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(GetFileAttributesW(wide(path).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(DeleteFileW(wide(path).c_str()));
    EXPECT_FALSE(CreateDirectoryW(wide(path).c_str(), nullptr));
  }
  struct stat st;
  EXPECT_NE(stat((out + "/made-by-link").c_str(), &st), 0) << "a file was created outside the machine";
  EXPECT_NE(stat((out + "/new.txt").c_str(), &st), 0);
  // The loop also tried to delete C:\passwd, and the link's target must have survived that.
  EXPECT_EQ(stat("/etc/passwd", &st), 0);

  // Links that stay inside are followed.
  std::string host;
  DWORD error = 0;
  EXPECT_TRUE(qv::mapPath(u"C:\\win\\Temp", host, &error)) << error;
  // The path leaves c through the link but stays in the machine folder, then enters c again, so it
  // is accepted.
  EXPECT_TRUE(qv::mapPath(u"C:\\WINDOWS\\up\\c\\WINDOWS", host, &error)) << error;
  EXPECT_TRUE(openFile("C:\\win\\Temp\\via-link.txt", RW, 0, CREATE_NEW).valid());
  EXPECT_TRUE(exists("C:\\WINDOWS\\Temp\\via-link.txt"));

  // A listing does not show what lies outside.
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"C:\\*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  std::set<std::string> names;
  // FindFirstFileW has already filled in the first entry, so it is stored before FindNextFileW
  // overwrites data.
  do names.insert(narrow(data.cFileName));
  while (FindNextFileW(find, &data));
  FindClose(find);
  EXPECT_EQ(names, (std::set<std::string>{"WINDOWS", "win"}));  // not out, passwd, dangling, esc
}

TEST_F(Files, HostToWindowsNamesMachineFiles) {
  std::u16string windows;
  EXPECT_TRUE(qv::hostToWindows(c() + "/WINDOWS/system32", windows));
  EXPECT_EQ(windows, u"C:\\WINDOWS\\system32");
  EXPECT_TRUE(qv::hostToWindows(c(), windows));
  // The drive root keeps its trailing backslash, while the folder above is named without one.
  EXPECT_EQ(windows, u"C:\\");
  EXPECT_FALSE(qv::hostToWindows("/etc/passwd", windows));
  // Lying in the machine folder is not enough. This file is beside c and not below it, so there is
  // no drive path for it.
  EXPECT_FALSE(qv::hostToWindows(machine() + "/locks/files.lock", windows));
}

TEST_F(Files, CurrentDirectoryResolvesRelativePaths) {
  WCHAR buffer[MAX_PATH];
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buffer), 3u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\");
  ASSERT_TRUE(SetCurrentDirectoryW(u"c:\\windows"));
  // The two results count differently. A size query includes the NUL, giving 11 for C:\windows,
  // while a successful copy into those 11 characters reports 10.
  EXPECT_EQ(GetCurrentDirectoryW(0, nullptr), 11u);  // the size needed, with the NUL
  EXPECT_EQ(GetCurrentDirectoryW(11, buffer), 10u);
  // The rest of the path keeps the spelling passed in, although the folder on disk is WINDOWS; the
  // drive letter comes back in upper case.
  EXPECT_EQ(std::u16string(buffer), u"C:\\windows");
  EXPECT_TRUE(openFile("Temp\\relative.txt", W, 0, CREATE_NEW).valid());
  EXPECT_TRUE(exists("C:\\WINDOWS\\Temp\\relative.txt"));

  writeFile("C:\\plain.txt", "");
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\plain.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  // A missing last part gives file not found; a missing folder before it gives path not found.
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\missing"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\missing\\deeper"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\WINDOWS\\"));  // in use as the current directory (and not empty)
  // The directory is process state, so it is put back for the tests that follow.
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));
}

TEST_F(Files, FullPathNamesFollowTheSizeRule) {
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\WINDOWS"));
  struct Case {
    const char* path;
    const char* full;
    const char* filePart;  // nullptr when the path ends with a separator
  } cases[] = {
      {"a.txt", "C:\\WINDOWS\\a.txt", "a.txt"},
      {"..\\b.txt", "C:\\b.txt", "b.txt"},
      {"C:\\x\\y\\", "C:\\x\\y\\", nullptr},
      {"C:\\x/./y/../z", "C:\\x\\z", "z"},
      {"\\", "C:\\", nullptr},
      {"C:", "C:\\WINDOWS", "WINDOWS"},
  };
  // Folders such as x and y are not created here: the result is worked out from the text and the
  // current directory. A bare C: stands for the current directory on that drive, hence C:\WINDOWS.
  for (const Case& t : cases) {
    SCOPED_TRACE(t.path);
    WCHAR buffer[MAX_PATH];
    // Starts non-null, so a call that left the pointer untouched could not pass the null check
    // below.
    WCHAR* filePart = buffer;
    std::u16string path = wide(t.path);
    DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, buffer, &filePart);
    EXPECT_EQ(narrow(buffer), t.full);
    EXPECT_EQ(length, std::string(t.full).size());
    if (t.filePart) {
      // A null pointer is turned into text, so that a wrong answer is reported as a mismatch
      // instead of being dereferenced.
      EXPECT_EQ(filePart ? narrow(filePart) : "(null)", t.filePart);
    } else {
      EXPECT_EQ(filePart, nullptr);
    }
    // length leaves out the NUL, so a buffer of that size is one character short and the answer is
    // the size needed. For C:\WINDOWS\a.txt, 16 characters of room give 17.
    EXPECT_EQ(GetFullPathNameW(path.c_str(), length, buffer, nullptr), length + 1);
  }
  EXPECT_EQ(GetFullPathNameW(u"D:\\x", MAX_PATH, nullptr, nullptr), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));
}

TEST_F(Files, WindowsSystemAndTemporaryFolders) {
  // The three functions share a signature and a size rule, so one table of function pointers
  // covers them.
  struct Case {
    UINT (*query)(LPWSTR, UINT);
    const char16_t* expected;
  } cases[] = {
      {GetWindowsDirectoryW, u"C:\\WINDOWS"},
      {GetSystemDirectoryW, u"C:\\WINDOWS\\system32"},
      {GetSystemWindowsDirectoryW, u"C:\\WINDOWS"},
  };
  for (const Case& t : cases) {
    std::u16string expected = t.expected;
    WCHAR buffer[MAX_PATH];
    EXPECT_EQ(t.query(buffer, MAX_PATH), expected.size());
    EXPECT_EQ(std::u16string(buffer), expected);
    // One character short again: C:\WINDOWS has 10 characters, so a size of 10 has no room for the
    // NUL and the answer is 11.
    EXPECT_EQ(t.query(buffer, static_cast<UINT>(expected.size())), expected.size() + 1);
  }
  WCHAR buffer[MAX_PATH];
  // The folder is reported with a trailing backslash, which makes 16 characters, or 17 with the
  // NUL in a size query.
  EXPECT_EQ(GetTempPathW(0, nullptr), 17u);
  EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 16u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\WINDOWS\\Temp\\");
  char ansi[MAX_PATH];
  EXPECT_EQ(GetTempPathA(MAX_PATH, ansi), 16u);
  EXPECT_STREQ(ansi, "C:\\WINDOWS\\Temp\\");
  EXPECT_EQ(GetSystemDirectoryA(ansi, MAX_PATH), 19u);
  EXPECT_STREQ(ansi, "C:\\WINDOWS\\system32");

  // A Windows path in TMP is honoured; a host path there is not.
  setenv("TMP", "C:\\Data\\tmp", 1);
  // TMP holds 11 characters and the added backslash makes 12. The test does not create the folder,
  // so the answer does not depend on its being there.
  EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 12u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\Data\\tmp\\");
  setenv("TMP", "/tmp", 1);
  GetTempPathW(MAX_PATH, buffer);
  EXPECT_EQ(std::u16string(buffer), u"C:\\WINDOWS\\Temp\\");
  // Left set, the variable could change the temporary folder for later tests in this process.
  unsetenv("TMP");

  WCHAR longName[MAX_PATH];
  // The short-name query returns the path unchanged here, at its full 19 characters.
  EXPECT_EQ(GetShortPathNameW(u"C:\\WINDOWS\\system32", longName, MAX_PATH), 19u);
  EXPECT_EQ(std::u16string(longName), u"C:\\WINDOWS\\system32");
  EXPECT_EQ(GetLongPathNameW(u"C:\\nothing", longName, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ULARGE_INTEGER free, total;
  EXPECT_TRUE(GetDiskFreeSpaceExW(u"C:\\", &free, &total, nullptr));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_EQ(GetDriveTypeW(u"C:\\"), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeW(u"D:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
}

// --- CreateFileW ---

TEST_F(Files, CreationDispositions) {
  struct Case {
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;  // the last error after the call
    const char* content;  // afterwards; nullptr when no file is there
  } cases[] = {
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_NEW, false, true, NO_ERROR, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {CREATE_ALWAYS, false, true, NO_ERROR, ""},
      {OPEN_EXISTING, true, true, NO_ERROR, "old"},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {OPEN_ALWAYS, false, true, NO_ERROR, ""},
      {TRUNCATE_EXISTING, true, true, NO_ERROR, ""},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << t.disposition << (t.exists ? " existing" : " missing"));
    // Clears away what the previous case left. The result is ignored because the file may not be
    // there.
    DeleteFileW(u"C:\\Data\\file.txt");
    // The missing case writes a different file, so that the Data folder exists and the error
    // concerns the file and not its path.
    if (t.exists) writeFile("C:\\Data\\file.txt", "old");
    else writeFile("C:\\Data\\other.txt", "");
    // The sentinel shows that a successful open sets the last error as well: NO_ERROR must replace
    // it, and ERROR_ALREADY_EXISTS comes with a valid handle when an existing file was opened or
    // replaced.
    SetLastError(12345);
    Handle h = openFile("C:\\data\\file.txt", RW, 0, t.disposition);
    EXPECT_EQ(h.valid(), t.opens);
    EXPECT_EQ(GetLastError(), t.error);
    // The open shares nothing, so it is closed before the file is looked at again.
    h.reset();
    EXPECT_EQ(exists("C:\\Data\\file.txt"), t.content != nullptr);
    if (t.content) {
      EXPECT_EQ(readFile("C:\\Data\\file.txt"), t.content);
    }
  }
}

TEST_F(Files, CreateFileErrors) {
  writeFile("C:\\Data\\locked.txt", "keep");
  // Without write permission on the host the file counts as read-only: opening it for writing,
  // replacing it and delete-on-close are denied, while a plain read further down succeeds.
  chmod(hostPath("C:\\Data\\locked.txt").c_str(), 0444);
  struct Case {
    const char* path;
    DWORD access;
    DWORD disposition;
    DWORD flags;
    DWORD error;
  } cases[] = {
      {"C:\\Missing\\file.txt", R, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
      {"C:\\Missing\\file.txt", RW, CREATE_ALWAYS, 0, ERROR_PATH_NOT_FOUND},
      {"C:\\Data\\locked.txt\\x", R, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
      {"C:\\Data\\file.txt", RW, 0, 0, ERROR_INVALID_PARAMETER},
      {"C:\\Data\\file.txt", RW, 6, 0, ERROR_INVALID_PARAMETER},
      {"C:\\Data\\locked.txt", R, TRUNCATE_EXISTING, 0, ERROR_INVALID_PARAMETER},
      {"C:\\Data", R, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
      {"C:\\Data", R, CREATE_NEW, FILE_FLAG_BACKUP_SEMANTICS, ERROR_FILE_EXISTS},
      {"C:\\Data\\locked.txt", W, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
      {"C:\\Data\\locked.txt", R, CREATE_ALWAYS, 0, ERROR_ACCESS_DENIED},
      {"C:\\Data\\locked.txt", R, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, ERROR_ACCESS_DENIED},
      {"C:\\Data\\locked.txt\\", R, OPEN_EXISTING, 0, ERROR_INVALID_NAME},
      {"D:\\file.txt", R, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
  };
  // Dispositions 0 and 6 lie just outside the valid range of 1 to 5, and TRUNCATE_EXISTING is
  // refused without write access. A file used as a folder is a path error, but a separator after a
  // file name is a name error.
  for (const Case& t : cases) {
    SCOPED_TRACE(t.path);
    SetLastError(0);
    // Sharing everything keeps a sharing violation from hiding the error that the case is about.
    Handle h = openFile(t.path, t.access, SRWD, t.disposition, t.flags);
    EXPECT_FALSE(h.valid());
    EXPECT_EQ(GetLastError(), t.error);
  }
  EXPECT_EQ(readFile("C:\\Data\\locked.txt"), "keep");
  Handle reader = openFile("C:\\Data\\locked.txt", R, SR, OPEN_EXISTING);
  EXPECT_TRUE(reader.valid());
  // The same open without FILE_FLAG_BACKUP_SEMANTICS is denied in the table above. The handle it
  // gives is of disk type but cannot be read like a file.
  Handle folder = openFile("C:\\Data", R, SRWD, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  ASSERT_TRUE(folder.valid());
  char byte;
  DWORD got;
  EXPECT_FALSE(ReadFile(folder.h, &byte, 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  EXPECT_EQ(GetFileType(folder.h), static_cast<DWORD>(FILE_TYPE_DISK));
  EXPECT_TRUE(CloseHandle(folder.h));
  // The handle was closed directly to check the result, so the owner is marked empty to keep its
  // destructor from closing it a second time.
  folder.h = INVALID_HANDLE_VALUE;
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x12345678)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Files, ReadOnlyAttributeOnCreateStillLetsTheCreatorWrite) {
  // The attribute governs later opens and not the one that sets it, so this handle can still
  // write.
  Handle h = openFile("C:\\ro.txt", RW, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(h.valid());
  EXPECT_TRUE(writeAll(h.h, "data"));
  h.reset();
  // A new file also carries the archive attribute, so both bits come back.
  EXPECT_EQ(GetFileAttributesW(u"C:\\ro.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_FALSE(openFile("C:\\ro.txt", W, 0, OPEN_EXISTING).valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(readFile("C:\\ro.txt"), "data");
}

// --- share modes ---

struct ShareCase {
  // Two opens conflict when the access of either is missing from the share mode of the other, so a
  // case needs both values for both sides.
  DWORD firstAccess, firstShare, secondAccess, secondShare;
  bool conflict;
};

// Take W, SR then R, SRW: the first shares the reading the second wants, and the second shares the
// writing the first holds, so both open. In W, SRW then R, SR the second does not share writing
// and is turned away.
const ShareCase kShareCases[] = {
    {R, SR, R, SR, false},
    {R, SR, W, SRW, true},  // the first does not share writing
    {R, SRW, W, SRW, false},
    {W, SRW, R, SR, true},  // the second refuses the first's writing
    {W, SR, R, SRW, false},
    {W, SW, W, SW, false},
    {W, SW, R, SRW, true},  // the first does not share reading
    {R, 0, R, SR, true},
    {0, 0, R, 0, false},  // opens without data access take no part
    {R, 0, 0, 0, false},
    {R, SRWD, DELETE, SRWD, false},
    {R, SRW, DELETE, SRWD, true},
    {DELETE, SRWD, R, SRW, true},  // the second refuses the first's delete access
    {RW, SRW, R, SRW, false},
    {R, SR, RW, SRW, true},
};

// Names a failing case in the trace: R, SRW followed by W, SRW gives R/rw then W/rw.
std::string describe(const ShareCase& t) {
  return accessName(t.firstAccess) + "/" + shareName(t.firstShare) + " then " + accessName(t.secondAccess) + "/" +
         shareName(t.secondShare);
}

TEST_F(Files, ShareModesBetweenHandles) {
  writeFile("C:\\shared.txt", "data");
  for (const ShareCase& t : kShareCases) {
    SCOPED_TRACE(describe(t));
    Handle first = openFile("C:\\shared.txt", t.firstAccess, t.firstShare, OPEN_EXISTING);
    ASSERT_TRUE(first.valid());
    SetLastError(0);
    // The upper-case spelling shows that the check goes by the file and not by the text of its
    // path.
    Handle second = openFile("C:\\SHARED.TXT", t.secondAccess, t.secondShare, OPEN_EXISTING);
    EXPECT_EQ(second.valid(), !t.conflict);
    if (t.conflict) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    second.reset();
    first.reset();
    // Closing releases the share: the second open now succeeds alone.
    EXPECT_TRUE(openFile("C:\\shared.txt", t.secondAccess, t.secondShare, OPEN_EXISTING).valid());
  }
  EXPECT_EQ(readFile("C:\\shared.txt"), "data");
}

TEST_F(Files, ConflictingCreateAlwaysLeavesTheFileAlone) {
  writeFile("C:\\kept.txt", "content");
  Handle reader = openFile("C:\\kept.txt", R, SR, OPEN_EXISTING);
  ASSERT_TRUE(reader.valid());
  // The share check has to come before the file is emptied. In the other order the open would
  // still fail, but the content would already be lost.
  EXPECT_FALSE(openFile("C:\\kept.txt", W, SRW, CREATE_ALWAYS).valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(openFile("C:\\kept.txt", W, SRW, TRUNCATE_EXISTING).valid());
  EXPECT_EQ(readFile("C:\\kept.txt"), "content");
}

// Runs `body` in a forked child and returns its exit code (the child's last error or 0).
int inChild(const std::function<int()>& body) {
  pid_t pid = fork();
  // _exit ends the child without running the exit handlers or destructors it inherited from the
  // parent. An exit status keeps the low 8 bits, which is enough for ERROR_SHARING_VIOLATION, 32.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that was killed by a signal gives -1, which matches neither expected code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Files, ShareModesHoldAcrossProcesses) {
  writeFile("C:\\shared.txt", "data");
  for (const ShareCase& t : kShareCases) {
    SCOPED_TRACE(describe(t));
    Handle first = openFile("C:\\shared.txt", t.firstAccess, t.firstShare, OPEN_EXISTING);
    ASSERT_TRUE(first.valid());
    // The parent holds its open while the child makes one, so the conflict must be found through
    // state that both processes see. The raw handle is left open, and the child's exit ends it.
    int code = inChild([&] {
      HANDLE h = CreateFileW(u"C:\\shared.txt", t.secondAccess, t.secondShare, nullptr, OPEN_EXISTING, 0, nullptr);
      return h == INVALID_HANDLE_VALUE ? static_cast<int>(GetLastError()) : 0;
    });
    EXPECT_EQ(code, t.conflict ? ERROR_SHARING_VIOLATION : 0);
  }
  // A child's handle keeps the parent out until the child ends.
  int toParent[2], toChild[2];
  // The two pipes fix the order: the child opens the file and reports y or n, the parent makes its
  // attempts, then sends one byte that lets the child end.
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  pid_t pid = fork();
  if (pid == 0) {
    HANDLE h = CreateFileW(u"C:\\shared.txt", RW, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    char ready = h == INVALID_HANDLE_VALUE ? 'n' : 'y';
    (void)!write(toParent[1], &ready, 1);
    char wait;
    (void)!read(toChild[0], &wait, 1);  // until the parent has tried
    _exit(0);
  }
  char ready = 0;
  // Blocks until the child has reported. Without this wait the parent could reach the file first.
  ASSERT_EQ(read(toParent[0], &ready, 1), 1);
  ASSERT_EQ(ready, 'y');
  EXPECT_FALSE(openFile("C:\\shared.txt", R, SRWD, OPEN_EXISTING).valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileW(u"C:\\shared.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  char go = 'g';
  (void)!write(toChild[1], &go, 1);
  // The child's handle shares nothing, so the parent must wait for the process to end before the
  // last open can succeed.
  waitpid(pid, nullptr, 0);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
  EXPECT_TRUE(openFile("C:\\shared.txt", R, 0, OPEN_EXISTING).valid());
}

// --- delete on close ---

TEST_F(Files, DeleteOnCloseRemovesTheFileAtTheLastClose) {
  Handle doomed = openFile("C:\\WINDOWS\\Temp\\doc.tmp", RW, SRWD, CREATE_ALWAYS,
                           FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_TEMPORARY);
  ASSERT_TRUE(doomed.valid());
  EXPECT_TRUE(writeAll(doomed.h, "scratch"));
  // Others must share deleting while it is open.
  EXPECT_FALSE(openFile("C:\\WINDOWS\\Temp\\doc.tmp", R, SRW, OPEN_EXISTING).valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  Handle other = openFile("C:\\WINDOWS\\Temp\\doc.tmp", R, SRWD, OPEN_EXISTING);
  ASSERT_TRUE(other.valid());
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateHandle(nullptr, doomed.h, nullptr, &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS));

  doomed.reset();
  EXPECT_TRUE(exists("C:\\WINDOWS\\Temp\\doc.tmp"));  // the duplicate still holds the same open
  ASSERT_TRUE(CloseHandle(duplicate));
  EXPECT_TRUE(exists("C:\\WINDOWS\\Temp\\doc.tmp"));  // delete pending: another handle is open
  // Full sharing does not help once the delete is pending, and the error is access denied, not a
  // sharing violation. The handle opened earlier can still read the content.
  EXPECT_FALSE(openFile("C:\\WINDOWS\\Temp\\doc.tmp", R, SRWD, OPEN_EXISTING).valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(readAll(other.h), "scratch");
  other.reset();
  EXPECT_FALSE(exists("C:\\WINDOWS\\Temp\\doc.tmp"));

  // An open of an existing file with delete-on-close needs every other handle to share deleting.
  writeFile("C:\\existing.txt", "x");
  Handle keeper = openFile("C:\\existing.txt", R, SR, OPEN_EXISTING);
  EXPECT_FALSE(openFile("C:\\existing.txt", R, SRWD, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE).valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  keeper.reset();
  // With keeper closed there is nobody left to conflict with, so even a share mode of 0 works. The
  // temporary closes at the end of this statement, and the file is gone by the next line.
  EXPECT_TRUE(openFile("C:\\existing.txt", R, 0, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE).valid());
  EXPECT_FALSE(exists("C:\\existing.txt"));
}

TEST_F(Files, DeleteOnCloseFollowsARename) {
  Handle h = openFile("C:\\first.tmp", RW, SRWD, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_TRUE(h.valid());
  // The rename is allowed while the file is open because the handle shares deleting.
  ASSERT_TRUE(MoveFileW(u"C:\\first.tmp", u"C:\\second.tmp"));
  // Puts another file under the old name, so a delete by the path remembered from the open would
  // remove the wrong one.
  writeFile("C:\\first.tmp", "a new file under the old name");
  h.reset();
  EXPECT_FALSE(exists("C:\\second.tmp"));
  EXPECT_EQ(readFile("C:\\first.tmp"), "a new file under the old name");
}

// --- reading, writing, positions, sizes, times ---

TEST_F(Files, ReadWriteAndPositions) {
  Handle h = openFile("C:\\io.bin", RW, 0, CREATE_NEW);
  ASSERT_TRUE(h.valid());
  EXPECT_TRUE(writeAll(h.h, "hello world"));
  EXPECT_EQ(SetFilePointer(h.h, 0, nullptr, FILE_CURRENT), 11u);
  // Five back from the end of 11 bytes is 6, the start of world.
  EXPECT_EQ(SetFilePointer(h.h, -5, nullptr, FILE_END), 6u);
  char buffer[16] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(h.h, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "world");
  EXPECT_TRUE(ReadFile(h.h, buffer, sizeof buffer, &got, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(got, 0u);

  SetLastError(0);
  // From position 11 this would land at -9, so the move is refused and the position stays.
  EXPECT_EQ(SetFilePointer(h.h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(SetFilePointer(h.h, 0, nullptr, FILE_CURRENT), 11u);  // unchanged
  EXPECT_EQ(SetFilePointer(h.h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Past 4 GiB with the high part (the file stays sparse).
  LONG high = 1;
  // The high part counts units of 4 GiB, so 1 and 0x10 together make 0x100000010. On return, high
  // holds the upper half of the new position.
  EXPECT_EQ(SetFilePointer(h.h, 0x10, &high, FILE_BEGIN), 0x10u);
  EXPECT_EQ(high, 1);
  EXPECT_TRUE(SetEndOfFile(h.h));
  DWORD sizeHigh = 0;
  EXPECT_EQ(GetFileSize(h.h, &sizeHigh), 0x10u);
  EXPECT_EQ(sizeHigh, 1u);
  LARGE_INTEGER size;
  EXPECT_TRUE(GetFileSizeEx(h.h, &size));
  EXPECT_EQ(size.QuadPart, 0x100000010LL);
  LARGE_INTEGER to, now;
  to.QuadPart = 5;
  EXPECT_TRUE(SetFilePointerEx(h.h, to, &now, FILE_BEGIN));
  // Cuts the file at the current position, which was just set to 5, so hello remains.
  EXPECT_TRUE(SetEndOfFile(h.h));
  EXPECT_EQ(GetFileSize(h.h, nullptr), 5u);
  EXPECT_TRUE(FlushFileBuffers(h.h));
  EXPECT_EQ(GetFileType(h.h), static_cast<DWORD>(FILE_TYPE_DISK));
  h.reset();
  EXPECT_EQ(readFile("C:\\io.bin"), "hello");

  // An OVERLAPPED gives the offset of a transfer on a synchronous handle.
  Handle again = openFile("C:\\io.bin", R, SR, OPEN_EXISTING);
  OVERLAPPED at = {};
  at.Offset = 1;
  EXPECT_TRUE(ReadFile(again.h, buffer, 3, &got, &at));
  EXPECT_EQ(std::string(buffer, got), "ell");
  // A read at a given offset moves the handle's own position too: 1 plus the 3 bytes read is 4.
  EXPECT_EQ(SetFilePointer(again.h, 0, nullptr, FILE_CURRENT), 4u);
  at.Offset = 50;
  // Past the end, a read with an OVERLAPPED fails with ERROR_HANDLE_EOF, whereas the plain read
  // above succeeded with 0 bytes.
  EXPECT_FALSE(ReadFile(again.h, buffer, 3, &got, &at));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
}

TEST_F(Files, AccessRightsOfAHandle) {
  writeFile("C:\\rights.txt", "abc");
  Handle reader = openFile("C:\\rights.txt", R, SRW, OPEN_EXISTING);
  // Both opens share reading and writing, so they can exist together and the denials below come
  // from the access of each handle, not from sharing.
  Handle writer = openFile("C:\\rights.txt", W, SRW, OPEN_EXISTING);
  ASSERT_TRUE(reader.valid() && writer.valid());
  char buffer[4];
  // Starts at 7, so the later check for 0 shows that the failed write reset the count.
  DWORD count = 7;
  EXPECT_FALSE(WriteFile(reader.h, "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(SetEndOfFile(reader.h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(FlushFileBuffers(reader.h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(ReadFile(writer.h, buffer, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  FILETIME time = {0x12345678, 0x01D00000};
  EXPECT_FALSE(SetFileTime(reader.h, nullptr, nullptr, &time));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // A null pointer leaves that time as it is, so just the last write time changes here.
  EXPECT_TRUE(SetFileTime(writer.h, nullptr, nullptr, &time));
  FILETIME written;
  EXPECT_TRUE(GetFileTime(reader.h, nullptr, nullptr, &written));
  EXPECT_EQ(written.dwHighDateTime, time.dwHighDateTime);
  // Both halves must match exactly, so the time has to survive at the full FILETIME resolution of
  // 100 nanoseconds.
  EXPECT_EQ(written.dwLowDateTime, time.dwLowDateTime);
  BY_HANDLE_FILE_INFORMATION info;
  EXPECT_TRUE(GetFileInformationByHandle(reader.h, &info));
  EXPECT_EQ(info.nFileSizeLow, 3u);
  EXPECT_EQ(info.ftLastWriteTime.dwLowDateTime, time.dwLowDateTime);
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x4321), buffer, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// --- delete, move, copy, folders, attributes ---

TEST_F(Files, DeleteFile) {
  writeFile("C:\\Data\\a.txt", "a");
  writeFile("C:\\Data\\ro.txt", "r");
  // On a POSIX host, removing a name depends on the folder's permissions and not on the file's
  // mode, so the refusal for this file has to be made by DeleteFileW.
  chmod(hostPath("C:\\Data\\ro.txt").c_str(), 0444);
  struct Case {
    const char* path;
    DWORD error;
  } cases[] = {
      {"C:\\Data\\missing.txt", ERROR_FILE_NOT_FOUND},
      {"C:\\Nowhere\\missing.txt", ERROR_PATH_NOT_FOUND},
      {"C:\\Data", ERROR_ACCESS_DENIED},
      {"C:\\Data\\ro.txt", ERROR_ACCESS_DENIED},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.path);
    EXPECT_FALSE(DeleteFileW(wide(t.path).c_str()));
    EXPECT_EQ(GetLastError(), t.error);
  }
  EXPECT_TRUE(exists("C:\\Data\\ro.txt"));
  {
    // This handle shares reading and writing but not deleting, which is enough to block the
    // delete.
    Handle open = openFile("C:\\Data\\a.txt", R, SRW, OPEN_EXISTING);
    EXPECT_FALSE(DeleteFileW(u"C:\\Data\\A.TXT"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  Handle sharing = openFile("C:\\Data\\a.txt", R, SRWD, OPEN_EXISTING);
  // With deleting shared, the name disappears at once even though a handle is still open.
  EXPECT_TRUE(DeleteFileW(u"C:\\Data\\A.TXT"));
  EXPECT_FALSE(exists("C:\\Data\\a.txt"));
  EXPECT_EQ(readAll(sharing.h), "a");  // an open handle keeps its data
}

TEST_F(Files, MoveFile) {
  writeFile("C:\\Data\\from.txt", "from");
  writeFile("C:\\Data\\to.txt", "to");
  EXPECT_FALSE(MoveFileW(u"C:\\Data\\from.txt", u"C:\\Data\\to.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(MoveFileW(u"C:\\Data\\missing.txt", u"C:\\Data\\x.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(MoveFileW(u"C:\\Data\\from.txt", u"C:\\Nowhere\\x.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  {
    Handle open = openFile("C:\\Data\\from.txt", R, SRW, OPEN_EXISTING);
    // Replacing the target is allowed by the flag, so the failure comes from the open source: a
    // rename needs its handles to share deleting.
    EXPECT_FALSE(MoveFileExW(u"C:\\Data\\from.txt", u"C:\\Data\\to.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  EXPECT_TRUE(MoveFileExW(u"C:\\Data\\from.txt", u"C:\\Data\\to.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(readFile("C:\\Data\\to.txt"), "from");
  EXPECT_FALSE(exists("C:\\Data\\from.txt"));

  // A change of case only renames to the new spelling.
  EXPECT_TRUE(MoveFileW(u"C:\\Data\\to.txt", u"C:\\Data\\To.TXT"));
  struct stat st;
  // stat asks the host for the exact spelling; a lookup that ignores case would accept either
  // name.
  EXPECT_EQ(stat((c() + "/Data/To.TXT").c_str(), &st), 0);
  EXPECT_NE(stat((c() + "/Data/to.txt").c_str(), &st), 0);

  // Folders move with what they hold.
  writeFile("C:\\Tree\\leaf.txt", "leaf");
  EXPECT_TRUE(MoveFileW(u"C:\\Tree", u"C:\\Data\\Moved"));
  EXPECT_EQ(readFile("C:\\Data\\Moved\\leaf.txt"), "leaf");
  // A null target with this flag asks for a delete at the next restart, which is refused here.
  EXPECT_FALSE(MoveFileExW(u"C:\\Data\\To.TXT", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
}

TEST_F(Files, CopyFile) {
  writeFile("C:\\Data\\src.txt", "source");
  writeFile("C:\\Data\\dst.txt", "old");
  // TRUE makes the copy fail if the target exists, and the old content has to stay.
  EXPECT_FALSE(CopyFileW(u"C:\\Data\\src.txt", u"C:\\Data\\dst.txt", TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(readFile("C:\\Data\\dst.txt"), "old");
  EXPECT_TRUE(CopyFileW(u"C:\\Data\\src.txt", u"C:\\Data\\dst.txt", FALSE));
  EXPECT_EQ(readFile("C:\\Data\\dst.txt"), "source");
  EXPECT_FALSE(CopyFileW(u"C:\\Data\\nothing.txt", u"C:\\Data\\new.txt", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(exists("C:\\Data\\new.txt"));
  // Names differing in case are one file here. Opening the target for replacement would empty the
  // source, so the content is checked again afterwards.
  EXPECT_FALSE(CopyFileW(u"C:\\Data\\src.txt", u"C:\\Data\\SRC.txt", FALSE));  // onto itself
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(readFile("C:\\Data\\src.txt"), "source");
  EXPECT_FALSE(CopyFileW(u"C:\\Data", u"C:\\Data\\copy", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  {
    // The writer shares reading, so the refusal comes from the other side: the copy does not
    // accept a writer on its source.
    Handle writer = openFile("C:\\Data\\src.txt", W, SRW, OPEN_EXISTING);
    EXPECT_FALSE(CopyFileW(u"C:\\Data\\src.txt", u"C:\\Data\\busy.txt", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  // The copy keeps the read-only attribute and the last write time.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Data\\src.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(CopyFileW(u"C:\\Data\\src.txt", u"C:\\Data\\ro-copy.txt", TRUE));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\ro-copy.txt"),
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  WIN32_FILE_ATTRIBUTE_DATA a, b;
  ASSERT_TRUE(GetFileAttributesExW(u"C:\\Data\\src.txt", GetFileExInfoStandard, &a));
  ASSERT_TRUE(GetFileAttributesExW(u"C:\\Data\\ro-copy.txt", GetFileExInfoStandard, &b));
  EXPECT_EQ(a.ftLastWriteTime.dwLowDateTime, b.ftLastWriteTime.dwLowDateTime);
  EXPECT_EQ(b.nFileSizeLow, 6u);
}

TEST_F(Files, Folders) {
  EXPECT_TRUE(CreateDirectoryW(u"C:\\New", nullptr));
  // Differs from the existing folder only in case, so it counts as the same name.
  EXPECT_FALSE(CreateDirectoryW(u"C:\\new", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\Missing\\Deeper", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // This path has 251 characters, less than MAX_PATH, yet it is refused. A folder must leave room
  // for an 8.3 file name of 12 characters, so its limit is lower.
  EXPECT_FALSE(CreateDirectoryW(wide("C:\\" + std::string(MAX_PATH - 12, 'f')).c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  writeFile("C:\\New\\inside.txt", "");
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\New"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\New\\inside.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Gone"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Emptying the folder turns the refusal seen above into a success; both calls use a different
  // case from the one on disk.
  EXPECT_TRUE(DeleteFileW(u"C:\\NEW\\INSIDE.TXT"));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\new"));
  EXPECT_FALSE(exists("C:\\New"));
}

TEST_F(Files, Attributes) {
  writeFile("C:\\Data\\file.txt", "12345");
  struct Case {
    const char* path;
    DWORD attributes;
    DWORD error;
  } cases[] = {
      {"C:\\Data\\file.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
      {"C:\\data", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"C:\\", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"C:\\Data\\none.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"C:\\None\\none.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"C:\\Data\\file.txt\\", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.path);
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesW(wide(t.path).c_str()), t.attributes);
    // The error is compared for failing cases alone, as a successful query need not set it.
    if (t.error) {
      EXPECT_EQ(GetLastError(), t.error);
    }
  }
  // set is passed in and get is what must come back. FILE_ATTRIBUTE_NORMAL stands for no other
  // attribute, so setting it also clears read-only from the step before.
  struct Change {
    DWORD set, get;
  } changes[] = {
      {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},
      {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_ARCHIVE},  // hidden is not kept
  };
  for (const Change& t : changes) {
    EXPECT_TRUE(SetFileAttributesW(u"C:\\Data\\file.txt", t.set));
    EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\file.txt"), t.get);
  }
  // Writing marks a file archived again.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Data\\file.txt", FILE_ATTRIBUTE_NORMAL));
  Handle h = openFile("C:\\Data\\file.txt", W, 0, OPEN_EXISTING);
  EXPECT_TRUE(writeAll(h.h, "x"));
  h.reset();
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\file.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  WIN32_FILE_ATTRIBUTE_DATA data;
  EXPECT_TRUE(GetFileAttributesExW(u"C:\\Data\\file.txt", GetFileExInfoStandard, &data));
  // OPEN_EXISTING does not truncate, so writing one byte over 12345 leaves the size at 5.
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  // This value is the upper bound of the enumeration and not a level that can be queried.
  EXPECT_FALSE(GetFileAttributesExW(u"C:\\Data\\file.txt", GetFileExMaxInfoLevel, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// --- Find* ---

std::vector<std::string> findAll(const std::string& pattern, DWORD* error) {
  // Names are collected in listing order, and error receives whatever ended the search. That is
  // the error of FindFirstFileW if nothing was found, in which case the list is empty, and
  // otherwise the error of the last FindNextFileW.
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(wide(pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return names;
  }
  do names.push_back(narrow(data.cFileName));
  while (FindNextFileW(find, &data));
  *error = GetLastError();
  // Closing comes after the error has been saved, since it could change the last error.
  FindClose(find);
  return names;
}

TEST_F(Files, FindMatchesWindowsWildcards) {
  // The names have no dot, one dot or two, and an extension in either case, so that the patterns
  // have near misses as well as matches.
  for (const char* name : {"readme", "a.txt", "b.TXT", "archive.tar.gz", "ab", "abc", "x.y.z", "ab.c"})
    writeFile(std::string("C:\\Find\\") + name, "1234");
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Find\\sub", nullptr));
  using Names = std::vector<std::string>;
  // Lists are compared in order, so this order is part of the test. A dot sorts before letters,
  // which puts a.txt ahead of ab.
  const Names all = {".", "..", "a.txt", "ab", "ab.c", "abc", "archive.tar.gz", "b.TXT", "readme", "sub", "x.y.z"};
  struct Case {
    const char* pattern;
    Names names;  // in listing order; empty when nothing matches
  } cases[] = {
      {"*", all},
      {"*.*", all},
      {"*.", {".", "..", "ab", "abc", "readme", "sub"}},
      {"*.txt", {"a.txt", "b.TXT"}},
      {"*.TXT", {"a.txt", "b.TXT"}},
      {"*.gz", {"archive.tar.gz"}},
      {"*.tar", {}},
      {"a?", {"ab"}},
      {"ab?", {"ab", "abc"}},
      {"a?.txt", {"a.txt"}},
      {"ab.*", {"ab", "ab.c"}},
      {"x.*", {"x.y.z"}},
      {"*z", {"archive.tar.gz", "x.y.z"}},
      {"?", {}},
      {"README", {"readme"}},
      {"*b*", {"ab", "ab.c", "abc", "b.TXT", "sub"}},
      {"sub", {"sub"}},
  };
  // *.* also takes names without a dot, and *. takes just those. A question mark at the end of a
  // name may stand for nothing, so ab? finds both ab and abc, and ab.* finds the bare ab. A lone ?
  // still does not match the dot entries.
  for (const Case& t : cases) {
    SCOPED_TRACE(t.pattern);
    DWORD error = 0;
    Names found = findAll(std::string("C:\\Find\\") + t.pattern, &error);
    EXPECT_EQ(found, t.names);
    // A search that matched something runs until ERROR_NO_MORE_FILES. One without a match already
    // fails in its first call.
    EXPECT_EQ(error, static_cast<DWORD>(t.names.empty() ? ERROR_FILE_NOT_FOUND : ERROR_NO_MORE_FILES));
  }
}

TEST_F(Files, FindReportsEntriesAndErrors) {
  writeFile("C:\\Find\\data.bin", std::string(300, 'x'));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Find\\sub", nullptr));
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"C:\\find\\*.bin", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(data.cFileName), u"data.bin");
  // The entry carries no separate 8.3 name.
  EXPECT_EQ(data.cAlternateFileName[0], 0);
  EXPECT_EQ(data.nFileSizeLow, 300u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
  EXPECT_FALSE(FindNextFileW(find, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(find));
  EXPECT_FALSE(FindClose(find));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // Among the entries made here s* matches sub alone, so the first result is the folder.
  find = FindFirstFileW(u"C:\\Find\\s*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  FindClose(find);

  DWORD error = 0;
  std::vector<std::string> root = findAll("C:\\*", &error);
  EXPECT_EQ(std::count(root.begin(), root.end(), "."), 0) << "the root lists no dot entries";
  EXPECT_EQ(findAll("C:\\Missing\\*", &error), std::vector<std::string>{});
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // A trailing separator leaves no name to match, so nothing is found although the folder exists.
  EXPECT_EQ(findAll("C:\\Find\\", &error), std::vector<std::string>{});
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Find"));
  EXPECT_EQ(findAll("*.bin", &error), std::vector<std::string>{"data.bin"});
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));

  WIN32_FIND_DATAA ansi;
  find = FindFirstFileA("C:\\Find\\*.bin", &ansi);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(ansi.cFileName, "data.bin");
  FindClose(find);
}

// --- temporary files ---

TEST_F(Files, TempFileNames) {
  WCHAR name[MAX_PATH];
  // The prefix is cut to three characters, so QVMX appears as QVM in the name. A number of 0 asks
  // for a free number and creates the file.
  UINT number = GetTempFileNameW(u"C:\\WINDOWS\\Temp\\", u"QVMX", 0, name);
  ASSERT_NE(number, 0u);
  std::string made = narrow(name);
  EXPECT_TRUE(std::regex_match(made, std::regex(R"(C:\\WINDOWS\\Temp\\QVM[0-9A-F]{4}\.TMP)"))) << made;
  // The folder takes 16 characters and the prefix 3, so the four hex digits begin at 19. They must
  // equal the returned number.
  EXPECT_EQ(made.substr(19, 4), [&] {
    char hex[5];
    snprintf(hex, sizeof hex, "%04X", number);
    return std::string(hex);
  }());
  EXPECT_TRUE(exists(made));

  // A number given forms the name only.
  EXPECT_EQ(GetTempFileNameW(u"C:\\WINDOWS\\Temp", u"ab", 0x1234, name), 0x1234u);
  EXPECT_EQ(narrow(name), "C:\\WINDOWS\\Temp\\ab1234.TMP");
  EXPECT_FALSE(exists("C:\\WINDOWS\\Temp\\ab1234.TMP"));

  // A name in use is passed over for the next number.
  writeFile("C:\\WINDOWS\\Temp\\QVM0041.TMP", "taken");
  // Sets where the search begins, so the first candidate is the name just taken and the result can
  // be predicted.
  QvSetNextTempFileNumber(0x41);
  EXPECT_EQ(GetTempFileNameW(u"C:\\WINDOWS\\Temp\\", u"QVM", 0, name), 0x42u);
  EXPECT_EQ(narrow(name), "C:\\WINDOWS\\Temp\\QVM0042.TMP");
  EXPECT_EQ(readFile("C:\\WINDOWS\\Temp\\QVM0041.TMP"), "taken");

  EXPECT_EQ(GetTempFileNameW(u"C:\\Missing", u"QVM", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // The folder has 253 characters. A separator and an 11-character name would make 265, which is
  // more than MAX_PATH holds.
  EXPECT_EQ(GetTempFileNameW(wide("C:\\" + std::string(250, 'd')).c_str(), u"QVM", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));

  char ansi[MAX_PATH];
  EXPECT_NE(GetTempFileNameA("C:\\WINDOWS\\Temp\\", "QVA", 0, ansi), 0u);
  EXPECT_TRUE(exists(ansi));
}

TEST_F(Files, TempFileNamesAreUniqueAcrossThreadsAndProcesses) {
  const int threads = 8, each = 40;
  QvSetNextTempFileNumber(1);  // every creator starts close to the others and must pass them over
  // The outer list gets its full size before the threads start, and each thread appends to its own
  // element, so no lock is needed.
  std::vector<std::vector<std::string>> made(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    workers.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) {
        WCHAR name[MAX_PATH];
        // A failed call adds nothing, so it shows up as a list shorter than 40.
        if (GetTempFileNameW(u"C:\\WINDOWS\\Temp\\", u"THR", 0, name)) made[t].push_back(narrow(name));
      }
    });
  }
  for (auto& worker : workers) worker.join();
  std::set<std::string> names;
  for (auto& list : made) {
    EXPECT_EQ(list.size(), static_cast<size_t>(each));
    names.insert(list.begin(), list.end());
  }
  // A name handed out twice would collapse in the set, so a size of 8 times 40, or 320, proves
  // that all are distinct.
  EXPECT_EQ(names.size(), static_cast<size_t>(threads * each));

  // Processes starting from the same number each get names of their own.
  const int children = 4;
  std::vector<int> fds;
  std::vector<pid_t> pids;
  for (int p = 0; p < children; ++p) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(pipeFds[0]);
      // Set after the fork, so all four children begin at 0x500 and compete for the same names.
      QvSetNextTempFileNumber(0x500);
      for (int i = 0; i < each; ++i) {
        WCHAR name[MAX_PATH];
        // An expectation that failed in the child would not reach the parent's results, so the
        // failure is passed on as exit code 1.
        if (!GetTempFileNameW(u"C:\\WINDOWS\\Temp\\", u"PRC", 0, name)) _exit(1);
        std::string line = narrow(name) + "\n";
        (void)!write(pipeFds[1], line.data(), line.size());
      }
      _exit(0);
    }
    // The parent must give up its copy of the write end, or the read loop below would not see the
    // end of the data after the child exits.
    close(pipeFds[1]);
    fds.push_back(pipeFds[0]);
    pids.push_back(pid);
  }
  std::string all;
  // The pipes are drained before the children are waited for, so a child blocked on a full pipe
  // could still finish.
  for (int fd : fds) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, n);
    close(fd);
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> fromChildren;
  size_t lines = 0;
  // Counts lines that end in a newline; start moves to just past the newline after each one.
  for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1, ++lines)
    fromChildren.insert(all.substr(start, end - start));
  EXPECT_EQ(lines, static_cast<size_t>(children * each));
  // Fewer distinct names than lines would mean that two calls got the same name.
  EXPECT_EQ(fromChildren.size(), lines);
}

// --- ANSI forms ---

TEST_F(Files, AnsiFormsUseCodePage1252) {
  // In code page 1252, byte 0xE9 is an accented e and 0x80 the euro sign. The host name must hold
  // them as two and three bytes of UTF-8, so a plain copy of the bytes would not pass.
  HANDLE h = CreateFileA("C:\\caf\xe9 \x80.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  struct stat st;
  EXPECT_EQ(stat((c() + "/caf\xc3\xa9 \xe2\x82\xac.txt").c_str(), &st), 0);  // UTF-8 on the host
  // Case is ignored beyond ASCII as well: 0xC9 is the capital form of 0xE9.
  EXPECT_EQ(GetFileAttributesA("C:\\CAF\xc9 \x80.TXT"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  char full[MAX_PATH];
  char* part = nullptr;
  EXPECT_EQ(GetFullPathNameA("C:\\x\\caf\xe9", MAX_PATH, full, &part), 9u);
  EXPECT_STREQ(part, "caf\xe9");
  EXPECT_TRUE(DeleteFileA("C:\\caf\xe9 \x80.txt"));
  EXPECT_EQ(GetFileAttributesA("C:\\caf\xe9 \x80.txt"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
