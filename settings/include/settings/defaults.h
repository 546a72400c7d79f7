// The default settings of a model, built into the record behind an instance.
#pragma once

#include <settings/instance.h>

// Builds the default settings record at the instance's pDefaultDevmode (cbDevmodeTotal bytes): the model
// template with the locale's paper, the header and size fields, the default device block, the model's
// printer class and the OS version, the add-on modules' default parts, and then, when the instance has the
// service, the public-to-private conversion. FALSE with ERROR_INVALID_PARAMETER for a missing instance,
// record or model.
BOOL CfgBuildDefaultDevmode(DriverInstance* pInstance, INT iModel, const WCHAR* pszPrinterName, HANDLE hPrinter);

// The default paper of a country code: letter for 1, 2, 50-59 and 500-599, A4 for every other country.
short CfgPaperForCountry(INT iCountryCode);

// The default paper of the user's locale; letter when the locale cannot be read.
short CfgDefaultPaperFromLocale();
