// The constraint-expression evaluator and the option-list iterator.
#include <gtest/gtest.h>

#include <settings/addon.h>
#include <settings/expression.h>
#include <settings/instance.h>
#include <settings/model.h>

#include <climits>
#include <cstring>
#include <vector>

#include "instance_fixture.h"

namespace {

using settings_test::fakeTable;
using settings_test::TestInstance;
using settings_test::TestSettings;

// Setting words carry bit 15 and a tag in the top bits, with the byte offset below them. 0x822C is
// offset 0x22C in the document part, and 0xC0A4 is tag 3 with offset 0xA4 in the model block.
constexpr EXPRWORD kOrientation = LOCATOR_OF_DOCUMENT(iOrientation);  // 0x822C
constexpr EXPRWORD kCopies = LOCATOR_OF_DOCUMENT(iCopies);
constexpr EXPRWORD kMacro = LOCATOR_OF_DOCUMENT(szMacro);
constexpr EXPRWORD kJobFinishType = LOCATOR_OF_MODEL(iJobFinishType);  // 0xC0A4
constexpr EXPRWORD kLastModelInt = LOCATOR_OF_MODEL(AlertMessageDialog);
// The last whole int of the model block starts at 1140, so loads and stores at 1141 to 1143
// straddle the end and 1144 lies fully outside.
constexpr EXPRWORD kBeyondRecord = MAKE_LOCATOR(LOCATOR_TAG_MODEL, 1144);  // first byte after the record
constexpr EXPRWORD kFarBeyond = MAKE_LOCATOR(LOCATOR_TAG_MODEL, LOCATOR_OFFSET_MASK);

// Record contents every case sees: primary and secondary differ in iOrientation.
struct Records {
  // The evaluator can write to the records, so a Records object must not be shared between
  // evaluations that expect the starting values.
  TestInstance instance;
  TestSettings primary{DEVMODE_TOTAL_SIZE};
  TestSettings secondary{DEVMODE_TOTAL_SIZE};
  Records() {
    primary->iOrientation = 1;
    secondary->iOrientation = 0;
    primary->iCopies = 3;
    primary.at<INT>(0) = 77;  // what a load of absolute offset 0 reads
    // Eight bytes are three UTF-16 units plus the terminator, which is why the string length case
    // expects 3.
    std::memcpy(primary->szMacro, u"abc", 8);
    primary.at<INT>(DEVMODE_MODEL_BLOCK_OFFSET + offsetof(DevmodeModelBlock, AlertMessageDialog)) = 66;
  }
  // No length is passed to the evaluator, so the word list must finish with EXPR_END. With
  // withSecondary false the evaluator gets a null secondary record.
  INT eval(const std::vector<EXPRWORD>& words, bool withSecondary = true, INT argument = 0) {
    return CfgEvalExpression(instance.get(), words.data(), primary.get(), withSecondary ? secondary.get() : nullptr,
                             argument);
  }
};

TEST(Expressions, OperatorsAndEdgeCases) {
  struct Case {
    const char* name;
    std::vector<EXPRWORD> words;
    INT expected;
  };
  // The stack holds 50 values. Pushing 1 to 51 drops the 51, so the value on top at the end is 50.
  std::vector<EXPRWORD> fiftyOne;
  for (int i = 1; i <= 51; ++i) fiftyOne.push_back(i);
  fiftyOne.push_back(EXPR_END);

  // EXPR_LITERAL makes the next word plain data: 0x8000 after it pushes 32768, while 0x8000 alone
  // loads the int at offset 0 and gives 77. EXPR_STORE takes the next word as its target, so in
  // the 42 case the first kCopies is written and the second is loaded back. For {0, 7, SUB, 2,
  // DIV} the steps are 0 - 7 = -7, then -7 / 2 = -3. INT_MIN / -1 and INT_MAX + 1 are undefined
  // for a C++ int, so the evaluator must not compute them with plain signed arithmetic.
  const Case cases[] = {
      {"literal", {1, EXPR_END}, 1},
      {"plain job", {kJobFinishType, 0, EXPR_EQ, EXPR_END}, 1},
      {"sub takes b from the top", {5, 3, EXPR_SUB, EXPR_END}, 2},
      {"div truncates", {7, 2, EXPR_DIV, EXPR_END}, 3},
      {"negative div truncates toward zero", {0, 7, EXPR_SUB, 2, EXPR_DIV, EXPR_END}, -3},
      {"mod", {7, 2, EXPR_MOD, EXPR_END}, 1},
      {"literal with bit 15", {EXPR_LITERAL, 0x8000, EXPR_END}, 32768},
      {"the same word is a load", {0x8000, EXPR_END}, 77},
      {"a full stack ignores pushes", fiftyOne, 50},
      {"empty stack", {EXPR_END}, 0},
      {"pop from empty gives 0", {EXPR_ADD, EXPR_END}, 0},
      {"secondary against primary", {EXPR_USE_SECONDARY, kOrientation, EXPR_USE_PRIMARY, kOrientation, EXPR_EQ,
                                      EXPR_END}, 0},
      {"secondary load", {EXPR_USE_SECONDARY, kOrientation, EXPR_END}, 0},
      {"eq", {4, 4, EXPR_EQ, EXPR_END}, 1},
      {"ne", {4, 4, EXPR_NE, EXPR_END}, 0},
      {"gt", {5, 3, EXPR_GT, EXPR_END}, 1},
      {"gt false", {3, 5, EXPR_GT, EXPR_END}, 0},
      {"lt", {3, 5, EXPR_LT, EXPR_END}, 1},
      {"ge", {5, 5, EXPR_GE, EXPR_END}, 1},
      {"le", {5, 5, EXPR_LE, EXPR_END}, 1},
      {"le false", {6, 5, EXPR_LE, EXPR_END}, 0},
      {"and gives 0 or 1", {2, 3, EXPR_AND, EXPR_END}, 1},
      {"and false", {2, 0, EXPR_AND, EXPR_END}, 0},
      {"or gives 0 or 1", {0, 9, EXPR_OR, EXPR_END}, 1},
      {"or false", {0, 0, EXPR_OR, EXPR_END}, 0},
      {"not", {7, EXPR_NOT, EXPR_END}, 0},
      {"not zero", {0, EXPR_NOT, EXPR_END}, 1},
      {"bitand", {12, 10, EXPR_BITAND, EXPR_END}, 8},
      {"bitor", {12, 10, EXPR_BITOR, EXPR_END}, 14},
      {"bitxor", {12, 10, EXPR_BITXOR, EXPR_END}, 6},
      {"add", {12, 10, EXPR_ADD, EXPR_END}, 22},
      {"mul", {6, 7, EXPR_MUL, EXPR_END}, 42},
      {"mul with a setting", {kCopies, 7, EXPR_MUL, EXPR_END}, 21},
      {"arg", {EXPR_ARG, EXPR_END}, 9},
      {"platform", {EXPR_PLATFORM, EXPR_END}, 1},
      {"wide string length", {EXPR_WSTRLEN, kMacro, EXPR_END}, 3},
      {"store answers what follows", {42, EXPR_STORE, kCopies, kCopies, EXPR_END}, 42},
      {"last int of the record", {kLastModelInt, EXPR_END}, 66},
      // Safe outcomes for what the data never does.
      {"zero divisor", {7, 0, EXPR_DIV, EXPR_END}, 0},
      {"zero modulus", {7, 0, EXPR_MOD, EXPR_END}, 0},
      {"smallest int by -1", {EXPR_LITERAL, INT_MIN, EXPR_LITERAL, -1, EXPR_DIV, EXPR_END}, INT_MIN},
      {"smallest int mod -1", {EXPR_LITERAL, INT_MIN, EXPR_LITERAL, -1, EXPR_MOD, EXPR_END}, 0},
      {"overflowing add wraps", {EXPR_LITERAL, INT_MAX, 1, EXPR_ADD, EXPR_END}, INT_MIN},
      {"load past the record", {kBeyondRecord, EXPR_END}, 0},
      {"load straddling the end", {MAKE_LOCATOR(LOCATOR_TAG_MODEL, 1142), EXPR_END}, 0},
      {"load far past the record", {kFarBeyond, EXPR_END}, 0},
      {"string length past the record", {EXPR_WSTRLEN, kFarBeyond, EXPR_END}, 0},
      {"store past the record", {5, EXPR_STORE, kFarBeyond, 1, EXPR_END}, 1},
  };
  for (const Case& c : cases) {
    // New records per case keep the 42 that one case stores in iCopies from reaching the others,
    // which count on 3.
    Records r;
    // The 9 is what the EXPR_ARG case expects back; the name tells which table row failed.
    EXPECT_EQ(r.eval(c.words, true, 9), c.expected) << c.name;
  }
}

TEST(Expressions, NullExpressionIsTrue) {
  Records r;
  EXPECT_EQ(CfgEvalExpression(r.instance.get(), nullptr, r.primary.get(), nullptr, 0), 1);
  // The null check on the expression has to come before the instance or a record is touched.
  // Callers rely on the answer 1: an option for which the provider returns no condition counts as
  // allowed.
  EXPECT_EQ(CfgEvalExpression(nullptr, nullptr, nullptr, nullptr, 0), 1);
}

TEST(Expressions, StoreWritesTheCurrentBlock) {
  Records r;
  // Evaluation starts on the primary record, so 42 goes there. After EXPR_USE_SECONDARY the same
  // kind of store puts 9 into the secondary, and the primary iOrientation keeps its 1.
  r.eval({42, EXPR_STORE, kCopies, EXPR_USE_SECONDARY, 9, EXPR_STORE, kOrientation, 1, EXPR_END});
  EXPECT_EQ(r.primary->iCopies, 42);
  EXPECT_EQ(r.secondary->iOrientation, 9);
  EXPECT_EQ(r.primary->iOrientation, 1);
}

// Without a secondary record, loads after EXPR_USE_SECONDARY read 0 and stores write nothing.
TEST(Expressions, MissingSecondaryReadsZeroAndStoresNothing) {
  Records r;
  TestSettings before = r.primary;
  EXPECT_EQ(r.eval({EXPR_USE_SECONDARY, kOrientation, EXPR_END}, false), 0);
  // The 5 must not fall back to the primary record: after switching back, the load still finds the
  // 1 set by Records.
  EXPECT_EQ(r.eval({EXPR_USE_SECONDARY, 5, EXPR_STORE, kOrientation, EXPR_USE_PRIMARY, kOrientation, EXPR_END},
                   false),
            1);
  // Comparing the whole record also catches a stray write to a field other than iOrientation.
  EXPECT_EQ(std::memcmp(before.bytes(), r.primary.bytes(), r.primary.size()), 0);
}

TEST(Expressions, StoreOutsideTheRecordWritesNothing) {
  Records r;
  TestSettings before = r.primary;
  // A store at 1141 would cover bytes 1141 to 1144, one too many. It is dropped as a whole, not
  // cut down to the three bytes that fit.
  r.eval({5, EXPR_STORE, kBeyondRecord, 6, EXPR_STORE, MAKE_LOCATOR(LOCATOR_TAG_MODEL, 1141), EXPR_END});
  EXPECT_EQ(std::memcmp(before.bytes(), r.primary.bytes(), r.primary.size()), 0);
}

// A string that runs to the end of the record is counted up to the end only.
TEST(Expressions, StringLengthStopsAtTheRecordEnd) {
  Records r;
  // The last six bytes become three UTF-16 units with no terminator, at model offsets 1138 to
  // 1143. From 1138 the count stops at 3; from 1143 just one byte is left, less than a unit, so
  // the count is 0.
  for (size_t at = DEVMODE_TOTAL_SIZE - 6; at < DEVMODE_TOTAL_SIZE; ++at) r.primary.bytes()[at] = 'x';
  EXPECT_EQ(r.eval({EXPR_WSTRLEN, MAKE_LOCATOR(LOCATOR_TAG_MODEL, 1138), EXPR_END}), 3);
  EXPECT_EQ(r.eval({EXPR_WSTRLEN, MAKE_LOCATOR(LOCATOR_TAG_MODEL, 1143), EXPR_END}), 0);
}

// The core's raw-offset operators and the unused codes end the evaluation with 0.
TEST(Expressions, CoreOnlyWordsEndWithZero) {
  for (EXPRWORD word = -40; word <= -23; ++word) {
    Records r;
    TestSettings before = r.primary;
    // EXPR_ARG lies inside this range but is a working operator, so it is checked for its value 9
    // instead.
    if (word == EXPR_ARG) {
      EXPECT_EQ(r.eval({5, word, EXPR_END}, true, 9), 9);
      continue;
    }
    // The words after the tested one would store 5 in iCopies if evaluation went on. The result 0
    // shows that the 5 already pushed is discarded, and the comparison below shows that the store
    // never ran.
    EXPECT_EQ(r.eval({5, word, 0, 5, EXPR_STORE, kCopies, EXPR_END}), 0) << word;
    EXPECT_EQ(std::memcmp(before.bytes(), r.primary.bytes(), r.primary.size()), 0) << word;
  }
}

// Locators are resolved against the evaluating instance: tag 3 follows the moved model block.
TEST(Expressions, LoadsFollowTheInstanceBases) {
  AddOnModuleTable watermark = fakeTable(MODULE_ID_WATERMARK, 28);
  TestInstance instance({&watermark});
  // The add-on module enlarges the record, so the size must come from the instance and not from
  // DEVMODE_TOTAL_SIZE.
  TestSettings settings(instance->cbDevmodeTotal);
  // 3128 is the moved model block's start, 2964, plus the offset 0xA4 (164) held in
  // kJobFinishType.
  settings.at<INT>(3128) = 2;
  const EXPRWORD load[] = {kJobFinishType, EXPR_END};
  EXPECT_EQ(CfgEvalExpression(instance.get(), load, settings.get(), nullptr, 0), 2);
  // The last int of the larger record is inside it.
  settings.at<INT>(instance->cbDevmodeTotal - 4) = 5;
  // The same word that reads 66 from the plain record now resolves to the end of the larger one. A
  // bounds check against a fixed size would wrongly give 0 here.
  const EXPRWORD last[] = {kLastModelInt, EXPR_END};
  EXPECT_EQ(CfgEvalExpression(instance.get(), last, settings.get(), nullptr, 0), 5);
}

// Keeps the arguments of the latest hook call, so that the test can compare pointers and not just
// contents.
struct HookCall {
  const DriverInstance* instance;
  ConstraintExpression expression;
  DriverDevmode* primary;
  DriverDevmode* secondary;
  INT argument;
};
// Global because the hook is a plain function without a context argument of its own.
HookCall g_hookCall;

INT recordingHook(const DriverInstance* pInstance, ConstraintExpression pExpression, DriverDevmode* pPrimary,
                  DriverDevmode* pSecondary, INT iArgument) {
  g_hookCall = {pInstance, pExpression, pPrimary, pSecondary, iArgument};
  // The expression in the test would evaluate to 1, so 17 can come from the hook alone.
  return 17;
}

TEST(Expressions, HookAnswersInsteadOfTheEvaluator) {
  Records r;
  r.instance->pfnExpressionHook = recordingHook;
  const EXPRWORD words[] = {1, EXPR_END};
  EXPECT_EQ(CfgEvalExpression(r.instance.get(), words, r.primary.get(), r.secondary.get(), 4), 17);
  EXPECT_EQ(g_hookCall.instance, r.instance.get());
  EXPECT_EQ(g_hookCall.expression, words);
  EXPECT_EQ(g_hookCall.primary, r.primary.get());
  EXPECT_EQ(g_hookCall.secondary, r.secondary.get());
  EXPECT_EQ(g_hookCall.argument, 4);
  // A NULL expression is true without asking the hook.
  EXPECT_EQ(CfgEvalExpression(r.instance.get(), nullptr, r.primary.get(), nullptr, 0), 1);
}

TEST(Expressions, StackOperations) {
  ExprStack stack{};
  // Popping an empty stack gives 0 and leaves the count at 0; a count of -1 would make the next
  // push write before the array.
  EXPECT_EQ(CfgExprPop(&stack), 0);
  EXPECT_EQ(stack.cValues, 0);
  // The values 0 to 49 fill the stack and 50 to 59 are ignored, which leaves 49 on top.
  for (int i = 0; i < 60; ++i) CfgExprPush(&stack, i);
  EXPECT_EQ(stack.cValues, EXPR_STACK_DEPTH);
  EXPECT_EQ(CfgExprPop(&stack), 49);
}

TEST(ModelExpressions, StapleExpressionOverEveryFinisherCombination) {
  TestInstance instance;
  // CfgGetModelItem returns the address of the item, so the expression pointer has to be read
  // through it.
  ConstraintExpression staple = *static_cast<const ConstraintExpression*>(
      CfgGetModelItem(instance->pModel, MODEL_ITEM_STAPLE_EXPRESSION));
  // Each bit stands for one finisher field; 5 (binary 101) sets OptFinisher1000 and
  // OptFinisherBooklet. The expression gives 2 with none of them set and 1 for the other seven
  // combinations.
  for (int bits = 0; bits < 8; ++bits) {
    TestSettings settings;
    DevmodeDeviceBlock& device = settings.at<DevmodeDeviceBlock>(instance->cbDocumentPart);
    device.OptFinisher1000 = bits & 1;
    device.OptFinisher2250 = (bits >> 1) & 1;
    device.OptFinisherBooklet = (bits >> 2) & 1;
    EXPECT_EQ(CfgEvalExpression(instance.get(), staple, settings.get(), nullptr, 0), bits ? 1 : 2) << bits;
  }
}

TEST(ModelExpressions, WatermarkHookRunsInPlainJobsOnly) {
  AddOnModuleTable watermark = fakeTable(MODULE_ID_WATERMARK, 28);
  TestInstance instance({nullptr, &watermark});
  const ModuleListEntry* list =
      *static_cast<const ModuleListEntry* const*>(CfgGetModelItem(instance->pModel, MODEL_ITEM_MODULE_LIST));
  for (INT mode : {PDEV_MODE_DIRECT, PDEV_MODE_JOURNAL, PDEV_MODE_REPLAY}) {
    TestSettings settings(instance->cbDevmodeTotal);
    // The watermark module shifts the model block, so the field is written through the offset held
    // by the instance.
    settings.at<DevmodeModelBlock>(instance->cbModelBlockOffset).iJobFinishType = mode;
    // The comparison with a bool demands exactly 1 or 0. A null pEnable would evaluate to 1 and
    // fail for the journal and replay modes.
    EXPECT_EQ(CfgEvalExpression(instance.get(), list[MODENTRY_WATERMARK_U].pEnable, settings.get(), nullptr, 0),
              mode == PDEV_MODE_DIRECT)
        << mode;
  }
}

// A provider with three papers; the second is refused while it is the selected value.
constexpr EXPRWORD kNotPaperOne[] = {LOCATOR_OF_DOCUMENT(iPaperSize), 1, EXPR_NE, EXPR_END};
// Logs the request codes in call order; the test clears it first because it outlives a single
// test.
std::vector<DWORD> g_requests;

// A request is a kind plus the setting's locator. The condition and attribute answers depend on
// iPaperSize in the record, so the iterator has to store an option there before it asks about it.
INT_PTR paperProvider(const DriverInstance*, DWORD request, DriverDevmode* settings, INT_PTR) {
  g_requests.push_back(request);
  if (request == OPTION_REQUEST_COUNT + LOCATOR_OF_DOCUMENT(iPaperSize)) return 3;
  if (request == OPTION_REQUEST_CONDITION + LOCATOR_OF_DOCUMENT(iPaperSize))
    return settings->iPaperSize == 1 ? reinterpret_cast<INT_PTR>(kNotPaperOne) : 0;
  return 100 + settings->iPaperSize;  // an attribute of the current paper
}

TEST(OptionIterator, WalksTheProviderOptions) {
  TestInstance instance;
  instance->pfnValueProvider = paperProvider;
  TestSettings settings;
  settings->iPaperSize = 6;
  g_requests.clear();

  OptionIterator it;
  CfgOptionIterBegin(&it, instance.get(), settings.get(), SET_PAPER_SIZE);
  EXPECT_EQ(it.cOptions, 3);
  EXPECT_EQ(it.iCurrent, -1);
  EXPECT_EQ(it.iSavedValue, 6);
  ASSERT_EQ(g_requests.size(), 1u);
  // The sum is the count request plus the locator of iPaperSize. Beginning a walk makes this one
  // request and asks for no condition yet.
  EXPECT_EQ(g_requests[0], 0xB0000u + 0x8230u);

  std::vector<INT> allowed, attributes;
  // Each step writes the option index into iPaperSize. At index 1 the provider returns
  // kNotPaperOne, 1 != 1 is false, and the option is refused, but it is still visited and its
  // attribute 101 can be read.
  while (CfgOptionIterNext(&it)) {
    allowed.push_back(CfgOptionIterIsAllowed(&it));
    attributes.push_back((INT)CfgOptionIterGetAttribute(&it, 5));
  }
  EXPECT_EQ(allowed, (std::vector<INT>{1, 0, 1}));
  EXPECT_EQ(attributes, (std::vector<INT>{100, 101, 102}));
  EXPECT_FALSE(CfgOptionIterNext(&it));

  // Selecting moves iCurrent without storing the value: iPaperSize is still 2 below although
  // option 0 was selected last. An index outside 0 to 2 is refused and leaves iCurrent alone.
  EXPECT_TRUE(CfgOptionIterSelect(&it, 2));
  EXPECT_EQ(it.iCurrent, 2);
  EXPECT_TRUE(CfgOptionIterSelect(&it, 0));
  EXPECT_FALSE(CfgOptionIterSelect(&it, 3));
  EXPECT_FALSE(CfgOptionIterSelect(&it, -1));
  EXPECT_EQ(it.iCurrent, 0);

  EXPECT_EQ(settings->iPaperSize, 2);  // the last option walked was stored
  // Ending the walk puts back the saved 6, so a caller that skips this call leaves the last walked
  // option in the record.
  CfgOptionIterEnd(&it);
  EXPECT_EQ(settings->iPaperSize, 6);
}

TEST(OptionIterator, InactiveWithoutProvider) {
  TestInstance instance;
  TestSettings settings;
  settings->iPaperSize = 6;
  OptionIterator it;
  // The iterator is declared without an initializer, so beginning must fill its fields even when
  // there is nothing to walk; the later calls depend on them.
  CfgOptionIterBegin(&it, instance.get(), settings.get(), SET_PAPER_SIZE);
  EXPECT_EQ(it.pfnProvider, nullptr);
  EXPECT_EQ(it.cOptions, 0);
  EXPECT_EQ(it.locator, 0);
  EXPECT_EQ(it.piValue, nullptr);
  EXPECT_EQ(it.iCurrent, -1);
  EXPECT_FALSE(CfgOptionIterNext(&it));
  EXPECT_FALSE(CfgOptionIterSelect(&it, 0));
  EXPECT_EQ(CfgOptionIterGetAttribute(&it, 5), 0);
  // With no provider there is no condition to evaluate, so the answer is allowed.
  EXPECT_TRUE(CfgOptionIterIsAllowed(&it));
  CfgOptionIterEnd(&it);
  EXPECT_EQ(settings->iPaperSize, 6);

  // An id without a locator cannot be walked either.
  instance->pfnValueProvider = paperProvider;
  // The provider is set this time, so the failure comes from the id alone. Beginning again on a
  // used iterator resets it.
  CfgOptionIterBegin(&it, instance.get(), settings.get(), 1107);
  EXPECT_FALSE(CfgOptionIterNext(&it));
  EXPECT_EQ(settings->iPaperSize, 6);
}

}  // namespace

namespace {

TEST(Expressions, SharedOperatorCode) {
  ExprStack stack{};
  CfgExprPush(&stack, 9);
  CfgExprPush(&stack, 4);
  // The result replaces both operands: 9 - 4 leaves a single 5, which EXPR_NOT then turns into 0.
  EXPECT_TRUE(CfgExprApplyOperator(&stack, EXPR_SUB));
  EXPECT_EQ(stack.cValues, 1);
  EXPECT_EQ(stack.aValues[0], 5);
  EXPECT_TRUE(CfgExprApplyOperator(&stack, EXPR_NOT));
  EXPECT_EQ(stack.aValues[0], 0);
  // False means that the word is not a pure stack operator and that the caller has to handle it.
  // The stack must stay untouched, so the count is still 1 afterwards.
  for (EXPRWORD word : {EXPR_END, EXPR_STORE, EXPR_LITERAL, EXPR_ARG, EXPR_LOAD32, EXPR_PLATFORM, 5})
    EXPECT_FALSE(CfgExprApplyOperator(&stack, word)) << word;
  EXPECT_EQ(stack.cValues, 1);
}

}  // namespace
