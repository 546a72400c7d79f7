// Printer and driver records in the registry, and the small value readers and writers they use.
#include <string.h>

#include "kernel/unicode.h"
#include "spooler/spooler.h"

namespace qv::spl {

// Maps printer and driver records to registry keys, one value per field, with Key closing each
// opened key when it goes out of scope. The readers check the stored type and answer with an empty
// value or a fallback instead of an error, so a record loads even when values are missing. The
// writers return the registry's status, and the save functions stop at the first failure. Printers
// and drivers are found by listing subkeys and comparing names without regard to case.
Key::~Key() {
  if (key_) RegCloseKey(key_);
}

// Gives the address for a registry call to fill in. The old key is closed and cleared first, so
// reuse does not leak it and it is not closed twice if the call fails.
HKEY* Key::put() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
  return &key_;
}

// A missing value, another type and a failed read all give an empty string, so callers cannot tell
// these from a stored empty text.
std::u16string readString(HKEY key, const WCHAR* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return {};
  // One extra zero character, because registry strings need not be stored with a terminator: 10
  // bytes give room for 6 characters.
  std::u16string value(size / 2 + 1, u'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS)
    return {};
  value.resize(wideLength(value.c_str()));
  return value;
}

DWORD readDword(HKEY key, const WCHAR* name, DWORD fallback) {
  DWORD type = 0, value = 0, size = sizeof(value);
  // The fallback also covers a REG_DWORD of the wrong length: a longer one fails the query and a
  // shorter one fails the size test.
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(value))
    return fallback;
  return value;
}

std::vector<BYTE> readBinary(HKEY key, const WCHAR* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY) return {};
  std::vector<BYTE> value(size);
  if (RegQueryValueExW(key, name, nullptr, &type, value.data(), &size) != ERROR_SUCCESS) return {};
  // The second query sets size again, so a value that shrank in between leaves no stale tail.
  value.resize(size);
  return value;
}

std::vector<std::u16string> readMultiString(HKEY key, const WCHAR* name) {
  DWORD type = 0, size = 0;
  std::vector<std::u16string> values;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_MULTI_SZ)
    return values;
  std::u16string text(size / 2 + 1, u'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
    return values;
  // Drops the spare character, leaving just the stored data for the loop.
  text.resize(size / 2);
  // Splits at zero characters and stops at the first empty string. The data a, 0, b, c, 0, 0 gives
  // "a" from 0 to 1 and "bc" from 2 to 4, then ends at 5.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(u'\0', start);
    // A last string without its terminator is still taken.
    if (end == std::u16string::npos) end = text.size();
    if (end == start) break;
    values.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return values;
}

LONG writeString(HKEY key, const WCHAR* name, std::u16string_view value) {
  // A view need not end in a zero, so a terminated copy is written. The byte count includes the
  // terminator: LPT1: takes (5 + 1) * 2 = 12 bytes.
  std::u16string text(value);
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * 2));
}

LONG writeDword(HKEY key, const WCHAR* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LONG writeBinary(HKEY key, const WCHAR* name, const std::vector<BYTE>& value) {
  return RegSetValueExW(key, name, 0, REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
}

LONG writeMultiString(HKEY key, const WCHAR* name, const std::vector<std::u16string>& values) {
  std::u16string text;
  for (const auto& v : values) text += v + u'\0';
  // The extra zero ends the list; an empty list is stored as this one character and reads back
  // empty. An empty string among the values would end the list early when read.
  text += u'\0';
  return RegSetValueExW(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(text.data()),
                        static_cast<DWORD>(text.size() * 2));
}

std::vector<std::u16string> subkeyNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    // Reset on every turn, because the call replaces it with the length of the name found. The
    // buffer holds the registry's longest key name, 255 characters, and a terminator.
    DWORD length = 256;
    // Any error ends the list, not only the end of the keys, so callers may get a partial list.
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

// --- printers ---

LONG openPrinterKey(std::u16string_view name, REGSAM access, Key& key) {
  std::u16string path = std::u16string(kPrintersKey) + u"\\" + std::u16string(name);
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, key.put());
}

LONG openPrinterDataKey(std::u16string_view name, REGSAM access, Key& key) {
  Key printer;
  // Opened, not created, so that asking for the data of an unknown printer fails instead of
  // creating its key. Full access is used even for readers, because the data key below may have to
  // be created.
  LONG status = openPrinterKey(name, KEY_ALL_ACCESS, printer);
  if (status != ERROR_SUCCESS) return status;
  return RegCreateKeyExW(printer.get(), kPrinterDataKey, 0, nullptr, 0, access, nullptr, key.put(), nullptr);
}

std::vector<std::u16string> printerNames() {
  Key printers;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_READ, printers.put()) != ERROR_SUCCESS) return {};
  return subkeyNames(printers.get());
}

bool findPrinter(std::u16string_view name, std::u16string* stored) {
  // A name that could not belong to a printer is turned away before the registry is listed.
  if (!validPrinterName(name)) return false;
  for (const auto& candidate : printerNames()) {
    if (equalsNoCase(candidate, name)) {
      if (stored) *stored = candidate;
      return true;
    }
  }
  return false;
}

bool loadPrinter(std::u16string_view name, PrinterRecord& record) {
  Key key;
  if (openPrinterKey(name, KEY_READ, key) != ERROR_SUCCESS) return false;
  HKEY k = key.get();
  record.name = readString(k, u"Name");
  // Falls back to the name of the key, so a loaded record has a name even when the value is
  // missing.
  if (record.name.empty()) record.name = std::u16string(name);
  record.shareName = readString(k, u"Share Name");
  record.port = readString(k, u"Port");
  record.driver = readString(k, u"Printer Driver");
  record.comment = readString(k, u"Description");
  record.location = readString(k, u"Location");
  record.sepFile = readString(k, u"Separator File");
  record.printProcessor = readString(k, u"Print Processor");
  record.datatype = readString(k, u"Datatype");
  record.parameters = readString(k, u"Parameters");
  // Missing numbers get usable defaults: a key without any values loads as a local printer with
  // priority 1 and no status bits.
  record.attributes = readDword(k, u"Attributes", PRINTER_ATTRIBUTE_LOCAL);
  record.priority = readDword(k, u"Priority", 1);
  record.defaultPriority = readDword(k, u"Default Priority", 0);
  record.startTime = readDword(k, u"StartTime", 0);
  record.untilTime = readDword(k, u"UntilTime", 0);
  record.status = readDword(k, u"Status", 0);
  record.action = readDword(k, u"Action", DSPRINT_UNPUBLISH);
  record.devmode = readBinary(k, u"Default DevMode");
  return true;
}

// Creates the key or overwrites the values of an existing one, so callers that must not replace a
// printer check first. Values written before a failure stay written.
LONG savePrinter(const PrinterRecord& r) {
  std::u16string path = std::u16string(kPrintersKey) + u"\\" + r.name;
  Key key;
  LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                                nullptr);
  if (status != ERROR_SUCCESS) return status;
  HKEY k = key.get();
  const std::pair<const WCHAR*, const std::u16string*> strings[] = {
      {u"Name", &r.name},
      {u"Share Name", &r.shareName},
      {u"Port", &r.port},
      {u"Printer Driver", &r.driver},
      {u"Description", &r.comment},
      {u"Location", &r.location},
      {u"Separator File", &r.sepFile},
      {u"Print Processor", &r.printProcessor},
      {u"Datatype", &r.datatype},
      {u"Parameters", &r.parameters},
  };
  for (const auto& [name, value] : strings)
    if ((status = writeString(k, name, *value)) != ERROR_SUCCESS) return status;
  const std::pair<const WCHAR*, DWORD> numbers[] = {
      {u"Attributes", r.attributes}, {u"Priority", r.priority},   {u"Default Priority", r.defaultPriority},
      {u"StartTime", r.startTime},   {u"UntilTime", r.untilTime}, {u"Status", r.status},
      {u"Action", r.action},
  };
  for (const auto& [name, value] : numbers)
    if ((status = writeDword(k, name, value)) != ERROR_SUCCESS) return status;
  if (r.devmode.empty()) {
    // Removes an older DEVMODE so that the next load finds none. The result is ignored because the
    // value may not exist.
    RegDeleteValueW(k, u"Default DevMode");
  } else if ((status = writeBinary(k, u"Default DevMode", r.devmode)) != ERROR_SUCCESS) {
    return status;
  }
  // Makes sure the data key exists; if it already does, it is only opened and keeps its values.
  Key data;
  return RegCreateKeyExW(k, kPrinterDataKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, data.put(), nullptr);
}

// An unknown printer gives 0, the same answer as a printer with no status bits set.
DWORD printerStatus(std::u16string_view name) {
  Key key;
  if (openPrinterKey(name, KEY_READ, key) != ERROR_SUCCESS) return 0;
  return readDword(key.get(), u"Status", 0);
}

// --- drivers ---

bool loadDriver(std::u16string_view name, DriverRecord& record) {
  for (const auto& candidate : driverNames()) {
    if (!equalsNoCase(candidate, name)) continue;
    Key key;
    std::u16string path = std::u16string(kDriversKey) + u"\\" + candidate;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
    HKEY k = key.get();
    // The key's own name is the driver's name, in its stored spelling; no value repeats it.
    record.name = candidate;
    record.version = readDword(k, u"Version", 3);
    record.driverPath = readString(k, u"Driver");
    record.dataFile = readString(k, u"Data File");
    record.configFile = readString(k, u"Configuration File");
    record.helpFile = readString(k, u"Help File");
    record.dependentFiles = readMultiString(k, u"Dependent Files");
    record.monitor = readString(k, u"Monitor");
    record.datatype = readString(k, u"Datatype");
    return true;
  }
  return false;
}

LONG saveDriver(const DriverRecord& r) {
  std::u16string path = std::u16string(kDriversKey) + u"\\" + r.name;
  Key key;
  LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                                nullptr);
  if (status != ERROR_SUCCESS) return status;
  HKEY k = key.get();
  // These value names must match those loadDriver reads, or a saved field comes back empty.
  const std::pair<const WCHAR*, const std::u16string*> strings[] = {
      {u"Driver", &r.driverPath}, {u"Data File", &r.dataFile}, {u"Configuration File", &r.configFile},
      {u"Help File", &r.helpFile}, {u"Monitor", &r.monitor},    {u"Datatype", &r.datatype},
  };
  for (const auto& [name, value] : strings)
    if ((status = writeString(k, name, *value)) != ERROR_SUCCESS) return status;
  if ((status = writeDword(k, u"Version", r.version)) != ERROR_SUCCESS) return status;
  return writeMultiString(k, u"Dependent Files", r.dependentFiles);
}

std::vector<std::u16string> driverNames() {
  Key drivers;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDriversKey, 0, KEY_READ, drivers.put()) != ERROR_SUCCESS) return {};
  return subkeyNames(drivers.get());
}

std::u16string driverFilePath(const std::u16string& file) {
  // Without this test an empty name would yield the path of the folder itself.
  if (file.empty()) return {};
  return std::u16string(kDriverDirectory) + u"\\3\\" + file;
}

DWORD devmodeSize(const DEVMODEW* devmode) {
  if (!devmode) return 0;
  // dmSize must reach past dmFields and is capped at 4096. A result of 0 marks the DEVMODE as
  // unusable.
  if (devmode->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) || devmode->dmSize > 4096) return 0;
  // Adds the driver's private bytes that follow the public part: 220 and 100 give 320. Callers
  // copy that many bytes, so the memory must really hold them.
  return static_cast<DWORD>(devmode->dmSize) + devmode->dmDriverExtra;
}

}  // namespace qv::spl
