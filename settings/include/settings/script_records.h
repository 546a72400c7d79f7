// Command scripts of the model data: the records the PCL XL core interprets at job and page start and end
// to write PJL, PCL XL and the spooler output module's command records.
#pragma once

#include <settings/expression.h>

// Opcodes.
#define SCRIPT_OP_END 0
#define SCRIPT_OP_STOP 1
#define SCRIPT_OP_IF 2
#define SCRIPT_OP_MODULE_CALL 4
#define SCRIPT_OP_TEXT 5
#define SCRIPT_OP_SELECT_TEXT 6
#define SCRIPT_OP_SETTING_DECIMAL 7
#define SCRIPT_OP_SETTING_STRING 8
#define SCRIPT_OP_HOST_CALL 12
#define SCRIPT_OP_PJL_FORMAT 14
#define SCRIPT_OP_FRAMED_RECORD 17
#define SCRIPT_OP_FOR 18
#define SCRIPT_OP_CALL_LIST 19
#define SCRIPT_OP_FLAGS 20
#define SCRIPT_OP_UBYTE_ATTR 21
#define SCRIPT_OP_UINT16_ATTR 22
#define SCRIPT_OP_RAW16 23
#define SCRIPT_OP_RAW32 24

// Setting reference kinds: where an operand's offset is taken from.
#define SCRIPT_REF_PDEV 0
#define SCRIPT_REF_SETTINGS 1
#define SCRIPT_REF_DEVICE_BLOCK 2
#define SCRIPT_REF_MODEL_BLOCK 3

// Languages of a text.
#define SCRIPT_LANG_END 0  // ends a text array
#define SCRIPT_LANG_PJL 1
#define SCRIPT_LANG_FLUSH 7
#define SCRIPT_LANG_PCLXL 8

// {opcode, operand}: the operand is a pointer to the opcode's operand record, or an immediate value.
struct ScriptCommand {
  DWORD dwOpcode;
  const void* pOperand;
};
static_assert(sizeof(ScriptCommand) == 8);

// A command list: CommandScript records read until a command ends the list.
struct CommandScript : ScriptCommand {};
static_assert(sizeof(CommandScript) == 8);

constexpr CommandScript ScriptCmd(DWORD dwOpcode, const void* pOperand = nullptr) {
  CommandScript c{};
  c.dwOpcode = dwOpcode;
  c.pOperand = pOperand;
  return c;
}

// {0, bytes, length, language}. A text array (SELECT_TEXT) ends with an entry of language SCRIPT_LANG_END.
struct CommandText {
  DWORD dwReserved;
  const char* pBytes;  // text or binary bytes
  DWORD cbLength;
  DWORD dwLanguage;
};
static_assert(sizeof(CommandText) == 16);

struct SettingRef {
  DWORD dwKind;
  INT iOffset;
};

struct IfOperand {
  ConstraintExpression pCondition;
  const CommandScript* pThen;
  const CommandScript* pElse;
};

struct ModuleCallOperand {
  DWORD dwArgument;
  DWORD dwModuleId;
  DWORD dwRequest;
};

// TEXT ({text, 0, 0}), SELECT_TEXT ({array, kind, offset}), SETTING_DECIMAL, SETTING_STRING, the attribute
// and raw opcodes ({text or 0, kind, offset}).
struct TextOperand {
  const CommandText* pText;
  SettingRef setting;
};
static_assert(sizeof(TextOperand) == 12);

struct HostCallOperand {
  DWORD dwReserved;
  DWORD dwA;
  DWORD dwB;
};

struct PjlFormatOperand {
  const CommandText* pText;
  DWORD dwReserved4;
  DWORD dwMode;  // 0: no argument, 1: the int setting
  DWORD dwReservedC;
  SettingRef setting;
};
static_assert(sizeof(PjlFormatOperand) == 24);

struct SpoolerRecordOperand {
  DWORD dwRecordType;
  SettingRef setting;
  INT iValue;
  const CommandScript* pSubList;
};
static_assert(sizeof(SpoolerRecordOperand) == 20);

struct ForOperand {
  SettingRef variable;
  ConstraintExpression pFrom;
  INT iStep;
  ConstraintExpression pTo;
  const CommandScript* pBody;
};
static_assert(sizeof(ForOperand) == 24);

struct CallListOperand {
  const CommandScript* pList;
};
