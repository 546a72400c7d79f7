// Merging a DEVMODE that arrives from outside (an application, printer data, a saved file, a journal) into
// a settings record. Nothing beyond the input's dmSize + dmDriverExtra bytes is read.
#include <settings/rules.h>

#include <cstring>

#include "rules_internal.h"

namespace {

// Lays an incoming DEVMODE over a settings record so that the result suits the model. The public
// part is first copied into a full-size structure, then the private part is taken over if its
// header matches this driver in one of two forms. In that case the target's public values are
// reconciled with the new private settings before the input's are merged. Each public field is
// then accepted or refused on its own, and the model's rule expression runs last over the result.
constexpr WORD kOldSpecVersion = 0x030A;
constexpr WORD kOldPublicSize = 100;
// The older form has 100 public bytes and 120 more private ones. Beside a DEVMODEW of 220 bytes
// the total is the same, so the driver's own fields lie at the same offsets in both forms.
constexpr WORD kOldExtraGrowth = 120;
constexpr DWORD kOldFieldMask = 0x7F1F;  // collate, form name and the later fields are not taken

// The input's public part in a whole DEVMODEW: fields beyond its dmSize are zero and count as absent.
struct PublicPart {
  DEVMODEW dm;
  bool hasCollate;
};

PublicPart publicPart(const DEVMODEW* input) {
  PublicPart part{};
  size_t size = input->dmSize < sizeof(DEVMODEW) ? input->dmSize : sizeof(DEVMODEW);
  std::memcpy(&part.dm, input, size);
  struct Field {
    DWORD bit;
    size_t end;
  } fields[] = {
      {DM_ORIENTATION, offsetof(DEVMODEW, dmOrientation) + 2}, {DM_PAPERSIZE, offsetof(DEVMODEW, dmPaperSize) + 2},
      {DM_PAPERLENGTH, offsetof(DEVMODEW, dmPaperLength) + 2}, {DM_PAPERWIDTH, offsetof(DEVMODEW, dmPaperWidth) + 2},
      {DM_COPIES, offsetof(DEVMODEW, dmCopies) + 2},
      {DM_DEFAULTSOURCE, offsetof(DEVMODEW, dmDefaultSource) + 2},
      {DM_PRINTQUALITY, offsetof(DEVMODEW, dmPrintQuality) + 2}, {DM_COLOR, offsetof(DEVMODEW, dmColor) + 2},
      {DM_DUPLEX, offsetof(DEVMODEW, dmDuplex) + 2},           {DM_YRESOLUTION, offsetof(DEVMODEW, dmYResolution) + 2},
      {DM_TTOPTION, offsetof(DEVMODEW, dmTTOption) + 2},       {DM_COLLATE, offsetof(DEVMODEW, dmCollate) + 2},
      {DM_FORMNAME, offsetof(DEVMODEW, dmFormName) + sizeof(part.dm.dmFormName)},
  };
  // A dmSize that ends inside dmFields would leave a partly copied mask, so no field counts as
  // present.
  if (size < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) part.dm.dmFields = 0;
  // With a dmSize of 100, dmTTOption ends at 100 and keeps its bit, while dmCollate ends at 102
  // and loses it.
  for (const Field& f : fields) {
    if (f.end > size) part.dm.dmFields &= ~f.bit;
  }
  // Kept apart from the field bits because collation is merged without its bit. A zero-filled
  // dmCollate would otherwise pass for DMCOLLATE_FALSE.
  part.hasCollate = size >= offsetof(DEVMODEW, dmCollate) + 2;
  return part;
}

template <typename T>
T readAt(const BYTE* bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof(T));
  return value;
}

// The mapped value is dropped; what counts is whether the lookup cleared notFound.
bool hasPair(const ValuePair* pairs, INT value) {
  INT notFound = 1;
  CfgMapValue(0, pairs, value, MAP_TO_PRIVATE_RAW, &notFound);
  return notFound == 0;
}

// The answer depends on the settings passed in, so it can change as the target is filled.
bool sourceAvailable(const DriverInstance* instance, DriverDevmode* settings, INT source) {
  return cfg::availableBinIndex(instance, settings, source, PAPER_MERGE) >= 0;
}

// Takes the input's private part when it is this driver's (form 1) or the older 100-byte form of it (form 2).
// Answers the input's fields to merge, or -1 when the private part was not taken.
LONG takePrivatePart(const DriverInstance* instance, DriverDevmode* target, const DEVMODEW* input, DWORD fields) {
  const DriverDevmode* def = cfg::defaults(instance);
  const BYTE* in = reinterpret_cast<const BYTE*>(input);
  BYTE* out = reinterpret_cast<BYTE*>(target);
  size_t cbInput = (size_t)input->dmSize + input->dmDriverExtra;

  bool form1 = input->dmSpecVersion == def->dm.dmSpecVersion && input->dmDriverVersion == def->dm.dmDriverVersion &&
               input->dmSize == def->dm.dmSize && input->dmDriverExtra == def->dm.dmDriverExtra &&
               cbInput >= sizeof(DriverDevmode) && cbInput <= instance->cbDevmodeTotal;
  // The private fields are read after the length test, which shows that the input reaches that
  // far.
  if (form1) {
    const DriverDevmode* record = reinterpret_cast<const DriverDevmode*>(input);
    form1 = record->iVersion == def->iVersion && record->iPrinterIndex == def->iPrinterIndex &&
            record->iPrivateDevmodeSize == def->iPrivateDevmodeSize;
  }
  if (form1) {
    // The public part is left out here because it is merged field by field. The upper limit on
    // cbInput keeps the copy inside the target.
    std::memcpy(out + sizeof(DEVMODEW), in + sizeof(DEVMODEW), input->dmDriverExtra);
    return (LONG)fields;
  }

  bool form2 = input->dmSpecVersion == kOldSpecVersion && input->dmDriverVersion == def->dm.dmDriverVersion &&
               input->dmSize == kOldPublicSize && input->dmDriverExtra == def->dm.dmDriverExtra + kOldExtraGrowth &&
               cbInput >= offsetof(DriverDevmode, iPrivateDevmodeSize) + sizeof(INT) &&
               cbInput <= instance->cbDevmodeTotal;
  if (form2) {
    form2 = readAt<INT>(in, offsetof(DriverDevmode, iVersion)) == def->iVersion &&
            readAt<INT>(in, offsetof(DriverDevmode, iPrinterIndex)) == def->iPrinterIndex &&
            readAt<INT>(in, offsetof(DriverDevmode, iPrivateDevmodeSize)) == def->iPrivateDevmodeSize;
  }
  if (form2) {
    // This starts at byte 100, so it also brings in the input's bytes for the public fields behind
    // dmTTOption, along with the private part.
    std::memcpy(out + kOldPublicSize, in + kOldPublicSize, input->dmDriverExtra);
    return (LONG)(fields & kOldFieldMask);
  }
  return -1;
}

}  // namespace

// Replaces each public value the model does not offer under the current private settings. The
// source is checked before the paper conversion, which receives its address, and the derived
// option is set at the end.
void CfgReconcilePublic(const DriverInstance* pInstance, DriverDevmode* t) {
  const ModelRecord* m = pInstance->pModel;
  const DriverDevmode* def = cfg::defaults(pInstance);
  DEVMODEW& dm = t->dm;
  if (!hasPair(m->pOrientationPairs, dm.dmOrientation)) dm.dmOrientation = def->dm.dmOrientation;
  if (!hasPair(m->pColorPairs, dm.dmColor)) dm.dmColor = def->dm.dmColor;
  if (!hasPair(m->pTTOptionPairs, dm.dmTTOption)) dm.dmTTOption = (short)m->wTrueTypeCaps;
  if (!sourceAvailable(pInstance, t, dm.dmDefaultSource))
    dm.dmDefaultSource = sourceAvailable(pInstance, t, def->dm.dmDefaultSource) ? def->dm.dmDefaultSource : 0;

  // The conversion gets a copy as its input because it works on the record that holds the
  // original.
  DEVMODEW paper = dm;
  cfg::convertPaper(pInstance, t, &paper, PAPER_MERGE, &dm.dmDefaultSource, nullptr, nullptr);

  INT limit = CfgCopyLimit(t, pInstance);
  // With a limit of 99, 0 becomes 1 and 150 becomes 99. CfgMergeDevmode differs: it ignores a
  // count above the limit.
  if (dm.dmCopies <= 0) dm.dmCopies = 1;
  if (dm.dmCopies > limit) dm.dmCopies = (short)limit;

  bool duplex = cfg::switchHolds(pInstance, m->pDuplexFeature, t, PAPER_MERGE);
  // The feature's own word is used both when duplex is not possible and when the stored value is
  // unknown.
  if (!duplex || !hasPair(m->pDuplexPairs, dm.dmDuplex)) dm.dmDuplex = (short)cfg::switchWord(m->pDuplexFeature);
  if (!hasPair(m->pQualityPairs, dm.dmYResolution)) dm.dmYResolution = def->dm.dmYResolution;
  // Once a y resolution is given, dmPrintQuality holds the x resolution and must be one the model
  // lists. Otherwise it is left alone.
  if ((dm.dmFields & DM_YRESOLUTION) && !hasPair(m->pQualityPairs, dm.dmPrintQuality))
    dm.dmPrintQuality = def->dm.dmPrintQuality;
  bool collate = cfg::switchHolds(pInstance, m->pCollateFeature, t, PAPER_MERGE);
  if (!collate) {
    dm.dmCollate = DMCOLLATE_FALSE;
  } else if (!hasPair(m->pCollatePairs, dm.dmCollate)) {
    dm.dmCollate = (short)cfg::switchWord(m->pCollateFeature);
  }
  cfg::eval(pInstance, m->pRuleExpression, t, PAPER_MERGE);
  // Derived after the rule expression, so that it reflects any setting the rules changed.
  t->iJFOption = CfgDeriveJfOption(pInstance, t);
}

void CfgMergeDevmode(const DriverInstance* pInstance, DriverDevmode* pTarget, const DEVMODEW* pInput) {
  if (!pInstance || !pTarget) return;
  const ModelRecord* m = pInstance->pModel;
  const DriverDevmode* def = cfg::defaults(pInstance);
  // A target with another spec version is treated as not filled in yet and gets the defaults. This
  // happens before the input is tested, so a call with no input can be used to initialise a
  // record.
  if (pTarget->dm.dmSpecVersion != def->dm.dmSpecVersion) {
    size_t size = (size_t)def->iPublicDevmodeSize;
    if (size > pInstance->cbDevmodeTotal) size = pInstance->cbDevmodeTotal;
    std::memcpy(pTarget, def, size);
  }
  if (!pInput) return;

  PublicPart part = publicPart(pInput);
  const DEVMODEW& in = part.dm;
  LONG taken = takePrivatePart(pInstance, pTarget, pInput, in.dmFields);
  // A private part that was refused does not end the merge; the public fields are still laid over
  // the target.
  DWORD fields = taken < 0 ? in.dmFields : (DWORD)taken;
  if (taken >= 0) {
    pTarget->iPageCountCustomWidth = in.dmPaperWidth;
    pTarget->iPageCountCustomLength = in.dmPaperLength;
    // The private settings just taken may rule out public values the target already held, so those
    // are put right before the input's are judged.
    CfgReconcilePublic(pInstance, pTarget);
  }

  DEVMODEW& dm = pTarget->dm;
  // As with most fields below, an unsupported value changes neither the target's value nor its
  // bit.
  if ((fields & DM_ORIENTATION) && hasPair(m->pOrientationPairs, in.dmOrientation)) {
    dm.dmOrientation = in.dmOrientation;
    dm.dmFields |= DM_ORIENTATION;
  }
  if (fields & DM_DEFAULTSOURCE) {
    if (sourceAvailable(pInstance, pTarget, in.dmDefaultSource)) {
      dm.dmDefaultSource = in.dmDefaultSource;
      dm.dmFields |= DM_DEFAULTSOURCE;
    } else if (!sourceAvailable(pInstance, pTarget, dm.dmDefaultSource)) {
      // A refused source leaves the target's own in place if that is still available; 0 is the
      // last resort.
      dm.dmDefaultSource = 0;
    }
  }
  // A paper size or form name is enough alone, but length and width count just as a pair: a width
  // without a length leaves the paper as it was.
  if ((fields & (DM_PAPERSIZE | DM_FORMNAME)) || (fields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) ==
                                                     (DM_PAPERLENGTH | DM_PAPERWIDTH)) {
    DEVMODEW paper = in;
    // The conversion must see the reduced mask, which for the older form leaves out the form name.
    paper.dmFields = fields;
    bool found = false;
    cfg::convertPaper(pInstance, pTarget, &paper, PAPER_MERGE, &dm.dmDefaultSource, nullptr, &found);
    // The four bits are set together, whichever of them the input used to name its paper.
    if (found) dm.dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME;
  }
  if (fields & DM_COPIES) {
    // Asked after the paper is merged, since the limit is worked out from the target's settings.
    INT limit = CfgCopyLimit(pTarget, pInstance);
    if (in.dmCopies <= 0) {
      dm.dmCopies = 1;
    } else if (in.dmCopies <= limit) {
      dm.dmCopies = in.dmCopies;
      dm.dmFields |= DM_COPIES;
    }
  }
  if ((fields & DM_COLOR) && hasPair(m->pColorPairs, in.dmColor)) {
    dm.dmColor = in.dmColor;
    dm.dmFields |= DM_COLOR;
  }
  if (fields & DM_DUPLEX) {
    if (!cfg::switchHolds(pInstance, m->pDuplexFeature, pTarget, PAPER_MERGE)) {
      // Without duplex the bit is cleared but the stored value stays.
      dm.dmFields &= ~DM_DUPLEX;
    } else if (hasPair(m->pDuplexPairs, in.dmDuplex)) {
      dm.dmDuplex = in.dmDuplex;
      dm.dmFields |= DM_DUPLEX;
    }
  }
  if ((fields & DM_TTOPTION) && hasPair(m->pTTOptionPairs, in.dmTTOption)) {
    dm.dmTTOption = in.dmTTOption;
    dm.dmFields |= DM_TTOPTION;
  }
  if ((fields & DM_YRESOLUTION) && hasPair(m->pQualityPairs, in.dmYResolution)) {
    dm.dmYResolution = in.dmYResolution;
    dm.dmFields |= DM_YRESOLUTION;
  }
  if ((fields & DM_PRINTQUALITY) && hasPair(m->pQualityPairs, in.dmPrintQuality)) {
    dm.dmPrintQuality = in.dmPrintQuality;
    dm.dmFields |= DM_PRINTQUALITY;
  }
  // The application's collation is taken whenever the printer can collate, whether or not it set the bit.
  if (!cfg::switchHolds(pInstance, m->pCollateFeature, pTarget, PAPER_MERGE)) {
    dm.dmFields &= ~DM_COLLATE;
  } else if (part.hasCollate && hasPair(m->pCollatePairs, in.dmCollate)) {
    dm.dmCollate = in.dmCollate;
    dm.dmFields |= DM_COLLATE;
  }

  // The input is the expression's secondary record only when it is a whole settings record.
  size_t cbInput = (size_t)pInput->dmSize + pInput->dmDriverExtra;
  // A shorter input gives NULL, because the rules could otherwise read fields behind its end.
  DriverDevmode* secondary = cbInput >= pInstance->cbDevmodeTotal
                                 ? reinterpret_cast<DriverDevmode*>(const_cast<DEVMODEW*>(pInput))
                                 : nullptr;
  CfgRuleEvaluate(pInstance, m->pRuleExpression, pTarget, secondary, PAPER_MERGE);
}
