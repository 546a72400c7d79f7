// An initialization file as its lines, and the folder lock its writers take.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Text without the spaces and tabs around it.
std::u16string trim(std::u16string_view text);

// The lines of an initialization file. Sections and keys match ignoring case; the first
// section of a name is the one read and written. Lines before the first section and comment
// lines (starting with ';') take no part in lookups but are kept when the file is rewritten.
class IniFile {
 public:
  // Reads a host file; a missing file reads as empty. False, with the last error set, when the
  // file exists and cannot be read.
  bool read(const std::string& host);
  // Replaces the host file atomically in the encoding it had: UTF-16LE when it began with a
  // byte order mark, UTF-8 when it began with the UTF-8 mark, else the ANSI code page. A file
  // in the ANSI code page (and a new file) is written as UTF-16LE with a mark when its text
  // does not fit the code page, so nothing written is lost.
  bool write(const std::string& host);

  std::vector<std::u16string> sectionNames() const;
  std::vector<std::u16string> keyNames(std::u16string_view section) const;
  // The section's "key=value" lines, trimmed.
  std::vector<std::u16string> sectionLines(std::u16string_view section) const;
  // The value of a key, trimmed and without one pair of surrounding quotes.
  bool value(std::u16string_view section, std::u16string_view key, std::u16string& out) const;

  // Each change answers whether the file changed.
  bool setValue(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  bool deleteKey(std::u16string_view section, std::u16string_view key);
  bool deleteSection(std::u16string_view section);
  bool replaceSection(std::u16string_view section, const std::vector<std::u16string>& lines);

 private:
  enum class Encoding { Ansi, Utf16, Utf8 };
  struct Span {
    size_t header;  // index of the "[name]" line
    size_t end;     // one past the section's last line
  };
  bool findSection(std::u16string_view section, Span& span) const;
  // The entry line of a key in a section, or npos.
  size_t findKey(const Span& span, std::u16string_view key) const;

  Encoding encoding_ = Encoding::Ansi;
  std::vector<std::u16string> lines_;
};

// An exclusive lock on the folder of a host file, held for its lifetime, taken by every
// process that rewrites a file there.
class FolderLock {
 public:
  explicit FolderLock(const std::string& hostFile);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0; }
  DWORD error() const { return error_; }

 private:
  int fd_ = -1;
  DWORD error_ = 0;
};

}  // namespace qv
