// The package installer: copies the built deliverables into the spooler's driver folder and adds
// a driver and a printer for each printer model, as an installation on Windows would.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qvinstall {

// The nine files of the package, in the order they are installed.
extern const char* const kDeliverables[9];

struct InstallReport {
  std::vector<std::string> copied;     // written into the driver folder (new or changed)
  std::vector<std::string> unchanged;  // already there with the same bytes
  std::vector<std::string> missing;    // not in the source folder: left out
  std::vector<std::string> lines;      // the summary, one line each
};

// Installs the package from `sourceFolder` (a host folder outside the machine, such as the
// build's bin folder) into the machine QV_MACHINE names. The driver and the printers are added
// when QVT418K.DLL is installed; without QVT418U.DLL the driver has no configuration file.
// A printer that exists already is left as it is. Returns 0, or the Windows error of the step
// that failed (the report's last line names it).
DWORD InstallPackage(const std::string& sourceFolder, InstallReport& report);

// The report's lines, each ended by a newline.
std::string FormatReport(const InstallReport& report);

}  // namespace qvinstall
