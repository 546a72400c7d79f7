// What the spooler's functions share: where its state lives, the printer and driver records in
// the registry, printer handles, the packing of answer records and failure injection.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/handles.h"
#include "spooler/driver_events.h"

namespace qv::spl {

constexpr size_t kMaxPrinterName = 220;
extern const WCHAR kPrintersKey[];     // HKLM, one subkey per printer
extern const WCHAR kDriversKey[];      // HKLM, one subkey per version 3 driver
extern const WCHAR kEnvironment[];     // "Windows NT x86"
extern const WCHAR kDriverDirectory[];  // C:\WINDOWS\system32\spool\drivers\w32x86
extern const WCHAR kPrinterDataKey[];  // "PrinterDriverData"

// --- the machine (state.cpp) ---

// C:\WINDOWS\system32\spool\drivers\w32x86\3, created on the host when missing.
std::u16string driverFolder();
// The host path of a Windows path in the machine; false (error set) when it is refused.
bool hostPathOf(std::u16string_view windowsPath, std::string& host);
// Creates a host folder and its parents.
bool makeHostFolders(const std::string& path);
// <machine>/spooler: the spooler's own files (locks, job counter, test settings).
std::string stateFolder();

// An exclusive lock shared by every process of the machine, named by `name`.
class MachineLock {
 public:
  explicit MachineLock(const char* name);
  ~MachineLock();
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

 private:
  int fd_ = -1;
};

bool userIsAdmin();
// A server name that means this machine: NULL or empty.
bool isLocalServer(const WCHAR* name);
bool validPrinterName(std::u16string_view name);
// NULL, empty or "Windows NT x86" (any case).
bool knownEnvironment(const WCHAR* environment);
std::u16string fileNamePart(std::u16string_view path);

// --- registry records (records.cpp) ---

class Key {
 public:
  Key() = default;
  ~Key();
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* put();
  HKEY get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  HKEY key_ = nullptr;
};

std::u16string readString(HKEY key, const WCHAR* name);
DWORD readDword(HKEY key, const WCHAR* name, DWORD fallback);
std::vector<BYTE> readBinary(HKEY key, const WCHAR* name);
std::vector<std::u16string> readMultiString(HKEY key, const WCHAR* name);
LONG writeString(HKEY key, const WCHAR* name, std::u16string_view value);
LONG writeDword(HKEY key, const WCHAR* name, DWORD value);
LONG writeBinary(HKEY key, const WCHAR* name, const std::vector<BYTE>& value);
LONG writeMultiString(HKEY key, const WCHAR* name, const std::vector<std::u16string>& values);
std::vector<std::u16string> subkeyNames(HKEY key);

struct PrinterRecord {
  std::u16string name, shareName, port, driver, comment, location, sepFile, printProcessor, datatype, parameters;
  DWORD attributes = PRINTER_ATTRIBUTE_LOCAL;
  DWORD priority = 1, defaultPriority = 0, startTime = 0, untilTime = 0;
  DWORD status = 0;
  DWORD action = DSPRINT_UNPUBLISH;
  std::vector<BYTE> devmode;
};

// The stored name of a printer (its case as added); false when there is none.
bool findPrinter(std::u16string_view name, std::u16string* stored);
bool loadPrinter(std::u16string_view name, PrinterRecord& record);
LONG savePrinter(const PrinterRecord& record);
LONG openPrinterKey(std::u16string_view name, REGSAM access, Key& key);
LONG openPrinterDataKey(std::u16string_view name, REGSAM access, Key& key);
std::vector<std::u16string> printerNames();
DWORD printerStatus(std::u16string_view name);

struct DriverRecord {
  std::u16string name, driverPath, dataFile, configFile, helpFile, monitor, datatype;
  std::vector<std::u16string> dependentFiles;
  DWORD version = 3;
};

bool loadDriver(std::u16string_view name, DriverRecord& record);
LONG saveDriver(const DriverRecord& record);
std::vector<std::u16string> driverNames();
// A stored file name as a full path in the driver folder; empty for none.
std::u16string driverFilePath(const std::u16string& file);

// A DEVMODE the caller gave: its whole size (public and private part), 0 when it is not one.
DWORD devmodeSize(const DEVMODEW* devmode);

// --- printer handles (handles.cpp) ---

struct Document {
  DWORD jobId = 0;
  int fd = -1;  // the job's spool file
};

struct PrinterHandle : KernelObject {
  std::string machine;
  std::u16string printer;  // the stored name
  DWORD access = 0;
  std::u16string datatype;
  std::vector<BYTE> devmode;
  std::mutex lock;  // guards the document
  Document document;
};

std::shared_ptr<PrinterHandle> handleOf(HANDLE handle);
// A handle for an existing printer with access already checked.
HANDLE openHandle(const std::u16string& printer, DWORD access);
// The handle's open document is dropped: its job and spool file go.
void abandonDocument(PrinterHandle& handle);

// --- the driver's configuration module (config_module.cpp) ---

void sendPrinterEvent(const std::u16string& driver, const std::u16string& printer, INT event, BOOL* result);
bool driverDefaultDevmode(const std::u16string& driver, const std::u16string& printer, std::vector<BYTE>& devmode);
void sendDriverEvent(const DriverRecord& driver, DWORD event);
void sendUpgradePrinter(const std::u16string& driver, const std::u16string& printer);

// --- jobs on disk (job_store.cpp) ---

struct JobRecord {
  DWORD id = 0;
  std::u16string printer, document, outputFile, datatype;
  DWORD status = 0;  // JOB_STATUS_PAUSED and JOB_STATUS_ERROR are kept; the others follow the state
  bool spooled = false;   // all its data is in; it may print
  bool addJob = false;    // made by AddJobW, waiting for ScheduleJob
  bool printing = false;  // being sent to its port
  DWORD pages = 0;
  DWORD priority = DEF_PRIORITY;
  ULONGLONG submitted = 0;  // FILETIME
};

// With MachineLock("jobs") held.
DWORD newJobId();
bool readJob(DWORD id, JobRecord& job);
bool writeJob(const JobRecord& job);
void removeJob(DWORD id);
bool jobExists(DWORD id);
std::vector<JobRecord> jobsOf(std::u16string_view printer);

std::u16string jobDataPath(DWORD id);  // C:\WINDOWS\system32\spool\PRINTERS\<id>.SPL
std::string jobDataHost(DWORD id);
// Sends a spooled job to its port or output file unless it is held; 0 or the error.
DWORD printJob(DWORD id);
// Sends every job of the printer that may print now.
void printReadyJobs(std::u16string_view printer);
// Removes every job of the printer.
void purgeJobs(std::u16string_view printer);

// --- ports (ports.cpp) ---

bool knownPort(std::u16string_view port, std::u16string* canonical);
std::string portHost(std::u16string_view port);

// --- answer records (pack.cpp) ---

// Lays fixed records out at the start of the caller's buffer and the strings and blocks they
// point to behind them.
class Packer {
 public:
  Packer(size_t recordSize, size_t count);
  template <class T>
  T& record(size_t index) {
    return *reinterpret_cast<T*>(records_.data() + index * recordSize_);
  }
  void text(LPWSTR* field, std::u16string_view value);
  void multiText(LPWSTR* field, const std::vector<std::u16string>& values);
  void block(void* field, const std::vector<BYTE>& data);
  DWORD size() const;
  // The size protocol of the enumerating and Get functions.
  BOOL answer(LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded);

 private:
  struct Piece {
    size_t fieldOffset;
    std::vector<BYTE> bytes;
  };
  std::vector<BYTE> records_;
  size_t recordSize_;
  std::vector<Piece> pieces_;
};

// --- failure injection (faults.cpp) ---

// True when this call of `function` is to fail; *error is the error to report.
bool injectedFailure(const char* function, DWORD* error);
// How many bytes this WritePrinter call may write (MAXDWORD: all).
DWORD injectedWriteLimit();

}  // namespace qv::spl

// The failure check every exported function makes first.
#define SPL_FAULT_BOOL(name)                                           \
  do {                                                                 \
    DWORD injected_ = 0;                                               \
    if (qv::spl::injectedFailure(name, &injected_)) return qv::fail(injected_); \
  } while (0)
#define SPL_FAULT_VALUE(name, value)                                   \
  do {                                                                 \
    DWORD injected_ = 0;                                               \
    if (qv::spl::injectedFailure(name, &injected_)) return qv::fail(injected_, value); \
  } while (0)
#define SPL_FAULT_CODE(name)                                           \
  do {                                                                 \
    DWORD injected_ = 0;                                               \
    if (qv::spl::injectedFailure(name, &injected_)) {                  \
      SetLastError(injected_);                                         \
      return injected_ ? injected_ : (DWORD)ERROR_GEN_FAILURE;         \
    }                                                                  \
  } while (0)
