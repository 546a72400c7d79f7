// installer [source folder]: installs the package into the machine QV_MACHINE names, from the
// folder given, else from QV_BIN_DIR, else from the bin folder beside this program's folder, and
// prints the summary.
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>

#include "installer/installer.h"

int main(int argc, char** argv) {
  const char* machine = getenv("QV_MACHINE");
  if (!machine || !*machine) {
    fprintf(stderr, "installer: QV_MACHINE names no machine folder\n");
    return 2;
  }
  std::string source;
  if (argc > 1) {
    source = argv[1];
  } else if (const char* bin = getenv("QV_BIN_DIR")) {
    source = bin;
  } else {
    std::error_code error;
    auto program = std::filesystem::canonical(argv[0], error);
    source = (program.parent_path().parent_path() / "bin").string();
  }
  qvinstall::InstallReport report;
  DWORD error = qvinstall::InstallPackage(source, report);
  printf("machine: %s\n%s", machine, qvinstall::FormatReport(report).c_str());
  return error ? 1 : 0;
}
