// The optional job-ticket interface: a DLL named by the model's module list, loaded once per process and
// use-counted. No shipped model names one.
#pragma once

#include <windows.h>

#define JOB_TICKET_EXPORT_COUNT 15

// The module and its exports, in the order of their names; an export the DLL lacks stays NULL.
struct JobTicketApi {
  HMODULE hModule;
  FARPROC pfnLoadJobTicketFile;                        // "_LoadJobTicketFileW@64"
  FARPROC pfnSaveJobTicketFile;                        // "_SaveJobTicketFileW@8"
  FARPROC pfnGetOverrideCount;                         // "_GetOverrideCount@4"
  FARPROC pfnGetOverrideDataAtIndex;                   // "_GetOverrideDataAtIndexW@12"
  FARPROC pfnDeleteOverrideDataAtIndex;                // "_DeleteOverrideDataAtIndex@8"
  FARPROC pfnAddOverrideData;                          // "_AddOverrideDataW@8"
  FARPROC pfnGetPageOverrideDataAtPageNumber;          // "_GetPageOverrideDataAtPageNumberW@12"
  FARPROC pfnGetSheetInsertOverrideDataAfterPageNumber;  // "_GetSheetInsertOverrideDataAfterPageNumberW@12"
  FARPROC pfnGetDefaultSettings;                       // "_GetDefaultSettingsW@8"
  FARPROC pfnSetDefaultSettings;                       // "_SetDefaultSettingsW@8"
  FARPROC pfnGetJobTicketValue;                        // "_GetJobTicketValueW@20"
  FARPROC pfnSetJobTicketValue;                        // "_SetJobTicketValueW@16"
  FARPROC pfnDeleteJobTicketEntry;                     // "_DeleteJobTicketEntryW@12"
  FARPROC pfnClearAllJobTickets;                       // "_ClearAllJobTickets@4"
  FARPROC pfnFreeJobTicket;                            // "_FreeJobTicket@4"
};

// The decorated export names, in the order of the table.
extern const char* const JobTicketExportNames[JOB_TICKET_EXPORT_COUNT];

// Raises the use count; the first use of the process loads the named file (a bare file name, NULL or empty
// for none) from the folder of the module that holds this library and looks up its exports. The table
// stays valid until the last release.
const JobTicketApi* CfgLoadJobTicketApi(const WCHAR* pszFileName);
// Lowers the use count; the last release frees the module and clears the table.
void CfgReleaseJobTicketApi();
// The current use count.
LONG CfgJobTicketUseCount();
