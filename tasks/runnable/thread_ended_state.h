// The completion state of a task-library thread, shared between the thread object and its waiters: a
// manual-reset ended event, flags changed by compare-and-swap (ended, started = the body is about to run,
// cancelled before start) and the thread's handle.
//
// `wait` waits on the ended event and the thread handle together, in rounds of at most 30 seconds. A thread
// that has not ended after a round is never killed: it is reported once (level error) and waited for on to
// the caller's limit, and `wait` answers true only once the thread has ended or its handle is signalled.
//
// Thread safety: every operation from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "tasks/runnable/ended_state.h"

namespace plx::tasklib::impl {

class thread_ended_state final : public ended_state_ifc {
 public:
  static constexpr std::uint32_t flag_ended = 1;
  static constexpr std::uint32_t flag_started = 2;
  static constexpr std::uint32_t flag_cancelled_before_start = 4;
  // The length of one waiting round before a report.
  static constexpr threading::duration report_after = 30000000;

  thread_ended_state();
  ~thread_ended_state() override;

  void signal() override;
  // thread_not_started without a thread handle; true during process DLL shutdown.
  bool wait(threading::duration timeout) override;
  bool is_ended() override { return wait(0); }
  bool has_thread_exited() override;
  void set_thread_handle(DWORD thread_id, shared_handle thread) override;
  shared_handle get_thread_handle() override;

  std::uint32_t flags() const noexcept { return flags_.load(); }
  // Sets `flag` by compare-and-swap; false when it was set already.
  bool set_flag(std::uint32_t flag) noexcept;
  // Sets "started" and returns the flags before.
  std::uint32_t mark_started() noexcept { return flags_.fetch_or(flag_started); }
  // Sets "cancelled before start" unless the body has started; true when it did.
  bool mark_cancelled_before_start() noexcept;

 private:
  HANDLE ended_event_;
  std::atomic<std::uint32_t> flags_{0};
  std::mutex lock_;
  shared_handle thread_;
};

}  // namespace plx::tasklib::impl
