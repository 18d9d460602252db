// Scheduling parameters: when a scheduled task is next due. The scheduler asks only four things: the time
// until the next run (negative when overdue, infinite when there is none), `advance` to the next run after a
// due moment (whether a run happened), whether it wants to be looked at every poll interval, and whether a
// repetition wakes the scheduler after each run.
//
// The kinds here: one time point on the unbiased clock (QueryUnbiasedInterruptTime, which stands still
// while the machine sleeps), one time point on the system clock, and a period on the unbiased clock with an
// optional limit on the number of runs (only runs that happened count).
//
// Thread safety: an object is used by its scheduler's thread; `time_until_due` may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "tasks/threading/durations.h"

namespace plx::tasklib {

class task_scheduling_params_base_ifc {
 public:
  virtual ~task_scheduling_params_base_ifc() = default;
  virtual threading::duration time_until_due() = 0;
  // Moves to the next run; false when there is none.
  virtual bool advance(bool ran) = 0;
  virtual bool wants_polling() { return false; }
  virtual bool notify_after_run() { return false; }
};

// Due once at an unbiased time point (100-ns ticks).
class unbiased_time_point_params final : public task_scheduling_params_base_ifc {
 public:
  explicit unbiased_time_point_params(std::int64_t due_ticks) : due_(due_ticks) {}
  // Due `delay` from now.
  static std::shared_ptr<unbiased_time_point_params> after(threading::duration delay);
  threading::duration time_until_due() override;
  bool advance(bool) override { return false; }

 private:
  std::int64_t due_;
};

// Due once at a system time (FILETIME ticks); 0 means no time set.
class system_time_point_params final : public task_scheduling_params_base_ifc {
 public:
  explicit system_time_point_params(std::uint64_t due_filetime) : due_(due_filetime) {}
  threading::duration time_until_due() override;
  bool advance(bool) override { return false; }

 private:
  std::uint64_t due_;
};

// Due every `period` on the unbiased clock, first after `first_delay`; `max_runs` 0 means no limit. The
// largest period (infinite) means a single run.
class periodic_params final : public task_scheduling_params_base_ifc {
 public:
  periodic_params(threading::duration period, threading::duration first_delay, std::uint32_t max_runs = 0);
  // First due at a wall-clock time given in 100-ns ticks since 1970-01-01 UTC (a time already past: at once),
  // then every `period` from there on the unbiased clock.
  static std::shared_ptr<periodic_params> from_system_time(std::int64_t first_run_unix_ticks,
                                                           threading::duration period, std::uint32_t max_runs);
  threading::duration time_until_due() override;
  bool advance(bool ran) override;

 private:
  const threading::duration period_;
  std::atomic<std::int64_t> due_;
  const bool limited_;
  std::uint32_t remaining_;
};

}  // namespace plx::tasklib
