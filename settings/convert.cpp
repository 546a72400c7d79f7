// Conversions between the public DEVMODE fields and the private settings of one record, the value setters
// and the copy limit.
#include <settings/rules.h>

#include "rules_internal.h"

namespace {

// The limit of a source in item 24; 0 for a source the list does not name.
INT sourceCopyLimit(const ValuePair* pairs, INT source) {
  // A null list skips the loop and gives 0. A list that is present must end with a MODEL_LIST_END
  // entry, since nothing else stops the walk.
  for (const ValuePair* pair = pairs; pair && pair->iPublic != MODEL_LIST_END; ++pair) {
    if (pair->iPublic == source) return pair->iPrivate;
  }
  return 0;
}

// Brings a copy count into the range from 1 to the limit: with a limit of 10, a request of 0 or -3
// gives 1, 7 stays 7 and 25 gives 10.
INT copiesWithin(INT copies, INT limit) {
  if (copies <= 0) return 1;
  return copies < limit ? copies : limit;
}

void finishConversion(const DriverInstance* instance, DriverDevmode* s, INT argument) {
  // The result of the model's rule expression is dropped: it is run for what it may store in the
  // record. The JF option is derived afterwards so that it sees those changes. The argument tells
  // the expression the direction: 1 from CfgPublicToPrivate, 0 from CfgPrivateToPublic.
  cfg::eval(instance, instance->pModel->pRuleExpression, s, argument);
  s->iJFOption = CfgDeriveJfOption(instance, s);
}

}  // namespace

INT CfgCopyLimit(DriverDevmode* pSettings, const DriverInstance* pInstance) {
  const ModelRecord* m = pInstance->pModel;
  INT limit = 1;
  // The first rule whose condition holds decides, so the order of the rules matters. With no list
  // or no matching rule the limit stays 1.
  for (const CopyLimitRule* rule = m->pCopyLimitRules; rule && rule->iMaxCopies != MODEL_LIST_END; ++rule) {
    if (cfg::eval(pInstance, rule->pCondition, pSettings, 0)) {
      limit = rule->iMaxCopies;
      break;
    }
  }
  // A source the list does not name adds no limit of its own.
  INT sourceLimit = sourceCopyLimit(m->pSourceCopyLimits, pSettings->dm.dmDefaultSource);
  // The source can only lower the limit: a rule limit of 99 with a source limit of 10 gives 10,
  // while a source limit of 200 leaves 99.
  if (sourceLimit > 0 && sourceLimit < limit) limit = sourceLimit;
  return limit;
}

INT CfgOrientationFromPublic(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const ModelRecord* m = pInstance->pModel;
  pSettings->iOrientation = CfgMapValue(cfg::defaults(pInstance)->dm.dmOrientation, m->pOrientationPairs,
                                        pSettings->dm.dmOrientation, MAP_TO_PRIVATE, nullptr);
  return pSettings->iOrientation;
}

INT CfgPaperSizeFromPublic(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  // The paper conversion gets the address of the public source, not its value, so it is able to
  // change it. Code that needs the source should read it after this call.
  return CfgPaperConvert(pInstance, pSettings, &pSettings->dm, PAPER_TO_PRIVATE, &pSettings->dm.dmDefaultSource,
                         pSettings->dm.dmPaperSize, nullptr);
}

INT CfgPaperSourceFromPublic(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  // Tries the bin of the public source first, then the bin of the default settings' source. When
  // neither is available index 0 is stored, so iPaperSource never becomes negative here.
  INT index = cfg::availableBinIndex(pInstance, pSettings, pSettings->dm.dmDefaultSource, 1);
  if (index < 0) index = cfg::availableBinIndex(pInstance, pSettings, cfg::defaults(pInstance)->dm.dmDefaultSource, 1);
  pSettings->iPaperSource = index < 0 ? 0 : index;
  return pSettings->iPaperSource;
}

INT CfgCopiesFromPublic(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  // The limit depends on dm.dmDefaultSource and on conditions over the record, so those fields
  // must be up to date before this call.
  pSettings->iCopies = copiesWithin(pSettings->dm.dmCopies, CfgCopyLimit(pSettings, pInstance));
  return pSettings->iCopies;
}

INT CfgDuplexFromPublic(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const ModelRecord* m = pInstance->pModel;
  pSettings->iDuplex = CfgMapValue(cfg::switchWord(m->pDuplexFeature), m->pDuplexPairs, pSettings->dm.dmDuplex,
                                   MAP_TO_PRIVATE, nullptr);
  return pSettings->iDuplex;
}

void CfgPublicToPrivate(const DriverInstance* pInstance, DriverDevmode* s) {
  const ModelRecord* m = pInstance->pModel;
  DriverDevmode* defaults = cfg::defaults(pInstance);
  CfgOrientationFromPublic(pInstance, s);
  // The paper before the conversion is kept; an index outside the list is no paper and keeps the new one.
  bool paperListed = cfg::paperAt(pInstance, s->iPaperSize) != nullptr;
  // Saved before the conversion below, which may replace iPaperSize.
  s->iPageCountDocSize = s->iPaperSize;
  CfgPaperSizeFromPublic(pInstance, s);
  if (!paperListed) s->iPageCountDocSize = s->iPaperSize;
  // With a paper mode the source stays the user's, unless it names no bin at all.
  bool sourceListed = s->iPaperSource >= 0 && (DWORD)s->iPaperSource < m->cBins;
  // Without a paper mode the source always follows the public field. With one, in a model of 4
  // bins, a source of 2 is kept, but 7 or -1 is converted again.
  if (!s->iPaperMode || !sourceListed) CfgPaperSourceFromPublic(pInstance, s);
  // Copies follow paper and source because CfgCopyLimit reads both the public source and the
  // record.
  CfgCopiesFromPublic(pInstance, s);
  s->iColour = CfgMapValue(defaults->dm.dmColor, m->pColorPairs, s->dm.dmColor, MAP_TO_PRIVATE, nullptr);

  if (cfg::switchHolds(pInstance, m->pDuplexFeature, s, 1)) {
    CfgDuplexFromPublic(pInstance, s);
    s->dm.dmFields |= DM_DUPLEX;
    // A Duplex of 3 is kept as long as iDuplex is not 0. Any other value follows iDuplex when that
    // is 0 to 2. So 3 with iDuplex 2 stays 3, 3 with iDuplex 0 becomes 0, and 1 with iDuplex 2
    // becomes 2.
    if (s->Duplex != 3) {
      if (s->iDuplex >= 0 && s->iDuplex <= 2) s->Duplex = s->iDuplex;
    } else if (s->iDuplex == 0) {
      s->Duplex = 0;
    }
  } else {
    // Only the field bit is cleared; iDuplex and Duplex keep their earlier values.
    s->dm.dmFields &= ~DM_DUPLEX;
  }

  s->iResolution = CfgMapValue(defaults->dm.dmPrintQuality, m->pQualityPairs, s->dm.dmPrintQuality, MAP_TO_PRIVATE,
                               nullptr);
  // A nonzero IgnoreAppCollate keeps the private collate setting against the caller's dmCollate
  // and also clears the DM_COLLATE bit.
  if (cfg::switchHolds(pInstance, m->pCollateFeature, s, 1) && s->IgnoreAppCollate == 0) {
    s->iCollate = CfgMapValue(cfg::switchWord(m->pCollateFeature), m->pCollatePairs, s->dm.dmCollate, MAP_TO_PRIVATE,
                              nullptr);
    s->dm.dmFields |= DM_COLLATE;
  } else {
    s->dm.dmFields &= ~DM_COLLATE;
  }
  CfgPublicRules(pInstance, s);
  // The custom length limit of the booklet finisher is not written into the model: CfgMaxCustomExtent gives it.
  finishConversion(pInstance, s, 1);
}

void CfgPrivateToPublic(const DriverInstance* pInstance, DriverDevmode* s) {
  const ModelRecord* m = pInstance->pModel;
  DriverDevmode* defaults = cfg::defaults(pInstance);
  // The private rules run before any field is mapped, so that whatever they change reaches the
  // public fields.
  CfgPrivateRules(pInstance, s);
  s->dm.dmOrientation =
      (short)CfgMapValue(defaults->dm.dmOrientation, m->pOrientationPairs, s->iOrientation, MAP_TO_PUBLIC, nullptr);

  // The bin of iPaperSource; else the default settings' bin when available, else the first available bin.
  INT bin = cfg::binAvailable(pInstance, s, s->iPaperSource, 0) ? s->iPaperSource : -1;
  if (bin < 0) bin = cfg::availableBinIndex(pInstance, s, defaults->dm.dmDefaultSource, 0);
  for (DWORD i = 0; bin < 0 && i < m->cBins; ++i) {
    if (cfg::binAvailable(pInstance, s, (INT)i, 0)) bin = (INT)i;
  }
  // If no bin is available at all, the public source stays as it was. iPaperSource is not changed
  // by the fallback.
  if (bin >= 0) s->dm.dmDefaultSource = (short)m->pBinList[bin].dwSource;

  CfgPaperConvert(pInstance, s, &s->dm, PAPER_TO_PUBLIC, &s->dm.dmDefaultSource, s->iPaperSize, nullptr);
  // The source was written above, so the limit is the one for the bin really chosen. Only the
  // public count is limited; iCopies keeps its value.
  s->dm.dmCopies = (short)copiesWithin(s->iCopies, CfgCopyLimit(s, pInstance));
  s->dm.dmColor = (short)CfgMapValue(defaults->dm.dmColor, m->pColorPairs, s->iColour, MAP_TO_PUBLIC, nullptr);
  if (cfg::switchHolds(pInstance, m->pDuplexFeature, s, 0)) {
    s->dm.dmDuplex = (short)CfgMapValue(cfg::switchWord(m->pDuplexFeature), m->pDuplexPairs, s->iDuplex,
                                        MAP_TO_PUBLIC, nullptr);
    s->dm.dmFields |= DM_DUPLEX;
  } else {
    // Unlike the other direction, the value is reset along with the bit, so a reader that ignores
    // dmFields still sees simplex.
    s->dm.dmDuplex = DMDUP_SIMPLEX;
    s->dm.dmFields &= ~DM_DUPLEX;
  }
  s->dm.dmTTOption = (short)CfgMapValue(m->wTrueTypeCaps, m->pTTOptionPairs, s->iTTOption, MAP_TO_PUBLIC, nullptr);
  s->dm.dmPrintQuality =
      (short)CfgMapValue(defaults->dm.dmPrintQuality, m->pQualityPairs, s->iResolution, MAP_TO_PUBLIC, nullptr);
  // Both resolutions come from the one mapped quality value, so they are equal after each
  // conversion.
  s->dm.dmYResolution = s->dm.dmPrintQuality;
  if (cfg::switchHolds(pInstance, m->pCollateFeature, s, 0)) {
    s->dm.dmFields |= DM_COLLATE;
    s->dm.dmCollate = (short)CfgMapValue(cfg::switchWord(m->pCollateFeature), m->pCollatePairs, s->iCollate,
                                         MAP_TO_PUBLIC, nullptr);
  } else {
    s->dm.dmFields &= ~DM_COLLATE;
    s->dm.dmCollate = 0;
  }
  finishConversion(pInstance, s, 0);
}
