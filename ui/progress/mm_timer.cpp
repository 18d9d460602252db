// The multimedia-timer registry of HTML dialog windows.
#include "ui/progress/mm_timer.h"

#include <algorithm>
#include <mutex>

CMMTimer& CMMTimer::Instance() {
  // A function-local static: created once even under concurrent first use, destroyed at process exit.
  static CMMTimer registry;
  return registry;
}

CMMTimer::CMMTimer() = default;

CMMTimer::~CMMTimer() {
  std::lock_guard hold(lock_);
  if (timer_running_) {
    timeKillEvent(timer_id_);
    timer_running_ = false;
  }
  entries_.clear();
}

void CMMTimer::Register(HWND window) {
  std::lock_guard hold(lock_);
  const bool listed =
      std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.window == window; });
  if (!listed) entries_.push_back(Entry{window, 0});
}

void CMMTimer::Unregister(HWND window) {
  std::lock_guard hold(lock_);
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.window == window; });
  if (found == entries_.end()) return;
  if (--found->count <= 0) entries_.erase(found);
  if (entries_.empty() && timer_running_) {
    timeKillEvent(timer_id_);
    timer_running_ = false;
  }
}

std::vector<HWND> CMMTimer::Windows() {
  std::lock_guard hold(lock_);
  std::vector<HWND> windows;
  windows.reserve(entries_.size());
  for (const Entry& entry : entries_) windows.push_back(entry.window);
  return windows;
}

bool CMMTimer::TimerRunning() {
  std::lock_guard hold(lock_);
  return timer_running_;
}
