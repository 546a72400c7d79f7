// The rules' evaluator binding, the instance's settings services, value mapping and the shared helpers.
#include <settings/rules.h>

#include "rules_internal.h"

namespace {

// One binding per DLL: the library is compiled into each DLL separately.
PFN_RULE_EVALUATOR g_pfnEvaluate = nullptr;

}  // namespace

// Passing null goes back to CfgEvalExpression, since the choice is made at each evaluation. The
// pointer is plain shared state without a lock, so bind before rules are evaluated on other
// threads.
void CfgBindRuleEvaluator(PFN_RULE_EVALUATOR pfnEvaluate) { g_pfnEvaluate = pfnEvaluate; }

INT CfgRuleEvaluate(const DriverInstance* pInstance, ConstraintExpression pExpression, DriverDevmode* pPrimary,
                    DriverDevmode* pSecondary, INT iArgument) {
  // A missing expression counts as true. Bins without an availability rule and enabled switches
  // without a condition depend on this.
  if (!pExpression) return 1;
  PFN_RULE_EVALUATOR evaluate = g_pfnEvaluate ? g_pfnEvaluate : CfgEvalExpression;
  return evaluate(pInstance, pExpression, pPrimary, pSecondary, iArgument);
}

void CfgInstallSettingsServices(DriverInstance* pInstance) {
  pInstance->pfnMergeDevmode = CfgMergeDevmode;
  pInstance->pfnDevmodeToSettings = CfgPublicToPrivate;
  pInstance->pfnSettingsToDevmode = CfgPrivateToPublic;
  pInstance->pfnLocateSetting = CfgGetSettingLocator;
  pInstance->pfnSetOrientation = CfgOrientationFromPublic;
  pInstance->pfnSetPaperSize = CfgPaperSizeFromPublic;
  pInstance->pfnSetPaperSource = CfgPaperSourceFromPublic;
  pInstance->pfnSetCopies = CfgCopiesFromPublic;
  pInstance->pfnSetDuplex = CfgDuplexFromPublic;
}

// Looks a value up in a list of pairs that ends at iPublic == MODEL_LIST_END; the first match
// wins. When nothing matches, the default is returned and *pfNotFound stays 1, so a caller can
// tell a default from a real match that happens to be equal.
INT CfgMapValue(INT iDefault, const ValuePair* pPairs, INT value, INT direction, INT* pfNotFound) {
  if (pfNotFound) *pfNotFound = 1;
  if (!pPairs) return iDefault;
  bool toPublic = direction == MAP_TO_PUBLIC;
  // For MAP_TO_PRIVATE the default is itself a public value and is translated first. With a pair
  // of public 1 and private 5, an unknown value with default 1 returns 5. The raw direction skips
  // this step, which ends the recursion after one level.
  if (direction == MAP_TO_PRIVATE) iDefault = CfgMapValue(iDefault, pPairs, iDefault, MAP_TO_PRIVATE_RAW, nullptr);
  for (const ValuePair* pair = pPairs; pair->iPublic != MODEL_LIST_END; ++pair) {
    if ((toPublic ? pair->iPrivate : pair->iPublic) != value) continue;
    if (pfNotFound) *pfNotFound = 0;
    return toPublic ? pair->iPublic : pair->iPrivate;
  }
  return iDefault;
}

namespace cfg {

bool switchHolds(const DriverInstance* instance, const FeatureSwitch* feature, DriverDevmode* settings, INT argument) {
  return feature && feature->dwEnabled && eval(instance, feature->pCondition, settings, argument);
}

bool binAvailable(const DriverInstance* instance, DriverDevmode* settings, INT index, INT argument) {
  const ModelRecord* m = model(instance);
  // The sign test comes first, because a negative index cast to DWORD would become a huge number.
  if (index < 0 || (DWORD)index >= m->cBins || !m->pBinList) return false;
  return eval(instance, m->pBinList[index].pAvailable, settings, argument) != 0;
}

INT availableBinIndex(const DriverInstance* instance, DriverDevmode* settings, INT source, INT argument) {
  const ModelRecord* m = model(instance);
  for (DWORD i = 0; i < m->cBins && m->pBinList; ++i) {
    // Several entries may share a source, so the search goes on past an unavailable one to the
    // next with the same value.
    if ((INT)m->pBinList[i].dwSource == source && binAvailable(instance, settings, (INT)i, argument)) return (INT)i;
  }
  return -1;
}

const PaperRecord* paperAt(const DriverInstance* instance, INT index) {
  const ModelRecord* m = model(instance);
  if (index < 0 || (DWORD)index >= m->cPapers || !m->pPaperList) return nullptr;
  return &m->pPaperList[index];
}

// unit is units per inch and an inch is 254 tenths of a millimetre; adding half the divisor rounds
// to nearest for sizes that aren't negative. At 300 units, 2970 tenths become (891000 + 127) / 254
// = 3508, and 3508 converts back to 2970. The products must fit in an INT.
INT toTenthsMm(INT units, INT unit) { return (units * 254 + unit / 2) / unit; }
INT fromTenthsMm(INT tenths, INT unit) { return (tenths * unit + 127) / 254; }

INT paperKeyOf(const DriverInstance* instance, DriverDevmode* settings) {
  const PaperRecord* paper = paperAt(instance, settings->iPaperSize);
  return paper ? (INT)paper->dwKey : 0;
}

}  // namespace cfg
