// A printer driver and printers for tests that print through the spooler.
#include "qvtesting/printers.h"

namespace qvtest {

// Sets up spooler objects through the Windows API, so the files land in whatever machine is
// current. The driver step writes a six-byte DRV.DLL and then registers it as "Test Driver"; the
// printer step refers to the driver by that same name, so the two strings must stay equal and the
// driver comes first.
bool addTestDriver() {
  HANDLE file = CreateFileW(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\DRV.DLL", GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, "driver", 6, &written, nullptr);
  CloseHandle(file);
  if (!ok) return false;
  std::u16string name = u"Test Driver", driver = u"DRV.DLL", environment = u"Windows NT x86", datatype = u"RAW";
  DRIVER_INFO_3W info = {};
  info.cVersion = 3;
  info.pName = name.data();
  info.pEnvironment = environment.data();
  info.pDriverPath = driver.data();
  info.pDataFile = driver.data();
  info.pDefaultDataType = datatype.data();
  return AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info)) != FALSE;
}

HANDLE addTestPrinter(const std::u16string& name, const std::u16string& port) {
  // Local copies, because the structure takes pointers to writable text; they must outlive the
  // AddPrinterW call.
  std::u16string n = name, p = port, driver = u"Test Driver", processor = u"WinPrint";
  PRINTER_INFO_2W info = {};
  info.pPrinterName = n.data();
  info.pPortName = p.data();
  info.pDriverName = driver.data();
  info.pPrintProcessor = processor.data();
  return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

}  // namespace qvtest
