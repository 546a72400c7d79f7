// Test support: every test gets a fresh machine folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace qvtest {

// Creates a fresh machine folder (the C: drive with WINDOWS, system32 and the driver
// directory), points QV_MACHINE at it for the test and removes it afterwards. Set
// QV_KEEP_MACHINE=1 to keep the folders for a look after a failure.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The machine folder on the host.
  const std::string& machine() const { return machine_; }
  // The host path of a Windows path "C:\..." inside the machine (no case matching).
  std::string hostPath(const std::string& windowsPath) const;
  // Copies a built module or program from the build's bin folder to a Windows path.
  void installBuilt(const std::string& fileName, const std::string& windowsFolder) const;
  // Writes a host file inside the machine, creating its folders.
  void writeFile(const std::string& windowsPath, const std::string& content) const;
  std::string readFile(const std::string& windowsPath) const;
  bool exists(const std::string& windowsPath) const;
  // What the printer on port P received: the machine file ports/P ("" when there is none).
  std::string portData(const std::string& port) const;

 private:
  std::string machine_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// The build's bin folder (modules and programs), from QV_BIN_DIR.
std::string binDir();
// A machine folder made outside any fixture (for programs and benchmarks).
std::string makeMachineFolder();
void removeTree(const std::string& path);
// UTF-16 helpers for tests.
std::u16string wide(const std::string& utf8);
std::string narrow(const std::u16string& utf16);

}  // namespace qvtest
