// Helpers shared by the settings rules: the model's lists, the blocks of a settings record and the
// availability of papers and bins.
#pragma once

#include <settings/rules.h>

namespace cfg {

inline const ModelRecord* model(const DriverInstance* instance) { return instance->pModel; }

// The defaults of the instance; the model's template stands in when the instance has none.
inline DriverDevmode* defaults(const DriverInstance* instance) {
  if (instance->pDefaultDevmode) return instance->pDefaultDevmode;
  return const_cast<DriverDevmode*>(instance->pModel->pDevmodeTemplate);
}

// The device block of a settings record of this instance.
inline const DevmodeDeviceBlock* device(const DriverInstance* instance, DriverDevmode* settings) {
  return reinterpret_cast<const DevmodeDeviceBlock*>(reinterpret_cast<BYTE*>(settings) + instance->cbDocumentPart);
}

inline bool anyFinisher(const DevmodeDeviceBlock* d) {
  return d->OptFinisher1000 == 1 || d->OptFinisher2250 == 1 || d->OptFinisherBooklet == 1;
}

inline INT eval(const DriverInstance* instance, ConstraintExpression e, DriverDevmode* settings, INT argument) {
  return CfgRuleEvaluate(instance, e, settings, nullptr, argument);
}

// A feature switch is on when enabled and its condition holds.
bool switchHolds(const DriverInstance* instance, const FeatureSwitch* feature, DriverDevmode* settings, INT argument);
inline INT switchWord(const FeatureSwitch* feature) { return feature ? (INT)feature->dwEnabled : 0; }

// Bins: the index of an available bin with a value, -1 when none; whether an index is an available bin.
INT availableBinIndex(const DriverInstance* instance, DriverDevmode* settings, INT source, INT argument);
bool binAvailable(const DriverInstance* instance, DriverDevmode* settings, INT index, INT argument);

// Papers: the record at an index (NULL outside the list), and a record's size in tenths of a millimetre.
const PaperRecord* paperAt(const DriverInstance* instance, INT index);
INT toTenthsMm(INT units, INT unit);
INT fromTenthsMm(INT tenths, INT unit);
inline INT sizeUnit(const DriverInstance* instance) {
  return instance->pModel->dwSizeUnit ? (INT)instance->pModel->dwSizeUnit : 300;
}

// The paper key of the settings' iPaperSize, 0 when it is outside the list.
INT paperKeyOf(const DriverInstance* instance, DriverDevmode* settings);

// CfgPaperConvert, also telling whether the matching found a paper (*pFound may be NULL).
INT convertPaper(const DriverInstance* instance, DriverDevmode* target, const DEVMODEW* source, INT mode,
                 short* sourceField, INT* changed, bool* found);

}  // namespace cfg
