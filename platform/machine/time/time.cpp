// Clocks, calendar conversions and sleeping on the machine clock.
#include "platform/machine/time/time.h"

#include <sched.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "platform/base/errors.h"
#include "platform/machine/detail/wall_clock.h"
#include "platform/machine/machine.h"
#include "platform/machine/time/set_system_time.h"
#include "platform/security/security.h"

namespace {

// FILETIME counts 100-ns ticks, 10000 to the millisecond; the conversions in this file are built
// on that unit.
constexpr std::uint64_t k_ticks_per_ms = 10'000;
constexpr std::uint64_t k_ticks_per_day = 864'000'000'000ULL;
// FILETIME days start at 1601-01-01 but the civil calendar helpers count from 1970-01-01. This is
// the distance: 369 years of 365 days plus 89 leap days.
constexpr std::int64_t k_days_1601_to_1970 = 134'774;
// The largest value that stays non-negative as a signed 64-bit number, so accepted times can be
// cast to int64_t for signed arithmetic.
constexpr std::uint64_t k_max_filetime = 0x7FFFFFFFFFFFFFFFULL;

std::uint64_t as_u64(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME as_filetime(std::uint64_t v) {
  return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

// Minutes east of UTC that local time is ahead by.
std::int64_t bias_minutes() {
  const Json::Value& doc = plx::platform::current_machine().profile().document;
  const Json::Value& bias = doc["timezone_bias_minutes"];
  // An absent key reads as a JSON null, which is not numeric, so a missing bias and one of the
  // wrong type both mean UTC.
  return bias.isNumeric() ? static_cast<std::int64_t>(bias.asInt64()) : 0;
}

std::int64_t bias_ticks() { return bias_minutes() * 60 * 1000 * static_cast<std::int64_t>(k_ticks_per_ms); }

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's civil calendar algorithms).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, which puts the leap day at its end. January and February thus
  // belong to the year before.
  y -= m <= 2;
  // Eras are 400-year blocks of 146097 days. The adjustment for negative years makes the division
  // round down, so yoe stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0 on 1 March. For 1970-01-01, y is 1969, era 4, yoe 369 and
  // doy 306, so doe is 135080; 4 * 146097 + 135080 - 719468 gives day 0.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before dividing by 365. For doe 135080 this is (135080 - 92 + 3 - 0) /
  // 365 = 369; doy is then 306 and mp 10, which is January, so the year below gains one and
  // becomes 1970.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

bool is_leap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be within 1 to 12, because it indexes the table directly.
unsigned days_in_month(unsigned y, unsigned m) {
  static constexpr unsigned k_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : k_days[m - 1];
}

SYSTEMTIME to_systemtime(std::uint64_t ft) {
  const std::int64_t days = static_cast<std::int64_t>(ft / k_ticks_per_day);
  // What is left of the day is peeled from the largest unit down. 452967890000 ticks give 12
  // hours, 34 minutes, 56 seconds and 789 milliseconds; a remainder below a millisecond is
  // dropped.
  std::uint64_t rest = ft % k_ticks_per_day;
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days - k_days_1601_to_1970, y, m, d);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  // Day 0 gives 1, Monday, with Sunday as 0. 2000-01-01 is day 145731, and 145732 % 7 is 6, a
  // Saturday.
  st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st.wHour = static_cast<WORD>(rest / (3600 * 1000 * k_ticks_per_ms));
  rest %= 3600 * 1000 * k_ticks_per_ms;
  st.wMinute = static_cast<WORD>(rest / (60 * 1000 * k_ticks_per_ms));
  rest %= 60 * 1000 * k_ticks_per_ms;
  st.wSecond = static_cast<WORD>(rest / (1000 * k_ticks_per_ms));
  rest %= 1000 * k_ticks_per_ms;
  st.wMilliseconds = static_cast<WORD>(rest / k_ticks_per_ms);
  return st;
}

void real_sleep(std::int64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
  // When a signal interrupts it, nanosleep stores the unslept time in ts, so the next pass sleeps
  // only the remainder. Any other error ends the loop.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

void WINAPI GetSystemTimeAsFileTime(LPFILETIME time) { *time = as_filetime(plx::platform::detail::wall_filetime()); }

void WINAPI GetSystemTimePreciseAsFileTime(LPFILETIME time) { GetSystemTimeAsFileTime(time); }

void WINAPI GetSystemTime(LPSYSTEMTIME time) { *time = to_systemtime(plx::platform::detail::wall_filetime()); }

void WINAPI GetLocalTime(LPSYSTEMTIME time) {
  // Computed as signed because a negative bias can take an early clock below 1601; the next line
  // then gives the epoch itself instead of a wrapped value.
  const std::int64_t local = static_cast<std::int64_t>(plx::platform::detail::wall_filetime()) + bias_ticks();
  *time = to_systemtime(local > 0 ? static_cast<std::uint64_t>(local) : 0);
}

BOOL WINAPI SetSystemTime(const SYSTEMTIME* time) {
  // Checked before the argument, so a caller without the enabled privilege gets this error even
  // for a null or invalid time.
  if (!plx::platform::token_privilege_enabled(SE_SYSTEMTIME_NAME)) {
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
  }
  FILETIME wanted{};
  if (!time || !SystemTimeToFileTime(time, &wanted)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only the offset moves: the machine clock under the counters runs on.
  const std::int64_t clock = static_cast<std::int64_t>(plx::platform::current_machine().now_filetime());
  // The offset is measured from the machine clock, not from the current wall time, so earlier
  // settings do not add up. With the clock at 100 and 250 wanted, it is 150. Setting a time behind
  // the machine clock gives a negative offset.
  plx::platform::detail::set_wall_clock_offset(static_cast<std::int64_t>(as_u64(wanted)) - clock);
  return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time) {
  if (!file_time || !system_time || as_u64(*file_time) > k_max_filetime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *system_time = to_systemtime(as_u64(*file_time));
  return TRUE;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME file_time) {
  // The order matters: the month is proved to be 1 to 12 before days_in_month() uses it as an
  // index. 30827 is the last year that lies wholly below k_max_filetime. The day of week is
  // ignored.
  if (!st || !file_time || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
      st->wDay < 1 || st->wDay > days_in_month(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 ||
      st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Not negative, since years before 1601 were refused above; the cast to unsigned below relies on
  // that.
  const std::int64_t days = days_from_civil(st->wYear, st->wMonth, st->wDay) + k_days_1601_to_1970;
  const std::uint64_t ms = ((static_cast<std::uint64_t>(st->wHour) * 60 + st->wMinute) * 60 + st->wSecond) * 1000 +
                           st->wMilliseconds;
  *file_time = as_filetime(static_cast<std::uint64_t>(days) * k_ticks_per_day + ms * k_ticks_per_ms);
  return TRUE;
}

namespace {

// Shared by both local time conversions; by is in ticks and may have either sign.
BOOL shift(const FILETIME* in, LPFILETIME out, std::int64_t by) {
  if (!in || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // With the top bit masked off, v is never negative, so adding a negative by cannot overflow. The
  // value is copied before *out is written, so both pointers may name the same FILETIME.
  const std::int64_t v = static_cast<std::int64_t>(as_u64(*in) & k_max_filetime);
  // Checked before adding: a result past either end of the range is no time.
  if (by > 0 ? v > static_cast<std::int64_t>(k_max_filetime) - by : v + by < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = as_filetime(static_cast<std::uint64_t>(v + by));
  return TRUE;
}

}  // namespace

DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  *info = TIME_ZONE_INFORMATION{};
  // The profile counts minutes ahead of UTC while Windows wants what to add to local time to get
  // UTC, so 150 becomes -150.
  info->Bias = static_cast<LONG>(-bias_minutes());
  return TIME_ZONE_ID_UNKNOWN;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_file_time) {
  return shift(file_time, local_file_time, bias_ticks());
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* local_file_time, LPFILETIME file_time) {
  // The opposite shift undoes FileTimeToLocalFileTime() exactly wherever both results stay in
  // range.
  return shift(local_file_time, file_time, -bias_ticks());
}

LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b) {
  const std::uint64_t x = as_u64(*a);
  const std::uint64_t y = as_u64(*b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Keeps the low 32 bits of the uptime, so the count wraps to 0 after 2^32 ms, about 49.7 days.
DWORD WINAPI GetTickCount() { return static_cast<DWORD>(plx::platform::current_machine().uptime_ms()); }

ULONGLONG WINAPI GetTickCount64() { return plx::platform::current_machine().uptime_ms(); }

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  // The machine clock already counts 100-ns units: a 10 MHz counter with an arbitrary origin.
  count->QuadPart = static_cast<LONGLONG>(plx::platform::current_machine().now_filetime());
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  // Must match the 100-ns unit that QueryPerformanceCounter() returns, or callers would work out
  // wrong durations.
  frequency->QuadPart = 10'000'000;
  return TRUE;
}

// Derived from whole milliseconds of uptime, so the value moves in steps of 10000 and is
// unaffected by SetSystemTime().
BOOL WINAPI QueryUnbiasedInterruptTime(ULONGLONG* time) {
  if (!time) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *time = plx::platform::current_machine().uptime_ms() * k_ticks_per_ms;
  return TRUE;
}

void WINAPI Sleep(DWORD milliseconds) { SleepEx(milliseconds, FALSE); }

DWORD WINAPI SleepEx(DWORD milliseconds, BOOL alertable) {
  (void)alertable;
  // Zero gives up the processor to other ready threads without sleeping.
  if (milliseconds == 0) {
    ::sched_yield();
    return 0;
  }
  if (milliseconds == INFINITE) {
    // Never returns. The one-hour pieces need no time scaling because the loop has no end to
    // reach.
    for (;;) real_sleep(3600LL * 1000000000LL);
  }
  // Converts machine to real time: at a time scale of 1000, 5000 machine milliseconds take about 5
  // real ones.
  real_sleep(plx::platform::real_ns_for_machine_ms(milliseconds));
  return 0;
}
