// Message boxes: recorded, answered from the script or by the default button, never waiting.
#include <winuser.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the message box log and its scripted answers through the public calls. The log and script
// are shared by the whole process, so the fixture clears them before and after each test to keep
// one test's leftovers out of the next. Tests show boxes, compare the returned button, and then
// read the records back through shown().
class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { QvMessageBoxReset(); }
  void TearDown() override { QvMessageBoxReset(); }

  // Copies the records but not their strings: the text pointers still lead into the log, so read
  // them before another box is shown or the log is reset.
  static std::vector<QvMessageBoxRecord> shown() {
    UINT count = 0;
    const QvMessageBoxRecord* records = QvMessageBoxRecords(&count);
    return std::vector<QvMessageBoxRecord>(records, records + count);
  }
};

TEST_F(MessageBoxTest, EveryBoxIsRecordedWithOwnerTextCaptionAndFlags) {
  HWND owner = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(MessageBoxW(owner, u"Disk full", u"Saving", MB_OKCANCEL | MB_ICONERROR), IDOK);
  // MB_TASKMODAL sets no button bits, so the box has the single OK button.
  EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, MB_TASKMODAL), IDOK);
  std::vector<QvMessageBoxRecord> boxes = shown();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].hwndOwner, owner);
  EXPECT_EQ(std::u16string(boxes[0].pszText), u"Disk full");
  EXPECT_EQ(std::u16string(boxes[0].pszCaption), u"Saving");
  EXPECT_EQ(boxes[0].uType, static_cast<UINT>(MB_OKCANCEL | MB_ICONERROR));
  EXPECT_EQ(boxes[0].iAnswer, IDOK);
  EXPECT_EQ(boxes[1].hwndOwner, nullptr);
  EXPECT_EQ(std::u16string(boxes[1].pszText), u"");
  EXPECT_EQ(std::u16string(boxes[1].pszCaption), u"Error");  // the caption of a box without one
  EXPECT_EQ(boxes[1].uType, static_cast<UINT>(MB_TASKMODAL));
}

TEST_F(MessageBoxTest, AnswersComeFromTheScriptInOrderThenFromTheDefaultButton) {
  const int answers[] = {IDNO, IDCANCEL};
  QvMessageBoxScript(answers, 2);
  EXPECT_EQ(MessageBoxW(nullptr, u"1", u"c", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"2", u"c", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, u"3", u"c", MB_OKCANCEL), IDOK);  // script used up

  // The script is used up by now, so these answers come from the default button. MB_DEFBUTTON2 is
  // 0x100, which shifted right by 8 picks index 1, the second button.
  struct Case {
    UINT type;
    int answer;
  } defaults[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      {MB_YESNO | MB_DEFBUTTON4, IDYES},  // no fourth button: the first one
  };
  for (const Case& c : defaults) EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", c.type), c.answer) << c.type;
}

TEST_F(MessageBoxTest, ANewScriptReplacesTheOldAndResetForgetsEverything) {
  const int first[] = {IDNO, IDNO};
  const int second[] = {IDRETRY};
  QvMessageBoxScript(first, 2);
  EXPECT_EQ(MessageBoxW(nullptr, u"a", u"c", MB_YESNO), IDNO);
  // Set while one IDNO of the first script is still unused; the IDYES two lines on shows that the
  // leftover was dropped and not queued.
  QvMessageBoxScript(second, 1);
  EXPECT_EQ(MessageBoxW(nullptr, u"b", u"c", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(MessageBoxW(nullptr, u"c", u"c", MB_YESNO), IDYES);
  EXPECT_EQ(shown().size(), 3u);
  QvMessageBoxReset();
  EXPECT_TRUE(shown().empty());
  // A script that is set but never used must vanish with the reset too, else the last box would
  // answer IDNO.
  QvMessageBoxScript(first, 2);
  QvMessageBoxReset();
  EXPECT_EQ(MessageBoxW(nullptr, u"d", u"c", MB_YESNO), IDYES);
}

TEST_F(MessageBoxTest, AnsiBoxesAreRecordedInUtf16) {
  // Byte E9 is é in the Western ANSI code page, which maps to U+00E9.
  EXPECT_EQ(MessageBoxA(nullptr, "Caf\xE9", "Title", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "x", nullptr, MB_OK), IDOK);
  std::vector<QvMessageBoxRecord> boxes = shown();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(std::u16string(boxes[0].pszText), u"Caf\u00E9");
  EXPECT_EQ(std::u16string(boxes[0].pszCaption), u"Title");
  EXPECT_EQ(std::u16string(boxes[1].pszCaption), u"Error");
}

TEST_F(MessageBoxTest, AnUnknownButtonTypeFailsAndShowsNothing) {
  // Cleared first, so that the 1438 checked below can come only from this call.
  SetLastError(0);
  // Type 7 is the first value past MB_CANCELTRYCONTINUE, which is 6.
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", 7), 0);
  EXPECT_EQ(GetLastError(), 1438u);  // ERROR_INVALID_MSGBOX_STYLE
  EXPECT_TRUE(shown().empty());
}

}  // namespace
