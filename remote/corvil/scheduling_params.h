// When the syncer's repetitive update task is due: at the stored next-update time while the machine has
// Internet connectivity, never while it has none (the scheduler polls again, so a restored connection lets the
// postponed update run as soon as its time has come). The syncer keeps the in-memory next update current
// through SetNextUpdate.
//
// Threading: the task-library operations run on the scheduler's thread; SetNextUpdate on the update run's
// thread (the next update is one atomic 64-bit value). The postponement-logged flag is process-wide.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "remote/corvil/network_connectivity.h"
#include "remote/corvil/syncer_settings.h"
#include "tasks/processor/scheduling/scheduling_params.h"

namespace plx::corvilsync {

// Seconds since 1970-01-01 UTC on the machine's system clock.
std::int64_t CurrentUnixTime();

class ConfigUpdaterSchedulingParams final : public tasklib::task_scheduling_params_base_ifc {
 public:
  // `settings` must outlive the object (the syncer outlives its task).
  ConfigUpdaterSchedulingParams(ICorvilSyncerSettings& settings, std::shared_ptr<NetworkConnectivity> connectivity);

  // Stores "NextUpdate" and sets the in-memory next update to the same value (even when the write fails).
  void SetNextUpdate(std::int64_t time);
  std::int64_t NextUpdate() const { return next_update_.load(); }

  bool needs_periodic_check() const { return true; }
  threading::duration get_wait_interval();
  bool prepare_next_run(bool run_started);

  // The task library's names of the same operations.
  threading::duration time_until_due() override { return get_wait_interval(); }
  bool advance(bool ran) override { return prepare_next_run(ran); }
  bool wants_polling() override { return needs_periodic_check(); }

 private:
  std::atomic<std::int64_t> next_update_{0};
  std::int64_t last_logged_wait_ = -1;
  ICorvilSyncerSettings* settings_;
  std::shared_ptr<NetworkConnectivity> connectivity_;
};

}  // namespace plx::corvilsync
