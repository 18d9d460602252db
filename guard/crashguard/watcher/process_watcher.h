// The process watcher: a thread of its own that looks at the process every 30 seconds and dumps it when its
// GUI hangs, its resources run away or its tracked waits make no progress (watcher_round.h). Other code
// reports its waits through TrackThreadWait and TrackThreadWaitFor. A started watcher is published in the
// process storage, where other copies of the crash guard in the process find it and forward their tracking.
//
// Threading: the tracking operations from any thread; Begin, Stop and destruction from the program's main
// thread (the crash guard's install and uninstall).
#pragma once

#include <cstdint>
#include <memory>

#include "base/storage/type_name.h"
#include "guard/crash_guard.h"

namespace plx::crashguard {

namespace detail {
class ProcessWatcherController;
}  // namespace detail

// Shared by every copy of the crash guard in the process through the process storage: its slot order is fixed.
class IProcessWatcher {
 public:
  virtual ~IProcessWatcher() = default;
  // The new nesting count; thread id 0 means the calling thread.
  virtual std::int32_t TrackThreadWait(bool entering, DWORD thread_id) = 0;
  virtual std::int32_t TrackThreadWaitFor(bool entering, DWORD awaited_thread_id, DWORD thread_id) = 0;
};

inline constexpr const char* kProcessWatcherKey = "plx::crashguard::ProcessWatcher::Singleton::v1";

class ProcessWatcher final : public IProcessWatcher {
 public:
  explicit ProcessWatcher(ICrashGuardModule* owner);
  // Sets the stop event and lets the thread end on its own; withdraws its publication.
  ~ProcessWatcher() override;
  ProcessWatcher(const ProcessWatcher&) = delete;
  ProcessWatcher& operator=(const ProcessWatcher&) = delete;

  // Publishes the watcher and starts its thread with the install flags, the calling thread as GUI thread.
  // exceptions::error 4317 "Already running" while the thread runs.
  void Begin(std::uint32_t flags);
  // Sets the stop event and waits for the thread.
  void Stop();
  bool Running() const;

  std::int32_t TrackThreadWait(bool entering, DWORD thread_id) override;
  std::int32_t TrackThreadWaitFor(bool entering, DWORD awaited_thread_id, DWORD thread_id) override;

  detail::ProcessWatcherController& controller() { return *controller_; }

 private:
  ICrashGuardModule* owner_;
  std::shared_ptr<detail::ProcessWatcherController> controller_;
};

// The watcher another copy published, or null.
IProcessWatcher* FindPublishedWatcher();

}  // namespace plx::crashguard

template <>
struct plx::storage::type_name<plx::crashguard::IProcessWatcher*> {
  static constexpr const char* value = "class plx::crashguard::IProcessWatcher *";
};
