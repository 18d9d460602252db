// The task-library module: owns the process's four shared task processors (global, low-priority,
// background, managed) and its shared scheduler, creates ended states for tasks and further processors and
// schedulers, and registers thread-pool waits. It is a lifetime singleton of longevity 201006, created on
// first use; at exit it closes the scheduler (no new entries, pending ones cancelled, its thread waited
// for) and then its processors in order (stop accepting, cancel what is queued, wait for every worker),
// before the exit wait for all threads (201003).
//
// Thread safety: every operation from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "framework/mi/implementations.h"
#include "framework/mi/interfaces.h"
#include "tasks/processor/workers/task_processor.h"
#include "tasks/processor/scheduling/task_scheduler.h"

namespace plx::tasklib {

// What a thread-pool wait completes: the task behind the wait, handed back so that the module's callback
// can release it and signal its ended state.
class wait_for_object_callback_ifc {
 public:
  virtual ~wait_for_object_callback_ifc() = default;
  virtual std::shared_ptr<task_ifc> complete(bool timed_out) = 0;
};

class taskra_core_module : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::tasklib::taskra_core_module";
  static constexpr unsigned interface_version = 6;
  static void on_missing_instance();

  virtual std::shared_ptr<ended_state_ifc> create_ended_state() = 0;
  // error "Task module is already closed" after close.
  virtual std::shared_ptr<task_processor_ifc> get_global_processor() = 0;
  virtual std::shared_ptr<task_processor_ifc> get_low_priority_processor() = 0;
  virtual std::shared_ptr<task_processor_ifc> get_background_processor() = 0;
  virtual std::shared_ptr<task_processor_ifc> get_managed_processor() = 0;
  // A new processor owned by the caller.
  virtual std::shared_ptr<task_processor_ifc> create_processor(std::shared_ptr<task_processor_thread_policy_ifc> policy,
                                                               const std::string& name) = 0;
  // error "Task module is already closed" after close.
  virtual std::shared_ptr<task_scheduler_ifc> get_scheduler() = 0;
  // A new scheduler owned by the caller.
  virtual std::shared_ptr<task_scheduler_ifc> create_scheduler() = 0;
  // RegisterWaitForSingleObject whose callback completes `callback`'s task; error with the last error.
  virtual HANDLE register_wait_for_single_object(HANDLE object, wait_for_object_callback_ifc* callback,
                                                 threading::duration timeout, ULONG flags) = 0;
};

inline constexpr unsigned tasks_module_longevity = 201006;

namespace detail {

class tasks_module_impl final : public mi::Module<taskra_core_module> {
 public:
  static constexpr const char* type_name = "plx::tasklib::detail::tasks_module_impl";

  tasks_module_impl();
  ~tasks_module_impl() override;

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  std::shared_ptr<ended_state_ifc> create_ended_state() override;
  std::shared_ptr<task_processor_ifc> get_global_processor() override;
  std::shared_ptr<task_processor_ifc> get_low_priority_processor() override;
  std::shared_ptr<task_processor_ifc> get_background_processor() override;
  std::shared_ptr<task_processor_ifc> get_managed_processor() override;
  std::shared_ptr<task_processor_ifc> create_processor(std::shared_ptr<task_processor_thread_policy_ifc> policy,
                                                       const std::string& name) override;
  std::shared_ptr<task_scheduler_ifc> get_scheduler() override;
  std::shared_ptr<task_scheduler_ifc> create_scheduler() override;
  HANDLE register_wait_for_single_object(HANDLE object, wait_for_object_callback_ifc* callback,
                                         threading::duration timeout, ULONG flags) override;

  void close();

 private:
  const std::shared_ptr<task_processor_ifc>& open(const std::shared_ptr<task_processor_ifc>& processor) const;

  std::atomic<int> closed_{0};
  std::shared_ptr<task_processor_ifc> global_;
  std::shared_ptr<task_processor_ifc> low_priority_;
  std::shared_ptr<task_processor_ifc> background_;
  std::shared_ptr<task_processor_ifc> managed_;
  std::shared_ptr<task_scheduler_ifc> scheduler_;
};

std::shared_ptr<taskra_core_module> get_tasks_module();

}  // namespace detail

// The module (fatal "Tasks module already destroyed" once it is gone).
std::shared_ptr<taskra_core_module> GetTasksModule();
// The module's global processor (its interface version checked once per process).
std::shared_ptr<task_processor_ifc> GetTaskProcessor();
// The module's scheduler (its interface version checked once per process).
std::shared_ptr<task_scheduler_ifc> GetTaskScheduler();

template <class F>
auto submit(const std::shared_ptr<task_processor_ifc>& processor, std::string name, F function) {
  auto created = make_task(std::move(name), std::move(function));
  using T = std::invoke_result_t<F&>;
  task<T> handle(created);
  processor->submit(created, false);
  return handle;
}

}  // namespace plx::tasklib
