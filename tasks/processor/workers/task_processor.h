// The task processor: runs submitted tasks on worker threads that it creates on demand (up to its policy's
// limit; a high-priority task always gets a worker) and lets go again when they have been idle. Waiting
// tasks run high priority first, then in submission order. Above 16384 waiting tasks
// a submitter waits up to one second for room (a cancellable wait) and then queues anyway. A watchdog,
// run when a normal task queues behind others while no further worker is allowed, reports a stall once
// per process and may force one extra worker per minute.
//
// A closing processor (stop_accepting, cancel_all) cancels every task submitted to it; its destruction
// cancels and waits for all its workers.
//
// Thread safety: every operation from any thread. One critical section guards the queue, the worker lists
// and the times; tasks run, threads start and cancellations are delivered outside it (the watchdog's reports
// excepted).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tasks/processor/tasks/task.h"
#include "tasks/processor/workers/thread_policies.h"
#include "tasks/runnable/performance.h"
#include "tasks/runnable/thread.h"
#include "tasks/threading/critical_section.h"
#include "tasks/threading/fifo_ring.h"

namespace plx::tasklib {

class task_processor_ifc : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::tasklib::task_processor_ifc";
  static constexpr unsigned interface_version = 4;

  // task_is_already_submitted when the task belongs to another processor; canceled_exception when the
  // caller's own task is cancelled while it waits for room in a full queue.
  virtual void submit(const std::shared_ptr<task_ifc>& task, bool high_priority) = 0;
  // Binds the task to this processor and runs it on the calling thread.
  virtual void execute(const std::shared_ptr<task_ifc>& task, bool run_argument) = 0;
  virtual bool remove(task_ifc& task) = 0;
  virtual void stop_accepting() = 0;
  virtual bool is_closing() = 0;
  virtual void cancel_all() = 0;
  virtual bool cancel_and_wait(threading::duration timeout) = 0;
  virtual bool wait_for_threads(threading::duration timeout) = 0;
  // Keeps the watchdog quiet for 180 seconds.
  virtual void touch() = 0;
  virtual std::shared_ptr<performance_logger_ifc> get_performance_logger(
      const std::function<std::shared_ptr<performance_logger_ifc>()>& factory) = 0;
};

class task_processor final : public mi::Exportable<task_processor_ifc>,
                             public std::enable_shared_from_this<task_processor> {
 public:
  static constexpr std::size_t queue_limit = 16384;

  class task_processor_thread;

  // Created through the task-library module.
  task_processor(std::shared_ptr<task_processor_thread_policy_ifc> policy, std::string name);
  ~task_processor() override;

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::tasklib::task_processor"; }

  void submit(const std::shared_ptr<task_ifc>& task, bool high_priority) override;
  void execute(const std::shared_ptr<task_ifc>& task, bool run_argument) override;
  bool remove(task_ifc& task) override;
  void stop_accepting() override;
  bool is_closing() override;
  void cancel_all() override;
  bool cancel_and_wait(threading::duration timeout) override;
  bool wait_for_threads(threading::duration timeout) override;
  void touch() override;
  std::shared_ptr<performance_logger_ifc> get_performance_logger(
      const std::function<std::shared_ptr<performance_logger_ifc>()>& factory) override;

  const std::string& name() const noexcept { return name_; }
  // Workers alive now (for tests and diagnostics).
  std::size_t thread_count();

 private:
  struct entry {
    std::shared_ptr<task_ifc> task;
    std::int64_t enqueued = 0;  // unbiased time
  };
  enum class add_result { queued, create_worker, cancel_task };

  // The identifier of an idle worker taken for the task comes back in `to_wake`, looked up and woken by the
  // caller after the lock; `had_others`: whether other tasks were waiting. `now`: unbiased time, read by the
  // caller before it took the lock.
  add_result add_task_no_lock(const std::shared_ptr<task_ifc>& task, bool high, std::int64_t now, DWORD& to_wake,
                              bool& had_others);
  // Takes the last idle worker, or says whether a new one is wanted (the watchdog's answer when tasks had been
  // waiting already and the policy allows no further worker).
  add_result claim_worker_no_lock(bool high, bool had_others, std::int64_t now, DWORD& to_wake);
  // `idle_since`: unbiased time at which the worker ended its last task (or started); `now`: unbiased time,
  // read by the worker outside the lock when it ended its last task or its sleep.
  std::shared_ptr<task_ifc> get_next_task(task_processor_thread& worker, std::int64_t idle_since, std::int64_t now);
  // Looks a little while (without the lock, yielding the processor between looks) for a task to arrive or
  // the processor to close.
  void await_work_briefly() const;
  static constexpr int idle_spin_rounds = 100;
  static constexpr std::chrono::microseconds idle_spin_time{200};
  void worker_ended(task_processor_thread& worker);
  void pop_top_no_lock(entry& out);
  std::size_t queued_no_lock() const noexcept { return queued_[0].size() + queued_[1].size(); }
  // The task that runs next (high priority first, then in submission order), or null.
  const entry* top_no_lock() const noexcept;
  void remove_idle_no_lock(DWORD thread_id);
  void remove_thread_no_lock(const task_processor_thread& worker);
  // `now`: unbiased time, read by the caller.
  bool check_processor_state_no_lock(std::int64_t now);
  std::vector<std::shared_ptr<thread>> own_workers(const std::vector<thread_register::entry>& snapshot);

  // The lock shares its cache line with the two values that a submitter reads just before taking it and that
  // a worker's pop writes under it: one line moves between the threads, not three.
  alignas(64) threading::critical_section lock_{1};
  // queued_no_lock() as of the last change, for the submitter's look at a full queue without the lock.
  std::atomic<std::size_t> queue_length_{0};
  std::atomic<unsigned char> closing_{0};
  // The waiting tasks of normal ([0]) and high ([1]) priority, each in submission order.
  threading::fifo_ring<entry> queued_[2];
  std::int64_t busy_since_ = 0;
  HANDLE not_full_;
  std::shared_ptr<task_processor_thread_policy_ifc> policy_;
  std::vector<DWORD> idle_;
  std::vector<DWORD> looking_;  // workers that look for a task a little while before going idle
  std::vector<std::shared_ptr<task_processor_thread>> threads_;
  std::atomic<unsigned> pending_creations_{0};
  std::atomic<int> extracting_{0};
  std::string name_;
  std::int64_t last_activity_;
  // The end of the watchdog's quiet time after last activity (unbiased ticks): every submission to a busy
  // processor asks the watchdog under the lock, and this answers it with one comparison.
  std::int64_t quiet_until_;
  static std::int64_t quiet_until(std::int64_t last_activity) noexcept;
  std::int64_t last_forced_creation_;
  std::once_flag logger_once_;
  atomic_shared_ptr<performance_logger_ifc> logger_;
};

namespace detail {
// The watchdog's view of the machine's load: the idle fraction since the previous sample, the first one
// taken when the task library starts. Tests replace the source of samples (which takes a first sample of
// the new source); the default reads GetSystemTimes.
struct cpu_times {
  std::uint64_t idle = 0, kernel = 0, user = 0;
};
void start_cpu_sampler();
void set_cpu_times_source(std::function<bool(cpu_times&)> source);
}  // namespace detail

}  // namespace plx::tasklib
