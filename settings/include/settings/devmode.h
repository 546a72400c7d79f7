// The driver's settings record: a DEVMODEW followed by the private settings.
//
// The record is a stored format (printer data, escapes, journals, saved files), so every field sits
// at a fixed byte. Add-on modules insert their own parts behind each private block, which is why the
// device and model blocks are separate records, reached only through the bases of the instance that
// owns the settings (see locator.h). The numbers in the comments are the setting ids of the fields.
#pragma once

#include <windows.h>
#include <wingdi.h>
#include <winddi.h>

// Sizes and bases of the record when no add-on module contributes parts.
#define DEVMODE_PUBLIC_SIZE 220
// This is also sizeof(DriverDevmode): 220 public bytes plus 1992 private ones. It is the start of
// the device block only while no add-on part lies behind the document block; 100 bytes of add-on
// document data would move that start from 2212 to 2312, so live records must be addressed through
// their own bases.
#define DEVMODE_DOCUMENT_END 2212
#define DEVMODE_DEVICE_BLOCK_SIZE 724
// 2212 + 724. Growth of either the document or the device part moves this base, so a model field
// found with the constant is right only in a record without add-on parts.
#define DEVMODE_MODEL_BLOCK_OFFSET 2936
#define DEVMODE_MODEL_BLOCK_SIZE 1144
// 2936 + 1144. A buffer for an instance's record needs that instance's cbDevmodeTotal, because
// this constant leaves no room for add-on parts.
#define DEVMODE_TOTAL_SIZE 4080

// iJobFinishType: how the job reaches the printer.
#define PDEV_MODE_DIRECT 0
#define PDEV_MODE_JOURNAL 1
#define PDEV_MODE_REPLAY 2

// DEVMODEW, the private header and the document block: the part the spooler stores as the DEVMODE.
struct DriverDevmode {
  // Must stay first, so that the address of the record is also the address of a DEVMODEW. The
  // private offsets rest on this struct taking 220 bytes; Windows header settings that give a
  // shorter DEVMODEW stop the build at the offset checks below.
  DEVMODEW dm;
  INT iVersion;
  // Holds 31 characters and the terminator. The array takes 64 bytes, from 224 to 288, so a longer
  // name would need a new layout for everything behind it.
  WCHAR szDeviceName[32];
  WCHAR szPortName[120];
  // iOffsetPS and iOffsetSS are the record's own bases for the device and model blocks, counted in
  // bytes from its start. They let a reader find the blocks without the add-on layout that built
  // the record. iPrivateDevmodeSize is the bound that CfgBlockOffsetAddress checks against, so
  // these values must agree with the real buffer before any block is reached through them.
  INT iPrinterIndex, iPublicDevmodeSize, iPrivateDevmodeSize, iCompleteDevmodeSize, iNumberOfAddOns, iOffsetPS,
      iOffsetSS;

  // The first private settings cover ground that DEVMODEW also covers, but as separate INT
  // members. Writing one side leaves the other as it was, so the two agree only after a conversion
  // step such as the public-to-private one that ends CfgBuildDefaultDevmode.
  INT iOrientation;                 // 1001
  INT iPaperSize;                   // 1002
  INT iPaperWidth;                  // 1003
  INT iPaperHeight;                 // 1004
  INT iCopies;                      // 1005
  INT iPaperSource;                 // 1006
  INT iColour;                      // 1007
  INT iDuplex;                      // 1008
  INT iTTOption;                    // 1009
  INT iCollate;                     // 1010
  INT iICMMethod;                   // 1011
  INT iICMIntent;                   // 1012
  INT iMediaType;                   // 1013
  INT iDitherType;                  // 1014
  INT iResolution;                  // 1015
  BOOL fEdge2Edge;                  // 1016
  INT iScale;                       // 1017
  INT iScalePosition;               // 1018
  BOOL fMirror;                     // 1019
  BOOL fNegative;                   // 1020
  // The only 16-bit setting of its own in this block. It takes bytes 636 and 637, and two padding
  // bytes bring the next INT to 640. The padding is part of any bytewise copy or comparison of the
  // record, although no member names it.
  WORD wRotation;                   // 1021
  INT iPaperDest;                   // 1022
  INT iMultiImage;                  // 1023
  INT iMultiPaperSize;              // 1024
  INT iMultiPaperInd;               // 1025
  BOOL fMultiScale;                 // 1026
  BOOL fMultiSeparatorLines;        // 1027
  INT iMacroID;                     // 1028
  INT iMacroMode;                   // 1029
  BOOL fMacroQuery;                 // 1030
  // A Windows structure of twelve 16-bit members, 24 bytes in all, so the BOOL behind it lands on
  // 700 without padding.
  COLORADJUSTMENT coloradj;         // 1031
  BOOL fEMFEnabled;                 // 1032
  BOOL fDownloadingFont;            // 1033
  // MAX_PATH is 260, so this array takes 520 bytes and holds at most 259 characters before its
  // terminator.
  WCHAR szMacro[MAX_PATH];          // 1034
  INT iMacroDest;                   // 1035
  INT iOutputDestination;           // 1036
  WCHAR szFileName[MAX_PATH];       // 1037
  // Serves as the index into pRenderModes of the core options, which has entries 0 and 1 only, so
  // a value from a stored record needs a range check before it is used that way. The id jumps from
  // 1037 to 1100 here while the bytes run on without a gap: an id says nothing about a field's
  // offset.
  INT iGraphicsMode;                // 1100
  INT iUsePrinterFonts;             // 1101
  INT iPageProtection;              // 1102
  INT iTTFontPackInstalled;         // 1103
  INT iAlternateFontNames;          // 1104
  INT fAllTextToBlack;              // 1105
  INT iDeviceHalftone;              // 1106
  // Selects the entry of the core options' pDeviceFonts map. It is declared INT, yet a BOOL would
  // take the same four bytes; a one-byte bool would not keep the layout.
  INT fUseDeviceFonts;              // 1108
  // 106 INTs from byte 1788 to the end of the block at 2212. Only the order of the names gives
  // each its place: inserting, removing or swapping one changes the meaning of records already
  // stored, even where the total size stays the same.
  INT fCompressBitmapFonts, iBrightness, iContrast, iJFOption, iOffPlacement, iJobOffset, iFaceUpTray, iRotationRule,
      fPrintCards, iSizeUnits, iPageChange, iPosterOverlap, iGutter, iCreep, iFillSignature, iSignature, PrintSize,
      iPageLayout, iETech, MediaType, MediaType2, MediaType2B, MediaType3, MediaType3B, MediaType4, MediaType5B,
      MediaType6B, iWMRenderIndex, iTonerSaver, guiBorderType, iBorderType, iRepeatCount, iRotated, fDuplexNRBL,
      FitToPrint, fPrintOn, fZoom, iScaleFactor, PrintOnSlipsheet, iPaperMode, Cover1_PrintMode, Cover2_PrintMode,
      PaperSource2, PaperSource2B, PaperSource3, PaperSource3B, PaperSource4, PaperSource5B, PaperSource6B, JobType,
      UserCode, UserCode1, UserCode2, UserCode3, UserCode4, UserID, UserID1, UserID2, UserID3, UserID4,
      SecurePassword, SecurePassword1, SecurePassword2, FileName, FileName1, FileName2, FileName3, FileName4,
      FileName5, FileName6, FileName7, FileName8, OwnerID, OwnerID1, OwnerID2, OwnerID3, OwnerID4, OwnerID5, OwnerID6,
      OwnerID7, OwnerID8, Duplex, iStaple, iPunch, IgnoreAppCollate, UDefTray1InUse, UDefTray2InUse, UDefTray3InUse,
      UDefTray4InUse, UDefBypassInUse, UDefLCTInUse, ChapterTray1InUse, ChapterTray2InUse, ChapterTray3InUse,
      ChapterTray4InUse, ChapterBypassInUse, ChapterLCTInUse, ChapterRequireDuplex, ChapterPrintMode1InUse,
      ChapterPrintMode2InUse, ChapterPrintMode3InUse, ChapterPrintMode4InUse, iCheck, iPageCountDocSize,
      iPageCountCustomWidth, iPageCountCustomLength;
};

// Installed options and device-wide settings, at the instance's cbDocumentPart.
struct DevmodeDeviceBlock {
  // Offsets in this struct count from the block's own start. Without add-on parts, iPrinterMemory
  // at offset 8 is byte 2220 of the record.
  INT iDuplexUnit;                  // 2001
  INT iCollateUnit;                 // 2002
  // An index into the core options' MemorySizeTable, not an amount of memory. It has to be below
  // that table's cEntries before pMegabytes is read with it.
  INT iPrinterMemory;               // 2003
  WCHAR szDefaultDir[MAX_PATH];     // 2005
  // A Windows DDI structure of 132 bytes: three DWORDs and a 120-byte COLORINFO. It spans 532 to
  // 664 of the block and holds no pointers.
  DEVHTINFO DevHTInfo;              // 2006
  INT iPSDummy;                     // 2010
  // Fourteen INTs, 56 bytes, from 668 to the block's end at 724. As in the document block, their
  // order is part of the stored format.
  INT iErrorReport, fGLText, OptBankTray, OptLCT, OptInnerTray, OptExtTray, OptFinisher1000, OptFinisher2250,
      OptFinisherBooklet, OptMailBox, PunchUnit, TotalMemoryList, fJFForceOn, HWCollator;
};

// Run-time and page state and the values of property-sheet items, at the instance's cbModelBlockOffset.
struct DevmodeModelBlock {
  // CfgBuildDefaultDevmode fills in the printer class and the OS version after the model template
  // is copied, so the template's own values for them do not last.
  INT iPrinterClass;                // 3000
  INT iWinVersion;                  // 3001
  INT iCountryCode;                 // 3002
  INT iOEM;                         // 3003
  INT iModel;                       // 3004
  INT iPaperUnits;                  // 3010
  INT iPrinterMimic;                // 3011
  BOOL fEnableMacroQuery;           // 3012
  // An address that means something only in the process that set it; after a record has been
  // stored and read back, the number no longer leads to the data. Its four-byte width also ties
  // the layout to a 32-bit build.
  LPVOID lpMacroData;               // 3013
  INT iMDownloadNow;                // 3050
  INT iMDeleteAll;                  // 3051
  INT iMDeleteFromLocal;            // 3052
  INT iMDeleteFromMemory;           // 3053
  INT iMDownloadNowDlg;             // 3054
  INT iMDeleteAllDlg;               // 3055
  INT iMDownloadID;                 // 3056
  INT iMNumOfOverlays;              // 3057
  INT iSoftFontID;                  // 3101
  INT iSoftFontDest;                // 3102
  INT iSoftFontSize;                // 3103
  INT iSoftFontChar;                // 3104
  // Narrow characters, unlike the other text arrays of the record: 80 bytes, room for 79 and a
  // terminator. Wide text has to be converted before it is put here.
  CHAR szFontName[80];              // 3105
  // Takes the PDEV_MODE values. It lies in the model block, past the end of DriverDevmode, so a
  // copy of sizeof(DriverDevmode) bytes does not carry it along.
  INT iJobFinishType;               // 3106
  INT iInstructionPageNumber;       // 3107
  INT iRepeatNumber;                // 3108
  INT iPhysicalPageNumber;          // 3109
  INT iTotalPhysicalPages;          // 3110
  INT iJobPageNumber;               // 3111
  INT iTotalJobPages;               // 3112
  INT iCopyNumber;                  // 3114
  INT iInsertedBlankPage;           // 3115
  INT iSaveOrientation;             // 3116
  // The printer that CfgRegisterDataFilePath registers files with. The handle is a run-time value
  // and cannot be reused from a stored record. Its id 3113 comes after 3116 in the layout, another
  // case where id order and byte order differ.
  HANDLE hPrinter;                  // 3113
  INT iDummyXL;                     // 3100
  // 233 INTs, from 212 to the block's end at 1144; entries named as balloons, lines or dialogs
  // take their four bytes like the rest. ChapterList among them is an INT and not the struct of
  // that name in chapters.h, and inside this struct the member hides the type.
  INT InvalidUserCode, InvalidUserID, InvalidSecurePassword, InvalidFileName, InvalidOwnerID, WMStatus, PaperImgMimic,
      SummaryListBox, QS_SaveButton, QS_LoadButton, JobTypeMimic, JobTypeBalloon, SampleBalloon, SecureBalloon,
      DocServerBalloon, DetailsButton, CopiesBalloon, SetupLine, dummyLine, OrientationMimic, LayoutMimic,
      LayoutBalloon, PageOrderMimic, PageOrderBalloon, Collate_Dummy, CollateMimic, CollateMimic_Dummy,
      CollateBalloon, CollateBalloon2, CollateBalloon3, IgnoreAppCollateBalloon, DuplexMimic, DuplexBalloon1,
      DuplexBalloon2, DuplexNRBLBalloon, StapleMimic, StapleBalloon1, StapleBalloon2, PunchMimic, PunchBalloon1,
      PunchBalloon2, WMButton, ZoomBalloon, PaperModeMimic, PaperModeBalloon1, PaperModeBalloon2, PaperModeBalloon3,
      PaperModeBalloon4, PrintOnBalloon, PrintOnSFBalloon, PaperSubTabs, PrinterMimic, Printer_BridgeUnit,
      Printer_Bank, Printer_Table, Printer_LCT, Printer_InnerTray, Printer_ExtTray, Printer_Finisher1000,
      Printer_Finisher2250_MB, Printer_Finisher2250_NMB, Printer_FinisherBooklet, Printer_MailBox,
      MediaType1_Balloon1, MediaType1_Balloon2, MediaType1_Balloon3, PaperSource1_Balloon1, PaperSource1_Balloon2,
      PaperSource2_Balloon, Cover1_PrintMode_Balloon, Cover1_PrintMode_Balloon1, MediaType2B_Balloon,
      PaperSource2B_Balloon, PaperSource3_Balloon, Cover2_PrintMode_Balloon, Cover2_PrintMode_Balloon1,
      MediaType3B_Balloon, PaperSource3B_Balloon, PaperSource4_Balloon, ChapterList, ChapterDeleteButton,
      ChapterDeleteAllButton, ChapterPrintMode, ChapterPrintModeBalloon1, ChapterPrintModeBalloon2, ChapterEditNum,
      PaperSource6, PaperSource6_Balloon, PaperSource6_Balloon1, ChapterAddButton, ChapterModifyButton,
      ChapterListSelectedPageNum, ChapterListNoItem, MediaType6B_Balloon, MediaType6B_Balloon1, PaperSource6B_Balloon,
      PaperSource5, PaperSource5Balloon, MediaType5, MediaType5_Balloon, UserDefPageEditBox, UserDefPageEditBox1,
      UserDefPageEditBox2, UserDefPageEditBox3, UserDefPageEditBox4, UserDefPageEditBox5, UserDefPageEditBox6,
      UserDefPageEditBox7, UserDefPageEditBox8, UserDefPageEditBox9, UserDefPageEditBox10, UserDefPageEditBox11,
      UserDefPageEditBox12, UserDefPageEditBox13, UserDefPageEditBox14, UserDefPageEditBox15, UserDefPageEditBox16,
      UserDefPageEditBox17, UserDefPageEditBox18, UserDefPageEditBox19, UserDefPageEditBox20, UserDefPageEditBox21,
      UserDefPageEditBox22, UserDefPageEditBox23, UserDefPageEditBox24, UserDefPageEditBox25, UserDefPageEditBox26,
      UserDefPageEditBox27, UserDefPageEditBox28, UserDefPageEditBox29, UserDefPageEditBox30, UserDefPageEditBox31,
      UserDefPageEditBox32, UserDefPageEditBox33, UserDefPageEditBox34, UserDefPageEditBox35, UserDefPageEditBox36,
      UserDefPageEditBox37, UserDefPageEditBox38, UserDefPageEditBox39, UserDefPageEditBox40, UserDefPageEditBox41,
      UserDefPageEditBox42, UserDefPageEditBox43, UserDefPageEditBox44, UserDefPageEditBox45, UserDefPageEditBox46,
      UserDefPageEditBox47, UserDefPageEditBox48, UserDefPageEditBox49, UserDefPageEditBox50, UserDefPageEditBox51,
      UserDefPageEditBox52, UserDefPageEditBox53, UserDefPageEditBox54, UserDefPageEditBox55, UserDefPageEditBox56,
      UserDefPageEditBox57, UserDefPageEditBox58, UserDefPageEditBox59, UserDefPageEditBox60, UserDefPageEditBox61,
      UserDefPageEditBox62, UserDefPageEditBox63, UserDefUpdateButton, UserDefList, UserDefResetButton,
      UserDefResetALLButton, MediaType5B_Balloon, MediaType5B_Balloon2, PaperDestBalloon1, PaperDestBalloon2,
      CustomSizeButton, ResolutionMimic, ETechMimic, ETechMimDis, ETechBalloon, TonerSaverMimic, GraphicsModeMimic,
      TrueTypeModeMimic, TrueTypeModeBalloon, AccessoriesMimic, Acc_BridgeUnit, Acc_Bank, Acc_Table, Acc_LCT,
      Acc_InnerTray, Acc_ExtTray, Acc_Finisher1000, Acc_Finisher2250_MB, Acc_Finisher2250_NMB, Acc_FinisherBooklet,
      Acc_MailBox, OptExtTrayBalloon, OptFinisher1000Balloon, OptFinisher2250Balloon, OptFinisherBookletBalloon,
      OptMailBoxBalloon, PunchUnitBalloon, AutoConfigButton, DummyDepGen, MacroID, MacroMode, EnableMacroQuery,
      NumOfOverlays, GraphicsQuality, NormalUserIDLine, NormaldummyLine1, SecureUserIDLine, SecuredummyLine1,
      SecurePasswordLine, SecuredummyLine2, SampleUserIDLine, SampledummyLine1, DocumentUserIDLine,
      DocumentdummyLine1, DocumentFilenameLine, DocumentdummyLine2, DocumentOwnerLine, DocumentdummyLine3, Setup,
      Paper, Quality, Accessories, Statistics, AdvancedOptions, JunkDialogMacros, CustomPaperDialog,
      DetailsNormalPrintDialog, DetailsSecurePrintDialog, DetailsSamplePrintDialog, DetailsDocumentServerDialog,
      AlertMessageDialog;
};

// These three checks tie the hand-written sizes to the structs. A size check alone misses two
// swapped INTs, which is why the offset checks follow.
static_assert(sizeof(DriverDevmode) == DEVMODE_DOCUMENT_END);
static_assert(sizeof(DevmodeDeviceBlock) == DEVMODE_DEVICE_BLOCK_SIZE);
static_assert(sizeof(DevmodeModelBlock) == DEVMODE_MODEL_BLOCK_SIZE);
// This check and the next keep the constants consistent with each other: 2212 + 724 = 2936 and
// 2936 + 1144 = 4080. Changing one size means changing each sum behind it.
static_assert(DEVMODE_DOCUMENT_END + DEVMODE_DEVICE_BLOCK_SIZE == DEVMODE_MODEL_BLOCK_OFFSET);
static_assert(DEVMODE_MODEL_BLOCK_OFFSET + DEVMODE_MODEL_BLOCK_SIZE == DEVMODE_TOTAL_SIZE);

// Private header.
static_assert(offsetof(DriverDevmode, iVersion) == 220 && offsetof(DriverDevmode, szDeviceName) == 224);
// 224 + 32 * 2 = 288 and 288 + 120 * 2 = 528, so both name arrays are held to their lengths in
// wide characters.
static_assert(offsetof(DriverDevmode, szPortName) == 288 && offsetof(DriverDevmode, iPrinterIndex) == 528);
static_assert(offsetof(DriverDevmode, iPublicDevmodeSize) == 532);
static_assert(offsetof(DriverDevmode, iPrivateDevmodeSize) == 536);
static_assert(offsetof(DriverDevmode, iCompleteDevmodeSize) == 540 && offsetof(DriverDevmode, iNumberOfAddOns) == 544);
// The two block bases must be found at the same bytes in every record, since the places of the
// other two blocks are read from here.
static_assert(offsetof(DriverDevmode, iOffsetPS) == 548 && offsetof(DriverDevmode, iOffsetSS) == 552);

// Document block.
static_assert(offsetof(DriverDevmode, iOrientation) == 556 && offsetof(DriverDevmode, iPaperSize) == 560);
static_assert(offsetof(DriverDevmode, iCopies) == 572 && offsetof(DriverDevmode, iPaperSource) == 576);
static_assert(offsetof(DriverDevmode, iDuplex) == 584 && offsetof(DriverDevmode, iCollate) == 592);
static_assert(offsetof(DriverDevmode, iResolution) == 612 && offsetof(DriverDevmode, fEdge2Edge) == 616);
// Shows the padding behind wRotation: 636 + 2 is 638, yet iPaperDest starts at 640. Packing the
// struct to one or two bytes would fail here.
static_assert(offsetof(DriverDevmode, wRotation) == 636 && offsetof(DriverDevmode, iPaperDest) == 640);
static_assert(offsetof(DriverDevmode, iMultiImage) == 644 && offsetof(DriverDevmode, iMultiPaperInd) == 652);
static_assert(offsetof(DriverDevmode, iMacroID) == 664 && offsetof(DriverDevmode, iMacroMode) == 668);
static_assert(offsetof(DriverDevmode, coloradj) == 676 && offsetof(DriverDevmode, fEMFEnabled) == 700);
static_assert(offsetof(DriverDevmode, fDownloadingFont) == 704 && offsetof(DriverDevmode, szMacro) == 708);
static_assert(offsetof(DriverDevmode, iMacroDest) == 1228 && offsetof(DriverDevmode, iOutputDestination) == 1232);
// 1236 + 520 = 1756, the end of the second path array and the start of the settings numbered from
// 1100.
static_assert(offsetof(DriverDevmode, szFileName) == 1236 && offsetof(DriverDevmode, iGraphicsMode) == 1756);
static_assert(offsetof(DriverDevmode, iDeviceHalftone) == 1780 && offsetof(DriverDevmode, fUseDeviceFonts) == 1784);
static_assert(offsetof(DriverDevmode, fCompressBitmapFonts) == 1788 && offsetof(DriverDevmode, iJFOption) == 1800);
static_assert(offsetof(DriverDevmode, iJobOffset) == 1808 && offsetof(DriverDevmode, iGutter) == 1836);
static_assert(offsetof(DriverDevmode, iSignature) == 1848 && offsetof(DriverDevmode, iETech) == 1860);
static_assert(offsetof(DriverDevmode, iWMRenderIndex) == 1896 && offsetof(DriverDevmode, iTonerSaver) == 1900);
static_assert(offsetof(DriverDevmode, iRotated) == 1916 && offsetof(DriverDevmode, iPaperMode) == 1944);
static_assert(offsetof(DriverDevmode, JobType) == 1984 && offsetof(DriverDevmode, SecurePassword) == 2028);
static_assert(offsetof(DriverDevmode, SecurePassword2) == 2036 && offsetof(DriverDevmode, Duplex) == 2112);
static_assert(offsetof(DriverDevmode, iStaple) == 2116 && offsetof(DriverDevmode, iPunch) == 2120);
static_assert(offsetof(DriverDevmode, IgnoreAppCollate) == 2124 && offsetof(DriverDevmode, UDefTray1InUse) == 2128);
static_assert(offsetof(DriverDevmode, ChapterPrintMode4InUse) == 2192 && offsetof(DriverDevmode, iCheck) == 2196);
// The last INT starts at 2208 and ends at 2212, so no padding follows the document block.
static_assert(offsetof(DriverDevmode, iPageCountCustomLength) == 2208);

// Device block.
static_assert(offsetof(DevmodeDeviceBlock, iPrinterMemory) == 8 && offsetof(DevmodeDeviceBlock, szDefaultDir) == 12);
// 12 + 520 = 532 for the path and 532 + 132 = 664 for the halftone data.
static_assert(offsetof(DevmodeDeviceBlock, DevHTInfo) == 532 && offsetof(DevmodeDeviceBlock, iPSDummy) == 664);
static_assert(offsetof(DevmodeDeviceBlock, iErrorReport) == 668 && offsetof(DevmodeDeviceBlock, OptBankTray) == 676);
static_assert(offsetof(DevmodeDeviceBlock, OptLCT) == 680 && offsetof(DevmodeDeviceBlock, OptFinisher1000) == 692);
static_assert(offsetof(DevmodeDeviceBlock, OptFinisher2250) == 696);
static_assert(offsetof(DevmodeDeviceBlock, OptFinisherBooklet) == 700);
static_assert(offsetof(DevmodeDeviceBlock, PunchUnit) == 708);
static_assert(offsetof(DevmodeDeviceBlock, fJFForceOn) == 716 && offsetof(DevmodeDeviceBlock, HWCollator) == 720);

// Model block.
static_assert(offsetof(DevmodeModelBlock, iPaperUnits) == 20 && offsetof(DevmodeModelBlock, lpMacroData) == 32);
// The pointer at 32 and eight INTs from 36 lead to 68 for iSoftFontID. With eight-byte pointers
// iMNumOfOverlays would move from 64 to 68, so a 64-bit build stops here instead of misreading
// stored records.
static_assert(offsetof(DevmodeModelBlock, iMNumOfOverlays) == 64 && offsetof(DevmodeModelBlock, iSoftFontID) == 68);
static_assert(offsetof(DevmodeModelBlock, szFontName) == 84 && offsetof(DevmodeModelBlock, iJobFinishType) == 164);
static_assert(offsetof(DevmodeModelBlock, iPhysicalPageNumber) == 176);
static_assert(offsetof(DevmodeModelBlock, iCopyNumber) == 192);
static_assert(offsetof(DevmodeModelBlock, iSaveOrientation) == 200 && offsetof(DevmodeModelBlock, hPrinter) == 204);
static_assert(offsetof(DevmodeModelBlock, iDummyXL) == 208 && offsetof(DevmodeModelBlock, InvalidUserCode) == 212);
// 1140 + 4 = 1144. Together with the check on InvalidUserCode at 212 this fixes the number of
// sheet items between them, though not their order.
static_assert(offsetof(DevmodeModelBlock, AlertMessageDialog) == 1140);
