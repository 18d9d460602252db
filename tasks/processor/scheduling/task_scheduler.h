// The task scheduler: starts tasks later. It keeps a list of scheduled entries and one thread,
// "task_scheduler_impl", that sleeps until the next entry falls due, hands due tasks to their processors and
// sleeps again (one wake-up is a pass); it never runs task bodies itself. An entry is a single task (started
// once, then dropped) or a repetition (repetitive_task.h), which starts a fresh run each time it is due.
//
// The deferral window (`defer_due_tasks`) pushes entries falling due before it closes to a random moment
// within [window start, window start + spread], never before they are due, so that tasks due together do not
// all start at once; entries scheduled as exact are never deferred.
//
// Until a single task is started, its ended state is bound to the scheduler thread, so a waiter also wakes
// when that thread is gone. A closing scheduler cancels every entry and every new one.
//
// Thread safety: every operation from any thread. The lock guards the list, the window, the durations and
// the closing flag; entries are asked for their delays, started and cancelled outside it, on a copy.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "framework/mi/implementations.h"
#include "framework/mi/interfaces.h"
#include "framework/registrations/keep_registered.h"
#include "tasks/processor/scheduling/scheduling_params.h"
#include "tasks/processor/tasks/task.h"
#include "tasks/processor/workers/task_processor.h"
#include "tasks/runnable/thread.h"
#include "tasks/threading/atomic_shared_ptr.h"
#include "tasks/threading/critical_section.h"

namespace plx::tasklib {

class task_scheduler;
class repetitive_task_function_ifc;
class repetitive_task_result;

class task_scheduler_ifc : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::tasklib::task_scheduler_ifc";
  static constexpr unsigned interface_version = 9;

  virtual void schedule_single(const std::shared_ptr<basic_task>& task, const std::shared_ptr<task_processor_ifc>& processor,
                               const std::shared_ptr<task_scheduling_params_base_ifc>& params, bool exact) = 0;
  virtual void schedule_repetitive(const std::shared_ptr<basic_task>& handle,
                                   const std::shared_ptr<repetitive_task_result>& result,
                                   const std::shared_ptr<repetitive_task_function_ifc>& function,
                                   const std::shared_ptr<task_processor_ifc>& processor,
                                   const std::shared_ptr<task_scheduling_params_base_ifc>& params, bool exact) = 0;
  virtual void unschedule(task_ifc& task) = 0;
  virtual void stop_accepting() = 0;
  virtual bool is_closing() = 0;
  virtual void close() = 0;
  virtual void defer_due_tasks() = 0;
  virtual void set_deferral(threading::duration deferral) = 0;
  virtual threading::duration get_deferral() = 0;
  virtual void set_spread(threading::duration spread) = 0;
  virtual threading::duration get_spread() = 0;
  virtual void set_poll_interval(threading::duration interval) = 0;
  virtual threading::duration get_poll_interval() = 0;
  virtual void wake() = 0;
};

class task_scheduler final : public mi::Exportable<task_scheduler_ifc>, public std::enable_shared_from_this<task_scheduler> {
 public:
  // A scheduled entry.
  class TaskParams {
   public:
    TaskParams(bool exact, std::weak_ptr<task_scheduler> scheduler, std::shared_ptr<task_processor_ifc> processor)
        : exact_(exact), scheduler_(std::move(scheduler)), processor_(std::move(processor)) {}
    virtual ~TaskParams() = default;

    // The task that waiters see; empty when gone.
    virtual std::shared_ptr<basic_task> get_task() = 0;
    virtual void start(bool keep) = 0;
    virtual void cancel() = 0;
    virtual bool should_run() = 0;
    virtual bool advance(bool ran) = 0;
    virtual bool wants_polling() = 0;
    virtual threading::duration time_until_due() = 0;

    bool exact() const noexcept { return exact_; }
    std::shared_ptr<task_scheduler> scheduler() const { return scheduler_.lock(); }
    const std::shared_ptr<task_processor_ifc>& processor() const noexcept { return processor_; }

   private:
    const bool exact_;
    const std::weak_ptr<task_scheduler> scheduler_;
    const std::shared_ptr<task_processor_ifc> processor_;
  };
  class SingleTaskParams;
  class RepetitiveTaskParams;
  friend class RepetitiveTaskParams;

  static constexpr threading::duration default_deferral = 60LL * 1000 * 1000;
  static constexpr threading::duration default_spread = 60LL * 1000 * 1000;
  static constexpr threading::duration default_poll_interval = 5LL * 60 * 1000 * 1000;

  // error when the system random source fails.
  task_scheduler();
  ~task_scheduler() override;

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::tasklib::task_scheduler"; }

  void schedule_single(const std::shared_ptr<basic_task>& task, const std::shared_ptr<task_processor_ifc>& processor,
                       const std::shared_ptr<task_scheduling_params_base_ifc>& params, bool exact) override;
  void schedule_repetitive(const std::shared_ptr<basic_task>& handle, const std::shared_ptr<repetitive_task_result>& result,
                           const std::shared_ptr<repetitive_task_function_ifc>& function,
                           const std::shared_ptr<task_processor_ifc>& processor,
                           const std::shared_ptr<task_scheduling_params_base_ifc>& params, bool exact) override;
  void unschedule(task_ifc& task) override;
  void stop_accepting() override;
  bool is_closing() override;
  void close() override;
  void defer_due_tasks() override;
  void set_deferral(threading::duration deferral) override;
  threading::duration get_deferral() override;
  void set_spread(threading::duration spread) override;
  threading::duration get_spread() override;
  void set_poll_interval(threading::duration interval) override;
  threading::duration get_poll_interval() override;
  void wake() override;

  // Erases every occurrence of `entry` from the list.
  void remove(const TaskParams* entry);
  // The scheduler thread, when one runs (for tests and diagnostics).
  std::shared_ptr<thread> current_thread() const { return thread_.load(); }

 private:
  void schedule(const std::shared_ptr<TaskParams>& entry);
  std::shared_ptr<thread> GetSchedulerThread();
  static void loop(const std::weak_ptr<task_scheduler>& weak);
  threading::duration RunDueTasks();
  threading::duration NextDelay(TaskParams& entry);

  bool closing_ = false;
  threading::critical_section lock_;
  std::vector<std::shared_ptr<TaskParams>> entries_;
  atomic_shared_ptr<thread> thread_;
  std::mutex pass_lock_;  // one pass at a time
  std::int64_t window_end_ = 0;
  std::int64_t window_start_ = 0;
  threading::duration deferral_ = default_deferral;
  threading::duration spread_ = default_spread;
  threading::duration poll_interval_ = default_poll_interval;
  std::mt19937 random_;
  std::uniform_real_distribution<double> uniform_{0.0, 1.0};
};

}  // namespace plx::tasklib
