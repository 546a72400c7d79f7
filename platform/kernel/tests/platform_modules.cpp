// Loading modules: search rules, reference counts, entry-point calls, exports and file names.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "qvtesting/machine_fixture.h"

namespace {

using qvtest::narrow;
using qvtest::wide;

const char kFolder[] = "C:\\Program Files\\Qv Test";
// Tests compare returned file names with this text character by character, so its folder and
// upper-case name must stay equal to what SetUp() passes to installBuilt.
const char16_t kTestMod[] = u"C:\\Program Files\\Qv Test\\TESTMOD.DLL";
const char16_t kLoader[] = u"C:\\Program Files\\Qv Test\\LOADER.DLL";

typedef HMODULE(WINAPI* LoaderLoadProc)(LPCWSTR);
typedef int(WINAPI* IntProc)(void);
typedef int(WINAPI* AddProc)(int, int);
typedef HINSTANCE(WINAPI* InstanceProc)(void);

// GetProcAddress as a typed function pointer (through the generic function type the compiler
// accepts for any cast).
template <class F>
F procedure(HMODULE module, LPCSTR name) {
  // A null result stays null through both casts, so callers can test the typed pointer for a
  // missing export.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Every test starts with TESTMOD.DLL and LOADER.DLL in kFolder and nothing loaded by the fixture.
// The tests watch entry-point calls through TESTMOD's log, which gains an "A" for an attach and a
// "D" for a detach, so the order and number of letters show when reference counts left or reached
// zero.
class ModuleTest : public qvtest::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    installBuilt("TESTMOD.DLL", kFolder);
    installBuilt("LOADER.DLL", kFolder);
  }

  // The log accumulates over a whole test and is shared by all copies of TESTMOD.DLL. It reads as
  // empty while no entry point has run.
  std::string testmodLog() const { return readFile("C:\\testmod.log"); }

  // The string is built from the returned length, so a failed call, which returns 0, gives an
  // empty string. A null module asks for the main program's path.
  std::u16string fileName(HMODULE module) const {
    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return std::u16string(path, n);
  }

  // Loads `name` from inside LOADER.DLL, so that a bare name searches LOADER's folder.
  HMODULE loadFromLoader(HMODULE loader, LPCWSTR name) const {
    // A missing LoaderLoad export also gives null, so the caller sees it as a failed load.
    auto load = procedure<LoaderLoadProc>(loader, "LoaderLoad");
    return load ? load(name) : nullptr;
  }
};

TEST_F(ModuleTest, OneAttachAndOneDetachAcrossTwoLoadsByPathAndBareName) {
  HMODULE byPath = LoadLibraryW(kTestMod);
  ASSERT_NE(byPath, nullptr) << GetLastError();
  EXPECT_EQ(testmodLog(), "A");
  auto instance = procedure<InstanceProc>(byPath, "TestInstance");
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance(), byPath) << "DllMain receives the module's own handle";

  HMODULE loader = LoadLibraryW(kLoader);
  ASSERT_NE(loader, nullptr) << GetLastError();
  // This load takes a second reference to the module already loaded by path. The count goes from 1
  // to 2, so the entry point is not called again and the log stays "A".
  HMODULE byName = loadFromLoader(loader, u"testmod");  // bare, without extension, other case
  EXPECT_EQ(byName, byPath);
  EXPECT_EQ(testmodLog(), "A");

  // The first release brings the count from 2 to 1, so no detach may be logged yet.
  EXPECT_TRUE(FreeLibrary(byName));
  EXPECT_EQ(testmodLog(), "A");
  // GetModuleHandleW takes no reference, so the FreeLibrary that follows is still the last one and
  // logs the "D".
  EXPECT_EQ(GetModuleHandleW(u"TESTMOD.DLL"), byPath);
  EXPECT_TRUE(FreeLibrary(byPath));
  EXPECT_EQ(testmodLog(), "AD");
  // The last error is cleared first, so that a value left by an earlier call can't satisfy the
  // check.
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(u"TESTMOD.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  // The handle is stale by now and has to be rejected as a value, with an error that differs from
  // the one for an unknown name.
  EXPECT_FALSE(FreeLibrary(byPath));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(FreeLibrary(loader));
}

TEST_F(ModuleTest, BareNameSearchesTheCallersFolderThenSystem32Only) {
  // The test program's own folder and the build's bin folder are not searched.
  SetLastError(0);
  // The only copies so far are in kFolder, which is not searched for a call made from the test
  // program itself.
  EXPECT_EQ(LoadLibraryW(u"TESTMOD.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));

  installBuilt("TESTMOD.DLL", "C:\\WINDOWS\\system32");
  HMODULE fromSystem = LoadLibraryW(u"TESTMOD.DLL");
  ASSERT_NE(fromSystem, nullptr) << GetLastError();
  EXPECT_EQ(narrow(fileName(fromSystem)), "C:\\WINDOWS\\system32\\TESTMOD.DLL");

  // LOADER.DLL finds the copy beside itself before the system one: another file, another module.
  HMODULE loader = LoadLibraryW(kLoader);
  ASSERT_NE(loader, nullptr);
  // A module with this base name is already loaded from system32, yet the search from LOADER's
  // folder must win. Modules are therefore told apart by their file and not by base name alone.
  HMODULE beside = loadFromLoader(loader, u"TESTMOD.DLL");
  ASSERT_NE(beside, nullptr);
  EXPECT_NE(beside, fromSystem);
  EXPECT_EQ(fileName(beside), kTestMod);
  // Both copies write to the same log, so two separate modules give two attaches.
  EXPECT_EQ(testmodLog(), "AA");

  EXPECT_TRUE(FreeLibrary(beside));
  EXPECT_TRUE(FreeLibrary(fromSystem));
  EXPECT_TRUE(FreeLibrary(loader));
  EXPECT_EQ(testmodLog(), "AADD");
}

TEST_F(ModuleTest, AProgramInTheMachineLoadsFromItsOwnFolder) {
  installBuilt("CHILD.EXE", kFolder);
  // The quotes keep the spaces in the path from splitting the program name. The line is an array
  // because CreateProcessW requires a command line it may modify.
  WCHAR line[] = u"\"C:\\Program Files\\Qv Test\\CHILD.EXE\" /load TESTMOD";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) << GetLastError();
  // The log is read only after this wait, since the detach is written while the child is ending.
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  // Starting from 1 keeps a failed GetExitCodeProcess from looking like the child's success code
  // 0.
  DWORD code = 1;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 0u) << "the child's LoadLibraryW failed with this error";
  EXPECT_EQ(testmodLog(), "AD") << "attached on load, detached when the program ended";
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST_F(ModuleTest, GetProcAddressFindsPlainDecoratedAndOrdinalExportsOnly) {
  HMODULE module = LoadLibraryW(kTestMod);
  ASSERT_NE(module, nullptr);

  auto plain = procedure<IntProc>(module, "TestPlain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain(), 42);
  // The stdcall decoration is a leading underscore and the size of the arguments in bytes: two
  // 4-byte ints give @8.
  auto decorated = procedure<AddProc>(module, "_TestDecorated@8");
  ASSERT_NE(decorated, nullptr);
  EXPECT_EQ(decorated(2, 3), 5);
  // A pointer value that fits in 16 bits is taken as an ordinal and is not read as a string.
  auto ordinal = procedure<IntProc>(module, reinterpret_cast<LPCSTR>(5));
  ASSERT_NE(ordinal, nullptr);
  EXPECT_EQ(ordinal(), 7);

  const char* missing[] = {
      "TestMissing",       // no such symbol
      "_TestMissing@4",    // decorated, and still missing
      "TestHidden",        // defined but not exported
      "GetLastError",      // exported by a module TESTMOD depends on, not by TESTMOD
      "TestDecorated@8",   // not the stdcall decoration
      "_TestDecorated@x",  // not a byte count
  };
  for (const char* name : missing) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND)) << name;
  }
  // Ordinal 0 has the same bits as a null name, so it must fail cleanly like 6, which TESTMOD
  // doesn't export.
  for (ULONG_PTR number : {ULONG_PTR(0), ULONG_PTR(6)}) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(number)), nullptr) << number;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND)) << number;
  }
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(0x1234), "TestPlain"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleTest, LoadFailuresReportTheWindowsErrors) {
  // This file exists but holds plain text, which separates ERROR_BAD_EXE_FORMAT from the errors
  // for files that can't be found.
  writeFile("C:\\Program Files\\Qv Test\\TEXT.DLL", "not a module\n");
  installBuilt("REFUSE.DLL", kFolder);
  struct Case {
    const char16_t* name;
    DWORD error;
  } cases[] = {
      {u"C:\\Program Files\\Qv Test\\MISSING.DLL", ERROR_MOD_NOT_FOUND},
      {u"C:\\No Such Folder\\TESTMOD.DLL", ERROR_MOD_NOT_FOUND},
      {u"MISSING.DLL", ERROR_MOD_NOT_FOUND},
      {u"C:\\Program Files\\Qv Test", ERROR_MOD_NOT_FOUND},  // a folder (".DLL" is appended)
      {u"", ERROR_MOD_NOT_FOUND},
      {u"C:\\Program Files\\Qv Test\\TEXT.DLL", ERROR_BAD_EXE_FORMAT},
      {u"C:\\Program Files\\Qv Test\\REFUSE.DLL", ERROR_DLL_INIT_FAILED},
  };
  // REFUSE.DLL must stay in the table exactly once, because the log check after the loop expects a
  // single attach and detach pair.
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(c.name), nullptr) << narrow(c.name);
    EXPECT_EQ(GetLastError(), c.error) << narrow(c.name);
  }
  EXPECT_EQ(readFile("C:\\refuse.log"), "AD") << "a refused attach is followed by a detach";
  EXPECT_EQ(GetModuleHandleW(u"REFUSE.DLL"), nullptr) << "and the module is unloaded";
  SetLastError(0);
  // A null name is a bad parameter, while the empty name in the table is a module that isn't
  // found.
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(ModuleTest, DataFileLoadsDoNotRunTheEntryPoint) {
  HMODULE data = LoadLibraryExW(kTestMod, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr) << GetLastError();
  EXPECT_TRUE(FreeLibrary(data));
  // This handle is kept open on purpose, so that the normal load below meets a module that is
  // mapped but has not been attached.
  HMODULE unresolved = LoadLibraryExW(kTestMod, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(unresolved, nullptr) << GetLastError();
  EXPECT_EQ(testmodLog(), "");
  // A normal load of the same file attaches it then.
  HMODULE normal = LoadLibraryW(kTestMod);
  // The same handle comes back, and the attach that was left out earlier happens now.
  EXPECT_EQ(normal, unresolved);
  EXPECT_EQ(testmodLog(), "A");
  // Two references are held, one for each load, and both must be released before the log is
  // checked for the detach.
  EXPECT_TRUE(FreeLibrary(normal));
  EXPECT_TRUE(FreeLibrary(unresolved));
  EXPECT_EQ(testmodLog(), "AD");
}

TEST_F(ModuleTest, ModuleHandlesAreFoundByNamePathAndAddress) {
  HMODULE module = LoadLibraryW(kTestMod);
  ASSERT_NE(module, nullptr);
  // Lookup ignores case, accepts a name without its extension and takes either kind of slash in a
  // full path.
  for (const char16_t* name : {u"TESTMOD.DLL", u"testmod.dll", u"TestMod", u"c:\\PROGRAM FILES\\qv test\\testmod.dll",
                               u"C:/Program Files/Qv Test/TESTMOD.DLL"})
    EXPECT_EQ(GetModuleHandleW(name), module) << narrow(name);
  // A full path must match the folder too, not just the base name of a loaded module.
  EXPECT_EQ(GetModuleHandleW(u"C:\\WINDOWS\\system32\\TESTMOD.DLL"), nullptr);
  EXPECT_EQ(GetModuleHandleA("testmod.dll"), module);
  HMODULE ansi = LoadLibraryA("C:\\Program Files\\Qv Test\\TESTMOD.DLL");
  EXPECT_EQ(ansi, module);
  EXPECT_TRUE(FreeLibrary(ansi));

  HMODULE fromAddress = nullptr;
  auto plain = GetProcAddress(module, "TestPlain");
  // With the address flag the second argument is a location inside the module instead of a name.
  // The other flag leaves the count alone, so fromAddress must not be freed.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(plain), &fromAddress));
  EXPECT_EQ(fromAddress, module);
  HMODULE counted = nullptr;
  // Without flags the call adds a reference, which the next line gives back. The log still showing
  // "A" proves that the two balance.
  ASSERT_TRUE(GetModuleHandleExW(0, u"TESTMOD.DLL", &counted));
  EXPECT_TRUE(FreeLibrary(counted));
  EXPECT_EQ(testmodLog(), "A") << "GetModuleHandleExW took a reference of its own";
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(testmodLog(), "AD");
}

TEST_F(ModuleTest, ModuleFileNameIsTheWindowsPathAndTruncatesWithATerminator) {
  HMODULE module = LoadLibraryW(u"c:\\program files\\qv test\\testmod.dll");
  ASSERT_NE(module, nullptr);
  std::u16string path = kTestMod;  // the file's own spelling, not the caller's
  EXPECT_EQ(fileName(module), path);
  char ansi[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameA(module, ansi, MAX_PATH), DWORD(path.size()));
  EXPECT_EQ(std::string(ansi), narrow(path));

  // The path has 36 characters. A size of 37 holds it with its terminator and returns 36 without
  // an error, while a size of 36 also returns 36 but cuts the path to 35 characters. Only the last
  // error tells the two apart.
  struct Case {
    DWORD size;
    DWORD result;
    DWORD error;
  } cases[] = {
      {DWORD(path.size() + 1), DWORD(path.size()), 0},
      {DWORD(path.size()), DWORD(path.size()), ERROR_INSUFFICIENT_BUFFER},
      {5, 5, ERROR_INSUFFICIENT_BUFFER},
      {1, 1, ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Case& c : cases) {
    WCHAR buffer[MAX_PATH];
    // The filler makes sure that a terminator found later was written by the call and wasn't in
    // the buffer before.
    for (auto& ch : buffer) ch = u'#';
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(module, buffer, c.size), c.result) << c.size;
    EXPECT_EQ(GetLastError(), c.error) << c.size;
    // One place is reserved for the terminator: size 5 keeps the 4 characters "C:\P" and puts the
    // zero at index 4, and size 1 keeps nothing. A size of 0 would wrap around in this unsigned
    // subtraction, so it doesn't belong in the table.
    size_t kept = c.size - 1 < path.size() ? c.size - 1 : path.size();
    EXPECT_EQ(std::u16string(buffer, kept), path.substr(0, kept)) << c.size;
    EXPECT_EQ(buffer[kept], 0) << "always terminated";
  }
  EXPECT_TRUE(FreeLibrary(module));
  SetLastError(0);
  WCHAR buffer[MAX_PATH];
  // The module was unloaded just above, so its old handle no longer names anything.
  EXPECT_EQ(GetModuleFileNameW(module, buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModuleTest, TheMainProgramIsAModuleOutsideTheMachine) {
  HMODULE main = GetModuleHandleW(nullptr);
  ASSERT_NE(main, nullptr);
  std::string path = narrow(fileName(nullptr));
  EXPECT_EQ(path.substr(0, 3), "Z:\\") << path;
  // The expected ending has 17 characters, backslash included. The number has to change along with
  // the name of the test program.
  EXPECT_EQ(path.substr(path.size() - 17), "\\platform_modules") << path;
  EXPECT_EQ(fileName(main), wide(path));
  EXPECT_EQ(GetModuleHandleW(wide(path).c_str()), main);
  EXPECT_TRUE(FreeLibrary(main)) << "the program's own handle is never unloaded";
  // The release reported success, but the main program must still be found under the same handle.
  EXPECT_EQ(GetModuleHandleW(nullptr), main);
  EXPECT_TRUE(DisableThreadLibraryCalls(main));
}

}  // namespace
