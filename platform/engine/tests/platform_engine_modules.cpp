// Engine services drivers use for their data: resources found in a module LoadLibraryW loaded, the
// engine semaphore as the calling thread holds it, and the current code pages.
#include <gtest/gtest.h>
#include <windows.h>
#include <winddi.h>

#include <thread>

#include "qvtesting/machine_fixture.h"

namespace {

// Checks three engine services through their results, last error and out parameters. The resource
// test loads a module, looks up entries that exist and entries that don't, then frees the module
// to see the same handle refused. The semaphore test takes the lock twice on one thread and asks
// about it from another.
class EngineModules : public qvtest::MachineTest {};

TEST_F(EngineModules, ResourcesOfALoadedModuleAreFoundByTypeAndId) {
  installBuilt("RESMOD.DLL", "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3");
  HMODULE module = LoadLibraryW(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\RESMOD.DLL");
  ASSERT_NE(module, nullptr);
  // String resources are stored in blocks of 16, numbered from 1, so string 1000 is in block 1000
  // / 16 + 1 = 63.
  ULONG size = 0;
  // String block 63 holds string 1000.
  auto* block = static_cast<const char16_t*>(EngFindResource(module, 63, 6, &size));
  ASSERT_NE(block, nullptr);
  // The size is in bytes, hence the division by two for char16_t. It bounds the search, as a
  // string block is not one null-terminated string.
  EXPECT_NE(std::u16string(block, size / 2).find(u"RESMOD.DLL"), std::u16string::npos);
  const struct {
    int name, type;
    // The two errors tell the cases apart: type 6 exists but has no block 64, while type 259 is
    // not in the module at all.
    DWORD error;
  } missing[] = {{64, 6, ERROR_RESOURCE_NAME_NOT_FOUND}, {101, 259, ERROR_RESOURCE_TYPE_NOT_FOUND}};
  for (const auto& c : missing) {
    SetLastError(0);
    // A non-zero start value shows that a failed lookup writes 0 to the size.
    size = 5;
    EXPECT_EQ(EngFindResource(module, c.name, c.type, &size), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    EXPECT_EQ(size, 0u);
  }
  ASSERT_TRUE(FreeLibrary(module));
  int local = 0;
  // A freed module, a null handle and an address that is no module all have to fail the same way.
  for (HANDLE h : {HANDLE(module), HANDLE(nullptr), HANDLE(&local)}) {
    SetLastError(0);
    EXPECT_EQ(EngFindResource(h, 63, 6, &size), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  }
}

TEST_F(EngineModules, TheSemaphoreIsHeldOnlyByTheThreadThatAcquiredIt) {
  HSEMAPHORE sem = EngCreateSemaphore();
  ASSERT_NE(sem, nullptr);
  EXPECT_FALSE(QvEngineSemaphoreHeldByThread(sem));
  EngAcquireSemaphore(sem);
  // The same thread may take the semaphore again without blocking, and it then needs two releases:
  // after the first one it is still held.
  EngAcquireSemaphore(sem);
  EXPECT_TRUE(QvEngineSemaphoreHeldByThread(sem));
  // Both start as the opposite of the expected answer, so the thread must really have set them.
  BOOL heldThere = TRUE, anyThere = FALSE;
  std::thread other([&] {
    heldThere = QvEngineSemaphoreHeldByThread(sem);
    anyThere = QvEngineSemaphoreHeld(sem);
  });
  // The join comes before the checks because the thread writes these locals by reference.
  other.join();
  EXPECT_FALSE(heldThere);
  EXPECT_TRUE(anyThere);
  EngReleaseSemaphore(sem);
  EXPECT_TRUE(QvEngineSemaphoreHeldByThread(sem));
  EngReleaseSemaphore(sem);
  EXPECT_FALSE(QvEngineSemaphoreHeldByThread(sem));
  EXPECT_FALSE(QvEngineSemaphoreHeldByThread(nullptr));
  EngDeleteSemaphore(sem);
}

TEST_F(EngineModules, CurrentCodePagesFollowTheSystem) {
  for (UINT cp : {1252u, 1250u, 932u}) {
    QvSetAnsiCodePage(cp);
    USHORT oem = 0, ansi = 0;
    EngGetCurrentCodePage(&oem, &ansi);
    EXPECT_EQ(ansi, cp);
    EXPECT_EQ(oem, USHORT(GetOEMCP()));
    // Either output may be null when the caller wants only the other code page.
    EngGetCurrentCodePage(nullptr, &ansi);
    EngGetCurrentCodePage(&oem, nullptr);
  }
  // The code page outlives the loop, so it is set back for whatever runs next.
  QvSetAnsiCodePage(1252);
}

}  // namespace
