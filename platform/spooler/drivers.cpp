// Printer drivers: the driver directory, adding (with the files copied in when asked), deleting,
// reading and listing version 3 drivers of the "Windows NT x86" environment.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string.h>

#include "kernel/unicode.h"
#include "spooler/spooler.h"

namespace qv::spl {
namespace {

// Keeps printer drivers as registry records plus files in one driver folder, and answers queries
// from those records. An add checks the request, collects the files it names, copies them into the
// folder or finds them there, and only then saves the record, sends the driver event and, for a
// driver that already existed, tells the printers that use it. A delete is refused while a printer
// still uses the driver. A single lookup and a listing fill their records through the same packing
// routine, so both have the same layout.
constexpr DWORD kCopyFlags = APD_COPY_ALL_FILES | APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY;

// One file of a driver: the path the caller gave and the name it is kept under.
struct DriverFile {
  std::u16string given;
  std::u16string name;
};

// Compares device and inode, so two spellings of one path, or links to one file, count as the
// same. If either file is missing the answer is false, and placeFiles goes on to copy.
bool sameHostFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Copies a host file over another by way of a new file renamed into place, so that a module
// still mapped from the old file keeps its pages.
DWORD replaceHostFile(const std::string& source, const std::string& target) {
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return ERROR_FILE_NOT_FOUND;
  // The new file lies beside the target, so the rename stays within one folder and swaps the file
  // in one step. A leftover from an interrupted copy is truncated by the open.
  std::string temporary = target + ".new";
  int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (out < 0) {
    close(in);
    return ERROR_ACCESS_DENIED;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // A write may take fewer bytes than asked. If 65536 were read and 40000 written, the next
    // round starts at 40000 with 25536 left.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  close(in);
  // Closing can report a write error that came late, so its result counts before the rename makes
  // the new file visible.
  if (close(out) != 0) ok = false;
  if (!ok || rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    return ERROR_DISK_FULL;
  }
  return 0;
}

// A missing target makes the source newer, so the file gets copied. Equal times do not: 100 s 500
// ns against 100 s 400 ns is newer, 100 s 400 ns against the same is not.
bool newer(const std::string& source, const std::string& target) {
  struct stat s, t;
  if (stat(target.c_str(), &t) != 0) return true;
  if (stat(source.c_str(), &s) != 0) return false;
  return s.st_mtim.tv_sec > t.st_mtim.tv_sec ||
         (s.st_mtim.tv_sec == t.st_mtim.tv_sec && s.st_mtim.tv_nsec > t.st_mtim.tv_nsec);
}

// Brings every file into the driver folder (copying when asked) or checks that it is there.
DWORD placeFiles(const std::vector<DriverFile>& files, DWORD copyFlags) {
  std::u16string folder = driverFolder();
  // Copies are collected first and made after the loop, so a missing file anywhere in the list
  // ends the call before the folder is changed.
  std::vector<std::pair<std::string, std::string>> copies;
  for (const auto& file : files) {
    std::string target;
    if (!hostPathOf(folder + u"\\" + file.name, target)) return GetLastError();
    // A name given without a folder means a file already in the driver folder, so it is only
    // checked, whatever the copy flags say.
    bool bare = file.given == file.name;
    if ((copyFlags & kCopyFlags) && !bare) {
      std::string source;
      struct stat st;
      if (!hostPathOf(file.given, source)) return GetLastError();
      if (stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ERROR_FILE_NOT_FOUND;
      // A path that leads into the driver folder itself needs no copy.
      if (sameHostFile(source, target)) continue;
      // Only APD_COPY_NEW_FILES compares times. The other two flags copy even over a newer target.
      if ((copyFlags & APD_COPY_ALL_FILES) || (copyFlags & APD_COPY_FROM_DIRECTORY) || newer(source, target))
        copies.emplace_back(source, target);
      continue;
    }
    // Reached without copy flags or for a bare name. Only the name part is looked up in the driver
    // folder; any folder the caller gave is ignored.
    struct stat st;
    if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ERROR_FILE_NOT_FOUND;
  }
  for (const auto& [source, target] : copies)
    if (DWORD error = replaceHostFile(source, target)) return error;
  return 0;
}

// Clears the stored name first, so a file left out of the call also disappears from an existing
// record. Records keep the bare name, while the full given path goes to placeFiles.
void addFile(std::vector<DriverFile>& files, const WCHAR* given, std::u16string& stored) {
  stored.clear();
  if (!given || !*given) return;
  DriverFile file{std::u16string(wideView(given)), fileNamePart(wideView(given))};
  stored = file.name;
  files.push_back(file);
}

BOOL addDriver(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD copyFlags) {
  if (!isLocalServer(pName)) return fail(ERROR_INVALID_NAME);
  if (Level != 2 && Level != 3) return fail(ERROR_INVALID_LEVEL);
  if (!pDriverInfo) return fail(ERROR_INVALID_PARAMETER);
  if (!userIsAdmin()) return fail(ERROR_ACCESS_DENIED);
  const auto& info = *reinterpret_cast<const DRIVER_INFO_3W*>(pDriverInfo);  // level 2 is its first part
  if (info.cVersion != 3 || !validPrinterName(wideView(info.pName))) return fail(ERROR_INVALID_PARAMETER);
  if (!knownEnvironment(info.pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  if (!info.pDriverPath || !*info.pDriverPath) return fail(ERROR_INVALID_PARAMETER);

  DriverRecord record;
  // A known driver's record is loaded and then overwritten. Whether it existed decides at the end
  // if printers are told of an upgrade.
  bool existed = loadDriver(wideView(info.pName), record);
  if (!existed) record.name = wideView(info.pName);
  std::vector<DriverFile> files;
  addFile(files, info.pDriverPath, record.driverPath);
  addFile(files, info.pDataFile, record.dataFile);
  addFile(files, info.pConfigFile, record.configFile);
  // Cleared for both levels, so a level 2 call drops the help file, monitor, datatype and
  // dependent files that an earlier level 3 call stored.
  record.dependentFiles.clear();
  record.helpFile.clear();
  record.monitor.clear();
  record.datatype.clear();
  // A level 2 buffer ends before these fields, so they may be read only at level 3.
  if (Level == 3) {
    addFile(files, info.pHelpFile, record.helpFile);
    // The list is a run of terminated strings closed by an empty one. For "A.DLL", "B.DLL" each
    // step is 5 + 1 = 6 characters, and the third stop finds the closing null.
    for (const WCHAR* p = info.pDependentFiles; p && *p; p += wideLength(p) + 1) {
      std::u16string name;
      addFile(files, p, name);
      record.dependentFiles.push_back(name);
    }
    record.monitor = wideView(info.pMonitorName);
    record.datatype = wideView(info.pDefaultDataType);
  }
  // Files come before the record, so a failed check or copy leaves the stored driver entry as it
  // was.
  if (DWORD error = placeFiles(files, copyFlags)) return fail(error);
  LONG status = saveDriver(record);
  if (status != ERROR_SUCCESS) return fail(static_cast<DWORD>(status));
  sendDriverEvent(record, DRIVER_EVENT_INITIALIZE);
  if (existed) {
    PrinterRecord printer;
    for (const auto& name : printerNames())
      if (loadPrinter(name, printer) && equalsNoCase(printer.driver, record.name)) sendUpgradePrinter(record.name, name);
  }
  return TRUE;
}

// Fills record `index` for one level. Stored bare file names pass through driverFilePath on the
// way out. Levels 2 and 3 share their leading fields, so level 3 continues in the same record.
void packDriver(Packer& p, size_t index, DWORD level, const DriverRecord& d) {
  std::u16string environment = kEnvironment;
  if (level == 1) {
    p.text(&p.record<DRIVER_INFO_1W>(index).pName, d.name);
    return;
  }
  auto& base = p.record<DRIVER_INFO_2W>(index);  // the first part of level 3 too
  base.cVersion = d.version;
  p.text(&base.pName, d.name);
  p.text(&base.pEnvironment, environment);
  p.text(&base.pDriverPath, driverFilePath(d.driverPath));
  p.text(&base.pDataFile, driverFilePath(d.dataFile));
  p.text(&base.pConfigFile, driverFilePath(d.configFile));
  if (level == 2) return;
  auto& info = p.record<DRIVER_INFO_3W>(index);
  p.text(&info.pHelpFile, driverFilePath(d.helpFile));
  std::vector<std::u16string> dependents;
  for (const auto& file : d.dependentFiles) dependents.push_back(driverFilePath(file));
  p.multiText(&info.pDependentFiles, dependents);
  p.text(&info.pMonitorName, d.monitor);
  p.text(&info.pDefaultDataType, d.datatype);
}

// Anything but 1 and 2 gets the level 3 size, so callers check the range of the level first.
size_t driverRecordSize(DWORD level) {
  return level == 1 ? sizeof(DRIVER_INFO_1W) : level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W);
}

}  // namespace
}  // namespace qv::spl

using namespace qv::spl;
using qv::fail;

extern "C" {

BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                       DWORD cbBuf, LPDWORD pcbNeeded) {
  SPL_FAULT_BOOL("GetPrinterDriverDirectoryW");
  if (!isLocalServer(pName)) return fail(ERROR_INVALID_NAME);
  if (!knownEnvironment(pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  if (!pcbNeeded) return fail(ERROR_INVALID_PARAMETER);
  driverFolder();
  // The size is in bytes and includes the terminator: a path of 10 characters needs (10 + 1) * 2 =
  // 22. It is stored before the buffer is looked at, so a call with a size of 0 can ask for it.
  DWORD needed = static_cast<DWORD>((qv::wideLength(kDriverDirectory) + 1) * sizeof(WCHAR));
  *pcbNeeded = needed;
  if (cbBuf < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
  if (!pDriverDirectory) return fail(ERROR_INVALID_USER_BUFFER);
  memcpy(pDriverDirectory, kDriverDirectory, needed);
  return TRUE;
}

// Passes no copy flags, so every file named must already lie in the driver folder.
BOOL WINAPI AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
  SPL_FAULT_BOOL("AddPrinterDriverW");
  return addDriver(pName, Level, pDriverInfo, 0);
}

BOOL WINAPI AddPrinterDriverExW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags) {
  SPL_FAULT_BOOL("AddPrinterDriverExW");
  return addDriver(pName, Level, pDriverInfo, dwFileCopyFlags);
}

BOOL WINAPI DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName) {
  SPL_FAULT_BOOL("DeletePrinterDriverW");
  if (!isLocalServer(pName)) return fail(ERROR_INVALID_NAME);
  if (!knownEnvironment(pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  if (!pDriverName) return fail(ERROR_INVALID_PARAMETER);
  if (!userIsAdmin()) return fail(ERROR_ACCESS_DENIED);
  DriverRecord record;
  if (!loadDriver(qv::wideView(pDriverName), record)) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  PrinterRecord printer;
  for (const auto& name : printerNames())
    if (loadPrinter(name, printer) && qv::equalsNoCase(printer.driver, record.name))
      return fail(ERROR_PRINTER_DRIVER_IN_USE);
  // The event goes out while the driver's registry entry still exists. After it only the registry
  // tree is deleted; this function does not remove the driver's files.
  sendDriverEvent(record, DRIVER_EVENT_DELETE);
  std::u16string path = std::u16string(kDriversKey) + u"\\" + record.name;
  LONG status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  return status == ERROR_SUCCESS ? TRUE : fail(static_cast<DWORD>(status));
}

BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                              LPDWORD pcbNeeded) {
  SPL_FAULT_BOOL("GetPrinterDriverW");
  auto handle = handleOf(hPrinter);
  if (!handle) return FALSE;
  if (!knownEnvironment(pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  if (Level < 1 || Level > 3) return fail(ERROR_INVALID_LEVEL);
  PrinterRecord printer;
  // The handle holds just the printer's name, so the record is loaded anew, and a printer deleted
  // since the open is noticed here.
  if (!loadPrinter(handle->printer, printer)) return fail(ERROR_PRINTER_DELETED);
  DriverRecord driver;
  if (!loadDriver(printer.driver, driver)) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  Packer p(driverRecordSize(Level), 1);
  packDriver(p, 0, Level, driver);
  return p.answer(pDriverInfo, cbBuf, pcbNeeded);
}

BOOL WINAPI EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                LPDWORD pcbNeeded, LPDWORD pcReturned) {
  SPL_FAULT_BOOL("EnumPrinterDriversW");
  if (!isLocalServer(pName)) return fail(ERROR_INVALID_NAME);
  if (!knownEnvironment(pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  if (Level < 1 || Level > 3) return fail(ERROR_INVALID_LEVEL);
  if (!pcReturned) return fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  std::vector<DriverRecord> drivers;
  for (const auto& name : driverNames()) {
    DriverRecord record;
    // A driver whose record does not load is left out, so the buffer size and the returned count
    // follow the loaded records and not the list of names.
    if (loadDriver(name, record)) drivers.push_back(record);
  }
  Packer p(driverRecordSize(Level), drivers.size());
  for (size_t i = 0; i < drivers.size(); ++i) packDriver(p, i, Level, drivers[i]);
  if (!p.answer(pDriverInfo, cbBuf, pcbNeeded)) return FALSE;
  *pcReturned = static_cast<DWORD>(drivers.size());
  return TRUE;
}

}  // extern "C"
