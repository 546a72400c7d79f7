// What the interpreter's files share: the running list's settings and geometry, and its helpers.
#pragma once

#include <pclxl/script.h>

struct XlScriptRun {
  DriverDevmode* pSettings;
  const XlPageGeometry* pGeometry;
};

// Runs a list: 1 when it ended, 2 when a STOP ended it.
int XlScriptRunList(const CommandScript* pList, XlDevice* pDevice, const XlScriptRun& run, int depth);
// The address of cbAccess bytes a setting reference names, and how many bytes of its block follow it.
BYTE* XlScriptResolve(XlDevice* pDevice, const XlScriptRun& run, const SettingRef& ref, DWORD cbAccess,
                      DWORD* pcbAvailable);
INT XlScriptInt(XlDevice* pDevice, const XlScriptRun& run, const SettingRef& ref);
void XlScriptSpoolerRecord(XlDevice* pDevice, const XlScriptRun& run, const SpoolerRecordOperand* pOp, int depth);
