// The option-list iterator: walks the values of a list setting through the instance's option provider.
// Without a provider the iterator is inactive and callers fall back to the model tables.
#include <settings/expression.h>
#include <settings/instance.h>

#include <cstring>

namespace {

// A set provider doubles as the active flag: CfgOptionIterBegin assigns it after its checks have
// passed.
bool isActive(const OptionIterator* pIter) { return pIter->pfnProvider != nullptr; }

void storeCurrent(OptionIterator* pIter) {
  if (pIter->piValue) std::memcpy(pIter->piValue, &pIter->iCurrent, sizeof(INT));
}

}  // namespace

void CfgOptionIterBegin(OptionIterator* pIter, const DriverInstance* pInstance, DriverDevmode* pSettings,
                        SettingId listId) {
  *pIter = OptionIterator{};
  pIter->pInstance = pInstance;
  pIter->pSettings = pSettings;
  // Starts one before the first option, so the first CfgOptionIterNext lands on index 0.
  pIter->iCurrent = -1;
  if (!pInstance || !pInstance->pfnValueProvider || !pSettings) return;

  SettingLocator locator = pInstance->pfnLocateSetting ? pInstance->pfnLocateSetting(listId)
                                                       : CfgGetSettingLocator(listId);
  LONG offset = CfgLocatorOffset(locator, pInstance);
  // A setting without a locator, or one outside the record, cannot be walked.
  if (offset < 0 || offset > (LONG)CfgSettingsSize(pInstance) - (LONG)sizeof(INT)) return;

  pIter->pfnProvider = pInstance->pfnValueProvider;
  pIter->locator = locator;
  pIter->piValue = reinterpret_cast<INT*>(CfgResolveLocator(pSettings, locator, pInstance));
  pIter->cOptions = (INT)pIter->pfnProvider(pInstance, OPTION_REQUEST_COUNT + locator, pSettings, 0);
  // Taken before any candidate is written into the setting, so that CfgOptionIterEnd can put the
  // caller's value back.
  std::memcpy(&pIter->iSavedValue, pIter->piValue, sizeof(INT));
}

// Steps first and tests afterwards: with three options it returns TRUE for 0, 1 and 2, then FALSE
// with iCurrent at 3.
BOOL CfgOptionIterNext(OptionIterator* pIter) {
  if (!isActive(pIter)) return FALSE;
  ++pIter->iCurrent;
  return pIter->iCurrent < pIter->cOptions;
}

BOOL CfgOptionIterSelect(OptionIterator* pIter, INT index) {
  if (index < 0 || index >= pIter->cOptions) return FALSE;
  pIter->iCurrent = index;
  return TRUE;
}

// The provider is not passed the option index, so the candidate is written into the settings
// record before the call and stays there until CfgOptionIterEnd.
INT_PTR CfgOptionIterGetAttribute(OptionIterator* pIter, DWORD attribute) {
  if (!isActive(pIter)) return 0;
  storeCurrent(pIter);
  return pIter->pfnProvider(pIter->pInstance, attribute, pIter->pSettings, 0);
}

// The condition is evaluated against the settings with the candidate already in place. An inactive
// iterator or an option without a condition counts as allowed.
BOOL CfgOptionIterIsAllowed(OptionIterator* pIter) {
  if (!isActive(pIter)) return TRUE;
  storeCurrent(pIter);
  auto expression = reinterpret_cast<ConstraintExpression>(
      pIter->pfnProvider(pIter->pInstance, OPTION_REQUEST_CONDITION + pIter->locator, pIter->pSettings, 0));
  if (!expression) return TRUE;
  return CfgEvalExpression(pIter->pInstance, expression, pIter->pSettings, pIter->pSettings, 0);
}

// Must follow a walk that queried options, otherwise the setting keeps the last candidate.
void CfgOptionIterEnd(OptionIterator* pIter) {
  if (isActive(pIter) && pIter->piValue) std::memcpy(pIter->piValue, &pIter->iSavedValue, sizeof(INT));
}
