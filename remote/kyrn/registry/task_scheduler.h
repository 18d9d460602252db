// The Kyrn objects' task scheduler: repetitive tasks on the task library's scheduler, run on its task
// processor, first at a wall-clock time and then every period, for a number of runs or without limit.
//
// Threading: any thread; the bodies run on task-processor threads, never two runs of one task at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "remote/kyrn/registry/object_base.h"
#include "tasks/processor/tasks/task.h"
#include "tasks/threading/durations.h"

namespace plx::kyrn {

// The machine's wall-clock time in the unit of first runs: 100-ns ticks since 1970.
std::int64_t UnixTicksNow();

class ITaskScheduler {
 public:
  virtual ~ITaskScheduler() = default;
  // `first_run`: 100-ns ticks since 1970 (a time past runs at once); `period` in microseconds (the largest
  // value: one run); `count` the number of runs, -1 without limit. A body answering false ends the task.
  // `option` is always 0. KyrnError 87 for a count of 0 or below -1.
  virtual tasklib::task<bool> Schedule(const std::string& name, std::function<bool()> body, std::int64_t first_run,
                                       threading::duration period, std::int32_t count, std::int32_t option) = 0;
};

class TaskSchedulerImpl final : public ObjectBase<ITaskScheduler> {
 public:
  explicit TaskSchedulerImpl(IObjectInstances& instances);
  tasklib::task<bool> Schedule(const std::string& name, std::function<bool()> body, std::int64_t first_run,
                               threading::duration period, std::int32_t count, std::int32_t option) override;
};

}  // namespace plx::kyrn
