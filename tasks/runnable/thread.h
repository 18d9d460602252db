// A runnable that owns an operating-system thread of its own: the workers of the task processors, the
// scheduler thread and every dedicated thread of the system derive from it (or are made by `create` from a
// callable). A started thread runs itself once and then ends; its body can sleep interruptibly and wait for
// handles together with its wake event, and cancelling the thread wakes it.
//
// The register of live threads (ClassData) lets the processors find an idle worker by id and lets the exit
// wait for every thread: at exit (longevity 201003) every registered thread is cancelled and waited for.
//
// A thread cancelled before its body began never runs the body: `wait` on it answers true once the thread
// has left its run (it does not report ended while the thread still runs), which happens at once.
//
// Thread safety: start once, from one thread; cancel, wake, stop and the queries from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "tasks/runnable/runnable.h"
#include "tasks/runnable/thread_ended_state.h"

namespace plx::tasklib {

class thread_start_failed : public exceptions::error {
 public:
  thread_start_failed(const std::string& name, DWORD error, int c_errno);
  int c_errno() const noexcept { return errno_; }

 protected:
  thread_start_failed(const std::string& text, int c_errno);

 private:
  int errno_;
};

class thread_start_failed_dll_unload : public thread_start_failed {
 public:
  explicit thread_start_failed_dll_unload(const std::string& name);
};

class thread_not_started : public exceptions::error {
 public:
  thread_not_started();
};

class thread : public runnable, public sleep_ifc_2 {
 public:
  explicit thread(std::string name);
  ~thread() override;

  template <class F>
  static std::shared_ptr<thread> create(std::string name, F function);

  void* get_interface(const GUID& interface_id) override;
  bool cancel() override;
  bool is_cancelled() override { return runnable::is_cancelled(); }
  void add_callback(cancellation_callback* callback) override { runnable::add_callback(callback); }
  void remove_callback(cancellation_callback* callback) override { runnable::remove_callback(callback); }

  // Creates the operating-system thread (thread_start_failed, thread_start_failed_dll_unload).
  virtual void start(int priority = 0);
  // cancel, then wait for the ended state up to `timeout`: true when ended.
  bool stop(threading::duration timeout);
  bool wait(threading::duration timeout);
  bool is_ended();
  DWORD thread_id() const noexcept { return thread_id_.load(); }
  shared_handle thread_handle() const;

  // sleep_ifc_2 (the calling thread's current task decides what "cancelled" means).
  bool sleep(DWORD milliseconds) override;
  void wake() override;
  int wait_any(const HANDLE* handles, DWORD count, DWORD milliseconds) override;

 protected:
  void on_before_run() override;
  void on_after_run(const std::shared_ptr<runnable>& self) override;
  std::shared_ptr<keep_registered> prepare() override;
  void store_exception(std::exception_ptr exception) override;
  void reset_wake();

 private:
  impl::thread_ended_state& own_state() const;

  int priority_ = 0;
  std::atomic<DWORD> thread_id_{0};
  HANDLE wake_event_;
  // A wake since the last reset: a worker resets after every task, and most tasks end without one.
  std::atomic<bool> woken_{false};
  shared_handle handle_;
  bool pushed_ = false;
};

namespace detail {
template <class F>
class callable_thread final : public thread {
 public:
  callable_thread(std::string name, F function) : thread(std::move(name)), function_(std::move(function)) {}

 private:
  void do_run() override { function_(); }
  F function_;
};
}  // namespace detail

template <class F>
std::shared_ptr<thread> thread::create(std::string name, F function) {
  return std::make_shared<detail::callable_thread<F>>(std::move(name), std::move(function));
}

// The register of live threads.
namespace thread_register {

struct entry {
  DWORD thread_id = 0;
  std::weak_ptr<thread> object;
  std::shared_ptr<ended_state_ifc> ended_state;
};

inline constexpr unsigned exit_wait_longevity = 201003;

// The live thread of that id, or null.
std::shared_ptr<thread> find(DWORD thread_id);
std::vector<entry> snapshot();
// Cancels every registered thread and waits until all have ended (the calling thread excepted); false when
// the timeout passed first.
bool wait_for_all_threads(threading::duration timeout);

}  // namespace thread_register

}  // namespace plx::tasklib
