// Spooler command records of the scripts, the framed-output decision and the font-reset action.
#include <pclxl/config.h>
#include <pclxl/script.h>

#include <common/pool.h>
#include <settings/model.h>

#include <cstring>

#include "script_internal.h"

namespace {

// Indexes of the font-reset codes kept for the records of type 1, 2 and 4.
constexpr int kResetForType1 = 0, kResetForType2 = 1, kResetForType4 = 2;

// A terminated copy of the UTF-16 string a reference names, read no further than its block; the byte
// length includes the terminator. NULL (and 0) when the reference is outside the block.
WCHAR* copyString(XlDevice* pDevice, const XlScriptRun& run, const SettingRef& ref, DWORD* pcb) {
  *pcb = 0;
  // p is resolved with an element size of one WCHAR, and cbAvailable bounds the scan below, so a
  // string without a terminator ends at its block.
  DWORD cbAvailable = 0;
  const BYTE* p = XlScriptResolve(pDevice, run, ref, sizeof(WCHAR), &cbAvailable);
  if (!p) return nullptr;
  // The division drops an odd last byte: 7 available bytes give at most 3 characters.
  DWORD cch = 0, cchMax = cbAvailable / sizeof(WCHAR);
  for (WCHAR c; cch < cchMax; ++cch) {
    // The character is copied out bytewise, so p need not be aligned for WCHAR.
    std::memcpy(&c, p + cch * sizeof(WCHAR), sizeof(c));
    if (!c) break;
  }
  // The extra character holds the terminator added below, which is needed when the scan stopped at
  // the block's end instead of at a zero.
  WCHAR* pCopy = static_cast<WCHAR*>(PoolAlloc((cch + 1) * sizeof(WCHAR)));
  if (!pCopy) return nullptr;
  std::memcpy(pCopy, p, cch * sizeof(WCHAR));
  pCopy[cch] = 0;
  *pcb = (cch + 1) * sizeof(WCHAR);
  return pCopy;
}

// A negative offset names no string: it is sent as the record's parameter, without a payload. If
// the copy fails, the record still goes out with parameter 0.
void stringRecord(XlDevice* pDevice, const XlScriptRun& run, const SpoolerRecordOperand* pOp) {
  if (pOp->setting.iOffset < 0) {
    XlEmitSpoolerRecord(pDevice, pOp->dwRecordType, (DWORD)pOp->setting.iOffset, nullptr);
    return;
  }
  DWORD cb = 0;
  WCHAR* pString = copyString(pDevice, run, pOp->setting, &cb);
  XlEmitSpoolerRecord(pDevice, pOp->dwRecordType, cb, pString);
  // The stream has copied or written the payload by the time the emit returns, so the copy can be
  // released here.
  PoolFree(pString);
}

}  // namespace

// Runs one record operand. Types 4 and 5 run a nested list through XlScriptRunList and pass depth
// + 1, so the nesting level stays known to the callee.
void XlScriptSpoolerRecord(XlDevice* pDevice, const XlScriptRun& run, const SpoolerRecordOperand* pOp, int depth) {
  XlDevicePrivate& core = pDevice->core;
  INT value = pOp->iValue;
  switch (pOp->dwRecordType) {
    case 0:
    case 6:
    case 8:
      stringRecord(pDevice, run, pOp);
      break;
    case 1:
      // The settings of this run are saved before the reset and the record; types 3 and 4 later
      // name a snapshot by their operand value.
      XlSnapshotPush(pDevice, run.pSettings);
      XlFontResetAction(pDevice, core.aiFontResetCodes[kResetForType1]);
      XlEmitSpoolerRecord(pDevice, 1, 0, nullptr);
      break;
    case 2:
      XlFontResetAction(pDevice, core.aiFontResetCodes[kResetForType2]);
      XlEmitSpoolerRecord(pDevice, 2, 0, nullptr);
      break;
    case 3:
      XlSnapshotDrop(pDevice, value);
      XlEmitSpoolerRecord(pDevice, 3, (DWORD)value, nullptr);
      break;
    // The nested list runs with the snapshot's settings and a geometry computed from them, not
    // with those of the current run. Without a snapshot the reset and the list are skipped, but
    // the record is still sent.
    case 4: {
      DriverDevmode* pSnapshot = XlSnapshotGet(pDevice, value);
      if (pSnapshot) {
        XlPageGeometry geometry;
        XlCfgPageGeometry(pDevice->pInstance, pSnapshot, &geometry);
        XlFontResetAction(pDevice, core.aiFontResetCodes[kResetForType4]);
        // sub points at the local geometry, so it must not be kept beyond this call.
        XlScriptRun sub{pSnapshot, &geometry};
        XlScriptRunList(pOp->pSubList, pDevice, sub, depth + 1);
        if (core.fCopySnapshot) std::memcpy(XlLastSentSettings(pDevice), pSnapshot, pDevice->cbSettings);
      }
      XlEmitSpoolerRecord(pDevice, 4, (DWORD)value, nullptr);
      break;
    }
    case 5: {
      DWORD cb = 0;
      // The string is resolved first, but its record follows whatever the nested list writes.
      WCHAR* pString = copyString(pDevice, run, pOp->setting, &cb);
      XlScriptRunList(pOp->pSubList, pDevice, run, depth + 1);
      XlEmitSpoolerRecord(pDevice, 5, cb, pString);
      PoolFree(pString);
      break;
    }
    case 9: XlEmitSpoolerRecord(pDevice, 9, (DWORD)value, nullptr); break;
    case 10: XlFontResetAction(pDevice, value); break;
    // Types 11, 12 and 13 store the code that a later record of type 2, 1 or 4 uses; note that the
    // order is not that of the types.
    case 11: core.aiFontResetCodes[kResetForType2] = value; break;
    case 12: core.aiFontResetCodes[kResetForType1] = value; break;
    case 13: core.aiFontResetCodes[kResetForType4] = value; break;
    case 14: core.iRecord14 = value; break;
    default: break;  // 7 and unknown types: nothing
  }
}

// The first failed emit sets fOutputAbort. From then on each call raises the shared output error
// again, even if it was cleared in between, and returns FALSE.
BOOL XlEmitSpoolerRecord(XlDevice* pDevice, DWORD type, DWORD parameter, const void* pPayload) {
  if (pDevice->core.fOutputAbort) {
    XlSetOutputError();
    return FALSE;
  }
  XlStream* pStream = &pDevice->core.mainStream;
  // On an unframed stream the record is dropped without setting an error or the abort flag.
  if (!pStream->fFramed) return FALSE;
  if (XlStreamEmitCommand(pStream, type, parameter, pPayload)) return TRUE;
  pDevice->core.fOutputAbort = TRUE;
  return FALSE;
}

void XlInitFramedMode(XlDevice* pDevice) {
  const DriverInstance* pInstance = pDevice->pInstance;
  const FramedOutputRecord* const* ppRecord =
      static_cast<const FramedOutputRecord* const*>(XlCfgModelItem(pInstance, MODEL_ITEM_FRAMED_OUTPUT));
  const ModuleListEntry* const* ppList =
      static_cast<const ModuleListEntry* const*>(XlCfgModelItem(pInstance, MODEL_ITEM_MODULE_LIST));
  const DWORD* pCount = static_cast<const DWORD*>(XlCfgModelItem(pInstance, MODEL_ITEM_MODULE_COUNT));
  const WCHAR* pszModule = ppList && *ppList && pCount && *pCount > MODENTRY_SPOOLER_MODULE
                               ? (*ppList)[MODENTRY_SPOOLER_MODULE].pszFile
                               : nullptr;
  // The checks run left to right, so the condition is evaluated only when the record, its
  // condition and a non-empty module name exist.
  pDevice->core.fFramed = ppRecord && *ppRecord && (*ppRecord)->pCondition && pszModule && *pszModule &&
                          XlEvalDeviceExpression(pDevice, (*ppRecord)->pCondition) != 0;
  // Code 1 lies in the range XlFontResetAction acts on, so records of type 1, 2 and 4 remove soft
  // fonts until a script stores another code.
  for (INT& code : pDevice->core.aiFontResetCodes) code = 1;
  pDevice->core.fCopySnapshot = TRUE;
  pDevice->core.iRecord14 = 3;
}

void XlFontResetAction(XlDevice* pDevice, INT code) {
  if (code >= 1 && code <= 4 && pDevice->core.pfnRemoveSoftFonts) pDevice->core.pfnRemoveSoftFonts(pDevice);
}
