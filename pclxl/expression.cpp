// The core's evaluator of constraint expressions: the settings evaluator's operators plus raw-offset loads
// and stores, the argument, literals and the platform word. Every access stays inside its record.
#include <pclxl/script.h>

#include <common/pool.h>
#include <settings/locator.h>

#include <cstring>

namespace {

struct Records {
  const DriverInstance* pInstance;
  DriverDevmode* pPrimary;
  DriverDevmode* pSecondary;
  DriverDevmode* pDefaults;
  LONG cbRecord;
};

// The address of cb bytes at a raw offset of a record, NULL when they do not lie inside it.
BYTE* rawAddress(const Records& r, DriverDevmode* pRecord, INT offset, LONG cb) {
  if (!pRecord || offset < 0 || (LONG)offset > r.cbRecord - cb) return nullptr;
  return reinterpret_cast<BYTE*>(pRecord) + offset;
}

INT load(const Records& r, DriverDevmode* pRecord, INT offset, LONG cb) {
  const BYTE* p = rawAddress(r, pRecord, offset, cb);
  if (!p) return 0;
  if (cb == 1) return *p;
  if (cb == 2) {
    WORD w;
    std::memcpy(&w, p, 2);
    return w;
  }
  INT v;
  std::memcpy(&v, p, 4);
  return v;
}

void store(const Records& r, INT offset, LONG cb, INT value) {
  BYTE* p = rawAddress(r, r.pPrimary, offset, cb);
  if (p) std::memcpy(p, &value, cb);  // little-endian: the low bytes
}

// Length of the 8-bit string at a raw offset, counting only bytes inside the record.
INT stringLength(const Records& r, DriverDevmode* pRecord, INT offset) {
  const BYTE* p = rawAddress(r, pRecord, offset, 1);
  if (!p) return 0;
  INT n = 0;
  for (LONG at = offset; at < r.cbRecord && p[n]; ++at) ++n;
  return n;
}

INT settingsLoad(const Records& r, DriverDevmode* pRecord, EXPRWORD word) {
  SettingLocator locator = (SettingLocator)(word & 0xFFFF);
  LONG offset = locator & LOCATOR_OFFSET_MASK;
  if (LOCATOR_TAG(locator) == LOCATOR_TAG_DEVICE) offset += (LONG)r.pInstance->cbDocumentPart;
  if (LOCATOR_TAG(locator) == LOCATOR_TAG_MODEL) offset += (LONG)r.pInstance->cbModelBlockOffset;
  return load(r, pRecord, (INT)offset, sizeof(INT));
}

INT run(const Records& r, const EXPRWORD* p, INT iArgument, ExprStack* pStack) {
  DriverDevmode* pCurrent = r.pPrimary;
  for (;;) {
    EXPRWORD word = *p++;
    if (EXPR_IS_LITERAL(word)) {
      CfgExprPush(pStack, word);
      continue;
    }
    if (CfgExprApplyOperator(pStack, word)) continue;
    switch (word) {
      case EXPR_END: return CfgExprPop(pStack);
      case EXPR_USE_SECONDARY: pCurrent = r.pSecondary; break;
      case EXPR_USE_PRIMARY: pCurrent = r.pPrimary; break;
      case EXPR_LOAD8_SECONDARY: CfgExprPush(pStack, load(r, r.pSecondary, *p++, 1)); break;
      case EXPR_LOAD16_SECONDARY: CfgExprPush(pStack, load(r, r.pSecondary, *p++, 2)); break;
      case EXPR_LOAD32_SECONDARY: CfgExprPush(pStack, load(r, r.pSecondary, *p++, 4)); break;
      case EXPR_LOAD8: CfgExprPush(pStack, load(r, r.pPrimary, *p++, 1)); break;
      case EXPR_LOAD16: CfgExprPush(pStack, load(r, r.pPrimary, *p++, 2)); break;
      case EXPR_LOAD32: CfgExprPush(pStack, load(r, r.pPrimary, *p++, 4)); break;
      case EXPR_ARG: CfgExprPush(pStack, iArgument); break;
      case EXPR_STRLEN: CfgExprPush(pStack, stringLength(r, r.pPrimary, *p++)); break;
      case EXPR_STRLEN_SECONDARY: CfgExprPush(pStack, stringLength(r, r.pSecondary, *p++)); break;
      case EXPR_STORE8: store(r, *p++, 1, CfgExprPop(pStack)); break;
      case EXPR_STORE16: store(r, *p++, 2, CfgExprPop(pStack)); break;
      case EXPR_STORE32: store(r, *p++, 4, CfgExprPop(pStack)); break;
      case EXPR_LOAD8_DEFAULTS: CfgExprPush(pStack, load(r, r.pDefaults, *p++, 1)); break;
      case EXPR_LOAD16_DEFAULTS: CfgExprPush(pStack, load(r, r.pDefaults, *p++, 2)); break;
      case EXPR_LOAD32_DEFAULTS:
        CfgExprPop(pStack);
        CfgExprPush(pStack, load(r, r.pDefaults, *p++, 4));
        break;
      case EXPR_LITERAL: CfgExprPush(pStack, *p++); break;
      case EXPR_PLATFORM: CfgExprPush(pStack, 0); break;
      // Words outside the core's set (the wide-string length, the locator store and unassigned ones)
      // load the setting their low bits name.
      default: CfgExprPush(pStack, settingsLoad(r, pCurrent, word)); break;
    }
  }
}

}  // namespace

INT XlEvaluateExpression(const DriverInstance* pInstance, ConstraintExpression pExpression, DriverDevmode* pPrimary,
                         DriverDevmode* pSecondary, INT iArgument) {
  if (!pExpression) return 1;
  Records r{pInstance, pPrimary, pSecondary, pInstance ? pInstance->pDefaultDevmode : nullptr,
            (LONG)CfgSettingsSize(pInstance)};
  if (!pInstance) {
    DriverInstance none{};
    none.cbDocumentPart = DEVMODE_DOCUMENT_END;
    none.cbModelBlockOffset = DEVMODE_MODEL_BLOCK_OFFSET;
    none.cbDevmodeTotal = DEVMODE_TOTAL_SIZE;
    return XlEvaluateExpression(&none, pExpression, pPrimary, pSecondary, iArgument);
  }
  // The stack comes from the pool for each evaluation; without pool memory a local one serves.
  ExprStack local{};
  ExprStack* pStack = static_cast<ExprStack*>(PoolAlloc(sizeof(ExprStack)));
  bool pooled = pStack != nullptr;
  if (!pooled) pStack = &local;
  pStack->cValues = 0;
  INT result = run(r, pExpression, iArgument, pStack);
  if (pooled) PoolFree(pStack);
  return result;
}

INT XlEvalDeviceExpression(XlDevice* pDevice, ConstraintExpression pExpression) {
  return XlEvaluateExpression(pDevice->pInstance, pExpression, pDevice->pSettings, XlLastSentSettings(pDevice),
                              pDevice->cPagesStarted);
}
