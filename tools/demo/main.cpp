// demo: prints the sample document on every printer of the package in the machine QV_MACHINE names and
// says, per printer, whether the job went through.
#include <stdio.h>
#include <stdlib.h>

#include <windows.h>

#include <settings/model.h>

#include <string>

#include "sample.h"

namespace {

std::string narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 128 ? char(c) : '?';
  return out;
}

}  // namespace

int main() {
  const char* machine = getenv("QV_MACHINE");
  if (!machine || !*machine) {
    fprintf(stderr, "demo: QV_MACHINE names no machine folder\n");
    return 2;
  }
  int failures = 0;
  for (DWORD i = 0; i < ModelTableData.cEntries; ++i) {
    std::u16string printer = ModelTableData.aEntries[i].szName;
    HDC hdc = CreateDCW(nullptr, printer.c_str(), nullptr, nullptr);
    if (!hdc) {
      printf("%s: no printer DC (error %lu)\n", narrow(printer).c_str(), (unsigned long)GetLastError());
      ++failures;
      continue;
    }
    std::string error;
    bool ok = qvdemo::PrintSample(hdc, u"Sample document", error);
    DeleteDC(hdc);
    printf("%s: %s%s%s\n", narrow(printer).c_str(), ok ? "printed" : "failed", error.empty() ? "" : ": ",
           error.c_str());
    if (!ok) ++failures;
  }
  return failures ? 1 : 0;
}
