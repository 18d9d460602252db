// Time on the simulated machine: system and local time, FILETIME/SYSTEMTIME conversions, tick counts, the
// performance counter and sleeping. Every clock reads the machine clock, which runs `time_scale` times faster
// than real time, and sleeps take machine milliseconds, so the two agree. Local time is UTC plus the
// profile's "timezone_bias_minutes" (minutes east of UTC; default 0), without daylight saving; the time zone's
// Windows bias (UTC = local time + bias) is its negation.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/base/types.h"

void WINAPI GetSystemTimeAsFileTime(LPFILETIME time);
void WINAPI GetSystemTimePreciseAsFileTime(LPFILETIME time);
void WINAPI GetSystemTime(LPSYSTEMTIME time);
void WINAPI GetLocalTime(LPSYSTEMTIME time);
BOOL WINAPI FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time);
BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* system_time, LPFILETIME file_time);
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_file_time);
BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* local_file_time, LPFILETIME file_time);
LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b);

constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;
struct TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes: UTC = local time + Bias
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};
using PTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;
// The machine's zone: the profile's bias, no daylight saving (TIME_ZONE_ID_UNKNOWN, both dates zero). A null
// pointer gives TIME_ZONE_ID_INVALID with ERROR_INVALID_PARAMETER.
DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info);

DWORD WINAPI GetTickCount();
ULONGLONG WINAPI GetTickCount64();
// A 10 MHz counter of the machine clock.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// 100-ns units since boot.
BOOL WINAPI QueryUnbiasedInterruptTime(ULONGLONG* time);

void WINAPI Sleep(DWORD milliseconds);
// Never alertable in practice (no APCs are queued), so it always returns 0 after the full interval.
DWORD WINAPI SleepEx(DWORD milliseconds, BOOL alertable);
