// The common base of everything the task library runs: a named unit of work with a cancellation, an ended
// state, a one-shot run protocol with hooks, the first exception that escaped it and run statistics.
// Threads (thread.h) and tasks are runnables; they are always owned by shared pointers.
//
// `run` executes at most once. Every exception from the body or the hooks around it is caught: the first is
// stored, each is logged (a cancellation silently), and the run goes on to its end hooks. A stored failure
// that nobody read is logged when the runnable is destroyed.
//
// Thread safety: run on one thread; cancel, the flags and the statistics from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "framework/registrations/keep_registered.h"
#include "tasks/cancel/cancellation.h"
#include "tasks/runnable/ended_state.h"
#include "tasks/threading/atomic_shared_ptr.h"

namespace plx::tasklib {

enum class runnable_kind : std::int32_t { unspecified = 0, thread = 1, task = 2 };

// "Unspecified runnable", "thread", "task", else "Unknown runnable".
const char* kind_text(std::int32_t kind) noexcept;

struct run_statistics {
  std::uint32_t runs = 0;
  std::uint64_t kernel_time = 0;  // 100-ns units
  std::uint64_t user_time = 0;    // 100-ns units
  std::uint64_t elapsed_ns = 0;   // steady clock
};

// One sample of a run: steady-clock time and the running thread's kernel and user times.
struct run_sample {
  std::int64_t steady_ns = 0;
  std::uint64_t kernel_time = 0;
  std::uint64_t user_time = 0;
  static run_sample take() noexcept;
};

class runnable : public cancellation_base, public std::enable_shared_from_this<runnable> {
 public:
  runnable(runnable_kind kind, std::string name, std::shared_ptr<ended_state_ifc> ended_state);
  ~runnable() override;

  // The run protocol; `standalone` signals the ended state at the end (a thread running itself, a task run
  // by its own cancellation).
  virtual void run(bool standalone);

  runnable_kind kind() const noexcept { return kind_; }
  std::string name() const;
  void set_name(std::string name);
  const std::shared_ptr<ended_state_ifc>& ended_state() const noexcept { return ended_state_; }
  bool is_started() const noexcept { return started_.load() != 0; }
  bool is_running() const noexcept { return running_.load() != 0; }

  // The stored exception (empty when none); reading it marks it observed.
  std::exception_ptr get_stored_exception();
  bool has_stored_exception() const;
  run_statistics get_run_statistics() const;
  void set_run_statistics(const run_statistics& statistics);
  void add_run_statistics(const run_sample& start, const run_sample& end);

  // Whoever starts or submits the runnable keeps it alive until its run begins.
  void keep_alive(std::shared_ptr<runnable> self) { keep_alive_.store(std::move(self)); }

 protected:
  virtual void on_before_run();
  virtual void on_after_run(const std::shared_ptr<runnable>& self);
  // A cookie held while the body runs (empty by default).
  virtual std::shared_ptr<keep_registered> prepare();
  virtual void do_run() = 0;
  virtual void after_body() {}
  virtual void ensure_name();
  virtual void store_exception(std::exception_ptr exception);

  void set_started() noexcept { started_.store(1); }
  void mark_observed() noexcept { observed_.store(1); }
  // The taken flag of tasks: true for the first caller only.
  bool try_take() noexcept { return taken_.exchange(1) == 0; }

 private:
  const runnable_kind kind_;
  mutable std::mutex name_lock_;
  std::string name_;
  std::atomic<unsigned char> run_once_{0};
  std::atomic<unsigned char> started_{0};
  std::atomic<unsigned char> running_{0};
  std::atomic<unsigned char> taken_{0};
  std::shared_ptr<ended_state_ifc> ended_state_;
  atomic_shared_ptr<runnable> keep_alive_;
  mutable std::mutex exception_lock_;
  std::exception_ptr stored_exception_;
  std::atomic<unsigned char> observed_{0};
  mutable std::mutex statistics_lock_;
  run_statistics statistics_;
};

namespace detail {
// Logs a caught exception at level error (fatal for plx::exceptions::fatal), tag "tasks".
void log_exception(const std::exception& exception) noexcept;
}  // namespace detail

}  // namespace plx::tasklib
