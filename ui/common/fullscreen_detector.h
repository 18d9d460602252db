// The full-screen detector of a toaster: whether a full-screen application runs (the user's notification
// state, else a window covering its monitor), checked on the calling thread or, on its owner thread, as a
// "fullscreen detection" task of the task library, one at a time.
//
// Thread safety: CheckState from any thread; the flag is stored by an atomic exchange (from the caller or a
// task-processor thread) and the current task is an atomic shared pointer. A queued task holds the detector
// weakly: one destroyed before its task ran is not touched.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/windows.h"
#include "tasks/processor/tasks/task.h"

namespace plx::common_ui {

class FullscreenAsynDetector : public std::enable_shared_from_this<FullscreenAsynDetector> {
 public:
  // Checks on every calling thread.
  FullscreenAsynDetector() = default;
  // On `owner_thread` with `synchronous` 0, checks are queued as tasks; elsewhere they run on the caller.
  FullscreenAsynDetector(DWORD owner_thread, std::int32_t synchronous);

  // Updates the full-screen flag now or through a queued task.
  void CheckState();
  // The last result; false before any check.
  bool IsFullScreen() const { return full_screen_.load(); }
  // The last queued detection task, or null.
  std::shared_ptr<tasklib::task<void>> CurrentTask() const { return current_task_.load(); }

 private:
  // The user's notification state, else the window search; stored by an atomic exchange.
  void CheckNow();

  std::atomic<std::shared_ptr<tasklib::task<void>>> current_task_;
  DWORD owner_thread_ = static_cast<DWORD>(-1);
  std::int32_t synchronous_ = -1;
  std::atomic<bool> full_screen_{false};
};

}  // namespace plx::common_ui
