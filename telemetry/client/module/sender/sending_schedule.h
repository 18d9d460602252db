// When the standalone sender's periodic task runs: the first run 60 seconds after the parameters were made,
// each later one a period after the previous start, the period being
// "pxdef://config/Analytics.Tolbin/SendingPeriodSeconds" (default 3600, never below 60 seconds) as its
// cached property holds it. The stop flag ends the repetition: no wait, no further run.
//
// Threading: the task scheduler's thread asks the wait and starts runs; Stop and the period from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "framework/settings/src/property/cached/cached_property.h"
#include "tasks/processor/scheduling/scheduling_params.h"

namespace plx::tolbin_client {

class RecordSendingSchedulingParams : public tasklib::task_scheduling_params_base_ifc {
 public:
  RecordSendingSchedulingParams();

  // Microseconds until the next run (negative when overdue); 0 once stopped.
  threading::duration GetWaitTime();
  // False (no run) once stopped; otherwise the start is recorded.
  bool OnRunStarting();
  virtual threading::duration GetPeriod() const = 0;

  void Stop() { stop_.store(true); }
  bool Stopped() const { return stop_.load(); }

  threading::duration time_until_due() override { return GetWaitTime(); }
  bool advance(bool) override { return OnRunStarting(); }
  bool wants_polling() override { return false; }

 private:
  std::mutex lock_;
  bool first_run_ = true;
  std::int64_t last_start_;  // unbiased interrupt time, 100-ns ticks
  std::atomic<bool> stop_{false};
};

class CommonRecordSendingSchedulingParams final : public RecordSendingSchedulingParams {
 public:
  static constexpr std::int32_t k_default_period_seconds = 3600;
  static constexpr std::int32_t k_least_period_seconds = 60;

  // The period over the settings the telemetry client reads.
  CommonRecordSendingSchedulingParams();
  threading::duration GetPeriod() const override;

 private:
  std::unique_ptr<settings::CachedProperty<std::int32_t>> period_;
};

}  // namespace plx::tolbin_client
