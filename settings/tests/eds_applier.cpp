// A stand-in for a model's applying DLL. QV7MSetExDevSettings32 keeps what it was given: the description
// file's bytes in C:\applier_desc.bin, the data file it names in C:\applier_data.bin and a line
// "<description path>|<printer>" in C:\applier.log. It refuses printers whose name starts with "Refuse".
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::vector<BYTE> readAll(const WCHAR* path) {
  std::vector<BYTE> bytes;
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  DWORD size = GetFileSize(file, nullptr), read = 0;
  bytes.resize(size);
  if (size && !ReadFile(file, bytes.data(), size, &read, nullptr)) bytes.clear();
  CloseHandle(file);
  return bytes;
}

void writeAll(const WCHAR* path, const void* data, DWORD cb) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  if (cb) WriteFile(file, data, cb, &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" __declspec(dllexport) DWORD WINAPI QV7MSetExDevSettings32(LPCWSTR description, LPCWSTR printer) {
  std::u16string line = std::u16string(description) + u"|" + printer;
  std::string utf8;
  for (WCHAR c : line) utf8 += c < 128 ? static_cast<char>(c) : '?';
  writeAll(u"C:\\applier.log", utf8.data(), (DWORD)utf8.size());

  std::vector<BYTE> bytes = readAll(description);
  writeAll(u"C:\\applier_desc.bin", bytes.data(), (DWORD)bytes.size());
  // The first text follows the driver version: the data file's path.
  if (bytes.size() >= 6) {
    DWORD cb = bytes[2] | bytes[3] << 8 | bytes[4] << 16 | bytes[5] << 24;
    if (cb && 6 + cb <= bytes.size()) {
      std::u16string path;
      for (DWORD i = 0; i < cb; ++i) path += static_cast<WCHAR>(bytes[6 + i]);
      std::vector<BYTE> data = readAll(path.c_str());
      writeAll(u"C:\\applier_data.bin", data.data(), (DWORD)data.size());
    }
  }
  return std::u16string(printer).rfind(u"Refuse", 0) == 0 ? 1 : 0;
}
