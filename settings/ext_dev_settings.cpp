// Extended device settings: the description file, its application to a printer through the model's
// applying DLL, and the install-time and printer-event steps around it.
#include <settings/ext_dev_settings.h>
#include <settings/model.h>
#include <settings/printer_data.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The largest data file the package copies into the registry.
constexpr DWORD kMaxDataFile = 1024 * 1024;

// The description file, built in memory and written in one go.
class DescriptionWriter {
 public:
  // Values over 65535 are held at 65535 instead of losing their high bits: 70000 is written as
  // 65535, not 4464.
  void u16(DWORD value) {
    WORD word = static_cast<WORD>(value > 0xFFFF ? 0xFFFF : value);
    append(&word, sizeof(word));
  }
  // {u32 byte length, text in the ANSI code page without terminator}.
  void text(const WCHAR* psz) {
    std::string ansi;
    if (psz && *psz) {
      // A length of -1 makes the call count the terminator, so "AB" gives 3 and an empty or failed
      // conversion gives at most 1. The terminator is cut off again below and the stored length is
      // 2. Null, empty or unconvertible text is written as length 0 with no bytes.
      int cb = WideCharToMultiByte(CP_ACP, 0, psz, -1, nullptr, 0, nullptr, nullptr);
      if (cb > 1) {
        ansi.resize(cb);
        WideCharToMultiByte(CP_ACP, 0, psz, -1, ansi.data(), cb, nullptr, nullptr);
        ansi.resize(cb - 1);
      }
    }
    DWORD cb = static_cast<DWORD>(ansi.size());
    append(&cb, sizeof(cb));
    append(ansi.data(), ansi.size());
  }
  const std::vector<BYTE>& bytes() const { return bytes_; }

 private:
  void append(const void* p, size_t cb) {
    const BYTE* b = static_cast<const BYTE*>(p);
    bytes_.insert(bytes_.end(), b, b + cb);
  }
  std::vector<BYTE> bytes_;
};

// Gives null for a missing model, count or list and for an index outside the list, so callers need
// only test the result. The list item holds a pointer to the entries, hence the extra level of
// indirection.
const ModuleListEntry* moduleEntry(const ModelRecord* model, INT index) {
  if (!model) return nullptr;
  const void* count = CfgGetModelItem(model, MODEL_ITEM_MODULE_COUNT);
  const void* list = CfgGetModelItem(model, MODEL_ITEM_MODULE_LIST);
  if (!count || !list) return nullptr;
  const ModuleListEntry* entries = *static_cast<const ModuleListEntry* const*>(list);
  // The sign is tested before the cast, which would turn a negative index into a large one.
  if (!entries || index < 0 || (DWORD)index >= *static_cast<const DWORD*>(count)) return nullptr;
  return &entries[index];
}

// The file name of a module-list entry; NULL when the entry is empty or names more than a bare file name.
const WCHAR* moduleFile(const ModelRecord* model, INT index) {
  const ModuleListEntry* entry = moduleEntry(model, index);
  if (!entry || !entry->pszFile || !entry->pszFile[0]) return nullptr;
  // The name is later appended to a folder. A separator or a drive colon could lead out of that
  // folder, so such an entry counts as absent.
  for (const WCHAR* p = entry->pszFile; *p; ++p)
    if (*p == u'\\' || *p == u'/' || *p == u':') return nullptr;
  return entry->pszFile;
}

// Replaces an existing file. On failure the partial file is deleted, so a caller never finds half
// a description under this path.
bool writeWholeFile(const WCHAR* path, const std::vector<BYTE>& bytes) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A write that succeeds but stores fewer bytes counts as a failure.
  bool ok = bytes.empty() || (WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr) &&
                              written == bytes.size());
  // CloseHandle stands first so that the handle is closed even when the write failed.
  ok = CloseHandle(file) && ok;
  if (!ok) {
    // The error is kept before DeleteFileW can change it. A short write may leave no error code,
    // so ERROR_WRITE_FAULT stands in.
    DWORD error = GetLastError();
    DeleteFileW(path);
    SetLastError(error ? error : ERROR_WRITE_FAULT);
  }
  return ok;
}

// The whole file; 1 read, 0 cannot be opened or read, -1 larger than the limit.
int readWholeFile(const WCHAR* path, std::vector<BYTE>* bytes) {
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  int result = 1;
  if (size == INVALID_FILE_SIZE || high || size > kMaxDataFile) {
    // INVALID_FILE_SIZE also exceeds the limit, so it is picked out here to report a failed query
    // as 0 and not as too large.
    result = size == INVALID_FILE_SIZE ? 0 : -1;
  } else {
    bytes->resize(size);
    DWORD read = 0;
    // An empty file skips the read and still answers 1, so callers must test for empty data
    // themselves.
    if (size && (!ReadFile(file, bytes->data(), size, &read, nullptr) || read != size)) result = 0;
  }
  CloseHandle(file);
  return result;
}

// A folder of the same name does not count as a file.
bool isFile(const std::u16string& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The install step and the printer step both build the key here, so the data written by one is
// found by the other.
std::u16string driverKey(const DriverInstance* pInstance) {
  return std::u16string(EXT_DEV_SETTINGS_DRIVERS_KEY) + (pInstance->pszModelName ? pInstance->pszModelName : u"");
}

// The folder of the Windows setup sources with a trailing backslash, or empty.
std::u16string setupSourcesFolder() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return {};
  WCHAR folder[MAX_PATH] = {};
  // One character less than the buffer is offered, so the zero in the last place ends the text
  // even if the stored value has no terminator.
  DWORD type = 0, cb = sizeof(folder) - sizeof(WCHAR);
  LONG error = RegQueryValueExW(key, u"Installation Sources", nullptr, &type, reinterpret_cast<LPBYTE>(folder), &cb);
  RegCloseKey(key);
  if (error != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  std::u16string result(folder);
  if (!result.empty() && result.back() != u'\\') result += u'\\';
  // An overlong folder is treated as none, which makes the install step stop.
  if (result.size() > MAX_PATH - 1) return {};
  return result;
}

// A temporary file name with the prefix in the temporary folder; empty with the answer code on failure.
std::u16string temporaryFile(const WCHAR* prefix, bool createFolder, INT* code) {
  WCHAR folder[MAX_PATH] = {};
  DWORD cch = GetTempPathW(MAX_PATH, folder);
  if (cch == 0 || cch >= MAX_PATH) {
    *code = EDS_NO_TEMP_FOLDER;
    return {};
  }
  // The result is not needed: the call fails if the folder exists already, and if it is still
  // missing GetTempFileNameW fails below.
  if (createFolder && cch <= 246) CreateDirectoryW(folder, nullptr);
  WCHAR name[MAX_PATH] = {};
  // With 0 as the number, Windows picks a free name and creates an empty file for it. The caller
  // therefore owns a real file and must delete it.
  if (!GetTempFileNameW(folder, prefix, 0, name)) {
    *code = EDS_NO_TEMP_FILE;
    return {};
  }
  return name;
}

}  // namespace

BOOL CfgWriteExtDevSettingsFile(const WCHAR* pszPath, const WCHAR* pszText1, const WCHAR* pszText2) {
  // The dialogs are those of the first model in the table, whichever model a printer uses.
  const ModelRecord* model = ModelTableData.aEntries[0].pRecord;
  const void* item = CfgGetModelItem(model, MODEL_ITEM_UI_DIALOGS);
  const UiDialogTable* dialogs = item ? *static_cast<const UiDialogTable* const*>(item) : nullptr;
  return CfgWriteExtDevSettingsFileWith(pszPath, pszText1, pszText2, dialogs);
}

// Writes, in this order, the driver version, the two texts, the model names, the language module's
// file name and the popup dialogs with their items. The fields carry no tags, so a reader depends
// on this exact order and on each count standing before its entries.
BOOL CfgWriteExtDevSettingsFileWith(const WCHAR* pszPath, const WCHAR* pszText1, const WCHAR* pszText2,
                                    const UiDialogTable* pDialogs) {
  if (!pszPath || !pszPath[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The version and the language module are taken from the first model, although the names of all
  // models are listed.
  const ModelRecord* model = ModelTableData.aEntries[0].pRecord;
  DescriptionWriter out;
  out.u16(*static_cast<const DWORD*>(CfgGetModelItem(model, MODEL_ITEM_DRIVER_VERSION)));
  out.text(pszText1);
  out.text(pszText2);
  out.u16(ModelTableData.cEntries);
  for (DWORD i = 0; i < ModelTableData.cEntries; ++i) out.text(ModelTableData.aEntries[i].szName);
  const ModuleListEntry* language = moduleEntry(model, MODENTRY_LANGUAGE);
  out.text(language ? language->pszFile : nullptr);

  // Without a dialog table the count is 0 and the file ends after it.
  DWORD cPopups = pDialogs && pDialogs->pPopups ? pDialogs->cPopups : 0;
  out.u16(cPopups);
  // The loop stops where u16 holds the count, so the number written matches the entries that
  // follow: 70000 popups give a count of 65535 and 65535 entries. The item loop does the same.
  for (DWORD i = 0; i < cPopups && i < 0xFFFF; ++i) {
    const UiDialogDesc& desc = pDialogs->pPopups[i].desc;
    DWORD cItems = desc.pItems ? desc.cItems : 0;
    out.u16(desc.dwFlags);
    // Only the low 16 bits are kept. Without the mask a negative id would be held at 65535: -2 is
    // written as 65534.
    out.u16(static_cast<DWORD>(desc.idTemplate) & 0xFFFF);
    out.u16(cItems);
    for (DWORD j = 0; j < cItems && j < 0xFFFF; ++j) {
      out.u16(static_cast<DWORD>(desc.pItems[j].iType) & 0xFFFF);
      out.u16(static_cast<DWORD>(desc.pItems[j].idControl) & 0xFFFF);
    }
  }
  return writeWholeFile(pszPath, out.bytes());
}

// Takes the path in the ANSI code page and writes the description with both texts empty.
extern "C" BOOL WINAPI QV7MCreateExDevSettings(LPCSTR pszPath) {
  if (!pszPath) return FALSE;
  int cch = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, pszPath, -1, nullptr, 0);
  // 0 means the path cannot be converted, 1 that it holds only the terminator; both are refused.
  if (cch <= 1) return FALSE;
  std::u16string path(cch, u'\0');
  if (!MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, pszPath, -1, path.data(), cch)) return FALSE;
  return CfgWriteExtDevSettingsFile(path.c_str(), nullptr, nullptr) ? 1 : 0;
}

// Puts the data file's path into a temporary description file, hands that to the model's applying
// DLL and then reads the printer's defaults again. The answer code tells which step stopped.
INT CfgApplyExtDevSettings(DriverInstance* pInstance, const WCHAR* pszDataFile, const WCHAR* pszPrinterName) {
  if (!pInstance || !pInstance->pModel || !moduleEntry(pInstance->pModel, MODENTRY_EDS_APPLIER)) return EDS_NO_MODEL;
  const WCHAR* applier = moduleFile(pInstance->pModel, MODENTRY_EDS_APPLIER);
  if (!pszDataFile || !pszDataFile[0] || !pszPrinterName || !pszPrinterName[0] || !applier) return EDS_NO_ARGUMENT;

  std::vector<BYTE> data;
  // The bytes are read only to find out early whether the file is usable; the DLL gets the path,
  // not this data. A file over the size limit also answers EDS_CANNOT_OPEN.
  int read = readWholeFile(pszDataFile, &data);
  if (read <= 0) return EDS_CANNOT_OPEN;
  if (data.empty()) return EDS_EMPTY;

  INT code = EDS_OK;
  // The file exists from here on, so every later path must reach the DeleteFileW below.
  std::u16string description = temporaryFile(u"EXD", false, &code);
  if (description.empty()) return code;
  // The steps run in a lambda so that each early return still passes the cleanup after it.
  code = [&]() -> INT {
    if (!CfgWriteExtDevSettingsFile(description.c_str(), pszDataFile, pInstance->pszModelName)) return EDS_CANNOT_WRITE;
    WCHAR directory[MAX_PATH] = {};
    if (!CfgGetDriverDirectory(directory)) return EDS_NO_APPLIER;
    // No separator is added, so the driver directory has to end in a backslash.
    std::u16string dll = std::u16string(directory) + applier;
    if (!isFile(dll)) return EDS_NO_APPLIER;
    HMODULE module = LoadLibraryW(dll.c_str());
    if (!module) return EDS_APPLIER_FAILED;
    auto apply = reinterpret_cast<PFN_SET_EX_DEV_SETTINGS>(GetProcAddress(module, EXT_DEV_SETTINGS_EXPORT));
    // An answer of 0 means success. A DLL without the export is given 1 and so counts as failed.
    DWORD answer = apply ? apply(description.c_str(), pszPrinterName) : 1;
    FreeLibrary(module);
    if (answer != 0) return EDS_APPLIER_FAILED;
    // The DLL may have changed the stored settings, so the instance's defaults are refreshed.
    // EDS_NO_DEFAULTS therefore means that applying worked but reading back did not.
    if (!pInstance->pDefaultDevmode ||
        !CfgReadStoredDefaults(pInstance, pszPrinterName, pInstance->pDefaultDevmode))
      return EDS_NO_DEFAULTS;
    return EDS_OK;
  }();
  DeleteFileW(description.c_str());
  return code;
}

// Copies the model's data file from the setup sources into the registry, where
// CfgApplyStoredExtDevSettings finds it later.
BOOL CfgInstallExtDevSettings(const DriverInstance* pInstance) {
  if (!pInstance || !pInstance->pModel) return FALSE;
  const WCHAR* name = moduleFile(pInstance->pModel, MODENTRY_EDS_DATA);
  if (!name) return FALSE;
  // Only the setup sources are searched: the folder of a running setup program is not looked up.
  std::u16string folder = setupSourcesFolder();
  if (folder.empty()) return FALSE;
  std::u16string path = folder + name;
  if (path.size() > MAX_PATH - 1 || !isFile(path)) return FALSE;
  std::vector<BYTE> data;
  if (readWholeFile(path.c_str(), &data) != 1 || data.empty()) return FALSE;

  HKEY key = nullptr;
  // The key is opened, not created, so the driver's key must exist before this step.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, driverKey(pInstance).c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS)
    return FALSE;
  LONG error = RegSetValueExW(key, EXT_DEV_SETTINGS_VALUE, 0, REG_BINARY, data.data(), (DWORD)data.size());
  RegCloseKey(key);
  return error == ERROR_SUCCESS;
}

INT CfgApplyStoredExtDevSettings(DriverInstance* pInstance, const WCHAR* pszPrinterName) {
  if (!pInstance || !pInstance->pModel) return EDS_NO_MODEL;
  // A model without a data file has nothing to apply, which is success. The same holds below for a
  // missing key or value.
  if (!moduleFile(pInstance->pModel, MODENTRY_EDS_DATA)) return EDS_OK;

  std::vector<BYTE> data;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, driverKey(pInstance).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return EDS_OK;
  DWORD type = 0, cb = 0;
  LONG error = RegQueryValueExW(key, EXT_DEV_SETTINGS_VALUE, nullptr, &type, nullptr, &cb);
  // A value over the limit is not read. The data stays empty and the function answers EDS_OK.
  if (error == ERROR_SUCCESS && cb > 0 && cb <= kMaxDataFile) {
    data.resize(cb);
    error = RegQueryValueExW(key, EXT_DEV_SETTINGS_VALUE, nullptr, &type, data.data(), &cb);
    // The value may have changed between the two queries: a shorter one trims the buffer, a failed
    // read empties it.
    data.resize(error == ERROR_SUCCESS ? cb : 0);
  }
  RegCloseKey(key);
  if (data.empty()) return EDS_OK;

  INT code = EDS_OK;
  // The applying step takes a path, so the stored bytes go through a temporary file. It must last
  // until CfgApplyExtDevSettings returns, which makes and deletes a second one for the
  // description.
  std::u16string file = temporaryFile(u"EDS", true, &code);
  if (file.empty()) return code;
  code = writeWholeFile(file.c_str(), data) ? CfgApplyExtDevSettings(pInstance, file.c_str(), pszPrinterName)
                                            : EDS_CANNOT_WRITE;
  DeleteFileW(file.c_str());
  return code;
}
