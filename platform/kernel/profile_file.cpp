// Reading, editing and atomically rewriting initialization files.
#include "kernel/profile_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "kernel/codepages.h"
#include "kernel/handles.h"
#include "kernel/unicode.h"

namespace qv {
namespace {

// Every lookup and edit below works by sorting raw lines into these kinds as it goes: Section
// lines mark where a section starts and ends, and only Entry lines can match a key. Reading turns
// the file into lines, an edit changes those lines, and writing rebuilds the whole file from them
// beside the target and renames it into place. A caller that edits should hold the folder lock
// from before the read until after the write, or another writer's change in between is lost. Blank
// lines stay Other.
enum class LineKind { Other, Comment, Section, Entry };

struct Line {
  LineKind kind = LineKind::Other;
  std::u16string name;   // section name or key
  std::u16string value;  // entry value, trimmed
};

// Splits at the first '=' only, so "a = b=c" gives name "a" and value "b=c". Only a leading ';'
// makes a comment: "a=1 ;x" has the value "1 ;x".
Line parseLine(std::u16string_view raw) {
  Line line;
  std::u16string text = trim(raw);
  if (text.empty()) return line;
  if (text[0] == u';') {
    line.kind = LineKind::Comment;
  } else if (text[0] == u'[') {
    size_t close = text.find(u']');
    line.kind = LineKind::Section;
    // The name starts at index 1, so its length is close - 1: in "[Main]" close is 5 and the
    // length 4. Without a ']' the rest of the line is the name.
    size_t length = close == std::u16string::npos ? std::u16string::npos : close - 1;
    line.name = trim(std::u16string_view(text).substr(1, length));
  } else {
    size_t equals = text.find(u'=');
    line.kind = LineKind::Entry;
    // With no '=' equals is npos and the whole text becomes the name, so "flag" is an entry with
    // an empty value.
    line.name = trim(std::u16string_view(text).substr(0, equals));
    if (equals != std::u16string::npos) line.value = trim(std::u16string_view(text).substr(equals + 1));
  }
  return line;
}

// Strips one pair of matching quotes. The length test keeps a lone quote from counting as both
// ends of a pair.
std::u16string unquote(std::u16string_view value) {
  size_t n = value.size();
  if (n >= 2 && (value[0] == u'"' || value[0] == u'\'') && value[n - 1] == value[0]) value = value.substr(1, n - 2);
  return std::u16string(value);
}

DWORD errorFromErrno(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    default:
      return ERROR_WRITE_FAULT;
  }
}

// "/a/b.ini" gives "/a" and "b.ini" gives ".". A slash at index 0 needs its own case, since the
// substring before it would be empty.
std::string folderOf(const std::string& hostFile) {
  size_t slash = hostFile.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : hostFile.substr(0, slash);
}

// write may take fewer bytes than asked, so the loop resumes at done. A zero result counts as
// failure, or the loop could spin forever.
bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// Keeps temporary names apart between threads of one process; the process id in the name does so
// between processes.
std::atomic<unsigned> g_tempCounter{0};

}  // namespace

std::u16string trim(std::u16string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
  while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  return std::u16string(text.substr(begin, end - begin));
}

// Clears the old state first, so a failed read leaves no lines. The encoding found here is the one
// write uses later.
bool IniFile::read(const std::string& host) {
  lines_.clear();
  encoding_ = Encoding::Ansi;
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;  // a missing file is an empty one
    return fail(errorFromErrno(errno));
  }
  std::string bytes;
  char chunk[8192];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may overwrite errno.
      int code = errno;
      close(fd);
      return fail(errorFromErrno(code));
    }
    if (n == 0) break;
    bytes.append(chunk, n);
  }
  close(fd);

  std::u16string text;
  if (bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFF && static_cast<BYTE>(bytes[1]) == 0xFE) {
    encoding_ = Encoding::Utf16;
    // Starts past the mark and joins two bytes, low byte first: 41 00 becomes U+0041.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<BYTE>(bytes[i]) | static_cast<BYTE>(bytes[i + 1]) << 8);
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    encoding_ = Encoding::Utf8;
    text = multiByteToWide(CP_UTF8, std::string_view(bytes).substr(3));
  } else {
    text = multiByteToWide(CP_ACP, bytes);
  }
  size_t start = 0;
  // A final line break does not produce an extra empty line, while blank lines inside the text are
  // kept: "a\r\n\r\nb" gives "a", "" and "b".
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines_.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

// Each line is ended with CR LF, including the last, so a file that used bare LF changes its line
// ends on the first rewrite.
bool IniFile::write(const std::string& host) {
  std::u16string text;
  for (const auto& line : lines_) {
    text += line;
    text += u"\r\n";
  }
  std::string bytes;
  if (encoding_ == Encoding::Ansi) {
    bool lossless = true;
    bytes = wideToMultiByte(CP_ACP, text, &lossless);
    // Switching here makes the UTF-16 branch below replace the lossy bytes, so this test must come
    // before it.
    if (!lossless) encoding_ = Encoding::Utf16;
  }
  if (encoding_ == Encoding::Utf8) bytes = "\xEF\xBB\xBF" + wideToMultiByte(CP_UTF8, text);
  if (encoding_ == Encoding::Utf16) {
    bytes = "\xFF\xFE";
    for (char16_t c : text) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
  }

  // Write beside the file, make it durable, then put it in place in one step.
  std::string temp = host + ".qvtmp." + std::to_string(getpid()) + "." + std::to_string(g_tempCounter++);
  struct stat existing;
  bool exists = stat(host.c_str(), &existing) == 0;
  // rename needs write permission on the folder, not on the file it replaces, so without this test
  // a read-only file would be replaced.
  if (exists && !(existing.st_mode & S_IWUSR)) return fail(ERROR_ACCESS_DENIED);  // a read-only file stays as it is
  // The renamed file brings its own mode along, so the temporary file is created with the old
  // file's permission bits.
  mode_t mode = exists ? (existing.st_mode & 07777) : 0666;
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return fail(errorFromErrno(errno));
  // The data must reach the disk before the rename, or a crash could leave the real name on an
  // incomplete file.
  bool ok = writeAll(fd, bytes) && fsync(fd) == 0;
  int code = errno;
  if (close(fd) != 0 && ok) ok = false, code = errno;
  // The temporary file is in the same folder, hence normally on the same file system, which rename
  // requires. Readers see either the old file or the new one.
  if (ok && rename(temp.c_str(), host.c_str()) != 0) ok = false, code = errno;
  if (!ok) {
    unlink(temp.c_str());
    return fail(errorFromErrno(code));
  }
  // Syncing the folder makes the rename itself durable. A failure here is ignored because the new
  // content is already in place.
  int dir = open(folderOf(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

// For the lines "[a]", "x=1", "", "[b]" the span of "a" has header 0 and end 3. Spans hold
// indexes, so inserting or erasing lines makes them stale.
bool IniFile::findSection(std::u16string_view section, Span& span) const {
  std::u16string wanted = trim(section);
  for (size_t i = 0; i < lines_.size(); ++i) {
    Line line = parseLine(lines_[i]);
    if (line.kind != LineKind::Section || !equalsNoCase(line.name, wanted)) continue;
    span.header = i;
    span.end = i + 1;
    while (span.end < lines_.size() && parseLine(lines_[span.end]).kind != LineKind::Section) ++span.end;
    return true;
  }
  return false;
}

size_t IniFile::findKey(const Span& span, std::u16string_view key) const {
  std::u16string wanted = trim(key);
  for (size_t i = span.header + 1; i < span.end; ++i) {
    Line line = parseLine(lines_[i]);
    if (line.kind == LineKind::Entry && equalsNoCase(line.name, wanted)) return i;
  }
  return std::u16string::npos;
}

// Names differing only in case are listed once, in their first spelling, since lookups reach only
// the first such section.
std::vector<std::u16string> IniFile::sectionNames() const {
  std::vector<std::u16string> names;
  for (const auto& raw : lines_) {
    Line line = parseLine(raw);
    if (line.kind != LineKind::Section) continue;
    bool seen = false;
    for (const auto& name : names) seen = seen || equalsNoCase(name, line.name);
    if (!seen) names.push_back(line.name);
  }
  return names;
}

// Unlike section names, repeated keys are each listed.
std::vector<std::u16string> IniFile::keyNames(std::u16string_view section) const {
  std::vector<std::u16string> keys;
  Span span;
  if (!findSection(section, span)) return keys;
  for (size_t i = span.header + 1; i < span.end; ++i) {
    Line line = parseLine(lines_[i]);
    if (line.kind == LineKind::Entry) keys.push_back(line.name);
  }
  return keys;
}

std::vector<std::u16string> IniFile::sectionLines(std::u16string_view section) const {
  std::vector<std::u16string> result;
  Span span;
  if (!findSection(section, span)) return result;
  for (size_t i = span.header + 1; i < span.end; ++i)
    if (parseLine(lines_[i]).kind == LineKind::Entry) result.push_back(trim(lines_[i]));
  return result;
}

// A key line without '=' counts as found, with an empty value. When the result is false, out is
// left unchanged.
bool IniFile::value(std::u16string_view section, std::u16string_view key, std::u16string& out) const {
  Span span;
  if (!findSection(section, span)) return false;
  size_t at = findKey(span, key);
  if (at == std::u16string::npos) return false;
  out = unquote(parseLine(lines_[at]).value);
  return true;
}

// Section and key go into the line unchecked; the callers have already refused line breaks, a ']'
// in the section and a '=' in the key, which would make the line parse differently.
bool IniFile::setValue(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  Span span;
  if (!findSection(section, span)) {
    lines_.push_back(u"[" + std::u16string(section) + u"]");
    lines_.push_back(std::u16string(key) + u"=" + std::u16string(value));
    return true;
  }
  size_t at = findKey(span, key);
  if (at != std::u16string::npos) {
    std::u16string line = parseLine(lines_[at]).name + u"=" + std::u16string(value);  // keeps the key's spelling
    // Compares with the raw line, so setting "Key = v" to "v" still counts as a change and stores
    // "Key=v".
    if (line == lines_[at]) return false;
    lines_[at] = std::move(line);
    return true;
  }
  // A new key goes after the section's last entry, before blank lines that separate sections.
  size_t insert = span.header + 1;
  // Comments count as content here, only blank lines do not. For "[a]", "x=1", "", "[b]" the new
  // key goes to index 2; in an empty section it follows the header.
  for (size_t i = span.header + 1; i < span.end; ++i)
    if (parseLine(lines_[i]).kind != LineKind::Other) insert = i + 1;
  lines_.insert(lines_.begin() + insert, std::u16string(key) + u"=" + std::u16string(value));
  return true;
}

// Removes every duplicate of the key in the section; otherwise the next one would surface as its
// value.
bool IniFile::deleteKey(std::u16string_view section, std::u16string_view key) {
  Span span;
  if (!findSection(section, span)) return false;
  bool changed = false;
  // Each erase moves the following lines up by one, so the end must shrink too or the search would
  // run into the next section.
  for (size_t at; (at = findKey(span, key)) != std::u16string::npos; --span.end) {
    lines_.erase(lines_.begin() + at);
    changed = true;
  }
  return changed;
}

// Takes the section's comments and blank lines with it, and repeats so that a later section of the
// same name does not take its place. Each pass removes at least the header, so the loop ends.
bool IniFile::deleteSection(std::u16string_view section) {
  bool changed = false;
  for (Span span; findSection(section, span);) {
    lines_.erase(lines_.begin() + span.header, lines_.begin() + span.end);
    changed = true;
  }
  return changed;
}

// Replacing "[a]", ";n", "x=1" with "y=2" gives "[a]", "y=2", ";n". It reports a change even when
// the new lines equal the old.
bool IniFile::replaceSection(std::u16string_view section, const std::vector<std::u16string>& lines) {
  Span span;
  if (!findSection(section, span)) {
    lines_.push_back(u"[" + std::u16string(section) + u"]");
    lines_.insert(lines_.end(), lines.begin(), lines.end());
    return true;
  }
  // The section's entries give way to the new lines; its comments and later sections stay.
  std::vector<std::u16string> kept;
  for (size_t i = span.header + 1; i < span.end; ++i)
    if (parseLine(lines_[i]).kind != LineKind::Entry) kept.push_back(lines_[i]);
  lines_.erase(lines_.begin() + span.header + 1, lines_.begin() + span.end);
  std::vector<std::u16string> body(lines.begin(), lines.end());
  body.insert(body.end(), kept.begin(), kept.end());
  lines_.insert(lines_.begin() + span.header + 1, body.begin(), body.end());
  return true;
}

// Locks the folder rather than the file because each write renames a new file into place, and a
// lock on the old one would not stop a writer opening the new. It waits until the lock is free, so
// taking a second one on the same folder in the same thread would block forever.
FolderLock::FolderLock(const std::string& hostFile) {
  fd_ = open(folderOf(hostFile).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = ERROR_PATH_NOT_FOUND;
    return;
  }
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error_ = ERROR_LOCK_VIOLATION;
    close(fd_);
    // Makes held() false and keeps the destructor from closing the descriptor twice.
    fd_ = -1;
    return;
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}

}  // namespace qv
