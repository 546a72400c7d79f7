// Test support: a printer driver and printers in the current machine's spooler.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <string>

namespace qvtest {

// Adds the driver "Test Driver", whose files are a stand-in DRV.DLL in the driver directory.
bool addTestDriver();
// Adds a printer of the test driver on `port`; returns its handle (NULL when it was refused).
HANDLE addTestPrinter(const std::u16string& name, const std::u16string& port);

}  // namespace qvtest
