// The spooler output module's job record and what its parts share.
#pragma once

#include <windows.h>

#include <spool/commands.h>
#include <spool/extension.h>

#include <stddef.h>

inline constexpr DWORD SPL_JOB_SIGNATURE = 0x44525347;  // the bytes "GSRD"

// Job state flags (not read by the module).
inline constexpr DWORD SPL_JOB_STARTED = 0x1;
inline constexpr DWORD SPL_JOB_ENDED = 0x2;
inline constexpr DWORD SPL_JOB_ABORTED = 0x4;

inline constexpr DWORD SPL_STORED_GROWTH = 25;
inline constexpr DWORD SPL_PLAY_BUFFER_SIZE = 4096;
inline constexpr SIZE_T SPL_JOB_HEAP_SIZE = 8 * 1024;

// What the job keeps beyond its fixed record, in its own heap.
struct SplJobExtra {
  HANDLE hPrinter;         // the printer handle given to DrvSplStartDoc
  BOOL captureTemporary;   // the open capture is a temporary file (it becomes a stored file)
  LPWSTR captureFile;      // the name the open named capture was created under
};

// The job handle DrvSplStartDoc returns: a fixed GlobalAlloc block.
struct SplJob {
  DWORD signature;         // SPL_JOB_SIGNATURE
  HANDLE hOutput;          // the printer handle, or the extension's SPLStartDoc result
  DWORD jobId;
  DWORD flags;             // SPL_JOB_*
  BOOL status;             // result of the last write; 0 stops the command stream
  HANDLE heap;             // private heap for every allocation of the job
  HANDLE hCapture;         // INVALID_HANDLE_VALUE when no capture is open
  DWORD captureNameSize;   // bytes of captureName
  LPWSTR captureName;      // NULL when no name is set
  BOOL capturing;
  BOOL firstBufferSeen;
  BOOL passThrough;
  HANDLE* stored;          // stored files (closed temporary captures), oldest first
  DWORD storedCapacity;
  DWORD storedCount;
  DWORD pendingOpcode;     // a data record whose payload goes on in the next buffer
  DWORD pendingBytes;
  SplJobExtra* extra;      // the record's spare word
};
static_assert(sizeof(SplJob) == 72, "SplJob");
static_assert(offsetof(SplJob, hOutput) == 4 && offsetof(SplJob, status) == 16 && offsetof(SplJob, heap) == 20 &&
                  offsetof(SplJob, hCapture) == 24 && offsetof(SplJob, captureName) == 32 &&
                  offsetof(SplJob, capturing) == 36 && offsetof(SplJob, passThrough) == 44 &&
                  offsetof(SplJob, stored) == 48 && offsetof(SplJob, storedCount) == 56 &&
                  offsetof(SplJob, pendingOpcode) == 60 && offsetof(SplJob, pendingBytes) == 64 &&
                  offsetof(SplJob, extra) == 68,
              "SplJob fields");

// The module's globals (module.cpp, extension.cpp).
extern HINSTANCE g_splModule;
struct SplExtension {
  HMODULE hModule;
  PFN_SPLStartDoc pStartDoc;
  PFN_SPLEndDoc pEndDoc;
  PFN_SPLAbortDoc pAbortDoc;
  PFN_SPLStartPage pStartPage;
  PFN_SPLEndPage pEndPage;
  PFN_SPLWritePrinter pWritePrinter;
  PFN_SPLGetPrinter pGetPrinter;
};
extern SplExtension g_splExtension;
// The output writer: the extension's SPLWritePrinter, else WritePrinter.
extern PFN_SPLWritePrinter g_splWriter;

// extension.cpp
void SplBindExtension();
void SplExtensionAttach();
void SplExtensionDetach(bool processEnding);
HMODULE SplLoadExtension(LPCWSTR name);
void SplFillPrinterApiTable(SplPrinterApiTable* table);

// job.cpp: the job's own memory and files.
SplJob* SplCheckJob(HANDLE hJob);
SplJob* SplCreateJob(HANDLE hPrinter, DWORD jobId);
void SplJobCleanup(SplJob* job);
void* SplAlloc(SplJob* job, SIZE_T bytes);
void SplFree(SplJob* job, void* p);
// A name from a payload of `bytes` bytes, cut at its first NUL or the payload's end and terminated;
// NULL (status 0) when it cannot be allocated.
LPWSTR SplCopyName(SplJob* job, const BYTE* payload, DWORD bytes);

// writer.cpp: writing to the job's targets. Each sets the status and answers it.
BOOL SplWriteOutput(SplJob* job, const void* data, DWORD n);
BOOL SplWriteCapture(SplJob* job, const void* data, DWORD n);
BOOL SplWriteTarget(SplJob* job, const void* data, DWORD n);  // the capture while capturing, else the output

// command_stream.cpp
BOOL SplWriteCommands(SplJob* job, const BYTE* data, DWORD n, LPDWORD written);

// file_commands.cpp
void SplSetCaptureName(SplJob* job, const BYTE* payload, LONG parameter);
void SplOpenCapture(SplJob* job);
void SplCloseCapture(SplJob* job);
void SplAbandonCapture(SplJob* job);
void SplDropStored(SplJob* job, LONG index);
void SplPlayStored(SplJob* job, LONG index);
void SplPlayNamedFile(SplJob* job, const BYTE* payload, DWORD bytes, bool toTarget);
void SplWriteFileSize(SplJob* job, DWORD opcode, const BYTE* payload, DWORD bytes);
void SplWriteStoredSize(SplJob* job, LONG index);

// printer_data.cpp
void SplSetPrinterData(SplJob* job, const BYTE* payload, DWORD bytes);

// error_box.cpp
void SplShowLastError();
