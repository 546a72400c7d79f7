// The core's expression evaluator: the operators it shares with the settings evaluator and its own
// raw-offset loads and stores, argument, literal and platform words, all inside their records.
#include <gtest/gtest.h>

#include <pclxl/script.h>

#include <climits>
#include <cstring>
#include <vector>

#include "xl_fixture.h"

namespace {

// Runs lists of expression words through XlEvaluateExpression and compares the integer left at the
// end with an expected one. Records supplies the data the words read: a primary record, a
// secondary record and the defaults held by the instance, with different values at the same
// offset. The tables pair a word list with its result, first for operators and locator loads, then
// for raw-offset words. Stores change the primary record, so a Records object serves one case and
// is then dropped.
constexpr EXPRWORD kOrientation = LOCATOR_OF_DOCUMENT(iOrientation);
constexpr EXPRWORD kCopies = LOCATOR_OF_DOCUMENT(iCopies);
constexpr EXPRWORD kJobFinishType = LOCATOR_OF_MODEL(iJobFinishType);
constexpr EXPRWORD kPrinterMemory = LOCATOR_OF_DEVICE(iPrinterMemory);
constexpr EXPRWORD kBeyondRecord = MAKE_LOCATOR(LOCATOR_TAG_MODEL, 1144);
constexpr INT kCopiesOffset = offsetof(DriverDevmode, iCopies);
constexpr INT kOrientationOffset = offsetof(DriverDevmode, iOrientation);
constexpr INT kFileNameOffset = offsetof(DriverDevmode, szFileName);  // an 8-bit text for the string cases
// Offset of the last valid byte, used to probe the bounds. A four-byte load at kLastByte - 2
// covers three bytes of the record and one beyond it, so it must read 0, while a byte load at
// kLastByte is still inside.
constexpr INT kLastByte = DEVMODE_TOTAL_SIZE - 1;

// The copies field differs in the three records, 0x4321 in the defaults, 0x30201 in the primary
// and 0x0807 in the secondary, so a load from the wrong record gives a wrong number instead of
// passing by chance.
struct Records {
  xltest::TestInstance instance;
  std::vector<BYTE> primary, secondary;
  Records() {
    PoolInit();
    BYTE* defaults = reinterpret_cast<BYTE*>(instance->pDefaultDevmode);
    std::memset(defaults, 0, DEVMODE_TOTAL_SIZE);
    // Set byte by byte, low byte first: a byte load gives 0x21 and a 16-bit load gives 0x4321.
    defaults[kCopiesOffset] = 0x21;
    defaults[kCopiesOffset + 1] = 0x43;
    primary.assign(DEVMODE_TOTAL_SIZE, 0);
    secondary.assign(DEVMODE_TOTAL_SIZE, 0);
    at<INT>(primary, kOrientationOffset) = 1;
    // The bytes in memory are 01 02 03 00, so the width of a load shows in its result: 1 for a
    // byte, 0x201 for 16 bits, 0x30201 for 32.
    at<INT>(primary, kCopiesOffset) = 0x30201;
    at<INT>(primary, DEVMODE_DOCUMENT_END + offsetof(DevmodeDeviceBlock, iPrinterMemory)) = 64;
    at<INT>(primary, DEVMODE_MODEL_BLOCK_OFFSET + offsetof(DevmodeModelBlock, iJobFinishType)) = 2;
    std::memcpy(&primary[kFileNameOffset], "abc", 4);
    at<INT>(secondary, kCopiesOffset) = 0x0807;
    // No terminator is written here. The zero fill above supplies it, which makes the length 5.
    std::memset(&secondary[kFileNameOffset], 'x', 5);
  }
  template <typename T>
  static T& at(std::vector<BYTE>& v, size_t offset) {
    // The caller must keep offset + sizeof(T) within the vector.
    return *reinterpret_cast<T*>(&v[offset]);
  }
  // Points into the vector's storage, so the vectors must not be resized while an evaluation uses
  // them.
  DriverDevmode* p() { return reinterpret_cast<DriverDevmode*>(primary.data()); }
  DriverDevmode* s() { return reinterpret_cast<DriverDevmode*>(secondary.data()); }
  // The default argument 9 is the value the EXPR_ARG case expects back.
  INT eval(const std::vector<EXPRWORD>& words, INT argument = 9) {
    return XlEvaluateExpression(instance.get(), words.data(), p(), s(), argument);
  }
};

TEST(CoreExpressions, SharedOperators) {
  struct Case {
    const char* name;
    std::vector<EXPRWORD> words;
    INT expected;
  };
  std::vector<EXPRWORD> fiftyOne;
  // Pushes 1 to 51 onto a stack that holds 50. The last push is dropped, so the top at the end is
  // 50, not 51.
  for (int i = 1; i <= 51; ++i) fiftyOne.push_back(i);
  fiftyOne.push_back(EXPR_END);
  // The result is the top of the stack at EXPR_END. A binary operator takes its right operand from
  // the top: 5, 3, SUB gives 2. For the division, 0 - 7 = -7 and -7 / 2 = -3. The bit operators
  // add up as (12 & 10) + (12 | 10) + (12 ^ 10) = 8 + 14 + 6 = 28. The secondary load gives 0x0807
  // and, after switching back, the primary orientation adds 1.
  const Case cases[] = {
      {"literal", {1, EXPR_END}, 1},
      {"sub takes b from the top", {5, 3, EXPR_SUB, EXPR_END}, 2},
      {"div truncates toward zero", {0, 7, EXPR_SUB, 2, EXPR_DIV, EXPR_END}, -3},
      {"mod", {7, 2, EXPR_MOD, EXPR_END}, 1},
      {"eq ne", {4, 4, EXPR_EQ, 4, 5, EXPR_NE, EXPR_AND, EXPR_END}, 1},
      {"gt lt", {5, 3, EXPR_GT, 5, 3, EXPR_LT, EXPR_OR, EXPR_END}, 1},
      {"ge le", {5, 5, EXPR_GE, 6, 5, EXPR_LE, EXPR_AND, EXPR_END}, 0},
      {"not", {7, EXPR_NOT, EXPR_END}, 0},
      {"bit operators", {12, 10, EXPR_BITAND, 12, 10, EXPR_BITOR, EXPR_ADD, 12, 10, EXPR_BITXOR, EXPR_ADD, EXPR_END},
       28},
      {"mul", {6, 7, EXPR_MUL, EXPR_END}, 42},
      {"overflowing add wraps", {EXPR_LITERAL, INT_MAX, 1, EXPR_ADD, EXPR_END}, INT_MIN},
      {"smallest int by -1", {EXPR_LITERAL, INT_MIN, EXPR_LITERAL, -1, EXPR_DIV, EXPR_END}, INT_MIN},
      {"zero divisor gives 0", {7, 0, EXPR_DIV, EXPR_END}, 0},
      {"zero modulus gives 0", {7, 0, EXPR_MOD, EXPR_END}, 0},
      {"a full stack ignores pushes", fiftyOne, 50},
      {"empty stack ends with 0", {EXPR_END}, 0},
      {"pop from empty gives 0", {EXPR_ADD, EXPR_END}, 0},
      {"plain job load", {kJobFinishType, 2, EXPR_EQ, EXPR_END}, 1},
      {"document load", {kOrientation, EXPR_END}, 1},
      {"device block load", {kPrinterMemory, EXPR_END}, 64},
      {"secondary load", {EXPR_USE_SECONDARY, kCopies, EXPR_USE_PRIMARY, kOrientation, EXPR_ADD, EXPR_END}, 0x0808},
      {"load past the record", {kBeyondRecord, EXPR_END}, 0},
      {"literal with bit 15", {EXPR_LITERAL, 0x8000, EXPR_END}, 0x8000},
  };
  for (const Case& c : cases) {
    Records r;
    EXPECT_EQ(r.eval(c.words), c.expected) << c.name;
  }
}

TEST(CoreExpressions, CoreOperators) {
  struct Case {
    const char* name;
    std::vector<EXPRWORD> words;
    INT expected;
  };
  // A raw-offset word is followed by its offset. Narrow stores keep the low bits and leave the
  // other bytes alone: 0x1FF stored as a byte turns 0x30201 into 0x302FF, and 0x7ABCD stored as 16
  // bits turns it into 0x3ABCD. EXPR_LOAD32_DEFAULTS overwrites the top instead of pushing, so 1,
  // 2 becomes 1, 0x4321 and the sum is 0x4322. A rejected store still consumes its offset word, so
  // the 1 after it is read as a literal.
  const Case cases[] = {
      {"-24 byte of secondary", {EXPR_LOAD8_SECONDARY, kCopiesOffset, EXPR_END}, 7},
      {"-25 u16 of secondary", {EXPR_LOAD16_SECONDARY, kCopiesOffset, EXPR_END}, 0x807},
      {"-26 int of secondary", {EXPR_LOAD32_SECONDARY, kCopiesOffset, EXPR_END}, 0x807},
      {"-28 byte of primary", {EXPR_LOAD8, kCopiesOffset, EXPR_END}, 1},
      {"-29 u16 of primary", {EXPR_LOAD16, kCopiesOffset, EXPR_END}, 0x201},
      {"-30 int of primary", {EXPR_LOAD32, kCopiesOffset, EXPR_END}, 0x30201},
      {"-31 argument", {EXPR_ARG, EXPR_END}, 9},
      {"-32 string length", {EXPR_STRLEN, kFileNameOffset, EXPR_END}, 3},
      {"-33 string length of secondary", {EXPR_STRLEN_SECONDARY, kFileNameOffset, EXPR_END}, 5},
      {"-34 store byte", {0x1FF, EXPR_STORE8, kCopiesOffset, EXPR_LOAD32, kCopiesOffset, EXPR_END}, 0x302FF},
      {"-35 store u16", {EXPR_LITERAL, 0x7ABCD, EXPR_STORE16, kCopiesOffset, EXPR_LOAD32, kCopiesOffset, EXPR_END},
       0x3ABCD},
      {"-36 store int", {5, EXPR_STORE32, kCopiesOffset, kCopies, EXPR_END}, 5},
      {"-38 byte of the defaults", {EXPR_LOAD8_DEFAULTS, kCopiesOffset, EXPR_END}, 0x21},
      {"-39 u16 of the defaults", {EXPR_LOAD16_DEFAULTS, kCopiesOffset, EXPR_END}, 0x4321},
      {"-40 replaces the top", {1, 2, EXPR_LOAD32_DEFAULTS, kCopiesOffset, EXPR_ADD, EXPR_END}, 0x4322},
      {"-40 on an empty stack", {EXPR_LOAD32_DEFAULTS, kCopiesOffset, EXPR_END}, 0x4321},
      {"-41 literal", {EXPR_LITERAL, -77, EXPR_END}, -77},
      {"-42 platform is 0 in the core", {EXPR_PLATFORM, EXPR_END}, 0},
      {"raw load past the end", {EXPR_LOAD32, kLastByte - 2, EXPR_END}, 0},
      {"raw byte at the last byte", {EXPR_LOAD8, kLastByte, EXPR_END}, 0},
      {"negative raw offset", {EXPR_LOAD8, -1, EXPR_END}, 0},
      {"store past the end does nothing", {5, EXPR_STORE32, kLastByte, 1, EXPR_END}, 1},
      {"string at the last byte", {EXPR_STRLEN, kLastByte, EXPR_END}, 0},
  };
  for (const Case& c : cases) {
    Records r;
    EXPECT_EQ(r.eval(c.words), c.expected) << c.name;
  }
}

TEST(CoreExpressions, NullExpressionIsTrue) {
  Records r;
  // The argument is 0, so the answer 1 cannot come from it.
  EXPECT_EQ(XlEvaluateExpression(r.instance.get(), nullptr, r.p(), r.s(), 0), 1);
}

TEST(CoreExpressions, WithoutASecondaryRecordItsLoadsReadZero) {
  Records r;
  // Covers both routes to the secondary record, the raw offset and the locator after the switch.
  // The primary holds 0x30201 there, so falling back to it would make the sum nonzero.
  std::vector<EXPRWORD> words = {EXPR_LOAD32_SECONDARY, kCopiesOffset, EXPR_USE_SECONDARY, kCopies, EXPR_ADD, EXPR_END};
  EXPECT_EQ(XlEvaluateExpression(r.instance.get(), words.data(), r.p(), nullptr, 0), 0);
}

// The last-sent copy is all 0xFF before the first page: string lengths stop at the record's end.
TEST(CoreExpressions, StringLengthOfAnUnterminatedCopyStaysInsideTheRecord) {
  Records r;
  std::vector<BYTE> copy(DEVMODE_TOTAL_SIZE, 0xFF);  // exactly the record, so a read past it shows
  auto* s = reinterpret_cast<DriverDevmode*>(copy.data());
  std::vector<EXPRWORD> words = {EXPR_STRLEN_SECONDARY, kFileNameOffset, EXPR_END};
  // No byte of the copy is zero, so the count runs from the string's offset up to the end of the
  // record.
  EXPECT_EQ(XlEvaluateExpression(r.instance.get(), words.data(), r.p(), s, 0), DEVMODE_TOTAL_SIZE - kFileNameOffset);
}

}  // namespace
