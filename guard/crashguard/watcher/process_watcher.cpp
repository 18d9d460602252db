#include "guard/crashguard/watcher/process_watcher.h"

#include <exception>

#include "base/log/front_end.h"
#include "base/storage/typed_values.h"
#include "framework/exceptions/exceptions.h"
#include "guard/crashguard/crash_module_identity.h"
#include "guard/crashguard/watcher/watcher_controller.h"
#include "platform/windows.h"

namespace plx::crashguard {

namespace {

log::LogSite Site(int line) { return CrashSite("1F4C8D27", line); }

}  // namespace

ProcessWatcher::ProcessWatcher(ICrashGuardModule* owner)
    : owner_(owner), controller_(std::make_shared<detail::ProcessWatcherController>(owner)) {}

ProcessWatcher::~ProcessWatcher() {
  controller_->SignalStop();
  // A copy that finds the watcher later must not reach a destroyed one.
  try {
    if (FindPublishedWatcher() == this) storage::write_process_value<IProcessWatcher*>(kProcessWatcherKey, nullptr);
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), "Failed to withdraw the process watcher: {}", e.what());
  }
}

void ProcessWatcher::Begin(std::uint32_t flags) {
  if (controller_->Running()) throw exceptions::error(4317, "Already running");
  storage::write_process_value<IProcessWatcher*>(kProcessWatcherKey, this);
  controller_->Begin(flags, GetCurrentThreadId());
}

void ProcessWatcher::Stop() { controller_->Stop(); }

bool ProcessWatcher::Running() const { return controller_->Running(); }

std::int32_t ProcessWatcher::TrackThreadWait(bool entering, DWORD thread_id) {
  return controller_->tracker().TrackThreadWait(entering, thread_id);
}

std::int32_t ProcessWatcher::TrackThreadWaitFor(bool entering, DWORD awaited_thread_id, DWORD thread_id) {
  return controller_->tracker().TrackThreadWaitFor(entering, awaited_thread_id, thread_id);
}

IProcessWatcher* FindPublishedWatcher() {
  try {
    return storage::read_process_value<IProcessWatcher*>(kProcessWatcherKey).value_or(nullptr);
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), "Failed to look up the process watcher: {}", e.what());
    return nullptr;
  }
}

}  // namespace plx::crashguard
