#include "tasks/processor/tasks_module.h"

#include "base/log/front_end.h"
#include "framework/mi/module_interface.h"
#include "framework/mi/module_wrapper.h"
#include "platform/base/errors.h"
#include "platform/processes/threads/threads.h"
#include "tasks/processor/tasks/task_ended_state.h"
#include "tasks/runnable/performance.h"
#include "tasks/threading/recycled_blocks.h"

namespace plx::tasklib {

namespace detail {

namespace {

struct tasks_module_config {
  static constexpr unsigned longevity = tasks_module_longevity;
};

std::shared_ptr<task_processor_ifc> new_processor(std::shared_ptr<task_processor_thread_policy_ifc> policy,
                                                  const std::string& name) {
  return std::make_shared<task_processor>(std::move(policy), name);
}

}  // namespace

tasks_module_impl::tasks_module_impl()
    : global_(new_processor(std::make_shared<std_priority_thread_policy>(), "global_task_proc")),
      low_priority_(new_processor(std::make_shared<low_priority_thread_policy>(), "low_priority_task_proc")),
      background_(new_processor(std::make_shared<background_priority_thread_policy>(), "background_task_proc")),
      managed_(new_processor(std::make_shared<std_priority_thread_policy>(), "managed_task_proc")),
      scheduler_(std::make_shared<task_scheduler>()) {
  // The stall watchdog measures the load from the library's start on.
  start_cpu_sampler();
  // The storage module must exist from now on, so that it goes after this module.
  GetPerformanceLoggerStorage();
}

tasks_module_impl::~tasks_module_impl() {
  try {
    close();
  } catch (const std::exception& e) {
    log::Error(log::LogSite("tasks", "E10BBE9E", 153), e, "plx::tasklib::detail::tasks_module_impl::~tasks_module_impl");
  }
}

void tasks_module_impl::close() {
  closed_.store(1);
  if (scheduler_) {
    scheduler_->stop_accepting();
    scheduler_->close();
    scheduler_.reset();
  }
  for (std::shared_ptr<task_processor_ifc>* processor : {&global_, &low_priority_, &background_, &managed_}) {
    if (!*processor) continue;
    (*processor)->stop_accepting();
    (*processor)->cancel_all();
    (*processor)->wait_for_threads(threading::infinite);
    processor->reset();
  }
}

const std::shared_ptr<task_processor_ifc>& tasks_module_impl::open(
    const std::shared_ptr<task_processor_ifc>& processor) const {
  if (closed_.load()) throw exceptions::error("Task module is already closed");
  return processor;
}

// Each task has one, freed with the task, mostly on another thread than the one that made it.
std::shared_ptr<ended_state_ifc> tasks_module_impl::create_ended_state() {
  return std::allocate_shared<task_ended_state>(threading::recycling_allocator<task_ended_state>{});
}
std::shared_ptr<task_processor_ifc> tasks_module_impl::get_global_processor() { return open(global_); }
std::shared_ptr<task_processor_ifc> tasks_module_impl::get_low_priority_processor() { return open(low_priority_); }
std::shared_ptr<task_processor_ifc> tasks_module_impl::get_background_processor() { return open(background_); }
std::shared_ptr<task_processor_ifc> tasks_module_impl::get_managed_processor() { return open(managed_); }

std::shared_ptr<task_processor_ifc> tasks_module_impl::create_processor(
    std::shared_ptr<task_processor_thread_policy_ifc> policy, const std::string& name) {
  return new_processor(std::move(policy), name);
}

std::shared_ptr<task_scheduler_ifc> tasks_module_impl::get_scheduler() {
  if (closed_.load()) throw exceptions::error("Task module is already closed");
  return scheduler_;
}

std::shared_ptr<task_scheduler_ifc> tasks_module_impl::create_scheduler() { return std::make_shared<task_scheduler>(); }

namespace {

// Completes the waiting task; the task is released before its ended state is signalled.
void CALLBACK wait_callback(PVOID context, BOOLEAN timed_out) {
  if (!context) return;
  std::shared_ptr<task_ifc> completed = static_cast<wait_for_object_callback_ifc*>(context)->complete(timed_out != FALSE);
  if (!completed) return;
  const std::shared_ptr<ended_state_ifc> state = completed->ended_state();
  completed.reset();
  state->signal();
}

}  // namespace

HANDLE tasks_module_impl::register_wait_for_single_object(HANDLE object, wait_for_object_callback_ifc* callback,
                                                          threading::duration timeout, ULONG flags) {
  HANDLE wait = nullptr;
  if (!RegisterWaitForSingleObject(&wait, object, &wait_callback, callback, threading::timeout_to_milliseconds(timeout),
                                   flags)) {
    throw exceptions::error(static_cast<int>(GetLastError()),
                            "plx::tasklib::detail::tasks_module_impl::register_wait_for_single_object");
  }
  return wait;
}

std::shared_ptr<taskra_core_module> get_tasks_module() {
  return mi::ModuleWrapper<tasks_module_impl, taskra_core_module, tasks_module_config>::Acquire();
}

}  // namespace detail

void taskra_core_module::on_missing_instance() { throw exceptions::fatal("Tasks module already destroyed"); }

std::shared_ptr<taskra_core_module> GetTasksModule() {
  return mi::ModuleInterface<taskra_core_module, &detail::get_tasks_module>().Acquire();
}

std::shared_ptr<task_processor_ifc> GetTaskProcessor() {
  static std::atomic<bool> checked{false};
  std::shared_ptr<task_processor_ifc> processor = GetTasksModule()->get_global_processor();
  if (!checked.load()) {
    mi::CheckInterfaceVersion(*processor, task_processor_ifc::type_name, task_processor_ifc::interface_version);
    checked.store(true);
  }
  return processor;
}

std::shared_ptr<task_scheduler_ifc> GetTaskScheduler() {
  static std::atomic<bool> checked{false};
  std::shared_ptr<task_scheduler_ifc> scheduler = GetTasksModule()->get_scheduler();
  if (!checked.load()) {
    mi::CheckInterfaceVersion(*scheduler, task_scheduler_ifc::type_name, task_scheduler_ifc::interface_version);
    checked.store(true);
  }
  return scheduler;
}

}  // namespace plx::tasklib
