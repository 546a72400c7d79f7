// Clocks and time conversions. FILETIME counts 100 ns intervals since 1601-01-01 UTC; local time
// uses the host's time zone (TZ), with the bias in force now, as Windows converts.
#include "kernel/handles.h"

#include <time.h>


namespace {

// Reads the host clocks and converts between tick counts, calendar fields and local time.
// Wall-clock calls take CLOCK_REALTIME shifted to the 1601 epoch, while the tick counts and the
// performance counter share CLOCK_MONOTONIC, so setting the wall clock does not move them.
// Calendar conversions split ticks into whole days and a rest, and run the days through a
// 1970-based day number. Zone offsets come from zoneAt, which asks the C library each time, so a
// changed TZ takes effect on the next call.
constexpr ULONGLONG kTicksPerSecond = 10000000;
constexpr ULONGLONG kTicksPerDay = kTicksPerSecond * 86400;
constexpr LONGLONG kUnixEpochSeconds = 11644473600LL;  // from 1601-01-01 to 1970-01-01
// The same span as kUnixEpochSeconds, since 134774 * 86400 = 11644473600; the two must agree or
// dates and clock readings drift apart.
constexpr LONGLONG kUnixEpochDays = 134774;

ULONGLONG fromFileTime(const FILETIME& ft) { return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

FILETIME toFileTime(ULONGLONG value) { return {DWORD(value), DWORD(value >> 32)}; }

ULONGLONG nowTicks() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ULONGLONG(ts.tv_sec + kUnixEpochSeconds) * kTicksPerSecond + ULONGLONG(ts.tv_nsec) / 100;
}

ULONGLONG monotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ULONGLONG(ts.tv_sec) * 1000000000ULL + ULONGLONG(ts.tv_nsec);
}

bool leapYear(LONGLONG y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(LONGLONG year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leapYear(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
LONGLONG daysFromCivil(LONGLONG y, unsigned m, unsigned d) {
  // Years run from March here, so January and February belong to the year before and a leap day
  // comes last. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097
  // + 135080 - 719468 gives 0.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are lowered by 399 first to round down and
  // keep yoe within 0 to 399.
  const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + LONGLONG(doe) - 719468;
}

void civilFromDays(LONGLONG z, LONGLONG& y, unsigned& m, unsigned& d) {
  z += 719468;
  const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term matters only on the era's final
  // day: doe 146096 gives 145999 / 365 = 399, where without it the result would be 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = LONGLONG(yoe) + era * 400 + (m <= 2);
}

// Takes ticks as they stand and applies no zone, so callers wanting local time add the offset
// first. Anything below a millisecond is dropped.
SYSTEMTIME systemTimeOf(ULONGLONG ticks) {
  LONGLONG days = LONGLONG(ticks / kTicksPerDay);
  ULONGLONG rest = ticks % kTicksPerDay;
  LONGLONG year;
  unsigned month, day;
  civilFromDays(days - kUnixEpochDays, year, month, day);
  SYSTEMTIME st;
  st.wYear = WORD(year);
  st.wMonth = WORD(month);
  st.wDayOfWeek = WORD((days + 1) % 7);  // 1601-01-01 was a Monday
  st.wDay = WORD(day);
  st.wHour = WORD(rest / (3600 * kTicksPerSecond));
  st.wMinute = WORD(rest / (60 * kTicksPerSecond) % 60);
  st.wSecond = WORD(rest / kTicksPerSecond % 60);
  st.wMilliseconds = WORD(rest / 10000 % 1000);
  return st;
}

// The host zone's offset from UTC, in seconds east, at a Unix time.
struct ZoneState {
  long offset;
  bool daylight;
};

ZoneState zoneAt(time_t when) {
  // localtime_r need not reread TZ by itself, so tzset runs first; it also fills the tzname that
  // GetTimeZoneInformation copies.
  tzset();
  tm local;
  if (!localtime_r(&when, &local)) return {0, false};
  return {local.tm_gmtoff, local.tm_isdst > 0};
}

long currentOffset() { return zoneAt(time(nullptr)).offset; }

// The first second at or after `from` (before `to`) where daylight saving differs from `from`.
time_t findTransition(time_t from, time_t to) {
  bool start = zoneAt(from).daylight;
  // Halves the range while keeping `from` in the starting state and `to` in the other one, so the
  // caller must pass ends that differ. A 31-day range takes at most 22 rounds.
  while (to - from > 1) {
    time_t middle = from + (to - from) / 2;
    if (zoneAt(middle).daylight == start)
      from = middle;
    else
      to = middle;
  }
  return to;
}

// A yearly transition in the form Windows uses: month, weekday, its occurrence (5 = last), hour.
SYSTEMTIME transitionRule(time_t when, long offsetBefore) {
  // The rule is expressed in the wall time in force just before the change: a switch at 01:00 UTC
  // with offsetBefore 3600 is recorded as hour 2.
  ULONGLONG ticks = ULONGLONG(LONGLONG(when) + offsetBefore + kUnixEpochSeconds) * kTicksPerSecond;
  SYSTEMTIME local = systemTimeOf(ticks);
  SYSTEMTIME rule = {};
  rule.wMonth = local.wMonth;
  rule.wDayOfWeek = local.wDayOfWeek;
  // A day with no same weekday after it in the month becomes 5, even if it is the fourth: in a
  // 31-day month the 25th gives 5, the 24th gives 4 and the 8th gives 2.
  rule.wDay = local.wDay + 7 > daysInMonth(local.wYear, local.wMonth) ? 5 : WORD((local.wDay - 1) / 7 + 1);
  rule.wHour = local.wHour;
  rule.wMinute = local.wMinute;
  return rule;
}

// Stops at 31 characters to leave room for the terminator, and a null name gives an empty string.
// Each byte is widened as unsigned, so values above 0x7F do not turn into 0xFFxx.
void copyName(WCHAR (&target)[32], const char* name) {
  size_t i = 0;
  for (; name && name[i] && i < 31; ++i) target[i] = WCHAR(static_cast<unsigned char>(name[i]));
  target[i] = 0;
}

}  // namespace

extern "C" {

// Keeps the low 32 bits, so the count wraps after about 49.7 days: 5000000000 ms reads as
// 705032704.
DWORD WINAPI GetTickCount(void) { return DWORD(monotonicNanoseconds() / 1000000); }

ULONGLONG WINAPI GetTickCount64(void) { return monotonicNanoseconds() / 1000000; }

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
  if (!lpPerformanceCount) return qv::fail(ERROR_NOACCESS);
  // The unit of 100 ns must match the kTicksPerSecond that QueryPerformanceFrequency reports.
  lpPerformanceCount->QuadPart = LONGLONG(monotonicNanoseconds() / 100);
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
  if (!lpFrequency) return qv::fail(ERROR_NOACCESS);
  lpFrequency->QuadPart = LONGLONG(kTicksPerSecond);
  return TRUE;
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  if (lpSystemTimeAsFileTime) *lpSystemTimeAsFileTime = toFileTime(nowTicks());
}

void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  if (lpSystemTime) *lpSystemTime = systemTimeOf(nowTicks());
}

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  // A zone west of UTC has a negative offset; added to the unsigned ticks it wraps modulo 2^64,
  // which amounts to subtracting it.
  if (lpSystemTime) *lpSystemTime = systemTimeOf(nowTicks() + LONGLONG(currentOffset()) * LONGLONG(kTicksPerSecond));
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  if (!lpFileTime || !lpSystemTime) return qv::fail(ERROR_NOACCESS);
  ULONGLONG ticks = fromFileTime(*lpFileTime);
  // Ticks with the top bit set are refused, so the day count stays positive as a LONGLONG.
  if (ticks > 0x7FFFFFFFFFFFFFFFULL) return qv::fail(ERROR_INVALID_PARAMETER);
  *lpSystemTime = systemTimeOf(ticks);
  return TRUE;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
  if (!lpSystemTime || !lpFileTime) return qv::fail(ERROR_NOACCESS);
  const SYSTEMTIME& st = *lpSystemTime;
  // The month is tested before daysInMonth uses it as an array index, so the order of these checks
  // matters. The upper year keeps the result below 2^63, within what FileTimeToSystemTime accepts.
  // wDayOfWeek is not looked at.
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > daysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
      st.wMilliseconds > 999)
    return qv::fail(ERROR_INVALID_PARAMETER);
  LONGLONG days = daysFromCivil(st.wYear, st.wMonth, st.wDay) + kUnixEpochDays;
  ULONGLONG ticks = ULONGLONG(days) * kTicksPerDay +
                    (ULONGLONG(st.wHour) * 3600 + st.wMinute * 60 + st.wSecond) * kTicksPerSecond +
                    ULONGLONG(st.wMilliseconds) * 10000;
  *lpFileTime = toFileTime(ticks);
  return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
  if (!lpFileTime || !lpLocalFileTime) return qv::fail(ERROR_NOACCESS);
  *lpLocalFileTime = toFileTime(fromFileTime(*lpFileTime) + LONGLONG(currentOffset()) * LONGLONG(kTicksPerSecond));
  return TRUE;
}

// Subtracts what FileTimeToLocalFileTime adds, so a round trip is exact as long as the zone's
// offset does not change between the two calls.
BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
  if (!lpLocalFileTime || !lpFileTime) return qv::fail(ERROR_NOACCESS);
  *lpFileTime = toFileTime(fromFileTime(*lpLocalFileTime) - LONGLONG(currentOffset()) * LONGLONG(kTicksPerSecond));
  return TRUE;
}

// Both pointers must be valid. The values are compared rather than subtracted, as a 64-bit
// difference would not fit the LONG result.
LONG WINAPI CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
  ULONGLONG a = fromFileTime(*lpFileTime1), b = fromFileTime(*lpFileTime2);
  return a < b ? -1 : a > b ? 1 : 0;
}

DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation) {
  if (!lpTimeZoneInformation) return qv::fail(ERROR_NOACCESS, TIME_ZONE_ID_INVALID);
  TIME_ZONE_INFORMATION info = {};
  time_t now = time(nullptr);
  ZoneState current = zoneAt(now);
  tm local;
  localtime_r(&now, &local);
  // This year's transitions, found from the first of each month.
  time_t yearStart = now - (local.tm_yday * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  long standardOffset = current.offset, daylightOffset = current.offset;
  time_t toDaylight = 0, toStandard = 0;
  // Twelve adjoining 31-day windows span 372 days, enough to cover the year. Only a window whose
  // two ends differ in daylight state is searched.
  for (int month = 0; month < 12; ++month) {
    time_t from = yearStart + time_t(month) * 31 * 86400;
    time_t to = from + 31 * 86400;
    ZoneState before = zoneAt(from), after = zoneAt(to);
    if (before.daylight == after.daylight) continue;
    time_t at = findTransition(from, to);
    // Sorting by direction rather than by order of appearance also serves southern zones, where
    // the change to standard time comes first in the year.
    if (after.daylight) {
      toDaylight = at;
      standardOffset = before.offset;
      daylightOffset = after.offset;
    } else {
      toStandard = at;
      daylightOffset = before.offset;
      standardOffset = after.offset;
    }
  }
  // Bias is what must be added to local time to get UTC, in minutes, hence the sign change: an
  // offset of 3600 gives -60.
  info.Bias = -standardOffset / 60;
  copyName(info.StandardName, tzname[0]);
  copyName(info.DaylightName, tzname[1]);
  // Without both changes there is no yearly rule to report, so the dates and DaylightBias stay
  // zero.
  if (!toDaylight || !toStandard) {
    *lpTimeZoneInformation = info;
    return TIME_ZONE_ID_UNKNOWN;
  }
  // Relative to Bias, not to UTC: offsets of 7200 and 3600 give -60.
  info.DaylightBias = -(daylightOffset - standardOffset) / 60;
  info.DaylightDate = transitionRule(toDaylight, standardOffset);
  info.StandardDate = transitionRule(toStandard, daylightOffset);
  *lpTimeZoneInformation = info;
  return current.daylight ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

}  // extern "C"
