// pxldump: lists a PCL XL print stream (plain or framed as spooler command records) as text.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pxldump/dump.h"

namespace {

// fread returns 0 both at the end and on an error, so ferror decides which it was. Bytes read
// before an error stay in the vector.
bool readAll(FILE* file, std::vector<uint8_t>& bytes) {
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  return !ferror(file);
}

int usage() {
  // For wrong calls the help goes to stderr with status 1, while --help prints it to stdout with
  // status 0.
  fputs(pxldump::helpText(), stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool opsOnly = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0) {
      fputs(pxldump::helpText(), stdout);
      return 0;
    }
    if (strcmp(argv[i], "--ops") == 0) {
      opsOnly = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      fprintf(stderr, "pxldump: unknown option %s\n", argv[i]);
      return usage();
    } else if (path) {
      return usage();
    } else {
      path = argv[i];
    }
  }
  if (!path) return usage();

  std::vector<uint8_t> bytes;
  // A lone "-" passes the option test above, as nothing follows the dash, and stands for standard
  // input.
  bool stdinInput = strcmp(path, "-") == 0;
  FILE* file = stdinInput ? stdin : fopen(path, "rb");
  if (!file) {
    fprintf(stderr, "pxldump: cannot open %s: %s\n", path, strerror(errno));
    return 1;
  }
  bool ok = readAll(file, bytes);
  if (!stdinInput) fclose(file);
  if (!ok) {
    fprintf(stderr, "pxldump: cannot read %s\n", path);
    return 1;
  }

  pxldump::Dump dump = pxldump::decode(bytes);
  std::string text = opsOnly ? pxldump::formatOperators(dump) : pxldump::format(dump);
  fwrite(text.data(), 1, text.size(), stdout);
  // Output may still sit in the buffer, so a failed write, such as to a full disk, can show up
  // only here.
  if (fflush(stdout) != 0) return 1;
  // The text is printed for malformed input too; status 2 tells it apart from status 1, used for
  // bad calls and I/O failures.
  return dump.malformed ? 2 : 0;
}
