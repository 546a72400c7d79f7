// The graphics DLL's query service and typed values, the expression evaluator bound to the core, and the
// two callouts that do nothing.
#include "graphics.h"

#include <settings/devmode.h>

#include <cstring>

namespace {

// Settings 0 to 3 give (iSignature + 1) * 4, so 2 gives 12; 4 breaks that progression with 0, and
// the default covers 1 as well as values outside 0 to 4.
WORD signatureCode(INT iSignature) {
  switch (iSignature) {
    case 0: return 4;
    case 2: return 12;
    case 3: return 16;
    case 4: return 0;
    default: return 8;
  }
}

}  // namespace

// Installed as pfnQuery by GfxCreateInstance. Returns 1 only once the reply in pIo is filled; a 0
// leaves pIo untouched. Only the sheet and booklet requests need pSettings.
INT GfxQuery(const DriverInstance*, LPVOID, DriverDevmode* pSettings, HDC, INT iRequest, LPVOID pIo) {
  if (!pIo) return 0;
  switch (iRequest) {
    case QUERY_SHEET_ORDER: {
      if (!pSettings) return 0;
      auto* reply = static_cast<SheetOrderReply*>(pIo);
      reply->dwMode = pSettings->iStaple == 8 || pSettings->iStaple == 9 ? 3 : 1;
      reply->dwFlag = 1;
      return 1;
    }
    case QUERY_BOOKLET_LAYOUT: {
      if (!pSettings) return 0;
      auto* reply = static_cast<BookletLayoutReply*>(pIo);
      reply->wGutter = WORD(pSettings->iGutter);
      reply->wCreep = WORD(pSettings->iCreep);
      reply->wSignatureCode = signatureCode(pSettings->iSignature);
      // Narrowed to 16 bits before it is widened again, so -1 would be stored as 65535, not
      // 0xFFFFFFFF.
      reply->dwFillSignature = WORD(pSettings->iFillSignature);
      return 1;
    }
    case QUERY_OUTPUT_PAPER: {
      const DWORD one = 1;
      // The caller must have set cbSize and wType in the record beforehand, or the request answers
      // 0.
      return GfxSetTypedValue(static_cast<TypedValueRecord*>(pIo), TYPED_VALUE_OUTPUT_PAPER, &one, sizeof(one)) ? 1 : 0;
    }
    default:
      return 0;
  }
}

// The value id fixes both the record type and the exact byte count: a repeat count passed as 4
// bytes fails because 2 are expected.
BOOL GfxSetTypedValue(TypedValueRecord* pRecord, DWORD dwValueId, const void* pValue, DWORD cbValue) {
  WORD type;
  DWORD cbExpected;
  switch (dwValueId) {
    case TYPED_VALUE_SUPPRESS_JOURNAL: type = QUERY_SUPPRESS_JOURNAL, cbExpected = 4; break;
    case TYPED_VALUE_REPEAT_COUNT: type = QUERY_REPEAT_COUNT, cbExpected = 2; break;
    case TYPED_VALUE_OUTPUT_PAPER: type = QUERY_OUTPUT_PAPER, cbExpected = 4; break;
    default: return FALSE;
  }
  if (!pRecord || !pValue || pRecord->cbSize != sizeof(TypedValueRecord) || pRecord->wType != type ||
      cbValue != cbExpected)
    return FALSE;
  // Copies just cbValue bytes, so a 2-byte repeat count leaves the following bytes of abValue as
  // they were.
  std::memcpy(pRecord->abValue, pValue, cbValue);
  return TRUE;
}

// GfxCreateInstance binds this as the rule evaluator before it loads the core, hence the null
// checks on the instance and its table.
INT GfxEvaluateExpression(const DriverInstance* pInstance, ConstraintExpression pExpression, DriverDevmode* pPrimary,
                          DriverDevmode* pSecondary, INT iArgument) {
  typedef INT (*PFN_EVALUATE)(const DriverInstance*, ConstraintExpression, DriverDevmode*, DriverDevmode*, INT);
  void* slot = pInstance && pInstance->pCoreTable ? pInstance->pCoreTable[GFX_CORE_SLOT_EVALUATE] : nullptr;
  // Without a bound core (an instance still being built) the library's own evaluator answers.
  if (!slot) return CfgEvalExpression(pInstance, pExpression, pPrimary, pSecondary, iArgument);
  return reinterpret_cast<PFN_EVALUATE>(slot)(pInstance, pExpression, pPrimary, pSecondary, iArgument);
}

void GfxScriptCallback(const DriverInstance*, LPVOID, DriverDevmode*, INT_PTR, INT_PTR, INT_PTR) {}

// Fills pfnSpareCallout, so a call through that pointer gets 0.
INT GfxSpareCallout(const DriverInstance*, INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR,
                    INT_PTR, INT_PTR, INT_PTR) {
  return 0;
}
