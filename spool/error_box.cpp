// The error box of failed temporary files and reads: the system's text for the last error.
#include <windows.h>
#include <winbase_message.h>
#include <winuser.h>

void SplShowLastError() {
  DWORD error = GetLastError();
  LPWSTR text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 error, LANG_USER_DEFAULT, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  MessageBoxW(nullptr, text ? text : u"", u"GetLastError", MB_ICONINFORMATION);
  if (text) LocalFree(text);
  SetLastError(error);
}
