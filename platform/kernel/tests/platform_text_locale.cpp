// Locale information and system information: versions, names, environment and debug output.
#include <gtest/gtest.h>
#include <qvtesting/machine_fixture.h>
#include <windows.h>

#include <stdlib.h>

#include <string>

namespace {

// Restores every hook this file's tests set.
class TextHooks : public ::testing::Test {
 protected:
  // The hooks outlast a single test, so they are reset here, which also happens when a failed
  // ASSERT leaves a test body early. The version values are the ones VersionDefaultsAndHook
  // expects on entry, and a locale of 0 stands for the default; the two places must change
  // together.
  void TearDown() override {
    QvSetUserLocale(0);
    QvSetSystemLocale(0);
    QvSetLocaleInfoFailure(FALSE);
    QvSetVersion(5, 1, 2600, 2);
  }
};

// Gives the text of one locale item. The count from GetLocaleInfoW includes the NUL, so one is
// taken off: "49" returns 3 and yields two characters. A failed call yields "<failed>", which no
// table expects, so it shows as an ordinary mismatch.
std::u16string localeText(LCID locale, LCTYPE type) {
  WCHAR buffer[128];
  int n = GetLocaleInfoW(locale, type, buffer, 128);
  return n > 0 ? std::u16string(buffer, n - 1) : u"<failed>";
}

using Locale = TextHooks;
using SystemInfo = TextHooks;

TEST_F(Locale, CountryCodesOfTheKnownLocales) {
  struct Case {
    LCID locale;
    const char16_t* country;
  } cases[] = {
      {0x0409, u"1"},  {0x0809, u"44"}, {0x0407, u"49"},  {0x040C, u"33"}, {0x0411, u"81"}, {0x0804, u"86"},
      {0x0404, u"886"}, {0x0412, u"82"}, {0x1009, u"2"},  {0x080A, u"52"}, {0x0416, u"55"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(localeText(c.locale, LOCALE_ICOUNTRY), c.country) << std::hex << c.locale;
    DWORD number = 0;
    // With LOCALE_RETURN_NUMBER the buffer receives a DWORD instead of text, yet its size is still
    // counted in WCHARs: 4 bytes / 2 = 2, which is also the result.
    EXPECT_EQ(GetLocaleInfoW(c.locale, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&number),
                             sizeof(number) / sizeof(WCHAR)),
              2);
    // The number and the text must agree: "886" is read as 886 and turned back into "886".
    EXPECT_EQ(std::to_string(number), qvtest::narrow(c.country));
  }
}

// The separators of a locale depend on each other. German uses the comma as its decimal sign and
// therefore separates list items with a semicolon, while US English can use the comma for both
// thousands and lists.
TEST_F(Locale, ItemsOfSomeLocales) {
  struct Case {
    LCID locale;
    LCTYPE type;
    const char16_t* expected;
  } cases[] = {
      {0x0409, LOCALE_ILANGUAGE, u"0409"},
      {0x0409, LOCALE_SLANGUAGE, u"English (United States)"},
      {0x0409, LOCALE_SENGLANGUAGE, u"English"},
      {0x0409, LOCALE_SABBREVLANGNAME, u"ENU"},
      {0x0409, LOCALE_SISO639LANGNAME, u"en"},
      {0x0409, LOCALE_SISO3166CTRYNAME, u"US"},
      {0x0409, LOCALE_IDEFAULTANSICODEPAGE, u"1252"},
      {0x0409, LOCALE_IDEFAULTCODEPAGE, u"437"},
      {0x0409, LOCALE_IMEASURE, u"1"},
      {0x0409, LOCALE_SDECIMAL, u"."},
      {0x0409, LOCALE_STHOUSAND, u","},
      {0x0409, LOCALE_SLIST, u","},
      {0x0409, LOCALE_IDIGITS, u"2"},
      {0x0409, LOCALE_SNATIVEDIGITS, u"0123456789"},
      {0x0407, LOCALE_SDECIMAL, u","},
      {0x0407, LOCALE_STHOUSAND, u"."},
      {0x0407, LOCALE_SLIST, u";"},
      {0x0407, LOCALE_IMEASURE, u"0"},
      {0x0407, LOCALE_SABBREVLANGNAME, u"DEU"},
      {0x0407, LOCALE_IDEFAULTCODEPAGE, u"850"},
      {0x0411, LOCALE_IDEFAULTANSICODEPAGE, u"932"},
      {0x0411, LOCALE_SISO639LANGNAME, u"ja"},
      {0x0804, LOCALE_IDEFAULTANSICODEPAGE, u"936"},
      {0x0404, LOCALE_IDEFAULTANSICODEPAGE, u"950"},
      {0x0404, LOCALE_SISO3166CTRYNAME, u"TW"},
      {0x0412, LOCALE_IDEFAULTANSICODEPAGE, u"949"},
      {0x080A, LOCALE_SENGLANGUAGE, u"Spanish"},
      {0x0416, LOCALE_SABBREVLANGNAME, u"PTB"},
      {0x1009, LOCALE_SISO3166CTRYNAME, u"CA"},
      {0x0809, LOCALE_SLANGUAGE, u"English (United Kingdom)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(localeText(c.locale, c.type), c.expected) << std::hex << c.locale << " item " << c.type;
}

TEST_F(Locale, DefaultsFollowTheHooks) {
  EXPECT_EQ(GetUserDefaultLCID(), 0x409u);
  EXPECT_EQ(GetSystemDefaultLangID(), 0x409);
  EXPECT_EQ(localeText(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY), u"1");
  // User and system get different locales, so a function that reads the wrong one gives a visibly
  // different answer.
  QvSetUserLocale(0x0407);
  QvSetSystemLocale(0x0411);
  EXPECT_EQ(GetUserDefaultLCID(), 0x407u);
  EXPECT_EQ(GetUserDefaultLangID(), 0x407);
  // The UI language and the thread locale follow the user's locale, not the system's.
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x407);
  EXPECT_EQ(GetThreadLocale(), 0x407u);
  EXPECT_EQ(GetSystemDefaultLCID(), 0x411u);
  EXPECT_EQ(GetSystemDefaultLangID(), 0x411);
  EXPECT_EQ(localeText(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY), u"49");
  EXPECT_EQ(localeText(LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY), u"81");
  // The neutral locale resolves to the user's: 49 for German, not the system's 81.
  EXPECT_EQ(localeText(LOCALE_NEUTRAL, LOCALE_ICOUNTRY), u"49");
}

TEST_F(Locale, SizeProtocol) {
  WCHAR buffer[8];
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_ICOUNTRY, nullptr, 0), 3);  // "49" and the NUL
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_ICOUNTRY, buffer, 3), 3);
  EXPECT_EQ(std::u16string(buffer), u"49");
  SetLastError(0);
  // Two characters would hold "49" but not its NUL. Nothing counts as a partial success: the
  // result is 0.
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_ICOUNTRY, buffer, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The size query for a number answers in WCHARs, and a DWORD takes two of them; a buffer of one
  // is refused below.
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, nullptr, 0), 2);
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, buffer, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  struct Case {
    LCID locale;
    LCTYPE type;
    DWORD error;
  } errors[] = {
      {0x9999, LOCALE_ICOUNTRY, ERROR_INVALID_PARAMETER},     // unknown locale
      {0x10407, LOCALE_ICOUNTRY, ERROR_INVALID_PARAMETER},    // unknown sort order
      {0x0409, 0x7777, ERROR_INVALID_PARAMETER},              // unknown item
      {0x0409, LOCALE_SLIST | LOCALE_RETURN_NUMBER, ERROR_INVALID_FLAGS},  // a text is no number
  };
  for (const Case& c : errors) {
    // Cleared for each row, so an error left by the row before cannot pass for this one.
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(c.locale, c.type, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), c.error) << std::hex << c.locale << " " << c.type;
  }
}

TEST_F(Locale, NumbersAndTheAnsiForm) {
  DWORD language = 0;
  EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_ILANGUAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&language), 2),
            2);
  // The text "0411" must be read as hexadecimal; read as decimal it would give 411 instead of
  // 0x411, which is 1041.
  EXPECT_EQ(language, 0x411u);  // hexadecimal in its text form
  char narrow[32];
  EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_ICOUNTRY, narrow, sizeof(narrow)), 2);
  EXPECT_STREQ(narrow, "1");
  // The ANSI form speaks the locale's own code page unless LOCALE_USE_CP_ACP.
  EXPECT_EQ(GetLocaleInfoA(0x0411, LOCALE_SNATIVELANGNAME, narrow, sizeof(narrow)), 7);
  EXPECT_STREQ(narrow, "\x93\xFA\x96\x7B\x8C\xEA");
  EXPECT_EQ(GetLocaleInfoA(0x040C, LOCALE_SNATIVELANGNAME | LOCALE_USE_CP_ACP, narrow, sizeof(narrow)), 9);
  // The literal is split because a hexadecimal escape takes in every hex digit that follows;
  // without the break the 'a' would become part of it.
  EXPECT_STREQ(narrow, "fran\xE7" "ais");
  // The ANSI form counts bytes, so the same DWORD that took 2 in the wide form takes 4 here.
  EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, nullptr, 0), 4);
  SetLastError(0);
  // "English" needs 8 bytes with its NUL, so 3 are too few.
  EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_SENGLANGUAGE, narrow, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(Locale, FailureHookFailsBothForms) {
  QvSetLocaleInfoFailure(TRUE);
  WCHAR buffer[8];
  char narrow[8];
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, narrow, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The hook also fails a size query, so a caller cannot get past its first step.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0), 0);
  QvSetLocaleInfoFailure(FALSE);
  EXPECT_EQ(localeText(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY), u"1");
}

TEST_F(SystemInfo, VersionDefaultsAndHook) {
  OSVERSIONINFOEXW ex = {};
  // The caller must set the size first, since it tells the function which of the two structures
  // the pointer leads to; that is why the extended one can be passed through a cast.
  ex.dwOSVersionInfoSize = sizeof(ex);
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 5u);
  EXPECT_EQ(ex.dwMinorVersion, 1u);
  EXPECT_EQ(ex.dwBuildNumber, 2600u);
  EXPECT_EQ(ex.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(std::u16string(ex.szCSDVersion), u"Service Pack 2");
  EXPECT_EQ(ex.wServicePackMajor, 2);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  // The major version is in the low byte, the minor in the next and the build in the high word:
  // 2600 is 0x0A28, which with 1 and 5 gives 0x0A280105.
  EXPECT_EQ(GetVersion(), 0x0A280105u);

  OSVERSIONINFOW plain = {};
  // A size that matches no known structure is refused.
  plain.dwOSVersionInfoSize = sizeof(plain) - 4;
  SetLastError(0);
  EXPECT_FALSE(GetVersionExW(&plain));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  QvSetVersion(5, 0, 2195, 4);
  OSVERSIONINFOA narrow = {};
  narrow.dwOSVersionInfoSize = sizeof(narrow);
  ASSERT_TRUE(GetVersionExA(&narrow));
  EXPECT_EQ(narrow.dwMinorVersion, 0u);
  EXPECT_EQ(narrow.dwBuildNumber, 2195u);
  EXPECT_STREQ(narrow.szCSDVersion, "Service Pack 4");
  EXPECT_EQ(GetVersion(), (2195u << 16) | 5u);
  QvSetVersion(5, 1, 2600, 0);
  // The structure still holds "Service Pack 2" from the first call, so the empty text shows that
  // it was overwritten. Without a service pack the text is empty, not "Service Pack 0".
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.szCSDVersion[0], 0);
  EXPECT_EQ(ex.wServicePackMajor, 0);
}

TEST_F(SystemInfo, ComputerNameSizeProtocol) {
  WCHAR name[16];
  // The size goes in as the capacity. On failure it comes back as the room needed with the NUL, 7;
  // on success as the length without it, 6.
  DWORD size = 3;
  SetLastError(0);
  EXPECT_FALSE(GetComputerNameW(name, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(size, 7u);
  // The second call passes on the 7 that the first one stored, which is exactly enough.
  EXPECT_TRUE(GetComputerNameW(name, &size));
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::u16string(name), u"QVHOST");
}

TEST_F(SystemInfo, EnvironmentVariables) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"QvTextProbe", u"caf\u00E9"));
  WCHAR value[32];
  EXPECT_EQ(GetEnvironmentVariableW(u"QVTEXTPROBE", value, 32), 4u);  // names ignore case
  EXPECT_EQ(std::u16string(value), u"caf\u00E9");
  EXPECT_STREQ(getenv("QvTextProbe"), "caf\xC3\xA9");  // UTF-8 in the process environment
  EXPECT_EQ(GetEnvironmentVariableW(u"qvtextprobe", nullptr, 0), 5u);  // the size with the NUL
  // A buffer of 4 has no room for the NUL, so the result is the needed size, 5, as in the query
  // above. A caller recognizes success by a result smaller than its buffer.
  EXPECT_EQ(GetEnvironmentVariableW(u"qvtextprobe", value, 4), 5u);
  char narrow[8];
  EXPECT_EQ(GetEnvironmentVariableA("QvTextProbe", narrow, 8), 4u);
  EXPECT_STREQ(narrow, "caf\xE9");

  // Setting another spelling replaces the variable rather than adding one.
  ASSERT_TRUE(SetEnvironmentVariableW(u"QVTEXTPROBE", u"two"));
  // getenv is case-sensitive here, so the old spelling must be gone from the process environment;
  // otherwise there would be two variables.
  EXPECT_EQ(getenv("QvTextProbe"), nullptr);
  EXPECT_EQ(GetEnvironmentVariableW(u"QvTextProbe", value, 32), 3u);

  WCHAR expanded[64];
  // An unknown name keeps its percent signs, and so does the single one at the end. The expanded
  // text has 31 characters, and the result counts the NUL too.
  EXPECT_EQ(ExpandEnvironmentStringsW(u"a %qvtextprobe% b %QvNoSuchVariable% 100%", expanded, 64), 32u);
  EXPECT_EQ(std::u16string(expanded), u"a two b %QvNoSuchVariable% 100%");
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%QvTextProbe%", nullptr, 0), 4u);

  // A null value deletes the variable, unlike the empty value further down.
  ASSERT_TRUE(SetEnvironmentVariableW(u"QvTextProbe", nullptr));
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableW(u"QvTextProbe", value, 32), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  EXPECT_FALSE(SetEnvironmentVariableW(u"bad=name", u"x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  ASSERT_TRUE(SetEnvironmentVariableW(u"QvTextEmpty", u""));
  // An empty variable returns 0 just as a missing one does, so only the last error tells them
  // apart. It is preset to a failure code to show that the call itself sets ERROR_SUCCESS.
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetEnvironmentVariableW(u"QvTextEmpty", value, 32), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  SetEnvironmentVariableW(u"QvTextEmpty", nullptr);
}

TEST_F(SystemInfo, DebugOutputGoesToStandardErrorOnlyWithQvDebug) {
  const char* previous = getenv("QV_DEBUG");
  // The value is copied because changing the environment may invalidate the pointer from getenv.
  // Afterwards the pointer serves only to tell whether the variable was set at all, even to an
  // empty value.
  std::string saved = previous ? previous : "";
  unsetenv("QV_DEBUG");
  testing::internal::CaptureStderr();
  OutputDebugStringW(u"silent\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Setting the variable after a silent call must still take effect, so its state cannot be
  // remembered from the first call.
  setenv("QV_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  OutputDebugStringW(u"wide \u00E9\n");
  OutputDebugStringA("narrow \xE9\n");
  // Both forms arrive as UTF-8: the wide U+00E9 and the ANSI byte 0xE9 each become C3 A9.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "wide \xC3\xA9\nnarrow \xC3\xA9\n");
  if (previous)
    setenv("QV_DEBUG", saved.c_str(), 1);
  else
    unsetenv("QV_DEBUG");
}

}  // namespace
