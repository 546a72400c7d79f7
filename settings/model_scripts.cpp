// The command scripts of both shipped models: the PJL job header with the finishing options, the PCL XL
// session, page set-up and page end, and the overlay macro. Option texts are PJL lines (CR LF); attribute
// texts are binary PCL XL. Every text array ends with an end entry, so a setting outside it writes nothing.
#include <settings/addon.h>
#include <settings/locator.h>
#include <settings/model.h>
#include <settings/model_scripts.h>

namespace {

// A text whose length is its literal's, terminators inside binary texts included.
template <size_t N>
constexpr CommandText pjl(const char (&s)[N]) {
  // N counts the literal's closing zero, so N - 1 is the text itself: kUel has 9 bytes.
  return {0, s, N - 1, SCRIPT_LANG_PJL};
}
// Marks the text as PCL XL. Taking the length from the array type matters here, since binary texts
// contain zero bytes: kOnePageCopy has one in the middle of its five bytes and would be cut short
// by a string length.
template <size_t N>
constexpr CommandText pclxl(const char (&s)[N]) {
  return {0, s, N - 1, SCRIPT_LANG_PCLXL};
}
// An empty text that holds a position in an array, so the setting value there writes nothing and
// later entries keep their index.
constexpr CommandText kNone = {0, "", 0, SCRIPT_LANG_PJL};
// Marks the end of an array by its language value, which keeps it distinct from kNone.
constexpr CommandText kEnd = {0, nullptr, 0, SCRIPT_LANG_END};

// A reference is a base and a byte offset; the value is read from the settings of the job when the
// script runs, not when the tables are built.
constexpr SettingRef doc(size_t offset) { return {SCRIPT_REF_SETTINGS, (INT)offset}; }
constexpr SettingRef dev(size_t offset) { return {SCRIPT_REF_DEVICE_BLOCK, (INT)offset}; }
// DOC and DEV make references for operands, while the L_ macros make locators for conditions. They
// are different types, so a field used in both places is named once in each form.
#define DOC(field) doc(offsetof(DriverDevmode, field))
#define DEV(field) dev(offsetof(DevmodeDeviceBlock, field))
#define L_DOC(field) LOCATOR_OF_DOCUMENT(field)
#define L_DEV(field) LOCATOR_OF_DEVICE(field)
#define L_MODEL(field) LOCATOR_OF_MODEL(field)

// ---- Conditions -------------------------------------------------------------------------------------

constexpr EXPRWORD kNotMacroMode1[] = {L_DOC(iMacroMode), 1, EXPR_NE, EXPR_END};
// Stricter than kNotMacroMode1: an iMacroMode other than 0 or 1 passes that test but not this one,
// so such a job gets its header and session but no page set-up or page end from these scripts.
constexpr EXPRWORD kMacroMode0[] = {L_DOC(iMacroMode), 0, EXPR_EQ, EXPR_END};

// The printer makes the copies: iPaperMode != 3, JobType != 3 and (JobType 1, collated, stapled or
// iPaperMode 1, 2, 4 or 7).
#define PRINTER_COPIES                                                                                         \
  L_DOC(iPaperMode), 3, EXPR_NE, L_DOC(JobType), 3, EXPR_NE, EXPR_AND, L_DOC(JobType), 1, EXPR_EQ,             \
      L_DOC(iCollate), 1, EXPR_EQ, EXPR_OR, L_DOC(iStaple), 0, EXPR_NE, EXPR_OR, L_DOC(iPaperMode), 1, EXPR_EQ, \
      EXPR_OR, L_DOC(iPaperMode), 2, EXPR_EQ, EXPR_OR, L_DOC(iPaperMode), 4, EXPR_EQ, EXPR_OR, L_DOC(iPaperMode), \
      7, EXPR_EQ, EXPR_OR, EXPR_AND
// The first AND leaves one value, the chain of ORs leaves a second, and the last AND joins them.
// With iPaperMode 0 and JobType 0, iCollate 1 makes this true; without collating or stapling it is
// false and the count goes to the page end instead.
constexpr EXPRWORD kPrinterCopies[] = {PRINTER_COPIES, EXPR_END};
// The page copy count is 1 when the printer makes the copies or iPaperMode or JobType is 3.
constexpr EXPRWORD kPageCopiesOne[] = {PRINTER_COPIES, L_DOC(iPaperMode), 3, EXPR_EQ, EXPR_OR, L_DOC(JobType), 3,
                                       EXPR_EQ, EXPR_OR, EXPR_END};

// True when the overlay has to be defined: first physical page, iMacroMode 0, a nonzero iMacroID,
// a file name and iMacroDest 0. EXPR_LOAD16 uses the offset after it to load the first character
// of szMacro, which is zero when the name is empty.
constexpr EXPRWORD kOverlayMacro[] = {L_MODEL(iPhysicalPageNumber), 1, EXPR_EQ, L_DOC(iMacroMode), 0, EXPR_EQ,
                                      EXPR_AND, L_DOC(iMacroID), 0, EXPR_NE, EXPR_AND, EXPR_LOAD16,
                                      offsetof(DriverDevmode, szMacro), 0, EXPR_NE, EXPR_AND, L_DOC(iMacroDest), 0,
                                      EXPR_EQ, EXPR_AND, EXPR_END};
constexpr EXPRWORD kMacroHeaderPage[] = {L_DOC(iMacroMode), 1, EXPR_EQ, L_MODEL(iJobPageNumber), 1, EXPR_EQ,
                                         EXPR_AND, EXPR_END};
// Tests the argument given to the script run rather than a setting.
constexpr EXPRWORD kArgument[] = {EXPR_ARG, 0, EXPR_NE, EXPR_END};
// Looks at neither the page number nor iMacroDest, so the macro is executed on each page, although
// kOverlayMacro lets it be defined on the first one only.
constexpr EXPRWORD kExecMacroCondition[] = {L_DOC(iMacroMode), 0, EXPR_EQ, L_DOC(iMacroID), 0, EXPR_NE, EXPR_AND, EXPR_END};
// Index 14 is the custom entry at the end of kPapers.
constexpr EXPRWORD kCustomPaper[] = {L_DOC(iPaperSize), 14, EXPR_EQ, L_DOC(iPaperSize), 29, EXPR_EQ, EXPR_OR,
                                     EXPR_END};
// With iPaperMode 7 neither media source nor media type is written by the page start.
constexpr EXPRWORD kPaperModeNot7[] = {L_DOC(iPaperMode), 7, EXPR_NE, EXPR_END};
constexpr EXPRWORD kRotated[] = {L_DOC(iRotated), 0, EXPR_NE, EXPR_END};
constexpr EXPRWORD kPlainJob[] = {L_MODEL(iJobFinishType), 0, EXPR_EQ, EXPR_END};
// PunchUnit comes from the device block because it describes the equipment; the wanted punching,
// iPunch, is a document setting. The hole set depends on both.
constexpr EXPRWORD kPunchUnit1[] = {L_DEV(PunchUnit), 1, EXPR_EQ, EXPR_END};
constexpr EXPRWORD kPunchUnit2[] = {L_DEV(PunchUnit), 2, EXPR_EQ, EXPR_END};
constexpr EXPRWORD kPunchUnit3[] = {L_DEV(PunchUnit), 3, EXPR_EQ, EXPR_END};
constexpr EXPRWORD kPaperMode0[] = {L_DOC(iPaperMode), 0, EXPR_EQ, EXPR_END};
constexpr EXPRWORD kPaperMode1[] = {L_DOC(iPaperMode), 1, EXPR_EQ, EXPR_END};
constexpr EXPRWORD kPaperMode2[] = {L_DOC(iPaperMode), 2, EXPR_EQ, EXPR_END};
constexpr EXPRWORD kPaperMode4[] = {L_DOC(iPaperMode), 4, EXPR_EQ, EXPR_END};

// ---- PJL option texts -------------------------------------------------------------------------------

constexpr CommandText kUel = pjl("\x1b%-12345X");
constexpr CommandText kComment = pjl("@PJL COMMENT MPJL,WIN2000,PCL6,1.6.0.0,GRAYSCALE\r\n");
constexpr CommandText kHostCharset = pjl("@PJL SET HOSTCHARSET=\"big5\"\r\n");
constexpr CommandText kDispCharset = pjl("@PJL SET DISPCHARSET=\"big5\"\r\n");
// The number is put in by the format operand kQuantityOp.
constexpr CommandText kQuantity = pjl("@PJL SET QTY=%d\r\n");
// Switching back to PJL after the session writes the universal exit.
constexpr CommandText kBackToPjl = {0, "", 0, SCRIPT_LANG_PJL};

constexpr CommandText kOrientationTexts[] = {pjl("@PJL SET ORIENTATION=PORTRAIT\r\n"),
                                             pjl("@PJL SET ORIENTATION=LANDSCAPE\r\n"), kEnd};
// Each text may hold several PJL lines. Binding is sent only together with DUPLEX=ON.
constexpr CommandText kDuplexTexts[] = {
    pjl("@PJL SET DUPLEX=OFF\r\n"), pjl("@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=LONGEDGE\r\n"),
    pjl("@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=SHORTEDGE\r\n"), kEnd};
// Entry 0 is ON, the reverse of the usual order, so a zero in iETech asks for smoothing.
constexpr CommandText kSmoothingTexts[] = {pjl("@PJL SET SMOOTHING=ON\r\n"), pjl("@PJL SET SMOOTHING=OFF\r\n"), kEnd};
constexpr CommandText kResolutionTexts[] = {pjl("@PJL SET RESOLUTION=600\r\n"), pjl("@PJL SET RESOLUTION=1200\r\n"),
                                            kEnd};
constexpr CommandText kEdgeTexts[] = {pjl("@PJL SET EDGETOEDGE=NO\r\n"), pjl("@PJL SET EDGETOEDGE=YES\r\n"), kEnd};
// Entries 8 and 9 both write BOOKLET, so the printer sees no difference between these two
// settings.
constexpr CommandText kStapleTexts[] = {
    pjl("@PJL SET STAPLE=OFF\r\n"),       pjl("@PJL SET STAPLE=LEFTTOPSLANTPORT\r\n"),
    pjl("@PJL SET STAPLE=RIGHTTOPSLANTPORT\r\n"), pjl("@PJL SET STAPLE=LEFTTOP\r\n"),
    pjl("@PJL SET STAPLE=RIGHTTOP\r\n"),  pjl("@PJL SET STAPLE=LEFT2PORT\r\n"),
    pjl("@PJL SET STAPLE=TOP2PORT\r\n"),  pjl("@PJL SET STAPLE=RIGHT2PORT\r\n"),
    pjl("@PJL SET STAPLE=BOOKLET\r\n"),   pjl("@PJL SET STAPLE=BOOKLET\r\n"),
    kEnd};
constexpr CommandText kPunchLeft = pjl("@PJL SET PUNCH=LEFTPORT\r\n"), kPunchTop = pjl("@PJL SET PUNCH=TOPPORT\r\n"),
                      kPunchRight = pjl("@PJL SET PUNCH=RIGHTPORT\r\n");
// Values 1 to 9 are three groups of left, top and right. The place in the group gives the edge,
// and the group gives the number of holes: 1-3 two, 4-6 three, 7-9 four. iPunch 5 is therefore
// three holes at the top, and this array writes just the edge.
constexpr CommandText kPunchTexts[] = {pjl("@PJL SET PUNCH=OFF\r\n"), kPunchLeft, kPunchTop, kPunchRight,
                                       kPunchLeft, kPunchTop, kPunchRight, kPunchLeft, kPunchTop, kPunchRight, kEnd};
constexpr CommandText kUs2 = pjl("@PJL SET PUNCHHOLE=US2\r\n"), kUs3 = pjl("@PJL SET PUNCHHOLE=US3\r\n"),
                      kJp2 = pjl("@PJL SET PUNCHHOLE=JP2\r\n"), kEu4 = pjl("@PJL SET PUNCHHOLE=EU4\r\n"),
                      kNeu4 = pjl("@PJL SET PUNCHHOLE=NEU4\r\n");
// The hole arrays run parallel to kPunchTexts, with an empty text where the unit has no hole set.
// For unit 1, iPunch 5 adds US3 and 7 to 9 add nothing.
constexpr CommandText kHolesUnit1[] = {kNone, kUs2, kUs2, kUs2, kUs3, kUs3, kUs3, kNone, kNone, kNone, kEnd};
constexpr CommandText kHolesUnit2[] = {kNone, kJp2, kJp2, kJp2, kNone, kNone, kNone, kEu4, kEu4, kEu4, kEnd};
constexpr CommandText kHolesUnit3[] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNeu4, kNeu4, kNeu4, kEnd};
constexpr CommandText kUpper = pjl("@PJL SET OUTBIN=UPPER\r\n"), kProof = pjl("@PJL SET OUTBIN=FINISHERPROOF\r\n"),
                      kShift = pjl("@PJL SET OUTBIN=FINISHERSHIFT\r\n");
// Value 0 names no bin and leaves the choice to the printer. Values 5, 7 and 9 are the proof tray
// and 6, 8 and 10 the shift tray. From 12 on, the bin number is the value less 11, so 21 is
// OPTIONALOUTPUTBIN10.
constexpr CommandText kOutputBinTexts[] = {
    kNone, kUpper, kUpper, pjl("@PJL SET OUTBIN=INNER\r\n"), pjl("@PJL SET OUTBIN=LOWER\r\n"),
    kProof, kShift, kProof, kShift, kProof, kShift, pjl("@PJL SET OUTBIN=FINISHERBOOKLET\r\n"),
    pjl("@PJL SET OUTBIN=OPTIONALOUTPUTBIN1\r\n"), pjl("@PJL SET OUTBIN=OPTIONALOUTPUTBIN2\r\n"),
    pjl("@PJL SET OUTBIN=OPTIONALOUTPUTBIN3\r\n"), pjl("@PJL SET OUTBIN=OPTIONALOUTPUTBIN4\r\n"),
    pjl("@PJL SET OUTBIN=OPTIONALOUTPUTBIN5\r\n"), pjl("@PJL SET OUTBIN=OPTIONALOUTPUTBIN6\r\n"),
    pjl("@PJL SET OUTBIN=OPTIONALOUTPUTBIN7\r\n"), pjl("@PJL SET OUTBIN=OPTIONALOUTPUTBIN8\r\n"),
    pjl("@PJL SET OUTBIN=OPTIONALOUTPUTBIN9\r\n"), pjl("@PJL SET OUTBIN=OPTIONALOUTPUTBIN10\r\n"),
    kEnd};
constexpr CommandText kTrayOff = pjl("@PJL SET AUTOTRAYCHANGE=OFF\r\n");
// Indexed by iPaperSource in the order of kBins. Automatic selection at 0 is the one source that
// lets the printer change trays; a named source turns that off.
constexpr CommandText kAutoTrayTexts[] = {pjl("@PJL SET AUTOTRAYCHANGE=ON\r\n"), kTrayOff, kTrayOff, kTrayOff,
                                          kTrayOff, kTrayOff, kTrayOff, kEnd};
constexpr CommandText kJobOffsetTexts[] = {pjl("@PJL SET JOBOFFSET=OFF\r\n"), pjl("@PJL SET JOBOFFSET=SHIFT\r\n"),
                                           pjl("@PJL SET JOBOFFSET=ROTATE\r\n"), kEnd};
// Entry 0 is ON, so the settings template has to store 1 to start with economy mode off.
constexpr CommandText kEconomyTexts[] = {pjl("@PJL SET ECONOMODE=ON\r\n"), pjl("@PJL SET ECONOMODE=OFF\r\n"), kEnd};

// ---- PCL XL texts -----------------------------------------------------------------------------------
// Data types: 0xC0 ubyte, 0xC2 uint32, 0xC8 ubyte array, 0xD1 uint16 pair; 0xF8 attribute id; 0xFA embedded
// data length. Operators: 0x41 BeginSession, 0x42 EndSession, 0x43 BeginPage, 0x44 EndPage, 0x48
// OpenDataSource, 0x5B BeginStream, 0x5C ReadStream, 0x5D EndStream, 0x5E ExecStream.

constexpr CommandText kStreamHeader = pclxl(") HP-PCL XL;2;0;Comment QVT418 PCL XL driver\n");
// The closing parenthesis at the start announces binary data with the low byte first, the order
// used by the binary texts here.
constexpr CommandText kMacroStreamHeader = pclxl(") HP-PCL XL;2;0;Overlay Macro\n");
// A uint16 pair for attribute 0x89, the units per measure. 58 02 is 0x0258 = 600 and B0 04 is
// 0x04B0 = 1200, so page coordinates are counted in device dots per inch.
constexpr CommandText kUnitsTexts[] = {pclxl("\xD1\x58\x02\x58\x02\xF8\x89"), pclxl("\xD1\xB0\x04\xB0\x04\xF8\x89"),
                                       kEnd};
// Just the attribute id; the value comes from the device block through kErrorReport.
constexpr CommandText kErrorReportId = pclxl("\x8F");
// Measure inch, BeginSession, source type default, data organisation binary low byte first, OpenDataSource.
constexpr CommandText kSessionStart = pclxl("\xC0\x00\xF8\x86\x41\xC0\x00\xF8\x88\xC0\x01\xF8\x82\x48");
constexpr CommandText kEndSession = pclxl("\x42");
constexpr CommandText kBeginPage = pclxl("\x43");
constexpr CommandText kEndPage = pclxl("\x44");

// Media size by iPaperSize (paper indexes 0-13; the custom entry writes nothing).
constexpr CommandText kMediaSizeTexts[] = {
    pclxl("\xC0\x04\xF8\x25"), pclxl("\xC0\x01\xF8\x25"), pclxl("\xC0\x00\xF8\x25"), pclxl("\xC0\x03\xF8\x25"),
    pclxl("\xC0\x13\xF8\x25"), pclxl("\xC0\x05\xF8\x25"), pclxl("\xC0\x02\xF8\x25"), pclxl("\xC0\x0F\xF8\x25"),
    pclxl("\xC0\x14\xF8\x25"), pclxl("\xC0\x0A\xF8\x25"), pclxl("\xC0\x0B\xF8\x25"), pclxl("\xC0\x12\xF8\x25"),
    pclxl("\xC0\x10\xF8\x25"), pclxl("\xC0\x11\xF8\x25"), kNone, kEnd};
// Custom size: units tenths of a millimetre, then the size pair from dmPaperWidth and dmPaperLength.
constexpr CommandText kCustomUnits = pclxl("\xC0\x02\xF8\x30\xD1");
// Closes the pair that kCustomUnits opens with its final 0xD1. The two raw 16-bit values have to
// stand between them with nothing else: 900 by 1500 gives D1 84 03 DC 05 F8 2F.
constexpr CommandText kCustomSizeId = pclxl("\xF8\x2F");
// Media source by bin index 0-6.
constexpr CommandText kMediaSourceTexts[] = {
    pclxl("\xC0\x01\xF8\x26"), pclxl("\xC0\x04\xF8\x26"), pclxl("\xC0\x05\xF8\x26"), pclxl("\xC0\x07\xF8\x26"),
    pclxl("\xC0\x08\xF8\x26"), pclxl("\xC0\x09\xF8\x26"), pclxl("\xC0\x02\xF8\x26"), kEnd};
// Attribute 0x28 with 0 for portrait and 1 for landscape.
constexpr CommandText kOrientationAttrs[] = {pclxl("\xC0\x00\xF8\x28"), pclxl("\xC0\x01\xF8\x28"), kEnd};
// The same attribute turned by 180 degrees: 2 is reverse portrait, 3 is reverse landscape.
constexpr CommandText kRotatedAttrs[] = {pclxl("\xC0\x02\xF8\x28"), pclxl("\xC0\x03\xF8\x28"), kEnd};
// Media type by MediaType and its per-cover variants.
constexpr CommandText kMediaTypeTexts[] = {
    pclxl("\xC8\xC0\x05Plain\xF8\x27"),      pclxl("\xC8\xC0\x08Recycled\xF8\x27"),
    pclxl("\xC8\xC0\x07Special\xF8\x27"),    pclxl("\xC8\xC0\x05Thick\xF8\x27"),
    pclxl("\xC8\xC0\x0CTransparency\xF8\x27"), pclxl("\xC8\xC0\x05" "Color\xF8\x27"),
    pclxl("\xC8\xC0\x0ALetterhead\xF8\x27"), pclxl("\xC8\xC0\x0APreprinted\xF8\x27"),
    pclxl("\xC8\xC0\x0APrepunched\xF8\x27"), pclxl("\xC8\xC0\x06Labels\xF8\x27"),
    pclxl("\xC8\xC0\x04" "Bond\xF8\x27"),    kEnd};
// The fixed source and type of iPaperMode 3, 5 and 6: automatic selection, plain paper.
constexpr CommandText kFixedSource = pclxl("\xC0\x01\xF8\x26");
// A ubyte array gives its length first, here C0 05, and that has to match the number of letters.
// In kMediaTypeTexts the literals for Color and Bond are split because C and B are hex digits and
// would otherwise be read as part of the escape before them.
constexpr CommandText kFixedType = pclxl("\xC8\xC0\x05Plain\xF8\x27");
// 0xC1 is a single uint16, so 01 00 is one copy for attribute 0x31.
constexpr CommandText kOnePageCopy = pclxl("\xC1\x01\x00\xF8\x31");
constexpr CommandText kPageCopiesId = pclxl("\x31");
// The overlay macro: the stream "MACRO" defined from the file szMacro, its length written by the spooler
// output module (file size records), its bytes copied by it (play-file record).
constexpr CommandText kMacroBegin = pclxl("\xC8\xC0\x05MACRO\xF8\x8B\x5B\xC2");
// Completes the value opened by the 0xC2 at the end of kMacroBegin: F8 8C names it as the stream
// data length, 5C reads the stream and FA announces embedded data, whose own four-byte length has
// to follow.
constexpr CommandText kMacroRead = pclxl("\xF8\x8C\x5C\xFA");
constexpr CommandText kMacroEnd = pclxl("\x5D");
// Calls the stream by the name given in kMacroBegin; the two names have to stay equal.
constexpr CommandText kExecMacroText = pclxl("\xC8\xC0\x05MACRO\xF8\x8B\x5E");

// ---- Operands ---------------------------------------------------------------------------------------

constexpr TextOperand text(const CommandText& t) { return {&t, {}}; }
// Commands take the address of an operand, so each fixed text needs a named constant with static
// storage. The empty reference shows that no setting is involved.
constexpr TextOperand kUelOp = text(kUel), kCommentOp = text(kComment), kHostCharsetOp = text(kHostCharset),
                      kDispCharsetOp = text(kDispCharset), kStreamHeaderOp = text(kStreamHeader),
                      kSessionStartOp = text(kSessionStart), kEndSessionOp = text(kEndSession),
                      kBackToPjlOp = text(kBackToPjl), kBeginPageOp = text(kBeginPage), kEndPageOp = text(kEndPage),
                      kCustomUnitsOp = text(kCustomUnits), kCustomSizeIdOp = text(kCustomSizeId),
                      kFixedSourceOp = text(kFixedSource), kFixedTypeOp = text(kFixedType),
                      kOnePageCopyOp = text(kOnePageCopy), kMacroBeginOp = text(kMacroBegin),
                      kMacroReadOp = text(kMacroRead), kMacroEndOp = text(kMacroEnd),
                      kExecMacroOp = text(kExecMacroText), kMacroStreamHeaderOp = text(kMacroStreamHeader);

// In these operands the setting's value is the index into the text array. iOrientation 1 writes
// the LANDSCAPE line, and kEnd stops a value beyond the list.
constexpr TextOperand kSelectOrientation = {kOrientationTexts, DOC(iOrientation)};
constexpr TextOperand kSelectDuplex = {kDuplexTexts, DOC(iDuplex)};
constexpr TextOperand kSelectSmoothing = {kSmoothingTexts, DOC(iETech)};
constexpr TextOperand kSelectResolution = {kResolutionTexts, DOC(iResolution)};
constexpr TextOperand kSelectEdge = {kEdgeTexts, DOC(fEdge2Edge)};
constexpr TextOperand kSelectStaple = {kStapleTexts, DOC(iStaple)};
constexpr TextOperand kSelectPunch = {kPunchTexts, DOC(iPunch)};
// The three hole operands read the same iPunch and differ in their array; PunchUnit decides which
// one is used.
constexpr TextOperand kSelectHoles1 = {kHolesUnit1, DOC(iPunch)};
constexpr TextOperand kSelectHoles2 = {kHolesUnit2, DOC(iPunch)};
constexpr TextOperand kSelectHoles3 = {kHolesUnit3, DOC(iPunch)};
constexpr TextOperand kSelectOutputBin = {kOutputBinTexts, DOC(iPaperDest)};
constexpr TextOperand kSelectAutoTray = {kAutoTrayTexts, DOC(iPaperSource)};
constexpr TextOperand kSelectJobOffset = {kJobOffsetTexts, DOC(iJobOffset)};
constexpr TextOperand kSelectEconomy = {kEconomyTexts, DOC(iTonerSaver)};
// Reads the same iResolution as the PJL line, which keeps the session units equal to the
// resolution set in the header.
constexpr TextOperand kSelectUnits = {kUnitsTexts, DOC(iResolution)};
constexpr TextOperand kErrorReport = {&kErrorReportId, DEV(iErrorReport)};
constexpr TextOperand kSelectMediaSize = {kMediaSizeTexts, DOC(iPaperSize)};
// No text: the value itself is written. The offset is taken within DEVMODEW, which relies on that
// structure standing at the start of the settings.
constexpr TextOperand kRawPaperWidth = {nullptr, doc(offsetof(DEVMODEW, dmPaperWidth))};
constexpr TextOperand kRawPaperLength = {nullptr, doc(offsetof(DEVMODEW, dmPaperLength))};
// The source and type operands for the normal page come first, followed by those that iPaperMode
// 1, 2 and 4 use instead.
constexpr TextOperand kSource0 = {kMediaSourceTexts, DOC(iPaperSource)};
constexpr TextOperand kSource1 = {kMediaSourceTexts, DOC(PaperSource2B)};
constexpr TextOperand kSource2 = {kMediaSourceTexts, DOC(PaperSource3B)};
constexpr TextOperand kSource4 = {kMediaSourceTexts, DOC(PaperSource6B)};
constexpr TextOperand kType0 = {kMediaTypeTexts, DOC(MediaType)};
constexpr TextOperand kType1 = {kMediaTypeTexts, DOC(MediaType2B)};
constexpr TextOperand kType2 = {kMediaTypeTexts, DOC(MediaType3B)};
constexpr TextOperand kType4 = {kMediaTypeTexts, DOC(MediaType6B)};
constexpr TextOperand kSelectOrientationAttr = {kOrientationAttrs, DOC(iOrientation)};
// Uses iOrientation as well, so turning the page keeps portrait or landscape and changes only the
// array.
constexpr TextOperand kSelectRotatedAttr = {kRotatedAttrs, DOC(iOrientation)};
constexpr TextOperand kPageCopies = {&kPageCopiesId, DOC(iCopies)};
// Sends iCopies for the whole job. When it is used, kPageCopiesOne holds too and each page asks
// for one copy, so the number is not applied twice.
constexpr PjlFormatOperand kQuantityOp = {&kQuantity, 0, 1, 0, DOC(iCopies)};

// The last number tells the module where the script stands: 0 at job start, 1 at page start, 3 at
// job end and 4 at the alternative end. The watermark module is called with 2 before the page
// closes.
constexpr ModuleCallOperand kJobAddOnStart = {0, MODULE_ID_JOB_ADDON, 0};
constexpr ModuleCallOperand kJobAddOnPage = {4, MODULE_ID_JOB_ADDON, 1};
constexpr ModuleCallOperand kJobAddOnEnd = {0, MODULE_ID_JOB_ADDON, 3};
constexpr ModuleCallOperand kJobAddOnAltEnd = {0, MODULE_ID_JOB_ADDON, 4};
constexpr ModuleCallOperand kWatermarkPage = {0, MODULE_ID_WATERMARK, 2};

// Both records name the same file, so the length written and the bytes copied belong together. The
// output module works them out when it handles the record, not when the script is run.
constexpr SpoolerRecordOperand kMacroSize = {8, DOC(szMacro), 0, nullptr};
constexpr SpoolerRecordOperand kMacroPlay = {5, DOC(szMacro), 0, nullptr};
constexpr SpoolerRecordOperand kMacroCaptureName = {0, DOC(szMacro), 0, nullptr};
// Carries no file name, so the record with the name has to be sent before it.
constexpr SpoolerRecordOperand kMacroOpenCapture = {1, {}, 0, nullptr};

// ---- Lists ------------------------------------------------------------------------------------------

constexpr CommandScript kPrinterCopiesList[] = {ScriptCmd(SCRIPT_OP_PJL_FORMAT, &kQuantityOp), ScriptCmd(SCRIPT_OP_END)};
// There is no else list: when the condition fails, no QTY line is written and the page end sends
// iCopies.
constexpr IfOperand kIfPrinterCopies = {kPrinterCopies, kPrinterCopiesList, nullptr};

constexpr CommandScript kHoles1[] = {ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectHoles1), ScriptCmd(SCRIPT_OP_END)};
constexpr CommandScript kHoles2[] = {ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectHoles2), ScriptCmd(SCRIPT_OP_END)};
constexpr CommandScript kHoles3[] = {ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectHoles3), ScriptCmd(SCRIPT_OP_END)};
// The choice is built from the inside out because each constant takes the address of the one
// before it. It tests unit 1, then 2, then 3, and writes nothing for another value such as 0.
constexpr IfOperand kIfUnit3 = {kPunchUnit3, kHoles3, nullptr};
constexpr CommandScript kElseUnit3[] = {ScriptCmd(SCRIPT_OP_IF, &kIfUnit3), ScriptCmd(SCRIPT_OP_END)};
constexpr IfOperand kIfUnit2 = {kPunchUnit2, kHoles2, kElseUnit3};
constexpr CommandScript kElseUnit2[] = {ScriptCmd(SCRIPT_OP_IF, &kIfUnit2), ScriptCmd(SCRIPT_OP_END)};
constexpr IfOperand kIfUnit1 = {kPunchUnit1, kHoles1, kElseUnit2};

// The size is sent twice, first as the stream data length for ReadStream and then as the length of
// the embedded data. The file has to follow the second one at once, and EndStream closes the
// definition. A different order would make the printer take macro bytes for operators.
constexpr CommandScript kOverlayMacroList[] = {
    ScriptCmd(SCRIPT_OP_TEXT, &kMacroBeginOp),       ScriptCmd(SCRIPT_OP_FRAMED_RECORD, &kMacroSize),
    ScriptCmd(SCRIPT_OP_TEXT, &kMacroReadOp),        ScriptCmd(SCRIPT_OP_FRAMED_RECORD, &kMacroSize),
    ScriptCmd(SCRIPT_OP_FRAMED_RECORD, &kMacroPlay), ScriptCmd(SCRIPT_OP_TEXT, &kMacroEndOp),
    ScriptCmd(SCRIPT_OP_END)};
constexpr IfOperand kIfOverlayMacro = {kOverlayMacro, kOverlayMacroList, nullptr};

// The order is fixed by the two languages. The universal exit comes first so that the printer
// reads PJL, and all PJL lines have to precede the stream header, where PCL XL begins. Units and
// error report are attributes of BeginSession, so they stand before kSessionStart. The overlay is
// last because a stream can be defined only in an open session. The job add-on is called among the
// PJL lines, where its own lines still count.
constexpr CommandScript kJobStartBody[] = {
    ScriptCmd(SCRIPT_OP_TEXT, &kUelOp),
    ScriptCmd(SCRIPT_OP_TEXT, &kCommentOp),
    ScriptCmd(SCRIPT_OP_MODULE_CALL, &kJobAddOnStart),
    ScriptCmd(SCRIPT_OP_TEXT, &kHostCharsetOp),
    ScriptCmd(SCRIPT_OP_TEXT, &kDispCharsetOp),
    ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectOrientation),
    ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectDuplex),
    ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectSmoothing),
    ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectResolution),
    ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectEdge),
    ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectStaple),
    ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectPunch),
    ScriptCmd(SCRIPT_OP_IF, &kIfUnit1),
    ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectOutputBin),
    ScriptCmd(SCRIPT_OP_IF, &kIfPrinterCopies),
    ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectAutoTray),
    ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectJobOffset),
    ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectEconomy),
    ScriptCmd(SCRIPT_OP_TEXT, &kStreamHeaderOp),
    ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectUnits),
    ScriptCmd(SCRIPT_OP_UBYTE_ATTR, &kErrorReport),
    ScriptCmd(SCRIPT_OP_TEXT, &kSessionStartOp),
    ScriptCmd(SCRIPT_OP_IF, &kIfOverlayMacro),
    ScriptCmd(SCRIPT_OP_END)};
// With iMacroMode 1 the whole job start is left out; the macro gets its own stream header at the
// first page.
constexpr IfOperand kJobStart = {kNotMacroMode1, kJobStartBody, nullptr};

// The session is closed before the add-on is called, so the add-on works outside it. The empty PJL
// text last is what forces the change of language, and with it the universal exit.
constexpr CommandScript kJobEndBody[] = {ScriptCmd(SCRIPT_OP_TEXT, &kEndSessionOp),
                                         ScriptCmd(SCRIPT_OP_MODULE_CALL, &kJobAddOnEnd),
                                         ScriptCmd(SCRIPT_OP_TEXT, &kBackToPjlOp), ScriptCmd(SCRIPT_OP_END)};
constexpr IfOperand kJobEnd = {kNotMacroMode1, kJobEndBody, nullptr};
// Differs from the normal job end only in calling the add-on with 4 instead of 3.
constexpr CommandScript kAltEndBody[] = {ScriptCmd(SCRIPT_OP_TEXT, &kEndSessionOp),
                                         ScriptCmd(SCRIPT_OP_MODULE_CALL, &kJobAddOnAltEnd),
                                         ScriptCmd(SCRIPT_OP_TEXT, &kBackToPjlOp), ScriptCmd(SCRIPT_OP_END)};
constexpr IfOperand kAltEnd = {kNotMacroMode1, kAltEndBody, nullptr};

// Page start.
constexpr CommandScript kCustomSize[] = {
    ScriptCmd(SCRIPT_OP_TEXT, &kCustomUnitsOp), ScriptCmd(SCRIPT_OP_RAW16, &kRawPaperWidth),
    ScriptCmd(SCRIPT_OP_RAW16, &kRawPaperLength), ScriptCmd(SCRIPT_OP_TEXT, &kCustomSizeIdOp),
    ScriptCmd(SCRIPT_OP_END)};
constexpr CommandScript kListedSize[] = {ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectMediaSize), ScriptCmd(SCRIPT_OP_END)};
// A custom sheet writes its dimensions; a listed one writes its size code by index.
constexpr IfOperand kMediaSize = {kCustomPaper, kCustomSize, kListedSize};

// Media source and type by iPaperMode: 0, 1, 2 and 4 from settings, 3, 5 and 6 fixed.
#define MEDIA_BY_MODE(name, op0, op1, op2, op4, fixed)                                                         \
  constexpr CommandScript name##0[] = {ScriptCmd(SCRIPT_OP_SELECT_TEXT, &op0), ScriptCmd(SCRIPT_OP_END)};     \
  constexpr CommandScript name##1[] = {ScriptCmd(SCRIPT_OP_SELECT_TEXT, &op1), ScriptCmd(SCRIPT_OP_END)};     \
  constexpr CommandScript name##2[] = {ScriptCmd(SCRIPT_OP_SELECT_TEXT, &op2), ScriptCmd(SCRIPT_OP_END)};     \
  constexpr CommandScript name##4[] = {ScriptCmd(SCRIPT_OP_SELECT_TEXT, &op4), ScriptCmd(SCRIPT_OP_END)};     \
  constexpr CommandScript name##Fixed[] = {ScriptCmd(SCRIPT_OP_TEXT, &fixed), ScriptCmd(SCRIPT_OP_END)};      \
  constexpr IfOperand name##If4 = {kPaperMode4, name##4, name##Fixed};                                       \
  constexpr CommandScript name##Else2[] = {ScriptCmd(SCRIPT_OP_IF, &name##If4), ScriptCmd(SCRIPT_OP_END)};   \
  constexpr IfOperand name##If2 = {kPaperMode2, name##2, name##Else2};                                       \
  constexpr CommandScript name##Else1[] = {ScriptCmd(SCRIPT_OP_IF, &name##If2), ScriptCmd(SCRIPT_OP_END)};   \
  constexpr IfOperand name##If1 = {kPaperMode1, name##1, name##Else1};                                       \
  constexpr CommandScript name##Else0[] = {ScriptCmd(SCRIPT_OP_IF, &name##If1), ScriptCmd(SCRIPT_OP_END)};   \
  constexpr IfOperand name##If0 = {kPaperMode0, name##0, name##Else0};                                       \
  constexpr CommandScript name##List[] = {ScriptCmd(SCRIPT_OP_IF, &name##If0), ScriptCmd(SCRIPT_OP_END)};    \
  constexpr IfOperand name = {kPaperModeNot7, name##List, nullptr};

// Each use builds a chain that tests iPaperMode for 0, 1, 2 and 4 and falls through to the fixed
// text, so an unlisted value other than 7 is treated like 3, 5 and 6. Both uses give their
// operands in the same order, which keeps source and type together: mode 2 takes PaperSource3B and
// MediaType3B.
MEDIA_BY_MODE(kMediaSource, kSource0, kSource1, kSource2, kSource4, kFixedSourceOp)
MEDIA_BY_MODE(kMediaType, kType0, kType1, kType2, kType4, kFixedTypeOp)

constexpr CommandScript kRotatedOrientation[] = {ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectRotatedAttr),
                                                 ScriptCmd(SCRIPT_OP_END)};
constexpr CommandScript kPlainOrientation[] = {ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectOrientationAttr),
                                               ScriptCmd(SCRIPT_OP_END)};
// A landscape page with iRotated set writes C0 03 F8 28; without it, C0 01 F8 28.
constexpr IfOperand kOrientation = {kRotated, kRotatedOrientation, kPlainOrientation};

// In PCL XL the attributes come before the operator that uses them, so size, source, orientation
// and type have to be written ahead of BeginPage. The add-on is called first, before the attribute
// list is begun.
constexpr CommandScript kPageStartBody[] = {
    ScriptCmd(SCRIPT_OP_MODULE_CALL, &kJobAddOnPage), ScriptCmd(SCRIPT_OP_IF, &kMediaSize),
    ScriptCmd(SCRIPT_OP_IF, &kMediaSource),           ScriptCmd(SCRIPT_OP_IF, &kOrientation),
    ScriptCmd(SCRIPT_OP_IF, &kMediaType),             ScriptCmd(SCRIPT_OP_TEXT, &kBeginPageOp),
    ScriptCmd(SCRIPT_OP_END)};
// While a macro is being made no page is opened here, since the macro is executed inside the page
// of another job.
constexpr IfOperand kPageStart = {kMacroMode0, kPageStartBody, nullptr};

// The overlay macro being made (iMacroMode 1) begins with its own stream header on the first page; with a
// nonzero argument the spooler output module is told to capture into szMacro instead.
constexpr CommandScript kMacroCapture[] = {ScriptCmd(SCRIPT_OP_FRAMED_RECORD, &kMacroCaptureName),
                                           ScriptCmd(SCRIPT_OP_FRAMED_RECORD, &kMacroOpenCapture),
                                           ScriptCmd(SCRIPT_OP_END)};
constexpr CommandScript kMacroHeader[] = {ScriptCmd(SCRIPT_OP_TEXT, &kMacroStreamHeaderOp), ScriptCmd(SCRIPT_OP_END)};
// Either the capture records or the plain header is sent, never both.
constexpr IfOperand kMacroHeaderChoice = {kArgument, kMacroCapture, kMacroHeader};
constexpr CommandScript kMacroHeaderList[] = {ScriptCmd(SCRIPT_OP_IF, &kMacroHeaderChoice), ScriptCmd(SCRIPT_OP_END)};
constexpr IfOperand kMacroHeaderPageOp = {kMacroHeaderPage, kMacroHeaderList, nullptr};
constexpr CommandScript kExecMacroList[] = {ScriptCmd(SCRIPT_OP_TEXT, &kExecMacroOp), ScriptCmd(SCRIPT_OP_END)};
// The macro is run after BeginPage, because its drawing needs an open page, and before the page's
// own content, which then lies over it.
constexpr IfOperand kExecMacro = {kExecMacroCondition, kExecMacroList, nullptr};

// Page end.
constexpr CommandScript kWatermarkCall[] = {ScriptCmd(SCRIPT_OP_MODULE_CALL, &kWatermarkPage), ScriptCmd(SCRIPT_OP_END)};
// Runs while the page is still open, so the watermark can add its drawing.
constexpr IfOperand kWatermark = {kPlainJob, kWatermarkCall, nullptr};
constexpr CommandScript kOneCopy[] = {ScriptCmd(SCRIPT_OP_TEXT, &kOnePageCopyOp), ScriptCmd(SCRIPT_OP_END)};
constexpr CommandScript kCopies[] = {ScriptCmd(SCRIPT_OP_UINT16_ATTR, &kPageCopies), ScriptCmd(SCRIPT_OP_END)};
// The attribute is always written: as 1 when the printer makes the copies or mode or job type is
// 3, otherwise with iCopies.
constexpr IfOperand kCopyCount = {kPageCopiesOne, kOneCopy, kCopies};
// PageCopies belongs to EndPage and has to stand directly before it; watermark output placed
// between them would come into the middle of the attribute list.
constexpr CommandScript kPageEndBody[] = {ScriptCmd(SCRIPT_OP_IF, &kWatermark), ScriptCmd(SCRIPT_OP_IF, &kCopyCount),
                                          ScriptCmd(SCRIPT_OP_TEXT, &kEndPageOp), ScriptCmd(SCRIPT_OP_END)};
constexpr IfOperand kPageEnd = {kMacroMode0, kPageEndBody, nullptr};

}  // namespace

// Each exported script is one or more conditions, so a script whose conditions fail is still valid
// and writes nothing.
const CommandScript ModelJobStartScript[] = {ScriptCmd(SCRIPT_OP_IF, &kJobStart), ScriptCmd(SCRIPT_OP_END)};
const CommandScript ModelJobEndScript[] = {ScriptCmd(SCRIPT_OP_IF, &kJobEnd), ScriptCmd(SCRIPT_OP_END)};
const CommandScript ModelAltEndScript[] = {ScriptCmd(SCRIPT_OP_IF, &kAltEnd), ScriptCmd(SCRIPT_OP_END)};
// The three conditions are tested one after another. With iMacroMode 0 the page is opened and then
// the macro executed if iMacroID is set; with iMacroMode 1 only the header step can apply, on the
// first page of the job.
const CommandScript ModelPageStartScript[] = {ScriptCmd(SCRIPT_OP_IF, &kPageStart),
                                              ScriptCmd(SCRIPT_OP_IF, &kMacroHeaderPageOp),
                                              ScriptCmd(SCRIPT_OP_IF, &kExecMacro), ScriptCmd(SCRIPT_OP_END)};
// Has the same iMacroMode 0 test as the page set-up, so EndPage is written exactly in the mode
// that wrote BeginPage.
const CommandScript ModelPageEndScript[] = {ScriptCmd(SCRIPT_OP_IF, &kPageEnd), ScriptCmd(SCRIPT_OP_END)};
