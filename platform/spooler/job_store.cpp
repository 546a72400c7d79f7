// Jobs on disk: each job is a description file <id>.SHD and a data file <id>.SPL in
// C:\WINDOWS\system32\spool\PRINTERS, seen by every process of the machine. Job ids come from a
// counter in the spooler's folder. Printing a job copies its data to the port (or output file)
// under one machine-wide lock, so that jobs never interleave.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "kernel/unicode.h"
#include "spooler/spooler.h"

namespace qv::spl {
namespace {

// Keeps print jobs as pairs of files and sends their data to a port or an output file. There is no
// index in memory: a job exists as long as its description does, and listing a printer's jobs
// means scanning the folder. The functions that make ids and read, write, remove or list jobs take
// no lock themselves, so callers that change a job hold the "jobs" lock around the whole step.
// Printing claims a job under that lock, sends it without the lock, then takes it again to remove
// the job or record the error.
const WCHAR kSpoolFolder[] = u"C:\\WINDOWS\\system32\\spool\\PRINTERS";

// Makes the folder on the way, so callers can open files in it without preparing it.
std::string spoolHost() {
  std::string host;
  if (!hostPathOf(kSpoolFolder, host)) return {};
  makeHostFolders(host);
  return host;
}

std::string descriptionHost(DWORD id) { return spoolHost() + "/" + std::to_string(id) + ".SHD"; }

// Texts are kept one per line, with '%', CR and LF escaped.
std::string escape(std::u16string_view text) {
  std::string out;
  for (char c : toUtf8(text)) {
    if (c == '%' || c == '\n' || c == '\r') {
      // Room for '%', two hex digits and the terminator. "50%" followed by a line feed becomes
      // "50%25%0A"; '%' must be escaped too, or unescape could not tell it from an escape.
      char buffer[4];
      snprintf(buffer, sizeof(buffer), "%%%02X", static_cast<unsigned char>(c));
      out += buffer;
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the '%'. "%0A" passes with 0 + 2 < 3, while a cut-off "%0" is
    // kept as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  // Converted only once all bytes are joined, since one character can span several UTF-8 bytes.
  return fromUtf8(out);
}

// Copies from the current positions to the end of the input and leaves both descriptors open for
// the caller to close.
DWORD copyData(int in, int out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(in, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ERROR_READ_FAULT;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return ERROR_WRITE_FAULT;
      done += w;
    }
  }
}

// Copies the job's data to its output file or to its printer's port.
DWORD sendJob(const JobRecord& job) {
  std::string target;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  if (!job.outputFile.empty()) {
    if (!hostPathOf(job.outputFile, target)) return GetLastError();
    // An output file is replaced by the job, while a port collects the jobs one after another
    // through O_APPEND.
    flags |= O_TRUNC;
  } else {
    PrinterRecord printer;
    if (!loadPrinter(job.printer, printer)) return ERROR_PRINTER_DELETED;
    if (equalsNoCase(printer.port, u"FILE:")) return ERROR_INVALID_PARAMETER;  // a file port needs a file
    target = portHost(printer.port);
    flags |= O_APPEND;
  }
  // Opened before the target, so a job without its data file does not truncate an existing output
  // file.
  int in = open(jobDataHost(job.id).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return ERROR_SPOOL_FILE_NOT_FOUND;
  MachineLock lock("output");
  int out = open(target.c_str(), flags, 0666);
  if (out < 0) {
    close(in);
    return errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
  }
  DWORD error = copyData(in, out);
  close(in);
  // An error from the copy is kept; a failing close counts only when the copy went well.
  if (close(out) != 0 && !error) error = ERROR_WRITE_FAULT;
  return error;
}

}  // namespace

std::u16string jobDataPath(DWORD id) {
  return std::u16string(kSpoolFolder) + u"\\" + fromUtf8(std::to_string(id)) + u".SPL";
}

std::string jobDataHost(DWORD id) { return spoolHost() + "/" + std::to_string(id) + ".SPL"; }

bool jobExists(DWORD id) {
  struct stat st;
  return stat(descriptionHost(id).c_str(), &st) == 0;
}

// The caller holds the "jobs" lock until the description is written, or two processes could get
// the same id. A missing, zero or out-of-range counter starts again at 1, and ids in use are
// skipped: with 7 stored and jobs 7 and 8 present, the result is 9 and 10 is stored.
DWORD newJobId() {
  std::string counter = stateFolder() + "/next-job-id";
  DWORD id = 1;
  {
    std::ifstream in(counter);
    unsigned long stored = 0;
    if (in >> stored && stored > 0 && stored < 0x7FFFFFFF) id = static_cast<DWORD>(stored);
  }
  while (jobExists(id)) ++id;
  std::ofstream(counter, std::ios::trunc) << (id + 1) << '\n';
  return id;
}

bool readJob(DWORD id, JobRecord& job) {
  std::ifstream in(descriptionHost(id));
  if (!in) return false;
  job = JobRecord();
  job.id = id;
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    // Only the first '=' separates, so "document=a=b" gives the value "a=b". Unknown keys are
    // ignored, and missing ones keep the defaults of JobRecord.
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    unsigned long long number = strtoull(value.c_str(), nullptr, 10);
    if (key == "printer") job.printer = unescape(value);
    else if (key == "document") job.document = unescape(value);
    else if (key == "output") job.outputFile = unescape(value);
    else if (key == "datatype") job.datatype = unescape(value);
    else if (key == "status") job.status = static_cast<DWORD>(number);
    else if (key == "spooled") job.spooled = number != 0;
    else if (key == "addjob") job.addJob = number != 0;
    else if (key == "printing") job.printing = number != 0;
    else if (key == "pages") job.pages = static_cast<DWORD>(number);
    else if (key == "priority") job.priority = static_cast<DWORD>(number);
    else if (key == "submitted") job.submitted = number;
  }
  // A description that names no printer counts as no job.
  return !job.printer.empty();
}

bool writeJob(const JobRecord& job) {
  // Written aside and renamed, so a reader finds the old description or the new one, never half of
  // one. The ".new" ending also keeps it out of jobsOf, which accepts only names ending in ".SHD".
  std::string path = descriptionHost(job.id), temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "printer=" << escape(job.printer) << "\ndocument=" << escape(job.document)
        << "\noutput=" << escape(job.outputFile) << "\ndatatype=" << escape(job.datatype)
        << "\nstatus=" << job.status << "\nspooled=" << job.spooled << "\naddjob=" << job.addJob
        << "\nprinting=" << job.printing << "\npages=" << job.pages << "\npriority=" << job.priority
        << "\nsubmitted=" << job.submitted << '\n';
    if (!out.flush()) return false;
  }
  return rename(temporary.c_str(), path.c_str()) == 0;
}

// The description goes first, since its absence is what tells a handle still writing that the job
// was cancelled.
void removeJob(DWORD id) {
  unlink(descriptionHost(id).c_str());
  unlink(jobDataHost(id).c_str());
}

std::vector<JobRecord> jobsOf(std::u16string_view printer) {
  std::vector<JobRecord> jobs;
  std::string folder = spoolHost();
  DIR* dir = opendir(folder.c_str());
  if (!dir) return jobs;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".SHD") != 0) continue;
    char* end = nullptr;
    unsigned long id = strtoul(name.c_str(), &end, 10);
    // The whole stem must be a number other than 0: "12.SHD" is taken, "12a.SHD" is not, because
    // parsing stops before the 'a'.
    if (!id || end != name.c_str() + name.size() - 4) continue;
    JobRecord job;
    if (readJob(static_cast<DWORD>(id), job) && equalsNoCase(job.printer, printer)) jobs.push_back(job);
  }
  closedir(dir);
  // readdir gives no useful order, and a job's reported position is its place in this list.
  std::sort(jobs.begin(), jobs.end(), [](const JobRecord& a, const JobRecord& b) { return a.id < b.id; });
  return jobs;
}

DWORD printJob(DWORD id) {
  JobRecord job;
  {
    MachineLock lock("jobs");
    if (!readJob(id, job)) return ERROR_PRINT_CANCELLED;
    if (job.printing || !job.spooled || (job.status & JOB_STATUS_PAUSED)) return 0;
    if (printerStatus(job.printer) & PRINTER_STATUS_PAUSED) return 0;  // held until the printer resumes
    // The claim is on disk before the lock is released, so a second caller finds the job printing
    // and returns 0 without sending it twice.
    job.printing = true;
    job.status &= ~JOB_STATUS_ERROR;
    if (!writeJob(job)) return ERROR_WRITE_FAULT;
  }
  DWORD error = sendJob(job);
  MachineLock lock("jobs");
  if (!error) {
    removeJob(id);
    return 0;
  }
  // A job that could not be sent stays queued with its error, to be resumed or deleted.
  JobRecord now;
  // Read again because the job may have been paused, changed or deleted during the send. Writing
  // back the old copy would undo that or bring a deleted job back.
  if (readJob(id, now)) {
    now.printing = false;
    now.status |= JOB_STATUS_ERROR;
    writeJob(now);
  }
  return error;
}

void printReadyJobs(std::u16string_view printer) {
  std::vector<JobRecord> jobs;
  {
    MachineLock lock("jobs");
    jobs = jobsOf(printer);
  }
  // printJob takes the "jobs" lock itself and skips jobs that are not ready. Its result is
  // dropped, so one failing job does not hold up the next.
  for (const auto& job : jobs) printJob(job.id);
}

void purgeJobs(std::u16string_view printer) {
  MachineLock lock("jobs");
  for (const auto& job : jobsOf(printer)) removeJob(job.id);
}

}  // namespace qv::spl
