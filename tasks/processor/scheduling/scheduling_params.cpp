/*
 * Computes how long a scheduled task still has to wait, for one-time points on the unbiased or the
 * system clock and for periods. Due times are kept as absolute 100-ns ticks and compared with the
 * clock at each query, so an overdue one gives a negative duration. For periods the scheduler
 * calls advance after a due moment, which moves the stored time or reports that no run is left.
 */
#include "tasks/processor/scheduling/scheduling_params.h"

#include <limits>

#include "platform/machine/time/time.h"

namespace plx::tasklib {

namespace {

// Microseconds from now to a tick time point of the same clock; may be negative.
threading::duration until(std::int64_t due_ticks, std::int64_t now_ticks) {
  return threading::ticks_to_duration(due_ticks - now_ticks);
}

// `ticks` + `delay`, saturating at the largest tick value (never).
std::int64_t add_ticks(std::int64_t ticks, threading::duration delay) {
  const threading::universal_timeout due = threading::universal_timeout(ticks) + delay;
  return due.ticks();
}

}  // namespace

std::shared_ptr<unbiased_time_point_params> unbiased_time_point_params::after(threading::duration delay) {
  return std::make_shared<unbiased_time_point_params>(add_ticks(threading::unbiased_now(), delay));
}

threading::duration unbiased_time_point_params::time_until_due() {
  if (due_ == threading::universal_timeout::never_ticks) return threading::infinite;
  return until(due_, threading::unbiased_now());
}

// The system clock is read at each call, so setting the machine's time moves the remaining wait
// with it.
threading::duration system_time_point_params::time_until_due() {
  if (due_ == 0) return threading::infinite;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::int64_t now_ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  return until(static_cast<std::int64_t>(due_), now_ticks);
}

periodic_params::periodic_params(threading::duration period, threading::duration first_delay, std::uint32_t max_runs)
    : period_(period),
      due_(add_ticks(threading::unbiased_now(), first_delay)),
      limited_(max_runs != 0),
      remaining_(max_runs) {}

// The wall clock is used only here, to find the first delay; later changes to the system time do
// not move the runs.
std::shared_ptr<periodic_params> periodic_params::from_system_time(std::int64_t first_run_unix_ticks,
                                                                  threading::duration period,
                                                                  std::uint32_t max_runs) {
  // FILETIME counts from 1601, so this offset in 100-ns ticks brings the current time to the 1970
  // base of the argument.
  constexpr std::int64_t k_unix_epoch_filetime = 116444736000000000LL;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::int64_t now_unix_ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) -
      k_unix_epoch_filetime;
  const threading::duration delay =
      first_run_unix_ticks > now_unix_ticks ? until(first_run_unix_ticks, now_unix_ticks) : 0;
  return std::make_shared<periodic_params>(period, delay, max_runs);
}

threading::duration periodic_params::time_until_due() {
  const std::int64_t due = due_.load();
  if (due == threading::universal_timeout::never_ticks) return threading::infinite;
  return until(due, threading::unbiased_now());
}

bool periodic_params::advance(bool ran) {
  if (limited_ && ran) {
    // The run being counted still takes place; false only says none follows. With max_runs 3,
    // remaining_ goes 3, 2, 1, and the third run's call returns false.
    if (remaining_ < 2) return false;
    --remaining_;
  }
  // Counted from the previous due time, not from now, so small delays do not add up. An infinite
  // period saturates to never and ends the series.
  std::int64_t next = add_ticks(due_.load(), period_);
  if (next == threading::universal_timeout::never_ticks) return false;
  const std::int64_t now = threading::unbiased_now();
  // Runs missed while the machine was busy or asleep are not caught up.
  if (next < now) next = add_ticks(now, period_);
  if (next == threading::universal_timeout::never_ticks) return false;
  due_.store(next);
  return true;
}

}  // namespace plx::tasklib
