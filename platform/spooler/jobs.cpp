// Jobs: documents written through a printer handle, jobs added for the caller to write, and the
// queries and commands on the jobs of a printer.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "kernel/machine.h"
#include "kernel/unicode.h"
#include "spooler/spooler.h"

namespace qv::spl {
namespace {

// The handle's document, checked: 0 when it may go on, else the error.
DWORD documentState(const PrinterHandle& handle) {
  // Callers hold the handle's lock, so the document cannot be ended by another thread between this
  // check and its use. Ids start at 1, which leaves 0 to mean that no document is open.
  if (!handle.document.jobId) return ERROR_SPL_NO_STARTDOC;
  if (!jobExists(handle.document.jobId)) return ERROR_PRINT_CANCELLED;  // cancelled, purged or deleted
  return 0;
}

ULONGLONG now() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  // Joins the two halves into one count of 100-nanosecond units: high 1 and low 0 give 4294967296.
  // packJob splits it again.
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Makes a job record and its empty data file; 0 and the id, or the error.
DWORD createJob(JobRecord& job, int* fd) {
  // Held from choosing the id until its description exists, because newJobId sees only ids that
  // have a description.
  MachineLock lock("jobs");
  job.id = newJobId();
  job.submitted = now();
  if (!writeJob(job)) return ERROR_DISK_FULL;
  int data = open(jobDataHost(job.id).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (data < 0) {
    // The description is already on disk at this point and would otherwise stay behind as a job
    // without data.
    removeJob(job.id);
    return ERROR_DISK_FULL;
  }
  // With `fd` the caller takes over the open descriptor and must close it. Without it the file is
  // closed, as AddJobW hands out the path instead.
  if (fd)
    *fd = data;
  else
    close(data);
  return 0;
}

std::u16string machineName() {
  WCHAR name[64];
  // Goes in as the capacity and comes back as the length without the terminator, which is then the
  // length of the string.
  DWORD size = 64;
  return GetComputerNameW(name, &size) ? u"\\\\" + std::u16string(name, size) : std::u16string();
}

// The machine has one user.
std::u16string userName() { return u"User"; }

void packJob(Packer& p, size_t index, const JobRecord& job, DWORD position) {
  auto& info = p.record<JOB_INFO_1W>(index);
  info.JobId = job.id;
  p.text(&info.pPrinterName, job.printer);
  p.text(&info.pMachineName, machineName());
  p.text(&info.pUserName, userName());
  p.text(&info.pDocument, job.document);
  p.text(&info.pDatatype, job.datatype);
  // Spooling and printing are kept as separate flags and turned into status bits only here. A job
  // paused (0x1) while it is printing (0x10) reports 0x11.
  info.Status = job.status | (job.spooled ? 0 : JOB_STATUS_SPOOLING) | (job.printing ? JOB_STATUS_PRINTING : 0);
  info.Priority = job.priority;
  info.Position = position;
  info.TotalPages = job.pages;
  FILETIME ft = {static_cast<DWORD>(job.submitted), static_cast<DWORD>(job.submitted >> 32)};
  FileTimeToSystemTime(&ft, &info.Submitted);
}

// A job of the handle's printer; false (error set) when there is none.
bool jobOfPrinter(const PrinterHandle& handle, DWORD id, JobRecord& job) {
  // A job of another printer is treated like a missing one, so a handle reaches only its own
  // printer's jobs. Callers hold the "jobs" lock, as they go on to change the record.
  if (id && readJob(id, job) && equalsNoCase(job.printer, handle.printer)) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

}  // namespace
}  // namespace qv::spl

using namespace qv::spl;
using qv::fail;

extern "C" {

DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  SPL_FAULT_VALUE("StartDocPrinterW", (DWORD)0);
  auto handle = handleOf(hPrinter);
  if (!handle) return 0;
  if (Level != 1) return fail(ERROR_INVALID_LEVEL, (DWORD)0);
  if (!pDocInfo) return fail(ERROR_INVALID_PARAMETER, (DWORD)0);
  if (!(handle->access & PRINTER_ACCESS_USE)) return fail(ERROR_ACCESS_DENIED, (DWORD)0);
  const auto& info = *reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
  // Held to the end, so two threads cannot both find the handle free and start a document.
  std::lock_guard<std::mutex> guard(handle->lock);
  if (handle->document.jobId) return fail(ERROR_INVALID_PRINTER_STATE, (DWORD)0);
  PrinterRecord printer;
  if (!loadPrinter(handle->printer, printer)) return fail(ERROR_PRINTER_DELETED, (DWORD)0);
  JobRecord job;
  job.printer = printer.name;
  job.document = qv::wideView(info.pDocName);
  // Without a datatype in the call, the handle's own applies.
  job.datatype = info.pDatatype ? std::u16string(qv::wideView(info.pDatatype)) : handle->datatype;
  if (!qv::equalsNoCase(job.datatype, u"RAW")) return fail(ERROR_INVALID_DATATYPE, (DWORD)0);
  // The comparison ignores case, so "raw" is accepted and stored as "RAW".
  job.datatype = u"RAW";
  if (info.pOutputFile && *info.pOutputFile) {
    DWORD error = 0;
    // Made a full path now, because the job may be sent later by another process, for example
    // after a resume.
    if (!qv::fullWindowsPath(qv::wideView(info.pOutputFile), job.outputFile, &error)) return fail(error, (DWORD)0);
  } else if (qv::equalsNoCase(printer.port, u"FILE:")) {
    return fail(ERROR_INVALID_PARAMETER, (DWORD)0);  // nobody to ask for a file name
  }
  int fd = -1;
  if (DWORD error = createJob(job, &fd)) return fail(error, (DWORD)0);
  // The document owns the descriptor from here on; EndDocPrinter or abandonDocument closes it.
  handle->document = {job.id, fd};
  return job.id;
}

BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
  SPL_FAULT_BOOL("StartPagePrinter");
  auto handle = handleOf(hPrinter);
  if (!handle) return FALSE;
  std::lock_guard<std::mutex> guard(handle->lock);
  if (DWORD error = documentState(*handle)) return fail(error);
  // Reading, counting and writing the page must be one step, or a change made by another process
  // in between would be lost.
  MachineLock lock("jobs");
  JobRecord job;
  // The job may have been removed after documentState looked, so it is checked again under the
  // lock.
  if (!readJob(handle->document.jobId, job)) return fail(ERROR_PRINT_CANCELLED);
  ++job.pages;
  return writeJob(job) ? TRUE : fail(ERROR_WRITE_FAULT);
}

// Pages are counted when they start, so this only reports whether the document can go on. It does
// not ask for a matching StartPagePrinter.
BOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
  SPL_FAULT_BOOL("EndPagePrinter");
  auto handle = handleOf(hPrinter);
  if (!handle) return FALSE;
  std::lock_guard<std::mutex> guard(handle->lock);
  if (DWORD error = documentState(*handle)) return fail(error);
  return TRUE;
}

BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  SPL_FAULT_BOOL("WritePrinter");
  // Taken before any other return, so a planned short write applies to this call and is not left
  // over for a later one. Without a plan the limit is MAXDWORD.
  DWORD limit = injectedWriteLimit();
  if (pcWritten) *pcWritten = 0;
  auto handle = handleOf(hPrinter);
  if (!handle) return FALSE;
  // A null buffer is accepted when there are 0 bytes to write.
  if (!pcWritten || (cbBuf && !pBuf)) return fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(handle->lock);
  if (DWORD error = documentState(*handle)) return fail(error);
  // A short write still succeeds: 1000 bytes with a limit of 100 write 100 and return TRUE, so the
  // caller has to compare *pcWritten with what it asked for.
  DWORD count = std::min(cbBuf, limit);
  const char* data = static_cast<const char*>(pBuf);
  for (DWORD done = 0; done < count;) {
    ssize_t w = write(handle->document.fd, data + done, count - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return fail(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    // The count is passed on after every piece, so a later failure still tells how much reached
    // the file.
    done += static_cast<DWORD>(w);
    *pcWritten = done;
  }
  return TRUE;
}

BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
  SPL_FAULT_BOOL("EndDocPrinter");
  auto handle = handleOf(hPrinter);
  if (!handle) return FALSE;
  DWORD id;
  {
    std::lock_guard<std::mutex> guard(handle->lock);
    id = handle->document.jobId;
    if (!id) return fail(ERROR_SPL_NO_STARTDOC);
    bool closed = close(handle->document.fd) == 0;
    // Cleared before the checks that follow, so the handle can start a new document even when this
    // one ends in an error.
    handle->document = Document();
    MachineLock lock("jobs");
    JobRecord job;
    if (!readJob(id, job)) {
      // The description is gone already; this removes a data file that may remain.
      removeJob(id);
      return fail(ERROR_PRINT_CANCELLED);
    }
    if (!closed) {
      removeJob(id);
      return fail(ERROR_WRITE_FAULT);
    }
    job.spooled = true;
    if (!writeJob(job)) return fail(ERROR_WRITE_FAULT);
  }
  // Whether the printer or the job is held is decided by the job's own printing step, after the
  // job was marked spooled, so a resume in another process cannot slip in between.
  DWORD error = printJob(id);
  // A failed send is reported although the document has ended; the job itself stays queued with
  // its error.
  return error ? fail(error) : TRUE;
}

BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
  SPL_FAULT_BOOL("AbortPrinter");
  auto handle = handleOf(hPrinter);
  if (!handle) return FALSE;
  std::lock_guard<std::mutex> guard(handle->lock);
  // Asks only for an open document, not for documentState, so a document whose job was cancelled
  // elsewhere can still be let go.
  if (!handle->document.jobId) return fail(ERROR_SPL_NO_STARTDOC);
  abandonDocument(*handle);
  return TRUE;
}

BOOL WINAPI AddJobW(HANDLE hPrinter, DWORD Level, LPBYTE pData, DWORD cbBuf, LPDWORD pcbNeeded) {
  SPL_FAULT_BOOL("AddJobW");
  auto handle = handleOf(hPrinter);
  if (!handle) return FALSE;
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  if (!pcbNeeded) return fail(ERROR_INVALID_PARAMETER);
  if (!(handle->access & PRINTER_ACCESS_USE)) return fail(ERROR_ACCESS_DENIED);
  PrinterRecord printer;
  if (!loadPrinter(handle->printer, printer)) return fail(ERROR_PRINTER_DELETED);
  // Room for the longest path a job id can give, asked before any job is made.
  DWORD room = sizeof(ADDJOB_INFO_1W) + static_cast<DWORD>((jobDataPath(0).size() + 10) * sizeof(WCHAR));
  // The measured path has the one-digit id 0. The 10 extra characters are the 9 further digits of
  // the longest DWORD plus the terminator: 40 + 10 = 50 characters, or 100 bytes, after the
  // structure. A call that only asks for the size leaves no job behind.
  if (cbBuf < room) {
    *pcbNeeded = room;
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  if (!pData) return fail(ERROR_INVALID_USER_BUFFER);
  JobRecord job;
  job.printer = printer.name;
  job.datatype = handle->datatype;
  job.addJob = true;
  // The data file is created empty and closed. The caller fills it through the returned path and
  // then calls ScheduleJob.
  if (DWORD error = createJob(job, nullptr)) return fail(error);
  Packer p(sizeof(ADDJOB_INFO_1W), 1);
  auto& info = p.record<ADDJOB_INFO_1W>(0);
  info.JobId = job.id;
  p.text(&info.Path, jobDataPath(job.id));
  return p.answer(pData, cbBuf, pcbNeeded);
}

BOOL WINAPI ScheduleJob(HANDLE hPrinter, DWORD JobId) {
  SPL_FAULT_BOOL("ScheduleJob");
  auto handle = handleOf(hPrinter);
  if (!handle) return FALSE;
  {
    MachineLock lock("jobs");
    JobRecord job;
    if (!jobOfPrinter(*handle, JobId, job)) return FALSE;
    // The mark is cleared below, so a job can be scheduled once; documents begun with
    // StartDocPrinterW never carry it.
    if (!job.addJob) return fail(ERROR_SPL_NO_ADDJOB);
    struct stat st;
    if (stat(jobDataHost(JobId).c_str(), &st) != 0) return fail(ERROR_SPOOL_FILE_NOT_FOUND);
    job.addJob = false;
    job.spooled = true;
    if (!writeJob(job)) return fail(ERROR_WRITE_FAULT);
  }
  // Called after the block has released the "jobs" lock, which printJob takes itself.
  DWORD error = printJob(JobId);
  return error ? fail(error) : TRUE;
}

BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  SPL_FAULT_BOOL("GetJobW");
  auto handle = handleOf(hPrinter);
  if (!handle) return FALSE;
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  std::vector<JobRecord> jobs;
  {
    MachineLock lock("jobs");
    jobs = jobsOf(handle->printer);
  }
  // The whole list is needed because the position is the place in it: with jobs 4, 7 and 9, job 7
  // is found at index 1 and reports position 2.
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].id != JobId) continue;
    Packer p(sizeof(JOB_INFO_1W), 1);
    packJob(p, 0, jobs[i], static_cast<DWORD>(i + 1));
    return p.answer(pJob, cbBuf, pcbNeeded);
  }
  return fail(ERROR_INVALID_PARAMETER);
}

BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                      LPDWORD pcbNeeded, LPDWORD pcReturned) {
  SPL_FAULT_BOOL("EnumJobsW");
  auto handle = handleOf(hPrinter);
  if (!handle) return FALSE;
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  if (!pcReturned) return fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  std::vector<JobRecord> jobs;
  {
    MachineLock lock("jobs");
    jobs = jobsOf(handle->printer);
  }
  // FirstJob is an index from 0, not a job id. With 5 jobs, FirstJob 2 and NoJobs 10 give 3 jobs
  // at positions 3 to 5; FirstJob 9 is cut to 5 and gives none, so the subtraction below cannot
  // wrap.
  size_t first = std::min<size_t>(FirstJob, jobs.size());
  size_t count = std::min<size_t>(NoJobs, jobs.size() - first);
  Packer p(sizeof(JOB_INFO_1W), count);
  for (size_t i = 0; i < count; ++i) packJob(p, i, jobs[first + i], static_cast<DWORD>(first + i + 1));
  if (!p.answer(pJob, cbBuf, pcbNeeded)) return FALSE;
  *pcReturned = static_cast<DWORD>(count);
  return TRUE;
}

BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  SPL_FAULT_BOOL("SetJobW");
  auto handle = handleOf(hPrinter);
  if (!handle) return FALSE;
  if (Level != 0 && Level != 1) return fail(ERROR_INVALID_LEVEL);
  if (Level == 1 && !pJob) return fail(ERROR_INVALID_PARAMETER);
  if (Command > JOB_CONTROL_DELETE) return fail(ERROR_INVALID_PARAMETER);
  bool print = false;
  {
    MachineLock lock("jobs");
    JobRecord job;
    if (!jobOfPrinter(*handle, JobId, job)) return FALSE;
    if (Level == 1) {
      const auto& info = *reinterpret_cast<const JOB_INFO_1W*>(pJob);
      // A priority of 0 means no change. Of the level 1 structure only the priority and the
      // document name are used.
      if (info.Priority && (info.Priority < MIN_PRIORITY || info.Priority > MAX_PRIORITY))
        return fail(ERROR_INVALID_PRIORITY);
      if (info.Priority) job.priority = info.Priority;
      if (info.pDocument) job.document = qv::wideView(info.pDocument);
    }
    switch (Command) {
      case JOB_CONTROL_PAUSE:
        job.status |= JOB_STATUS_PAUSED;
        break;
      case JOB_CONTROL_RESUME:
      case JOB_CONTROL_RESTART:
        // The error is cleared with the pause, so a job whose send failed can be tried again.
        job.status &= ~(JOB_STATUS_PAUSED | JOB_STATUS_ERROR);
        print = true;
        break;
      case JOB_CONTROL_CANCEL:
      case JOB_CONTROL_DELETE:
        removeJob(JobId);
        // Returns at once, since the writeJob below would bring the removed job back.
        return TRUE;
      // Only command 0 gets here, which just stores the level 1 changes.
      default:
        break;
    }
    if (!writeJob(job)) return fail(ERROR_WRITE_FAULT);
  }
  // Runs after the lock is released. Its result is not passed on; a failed send shows in the job's
  // status instead.
  if (print) printJob(JobId);
  return TRUE;
}

}  // extern "C"
