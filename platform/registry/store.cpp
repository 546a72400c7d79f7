// The registry store: an append-only log of changes behind a snapshot, in one file per machine.
// Every operation first reads what other processes appended (or a new snapshot they wrote);
// changes are appended and synced under an exclusive host file lock, and the file is rewritten
// (new file, fsync, rename) when dead records outweigh live ones.
#include "registry/store.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "kernel/machine.h"
#include "kernel/unicode.h"

namespace qv::reg {
namespace {

// Keeps the registry's keys and values in memory and mirrors them on disk as framed records. A
// Transaction takes the process mutex, then the host lock, and calls sync, which compares the
// file's header with the one shared View and either reloads it or reads on from validEnd. readTail
// turns bytes into Records and hands them to Model::apply; commit goes the other way, encoding and
// syncing Records before it applies them to the same model. writeSnapshot emits the model in the
// same record format, so one reader serves both parts of the file. The View may be touched only
// while the mutex is held.
constexpr char kMagic[8] = {'Q', 'V', 'R', 'E', 'G', '0', '1', '\n'};
constexpr size_t kHeaderSize = 40;
constexpr size_t kFrameSize = 8;  // length and checksum before each record
constexpr size_t kRecordBase = 13;  // op, time, key
// The largest payload is a SetValue with the longest name and data: 13 + 10 + 2 * 16383 + 67108864
// = 67141653 bytes. readTail stops at a frame that claims more.
constexpr uint32_t kMaxRecordSize = kRecordBase + 10 + 2 * kMaxValueNameLength + kMaxValueSize;
constexpr uint64_t kCompactSlack = 64 * 1024;

struct Header {
  uint64_t storeId = 0;     // random, kept for the life of the store
  uint64_t generation = 0;  // random, new with every snapshot
  // File offset where the snapshot's records end and appended changes begin.
  uint64_t snapshotEnd = 0;
  // Stored because a snapshot drops the records of deleted keys: if key 20 was the newest and is
  // gone, 21 here still stops 20 from being handed out again.
  uint32_t nextKeyId = kFirstKeyId;
};

// The process's view of the current machine's store.
struct View {
  std::string root;
  bool fileExists = false;
  bool headerBad = false;
  Header header;
  uint64_t validEnd = 0;  // end of the last whole record read
  Model model;
};

View& view() {
  static View v;
  return v;
}

DWORD tearBytes = 0;
bool tearArmed = false;

struct CrcTable {
  uint32_t entries[256];
  CrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[i] = c;
    }
  }
};

// The checksum of no bytes is 0, as the start value and the final xor cancel out.
uint32_t crc32(const uint8_t* p, size_t n) {
  static const CrcTable crcTable;
  const uint32_t* table = crcTable.entries;
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Draws again on zero, because writeSnapshot takes storeId 0 to mean that no store exists yet and
// decodeHeader refuses it.
uint64_t random64() {
  std::random_device rd;
  uint64_t v = 0;
  while (v == 0) v = (static_cast<uint64_t>(rd()) << 32) | rd();
  return v;
}

std::string registryFolder(const std::string& root) { return root + "/registry"; }
std::string storePath(const std::string& root) { return root + "/registry/registry.dat"; }
std::string tempPath(const std::string& root) { return root + "/registry/registry.tmp"; }
std::string lockPath(const std::string& root) { return root + "/registry/registry.lock"; }

// Bytes a record takes in the file, frame included.
uint64_t createKeySize(size_t nameLength) { return kFrameSize + kRecordBase + 6 + 2 * nameLength; }
// The 10 is name length (2), type (4) and data size (4); a 4-unit name with 4 data bytes takes 8 +
// 13 + 10 + 8 + 4 = 43. Keep these sizes in step with encode, or liveBytes drifts and compaction
// starts at the wrong point.
uint64_t setValueSize(size_t nameLength, size_t dataSize) {
  return kFrameSize + kRecordBase + 10 + 2 * nameLength + dataSize;
}
// Root keys have no CreateKey record, so only their values count.
uint64_t keyLiveBytes(const Key& key) {
  uint64_t n = key.id >= kFirstKeyId ? createKeySize(key.name.size()) : 0;
  for (const Value& v : key.values) n += setValueSize(v.name.size(), v.data.size());
  return n;
}

// Little-endian writers and readers (the build is x86).
template <class T>
void put(std::vector<uint8_t>& out, T v) {
  size_t at = out.size();
  out.resize(at + sizeof v);
  std::memcpy(out.data() + at, &v, sizeof v);
}
// The length is stored in UTF-16 units, not bytes; 16 bits hold the longest allowed name, 16383.
void putName(std::vector<uint8_t>& out, const std::u16string& name) {
  put<uint16_t>(out, static_cast<uint16_t>(name.size()));
  size_t at = out.size();
  out.resize(at + 2 * name.size());
  if (!name.empty()) std::memcpy(out.data() + at, name.data(), 2 * name.size());
}

// A cursor that refuses to read past its end. Callers give up at the first false, as getName may
// already have consumed the length.
struct Reader {
  const uint8_t* p;
  size_t left;
  template <class T>
  bool get(T& v) {
    if (left < sizeof v) return false;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    left -= sizeof v;
    return true;
  }
  bool getName(std::u16string& name) {
    uint16_t n;
    if (!get(n) || left < 2u * n) return false;
    name.resize(n);
    if (n) std::memcpy(name.data(), p, 2u * n);
    p += 2u * n;
    left -= 2u * n;
    return true;
  }
};

// Appends to out, which may already hold records. The frame is reached by offset because growing
// the vector would invalidate a pointer; it is filled in last, when the payload's length is known,
// and the checksum covers the payload alone.
void encode(std::vector<uint8_t>& out, const Record& r) {
  size_t frame = out.size();
  put<uint32_t>(out, 0);
  put<uint32_t>(out, 0);
  size_t start = out.size();
  put<uint8_t>(out, static_cast<uint8_t>(r.op));
  put<uint64_t>(out, r.time);
  put<uint32_t>(out, r.key);
  switch (r.op) {
    case Op::CreateKey:
      put<uint32_t>(out, r.parent);
      putName(out, r.name);
      break;
    case Op::DeleteKey:
      break;
    case Op::SetValue:
      putName(out, r.name);
      put<uint32_t>(out, r.type);
      put<uint32_t>(out, static_cast<uint32_t>(r.data.size()));
      out.insert(out.end(), r.data.begin(), r.data.end());
      break;
    case Op::DeleteValue:
      putName(out, r.name);
      break;
  }
  uint32_t length = static_cast<uint32_t>(out.size() - start);
  uint32_t crc = crc32(out.data() + start, length);
  std::memcpy(out.data() + frame, &length, 4);
  std::memcpy(out.data() + frame + 4, &crc, 4);
}

// Accepts a payload only if its fields use up exactly n bytes; an unknown op or leftover bytes
// fail it, and readTail stops there.
bool decodePayload(const uint8_t* p, size_t n, Record& r) {
  Reader in{p, n};
  uint8_t op;
  if (!in.get(op) || !in.get(r.time) || !in.get(r.key)) return false;
  r.op = static_cast<Op>(op);
  switch (r.op) {
    case Op::CreateKey:
      if (!in.get(r.parent) || !in.getName(r.name)) return false;
      break;
    case Op::DeleteKey:
      break;
    case Op::SetValue: {
      uint32_t size;
      if (!in.getName(r.name) || !in.get(r.type) || !in.get(size) || in.left < size) return false;
      r.data.assign(in.p, in.p + size);
      in.left -= size;
      break;
    }
    case Op::DeleteValue:
      if (!in.getName(r.name)) return false;
      break;
    default:
      return false;
  }
  return in.left == 0;
}

void encodeHeader(std::vector<uint8_t>& out, const Header& h) {
  out.insert(out.end(), kMagic, kMagic + 8);
  put(out, h.storeId);
  put(out, h.generation);
  put(out, h.snapshotEnd);
  put(out, h.nextKeyId);
  // The last 36 bytes of out are the header so far, magic included, and the checksum covers them
  // all.
  put(out, crc32(out.data() + out.size() - 36, 36));
}

// The gets need no checks: after the magic the reader holds 32 bytes, just what 8 + 8 + 8 + 4 + 4
// takes. h may be overwritten even when the result is false, so sync passes a scratch header.
bool decodeHeader(const uint8_t* p, size_t n, Header& h) {
  if (n < kHeaderSize || std::memcmp(p, kMagic, 8) != 0) return false;
  Reader in{p + 8, kHeaderSize - 8};
  uint32_t crc;
  in.get(h.storeId);
  in.get(h.generation);
  in.get(h.snapshotEnd);
  in.get(h.nextKeyId);
  in.get(crc);
  return crc == crc32(p, 36) && h.storeId != 0 && h.snapshotEnd >= kHeaderSize;
}

// On a short read, out is cut to the bytes that arrived and the result is false; readTail makes do
// with them, sync takes it as a bad header.
bool readAll(int fd, uint64_t offset, std::vector<uint8_t>& out, size_t size) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  return done == size;
}

bool writeAll(int fd, uint64_t offset, const uint8_t* p, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A write cut short by the test hook: what is on disk is what a crash would leave.
bool tornWrite(int fd, uint64_t offset, const std::vector<uint8_t>& bytes) {
  if (!tearArmed) return false;
  // Disarmed first, so one call to tearNextWrite spoils one write. The true result tells the
  // caller to report failure and leave the remains in place.
  tearArmed = false;
  writeAll(fd, offset, bytes.data(), std::min<size_t>(tearBytes, bytes.size()));
  return true;
}

void resetView(View& v) {
  std::string root = v.root;
  v = View();
  v.root = root;
}

// Reads records from validEnd to the end of the file into the model. Reading stops at the first
// record that is incomplete or fails its checksum: the remains of a write cut short.
void readTail(View& v, int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) <= v.validEnd) return;
  std::vector<uint8_t> tail;
  readAll(fd, v.validEnd, tail, static_cast<size_t>(st.st_size - v.validEnd));
  size_t at = 0;
  while (tail.size() - at >= kFrameSize) {
    uint32_t length, crc;
    std::memcpy(&length, tail.data() + at, 4);
    std::memcpy(&crc, tail.data() + at + 4, 4);
    // The frame may be whole while its payload is not. validEnd then stays put, so the next sync
    // looks at the same bytes again.
    if (length > kMaxRecordSize || tail.size() - at - kFrameSize < length) break;
    const uint8_t* payload = tail.data() + at + kFrameSize;
    Record r;
    // Eight zero bytes would pass the checksum, being length 0 with checksum 0; decodePayload
    // refuses them for want of an op.
    if (crc32(payload, length) != crc || !decodePayload(payload, length, r)) break;
    // Records that start below snapshotEnd restore state, later ones change it. One that apply
    // refuses is skipped, and reading goes on after it.
    v.model.apply(r, v.validEnd < v.header.snapshotEnd);
    at += kFrameSize + length;
    v.validEnd += kFrameSize + length;
  }
}

// Brings the view up to date with the store file of the current machine.
LONG sync(View& v, const std::string& root) {
  if (v.root != root) {
    v = View();
    v.root = root;
  }
  int fd = open(storePath(root).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file means an empty registry; on another error the view is left alone and the
    // operation fails.
    if (errno != ENOENT) return ERROR_REGISTRY_IO_FAILED;
    if (v.fileExists) resetView(v);
    return ERROR_SUCCESS;
  }
  std::vector<uint8_t> bytes;
  Header h;
  if (!readAll(fd, 0, bytes, kHeaderSize) || !decodeHeader(bytes.data(), bytes.size(), h)) {
    // Not a store this platform wrote: read as empty; the next change replaces it.
    resetView(v);
    v.fileExists = true;
    v.headerBad = true;
    close(fd);
    return ERROR_SUCCESS;
  }
  // A new generation means the file was replaced by a snapshot, so offsets into the old one are
  // void and everything is read again. Otherwise only bytes past validEnd are new.
  if (!v.fileExists || v.headerBad || h.storeId != v.header.storeId || h.generation != v.header.generation) {
    resetView(v);
    v.fileExists = true;
    v.header = h;
    v.validEnd = kHeaderSize;
    v.model.nextKeyId = std::max(v.model.nextKeyId, h.nextKeyId);
  }
  readTail(v, fd);
  close(fd);
  return ERROR_SUCCESS;
}

void syncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// Writes the whole model as a new store file and renames it over the old one.
LONG writeSnapshot(View& v) {
  Header h = v.header;
  if (h.storeId == 0) h.storeId = random64();
  h.generation = random64();
  h.nextKeyId = v.model.nextKeyId;

  std::vector<uint8_t> body;
  // Goes breadth-first from the roots, because apply refuses a CreateKey whose parent is unknown.
  // order grows during the loop; that does not disturb key, which refers into the model.
  std::vector<uint32_t> order = {kClassesRootId, kCurrentUserId, kLocalMachineId, kUsersId};
  for (size_t i = 0; i < order.size(); ++i) {
    const Key& key = v.model.keys.at(order[i]);
    if (key.id >= kFirstKeyId) {
      Record r;
      r.op = Op::CreateKey;
      r.time = key.lastWrite;
      r.key = key.id;
      r.parent = key.parent;
      r.name = key.name;
      encode(body, r);
    }
    for (const Value& value : key.values) {
      Record r;
      r.op = Op::SetValue;
      // Reading a value record sets its key's lastWrite, so the record carries the key's own time.
      r.time = key.lastWrite;
      r.key = key.id;
      r.name = value.name;
      r.type = value.type;
      r.data = value.data;
      encode(body, r);
    }
    for (const auto& child : key.children) order.push_back(child.second);
  }
  h.snapshotEnd = kHeaderSize + body.size();
  std::vector<uint8_t> file;
  encodeHeader(file, h);
  file.insert(file.end(), body.begin(), body.end());

  std::string temp = tempPath(v.root);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return ERROR_REGISTRY_IO_FAILED;
  if (tornWrite(fd, 0, file)) {
    close(fd);
    return ERROR_REGISTRY_IO_FAILED;
  }
  // The data must be on disk before the rename, or a crash could leave the store's name on an
  // incomplete file.
  bool ok = writeAll(fd, 0, file.data(), file.size()) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), storePath(v.root).c_str()) != 0) {
    unlink(temp.c_str());
    return ERROR_REGISTRY_IO_FAILED;
  }
  // Syncing the folder makes the rename itself last through a crash.
  syncFolder(registryFolder(v.root));
  v.fileExists = true;
  v.headerBad = false;
  // The view takes on the new header only now; after a failure above it still matches the old
  // file.
  v.header = h;
  v.validEnd = file.size();
  return ERROR_SUCCESS;
}

// The lock sits on a file of its own because the store is replaced by rename: a lock on the old
// file would not hold off a process that opens the new one. The result of mkdir is ignored, as the
// folder usually exists and open fails if it does not.
int lockFile(const std::string& root, bool write) {
  if (write) mkdir(registryFolder(root).c_str(), 0755);
  int fd = open(lockPath(root).c_str(), (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  while (flock(fd, write ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) {
      close(fd);
      return -1;
    }
  }
  return fd;
}

}  // namespace

// Not recursive: a thread that holds a Transaction must not start another or call tearNextWrite or
// forgetView.
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}

// Folds unit by unit, so a name keeps its length; the byte counts in apply rely on that.
std::u16string foldName(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) c = foldCase(c);
  return out;
}

// FILETIME counts 100 ns ticks from 1601, which is 11644473600 seconds before the Unix epoch; one
// second after that epoch is 116444736010000000.
uint64_t fileTimeNow() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100;
}

const Value* Key::findValue(std::u16string_view name) const {
  auto it = valueIndex.find(foldName(name));
  return it == valueIndex.end() ? nullptr : &values[it->second];
}

Model::Model() {
  for (uint32_t id : {kClassesRootId, kCurrentUserId, kLocalMachineId, kUsersId}) keys[id].id = id;
}

Key* Model::find(uint32_t id) {
  auto it = keys.find(id);
  return it == keys.end() ? nullptr : &it->second;
}

bool Model::apply(const Record& r, bool snapshot) {
  Key* key = find(r.key);
  switch (r.op) {
    case Op::CreateKey: {
      Key* parent = find(r.parent);
      if (key || !parent || r.key < kFirstKeyId || r.name.empty() || r.name.size() > kMaxKeyNameLength) return false;
      std::u16string folded = foldName(r.name);
      if (parent->children.count(folded)) return false;
      parent->children.emplace(folded, r.key);
      // While a snapshot is read, adding a child is no change to the parent, so the parent's time
      // is left as it was.
      if (!snapshot) parent->lastWrite = r.time;
      Key& created = keys[r.key];
      created.id = r.key;
      created.parent = r.parent;
      created.name = r.name;
      created.lastWrite = r.time;
      nextKeyId = std::max(nextKeyId, r.key + 1);
      liveBytes += createKeySize(r.name.size());
      return true;
    }
    case Op::DeleteKey: {
      if (!key || key->id < kFirstKeyId) return false;
      Key& parent = keys.at(key->parent);
      parent.children.erase(foldName(key->name));
      if (!snapshot) parent.lastWrite = r.time;
      // Collects the whole subtree before erasing, since each key's children lead to the next
      // ones. The list grows while it is walked, hence the index.
      std::vector<uint32_t> doomed = {key->id};
      for (size_t i = 0; i < doomed.size(); ++i) {
        Key& k = keys.at(doomed[i]);
        for (const auto& child : k.children) doomed.push_back(child.second);
        liveBytes -= keyLiveBytes(k);
      }
      for (uint32_t id : doomed) keys.erase(id);
      return true;
    }
    case Op::SetValue: {
      if (!key || r.name.size() > kMaxValueNameLength) return false;
      std::u16string folded = foldName(r.name);
      auto it = key->valueIndex.find(folded);
      if (it != key->valueIndex.end()) {
        Value& v = key->values[it->second];
        liveBytes -= setValueSize(v.name.size(), v.data.size());
        v.type = r.type;
        v.data = r.data;
      } else {
        key->valueIndex.emplace(folded, key->values.size());
        key->values.push_back(Value{r.name, r.type, r.data});
      }
      // The new spelling is as long as the stored one, so this balances the subtraction above even
      // though the old name is kept.
      liveBytes += setValueSize(r.name.size(), r.data.size());
      key->lastWrite = r.time;
      return true;
    }
    case Op::DeleteValue: {
      if (!key) return false;
      auto it = key->valueIndex.find(foldName(r.name));
      if (it == key->valueIndex.end()) return false;
      const Value& v = key->values[it->second];
      liveBytes -= setValueSize(v.name.size(), v.data.size());
      key->values.erase(key->values.begin() + static_cast<ptrdiff_t>(it->second));
      // Erasing moves the later values down by one, so their positions are indexed anew.
      key->valueIndex.clear();
      for (size_t i = 0; i < key->values.size(); ++i) key->valueIndex.emplace(foldName(key->values[i].name), i);
      key->lastWrite = r.time;
      return true;
    }
  }
  return false;
}

Transaction::Transaction(bool write) : processLock_(registryMutex()), write_(write) {
  std::string root = machineRoot();
  if (root.empty()) {
    status_ = ERROR_REGISTRY_IO_FAILED;
    return;
  }
  lockFd_ = lockFile(root, write);
  // A reader may find no lock file because no writer has made one yet; it goes on without the host
  // lock and sync finds out what is there. A writer must hold the lock.
  if (lockFd_ < 0 && (write || errno != ENOENT)) {
    status_ = ERROR_REGISTRY_IO_FAILED;
    return;
  }
  status_ = sync(view(), root);
}

Transaction::~Transaction() {
  if (lockFd_ >= 0) close(lockFd_);  // closing releases the host lock
}

Model& Transaction::model() { return view().model; }
const std::string& Transaction::root() const { return view().root; }
uint64_t Transaction::storeId() const { return view().header.storeId; }

LONG Transaction::commit(const std::vector<Record>& records) {
  View& v = view();
  if (!write_ || status_ != ERROR_SUCCESS) return ERROR_REGISTRY_IO_FAILED;
  if (records.empty()) return ERROR_SUCCESS;
  if (!v.fileExists || v.headerBad) {
    // A file that is not a store is kept aside for a look, not overwritten.
    if (v.headerBad) rename(storePath(v.root).c_str(), (registryFolder(v.root) + "/registry.unreadable").c_str());
    // The view is empty at this point, so this writes a bare 40-byte header for the records to
    // follow.
    LONG error = writeSnapshot(v);
    if (error != ERROR_SUCCESS) return error;
  }
  std::vector<uint8_t> bytes;
  for (const Record& r : records) encode(bytes, r);

  int fd = open(storePath(v.root).c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return ERROR_REGISTRY_IO_FAILED;
  struct stat st;
  // Drop what a write cut short left behind the last whole record before appending.
  if (fstat(fd, &st) != 0 || (static_cast<uint64_t>(st.st_size) != v.validEnd &&
                              ftruncate(fd, static_cast<off_t>(v.validEnd)) != 0)) {
    close(fd);
    return ERROR_REGISTRY_IO_FAILED;
  }
  if (tornWrite(fd, v.validEnd, bytes)) {
    close(fd);
    return ERROR_REGISTRY_IO_FAILED;
  }
  if (!writeAll(fd, v.validEnd, bytes.data(), bytes.size()) || fdatasync(fd) != 0) {
    if (ftruncate(fd, static_cast<off_t>(v.validEnd)) != 0) {
      // The partial record stays; readers stop before it and the next write truncates it.
    }
    close(fd);
    return ERROR_REGISTRY_IO_FAILED;
  }
  close(fd);
  // The model changes only once the records are on disk. validEnd then moves past them, so the
  // next sync does not apply them twice.
  for (const Record& r : records) v.model.apply(r, false);
  v.validEnd += bytes.size();
  // With 10000 live bytes the rewrite starts above 2 * 10000 + 65536 = 85536; the slack keeps
  // small stores from being rewritten over and over.
  if (v.validEnd > 2 * v.model.liveBytes + kCompactSlack) writeSnapshot(v);  // the log stays valid if it fails
  return ERROR_SUCCESS;
}

LONG Transaction::compact() {
  if (!write_ || status_ != ERROR_SUCCESS) return ERROR_REGISTRY_IO_FAILED;
  return writeSnapshot(view());
}

LONG Transaction::flush() {
  if (status_ != ERROR_SUCCESS) return status_;
  int fd = open(storePath(view().root).c_str(), O_RDONLY | O_CLOEXEC);
  // With no store file there is nothing to flush, which counts as success.
  if (fd < 0) return errno == ENOENT ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
  LONG result = fsync(fd) == 0 ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
  close(fd);
  return result;
}

void tearNextWrite(DWORD bytes) {
  std::lock_guard<std::mutex> lock(registryMutex());
  tearBytes = bytes;
  tearArmed = true;
}

void forgetView() {
  std::lock_guard<std::mutex> lock(registryMutex());
  // The empty root matches no machine, so the next sync reads the store from its header on.
  view() = View();
}

}  // namespace qv::reg
