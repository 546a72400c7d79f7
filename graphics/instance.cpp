// Building and freeing the graphics side's driver instance of a model: the core bound twice, the recorder
// when the model has one, the language and font resource modules, the add-on modules and the default
// settings behind the record.
#include "graphics.h"

#include <settings/accessors.h>
#include <settings/defaults.h>
#include <settings/job_ticket.h>
#include <settings/model.h>
#include <settings/printer_data.h>
#include <settings/rules.h>

#include <windows.h>

#include <cstring>
#include <initializer_list>

namespace {

const WCHAR kGraphicsDll[] = u"QVT418K.DLL";

typedef void* const* (*PFN_CORE_GET_FUNC_TABLE)(HMODULE hModule);
typedef const void* (*PFN_GET_FUNC_TABLE)(void);

const ModuleListEntry* moduleEntry(const ModelRecord* model, DWORD index) {
  const DWORD count = *static_cast<const DWORD*>(CfgGetModelItem(model, MODEL_ITEM_MODULE_COUNT));
  const ModuleListEntry* list = *static_cast<const ModuleListEntry* const*>(CfgGetModelItem(model, MODEL_ITEM_MODULE_LIST));
  return list && index < count ? &list[index] : nullptr;
}

bool namesFile(const ModuleListEntry* entry) { return entry && entry->pszFile && entry->pszFile[0]; }

const WCHAR* fileOf(const ModuleListEntry* entry) { return namesFile(entry) ? entry->pszFile : nullptr; }

OSVERSIONINFOW osVersion() {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  GetVersionExW(&info);
  return info;
}

DWORD osVersionCode() {
  OSVERSIONINFOW info = osVersion();
  if (info.dwMajorVersion < 5) return 0x400;
  return info.dwMinorVersion == 0 ? 0x500 : 0x501;
}

// The add-on entries this side keeps: from entry 0's id stepping by two. With a file in entry 7 (an
// interface-only module) the count counts one more pair.
DWORD addOnCount(const ModelRecord* model) {
  const DWORD count = *static_cast<const DWORD*>(CfgGetModelItem(model, MODEL_ITEM_MODULE_COUNT));
  const ModuleListEntry* first = moduleEntry(model, MODENTRY_FIRST_ADDON);
  if (!first || first->dwId > count) return 0;
  LONG n = namesFile(moduleEntry(model, 7)) ? LONG(count - first->dwId + 3) / 2 : LONG(count - first->dwId - 2 + 3) / 2;
  return n > 0 ? DWORD(n) : 0;
}

// What a build has loaded so far; released unless the build is kept.
struct Loaded {
  HMODULE hCore = nullptr, hCore2 = nullptr, hRecorder = nullptr, hLanguage = nullptr, hFonts = nullptr;
  HMODULE* addOns = nullptr;
  DWORD cAddOns = 0;
  void* const* coreTable = nullptr;  // bound: its set-up is undone unless another instance uses the core
  bool kept = false;

  ~Loaded() {
    if (kept) return;
    typedef void (*PFN_DISABLE_DRIVER)(void);
    if (coreTable && coreTable[GFX_CORE_SLOT_DISABLE_DRIVER] && !GfxFirstInstance())
      reinterpret_cast<PFN_DISABLE_DRIVER>(coreTable[GFX_CORE_SLOT_DISABLE_DRIVER])();
    for (HMODULE h : {hCore, hRecorder, hLanguage, hFonts, hCore2})
      if (h) FreeLibrary(h);
    for (DWORD i = 0; i < cAddOns; ++i)
      if (addOns[i]) FreeLibrary(addOns[i]);
  }
};

void installServices(DriverInstance* p) {
  p->pfnGetModelItem = CfgGetModelItemService;
  p->pfnMergeDevmode = CfgMergeDevmode;
  p->pfnDevmodeToSettings = CfgPublicToPrivate;
  p->pfnSettingsToDevmode = CfgPrivateToPublic;
  p->pfnLocateSetting = CfgGetSettingLocator;
  p->pfnSetOrientation = CfgOrientationFromPublic;
  p->pfnSetPaperSize = CfgPaperSizeFromPublic;
  p->pfnSetPaperSource = CfgPaperSourceFromPublic;
  p->pfnSetCopies = CfgCopiesFromPublic;
  p->pfnSetDuplex = CfgDuplexFromPublic;
  p->pfnItemHandler = nullptr;
  p->pfnSheetOpen = CfgSheetStartHook;
  p->pfnSheetClose = CfgSheetEndHook;
  p->pfnScriptCallback = GfxScriptCallback;
  p->pfnSpareCallout = GfxSpareCallout;
  p->pfnQuery = GfxQuery;
  p->pfnHook = CfgAnswerQueryNone;
  p->pfnWritePrinterData = CfgWritePrinterData;
  p->pfnReadPrinterData = CfgReadPrinterData;
  p->pfnAddDataFile = nullptr;
  p->pfnRegisterDataFile = nullptr;
}

}  // namespace

// Every failure (no model, the core or a recorder the model names missing or without GetFuncTable, an
// allocation) answers NULL with nothing built or cached and the modules loaded so far freed.
DriverInstance* GfxCreateInstance(INT iModel, const WCHAR* pszPrinterName, BOOL fCache, HANDLE hPrinter) {
  const ModelTable* table = GfxModelTable();
  if (iModel < 0 || iModel >= INT(table->cEntries) || iModel >= MODEL_COUNT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const ModelTableEntry& model = table->aEntries[iModel];
  const ModelRecord* record = model.pRecord;
  CfgBindRuleEvaluator(GfxEvaluateExpression);

  // 1-2: the header and its entries.
  const DWORD cAddOns = addOnCount(record);
  DriverInstance header = {};
  header.dwMagic = DRIVER_INSTANCE_MAGIC;
  header.cbHeader = DRIVER_INSTANCE_HEADER_SIZE;
  header.iModel = DWORD(iModel);
  header.dwPrinterClass = *static_cast<const DWORD*>(CfgGetModelItem(record, MODEL_ITEM_PRINTER_CLASS));
  header.pModel = record;
  header.pszModelName = model.szName;
  header.cbDocumentPart = *static_cast<const DWORD*>(CfgGetModelItem(record, 2));
  header.cbModelBlockOffset = *static_cast<const DWORD*>(CfgGetModelItem(record, 3));
  header.cbDevmodeTotal = *static_cast<const DWORD*>(CfgGetModelItem(record, 4));
  header.cAddOns = cAddOns;
  header.pszGraphicsDll = kGraphicsDll;
  header.dwOsVersion = osVersionCode();

  HGLOBAL entryBlock = GlobalAlloc(GPTR, sizeof(DriverInstance) + cAddOns * sizeof(AddOnEntry));
  if (!entryBlock) return nullptr;
  auto* draft = static_cast<DriverInstance*>(entryBlock);
  struct FreeDraft {
    HGLOBAL block;
    ~FreeDraft() { GlobalFree(block); }
  } freeDraft{entryBlock};
  std::memcpy(draft, &header, sizeof(header));
  Loaded loaded;
  HMODULE addOnHandles[MODENTRY_COUNT] = {};
  loaded.addOns = addOnHandles;

  // 3: the core, loaded twice and bound through the second handle.
  const WCHAR* coreFile = fileOf(moduleEntry(record, MODENTRY_PCLXL_CORE));
  loaded.hCore = GfxLoadLibrary(coreFile);
  loaded.hCore2 = loaded.hCore ? GfxLoadLibrary(coreFile) : nullptr;
  if (!loaded.hCore || !loaded.hCore2) return nullptr;
  auto coreGetTable = reinterpret_cast<PFN_CORE_GET_FUNC_TABLE>(GetProcAddress(loaded.hCore, "GetFuncTable"));
  if (!coreGetTable) return nullptr;
  draft->pCoreTable = coreGetTable(loaded.hCore2);
  if (!draft->pCoreTable) {
    SetLastError(ERROR_BAD_DRIVER);
    return nullptr;
  }
  loaded.coreTable = draft->pCoreTable;
  draft->pCoreReserved = draft->pCoreTable[GFX_CORE_SLOT_RESERVED];
  draft->hCoreModule = loaded.hCore;
  draft->hCoreModule2 = loaded.hCore2;

  // 4: the recorder, when the model has a finishing descriptor for this model.
  const ModuleListEntry* recorder = moduleEntry(record, MODENTRY_JOB_FINISHING);
  if (namesFile(recorder) && recorder->ppDescriptors && recorder->ppDescriptors[iModel]) {
    loaded.hRecorder = GfxLoadLibrary(recorder->pszFile);
    if (!loaded.hRecorder) return nullptr;
    auto getTable = reinterpret_cast<PFN_GET_FUNC_TABLE>(GetProcAddress(loaded.hRecorder, "GetFuncTable"));
    const void* jfTable = getTable ? getTable() : nullptr;
    if (!jfTable) {
      SetLastError(ERROR_BAD_DRIVER);
      return nullptr;
    }
    draft->hJfModule = loaded.hRecorder;
    draft->pJfTable = static_cast<const JfHookTable*>(jfTable);
    draft->pJfConfig = reinterpret_cast<const FinishingDescriptor*>(recorder->ppDescriptors[iModel]);
  }

  // 5: the language and font resource modules, which may be absent.
  draft->hLanguageDll = loaded.hLanguage = GfxLoadLibrary(fileOf(moduleEntry(record, MODENTRY_LANGUAGE)));
  draft->hFontResourceDll = loaded.hFonts = GfxLoadLibrary(fileOf(moduleEntry(record, MODENTRY_FONT_RESOURCE)));
  draft->hSelf = GfxSelfModule();
  draft->pHostServices = nullptr;

  // 6: the rendering side's add-on modules, then the offsets of their parts.
  AddOnEntry* entries = CfgAddOnEntries(draft);
  const ModuleListEntry* first = moduleEntry(record, MODENTRY_FIRST_ADDON);
  for (DWORD i = 0; i < cAddOns && i < MODENTRY_COUNT; ++i) {
    AddOnEntry& entry = entries[i];
    entry.dwMagic = ADDON_ENTRY_MAGIC;
    entry.cbEntry = sizeof(AddOnEntry);
    const ModuleListEntry* source = moduleEntry(record, first->dwId + 2 * i);
    if (!source) continue;
    entry.idNameString = source->idNameString;
    entry.pEnable = source->pEnable;
    entry.hModule = addOnHandles[i] = GfxLoadLibrary(fileOf(source));
    loaded.cAddOns = i + 1;
    if (!entry.hModule) continue;
    auto getTable = reinterpret_cast<PFN_GET_FUNC_TABLE>(GetProcAddress(entry.hModule, "GetFuncTable"));
    entry.pTable = getTable ? static_cast<const AddOnModuleTable*>(getTable()) : nullptr;
  }
  CfgLayoutAddOnParts(draft);

  // 7: the record with its default settings behind the entries.
  const DWORD cbHead = sizeof(DriverInstance) + cAddOns * sizeof(AddOnEntry);
  if (draft->cbDevmodeTotal > MAXDWORD - cbHead) {  // a size that would wrap gives a block too small
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* instance = static_cast<DriverInstance*>(GlobalAlloc(GPTR, cbHead + draft->cbDevmodeTotal));
  if (!instance) return nullptr;
  std::memcpy(instance, draft, cbHead);
  instance->pDefaultDevmode = reinterpret_cast<DriverDevmode*>(reinterpret_cast<BYTE*>(instance) + cbHead);
  if (!CfgBuildDefaultDevmode(instance, iModel, pszPrinterName, hPrinter)) {
    GlobalFree(instance);
    return nullptr;
  }

  // 8-9: the services, the settings made consistent, the job-ticket interface.
  installServices(instance);
  instance->pfnDevmodeToSettings(instance, instance->pDefaultDevmode);
  CfgLoadJobTicketApi(fileOf(moduleEntry(record, MODENTRY_JOB_TICKET)));
  loaded.kept = true;
  if (fCache) GfxCacheInstance(iModel, instance);
  return instance;
}

void GfxFreeInstance(DriverInstance* p) {
  if (!p) return;
  for (HMODULE h : {p->hCoreModule, p->hJfModule, p->hReserved18, p->hLanguageDll, p->hFontResourceDll,
                    p->hCoreModule2})
    if (h) FreeLibrary(h);
  AddOnEntry* entries = CfgAddOnEntries(p);
  for (DWORD i = 0; i < p->cAddOns; ++i)
    if (entries[i].hModule) FreeLibrary(entries[i].hModule);
  CfgReleaseJobTicketApi();
  GlobalFree(p);
}
