// wsprintfW/wsprintfA and their va_list forms, with the Windows format rules:
// %[-][#][0][width][.precision][h|l|I64]type for types c C d i u x X p s S, no floating point and
// no '*'; an unknown type is copied as it stands; the output holds at most 1024 characters with the NUL.
#include <string>

#include "kernel/codepages.h"

namespace {

// Formats text into a caller's buffer for both the wide and the narrow functions through one
// template on the output character. The variadic functions pass their list to the va_list forms,
// which make a fresh formatter for each call. It parses each conversion into a small record, takes
// the matching argument, builds the text in the output's character type and pads it. Every
// character goes through one bounded write, so long results are cut and still end with a NUL.
constexpr size_t kMaxOutput = 1024;  // with the terminator

enum class Size { Default, Short, Long, Int64 };

// What was parsed between the percent sign and the type. hasPrecision is separate from the value
// because a precision of 0 differs from none.
struct Conversion {
  bool left = false;
  bool prefix = false;
  bool zero = false;
  size_t width = 0;
  bool hasPrecision = false;
  size_t precision = 0;
  Size size = Size::Default;
};

// Text in the output's character type from either kind of argument string.
std::u16string asWide(const WCHAR* s, size_t n) { return std::u16string(s, n); }
std::u16string asWide(const char* s, size_t n) { return qv::multiByteToWide(CP_ACP, std::string_view(s, n)); }
std::string asNarrow(const char* s, size_t n) { return std::string(s, n); }
std::string asNarrow(const WCHAR* s, size_t n) { return qv::wideToMultiByte(CP_ACP, std::u16string_view(s, n)); }

// Selects the conversion by the output type. The branch has to be if constexpr: the two helpers
// return different string types, and only the matching one fits the return type.
template <class C>
std::basic_string<C> convert(const char* s, size_t n) {
  if constexpr (sizeof(C) == 1)
    return asNarrow(s, n);
  else
    return asWide(s, n);
}
template <class C>
std::basic_string<C> convert(const WCHAR* s, size_t n) {
  if constexpr (sizeof(C) == 1)
    return asNarrow(s, n);
  else
    return asWide(s, n);
}

template <class C>
class Formatter {
 public:
  explicit Formatter(C* out) : out_(out) {}

  int run(const C* fmt, va_list args) {
    // The list is copied into a member so that the helpers can take arguments in turn, and the
    // caller's own list is not advanced. The copy must be ended, so the loop below is left by
    // break, not by return.
    va_copy(args_, args);
    // Once the output is full, the rest of the format is neither parsed nor its arguments taken.
    while (*fmt && !full()) {
      if (*fmt != C('%')) {
        put(*fmt++);
        continue;
      }
      ++fmt;
      Conversion conv;
      // Flags may come in any order and repeat. A leading 0 is taken here, so in "%08x" the zero
      // is a flag and the width is 8.
      for (;; ++fmt) {
        if (*fmt == C('-'))
          conv.left = true;
        else if (*fmt == C('#'))
          conv.prefix = true;
        else if (*fmt == C('0'))
          conv.zero = true;
        else
          break;
      }
      conv.width = number(fmt);
      if (*fmt == C('.')) {
        ++fmt;
        conv.hasPrecision = true;
        conv.precision = number(fmt);
      }
      if (*fmt == C('h')) {
        conv.size = Size::Short, ++fmt;
      } else if (*fmt == C('l')) {
        // For numbers this equals the default, since both read an int; it matters for characters
        // and strings.
        conv.size = Size::Long, ++fmt;
      } else if (*fmt == C('I') && fmt[1] == C('6') && fmt[2] == C('4')) {
        conv.size = Size::Int64, fmt += 3;
      }
      C type = *fmt;
      if (!type) break;  // a '%' at the end prints nothing
      ++fmt;
      convertOne(type, conv);
    }
    va_end(args_);
    size_t n = length_;
    // put stops at 1023 characters, so there is always room for the terminator.
    out_[n] = 0;
    return static_cast<int>(n);
  }

 private:
  static constexpr bool kWide = sizeof(C) == 2;

  bool full() const { return length_ >= kMaxOutput - 1; }
  void put(C c) {
    // Excess characters are dropped silently, so callers need not check the room left.
    if (!full()) out_[length_++] = c;
  }
  void putPadding(size_t count, C c) {
    for (size_t i = 0; i < count; ++i) put(c);
  }

  static size_t number(const C*& p) {
    size_t n = 0;
    while (*p >= C('0') && *p <= C('9')) {
      // Digits past the limit are read but ignored, which keeps the value from overflowing:
      // "99999" gives 9999. That is still beyond the output's size, so the result looks the same.
      if (n < kMaxOutput) n = n * 10 + (*p - C('0'));
      ++p;
    }
    return n;
  }

  void convertOne(C type, const Conversion& conv) {
    switch (type) {
      case C('c'):
      case C('C'): {
        bool wideArg = wideArgument(type == C('c'), conv.size);
        // Characters arrive promoted to int in a variable argument list, whatever their width.
        int value = va_arg(args_, int);
        std::basic_string<C> text;
        if (wideArg) {
          WCHAR w = static_cast<WCHAR>(value);
          text = convert<C>(&w, 1);
        } else {
          char c = static_cast<char>(value);
          text = convert<C>(&c, 1);
        }
        putField(text, conv);
        break;
      }
      case C('s'):
      case C('S'): {
        bool wideArg = wideArgument(type == C('s'), conv.size);
        std::basic_string<C> text;
        if (wideArg) {
          const WCHAR* s = va_arg(args_, const WCHAR*);
          if (!s) s = u"(null)";
          text = convert<C>(s, limitedLength(s, conv));
        } else {
          const char* s = va_arg(args_, const char*);
          if (!s) s = "(null)";
          text = convert<C>(s, limitedLength(s, conv));
        }
        putField(text, conv);
        break;
      }
      case C('d'):
      case C('i'):
      case C('u'):
      case C('x'):
      case C('X'):
      case C('p'):
        putNumber(type, conv);
        break;
      default:
        // The flags, width and size parsed before it are dropped and no argument is taken: "%-5%"
        // prints a single percent sign.
        put(type);  // "%%" and unknown types print the character
        break;
    }
  }

  // %c and %s take the output's own width; %C and %S the other; h forces narrow, l wide.
  static bool wideArgument(bool lowerCase, Size size) {
    if (size == Size::Short) return false;
    if (size == Size::Long) return true;
    // In the wide functions %s is wide and %S narrow; in the narrow ones kWide is false, so %s is
    // narrow and %S wide.
    return lowerCase == kWide;
  }

  template <class T>
  static size_t limitedLength(const T* s, const Conversion& conv) {
    // Counts in the argument's own units, before conversion, so the precision limits source
    // characters. The cap avoids scanning far past what the output can hold.
    size_t n = 0;
    while (s[n] && (!conv.hasPrecision || n < conv.precision) && n < kMaxOutput) ++n;
    return n;
  }

  void putNumber(C type, const Conversion& conv) {
    bool isSigned = type == C('d') || type == C('i');
    unsigned long long magnitude;
    bool negative = false;
    // %p reads an int even with I64 and prints it as 32 bits.
    if (conv.size == Size::Int64 && type != C('p')) {
      long long v = va_arg(args_, long long);
      negative = isSigned && v < 0;
      // Negating in unsigned arithmetic also works for the smallest value, whose positive
      // counterpart does not fit the signed type.
      magnitude = negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    } else {
      int v = va_arg(args_, int);
      // Keeps the low 16 bits: 65535 becomes -1 with %hd, and 70000 becomes 4464 with %hu.
      if (conv.size == Size::Short) v = isSigned ? static_cast<short>(v) : static_cast<unsigned short>(v);
      negative = isSigned && v < 0;
      unsigned int u = static_cast<unsigned int>(v);
      magnitude = negative ? 0U - u : u;
    }
    unsigned base = (type == C('x') || type == C('X') || type == C('p')) ? 16 : 10;
    const char* digitSet = type == C('x') ? "0123456789abcdef" : "0123456789ABCDEF";
    std::basic_string<C> digits;
    // Digits come out lowest first and are put in front. Zero yields none here and gets its "0"
    // from the minimum below.
    for (unsigned long long m = magnitude; m; m /= base) digits.insert(digits.begin(), C(digitSet[m % base]));
    // %p has at least 8 digits whatever the precision. Because the default is 1, a zero prints
    // "0", while "%.0d" prints nothing for it.
    size_t minimum = type == C('p') ? 8 : conv.hasPrecision ? conv.precision : 1;
    if (digits.size() < minimum) digits.insert(0, minimum - digits.size(), C('0'));
    std::basic_string<C> lead;
    if (negative) lead += C('-');
    // The prefix repeats the type's own case, 0x or 0X, and is left out for zero.
    if (conv.prefix && magnitude != 0 && (type == C('x') || type == C('X'))) {
      lead += C('0');
      lead += type;
    }
    size_t total = lead.size() + digits.size();
    size_t pad = conv.width > total ? conv.width - total : 0;
    // For -42 and width 6, left gives "-42" and three spaces, zero gives "-00042" with the sign
    // before the padding, and otherwise three spaces come first. A precision cancels zero padding:
    // "%06.3d" gives two spaces and "-042".
    if (conv.left) {
      putText(lead), putText(digits), putPadding(pad, C(' '));
    } else if (conv.zero && !conv.hasPrecision) {
      putText(lead), putPadding(pad, C('0')), putText(digits);
    } else {
      putPadding(pad, C(' ')), putText(lead), putText(digits);
    }
  }

  // The width is measured after conversion, in output characters. The zero flag works for text
  // too: "%05s" with "ab" gives "000ab".
  void putField(const std::basic_string<C>& text, const Conversion& conv) {
    size_t pad = conv.width > text.size() ? conv.width - text.size() : 0;
    if (conv.left) {
      putText(text), putPadding(pad, C(' '));
    } else {
      putPadding(pad, conv.zero ? C('0') : C(' ')), putText(text);
    }
  }

  void putText(const std::basic_string<C>& text) {
    for (C c : text) put(c);
  }

  // The caller's buffer. Its size is not known here, so it must have room for whatever the format
  // yields, up to 1024 characters.
  C* out_;
  size_t length_ = 0;
  va_list args_;  // the arguments, consumed in order across conversions
};

}  // namespace

extern "C" {

// The result is the length without the terminator. A null format counts as an empty one, while a
// null output gives -1.
int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist) {
  if (!lpOut) return -1;
  if (!lpFmt) {
    *lpOut = 0;
    return 0;
  }
  return Formatter<WCHAR>(lpOut).run(lpFmt, arglist);
}

int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) {
  if (!lpOut) return -1;
  if (!lpFmt) {
    *lpOut = 0;
    return 0;
  }
  return Formatter<char>(lpOut).run(lpFmt, arglist);
}

int WINAPIV wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...) {
  va_list args;
  va_start(args, lpFmt);
  int n = wvsprintfW(lpOut, lpFmt, args);
  va_end(args);
  return n;
}

int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
  va_list args;
  va_start(args, lpFmt);
  int n = wvsprintfA(lpOut, lpFmt, args);
  va_end(args);
  return n;
}

}  // extern "C"
