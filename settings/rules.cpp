// The model's rules that tie the finishing options together, applied around the conversions.
#include <settings/chapters.h>
#include <settings/rules.h>
#include <settings/udp.h>

#include "rules_internal.h"

namespace {

// Brings the finishing fields of a settings record into agreement by changing them in place, since
// paper mode, duplex, bin, collating and stapling limit one another. There is one pass for each
// direction of the conversion, and both finish with the multi-paper and job offset rules. The
// order of steps matters, because later rules read fields that earlier ones have just corrected.
// The private pass also looks at the installed options in the device block and takes away trays
// the device doesn't have.
constexpr INT kBypassTray = 6;      // iPaperSource and the cover and slip sheet sources
constexpr INT kBypassSlipSheet = 5;  // PaperSource4 and PaperSource6B number the bypass tray 5
constexpr INT kLargeCapacityTray = 5;
constexpr INT kBankTrays[] = {3, 4};

// Whether the bypass tray feeds a page in the settings' paper mode.
bool bypassFeedsPage(const DriverDevmode* s) {
  // Modes 4 to 6 count the bypass tray only while a chapter uses it, so a source field left over
  // from another setup has no effect.
  bool chapterBypass = s->ChapterBypassInUse != UDP_TRAY_UNUSED;
  switch (s->iPaperMode) {
    case 0:
      return s->iPaperSource == kBypassTray;
    case 1:
      return s->PaperSource2 == kBypassTray || s->PaperSource2B == kBypassTray;
    case 2:
      return s->PaperSource3 == kBypassTray || s->PaperSource3B == kBypassTray;
    case 3:
      return s->PaperSource4 == kBypassSlipSheet;
    case 4:
      return chapterBypass && s->PaperSource6B == kBypassSlipSheet;
    case 5:
      return chapterBypass && (s->PaperSource2 == kBypassTray || s->PaperSource6B == kBypassSlipSheet);
    case 6:
      return chapterBypass && (s->PaperSource3 == kBypassTray || s->PaperSource6B == kBypassSlipSheet);
    case 7:
      return s->PaperSource5B == kBypassTray && s->UDefBypassInUse != UDP_TRAY_UNUSED;
    default:
      return false;
  }
}

// An output bin that needs an option that is not installed falls back to the standard bin.
bool binNeedsMissingOption(INT dest, const DevmodeDeviceBlock* d) {
  if (dest == 4) return cfg::anyFinisher(d);
  if (dest == 5 || dest == 6) return d->OptFinisher1000 != 1;
  if (dest == 7 || dest == 8) return d->OptFinisher2250 != 1;
  if (dest >= 9 && dest <= 11) return d->OptFinisherBooklet != 1;
  if (dest >= 12 && dest <= 21) return d->OptMailBox != 1;
  return false;
}

void multiPaperRule(DriverDevmode* s) {
  // The second test runs last on purpose: with Duplex 3 and fDuplexNRBL off, iPaperSize wins over
  // PrintSize.
  if (s->fPrintOn) s->iMultiPaperInd = s->PrintSize;
  if (s->Duplex == 3 && !s->fDuplexNRBL) s->iMultiPaperInd = s->iPaperSize;
}

void removeTray(const DriverInstance* instance, DriverDevmode* s, INT tray) {
  CfgUdpClearTray(instance, s, tray);
  CfgChapterClearTray(instance, s, tray);
}

}  // namespace

void CfgPrivateRules(const DriverInstance* pInstance, DriverDevmode* s) {
  const DevmodeDeviceBlock* d = cfg::device(pInstance, s);
  // Resets the paper mode first, so the mode rules below see 0 for this job type.
  if (s->JobType == 3) s->iPaperMode = s->MediaType = s->iPaperSource = s->iPaperDest = 0;
  if (s->iPaperMode == 3) {
    if (s->JobType == 1) s->JobType = 0;
    if (s->iCollate == 1) s->iCollate = 0;
    s->iStaple = 0;
  }
  // Has to precede the bypass test, which picks its source fields by iPaperMode.
  if (s->Duplex == 3 && s->iPaperMode != 0 && s->iPaperMode != 1) s->iPaperMode = 0;
  if (s->Duplex != 0) {
    // Duplex cleared here stays 0 even in modes 4 to 6, because the branch that turns it on runs
    // just for records that came in with Duplex 0.
    if (bypassFeedsPage(s)) s->Duplex = 0;
  } else if (s->iPaperMode >= 4 && s->iPaperMode <= 6) {
    if (s->ChapterPrintMode3InUse != UDP_TRAY_UNUSED || s->ChapterPrintMode4InUse != UDP_TRAY_UNUSED) s->Duplex = 1;
  }
  switch (s->Duplex) {
    case 0:
      s->iDuplex = 0;
      s->dm.dmDuplex = DMDUP_SIMPLEX;
      break;
    case 1:
      s->iDuplex = 1;
      s->dm.dmDuplex = DMDUP_VERTICAL;
      break;
    case 2:
    case 3:
      s->iDuplex = 2;
      s->dm.dmDuplex = DMDUP_HORIZONTAL;
      break;
  }
  // Settled before the job offset rule, which reads iPaperDest. A bin reset to 0 here gives job
  // offset 2 and not 1 when collating without stapling.
  if (binNeedsMissingOption(s->iPaperDest, d)) s->iPaperDest = 0;
  multiPaperRule(s);
  CfgJobOffsetRule(pInstance, s);
  if (d->OptLCT == 0) removeTray(pInstance, s, kLargeCapacityTray);
  if (d->OptBankTray == 0) {
    for (INT tray : kBankTrays) removeTray(pInstance, s, tray);
  }
}

void CfgPublicRules(const DriverInstance* pInstance, DriverDevmode* s) {
  if (s->iPaperMode == 3) {
    if (s->iCollate == 1) s->iCollate = 0;
    s->iStaple = 0;
  }
  if (s->JobType == 3) s->Duplex = 0;
  // Landscape swaps the two binding directions: Duplex 1 gives iDuplex 2, and Duplex 2 gives 1.
  // Duplex 3 gives 2 in either orientation.
  bool landscape = s->iOrientation == 1;
  switch (s->Duplex) {
    case 0:
      s->iDuplex = 0;
      break;
    case 1:
      s->iDuplex = landscape ? 2 : 1;
      break;
    case 2:
      s->iDuplex = landscape ? 1 : 2;
      break;
    case 3:
      s->iDuplex = 2;
      break;
  }
  multiPaperRule(s);
  CfgJobOffsetRule(pInstance, s);
}

void CfgJobOffsetRule(const DriverInstance* pInstance, DriverDevmode* s) {
  // Job offset applies to collated, unstapled output, so both fields must be final before this is
  // called.
  if (s->iCollate != 1 || s->iStaple != 0) {
    s->iJobOffset = 0;
    return;
  }
  bool finisherBin = cfg::anyFinisher(cfg::device(pInstance, s)) && s->iPaperDest >= 5 && s->iPaperDest <= 10;
  s->iJobOffset = finisherBin ? 1 : 2;
}

// The tests run in order of precedence, so zoom hides every later choice and multi-image counts
// only when nothing else applies. With fZoom and fPrintOn both set the result is 5.
INT CfgDeriveJfOption(const DriverInstance* pInstance, DriverDevmode* s) {
  if (s->fZoom) return 5;
  if (s->fPrintOn) return s->FitToPrint ? 4 : 7;
  if (s->Duplex == 3) {
    INT key = cfg::paperKeyOf(pInstance, s);
    bool bookletPaper = key == 1 || key == 6 || key == 9 || key == 11 || key == 13 || key == 70;
    return s->fDuplexNRBL && bookletPaper ? 8 : 3;
  }
  return s->iMultiImage > 0 ? 1 : 0;
}
