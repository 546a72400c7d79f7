// The settings rules: keeping the public DEVMODE fields and the private settings consistent and valid, the
// merge of a DEVMODE from outside, the copy limit, paper and source matching, and the model's finishing
// rules. All of them are instance services compiled into both DLLs.
#pragma once

#include <settings/instance.h>

// Directions of CfgMapValue.
#define MAP_TO_PUBLIC 0
#define MAP_TO_PRIVATE 1
#define MAP_TO_PRIVATE_RAW 3  // public -> private, the default taken as it is

// Modes of CfgPaperConvert.
#define PAPER_TO_PUBLIC 0
#define PAPER_TO_PRIVATE 1
#define PAPER_MERGE 2
#define PAPER_COPY 3

// Codes of the instance hook (pfnHook) that the paper matching asks.
#define HOOK_PAPER_ENTRY 6
#define HOOK_SETTING_VALUE 40

// Data of HOOK_SETTING_VALUE: the count of a list setting, which the hook may raise.
struct HookSettingValue {
  INT iValueId;  // the setting's locator
  INT iCount;
};

// Data of HOOK_PAPER_ENTRY: a paper record past the model's list, filled by the hook.
struct HookPaperEntry {
  INT iIndex;
  PaperRecord record;
};

#define PAPER_SOURCE_NONE 0x4000  // a list terminator of item 23, never a source

// The evaluator the rules use for model expressions. Each DLL binds its own (the interface DLL
// CfgEvalExpression, the graphics DLL the core's); unbound, CfgEvalExpression is used.
typedef INT (*PFN_RULE_EVALUATOR)(const DriverInstance* pInstance, ConstraintExpression pExpression,
                                  DriverDevmode* pPrimary, DriverDevmode* pSecondary, INT iArgument);
void CfgBindRuleEvaluator(PFN_RULE_EVALUATOR pfnEvaluate);
INT CfgRuleEvaluate(const DriverInstance* pInstance, ConstraintExpression pExpression, DriverDevmode* pPrimary,
                    DriverDevmode* pSecondary, INT iArgument);

// Fills the instance's settings services (slots 0x7c-0x88 and 0xa4-0xb4).
void CfgInstallSettingsServices(DriverInstance* pInstance);

// Maps a value through a pair list; *pfNotFound (may be NULL) is 0 when a pair matched, else 1.
INT CfgMapValue(INT iDefault, const ValuePair* pPairs, INT value, INT direction, INT* pfNotFound);

// Value setters: each writes one private field from its public field and answers the new value.
INT CfgOrientationFromPublic(const DriverInstance* pInstance, DriverDevmode* pSettings);
INT CfgPaperSizeFromPublic(const DriverInstance* pInstance, DriverDevmode* pSettings);
INT CfgPaperSourceFromPublic(const DriverInstance* pInstance, DriverDevmode* pSettings);
INT CfgCopiesFromPublic(const DriverInstance* pInstance, DriverDevmode* pSettings);
INT CfgDuplexFromPublic(const DriverInstance* pInstance, DriverDevmode* pSettings);

// The largest number of copies the settings allow.
INT CfgCopyLimit(DriverDevmode* pSettings, const DriverInstance* pInstance);

// The largest custom paper for these settings, in model units: item 41's width, and a length of 5100 with
// the booklet finisher installed, else 7087. The model data itself is never changed.
PaperExtent CfgMaxCustomExtent(const DriverInstance* pInstance, DriverDevmode* pSettings);

// Paper matching. Each answers 1 when a custom width had to be clamped (raised, for CfgPaperToPublic).
INT CfgMatchPaper(const DriverInstance* pInstance, DriverDevmode* pSettings);
INT CfgPaperToPublic(const DriverInstance* pInstance, DriverDevmode* pSettings);
// Writes the paper fields of the target's public part from the source's; 1 when a paper was found.
INT CfgNormalizePublicPaper(const DriverInstance* pInstance, DriverDevmode* pTarget, const DEVMODEW* pSource);
void CfgPaperIndexFromKey(const DriverInstance* pInstance, DriverDevmode* pSettings, INT key);
void CfgPublicPaperFromKey(const DriverInstance* pInstance, DriverDevmode* pSettings, INT key);
// Runs the paper matching of one mode and then fits the source field to the paper. Answers the paper value
// (dmPaperSize for modes 0 and 2, iPaperSize for 1 and 3); *pfChanged (may be NULL) is 1 when the source
// changed.
INT CfgPaperConvert(const DriverInstance* pInstance, DriverDevmode* pTarget, const DEVMODEW* pSource, INT mode,
                    short* pSourceField, INT oldValue, INT* pfChanged);

// The model's rules.
void CfgPrivateRules(const DriverInstance* pInstance, DriverDevmode* pSettings);
void CfgPublicRules(const DriverInstance* pInstance, DriverDevmode* pSettings);
void CfgJobOffsetRule(const DriverInstance* pInstance, DriverDevmode* pSettings);
INT CfgDeriveJfOption(const DriverInstance* pInstance, DriverDevmode* pSettings);

// Conversions between the public and the private part of one settings record.
void CfgPublicToPrivate(const DriverInstance* pInstance, DriverDevmode* pSettings);
void CfgPrivateToPublic(const DriverInstance* pInstance, DriverDevmode* pSettings);

// Merging a DEVMODE from outside into a settings record.
void CfgReconcilePublic(const DriverInstance* pInstance, DriverDevmode* pTarget);
void CfgMergeDevmode(const DriverInstance* pInstance, DriverDevmode* pTarget, const DEVMODEW* pInput);
