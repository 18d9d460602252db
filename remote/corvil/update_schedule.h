// The syncer's schedule computations over its "Corvil" values: whether the configuration is overdue, the
// randomised next-update time after a run (time-to-live ± about half its spread), and the doubling postpone
// interval (3600 up to 86400 seconds) while the service cannot be reached or updates are switched off.
//
// Threading: the update run's thread; the random generator is per thread.
#pragma once

#include <cstdint>

#include "remote/corvil/scheduling_params.h"
#include "remote/corvil/syncer_settings.h"

namespace plx::corvilsync {

// The C runtime's generator: state × 214013 + 2531011, results bits 16 to 30 of the state (0 to 32767).
class LinearCongruentialGenerator {
 public:
  explicit LinearCongruentialGenerator(std::uint32_t seed) : state_(seed) {}
  std::int32_t Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<std::int32_t>((state_ >> 16) & 0x7fff);
  }

 private:
  std::uint32_t state_;
};

// ((r × (spread / 2)) / 32767 − spread / 4) × 2 in 32-bit arithmetic, truncating toward zero.
std::int32_t SpreadOffset(std::int32_t r, std::int32_t spread);

// True when "NextUpdate" is set and earlier than now; logs "ShouldUpdateConfig : yes|no".
bool ShouldUpdateConfig(ICorvilSyncerSettings& settings);

// Plans the next update at now + ttl + SpreadOffset(r, spread), r drawn from the per-thread generator
// seeded with the low 32 bits of the system time in 100-ns units; after an update also stores "TTL",
// "TTLSpread" and "LastUpdate" = now.
void ScheduleNextUpdate(ICorvilSyncerSettings& settings, ConfigUpdaterSchedulingParams& params, bool updated,
                        std::int32_t ttl, std::int32_t spread);
// The same with the time and the draw given.
void ScheduleNextUpdateAt(ICorvilSyncerSettings& settings, ConfigUpdaterSchedulingParams& params, bool updated,
                          std::int32_t ttl, std::int32_t spread, std::int64_t now, std::int32_t r);

// The interval to wait now (the stored one within 3600 … 86400); stores it doubled, at most 86400.
std::int32_t PostponeUpdate(ICorvilSyncerSettings& settings);
void ResetPostponeInterval(ICorvilSyncerSettings& settings);

}  // namespace plx::corvilsync
