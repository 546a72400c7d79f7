// The registry store: the machine's keys and values as one log file in <machine>/registry/, and this
// process's view of it. The file format is described in registry/README.md.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv::reg {

// Fixed ids of the root keys; ids of other keys are handed out from kFirstKeyId and never reused.
constexpr uint32_t kClassesRootId = 1;
constexpr uint32_t kCurrentUserId = 2;
constexpr uint32_t kLocalMachineId = 3;
constexpr uint32_t kUsersId = 4;
constexpr uint32_t kFirstKeyId = 16;

constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
constexpr size_t kMaxValueSize = 64u << 20;

struct Value {
  std::u16string name;  // as first set
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct Key {
  uint32_t id = 0;
  uint32_t parent = 0;
  std::u16string name;  // as created
  uint64_t lastWrite = 0;  // FILETIME ticks
  std::map<std::u16string, uint32_t> children;  // folded name -> id, in the order enumeration gives
  std::vector<Value> values;  // in the order they were first set
  std::unordered_map<std::u16string, size_t> valueIndex;  // folded name -> position in values

  const Value* findValue(std::u16string_view name) const;
};

// One change to the registry, as it is stored.
enum class Op : uint8_t { CreateKey = 1, DeleteKey = 2, SetValue = 3, DeleteValue = 4 };
struct Record {
  Op op = Op::CreateKey;
  uint64_t time = 0;
  uint32_t key = 0;     // the key changed (CreateKey: the new key's id)
  uint32_t parent = 0;  // CreateKey only
  std::u16string name;  // key name (CreateKey) or value name
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// The keys as last read from the store.
struct Model {
  std::unordered_map<uint32_t, Key> keys;
  uint32_t nextKeyId = kFirstKeyId;
  uint64_t liveBytes = 0;  // bytes a fresh snapshot of this model would take

  Model();
  Key* find(uint32_t id);
  // Applies a stored change; false (and no change) for one that does not fit the model.
  bool apply(const Record& record, bool snapshot);
};

std::u16string foldName(std::u16string_view name);
uint64_t fileTimeNow();

// Holds the registry for one operation: the process lock, the host file lock (shared to read,
// exclusive to change), and a view brought up to date with the store first.
class Transaction {
 public:
  explicit Transaction(bool write);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // ERROR_SUCCESS when the view is ready.
  LONG status() const { return status_; }
  Model& model();
  const std::string& root() const;
  uint64_t storeId() const;
  // Stores the changes (one write, synced) and applies them to the view. Write transactions only.
  LONG commit(const std::vector<Record>& records);
  // Rewrites the store as a snapshot of the view. Write transactions only.
  LONG compact();
  LONG flush();

 private:
  std::unique_lock<std::mutex> processLock_;
  int lockFd_ = -1;
  bool write_;
  LONG status_ = ERROR_SUCCESS;
};

// Process-wide lock shared by the store and the key handle table.
std::mutex& registryMutex();

// Test hooks' state.
void tearNextWrite(DWORD bytes);
void forgetView();

}  // namespace qv::reg
