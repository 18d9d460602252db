/*
 * Computes when the periodic send is next due and records each start. GetWaitTime measures from
 * the last start, which OnRunStarting renews, and GetPeriod supplies the distance between later
 * starts. Both read the stop flag first.
 */
#include "telemetry/client/module/sender/sending_schedule.h"

#include <algorithm>

#include "telemetry/client/client_settings.h"

namespace plx::tolbin_client {

namespace {

// In 100-ns ticks: 60 * 10,000,000 = 600,000,000.
constexpr std::int64_t k_first_run_ticks = 60LL * 10000000;

}  // namespace

RecordSendingSchedulingParams::RecordSendingSchedulingParams() : last_start_(threading::unbiased_now()) {}

threading::duration RecordSendingSchedulingParams::GetWaitTime() {
  // Zero makes the task due at once, so that OnRunStarting is reached and refuses the run.
  if (stop_.load()) return 0;
  const std::int64_t now = threading::unbiased_now();
  std::int64_t last_start = 0;
  bool first = false;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    last_start = last_start_;
    first = first_run_;
  }
  // Made 20 seconds ago, this gives 60 - 20 = 40 seconds.
  if (first) return threading::ticks_to_duration(last_start + k_first_run_ticks - now);
  const threading::duration period = GetPeriod();
  if (period == threading::infinite) return threading::infinite;
  // The last start in microseconds, plus the period, minus now.
  return threading::duration_add(threading::ticks_to_duration(last_start - now), period);
}

bool RecordSendingSchedulingParams::OnRunStarting() {
  if (stop_.load()) return false;
  const std::lock_guard<std::mutex> guard(lock_);
  first_run_ = false;
  last_start_ = threading::unbiased_now();
  return true;
}

CommonRecordSendingSchedulingParams::CommonRecordSendingSchedulingParams()
    : period_(MakeCachedInt32Setting(settings::PropertyPath(L"pxdef://config/Analytics.Tolbin/SendingPeriodSeconds"),
                                     k_default_period_seconds)) {}

threading::duration CommonRecordSendingSchedulingParams::GetPeriod() const {
  const std::int32_t seconds = period_ ? period_->Get() : k_default_period_seconds;
  // A setting of 10, 0 or a negative number gives 60 seconds.
  return threading::timeout_from_seconds(std::max(seconds, k_least_period_seconds));
}

}  // namespace plx::tolbin_client
