// Printers: opening, reading, changing, adding and deleting them.
#include <string.h>

#include "kernel/unicode.h"
#include "spooler/spooler.h"

namespace qv::spl {
namespace {

// Serves the printer calls on top of the registry records and the handle table. Rights are settled
// when a handle is made, in OpenPrinterW or AddPrinterW, and SetPrinterW and DeletePrinter then
// test the handle's bits, not the user. A handle keeps only the printer's name, so its settings
// are read from the registry again when needed, and a printer that has gone is reported as
// ERROR_PRINTER_DELETED. SetPrinterW stores new fields first and then runs any control command
// through applyControl.
constexpr DWORD kAdministratorRights = PRINTER_ACCESS_ADMINISTER | DELETE | WRITE_DAC | WRITE_OWNER;

// The rights a request for `desired` stands for; the default is PRINTER_ACCESS_USE.
DWORD printerRights(DWORD desired) {
  if (desired == 0) return PRINTER_ACCESS_USE;
  // Generic bits are replaced by concrete rights and other bits pass through, so later checks can
  // test single rights in handle->access. DELETE | GENERIC_READ becomes DELETE | PRINTER_READ.
  DWORD rights = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
  if (desired & GENERIC_READ) rights |= PRINTER_READ;
  if (desired & GENERIC_WRITE) rights |= PRINTER_WRITE;
  if (desired & GENERIC_EXECUTE) rights |= PRINTER_EXECUTE;
  if (desired & GENERIC_ALL) rights |= PRINTER_ALL_ACCESS;
  // Adapts to the user, so a non-administrator asking for the maximum is not refused by
  // OpenPrinterW on that account; GENERIC_ALL always asks for full access.
  if (desired & MAXIMUM_ALLOWED) rights |= userIsAdmin() ? PRINTER_ALL_ACCESS : PRINTER_READ;
  return rights;
}

bool rawDatatype(const WCHAR* datatype) { return equalsNoCase(wideView(datatype), u"RAW"); }

// The name was known when the handle was made, so a failed load is taken to mean that the printer
// was deleted since.
bool loadHandlePrinter(const PrinterHandle& handle, PrinterRecord& record) {
  if (loadPrinter(handle.printer, record)) return true;
  SetLastError(ERROR_PRINTER_DELETED);
  return false;
}

DWORD jobCount(const std::u16string& printer) {
  // The count is taken under the jobs lock and may be out of date as soon as the lock is released.
  MachineLock lock("jobs");
  return static_cast<DWORD>(jobsOf(printer).size());
}

BOOL applyControl(PrinterHandle& handle, DWORD command, LPBYTE pPrinter) {
  Key key;
  if (openPrinterKey(handle.printer, KEY_ALL_ACCESS, key) != ERROR_SUCCESS) return fail(ERROR_PRINTER_DELETED);
  DWORD status = readDword(key.get(), u"Status", 0);
  switch (command) {
    case PRINTER_CONTROL_PAUSE:
      // Pause and resume touch only the paused bit; other status bits keep their stored values.
      writeDword(key.get(), u"Status", status | PRINTER_STATUS_PAUSED);
      return TRUE;
    case PRINTER_CONTROL_RESUME:
      writeDword(key.get(), u"Status", status & ~PRINTER_STATUS_PAUSED);
      // The paused bit is cleared in the registry before this call, so code that reads the status
      // from here on finds the printer running.
      printReadyJobs(handle.printer);
      return TRUE;
    case PRINTER_CONTROL_PURGE:
      purgeJobs(handle.printer);
      return TRUE;
    case PRINTER_CONTROL_SET_STATUS: {
      // SetPrinterW passes null here for levels 2 and 7, so this command takes effect only with
      // level 0.
      if (!pPrinter) return fail(ERROR_INVALID_PARAMETER);
      DWORD value;
      // pPrinter holds the status value itself in its first four bytes; copying them makes no
      // demand on the pointer's alignment.
      memcpy(&value, pPrinter, sizeof(value));
      writeDword(key.get(), u"Status", value);
      if (!(value & PRINTER_STATUS_PAUSED)) printReadyJobs(handle.printer);
      return TRUE;
    }
    default:
      return fail(ERROR_INVALID_PARAMETER);
  }
}

// Level 2: the fields given replace the stored ones; NULL strings and DEVMODE keep theirs.
BOOL setPrinterInfo2(PrinterHandle& handle, const PRINTER_INFO_2W& info) {
  PrinterRecord record;
  // All changes go into this local copy and only savePrinter writes them, so a refused field
  // leaves the stored printer as it was.
  if (!loadHandlePrinter(handle, record)) return FALSE;
  // Renaming is not offered. The same name in another case passes and the stored spelling stays; a
  // different name fails with a code that tells whether it was at least well formed.
  if (info.pPrinterName && !equalsNoCase(wideView(info.pPrinterName), record.name))
    return fail(validPrinterName(wideView(info.pPrinterName)) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PRINTER_NAME);
  // knownPort writes the table's spelling straight into the record, so lpt1: is stored as LPT1:.
  if (info.pPortName && !knownPort(wideView(info.pPortName), &record.port)) return fail(ERROR_UNKNOWN_PORT);
  if (info.pDriverName) {
    DriverRecord driver;
    if (!loadDriver(wideView(info.pDriverName), driver)) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    record.driver = driver.name;
  }
  if (info.pDatatype) {
    if (!rawDatatype(info.pDatatype)) return fail(ERROR_INVALID_DATATYPE);
    record.datatype = u"RAW";
  }
  // The name is checked but not stored, as WinPrint is the only one accepted.
  if (info.pPrintProcessor && *info.pPrintProcessor) {
    if (!equalsNoCase(wideView(info.pPrintProcessor), u"WinPrint")) return fail(ERROR_UNKNOWN_PRINTPROCESSOR);
  }
  if (info.pDevMode) {
    DWORD size = devmodeSize(info.pDevMode);
    if (!size) return fail(ERROR_INVALID_PARAMETER);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(info.pDevMode);
    record.devmode.assign(bytes, bytes + size);
  }
  // A null pointer keeps the stored text, while an empty string clears it.
  const std::pair<LPWSTR, std::u16string*> strings[] = {
      {info.pShareName, &record.shareName}, {info.pComment, &record.comment},     {info.pLocation, &record.location},
      {info.pSepFile, &record.sepFile},     {info.pParameters, &record.parameters},
  };
  for (const auto& [given, stored] : strings)
    if (given) *stored = wideView(given);
  // Numbers have no form for "not given", so these five always replace the stored ones.
  // info.Status is not taken over: status changes go through applyControl.
  record.attributes = info.Attributes | PRINTER_ATTRIBUTE_LOCAL;
  record.priority = info.Priority;
  record.defaultPriority = info.DefaultPriority;
  record.startTime = info.StartTime;
  record.untilTime = info.UntilTime;
  LONG status = savePrinter(record);
  return status == ERROR_SUCCESS ? TRUE : fail(static_cast<DWORD>(status));
}

}  // namespace
}  // namespace qv::spl

using namespace qv::spl;
using qv::fail;

extern "C" {

BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  SPL_FAULT_BOOL("OpenPrinterW");
  if (!phPrinter) return fail(ERROR_INVALID_PARAMETER);
  *phPrinter = nullptr;
  std::u16string stored;
  // The handle is opened under the stored spelling, whatever case the caller used.
  if (!pPrinterName || !findPrinter(qv::wideView(pPrinterName), &stored)) return fail(ERROR_INVALID_PRINTER_NAME);
  DWORD access = printerRights(pDefault ? pDefault->DesiredAccess : 0);
  // One administrator right is enough to refuse an ordinary user the whole request; the rights are
  // not trimmed to what is allowed.
  if ((access & kAdministratorRights) && !userIsAdmin()) return fail(ERROR_ACCESS_DENIED);
  if (pDefault && pDefault->pDatatype && !rawDatatype(pDefault->pDatatype)) return fail(ERROR_INVALID_DATATYPE);
  // The DEVMODE is checked and copied before the handle exists, so a bad one leaves no handle to
  // clean up.
  std::vector<BYTE> devmode;
  if (pDefault && pDefault->pDevMode) {
    DWORD size = devmodeSize(pDefault->pDevMode);
    if (!size) return fail(ERROR_INVALID_PARAMETER);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(pDefault->pDevMode);
    devmode.assign(bytes, bytes + size);
  }
  HANDLE handle = openHandle(stored, access);
  if (!handle) return fail(ERROR_NOT_ENOUGH_MEMORY);
  handleOf(handle)->devmode = std::move(devmode);
  *phPrinter = handle;
  return TRUE;
}

BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  SPL_FAULT_BOOL("ClosePrinter");
  auto handle = handleOf(hPrinter);
  if (!handle) return FALSE;
  {
    // abandonDocument runs under the handle's lock while the handle is still registered. The block
    // ends the lock before removeHandle.
    std::lock_guard<std::mutex> guard(handle->lock);
    abandonDocument(*handle);
  }
  qv::removeHandle(hPrinter);
  return TRUE;
}

BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  SPL_FAULT_BOOL("GetPrinterW");
  auto handle = handleOf(hPrinter);
  if (!handle) return FALSE;
  // Each level loads the record for itself, so an unknown level is refused without reading the
  // registry.
  PrinterRecord r;
  switch (Level) {
    case 1: {
      if (!loadHandlePrinter(*handle, r)) return FALSE;
      Packer p(sizeof(PRINTER_INFO_1W), 1);
      auto& info = p.record<PRINTER_INFO_1W>(0);
      info.Flags = PRINTER_ENUM_ICON8;
      // The three parts are joined by commas even when one is empty: printer Lab with driver Text
      // and no location gives "Lab,Text,".
      p.text(&info.pDescription, r.name + u"," + r.driver + u"," + r.location);
      p.text(&info.pName, r.name);
      p.text(&info.pComment, r.comment);
      return p.answer(pPrinter, cbBuf, pcbNeeded);
    }
    case 2: {
      if (!loadHandlePrinter(*handle, r)) return FALSE;
      Packer p(sizeof(PRINTER_INFO_2W), 1);
      auto& info = p.record<PRINTER_INFO_2W>(0);
      p.text(&info.pPrinterName, r.name);
      p.text(&info.pShareName, r.shareName);
      p.text(&info.pPortName, r.port);
      p.text(&info.pDriverName, r.driver);
      p.text(&info.pComment, r.comment);
      p.text(&info.pLocation, r.location);
      p.block(&info.pDevMode, r.devmode);
      p.text(&info.pSepFile, r.sepFile);
      p.text(&info.pPrintProcessor, r.printProcessor);
      p.text(&info.pDatatype, r.datatype);
      p.text(&info.pParameters, r.parameters);
      info.Attributes = r.attributes;
      info.Priority = r.priority;
      info.DefaultPriority = r.defaultPriority;
      info.StartTime = r.startTime;
      info.UntilTime = r.untilTime;
      info.Status = r.status;
      // The number of jobs is not part of the stored record; it is counted afresh for each level 2
      // answer.
      info.cJobs = jobCount(r.name);
      return p.answer(pPrinter, cbBuf, pcbNeeded);
    }
    case 4: {
      if (!loadHandlePrinter(*handle, r)) return FALSE;
      Packer p(sizeof(PRINTER_INFO_4W), 1);
      auto& info = p.record<PRINTER_INFO_4W>(0);
      p.text(&info.pPrinterName, r.name);
      info.Attributes = r.attributes;
      return p.answer(pPrinter, cbBuf, pcbNeeded);
    }
    case 7: {
      if (!loadHandlePrinter(*handle, r)) return FALSE;
      Packer p(sizeof(PRINTER_INFO_7W), 1);
      p.record<PRINTER_INFO_7W>(0).dwAction = r.action;
      return p.answer(pPrinter, cbBuf, pcbNeeded);
    }
    default:
      return fail(ERROR_INVALID_LEVEL);
  }
}

BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  SPL_FAULT_BOOL("SetPrinterW");
  auto handle = handleOf(hPrinter);
  if (!handle) return FALSE;
  if (!(handle->access & PRINTER_ACCESS_ADMINISTER)) return fail(ERROR_ACCESS_DENIED);
  // Comes before the level is looked at, so a deleted printer gives ERROR_PRINTER_DELETED whatever
  // the level.
  if (!findPrinter(handle->printer, nullptr)) return fail(ERROR_PRINTER_DELETED);
  switch (Level) {
    case 0:
      return applyControl(*handle, Command, pPrinter);
    case 2:
      if (!pPrinter) return fail(ERROR_INVALID_PARAMETER);
      if (!setPrinterInfo2(*handle, *reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter))) return FALSE;
      // The fields are stored by now, so a command that fails leaves them changed although the
      // call returns FALSE.
      return Command ? applyControl(*handle, Command, nullptr) : TRUE;
    case 7: {
      if (!pPrinter) return fail(ERROR_INVALID_PARAMETER);
      Key key;
      if (openPrinterKey(handle->printer, KEY_ALL_ACCESS, key) != ERROR_SUCCESS) return fail(ERROR_PRINTER_DELETED);
      writeDword(key.get(), u"Action", reinterpret_cast<const PRINTER_INFO_7W*>(pPrinter)->dwAction);
      return Command ? applyControl(*handle, Command, nullptr) : TRUE;
    }
    default:
      return fail(ERROR_INVALID_LEVEL);
  }
}

// Checks all the input, saves the record under the printers lock, adds the driver's default
// settings, and lets the driver's initialize event refuse the printer. The returned handle has
// full access, and the caller must close it.
HANDLE WINAPI AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter) {
  SPL_FAULT_VALUE("AddPrinterW", (HANDLE) nullptr);
  if (!isLocalServer(pName)) return fail(ERROR_INVALID_NAME, (HANDLE) nullptr);
  if (Level != 2) return fail(ERROR_INVALID_LEVEL, (HANDLE) nullptr);
  if (!pPrinter) return fail(ERROR_INVALID_PARAMETER, (HANDLE) nullptr);
  if (!userIsAdmin()) return fail(ERROR_ACCESS_DENIED, (HANDLE) nullptr);
  const auto& info = *reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
  PrinterRecord record;
  record.name = qv::wideView(info.pPrinterName);
  if (!validPrinterName(record.name)) return fail(ERROR_INVALID_PRINTER_NAME, (HANDLE) nullptr);
  if (!info.pPortName || !knownPort(qv::wideView(info.pPortName), &record.port))
    return fail(ERROR_UNKNOWN_PORT, (HANDLE) nullptr);
  DriverRecord driver;
  if (!info.pDriverName || !loadDriver(qv::wideView(info.pDriverName), driver))
    return fail(ERROR_UNKNOWN_PRINTER_DRIVER, (HANDLE) nullptr);
  record.driver = driver.name;
  // A missing or empty name is accepted and stands for WinPrint, which is stored in either case.
  if (info.pPrintProcessor && *info.pPrintProcessor &&
      !qv::equalsNoCase(qv::wideView(info.pPrintProcessor), u"WinPrint"))
    return fail(ERROR_UNKNOWN_PRINTPROCESSOR, (HANDLE) nullptr);
  record.printProcessor = u"WinPrint";
  if (info.pDatatype && *info.pDatatype && !rawDatatype(info.pDatatype))
    return fail(ERROR_INVALID_DATATYPE, (HANDLE) nullptr);
  record.datatype = u"RAW";
  if (info.pDevMode) {
    DWORD size = devmodeSize(info.pDevMode);
    if (!size) return fail(ERROR_INVALID_PARAMETER, (HANDLE) nullptr);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(info.pDevMode);
    record.devmode.assign(bytes, bytes + size);
  }
  record.shareName = qv::wideView(info.pShareName);
  record.comment = qv::wideView(info.pComment);
  record.location = qv::wideView(info.pLocation);
  record.sepFile = qv::wideView(info.pSepFile);
  record.parameters = qv::wideView(info.pParameters);
  record.attributes = info.Attributes | PRINTER_ATTRIBUTE_LOCAL;
  // Priority 0 is raised to 1, the value loadPrinter also falls back to; DefaultPriority is stored
  // as given.
  record.priority = info.Priority ? info.Priority : 1;
  record.defaultPriority = info.DefaultPriority;
  record.startTime = info.StartTime;
  record.untilTime = info.UntilTime;
  {
    // The search and the save share one lock. Without it, two callers adding the same name could
    // both find it free, and the second would overwrite the first.
    MachineLock lock("printers");
    if (findPrinter(record.name, nullptr)) return fail(ERROR_PRINTER_ALREADY_EXISTS, (HANDLE) nullptr);
    LONG status = savePrinter(record);
    if (status != ERROR_SUCCESS) return fail(static_cast<DWORD>(status), (HANDLE) nullptr);
  }
  // The driver's own default settings when the caller gave none; the module may read the
  // printer it is asked about, so it exists by now.
  if (record.devmode.empty() && driverDefaultDevmode(driver.name, record.name, record.devmode)) {
    // Writes just this one value into the saved record. If the key cannot be opened, the printer
    // stays without a stored DEVMODE and the add goes on.
    Key key;
    if (openPrinterKey(record.name, KEY_ALL_ACCESS, key) == ERROR_SUCCESS)
      writeBinary(key.get(), u"Default DevMode", record.devmode);
  }
  // Starts as TRUE, so the add fails only if the event clears it.
  BOOL initialised = TRUE;
  sendPrinterEvent(driver.name, record.name, PRINTER_EVENT_INITIALIZE, &initialised);
  if (!initialised) {
    // Read before RegDeleteTreeW runs, since later calls may change the last error.
    DWORD error = GetLastError();
    std::u16string path = std::u16string(kPrintersKey) + u"\\" + record.name;
    // Takes back the whole key saved above, so a refused printer does not stay in the list.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    // If no error was recorded, a general failure is reported, so that a null handle does not come
    // with error code 0.
    return fail(error ? error : ERROR_GEN_FAILURE, (HANDLE) nullptr);
  }
  HANDLE handle = openHandle(record.name, PRINTER_ALL_ACCESS);
  return handle ? handle : fail(ERROR_NOT_ENOUGH_MEMORY, (HANDLE) nullptr);
}

BOOL WINAPI DeletePrinter(HANDLE hPrinter) {
  SPL_FAULT_BOOL("DeletePrinter");
  auto handle = handleOf(hPrinter);
  if (!handle) return FALSE;
  if (!(handle->access & DELETE)) return fail(ERROR_ACCESS_DENIED);
  PrinterRecord record;
  if (!loadHandlePrinter(*handle, record)) return FALSE;
  // The event is sent while the printer's key and data still exist, so the driver can still read
  // them.
  sendPrinterEvent(record.driver, record.name, PRINTER_EVENT_DELETE, nullptr);
  {
    std::lock_guard<std::mutex> guard(handle->lock);
    // This handle's own document is abandoned before the printer's jobs are purged and its key is
    // removed.
    abandonDocument(*handle);
  }
  purgeJobs(record.name);
  // The key is found by the handle's name, while record.name comes from the stored "Name" value.
  // The handle itself stays open and must still be closed.
  std::u16string path = std::u16string(kPrintersKey) + u"\\" + handle->printer;
  LONG status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  return status == ERROR_SUCCESS ? TRUE : fail(static_cast<DWORD>(status));
}

// Changes the defaults of this handle only; the stored printer is untouched and DesiredAccess is
// ignored.
BOOL WINAPI ResetPrinterW(HANDLE hPrinter, LPPRINTER_DEFAULTSW pDefault) {
  SPL_FAULT_BOOL("ResetPrinterW");
  auto handle = handleOf(hPrinter);
  if (!handle) return FALSE;
  if (!pDefault) return TRUE;
  // Both checks come before the first assignment, so a refused call leaves the handle's DEVMODE
  // and datatype as they were.
  if (pDefault->pDatatype && !rawDatatype(pDefault->pDatatype)) return fail(ERROR_INVALID_DATATYPE);
  std::lock_guard<std::mutex> guard(handle->lock);
  if (pDefault->pDevMode) {
    DWORD size = devmodeSize(pDefault->pDevMode);
    if (!size) return fail(ERROR_INVALID_PARAMETER);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(pDefault->pDevMode);
    handle->devmode.assign(bytes, bytes + size);
  }
  if (pDefault->pDatatype) handle->datatype = u"RAW";
  return TRUE;
}

}  // extern "C"
