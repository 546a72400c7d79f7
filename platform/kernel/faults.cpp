// Failure injection shared by every platform function that tests can make fail.
//
// The faults set in a process are kept in the environment variable QV_FAULTS as well, so a
// child started with CreateProcessW inherits them (with its own call counts, from zero).
// Format: entries "function:nth:error" or "function:nth:=limit" joined by ';'.
#include "kernel/faults.h"

#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace qv {
namespace {

struct Fault {
  std::string function;
  UINT nth;     // 1 = the next call
  bool shortCount;
  DWORD value;  // the error, or the byte limit of a short count
  bool done = false;
};

struct FaultTable {
  std::mutex lock;
  std::vector<Fault> faults;
  std::vector<std::pair<std::string, UINT>> calls;  // calls counted since the fault was set
  bool loaded = false;
};

FaultTable& table() {
  static FaultTable* t = new FaultTable;
  return *t;
}

std::atomic<bool> g_any{false};

void save(FaultTable& t) {
  std::string text;
  for (const Fault& f : t.faults) {
    if (f.done) continue;
    if (!text.empty()) text += ';';
    text += f.function + ':' + std::to_string(f.nth) + ':' + (f.shortCount ? "=" : "") + std::to_string(f.value);
  }
  if (text.empty())
    unsetenv("QV_FAULTS");
  else
    setenv("QV_FAULTS", text.c_str(), 1);
  g_any = !text.empty();
}

void loadOnce(FaultTable& t) {
  if (t.loaded) return;
  t.loaded = true;
  const char* env = getenv("QV_FAULTS");
  if (!env) return;
  std::string text = env;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    size_t a = entry.find(':'), b = entry.find(':', a + 1);
    if (a != std::string::npos && b != std::string::npos) {
      Fault f;
      f.function = entry.substr(0, a);
      f.nth = static_cast<UINT>(strtoul(entry.c_str() + a + 1, nullptr, 10));
      f.shortCount = entry[b + 1] == '=';
      f.value = static_cast<DWORD>(strtoul(entry.c_str() + b + 1 + (f.shortCount ? 1 : 0), nullptr, 10));
      if (f.nth) t.faults.push_back(f);
    }
    start = end + 1;
  }
  g_any = !t.faults.empty();
}

struct Loader {
  Loader() {
    FaultTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    loadOnce(t);
  }
} g_loader;

// Counts a call and returns the fault it triggers, if any.
Fault* hit(FaultTable& t, const char* function, bool shortCount) {
  UINT* count = nullptr;
  for (auto& c : t.calls)
    if (c.first == function) count = &c.second;
  if (!count) {
    t.calls.emplace_back(function, 0);
    count = &t.calls.back().second;
  }
  ++*count;
  for (Fault& f : t.faults)
    if (!f.done && f.shortCount == shortCount && f.function == function && f.nth == *count) return &f;
  return nullptr;
}

bool check(const char* function, bool shortCount, DWORD* value) {
  if (!g_any) return false;
  FaultTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  loadOnce(t);
  bool wanted = false;
  for (const Fault& f : t.faults)
    if (!f.done && f.shortCount == shortCount && f.function == function) wanted = true;
  if (!wanted) return false;
  Fault* f = hit(t, function, shortCount);
  if (!f) return false;
  f->done = true;
  *value = f->value;
  save(t);
  return true;
}

void add(const char* function, UINT nth, bool shortCount, DWORD value) {
  FaultTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  loadOnce(t);
  std::string name = function ? function : "";
  // A new fault replaces an earlier one of the same kind; counting starts again from here.
  for (auto it = t.faults.begin(); it != t.faults.end();)
    it = (it->function == name && it->shortCount == shortCount) ? t.faults.erase(it) : it + 1;
  for (auto it = t.calls.begin(); it != t.calls.end();) it = it->first == name ? t.calls.erase(it) : it + 1;
  if (nth && !name.empty()) t.faults.push_back({name, nth, shortCount, value});
  save(t);
}

}  // namespace

bool injectedFault(const char* function, DWORD* error) { return check(function, false, error); }

bool injectedShortCount(const char* function, DWORD* limit) { return check(function, true, limit); }

}  // namespace qv

extern "C" {

void WINAPI QvInjectFault(const char* function, UINT nth, DWORD error) { qv::add(function, nth, false, error); }

void WINAPI QvInjectShortCount(const char* function, UINT nth, DWORD limit) { qv::add(function, nth, true, limit); }

void WINAPI QvResetFaults(void) {
  qv::FaultTable& t = qv::table();
  std::lock_guard<std::mutex> guard(t.lock);
  qv::loadOnce(t);
  t.faults.clear();
  t.calls.clear();
  qv::save(t);
}

}  // extern "C"
