// Failure injection: planned failures and short writes, kept in the machine folder so that every
// process of the machine takes part. Each plan counts down the calls of its function; the call that
// brings it to zero takes the fault and the plan is gone.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "spooler/spooler.h"

namespace qv::spl {
namespace {

const char* const kFunctions[] = {
    "OpenPrinterW",      "ClosePrinter",        "GetPrinterW",          "SetPrinterW",
    "AddPrinterW",       "DeletePrinter",       "ResetPrinterW",        "GetPrinterDataW",
    "SetPrinterDataW",   "EnumPrinterDataW",    "DeletePrinterDataW",   "GetPrinterDriverDirectoryW",
    "AddPrinterDriverW", "AddPrinterDriverExW", "DeletePrinterDriverW", "GetPrinterDriverW",
    "EnumPrinterDriversW", "EnumPortsW",        "StartDocPrinterW",     "StartPagePrinter",
    "EndPagePrinter",    "WritePrinter",        "EndDocPrinter",        "AbortPrinter",
    "AddJobW",           "ScheduleJob",         "GetJobW",              "EnumJobsW",
    "SetJobW",           "AddFormW",            "DeleteFormW",          "GetFormW",
    "SetFormW",          "EnumFormsW",          "ReadPrinter",          "WaitForPrinterChange",
};

struct Plan {
  std::string function;
  unsigned remaining = 0;
  char kind = 'F';  // F: fail with `value` as the error; S: write at most `value` bytes
  unsigned long value = 0;
};

std::string planFile() { return stateFolder() + "/faults"; }

std::vector<Plan> readPlans() {
  std::vector<Plan> plans;
  std::ifstream in(planFile());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Plan plan;
    if (fields >> plan.function >> plan.remaining >> plan.kind >> plan.value) plans.push_back(plan);
  }
  return plans;
}

void writePlans(const std::vector<Plan>& plans) {
  std::string path = planFile();
  if (plans.empty()) {
    unlink(path.c_str());
    return;
  }
  std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (const auto& p : plans) out << p.function << ' ' << p.remaining << ' ' << p.kind << ' ' << p.value << '\n';
  }
  rename(temporary.c_str(), path.c_str());
}

bool knownFunction(const char* name) {
  for (const char* f : kFunctions)
    if (strcmp(f, name) == 0) return true;
  return false;
}

// Counts one call of `function`; returns the plan that fell due, if any.
bool takeDue(const char* function, Plan& due) {
  struct stat st;
  if (stat(planFile().c_str(), &st) != 0) return false;  // nothing planned: the common case
  MachineLock lock("faults");
  std::vector<Plan> plans = readPlans();
  bool found = false, counted = false;
  std::vector<Plan> left;
  for (auto& p : plans) {
    if (p.function == function) {
      counted = true;
      if (--p.remaining == 0) {
        if (!found) {
          due = p;
          found = true;
          continue;
        }
        p.remaining = 1;  // two plans fell due at once: the second takes the next call
      }
    }
    left.push_back(p);
  }
  if (counted) writePlans(left);
  return found;
}

void addPlan(const Plan& plan) {
  MachineLock lock("faults");
  std::vector<Plan> plans = readPlans();
  plans.push_back(plan);
  writePlans(plans);
}

// A short write that fell due at the failure check of the same WritePrinter call.
thread_local DWORD pendingLimit = MAXDWORD;

}  // namespace

bool injectedFailure(const char* function, DWORD* error) {
  Plan due;
  bool isWrite = strcmp(function, "WritePrinter") == 0;
  if (isWrite) pendingLimit = MAXDWORD;
  if (!takeDue(function, due)) return false;
  if (due.kind == 'S') {
    pendingLimit = static_cast<DWORD>(due.value);
    return false;
  }
  *error = static_cast<DWORD>(due.value);
  return true;
}

DWORD injectedWriteLimit() {
  DWORD limit = pendingLimit;
  pendingLimit = MAXDWORD;
  return limit;
}

}  // namespace qv::spl

extern "C" {

BOOL WINAPI QvSpoolerFailCall(const char* function, UINT nth, DWORD error) {
  if (!function || nth == 0 || !qv::spl::knownFunction(function)) return FALSE;
  qv::spl::addPlan({function, nth, 'F', error});
  return TRUE;
}

BOOL WINAPI QvSpoolerShortWrite(UINT nth, DWORD bytes) {
  if (nth == 0) return FALSE;
  qv::spl::addPlan({"WritePrinter", nth, 'S', bytes});
  return TRUE;
}

void WINAPI QvSpoolerResetFaults(void) {
  qv::spl::MachineLock lock("faults");
  unlink(qv::spl::planFile().c_str());
}

}  // extern "C"
