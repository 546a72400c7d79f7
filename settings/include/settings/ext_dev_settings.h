// Extended device settings: a file that describes the driver's dialogs to an outside configuration tool,
// the install-time copy of a model's data file into its driver key, and the application of such a file to
// a printer through an outside DLL named by the model's module list.
#pragma once

#include <settings/instance.h>
#include <settings/ui_records.h>

// The registry value that holds the model's data file, under the model's driver key.
#define EXT_DEV_SETTINGS_VALUE u"QV7MEDS"
#define EXT_DEV_SETTINGS_DRIVERS_KEY \
  u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-3\\"
#define EXT_DEV_SETTINGS_EXPORT "QV7MSetExDevSettings32"

// The applying DLL's export: (description file path, printer name) -> 0 on success.
typedef DWORD(WINAPI* PFN_SET_EX_DEV_SETTINGS)(LPCWSTR pszDescriptionFile, LPCWSTR pszPrinterName);

// Answers of CfgApplyExtDevSettings.
#define EDS_OK 0
#define EDS_NO_MODEL -1
#define EDS_NO_ARGUMENT -2
#define EDS_CANNOT_OPEN -3
#define EDS_EMPTY -4
#define EDS_CANNOT_WRITE -6
#define EDS_NO_TEMP_FOLDER -9
#define EDS_NO_TEMP_FILE -10
#define EDS_NO_APPLIER -11
#define EDS_APPLIER_FAILED -12
#define EDS_NO_DEFAULTS -13

// Writes the description file of model 0 (driver version, the two texts, the model names, the language
// DLL and the popup dialogs with their controls). The texts may be NULL. FALSE when the file cannot be
// created or written; a partly written file is removed.
BOOL CfgWriteExtDevSettingsFile(const WCHAR* pszPath, const WCHAR* pszText1, const WCHAR* pszText2);

// The same with a dialog table of the caller's (NULL: no dialogs).
BOOL CfgWriteExtDevSettingsFileWith(const WCHAR* pszPath, const WCHAR* pszText1, const WCHAR* pszText2,
                                    const UiDialogTable* pDialogs);

// Applies a data file to a printer: writes a description file naming the data file and the model to a
// temporary "EXD" file, calls the applying DLL of module-list entry 28 (from the driver directory) and
// reads the printer's stored defaults back into the instance's default settings. EDS_OK or an EDS_* code;
// the temporary file is always removed.
INT CfgApplyExtDevSettings(DriverInstance* pInstance, const WCHAR* pszDataFile, const WCHAR* pszPrinterName);

// The driver-event step: when module-list entry 25 names a data file and it is found (non-empty) in the
// folder of the Windows setup sources, its bytes are stored as QV7MEDS in the model's driver key. TRUE
// when the value was stored, FALSE when there was nothing to store or it could not be stored.
BOOL CfgInstallExtDevSettings(const DriverInstance* pInstance);

// The printer-event step: when module-list entry 25 names a data file, the stored QV7MEDS value is
// written to a temporary "EDS" file and applied to the printer. EDS_OK when there is nothing to do or it
// was applied, else the EDS_* code of the failure.
INT CfgApplyStoredExtDevSettings(DriverInstance* pInstance, const WCHAR* pszPrinterName);

extern "C" {
// The interface DLL's export: writes the description file to an ANSI path. 1 when written, 0 when the path
// cannot be converted or the file cannot be created.
BOOL WINAPI QV7MCreateExDevSettings(LPCSTR pszPath);
}
