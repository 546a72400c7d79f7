// Command scripts: the interpreter of the model's job and page scripts, the core's evaluator of constraint
// expressions, the framed-output decision, spooler command records and the stack of settings snapshots.
#pragma once

#include <pclxl/device.h>
#include <settings/expression.h>
#include <settings/script_records.h>

#define XL_SCRIPT_STOPPED 0
#define XL_SCRIPT_DONE 2

// A snapshot of a settings record, shared by equal pushes.
struct SettingsSnapshot {
  INT cReferences;
  SettingsSnapshot* pNext;
  SettingsSnapshot* pPrevious;
  // followed by cbDevmodeTotal bytes of settings
};
static_assert(sizeof(SettingsSnapshot) == 12);

inline DriverDevmode* XlSnapshotSettings(SettingsSnapshot* p) {
  return reinterpret_cast<DriverDevmode*>(reinterpret_cast<BYTE*>(p) + sizeof(SettingsSnapshot));
}

// Core table slot 29: NULL gives 1.
INT XlEvaluateExpression(const DriverInstance* pInstance, ConstraintExpression pExpression, DriverDevmode* pPrimary,
                         DriverDevmode* pSecondary, INT iArgument);
// The working settings as primary, the last-sent copy as secondary, the pages started as argument.
INT XlEvalDeviceExpression(XlDevice* pDevice, ConstraintExpression pExpression);

// The address a setting reference names against the working settings; NULL for another kind or an
// offset outside the device block.
LPBYTE XlScriptAddress(XlDevice* pDevice, DWORD kind, INT offset);
// Runs a list from its first command: XL_SCRIPT_STOPPED when a STOP ended it, else XL_SCRIPT_DONE.
INT XlRunScript(const CommandScript* pList, XlDevice* pDevice, DriverDevmode* pSettings,
                const XlPageGeometry* pGeometry);

void XlInitFramedMode(XlDevice* pDevice);
BOOL XlEmitSpoolerRecord(XlDevice* pDevice, DWORD type, DWORD parameter, const void* pPayload);
void XlFontResetAction(XlDevice* pDevice, INT code);
// Writes to the main stream under the device's abort test.
BOOL XlScriptWrite(XlDevice* pDevice, DWORD language, const void* pData, DWORD cb);

BOOL XlSnapshotPush(XlDevice* pDevice, DriverDevmode* pSettings);
DriverDevmode* XlSnapshotGet(XlDevice* pDevice, INT n);
void XlSnapshotDrop(XlDevice* pDevice, INT n);
void XlSnapshotReleaseAll(XlDevice* pDevice);
void XlSnapshotMove(XlDevice* pNewDevice, XlDevice* pOldDevice);
