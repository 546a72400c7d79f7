// Command lines: CommandLineToArgvW and the splitting and joining the process services share.
#include "kernel/cmdline.h"

#include <shellapi.h>
#include <string.h>

#include "kernel/handles.h"

namespace qv {
namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// One argument after the first, from `i` (not white space) to the white space that ends it.
std::u16string nextArgument(std::u16string_view line, size_t& i) {
  // An argument may mix quoted and bare parts; quotes only switch the mode and are dropped.
  // Without a closing quote, blanks no longer end it and it runs to the end of the line.
  std::u16string arg;
  bool quoted = false;
  while (i < line.size()) {
    char16_t c = line[i];
    if (!quoted && isBlank(c)) break;
    if (c == u'\\') {
      size_t run = 0;
      while (i < line.size() && line[i] == u'\\') ++run, ++i;
      if (i < line.size() && line[i] == u'"') {
        arg.append(run / 2, u'\\');
        if (run % 2) {
          arg += u'"';  // an escaped quote
          ++i;
        }
      } else {
        arg.append(run, u'\\');
      }
      continue;
    }
    if (c == u'"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
        arg += u'"';  // "" inside quotes: a literal quote, and the quoted part ends
        i += 2;
        quoted = false;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    arg += c;
    ++i;
  }
  return arg;
}

// Quotes an argument (after the first) so that nextArgument reads it back unchanged.
std::u16string quoted(std::u16string_view arg) {
  // An empty argument needs its quotes, or the split would skip it as white space. Backslashes
  // alone need none, since they read back literally when no quote follows.
  if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string_view::npos) return std::u16string(arg);
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      // One backslash before a quote becomes three: two read back as the backslash, the third
      // escapes the quote.
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');  // they now stand before the closing quote
  out += u'"';
  return out;
}

}  // namespace

// The program name comes first and has simpler rules: backslashes are plain and the next quote
// closes it. An empty line still gives one empty argument, and "a"b gives a and b.
std::vector<std::u16string> splitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> args;
  size_t i = 0;
  std::u16string first;
  if (!line.empty() && line[0] == u'"') {
    size_t close = line.find(u'"', 1);
    first = line.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1);
    i = close == std::u16string_view::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && !isBlank(line[i])) first += line[i++];
  }
  args.push_back(std::move(first));
  for (;;) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i >= line.size()) break;
    args.push_back(nextArgument(line, i));
  }
  return args;
}

std::u16string joinCommandLine(const std::vector<std::u16string>& arguments) {
  std::u16string line;
  for (size_t n = 0; n < arguments.size(); ++n) {
    if (n == 0) {
      // No escaping here, because splitCommandLine reads none in the first argument.
      const std::u16string& program = arguments[0];
      bool blank = program.empty() || program.find_first_of(u" \t") != std::u16string::npos;
      line += blank ? u"\"" + program + u"\"" : program;
    } else {
      line += u' ';
      line += quoted(arguments[n]);
    }
  }
  return line;
}

}  // namespace qv

extern "C" {

LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs) {
  if (!pNumArgs) return qv::fail(ERROR_INVALID_PARAMETER, static_cast<LPWSTR*>(nullptr));
  std::vector<std::u16string> args;
  if (!lpCmdLine || !*lpCmdLine) {
    WCHAR path[MAX_PATH * 4];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    // A result that fills the buffer means the path was cut off, so the name is left empty, as on
    // failure.
    args.emplace_back(path, length < MAX_PATH * 4 ? length : 0);
  } else {
    args = qv::splitCommandLine(std::u16string_view(lpCmdLine));
  }
  // Pointers and strings share one block, so a single LocalFree releases both. With 8-byte
  // pointers, a and bc take 24 + 4 + 6 = 34 bytes.
  size_t pointers = (args.size() + 1) * sizeof(LPWSTR);
  size_t size = pointers;
  for (auto& arg : args) size += (arg.size() + 1) * sizeof(WCHAR);
  auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, size));
  if (!block) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, static_cast<LPWSTR*>(nullptr));
  auto** argv = reinterpret_cast<LPWSTR*>(block);
  auto* text = reinterpret_cast<WCHAR*>(block + pointers);
  for (size_t n = 0; n < args.size(); ++n) {
    argv[n] = text;
    memcpy(text, args[n].data(), args[n].size() * sizeof(WCHAR));
    text += args[n].size();
    *text++ = 0;
  }
  // The closing null pointer is not counted in *pNumArgs.
  argv[args.size()] = nullptr;
  *pNumArgs = static_cast<int>(args.size());
  return argv;
}

}  // extern "C"
