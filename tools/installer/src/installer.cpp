// Installing the package: the files first, then per model the driver and its printer.
#include "installer/installer.h"

#include <winspool.h>

#include <string.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "settings/model.h"

namespace qvinstall {

// Copies the package files from a host folder into the spooler's version 3 driver folder, then
// registers a driver and a printer for each model that has a port. InstallPackage keeps that order
// because registering a driver depends on which files are already in the folder, and a printer
// refers to its driver by name. The steps add their lines to one shared InstallReport. A source
// file that cannot be read is only noted, but a failing Windows call ends the run and leaves the
// results of earlier steps in place.
const char* const kDeliverables[9] = {"QVT418K.DLL", "QVT418U.DLL", "QVT418P.DLL", "QVT418S.DLL", "QVT418J.DLL",
                                      "QVT418C.DLL", "QVT418L.DLL", "QVT418WU.DLL", "QVT418Q.EXE"};

namespace {

const char* const kGraphicsDll = "QVT418K.DLL";
const char* const kInterfaceDll = "QVT418U.DLL";
// Indexed like ModelTableData.aEntries: the first model prints to LPT1:, the second to LPT2:. The
// length of this array also limits how many models are installed.
const WCHAR* const kModelPorts[] = {u"LPT1:", u"LPT2:"};

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Each UTF-16 unit of 128 or more becomes one '?', so a character stored as a surrogate pair gives
// two. The result is used for report lines only, never to open a file or printer.
std::string narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

bool readHostFile(const std::string& path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The bytes of a file in the machine, when it can be read.
bool readMachineFile(const std::u16string& path, std::string& data) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  data.clear();
  char buffer[65536];
  DWORD n = 0;
  // End of file is a successful read of 0 bytes, so ok tells a complete read from a failed one. A
  // file of 100000 bytes arrives as 65536, then 34464, then 0.
  bool ok;
  while ((ok = ReadFile(file, buffer, sizeof(buffer), &n, nullptr)) && n > 0) data.append(buffer, n);
  CloseHandle(file);
  return ok;
}

// Writes a new file beside the target and renames it into place, so that a module still loaded
// from the old file is not changed under it.
DWORD writeMachineFile(const std::u16string& path, const std::string& data) {
  // The temporary file sits in the target's own folder, so the rename stays on one volume.
  // CREATE_ALWAYS overwrites a .new file left from an earlier run.
  std::u16string temporary = path + u".new";
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD written = 0;
  BOOL ok = WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) && written == data.size();
  // The error is taken before CloseHandle, which could replace it. The handle was opened without
  // sharing, so it must be closed before the move below can rename the file.
  DWORD error = ok ? 0 : GetLastError();
  CloseHandle(file);
  if (ok && !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) error = GetLastError();
  if (error) DeleteFileW(temporary.c_str());
  // A write can report success yet store fewer bytes than asked, with no error code set.
  // ERROR_WRITE_FAULT then keeps the result from reading as success.
  return error ? error : (ok ? 0 : ERROR_WRITE_FAULT);
}

// Turns an error of 0 into ERROR_GEN_FAILURE, because callers test the returned value and would
// take 0 as success. The report line still shows the original number.
DWORD failStep(InstallReport& report, const std::string& step, DWORD error) {
  report.lines.push_back("failed: " + step + " (error " + std::to_string(error) + ")");
  return error ? error : ERROR_GEN_FAILURE;
}

// Looks in the driver folder, not in the source, so a file left by an earlier installation counts
// even when this run's source lacks it.
bool installed(const std::u16string& folder, const char* file) {
  return GetFileAttributesW((folder + u"\\" + wide(file)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

DWORD addDriver(const std::u16string& folder, const std::u16string& model, InstallReport& report) {
  std::u16string environment = u"Windows NT x86", driver = wide(kGraphicsDll), config = wide(kInterfaceDll);
  std::u16string datatype = u"RAW", dependents;
  bool hasConfig = installed(folder, kInterfaceDll);
  // pDependentFiles is a list of names, each ended by a zero, with one more zero closing the list.
  // The graphics and interface DLLs are left out because they have their own fields in the record.
  // Files not in the folder are left out too.
  for (const char* file : kDeliverables)
    if (strcmp(file, kGraphicsDll) != 0 && strcmp(file, kInterfaceDll) != 0 && installed(folder, file)) dependents += wide(file) + u'\0';
  dependents += u'\0';
  std::u16string name = model;
  // The record holds bare pointers into the local strings above, so these must stay alive and
  // unmoved until AddPrinterDriverW returns.
  DRIVER_INFO_3W info = {};
  info.cVersion = 3;
  info.pName = name.data();
  info.pEnvironment = environment.data();
  info.pDriverPath = driver.data();
  info.pDataFile = driver.data();
  info.pConfigFile = hasConfig ? config.data() : nullptr;
  info.pDependentFiles = dependents.data();
  info.pDefaultDataType = datatype.data();
  if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info)))
    return failStep(report, "driver \"" + narrow(model) + "\"", GetLastError());
  report.lines.push_back("driver \"" + narrow(model) + "\": installed" +
                         (hasConfig ? "" : std::string(" without its configuration file ") + kInterfaceDll +
                                               " (missing): no document events"));
  return 0;
}

DWORD addPrinter(const std::u16string& model, const WCHAR* port, InstallReport& report) {
  std::u16string name = model;
  HANDLE printer = nullptr;
  // Opening the printer serves as the test for its existence. An existing one is closed again
  // untouched, which keeps its port and settings over a repeated installation.
  if (OpenPrinterW(name.data(), &printer, nullptr)) {
    ClosePrinter(printer);
    report.lines.push_back("printer \"" + narrow(model) + "\": already present, left as it is");
    return 0;
  }
  std::u16string portName = port, processor = u"WinPrint", datatype = u"RAW";
  PRINTER_INFO_2W info = {};
  info.pPrinterName = name.data();
  info.pPortName = portName.data();
  // The model name serves as both printer and driver name, so addDriver must have registered that
  // name first.
  info.pDriverName = name.data();
  info.pPrintProcessor = processor.data();
  info.pDatatype = datatype.data();
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  info.Priority = 1;
  printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (!printer) return failStep(report, "printer \"" + narrow(model) + "\"", GetLastError());
  ClosePrinter(printer);
  report.lines.push_back("printer \"" + narrow(model) + "\": added on " + narrow(portName));
  return 0;
}

}  // namespace

DWORD InstallPackage(const std::string& sourceFolder, InstallReport& report) {
  report = InstallReport();
  report.lines.push_back("source: " + sourceFolder);
  WCHAR directory[MAX_PATH];
  DWORD needed = 0;
  // The buffer size is passed in bytes, not characters. The call gives the folder for the
  // environment, and the "3" added below is the subfolder for version 3 drivers, matching cVersion
  // in addDriver.
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory), sizeof(directory),
                                  &needed))
    return failStep(report, "driver directory", GetLastError());
  std::u16string folder = std::u16string(directory) + u"\\3";
  report.lines.push_back("driver folder: " + narrow(folder));

  for (const char* file : kDeliverables) {
    std::string data, present;
    if (!readHostFile(sourceFolder + "/" + file, data)) {
      report.missing.push_back(file);
      report.lines.push_back(std::string(file) + ": missing, not installed");
      continue;
    }
    std::u16string target = folder + u"\\" + wide(file);
    // A target that cannot be read counts as different and is written. Skipping equal files means
    // a second run does not replace modules that may be in use.
    if (readMachineFile(target, present) && present == data) {
      report.unchanged.push_back(file);
      report.lines.push_back(std::string(file) + ": unchanged");
      continue;
    }
    if (DWORD error = writeMachineFile(target, data)) return failStep(report, std::string("copying ") + file, error);
    report.copied.push_back(file);
    report.lines.push_back(std::string(file) + ": copied");
  }

  // Returns 0 here: the files were copied and only the registration is skipped, which the report
  // line tells the caller.
  if (!installed(folder, kGraphicsDll)) {
    report.lines.push_back("no drivers or printers added: " + std::string(kGraphicsDll) + " is missing");
    return 0;
  }
  // Stops at the shorter of the model table and the port list, so a third model would get neither
  // driver nor printer until a port is added for it.
  for (DWORD i = 0; i < ModelTableData.cEntries && i < sizeof(kModelPorts) / sizeof(kModelPorts[0]); ++i) {
    std::u16string model = ModelTableData.aEntries[i].szName;
    if (DWORD error = addDriver(folder, model, report)) return error;
    if (DWORD error = addPrinter(model, kModelPorts[i], report)) return error;
  }
  return 0;
}

std::string FormatReport(const InstallReport& report) {
  std::ostringstream out;
  for (const auto& line : report.lines) out << line << '\n';
  return out.str();
}

}  // namespace qvinstall
