#include "remote/kyrn/registry/task_scheduler.h"

#include <utility>

#include "platform/windows.h"
#include "remote/kyrn/registry/kyrn_error.h"
#include "tasks/processor/scheduling/repetitive_task.h"
#include "tasks/processor/scheduling/scheduling_params.h"
#include "tasks/processor/tasks_module.h"

namespace plx::kyrn {

std::int64_t UnixTicksNow() {
  constexpr std::int64_t k_unix_epoch_filetime = 116444736000000000LL;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) -
         k_unix_epoch_filetime;
}

TaskSchedulerImpl::TaskSchedulerImpl(IObjectInstances& instances)
    : ObjectBase(instances, "kyrn_tsch", "4B7E21C0") {}

tasklib::task<bool> TaskSchedulerImpl::Schedule(const std::string& name, std::function<bool()> body,
                                                std::int64_t first_run, threading::duration period,
                                                std::int32_t count, std::int32_t) {
  // The task library counts runs as unsigned with 0 for no limit: a count of 0 has no meaning there.
  if (count == 0 || count < -1) {
    throw exceptions::KyrnError(plx::exceptions::error_formatted, 87, "Invalid run count {} of task {}", count, name);
  }
  const std::uint32_t runs = count == -1 ? 0 : static_cast<std::uint32_t>(count);
  return tasklib::schedule_repetitive(*tasklib::GetTaskScheduler(), tasklib::GetTaskProcessor(),
                                      tasklib::periodic_params::from_system_time(first_run, period, runs), name,
                                      std::move(body));
}

}  // namespace plx::kyrn
