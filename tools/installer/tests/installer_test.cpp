// The installer on stand-in modules: the nine files, two drivers and two printers; a re-run that
// changes nothing else; an install without the interface DLL that still prints; and one without
// the graphics DLL that adds nothing.
#include <stdlib.h>
#include <string.h>
#include <winspool.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "installer/installer.h"
#include "qvtesting/machine_fixture.h"
#include "settings/model.h"

namespace {

const std::string kFolder = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";

std::string hostRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Installer : public qvtest::MachineTest {
 protected:
  // Removes the incomplete source folder before the base class cleans up. partial_ stays empty in
  // tests that install the full set, and then nothing is removed here.
  void TearDown() override {
    if (!partial_.empty()) qvtest::removeTree(partial_);
    MachineTest::TearDown();
  }

  // A source folder with every stand-in but the one named.
  std::string sourceWithout(const std::string& left) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvinstall.XXXXXX";
    // mkdtemp replaces the XXXXXX in place and returns the same buffer, so pattern must be
    // writable. Only one folder is remembered for removal, so call this at most once in a test.
    partial_ = mkdtemp(pattern.data());
    for (const char* file : qvinstall::kDeliverables)
      if (left != file) std::filesystem::copy_file(std::string(QV_STAND_INS) + "/" + file, partial_ + "/" + file);
    return partial_;
  }

  // The index is not checked; the tests use 0 and 1, the models the installer has ports for.
  std::u16string model(int i) { return ModelTableData.aEntries[i].szName; }

  std::vector<std::u16string> driverNames() {
    DWORD needed = 0, count = 0;
    // The first call has no buffer and only learns the size needed. The extra byte in the vector
    // keeps its data pointer valid when that size is 0.
    EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed + 1);
    if (!EnumPrinterDriversW(nullptr, nullptr, 1, buffer.data(), needed, &needed, &count)) return {};
    std::vector<std::u16string> names;
    // Each pName points into buffer, so the names are copied out before it goes away.
    for (DWORD i = 0; i < count; ++i) names.emplace_back(reinterpret_cast<DRIVER_INFO_1W*>(buffer.data())[i].pName);
    std::sort(names.begin(), names.end());
    return names;
  }

  // The printer's level 2 record and driver record as text, for comparing states.
  std::string describe(const std::u16string& printer) {
    // The text is port|driver|jobs|DEVMODE bytes|configuration file|dependent files, each
    // dependent file followed by a comma. A printer that cannot be opened gives "none".
    std::u16string name = printer;
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return "none";
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    GetPrinterW(h, 2, buffer.data(), needed, &needed);
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    std::string text = qvtest::narrow(info->pPortName) + "|" + qvtest::narrow(info->pDriverName) + "|" +
                       std::to_string(info->cJobs) + "|";
    // The driver's private data follows the public DEVMODE, so both sizes are added. The explicit
    // length keeps zero bytes in the text, so a change anywhere in the block shows up in a
    // comparison.
    if (info->pDevMode)
      text += std::string(reinterpret_cast<char*>(info->pDevMode), info->pDevMode->dmSize + info->pDevMode->dmDriverExtra);
    // The buffer is reused for the driver record, which invalidates info. Everything needed from
    // the printer record has to be in text by now.
    GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
    buffer.assign(needed, 0);
    GetPrinterDriverW(h, nullptr, 3, buffer.data(), needed, &needed);
    auto* driver = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
    text += "|" + qvtest::narrow(driver->pConfigFile) + "|";
    // Walks the zero-separated list until it meets an empty name. For "QVT418P.DLL", 11 characters
    // long, the pointer moves on by 12 to skip the terminator as well.
    for (const WCHAR* p = driver->pDependentFiles; p && *p; p += std::u16string(p).size() + 1)
      text += qvtest::narrow(p) + ",";
    ClosePrinter(h);
    return text;
  }

  // Returns an empty text on success, so a test can compare with "" and see the reason when it
  // fails. The && chain stops at the first failing call.
  std::string printThrough(const std::u16string& printer, const std::string& data) {
    std::u16string name = printer;
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return "no printer";
    DOC_INFO_1W doc = {const_cast<LPWSTR>(u"test"), nullptr, nullptr};
    DWORD written = 0;
    bool ok = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)) &&
              WritePrinter(h, const_cast<char*>(data.data()), static_cast<DWORD>(data.size()), &written) &&
              EndDocPrinter(h);
    ClosePrinter(h);
    return ok ? "" : "failed with " + std::to_string(GetLastError());
  }

  std::string partial_;
};

TEST_F(Installer, InstallsNineFilesTwoDriversAndTwoPrinters) {
  qvinstall::InstallReport report;
  ASSERT_EQ(qvinstall::InstallPackage(QV_STAND_INS, report), 0u) << qvinstall::FormatReport(report);
  EXPECT_EQ(report.copied.size(), 9u);
  EXPECT_TRUE(report.missing.empty());
  for (const char* file : qvinstall::kDeliverables)
    EXPECT_EQ(readFile(kFolder + "\\" + file), hostRead(std::string(QV_STAND_INS) + "/" + file)) << file;
  // driverNames sorts its result, so this also relies on the model table listing its first two
  // names in ascending order.
  EXPECT_EQ(driverNames(), (std::vector<std::u16string>{model(0), model(1)}));
  const char* ports[] = {"LPT1:", "LPT2:"};
  for (int i = 0; i < 2; ++i) {
    std::string state = describe(model(i));
    // rfind with position 0 can match only at the start, so this checks the prefix: for the first
    // model "LPT1:|", its name, then "|0|" for no jobs.
    EXPECT_EQ(state.rfind(std::string(ports[i]) + "|" + qvtest::narrow(model(i)) + "|0|", 0), 0u) << state;
    // The installer passes a bare file name, while the spooler reports the full path in the driver
    // folder.
    EXPECT_NE(state.find("|" + kFolder + "\\QVT418U.DLL|"), std::string::npos) << state;
    EXPECT_NE(state.find("QVT418P.DLL,"), std::string::npos);
    EXPECT_NE(state.find("QVT418Q.EXE,"), std::string::npos);
  }
  std::string text = qvinstall::FormatReport(report);
  EXPECT_NE(text.find("added on LPT1:"), std::string::npos) << text;
  EXPECT_NE(text.find("added on LPT2:"), std::string::npos) << text;
  EXPECT_NE(readFile("C:\\events.log").find("printer-event 3 " + qvtest::narrow(model(1))), std::string::npos);
}

TEST_F(Installer, ARerunChangesNothingElse) {
  qvinstall::InstallReport first, second;
  ASSERT_EQ(qvinstall::InstallPackage(QV_STAND_INS, first), 0u);
  // The snapshots are taken between the two runs, so any change to port, driver, job count,
  // DEVMODE or file list made by the second run shows up.
  std::string before[2] = {describe(model(0)), describe(model(1))};
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(hostPath(kFolder)))
    files.push_back(entry.path().filename().string());
  ASSERT_EQ(qvinstall::InstallPackage(QV_STAND_INS, second), 0u) << qvinstall::FormatReport(second);
  EXPECT_EQ(second.unchanged.size(), 9u);
  EXPECT_TRUE(second.copied.empty());
  EXPECT_EQ(describe(model(0)), before[0]);
  EXPECT_EQ(describe(model(1)), before[1]);
  EXPECT_EQ(driverNames().size(), 2u);
  std::vector<std::string> filesAfter;
  for (const auto& entry : std::filesystem::directory_iterator(hostPath(kFolder)))
    filesAfter.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so both lists are sorted before comparing. An extra
  // name, such as a .new file left behind by the copying, would make them differ.
  std::sort(files.begin(), files.end());
  std::sort(filesAfter.begin(), filesAfter.end());
  EXPECT_EQ(filesAfter, files);
  EXPECT_NE(qvinstall::FormatReport(second).find("already present"), std::string::npos);
}

TEST_F(Installer, WithoutTheInterfaceDllItIsNamedAndThePrintersStillPrint) {
  qvinstall::InstallReport report;
  ASSERT_EQ(qvinstall::InstallPackage(sourceWithout("QVT418U.DLL"), report), 0u) << qvinstall::FormatReport(report);
  // A missing interface DLL is reported but is no error: InstallPackage still returns 0 and both
  // drivers are registered.
  EXPECT_EQ(report.missing, std::vector<std::string>{"QVT418U.DLL"});
  EXPECT_NE(qvinstall::FormatReport(report).find("QVT418U.DLL: missing"), std::string::npos);
  EXPECT_EQ(driverNames().size(), 2u);
  EXPECT_NE(describe(model(0)).find("|0||"), std::string::npos) << "no DEVMODE and no configuration file";
  EXPECT_EQ(printThrough(model(0), "job one"), "");
  EXPECT_EQ(printThrough(model(1), "job two"), "");
  // Different data for each printer shows that each job reached its own port, with the bytes
  // unchanged.
  EXPECT_EQ(hostRead(machine() + "/ports/LPT1"), "job one");
  EXPECT_EQ(hostRead(machine() + "/ports/LPT2"), "job two");
  EXPECT_FALSE(exists("C:\\events.log"));  // no configuration module was called
}

TEST_F(Installer, WithoutTheGraphicsDllNothingIsAdded) {
  qvinstall::InstallReport report;
  ASSERT_EQ(qvinstall::InstallPackage(sourceWithout("QVT418K.DLL"), report), 0u);
  EXPECT_EQ(report.missing, std::vector<std::string>{"QVT418K.DLL"});
  // The other eight files are still copied, because the check for the graphics DLL comes after the
  // copying loop.
  EXPECT_EQ(report.copied.size(), 8u);
  EXPECT_TRUE(driverNames().empty());
  // With no printer added, opening it fails and describe gives "none".
  EXPECT_EQ(describe(model(0)), "none");
  EXPECT_NE(qvinstall::FormatReport(report).find("no drivers or printers added"), std::string::npos);
}

}  // namespace
