// The print spooler: local printers, printer data, drivers, ports and jobs, kept in the machine
// folder. Printers and drivers live in the registry under HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Control\Print"; spooled jobs in C:\WINDOWS\system32\spool\PRINTERS;
// port P is the machine file `ports/P` (no colon), which holds everything the printer received.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Access rights of printer handles.
#define SERVER_ACCESS_ADMINISTER 0x00000001UL
#define SERVER_ACCESS_ENUMERATE 0x00000002UL
#define PRINTER_ACCESS_ADMINISTER 0x00000004UL
#define PRINTER_ACCESS_USE 0x00000008UL
#define JOB_ACCESS_ADMINISTER 0x00000010UL
#define JOB_ACCESS_READ 0x00000020UL
#define PRINTER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE)
#define PRINTER_READ (STANDARD_RIGHTS_READ | PRINTER_ACCESS_USE)
#define PRINTER_WRITE (STANDARD_RIGHTS_WRITE | PRINTER_ACCESS_USE)
#define PRINTER_EXECUTE (STANDARD_RIGHTS_EXECUTE | PRINTER_ACCESS_USE)
#ifndef WRITE_DAC
#define WRITE_DAC 0x00040000UL
#endif
#ifndef WRITE_OWNER
#define WRITE_OWNER 0x00080000UL
#endif
#ifndef STANDARD_RIGHTS_EXECUTE
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
#endif

// SetPrinterW commands.
#define PRINTER_CONTROL_PAUSE 1
#define PRINTER_CONTROL_RESUME 2
#define PRINTER_CONTROL_PURGE 3
#define PRINTER_CONTROL_SET_STATUS 4

// Printer status bits.
#define PRINTER_STATUS_PAUSED 0x00000001UL
#define PRINTER_STATUS_ERROR 0x00000002UL
#define PRINTER_STATUS_PENDING_DELETION 0x00000004UL
#define PRINTER_STATUS_PAPER_JAM 0x00000008UL
#define PRINTER_STATUS_PAPER_OUT 0x00000010UL
#define PRINTER_STATUS_MANUAL_FEED 0x00000020UL
#define PRINTER_STATUS_PAPER_PROBLEM 0x00000040UL
#define PRINTER_STATUS_OFFLINE 0x00000080UL
#define PRINTER_STATUS_IO_ACTIVE 0x00000100UL
#define PRINTER_STATUS_BUSY 0x00000200UL
#define PRINTER_STATUS_PRINTING 0x00000400UL
#define PRINTER_STATUS_OUTPUT_BIN_FULL 0x00000800UL
#define PRINTER_STATUS_NOT_AVAILABLE 0x00001000UL
#define PRINTER_STATUS_WAITING 0x00002000UL
#define PRINTER_STATUS_PROCESSING 0x00004000UL
#define PRINTER_STATUS_INITIALIZING 0x00008000UL
#define PRINTER_STATUS_WARMING_UP 0x00010000UL
#define PRINTER_STATUS_TONER_LOW 0x00020000UL
#define PRINTER_STATUS_NO_TONER 0x00040000UL
#define PRINTER_STATUS_PAGE_PUNT 0x00080000UL
#define PRINTER_STATUS_USER_INTERVENTION 0x00100000UL
#define PRINTER_STATUS_OUT_OF_MEMORY 0x00200000UL
#define PRINTER_STATUS_DOOR_OPEN 0x00400000UL
#define PRINTER_STATUS_SERVER_UNKNOWN 0x00800000UL
#define PRINTER_STATUS_POWER_SAVE 0x01000000UL

// Printer attributes.
#define PRINTER_ATTRIBUTE_QUEUED 0x00000001UL
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002UL
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004UL
#define PRINTER_ATTRIBUTE_SHARED 0x00000008UL
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010UL
#define PRINTER_ATTRIBUTE_HIDDEN 0x00000020UL
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040UL
#define PRINTER_ATTRIBUTE_ENABLE_DEVQ 0x00000080UL
#define PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS 0x00000100UL
#define PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST 0x00000200UL
#define PRINTER_ATTRIBUTE_WORK_OFFLINE 0x00000400UL
#define PRINTER_ATTRIBUTE_ENABLE_BIDI 0x00000800UL
#define PRINTER_ATTRIBUTE_RAW_ONLY 0x00001000UL
#define PRINTER_ATTRIBUTE_PUBLISHED 0x00002000UL

// PRINTER_INFO_1 flags.
#define PRINTER_ENUM_DEFAULT 0x00000001UL
#define PRINTER_ENUM_LOCAL 0x00000002UL
#define PRINTER_ENUM_CONNECTIONS 0x00000004UL
#define PRINTER_ENUM_FAVORITE 0x00000004UL
#define PRINTER_ENUM_NAME 0x00000008UL
#define PRINTER_ENUM_REMOTE 0x00000010UL
#define PRINTER_ENUM_SHARED 0x00000020UL
#define PRINTER_ENUM_NETWORK 0x00000040UL
#define PRINTER_ENUM_EXPAND 0x00004000UL
#define PRINTER_ENUM_CONTAINER 0x00008000UL
#define PRINTER_ENUM_ICONMASK 0x00ff0000UL
#define PRINTER_ENUM_ICON1 0x00010000UL
#define PRINTER_ENUM_ICON8 0x00800000UL

// PRINTER_INFO_7 actions.
#define DSPRINT_PUBLISH 0x00000001UL
#define DSPRINT_UPDATE 0x00000002UL
#define DSPRINT_UNPUBLISH 0x00000004UL
#define DSPRINT_REPUBLISH 0x00000008UL
#define DSPRINT_PENDING 0x80000000UL

// Job commands, status bits and priorities.
#define JOB_CONTROL_PAUSE 1
#define JOB_CONTROL_RESUME 2
#define JOB_CONTROL_CANCEL 3
#define JOB_CONTROL_RESTART 4
#define JOB_CONTROL_DELETE 5
#define JOB_CONTROL_SENT_TO_PRINTER 6
#define JOB_CONTROL_LAST_PAGE_EJECTED 7
#define JOB_STATUS_PAUSED 0x00000001UL
#define JOB_STATUS_ERROR 0x00000002UL
#define JOB_STATUS_DELETING 0x00000004UL
#define JOB_STATUS_SPOOLING 0x00000008UL
#define JOB_STATUS_PRINTING 0x00000010UL
#define JOB_STATUS_OFFLINE 0x00000020UL
#define JOB_STATUS_PAPEROUT 0x00000040UL
#define JOB_STATUS_PRINTED 0x00000080UL
#define JOB_STATUS_DELETED 0x00000100UL
#define JOB_STATUS_BLOCKED_DEVQ 0x00000200UL
#define JOB_STATUS_USER_INTERVENTION 0x00000400UL
#define JOB_STATUS_RESTART 0x00000800UL
#define JOB_STATUS_COMPLETE 0x00001000UL
#define JOB_POSITION_UNSPECIFIED 0
#define NO_PRIORITY 0
#define MAX_PRIORITY 99
#define MIN_PRIORITY 1
#define DEF_PRIORITY 1

// Port types.
#define PORT_TYPE_WRITE 0x0001
#define PORT_TYPE_READ 0x0002
#define PORT_TYPE_REDIRECTED 0x0004
#define PORT_TYPE_NET_ATTACHED 0x0008

// AddPrinterDriverExW file copy flags.
#define APD_STRICT_UPGRADE 0x00000001UL
#define APD_STRICT_DOWNGRADE 0x00000002UL
#define APD_COPY_ALL_FILES 0x00000004UL
#define APD_COPY_NEW_FILES 0x00000008UL
#define APD_COPY_FROM_DIRECTORY 0x00000010UL
#define APD_DONT_COPY_FILES_TO_CLUSTER 0x00001000UL
#define APD_COPY_TO_ALL_SPOOLERS 0x00002000UL
#define APD_INSTALL_WARNED_DRIVER 0x00008000UL
#define APD_RETURN_BLOCKING_STATUS_CODE 0x00010000UL

// Forms.
#define FORM_USER 0x00000000UL
#define FORM_BUILTIN 0x00000001UL
#define FORM_PRINTER 0x00000002UL

// WaitForPrinterChange flags.
#define PRINTER_CHANGE_ADD_PRINTER 0x00000001UL
#define PRINTER_CHANGE_SET_PRINTER 0x00000002UL
#define PRINTER_CHANGE_DELETE_PRINTER 0x00000004UL
#define PRINTER_CHANGE_PRINTER 0x000000FFUL
#define PRINTER_CHANGE_ADD_JOB 0x00000100UL
#define PRINTER_CHANGE_SET_JOB 0x00000200UL
#define PRINTER_CHANGE_DELETE_JOB 0x00000400UL
#define PRINTER_CHANGE_WRITE_JOB 0x00000800UL
#define PRINTER_CHANGE_JOB 0x0000FF00UL
#define PRINTER_CHANGE_FORM 0x00070000UL
#define PRINTER_CHANGE_PORT 0x00700000UL
#define PRINTER_CHANGE_PRINT_PROCESSOR 0x07000000UL
#define PRINTER_CHANGE_PRINTER_DRIVER 0x70000000UL
#define PRINTER_CHANGE_ALL 0x7777FFFFUL

typedef struct _PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  LPDEVMODEW pDevMode;
  DWORD DesiredAccess;
} PRINTER_DEFAULTSW, *PPRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

typedef struct _PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;
  LPWSTR pName;
  LPWSTR pComment;
} PRINTER_INFO_1W, *PPRINTER_INFO_1W, *LPPRINTER_INFO_1W;

typedef struct _PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  LPDEVMODEW pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PVOID pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W, *LPPRINTER_INFO_2W;

typedef struct _PRINTER_INFO_4W {
  LPWSTR pPrinterName;
  LPWSTR pServerName;
  DWORD Attributes;
} PRINTER_INFO_4W, *PPRINTER_INFO_4W, *LPPRINTER_INFO_4W;

typedef struct _PRINTER_INFO_7W {
  LPWSTR pszObjectGUID;
  DWORD dwAction;
} PRINTER_INFO_7W, *PPRINTER_INFO_7W, *LPPRINTER_INFO_7W;

typedef struct _DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
} DOC_INFO_1W, *PDOC_INFO_1W, *LPDOC_INFO_1W;

typedef struct _JOB_INFO_1W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pDatatype;
  LPWSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  SYSTEMTIME Submitted;
} JOB_INFO_1W, *PJOB_INFO_1W, *LPJOB_INFO_1W;

typedef struct _ADDJOB_INFO_1W {
  LPWSTR Path;
  DWORD JobId;
} ADDJOB_INFO_1W, *PADDJOB_INFO_1W, *LPADDJOB_INFO_1W;

typedef struct _DRIVER_INFO_1W {
  LPWSTR pName;
} DRIVER_INFO_1W, *PDRIVER_INFO_1W, *LPDRIVER_INFO_1W;

typedef struct _DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
} DRIVER_INFO_2W, *PDRIVER_INFO_2W, *LPDRIVER_INFO_2W;

typedef struct _DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;  // file names, each ended by a NUL, the list by a second NUL
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
} DRIVER_INFO_3W, *PDRIVER_INFO_3W, *LPDRIVER_INFO_3W;

typedef struct _PORT_INFO_1W {
  LPWSTR pName;
} PORT_INFO_1W, *PPORT_INFO_1W, *LPPORT_INFO_1W;

typedef struct _PORT_INFO_2W {
  LPWSTR pPortName;
  LPWSTR pMonitorName;
  LPWSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
} PORT_INFO_2W, *PPORT_INFO_2W, *LPPORT_INFO_2W;

typedef struct _FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL Size;
  RECTL ImageableArea;
} FORM_INFO_1W, *PFORM_INFO_1W, *LPFORM_INFO_1W;

typedef PRINTER_DEFAULTSW PRINTER_DEFAULTS, *PPRINTER_DEFAULTS, *LPPRINTER_DEFAULTS;
typedef PRINTER_INFO_1W PRINTER_INFO_1, *PPRINTER_INFO_1, *LPPRINTER_INFO_1;
typedef PRINTER_INFO_2W PRINTER_INFO_2, *PPRINTER_INFO_2, *LPPRINTER_INFO_2;
typedef PRINTER_INFO_4W PRINTER_INFO_4, *PPRINTER_INFO_4, *LPPRINTER_INFO_4;
typedef PRINTER_INFO_7W PRINTER_INFO_7, *PPRINTER_INFO_7, *LPPRINTER_INFO_7;
typedef DOC_INFO_1W DOC_INFO_1, *PDOC_INFO_1, *LPDOC_INFO_1;
typedef JOB_INFO_1W JOB_INFO_1, *PJOB_INFO_1, *LPJOB_INFO_1;
typedef ADDJOB_INFO_1W ADDJOB_INFO_1, *PADDJOB_INFO_1, *LPADDJOB_INFO_1;
typedef DRIVER_INFO_1W DRIVER_INFO_1, *PDRIVER_INFO_1, *LPDRIVER_INFO_1;
typedef DRIVER_INFO_2W DRIVER_INFO_2, *PDRIVER_INFO_2, *LPDRIVER_INFO_2;
typedef DRIVER_INFO_3W DRIVER_INFO_3, *PDRIVER_INFO_3, *LPDRIVER_INFO_3;
typedef PORT_INFO_1W PORT_INFO_1, *PPORT_INFO_1, *LPPORT_INFO_1;
typedef PORT_INFO_2W PORT_INFO_2, *PPORT_INFO_2, *LPPORT_INFO_2;
typedef FORM_INFO_1W FORM_INFO_1, *PFORM_INFO_1, *LPFORM_INFO_1;

#ifdef __cplusplus
static_assert(sizeof(PRINTER_DEFAULTSW) == 12 && sizeof(PRINTER_INFO_1W) == 16, "printer records");
static_assert(sizeof(PRINTER_INFO_2W) == 84 && offsetof(PRINTER_INFO_2W, pDevMode) == 28 &&
                  offsetof(PRINTER_INFO_2W, Attributes) == 52 && offsetof(PRINTER_INFO_2W, Status) == 72,
              "PRINTER_INFO_2W");
static_assert(sizeof(PRINTER_INFO_4W) == 12 && sizeof(PRINTER_INFO_7W) == 8, "printer records");
static_assert(sizeof(DOC_INFO_1W) == 12 && sizeof(ADDJOB_INFO_1W) == 8, "job records");
static_assert(sizeof(JOB_INFO_1W) == 64 && offsetof(JOB_INFO_1W, Status) == 28 &&
                  offsetof(JOB_INFO_1W, Submitted) == 48,
              "JOB_INFO_1W");
static_assert(sizeof(DRIVER_INFO_2W) == 24 && sizeof(DRIVER_INFO_3W) == 40, "driver records");
static_assert(sizeof(PORT_INFO_2W) == 20 && sizeof(FORM_INFO_1W) == 32, "port and form records");
#endif

// Printers. Names are compared ignoring case; a printer name has 1 to 220 characters and no '\'
// or ','. Only local printers exist: a server name (pName) must be NULL or empty.
BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
BOOL WINAPI ClosePrinter(HANDLE hPrinter);
BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
HANDLE WINAPI AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter);
BOOL WINAPI DeletePrinter(HANDLE hPrinter);
BOOL WINAPI ResetPrinterW(HANDLE hPrinter, LPPRINTER_DEFAULTSW pDefault);

// Printer data: the values of the printer's "PrinterDriverData" key.
DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                             LPDWORD pcbNeeded);
DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
DWORD WINAPI EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                              LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData, LPDWORD pcbData);
DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName);

// Drivers: version 3 of the "Windows NT x86" environment, files in
// C:\WINDOWS\system32\spool\drivers\w32x86\3.
BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                       DWORD cbBuf, LPDWORD pcbNeeded);
BOOL WINAPI AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo);
BOOL WINAPI AddPrinterDriverExW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags);
BOOL WINAPI DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName);
BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                              LPDWORD pcbNeeded);
BOOL WINAPI EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                LPDWORD pcbNeeded, LPDWORD pcReturned);
// The driver's document settings: the DEVMODE's size (fMode 0), or a DEVMODE made from the input.
LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                PDEVMODEW pDevModeInput, DWORD fMode);

// Ports: LPT1:, LPT2:, LPT3:, COM1: and FILE:.
BOOL WINAPI EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned);

// Jobs. Only the "RAW" datatype is printed. A job reaches its port (or its output file) whole,
// when its document ends, and never interleaved with another job.
DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
BOOL WINAPI StartPagePrinter(HANDLE hPrinter);
BOOL WINAPI EndPagePrinter(HANDLE hPrinter);
BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
BOOL WINAPI EndDocPrinter(HANDLE hPrinter);
BOOL WINAPI AbortPrinter(HANDLE hPrinter);
BOOL WINAPI AddJobW(HANDLE hPrinter, DWORD Level, LPBYTE pData, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL WINAPI ScheduleJob(HANDLE hPrinter, DWORD JobId);
BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                      LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);

// Not provided: forms, reading from a printer and change notifications fail with ERROR_NOT_SUPPORTED.
BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
BOOL WINAPI DeleteFormW(HANDLE hPrinter, LPWSTR pFormName);
BOOL WINAPI GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                     LPDWORD pcbNeeded);
BOOL WINAPI SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm);
BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned);
BOOL WINAPI ReadPrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pNoBytesRead);
DWORD WINAPI WaitForPrinterChange(HANDLE hPrinter, DWORD Flags);

#define OpenPrinter OpenPrinterW
#define GetPrinter GetPrinterW
#define SetPrinter SetPrinterW
#define AddPrinter AddPrinterW
#define ResetPrinter ResetPrinterW
#define GetPrinterData GetPrinterDataW
#define SetPrinterData SetPrinterDataW
#define EnumPrinterData EnumPrinterDataW
#define DeletePrinterData DeletePrinterDataW
#define GetPrinterDriverDirectory GetPrinterDriverDirectoryW
#define AddPrinterDriver AddPrinterDriverW
#define AddPrinterDriverEx AddPrinterDriverExW
#define DeletePrinterDriver DeletePrinterDriverW
#define GetPrinterDriver GetPrinterDriverW
#define EnumPrinterDrivers EnumPrinterDriversW
#define EnumPorts EnumPortsW
#define StartDocPrinter StartDocPrinterW
#define AddJob AddJobW
#define GetJob GetJobW
#define EnumJobs EnumJobsW
#define SetJob SetJobW
#define AddForm AddFormW
#define DeleteForm DeleteFormW
#define GetForm GetFormW
#define SetForm SetFormW
#define EnumForms EnumFormsW

// Test hooks. Their settings live in the machine folder, so child processes started on the same
// machine see them too.
// The machine's user is (TRUE, the default) or is not an administrator. A non-administrator is
// refused (ERROR_ACCESS_DENIED) printer handles with PRINTER_ACCESS_ADMINISTER, DELETE, WRITE_DAC
// or WRITE_OWNER, and adding or deleting printers and drivers.
void WINAPI QvSetUserIsAdmin(BOOL isAdmin);
// The nth call (1 = the next) of the spooler function named (e.g. "WritePrinter") made from now on,
// in any process of the machine, fails with `error` (0 too: the failure then leaves last error 0).
// Functions that return an error code return `error`, or ERROR_GEN_FAILURE for 0. FALSE for a name
// the spooler does not know or an nth of 0.
BOOL WINAPI QvSpoolerFailCall(const char* function, UINT nth, DWORD error);
// The nth WritePrinter call from now on writes at most `bytes` bytes, reports them in *pcWritten
// and succeeds.
BOOL WINAPI QvSpoolerShortWrite(UINT nth, DWORD bytes);
// Forgets every failure and short write not yet taken.
void WINAPI QvSpoolerResetFaults(void);

#ifdef __cplusplus
}
#endif
