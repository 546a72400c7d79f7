// Configuration accessors: the one layer through which the core reads the model data (the core options
// record and the numbered items) and the driver settings, with their defaults and limits.
#pragma once

#include <pclxl/device.h>
#include <settings/core_options.h>
#include <settings/instance.h>
#include <settings/locator.h>

#define XL_RENDER_RASTER 1
#define XL_RENDER_VECTOR 4
#define XL_DEFAULT_GRAY_WEIGHTS 0x1C974D  // red 77, green 151, blue 28

struct XlColourTreatment {
  BOOL fEnable;
  DWORD dwPacked;  // three component bytes, low byte first
};

struct XlRasterUnits {
  INT x;
  INT y;
  INT xPer150;
  INT yPer150;
};

// A model item of the instance's model (through its service when set).
const void* XlCfgModelItem(const DriverInstance* pInstance, INT item);
// The core options record of the model; NULL without one.
const CoreOptions* XlCfgCoreOptions(const DriverInstance* pInstance);

// The address of the setting a locator names; NULL when an int there would not lie inside the record.
LPBYTE XlCfgSettingAddress(const DriverInstance* pInstance, DriverDevmode* pSettings, SettingLocator locator);
// The int setting of an id (0 when it has no locator or lies outside the record).
INT XlCfgIntSetting(const DriverInstance* pInstance, DriverDevmode* pSettings, SettingId id);
// An OptionValueRef resolved against the settings.
INT XlCfgOptionValue(const DriverInstance* pInstance, DriverDevmode* pSettings, OptionValueRef ref);
// An OptionRecord's value (0 without the record).
INT XlCfgOptionRecordValue(const DriverInstance* pInstance, DriverDevmode* pSettings, const OptionRecord* pRecord);

const ResolutionRecord* XlCfgResolutionList(const DriverInstance* pInstance);
INT XlCfgResolutionX(const DriverInstance* pInstance, DriverDevmode* pSettings);
INT XlCfgResolutionY(const DriverInstance* pInstance, DriverDevmode* pSettings);
// The smaller of the current resolution's x and y.
INT XlCfgDeviceResolution(const DriverInstance* pInstance, DriverDevmode* pSettings);

INT XlCfgRenderMode(const DriverInstance* pInstance, DriverDevmode* pSettings);
BOOL XlCfgIsColourOutput(const DriverInstance* pInstance, DriverDevmode* pSettings);
BOOL XlCfgDeviceFontsAllowed(const DriverInstance* pInstance, DriverDevmode* pSettings);
DWORD XlCfgMemoryBudget(const DriverInstance* pInstance, DriverDevmode* pSettings);
BOOL XlCfgTextToBlack(const DriverInstance* pInstance, DriverDevmode* pSettings, INT size);
INT XlCfgUnitDivisor(const DriverInstance* pInstance, INT resolution);
INT XlCfgBandMemory(const DriverInstance* pInstance, DriverDevmode* pSettings);
INT XlCfgItalicAngle(const DriverInstance* pInstance);
INT XlCfgBoldStroke(const DriverInstance* pInstance);
DWORD XlCfgGrayWeights(const DriverInstance* pInstance, DriverDevmode* pSettings);
INT XlCfgPassThroughMode(const DriverInstance* pInstance, DriverDevmode* pSettings);
INT XlCfgFontDownloadMode(const DriverInstance* pInstance, DriverDevmode* pSettings);
BOOL XlCfgWrapPassThrough(const DriverInstance* pInstance, DriverDevmode* pSettings);
BOOL XlCfgFontOption(const DriverInstance* pInstance, DriverDevmode* pSettings);
BOOL XlCfgComplexPaths(const DriverInstance* pInstance, DriverDevmode* pSettings);
BOOL XlCfgUnpaddedRows(const DriverInstance* pInstance, DriverDevmode* pSettings);
// Kilobytes.
INT XlCfgImageLimit(const DriverInstance* pInstance, DriverDevmode* pSettings);
INT XlCfgFontLimit(const DriverInstance* pInstance, DriverDevmode* pSettings);
// The 20-byte dither cell record for iDitherType; NULL without one.
const void* XlCfgDitherCell(const DriverInstance* pInstance, DriverDevmode* pSettings);
INT XlCfgBrightness(const DriverInstance* pInstance, DriverDevmode* pSettings);
INT XlCfgContrast(const DriverInstance* pInstance, DriverDevmode* pSettings);
XlColourTreatment XlCfgColourTreatment(const DriverInstance* pInstance, DriverDevmode* pSettings);
XlRasterUnits XlCfgRasterUnits(const DriverInstance* pInstance, DriverDevmode* pSettings);

// The page geometry in device pixels; FALSE (and a zero geometry) for a paper the model does not know.
BOOL XlCfgPageGeometry(const DriverInstance* pInstance, DriverDevmode* pSettings, XlPageGeometry* pGeometry);
// The rounded integer square root.
UINT XlCfgIsqrt(UINT value);
// The gray tone table of a brightness and contrast (identity for 0 and 0).
void XlCfgBuildToneTable(BYTE aTable[256], INT brightness, INT contrast);
