// FormatMessageW: the system's message texts and the insert and escape sequences of a message.
#include <windows.h>
#include <winbase_message.h>

#include <string>
#include <vector>

#include "kernel/handles.h"
#include "kernel/unicode.h"

namespace {

// Builds a message for FormatMessageW from the caller's own string or from a fixed table of
// English system texts. The chosen text passes through expand, which resolves the percent
// sequences and hands each insert to formatInsert, with values supplied by InsertArguments. If a
// line width was asked for, wrap then breaks the expanded text, so inserted values count towards
// the width. The result is copied out last, into the caller's buffer or a block from LocalAlloc,
// so a failed call leaves no partial message behind. Failures set the last error and return 0.
struct SystemText {
  DWORD code;
  // Stored without a line break; FormatMessageW appends CR LF before expansion. Percent sequences
  // in a text are live: the one for ERROR_MR_MID_NOT_FOUND needs two arguments unless inserts are
  // ignored.
  const char* text;
};

// The texts of the codes this platform's functions set, as the system words them.
const SystemText kSystemTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {ERROR_INVALID_BLOCK, "The storage control block address is invalid."},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format."},
    {ERROR_INVALID_ACCESS, "The access code is invalid."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_SEEK, "The drive cannot locate a specific area or track on the disk."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_CANNOT_MAKE, "The directory or file cannot be created."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_OPEN_FAILED, "The system cannot open the device or file specified."},
    {ERROR_BUFFER_OVERFLOW, "The file name is too long."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_INVALID_LEVEL, "The system call level is not correct."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_MR_MID_NOT_FOUND,
     "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_OPERATION_ABORTED, "The I/O operation has been aborted because of either a thread exit or an application "
                              "request."},
    {ERROR_NOACCESS, "Invalid access to memory location."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
    {ERROR_CANTREAD, "The configuration registry key could not be read."},
    {ERROR_CANTWRITE, "The configuration registry key could not be written."},
    {ERROR_DLL_INIT_FAILED, "A dynamic link library (DLL) initialization routine failed."},
    {ERROR_NOT_FOUND, "Element not found."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The specified image file did not contain a resource section."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file."},
    {ERROR_RESOURCE_LANG_NOT_FOUND, "The specified resource language ID cannot be found in the image file."},
    {ERROR_INVALID_PRINTER_NAME, "The printer name is invalid."},
    {ERROR_PRINTER_ALREADY_EXISTS, "The printer already exists."},
    {ERROR_INVALID_PRINTER_COMMAND, "The printer command is invalid."},
    {ERROR_INVALID_DATATYPE, "The specified datatype is invalid."},
    {ERROR_INVALID_ENVIRONMENT, "The environment specified is invalid."},
    {ERROR_UNKNOWN_PRINTER_DRIVER, "The printer driver is unknown."},
    {ERROR_UNKNOWN_PORT, "The specified port is unknown."},
    {ERROR_PRINTER_DELETED, "The specified printer has been deleted."},
    {ERROR_PRINT_CANCELLED, "Your file waiting to be printed was deleted."},
    {ERROR_SPL_NO_STARTDOC, "No StartDocPrinter call was issued."},
};

// Linear search by code. A code outside the table gives nullptr, which FormatMessageW reports as
// ERROR_MR_MID_NOT_FOUND.
const char* systemText(DWORD code) {
  for (const SystemText& entry : kSystemTexts)
    if (entry.code == code) return entry.text;
  return nullptr;
}

// Only the primary language counts, since the table is English: 0x0409 (US English) has primary
// 0x09 and passes, while 0x0407 (German) has 0x07 and is refused.
bool languageKnown(DWORD language) {
  WORD primary = PRIMARYLANGID(language);
  return language == 0 || primary == LANG_NEUTRAL || primary == LANG_ENGLISH;
}

// The pointer-sized arguments: an array, or read in order from a va_list up to the highest insert.
class InsertArguments {
 public:
  InsertArguments(va_list* list, bool isArray) : list_(list), array_(isArray) {}
  // The index counts from 1, as in %1; expand handles %0 itself, so 0 does not reach this method.
  // The array form carries no length, so the caller must supply an element for the highest insert
  // used.
  bool get(int index, DWORD_PTR* value) {
    // Without arguments an insert cannot be made, and expand turns this into
    // ERROR_INVALID_PARAMETER. Messages that have no inserts never get here and work with a null
    // list.
    if (!list_) return false;
    if (array_) {
      *value = reinterpret_cast<const DWORD_PTR*>(list_)[index - 1];
      return true;
    }
    while (static_cast<int>(read_.size()) < index) read_.push_back(va_arg(*list_, DWORD_PTR));
    *value = read_[index - 1];
    return true;
  }

 private:
  // Borrowed from the caller. In array mode it is really the address of the first DWORD_PTR;
  // otherwise reading through it advances the caller's va_list.
  va_list* list_;
  bool array_;
  // Values already taken from the va_list, which can only be read forwards. For "%2 %1" the first
  // request reads two values and the second is answered from here.
  std::vector<DWORD_PTR> read_;
};

// Widens char by char without decoding, which is right only for 7-bit text such as the digits and
// sign from std::to_string.
std::u16string ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// One insert printed as its printf-style type says; false for a type it does not know.
bool formatInsert(const std::string& conversion, DWORD_PTR value, std::u16string& out) {
  // The position moves through flags, width, precision and size letters in that order, and must
  // end on the type letter. Nothing is added to out before the whole conversion has been accepted.
  size_t at = 0;
  bool left = false, zero = false;
  for (; at < conversion.size() && (conversion[at] == '-' || conversion[at] == '0' || conversion[at] == '+' || conversion[at] == ' '); ++at) {
    left |= conversion[at] == '-';
    zero |= conversion[at] == '0';
  }
  // npos means no precision was given, which differs from a precision of 0: ".0s" cuts a string to
  // nothing.
  size_t width = 0, precision = std::string::npos;
  for (; at < conversion.size() && conversion[at] >= '0' && conversion[at] <= '9'; ++at) width = width * 10 + (conversion[at] - '0');
  if (at < conversion.size() && conversion[at] == '.') {
    precision = 0;
    for (++at; at < conversion.size() && conversion[at] >= '0' && conversion[at] <= '9'; ++at) precision = precision * 10 + (conversion[at] - '0');
  }
  while (at < conversion.size() && (conversion[at] == 'l' || conversion[at] == 'h' || conversion[at] == 'w')) ++at;
  // Exactly one character must remain, the type. This refuses an empty conversion ("%1!!") and the
  // "*" width form, and makes the index in the switch valid.
  if (at + 1 != conversion.size()) return false;
  std::u16string text;
  switch (conversion[at]) {
    case 's': text = value ? std::u16string(qv::wideView(reinterpret_cast<LPCWSTR>(value))) : u"(null)"; break;
    case 'S': {
      LPCSTR ansi = reinterpret_cast<LPCSTR>(value);
      if (!ansi) {
        text = u"(null)";
        break;
      }
      // With length -1 the count includes the terminating NUL, which the last resize drops. If the
      // conversion fails, n is 0 and the single placeholder character is dropped instead, leaving
      // an empty string.
      int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
      text.resize(n > 0 ? n : 1);
      MultiByteToWideChar(CP_ACP, 0, ansi, -1, text.data(), n);
      text.resize(text.size() - 1);
      break;
    }
    case 'c': text = std::u16string(1, static_cast<char16_t>(value)); break;
    case 'd':
    // Integer types use the low 32 bits of the pointer-sized argument.
    case 'i': text = ascii(std::to_string(static_cast<LONG>(value))); break;
    case 'u': text = ascii(std::to_string(static_cast<DWORD>(value))); break;
    case 'x':
    case 'X':
    case 'o': {
      const char* digits = conversion[at] == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
      DWORD base = conversion[at] == 'o' ? 8 : 16, v = static_cast<DWORD>(value);
      // Digits come out lowest first, so each goes in front: 26 in base 16 gives "a", then "1a".
      // The do loop runs once even for zero, which prints as "0".
      do text.insert(text.begin(), char16_t(digits[v % base])); while (v /= base);
      break;
    }
    default: return false;
  }
  bool isString = conversion[at] == 's' || conversion[at] == 'S';
  // For strings the precision is a maximum length, for numbers a minimum digit count: ".3s" turns
  // "abcdef" into "abc", and ".4x" turns 0x1f into "001f".
  if (precision != std::string::npos) {
    if (isString && text.size() > precision) text.resize(precision);
    if (!isString && text.size() < precision) text.insert(0, precision - text.size(), u'0');
  }
  // Zeros go after a minus sign, spaces before it: "05d" with -42 pads by 2 at index 1 and gives
  // "-0042", while "5d" gives two spaces and "-42". Strings are padded with spaces even when the
  // zero flag is set.
  if (text.size() < width) {
    size_t pad = width - text.size();
    if (left) text.append(pad, u' ');
    else text.insert(text[0] == u'-' && zero ? 1 : 0, pad, zero && !isString ? u'0' : u' ');
  }
  out += text;
  return true;
}

// Applies the escapes and inserts; false (error set) for an insert that cannot be made.
bool expand(std::u16string_view source, bool ignoreInserts, bool oneLine, InsertArguments& args, std::u16string& out) {
  // Only the source is scanned. Inserted values go straight to out, so a percent sign or line
  // break inside an argument is kept as it is.
  for (size_t i = 0; i < source.size(); ++i) {
    char16_t c = source[i];
    // Only line breaks written in the source become spaces, with CR LF counted as one break; those
    // made by %n stay.
    if (oneLine && (c == u'\r' || c == u'\n')) {
      if (c == u'\r' && i + 1 < source.size() && source[i + 1] == u'\n') ++i;
      out += u' ';
      continue;
    }
    // A percent sign at the very end has nothing to escape and is copied as text.
    if (c != u'%' || i + 1 == source.size()) {
      out += c;
      continue;
    }
    char16_t next = source[++i];
    if (next == u'0') return true;  // the text ends here, with no line break
    if (next == u'n') {
      out += u"\r\n";
    } else if (next == u't') {
      out += u'\t';
    } else if (next == u'r') {
      out += u'\r';
    } else if (next >= u'1' && next <= u'9') {
      // Remembers where the percent sign stands, so that the whole insert can be copied back when
      // inserts are ignored.
      size_t start = i - 1;
      int index = next - u'0';
      // At most two digits belong to the number: "%12" is insert 12, and "%123" is insert 12
      // followed by the character 3.
      if (i + 1 < source.size() && source[i + 1] >= u'0' && source[i + 1] <= u'9') index = index * 10 + (source[++i] - u'0');
      // An insert without a type between exclamation marks is a wide string.
      std::string conversion = "s";
      if (i + 1 < source.size() && source[i + 1] == u'!') {
        size_t end = source.find(u'!', i + 2);
        if (end == std::u16string_view::npos) return qv::fail(ERROR_INVALID_PARAMETER, false);
        conversion.assign(source.begin() + i + 2, source.begin() + end);
        // Leaves i on the closing mark; the loop's own increment then steps past it.
        i = end;
      }
      // Tested before args.get, so ignored inserts need no arguments. "%1!d!" is copied with its
      // type, while escapes such as %n are still applied.
      if (ignoreInserts) {
        out.append(source.substr(start, i + 1 - start));
        continue;
      }
      DWORD_PTR value = 0;
      if (!args.get(index, &value)) return qv::fail(ERROR_INVALID_PARAMETER, false);
      if (!formatInsert(conversion, value, out)) return qv::fail(ERROR_INVALID_PARAMETER, false);
    } else {
      out += next;  // "%%", "%.", "%!", "% " and any other: the character itself
    }
  }
  return true;
}

// Breaks lines longer than width at their last space within it (or at the width when there is none).
std::u16string wrap(const std::u16string& text, size_t width) {
  std::u16string out;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t newline = text.find(u'\n', begin);
    size_t end = newline == std::u16string::npos ? text.size() : newline + 1;
    // The line ending is kept out of the measured content and appended unchanged afterwards, so it
    // never counts towards the width.
    size_t contentEnd = newline == std::u16string::npos ? end : newline;
    if (contentEnd > begin && text[contentEnd - 1] == u'\r') --contentEnd;
    std::u16string line = text.substr(begin, contentEnd - begin);
    // Needs a width above zero; with 0 a line without spaces would never get shorter.
    // FormatMessageW calls wrap only for nonzero widths.
    while (line.size() > width) {
      // The search includes position width itself, so a word that exactly fills the line stays
      // whole: "hello world" at width 5 splits into "hello" and "world".
      size_t space = line.rfind(u' ', width);
      // A space at position 0 is passed over, as cutting there would put out an empty line.
      size_t cut = space != std::u16string::npos && space > 0 ? space : width;
      out += line.substr(0, cut) + u"\r\n";
      // The space at the break is replaced by the line break; a cut in the middle of a word loses
      // no character.
      line.erase(0, cut == space ? cut + 1 : cut);
    }
    out += line;
    out.append(text, contentEnd, end - contentEnd);
    begin = end;
  }
  return out;
}

}  // namespace

DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                            DWORD nSize, va_list* Arguments) {
  if (!lpBuffer) return qv::fail(ERROR_INVALID_PARAMETER, 0ul);
  bool allocate = dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER;
  // In this mode lpBuffer is really the address of a pointer. It is cleared before anything can
  // fail, so the caller finds null after an error.
  if (allocate) *reinterpret_cast<LPWSTR*>(lpBuffer) = nullptr;

  std::u16string source;
  // The order sets the precedence: a caller's string wins over the system table, and the system
  // table over a module.
  if (dwFlags & FORMAT_MESSAGE_FROM_STRING) {
    if (!lpSource) return qv::fail(ERROR_INVALID_PARAMETER, 0ul);
    source = qv::wideView(static_cast<LPCWSTR>(lpSource));
  } else if (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) {
    if (!languageKnown(dwLanguageId)) return qv::fail(ERROR_RESOURCE_LANG_NOT_FOUND, 0ul);
    const char* text = systemText(dwMessageId);
    if (!text) return qv::fail(ERROR_MR_MID_NOT_FOUND, 0ul);
    source = qv::fromUtf8(text) + u"\r\n";
  } else if (dwFlags & FORMAT_MESSAGE_FROM_HMODULE) {
    return qv::fail(ERROR_RESOURCE_TYPE_NOT_FOUND, 0ul);  // modules carry no message tables
  } else {
    return qv::fail(ERROR_INVALID_PARAMETER, 0ul);
  }

  // The low byte of the flags: 0 leaves lines as they are, 1 to 254 is a width for wrap, and 255
  // joins the source's lines in expand instead of wrapping.
  DWORD width = dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
  InsertArguments args(Arguments, (dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0);
  std::u16string text;
  if (!expand(source, dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS, width == FORMAT_MESSAGE_MAX_WIDTH_MASK, args, text))
    return 0;
  if (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK) text = wrap(text, width);

  DWORD length = static_cast<DWORD>(text.size());
  if (allocate) {
    // nSize is a minimum here, not a limit: the block grows to hold the text and its NUL. The
    // caller owns the block and releases it with LocalFree.
    DWORD chars = length + 1 > nSize ? length + 1 : nSize;
    auto* block = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, chars * sizeof(WCHAR)));
    if (!block) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, 0ul);
    CopyMemory(block, text.c_str(), (length + 1) * sizeof(WCHAR));
    *reinterpret_cast<LPWSTR*>(lpBuffer) = block;
    return length;
  }
  // The NUL must fit too, though the returned length leaves it out: "Access is denied." with CR LF
  // is 19 characters and needs nSize of at least 20. Nothing is written when it does not fit.
  if (length + 1 > nSize) return qv::fail(ERROR_INSUFFICIENT_BUFFER, 0ul);
  CopyMemory(lpBuffer, text.c_str(), (length + 1) * sizeof(WCHAR));
  return length;
}
