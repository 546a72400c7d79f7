// The command-script interpreter: list control, texts, settings as text and PCL XL bytes, loops, calls,
// spooler records framed and unframed, and the snapshot stack.
#include <gtest/gtest.h>

#include <pclxl/script.h>
#include <settings/addon.h>

#include <cstring>
#include <functional>
#include <vector>

#include "xl_fixture.h"

namespace {

using xltest::g_sink;
using xltest::header;
using xltest::hex;

// The length is taken up to the first zero byte, so a text that has to contain a zero byte can't
// be built with this helper.
constexpr CommandText text(const char* s, DWORD language = SCRIPT_LANG_PJL) {
  return {0, s, (DWORD)std::char_traits<char>::length(s), language};
}
// Closes a text table that carries no count. The SELECT_TEXT cases index kSelect, which has three
// entries before this one, with 3, 100000 and -1 and expect no output for any of them.
constexpr CommandText kEndText = {0, nullptr, 0, SCRIPT_LANG_END};

// A reference is a record kind plus a byte offset into that record. The value is read while the
// script runs, so one constant operand gives different output as a case changes iCopies.
constexpr SettingRef kCopies = {SCRIPT_REF_SETTINGS, offsetof(DriverDevmode, iCopies)};
constexpr SettingRef kOrientation = {SCRIPT_REF_SETTINGS, offsetof(DriverDevmode, iOrientation)};
// The device header is addressed by literal offsets here and on the next line, so they have to
// follow any change of its layout. The "device header field" and "8-bit string setting" cases
// check them by setting cPagesStarted and szDocumentName and reading them back through these
// references.
constexpr SettingRef kPagesStarted = {SCRIPT_REF_PDEV, 0x48};
constexpr SettingRef kDocumentName = {SCRIPT_REF_PDEV, 0xEC};
constexpr SettingRef kMacroName = {SCRIPT_REF_SETTINGS, offsetof(DriverDevmode, szMacro)};
constexpr SettingRef kJobFinishType = {SCRIPT_REF_MODEL_BLOCK, offsetof(DevmodeModelBlock, iJobFinishType)};
constexpr SettingRef kPrinterMemory = {SCRIPT_REF_DEVICE_BLOCK, offsetof(DevmodeDeviceBlock, iPrinterMemory)};

constexpr CommandText kA = text("a"), kB = text("b"), kX = text("x"), kPlain = text("");
constexpr TextOperand kTextA = {&kA, {}}, kTextB = {&kB, {}}, kTextX = {&kX, {}};
constexpr TextOperand kDecimalCopies = {&kPlain, kCopies};

// Expressions are word arrays closed by EXPR_END. A lone constant is enough here: 1 or 0 as an IF
// condition, 1 and 3 as the bounds of a loop.
constexpr EXPRWORD kTrue[] = {1, EXPR_END};
constexpr EXPRWORD kFalse[] = {0, EXPR_END};
constexpr EXPRWORD kOne[] = {1, EXPR_END}, kThree[] = {3, EXPR_END};

// The text after STOP is a tripwire: no expected output of the interpreter cases has an "x", so a
// STOP that fails to end the list shows up at once.
const CommandScript kThenStop[] = {ScriptCmd(SCRIPT_OP_TEXT, &kTextA), ScriptCmd(SCRIPT_OP_STOP),
                                   ScriptCmd(SCRIPT_OP_TEXT, &kTextX)};
const CommandScript kDecimalThenStop[] = {ScriptCmd(SCRIPT_OP_SETTING_DECIMAL, &kDecimalCopies),
                                          ScriptCmd(SCRIPT_OP_STOP)};
const CommandScript kDecimal[] = {ScriptCmd(SCRIPT_OP_SETTING_DECIMAL, &kDecimalCopies), ScriptCmd(SCRIPT_OP_END)};
// The operand holds the condition, the list for true and the list for false, in that order.
const IfOperand kIfStop = {kTrue, kThenStop, nullptr};
const IfOperand kElseStop = {kFalse, nullptr, kThenStop};
// The condition is false and the list for false is NULL, so the script has to carry on with the
// next command without touching the other list.
const IfOperand kIfNullBranch = {kFalse, kThenStop, nullptr};
const CallListOperand kCallStop = {kThenStop};
// The operand holds the loop variable, start, step, limit and body. The body prints the variable
// itself, so the output shows every pass: start 1, step 1 and limit 3 give "123".
const ForOperand kForUp = {kCopies, kOne, 1, kThree, kDecimal};
const ForOperand kForDown = {kCopies, kThree, -1, kOne, kDecimal};
// Step 0 never moves the variable from 3 towards the limit 1. One pass is expected, writing "3",
// rather than an endless loop.
const ForOperand kForStepZero = {kCopies, kThree, 0, kOne, kDecimal};
// With a positive step the start 3 is already past the limit 1, so the body must not run even
// once.
const ForOperand kForNone = {kCopies, kThree, 1, kOne, kDecimal};
const ForOperand kForStop = {kCopies, kOne, 1, kThree, kDecimalThenStop};

constexpr CommandText kSelect[] = {text("zero"), text(""), text("two"), kEndText};
constexpr TextOperand kSelectByCopies = {kSelect, kCopies};
constexpr CommandText kFormatPercent = text("Q=%%"), kFormatD = text("Q=%d\r\n");
// The second number after the text selects the mode. Mode 0 formats without a value, so "%%"
// becomes a single "%"; mode 1 puts the setting in place of "%d"; mode 2 is expected to write
// nothing.
constexpr PjlFormatOperand kPjlMode0 = {&kFormatPercent, 0, 0, 0, {}};
constexpr PjlFormatOperand kPjlMode1 = {&kFormatD, 0, 1, 0, kCopies};
constexpr PjlFormatOperand kPjlMode2 = {&kFormatD, 0, 2, 0, kCopies};
// For the attribute opcodes the text is the one-byte attribute id that follows the value, and its
// language marks the output as PCL XL, which is what makes the interpreter switch languages.
constexpr CommandText kOrientationId = text("\x28", SCRIPT_LANG_PCLXL), kUnitsId = text("\x89", SCRIPT_LANG_PCLXL);
constexpr TextOperand kUbyteOrientation = {&kOrientationId, kOrientation};
constexpr TextOperand kUint16Copies = {&kUnitsId, kCopies};
// The raw opcodes write just the bytes of the value, without a type tag or an attribute id, so
// there is no text to give.
constexpr TextOperand kRawCopies = {nullptr, kCopies};
constexpr TextOperand kDecimalPages = {&kPlain, kPagesStarted};
constexpr TextOperand kDocumentString = {&kPlain, kDocumentName};
constexpr TextOperand kDecimalJobFinish = {&kPlain, kJobFinishType};
constexpr TextOperand kDecimalMemory = {&kPlain, kPrinterMemory};
// An INT takes four bytes, so reading one two bytes before the end of the record would run two
// bytes past it. The expected result is 0 instead of a stray value.
constexpr TextOperand kDecimalOutside = {&kPlain, {SCRIPT_REF_SETTINGS, DEVMODE_TOTAL_SIZE - 2}};
constexpr TextOperand kDecimalBadKind = {&kPlain, {4, 0}};
constexpr CommandText kLineText = text("@PJL X\r\n");
constexpr TextOperand kLine = {&kLineText, {}};

// Appends the END that the interpreter needs to find the end of the array, since it gets a bare
// pointer and no count. Cases about END itself build their list by hand.
std::vector<CommandScript> list(std::initializer_list<CommandScript> commands) {
  std::vector<CommandScript> v(commands);
  v.push_back(ScriptCmd(SCRIPT_OP_END));
  return v;
}

class Scripts : public ::testing::Test {
 protected:
  // The device is built from the instance, so the instance has to be declared first; it is then
  // also destroyed after the device.
  xltest::TestInstance instance;
  xltest::TestDevice device{instance.get()};
  void TearDown() override {
    // Tests leave snapshots on the stack and may end with the output error set. XlClearOutputError
    // takes no device, so that error would otherwise carry over into the next test.
    XlSnapshotReleaseAll(device.get());
    XlClearOutputError();
  }
  // Runs a list over the working settings; the bytes it wrote.
  std::string run(const std::vector<CommandScript>& commands, INT* pResult = nullptr, BOOL fFramed = FALSE) {
    // The callers compare the whole sink, so they depend on each opening starting with an empty
    // one. Text may still be buffered when the script returns, hence the flush before the sink is
    // read.
    device.openToSink(fFramed);
    INT result = XlRunScript(commands.data(), device.get(), device.settings(), nullptr);
    if (pResult) *pResult = result;
    EXPECT_TRUE(XlStreamFlush(device.main(), FALSE));
    return g_sink;
  }
};

// Runs each list from a known state and checks both its bytes and its result. A list that reaches
// its end gives 2, while a STOP inside an IF branch ends the calling list as well and gives 0.
// CALL_LIST and FOR confine a STOP to their own sub-list, so the "b" after them is still written.
TEST_F(Scripts, Interpreter) {
  struct Case {
    const char* name;
    std::vector<CommandScript> commands;
    // Goes into iCopies before the run. Most operands read that field, so this is the input value
    // of the case.
    INT copies;
    std::string expected;
    INT result;
  };
  // Numbers are written low byte first: 600 is 0x0258 and gives 58 02, and raw 16 keeps just the
  // low half of 0x10258, giving the same two bytes. "FOR up" starts with iCopies 9 and prints it
  // again after the loop, so "1239" shows the loop variable being restored. In the mixed case the
  // PJL line needs no prefix, the attribute is preceded by the ENTER LANGUAGE line, and the second
  // PJL line by the escape sequence that leaves PCL XL.
  const Case cases[] = {
      {"text", list({ScriptCmd(SCRIPT_OP_TEXT, &kTextA), ScriptCmd(SCRIPT_OP_TEXT, &kTextB)}), 0, "ab", 2},
      {"END ends the list", {ScriptCmd(SCRIPT_OP_TEXT, &kTextA), ScriptCmd(SCRIPT_OP_END),
                             ScriptCmd(SCRIPT_OP_TEXT, &kTextB)}, 0, "a", 2},
      {"STOP in IF ends the script", list({ScriptCmd(SCRIPT_OP_IF, &kIfStop), ScriptCmd(SCRIPT_OP_TEXT, &kTextB)}),
       0, "a", 0},
      {"STOP in ELSE ends the script", list({ScriptCmd(SCRIPT_OP_IF, &kElseStop), ScriptCmd(SCRIPT_OP_TEXT, &kTextB)}),
       0, "a", 0},
      {"a NULL branch does nothing", list({ScriptCmd(SCRIPT_OP_IF, &kIfNullBranch), ScriptCmd(SCRIPT_OP_TEXT, &kTextB)}),
       0, "b", 2},
      {"STOP in CALL_LIST ends the sub-list", list({ScriptCmd(SCRIPT_OP_CALL_LIST, &kCallStop),
                                                    ScriptCmd(SCRIPT_OP_TEXT, &kTextB)}), 0, "ab", 2},
      {"STOP in FOR ends the pass", list({ScriptCmd(SCRIPT_OP_FOR, &kForStop), ScriptCmd(SCRIPT_OP_TEXT, &kTextB)}),
       9, "123b", 2},
      {"FOR up", list({ScriptCmd(SCRIPT_OP_FOR, &kForUp), ScriptCmd(SCRIPT_OP_SETTING_DECIMAL, &kDecimalCopies)}), 9,
       "1239", 2},
      {"FOR down", list({ScriptCmd(SCRIPT_OP_FOR, &kForDown)}), 9, "321", 2},
      {"FOR with step 0 runs once", list({ScriptCmd(SCRIPT_OP_FOR, &kForStepZero)}), 9, "3", 2},
      {"FOR past its limit", list({ScriptCmd(SCRIPT_OP_FOR, &kForNone)}), 9, "", 2},
      {"SELECT_TEXT 0", list({ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectByCopies)}), 0, "zero", 2},
      {"SELECT_TEXT empty entry", list({ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectByCopies)}), 1, "", 2},
      {"SELECT_TEXT 2", list({ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectByCopies)}), 2, "two", 2},
      {"SELECT_TEXT at the end entry", list({ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectByCopies)}), 3, "", 2},
      {"SELECT_TEXT far out", list({ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectByCopies)}), 100000, "", 2},
      {"SELECT_TEXT negative", list({ScriptCmd(SCRIPT_OP_SELECT_TEXT, &kSelectByCopies)}), -1, "", 2},
      {"PJL_FORMAT 0", list({ScriptCmd(SCRIPT_OP_PJL_FORMAT, &kPjlMode0)}), 3, "Q=%", 2},
      {"PJL_FORMAT 1", list({ScriptCmd(SCRIPT_OP_PJL_FORMAT, &kPjlMode1)}), 3, "Q=3\r\n", 2},
      {"PJL_FORMAT 2", list({ScriptCmd(SCRIPT_OP_PJL_FORMAT, &kPjlMode2)}), 3, "", 2},
      {"decimal", list({ScriptCmd(SCRIPT_OP_SETTING_DECIMAL, &kDecimalCopies)}), -45, "-45", 2},
      {"ubyte attribute", list({ScriptCmd(SCRIPT_OP_UBYTE_ATTR, &kUbyteOrientation)}), 0, "\xC0\x01\xF8\x28", 2},
      {"uint16 attribute", list({ScriptCmd(SCRIPT_OP_UINT16_ATTR, &kUint16Copies)}), 600, "\xC1\x58\x02\xF8\x89", 2},
      {"raw 16", list({ScriptCmd(SCRIPT_OP_RAW16, &kRawCopies)}), 0x10258, "\x58\x02", 2},
      {"raw 32", list({ScriptCmd(SCRIPT_OP_RAW32, &kRawCopies)}), 0x4030201, "\x01\x02\x03\x04", 2},
      {"opcodes without action", list({ScriptCmd(3), ScriptCmd(9), ScriptCmd(10), ScriptCmd(11), ScriptCmd(13),
                                       ScriptCmd(15), ScriptCmd(16), ScriptCmd(SCRIPT_OP_TEXT, &kTextB)}), 0, "b", 2},
      {"PJL then PCL XL switches once", list({ScriptCmd(SCRIPT_OP_TEXT, &kLine),
                                              ScriptCmd(SCRIPT_OP_UBYTE_ATTR, &kUbyteOrientation),
                                              ScriptCmd(SCRIPT_OP_TEXT, &kLine)}),
       0, "@PJL X\r\n@PJL ENTER LANGUAGE=PCLXL\n\xC0\x01\xF8\x28\x1b%-12345X@PJL X\r\n", 2},
      {"device header field", list({ScriptCmd(SCRIPT_OP_SETTING_DECIMAL, &kDecimalPages)}), 0, "4", 2},
      {"8-bit string setting", list({ScriptCmd(SCRIPT_OP_SETTING_STRING, &kDocumentString)}), 0, "Report", 2},
      {"model block", list({ScriptCmd(SCRIPT_OP_SETTING_DECIMAL, &kDecimalJobFinish)}), 0, "2", 2},
      {"device block", list({ScriptCmd(SCRIPT_OP_SETTING_DECIMAL, &kDecimalMemory)}), 0, "48", 2},
      {"outside the record reads 0", list({ScriptCmd(SCRIPT_OP_SETTING_DECIMAL, &kDecimalOutside)}), 0, "0", 2},
      {"another kind reads 0", list({ScriptCmd(SCRIPT_OP_SETTING_DECIMAL, &kDecimalBadKind)}), 0, "0", 2},
  };
  for (const Case& c : cases) {
    device.settings()->iOrientation = 1;
    device.settings()->iCopies = c.copies;
    // The model and device blocks lie inside the settings record at fixed offsets from its start,
    // so the script reaches them through the same pointer that it gets for the settings.
    reinterpret_cast<DevmodeModelBlock*>(reinterpret_cast<BYTE*>(device.settings()) + DEVMODE_MODEL_BLOCK_OFFSET)
        ->iJobFinishType = 2;
    reinterpret_cast<DevmodeDeviceBlock*>(reinterpret_cast<BYTE*>(device.settings()) + DEVMODE_DOCUMENT_END)
        ->iPrinterMemory = 48;
    device->cPagesStarted = 4;
    std::strcpy(device->szDocumentName, "Report");
    // Starting without a language keeps switch bytes out of the single-opcode cases: the "ubyte
    // attribute" case expects its four bytes and no ENTER LANGUAGE line before them.
    device.main()->dwLanguage = XL_LANG_NONE;
    // No case expects -1, so a result that was never stored can't pass by chance.
    INT result = -1;
    EXPECT_EQ(hex(run(c.commands, &result)), hex(c.expected)) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    // The check is chosen by the case name, so a new loop case takes part only if its name
    // contains FOR.
    if (std::string(c.name).find("FOR") != std::string::npos) {
      EXPECT_EQ(device.settings()->iCopies, c.copies) << c.name << ": the loop variable gets its value back";
    }
  }
}

TEST_F(Scripts, AnUnterminatedStringSettingStopsAtTheEndOfItsBlock) {
  std::memset(device.settings(), 'w', DEVMODE_TOTAL_SIZE);  // no terminator anywhere in the record
  // Three bytes before the end of the record leaves room for exactly "www". A longer result would
  // mean that the string was read past the record in search of a terminator.
  const TextOperand lastBytes = {&kPlain, {SCRIPT_REF_SETTINGS, DEVMODE_TOTAL_SIZE - 3}};
  EXPECT_EQ(run(list({ScriptCmd(SCRIPT_OP_SETTING_STRING, &lastBytes)})), "www");
}

// The flags are bits carried in the operand pointer itself, not behind it. 5 (4 + 1) turns the
// snapshot copy off and 4 turns it on; 7 followed by 3 leaves it off, so 3, which lacks the 4,
// doesn't turn it back on. 6 (4 + 2) copies the working settings into the last-sent copy.
TEST_F(Scripts, FlagsSwitchTheCopyAndCopyTheSettings) {
  run(list({ScriptCmd(SCRIPT_OP_FLAGS, reinterpret_cast<const void*>(5))}));
  EXPECT_FALSE(device->core.fCopySnapshot);
  run(list({ScriptCmd(SCRIPT_OP_FLAGS, reinterpret_cast<const void*>(4))}));
  EXPECT_TRUE(device->core.fCopySnapshot);
  run(list({ScriptCmd(SCRIPT_OP_FLAGS, reinterpret_cast<const void*>(7)),
            ScriptCmd(SCRIPT_OP_FLAGS, reinterpret_cast<const void*>(3))}));
  EXPECT_FALSE(device->core.fCopySnapshot);
  // The fill wipes out whatever earlier runs left in the last-sent copy, so equality can only come
  // from the copy made by the next run.
  std::memset(XlLastSentSettings(device.get()), 0xFF, DEVMODE_TOTAL_SIZE);
  run(list({ScriptCmd(SCRIPT_OP_FLAGS, reinterpret_cast<const void*>(6))}));
  EXPECT_EQ(std::memcmp(XlLastSentSettings(device.get()), device.settings(), DEVMODE_TOTAL_SIZE), 0);
}

// Calls of add-on modules and of the host, with their arguments.
struct Call {
  // The pointers are kept for comparison alone and own nothing. Module calls fill all six
  // arguments; host calls fill three and leave the others 0.
  const DriverInstance* pInstance;
  LPVOID pPdev;
  DriverDevmode* pSettings;
  INT_PTR args[6];
};
// The callbacks are plain function pointers without a context of their own, so they record into a
// global, which the test has to clear before its run.
std::vector<Call> g_calls;

void pageAction(const DriverInstance* pInstance, LPVOID pPdev, DriverDevmode* pSettings, INT iArgument,
                DWORD dwModuleId, INT iRequest, INT cPagesStarted, LPVOID pDocumentPart, LPVOID pDevicePart) {
  g_calls.push_back({pInstance, pPdev, pSettings,
                     {iArgument, (INT_PTR)dwModuleId, iRequest, cPagesStarted, (INT_PTR)pDocumentPart,
                      (INT_PTR)pDevicePart}});
}

void hostCall(const DriverInstance* pInstance, LPVOID pPdev, DriverDevmode* pSettings, INT_PTR a, INT_PTR b,
              INT_PTR c) {
  g_calls.push_back({pInstance, pPdev, pSettings, {a, b, c, 0, 0, 0}});
}

TEST_F(Scripts, ModuleAndHostCallsReachTheirTargets) {
  // An instance with two add-on entries: one without a page action, then module 5151 with one.
  std::vector<BYTE> memory(sizeof(DriverInstance) + 2 * sizeof(AddOnEntry), 0);
  // The add-on entries live in the same allocation as the instance, which is why the buffer is
  // sized for the instance plus two entries. Raising cAddOns means enlarging the buffer too.
  auto* pInstance = reinterpret_cast<DriverInstance*>(memory.data());
  // Starts from the fixture's real instance so that the device finds everything else it needs,
  // then replaces just the add-on list and the host callback.
  std::memcpy(pInstance, instance.get(), sizeof(DriverInstance));
  pInstance->cAddOns = 2;
  pInstance->pfnScriptCallback = hostCall;
  AddOnModuleTable other{}, addon{};
  other.dwModuleId = 6969;
  addon.dwModuleId = MODULE_ID_JOB_ADDON;
  addon.pfnPageAction = pageAction;
  AddOnEntry* entries = CfgAddOnEntries(pInstance);
  entries[0].pTable = &other;
  entries[1].pTable = &addon;
  // The offsets count from the start of the settings record. The page action is expected to get
  // them as ready pointers, record + 2000 and record + 2900.
  entries[1].cbDocumentOffset = 2000;
  entries[1].cbDeviceOffset = 2900;
  device->pInstance = pInstance;
  device->cPagesStarted = 3;

  // Three ways to look up a module: one with a page action, an id that matches no entry, and an
  // entry whose table has no page action. The last two must be passed over silently, so two calls
  // remain, one module call and the host call.
  const ModuleCallOperand call = {4, MODULE_ID_JOB_ADDON, 1}, absent = {4, 1234, 1}, noHook = {0, 6969, 2};
  const HostCallOperand host = {0, 11, 22};
  g_calls.clear();
  run(list({ScriptCmd(SCRIPT_OP_MODULE_CALL, &call), ScriptCmd(SCRIPT_OP_MODULE_CALL, &absent),
            ScriptCmd(SCRIPT_OP_MODULE_CALL, &noHook), ScriptCmd(SCRIPT_OP_HOST_CALL, &host)}));
  ASSERT_EQ(g_calls.size(), 2u);
  BYTE* record = reinterpret_cast<BYTE*>(device.settings());
  EXPECT_EQ(g_calls[0].pInstance, pInstance);
  EXPECT_EQ(g_calls[0].pPdev, XlPdevOf(device.get()));
  EXPECT_EQ(g_calls[0].pSettings, device.settings());
  EXPECT_EQ(std::vector<INT_PTR>(g_calls[0].args, g_calls[0].args + 6),
            (std::vector<INT_PTR>{4, MODULE_ID_JOB_ADDON, 1, 3, (INT_PTR)(record + 2000), (INT_PTR)(record + 2900)}));
  // 11 and 22 come from the operand; the 3 is the count of started pages set above.
  EXPECT_EQ(std::vector<INT_PTR>(g_calls[1].args, g_calls[1].args + 3), (std::vector<INT_PTR>{11, 22, 3}));
  // The copied instance lives in a local buffer that is freed when the test returns, while
  // TearDown still uses the device, so the device has to get its own instance back first.
  device->pInstance = instance.get();
}

// Spooler records of every type; the soft-font removals they cause are counted.
int g_fontResets = 0;
// Takes the place of the device's soft-font removal, so that a test can count the removals without
// any fonts being present.
void countReset(XlDevice*) { ++g_fontResets; }

class Records : public Scripts {
 protected:
  void SetUp() override {
    device->core.pfnRemoveSoftFonts = countReset;
    g_fontResets = 0;
    // Two UTF-16 characters and the terminator make 6 bytes, the length that the string records
    // report.
    std::memcpy(device.settings()->szMacro, u"M1", 6);
  }
};

const CommandScript kSubText[] = {ScriptCmd(SCRIPT_OP_TEXT, &kTextX), ScriptCmd(SCRIPT_OP_END)};
// The arguments are ordered by how often the cases need them and not as in the operand, where the
// reference comes before the value.
SpoolerRecordOperand record(DWORD type, INT value = 0, SettingRef ref = kMacroName, const CommandScript* pSub = nullptr) {
  return {type, ref, value, pSub};
}

// Checks every record type in both modes. Framed output carries a header with type and number,
// followed by the string for the string types; unframed output keeps only what a sub-list writes.
// The side effects don't depend on the mode, so both runs expect the same count of font removals.
TEST_F(Records, EveryTypeFramedAndUnframed) {
  std::string macro(reinterpret_cast<const char*>(u"M1"), 6);
  struct Case {
    const char* name;
    // A string record writes the byte length as its number, 6 for "M1". With the negative offset
    // -3 no string is read and the offset itself goes into the header. Type 4 without a snapshot
    // writes its header but doesn't run its sub-list, so no "x" appears.
    SpoolerRecordOperand op;
    std::string framed;  // after the opening empty data record is given back
    std::string plain;
    int fontResets;
  } cases[] = {
      {"0 string", record(0), header(0, 6) + macro, "", 0},
      {"0 negative offset", record(0, 0, {SCRIPT_REF_SETTINGS, -3}), header(0, (DWORD)-3), "", 0},
      {"6 string", record(6), header(6, 6) + macro, "", 0},
      {"8 string", record(8), header(8, 6) + macro, "", 0},
      {"1 pushes a snapshot", record(1), header(1, 0), "", 1},
      {"2 resets fonts", record(2), header(2, 0), "", 1},
      {"3 drops", record(3, 1), header(3, 1), "", 0},
      {"4 without its snapshot", record(4, 1, kMacroName, kSubText), header(4, 1), "", 0},
      {"5 runs its sub-list first", record(5, 0, kMacroName, kSubText), header(15, 1) + "x" + header(5, 6) + macro,
       "x", 0},
      {"7 nothing", record(7), "", "", 0},
      {"9", record(9, 77), header(9, 77), "", 0},
      {"10 resets fonts with its code", record(10, 3), "", "", 1},
      {"10 with another code", record(10, 5), "", "", 0},
      {"11 code", record(11, 9), "", "", 0},
      {"12 code", record(12, 9), "", "", 0},
      {"13 code", record(13, 9), "", "", 0},
      {"14 word", record(14, 8), "", "", 0},
  };
  for (BOOL framed : {TRUE, FALSE}) {
    for (const Case& c : cases) {
      // The type 1 case leaves a snapshot behind, and the type 4 case depends on finding none.
      XlSnapshotReleaseAll(device.get());
      XlInitFramedMode(device.get());  // codes back to 1
      g_fontResets = 0;
      std::string out = run(list({ScriptCmd(SCRIPT_OP_FRAMED_RECORD, &c.op)}), nullptr, framed);
      EXPECT_EQ(hex(out), hex(framed ? c.framed : c.plain)) << c.name << (framed ? " framed" : " plain");
      EXPECT_EQ(g_fontResets, c.fontResets) << c.name;
    }
  }
  // Types 11, 12 and 13 set the codes of types 2, 1 and 4.
  const SpoolerRecordOperand for2 = record(11, 5), for1 = record(12, 6), for4 = record(13, 7), word = record(14, 8);
  run(list({ScriptCmd(SCRIPT_OP_FRAMED_RECORD, &for2), ScriptCmd(SCRIPT_OP_FRAMED_RECORD, &for1),
            ScriptCmd(SCRIPT_OP_FRAMED_RECORD, &for4), ScriptCmd(SCRIPT_OP_FRAMED_RECORD, &word)}));
  // The slots follow the record types 1, 2 and 4, not the order of the records 11, 12 and 13 that
  // set them: type 12 fills slot 0 and type 11 slot 1.
  EXPECT_EQ(device->core.aiFontResetCodes[0], 6);
  EXPECT_EQ(device->core.aiFontResetCodes[1], 5);
  EXPECT_EQ(device->core.aiFontResetCodes[2], 7);
  EXPECT_EQ(device->core.iRecord14, 8);
}

TEST_F(Records, SnapshotsPushShareReplayAndDrop) {
  const SpoolerRecordOperand push = record(1), replay = record(4, 1, kMacroName, kSubText), drop = record(3, 0);
  const SpoolerRecordOperand noResetFor1 = record(12, 0);
  const TextOperand decimal = kDecimalCopies;
  // Operands and sub-lists are linked by bare pointers, so these locals have to stay alive until
  // the last run that replays them.
  const CommandScript sub[] = {ScriptCmd(SCRIPT_OP_SETTING_DECIMAL, &decimal), ScriptCmd(SCRIPT_OP_END)};
  const SpoolerRecordOperand replayCopies = record(4, 1, kMacroName, sub);

  // Both pushes see identical settings, so the stack gets two entries that point to one snapshot
  // with a reference count of 2.
  device.settings()->iCopies = 5;
  std::string out = run(list({ScriptCmd(SCRIPT_OP_FRAMED_RECORD, &noResetFor1),
                              ScriptCmd(SCRIPT_OP_FRAMED_RECORD, &push), ScriptCmd(SCRIPT_OP_FRAMED_RECORD, &push)}),
                        nullptr, TRUE);
  EXPECT_EQ(g_fontResets, 0);  // code 0 for type 1
  ASSERT_EQ(device->core.cSnapshotStack, 2);
  EXPECT_EQ(device->core.ppSnapshotStack[0], device->core.ppSnapshotStack[1]);
  EXPECT_EQ(device->core.ppSnapshotStack[0]->cReferences, 2);

  // The replay runs its sub-list with the snapshot's settings and copies them into the last-sent copy.
  device.settings()->iCopies = 6;
  std::memset(XlLastSentSettings(device.get()), 0xFF, DEVMODE_TOTAL_SIZE);
  out = run(list({ScriptCmd(SCRIPT_OP_FRAMED_RECORD, &replayCopies)}), nullptr, TRUE);
  // The sub-list prints 5, the value in the snapshot, although the working settings hold 6 by now.
  // Its one byte goes out as a data record before the type 4 header.
  EXPECT_EQ(hex(out), hex(header(15, 1) + "5" + header(4, 1)));
  EXPECT_EQ(XlLastSentSettings(device.get())->iCopies, 5);
  // Record 12 changed the code of type 1 alone, so the replay still removes the soft fonts once.
  EXPECT_EQ(g_fontResets, 1);

  // A different snapshot, then drops: the shared one lives while one entry holds it.
  run(list({ScriptCmd(SCRIPT_OP_FRAMED_RECORD, &push)}), nullptr, TRUE);
  // iCopies is 6 at this push, so the settings differ from the stored snapshot and a separate one
  // is made.
  ASSERT_EQ(device->core.cSnapshotStack, 3);
  EXPECT_NE(device->core.ppSnapshotStack[2], device->core.ppSnapshotStack[0]);
  run(list({ScriptCmd(SCRIPT_OP_FRAMED_RECORD, &drop)}), nullptr, TRUE);  // the top
  // Entries are numbered from 1 at the bottom, and 0 stands for the top. This drops the bottom
  // entry, which leaves one reference to the shared snapshot.
  XlSnapshotDrop(device.get(), 1);
  ASSERT_EQ(device->core.cSnapshotStack, 1);
  EXPECT_EQ(device->core.ppSnapshotStack[0]->cReferences, 1);
  EXPECT_EQ(XlSnapshotGet(device.get(), 0)->iCopies, 5);
  EXPECT_EQ(XlSnapshotGet(device.get(), 2), nullptr);
  XlSnapshotDrop(device.get(), 5);  // beyond the stack: nothing
  EXPECT_EQ(device->core.cSnapshotStack, 1);
  (void)replay;
}

TEST_F(Records, SnapshotsMoveToANewDeviceSharingAgain) {
  xltest::TestDevice other(instance.get());
  DriverDevmode* s = device.settings();
  // The third push matches the first and not its neighbour, so sharing has to search the whole
  // stack. The final value 3 is pushed once here and 30 times below, which gives 34 entries and 31
  // references to that snapshot.
  for (INT copies : {1, 2, 1, 3}) {
    s->iCopies = copies;
    ASSERT_TRUE(XlSnapshotPush(device.get(), s));
  }
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(XlSnapshotPush(device.get(), s));  // the stack grows past 25
  // The target already holds an entry of its own. A count of 34 after the move, and not 35, shows
  // that the move replaces the target's stack instead of adding to it.
  s->iCopies = 9;
  ASSERT_TRUE(XlSnapshotPush(other.get(), s));
  XlSnapshotMove(other.get(), device.get());
  ASSERT_EQ(other->core.cSnapshotStack, 34);
  EXPECT_EQ(XlSnapshotGet(other.get(), 1)->iCopies, 1);
  EXPECT_EQ(XlSnapshotGet(other.get(), 2)->iCopies, 2);
  EXPECT_EQ(XlSnapshotGet(other.get(), 4)->iCopies, 3);
  EXPECT_EQ(other->core.ppSnapshotStack[0], other->core.ppSnapshotStack[2]);
  EXPECT_EQ(other->core.ppSnapshotStack[0]->cReferences, 2);
  EXPECT_EQ(other->core.ppSnapshotStack[3]->cReferences, 31);
  // TearDown releases the snapshots of the fixture's device only, so this second device is emptied
  // here.
  XlSnapshotReleaseAll(other.get());
  EXPECT_EQ(other->core.cSnapshotStack, 0);
}

TEST_F(Records, FramedModeFollowsTheModel) {
  // Spoils the state first, so that the values checked below must have been set by
  // XlInitFramedMode.
  device->core.fFramed = FALSE;
  device->core.aiFontResetCodes[1] = 7;
  XlInitFramedMode(device.get());
  EXPECT_TRUE(device->core.fFramed);
  EXPECT_EQ(device->core.aiFontResetCodes[1], 1);
  EXPECT_EQ(device->core.iRecord14, 3);
}

TEST_F(Scripts, WritesAfterAFailureAreRefusedButTheListIsWalked) {
  // Calls the interpreter directly, because run() expects its flush to succeed. The script still
  // reports that it is done; the failure shows only in XlOutputError and in the empty sink.
  device.openToSink(FALSE);
  device->core.fOutputAbort = TRUE;
  const std::vector<CommandScript> commands = list({ScriptCmd(SCRIPT_OP_TEXT, &kTextA), ScriptCmd(SCRIPT_OP_FOR, &kForUp)});
  device.settings()->iCopies = 0;
  EXPECT_EQ(XlRunScript(commands.data(), device.get(), device.settings(), nullptr), XL_SCRIPT_DONE);
  EXPECT_TRUE(XlOutputError());
  EXPECT_EQ(g_sink, "");
}

}  // namespace
