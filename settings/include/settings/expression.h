// Constraint expressions: small postfix programs over the settings that decide whether a paper, bin,
// feature, module hook or rule applies, and the option-list iterator of the device capabilities.
#pragma once

#include <settings/locator.h>

struct DriverInstance;

// An expression is an array of 32-bit words read up to EXPR_END; a NULL expression counts as true.
typedef INT EXPRWORD;
typedef const EXPRWORD* ConstraintExpression;

#define EXPR_EQ (-1)
#define EXPR_NE (-2)
#define EXPR_AND (-3)
#define EXPR_OR (-4)
#define EXPR_NOT (-5)
#define EXPR_GT (-6)
#define EXPR_LT (-7)
#define EXPR_GE (-8)
#define EXPR_LE (-9)
#define EXPR_END (-10)
#define EXPR_USE_SECONDARY (-11)
#define EXPR_USE_PRIMARY (-12)
#define EXPR_WSTRLEN (-13)
#define EXPR_BITAND (-14)
#define EXPR_BITOR (-15)
#define EXPR_BITXOR (-16)
#define EXPR_ADD (-17)
#define EXPR_SUB (-18)
#define EXPR_MUL (-19)
#define EXPR_DIV (-20)
#define EXPR_MOD (-21)
#define EXPR_STORE (-22)
#define EXPR_LOAD8_SECONDARY (-24)
#define EXPR_LOAD16_SECONDARY (-25)
#define EXPR_LOAD32_SECONDARY (-26)
#define EXPR_LOAD8 (-28)
#define EXPR_LOAD16 (-29)
#define EXPR_LOAD32 (-30)
#define EXPR_ARG (-31)
#define EXPR_STRLEN (-32)
#define EXPR_STRLEN_SECONDARY (-33)
#define EXPR_STORE8 (-34)
#define EXPR_STORE16 (-35)
#define EXPR_STORE32 (-36)
#define EXPR_LOAD8_DEFAULTS (-38)
#define EXPR_LOAD16_DEFAULTS (-39)
#define EXPR_LOAD32_DEFAULTS (-40)
#define EXPR_LITERAL (-41)
#define EXPR_PLATFORM (-42)

// A word with neither bit 14 nor bit 15 set is a literal; the operators are -42 to -1.
#define EXPR_IS_LITERAL(word) (((word) & 0xC000) == 0)
#define EXPR_IS_OPERATOR(word) ((word) >= EXPR_PLATFORM && (word) <= EXPR_EQ)

#define EXPR_STACK_DEPTH 50

// The evaluation stack: a count and the values. A push onto a full stack is ignored; a pop from an empty
// stack yields 0.
struct ExprStack {
  INT cValues;
  INT aValues[EXPR_STACK_DEPTH];
};

void CfgExprPush(ExprStack* pStack, INT value);
INT CfgExprPop(ExprStack* pStack);
// Applies a pure stack operator (comparisons, logic, bit and arithmetic operators) shared by every evaluator:
// b is the top of the stack, a the value below it, both are replaced by the result. FALSE for other words.
BOOL CfgExprApplyOperator(ExprStack* pStack, EXPRWORD word);

// Evaluates an expression against a primary and an optional secondary settings record; NULL gives 1.
INT CfgEvalExpression(const DriverInstance* pInstance, ConstraintExpression pExpression, DriverDevmode* pPrimary,
                      DriverDevmode* pSecondary, INT iArgument);

// The instance's optional replacement of the evaluator (same arguments, its answer is the result).
typedef INT (*PFN_EXPRESSION_HOOK)(const DriverInstance* pInstance, ConstraintExpression pExpression,
                                   DriverDevmode* pPrimary, DriverDevmode* pSecondary, INT iArgument);

// The instance's optional option provider: (instance, request, settings, 0) -> answer.
typedef INT_PTR (*PFN_VALUE_PROVIDER)(const DriverInstance* pInstance, DWORD request, DriverDevmode* pSettings,
                                      INT_PTR argument);

// Walks the values of a list setting through the instance's option provider.
struct OptionIterator {
  const DriverInstance* pInstance;
  DriverDevmode* pSettings;
  PFN_VALUE_PROVIDER pfnProvider;
  INT iCurrent;
  SettingLocator locator;
  INT* piValue;  // the list setting's int inside the settings
  INT cOptions;
  INT iSavedValue;
};

#define OPTION_REQUEST_COUNT 0xB0000      // + locator: number of options
#define OPTION_REQUEST_CONDITION 0x70000  // + locator: the current option's expression

void CfgOptionIterBegin(OptionIterator* pIter, const DriverInstance* pInstance, DriverDevmode* pSettings,
                        SettingId listId);
BOOL CfgOptionIterNext(OptionIterator* pIter);
BOOL CfgOptionIterSelect(OptionIterator* pIter, INT index);
INT_PTR CfgOptionIterGetAttribute(OptionIterator* pIter, DWORD attribute);
BOOL CfgOptionIterIsAllowed(OptionIterator* pIter);
void CfgOptionIterEnd(OptionIterator* pIter);
