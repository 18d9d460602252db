// The controller behind a process watcher: the install flags, the GUI thread, the watcher thread with its stop
// event, and the wait tracker. The thread holds the controller alive through a shared pointer, so a watcher
// destroyed while its thread runs only signals it to stop.
//
// Threading: Begin, Stop and the probe seam from the program's main thread; SignalStop and the tracker from
// any thread; the rounds on the watcher thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "guard/crash_guard.h"
#include "guard/crashguard/watcher/checks/wait_tracker.h"
#include "guard/crashguard/watcher/probe/watcher_probe.h"

namespace plx::crashguard::detail {

class ProcessWatcherController : public std::enable_shared_from_this<ProcessWatcherController> {
 public:
  using ProbeFactory = std::function<std::unique_ptr<IWatcherProbe>()>;

  explicit ProcessWatcherController(ICrashGuardModule* owner);
  ~ProcessWatcherController();
  ProcessWatcherController(const ProcessWatcherController&) = delete;
  ProcessWatcherController& operator=(const ProcessWatcherController&) = delete;

  // exceptions::error 4317 "Already running" while the thread runs; the thread's creation failure as
  // exceptions::error with the last error.
  void Begin(std::uint32_t flags, DWORD gui_thread_id);
  void Stop();
  void SignalStop();
  bool Running() const;
  bool inside_product_service() const { return inside_product_service_; }
  WaitTracker& tracker() { return tracker_; }
  // For tests: the probe of the next thread (the machine's without one).
  void SetProbeFactory(ProbeFactory factory) { probe_factory_ = std::move(factory); }

 private:
  static DWORD WINAPI ThreadMain(LPVOID context);
  void Run();

  ICrashGuardModule* owner_;
  DWORD gui_thread_id_ = 0;
  std::uint32_t flags_ = 0;
  mutable std::mutex thread_lock_;
  HANDLE thread_ = nullptr;
  HANDLE stop_event_ = nullptr;
  WaitTracker tracker_;
  bool inside_product_service_ = false;
  ProbeFactory probe_factory_;
};

}  // namespace plx::crashguard::detail
