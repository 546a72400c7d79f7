// Locales: the user, system and thread locale and GetLocaleInfoW/A over a table of locales.
#include <string.h>

#include <atomic>
#include <string>

#include "kernel/codepages.h"
#include "kernel/handles.h"
#include "kernel/unicode.h"

namespace {

// English (United States), the first row of kLocales.
constexpr LCID kDefaultLocale = 0x0409;

// The user and system locales are process-wide and may be changed while other threads read them,
// hence the atomics.
std::atomic<LCID> g_userLocale{kDefaultLocale};
std::atomic<LCID> g_systemLocale{kDefaultLocale};
// While set, lookUp() refuses every request, so both GetLocaleInfo forms fail. The calls that
// return or check a locale id are not affected.
std::atomic<bool> g_localeInfoFails{false};
thread_local LCID t_threadLocale = 0;  // 0: the user locale

// What the locale information answers for one locale. Numbers are given as numbers;
// the strings are as an English-language system shows them.
struct LocaleData {
  // Compared with the whole LCID in findLocale(), which works because that function has already
  // refused any id with bits above the low 16.
  LANGID id;
  const char16_t* name;  // "en-US"
  int country;
  // Also the code page GetLocaleInfoA converts text to, unless the caller asks for CP_ACP.
  int ansiCodePage;
  int oemCodePage;
  int measure;  // 0 metric, 1 US
  int paperSize;  // 1 letter, 9 A4
  // Serves for both plain numbers and money, as does the thousands separator below.
  const char16_t* decimal;
  const char16_t* thousand;
  const char16_t* list;
  const char16_t* language;  // LOCALE_SLANGUAGE
  const char16_t* englishLanguage;
  const char16_t* abbrevLanguage;
  const char16_t* nativeLanguage;
  const char16_t* country_;  // LOCALE_SCOUNTRY
  const char16_t* abbrevCountry;
  const char16_t* nativeCountry;
  const char16_t* iso639;
  const char16_t* iso3166;
  const char16_t* currency;
};

// Rows are filled by position, so their values must follow the field order of LocaleData exactly;
// swapping two neighbouring strings would still compile. Each id appears once. findLocale() scans
// the whole array, so a new locale needs nothing but a new row.
constexpr LocaleData kLocales[] = {
    {0x0409, u"en-US", 1, 1252, 437, 1, 1, u".", u",", u",", u"English (United States)", u"English", u"ENU",
     u"English", u"United States", u"USA", u"United States", u"en", u"US", u"$"},
    {0x0809, u"en-GB", 44, 1252, 850, 0, 9, u".", u",", u",", u"English (United Kingdom)", u"English", u"ENG",
     u"English", u"United Kingdom", u"GBR", u"United Kingdom", u"en", u"GB", u"\u00A3"},
    {0x1009, u"en-CA", 2, 1252, 850, 0, 1, u".", u",", u",", u"English (Canada)", u"English", u"ENC", u"English",
     u"Canada", u"CAN", u"Canada", u"en", u"CA", u"$"},
    {0x0C09, u"en-AU", 61, 1252, 850, 0, 9, u".", u",", u",", u"English (Australia)", u"English", u"ENA",
     u"English", u"Australia", u"AUS", u"Australia", u"en", u"AU", u"$"},
    {0x0407, u"de-DE", 49, 1252, 850, 0, 9, u",", u".", u";", u"German (Germany)", u"German", u"DEU", u"Deutsch",
     u"Germany", u"DEU", u"Deutschland", u"de", u"DE", u"\u20AC"},
    {0x0807, u"de-CH", 41, 1252, 850, 0, 9, u".", u"'", u";", u"German (Switzerland)", u"German", u"DES",
     u"Deutsch", u"Switzerland", u"CHE", u"Schweiz", u"de", u"CH", u"SFr."},
    {0x040C, u"fr-FR", 33, 1252, 850, 0, 9, u",", u"\u00A0", u";", u"French (France)", u"French", u"FRA",
     u"fran\u00E7ais", u"France", u"FRA", u"France", u"fr", u"FR", u"\u20AC"},
    {0x0C0C, u"fr-CA", 2, 1252, 850, 0, 1, u",", u"\u00A0", u";", u"French (Canada)", u"French", u"FRC",
     u"fran\u00E7ais", u"Canada", u"CAN", u"Canada", u"fr", u"CA", u"$"},
    {0x0410, u"it-IT", 39, 1252, 850, 0, 9, u",", u".", u";", u"Italian (Italy)", u"Italian", u"ITA", u"italiano",
     u"Italy", u"ITA", u"Italia", u"it", u"IT", u"\u20AC"},
    {0x0C0A, u"es-ES", 34, 1252, 850, 0, 9, u",", u".", u";", u"Spanish (Spain)", u"Spanish", u"ESN",
     u"espa\u00F1ol", u"Spain", u"ESP", u"Espa\u00F1a", u"es", u"ES", u"\u20AC"},
    {0x080A, u"es-MX", 52, 1252, 850, 0, 1, u".", u",", u",", u"Spanish (Mexico)", u"Spanish", u"ESM",
     u"espa\u00F1ol", u"Mexico", u"MEX", u"M\u00E9xico", u"es", u"MX", u"$"},
    {0x0416, u"pt-BR", 55, 1252, 850, 0, 9, u",", u".", u";", u"Portuguese (Brazil)", u"Portuguese", u"PTB",
     u"Portugu\u00EAs", u"Brazil", u"BRA", u"Brasil", u"pt", u"BR", u"R$"},
    {0x0413, u"nl-NL", 31, 1252, 850, 0, 9, u",", u".", u";", u"Dutch (Netherlands)", u"Dutch", u"NLD",
     u"Nederlands", u"Netherlands", u"NLD", u"Nederland", u"nl", u"NL", u"\u20AC"},
    {0x041D, u"sv-SE", 46, 1252, 850, 0, 9, u",", u"\u00A0", u";", u"Swedish", u"Swedish", u"SVE", u"svenska",
     u"Sweden", u"SWE", u"Sverige", u"sv", u"SE", u"kr"},
    {0x0419, u"ru-RU", 7, 1251, 866, 0, 9, u",", u"\u00A0", u";", u"Russian", u"Russian", u"RUS",
     u"\u0440\u0443\u0441\u0441\u043A\u0438\u0439", u"Russia", u"RUS", u"\u0420\u043E\u0441\u0441\u0438\u044F",
     u"ru", u"RU", u"\u0440."},
    {0x0411, u"ja-JP", 81, 932, 932, 0, 9, u".", u",", u",", u"Japanese", u"Japanese", u"JPN",
     u"\u65E5\u672C\u8A9E", u"Japan", u"JPN", u"\u65E5\u672C", u"ja", u"JP", u"\u00A5"},
    {0x0804, u"zh-CN", 86, 936, 936, 0, 9, u".", u",", u",", u"Chinese (PRC)", u"Chinese", u"CHS",
     u"\u4E2D\u6587(\u7B80\u4F53)", u"People's Republic of China", u"CHN",
     u"\u4E2D\u534E\u4EBA\u6C11\u5171\u548C\u56FD", u"zh", u"CN", u"\uFFE5"},
    {0x0404, u"zh-TW", 886, 950, 950, 0, 9, u".", u",", u",", u"Chinese (Taiwan)", u"Chinese", u"CHT",
     u"\u4E2D\u6587(\u7E41\u9AD4)", u"Taiwan", u"TWN", u"\u53F0\u7063", u"zh", u"TW", u"NT$"},
    {0x0C04, u"zh-HK", 852, 950, 950, 0, 9, u".", u",", u",", u"Chinese (Hong Kong S.A.R.)", u"Chinese", u"ZHH",
     u"\u4E2D\u6587(\u7E41\u9AD4)", u"Hong Kong S.A.R.", u"HKG", u"\u9999\u6E2F\u7279\u5225\u884C\u653F\u5340",
     u"zh", u"HK", u"HK$"},
    {0x0412, u"ko-KR", 82, 949, 949, 0, 9, u".", u",", u",", u"Korean", u"Korean", u"KOR", u"\uD55C\uAD6D\uC5B4",
     u"Korea", u"KOR", u"\uB300\uD55C\uBBFC\uAD6D", u"ko", u"KR", u"\u20A9"},
    {LOCALE_INVARIANT, u"", 1, 1252, 437, 0, 9, u".", u",", u",", u"Invariant Language (Invariant Country)",
     u"Invariant Language", u"IVL", u"Invariant Language", u"Invariant Country", u"IVC", u"Invariant Country",
     u"iv", u"IV", u"\u00A4"},
};

// Turns the default ids into the current user or system locale and then scans the table. The
// thread locale is not consulted. The result points into the constant table, so it stays valid for
// the life of the process.
const LocaleData* findLocale(LCID locale) {
  if (locale == LOCALE_NEUTRAL || locale == LOCALE_USER_DEFAULT) locale = g_userLocale.load();
  else if (locale == LOCALE_SYSTEM_DEFAULT) locale = g_systemLocale.load();
  // An id such as 0x00010407, German with another sort order, leaves 1 after the shift and is
  // refused instead of being treated as 0x0407.
  if (locale >> 16) return nullptr;  // only the default sort order
  for (const LocaleData& data : kLocales)
    if (data.id == locale) return &data;
  return nullptr;
}

// Decimal digits are ASCII, so widening each char to a char16_t gives correct UTF-16.
std::u16string number(long value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Takes four bits at a time from the top, keeping leading zeros: 0x0409 yields 0, 4, 0, 9 and so
// "0409". Bits above the low 16 are dropped.
std::u16string hex4(unsigned value) {
  static const char16_t digits[] = u"0123456789abcdef";
  std::u16string out;
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(value >> shift) & 0xF];
  return out;
}

// The item as text; false for an item this table does not hold. *base is the base its number
// is written in, 0 for a text item (which LOCALE_RETURN_NUMBER cannot ask for).
bool localeItem(const LocaleData& d, LCTYPE type, std::u16string& out, int* base) {
  *base = 10;
  // Numeric items come first, while the base is still 10. An item not found here falls through to
  // the text items below, with the base set to 0.
  switch (type) {
    case LOCALE_ILANGUAGE:
    case LOCALE_IDEFAULTLANGUAGE:
      // The language id is the one number written in hexadecimal, so the base has to change with
      // it or lookUp() would read the digits wrongly.
      out = hex4(d.id), *base = 16;
      return true;
    case LOCALE_ICOUNTRY:
    case LOCALE_IDEFAULTCOUNTRY:
      out = number(d.country);
      return true;
    case LOCALE_IDEFAULTANSICODEPAGE:
      out = number(d.ansiCodePage);
      return true;
    case LOCALE_IDEFAULTCODEPAGE:
      // This item means the OEM code page; the ANSI one has its own item above. For ru-RU they are
      // 866 and 1251.
      out = number(d.oemCodePage);
      return true;
    case LOCALE_IMEASURE:
      out = number(d.measure);
      return true;
    case LOCALE_IPAPERSIZE:
      out = number(d.paperSize);
      return true;
    case LOCALE_IDIGITS:
    case LOCALE_ICURRDIGITS:
      // These digit counts, like the leading zero flag below, are the same for every locale and so
      // have no field in LocaleData.
      out = u"2";
      return true;
    case LOCALE_ILZERO:
      out = u"1";
      return true;
    default:
      break;
  }
  *base = 0;
  const char16_t* text = nullptr;
  switch (type) {
    case LOCALE_SLANGUAGE: text = d.language; break;
    case LOCALE_SENGLANGUAGE: text = d.englishLanguage; break;
    case LOCALE_SABBREVLANGNAME: text = d.abbrevLanguage; break;
    case LOCALE_SNATIVELANGNAME: text = d.nativeLanguage; break;
    case LOCALE_SCOUNTRY:
    // The table's country names are already in English, so both items share one field.
    case LOCALE_SENGCOUNTRY: text = d.country_; break;
    case LOCALE_SABBREVCTRYNAME: text = d.abbrevCountry; break;
    case LOCALE_SNATIVECTRYNAME: text = d.nativeCountry; break;
    case LOCALE_SLIST: text = d.list; break;
    case LOCALE_SDECIMAL:
    case LOCALE_SMONDECIMALSEP: text = d.decimal; break;
    case LOCALE_STHOUSAND:
    case LOCALE_SMONTHOUSANDSEP: text = d.thousand; break;
    // Groups of three, repeated: 1234567 is shown as 1,234,567 where the separator is a comma.
    case LOCALE_SGROUPING: text = u"3;0"; break;
    case LOCALE_SNATIVEDIGITS: text = u"0123456789"; break;
    case LOCALE_SCURRENCY: text = d.currency; break;
    case LOCALE_SISO639LANGNAME: text = d.iso639; break;
    case LOCALE_SISO3166CTRYNAME: text = d.iso3166; break;
    case LOCALE_SNAME: text = d.name; break;
    default: return false;
  }
  // The pointer cannot be null here, since each case above sets it and the default case has
  // returned.
  out = text;
  return true;
}

// Looks the item up with the checks both GetLocaleInfo forms share; 0 and the last error on failure.
// For LOCALE_RETURN_NUMBER *value receives the number and *isNumber is set.
bool lookUp(LCID locale, LCTYPE type, std::u16string& text, const LocaleData** data, DWORD* value, bool* isNumber) {
  // Tested before the locale, so the forced failure looks the same to the caller as an unknown
  // locale.
  if (g_localeInfoFails.load()) return qv::fail(ERROR_INVALID_PARAMETER, false);
  const LocaleData* d = findLocale(locale);
  if (!d) return qv::fail(ERROR_INVALID_PARAMETER, false);
  *data = d;
  *isNumber = (type & LOCALE_RETURN_NUMBER) != 0;
  // The modifier bits are stripped so that the switch in localeItem() sees the bare item.
  // LOCALE_NOUSEROVERRIDE has no further effect, as no user overrides are kept here.
  LCTYPE item = type & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
  int base;
  // An item the table does not know is a bad parameter, whereas a known text item asked for as a
  // number is reported below as bad flags.
  if (!localeItem(*d, item, text, &base)) return qv::fail(ERROR_INVALID_PARAMETER, false);
  // The number is read back from the text in the base it was written in: "0409" in base 16 gives
  // 1033, where base 10 would give 409.
  if (*isNumber) {
    if (!base) return qv::fail(ERROR_INVALID_FLAGS, false);
    *value = std::stoul(qv::toUtf8(text), nullptr, base);
  }
  return true;
}

}  // namespace

extern "C" {

LCID WINAPI GetUserDefaultLCID(void) { return g_userLocale.load(); }
LCID WINAPI GetSystemDefaultLCID(void) { return g_systemLocale.load(); }
LANGID WINAPI GetUserDefaultLangID(void) { return LANGIDFROMLCID(g_userLocale.load()); }
LANGID WINAPI GetSystemDefaultLangID(void) { return LANGIDFROMLCID(g_systemLocale.load()); }
// The interface languages have no setting of their own and follow the user and system locales.
LANGID WINAPI GetUserDefaultUILanguage(void) { return LANGIDFROMLCID(g_userLocale.load()); }
LANGID WINAPI GetSystemDefaultUILanguage(void) { return LANGIDFROMLCID(g_systemLocale.load()); }
// Zero means the thread has made no choice, so it sees later changes to the user locale.
LCID WINAPI GetThreadLocale(void) { return t_threadLocale ? t_threadLocale : g_userLocale.load(); }

BOOL WINAPI SetThreadLocale(LCID Locale) {
  // Neutral needs its own test, because findLocale() would accept it as the user locale.
  if (!findLocale(Locale) || Locale == LOCALE_NEUTRAL) return qv::fail(ERROR_INVALID_PARAMETER);
  // The two defaults are stored differently. The user default becomes 0 and keeps following the
  // user locale, while the system default is replaced by its present value and no longer changes
  // with it.
  t_threadLocale = Locale == LOCALE_USER_DEFAULT ? 0 : Locale == LOCALE_SYSTEM_DEFAULT ? g_systemLocale.load() : Locale;
  return TRUE;
}

BOOL WINAPI IsValidLocale(LCID Locale, DWORD dwFlags) {
  if (dwFlags != LCID_INSTALLED && dwFlags != LCID_SUPPORTED) return FALSE;
  // The default ids are excluded by name since findLocale() would resolve them to a real row. What
  // remains valid is an id that has its own row.
  return Locale != LOCALE_NEUTRAL && Locale != LOCALE_USER_DEFAULT && Locale != LOCALE_SYSTEM_DEFAULT &&
         findLocale(Locale) != nullptr;
}

// Returns the count of WCHARs written or, when cchData is 0, the count needed. Zero means failure,
// with the reason in the last error. A buffer that is too small is left untouched.
int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
  // A null buffer is accepted only together with a zero length, which is the size query.
  if (cchData < 0 || (cchData > 0 && !lpLCData)) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  std::u16string text;
  const LocaleData* data;
  DWORD value = 0;
  bool isNumber;
  if (!lookUp(Locale, LCType, text, &data, &value, &isNumber)) return 0;
  if (isNumber) {
    // A DWORD fills two WCHARs, and the size is given in WCHARs even for a number.
    constexpr int size = sizeof(DWORD) / sizeof(WCHAR);
    if (cchData == 0) return size;
    if (cchData < size) return qv::fail(ERROR_INSUFFICIENT_BUFFER, 0);
    // Copied bytewise because a WCHAR buffer need not be aligned for a DWORD.
    memcpy(lpLCData, &value, sizeof(value));
    return size;
  }
  // Counts the terminating null, so "en-US" needs 6.
  int size = static_cast<int>(text.size()) + 1;
  if (cchData == 0) return size;
  if (cchData < size) return qv::fail(ERROR_INSUFFICIENT_BUFFER, 0);
  memcpy(lpLCData, text.c_str(), size * sizeof(WCHAR));
  return size;
}

// Follows the wide form, but sizes are in bytes after conversion. The native language name of
// ja-JP is three characters, which take two bytes each in code page 932, so 7 bytes are needed
// with the null.
int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
  if (cchData < 0 || (cchData > 0 && !lpLCData)) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  std::u16string text;
  const LocaleData* data;
  DWORD value = 0;
  bool isNumber;
  if (!lookUp(Locale, LCType, text, &data, &value, &isNumber)) return 0;
  if (isNumber) {
    // Four here, not two as in the wide form, since the buffer is counted in chars.
    constexpr int size = sizeof(DWORD);
    if (cchData == 0) return size;
    if (cchData < size) return qv::fail(ERROR_INSUFFICIENT_BUFFER, 0);
    memcpy(lpLCData, &value, sizeof(value));
    return size;
  }
  // Text is converted to the code page of the locale asked about, not that of the user locale, so
  // Russian names come out in 1251 whatever the current user locale is.
  UINT codePage = (LCType & LOCALE_USE_CP_ACP) ? CP_ACP : static_cast<UINT>(data->ansiCodePage);
  std::string bytes = qv::wideToMultiByte(codePage, text);
  int size = static_cast<int>(bytes.size()) + 1;
  if (cchData == 0) return size;
  if (cchData < size) return qv::fail(ERROR_INSUFFICIENT_BUFFER, 0);
  memcpy(lpLCData, bytes.c_str(), size);
  return size;
}

// Zero restores the default. Other ids are stored unchecked, and one without a row makes later
// lookups through the user default fail. A thread that has set its own locale keeps it.
void WINAPI QvSetUserLocale(LCID locale) { g_userLocale = locale ? locale : kDefaultLocale; }
void WINAPI QvSetSystemLocale(LCID locale) { g_systemLocale = locale ? locale : kDefaultLocale; }
void WINAPI QvSetLocaleInfoFailure(BOOL fail) { g_localeInfoFails = fail != FALSE; }

}  // extern "C"
