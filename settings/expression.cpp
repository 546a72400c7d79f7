// The settings-side evaluator of constraint expressions.
//
// Everything an expression reads or writes stays inside the settings record it is given: loads and stores
// outside the record read 0 and store nothing, a secondary block that was not given reads 0, a zero divisor
// gives 0, and the core's raw-offset operators, which this evaluator does not know, end it with 0.
#include <settings/expression.h>
#include <settings/instance.h>

#include <cstring>

namespace {

struct EvalState {
  const DriverInstance* pInstance;
  DriverDevmode* pPrimary;
  DriverDevmode* pSecondary;
  DriverDevmode* pCurrent;
  LONG cbRecord;
};

// The record offset of an int-sized access at a locator, or -1 when it does not lie inside the record.
LONG accessOffset(const EvalState& s, SettingLocator locator, LONG cbAccess) {
  if (!s.pCurrent) return -1;
  LONG offset = CfgLocatorOffset(locator, s.pInstance);
  if (offset < 0 || offset > s.cbRecord - cbAccess) return -1;
  return offset;
}

INT loadInt(const EvalState& s, SettingLocator locator) {
  if (accessOffset(s, locator, sizeof(INT)) < 0) return 0;
  INT value;
  std::memcpy(&value, CfgResolveLocator(s.pCurrent, locator, s.pInstance), sizeof(value));
  return value;
}

void storeInt(const EvalState& s, SettingLocator locator, INT value) {
  if (accessOffset(s, locator, sizeof(INT)) < 0) return;
  std::memcpy(CfgResolveLocator(s.pCurrent, locator, s.pInstance), &value, sizeof(value));
}

// Length in characters of the UTF-16 string at a locator, counting only characters inside the record.
INT wideLength(const EvalState& s, SettingLocator locator) {
  LONG offset = accessOffset(s, locator, sizeof(WCHAR));
  if (offset < 0) return 0;
  const BYTE* p = CfgResolveLocator(s.pCurrent, locator, s.pInstance);
  INT count = 0;
  for (LONG at = offset; at <= s.cbRecord - (LONG)sizeof(WCHAR); at += sizeof(WCHAR), p += sizeof(WCHAR)) {
    WCHAR c;
    std::memcpy(&c, p, sizeof(c));
    if (c == 0) break;
    ++count;
  }
  return count;
}

// Integer arithmetic wraps around as the processor's does.
INT wrap(UINT value) { return static_cast<INT>(value); }

INT divide(INT a, INT b) {
  if (b == 0) return 0;
  if (b == -1) return wrap(0u - static_cast<UINT>(a));
  return a / b;
}

INT remainder(INT a, INT b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}

bool isCoreOnly(EXPRWORD word) { return word >= EXPR_LOAD32_DEFAULTS && word <= -23 && word != EXPR_ARG; }

}  // namespace

void CfgExprPush(ExprStack* pStack, INT value) {
  if (pStack->cValues < EXPR_STACK_DEPTH) pStack->aValues[pStack->cValues++] = value;
}

INT CfgExprPop(ExprStack* pStack) {
  if (pStack->cValues <= 0) return 0;
  return pStack->aValues[--pStack->cValues];
}

INT CfgEvalExpression(const DriverInstance* pInstance, ConstraintExpression pExpression, DriverDevmode* pPrimary,
                      DriverDevmode* pSecondary, INT iArgument) {
  if (!pExpression) return 1;
  if (pInstance && pInstance->pfnExpressionHook)
    return pInstance->pfnExpressionHook(pInstance, pExpression, pPrimary, pSecondary, iArgument);

  ExprStack stack{};
  EvalState s{pInstance, pPrimary, pSecondary, pPrimary, (LONG)CfgSettingsSize(pInstance)};
  for (const EXPRWORD* p = pExpression;;) {
    EXPRWORD word = *p++;
    if (EXPR_IS_LITERAL(word)) {
      CfgExprPush(&stack, word);
      continue;
    }
    if (!EXPR_IS_OPERATOR(word)) {
      CfgExprPush(&stack, loadInt(s, (SettingLocator)(word & 0xFFFF)));
      continue;
    }
    if (isCoreOnly(word)) return 0;

    switch (word) {
      case EXPR_END:
        return CfgExprPop(&stack);
      case EXPR_USE_SECONDARY:
        s.pCurrent = s.pSecondary;
        continue;
      case EXPR_USE_PRIMARY:
        s.pCurrent = s.pPrimary;
        continue;
      case EXPR_WSTRLEN:
        CfgExprPush(&stack, wideLength(s, (SettingLocator)(*p++ & 0xFFFF)));
        continue;
      case EXPR_STORE:
        storeInt(s, (SettingLocator)(*p++ & 0xFFFF), CfgExprPop(&stack));
        continue;
      case EXPR_LITERAL:
        CfgExprPush(&stack, *p++);
        continue;
      case EXPR_ARG:
        CfgExprPush(&stack, iArgument);
        continue;
      case EXPR_PLATFORM:
        CfgExprPush(&stack, 1);
        continue;
      default:
        CfgExprApplyOperator(&stack, word);
        continue;
    }
  }
}

BOOL CfgExprApplyOperator(ExprStack* pStack, EXPRWORD word) {
  if (word == EXPR_NOT) {
    CfgExprPush(pStack, CfgExprPop(pStack) == 0);
    return TRUE;
  }
  INT result;
  INT b = pStack->cValues > 0 ? pStack->aValues[pStack->cValues - 1] : 0;
  INT a = pStack->cValues > 1 ? pStack->aValues[pStack->cValues - 2] : 0;
  switch (word) {
    case EXPR_EQ: result = a == b; break;
    case EXPR_NE: result = a != b; break;
    case EXPR_AND: result = a && b; break;
    case EXPR_OR: result = a || b; break;
    case EXPR_GT: result = a > b; break;
    case EXPR_LT: result = a < b; break;
    case EXPR_GE: result = a >= b; break;
    case EXPR_LE: result = a <= b; break;
    case EXPR_BITAND: result = a & b; break;
    case EXPR_BITOR: result = a | b; break;
    case EXPR_BITXOR: result = a ^ b; break;
    case EXPR_ADD: result = wrap(static_cast<UINT>(a) + static_cast<UINT>(b)); break;
    case EXPR_SUB: result = wrap(static_cast<UINT>(a) - static_cast<UINT>(b)); break;
    case EXPR_MUL: result = wrap(static_cast<UINT>(a) * static_cast<UINT>(b)); break;
    case EXPR_DIV: result = divide(a, b); break;
    case EXPR_MOD: result = remainder(a, b); break;
    default: return FALSE;
  }
  CfgExprPop(pStack);
  CfgExprPop(pStack);
  CfgExprPush(pStack, result);
  return TRUE;
}
