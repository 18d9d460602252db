// Repetitive scheduled tasks: one function called again and again on a processor, at the times its scheduling
// parameters give, until it answers false, throws, its parameters have no further run, its handle task is
// cancelled or the scheduler closes. The caller holds the handle task (a task<bool>) that stands for the
// whole repetition: cancelling it stops the repetition (and interrupts the cancellable waits of a run in
// progress), and it ends with the function's last answer or its exception, carrying the runs' statistics.
// Runs never overlap: a due moment that finds the previous run still going is skipped and not counted.
//
// Thread safety: the handle from any thread; runs execute on the processor's workers, starts on the
// scheduler thread, stops on any thread.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "tasks/processor/tasks/task.h"
#include "tasks/processor/scheduling/task_scheduler.h"

namespace plx::tasklib {

class repetitive_task_function_ifc {
 public:
  virtual ~repetitive_task_function_ifc() = default;
  // One run; true to go on.
  virtual bool call() = 0;
};

// The result of a repetition: the function's last answer and the exception that ended it.
class repetitive_task_result {
 public:
  bool should_continue() const;
  void stop_continuing();
  std::exception_ptr exception() const;
  void set_exception(std::exception_ptr exception);

 private:
  mutable std::mutex lock_;
  bool continue_ = true;
  std::exception_ptr exception_;
};

namespace detail {

// The handle task: its body rethrows the stored exception, else takes the continue flag as its value.
class repetitive_task_impl final : public task_with_value<bool> {
 public:
  repetitive_task_impl(std::string name, std::shared_ptr<repetitive_task_result> result, HMODULE module)
      : task_with_value<bool>(std::move(name), module), result_(std::move(result)) {}
  ~repetitive_task_impl() override { registration_.reset(); }

  // The repetition's cancellation callback on this handle, released with the handle.
  void keep_registration(std::shared_ptr<keep_registered> registration) { registration_ = std::move(registration); }

 private:
  void do_run() override {
    if (const std::exception_ptr failure = result_->exception()) std::rethrow_exception(failure);
    store_value(result_->should_continue());
  }
  std::shared_ptr<repetitive_task_result> result_;
  std::shared_ptr<keep_registered> registration_;
};

}  // namespace detail

// Schedules `function` on `scheduler`, run by `processor` at the times of `params`; the handle of the
// repetition.
task<bool> schedule_repetitive(task_scheduler_ifc& scheduler, const std::shared_ptr<task_processor_ifc>& processor,
                               const std::shared_ptr<task_scheduling_params_base_ifc>& params, std::string name,
                               std::function<bool()> function, bool exact = false);

}  // namespace plx::tasklib
