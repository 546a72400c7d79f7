// The job-ticket interface, loaded on first use and released with the last instance that used it.
#include <settings/job_ticket.h>

#include <windows.h>

#include <mutex>
#include <string>

// Loads a library of job-ticket functions at run time and shares one table of its function
// pointers among the callers. The first CfgLoadJobTicketApi looks for the library beside this
// module and fills gApi through the name and slot lists, which must stay in the same order. Later
// calls just count another user. Each load needs a matching release; the last one unloads the
// library and clears the table. One mutex guards both the count and the table.
const char* const JobTicketExportNames[JOB_TICKET_EXPORT_COUNT] = {
    "_LoadJobTicketFileW@64",
    "_SaveJobTicketFileW@8",
    "_GetOverrideCount@4",
    "_GetOverrideDataAtIndexW@12",
    "_DeleteOverrideDataAtIndex@8",
    "_AddOverrideDataW@8",
    "_GetPageOverrideDataAtPageNumberW@12",
    "_GetSheetInsertOverrideDataAfterPageNumberW@12",
    "_GetDefaultSettingsW@8",
    "_SetDefaultSettingsW@8",
    "_GetJobTicketValueW@20",
    "_SetJobTicketValueW@16",
    "_DeleteJobTicketEntryW@12",
    "_ClearAllJobTickets@4",
    "_FreeJobTicket@4",
};

namespace {

std::mutex gLock;
LONG gUseCount = 0;
JobTicketApi gApi = {};

// The table's export slots, in the order of the names.
FARPROC JobTicketApi::*const kSlots[JOB_TICKET_EXPORT_COUNT] = {
    &JobTicketApi::pfnLoadJobTicketFile,
    &JobTicketApi::pfnSaveJobTicketFile,
    &JobTicketApi::pfnGetOverrideCount,
    &JobTicketApi::pfnGetOverrideDataAtIndex,
    &JobTicketApi::pfnDeleteOverrideDataAtIndex,
    &JobTicketApi::pfnAddOverrideData,
    &JobTicketApi::pfnGetPageOverrideDataAtPageNumber,
    &JobTicketApi::pfnGetSheetInsertOverrideDataAfterPageNumber,
    &JobTicketApi::pfnGetDefaultSettings,
    &JobTicketApi::pfnSetDefaultSettings,
    &JobTicketApi::pfnGetJobTicketValue,
    &JobTicketApi::pfnSetJobTicketValue,
    &JobTicketApi::pfnDeleteJobTicketEntry,
    &JobTicketApi::pfnClearAllJobTickets,
    &JobTicketApi::pfnFreeJobTicket,
};

// The folder of the module that holds this code, with a trailing backslash; empty when unknown.
std::u16string ownFolder() {
  // The function's own address identifies the module, and the unchanged reference count means no
  // FreeLibrary is owed.
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&ownFolder), &self))
    return {};
  WCHAR path[MAX_PATH] = {};
  DWORD cch = GetModuleFileNameW(self, path, MAX_PATH);
  // A result of MAX_PATH means the path was cut off, so the folder counts as unknown.
  if (cch == 0 || cch >= MAX_PATH) return {};
  std::u16string folder(path, cch);
  size_t slash = folder.rfind(u'\\');
  return slash == folder.npos ? std::u16string() : folder.substr(0, slash + 1);
}

// A separator or drive colon in the name would lead out of the folder that load() puts in front of
// it.
bool bareName(const WCHAR* name) {
  if (!name || !name[0]) return false;
  for (const WCHAR* p = name; *p; ++p)
    if (*p == u'\\' || *p == u'/' || *p == u':') return false;
  return true;
}

void load(const WCHAR* name) {
  if (!bareName(name)) return;
  std::u16string folder = ownFolder();
  if (folder.empty()) return;
  HMODULE module = LoadLibraryW((folder + name).c_str());
  if (!module) return;
  gApi.hModule = module;
  // An export the library lacks leaves a null slot, so a slot has to be tested before it is
  // called.
  for (int i = 0; i < JOB_TICKET_EXPORT_COUNT; ++i) gApi.*kSlots[i] = GetProcAddress(module, JobTicketExportNames[i]);
}

}  // namespace

static_assert(sizeof(JobTicketApi) == sizeof(HMODULE) + JOB_TICKET_EXPORT_COUNT * sizeof(FARPROC));

const JobTicketApi* CfgLoadJobTicketApi(const WCHAR* pszFileName) {
  std::lock_guard<std::mutex> hold(gLock);
  // The name matters just for the first user. A failed load is counted too, so the table stays
  // empty until the count is back at zero.
  if (gUseCount == 0) load(pszFileName);
  ++gUseCount;
  return &gApi;
}

void CfgReleaseJobTicketApi() {
  std::lock_guard<std::mutex> hold(gLock);
  if (gUseCount == 0) return;
  if (--gUseCount == 0) {
    if (gApi.hModule) FreeLibrary(gApi.hModule);
    // Pointers handed out earlier still point at gApi, whose slots are null from here on.
    gApi = {};
  }
}

LONG CfgJobTicketUseCount() {
  std::lock_guard<std::mutex> hold(gLock);
  return gUseCount;
}
