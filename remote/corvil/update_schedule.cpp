// The schedule computations (see update_schedule.h).
#include "remote/corvil/update_schedule.h"

#include <algorithm>
#include <optional>

#include "base/log/front_end.h"
#include "platform/windows.h"

namespace plx::corvilsync {

namespace {

constexpr const char* k_source = "5C4ED02A";
constexpr std::int32_t k_min_postpone = 3600;
constexpr std::int32_t k_max_postpone = 86400;

log::LogSite site(int line) { return log::LogSite("corvsync", k_source, line); }

std::uint32_t low_time_bits() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return now.dwLowDateTime;
}

}  // namespace

std::int32_t SpreadOffset(std::int32_t r, std::int32_t spread) {
  const std::int32_t half = spread / 2;
  const std::int32_t quarter = spread / 4;
  // In 64 bits: the same result for the spreads the answers allow, no overflow for a stored one out of range.
  return static_cast<std::int32_t>((static_cast<std::int64_t>(r) * half) / 32767 - quarter) * 2;
}

bool ShouldUpdateConfig(ICorvilSyncerSettings& settings) {
  const std::int64_t next = settings.GetInt64(L"NextUpdate", 0);
  const bool due = next > 0 && next < CurrentUnixTime();
  log::Info(site(__LINE__), "ShouldUpdateConfig : {}", due ? "yes" : "no");
  return due;
}

void ScheduleNextUpdate(ICorvilSyncerSettings& settings, ConfigUpdaterSchedulingParams& params, bool updated,
                        std::int32_t ttl, std::int32_t spread) {
  const std::int64_t now = CurrentUnixTime();
  thread_local std::optional<LinearCongruentialGenerator> generator;
  generator.emplace(low_time_bits());
  ScheduleNextUpdateAt(settings, params, updated, ttl, spread, now, generator->Next());
}

void ScheduleNextUpdateAt(ICorvilSyncerSettings& settings, ConfigUpdaterSchedulingParams& params, bool updated,
                          std::int32_t ttl, std::int32_t spread, std::int64_t now, std::int32_t r) {
  params.SetNextUpdate(now + ttl + SpreadOffset(r, spread));
  if (!updated) return;
  settings.SetInt64(L"TTL", ttl);
  settings.SetInt64(L"TTLSpread", spread);
  settings.SetInt64(L"LastUpdate", now);
}

std::int32_t PostponeUpdate(ICorvilSyncerSettings& settings) {
  const std::int32_t current = std::clamp(settings.GetInt32(L"PostponeInterval", 0), k_min_postpone, k_max_postpone);
  const std::int32_t next = std::min(2 * current, k_max_postpone);
  settings.SetInt64(L"PostponeInterval", next);
  log::Info(site(__LINE__), "Current postpone interval: {}, next {}", current, next);
  return current;
}

void ResetPostponeInterval(ICorvilSyncerSettings& settings) {
  settings.SetInt64(L"PostponeInterval", k_min_postpone);
  log::Info(site(__LINE__), "Postpone interval was reset");
}

}  // namespace plx::corvilsync
