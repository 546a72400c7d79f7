// Paper matching between the public fields (keys, form names, sizes in tenths of a millimetre) and the
// private ones (an index into the model's paper list and sizes in model units), and the source fit.
#include <settings/rules.h>

#include <cstring>

#include "rules_internal.h"

namespace {

using cfg::fromTenthsMm;
using cfg::toTenthsMm;

// The limit is inclusive: a distance of 20 still takes the standard paper, 21 goes to the custom
// one if the list has one.
constexpr INT kNearEnough = 20;  // 2 mm
constexpr INT kMaxHookedPapers = 1024;
// Bounds the walk in fitSource when a list has no end mark.
constexpr size_t kSourceListLimit = 4096;  // words of item 23 walked at most

bool isCustom(const PaperRecord* p) { return p->dwKey == PAPER_KEY_CUSTOM; }

// The paper's name in the language DLL; 0 characters when it has none.
INT paperName(const DriverInstance* instance, const PaperRecord* p, WCHAR (&name)[CCHFORMNAME]) {
  // The whole buffer is cleared because findByName compares it to its full length and
  // writePublicName copies all of it.
  std::memset(name, 0, sizeof(name));
  INT cch = LoadStringW((HINSTANCE)instance->hLanguageDll, p->idName, name, CCHFORMNAME);
  return cch > 0 ? cch : 0;
}

// The size of a paper record in tenths of a millimetre (portrait).
void recordTenths(const DriverInstance* instance, const PaperRecord* p, INT* width, INT* length) {
  INT u = cfg::sizeUnit(instance);
  *width = p->pPortrait ? toTenthsMm(p->pPortrait->cxPaper, u) : 0;
  *length = p->pPortrait ? toTenthsMm(p->pPortrait->cyPaper, u) : 0;
}

// The number of papers, which the instance hook may raise beyond the model's list.
INT paperCount(const DriverInstance* instance, DriverDevmode* settings) {
  INT count = (INT)instance->pModel->cPapers;
  if (!instance->pfnHook) return count;
  HookSettingValue value = {LOCATOR_OF_DOCUMENT(iPaperSize), count};
  // The answer can only raise the count, and a raised one is capped: 5000 becomes 1024, while a
  // number at or below the model's count is ignored.
  if (instance->pfnHook(instance, settings, 0, HOOK_SETTING_VALUE, &value, 0) == 1 && value.iCount > count)
    count = value.iCount < kMaxHookedPapers ? value.iCount : kMaxHookedPapers;
  return count;
}

// The record at an index, asking the hook for one past the model's list.
const PaperRecord* recordAt(const DriverInstance* instance, DriverDevmode* settings, INT index,
                            HookPaperEntry* scratch) {
  // The model's list wins over the hook. A hooked record lives in the caller's scratch, so the
  // returned pointer is good only while scratch exists and until the next hooked lookup overwrites
  // it.
  if (const PaperRecord* p = cfg::paperAt(instance, index)) return p;
  if (!instance->pfnHook) return nullptr;
  *scratch = {};
  scratch->iIndex = index;
  if (instance->pfnHook(instance, settings, 0, HOOK_PAPER_ENTRY, scratch, 0) != 1) return nullptr;
  return &scratch->record;
}

// Searches the model's list only; papers added by the hook can be found by key but not by name.
// The comparison is exact, including case.
INT findByName(const DriverInstance* instance, const WCHAR* formName) {
  WCHAR wanted[CCHFORMNAME] = {};
  std::memcpy(wanted, formName, sizeof(WCHAR) * (CCHFORMNAME - 1));  // a name without terminator is cut
  for (DWORD i = 0; i < instance->pModel->cPapers; ++i) {
    WCHAR name[CCHFORMNAME];
    // Nameless papers are skipped, otherwise an empty form name would match the first of them.
    if (paperName(instance, cfg::paperAt(instance, (INT)i), name) == 0) continue;
    if (std::memcmp(name, wanted, sizeof(name)) == 0) return (INT)i;
  }
  return -1;
}

// Returns the first index with this key, hooked papers included. On a match the record may point
// into scratch, so the two must live equally long; without a match the record is left as it was.
INT findByKey(const DriverInstance* instance, DriverDevmode* settings, INT key, HookPaperEntry* scratch,
              const PaperRecord** record) {
  INT count = paperCount(instance, settings);
  for (INT i = 0; i < count; ++i) {
    const PaperRecord* p = recordAt(instance, settings, i, scratch);
    if (p && (INT)p->dwKey == key) {
      *record = p;
      return i;
    }
  }
  return -1;
}

struct Nearest {
  INT index = -1;
  INT distance = 0x7FFFFFFF;
  INT custom = -1;
};

// The distance is the larger of the two side differences, not their sum. A request of 2100 x 2970
// against a record of 2159 x 2794 differs by 59 and 176, so its distance is 176. Width is compared
// with width and length with length; a rotated sheet is not recognised.
Nearest nearestPaper(const DriverInstance* instance, INT width, INT length) {
  Nearest n;
  for (DWORD i = 0; i < instance->pModel->cPapers; ++i) {
    const PaperRecord* p = cfg::paperAt(instance, (INT)i);
    if (isCustom(p)) {
      // Custom records have no size worth comparing, so they stay out of the distance search, and
      // the first one is remembered for callers that need it.
      if (n.custom < 0) n.custom = (INT)i;
      continue;
    }
    INT w, l;
    recordTenths(instance, p, &w, &l);
    INT dw = width > w ? width - w : w - width;
    INT dl = length > l ? length - l : l - length;
    INT distance = dw > dl ? dw : dl;
    // The strict comparison lets the earlier paper win a tie, so list order matters.
    if (distance < n.distance) {
      n.distance = distance;
      n.index = (INT)i;
    }
  }
  return n;
}

// The flag is only ever set, never cleared, so a caller that reuses it has to reset it between
// calls.
INT clampTo(INT v, INT low, INT high, bool* clamped) {
  if (v < low) {
    *clamped = true;
    return low;
  }
  if (v > high) {
    *clamped = true;
    return high;
  }
  return v;
}

// For a custom paper, or one without a size, only the index changes and the private width and
// height keep their values.
void takeRecord(DriverDevmode* settings, INT index, const PaperRecord* p) {
  settings->iPaperSize = index;
  if (p && p->pPortrait && !isCustom(p)) {
    settings->iPaperWidth = p->pPortrait->cxPaper;
    settings->iPaperHeight = p->pPortrait->cyPaper;
  }
}

void writePublicName(const DriverInstance* instance, DEVMODEW* dm, const PaperRecord* p) {
  WCHAR name[CCHFORMNAME];
  paperName(instance, p, name);
  std::memcpy(dm->dmFormName, name, sizeof(name));
}

// Fills key, sizes and name but leaves dmFields alone; which fields count as valid is up to the
// caller.
void writePublicStandard(const DriverInstance* instance, DEVMODEW* dm, const PaperRecord* p) {
  INT w, l;
  recordTenths(instance, p, &w, &l);
  dm->dmPaperSize = (short)p->dwKey;
  dm->dmPaperWidth = (short)w;
  dm->dmPaperLength = (short)l;
  writePublicName(instance, dm, p);
}

// The custom extents in tenths of a millimetre.
void customTenths(const DriverInstance* instance, DriverDevmode* settings, PaperExtent* low, PaperExtent* high) {
  INT u = cfg::sizeUnit(instance);
  PaperExtent max = CfgMaxCustomExtent(instance, settings);
  const PaperExtent& min = instance->pModel->minExtent;
  *low = {toTenthsMm(min.cx, u), toTenthsMm(min.cy, u)};
  *high = {toTenthsMm(max.cx, u), toTenthsMm(max.cy, u)};
}

// Keys may repeat in the list, so one record with this key and a fulfilled condition is enough.
// Hooked papers are not consulted here.
bool keyAvailable(const DriverInstance* instance, DriverDevmode* settings, INT key, INT argument) {
  for (DWORD i = 0; i < instance->pModel->cPapers; ++i) {
    const PaperRecord* p = cfg::paperAt(instance, (INT)i);
    if ((INT)p->dwKey == key && cfg::eval(instance, p->pCondition, settings, argument)) return true;
  }
  return false;
}

// Modes 1 and 3 check an index into the list, modes 0 and 2 a key; an index outside the list is not available.
bool paperAvailable(const DriverInstance* instance, DriverDevmode* settings, INT value, INT mode) {
  if (mode == PAPER_TO_PRIVATE || mode == PAPER_COPY) {
    const PaperRecord* p = cfg::paperAt(instance, value);
    return p && cfg::eval(instance, p->pCondition, settings, mode);
  }
  return keyAvailable(instance, settings, value, mode);
}

// The key a paper that is not available falls back to: the default settings' paper when available, else
// the first available paper, else the first of the list.
INT fallbackKey(const DriverInstance* instance, DriverDevmode* settings, INT mode) {
  INT key = cfg::defaults(instance)->dm.dmPaperSize;
  if (keyAvailable(instance, settings, key, mode)) return key;
  for (DWORD i = 0; i < instance->pModel->cPapers; ++i) {
    const PaperRecord* p = cfg::paperAt(instance, (INT)i);
    if (cfg::eval(instance, p->pCondition, settings, mode)) return (INT)p->dwKey;
  }
  // Last resort, taken without testing its condition; an empty list gives key 0.
  const PaperRecord* first = cfg::paperAt(instance, 0);
  return first ? (INT)first->dwKey : 0;
}

// Moves the source to one whose group of item 23 accepts the paper. A source is never set to a list mark.
void fitSource(const DriverInstance* instance, INT paperKey, short* source, INT* changed) {
  // The list is a run of groups, each a source followed by the paper keys it accepts and a group
  // end, closed by a list end. With groups 1: 9, 11 and 2: every paper, key 5 on source 1 finds
  // group 1 refusing and group 2 accepting, so the source becomes 2.
  const INT* list = instance->pModel->pSourcePapers;
  if (!list || !source) return;
  bool currentAccepts = false;
  INT firstAccepting = -1;
  size_t i = 0;
  while (i < kSourceListLimit && list[i] != MODEL_LIST_END) {
    INT groupSource = list[i++];
    bool accepts = false;
    while (i < kSourceListLimit && list[i] != MODEL_GROUP_END && list[i] != MODEL_LIST_END) {
      if (list[i] == MODEL_EVERY_PAPER || list[i] == paperKey) accepts = true;
      ++i;
    }
    // Steps over a group end but leaves a list end in place, because the outer loop stops on it.
    if (i < kSourceListLimit && list[i] == MODEL_GROUP_END) ++i;
    if (!accepts) continue;
    if (groupSource == *source) currentAccepts = true;
    if (firstAccepting < 0) firstAccepting = groupSource;
  }
  // An accepting current source is kept even if an earlier group accepts too. If no group accepts
  // the paper, the source also stays.
  if (currentAccepts || firstAccepting < 0) return;
  *source = (short)firstAccepting;
  if (changed) *changed = 1;
}

// The search shared by the public-to-private matching and the normalisation of public fields.
struct PaperMatch {
  // The record can point into the scratch of the same object, so a copied PaperMatch would still
  // refer to the original's scratch.
  INT candidate = -1;  // named by form name or key
  const PaperRecord* record = nullptr;
  HookPaperEntry scratch{};
};

}  // namespace

PaperExtent CfgMaxCustomExtent(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  PaperExtent extent = pInstance->pModel->maxExtent;
  // The model's maximum length is replaced in either case; only the width limit comes from the
  // model.
  extent.cy = cfg::device(pInstance, pSettings)->OptFinisherBooklet == 1 ? 5100 : 7087;
  return extent;
}

// Sets the private paper from the public fields, trying the form name first, then the key, then
// the sizes. The result is 1 only when a custom width had to be clamped; 0 covers all other
// outcomes, including the fallback to the first paper.
INT CfgMatchPaper(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const DEVMODEW& dm = pSettings->dm;
  PaperMatch m;
  if (dm.dmFields & DM_FORMNAME) {
    m.candidate = findByName(pInstance, dm.dmFormName);
    if (m.candidate >= 0) m.record = cfg::paperAt(pInstance, m.candidate);
  }
  if (m.candidate < 0 && (dm.dmFields & DM_PAPERSIZE))
    m.candidate = findByKey(pInstance, pSettings, dm.dmPaperSize, &m.scratch, &m.record);
  // A standard paper found by name or key settles the matter, and public sizes that disagree with
  // it are ignored.
  if (m.candidate >= 0 && !isCustom(m.record)) {
    takeRecord(pSettings, m.candidate, m.record);
    return 0;
  }
  bool sizes = (dm.dmFields & DM_PAPERLENGTH) && (dm.dmFields & DM_PAPERWIDTH);
  // One size alone is not enough to search by, so the first paper of the list is taken.
  if (m.candidate < 0 && !sizes) {
    takeRecord(pSettings, 0, cfg::paperAt(pInstance, 0));
    return 0;
  }
  Nearest n = nearestPaper(pInstance, dm.dmPaperWidth, dm.dmPaperLength);
  // Sizes 10 away from a standard paper snap to it, while 30 away they become custom. If the
  // caller named the custom paper itself, the sizes stay custom even when they equal a standard
  // paper.
  if (n.custom >= 0 && (n.distance > kNearEnough || m.candidate >= 0) && sizes) {
    INT u = cfg::sizeUnit(pInstance);
    PaperExtent max = CfgMaxCustomExtent(pInstance, pSettings);
    const PaperExtent& min = pInstance->pModel->minExtent;
    bool widthClamped = false, lengthClamped = false;
    pSettings->iPaperWidth = clampTo(fromTenthsMm(dm.dmPaperWidth, u), min.cx, max.cx, &widthClamped);
    pSettings->iPaperHeight = clampTo(fromTenthsMm(dm.dmPaperLength, u), min.cy, max.cy, &lengthClamped);
    pSettings->iPaperSize = n.custom;
    return widthClamped ? 1 : 0;
  }
  // The index is still -1 when the list holds nothing but custom papers; the first record then
  // stands in.
  INT index = n.index >= 0 ? n.index : 0;
  takeRecord(pSettings, index, cfg::paperAt(pInstance, index));
  return 0;
}

// Writes the private paper into the public fields of the same record. The result is 1 only when a
// custom width was below the minimum and had to be raised; a width cut to the maximum gives 0.
INT CfgPaperToPublic(const DriverInstance* pInstance, DriverDevmode* pSettings) {
  const PaperRecord* p = cfg::paperAt(pInstance, pSettings->iPaperSize);
  if (!p) return 0;  // an index outside the list: the conversion falls back
  DEVMODEW& dm = pSettings->dm;
  dm.dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME;
  if (!isCustom(p)) {
    writePublicStandard(pInstance, &dm, p);
    // The sizes were written, but their flags are withdrawn so that key and form name alone
    // identify a standard paper.
    dm.dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
    return 0;
  }
  dm.dmPaperSize = (short)p->dwKey;
  writePublicName(pInstance, &dm, p);
  INT u = cfg::sizeUnit(pInstance);
  PaperExtent low, high;
  customTenths(pInstance, pSettings, &low, &high);
  bool clamped = false;
  dm.dmPaperLength = (short)clampTo(toTenthsMm(pSettings->iPaperHeight, u), low.cy, high.cy, &clamped);
  INT width = toTenthsMm(pSettings->iPaperWidth, u);
  INT raised = width < low.cx ? 1 : 0;
  clamped = false;
  dm.dmPaperWidth = (short)clampTo(width, low.cx, high.cx, &clamped);
  return raised;
}

// Unlike CfgMatchPaper, the key is tried before the form name. Returns 0 with the target's paper
// untouched when nothing matches, and never changes the target's dmFields.
INT CfgNormalizePublicPaper(const DriverInstance* pInstance, DriverDevmode* pTarget, const DEVMODEW* pSource) {
  PaperMatch m;
  if (pSource->dmFields & DM_PAPERSIZE)
    m.candidate = findByKey(pInstance, pTarget, pSource->dmPaperSize, &m.scratch, &m.record);
  if (m.candidate < 0 && (pSource->dmFields & DM_FORMNAME)) {
    m.candidate = findByName(pInstance, pSource->dmFormName);
    if (m.candidate >= 0) m.record = cfg::paperAt(pInstance, m.candidate);
  }
  DEVMODEW& dm = pTarget->dm;
  if (m.candidate >= 0 && !isCustom(m.record)) {
    writePublicStandard(pInstance, &dm, m.record);
    return 1;
  }
  bool sizes = (pSource->dmFields & DM_PAPERLENGTH) && (pSource->dmFields & DM_PAPERWIDTH);
  if (m.candidate < 0 && !sizes) return 0;
  Nearest n = nearestPaper(pInstance, pSource->dmPaperWidth, pSource->dmPaperLength);
  if (n.custom >= 0 && (n.distance > kNearEnough || m.candidate >= 0)) {
    const PaperRecord* custom = cfg::paperAt(pInstance, n.custom);
    INT u = cfg::sizeUnit(pInstance);
    PaperExtent low, high;
    customTenths(pInstance, pTarget, &low, &high);
    // Reached without both public sizes when the source names the custom paper; the target's
    // private sizes, converted to tenths, then fill in.
    INT width = sizes ? pSource->dmPaperWidth : toTenthsMm(pTarget->iPaperWidth, u);
    INT length = sizes ? pSource->dmPaperLength : toTenthsMm(pTarget->iPaperHeight, u);
    bool clamped = false;
    dm.dmPaperSize = (short)custom->dwKey;
    dm.dmPaperWidth = (short)clampTo(width, low.cx, high.cx, &clamped);
    dm.dmPaperLength = (short)clampTo(length, low.cy, high.cy, &clamped);
    writePublicName(pInstance, &dm, custom);
    return 1;
  }
  if (n.index < 0) return 0;
  writePublicStandard(pInstance, &dm, cfg::paperAt(pInstance, n.index));
  return 1;
}

void CfgPaperIndexFromKey(const DriverInstance* pInstance, DriverDevmode* pSettings, INT key) {
  HookPaperEntry scratch{};
  const PaperRecord* record = nullptr;
  INT index = findByKey(pInstance, pSettings, key, &scratch, &record);
  // findByKey may return a hooked index past the model's list, which takeRecord could not take
  // sizes from, so it becomes the first paper as an unknown key does.
  if (index < 0 || !cfg::paperAt(pInstance, index)) index = 0;
  takeRecord(pSettings, index, cfg::paperAt(pInstance, index));
}

// An unknown key selects the first paper, and an empty list leaves the public fields unchanged.
void CfgPublicPaperFromKey(const DriverInstance* pInstance, DriverDevmode* pSettings, INT key) {
  const PaperRecord* p = cfg::paperAt(pInstance, 0);
  for (DWORD i = 0; i < pInstance->pModel->cPapers; ++i) {
    if ((INT)cfg::paperAt(pInstance, (INT)i)->dwKey == key) {
      p = cfg::paperAt(pInstance, (INT)i);
      break;
    }
  }
  if (!p) return;
  DEVMODEW& dm = pSettings->dm;
  if (isCustom(p)) {
    INT u = cfg::sizeUnit(pInstance);
    dm.dmPaperSize = (short)p->dwKey;
    // A custom record brings no size of its own, so the sizes come from the private fields, which
    // must already hold the wanted extent.
    dm.dmPaperWidth = (short)toTenthsMm(pSettings->iPaperWidth, u);
    dm.dmPaperLength = (short)toTenthsMm(pSettings->iPaperHeight, u);
    writePublicName(pInstance, &dm, p);
  } else {
    writePublicStandard(pInstance, &dm, p);
  }
  // Both size flags are set for standard papers as well, whereas CfgPaperToPublic clears them.
  dm.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
}

INT CfgPaperConvert(const DriverInstance* pInstance, DriverDevmode* pTarget, const DEVMODEW* pSource, INT mode,
                    short* pSourceField, INT oldValue, INT* pfChanged) {
  (void)oldValue;  // the value before the conversion; the answer tells the caller the new one
  return cfg::convertPaper(pInstance, pTarget, pSource, mode, pSourceField, pfChanged, nullptr);
}

// Works in three steps: convert by mode, replace a paper that is not available, then fit the
// source to the final paper. Returns the public key for the two public modes and the private index
// for the others. An unknown mode returns 0 without writing pFound or touching the source.
INT cfg::convertPaper(const DriverInstance* pInstance, DriverDevmode* pTarget, const DEVMODEW* pSource, INT mode,
                      short* pSourceField, INT* pfChanged, bool* pFound) {
  // Cleared up front because fitSource only ever sets it to 1.
  if (pfChanged) *pfChanged = 0;
  bool publicValue = mode == PAPER_TO_PUBLIC || mode == PAPER_MERGE;
  bool matched = true;  // false when the private paper lies outside the list
  bool found = true;
  switch (mode) {
    case PAPER_TO_PUBLIC:
      // With an index outside the list, CfgPaperToPublic returns early and the old public key
      // stays. That key might pass the availability test, so this flag forces the fallback.
      matched = cfg::paperAt(pInstance, pTarget->iPaperSize) != nullptr;
      CfgPaperToPublic(pInstance, pTarget);
      break;
    case PAPER_TO_PRIVATE:
      CfgMatchPaper(pInstance, pTarget);
      break;
    case PAPER_COPY: {
      // In this mode pSource must be the start of a whole DriverDevmode, since private fields are
      // read through it; a bare DEVMODEW would be read past its end.
      const DriverDevmode* source = reinterpret_cast<const DriverDevmode*>(pSource);
      pTarget->iPaperSize = source->iPaperSize;
      pTarget->iPaperWidth = source->iPaperWidth;
      pTarget->iPaperHeight = source->iPaperHeight;
      break;
    }
    case PAPER_MERGE:
      // When nothing matches, the target's own public key is kept and still goes through the
      // availability check below.
      found = CfgNormalizePublicPaper(pInstance, pTarget, pSource) != 0;
      break;
    default:
      return 0;
  }
  if (pFound) *pFound = found;

  INT value = publicValue ? pTarget->dm.dmPaperSize : pTarget->iPaperSize;
  // A hooked index stored by CfgMatchPaper also ends here, because availability is looked up in
  // the model's list alone.
  if (!matched || !paperAvailable(pInstance, pTarget, value, mode)) {
    INT key = fallbackKey(pInstance, pTarget, mode);
    if (publicValue) {
      CfgPublicPaperFromKey(pInstance, pTarget, key);
      value = pTarget->dm.dmPaperSize;
    } else {
      CfgPaperIndexFromKey(pInstance, pTarget, key);
      value = pTarget->iPaperSize;
    }
  }

  // Read after the fallback, which may have changed the paper. The source groups hold keys, so a
  // private index has to be turned into its key first.
  INT paperKey = publicValue ? pTarget->dm.dmPaperSize : cfg::paperKeyOf(pInstance, pTarget);
  fitSource(pInstance, paperKey, pSourceField, pfChanged);
  return value;
}
