// Thread policies of the task processors: how many workers a processor may run, how many idle ones it keeps,
// how long an idle worker lives, at which Windows priority a worker runs a task and waits between tasks, and
// how long a task may wait before the watchdog speaks up. The three policies carry no state.
//
// Thread safety: constant answers; any thread.
#pragma once

#include <memory>

#include "framework/mi/implementations.h"
#include "framework/mi/interfaces.h"
#include "tasks/threading/durations.h"

namespace plx::tasklib {

class task_processor_ifc;
class thread;

class task_processor_thread_policy_ifc : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::tasklib::task_processor_thread_policy_ifc";
  static constexpr unsigned interface_version = 8;

  virtual unsigned max_threads() const = 0;
  virtual void on_thread_created(unsigned value) = 0;
  virtual unsigned min_idle_threads() const = 0;
  virtual threading::duration idle_timeout() const = 0;
  virtual threading::duration wait_timeout(threading::duration idle) const = 0;
  virtual void on_task_started(task_processor_ifc& processor, thread& worker) = 0;
  virtual bool should_thread_exit(task_processor_ifc& processor, thread& worker, threading::duration idle,
                                  unsigned thread_count, int idle_count) const = 0;
  virtual bool may_create_thread(unsigned thread_count) const = 0;
  virtual int base_priority() const = 0;
  virtual int running_priority() const = 0;
  virtual int idle_priority() const = 0;
  virtual threading::duration max_task_wait() const = 0;
  virtual threading::duration max_busy_time() const = 0;
};

namespace detail {

// The rules shared by the three policies; the constants differ.
class basic_thread_policy : public mi::Exportable<task_processor_thread_policy_ifc> {
 public:
  unsigned InterfaceVersion() const override { return interface_version; }

  void on_thread_created(unsigned) override {}
  threading::duration idle_timeout() const override { return threading::timeout_from_seconds(10); }
  // Infinite once the worker has been idle longer than idle_timeout, else idle_timeout.
  threading::duration wait_timeout(threading::duration idle) const override;
  void on_task_started(task_processor_ifc&, thread&) override {}
  bool should_thread_exit(task_processor_ifc& processor, thread& worker, threading::duration idle,
                          unsigned thread_count, int idle_count) const override;
  // 0 means no limit.
  bool may_create_thread(unsigned thread_count) const override;
  int base_priority() const override { return 0; }
  int idle_priority() const override { return base_priority(); }
  threading::duration max_busy_time() const override { return threading::timeout_from_seconds(60); }
};

class std_priority_thread_policy final : public basic_thread_policy {
 public:
  const char* ImplementationTypeName() const noexcept override { return "plx::tasklib::detail::std_priority_thread_policy"; }
  unsigned max_threads() const override { return 30; }
  unsigned min_idle_threads() const override { return 10; }
  int running_priority() const override { return 0; }
  threading::duration max_task_wait() const override { return threading::timeout_from_seconds(120); }
};

class low_priority_thread_policy final : public basic_thread_policy {
 public:
  const char* ImplementationTypeName() const noexcept override { return "plx::tasklib::detail::low_priority_thread_policy"; }
  unsigned max_threads() const override { return 20; }
  unsigned min_idle_threads() const override { return 0; }
  int running_priority() const override { return -1; }
  threading::duration max_task_wait() const override { return threading::infinite; }
};

class background_priority_thread_policy final : public basic_thread_policy {
 public:
  const char* ImplementationTypeName() const noexcept override {
    return "plx::tasklib::detail::background_priority_thread_policy";
  }
  unsigned max_threads() const override { return 20; }
  unsigned min_idle_threads() const override { return 0; }
  int running_priority() const override { return 0x10000; }
  int idle_priority() const override { return 0x20000; }
  threading::duration max_task_wait() const override { return threading::infinite; }
};

}  // namespace detail

}  // namespace plx::tasklib
