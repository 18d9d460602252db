// Handles to processes and to the main thread of a child: what a process handle names (pid and start time
// in the machine's process table), when it is signalled, its exit code, and the reaper that collects the
// Linux status of the children this process created.
//
// A process is signalled once its table entry says it exited or it is no longer alive; a child of ours
// only once the reaper or the child itself recorded its exit code, so that a satisfied wait always sees the
// final code. The main thread of a child stands for the child's whole life (our programs end with their
// main thread).
//
// Thread safety: objects may be shared between threads; table accessors take the kernel lock themselves
// unless their name says the lock is held.
#pragma once

#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/objects/detail/kernel_region.h"
#include "platform/processes/detail/thread_control.h"
#include "platform/objects/detail/waitable.h"
#include "platform/machine/machine.h"

namespace plx::platform::detail {

constexpr DWORD k_still_active = 259;

// A child this process created. The reaper thread fills it when the child ends.
struct child_record {
  std::int32_t pid = 0;
  std::uint64_t start_ticks = 0;
  std::atomic<bool> reaped{false};
  std::atomic<std::uint32_t> exit_code{0};
  std::mutex lock;
  rusage usage{};  // guarded by lock, valid once reaped
};

// The write end of the start pipe of a child that waits before exec. Closing it without a resume makes the
// child end without running its program.
class child_start {
 public:
  child_start(int fd, DWORD suspend_count) : fd_(fd), count_(suspend_count) {}
  ~child_start();
  child_start(const child_start&) = delete;
  child_start& operator=(const child_start&) = delete;
  DWORD resume();

 private:
  std::mutex lock_;
  int fd_;
  DWORD count_;
};

struct process_identity {
  std::shared_ptr<kernel_mapping> mapping;
  std::int32_t pid = 0;
  std::uint64_t start_ticks = 0;
  std::shared_ptr<child_record> child;  // set for children of this process
};

// The table entry of a process (lock held); nullptr once it was reused.
shared_process* find_entry(kernel_region& r, std::int32_t pid, std::uint64_t start_ticks);
bool process_ended(kernel_region& r, const process_identity& id);
// Whether the process is ending but not gone yet: its exit code or state is recorded, its exit handlers and
// the host's teardown still run.
bool process_exiting(kernel_region& r, const process_identity& id);
// The list of threads waiting on the process's handles; empty once its entry is gone.
wait_list process_waiters(kernel_region& r, const process_identity& id);
// STILL_ACTIVE while running; the recorded code afterwards (0 when nobody could record one).
DWORD process_exit_code(kernel_region& r, const process_identity& id);

class process_object : public waitable {
 public:
  process_object(process_identity id, std::shared_ptr<child_start> start)
      : id_(std::move(id)), start_(std::move(start)) {}
  object_kind kind() const override { return object_kind::process; }
  const std::shared_ptr<kernel_mapping>& mapping() const override { return id_.mapping; }
  bool signalled(kernel_region& r) override { return process_ended(r, id_); }
  bool settling(kernel_region& r) override { return process_exiting(r, id_); }
  acquire_result acquire(kernel_region&) override { return acquire_result::acquired; }
  wait_list waiters(kernel_region& r) override { return process_waiters(r, id_); }
  std::int64_t poll_interval_ns() const override { return 20'000'000; }
  const process_identity& identity() const { return id_; }

 private:
  process_identity id_;
  std::shared_ptr<child_start> start_;
};

class main_thread_object : public waitable, public thread_control {
 public:
  main_thread_object(process_identity id, std::shared_ptr<child_start> start)
      : id_(std::move(id)), start_(std::move(start)) {}
  object_kind kind() const override { return object_kind::thread; }
  const std::shared_ptr<kernel_mapping>& mapping() const override { return id_.mapping; }
  bool signalled(kernel_region& r) override { return process_ended(r, id_); }
  bool settling(kernel_region& r) override { return process_exiting(r, id_); }
  acquire_result acquire(kernel_region&) override { return acquire_result::acquired; }
  wait_list waiters(kernel_region& r) override { return process_waiters(r, id_); }
  std::int64_t poll_interval_ns() const override { return 20'000'000; }
  DWORD resume() override { return start_ ? start_->resume() : 0; }
  DWORD thread_id() const override { return static_cast<DWORD>(machine_thread_id(id_.pid, id_.pid)); }
  const process_identity& identity() const { return id_; }

 private:
  process_identity id_;
  std::shared_ptr<child_start> start_;
};

// Children of this process, for OpenProcess on one of them.
void remember_child(const std::shared_ptr<child_record>& child);
std::shared_ptr<child_record> find_child(std::int32_t pid, std::uint64_t start_ticks);

// Starts the thread that waits for the child and records its end in the table of `mapping`, on the clock
// of `clock` (a copy, so that the reaper never touches the process's current machine).
void start_reaper(std::shared_ptr<child_record> child, std::shared_ptr<kernel_mapping> mapping,
                  std::shared_ptr<const machine> clock);

// The Windows exit code that stands for a Linux wait status.
DWORD exit_code_from_status(int status);

// The kernel mapping of the current machine, remembered so that the exit handler can mark this process
// exited without attaching anything at exit time.
std::shared_ptr<kernel_mapping> process_kernel();

}  // namespace plx::platform::detail
