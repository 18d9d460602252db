// Machine time: calendar conversions, local time bias and clocks and sleeps under a time scale.
#include <chrono>
#include <cstdio>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/machine/time/set_system_time.h"
#include "platform/machine/time/time.h"
#include "platform/security/security.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"
#include "tests/support/token_privileges.h"

namespace {

using time_test = plx::testing::machine_test;

// The high half is widened before the shift, because shifting a 32-bit DWORD by 32 is undefined.
// The single number lets the tests add, subtract and compare file times.
ULONGLONG u64(const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; }
// Inverse of u64(): the narrowing cast keeps the low 32 bits, so 0x100000000 becomes low 0 and
// high 1.
FILETIME ft(ULONGLONG v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }

// Each row is checked in both directions: the tick count must give every calendar field, and the
// expected fields, not the converted ones, must give back the exact tick count.
TEST_F(time_test, FileTimeAndSystemTimeConvertBothWays) {
  struct row {
    ULONGLONG filetime;
    SYSTEMTIME st;  // year, month, day of week, day, hour, minute, second, ms
  };
  // The rows cover the FILETIME epoch, the Unix epoch, a century year that is a leap year, and a
  // year's last millisecond. In the fourth, 452967890000 ticks are 45296.789 seconds, which is
  // 12:34:56.789. The fifth takes 10000 ticks, one millisecond, off 2024-01-01. Day of week counts
  // from Sunday as 0.
  const row rows[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
      {116444736000000000ULL, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {125911584000000000ULL, {2000, 1, 6, 1, 0, 0, 0, 0}},
      {125962560000000000ULL + 452967890000ULL, {2000, 2, 2, 29, 12, 34, 56, 789}},
      {133485408000000000ULL - 10000ULL, {2023, 12, 0, 31, 23, 59, 59, 999}},
  };
  for (const auto& r : rows) {
    SYSTEMTIME st{};
    const FILETIME f = ft(r.filetime);
    ASSERT_TRUE(FileTimeToSystemTime(&f, &st)) << r.filetime;
    EXPECT_EQ(st.wYear, r.st.wYear) << r.filetime;
    EXPECT_EQ(st.wMonth, r.st.wMonth) << r.filetime;
    EXPECT_EQ(st.wDayOfWeek, r.st.wDayOfWeek) << r.filetime;
    EXPECT_EQ(st.wDay, r.st.wDay) << r.filetime;
    EXPECT_EQ(st.wHour, r.st.wHour) << r.filetime;
    EXPECT_EQ(st.wMinute, r.st.wMinute) << r.filetime;
    EXPECT_EQ(st.wSecond, r.st.wSecond) << r.filetime;
    EXPECT_EQ(st.wMilliseconds, r.st.wMilliseconds) << r.filetime;
    FILETIME back{};
    ASSERT_TRUE(SystemTimeToFileTime(&r.st, &back));
    EXPECT_EQ(u64(back), r.filetime);
  }
  // Sub-millisecond ticks are dropped by the round trip.
  SYSTEMTIME st{};
  // 12345 ticks are 1.2345 ms, so the millisecond field holds 1 and the other 2345 ticks have no
  // field to go to.
  const FILETIME odd = ft(116444736000000000ULL + 12345);
  ASSERT_TRUE(FileTimeToSystemTime(&odd, &st));
  EXPECT_EQ(st.wMilliseconds, 1);
}

TEST_F(time_test, InvalidTimesAreRejected) {
  // Each entry breaks one limit: the day before 1601 begins, 29 February in a common year, months
  // 13 and 0, 31 April, hour 24, minute 60, second 60, millisecond 1000, and the first year past
  // the accepted range. The zero day of week plays no part, since the conversion does not read it.
  const SYSTEMTIME bad[] = {
      {1600, 12, 0, 31, 0, 0, 0, 0}, {2001, 2, 0, 29, 0, 0, 0, 0}, {2000, 13, 0, 1, 0, 0, 0, 0},
      {2000, 0, 0, 1, 0, 0, 0, 0},   {2000, 4, 0, 31, 0, 0, 0, 0}, {2000, 1, 0, 1, 24, 0, 0, 0},
      {2000, 1, 0, 1, 0, 60, 0, 0},  {2000, 1, 0, 1, 0, 0, 60, 0}, {2000, 1, 0, 1, 0, 0, 0, 1000},
      {30828, 1, 0, 1, 0, 0, 0, 0},
  };
  for (const auto& st : bad) {
    FILETIME f{};
    // Cleared on each pass so that an error left by the previous entry cannot satisfy the check
    // below.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &f)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // One more than 0x7FFFFFFFFFFFFFFF, the largest accepted value; read as a signed number it would
  // be negative.
  const FILETIME negative = ft(0x8000000000000000ULL);
  SYSTEMTIME st{};
  EXPECT_FALSE(FileTimeToSystemTime(&negative, &st));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(time_test, CompareFileTimeOrders) {
  // The low half of a is 5 and that of b is 0, so the order comes out right only if the high half
  // counts first.
  const FILETIME a = ft(5), b = ft(0x100000000ULL), c = ft(0x100000000ULL);
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&b, &c), 0);
}

TEST_F(time_test, WithoutABiasTheTimeZoneIsUtc) {
  TIME_ZONE_INFORMATION zone{};
  // A non-zero start value shows that the call really writes the field and does not just leave a
  // zero in place.
  zone.Bias = 7;
  EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_UNKNOWN);
  EXPECT_EQ(zone.Bias, 0);
  SetLastError(0);
  EXPECT_EQ(GetTimeZoneInformation(nullptr), TIME_ZONE_ID_INVALID);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(time_test, WithoutABiasLocalTimeIsUtc) {
  const FILETIME f = ft(133485408000000000ULL);
  FILETIME local{};
  ASSERT_TRUE(FileTimeToLocalFileTime(&f, &local));
  EXPECT_EQ(u64(local), u64(f));
}

// Runs its tests on a machine whose local time is two and a half hours ahead of UTC. The bias is
// not a whole number of hours, so a mix-up of units or rounding to hours would show.
class biased_time_test : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.document["timezone_bias_minutes"] = 150;
    return p;
  }
};

TEST_F(biased_time_test, TheTimeZoneBiasIsTheProfilesMinutesNegated) {
  TIME_ZONE_INFORMATION zone{};
  ASSERT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_UNKNOWN);
  EXPECT_EQ(zone.Bias, -150) << "UTC = local time + bias";
  EXPECT_EQ(zone.StandardBias, 0);
  EXPECT_EQ(zone.DaylightBias, 0);
  EXPECT_EQ(zone.DaylightDate.wMonth, 0) << "no daylight saving";
}

TEST_F(biased_time_test, LocalTimeIsShiftedByTheProfileBias) {
  // 150 minutes in 100-ns ticks: 9000 seconds times 10000000, or 90000000000.
  constexpr ULONGLONG k_bias = 150ULL * 60 * 10000000;
  const FILETIME f = ft(133485408000000000ULL);
  FILETIME local{}, back{};
  ASSERT_TRUE(FileTimeToLocalFileTime(&f, &local));
  EXPECT_EQ(u64(local), u64(f) + k_bias);
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(u64(back), u64(f));

  SYSTEMTIME utc{}, here{};
  // These are two separate clock reads, so the machine clock moves on between them. The difference
  // is therefore compared with a tolerance of one machine minute, not exactly.
  GetSystemTime(&utc);
  GetLocalTime(&here);
  FILETIME fu{}, fl{};
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &fu));
  ASSERT_TRUE(SystemTimeToFileTime(&here, &fl));
  // Signed, so that a local time behind UTC would show as a negative difference instead of
  // wrapping to a huge one.
  const long long diff = static_cast<long long>(u64(fl)) - static_cast<long long>(u64(fu));
  EXPECT_NEAR(static_cast<double>(diff), static_cast<double>(k_bias), 60.0 * 10000000) << "within a machine minute";
}

TEST_F(biased_time_test, ShiftsPastEitherEndOfTheRangeFail) {
  struct row {
    ULONGLONG filetime;
    bool to_local;
  };
  // With a bias of +150 minutes, going to local time adds to the largest file time and passes the
  // top, while going to UTC subtracts from zero and falls before 1601.
  const row rows[] = {{0x7FFFFFFFFFFFFFFFULL, true}, {0, false}};
  for (const auto& r : rows) {
    const FILETIME f = ft(r.filetime);
    FILETIME out{};
    SetLastError(0);
    EXPECT_FALSE(r.to_local ? FileTimeToLocalFileTime(&f, &out) : LocalFileTimeToFileTime(&f, &out)) << r.filetime;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

// At a scale of 1000, one real millisecond is one machine second, so long machine sleeps cost the
// tests little.
class fast_time_test : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.time_scale = 1000;
    return p;
  }
};

TEST_F(fast_time_test, SleepsAndClocksAgreeUnderTheTimeScale) {
  const auto real_start = std::chrono::steady_clock::now();
  // All start values are read before the sleep and all end values after it. Time spent between the
  // calls can only widen the differences, which is why the checks are lower bounds.
  const ULONGLONG tick_start = GetTickCount64();
  LARGE_INTEGER q0{}, q1{}, freq{};
  ASSERT_TRUE(QueryPerformanceFrequency(&freq));
  EXPECT_EQ(freq.QuadPart, 10000000);
  ASSERT_TRUE(QueryPerformanceCounter(&q0));
  FILETIME f0{}, f1{};
  GetSystemTimeAsFileTime(&f0);
  ULONGLONG i0 = 0, i1 = 0;
  ASSERT_TRUE(QueryUnbiasedInterruptTime(&i0));

  Sleep(5000);
  EXPECT_GE(GetTickCount64() - tick_start, 5000u);
  ASSERT_TRUE(QueryPerformanceCounter(&q1));
  // One millisecond is 10000 counts at 10 MHz, the same factor as for the file times below.
  EXPECT_GE(q1.QuadPart - q0.QuadPart, 5000LL * 10000);
  GetSystemTimePreciseAsFileTime(&f1);
  EXPECT_GE(u64(f1) - u64(f0), 5000ULL * 10000);
  ASSERT_TRUE(QueryUnbiasedInterruptTime(&i1));
  // Interrupt time advances in whole milliseconds; the bound leaves one of them as slack.
  EXPECT_GE(i1 - i0, 4999ULL * 10000);

  // A timed wait runs on the same clock.
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const ULONGLONG before_wait = GetTickCount64();
  // Nothing ever sets the event, so the wait can only end by running out its 10000 machine
  // milliseconds.
  EXPECT_EQ(WaitForSingleObject(e, 10000), WAIT_TIMEOUT);
  EXPECT_GE(GetTickCount64() - before_wait, 10000u);
  EXPECT_EQ(SleepEx(3000, TRUE), 0u);
  CloseHandle(e);
  // The sleeps and the wait add up to 18 machine seconds, about 18 real milliseconds at this
  // scale. Unscaled they would overrun the 10-second limit.
  EXPECT_LT(std::chrono::steady_clock::now() - real_start, std::chrono::seconds(10)) << "scaled, not real, time";
}

// A day in 100-ns ticks: 86400 seconds times 10000000.
constexpr ULONGLONG k_day = 864000000000ULL;

TEST_F(time_test, SetSystemTimeMovesTheWallClockOfEveryProcessAndNoCounter) {
  // The probe runs as a process of its own and prints its wall clock and tick count, which shows
  // whether the change reaches beyond the caller.
  plx::testing::install_peer(machine().host_c("Test/clock_probe.exe"), "clock_probe");
  FILETIME before{};
  GetSystemTimeAsFileTime(&before);
  const ULONGLONG ticks = GetTickCount64();
  LARGE_INTEGER q0{}, q1{};
  ULONGLONG i0 = 0, i1 = 0;
  ASSERT_TRUE(QueryPerformanceCounter(&q0));
  ASSERT_TRUE(QueryUnbiasedInterruptTime(&i0));
  SYSTEMTIME ahead{};
  const FILETIME target = ft(u64(before) + k_day);
  ASSERT_TRUE(FileTimeToSystemTime(&target, &ahead));

  // The privilege is enabled just around the call, since SetSystemTime refuses a token that holds
  // it without having it enabled.
  plx::testing::set_process_privilege(SE_SYSTEMTIME_NAME, true);
  ASSERT_TRUE(SetSystemTime(&ahead));
  plx::testing::set_process_privilege(SE_SYSTEMTIME_NAME, false);

  FILETIME here{};
  GetSystemTimeAsFileTime(&here);
  // SYSTEMTIME drops what is below a millisecond.
  EXPECT_GE(u64(here), u64(before) + k_day - 10000);
  // The upper bound leaves a day for time passing during the test, yet fails if the shift were
  // applied twice.
  EXPECT_LT(u64(here), u64(before) + 2 * k_day);
  const plx::testing::program_output probe = plx::testing::run_program(L"C:\\Test\\clock_probe.exe");
  ASSERT_TRUE(probe.started);
  unsigned long long wall = 0, tick = 0;
  ASSERT_EQ(std::sscanf(probe.text.c_str(), "%llu %llu", &wall, &tick), 2) << probe.text;
  EXPECT_GE(wall, u64(before) + k_day - 10000) << "another process sees the new time";
  EXPECT_LT(wall, u64(before) + 2 * k_day);
  EXPECT_GE(tick, ticks);
  // Ticks are milliseconds, so k_day / 10000 is 86400000, one day in that unit.
  EXPECT_LT(tick, ticks + k_day / 10000) << "the tick count did not move by the day";
  ASSERT_TRUE(QueryPerformanceCounter(&q1));
  ASSERT_TRUE(QueryUnbiasedInterruptTime(&i1));
  // As an unsigned number, a counter that ran backwards would become huge and fail this check too.
  EXPECT_LT(static_cast<ULONGLONG>(q1.QuadPart - q0.QuadPart), k_day);
  EXPECT_LT(i1 - i0, k_day);
}

TEST_F(time_test, SetSystemTimeNeedsTheEnabledPrivilegeAndAValidTime) {
  FILETIME before{};
  GetSystemTimeAsFileTime(&before);
  SYSTEMTIME ahead{};
  const FILETIME target = ft(u64(before) + k_day);
  ASSERT_TRUE(FileTimeToSystemTime(&target, &ahead));
  SetLastError(0);
  EXPECT_FALSE(SetSystemTime(&ahead)) << "held but not enabled";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
  // The privilege is tested before the time is, so it must be enabled for the bad month to be the
  // reason of the refusal.
  plx::testing::set_process_privilege(SE_SYSTEMTIME_NAME, true);
  SYSTEMTIME bad = ahead;
  bad.wMonth = 13;
  SetLastError(0);
  EXPECT_FALSE(SetSystemTime(&bad));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SetSystemTime(nullptr));
  // A token without the privilege at all (a standard user's) cannot enable it.
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
  TOKEN_PRIVILEGES removed{};
  removed.PrivilegeCount = 1;
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_SYSTEMTIME_NAME, &removed.Privileges[0].Luid));
  // Removal takes the privilege out of the token, which goes further than disabling it. It
  // therefore comes after the checks that need it enabled.
  removed.Privileges[0].Attributes = SE_PRIVILEGE_REMOVED;
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &removed, 0, nullptr, nullptr));
  CloseHandle(token);
  SetLastError(0);
  EXPECT_FALSE(SetSystemTime(&ahead)) << "not held";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
  FILETIME after{};
  GetSystemTimeAsFileTime(&after);
  // Each refused call with a usable time asked for a full day ahead, so one that took effect would
  // push the clock past the half-day limit.
  EXPECT_LT(u64(after), u64(before) + k_day / 2) << "the clock stayed";
}

}  // namespace
