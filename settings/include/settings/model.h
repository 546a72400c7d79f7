// The model data: the model table, the numbered items of a model record and the records they point to.
//
// All sizes and extents are in 1/300 inch (MODEL_ITEM_SIZE_UNIT). The data is constant and shared by every
// printer and thread; nothing writes it.
#pragma once

#include <settings/devmode.h>
#include <settings/expression.h>
#include <settings/settings_tables.h>

struct DriverInstance;
struct CommandScript;
struct UiSheetDescriptor;
struct UiWarningList;
struct UiDialogTable;

#define MODEL_COUNT 2
#define MODEL_RECORD_FORMAT 1

// Item numbers.
#define MODEL_ITEM_DRIVER_VERSION 1
#define MODEL_ITEM_DEFAULT_DEVICE_BLOCK 8
#define MODEL_ITEM_MODULE_COUNT 9
#define MODEL_ITEM_MODULE_LIST 10
#define MODEL_ITEM_JOB_START_SCRIPT 11
#define MODEL_ITEM_JOB_END_SCRIPT 12
#define MODEL_ITEM_ALT_END_SCRIPT 13
#define MODEL_ITEM_PAGE_START_SCRIPT 14
#define MODEL_ITEM_PAGE_END_SCRIPT 15
#define MODEL_ITEM_KEY_TABLE 16
#define MODEL_ITEM_UI_SHEET 17
#define MODEL_ITEM_UI_CHANGE_WARNINGS 18
#define MODEL_ITEM_UI_LEAVE_WARNINGS 19
#define MODEL_ITEM_UI_APPLY_WARNINGS 20
#define MODEL_ITEM_RULE_EXPRESSION 21
#define MODEL_ITEM_UI_DIALOGS 22
#define MODEL_ITEM_SOURCE_PAPERS 23
#define MODEL_ITEM_SOURCE_COPY_LIMITS 24
#define MODEL_ITEM_QUALITY_PAIRS 25
#define MODEL_ITEM_TT_OPTION_PAIRS 26
#define MODEL_ITEM_ORIENTATION_PAIRS 27
#define MODEL_ITEM_DUPLEX_PAIRS 28
#define MODEL_ITEM_COLLATE_PAIRS 29
#define MODEL_ITEM_COLOR_PAIRS 30
#define MODEL_ITEM_COPY_LIMIT_RULES 35
#define MODEL_ITEM_SETTINGS_SCHEMA 36
#define MODEL_ITEM_CORE_FLAGS 37
#define MODEL_ITEM_SIZE_UNIT 38
#define MODEL_ITEM_PAPER_COUNT 39
#define MODEL_ITEM_PAPER_LIST 40
#define MODEL_ITEM_MAX_EXTENT 41
#define MODEL_ITEM_MIN_EXTENT 42
#define MODEL_ITEM_BIN_COUNT 43
#define MODEL_ITEM_BIN_LIST 44
#define MODEL_ITEM_RESOLUTION_COUNT 45
#define MODEL_ITEM_RESOLUTION_LIST 46
#define MODEL_ITEM_RESOLUTION_DATA 47
#define MODEL_ITEM_TRUETYPE_CAPS 48
#define MODEL_ITEM_LANDSCAPE_ANGLE 49
#define MODEL_ITEM_DUPLEX_FEATURE 50
#define MODEL_ITEM_COLLATE_FEATURE 51
#define MODEL_ITEM_DEVICE_FONTS 56
#define MODEL_ITEM_CORE_OPTIONS 59
#define MODEL_ITEM_PRINTER_CLASS 60
#define MODEL_ITEM_NO_EMF 63
#define MODEL_ITEM_PAPER_RECORD_SIZE 64
#define MODEL_ITEM_FRAMED_OUTPUT 66
#define MODEL_ITEM_MACRO_PAGE 67
#define MODEL_ITEM_NUP_COUNT 72
#define MODEL_ITEM_NUP_LIST 73
#define MODEL_ITEM_PERSONALITY_COUNT 74
#define MODEL_ITEM_PERSONALITIES 75
#define MODEL_ITEM_PRINT_SPEED 77
#define MODEL_ITEM_STAPLE_EXPRESSION 78
#define MODEL_ITEM_UI_HTML_FIELDS 79
#define MODEL_ITEM_LAST 80

// End marks of the value lists.
#define MODEL_LIST_END 0x8000          // pair lists 23-30 and 35, and the source groups of item 23
#define MODEL_LIST_END_EXTRA 0x08000000  // pair lists 31-34
#define MODEL_GROUP_END 0x4000         // end of one source group of item 23
#define MODEL_EVERY_PAPER 0xFFFF       // a source group entry accepting every paper

// {public value, private value}.
struct ValuePair {
  INT iPublic;
  INT iPrivate;
};

// {maximum copies, condition}.
struct CopyLimitRule {
  INT iMaxCopies;
  ConstraintExpression pCondition;
};

struct PaperExtent {
  INT cx;
  INT cy;
};

// A feature is offered when dwEnabled is nonzero and the condition (NULL = true) holds.
struct FeatureSwitch {
  DWORD dwEnabled;
  ConstraintExpression pCondition;
};

// Six values in model units; the far margins are the extent less the printable extent and the near offset.
struct PaperGeometry {
  INT cxPaper;
  INT cyPaper;
  INT cxPrintable;
  INT cyPrintable;
  INT xOffset;
  INT yOffset;
};

#define PAPER_KEY_CUSTOM 256
#define PAPER_FLAG_MM 0x100
#define PAPER_FLAG_INCH 0x200

struct PaperRecord {
  DWORD dwKey;  // DMPAPER value; PAPER_KEY_CUSTOM for the custom size
  DWORD idName;
  const PaperGeometry* pPortrait;
  const PaperGeometry* pLandscape;
  DWORD dwFlags;
  ConstraintExpression pCondition;
  ULONG_PTR dwMediaReady;  // 0 list, 1 leave out, else an expression that lists the paper when it holds
};

struct BinRecord {
  DWORD dwSource;  // dmDefaultSource value
  DWORD idName;
  ConstraintExpression pAvailable;
};

struct ResolutionRecord {
  INT xDpi;
  INT yDpi;
  const void* pCoreData;
};

// {text, 0}: one spool data type name.
struct NameEntry {
  const WCHAR* pszName;
  DWORD dwReserved;
};

struct NupEntry {
  INT cPagesPerSheet;
  ConstraintExpression pCondition;
};

struct PersonalityRecord {
  WCHAR szName[32];
  ConstraintExpression pCondition;
};

// Model item 56: the device fonts, font metrics resources cFonts ids from idFirst in the font-resource module.
#define DEVICE_FONTS_BY_SELECTION 0x00000001  // fonts without a name are selected by their PCL string
struct DeviceFontList {
  DWORD cFonts;
  DWORD idFirst;
  DWORD dwFlags;
};

// Its first word is the expression that turns framed spooler output on.
struct FramedOutputRecord {
  ConstraintExpression pCondition;
};

// The start of every per-model descriptor of a module-list entry.
struct ModuleDescriptor {
  DWORD dwKind;
  DWORD cbSize;
};

#define MODULE_DESCRIPTOR_FINISHING 3
#define MODULE_DESCRIPTOR_WATERMARK 5

struct ModuleListEntry {
  const WCHAR* pszFile;                            // NULL or empty: no file
  const ModuleDescriptor* const* ppDescriptors;    // indexed by model index, or NULL
  DWORD dwId;                                      // module id of add-on entries, else the entry index
  INT idNameString;                                // -1: none
  ConstraintExpression pEnable;                    // add-on entries: when the document hook runs
};

// Roles of the module list.
#define MODENTRY_FIRST_ADDON 0
#define MODENTRY_LANGUAGE 1
#define MODENTRY_FONT_RESOURCE 2
#define MODENTRY_UI_CORE 3
#define MODENTRY_PCLXL_CORE 5
#define MODENTRY_HELP_FILE 6
#define MODENTRY_JOB_FINISHING 8
#define MODENTRY_JOURNAL_PLAYER 13
#define MODENTRY_SPOOLER_MODULE 14
#define MODENTRY_COM_DLL_1 19
#define MODENTRY_STATUS_MONITOR 20
#define MODENTRY_COM_SERVER 21
#define MODENTRY_COM_DLL_2 22
#define MODENTRY_EDS_DATA 25
#define MODENTRY_JOB_TICKET 26
#define MODENTRY_EDS_APPLIER 28
#define MODENTRY_JOB_ADDON_K 30
#define MODENTRY_JOB_ADDON_U 31
#define MODENTRY_WATERMARK_K 32
#define MODENTRY_WATERMARK_U 33
#define MODENTRY_COUNT 34

#define MODULE_ID_JOB_ADDON 5151
#define MODULE_ID_WATERMARK 6969

// 320 bytes of numbered items; CfgGetModelItem maps an item number to its address.
struct ModelRecord {
  DWORD dwFormat;                               // 0
  DWORD dwDriverVersion;                        // 1
  DWORD cbDocumentPart;                         // 2: DEVMODEW + document block
  DWORD cbModelBlockOffset;                     // 3
  DWORD cbDevmodeTotal;                         // 4
  const DriverDevmode* pDevmodeTemplate;        // 5
  const DevmodeDeviceBlock* pDefaultDeviceBlock;  // 8
  DWORD cModules;                               // 9
  const ModuleListEntry* pModuleList;           // 10
  const CommandScript* pJobStartScript;         // 11
  const CommandScript* pJobEndScript;           // 12
  const CommandScript* pAltEndScript;           // 13
  const CommandScript* pPageStartScript;        // 14
  const CommandScript* pPageEndScript;          // 15
  const SettingsKeyEntry* pKeyTable;            // 16
  const UiSheetDescriptor* pUiSheet;            // 17
  const UiWarningList* pChangeWarnings;         // 18
  const UiWarningList* pLeaveWarnings;          // 19
  const UiWarningList* pApplyWarnings;          // 20
  ConstraintExpression pRuleExpression;         // 21
  const UiDialogTable* pUiDialogs;              // 22
  const INT* pSourcePapers;                     // 23
  const ValuePair* pSourceCopyLimits;           // 24
  const ValuePair* pQualityPairs;               // 25
  const ValuePair* pTTOptionPairs;              // 26
  const ValuePair* pOrientationPairs;           // 27
  const ValuePair* pDuplexPairs;                // 28
  const ValuePair* pCollatePairs;               // 29
  const ValuePair* pColorPairs;                 // 30
  const ValuePair* apExtraPairs[4];             // 31-34
  const CopyLimitRule* pCopyLimitRules;         // 35
  const SettingsSchemaEntry* pSettingsSchema;   // 36
  DWORD dwCoreFlags;                            // 37
  DWORD dwSizeUnit;                             // 38
  DWORD cPapers;                                // 39
  const PaperRecord* pPaperList;                // 40
  PaperExtent maxExtent;                        // 41
  PaperExtent minExtent;                        // 42
  DWORD cBins;                                  // 43
  const BinRecord* pBinList;                    // 44
  DWORD cResolutions;                           // 45
  const ResolutionRecord* pResolutionList;      // 46
  const void* pResolutionData;                  // 47
  WORD wTrueTypeCaps;                           // 48
  WORD wLandscapeAngle;                         // 49
  const FeatureSwitch* pDuplexFeature;          // 50
  const FeatureSwitch* pCollateFeature;         // 51
  DWORD dwItem52;                               // 52
  DWORD dwItem53;                               // 53
  DWORD cSpoolDataTypes;                        // 54
  const NameEntry* pSpoolDataTypes;             // 55
  const void* pDeviceFonts;                     // 56
  INT iItem57;                                  // 57
  INT iItem58;                                  // 58
  const void* pCoreOptions;                     // 59
  DWORD dwPrinterClass;                         // 60
  DWORD dwItem61;                               // 61
  DWORD dwItem62;                               // 62
  DWORD fNoEmf;                                 // 63
  DWORD cbPaperRecord;                          // 64
  DWORD dwItem65;                               // 65
  const FramedOutputRecord* pFramedOutput;      // 66
  const void* pMacroPage;                       // 67
  DWORD dwItem68;                               // 68
  DWORD dwItem70;                               // 70
  DWORD dwItem71;                               // 71
  DWORD cNupEntries;                            // 72
  const NupEntry* pNupList;                     // 73
  DWORD cPersonalities;                         // 74
  const PersonalityRecord* pPersonalities;      // 75
  ULONG_PTR dwItem76;                           // 76: an expression or 0/1
  const INT* pPrintSpeed;                       // 77
  ConstraintExpression pStapleExpression;       // 78
  const void* pUiHtmlFields;                    // 79
  DWORD dwItem80;                               // 80
  DWORD dwReserved;                             // not an item, 0
};

static_assert(sizeof(ModelRecord) == 320);
static_assert(offsetof(ModelRecord, pDevmodeTemplate) == 20 && offsetof(ModelRecord, pDefaultDeviceBlock) == 24);
static_assert(offsetof(ModelRecord, pModuleList) == 32 && offsetof(ModelRecord, pKeyTable) == 56);
static_assert(offsetof(ModelRecord, pRuleExpression) == 76 && offsetof(ModelRecord, pSourcePapers) == 84);
static_assert(offsetof(ModelRecord, pColorPairs) == 112 && offsetof(ModelRecord, apExtraPairs) == 116);
static_assert(offsetof(ModelRecord, pCopyLimitRules) == 132 && offsetof(ModelRecord, pSettingsSchema) == 136);
static_assert(offsetof(ModelRecord, pPaperList) == 152 && offsetof(ModelRecord, maxExtent) == 156);
static_assert(offsetof(ModelRecord, minExtent) == 164 && offsetof(ModelRecord, cBins) == 172);
static_assert(offsetof(ModelRecord, pResolutionData) == 188 && offsetof(ModelRecord, wTrueTypeCaps) == 192);
static_assert(offsetof(ModelRecord, wLandscapeAngle) == 194 && offsetof(ModelRecord, pDuplexFeature) == 196);
static_assert(offsetof(ModelRecord, pSpoolDataTypes) == 216 && offsetof(ModelRecord, pCoreOptions) == 232);
static_assert(offsetof(ModelRecord, dwPrinterClass) == 236 && offsetof(ModelRecord, fNoEmf) == 248);
static_assert(offsetof(ModelRecord, pFramedOutput) == 260 && offsetof(ModelRecord, dwItem68) == 268);
static_assert(offsetof(ModelRecord, dwItem70) == 272 && offsetof(ModelRecord, pNupList) == 284);
static_assert(offsetof(ModelRecord, pPersonalities) == 292 && offsetof(ModelRecord, pPrintSpeed) == 300);
static_assert(offsetof(ModelRecord, pStapleExpression) == 304 && offsetof(ModelRecord, dwItem80) == 312);
static_assert(sizeof(ModuleListEntry) == 20 && sizeof(PaperRecord) == 28 && sizeof(BinRecord) == 12);
static_assert(sizeof(PaperGeometry) == 24 && sizeof(ResolutionRecord) == 12 && sizeof(FeatureSwitch) == 8);
static_assert(sizeof(PersonalityRecord) == 68 && sizeof(DeviceFontList) == 12);

struct ModelTableEntry {
  WCHAR szName[32];
  const ModelRecord* pRecord;
};

struct ModelTable {
  ModelTableEntry aEntries[MODEL_COUNT];
  DWORD cEntries;
};
static_assert(sizeof(ModelTableEntry) == 68 && sizeof(ModelTable) == 140);

extern const ModelTable ModelTableData;

// The address of item n inside a model record, NULL for a number without an item.
const void* CfgGetModelItem(const ModelRecord* pModel, INT item);
// The same as the instance service pfnGetModelItem.
const void* CfgGetModelItemService(const DriverInstance* pInstance, const ModelRecord* pModel, INT item);

// The model index of a model name (exact comparison); 0 for NULL, -1 when not in the table.
INT CfgModelIndexFromName(const WCHAR* pszName);
