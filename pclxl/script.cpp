// The command-script interpreter: texts, settings as text or PCL XL bytes, conditions, loops, module and
// host calls, and spooler records, all written to the main stream under the device's abort test.
#include <pclxl/script.h>

#include <pclxl/config.h>
#include "script_internal.h"
#include <settings/addon.h>

#include <cstring>

namespace {

// Lists call each other only a few levels deep; deeper nesting is refused as a broken list.
constexpr int kMaxDepth = 32;

// The values matter: XlScriptRunList returns them as int, with 1 for an ended list and 2 for a
// stopped one.
enum Outcome { kGoOn, kEnd, kStop };

const BYTE kUbyteTag = 0xC0, kUint16Tag = 0xC1, kAttrTag = 0xF8;

// A setting written without an accompanying text goes out as PJL.
DWORD languageOf(const CommandText* pText) { return pText ? pText->dwLanguage : SCRIPT_LANG_PJL; }

void writeText(XlDevice* pDevice, const CommandText* pText) {
  // A text without bytes is passed on with length 0, so its language still reaches the writer.
  if (pText) XlScriptWrite(pDevice, pText->dwLanguage, pText->pBytes, pText->pBytes ? pText->cbLength : 0);
}

// The entry of a text array; NULL past its end entry or for a negative index.
const CommandText* arrayEntry(const CommandText* pArray, INT index) {
  if (!pArray || index < 0) return nullptr;
  // The array has no stored length, so every entry up to the index is checked. Index 3 is valid
  // only if none of entries 0 to 3 is the end mark.
  for (INT i = 0; i <= index; ++i)
    if (pArray[i].dwLanguage == SCRIPT_LANG_END) return nullptr;
  return &pArray[index];
}

void selectText(XlDevice* pDevice, const XlScriptRun& run, const TextOperand* pOp) {
  const CommandText* pEntry = arrayEntry(pOp->pText, XlScriptInt(pDevice, run, pOp->setting));
  // An empty entry is skipped altogether, which lets a choice mean that nothing is sent.
  if (pEntry && pEntry->cbLength && pEntry->pBytes) writeText(pDevice, pEntry);
}

void settingString(XlDevice* pDevice, const XlScriptRun& run, const TextOperand* pOp) {
  DWORD cbAvailable = 0;
  const BYTE* p = XlScriptResolve(pDevice, run, pOp->setting, 1, &cbAvailable);
  // The string ends at its zero byte or at the end of its block, so an unterminated setting is
  // never read past the record. An unresolved reference gives length 0.
  DWORD n = 0;
  while (p && n < cbAvailable && p[n]) ++n;
  XlScriptWrite(pDevice, languageOf(pOp->pText), p, n);
}

void moduleCall(XlDevice* pDevice, const XlScriptRun& run, const ModuleCallOperand* pOp) {
  const DriverInstance* pInstance = pDevice->pInstance;
  const AddOnEntry* pEntries = CfgAddOnEntries(pInstance);
  for (DWORD i = 0; i < pInstance->cAddOns; ++i) {
    const AddOnModuleTable* pTable = pEntries[i].pTable;
    // The first table with the wanted id ends the search, even if it has no page action.
    if (!pTable || pTable->dwModuleId != pOp->dwModuleId) continue;
    if (pTable->pfnPageAction) {
      // The add-on's own document and device parts lie inside the settings record, at the offsets
      // kept in its entry.
      BYTE* pRecord = reinterpret_cast<BYTE*>(run.pSettings);
      pTable->pfnPageAction(pInstance, XlPdevOf(pDevice), run.pSettings, (INT)pOp->dwArgument, pOp->dwModuleId,
                            (INT)pOp->dwRequest, pDevice->cPagesStarted, pRecord + pEntries[i].cbDocumentOffset,
                            pRecord + pEntries[i].cbDeviceOffset);
    }
    return;
  }
}

void pjlFormat(XlDevice* pDevice, const XlScriptRun& run, const PjlFormatOperand* pOp) {
  const CommandText* pText = pOp->pText;
  if (!pText || !pText->pBytes || (pOp->dwMode != 0 && pOp->dwMode != 1)) return;
  // This path writes to the stream directly and not through XlScriptWrite, so the abort state has
  // to be carried both ways: the device's flag becomes the stream error here, and a failed write
  // sets the flag at the end.
  if (pDevice->core.fOutputAbort) {
    XlSetOutputError();
    return;
  }
  XlStream* pStream = &pDevice->core.mainStream;
  const char* pszFormat = pText->pBytes;
  BOOL ok = XlStreamSetLanguage(pStream, pText->dwLanguage);
  if (ok && pOp->dwMode == 0) ok = XlStreamPrintf(pStream, pText->cbLength, pszFormat);
  // Exactly one INT is passed, so the format may hold at most one conversion that takes an
  // argument, and it must be an integer one. In mode 0 it may hold none.
  if (ok && pOp->dwMode == 1) ok = XlStreamPrintf(pStream, pText->cbLength, pszFormat, XlScriptInt(pDevice, run, pOp->setting));
  if (!ok) pDevice->core.fOutputAbort = TRUE;
}

void forLoop(XlDevice* pDevice, const XlScriptRun& run, const ForOperand* pOp, int depth) {
  DWORD cbAvailable = 0;
  // The loop variable is a field of the settings, which is how the body sees the current value. If
  // the reference cannot be resolved, the body still runs the same number of times without it.
  BYTE* pVariable = XlScriptResolve(pDevice, run, pOp->variable, sizeof(INT), &cbAvailable);
  INT saved = 0;
  if (pVariable) std::memcpy(&saved, pVariable, sizeof(saved));
  // Both limits are evaluated once, before the variable is first written, so changes made by the
  // body do not move them. From 1 to 3 in steps of 1 runs 1, 2, 3 and ends when v reaches 4. The
  // 64-bit counter can step past the INT range without wrapping.
  LONGLONG v = XlEvalDeviceExpression(pDevice, pOp->pFrom);
  LONGLONG to = XlEvalDeviceExpression(pDevice, pOp->pTo);
  // A step of 0 would never end: the body then runs at most once.
  for (int pass = 0; pOp->iStep > 0 ? v <= to : v >= to; ++pass) {
    if (pOp->iStep == 0 && pass > 0) break;
    INT value = (INT)v;
    if (pVariable) std::memcpy(pVariable, &value, sizeof(value));
    // The result is not used, so a STOP within the body ends that pass only.
    XlScriptRunList(pOp->pBody, pDevice, run, depth + 1);
    v += pOp->iStep;
  }
  // The setting gets its earlier value back, so the loop leaves no trace in the record.
  if (pVariable) std::memcpy(pVariable, &saved, sizeof(saved));
}

void flags(XlDevice* pDevice, const XlScriptRun& run, ULONG_PTR value) {
  switch (value) {
    case 4: pDevice->core.fCopySnapshot = TRUE; break;
    case 5:
    case 7: pDevice->core.fCopySnapshot = FALSE; break;
    case 6:
      // Case 6 records the running settings as the ones last sent. The copy is skipped when both
      // are the same block, since memcpy must not be given overlapping memory.
      if (run.pSettings && run.pSettings != XlLastSentSettings(pDevice))
        std::memcpy(XlLastSentSettings(pDevice), run.pSettings, pDevice->cbSettings);
      break;
    default: break;
  }
}

void attribute(XlDevice* pDevice, const XlScriptRun& run, const TextOperand* pOp, bool wide) {
  if (!pOp->pText || !pOp->pText->pBytes) return;
  INT v = XlScriptInt(pDevice, run, pOp->setting);
  // The first byte of the text is the attribute id, not something to print.
  BYTE id = (BYTE)pOp->pText->pBytes[0];
  if (wide) {
    // PCL XL puts the value before the attribute it belongs to, low byte first: 600 (0x0258)
    // becomes C1 58 02 F8 and then the id.
    BYTE bytes[5] = {kUint16Tag, (BYTE)(v & 0xFF), (BYTE)((v >> 8) & 0xFF), kAttrTag, id};
    XlScriptWrite(pDevice, SCRIPT_LANG_PCLXL, bytes, sizeof(bytes));
  } else {
    // Only the low 8 bits are sent, so the setting has to lie in 0 to 255 to arrive unchanged.
    BYTE bytes[4] = {kUbyteTag, (BYTE)(v & 0xFF), kAttrTag, id};
    XlScriptWrite(pDevice, SCRIPT_LANG_PCLXL, bytes, sizeof(bytes));
  }
}

void raw(XlDevice* pDevice, const XlScriptRun& run, const TextOperand* pOp, DWORD cb) {
  INT v = XlScriptInt(pDevice, run, pOp->setting);
  // Bytes are laid out low first, so cb can cut the value to its low 2 bytes or send all 4. It
  // must not exceed 4.
  BYTE bytes[4] = {(BYTE)(v & 0xFF), (BYTE)((v >> 8) & 0xFF), (BYTE)((v >> 16) & 0xFF), (BYTE)((v >> 24) & 0xFF)};
  XlScriptWrite(pDevice, SCRIPT_LANG_PCLXL, bytes, cb);
}

// The opcode alone decides how the untyped operand is read, so each opcode must be paired with its
// own operand structure in the tables.
Outcome execute(const CommandScript& c, XlDevice* pDevice, const XlScriptRun& run, int depth) {
  const void* op = c.pOperand;
  switch (c.dwOpcode) {
    case SCRIPT_OP_END: return kEnd;
    case SCRIPT_OP_STOP: return kStop;
    case SCRIPT_OP_IF: {
      auto* p = static_cast<const IfOperand*>(op);
      // A missing branch is fine: the run of a null list ends at once and the script continues.
      // The end of a branch ends only the branch, while a STOP inside it is passed up and ends the
      // surrounding list too.
      const CommandScript* pBranch = XlEvalDeviceExpression(pDevice, p->pCondition) ? p->pThen : p->pElse;
      return XlScriptRunList(pBranch, pDevice, run, depth + 1) == kStop ? kStop : kGoOn;
    }
    case SCRIPT_OP_MODULE_CALL: moduleCall(pDevice, run, static_cast<const ModuleCallOperand*>(op)); break;
    case SCRIPT_OP_TEXT: writeText(pDevice, static_cast<const TextOperand*>(op)->pText); break;
    case SCRIPT_OP_SELECT_TEXT: selectText(pDevice, run, static_cast<const TextOperand*>(op)); break;
    case SCRIPT_OP_SETTING_DECIMAL: {
      auto* p = static_cast<const TextOperand*>(op);
      // The longest value, -2147483648, takes 11 characters and a terminator, so 16 bytes are
      // enough.
      char digits[16];
      INT n = XlFormat(digits, "%d", XlScriptInt(pDevice, run, p->setting));
      XlScriptWrite(pDevice, languageOf(p->pText), digits, (DWORD)n);
      break;
    }
    case SCRIPT_OP_SETTING_STRING: settingString(pDevice, run, static_cast<const TextOperand*>(op)); break;
    case SCRIPT_OP_HOST_CALL: {
      auto* p = static_cast<const HostCallOperand*>(op);
      const DriverInstance* pInstance = pDevice->pInstance;
      if (pInstance->pfnScriptCallback)
        pInstance->pfnScriptCallback(pInstance, XlPdevOf(pDevice), run.pSettings, p->dwA, p->dwB,
                                     pDevice->cPagesStarted);
      break;
    }
    case SCRIPT_OP_PJL_FORMAT: pjlFormat(pDevice, run, static_cast<const PjlFormatOperand*>(op)); break;
    case SCRIPT_OP_FRAMED_RECORD:
      XlScriptSpoolerRecord(pDevice, run, static_cast<const SpoolerRecordOperand*>(op), depth);
      break;
    case SCRIPT_OP_FOR: forLoop(pDevice, run, static_cast<const ForOperand*>(op), depth); break;
    case SCRIPT_OP_CALL_LIST:
      // As with loops, a STOP in the called list ends that list, and the caller goes on with its
      // next command.
      XlScriptRunList(static_cast<const CallListOperand*>(op)->pList, pDevice, run, depth + 1);
      break;
    // For this opcode the pointer field holds a small number itself and must not be dereferenced.
    case SCRIPT_OP_FLAGS: flags(pDevice, run, reinterpret_cast<ULONG_PTR>(op)); break;
    case SCRIPT_OP_UBYTE_ATTR: attribute(pDevice, run, static_cast<const TextOperand*>(op), false); break;
    case SCRIPT_OP_UINT16_ATTR: attribute(pDevice, run, static_cast<const TextOperand*>(op), true); break;
    case SCRIPT_OP_RAW16: raw(pDevice, run, static_cast<const TextOperand*>(op), 2); break;
    case SCRIPT_OP_RAW32: raw(pDevice, run, static_cast<const TextOperand*>(op), 4); break;
    default: break;  // the opcodes without an action
  }
  return kGoOn;
}

}  // namespace

int XlScriptRunList(const CommandScript* pList, XlDevice* pDevice, const XlScriptRun& run, int depth) {
  // The outermost list has depth 0 and each nested one adds 1, so a list that calls itself stops
  // after depth 32 instead of exhausting the stack. A refused list looks like one that ended
  // normally.
  if (!pList || depth > kMaxDepth) return kEnd;
  // Lists carry no count, so each one must finish with an END or STOP command.
  for (const CommandScript* c = pList;; ++c) {
    Outcome outcome = execute(*c, pDevice, run, depth);
    if (outcome != kGoOn) return outcome;
  }
}

INT XlRunScript(const CommandScript* pList, XlDevice* pDevice, DriverDevmode* pSettings,
                const XlPageGeometry* pGeometry) {
  XlScriptRun run{pSettings, pGeometry};
  return XlScriptRunList(pList, pDevice, run, 0) == kStop ? XL_SCRIPT_STOPPED : XL_SCRIPT_DONE;
}

BYTE* XlScriptResolve(XlDevice* pDevice, const XlScriptRun& run, const SettingRef& ref, DWORD cbAccess,
                      DWORD* pcbAvailable) {
  *pcbAvailable = 0;
  // Turns a block kind and an offset into an address, and refuses any access that does not lie
  // wholly inside the block. Other code relies on this as the only bounds check on script
  // references.
  BYTE* pBase;
  LONG cbBlock;
  LONG start = 0;
  const DriverInstance* pInstance = pDevice->pInstance;
  switch (ref.dwKind) {
    case SCRIPT_REF_PDEV:
      pBase = static_cast<BYTE*>(XlPdevOf(pDevice));
      // This block reaches from the start of the PDEV over two settings records.
      cbBlock = (LONG)(XL_PDEV_SETTINGS_OFFSET + 2 * pDevice->cbSettings);
      break;
    case SCRIPT_REF_SETTINGS:
    case SCRIPT_REF_DEVICE_BLOCK:
    case SCRIPT_REF_MODEL_BLOCK:
      if (!run.pSettings) return nullptr;
      pBase = reinterpret_cast<BYTE*>(run.pSettings);
      cbBlock = (LONG)pDevice->cbSettings;
      // Only the starting point moves; the limit stays that of the whole record. An offset may
      // therefore be negative or run into a later part, as long as it stays within the record.
      if (ref.dwKind == SCRIPT_REF_DEVICE_BLOCK) start = (LONG)pInstance->cbDocumentPart;
      if (ref.dwKind == SCRIPT_REF_MODEL_BLOCK) start = (LONG)pInstance->cbModelBlockOffset;
      break;
    default:
      return nullptr;
  }
  // The sum is 64-bit so that extreme offsets cannot wrap. With 1000 bytes of settings, a start of
  // 600 and an offset of 396, a 4-byte access ends exactly at 1000 and is allowed; an offset of
  // 397 gives null.
  LONGLONG at = (LONGLONG)start + ref.iOffset;
  if (at < 0 || at + cbAccess > cbBlock) return nullptr;
  *pcbAvailable = (DWORD)(cbBlock - at);
  return pBase + at;
}

INT XlScriptInt(XlDevice* pDevice, const XlScriptRun& run, const SettingRef& ref) {
  DWORD cbAvailable;
  const BYTE* p = XlScriptResolve(pDevice, run, ref, sizeof(INT), &cbAvailable);
  INT value = 0;
  // Copied bytewise because an offset need not be aligned for an INT. A reference that cannot be
  // resolved reads as 0.
  if (p) std::memcpy(&value, p, sizeof(value));
  return value;
}

LPBYTE XlScriptAddress(XlDevice* pDevice, DWORD kind, INT offset) {
  // Works outside a running script, so the device's own settings stand in for those of a run. Only
  // one byte is checked, and the caller is not told how many follow.
  XlScriptRun run{pDevice->pSettings, nullptr};
  DWORD cbAvailable;
  return XlScriptResolve(pDevice, run, SettingRef{kind, offset}, 1, &cbAvailable);
}

BOOL XlScriptWrite(XlDevice* pDevice, DWORD language, const void* pData, DWORD cb) {
  return XlStreamWriteCallback(XlPdevOf(pDevice), language, pData, cb);
}
