// Message boxes. No user sits at this machine: every box is recorded where tests read it and answered at
// once from the script that tests set, or by its default button.
#include <winuser.h>

#include <mutex>
#include <string>
#include <vector>

#include "kernel/handles.h"

namespace {

#define QV_ERROR_INVALID_MSGBOX_STYLE 1438L

struct ShownBox {
  HWND hwndOwner;
  std::u16string text;
  std::u16string caption;
  UINT uType;
  int iAnswer;
};

struct BoxLog {
  std::mutex lock;
  std::vector<ShownBox> shown;
  std::vector<QvMessageBoxRecord> records;  // views of shown, rebuilt when asked for
  std::vector<int> script;
  size_t nextAnswer = 0;
};

BoxLog& boxLog() {
  static BoxLog log;
  return log;
}

// The buttons of each box type, left to right.
constexpr int kButtons[][3] = {
    {IDOK, 0, 0},                        // MB_OK
    {IDOK, IDCANCEL, 0},                 // MB_OKCANCEL
    {IDABORT, IDRETRY, IDIGNORE},        // MB_ABORTRETRYIGNORE
    {IDYES, IDNO, IDCANCEL},             // MB_YESNOCANCEL
    {IDYES, IDNO, 0},                    // MB_YESNO
    {IDRETRY, IDCANCEL, 0},              // MB_RETRYCANCEL
    {IDCANCEL, IDTRYAGAIN, IDCONTINUE},  // MB_CANCELTRYCONTINUE
};

// What pressing Enter answers: the default button, or the first one when the default names no button.
int defaultAnswer(UINT uType) {
  const int* buttons = kButtons[uType & MB_TYPEMASK];
  UINT index = (uType & MB_DEFMASK) >> 8;
  if (index < 3 && buttons[index] != 0) return buttons[index];
  return buttons[0];
}

int showBox(HWND hWnd, std::u16string text, std::u16string caption, UINT uType) {
  if ((uType & MB_TYPEMASK) > MB_CANCELTRYCONTINUE) return qv::fail(QV_ERROR_INVALID_MSGBOX_STYLE, 0);
  BoxLog& log = boxLog();
  std::lock_guard<std::mutex> guard(log.lock);
  int answer = log.nextAnswer < log.script.size() ? log.script[log.nextAnswer++] : defaultAnswer(uType);
  log.shown.push_back({hWnd, std::move(text), std::move(caption), uType, answer});
  return answer;
}

std::u16string fromAnsi(LPCSTR text) {
  if (!text) return {};
  int cch = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (cch <= 0) return {};
  std::u16string wide(static_cast<size_t>(cch), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), cch);
  wide.resize(static_cast<size_t>(cch - 1));
  return wide;
}

}  // namespace

extern "C" int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  std::u16string text = lpText ? std::u16string(lpText) : std::u16string();
  std::u16string caption = lpCaption ? std::u16string(lpCaption) : std::u16string(u"Error");
  return showBox(hWnd, std::move(text), std::move(caption), uType);
}

extern "C" int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  std::u16string caption = lpCaption ? fromAnsi(lpCaption) : std::u16string(u"Error");
  return showBox(hWnd, fromAnsi(lpText), std::move(caption), uType);
}

extern "C" void QvMessageBoxScript(const int* pAnswers, UINT cAnswers) {
  BoxLog& log = boxLog();
  std::lock_guard<std::mutex> guard(log.lock);
  log.script.assign(pAnswers, pAnswers + (pAnswers ? cAnswers : 0));
  log.nextAnswer = 0;
}

extern "C" const QvMessageBoxRecord* QvMessageBoxRecords(UINT* pcRecords) {
  BoxLog& log = boxLog();
  std::lock_guard<std::mutex> guard(log.lock);
  log.records.clear();
  for (const ShownBox& box : log.shown)
    log.records.push_back({box.hwndOwner, box.text.c_str(), box.caption.c_str(), box.uType, box.iAnswer});
  if (pcRecords) *pcRecords = static_cast<UINT>(log.records.size());
  return log.records.data();
}

extern "C" void QvMessageBoxReset(void) {
  BoxLog& log = boxLog();
  std::lock_guard<std::mutex> guard(log.lock);
  log.shown.clear();
  log.records.clear();
  log.script.clear();
  log.nextAnswer = 0;
}
